#include "core/bouclefond.h"

#include "core/depart.h"
#include "platform/clock.h"

// Until the background loop is written: wait one 5 ms period per pass so
// that the loop costs nothing while idle.
void BOUCLE() { clock_sleep_us(5000); }
