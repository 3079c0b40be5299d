// Inline functions and templates are weak in their own sections: not stand-ins.
#pragma once
inline int FIXTURE_INLINE(int x) { return x + 1; }
template <class T> T fixture_twice(T x) { return x + x; }
