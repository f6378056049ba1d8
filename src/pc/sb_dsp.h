#pragma once

#include <cstdint>
#include <deque>

#include "pc/dma.h"
#include "pc/host.h"
#include "pc/pic.h"
#include "pc/port_bus.h"
#include "pc/sample_stream.h"
#include "pc/scheduler.h"

namespace pc {

// The digital sound processor of a Sound Blaster Pro, as its jumpers set it
// (base port, interrupt line, 8-bit DMA channel). It plays and records 8-bit
// mono samples at 1000000 / (256 - time constant) Hz by single-cycle DMA,
// raising its interrupt when its own count of a transfer runs out, and
// takes single samples by direct DAC and ADC commands. The mixer chip and
// the FM synthesiser are not modelled.
class SbDsp : public PortDevice, public DmaRequester {
 public:
  static constexpr uint16_t kReset = 0x6;
  static constexpr uint16_t kReadData = 0xA;
  static constexpr uint16_t kWrite = 0xC;       // command or data; reads give the busy bit
  static constexpr uint16_t kReadStatus = 0xE;  // reading it also acknowledges the interrupt
  static constexpr uint8_t kBit7 = 0x80;        // busy (write status), data waiting (read status)
  static constexpr uint8_t kReady = 0xAA;

  static constexpr uint8_t kDirectDac = 0x10;
  static constexpr uint8_t kDmaOutput = 0x14;
  static constexpr uint8_t kDirectAdc = 0x20;
  static constexpr uint8_t kDmaInput = 0x24;
  static constexpr uint8_t kTimeConstant = 0x40;
  static constexpr uint8_t kHalt = 0xD0;
  static constexpr uint8_t kSpeakerOn = 0xD1;
  static constexpr uint8_t kSpeakerOff = 0xD3;

  // The reset line must be held this long; 0xAA follows its release after
  // kResetReply. The DSP is busy for kBusy after each byte it takes.
  static constexpr Time kMinimumResetPulse = 3 * kMicrosecond;
  static constexpr Time kResetReply = 20 * kMicrosecond;
  static constexpr Time kBusy = 2 * kMicrosecond;

  struct Jumpers {
    uint16_t base = 0x220;
    uint8_t irq = 5;
    uint8_t dma = 1;
  };

  SbDsp(PortBus& bus, Scheduler& scheduler, Pic& pic, Dma& dma, Host& host, Jumpers jumpers);
  ~SbDsp() override;

  const Jumpers& jumpers() const { return jumpers_; }
  uint8_t time_constant() const { return time_constant_; }
  bool speaker_on() const { return speaker_; }
  bool transferring() const { return stream_.running(); }
  // Last byte given to the DAC by a direct command (silence at power-on).
  uint8_t dac_level() const { return dac_level_; }

  uint8_t read_port(uint16_t port) override;
  void write_port(uint16_t port, uint8_t value) override;
  void catch_up() override;

 private:
  SampleClock clock() const { return {1'000'000, 256 - int64_t{time_constant_}}; }
  void update_reply();
  void take_byte(uint8_t value);
  void run_command();
  void start_transfer(bool capture);
  void on_block_end();

  Scheduler& scheduler_;
  Pic& pic_;
  Jumpers jumpers_;
  SampleStream stream_;
  Dma& dma_;
  Host& host_;

  bool in_reset_ = false;
  Time reset_since_ = 0;
  Time reply_at_ = kNever;  // when 0xAA enters the read buffer
  Time busy_until_ = 0;
  std::deque<uint8_t> read_buffer_;
  uint8_t last_read_ = 0xFF;
  uint8_t command_ = 0;
  uint8_t arguments_[2] = {};
  int arguments_needed_ = 0;
  int arguments_taken_ = 0;
  uint8_t time_constant_ = 0;
  bool speaker_ = false;
  bool irq_raised_ = false;
  uint8_t dac_level_ = 0x80;

  PortMapping reset_port_;
  PortMapping read_data_port_;
  PortMapping write_port_;
  PortMapping read_status_port_;
};

}  // namespace pc
