/*
 * Measures the length of a display frame with PIT channel 2, then runs channel 0 as an interrupt
 * with a slightly shorter period. Install_Sync_Timer averages the measurements into
 * SyncTimerCount, and Start_Sync_Timer hooks IRQ 0 and loads the count. On each tick the handler
 * reloads that count and advances RetraceCount, which Finished_Current_Frame watches.
 * Remove_Sync_Timer restores the saved vector and the full channel 0 count.
 */
#include "services/timer.h"

#include "services/vga.h"

uint32_t SyncTimerCount = 0;
uint32_t LastFrameLength = 0;
volatile uint32_t RetraceCount = 0;
InterruptVector OldTimerHandler = {};
void (*SyncTimerClient)() = nullptr;

namespace {

constexpr uint32_t TICKS_BEFORE_RETRACE = 200;

uint8_t IRQ_Vector_Number(uint8_t IRQ) {
  uint8_t MasterBase, SlaveBase;
  DPMI_Get_Version(&MasterBase, &SlaveBase);
  return IRQ < 8 ? static_cast<uint8_t>(MasterBase + IRQ)
                 : static_cast<uint8_t>(SlaveBase + IRQ - 8);
}

// Whether ours is installed is read from the vector table itself, so that
// the answer belongs to the machine the program runs on.
boolean Sync_Timer_Installed() {
  return DOS_Get_Vector(IRQ_Vector_Number(0)) == InterruptVector{Get_CS(), Sync_Timer_Handler}
             ? TRUE
             : FALSE;
}

// The command byte fixes the order, low byte first. The PIT takes a count of 0 as 65536.
void Write_Channel0(uint32_t Count) {
  outp(PIT_CHANNEL0, static_cast<uint8_t>(Count & 0xFF));
  outp(PIT_CHANNEL0, static_cast<uint8_t>((Count >> 8) & 0xFF));
}

}  // namespace

uint32_t Measure_Frame_Length() {
  Wait_Retrace_Start();
  outp(PORT_B, inp(PORT_B) | PIT_GATE2);
  outp(PIT_COMMAND, PIT_CH2_LOHI_MODE4);
  // An interrupt served during the measurement would stretch it.
  _disable();
  while (In_Retrace()) {
  }
  // Channel 2 counts down from 65536 between the ends of two retraces; a latched 48491 gives 65536
  // - 48491 = 17045 ticks.
  outp(PIT_CHANNEL2, 0);
  outp(PIT_CHANNEL2, 0);
  Wait_Retrace_Start();
  while (In_Retrace()) {
  }
  outp(PIT_COMMAND, PIT_CH2_LATCH);
  outp(PORT_B, inp(PORT_B) & ~PIT_GATE2);
  const uint8_t Low = inp(PIT_CHANNEL2);
  const uint8_t High = inp(PIT_CHANNEL2);
  // A frame longer than 65535 ticks wraps, as the 16-bit counter does.
  const uint32_t Ticks = static_cast<uint16_t>(0x10000u - (Low | (High << 8)));
  _enable();
  LastFrameLength = Ticks;
  // Returning as a retrace begins lets Install_Sync_Timer start channel 0 in step with it.
  while (!In_Retrace()) {
  }
  return Ticks;
}

uint32_t Install_Sync_Timer() {
  uint32_t Sum = 0;
  for (int i = 0; i < 4; ++i) Sum += Measure_Frame_Length();
  SyncTimerCount = (Sum >> 2) - TICKS_BEFORE_RETRACE;
  Start_Sync_Timer(SyncTimerCount);
  return SyncTimerCount;
}

void Start_Sync_Timer(uint32_t Count) {
  // Hooking twice would save our own handler as the old one.
  if (Sync_Timer_Installed() == FALSE) {
    OldTimerHandler = Swap_IRQ_Vector(0, {Get_CS(), Sync_Timer_Handler});
  }
  _disable();
  outp(PIT_COMMAND, PIT_CH0_LOHI_MODE3);
  Write_Channel0(Count);
  _enable();
}

InterruptVector Swap_IRQ_Vector(uint8_t IRQ, InterruptVector Handler) {
  const uint8_t Vector = IRQ_Vector_Number(IRQ);
  const InterruptVector Old = DOS_Get_Vector(Vector);
  DOS_Set_Vector(Vector, Handler);
  return Old;
}

void Sync_Timer_Handler() {
  // A tick that falls inside a retrace waits for its end.
  while (In_Retrace()) {
  }
  Write_Channel0(SyncTimerCount);
  RetraceCount = RetraceCount + 1;
  if (SyncTimerClient != nullptr) SyncTimerClient();
  End_Of_Interrupt(0);
}

void Remove_Sync_Timer() {
  if (Sync_Timer_Installed() == FALSE) return;
  Swap_IRQ_Vector(0, OldTimerHandler);
  OldTimerHandler = {};
  _disable();
  outp(PIT_COMMAND, PIT_CH0_LOHI_MODE3);
  Write_Channel0(0);
  _enable();
}

uint32_t Finished_Current_Frame() {
  const uint32_t Start = RetraceCount;
  uint32_t Now;
  while ((Now = RetraceCount) == Start) Idle();
  return Now - Start;
}
