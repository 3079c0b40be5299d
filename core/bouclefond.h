// The background loop: X events, keys, the cyclic display, the 40 ms
// auxiliary duties and the execution of received remote commands.
#pragma once
#include <cstddef>
#include <cstdint>

// One pass. When no request is pending it sleeps on the remote wake-up, the
// end request, the X connection (when there is a screen) and the tick's
// wake-up (raised with the display and auxiliary requests, every 20 ms; only
// with the auxiliary ones, every 40 ms, while the display pass has nothing
// to draw), at most kAttenteBoucleMaxUs (kAttenteBoucleDiffereeUs), so an
// idle instrument wakes only for work and a remote message or the end
// request is served at once, with or without a screen.
void BOUCLE();
void APPEL_X11();
void GERE_TOUCHE();
void AUXIL();
void SOURIS_OK();

// The longest wait of one pass, in microseconds: the period of the tick's
// display request (20 ms), which wakes the loop anyway while the tick runs,
// with a margin: the 5 ms ticks come with the fast thread's wakes, up to
// 3.9 ms late, and a time-out just before the tick's wake-up would be one
// more pass for nothing.
inline constexpr int64_t kAttenteBoucleMaxUs = 30000;
// The longest wait while the display request alone does not wake the loop
// (no screen, nothing to draw, see affichage_cyclique_differable): the
// auxiliary requests' period, 40 ms, with the same margin.
inline constexpr int64_t kAttenteBoucleDiffereeUs = 50000;

// Whether the display request alone wakes the loop; the loop decides before
// each wait (written by the main thread, read by the tick).
bool reveil_affichage_voulu();

// The tick's wake-up of the loop: raised when it sets a request the loop
// waits for (any thread; a non-blocking write only when not yet raised).
void REVEIL_BOUCLE();
int reveil_boucle_fd();
