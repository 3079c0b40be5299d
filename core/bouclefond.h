// The background loop: X events, keys, the cyclic display, the 40 ms
// auxiliary duties and the execution of received remote commands.
#pragma once
#include <cstddef>
#include <cstdint>

// One pass. When no request is pending it sleeps on the remote wake-up, the
// end request, the X connection (when there is a screen) and the tick's
// wake-up (raised with the display and auxiliary requests, every 20 ms), at
// most kAttenteBoucleMaxUs, so an idle instrument wakes only for work and a
// remote message or the end request is served at once, with or without a
// screen.
void BOUCLE();
void APPEL_X11();
void GERE_TOUCHE();
void AUXIL();
void SOURIS_OK();

// The longest wait of one pass, in microseconds: the period of the tick's
// display request, which wakes the loop anyway while the tick runs.
inline constexpr int64_t kAttenteBoucleMaxUs = 20000;

// The tick's wake-up of the loop: raised when it sets a request the loop
// waits for (any thread; a non-blocking write only when not yet raised).
void REVEIL_BOUCLE();
int reveil_boucle_fd();
