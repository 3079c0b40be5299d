// Whole chunks of the export's datasets, shuffled and deflated on worker
// threads and written by the calling thread with HDF5's direct chunk write.
// The bytes are those HDF5's own shuffle + deflate filters give (readers
// inflate them as usual); only the compression runs in parallel, with
// libdeflate, since the HDF5 library itself is used from one thread.
#pragma once
#include <hdf5.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace rec_export {

class ChunkWriter {
 public:
  // `file`: an HDF5 file open for writing; `threads`: compressing threads.
  ChunkWriter(hid_t file, unsigned threads, int level);
  ~ChunkWriter();
  ChunkWriter(const ChunkWriter&) = delete;
  ChunkWriter& operator=(const ChunkWriter&) = delete;

  // Opens a dataset (path in the file) of 1-D chunks; returns its handle, or
  // -1 with the error kept. Every dataset is opened before the first put.
  int open(const std::string& path, size_t element_size, size_t chunk_elements);
  // Queues the chunk that starts at element `start` (a multiple of the
  // chunk): `count` elements, the rest of the chunk padded. Writes finished
  // chunks while more than `max_pending` are queued, so the memory stays
  // bounded. False once an error happened.
  bool put(int dataset, uint64_t start, const void* data, size_t count, size_t max_pending = 64);
  // Writes everything queued; false with the error kept.
  bool finish();
  const std::string& error() const { return error_; }

 private:
  struct Dataset {
    hid_t id = -1;
    size_t element_size = 0, chunk_elements = 0;
    std::string path;
  };
  struct Job {
    int dataset = 0;
    size_t element_size = 1;
    uint64_t start = 0;
    std::vector<uint8_t> raw, packed;
    bool done = false;
  };
  void worker();
  bool write_front();

  hid_t file_;
  int level_;
  std::vector<Dataset> datasets_;
  std::mutex mutex_;
  std::condition_variable work_, finished_;
  std::deque<std::shared_ptr<Job>> queue_;    // not yet taken by a worker
  std::deque<std::shared_ptr<Job>> pending_;  // in order of put, until written
  bool stop_ = false;
  std::vector<std::thread> threads_;
  std::string error_;
};

}  // namespace rec_export
