// The function channels FA..FF (36..41) as a whole: switched on or off by
// the channel on/off page and by the remote FUNCtion command.
#pragma once

// Sets ValidFonctions and saves it. Switching on brings the sources of the
// six functions into range and recomputes their scales, so that a function
// defined while they were off is shown with its current definition. The
// chart follows by itself (it watches ValidFonctions). Main thread.
void MOD_VALID_FONCTIONS(bool on);
