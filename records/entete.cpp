#include "records/entete.h"

// Not built yet: empty until this module is written.
void SAUVE_ENTETE() {}
