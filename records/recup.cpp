#include "records/recup.h"

// Not built yet: empty until this module is written.
uint16_t RECUP_VAL_FIC(int64_t) { return 0; }
