// The background loop: X events, keys, the cyclic display, the 40 ms
// auxiliary duties and the execution of received remote commands.
#pragma once
#include <cstddef>
#include <cstdint>

// One pass. When no request is pending it waits on the X connection for at
// most 5 ms, so an idle instrument costs little processor time.
void BOUCLE();
void APPEL_X11();
void GERE_TOUCHE();
void AUXIL();
void SOURIS_OK();

// The longest wait of one pass, in microseconds (5000).
inline constexpr int64_t kAttenteBoucleMaxUs = 5000;
