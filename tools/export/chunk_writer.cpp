/*
 * Compresses fixed-size 1-D chunks on a pool of worker threads and writes them from the calling
 * thread with HDF5's direct chunk write, in the order they were queued. put copies and zero-pads a
 * chunk into a Job and pushes the same Job onto two deques under one mutex. Workers take jobs from
 * queue_ to shuffle and zlib-compress them with libdeflate. pending_ keeps put order, and
 * write_front waits on finished_ for its oldest job, so chunks reach the file in put order
 * whatever order the workers finish in. A kept error makes put return false; finish drains
 * pending_, and the destructor joins the workers before closing the datasets.
 */
#include "chunk_writer.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>

namespace rec_export {

namespace {
// HDF5's shuffle filter: byte k of every element together, plane by plane.
template <size_t kSize>
void shuffle_fixed(const uint8_t* in, uint8_t* out, size_t elements) {
  // Byte k of element i goes to plane k; for example, three 2-byte elements a0 a1 b0 b1 c0 c1
  // become a0 b0 c0 a1 b1 c1.
  for (size_t i = 0; i < elements; ++i)
    for (size_t k = 0; k < kSize; ++k) out[k * elements + i] = in[i * kSize + k];
}

// `out` must hold elements * size bytes; sizes 2, 4 and 8 use the fixed template so the inner loop
// has a constant length, and any other size gets the same layout from the generic loop.
void shuffle(const uint8_t* in, uint8_t* out, size_t elements, size_t size) {
  switch (size) {
    case 1: std::memcpy(out, in, elements); return;
    case 2: shuffle_fixed<2>(in, out, elements); return;
    case 4: shuffle_fixed<4>(in, out, elements); return;
    case 8: shuffle_fixed<8>(in, out, elements); return;
    default:
      for (size_t k = 0; k < size; ++k)
        for (size_t i = 0; i < elements; ++i) out[k * elements + i] = in[i * size + k];
  }
}
}  // namespace

ChunkWriter::ChunkWriter(hid_t file, unsigned threads, int level) : file_(file), level_(level) {
  // At least one worker starts even when `threads` is 0.
  for (unsigned i = 0; i < std::max(threads, 1u); ++i) threads_.emplace_back([this] { worker(); });
}

ChunkWriter::~ChunkWriter() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex so a worker cannot check the predicate, miss the flag and then sleep
    // forever.
    stop_ = true;
  }
  work_.notify_all();
  // A worker leaves only once queue_ is empty, so join also waits for every queued job to be
  // compressed; nothing is written here.
  for (std::thread& t : threads_) t.join();
  for (Dataset& d : datasets_)
    if (d.id >= 0) H5Dclose(d.id);
}

int ChunkWriter::open(const std::string& path, size_t element_size, size_t chunk_elements) {
  const hid_t id = H5Dopen2(file_, path.c_str(), H5P_DEFAULT);
  if (id < 0) {
    if (error_.empty()) error_ = "cannot open the dataset " + path;
    return -1;
  }
  datasets_.push_back(Dataset{id, element_size, chunk_elements, path});
  // The handle is the dataset's index in datasets_.
  return int(datasets_.size() - 1);
}

void ChunkWriter::worker() {
  // Each worker owns its compressor; a null one yields empty output, which write_front reports as
  // an error.
  libdeflate_compressor* c = libdeflate_alloc_compressor(level_);
  std::vector<uint8_t> shuffled;  // kept from job to job
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    if (queue_.empty()) break;  // stopping, nothing left
    std::shared_ptr<Job> job = queue_.front();
    queue_.pop_front();
    // Read under the lock, before the job is handled outside it.
    const size_t size = job->element_size;
    lock.unlock();
    // Outside the lock: the job is this thread's until it is marked done.
    shuffled.resize(job->raw.size());
    shuffle(job->raw.data(), shuffled.data(), job->raw.size() / size, size);
    // The bound gives libdeflate room for incompressible data, since it returns 0 when the output
    // does not fit.
    std::vector<uint8_t> packed(c ? libdeflate_zlib_compress_bound(c, shuffled.size()) : 0);
    const size_t n = c ? libdeflate_zlib_compress(c, shuffled.data(), shuffled.size(), packed.data(), packed.size()) : 0;
    packed.resize(n);  // 0: no compressor or no room, reported by the writer
    lock.lock();
    job->packed = std::move(packed);
    // Only `packed` is needed from here on, so a finished job that is waiting to be written holds
    // just its compressed bytes.
    job->raw.clear();
    job->raw.shrink_to_fit();
    job->done = true;
    // notify_all, because the writer waits for one particular job (the front of pending_), not for
    // any job.
    finished_.notify_all();
  }
  lock.unlock();
  if (c) libdeflate_free_compressor(c);
}

bool ChunkWriter::put(int dataset, uint64_t start, const void* data, size_t count, size_t max_pending) {
  if (!error_.empty() || dataset < 0) return false;
  const Dataset& d = datasets_[size_t(dataset)];
  auto job = std::make_shared<Job>();
  job->dataset = dataset;
  job->element_size = d.element_size;
  job->start = start;
  // A count over the chunk is clipped; for example, 4-byte elements, 1000 per chunk and count 300
  // copy 1200 bytes and zero 2800.
  const size_t n = std::min(count, d.chunk_elements) * d.element_size;
  job->raw.resize(d.element_size * d.chunk_elements);
  std::memcpy(job->raw.data(), data, n);
  std::memset(job->raw.data() + n, 0, job->raw.size() - n);  // an edge chunk is stored whole
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(job);
    pending_.push_back(job);
  }
  work_.notify_one();
  // Only put and write_front change pending_, both on the calling thread, so its size is read here
  // without the lock.
  while (pending_.size() > max_pending)
    if (!write_front()) return false;
  return true;
}

bool ChunkWriter::write_front() {
  std::shared_ptr<Job> job;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // Needs a non-empty pending_, which both callers check first.
    finished_.wait(lock, [this] { return pending_.front()->done; });
    job = pending_.front();
    pending_.pop_front();
  }
  const Dataset& d = datasets_[size_t(job->dataset)];
  if (job->packed.empty()) {
    error_ = "cannot compress a chunk of " + d.path;
    return false;
  }
  const hsize_t offset[1] = {hsize_t(job->start)};
  // Filter mask 0 tells HDF5 that every filter of the dataset was applied, so readers undo the
  // shuffle and deflate as usual; the offset is the chunk's first element.
  if (H5Dwrite_chunk(d.id, H5P_DEFAULT, 0, offset, job->packed.size(), job->packed.data()) < 0) {
    error_ = "cannot write " + d.path;
    return false;
  }
  return true;
}

bool ChunkWriter::finish() {
  while (error_.empty() && !pending_.empty())
    if (!write_front()) break;
  return error_.empty();
}

}  // namespace rec_export
