// A bare SDL window presenting a 320x200 picture at 70.086 Hz for the given
// number of seconds, the way the window presenter does: palette lookup into
// a streaming texture, clear, copy scaled into the 4:3 picture, present,
// poll events, sleep until the next frame is due. bench/table compares the
// CPU it takes with the program's window; nothing of the emulated PC runs.

#include <SDL.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "host/window.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr int kScale = 3;
constexpr int kAspectHeight = 240;
// The VGA's frame rate: 25.175 MHz over 800 dots by 449 lines.
constexpr int64_t kFrameNanoseconds = 800LL * 449 * 1'000'000'000 / 25'175'000;

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc == 2 ? std::atof(argv[1]) : 0;
  if (seconds <= 0) {
    std::fprintf(stderr, "usage: %s seconds\n", argv[0]);
    return 2;
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
    return 1;
  }
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  SDL_Window* window =
      SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth * kScale,
                       kAspectHeight * kScale, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
  SDL_Texture* texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888,
                                                      SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight)
                                  : nullptr;
  if (texture == nullptr) {
    std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
    SDL_Quit();
    return 1;
  }
  std::array<uint32_t, 256> palette{};
  for (uint32_t i = 0; i < 256; ++i) palette[i] = i << 16 | (255 - i) << 8 | (i * 7 & 0xFF);
  static std::array<uint8_t, kWidth * kHeight> pixels{};
  static std::array<uint32_t, kWidth * kHeight> argb{};

  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const auto frames = static_cast<int64_t>(seconds * 1e9 / kFrameNanoseconds);
  for (int64_t n = 0; n < frames; ++n) {
    // A picture that moves, so that every frame uploads new texels.
    for (size_t i = 0; i < pixels.size(); ++i) {
      pixels[i] = static_cast<uint8_t>(i % kWidth + i / kWidth + static_cast<size_t>(n));
    }
    for (size_t i = 0; i < pixels.size(); ++i) argb[i] = palette[pixels[i]];
    SDL_UpdateTexture(texture, nullptr, argb.data(), kWidth * sizeof(uint32_t));
    int w = 0;
    int h = 0;
    SDL_GetRendererOutputSize(renderer, &w, &h);
    const host::Rect r = host::picture_rect(w, h);
    const SDL_Rect target{r.x, r.y, r.w, r.h};
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, &target);
    SDL_RenderPresent(renderer);
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
    std::this_thread::sleep_until(start + std::chrono::nanoseconds((n + 1) * kFrameNanoseconds));
  }
  SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
