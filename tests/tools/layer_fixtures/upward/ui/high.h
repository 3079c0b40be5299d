// A higher folder.
#pragma once
#include "config/low.h"
