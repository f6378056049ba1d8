/*
 * A bounded queue hands frames from the caller of write() to worker threads that encode them. One
 * mutex guards the queue, the busy count and the first failure; workers sleep on wake_, callers on
 * room_. The destructor drains the queue before it stops and joins the workers.
 */
#include "host/png_pool.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/png_file.h"

namespace host {

PngPool::PngPool() {
  // One core stays with the emulated PC.
  const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
  // A core count reported as 0 or 1 is taken as 2, which gives one worker and a queue of 2. Four
  // cores give 3 and 6.
  const size_t workers = std::min<size_t>(cores - 1, 8);
  limit_ = 2 * workers;
  for (size_t i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
}

PngPool::~PngPool() {
  finish();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void PngPool::write(const std::string& path, const pc::Frame& frame) {
  std::unique_lock<std::mutex> lock(mutex_);
  room_.wait(lock, [this] { return jobs_.size() < limit_; });
  jobs_.push_back({path, frame});
  wake_.notify_one();
}

std::string PngPool::finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  room_.wait(lock, [this] { return jobs_.empty() && busy_ == 0; });
  return failure_;
}

bool PngPool::failed() {
  std::lock_guard<std::mutex> lock(mutex_);
  return !failure_.empty();
}

void PngPool::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    if (jobs_.empty()) return;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    // Counted busy under the same lock that takes the job off the queue, or finish() could return
    // while this frame is still unwritten.
    ++busy_;
    room_.notify_all();
    lock.unlock();
    errno = 0;
    const bool written = write_png(job.path, job.frame);
    const std::string reason = written ? "" : job.path + ": " + std::strerror(errno);
    lock.lock();
    --busy_;
    if (!written && failure_.empty()) failure_ = reason;
    room_.notify_all();
  }
}

}  // namespace host
