#include "host/window.h"

#include <algorithm>
#include <cinttypes>
#include <thread>

#include "host/bare_x11.h"
#include "host/frame_colors.h"
#include "host/picture.h"
#include "host/screenshot.h"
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

constexpr pc::Time kFramePeriod = pc::kSecond * pc::Vga::kDotsPerFrame / pc::Vga::kDotHz;

pc::Time virtual_span(std::chrono::steady_clock::duration wall) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(wall).count() * pc::kNanosecond;
}

std::chrono::nanoseconds wall_span(pc::Time time) {
  return std::chrono::nanoseconds(time / pc::kNanosecond);
}

}  // namespace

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
    default:
      return ViewerKey::kNone;
  }
}

std::unique_ptr<WindowPresenter> WindowPresenter::open(const WindowOptions& options,
                                                       std::string& error) {
  std::unique_ptr<WindowPresenter> presenter(new WindowPresenter(options));
  if (!presenter->create(options, error)) return nullptr;
  std::string audio_error;
  presenter->audio_ = AudioQueue::open(audio_error);
  if (!presenter->audio_) {
    std::fprintf(stderr, "tavimor: no sound (SDL: %s); the window goes on silent\n",
                 audio_error.c_str());
  }
  return presenter;
}

bool WindowPresenter::create(const WindowOptions& options, std::string& error) {
  if (!init_video(error)) return false;
  sdl_ = true;
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  window_.reset(SDL_CreateWindow("tavimor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 pc::kFrameWidth * options.scale, kAspectHeight * options.scale,
                                 SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                                     (options.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0)));
  if (window_ && options.vsync) {
    renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_PRESENTVSYNC));
  }
  if (window_ && !renderer_) renderer_.reset(SDL_CreateRenderer(window_.get(), -1, 0));
  if (renderer_) {
    texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB888,
                                     SDL_TEXTUREACCESS_STREAMING, pc::kFrameWidth,
                                     pc::kFrameHeight));
  }
  if (!texture_) {
    error = std::string("SDL: ") + SDL_GetError();
    return false;
  }
  windowed_w_ = pc::kFrameWidth * options.scale;
  windowed_h_ = kAspectHeight * options.scale;
  if (options.fullscreen && on_bare_x_server(window_.get())) cover_screen(window_.get());
  last_motion_ = Clock::now();
  update_pointer();
  // Black at once: the first present, which is slow, comes before the
  // sound starts.
  const auto start = Clock::now();
  SDL_UpdateTexture(texture_.get(), nullptr, argb_.data(), pc::kFrameWidth * sizeof(uint32_t));
  present();
  present_time_ = Clock::now() - start;
  return true;
}

void WindowPresenter::close() {
  audio_.reset();
  texture_.reset();
  renderer_.reset();
  window_.reset();
  if (sdl_) SDL_Quit();
  sdl_ = false;
}

void WindowPresenter::attach(pc::Machine& machine) {
  HeadlessPresenter::attach(machine);
  virtual_anchor_ = machine.now();
  wall_anchor_ = Clock::now();
}

void WindowPresenter::frame(const pc::Frame& frame) {
  HeadlessPresenter::frame(frame);
  pending_.push_back(frame);
  if (audio_) audio_->reached(frame.time);
  keep_up(frame.time);
}

// The instant the viewer hears: where the sound device has got to, or
// without one the wall clock's.
pc::Time WindowPresenter::heard() const {
  if (audio_) return audio_->played();
  return virtual_anchor_ + virtual_span(Clock::now() - wall_anchor_);
}

// Presents what is due and waits while the machine is far enough ahead:
// the sound queued reaches the queue's depth past what is heard (without
// sound, the frame just made is due). Returns for the machine to make more.
void WindowPresenter::keep_up(pc::Time made) {
  for (;;) {
    watch_device();
    pc::Time now = heard();
    if (!audio_ && now - made > kMaxLag) {
      // Behind (a slow host, a dragged window): go on from here rather than
      // rush through the frames missed.
      wall_anchor_ += wall_span(now - made);
      now = made;
    }
    // The sound comes first: while the device plays, the picture only while
    // the queue holds its depth beyond the time a present takes. Where
    // presenting is slow, frames are left out instead.
    const pc::Time presenting = virtual_span(present_time_);
    const pc::Time depth = (audio_ ? audio_->depth() : 0) + presenting;
    const auto ahead = [&] { return (audio_ ? audio_->queued_until() : made) - now; };
    if (audio_ && audio_->playing() && ahead() < depth) {
      answer();
      return;
    }
    // The frame nearest the instant the present will show it.
    present_due(now + presenting + kFramePeriod / 2);
    if (!answer()) return;
    now = heard();
    if (ahead() < depth) return;
    pc::Time wait = ahead() - depth;
    if (!pending_.empty()) wait = std::min(wait, pending_.front().time - now - presenting);
    // Short enough to notice keys and the pointer, long enough not to spin.
    std::this_thread::sleep_for(
        wall_span(std::clamp(wait, pc::kMillisecond / 2, 10 * pc::kMillisecond)));
  }
}

// Keys, the window's events and the pause, with the picture on screen:
// false once the run is to end.
bool WindowPresenter::answer() {
  poll_events();
  hold_while_paused();
  update_pointer();
  return !ending_;
}

// A device that stops asking for sound would stop the clock the window
// runs on: the run goes on by the wall clock, silent.
void WindowPresenter::watch_device() {
  if (!audio_ || Clock::now() - audio_->last_request() < kDeviceSilent) return;
  std::fputs("tavimor: the sound device stopped playing; the window goes on silent\n", stderr);
  virtual_anchor_ = audio_->played();
  wall_anchor_ = Clock::now();
  audio_.reset();
}

// Shows the newest frame due by `at`: those before it are never shown.
void WindowPresenter::present_due(pc::Time at) {
  if (pending_.empty() || pending_.front().time > at) return;
  while (pending_.size() > 1 && pending_[1].time <= at) pending_.pop_front();
  const auto start = Clock::now();
  show(pending_.front());
  pending_.pop_front();
  // A present held up by the machine's load says little about the next.
  present_time_ +=
      (std::min<Clock::duration>(Clock::now() - start, wall_span(kFramePeriod)) - present_time_) /
      8;
  const pc::Time offset = heard() - shown_.time;
  largest_offset_ = std::max(largest_offset_, offset < 0 ? -offset : offset);
}

void WindowPresenter::show(const pc::Frame& frame) {
  shown_ = frame;
  const std::array<uint32_t, 256> palette = frame_palette(frame);
  for (size_t i = 0; i < frame.pixels.size(); ++i) argb_[i] = palette[frame.pixels[i]];
  SDL_UpdateTexture(texture_.get(), nullptr, argb_.data(), pc::kFrameWidth * sizeof(uint32_t));
  present();
  ++presented_;
}

// The texture holds the frame: redrawing it refits the picture to the
// window's size as it is now.
void WindowPresenter::present() {
  int w = 0;
  int h = 0;
  SDL_GetRendererOutputSize(renderer_.get(), &w, &h);
  picture_ = picture_rect(w, h);
  const SDL_Rect target{picture_.x, picture_.y, picture_.w, picture_.h};
  SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
  SDL_RenderClear(renderer_.get());
  SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, &target);
  SDL_RenderPresent(renderer_.get());
}

void WindowPresenter::poll_events() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) handle(event);
}

void WindowPresenter::handle(const SDL_Event& event) {
  if (event.type == SDL_QUIT) {
    paused_ = false;
    ending_ = true;
    machine()->request_exit(0);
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
      paused_ = false;
      ending_ = true;
      machine()->request_exit(0);
    } else if (const auto ascii = bios_key(key.sym)) {
      // Typed while paused, a key waits in the buffer for the program to
      // look once time goes on, as it would have on the PC.
      machine()->keyboard().press(*ascii);
    }
  }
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
  paused_ = !paused_;
  if (audio_) audio_->freeze(paused_);
  if (paused_) {
    paused_at_ = Clock::now();
  } else {
    // The wall clock ran on while virtual time stood still: pacing goes on
    // from where it stopped, with no frames to catch up.
    wall_anchor_ += Clock::now() - paused_at_;
  }
}

void WindowPresenter::hold_while_paused() {
  while (paused_) {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, kPausedRedrawMilliseconds)) {
      handle(event);
      while (SDL_PollEvent(&event)) handle(event);
    }
    update_pointer();
    present();
  }
}

void WindowPresenter::screenshot() {
  std::string error;
  for (const std::string& path : save_screenshot(shown_, screenshot_scale_, error)) {
    std::fprintf(stderr, "tavimor: screenshot %s\n", path.c_str());
  }
  if (!error.empty()) std::fprintf(stderr, "tavimor: screenshot: %s\n", error.c_str());
}

void WindowPresenter::audio(const pc::AudioBlock& block) {
  if (audio_) audio_->play(block);
}

void WindowPresenter::finish(int status) {
  HeadlessPresenter::finish(status);
  close();
}

std::string WindowPresenter::stats_detail() const {
  char detail[192];
  if (audio_) {
    std::snprintf(detail, sizeof detail,
                  ", %" PRIu64 " presented, %" PRIu64
                  " audio queue underruns, audio queue up to %.0f ms, picture within %.1f ms of "
                  "the sound",
                  presented_, audio_->underruns(),
                  static_cast<double>(audio_->largest_depth()) / pc::kMillisecond,
                  static_cast<double>(largest_offset_) / pc::kMillisecond);
  } else {
    std::snprintf(detail, sizeof detail, ", %" PRIu64 " presented, no audio device", presented_);
  }
  return detail;
}

}  // namespace host
