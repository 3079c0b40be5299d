// Calibration store and instrument record.
#pragma once
#include <cstddef>
#include <cstdint>

void RECUP_CONF_APPAREIL();
void LEC_EEPROM();
void INIT_ATTENUATEUR();
