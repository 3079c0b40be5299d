// The save page: drive, folder, name, format and source of a save of the
// memory block (or of the live screen history), the progress figure and the
// "Abort" key while it runs, the result message at its end.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Opens the save page (memory view soft key, general menu, file key).
void APPEL_FLOPPY();
// The file key of the keyboard: the save page.
void APPEL_NAME_DAT();
// After a change of format: saved, and the page redrawn when shown.
void CHG_RECTEXT();
// Background loop, after the save step: the progress figure while a save
// started from the page runs, and the page's keys back when it ends.
void SUIVI_SAUVEGARDE();

namespace page_sauve {
inline constexpr uint8_t kPageSauve = 21;  // TypeIHM of the page
// Source of the save chosen on the page: 0 the memory block, 1 the screen
// history.
extern uint8_t Source;
// A typed name the page accepts: no "/", no backslash, no "..", not empty
// or blank, at most 16 characters.
bool nom_accepte(std::string_view nom);
// Accepting the name editor: the name goes into the typed-name buffer
// (space-padded); false, with the file-name error shown, when refused.
bool saisir_nom(const std::string& nom);
// Accepting the folder editor: the recording folder when it stays under the
// drive root; false, with the file-name error shown, otherwise.
bool saisir_dossier(const std::string& dossier);
// The save key of the page.
void valider();
// True while the page is shown; true while it shows a running save.
bool affichee();
bool en_cours();
// The last progress figure shown (-1: none since the save began).
int progression();
}  // namespace page_sauve
