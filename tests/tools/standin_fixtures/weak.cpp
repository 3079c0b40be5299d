// A weak stand-in.
__attribute__((weak)) void T_PAPIER() {}
