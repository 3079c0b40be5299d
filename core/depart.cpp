#include "core/depart.h"

std::atomic<uint8_t> TypeEcr{1};
std::atomic<uint8_t> TestEmulation{0};
std::atomic<uint8_t> Emulation{0};
std::atomic<uint8_t> EmulPapier{0};
std::atomic<uint8_t> ThreadValid{1};
uint32_t uidcourant = 0;
std::atomic<uint8_t> FinDemarrage{0};
std::atomic<uint8_t> FinProgramme{0};
std::atomic<uint32_t> FinPageGarde{0};
uint8_t MiseSousTension = 0;
std::atomic<uint8_t> OnAAppuyerSurF10PuisF9{0};
uint8_t Version = 3, Release = 3, ReleaseSecondaire = 0;
char MessOption[512];
char ReperCourant[128];
char M_PageGarde[16];
char M_NomAppareil[16] = "5710";
char M_TitreCartouch[50];
char M_Email[32];

int xx57_main(int, char**) { return 0; }
void TEST_EMULATION_TARDIVE() {}
