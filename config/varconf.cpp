#include "config/varconf.h"

tConfigImage Config;
tConfBaseImage ConfBase;
