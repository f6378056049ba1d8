#pragma once

#include <cstdint>

#include "services/pc_services.h"
#include "services/status.h"

// The sync timer: PIT channel 0 ticking once per display frame, less 200
// PIT ticks, started in step with the vertical retrace.

// PIT channel 0 count: average frame length in PIT ticks minus 200.
extern uint32_t SyncTimerCount;
// Frame length from the latest measurement, in PIT ticks.
extern uint32_t LastFrameLength;
// Handler runs since program start; only the handler writes it.
extern volatile uint32_t RetraceCount;
// The IRQ 0 handler that was installed before ours, while ours is.
extern InterruptVector OldTimerHandler;
// What the handler calls on every tick after counting it: the music pump.
// The top module sets it, as the timer sits below the module it calls.
extern void (*SyncTimerClient)();

uint32_t Install_Sync_Timer();
void Remove_Sync_Timer();

uint32_t Measure_Frame_Length();
void Start_Sync_Timer(uint32_t Count);
InterruptVector Swap_IRQ_Vector(uint8_t IRQ, InterruptVector Handler);
void Sync_Timer_Handler();

// Waits for the next tick; returns how many ticks passed (never 0).
uint32_t Finished_Current_Frame();
