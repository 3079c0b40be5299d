// Software RMS values of voltage and current inputs in the RMS mode.
#pragma once
#include <cstdint>

extern float ValRMSVoie[36];
extern uint32_t NbCoupRms[36];      // window length in samples
extern double OldResteRMS[36];      // fraction of a sample carried to the next window
extern float OldPeriodeRMS[36];     // signal period the window was sized for, in samples

void CAL_RMS();
