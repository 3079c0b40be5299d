// A lower folder that includes a higher one.
#include "config/low.h"
#include "ui/high.h"
