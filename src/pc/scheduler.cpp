#include "pc/scheduler.h"

#include <algorithm>

namespace pc {

Timer::Timer(Scheduler& scheduler, std::function<void()> fire)
    : scheduler_(scheduler), fire_(std::move(fire)) {
  scheduler_.add(this);
}

Timer::~Timer() {
  scheduler_.remove(this);
}

void Timer::schedule(Time when) {
  due_ = std::max(when, scheduler_.now());
  scheduler_.recompute_next();
}

void Timer::cancel() {
  due_ = kNever;
  scheduler_.recompute_next();
}

void Scheduler::add(Timer* timer) {
  timers_.push_back(timer);
}

void Scheduler::remove(Timer* timer) {
  std::erase(timers_, timer);
  recompute_next();
}

void Scheduler::recompute_next() {
  Time next = kNever;
  for (const Timer* timer : timers_) next = std::min(next, timer->due_);
  next_due_ = next;
}

void Scheduler::run_due(Time until) {
  // A timer that fires may touch ports of its own and so re-enter; each pass
  // takes the earliest timer afresh, so nesting keeps the time order.
  while (next_due_ <= until) {
    Timer* first = nullptr;
    for (Timer* timer : timers_) {
      if (first == nullptr || timer->due_ < first->due_) first = timer;
    }
    if (first->due_ >= watch_due_) watcher_(first->due_);
    if (first->due_ > now_) now_ = first->due_;
    first->due_ = kNever;
    recompute_next();
    first->fire_();
  }
  if (until >= watch_due_) watcher_(until);
  if (until > now_) now_ = until;
}

}  // namespace pc
