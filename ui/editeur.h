// A one-line text editor for the pages: the PC keyboard types into it, the
// first soft key (or Enter) accepts, Escape cancels.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct tMess;

// Opens the editor on `initial`, at most `max` characters, titled `title`.
// `accept` receives the text when the user accepts; the page is redrawn by
// `redraw` when the editor closes (accepted or cancelled).
void OUVRIR_EDITEUR(const tMess* title, const std::string& initial, size_t max,
                    void (*accept)(const std::string& text), void (*redraw)());
bool editeur_ouvert();
// The text being edited (for tests).
const std::string& texte_editeur();
// Key codes typed into the open editor, and its closing.
void APPEL_CARAC(uint16_t code);
void FERME_EDITEUR();
