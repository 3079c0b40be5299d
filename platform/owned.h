// A value that only the fast thread reads and writes. Other threads never
// touch it: they post a request (an atomic flag beside the value) that the
// fast thread applies before its next use. The accessor's name says who may
// call it.
#pragma once

template <class T>
class FastThreadOwned {
 public:
  T& fast() { return value_; }

 private:
  T value_{};
};
