// A caller that declares the entry point as its owner defines it.
void CALCUL_FONC_XY(int f);
void fixture_caller() { CALCUL_FONC_XY(3); }
