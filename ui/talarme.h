// The alarm outputs page (mode and condition of alarms A, B, C) and the
// go/no-go template page.
#pragma once

void T_ALARME();
void T_GABARIT();
// Text of the template page's status line (for the page and its tests).
const char* TEXTE_ETAT_GABARIT();
