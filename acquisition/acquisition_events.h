// Notices of acquisition control to the subsystems above it (remote status,
// messages, the screen, the paper chart), which acquisition never calls:
//   const acquisition_subscription on_started{AcquisitionEvent::started, f};
// Handlers run on the posting thread: the main thread, which runs the start
// and the end sequence of an acquisition.
#pragma once
#include <cstdint>

#include "platform/notices.h"

enum class AcquisitionEvent : uint8_t {
  starting,              // an acquisition is being started (template shown)
  started,               // ... and runs
  block_done,            // a memory block was taken and kept
  refused_running,       // refused: an acquisition or a chart runs
  rearm_disk_full,       // not rearmed: the recording disk would fill
  chart_block,           // the block is to be charted on paper
  chart_direct,          // a direct chart is to start (setup rearm)
  count
};

using acquisition_notices = notices<AcquisitionEvent>;
using acquisition_subscription = acquisition_notices::subscription;

inline void post_acquisition(AcquisitionEvent event) { acquisition_notices::post(event); }
