// The trigger work that acquisition runs at its own moments (the test at
// every sample, the arming when an acquisition starts or waits for its
// trigger), which the trigger layer above provides. Acquisition never calls
// up into trigger/: trigger/ registers one table of these functions while the
// program initialises, and the table is published whole (one pointer, stored
// with release, loaded with acquire), so that the fast thread reads either no
// table or a complete one, never one being filled.
#pragma once

struct TriggerHooks {
  void (*sample)();     // fast thread, every sample while Valid_Decl_200_micro: the start or mixed test
  void (*arm)();        // the start and stop tests armed, their delays started (start, template rearm)
  void (*wait)();       // the arming cleared before the second trigger is looked for
  void (*arm_mixed)();  // the mixed-mode test armed
};

// Publishes `h` (which must live to the end of the program). Null goes back
// to the table of no-ops that acquisition starts with.
void set_trigger_hooks(const TriggerHooks* h);
// The published table (every entry set).
const TriggerHooks& trigger_hooks();

// A static object of the module that registers its table.
struct trigger_hooks_registration {
  explicit trigger_hooks_registration(const TriggerHooks* h) { set_trigger_hooks(h); }
};
