/*
 * Advances virtual time for the program and delivers interrupts and the exit request between
 * steps. Time moves through the scheduler from one due event to the next; after_step() then has
 * the handlers of pending interrupts called, and their own port accesses take time as well. An
 * exit request is only recorded at first and acted on once no handler is running.
 */
#include "pc/machine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace pc {

Machine* Machine::current_ = nullptr;

namespace {

void bios_timer_handler() {
  Machine& m = Machine::current();
  uint8_t* tick = m.memory().pointer(ConventionalMemory::kBiosTickCount);
  uint32_t count;
  std::memcpy(&count, tick, sizeof count);
  ++count;
  std::memcpy(tick, &count, sizeof count);
  m.out(Pic::kMasterCommand, Pic::kNonSpecificEoi);
}

void bios_master_handler() {
  Machine::current().out(Pic::kMasterCommand, Pic::kNonSpecificEoi);
}

void bios_slave_handler() {
  Machine& m = Machine::current();
  m.out(Pic::kSlaveCommand, Pic::kNonSpecificEoi);
  // The slave's request arrives through the master, so both need an end of interrupt.
  m.out(Pic::kMasterCommand, Pic::kNonSpecificEoi);
}

}  // namespace

Machine::Machine(Host& host, MachineConfig config)
    : host_(host),
      config_(config),
      pic_(ports_),
      pit_(ports_, scheduler_, pic_),
      vga_(ports_, scheduler_, host_),
      dma_(ports_, memory_),
      sound_blaster_(ports_, scheduler_, pic_, dma_, host_, kSoundBlaster),
      codec_(ports_, scheduler_, pic_, dma_, host_, kCodecBase),
      keyboard_(scheduler_),
      console_(host_) {
  install_bios_handlers();
  current_ = this;
}

Machine::~Machine() {
  if (current_ == this) current_ = nullptr;
}

void Machine::install_bios_handlers() {
  for (int line = 0; line < 8; ++line) {
    vectors_[pic_.master_base() + line] = {kCodeSelector,
                                           line == 0 ? bios_timer_handler : bios_master_handler};
    vectors_[pic_.slave_base() + line] = {kCodeSelector, bios_slave_handler};
  }
}

void Machine::deliver_interrupts() {
  while (interrupt_flag_ && pic_.pending()) {
    const InterruptVector vector = vectors_[pic_.acknowledge()];
    // Off while the handler runs, so its port accesses do not nest another interrupt unless it
    // calls enable().
    interrupt_flag_ = false;
    ++handler_depth_;
    if (vector.handler) vector.handler();
    --handler_depth_;
    interrupt_flag_ = true;
  }
}

void Machine::idle() {
  // A pending interrupt is taken without moving time first; with nothing scheduled, one bus cycle
  // passes so that a busy-wait still progresses.
  if (!(interrupt_flag_ && pic_.pending())) {
    const Time next = scheduler_.next_due();
    scheduler_.advance_to(next == kNever ? scheduler_.now() + kBusCycle : next);
  }
  after_step();
}

void Machine::cpu_work(uint64_t units) {
  if (units != work_units_) {
    work_units_ = units;
    work_time_ = duration_of(units, config_.cpu_units_per_second);
  }
  spend(work_time_);
}

void Machine::spend(Time duration) {
  // Fixed up front: time spent in interrupt handlers counts towards the duration and does not
  // extend it.
  const Time end = scheduler_.now() + duration;
  while (scheduler_.now() < end) {
    scheduler_.advance_to(std::min(end, scheduler_.next_due()));
    after_step();
  }
}

void Machine::run_exit_handlers() {
  if (exiting_) return;
  exiting_ = true;
  while (!exit_handlers_.empty()) {
    void (*handler)() = exit_handlers_.back();
    exit_handlers_.pop_back();
    handler();
  }
}

void Machine::request_exit(int status) {
  if (exit_requested_) return;
  exit_requested_ = true;
  exit_status_ = status;
}

void Machine::exit_program(int status) {
  // Cleared first, or a port access in an exit handler would enter exit_program() again through
  // after_step().
  exit_requested_ = false;
  run_exit_handlers();
  std::exit(host_.finish(status));
}

}  // namespace pc
