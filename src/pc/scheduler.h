#pragma once

#include <functional>
#include <vector>

#include "pc/time.h"

namespace pc {

class Scheduler;

// One device's next event. A device owns its timers; the scheduler only
// keeps a list of them and fires the due ones in time order.
class Timer {
 public:
  Timer(Scheduler& scheduler, std::function<void()> fire);
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  void schedule(Time when);
  void cancel();
  Time due() const { return due_; }
  bool pending() const { return due_ != kNever; }

 private:
  friend class Scheduler;
  Scheduler& scheduler_;
  std::function<void()> fire_;
  Time due_ = kNever;
};

// The emulated PC's single clock. Time only moves forward, through
// advance_by()/advance_to(); due timers fire at their exact instants, with
// now() equal to their due time while they run.
class Scheduler {
 public:
  Time now() const { return now_; }
  Time next_due() const { return next_due_; }

  void advance_by(Time dt) { advance_to(now_ + dt); }
  void advance_to(Time t) {
    if (t >= next_due_) {
      run_due(t);
    } else if (t > now_) {
      now_ = t;
    }
  }

 private:
  friend class Timer;
  void add(Timer* timer);
  void remove(Timer* timer);
  void recompute_next();
  void run_due(Time until);

  Time now_ = 0;
  Time next_due_ = kNever;
  std::vector<Timer*> timers_;
};

}  // namespace pc
