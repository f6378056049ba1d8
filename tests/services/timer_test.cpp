#include "services/timer.h"

#include <gtest/gtest.h>

#include "pc/machine.h"
#include "services/fresh_timer.h"

namespace {

constexpr uint8_t kTimerVector = 0x08;

// A display frame is 800 x 449 dots at 25.175 MHz: 17024.5 PIT ticks.
constexpr uint32_t kFrameTicks = 17025;

struct TimerTest : ::testing::Test {
  TimerTest() { reset_sync_timer(); }
};

TEST_F(TimerTest, InstallMeasuresTheFrameAndProgramsTheTick) {
  pc::Machine m;
  const uint32_t count = Install_Sync_Timer();
  EXPECT_EQ(count, SyncTimerCount);
  EXPECT_NEAR(LastFrameLength, kFrameTicks, 2);
  EXPECT_NEAR(count, kFrameTicks - 200, 2);
  EXPECT_EQ(m.pit().reload(0), count);
  EXPECT_EQ(m.pit().mode(0), 3);
}

TEST_F(TimerTest, RemoveWithoutInstallDoesNothing) {
  pc::Machine m;
  const InterruptVector bios = DOS_Get_Vector(kTimerVector);
  Remove_Sync_Timer();
  Remove_Sync_Timer();
  EXPECT_EQ(DOS_Get_Vector(kTimerVector), bios);
  EXPECT_EQ(m.pit().reload(0), 65536u);
  EXPECT_TRUE(m.pit().counting(0));
}

TEST_F(TimerTest, ThreeInstallsLeaveOneHandlerAndRemovalRestoresTheSystemTimer) {
  pc::Machine m;
  const InterruptVector bios = DOS_Get_Vector(kTimerVector);
  for (int i = 0; i < 3; ++i) Install_Sync_Timer();
  EXPECT_EQ(DOS_Get_Vector(kTimerVector).handler, Sync_Timer_Handler);
  EXPECT_EQ(OldTimerHandler, bios);
  Remove_Sync_Timer();
  EXPECT_EQ(DOS_Get_Vector(kTimerVector), bios);
  EXPECT_EQ(OldTimerHandler.handler, nullptr);
  EXPECT_EQ(m.pit().reload(0), 65536u);
  // 18.2 Hz again: the BIOS counts its ticks.
  uint32_t before;
  std::memcpy(&before, Real_To_Pointer(0x40) + 0x6C, 4);
  const pc::Time end = m.now() + pc::kSecond;
  while (m.now() < end) Idle();
  uint32_t after;
  std::memcpy(&after, Real_To_Pointer(0x40) + 0x6C, 4);
  EXPECT_NEAR(after - before, 18, 1);
}

// Whether the timer is installed belongs to the machine: the program run
// again on a new machine, with nothing reset in between, installs it there
// and removes it from there.
TEST(TimerOnANewMachineTest, IsInstalledAfreshAndRemovedAgain) {
  reset_sync_timer();
  {
    pc::Machine first;
    Install_Sync_Timer();
  }
  pc::Machine m;
  const InterruptVector bios = DOS_Get_Vector(kTimerVector);
  Install_Sync_Timer();
  EXPECT_EQ(DOS_Get_Vector(kTimerVector).handler, Sync_Timer_Handler);
  EXPECT_EQ(OldTimerHandler, bios);
  const uint32_t start = RetraceCount;
  EXPECT_GE(Finished_Current_Frame(), 1u);
  EXPECT_GT(RetraceCount, start);
  Remove_Sync_Timer();
  EXPECT_EQ(DOS_Get_Vector(kTimerVector), bios);
  EXPECT_EQ(m.pit().reload(0), 65536u);
}

TEST_F(TimerTest, TicksComeOncePerFrameAndFrameWaitsNeverReturnZero) {
  pc::Machine m;
  Install_Sync_Timer();
  const uint32_t start = RetraceCount;
  const pc::Time t0 = m.now();
  for (int i = 0; i < 70; ++i) EXPECT_EQ(Finished_Current_Frame(), 1u);
  EXPECT_EQ(RetraceCount - start, 70u);
  // 70 ticks of SyncTimerCount PIT ticks each, give or take one.
  const double seconds = static_cast<double>(m.now() - t0) / pc::kSecond;
  EXPECT_NEAR(seconds, 70.0 * SyncTimerCount / pc::Pit::kHz, 1.0 * SyncTimerCount / pc::Pit::kHz);
}

TEST_F(TimerTest, FrameWaitReportsTicksThatPassedWhileInterruptsWereOff) {
  pc::Machine m;
  Install_Sync_Timer();
  Finished_Current_Frame();
  const uint32_t before = RetraceCount;
  _disable();
  // Five frames with interrupts off: the 8259 holds one request.
  const pc::Time end = m.now() + 5 * pc::clock_edge_time(kFrameTicks, pc::Pit::kHz);
  while (m.now() < end) Idle();
  EXPECT_EQ(RetraceCount, before);
  _enable();
  EXPECT_EQ(RetraceCount, before + 1);
}

TEST_F(TimerTest, TickWaitsOutARetraceInProgress) {
  pc::Machine m;
  Install_Sync_Timer();
  // Ticks drift 200 PIT ticks earlier each frame; over a few seconds some
  // fall inside a retrace, and every handler returns outside one.
  static int in_retrace_at_tick;
  in_retrace_at_tick = 0;
  static int in_retrace_after_handler;
  in_retrace_after_handler = 0;
  static InterruptVector sync;
  sync = DOS_Get_Vector(kTimerVector);
  DOS_Set_Vector(kTimerVector, {Get_CS(), [] {
                                  if (pc::Machine::current().in(0x3DA) & 0x08) {
                                    ++in_retrace_at_tick;
                                  }
                                  sync.handler();
                                  if (pc::Machine::current().in(0x3DA) & 0x08) {
                                    ++in_retrace_after_handler;
                                  }
                                }});
  for (int i = 0; i < 300; ++i) Finished_Current_Frame();
  EXPECT_GT(in_retrace_at_tick, 0);
  EXPECT_EQ(in_retrace_after_handler, 0);
}

}  // namespace
