/*
 * Uses the same inline function and template as inline_a.cpp, with other arguments.
 */
#include "shared.h"
int fixture_use_b() { return FIXTURE_INLINE(3) + fixture_twice(4); }
