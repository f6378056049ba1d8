#pragma once

#include <array>
#include <cstdint>

#include "pc/dma.h"
#include "pc/host.h"
#include "pc/pic.h"
#include "pc/port_bus.h"
#include "pc/sample_stream.h"
#include "pc/scheduler.h"

namespace pc {

// A sound card of the Windows Sound System kind: a configuration register
// that wires the card to an interrupt line and a DMA channel, in front of a
// codec with sixteen indexed registers. Changing the data format or the
// transfer settings needs the mode-change-enable bit; leaving mode change
// makes the codec initialise (the index port reads 0x80, and so does the
// configuration port on this card) and then autocalibrate (bit 5 of
// register 11), each for a number of sample periods, before a transfer
// runs. Transfers run by themselves over an auto-initialised DMA channel;
// the codec interrupts after every base count of bytes.
class Codec : public PortDevice, public DmaRequester {
 public:
  static constexpr uint16_t kConfig = 0;
  static constexpr uint16_t kIndex = 4;
  static constexpr uint16_t kData = 5;
  static constexpr uint16_t kStatus = 6;

  // Index port.
  static constexpr uint8_t kInit = 0x80;
  static constexpr uint8_t kModeChangeEnable = 0x40;
  static constexpr uint8_t kIndexBits = 0x0F;
  // Configuration port: the card's identification while the codec is ready.
  static constexpr uint8_t kCardId = 0x04;
  static constexpr uint8_t kConfigDmaBits = 0x07;
  static constexpr uint8_t kConfigIrqShift = 3;
  static constexpr uint8_t kConfigIrqBits = 0x07;
  // Registers.
  static constexpr uint8_t kDataFormat = 8;
  static constexpr uint8_t kInterfaceConfig = 9;
  static constexpr uint8_t kPinControl = 10;
  static constexpr uint8_t kTestInit = 11;
  static constexpr uint8_t kMiscId = 12;
  static constexpr uint8_t kBaseCountHigh = 14;
  static constexpr uint8_t kBaseCountLow = 15;
  // Register bits.
  static constexpr uint8_t kRateBits = 0x0F;         // data format: crystal and divider
  static constexpr uint8_t kStereo = 0x10;           // data format
  static constexpr uint8_t kSixteenBit = 0x40;       // data format: signed linear
  static constexpr uint8_t kPlaybackEnable = 0x01;   // interface configuration
  static constexpr uint8_t kCaptureEnable = 0x02;    // interface configuration
  static constexpr uint8_t kAutoCalibrate = 0x08;    // interface configuration
  static constexpr uint8_t kInterruptEnable = 0x02;  // pin control
  static constexpr uint8_t kCalibrating = 0x20;      // test and initialisation
  static constexpr uint8_t kIdBits = 0x0F;           // miscellaneous: the codec's revision
  static constexpr uint8_t kRevision = 0x0A;
  static constexpr uint8_t kInterruptPending = 0x01;  // status

  static constexpr int64_t kInitSamples = 32;
  static constexpr int64_t kResyncSamples = 40;        // leaving mode change without autocalibrate
  static constexpr int64_t kCalibrationSamples = 384;  // with autocalibrate

  Codec(PortBus& bus, Scheduler& scheduler, Pic& pic, Dma& dma, Host& host, uint16_t base);
  ~Codec() override;

  uint16_t base() const { return base_; }
  uint8_t reg(int index) const { return regs_[index]; }
  uint8_t config() const { return config_; }
  // The wiring chosen by the configuration register: -1 when none.
  int irq_line() const;
  int dma_channel() const;
  SampleClock clock() const;
  bool initialising() const;
  bool calibrating() const;
  bool transferring() const { return stream_.running(); }

  uint8_t read_port(uint16_t port) override;
  void write_port(uint16_t port, uint8_t value) override;
  void catch_up() override;

 private:
  void write_register(uint8_t value);
  void leave_mode_change();
  void update_transfer();
  void on_block_end();

  Scheduler& scheduler_;
  Pic& pic_;
  Dma& dma_;
  uint16_t base_;
  SampleStream stream_;
  Timer ready_timer_;
  std::array<uint8_t, 16> regs_{};
  uint8_t config_ = 0;
  uint8_t index_ = 0;
  bool mode_change_ = false;
  uint8_t status_ = 0;
  Time init_until_ = 0;
  Time calibrated_at_ = 0;
  PortMapping config_port_;
  PortMapping codec_ports_;
};

}  // namespace pc
