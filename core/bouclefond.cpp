#include "core/bouclefond.h"

#include <poll.h>

#include "core/depart.h"
#include "platform/clock.h"
#include "remote/itf_pars.h"

// Until the background loop is written: wait at most one 5 ms period per
// pass (less when a remote message arrives) so that the loop costs nothing
// while idle.
void BOUCLE() {
  pollfd remote{remote_wake_fd(), POLLIN, 0};
  poll(&remote, 1, 5);
  TRAIT_MESSAGE_INTERF();  // remote: execute one received message (the background loop keeps this call)
}
