// Entry points and values of the record files that are not built yet:
// background block saving, direct and slow file writing, disk transfer, the
// disks found and the recording position without a second USB port. Each is
// a plain empty function (or a plain variable with its default) in
// records/unbuilt.cpp; the module that builds one moves its definition out of
// there (a definition left behind fails to link).
#pragma once
#include <cstdint>

void SAUVER_FICHIER_DIRECT();
void WRITE_FICHIER_LENT();
void COM_TRANSFERDISQUE();
void POSITION_SANS_USB2();
// Adds the text as a note to the record being written in file mode after
// the trigger; 0 when added, 3 (execution error) when refused.
int AJOUT_NOTE_ENREG(const char* texte);
// Draws the notes and title of the replayed record on the memory view.
void AJOUT_ANNOT_IMAGE();
// Paper output of a replayed record: prints the note due on this dot line.
void APPEL_FT_ANNOT_FICHIER();
extern uint8_t NombreDisque;  // disks found
