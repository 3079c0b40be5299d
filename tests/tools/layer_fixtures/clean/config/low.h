// A lower folder: includes only itself and the platform.
#pragma once
#include "platform/card.h"
