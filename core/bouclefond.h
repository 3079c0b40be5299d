// The background loop: X events, keys, the cyclic display, the 40 ms
// auxiliary duties and the execution of received remote commands.
#pragma once
#include <cstddef>
#include <cstdint>

// One pass. When no request is pending it waits at most 5 ms on the remote
// wake-up, the end request and the X connection (when there is a screen), so
// an idle instrument costs little processor time and a remote message or the
// end request is served at once, with or without a screen.
void BOUCLE();
void APPEL_X11();
void GERE_TOUCHE();
void AUXIL();
void SOURIS_OK();

// The longest wait of one pass, in microseconds (5000).
inline constexpr int64_t kAttenteBoucleMaxUs = 5000;
