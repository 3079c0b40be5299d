// Saving memory blocks to record or text files.
#pragma once

// Saves the block just recorded under the automatic name; moves the end
// sequence on when done.
void SAVE_FICHIER_SUITE();
// Stops a file-mode disk recording at the end of the acquisition.
void FIN_ENREG_FICHIER();
