#include "host/window.h"

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdlib>
#include <thread>

#include "host/bare_x11.h"
#include "host/picture.h"
#include "host/screenshot.h"
#include "host/volume.h"
#include "pc/vga.h"

namespace host {

namespace {

constexpr const char* kNoDisplay =
    "neither DISPLAY nor WAYLAND_DISPLAY names a running display server";

bool named(const char* variable) {
  const char* value = std::getenv(variable);
  return value && *value;
}

// SDL's video on the display server the environment names. Left to
// itself, SDL would settle for a driver that shows nothing where DISPLAY
// is empty or names no running server; a driver the user names is theirs.
bool init_video(std::string& error) {
  if (named("SDL_VIDEODRIVER")) {
    if (SDL_Init(SDL_INIT_VIDEO) == 0) return true;
    error = std::string("SDL: ") + SDL_GetError();
    return false;
  }
  for (const auto& [variable, driver] :
       {std::pair{"DISPLAY", "x11"}, {"WAYLAND_DISPLAY", "wayland"}}) {
    if (!named(variable)) continue;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
    if (SDL_Init(SDL_INIT_VIDEO) == 0) return true;
  }
  error = kNoDisplay;
  return false;
}

// On a busy machine the window's thread, and the threads it starts (the
// sound device's, the renderer's), each wake for a short burst: asked to
// run in short slices, the fair scheduler lets them run as soon as they
// wake instead of after the slice of whatever runs there. That raises no
// priority and gives no more of the processor than before, so anyone may
// ask it; a kernel without custom slices (before 6.12) ignores it. A
// policy or niceness the user chose stays.
constexpr uint64_t kShortSliceNs = 300'000;

// The kernel's record for sched_setattr (glibc has no wrapper for it, and
// the kernel's header clashes with glibc's).
struct SchedAttr {
  uint32_t size;
  uint32_t policy;
  uint64_t flags;
  int32_t nice;
  uint32_t priority;
  uint64_t runtime;
  uint64_t deadline;
  uint64_t period;
  uint32_t util_min;
  uint32_t util_max;
};

void prefer_short_slices() {
  SchedAttr attr{};
  if (syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) != 0) return;
  if (attr.policy != SCHED_OTHER) return;
  attr.size = sizeof attr;
  attr.flags = 0;
  attr.runtime = kShortSliceNs;
  syscall(SYS_sched_setattr, 0, &attr, 0);
}

// Mesa's software renderer shares each present among a thread per core;
// on a busy machine a present then waits for the last of them to get a
// core. A picture this size is drawn sooner, and far more evenly, on the
// window's own thread, up to a display this large (about 10 ms a present
// at the largest); beyond it, and where the user set the variable, Mesa's
// own choice stays. A driver on a graphics card does not read it.
constexpr int64_t kOneThreadDisplayPixels = 1920 * 1200;

void draw_software_gl_on_this_thread() {
  SDL_DisplayMode desktop;
  if (SDL_GetDesktopDisplayMode(0, &desktop) != 0 ||
      int64_t{desktop.w} * desktop.h > kOneThreadDisplayPixels) {
    return;
  }
  setenv("LP_NUM_THREADS", "0", 0);
}

constexpr pc::Time kFramePeriod = pc::kSecond * pc::Vga::kDotsPerFrame / pc::Vga::kDotHz;

pc::Time virtual_span(std::chrono::steady_clock::duration wall) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(wall).count() * pc::kNanosecond;
}

std::chrono::nanoseconds wall_span(pc::Time time) {
  return std::chrono::nanoseconds(time / pc::kNanosecond);
}

}  // namespace

std::chrono::nanoseconds present_lead(std::chrono::nanoseconds most,
                                      std::chrono::nanoseconds slowest) {
  const std::chrono::nanoseconds within = wall_span(kFramePeriod) - kSyncMargin;
  return std::max(most, std::min(slowest - within, within));
}

Rect picture_rect(int window_w, int window_h) {
  const int scale = std::min(window_w / pc::kFrameWidth, window_h / kAspectHeight);
  Rect r;
  if (scale >= 1) {
    r.w = pc::kFrameWidth * scale;
    r.h = kAspectHeight * scale;
  } else if (window_w * 3 <= window_h * 4) {
    r.w = window_w;
    r.h = window_w * 3 / 4;
  } else {
    r.h = window_h;
    r.w = window_h * 4 / 3;
  }
  r.x = (window_w - r.w) / 2;
  r.y = (window_h - r.h) / 2;
  return r;
}

std::optional<uint8_t> bios_key(SDL_Keycode key) {
  switch (key) {
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_LGUI:
    case SDLK_RGUI:
    case SDLK_MODE:
    case SDLK_CAPSLOCK:
    case SDLK_NUMLOCKCLEAR:
    case SDLK_SCROLLLOCK:
      return std::nullopt;
    default:
      return key > 0 && key < 0x80 ? static_cast<uint8_t>(key) : uint8_t{0};
  }
}

ViewerKey viewer_key(SDL_Keycode key, Uint16 modifiers) {
  switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return modifiers & KMOD_ALT ? ViewerKey::kFullScreen : ViewerKey::kNone;
    case SDLK_F11:
      return ViewerKey::kFullScreen;
    case SDLK_PAUSE:
    case SDLK_F9:
      return ViewerKey::kPause;
    case SDLK_F12:
      return ViewerKey::kScreenshot;
    case SDLK_F10:
      return ViewerKey::kMute;
    default:
      return ViewerKey::kNone;
  }
}

std::unique_ptr<WindowPresenter> WindowPresenter::open(const WindowOptions& options,
                                                       std::string& error) {
  std::unique_ptr<WindowPresenter> presenter(new WindowPresenter(options));
  std::promise<std::string> opened;
  std::future<std::string> reason = opened.get_future();
  WindowPresenter* self = presenter.get();
  presenter->thread_ = std::thread([self, options, &opened] { self->run_window(options, opened); });
  error = reason.get();
  if (!error.empty()) return nullptr;
  return presenter;
}

// SDL's video and the audio device belong to the window's thread from
// start to end.
void WindowPresenter::run_window(const WindowOptions& options, std::promise<std::string>& opened) {
  std::string error;
  prefer_short_slices();
  if (!create(options, error)) {
    destroy();
    opened.set_value(error.empty() ? "SDL: " + std::string(SDL_GetError()) : error);
    return;
  }
  std::string audio_error;
  audio_ = AudioQueue::open(audio_error);
  if (!audio_) {
    std::fprintf(stderr, "tavimor: no sound (SDL: %s); the window goes on silent\n",
                 audio_error.c_str());
  }
  opened.set_value({});
  for (;;) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) handle(event);
    update_pointer();
    // What will be heard when a present begun now reaches the display.
    const auto now = Clock::now();
    const pc::Time shown_at = heard() + virtual_span(on_display(now) - now);
    if (paused_) {
      present();
    } else if (present_due(shown_at)) {
      // Took a while, maybe a refresh: what is due now is due sooner.
      continue;
    }
    std::optional<pc::Time> next;
    {
      const std::lock_guard lock(mutex_);
      if (closing_) break;
      if (!pending_.empty()) next = pending_.front().time;
    }
    // Until the next frame is due, a new one comes, or a while to answer
    // the display server and the keys.
    Clock::duration wait = kPausedRedraw / 2;
    if (next && !paused_) {
      wait = std::clamp<Clock::duration>(wall_span(*next - shown_at),
                                         std::chrono::microseconds(500), wait);
    }
    std::unique_lock lock(mutex_);
    if (closing_) break;
    changed_.wait_for(lock, wait);
  }
  destroy();
}

bool WindowPresenter::create(const WindowOptions& options, std::string& error) {
  if (!init_video(error)) return false;
  sdl_ = true;
  draw_software_gl_on_this_thread();
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  window_.reset(SDL_CreateWindow("tavimor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 pc::kFrameWidth * options.scale, kAspectHeight * options.scale,
                                 SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                                     (options.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0)));
  if (window_ && options.vsync) {
    renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_PRESENTVSYNC));
    // Where the display has no refresh to wait for (a virtual X server, a
    // software renderer, a remote display), SDL would stand in with a
    // sleep to a 16 ms grid of its own, which costs frames and throws the
    // picture a refresh off its sound. There presents go out at once, and
    // through the window's own surface, shared with the display server:
    // the picture scaled here takes a third of the time of a software
    // renderer's textured draw, so a busy machine holds up less of it.
    if (renderer_ && SDL_GL_GetSwapInterval() == 0) {
      renderer_.reset();
      SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
      renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE));
      // SDL's software renderer stands in for a refresh by default.
      if (renderer_) SDL_RenderSetVSync(renderer_.get(), 0);
    }
  }
  if (window_ && !renderer_) renderer_.reset(SDL_CreateRenderer(window_.get(), -1, 0));
  SDL_RendererInfo info;
  if (!renderer_ || SDL_GetRendererInfo(renderer_.get(), &info) != 0) {
    error = std::string("SDL: ") + SDL_GetError();
    return false;
  }
  vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
  scales_here_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
  SDL_DisplayMode mode;
  const int hz = SDL_GetWindowDisplayMode(window_.get(), &mode) == 0 && mode.refresh_rate > 0
                     ? mode.refresh_rate
                     : kAssumedRefreshHz;
  refresh_ = std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / hz;
  windowed_w_ = pc::kFrameWidth * options.scale;
  windowed_h_ = kAspectHeight * options.scale;
  if (options.fullscreen && on_bare_x_server(window_.get())) cover_screen(window_.get());
  last_motion_ = Clock::now();
  update_pointer();
  // Black at once: the first present is the slowest.
  const auto start = Clock::now();
  if (!upload() || !present()) {
    error = std::string("SDL: ") + SDL_GetError();
    return false;
  }
  present_time_ = std::min<Clock::duration>(Clock::now() - start, wall_span(kFramePeriod));
  slowest_ = present_time_;
  return true;
}

void WindowPresenter::destroy() {
  audio_.reset();
  texture_.reset();
  renderer_.reset();
  window_.reset();
  if (sdl_) SDL_Quit();
  sdl_ = false;
}

void WindowPresenter::close() {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void WindowPresenter::attach(pc::Machine& machine) {
  HeadlessPresenter::attach(machine);
  const std::lock_guard lock(mutex_);
  virtual_anchor_ = machine.now();
  wall_anchor_ = Clock::now();
}

void WindowPresenter::frame(const pc::Frame& frame) {
  HeadlessPresenter::frame(frame);
  {
    const std::lock_guard lock(mutex_);
    pending_.push_back(frame);
    if (pending_.size() > kMaxPending) pending_.pop_front();
  }
  changed_.notify_all();
  if (audio_) audio_->reached(frame.time);
  keep_up(frame.time);
}

// The instant the viewer hears: where the sound device has got to, or
// without one the wall clock's.
pc::Time WindowPresenter::heard() const {
  if (sound()) return audio_->played();
  const std::lock_guard lock(mutex_);
  return virtual_anchor_ + virtual_span(Clock::now() - wall_anchor_);
}

// Waits while the machine is far enough ahead: the sound queued reaches
// the queue's depth past what is heard (without sound, the frame just made
// is due). Returns for the machine to make more.
void WindowPresenter::keep_up(pc::Time made) {
  for (;;) {
    if (!take_input()) return;
    watch_device();
    const pc::Time now = heard();
    if (!sound() && now - made > kMaxLag) {
      // Behind (a slow host, a dragged window): go on from here rather than
      // rush through the frames missed.
      const std::lock_guard lock(mutex_);
      wall_anchor_ += wall_span(now - made);
    }
    const pc::Time ahead = (sound() ? audio_->queued_until() : made) - now;
    const pc::Time depth = sound() ? audio_->depth() : 0;
    if (ahead < depth) return;
    // Short enough to take keys soon, long enough not to spin.
    std::this_thread::sleep_for(
        wall_span(std::clamp(ahead - depth, pc::kMillisecond / 2, 10 * pc::kMillisecond)));
  }
}

// The keys typed and the end of the run, and while paused, the wait: false
// once the run is to end.
bool WindowPresenter::take_input() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // Typed while paused, a key waits in the buffer for the program to
    // look once time goes on, as it would have on the PC.
    for (const uint8_t key : keys_) machine()->keyboard().press(key);
    keys_.clear();
    if (ending_) {
      lock.unlock();
      machine()->request_exit(0);
      return false;
    }
    if (!paused_) return true;
    changed_.wait_for(lock, kPausedRedraw);
  }
}

// A device that stops asking for sound would stop the clock the window
// runs on: the run goes on by the wall clock, silent.
void WindowPresenter::watch_device() {
  if (!sound() || Clock::now() - audio_->last_request() < kDeviceSilent) return;
  std::fputs("tavimor: the sound device stopped playing; the window goes on silent\n", stderr);
  const pc::Time played = audio_->played();
  const std::lock_guard lock(mutex_);
  virtual_anchor_ = played;
  wall_anchor_ = Clock::now();
  silent_ = true;
}

// Shows the newest frame due by the instant `at`, whose sound will be
// heard when the picture reaches the display: those before it are never
// shown, and none goes out before it is due. One late by more than half a
// frame (the window's thread woke late) is left out where the next is
// made: that one, due sooner, will be nearer its sound. One that would
// come more than a frame after its sound (the machine fell behind) is left
// out as well. The picture holds until the next is due.
bool WindowPresenter::present_due(pc::Time at) {
  {
    const std::lock_guard lock(mutex_);
    if (pending_.empty() || pending_.front().time > at) return false;
    while (pending_.size() > 1 && pending_[1].time <= at) pending_.pop_front();
    const pc::Time late = at - pending_.front().time;
    const bool left_out =
        (pending_.size() > 1 && late > kFramePeriod / 2) || (sound() && late > kFramePeriod);
    if (!left_out) shown_ = pending_.front();
    pending_.pop_front();
    if (left_out) return false;
  }
  const auto start = Clock::now();
  show(shown_);
  // How long most presents take (in small steps, one held up by the
  // machine's load saying little about the next), and the slowest of
  // late, remembered a while.
  const Clock::duration took = Clock::now() - start;
  if (took > present_time_) {
    present_time_ += kPresentTimeStep * kPresentsWithin / (100 - kPresentsWithin);
  } else {
    present_time_ = std::max(present_time_ - kPresentTimeStep, Clock::duration::zero());
  }
  slowest_ = std::max(took, slowest_ - kSlowestFade);
  const pc::Time offset = std::abs(heard() - shown_.time);
  largest_offset_ = std::max<pc::Time>(largest_offset_, offset);
  if (offset > kFramePeriod) ++out_of_step_;
  return true;
}

void WindowPresenter::show(const pc::Frame& frame) {
  argb_picture(frame, argb_.data());
  upload();
  present();
  ++presented_;
}

// The frame to the texture the picture is drawn from: as it is, for a
// renderer that scales it; else at the size it is drawn, when drawn.
bool WindowPresenter::upload() {
  if (scales_here_) return true;
  return texture_sized(pc::kFrameWidth, pc::kFrameHeight) &&
         SDL_UpdateTexture(texture_.get(), nullptr, argb_.data(),
                           pc::kFrameWidth * sizeof(uint32_t)) == 0;
}

bool WindowPresenter::scale_to(const Rect& picture) {
  void* pixels = nullptr;
  int pitch = 0;
  if (!texture_sized(picture.w, picture.h) ||
      SDL_LockTexture(texture_.get(), nullptr, &pixels, &pitch) != 0) {
    return false;
  }
  scale_picture(argb_.data(), picture.w, picture.h, static_cast<uint8_t*>(pixels),
                static_cast<size_t>(pitch));
  SDL_UnlockTexture(texture_.get());
  return true;
}

bool WindowPresenter::texture_sized(int w, int h) {
  int now_w = 0;
  int now_h = 0;
  if (texture_ && SDL_QueryTexture(texture_.get(), nullptr, nullptr, &now_w, &now_h) == 0 &&
      now_w == w && now_h == h) {
    return true;
  }
  texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB888,
                                   SDL_TEXTUREACCESS_STREAMING, w, h));
  return texture_ != nullptr;
}

Rect WindowPresenter::picture() const {
  const std::lock_guard lock(mutex_);
  return picture_;
}

// The frame shown is kept: redrawing it refits the picture to the
// window's size as it is now.
bool WindowPresenter::present() {
  int w = 0;
  int h = 0;
  SDL_GetRendererOutputSize(renderer_.get(), &w, &h);
  const Rect picture = picture_rect(w, h);
  {
    const std::lock_guard lock(mutex_);
    picture_ = picture;
  }
  SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
  SDL_RenderClear(renderer_.get());
  // A window too small to hold a pixel of the picture shows none.
  if (picture.w > 0 && picture.h > 0) {
    if (scales_here_ && !scale_to(picture)) return false;
    const SDL_Rect target{picture.x, picture.y, picture.w, picture.h};
    if (SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, &target) != 0) return false;
  }
  SDL_RenderPresent(renderer_.get());
  if (!vsync_) return true;
  // Presents return on the display's refreshes: their spacing, where it is
  // one refresh, tells the period as the display keeps it.
  const auto returned = Clock::now();
  const auto since = returned - last_present_;
  if (since > refresh_ * 3 / 4 && since < refresh_ * 5 / 4) refresh_ += (since - refresh_) / 16;
  last_present_ = returned;
  return true;
}

// When a present begun at `now` reaches the display: on the refresh after
// it where presents wait for the display's refresh (known from the last
// present while it is recent), else once presenting is done, as the
// lead reckons it.
WindowPresenter::Clock::time_point WindowPresenter::on_display(Clock::time_point now) const {
  if (!vsync_ || now - last_present_ > kRefreshPhaseKept) {
    return now + present_lead(present_time_, slowest_);
  }
  return last_present_ + refresh_ * ((now - last_present_) / refresh_ + 1);
}

void WindowPresenter::handle(const SDL_Event& event) {
  if (event.type == SDL_QUIT) {
    end_run();
  } else if (event.type == SDL_MOUSEMOTION) {
    last_motion_ = Clock::now();
  } else if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
    present();
  } else if (event.type == SDL_KEYDOWN) {
    const SDL_Keysym& key = event.key.keysym;
    if (const ViewerKey own = viewer_key(key.sym, key.mod); own != ViewerKey::kNone) {
      // Held down, a key repeats: one toggle or screenshot a press.
      if (!event.key.repeat) viewer(own);
    } else if (key.sym == SDLK_ESCAPE) {
      end_run();
    } else if (const auto ascii = bios_key(key.sym)) {
      {
        const std::lock_guard lock(mutex_);
        keys_.push_back(*ascii);
      }
      changed_.notify_all();
    }
  }
}

void WindowPresenter::end_run() {
  {
    const std::lock_guard lock(mutex_);
    ending_ = true;
    paused_ = false;
  }
  if (audio_) audio_->freeze(false);
  changed_.notify_all();
}

void WindowPresenter::viewer(ViewerKey key) {
  switch (key) {
    case ViewerKey::kFullScreen:
      toggle_full_screen();
      break;
    case ViewerKey::kPause:
      toggle_pause();
      break;
    case ViewerKey::kScreenshot:
      screenshot();
      break;
    case ViewerKey::kMute:
      muted_ = !muted_;
      break;
    case ViewerKey::kNone:
      break;
  }
}

bool WindowPresenter::full_screen() const {
  return SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP;
}

void WindowPresenter::toggle_full_screen() {
  SDL_Window* window = window_.get();
  if (full_screen()) {
    SDL_SetWindowFullscreen(window, 0);
    // Without a window manager nothing gives the window its old size back.
    SDL_SetWindowSize(window, windowed_w_, windowed_h_);
  } else {
    SDL_GetWindowSize(window, &windowed_w_, &windowed_h_);
    SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    if (on_bare_x_server(window)) cover_screen(window);
  }
  update_pointer();
  present();
}

// As video players do: no pointer over the picture in full screen, nor
// once it has rested a while over the window.
void WindowPresenter::update_pointer() {
  const bool shown = !full_screen() && Clock::now() - last_motion_ < kPointerIdle;
  if (shown == pointer_shown_) return;
  SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
  pointer_shown_ = shown;
}

void WindowPresenter::toggle_pause() {
  {
    const std::lock_guard lock(mutex_);
    paused_ = !paused_;
    if (paused_) {
      paused_at_ = Clock::now();
    } else {
      // The wall clock ran on while virtual time stood still: pacing goes
      // on from where it stopped, with no frames to catch up.
      wall_anchor_ += Clock::now() - paused_at_;
    }
  }
  if (audio_) audio_->freeze(paused_);
  changed_.notify_all();
}

void WindowPresenter::screenshot() {
  std::string error;
  for (const std::string& path : save_screenshot(shown_, screenshot_scale_, error)) {
    std::fprintf(stderr, "tavimor: screenshot %s\n", path.c_str());
  }
  if (!error.empty()) std::fprintf(stderr, "tavimor: screenshot: %s\n", error.c_str());
}

void WindowPresenter::audio(const pc::AudioBlock& block) {
  if (!audio_) return;
  // Muted, silence still goes to the device, so that its queue keeps
  // pacing the run.
  const int volume = muted_ ? 0 : volume_;
  audio_->play(volume == 100 ? block : at_volume(block, volume, scaled_));
}

int WindowPresenter::finish(int status) {
  HeadlessPresenter::finish(status);
  close();
  return status;
}

std::string WindowPresenter::stats_detail() const {
  char detail[256];
  const uint64_t presented = presented_;
  if (audio_) {
    // How far apart picture and sound were: the frames presented further
    // from the instant being heard than one frame lasts, and the largest
    // distance.
    std::snprintf(detail, sizeof detail,
                  ", %" PRIu64 " presented, %" PRIu64
                  " audio queue underruns, audio queue up to %.0f ms, %" PRIu64
                  " presented more than a frame from their sound (at most %.1f ms)",
                  presented, audio_->underruns(),
                  static_cast<double>(audio_->largest_depth()) / pc::kMillisecond,
                  out_of_step_.load(), static_cast<double>(largest_offset_) / pc::kMillisecond);
  } else {
    std::snprintf(detail, sizeof detail, ", %" PRIu64 " presented, no audio device", presented);
  }
  return detail;
}

}  // namespace host
