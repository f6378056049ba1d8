/*
 * Turns port accesses into DSP commands, sample transfers and interrupts. Each access first lets
 * the stream catch up and delivers a due reset reply, so the state it sees is current for that
 * instant. Written bytes pass through take_byte(), which gathers arguments, to run_command(); the
 * DMA commands start the stream, which reports back through on_block_end(). Replies wait in the
 * read buffer until the data port is read.
 */
#include "pc/sb_dsp.h"

namespace pc {

namespace {
constexpr uint8_t kStatusClear = 0x7F;  // the unused status bits read as ones
constexpr uint8_t kSilence = 0x80;
}  // namespace

SbDsp::SbDsp(PortBus& bus, Scheduler& scheduler, Pic& pic, Dma& dma, Host& host, Jumpers jumpers)
    : scheduler_(scheduler),
      pic_(pic),
      jumpers_(jumpers),
      stream_(scheduler, dma, host, [this] { on_block_end(); }),
      dma_(dma),
      host_(host),
      reset_port_(bus, static_cast<uint16_t>(jumpers.base + kReset), 1, *this),
      read_data_port_(bus, static_cast<uint16_t>(jumpers.base + kReadData), 1, *this),
      write_port_(bus, static_cast<uint16_t>(jumpers.base + kWrite), 1, *this),
      read_status_port_(bus, static_cast<uint16_t>(jumpers.base + kReadStatus), 1, *this) {
  stream_.set_muted(true);
  dma_.attach(*this);
}

SbDsp::~SbDsp() {
  dma_.detach(*this);
}

void SbDsp::catch_up() {
  stream_.catch_up();
}

// No timer drives the ready byte: it enters the buffer at the first port access at or after its
// due time, and kNever then keeps it from being added twice.
void SbDsp::update_reply() {
  if (scheduler_.now() >= reply_at_) {
    read_buffer_.push_back(kReady);
    reply_at_ = kNever;
  }
}

uint8_t SbDsp::read_port(uint16_t port) {
  catch_up();
  update_reply();
  const Time now = scheduler_.now();
  switch (port - jumpers_.base) {
    case kReadData:
      if (!read_buffer_.empty()) {
        last_read_ = read_buffer_.front();
        read_buffer_.pop_front();
      }
      // An empty buffer repeats the last byte read, or 0xFF before the first.
      return last_read_;
    case kWrite: {
      const bool busy = in_reset_ || reply_at_ != kNever || now < busy_until_;
      return static_cast<uint8_t>(kStatusClear | (busy ? kBit7 : 0));
    }
    case kReadStatus:
      // Until this is cleared, on_block_end() raises no further request.
      irq_raised_ = false;
      return static_cast<uint8_t>(kStatusClear | (read_buffer_.empty() ? 0 : kBit7));
    default:
      return 0xFF;  // the reset port is write-only
  }
}

void SbDsp::write_port(uint16_t port, uint8_t value) {
  catch_up();
  update_reply();
  const Time now = scheduler_.now();
  if (port - jumpers_.base == kReset) {
    if (value & 1) {
      // Repeated writes with bit 0 set keep the original start, so the pulse is measured from the
      // first.
      if (!in_reset_) reset_since_ = now;
      in_reset_ = true;
    } else if (in_reset_) {
      in_reset_ = false;
      if (now - reset_since_ < kMinimumResetPulse) return;  // too short to reset
      stream_.stop();
      read_buffer_.clear();
      arguments_needed_ = arguments_taken_ = 0;
      speaker_ = false;
      stream_.set_muted(true);
      irq_raised_ = false;
      reply_at_ = now + kResetReply;
    }
    return;
  }
  if (port - jumpers_.base == kWrite && !in_reset_) take_byte(value);
}

void SbDsp::take_byte(uint8_t value) {
  busy_until_ = scheduler_.now() + kBusy;
  // While arguments are owed, a byte is data even if it equals a command code.
  if (arguments_taken_ < arguments_needed_) {
    arguments_[arguments_taken_++] = value;
    if (arguments_taken_ == arguments_needed_) run_command();
    return;
  }
  command_ = value;
  arguments_taken_ = 0;
  switch (value) {
    case kDmaOutput:
    case kDmaInput:
      arguments_needed_ = 2;
      break;
    case kDirectDac:
    case kTimeConstant:
      arguments_needed_ = 1;
      break;
    default:
      arguments_needed_ = 0;
      run_command();
  }
}

void SbDsp::run_command() {
  arguments_needed_ = arguments_taken_ = 0;
  switch (command_) {
    case kDirectDac:
      dac_level_ = arguments_[0];
      {
        const uint8_t played = speaker_ ? dac_level_ : kSilence;
        host_.audio(AudioBlock{scheduler_.now(), clock().rounded_hz(), 8, 1, {&played, 1}});
      }
      break;
    case kDmaOutput:
      start_transfer(false);
      break;
    case kDmaInput:
      start_transfer(true);
      break;
    case kDirectAdc:
      read_buffer_.push_back(kSilence);  // nothing is plugged into the input
      break;
    case kTimeConstant:
      // A constant of 156 gives 1000000 / (256 - 156) = 10000 Hz.
      time_constant_ = arguments_[0];
      if (stream_.running()) {
        // The rest of the transfer goes on at the new rate.
        SampleStream::Format format = stream_.format();
        format.clock = clock();
        // Only the samples not yet moved are restarted, so the interrupt still comes after the
        // original count; write_port() caught up first, which keeps block_left() current.
        format.block_samples = stream_.block_left();
        stream_.start(format);
      }
      break;
    case kHalt:
      // Halting drops the rest of the block and raises no interrupt.
      stream_.stop();
      break;
    case kSpeakerOn:
    case kSpeakerOff:
      speaker_ = command_ == kSpeakerOn;
      stream_.set_muted(!speaker_);
      break;
    default:  // commands no driver here sends are ignored
      break;
  }
}

void SbDsp::start_transfer(bool capture) {
  SampleStream::Format format;
  format.clock = clock();
  format.channel = jumpers_.dma;
  format.capture = capture;
  // The program sends the length less one, low byte first: 0xFF then 0x07 gives 255 + 1792 + 1 =
  // 2048 samples.
  format.block_samples = int64_t{arguments_[0]} + 256 * int64_t{arguments_[1]} + 1;
  stream_.start(format);
}

void SbDsp::on_block_end() {
  // Single-cycle: the DSP's count has run out; it stops and asks for
  // service. The line stays raised until the read status port is read.
  stream_.stop();
  if (irq_raised_) return;
  irq_raised_ = true;
  pic_.raise(jumpers_.irq);
}

}  // namespace pc
