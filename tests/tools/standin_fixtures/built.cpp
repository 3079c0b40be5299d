// The module that builds the entry point.
void T_MODE() { static int opened = 0; ++opened; }
