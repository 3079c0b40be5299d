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
  memory_taken,          // the acquisition memory takes new data: a replayed record is left
  record_opening,        // the acquisition's record is to open (file mode, memory to disk)
  template_end,          // the block's template test is due: verdict in TriggerGabarit
  file_block_ended,      // a file-mode block ended (its record closes by itself)
  block_save,            // the block is to be saved (saving at the end of a block)
  record_to_show,        // the record of a file-mode block is to be shown (record_acquisition_ferme())
  count
};

using acquisition_notices = notices<AcquisitionEvent>;
using acquisition_subscription = acquisition_notices::subscription;

inline void post_acquisition(AcquisitionEvent event) { acquisition_notices::post(event); }
