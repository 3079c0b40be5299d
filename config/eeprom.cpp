#include "config/eeprom.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "config/fileio.h"
#include "core/depart.h"

uint8_t NombreDeCarte = 1;
uint8_t Validite_PT1000 = 0;
uint16_t CoefEnt[36][kMotsCoefEnt];
uint16_t EtatErreurEntree[36];
uint8_t ErreurEeprom[kNbSlotsCarte];
uint16_t ChecksumLectureCarte[kNbSlotsCarte];
uint16_t ChecksumEcritureCarte[kNbSlotsCarte];
uint32_t DateEeprom[kNbSlotsCarte];
uint16_t NumSerieCarte[kNbSlotsCarte];
uint8_t SauvegardeUsine = 0;
tConfApp ConfApp;

namespace {

// Emulated banks of the boards: the synthetic working bank, and a factory
// copy once it was written.
uint16_t FactoryCoef[36][kMotsCoefEnt];
bool FactoryWritten = false;

void build_synthetic_records() {
  for (int in = 0; in < 36; ++in) {
    uint16_t* w = CoefEnt[in];
    w[0] = 0;
    w[1] = 5500;
    for (int k = 2; k <= 20; ++k) w[k] = 52428;
    for (int k = 21; k <= 39; ++k) w[k] = 0;
    // Three runs of seven, seven and four words: c - 13108, c, c with
    // c = 27 * input + k - 180 for the k-th word of the run.
    for (int k = 0; k < 7; ++k) {
      int c = 27 * in + k - 180;
      w[40 + k] = static_cast<uint16_t>(static_cast<int16_t>(c - 13108));
      w[47 + k] = static_cast<uint16_t>(static_cast<int16_t>(c));
    }
    for (int k = 0; k < 4; ++k) w[54 + k] = static_cast<uint16_t>(static_cast<int16_t>(27 * in + k - 180));
  }
}

}  // namespace

void LEC_EEPROM(uint8_t bank) {
  // No two-wire bus in this build: the boards are the emulated ones.
  build_synthetic_records();
  if (bank == 1 && FactoryWritten) std::memcpy(CoefEnt, FactoryCoef, sizeof(CoefEnt));
  // Slot 0 a board of kind 1, slots 1 and 2 strain-gauge boards (kind 3).
  set_board_kinds(1, 3, 3);
  for (int s = 0; s < kNbSlotsCarte; ++s) {
    ErreurEeprom[s] = 0;
    DateEeprom[s] = 0;
    NumSerieCarte[s] = static_cast<uint16_t>(s + 1);
  }
  Validite_PT1000 = 1;
  NombreDeCarte = 1;
  for (int s = 1; s < kNbSlotsCarte; ++s)
    if (PresenceCarte[s].load(std::memory_order_relaxed)) ++NombreDeCarte;
  COHERENCE_EEPROM(1);
}

namespace {
// Values outside [min, max] are flagged, and replaced unless they may be
// kept (may_keep without a repair request).
template <class T>
int coher_minmax(T min, T max, T replacement, T* values, int count, uint8_t may_keep, uint8_t repair) {
  int bad = 0;
  for (int i = 0; i < count; ++i) {
    if (values[i] < min || values[i] > max) {
      bad = 1;
      if (!(may_keep && repair != 1)) values[i] = replacement;
    }
  }
  return bad;
}
}  // namespace

int COHER_MINMAX(int16_t min, int16_t max, int16_t replacement, int16_t* values, int count,
                 uint8_t may_keep, uint8_t repair) {
  return coher_minmax(min, max, replacement, values, count, may_keep, repair);
}

int COHER_MINMAX_UNSIGNED(uint16_t min, uint16_t max, uint16_t replacement, uint16_t* values,
                          int count, uint8_t may_keep, uint8_t repair) {
  return coher_minmax(min, max, replacement, values, count, may_keep, repair);
}

void COHERENCE_EEPROM(uint8_t repair) {
  int input = 0;
  for (int s = 0; s < kNbSlotsCarte; ++s) {
    uint8_t kind = PresenceCarte[s].load(std::memory_order_relaxed);
    int ranges = kind == 2 ? 15 : kind == 3 ? 17 : 19;
    int offsets = kind == 3 ? ranges - 2 : ranges;
    const int inputs = NbVoieParCarte[s].load(std::memory_order_relaxed);
    for (int k = 0; k < inputs && input < 36; ++k, ++input) {
      uint16_t* w = CoefEnt[input];
      uint16_t err = 0;
      if (kind != 2 && COHER_MINMAX_UNSIGNED(4500, 5700, 5701, &w[1], 1, 1, repair)) err |= 1;
      if (COHER_MINMAX_UNSIGNED(44563, 57670, 57671, &w[2], ranges, 1, repair)) err |= 2;
      if (COHER_MINMAX(-6600, 6600, 6601, reinterpret_cast<int16_t*>(&w[21]), offsets, 1, repair)) err |= 4;
      if (COHER_MINMAX(-1000, 1000, 1001, reinterpret_cast<int16_t*>(&w[0]), 1, 1, repair)) err |= 8;
      bool pt = kind == 2;
      if (kind == 3 && (w[54] == 564 || Validite_PT1000)) {
        if (w[54] == 564) Validite_PT1000 = 1;
        pt = true;
      }
      if (pt) {
        if (COHER_MINMAX_UNSIGNED(44563, 57670, 57671, &w[40], 7, 1, repair)) err |= 16;
        if (COHER_MINMAX(-16000, 16000, 16001, reinterpret_cast<int16_t*>(&w[47]), 7, 1, repair)) err |= 32;
      }
      if (kind == 2) err &= static_cast<uint16_t>(~1u);
      EtatErreurEntree[input] = err;
    }
  }
  for (; input < 36; ++input) EtatErreurEntree[input] = 0;
}

void ECRIT_EEPROM_BANQUE(uint8_t bank) {
  if (bank == 1) {
    std::memcpy(FactoryCoef, CoefEnt, sizeof(CoefEnt));
    FactoryWritten = true;
  }
}

void COHER_COEFF_MECA() {
  if (ConfApp.AjustMeca2 > 25) ConfApp.AjustMeca2 = 25;
  if (ConfApp.AjustMeca2 < -20) ConfApp.AjustMeca2 = -20;
  if (ConfApp.AjustMeca1 > 300) ConfApp.AjustMeca1 = 300;
  if (ConfApp.AjustMeca1 < -300) ConfApp.AjustMeca1 = -300;
}

void RECUP_CONF_APPAREIL() {
  ConfApp = tConfApp{};
  ConfApp.NumeroAppareil = 65535;
  uint8_t buf[12];
  if (read_whole_file("recappnew", buf, sizeof buf) == 12) {
    std::memcpy(&ConfApp, buf, 12);
  } else if (read_whole_file("recapp", buf, 8) == 8) {
    // Older 8-byte record: number, one-byte adjustment, second adjustment,
    // then the factory marker.
    ConfApp.NumeroAppareil = static_cast<uint16_t>(buf[0] | buf[1] << 8);
    ConfApp.AjustMeca1 = static_cast<int8_t>(buf[2]);
    ConfApp.AjustMeca2 = static_cast<int8_t>(buf[3]);
    std::memcpy(&ConfApp.MarqueUsine, buf + 4, 4);
  } else if (Emulation.load(std::memory_order_relaxed)) {
    ConfApp.NumeroAppareil = 5;
  }
  COHER_COEFF_MECA();
}

void SAUVE_CONF_APPAREIL() {
  uint8_t buf[12];
  std::memcpy(buf, &ConfApp, 12);
  write_file_atomically("recappnew", buf, sizeof buf);
}

void REINIT_RECAPPP() {
  if (ConfApp.MarqueUsine == kMarqueUsine) return;
  ConfApp.MarqueUsine = kMarqueUsine;
  SAUVE_CONF_APPAREIL();
  SauvegardeUsine = 1;
  ECRIT_EEPROM_BANQUE(1);
  SauvegardeUsine = 0;
}

void INIT_ATTENUATEUR() {}
