#pragma once

#include "services/timer.h"

// The sync timer's globals as a fresh program has them. A test that runs
// timer code in a process where another test ran it first starts here:
// a handler left "installed" by an earlier test would otherwise never be
// put on the new machine's vector.
inline void reset_sync_timer() {
  SyncTimerCount = 0;
  LastFrameLength = 0;
  RetraceCount = 0;
  OldTimerHandler = {};
  SyncTimerClient = nullptr;
}
