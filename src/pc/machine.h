#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/codec.h"
#include "pc/console.h"
#include "pc/dma.h"
#include "pc/host.h"
#include "pc/keyboard.h"
#include "pc/memory.h"
#include "pc/pic.h"
#include "pc/pit.h"
#include "pc/port_bus.h"
#include "pc/sb_dsp.h"
#include "pc/scheduler.h"
#include "pc/vga.h"

namespace pc {

// A protected-mode interrupt vector: selector and handler. A handler is
// called with interrupts disabled; its return restores the interrupt flag.
using InterruptHandler = void (*)();
struct InterruptVector {
  uint16_t selector = 0;
  InterruptHandler handler = nullptr;
  bool operator==(const InterruptVector&) const = default;
};

struct MachineConfig {
  // Speed of the emulated CPU for Cpu_Work, in work units per second.
  int64_t cpu_units_per_second = 100'000'000;
  // The DOS current directory: where the program's relative file names
  // are taken from. Empty: the host's working directory.
  std::string current_directory;
  // The hard disk behind the DOS file services, an IDE disk of 1993 with
  // no disk cache: a seek to each file as it is opened, then the rate at
  // which DOS delivers it to the program's buffered reads, block by block
  // through the extender's buffer in conventional memory, well under the
  // disk's own transfer rate.
  Time disk_access = 12 * kMillisecond;
  int64_t disk_bytes_per_second = 400'000;
};

// The whole emulated PC. One machine is current at a time; the program's
// service functions reach it through current().
class Machine {
 public:
  static constexpr Time kBusCycle = kMicrosecond;
  static constexpr uint16_t kCodeSelector = 0x0167;
  static constexpr uint16_t kDataSelector = 0x016F;
  // The sound cards' jumpers: a Sound Blaster Pro as the program expects
  // it, and the codec card at the usual Windows Sound System address.
  static constexpr SbDsp::Jumpers kSoundBlaster{0x220, 5, 1};
  static constexpr uint16_t kCodecBase = 0x530;

  explicit Machine(Host& host, MachineConfig config = {});
  Machine() : Machine(null_host_) {}
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  static Machine& current() { return *current_; }

  Scheduler& scheduler() { return scheduler_; }
  PortBus& ports() { return ports_; }
  Pic& pic() { return pic_; }
  Pit& pit() { return pit_; }
  Vga& vga() { return vga_; }
  ConventionalMemory& memory() { return memory_; }
  Dma& dma() { return dma_; }
  SbDsp& sound_blaster() { return sound_blaster_; }
  Codec& codec() { return codec_; }
  Keyboard& keyboard() { return keyboard_; }
  Console& console() { return console_; }
  Host& host() { return host_; }
  const MachineConfig& config() const { return config_; }
  Time now() const { return scheduler_.now(); }

  // CPU port instructions: each costs one bus cycle of virtual time.
  uint8_t in(uint16_t port) {
    scheduler_.advance_by(kBusCycle);
    const uint8_t value = ports_.read(port);
    after_step();
    return value;
  }
  void out(uint16_t port, uint8_t value) {
    scheduler_.advance_by(kBusCycle);
    ports_.write(port, value);
    after_step();
  }

  // A bus cycle with no port of interest (a BIOS status poll).
  void bus_cycle() {
    scheduler_.advance_by(kBusCycle);
    after_step();
  }

  bool interrupts_enabled() const { return interrupt_flag_; }
  void disable() { interrupt_flag_ = false; }
  void enable() {
    interrupt_flag_ = true;
    after_step();
  }
  // A busy-wait's pass: time moves to the next scheduled event.
  void idle();
  // Unpaced work that costs the real CPU time.
  void cpu_work(uint64_t units);
  // The disk finding a file, and delivering bytes of it.
  void disk_access() { spend(config_.disk_access); }
  void disk_transfer(uint64_t bytes) { spend(duration_of(bytes, config_.disk_bytes_per_second)); }
  // Depth of interrupt handlers running (0 in the foreground).
  int handler_depth() const { return handler_depth_; }

  InterruptVector get_vector(uint8_t number) const { return vectors_[number]; }
  void set_vector(uint8_t number, InterruptVector vector) { vectors_[number] = vector; }

  // Exit: handlers registered by the program run in reverse order, once.
  void at_exit(void (*handler)()) { exit_handlers_.push_back(handler); }
  void run_exit_handlers();
  // The host ends the program (window closed, time limit): at the next step
  // of the foreground the exit handlers run, the host finishes and the
  // process ends with the status.
  void request_exit(int status);
  [[noreturn]] void exit_program(int status);

 private:
  void after_step() {
    if (interrupt_flag_ && pic_.pending()) deliver_interrupts();
    if (exit_requested_ && handler_depth_ == 0) exit_program(exit_status_);
  }
  void deliver_interrupts();
  void install_bios_handlers();
  static Time duration_of(uint64_t units, int64_t per_second) {
    return periods_time(static_cast<int64_t>(units), per_second, 0);
  }
  // Time passes while the CPU is busy; interrupts arrive in the middle.
  void spend(Time duration);

  static Machine* current_;
  Host null_host_;
  Host& host_;
  MachineConfig config_;
  // The latest cpu_work cost and its time: the program charges the same
  // few costs over and over (a row of a frame at a time), and the
  // conversion takes three divisions.
  uint64_t work_units_ = 0;
  Time work_time_ = 0;
  Scheduler scheduler_;
  PortBus ports_;
  Pic pic_;
  Pit pit_;
  Vga vga_;
  ConventionalMemory memory_;
  Dma dma_;
  SbDsp sound_blaster_;
  Codec codec_;
  Keyboard keyboard_;
  Console console_;
  std::array<InterruptVector, 256> vectors_{};
  bool interrupt_flag_ = true;
  int handler_depth_ = 0;
  std::vector<void (*)()> exit_handlers_;
  bool exit_requested_ = false;
  bool exiting_ = false;
  int exit_status_ = 0;
};

}  // namespace pc
