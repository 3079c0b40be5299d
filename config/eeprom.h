// Calibration store of the input boards and the instrument record.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/card.h"  // the boards of the slots

inline constexpr int kNbSlotsCarte = 3;
inline constexpr int kMotsCoefEnt = 58;

// Boards found: PresenceCarte, NbVoieParCarte and Entree_Maximum live with
// the card (platform/card.h); LEC_EEPROM sets them.
extern uint8_t NombreDeCarte;
extern uint8_t Validite_PT1000;                // PT1000 measurement available

// Coefficients of every input (58 words per input) and their error bits.
extern uint16_t CoefEnt[36][kMotsCoefEnt];
extern uint16_t EtatErreurEntree[36];
extern uint8_t ErreurEeprom[kNbSlotsCarte];
extern uint16_t ChecksumLectureCarte[kNbSlotsCarte];
extern uint16_t ChecksumEcritureCarte[kNbSlotsCarte];
extern uint32_t DateEeprom[kNbSlotsCarte];
extern uint16_t NumSerieCarte[kNbSlotsCarte];
extern uint8_t SauvegardeUsine;

// Instrument record "recappnew" (12 bytes, little-endian).
struct tConfApp {
  uint16_t NumeroAppareil;  // 65535 when no record exists
  int16_t AjustMeca1;       // -300..300
  int8_t AjustMeca2;        // -20..25
  uint8_t AjustReseau;
  uint8_t Reserve[2];
  uint32_t MarqueUsine;     // 0x12345678 once the factory bank was written
};
static_assert(sizeof(tConfApp) == 12);
inline constexpr uint32_t kMarqueUsine = 0x12345678;
extern tConfApp ConfApp;

// Reads every board's bank (0 working, 1 factory); in emulation builds the
// synthetic records of three boards of kinds 1, 3, 3.
void LEC_EEPROM(uint8_t bank = 0);
void COHERENCE_EEPROM(uint8_t repair);
// Checks `count` values against [min, max]; returns 1 if any is outside.
// An outside value is replaced unless may_keep is set and repair is not 1.
int COHER_MINMAX(int16_t min, int16_t max, int16_t replacement, int16_t* values, int count,
                 uint8_t may_keep, uint8_t repair);
int COHER_MINMAX_UNSIGNED(uint16_t min, uint16_t max, uint16_t replacement, uint16_t* values,
                          int count, uint8_t may_keep, uint8_t repair);

void RECUP_CONF_APPAREIL();
void SAUVE_CONF_APPAREIL();
void COHER_COEFF_MECA();
void REINIT_RECAPPP();
// Writes the coefficients of every fitted board into a bank (emulation:
// kept in memory).
void ECRIT_EEPROM_BANQUE(uint8_t bank);

// Two-wire bus of the calibration memories on the non-volatile window
// (byte 8200: clock bit 0, data bit 1, light bit 2 kept; byte 8198 bit 0:
// data in). Each clock edge is followed by one delay read.
extern uint8_t BufI2C, LecFictif, AdrEeprom;
extern uint8_t ErreurAckEepr, ErreurEcritEepr, EcritEepromByte;
extern uint16_t Cpt_Eeprom;
void ATTENTE_MICROSEC(int16_t n);
void SERCLOCK_EEP_0();
void SERCLOCK_EEP_1();
void SERDAT_0();
void SERDAT_1();
uint8_t LecI2CDataIn();
void START_EEPROM();
void STOP_EEPROM();
uint8_t ECR_EEPR_BYTE(uint8_t b);  // returns 1 when not acknowledged
uint8_t LEC_EEPR_BYTE();
void ECR_EEPR_INT(uint16_t v);
uint16_t LEC_EEPR_INT();
void LECTURE_EEPROM(uint8_t slot);
void ECRITURE_EEPROM(uint8_t slot, uint8_t bank);
// Saves a calibration: working bank, and the factory bank when
// SauvegardeUsine is set; logs a line to /root/ficcal.
void ECRIT_EEPROM_AJUST_ELEC();
