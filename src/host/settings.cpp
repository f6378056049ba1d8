/*
 * Turns the text of settings into checked values. Small parsers each take a whole string and
 * return nothing for what they cannot use; parse_settings applies them variable by variable over
 * the defaults in Settings. It stops at the first bad value, with one line in error that names the
 * variable, the value made fit for a terminal, and what was expected.
 */
#include "host/settings.h"

#include <charconv>
#include <cstdio>
#include <utility>

namespace host {

namespace {

constexpr int64_t kMaxSeconds = 1'000'000;

constexpr int kPicosecondDigits = 12;
constexpr int kMaxWindowScale = 16;

// The whole text must be the number: "12x", " 12" and "+12" are refused, and so is one too large
// for 64 bits, which from_chars reports in its status.
std::optional<int64_t> parse_positive(std::string_view text, int64_t max) {
  int64_t value = 0;
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (status != std::errc() || end != text.data() + text.size() || value < 1 || value > max) {
    return std::nullopt;
  }
  return value;
}

std::optional<bool> parse_flag(std::string_view text) {
  if (text == "1" || text == "yes" || text == "on") return true;
  if (text == "0" || text == "no" || text == "off" || text.empty()) return false;
  return std::nullopt;
}

}  // namespace

std::optional<pc::Time> parse_seconds(std::string_view text) {
  const size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
  // One side of the point may be empty, so "5." and ".5" pass, but "." and the empty string do
  // not.
  if (whole.empty() && fraction.empty()) return std::nullopt;
  // More digits than a picosecond can hold are refused, not rounded, so an accepted value is
  // exact.
  if (fraction.size() > kPicosecondDigits) return std::nullopt;

  pc::Time seconds = 0;
  for (const char c : whole) {
    if (c < '0' || c > '9') return std::nullopt;
    seconds = seconds * 10 + (c - '0');
    // Checked at every digit, so that a long string of them cannot overflow before it is refused.
    if (seconds > kMaxSeconds) return std::nullopt;
  }
  pc::Time picoseconds = 0;
  pc::Time scale = pc::kSecond;
  for (const char c : fraction) {
    if (c < '0' || c > '9') return std::nullopt;
    // Integers all the way, without rounding: for "2.25" the scale falls to a tenth of a second,
    // adding 2 tenths, then to a hundredth, adding 5 hundredths.
    scale /= 10;
    picoseconds += (c - '0') * scale;
  }
  return seconds * pc::kSecond + picoseconds;
}

// A value echoed in an error goes to the terminal: its control bytes (an
// ESC would start a terminal command, a BEL ring) are written as \xNN.
std::string escaped(std::string_view value) {
  std::string out;
  for (const char c : value) {
    // Where char is signed, a byte from 0x80 up would be negative and count as below 0x20. As
    // unsigned it passes unchanged, which keeps UTF-8 names readable. A newline becomes \x0A; the
    // backslash becomes \x5C, so that a typed "\x0A" cannot be taken for one.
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

std::optional<std::string_view> video_container(std::string_view file) {
  // Only the last part of the path counts, so the dot in "clips.mp4/out" is no extension. A name
  // that is nothing but an extension, ".mp4", is refused, as is ".MP4", since case matters.
  const size_t slash = file.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? file : file.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  const std::string_view extension = name.substr(dot);
  if (extension == ".mp4") return "mp4";
  if (extension == ".mkv") return "matroska";
  return std::nullopt;
}

std::optional<Settings> parse_settings(const Environment& environment, std::string& error) {
  Settings settings;
  // Sets the error and returns nullopt, so that a caller can report and leave in one statement.
  const auto bad = [&error](const char* name, std::string_view value, const char* expected) {
    error = std::string(name) + "=\"" + escaped(value) + "\": expected " + expected;
    return std::nullopt;
  };

  if (const char* value = environment("TAVIMOR_PRESENTER")) {
    const std::string_view v = value;
    if (v == "window") {
      settings.presenter = PresenterKind::kWindow;
    } else if (v == "headless") {
      settings.presenter = PresenterKind::kHeadless;
    } else {
      return bad("TAVIMOR_PRESENTER", v, "window or headless");
    }
  }
  if (const char* value = environment("TAVIMOR_CAPTURE_DIR")) settings.capture_dir = value;
  if (const char* value = environment("TAVIMOR_TRACE")) settings.trace_file = value;
  if (const char* value = environment("TAVIMOR_CAPTURE_EVERY")) {
    const auto every = parse_positive(value, INT32_MAX);
    if (!every) return bad("TAVIMOR_CAPTURE_EVERY", value, "a whole number of frames, 1 or more");
    settings.capture_every = *every;
  }
  // Both instants follow the same rule, so the table pairs each name with the field it fills. A
  // variable that is not set leaves its field empty, which means no key press or no limit.
  const std::pair<const char*, std::optional<pc::Time>*> instants[] = {
      {"TAVIMOR_KEY_AT", &settings.key_at}, {"TAVIMOR_TIME_LIMIT", &settings.time_limit}};
  for (const auto& [name, field] : instants) {
    if (const char* value = environment(name)) {
      *field = parse_seconds(value);
      if (!*field) return bad(name, value, "seconds of virtual time, such as 90 or 2.5");
    }
  }
  if (const char* value = environment("TAVIMOR_CPU")) {
    settings.cpu_units_per_second = parse_positive(value, INT64_MAX);
    if (!settings.cpu_units_per_second) {
      return bad("TAVIMOR_CPU", value, "work units per second, 1 or more");
    }
  }
  if (const char* value = environment("TAVIMOR_WINDOW_SCALE")) {
    const auto scale = parse_positive(value, kMaxWindowScale);
    if (!scale) return bad("TAVIMOR_WINDOW_SCALE", value, "a whole number from 1 to 16");
    settings.window_scale = static_cast<int>(*scale);
  }
  if (const char* value = environment("TAVIMOR_SCREENSHOT_SCALE")) {
    const auto scale = parse_positive(value, kMaxWindowScale);
    if (!scale) return bad("TAVIMOR_SCREENSHOT_SCALE", value, "a whole number from 1 to 16");
    settings.screenshot_scale = static_cast<int>(*scale);
  }
  const std::pair<const char*, bool*> flags[] = {{"TAVIMOR_FULLSCREEN", &settings.fullscreen},
                                                 {"TAVIMOR_STATS", &settings.stats}};
  for (const auto& [name, field] : flags) {
    if (const char* value = environment(name)) {
      // A flag set to the empty string is off, not an error, unlike the numbers above.
      const auto flag = parse_flag(value);
      if (!flag) return bad(name, value, "1 or 0");
      *field = *flag;
    }
  }
  if (const char* value = environment("TAVIMOR_VIDEO")) {
    // The name is checked here, so a wrong extension ends the run before anything is opened.
    if (!video_container(value)) {
      return bad("TAVIMOR_VIDEO", value, "a file name ending in .mp4 or .mkv");
    }
    settings.video = value;
  }
  return settings;
}

}  // namespace host
