#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "pc/time.h"

namespace host {

enum class PresenterKind { kWindow, kHeadless };

// Everything a run can be told, all of it from environment variables (the
// program itself takes no command line).
struct Settings {
  PresenterKind presenter = PresenterKind::kWindow;
  // Where PNG frames and the WAV go; empty: no capture.
  std::string capture_dir;
  // Every n-th display frame is captured (by the VGA's frame number).
  int64_t capture_every = 1;
  // Where a line a frame of hashes of what was shown and heard goes; empty:
  // no trace.
  std::string trace_file;
  // A key press at this virtual instant, as if typed.
  std::optional<pc::Time> key_at;
  // At this virtual instant the run ends as if the window had been closed.
  std::optional<pc::Time> time_limit;
  // Speed of the emulated CPU for unpaced work, in work units per second.
  std::optional<int64_t> cpu_units_per_second;
  // Initial window size in multiples of 320x240.
  int window_scale = 3;
  // The window starts at desktop full screen.
  bool fullscreen = false;
  // Screenshots are also written at 320x240 times this; 0: only 320x200.
  int screenshot_scale = 0;
  // A video of the presentation goes to this file (headless, as fast as
  // the machine allows); empty: none.
  std::string video;
  // Prints a summary (frames, times, audio queue underruns) at the end.
  bool stats = false;
};

// Reads a variable: its value, or null when it is not set.
using Environment = std::function<const char*(const char*)>;

// The settings from the environment; on a value it cannot use, nothing and
// a one-line reason naming the variable.
std::optional<Settings> parse_settings(const Environment& environment, std::string& error);

// The container (ffmpeg's format name) a video file's extension names:
// .mp4 or .mkv; nothing for any other name.
std::optional<std::string_view> video_container(std::string_view file);

// A value as it may be echoed to the terminal: control bytes (an ESC would
// start a terminal command, a newline forge a line) and the backslash
// written as \xNN.
std::string escaped(std::string_view value);

// A non-negative decimal number of seconds ("90", "0.25", "1e-3" is refused)
// as exact picoseconds, at most a million seconds.
std::optional<pc::Time> parse_seconds(std::string_view text);

}  // namespace host
