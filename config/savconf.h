// Persistence of the settings: the write-through image, setup files, internal slots.
#pragma once
#include <cstddef>
#include <cstdint>

void SAUVE_CONFIG(size_t image_offset, size_t length);
int RECUP_CONF_TOTAL();
void SAUVE_CONFIG_ERREUR();
void SAUV_CONF_EMUL();
