#include "host/settings.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <numeric>

namespace host {

namespace {

constexpr int64_t kMaxSeconds = 1'000'000;
constexpr int kPicosecondDigits = 12;
constexpr int kMaxScale = 16;
constexpr int kMaxVolume = 100;
constexpr std::string_view kPrefix = "TAVIMOR_";

std::optional<int64_t> parse_whole(std::string_view text, int64_t min, int64_t max) {
  int64_t value = 0;
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (status != std::errc() || end != text.data() + text.size() || value < min || value > max) {
    return std::nullopt;
  }
  return value;
}

// Exactly the two documented values: a "yes" or an empty value that
// silently meant something would hide a typing error.
std::optional<bool> parse_flag(std::string_view text) {
  if (text == "1") return true;
  if (text == "0") return false;
  return std::nullopt;
}

const char* apply_scale(std::string_view value, int& field) {
  const auto scale = parse_whole(value, 1, kMaxScale);
  if (!scale) return "a whole number from 1 to 16";
  field = static_cast<int>(*scale);
  return nullptr;
}

const char* apply_seconds(std::string_view value, std::optional<pc::Time>& field) {
  field = parse_seconds(value);
  return field ? nullptr : "seconds of virtual time, such as 90 or 2.5";
}

const char* apply_flag(std::string_view value, bool& field) {
  const auto flag = parse_flag(value);
  if (!flag) return "1 or 0";
  field = *flag;
  return nullptr;
}

const char* apply_path(std::string_view value, std::string& field) {
  if (value.empty()) return "a path";
  field = value;
  return nullptr;
}

// The wording of these texts is the manual's too (the build writes it from
// --help).
const SettingInfo kSettings[] = {
    {"TAVIMOR_DATA", "data", "DIR", nullptr,
     "Reads the data files (the pictures, tavimor.mod and globedat.dat) from DIR.",
     [](std::string_view v, Settings& s) { return apply_path(v, s.data_dir); }},
    {"TAVIMOR_PRESENTER", "headless", nullptr, "headless",
     "No window and no sound: the run goes as fast as the machine allows (the variable: window "
     "or headless). Where no window can be opened, the run goes on headless.",
     [](std::string_view v, Settings& s) -> const char* {
       if (v == "window") {
         s.presenter = PresenterKind::kWindow;
       } else if (v == "headless") {
         s.presenter = PresenterKind::kHeadless;
       } else {
         return "window or headless";
       }
       return nullptr;
     }},
    {"TAVIMOR_CAPTURE_DIR", "capture", "DIR", nullptr,
     "Also writes what is shown into DIR (made if missing): frame_NNNNNN.png and audio.wav.",
     [](std::string_view v, Settings& s) { return apply_path(v, s.capture_dir); }},
    {"TAVIMOR_CAPTURE_EVERY", "capture-every", "N", nullptr,
     "Captures the frames whose number is a multiple of N (70 is one a second; default 1).",
     [](std::string_view v, Settings& s) -> const char* {
       const auto every = parse_whole(v, 1, INT32_MAX);
       if (!every) return "a whole number of frames, 1 or more";
       s.capture_every = *every;
       return nullptr;
     }},
    {"TAVIMOR_TRACE", "trace", "FILE", nullptr,
     "Writes a line for every displayed frame into FILE: hashes of its picture, its palette and "
     "its sound, then the console lines and the exit status.",
     [](std::string_view v, Settings& s) { return apply_path(v, s.trace_file); }},
    {"TAVIMOR_KEY_AT", "key-at", "S", nullptr,
     "Presses the space bar at S seconds of virtual time (180, 2.5): it ends the last section, "
     "and with it a headless run.",
     [](std::string_view v, Settings& s) { return apply_seconds(v, s.key_at); }},
    {"TAVIMOR_TIME_LIMIT", "time-limit", "S", nullptr,
     "Ends the run at S seconds of virtual time, as a closed window does (status 0).",
     [](std::string_view v, Settings& s) { return apply_seconds(v, s.time_limit); }},
    {"TAVIMOR_CPU", "cpu", "N", nullptr,
     "Speed of the emulated CPU in work units per second (default 100000000).",
     [](std::string_view v, Settings& s) -> const char* {
       s.cpu_units_per_second = parse_whole(v, 1, INT64_MAX);
       return s.cpu_units_per_second ? nullptr : "work units per second, 1 or more";
     }},
    {"TAVIMOR_WINDOW_SCALE", "scale", "N", nullptr,
     "Initial window size in multiples of 320x240, 1 to 16 (default 3).",
     [](std::string_view v, Settings& s) { return apply_scale(v, s.window_scale); }},
    {"TAVIMOR_FULLSCREEN", "fullscreen", nullptr, "1",
     "Starts the window at desktop full screen (the variable: 1 or 0).",
     [](std::string_view v, Settings& s) { return apply_flag(v, s.fullscreen); }},
    {"TAVIMOR_VSYNC", "no-vsync", nullptr, "0",
     "Presents the window's frames without waiting for the display's refresh (the variable: 1, "
     "the default, or 0).",
     [](std::string_view v, Settings& s) { return apply_flag(v, s.vsync); }},
    {"TAVIMOR_SCREENSHOT_SCALE", "screenshot-scale", "N", nullptr,
     "F12 also writes the picture at 4:3, 320x240 times N (1 to 16).",
     [](std::string_view v, Settings& s) { return apply_scale(v, s.screenshot_scale); }},
    {"TAVIMOR_VOLUME", "volume", "N", nullptr,
     "The window's sound at N percent, 0 to 100 (default 100); a capture and a video keep the "
     "card's sound untouched.",
     [](std::string_view v, Settings& s) -> const char* {
       const auto volume = parse_whole(v, 0, kMaxVolume);
       if (!volume) return "a whole number from 0 to 100";
       s.volume = static_cast<int>(*volume);
       return nullptr;
     }},
    {"TAVIMOR_VIDEO", "video", "FILE", nullptr,
     "Records the presentation with its sound into FILE (.mp4 or .mkv, needs ffmpeg), headless "
     "and as fast as the machine allows.",
     [](std::string_view v, Settings& s) -> const char* {
       if (!video_container(v)) return "a file name ending in .mp4 or .mkv";
       s.video = v;
       return nullptr;
     }},
    {"TAVIMOR_STATS", "stats", nullptr, "1",
     "At the end, one line on standard error: exit status, frames, virtual and wall-clock time, "
     "and for a window the frames presented and the audio queue underruns (the variable: 1 or "
     "0).",
     [](std::string_view v, Settings& s) { return apply_flag(v, s.stats); }},
};

struct Command {
  const char* option;
  Invocation::Action action;
  const char* help;
};
const Command kCommands[] = {
    {"help", Invocation::Action::kHelp, "Prints this help and exits."},
    {"version", Invocation::Action::kVersion,
     "Prints the version and the commit it was built from, and exits."},
};

size_t edit_distance(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  std::iota(row.begin(), row.end(), size_t{0});
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::string unknown_variable(const std::string& name) {
  const SettingInfo* nearest = &kSettings[0];
  for (const SettingInfo& setting : kSettings) {
    if (edit_distance(name, setting.variable) < edit_distance(name, nearest->variable)) {
      nearest = &setting;
    }
  }
  return escaped(name) + " is not a setting of this program and is ignored (the nearest is " +
         nearest->variable + ")";
}

std::string quoted_error(const std::string& what, std::string_view value, const char* expected) {
  return what + "=\"" + escaped(value) + "\": expected " + expected;
}

// Word-wraps text into lines of at most `width` columns, each starting with
// `indent` spaces.
std::string wrapped(std::string_view text, size_t indent, size_t width) {
  std::string out;
  size_t column = 0;
  while (!text.empty()) {
    const size_t space = text.find(' ');
    const std::string_view word = text.substr(0, space);
    text = space == std::string_view::npos ? std::string_view{} : text.substr(space + 1);
    if (column > indent && column + 1 + word.size() > width) {
      out += '\n';
      column = 0;
    }
    if (column == 0) {
      out.append(indent, ' ');
      column = indent;
    } else {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
  }
  return out + '\n';
}

constexpr size_t kHelpWidth = 79;
constexpr size_t kHelpIndent = 26;

std::string entry(const std::string& tag, const std::string& text) {
  std::string line = "  " + tag;
  if (line.size() + 2 > kHelpIndent) {
    return line + '\n' + wrapped(text, kHelpIndent, kHelpWidth);
  }
  line.resize(kHelpIndent, ' ');
  return line + wrapped(text, kHelpIndent, kHelpWidth).substr(kHelpIndent);
}

}  // namespace

std::span<const SettingInfo> setting_table() {
  return kSettings;
}

std::string escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '\\') {
      char code[5];
      std::snprintf(code, sizeof code, "\\x%02X", byte);
      out += code;
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<pc::Time> parse_seconds(std::string_view text) {
  const size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
  if (whole.empty() && fraction.empty()) return std::nullopt;
  if (fraction.size() > kPicosecondDigits) return std::nullopt;

  pc::Time seconds = 0;
  for (const char c : whole) {
    if (c < '0' || c > '9') return std::nullopt;
    seconds = seconds * 10 + (c - '0');
    if (seconds > kMaxSeconds) return std::nullopt;
  }
  pc::Time picoseconds = 0;
  pc::Time scale = pc::kSecond;
  for (const char c : fraction) {
    if (c < '0' || c > '9') return std::nullopt;
    scale /= 10;
    picoseconds += (c - '0') * scale;
  }
  return seconds * pc::kSecond + picoseconds;
}

std::optional<std::string_view> video_container(std::string_view file) {
  const size_t slash = file.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? file : file.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  const std::string_view extension = name.substr(dot);
  if (extension == ".mp4") return "mp4";
  if (extension == ".mkv") return "matroska";
  return std::nullopt;
}

Invocation parse_invocation(const Environment& environment,
                            const std::vector<std::string>& arguments) {
  Invocation invocation;
  const auto fail = [&invocation](std::string error) {
    invocation.action = Invocation::Action::kError;
    invocation.error = std::move(error);
    return invocation;
  };

  // The value each option gives its setting, the latest one winning.
  std::map<const SettingInfo*, std::string> given;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--") {
      if (i + 1 < arguments.size()) {
        return fail("unexpected argument '" + escaped(arguments[i + 1]) + "'");
      }
      break;
    }
    if (argument.rfind("--", 0) != 0) {
      return fail(argument.size() > 1 && argument[0] == '-'
                      ? "unrecognized option '" + escaped(argument) + "'"
                      : "unexpected argument '" + escaped(argument) + "'");
    }
    const size_t equals = argument.find('=');
    const std::string name = argument.substr(2, equals == std::string::npos ? equals : equals - 2);

    // An exact name, else the one name it begins.
    std::vector<std::pair<const char*, const void*>> matches;
    for (const SettingInfo& setting : kSettings) {
      if (name == setting.option) matches = {{setting.option, &setting}};
    }
    for (const Command& command : kCommands) {
      if (name == command.option) matches = {{command.option, &command}};
    }
    if (matches.empty()) {
      for (const SettingInfo& setting : kSettings) {
        if (std::string_view(setting.option).starts_with(name)) {
          matches.emplace_back(setting.option, &setting);
        }
      }
      for (const Command& command : kCommands) {
        if (std::string_view(command.option).starts_with(name)) {
          matches.emplace_back(command.option, &command);
        }
      }
    }
    if (name.empty() || matches.empty()) {
      return fail("unrecognized option '" + escaped(argument) + "'");
    }
    if (matches.size() > 1) {
      std::string error = "option '--" + escaped(name) + "' is ambiguous; possibilities:";
      for (const auto& match : matches) error += std::string(" '--") + match.first + "'";
      return fail(error);
    }
    const std::string option = std::string("--") + matches[0].first;
    for (const Command& command : kCommands) {
      if (matches[0].second != &command) continue;
      if (equals != std::string::npos) {
        return fail("option '" + option + "' doesn't allow an argument");
      }
      invocation.action = command.action;
      return invocation;
    }
    const auto* setting = static_cast<const SettingInfo*>(matches[0].second);
    if (!setting->argument) {
      if (equals != std::string::npos) {
        return fail("option '" + option + "' doesn't allow an argument");
      }
      given[setting] = setting->implied;
    } else if (equals != std::string::npos) {
      given[setting] = argument.substr(equals + 1);
    } else if (i + 1 < arguments.size()) {
      given[setting] = arguments[++i];
    } else {
      return fail("option '" + option + "' requires an argument");
    }
  }

  for (const SettingInfo& setting : kSettings) {
    const auto option = given.find(&setting);
    const auto variable = environment.find(setting.variable);
    if (option != given.end()) {
      const char* expected = setting.apply(option->second, invocation.settings);
      if (expected) {
        return fail(quoted_error(std::string("--") + setting.option, option->second, expected));
      }
    } else if (variable != environment.end()) {
      const char* expected = setting.apply(variable->second, invocation.settings);
      if (expected) return fail(quoted_error(setting.variable, variable->second, expected));
    }
  }
  for (const auto& variable : environment) {
    const std::string& name = variable.first;
    if (!name.starts_with(kPrefix)) continue;
    const bool known = std::any_of(std::begin(kSettings), std::end(kSettings),
                                   [&name](const SettingInfo& s) { return name == s.variable; });
    if (!known) invocation.warnings.push_back(unknown_variable(name));
  }
  return invocation;
}

std::string help_text() {
  std::string text =
      "Usage: tavimor [OPTION]...\n"
      "Plays a 1990s PC demo for VGA and a Sound Blaster Pro on an emulated PC of its\n"
      "own: in a window with sound, headless, or into a capture or a video. Each\n"
      "option has an environment variable as its twin, named after it; the option\n"
      "wins over the variable.\n"
      "\n"
      "Options:\n";
  for (const SettingInfo& setting : kSettings) {
    const std::string tag = std::string("--") + setting.option +
                            (setting.argument ? std::string("=") + setting.argument : "");
    const std::string twin = setting.argument
                                 ? std::string(setting.variable)
                                 : std::string(setting.variable) + "=" + setting.implied;
    text += entry(tag, std::string(setting.help) + " [" + twin + "]");
  }
  for (const Command& command : kCommands) {
    text += entry(std::string("--") + command.option, command.help);
  }
  text +=
      "\n"
      "Data directory:\n" +
      wrapped(
          "The data files are read from --data, else TAVIMOR_DATA, else the current directory "
          "when it holds tavimor.mod, else the installed data set (PREFIX/share/tavimor, beside "
          "the program's PREFIX/bin). Every other path (capture, trace, video, screenshots) is "
          "taken from the current directory.",
          2, kHelpWidth) +
      "\n"
      "Keys in the window:\n" +
      entry("Alt+Enter, F11", "Desktop full screen on and off.") +
      entry("Pause, F9", "Freezes virtual time: picture, sound and every timer stop.") +
      entry("F10", "Mutes the sound and brings it back.") +
      entry("F12", "Writes the frame on screen into the current directory as tavimor_NNNNNN.png.") +
      entry("Escape", "Ends the program, as closing the window does.") +
      wrapped("Every other key goes to the program: in the last section, it ends the show.", 2,
              kHelpWidth) +
      "\n"
      "Exit status:\n" +
      entry("0",
            "The presentation ended (a key in the last section, a closed window, Escape, "
            "the time limit, a signal), or a dance picture was missing.") +
      entry("1", "A file it needs is missing or unusable, or no data directory was found.") +
      entry("2",
            "A setting or an option cannot be used, the capture directory cannot be "
            "written, or a video cannot be recorded.") +
      entry("3", "A run that would have ended with 0 could not write all of its capture.");
  return text;
}

Environment setting_variables() {
  Environment variables;
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view text = *entry;
    const size_t equals = text.find('=');
    if (text.starts_with("TAVIMOR_") && equals != std::string_view::npos) {
      variables.emplace(text.substr(0, equals), text.substr(equals + 1));
    }
  }
  return variables;
}

}  // namespace host
