/*
 * Checks how a machine moves its simulated clock and when interrupt and exit handlers run. Port
 * accesses, Idle and Cpu_Work advance the time, and handlers set with DOS_Set_Vector run inside
 * such calls or inside _enable. The free functions take no machine argument, so each test
 * constructs its machine before calling them.
 */
#include "pc/machine.h"

#include <gtest/gtest.h>

#include "services/pc_services.h"

namespace {

TEST(MachineTest, PortAccessCostsABusCycle) {
  pc::Machine m;
  const pc::Time t0 = m.now();
  inp(0x300);
  outp(0x300, 1);
  EXPECT_EQ(m.now() - t0, 2 * pc::kMicrosecond);
  EXPECT_EQ(inp(0x300), 0xFF);  // nothing decodes it
}

TEST(MachineTest, IdleMovesToTheNextEvent) {
  pc::Machine m;
  int fired = 0;
  pc::Timer timer(m.scheduler(), [&] { ++fired; });
  timer.schedule(m.now() + 5 * pc::kMillisecond);
  while (fired == 0) Idle();
  EXPECT_LE(m.now(), 5 * pc::kMillisecond + pc::kMicrosecond);
}

TEST(MachineTest, TicksHeldBackWhileDisabledArriveAsOne) {
  pc::Machine m;
  static int ticks;
  ticks = 0;
  // The vector takes a plain function, so the lambda captures nothing and its counter is static,
  // reset by hand above.
  DOS_Set_Vector(0x08, {Get_CS(), [] {
                          ++ticks;
                          outp(0x20, 0x20);
                        }});
  _disable();
  outp(0x43, 0x36);
  outp(0x40, 0x00);
  outp(0x40, 0x10);
  // Five periods pass with interrupts off.
  m.scheduler().advance_by(5 * pc::clock_edge_time(4096, pc::Pit::kHz));
  // A port access would deliver a due interrupt; here it leaves the request pending.
  inp(0x21);
  EXPECT_EQ(ticks, 0);
  _enable();
  EXPECT_EQ(ticks, 1);
}

TEST(MachineTest, CpuWorkIsInterrupted) {
  pc::Host host;
  pc::Machine m(host, pc::MachineConfig{1'000'000, {}});
  static int ticks;
  ticks = 0;
  DOS_Set_Vector(0x08, {Get_CS(), [] {
                          ++ticks;
                          outp(0x20, 0x20);
                        }});
  Cpu_Work(1'000'000);  // one second at a million units a second
  EXPECT_GE(m.now(), pc::kSecond);
  // At 1,193,182 Hz and a count of 65536 a period lasts about 54.9 ms: the 18th ends near 989 ms,
  // the 19th after 1.04 s.
  EXPECT_EQ(ticks, 18);
}

// Each charge is its own cost rounded down to the picosecond, whatever
// charge came before: at three million units a second a unit is 333,333 ps
// and a third.
TEST(MachineTest, CpuWorkChargesEachCostRoundedDown) {
  pc::Host host;
  pc::Machine m(host, pc::MachineConfig{3'000'000, {}});
  // A carried remainder would show at the third charge: 1, 1 and 1280 units leave 1/3, 1/3 and 2/3
  // ps, together more than a whole one.
  const uint64_t costs[][2] = {{1, 333'333},
                               {1, 333'333},
                               {1280, 426'666'666},
                               {1280, 426'666'666},
                               {2, 666'666},
                               {0, 0},
                               {3'000'001, pc::kSecond + 333'333},
                               {1, 333'333}};
  pc::Time at = m.now();
  for (const auto& [units, picoseconds] : costs) {
    Cpu_Work(units);
    at += static_cast<pc::Time>(picoseconds);
    EXPECT_EQ(m.now(), at) << units;
  }
}

TEST(MachineTest, ExitHandlersRunOnceInReverseOrder) {
  static int order[4];
  static int count;
  count = 0;
  pc::Machine m;
  Atexit([] { order[count++] = 1; });
  Atexit([] { order[count++] = 2; });
  m.run_exit_handlers();
  m.run_exit_handlers();
  ASSERT_EQ(count, 2);
  EXPECT_EQ(order[0], 2);
  EXPECT_EQ(order[1], 1);
}

TEST(MachineTest, RequestedExitRunsHandlersAndEnds) {
  // The block runs in a child process, so its exit does not end the test program.
  EXPECT_EXIT(
      {
        pc::Machine m;
        Atexit([] { Console_Printf("bye\n"); });
        m.request_exit(3);
        inp(0x21);
      },
      ::testing::ExitedWithCode(3), "");
}

}  // namespace
