// Weak defaults of what other subsystems own (see settings_links.h): the
// owner's definition replaces each of them at link time.
#include "config/settings_links.h"

#define XX57_WEAK __attribute__((weak))

XX57_WEAK uint8_t NombreDisque = 2;
XX57_WEAK std::atomic<uint8_t> SuiteAcquisition{0};
XX57_WEAK std::atomic<uint8_t> AuxilFaireApresTracer{0};
XX57_WEAK uint8_t PremierEchantLogiciel = 7;

XX57_WEAK void POSITION_SANS_USB2() {}
XX57_WEAK void INIT_IMPULSEXT() {}
XX57_WEAK void CALCUL_FONC_XY(uint8_t) {}
XX57_WEAK void COHER_FENETRE() {}
XX57_WEAK void CALCUL_ECHANTILLON() {}
XX57_WEAK void CALCUL_ECHANT_MIN() { PremierEchantLogiciel = 7; }
XX57_WEAK void RESET_PENTE() {}
XX57_WEAK void INIT_POSITION_ANNOT() {}
