#include "config/savconf.h"

// Not built yet: empty until this module is written.
void SAUVE_CONFIG(size_t, size_t) {}
int RECUP_CONF_TOTAL() { return 0; }
void SAUVE_CONFIG_ERREUR() {}
void SAUV_CONF_EMUL() {}
void persist_emulated_store_if_due() {}
void persist_emulated_store_now() {}
