// The owner of an entry point.
void CALCUL_FONC_XY(int f) { (void)f; }
