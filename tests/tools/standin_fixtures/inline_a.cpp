/*
 * Uses the header's inline function and template, as inline_b.cpp does.
 */
#include "shared.h"
int fixture_use_a() { return FIXTURE_INLINE(1) + fixture_twice(2); }
