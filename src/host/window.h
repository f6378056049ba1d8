#pragma once

#include <SDL.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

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

// How long before the sound of its instant a frame's present begins,
// where presents do not wait for a refresh: the time `most` presents take;
// but where one took far longer of late (the `slowest`: a busy machine
// holding up the display server), early enough that one as slow would
// still reach the display within a frame of the sound, as long as one
// taking no time at all would too (by kSyncMargin inside the frame).
inline constexpr std::chrono::nanoseconds kSyncMargin = std::chrono::milliseconds(1);
std::chrono::nanoseconds present_lead(std::chrono::nanoseconds most,
                                      std::chrono::nanoseconds slowest);

// The BIOS keyboard buffer's byte for a key: its ASCII code, 0 for a key
// that has none (arrows, function keys); nothing for a modifier alone.
std::optional<uint8_t> bios_key(SDL_Keycode key);

// The keys the window keeps for itself: they never reach the emulated
// keyboard.
enum class ViewerKey { kNone, kFullScreen, kPause, kScreenshot, kMute };
ViewerKey viewer_key(SDL_Keycode key, Uint16 modifiers);

// A window showing the frames with the sound through the audio device, in
// real time, paced by the sound device's clock: the machine runs ahead of
// the device by the audio queue's depth, and each frame waits until the
// device plays the sound of its instant (without a sound device, until the
// wall clock reaches it). A frame whose successor is due by then is never
// shown. Keys go to the emulated keyboard, but for the viewer's own:
// Alt+Enter and F11 toggle desktop full screen, Pause and F9 freeze
// virtual time, F10 mutes, F12 writes a screenshot. Closing the window or Escape ends
// the program (its exit handlers run). The pointer hides in full screen
// and after kPointerIdle without motion.
//
// The window lives on a thread of its own, which presents, answers the
// display server and reads the keys: a present that the display server
// holds up (a busy machine) never holds up the sound, which the machine,
// on the program's thread, keeps queued. The machine takes the keys and
// the end of the run at its next frame.
//
// The pause holds the frame callback itself: the machine is stopped inside
// one of its own steps, so no timer, sample or frame moves, and the
// program cannot tell; the window goes on redrawing and answering.
class WindowPresenter : public HeadlessPresenter {
 public:
  static constexpr auto kPointerIdle = std::chrono::seconds(2);

  // Null, and the reason, when no window can be opened. A missing audio
  // device only costs the sound (said in one line).
  static std::unique_ptr<WindowPresenter> open(const WindowOptions& options, std::string& error);
  ~WindowPresenter() override { close(); }

  void attach(pc::Machine& machine) override;
  void frame(const pc::Frame& frame) override;
  void audio(const pc::AudioBlock& block) override;
  int finish(int status) override;

  SDL_Window* window() const { return window_.get(); }
  // Where the picture was drawn last, in the renderer's pixels.
  Rect picture() const;
  bool paused() const { return paused_; }
  const AudioQueue* audio_queue() const { return audio_.get(); }
  uint64_t presented() const { return presented_; }

 protected:
  std::string stats_detail() const override;

 private:
  struct SdlDestroy {
    void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
    void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
    void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
  };
  using Clock = std::chrono::steady_clock;
  // Without sound, behind the wall clock by more than this, the run stops
  // trying to catch up.
  static constexpr pc::Time kMaxLag = 100 * pc::kMillisecond;
  // While paused, the window redraws this often.
  static constexpr auto kPausedRedraw = std::chrono::milliseconds(20);
  // A device that has not asked for sound this long has stopped.
  static constexpr auto kDeviceSilent = std::chrono::seconds(2);
  // Frames made and not shown beyond these, a window that cannot keep up
  // would never show.
  static constexpr size_t kMaxPending = 64;
  // A display that does not say its refresh rate.
  static constexpr int kAssumedRefreshHz = 60;
  // The estimate of a present's duration is the time this share (in
  // percent) of presents take, moved at each present by a step down or
  // a larger one up.
  static constexpr int kPresentsWithin = 85;
  static constexpr Clock::duration kPresentTimeStep = std::chrono::microseconds(50);
  // The slowest present of late fades by this at each present: by a
  // frame's length in about ten seconds.
  static constexpr Clock::duration kSlowestFade = std::chrono::microseconds(20);
  // The refreshes keep their phase at least this long after a present.
  static constexpr auto kRefreshPhaseKept = std::chrono::seconds(1);

  explicit WindowPresenter(const WindowOptions& options)
      : HeadlessPresenter(options.stats),
        screenshot_scale_(options.screenshot_scale),
        volume_(options.volume) {}

  // The program's thread.
  void keep_up(pc::Time made);
  bool take_input();
  void watch_device();

  // Either thread.
  pc::Time heard() const;
  bool sound() const { return audio_ && !silent_; }

  // The window's thread.
  void run_window(const WindowOptions& options, std::promise<std::string>& opened);
  bool create(const WindowOptions& options, std::string& error);
  bool present_due(pc::Time at);
  void show(const pc::Frame& frame);
  bool upload();
  bool scale_to(const Rect& picture);
  bool texture_sized(int w, int h);
  bool present();
  Clock::time_point on_display(Clock::time_point now) const;
  void handle(const SDL_Event& event);
  void end_run();
  void viewer(ViewerKey key);
  bool full_screen() const;
  void toggle_full_screen();
  void update_pointer();
  void toggle_pause();
  void screenshot();
  void destroy();
  void close();

  std::thread thread_;
  bool sdl_ = false;
  std::unique_ptr<SDL_Window, SdlDestroy> window_;
  std::unique_ptr<SDL_Renderer, SdlDestroy> renderer_;
  std::unique_ptr<SDL_Texture, SdlDestroy> texture_;
  std::unique_ptr<AudioQueue> audio_;
  std::array<uint32_t, pc::kFrameWidth * pc::kFrameHeight> argb_{};
  // The renderer draws in software: the picture goes to it at the size it
  // is shown, scaled here, for one copy a pixel.
  bool scales_here_ = false;
  // How long most presents take lately, and the slowest of late, where
  // they do not wait for a refresh: a frame goes out by present_lead.
  Clock::duration present_time_{};
  Clock::duration slowest_{};
  // Whether presents wait for the display's refresh; its period and when
  // the last present returned (on one).
  bool vsync_ = false;
  Clock::duration refresh_{};
  Clock::time_point last_present_;
  int screenshot_scale_;
  pc::Frame shown_;
  // The window's size before it went full screen.
  int windowed_w_ = 0;
  int windowed_h_ = 0;
  Clock::time_point paused_at_;
  int volume_;
  // Toggled on the window's thread, read on the program's.
  std::atomic<bool> muted_ = false;
  std::vector<uint8_t> scaled_;
  Clock::time_point last_motion_;
  bool pointer_shown_ = true;

  // Between the threads.
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<pc::Frame> pending_;  // made, not yet due
  std::vector<uint8_t> keys_;      // for the emulated keyboard
  bool ending_ = false;
  bool closing_ = false;
  Rect picture_;
  // Without sound, virtual time is the wall clock's from this pair on.
  pc::Time virtual_anchor_ = 0;
  Clock::time_point wall_anchor_;
  std::atomic<bool> silent_ = false;
  std::atomic<bool> paused_ = false;
  std::atomic<uint64_t> presented_ = 0;
  // The largest distance, over the frames presented, between a frame's
  // instant and the instant being heard when it reached the display.
  std::atomic<pc::Time> largest_offset_ = 0;
  std::atomic<uint64_t> out_of_step_ = 0;
};

}  // namespace host
