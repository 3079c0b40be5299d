// A higher folder includes a lower one.
#include "config/low.h"
