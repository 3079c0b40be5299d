// "Settings changed" notices. The settings code sits below the subsystems
// that derive tables from the settings (paper layout, recording, triggers)
// and never calls them: it posts what changed, and each subsystem that cares
// subscribes a handler:
//   const settings_subscription on_zones{SettingsEvent::chart_zones, rebuild};
// Handlers run on the thread that posts, the main thread (or the start-up
// work before the ticks run), which owns every table they rebuild; a table
// that a faster thread reads is published from there by its owner.
#pragma once
#include <cstdint>

#include "platform/notices.h"

enum class SettingsEvent : uint8_t {
  bulk_change,        // a bulk change (load, reset) is about to be mended
  chart_zones,        // zones and graticules of the chart brought into range
  replay_window,      // the window on a replayed record brought into range
  sample_period,      // the sample period derived again from the settings
  picture_file,       // the picture file settings brought into range
  ranges_mended,      // a bulk change brought back into range ...
  all_saved,          // ... and saved whole
  setup_file_loaded,  // a setup file became the current settings
  setup_slot_loaded,  // an internal setup slot became the current settings
  input_set_up,       // an input's conversion derived again (notice_input())
  input_zero,         // an input's zero code derived again (notice_input())
  count
};

using settings_notices = notices<SettingsEvent>;
using settings_subscription = settings_notices::subscription;

inline void post_settings_changed(SettingsEvent event) { settings_notices::post(event); }

// The input a notice about one input is about, for its handlers, which run
// on the posting thread during the post; -1 outside such a post.
inline thread_local int settings_notice_input = -1;
inline int notice_input() { return settings_notice_input; }
inline void post_input_changed(SettingsEvent event, int input) {
  const int outer = settings_notice_input;
  settings_notice_input = input;
  settings_notices::post(event);
  settings_notice_input = outer;
}
