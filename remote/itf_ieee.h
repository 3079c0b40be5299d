// IEEE 488.2 status registers, common commands and the instrument-level
// status, identity, setup-transfer and calibration commands.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

// Registers. Set from any thread through the operations below (compare-and-
// swap on the status byte), so each is an atomic.
extern std::atomic<uint8_t> RegEtatSTB;     // status byte
extern std::atomic<uint8_t> RegValidSRQ;    // service request enable (bit 6 never)
extern std::atomic<uint8_t> RegEtatStd;     // standard event register
extern std::atomic<uint8_t> RegValidStd;    // standard event enable
extern std::atomic<uint32_t> RegEtatAlarm;  // alarm register
extern std::atomic<uint32_t> RegValidAlarm; // alarm enable, 0..511
extern std::atomic<uint16_t> RegValidPpoll; // parallel poll enable
extern std::atomic<uint8_t> Etat_ist;       // individual status

inline constexpr uint8_t STB_ALARME = 1;
inline constexpr uint8_t STB_MESSAGE = 16;
inline constexpr uint8_t STB_STANDARD = 32;
inline constexpr uint8_t STB_SRQ = 64;
inline constexpr uint8_t STD_OPERATION_COMPLETE = 1;
inline constexpr uint8_t STD_QUERY_ERROR = 4;
inline constexpr uint8_t STD_DEVICE_ERROR = 8;  // a recording ended on a file fault
inline constexpr uint8_t STD_COMMAND_ERROR = 32;
inline constexpr uint8_t STD_POWER_ON = 128;

void SET_SRQ_STB(uint8_t bits);
void CLR_SRQ_STB(uint8_t bits);
void SET_SRQ_STD(uint8_t bits);
void SET_SRQ_ALARM(uint32_t bits);
void CLR_SRQ_ALARM();
// Registers at program start: all 0, then the power-on event unless the
// program was restarted keeping its state.
void INIT_REGISTRES_ITF(bool power_on);

// Pending network error text for ERSTAtus (set by the network services).
void SET_ERREUR_RESEAU(const char* text);
// UPGrade result: 0 none yet, 1 failed, 2 succeeded.
extern std::atomic<uint8_t> EtatUpgrade;

// Common commands.
void EMIS_IDN();
void ENVOIE_IDN();
void EMIS_OPT();
void ENVOIE_OPT();
void RECEP_LOC();
void RECEP_REM();
void RECEP_RST();
void EMIS_STB();
void ENVOIE_STB();
void RECEP_SRE();
void EMIS_SRE();
void ENVOIE_SRE();
void EMIS_ESR();
void ENVOIE_ESR();
void RECEP_ESE();
void EMIS_ESE();
void ENVOIE_ESE();
void RECEP_PRE();
void EMIS_PRE();
void ENVOIE_PRE();
void EMIS_IST();
void ENVOIE_IST();
void EMIS_TST();
void ENVOIE_TST();
void RECEP_OPC();
void EMIS_OPC();
void ENVOIE_OPC();
void RECEP_CLS();
void RECEP_TRG();
void RECEP_WAI();

// Status and identity.
void RECEP_SRQ_ENABLE();
void EMIS_SRQ_ENABLE();
void EMIS_SRQ_TYPE();
void EMIS_ERROR();
void EMIS_STATUS();
void EMIS_STATUS_TEXTE();
void EMIS_ERSTATUS();
void EMIS_ERSTATUS_TEXTE();
void RECEP_SERIAL();
void EMIS_SERIAL();
void RECEP_UPGRADE();
void EMIS_UPGRADE();
void EMIS_UPGRADE_TEXTE();
void RECEP_KEYBLOCK();

// Setup transfer.
void RECEP_SENDSETUP();
void EMIS_READSETUP();
void EMIS_BLOC_SETUP();
// Applies a received setup image (6900 bytes) to Config.
void APPLIQUE_SETUP_RECU(const uint8_t* image);

// Record decimation on output and calibration entries.
void RECEP_OUTSAMPLE();
void EMIS_OUTSAMPLE();
void RECEP_ADJUST_GAUGE();
void RECEP_ADJUST_GAIN();
void RECEP_ADJUST_PT100();
void RECEP_ADJUST_PWM();
void RECEP_ADJUST_VALID();
void RECEP_ADJUST_PT1000();
