/*
 * Flushes the console output and, if statistics were asked for, sums up the run on standard error;
 * the status passes through unchanged. Without an attached machine, virtual time reads 0.
 */
#include "host/presenter.h"

#include <cinttypes>

namespace host {

int HeadlessPresenter::finish(int status) {
  std::fflush(out_);
  if (!stats_) return status;
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wall_start_;
  const pc::Time now = machine_ ? machine_->now() : 0;
  std::fprintf(stderr,
               "tavimor: status %d, %" PRIu64 " frames, %.3f s virtual, %.3f s wall clock%s\n",
               status, frames_, static_cast<double>(now) / pc::kSecond, wall.count(),
               stats_detail().c_str());
  return status;
}

}  // namespace host
