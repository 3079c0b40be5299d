#include "config/savconf.h"

// Filled in by the persistence work that follows the field list.
void SAUVE_CONFIG(size_t, size_t) {}
void SAUVE_CONFIG_SANS_RESET(size_t, size_t) {}
void SAUVE_CONFIG_TOTAL() {}
void RECUP_CONFIG(size_t, size_t) {}
void RECUP_CONF() {}
int RECUP_CONF_TOTAL() { return 0; }
int RECUP_CONF_EXTERNE(const char*) { return 1; }
void SAUVE_CONFIG_ERREUR() {}
void SAUV_CONF_EMUL() {}
void persist_emulated_store_if_due() {}
void persist_emulated_store_now() {}
