// The full-page value display and the live value of the channel page.
#pragma once
#include <cstdint>

extern uint8_t NombreDeColonneTXT, NombreEntPremiereColonne, NombreDeLigneMaxTXT;
extern int16_t LargeurTexteGraphique, HauteurTexteGraphique;
extern int16_t DemarrageTexteGraphiqueX, DemarrageTexteGraphiqueY;
extern int16_t DebutCol[3];
extern uint8_t PoliceTXT, PoliceTXT_NOM;
extern int16_t CursYTTXT, PositTextEnt;

// Layout of the value page for the channels shown (no drawing).
void CALCUL_PAGE_TEXTE();
// Box of entry j: top-left corner.
void position_boite(int j, int& x, int& y);
void AFF_GRA_TEXTE();
void AFF_VALEUR_VOIE_TOT();
void AFF_NOM_VOIE();
void AFF_VALEUR_VOIE();
void MOD_FILTRE_DMM();
