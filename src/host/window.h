#pragma once

#include <SDL.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/audio_queue.h"
#include "host/presenter.h"
#include "host/window_module.h"

namespace host {

struct Rect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  bool operator==(const Rect&) const = default;
};

// Where the 320x200 picture goes in a window of the given size: 4:3,
// centred, each pixel a whole number s of window pixels wide and 1.2 s tall
// (rows scaled nearest-neighbour, so every row is exactly 6 lines when s is
// 5), with the largest s that fits. A window under 320x240 gets the largest
// 4:3 rectangle it holds.
Rect picture_rect(int window_w, int window_h);

// The BIOS keyboard buffer's byte for a key: its ASCII code, 0 for a key
// that has none (arrows, function keys); nothing for a modifier alone.
std::optional<uint8_t> bios_key(SDL_Keycode key);

// The keys the window keeps for itself: they never reach the emulated
// keyboard.
enum class ViewerKey { kNone, kFullScreen, kPause, kScreenshot };
ViewerKey viewer_key(SDL_Keycode key, Uint16 modifiers);

// A window showing the frames with the sound through the audio device, in
// real time: it sleeps whenever virtual time runs ahead of the wall clock.
// Keys go to the emulated keyboard, but for the viewer's own: Alt+Enter and
// F11 toggle desktop full screen, Pause and F9 freeze virtual time, F12
// writes a screenshot. Closing the window or Escape ends the program (its
// exit handlers run).
//
// The pause holds the frame callback itself: the machine is stopped inside
// one of its own steps, so no timer, sample or frame moves, and the
// program cannot tell; the window goes on redrawing and answering.
class WindowPresenter : public HeadlessPresenter {
 public:
  // Null, and the reason, when no window can be opened. A missing audio
  // device only costs the sound (said in one line).
  static std::unique_ptr<WindowPresenter> open(const WindowOptions& options, std::string& error);
  ~WindowPresenter() override { close(); }

  void attach(pc::Machine& machine) override;
  void frame(const pc::Frame& frame) override;
  void audio(const pc::AudioBlock& block) override;
  void finish(int status) override;

  SDL_Window* window() const { return window_.get(); }
  // Where the picture was drawn last, in the renderer's pixels.
  Rect picture() const { return picture_; }
  bool paused() const { return paused_; }
  const AudioQueue* audio_queue() const { return audio_.get(); }

 protected:
  std::string stats_detail() const override;

 private:
  struct SdlDestroy {
    void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
    void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
    void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
  };
  using Clock = std::chrono::steady_clock;
  // Behind by more than this, the run stops trying to catch up.
  static constexpr auto kMaxLag = std::chrono::milliseconds(100);

  // While paused, the window redraws this often.
  static constexpr int kPausedRedrawMilliseconds = 20;

  explicit WindowPresenter(const WindowOptions& options)
      : HeadlessPresenter(options.stats), screenshot_scale_(options.screenshot_scale) {}
  bool create(const WindowOptions& options, std::string& error);
  void pace(pc::Time time);
  void show(const pc::Frame& frame);
  void present();
  void poll_events();
  void handle(const SDL_Event& event);
  void viewer(ViewerKey key);
  void toggle_full_screen();
  void toggle_pause();
  void hold_while_paused();
  void screenshot();
  void close();

  bool sdl_ = false;
  std::unique_ptr<SDL_Window, SdlDestroy> window_;
  std::unique_ptr<SDL_Renderer, SdlDestroy> renderer_;
  std::unique_ptr<SDL_Texture, SdlDestroy> texture_;
  std::unique_ptr<AudioQueue> audio_;
  std::array<uint32_t, pc::kFrameWidth * pc::kFrameHeight> argb_{};
  pc::Time virtual_anchor_ = 0;
  Clock::time_point wall_anchor_;
  uint64_t presented_ = 0;
  int screenshot_scale_;
  pc::Frame shown_;
  Rect picture_;
  // The window's size before it went full screen.
  int windowed_w_ = 0;
  int windowed_h_ = 0;
  bool paused_ = false;
  Clock::time_point paused_at_;
};

}  // namespace host
