#include "papier_virtuel.h"

#include <cstdio>

#include "paper/moteur.h"

PapierVirtuel::PapierVirtuel() { ComPCI.set_model(this); }
PapierVirtuel::~PapierVirtuel() { ComPCI.set_model(nullptr); }

bool PapierVirtuel::write32(size_t off, uint32_t value) {
  const size_t mot = off / 4;
  if (mot == kMotCommandeMoteur) commandes_moteur.push_back(value);
  if (mot == kMotControleTete) controles_tete.push_back(value);
  if (mot >= kMotLigneTete && mot < kMotLigneTete + 64) {
    courante_[mot - kMotLigneTete] = value;
    if (mot == kMotLigneTete + 63) lignes.push_back(courante_);
  }
  return false;  // the window keeps the value too
}

bool PapierVirtuel::read32(size_t off, uint32_t* value) {
  if (off / 4 == kMotStatusPapier) {
    *value = status;
    return true;
  }
  return false;
}

uint32_t PapierVirtuel::derniere_commande_moteur() const { return commandes_moteur.empty() ? 0 : commandes_moteur.back(); }
uint32_t PapierVirtuel::dernier_controle_tete() const { return controles_tete.empty() ? 0 : controles_tete.back(); }

std::string PapierVirtuel::pbm(int premier, int dernier) const {
  const int w = int(lignes.size());
  const int h = dernier - premier + 1;
  std::string out = "P4\n" + std::to_string(w) + " " + std::to_string(h) + "\n";
  const int octets = (w + 7) / 8;
  for (int y = 0; y < h; ++y) {
    const int d = dernier - y;
    std::string row(size_t(octets), '\0');
    for (int x = 0; x < w; ++x)
      if (point(lignes[size_t(x)], d)) row[size_t(x / 8)] = char(row[size_t(x / 8)] | (0x80 >> (x % 8)));
    out += row;
  }
  return out;
}

bool PapierVirtuel::sauver_pbm(const std::string& path, int premier, int dernier) const {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const std::string s = pbm(premier, dernier);
  const bool ok = std::fwrite(s.data(), 1, s.size(), f) == s.size();
  return std::fclose(f) == 0 && ok;
}
