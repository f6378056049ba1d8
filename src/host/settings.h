#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pc/time.h"

namespace host {

enum class PresenterKind { kWindow, kHeadless };

// Everything a run can be told, from the command line or the environment
// (the program itself takes no command line: these are the host's).
struct Settings {
  // Where the data files are; empty: looked for (see find_data_directory).
  std::string data_dir;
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
  // The window presents on the display's refresh where it can.
  bool vsync = true;
  // Screenshots are also written at 320x240 times this; 0: only 320x200.
  int screenshot_scale = 0;
  // The window's sound, in percent of the card's; captures and videos keep
  // the card's own.
  int volume = 100;
  // A video of the presentation goes to this file (headless, as fast as
  // the machine allows); empty: none.
  std::string video;
  // Prints a summary (frames, times, audio queue underruns) at the end.
  bool stats = false;

  bool operator==(const Settings&) const = default;
};

// One setting: its environment variable, its command-line option (the
// option wins), and what --help and the manual say of it.
struct SettingInfo {
  const char* variable;
  const char* option;  // without its dashes
  // The option's argument as --help names it; null: the option takes none
  // and stands for the variable set to `implied`.
  const char* argument;
  const char* implied;
  const char* help;
  // Takes a value into the settings; on a value it cannot use, what it
  // expected instead.
  const char* (*apply)(std::string_view value, Settings& settings);
};

// Every setting, in the order --help lists them.
std::span<const SettingInfo> setting_table();

// The TAVIMOR_* variables of the environment, by name.
using Environment = std::map<std::string, std::string, std::less<>>;

// This process's TAVIMOR_* variables.
Environment setting_variables();

struct Invocation {
  enum class Action { kRun, kHelp, kVersion, kError };
  Action action = Action::kRun;
  Settings settings;
  // kError: one line naming the option or the variable and what it wanted.
  std::string error;
  // Lines about variables that are no setting of this program.
  std::vector<std::string> warnings;
};

// The command line's arguments (without the program's name) over the
// environment, GNU style: --name=value or --name value, a unique prefix of
// a name for the name, -- ending the options.
Invocation parse_invocation(const Environment& environment,
                            const std::vector<std::string>& arguments);

// --help's text, also the manual's.
std::string help_text();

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
