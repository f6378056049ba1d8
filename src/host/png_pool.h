#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pc/host.h"

namespace host {

// Writes frames as PNGs on worker threads, so that deflating them does not
// hold up the emulated PC: a PNG of every frame costs more than emulating
// the frame. The files are the same whatever the order the workers finish
// in. A few frames wait in the queue at the most; beyond that the caller
// waits.
class PngPool {
 public:
  PngPool();
  ~PngPool();
  PngPool(const PngPool&) = delete;
  PngPool& operator=(const PngPool&) = delete;

  void write(const std::string& path, const pc::Frame& frame);
  // Waits until every queued frame is written. Empty when all were, or the
  // first failure: the file and the reason.
  std::string finish();
  // A write has failed (checked without waiting).
  bool failed();

 private:
  struct Job {
    std::string path;
    pc::Frame frame;
  };
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable room_;
  std::deque<Job> jobs_;
  size_t busy_ = 0;
  size_t limit_ = 0;
  bool stopping_ = false;
  std::string failure_;
  std::vector<std::thread> workers_;
};

}  // namespace host
