#include "web_presenter.h"

#include <vector>

#include "host/frame_colors.h"
#include "page_bridge.h"

namespace web {

namespace {

// A card's bytes come out when the card is next looked at, at the latest
// when its DMA block ends: one at its slowest rate lasts about this long.
// Older than this, no sound will come, and silence goes to the page, so that
// the sound clock the page paces by goes on while no card plays.
constexpr pc::Time kSoundLate = 150 * pc::kMillisecond;

// The canvas takes bytes R, G, B, A in memory order.
uint32_t rgba(uint32_t rgb) {
  return (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16 | 0xFF000000u;
}

}  // namespace

void WebPresenter::attach(pc::Machine& machine) {
  machine_ = &machine;
  sound_wanted_ = page_wants_sound() != 0;
}

void WebPresenter::frame(const pc::Frame& frame) {
  if (page_wants_picture(static_cast<double>(frame.number))) {
    const std::array<uint32_t, 256> palette = host::frame_palette(frame);
    for (size_t i = 0; i < frame.pixels.size(); ++i) rgba_[i] = rgba(palette[frame.pixels[i]]);
    page_picture(static_cast<double>(frame.number),
                 static_cast<double>(frame.time) / static_cast<double>(pc::kSecond),
                 reinterpret_cast<const uint8_t*>(rgba_.data()));
  }
  if (sound_wanted_) {
    sound_.silence_before(frame.time - kSoundLate);
    send_sound();
  }
  page_wait(static_cast<double>(frame.time) / static_cast<double>(pc::kSecond));
  take_keys();
}

void WebPresenter::send_sound() {
  const std::vector<int16_t> samples = sound_.take();
  if (!samples.empty()) page_sound(samples.data(), static_cast<int>(samples.size()));
}

void WebPresenter::take_keys() {
  for (int key = page_take_key(); key >= 0; key = page_take_key()) {
    machine_->keyboard().press(static_cast<uint8_t>(key));
  }
}

void WebPresenter::console(std::string_view text) {
  page_console(text.data(), static_cast<int>(text.size()));
}

int WebPresenter::finish(int status) {
  if (sound_wanted_) {
    // The sound ends where the run does.
    sound_.end_at(
        static_cast<uint64_t>(pc::clock_edges_by(machine_->now(), host::TimedPcm::kRate)));
    send_sound();
  }
  return status;
}

}  // namespace web
