// Notices from a lower layer to the higher ones that follow it. The lower
// layer posts what happened and never calls up; each higher subsystem that
// cares subscribes a handler through a static object of its own module, so
// the subscriptions are all made before main runs and never change later.
// Handlers run on the posting thread, in the order they subscribed.
#pragma once
#include <array>
#include <cstddef>
#include <vector>

template <class Event>  // an enum class ending with `count`
class notices {
 public:
  using handler = void (*)();

  static void post(Event e) {
    for (handler h : table()[index(e)]) h();
  }
  static int subscribers(Event e) { return static_cast<int>(table()[index(e)].size()); }

  struct subscription {
    subscription(Event e, handler h) {
      if (h) table()[index(e)].push_back(h);
    }
  };

 private:
  static constexpr std::size_t kCount = static_cast<std::size_t>(Event::count);
  static std::size_t index(Event e) { return static_cast<std::size_t>(e); }
  // Built on first use, whatever the order in which modules initialise.
  static std::array<std::vector<handler>, kCount>& table() {
    static std::array<std::vector<handler>, kCount> t;
    return t;
  }
};
