#include "host/window.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "host/frame_colors.h"
#include "host/picture.h"
#include "host/screenshot.h"

namespace host {

namespace {

bool display_server_named() {
  return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") || std::getenv("SDL_VIDEODRIVER");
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
  if (!display_server_named()) {
    error = "neither DISPLAY nor WAYLAND_DISPLAY is set";
    return nullptr;
  }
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
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    error = std::string("SDL: ") + SDL_GetError();
    return false;
  }
  sdl_ = true;
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  window_.reset(SDL_CreateWindow("tavimor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 pc::kFrameWidth * options.scale, kAspectHeight * options.scale,
                                 SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                                     (options.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0)));
  if (window_) renderer_.reset(SDL_CreateRenderer(window_.get(), -1, 0));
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
  pace(frame.time);
  show(frame);
  poll_events();
  hold_while_paused();
}

void WindowPresenter::pace(pc::Time time) {
  // The sound device runs on a clock of its own, which drifts from the
  // wall clock (SDL's dummy driver by a percent or so, a real card by far
  // less): steer the pacing so that its queue stays at the priming level,
  // rather than run dry or pile up. A twentieth of the error a frame, at
  // most 2 ms, is quick enough for any drift and too small to see.
  if (audio_ && audio_->playing()) {
    const int64_t error =
        audio_->queued_microseconds() - int64_t{AudioQueue::kPrimeMilliseconds} * 1000;
    wall_anchor_ += std::chrono::microseconds(std::clamp<int64_t>(error / 20, -2000, 2000));
  }
  const auto due =
      wall_anchor_ + std::chrono::nanoseconds((time - virtual_anchor_) / pc::kNanosecond);
  const auto now = Clock::now();
  if (due > now) {
    std::this_thread::sleep_until(due);
  } else if (now - due > kMaxLag) {
    // Behind (a slow host, a dragged window): go on from here rather than
    // rush through the frames missed.
    wall_anchor_ += now - due;
  }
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
    machine()->request_exit(0);
  } else if (event.type == SDL_KEYDOWN) {
    const SDL_Keysym& key = event.key.keysym;
    if (const ViewerKey own = viewer_key(key.sym, key.mod); own != ViewerKey::kNone) {
      // Held down, a key repeats: one toggle or screenshot a press.
      if (!event.key.repeat) viewer(own);
    } else if (key.sym == SDLK_ESCAPE) {
      paused_ = false;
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

void WindowPresenter::toggle_full_screen() {
  SDL_Window* window = window_.get();
  if (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) {
    SDL_SetWindowFullscreen(window, 0);
    // Without a window manager nothing gives the window its old size back.
    SDL_SetWindowSize(window, windowed_w_, windowed_h_);
  } else {
    SDL_GetWindowSize(window, &windowed_w_, &windowed_h_);
    SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
  }
  present();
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

int WindowPresenter::finish(int status) {
  HeadlessPresenter::finish(status);
  close();
  return status;
}

std::string WindowPresenter::stats_detail() const {
  char detail[96];
  if (audio_) {
    std::snprintf(detail, sizeof detail,
                  ", %" PRIu64 " presented, %" PRIu64 " audio queue underruns", presented_,
                  audio_->underruns());
  } else {
    std::snprintf(detail, sizeof detail, ", %" PRIu64 " presented, no audio device", presented_);
  }
  return detail;
}

}  // namespace host
