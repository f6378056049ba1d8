/*
 * Models a sound codec's ports and registers and runs a sample stream from them. Port writes
 * change the registers, and update_transfer then starts or stops the stream to suit; the end of a
 * block comes back through on_block_end as a status bit and, if enabled, an interrupt.
 * Initialising and calibrating are not stored as flags but follow from comparing the scheduler's
 * time with two deadlines. Both port handlers let the stream catch up first, so an access meets
 * the state of its own moment.
 */
#include "pc/codec.h"

namespace pc {

namespace {
constexpr uint16_t kCodecPorts = 3;  // index, data, status
// Configuration register codes, by the card's wiring.
constexpr std::array<int, 8> kIrqOfCode = {-1, 7, 9, 10, 11, -1, -1, -1};
constexpr std::array<int, 8> kDmaOfCode = {-1, 0, 1, 3, -1, -1, -1, -1};
// The two crystals and the dividers of the data format's rate code: bit 0
// picks the crystal, bits 1 to 3 the divider.
constexpr int64_t kCrystal1 = 24'576'000;
constexpr int64_t kCrystal2 = 16'934'400;
constexpr std::array<int64_t, 8> kDivider = {3072, 1536, 896, 768, 448, 384, 512, 2560};
constexpr uint8_t kEnableBits = Codec::kPlaybackEnable | Codec::kCaptureEnable;
}  // namespace

Codec::Codec(PortBus& bus, Scheduler& scheduler, Pic& pic, Dma& dma, Host& host, uint16_t base)
    : scheduler_(scheduler),
      pic_(pic),
      dma_(dma),
      base_(base),
      stream_(scheduler, dma, host, [this] { on_block_end(); }),
      ready_timer_(scheduler, [this] { update_transfer(); }),
      config_port_(bus, base, 1, *this),
      codec_ports_(bus, static_cast<uint16_t>(base + kIndex), kCodecPorts, *this) {
  regs_[kInterfaceConfig] = kAutoCalibrate;
  regs_[kMiscId] = kRevision;
  dma_.attach(*this);
}

Codec::~Codec() {
  // Undoes the constructor's attach, so that the DMA controller does not keep a codec that is
  // gone.
  dma_.detach(*this);
}

// -1 means that the code selects no line; on_block_end then sets the status bit alone.
int Codec::irq_line() const {
  return kIrqOfCode[(config_ >> kConfigIrqShift) & kConfigIrqBits];
}
int Codec::dma_channel() const {
  return kDmaOfCode[config_ & kConfigDmaBits];
}

// Rate code 7 has bit 0 set, so the second crystal, and 7 >> 1 = 3, so divider 768: 16934400 / 768
// = 22050 samples a second.
SampleClock Codec::clock() const {
  const uint8_t code = regs_[kDataFormat] & kRateBits;
  return {code & 1 ? kCrystal2 : kCrystal1, kDivider[code >> 1]};
}

bool Codec::initialising() const {
  return scheduler_.now() < init_until_;
}
// False at the deadline itself: the timer set for that very time must find the codec ready.
bool Codec::calibrating() const {
  return scheduler_.now() < calibrated_at_;
}

void Codec::catch_up() {
  stream_.catch_up();
}

uint8_t Codec::read_port(uint16_t port) {
  catch_up();
  switch (port - base_) {
    case kConfig:
      return initialising() ? kInit : kCardId;
    case kIndex:
      return static_cast<uint8_t>((initialising() ? kInit : 0) |
                                  (mode_change_ ? kModeChangeEnable : 0) | index_);
    case kData:
      // The calibrating bit is worked out at each read; write_register keeps it clear in the
      // stored value.
      if (index_ == kTestInit) {
        return static_cast<uint8_t>((regs_[kTestInit] & ~kCalibrating) |
                                    (calibrating() ? kCalibrating : 0));
      }
      return regs_[index_];
    default:
      return status_;
  }
}

void Codec::write_port(uint16_t port, uint8_t value) {
  catch_up();
  switch (port - base_) {
    case kConfig:
      config_ = value;
      return;
    case kStatus:
      status_ = static_cast<uint8_t>(status_ & ~kInterruptPending);  // any write acknowledges
      return;
    default:
      break;
  }
  if (initialising()) return;  // the codec ignores its registers while it initialises
  if (port - base_ == kData) {
    write_register(value);
    return;
  }
  // Taken before mode_change_ is overwritten, since only the step from set to clear starts the
  // initialisation.
  const bool leaving = mode_change_ && !(value & kModeChangeEnable);
  index_ = value & kIndexBits;
  mode_change_ = (value & kModeChangeEnable) != 0;
  // Must come before update_transfer: it sets the deadline that holds the stream back, which would
  // otherwise start at once.
  if (leaving) leave_mode_change();
  update_transfer();
}

void Codec::write_register(uint8_t value) {
  switch (index_) {
    case kDataFormat:
      if (mode_change_) regs_[kDataFormat] = value;
      break;
    case kInterfaceConfig:
      // Only the enables may change outside mode change.
      regs_[kInterfaceConfig] =
          mode_change_ ? value
                       : static_cast<uint8_t>((regs_[kInterfaceConfig] & ~kEnableBits) |
                                              (value & kEnableBits));
      update_transfer();
      break;
    case kTestInit:
      regs_[kTestInit] = static_cast<uint8_t>(value & ~kCalibrating);
      break;
    case kMiscId:
      regs_[kMiscId] = static_cast<uint8_t>((value & ~kIdBits) | kRevision);
      break;
    default:
      regs_[index_] = value;
  }
}

// Both waits are counted in samples of the format just chosen, so a slower rate takes longer.
// Calibration follows initialisation, and register writes are taken again while it still runs.
void Codec::leave_mode_change() {
  const SampleClock c = clock();
  const Time now = scheduler_.now();
  init_until_ = now + c.edge_time(kInitSamples);
  const int64_t calibration =
      regs_[kInterfaceConfig] & kAutoCalibrate ? kCalibrationSamples : kResyncSamples;
  calibrated_at_ = now + c.edge_time(kInitSamples + calibration);
  // The program may have set its enables already and write nothing more, so the timer starts the
  // transfer.
  ready_timer_.schedule(calibrated_at_);
}

// Decides from the present state alone, so it can be called after any change. A stream already
// running keeps the format and block length it started with.
void Codec::update_transfer() {
  const uint8_t enables = regs_[kInterfaceConfig] & kEnableBits;
  const bool ready = !mode_change_ && !calibrating();
  if (!enables || !ready) {
    stream_.stop();
    return;
  }
  if (stream_.running()) return;
  SampleStream::Format format;
  format.clock = clock();
  format.channel = dma_channel();
  format.bits = regs_[kDataFormat] & kSixteenBit ? 16 : 8;
  format.channels = regs_[kDataFormat] & kStereo ? 2 : 1;
  // Playback wins when both enables are set.
  format.capture = !(enables & kPlaybackEnable);
  // The base count is in bytes of the buffer (0 stands for 65536) and is
  // taken when the transfer starts.
  const int64_t count = regs_[kBaseCountHigh] << 8 | regs_[kBaseCountLow];
  // Bytes become whole frames, rounded up: 16-bit stereo has 4 bytes a frame, so a count of 4095
  // gives 4098 / 4 = 1024.
  const int64_t frame = format.bits / 8 * format.channels;
  format.block_samples = ((count == 0 ? 65536 : count) + frame - 1) / frame;
  stream_.start(format);
}

// The status bit is set even when no interrupt goes out, so a program can poll for it. Until a
// status write clears it, further block ends raise nothing.
void Codec::on_block_end() {
  if (status_ & kInterruptPending) return;  // the line is still raised
  status_ |= kInterruptPending;
  const int line = irq_line();
  if (line >= 0 && (regs_[kPinControl] & kInterruptEnable)) pic_.raise(static_cast<uint8_t>(line));
}

}  // namespace pc
