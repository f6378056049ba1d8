#pragma once

#include <functional>
#include <utility>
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
//
// One device may also watch time pass without being an event: before time
// moves to or past its watch instant, the watcher is called with the
// instant time moves to, while everything still stands as the program left
// it. The CRTC fetches display memory this way, line by line as the beam
// reaches it, without an event per line to slow every wait down.
class Scheduler {
 public:
  using Watcher = std::function<void(Time)>;

  Time now() const { return now_; }
  Time next_due() const { return next_due_; }

  void set_watcher(Watcher watcher) { watcher_ = std::move(watcher); }
  void watch_at(Time when) { watch_due_ = when; }

  void advance_by(Time dt) { advance_to(now_ + dt); }
  void advance_to(Time t) {
    if (t >= next_due_) {
      run_due(t);
    } else if (t > now_) {
      if (t >= watch_due_) watcher_(t);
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
  Watcher watcher_;
  Time watch_due_ = kNever;
  std::vector<Timer*> timers_;
};

}  // namespace pc
