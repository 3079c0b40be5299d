// Pages of the operator interface built on the menu engine, and the screen
// light.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

extern std::atomic<uint8_t> BufferLumiere;  // 1 while the screen light is on

void RAZ_PAGE();
void AFFICHE_BLOCAGE_CLAVIER();
void INIT_TOOLBAR();
void INIT_LUMIERE();
void RESET_LED_LCD();
void MOD_VITEXT();

// The chart page (TypeIHM 11) and the general menu (TypeIHM 1).
void T_GRAPHIQUE();
void T_GRAPHIQUE_PAR_TOUCHE();
void T_MENU();
// A soft key or key whose page is not built yet: a short message box.
void PAGE_NON_DISPONIBLE();
// Shows the remote state on screen when it changes: under remote control the
// soft-key column holds the single "Local" key and says so; back in local,
// the page's own keys come back. Run every 40 ms by the auxiliary duties.
void STATUS_INTERFACE();
// Drawing of the chart area when the chart page opens; the chart module
// sets it (nullptr: the area is cleared only).
extern void (*AffPageGraphique)();
