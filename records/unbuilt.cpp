// Not built yet (see records/unbuilt.h).
#include "records/unbuilt.h"

void COM_TRANSFERDISQUE() {}
void POSITION_SANS_USB2() {}
