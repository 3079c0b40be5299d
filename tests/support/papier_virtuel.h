// Device model of the print head and paper motor behind the command window:
// keeps every dot line the program sends ("virtual paper"), every motor
// command and head control word, and answers the paper status word.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/card.h"

class PapierVirtuel : public WindowModel {
 public:
  using Ligne = std::array<uint32_t, 64>;
  PapierVirtuel();
  ~PapierVirtuel() override;
  bool write32(size_t off, uint32_t value) override;
  bool read32(size_t off, uint32_t* value) override;

  // Paper status word (bits 26-27 paper error, bit 28 loss of sync).
  uint32_t status = 0;
  std::vector<Ligne> lignes;            // every dot line sent, oldest first
  std::vector<uint32_t> commandes_moteur;  // every word written to 4096
  std::vector<uint32_t> controles_tete;    // every word written to 4097
  uint32_t derniere_commande_moteur() const;
  uint32_t dernier_controle_tete() const;

  // Dot d of a line (0..2047).
  static bool point(const Ligne& l, int d) { return (l[size_t(d) / 32] >> (d % 32)) & 1; }
  // The paper as a PBM image, as it is read: x = dot line (time, left to
  // right), y = from dot `dernier_point` (top) down to `premier_point`.
  std::string pbm(int premier_point = 0, int dernier_point = 2047) const;
  bool sauver_pbm(const std::string& path, int premier_point = 0, int dernier_point = 2047) const;
  // The same picture as a 1-bit greyscale PNG (printed dots black).
  std::string png(int premier_point = 0, int dernier_point = 2047) const;
  bool sauver_png(const std::string& path, int premier_point = 0, int dernier_point = 2047) const;

 private:
  Ligne courante_{};
};

// The print head and paper drive as the program starts them, on the
// emulated card with every setting at zero (before a model is put behind
// the command window).
void tete_au_depart();
