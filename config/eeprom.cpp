#include "config/eeprom.h"

// Not built yet: empty until this module is written.
void RECUP_CONF_APPAREIL() {}
void LEC_EEPROM() {}
void INIT_ATTENUATEUR() {}
