// The road of a frame. Acquisition produces each frame of the running
// acquisition once and hands it to the consumers registered for it (the
// recording ring, ...); the layers above implement FrameConsumer, so that
// acquisition/ never calls up into them.
//
// The list is changed on the main thread only (when an acquisition starts
// and when a consumer opens or closes for it) and published whole to the
// thread that hands frames over: that thread never sees a list being edited.
#pragma once
#include <cstdint>

class FrameConsumer {
 public:
  virtual ~FrameConsumer() = default;
  // The sampling thread: the next frame of the acquisition. `entrees` holds
  // every input in TabAcquisition order (the logic word at kLogicEntry).
  virtual void frame(const uint16_t* entrees) = 0;
  // The acquisition's trigger was placed (on the thread that placed it).
  virtual void trigger() {}
};

inline constexpr int kMaxFrameConsumers = 8;

// Main thread. Adds (once) or removes a consumer and publishes the new list;
// both return once no frame is still being handed to an older list, so the
// caller may then release what the removed consumer used. False when the
// list is full. `first` puts a new consumer before the others.
bool add_frame_consumer(FrameConsumer* c, bool first = false);
void remove_frame_consumer(FrameConsumer* c);

// Any thread that produces frames or places the trigger: hands the frame
// (or the trigger) to every consumer of the published list, in the order
// they were added.
void deliver_frame(const uint16_t* entrees);
void deliver_trigger();

// The acquisition memory: stores the frames of a memory acquisition into its
// bank. Registered first when a memory acquisition starts, removed when a
// file-mode one starts (its frames go to the record only).
FrameConsumer& memory_bank();

// For tests: the number of consumers in the published list.
int frame_consumer_count();
