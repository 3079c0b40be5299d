#include "acquisition/t_acquis.h"

// Not built yet: empty until this module is written.
void ON_A_EU_UN_DECLENCH_MEMOIRE() {}
