// An unbuilt stand-in left behind after its module was built.
void T_MODE() {}
