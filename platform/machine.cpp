#include "platform/machine.h"

std::atomic<uint8_t> TestEmulation{0};
std::atomic<uint8_t> Emulation{0};
std::atomic<uint8_t> FinDemarrage{0};
char ReperCourant[128];
uint32_t InitColor[16];
std::atomic<uint8_t> TypeSon{0};
uint8_t Rise1585, Valid_Cal, AnnotReglable, File_Math, Valid_LCD, Chg_Couleur_Depassement, Valid_NTP_PTP,
    Test_NTP, Test_Freq, SansResetXY, Debug_5710;
uint8_t ImprimanteExterne = 0, Enregistreur = 0, Firme = 1;
uint8_t PresenceDD = 1, Valid_edit = 1, Possible_ntp = 0;
uint8_t NombreDisque = 2;
// 250 mm for the built-in head.
uint16_t HautReticPapierTotalmm = 250;
uint16_t VraiHautReticPap = 250;
