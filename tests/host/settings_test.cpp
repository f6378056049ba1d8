/*
 * Checks how an environment and a list of arguments, both handed in as plain values, become an
 * action with settings, warnings or an error. Most tests walk a table of cases and send each
 * through parse(), while setting() fetches the entry of the program's own setting table that tells
 * how a variable's option is spelled. That table also drives the help test and fixes how many
 * cases the option test must have, so a new setting needs a case here and an entry in the help
 * text. Times are compared as whole picoseconds and errors mostly by how they begin.
 */
#include "host/settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "pc/machine.h"

namespace {

using Action = host::Invocation::Action;
using Arguments = std::vector<std::string>;

// Either side can be left empty: parse({{variable, value}}) tries a variable with no arguments,
// and parse({}, arguments) tries the command line with no variables set.
host::Invocation parse(const host::Environment& environment, const Arguments& arguments = {}) {
  return host::parse_invocation(environment, arguments);
}

// Searches by the variable's full name. The callers take from the entry the option's name, whether
// it takes an argument, and the value it implies when it does not.
const host::SettingInfo& setting(std::string_view variable) {
  const auto table = host::setting_table();
  const auto it = std::find_if(table.begin(), table.end(),
                               [&](const host::SettingInfo& s) { return s.variable == variable; });
  EXPECT_NE(it, table.end()) << variable;
  return *it;
}

// One second is 10^12 units, so "2.5" must give 2,500,000,000,000 and twelve decimals reach down
// to a single unit. A thirteenth decimal is refused instead of rounded. Digits may be missing on
// one side of the point but not on both, and 1000000 seconds is still accepted where 1000001 is
// not.
TEST(SettingsTest, SecondsAreExactPicoseconds) {
  const struct {
    const char* text;
    // Holds nothing when the text must be refused.
    std::optional<pc::Time> time;
  } cases[] = {
      {"0", 0},
      {"90", 90 * pc::kSecond},
      {"2.5", 2'500'000'000'000},
      {".25", 250'000'000'000},
      {"3.", 3 * pc::kSecond},
      {"0.000000000001", 1},
      {"1000000", 1'000'000 * pc::kSecond},
      {"0.0000000000001", std::nullopt},  // finer than the clock
      {"1000001", std::nullopt},
      {"", std::nullopt},
      {".", std::nullopt},
      {"-1", std::nullopt},
      {"1e3", std::nullopt},
      {"1.2.3", std::nullopt},
      {" 5", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(host::parse_seconds(c.text), c.time) << c.text;
}

TEST(SettingsTest, NothingSetGivesAWindowWithNoCaptureNoScriptAndNoLimit) {
  const host::Invocation invocation = parse({});
  ASSERT_EQ(invocation.action, Action::kRun);
  const host::Settings& settings = invocation.settings;
  // Empty can only mean that no directory was chosen, since an empty TAVIMOR_DATA is refused as a
  // value; the same goes for the capture directory and the video file below.
  EXPECT_EQ(settings.data_dir, "");
  EXPECT_EQ(settings.presenter, host::PresenterKind::kWindow);
  EXPECT_EQ(settings.capture_dir, "");
  EXPECT_EQ(settings.capture_every, 1);
  EXPECT_FALSE(settings.key_at);
  EXPECT_FALSE(settings.time_limit);
  EXPECT_FALSE(settings.cpu_units_per_second);
  EXPECT_EQ(settings.window_scale, 3);
  EXPECT_FALSE(settings.stats);
  EXPECT_FALSE(settings.fullscreen);
  // No value given by the user can produce this 0, because TAVIMOR_SCREENSHOT_SCALE=0 is an error;
  // it marks that no scale was chosen.
  EXPECT_EQ(settings.screenshot_scale, 0);
  EXPECT_TRUE(settings.vsync);
  EXPECT_EQ(settings.volume, 100);
  EXPECT_EQ(settings.video, "");
  EXPECT_TRUE(invocation.warnings.empty());
}

// Every setting of the table, by its variable and by its option: `value`
// as the one sets the field as the other does, and the option wins over
// the variable set to `other`.
TEST(SettingsTest, EveryOptionActsAsItsVariableAndWinsOverIt) {
  const struct {
    const char* variable;
    const char* value;  // what the option is given, or the value it implies
    // Must be valid too, and must lead to settings other than those of `value`; otherwise the last
    // check of the loop fails.
    const char* other;
    // The lambdas capture nothing, so they convert to this pointer, with their auto& taken as
    // const host::Settings&.
    bool (*check)(const host::Settings&);
  } cases[] = {
      {"TAVIMOR_DATA", "my data", "elsewhere", [](auto& s) { return s.data_dir == "my data"; }},
      {"TAVIMOR_PRESENTER", "headless", "window",
       [](auto& s) { return s.presenter == host::PresenterKind::kHeadless; }},
      {"TAVIMOR_CAPTURE_DIR", "out/run 1", "other",
       [](auto& s) { return s.capture_dir == "out/run 1"; }},
      {"TAVIMOR_CAPTURE_EVERY", "70", "2", [](auto& s) { return s.capture_every == 70; }},
      {"TAVIMOR_TRACE", "-show.trace", "t", [](auto& s) { return s.trace_file == "-show.trace"; }},
      {"TAVIMOR_KEY_AT", "180", "5", [](auto& s) { return s.key_at == 180 * pc::kSecond; }},
      {"TAVIMOR_TIME_LIMIT", "0.5", "9",
       [](auto& s) { return s.time_limit == 500 * pc::kMillisecond; }},
      {"TAVIMOR_CPU", "25000000", "7",
       [](auto& s) { return s.cpu_units_per_second == 25'000'000; }},
      {"TAVIMOR_WINDOW_SCALE", "4", "2", [](auto& s) { return s.window_scale == 4; }},
      {"TAVIMOR_FULLSCREEN", "1", "0", [](auto& s) { return s.fullscreen; }},
      {"TAVIMOR_VSYNC", "0", "1", [](auto& s) { return !s.vsync; }},
      {"TAVIMOR_SCREENSHOT_SCALE", "2", "5", [](auto& s) { return s.screenshot_scale == 2; }},
      {"TAVIMOR_VOLUME", "0", "80", [](auto& s) { return s.volume == 0; }},
      {"TAVIMOR_VIDEO", "-my show.mkv", "a.mp4", [](auto& s) { return s.video == "-my show.mkv"; }},
      {"TAVIMOR_STATS", "1", "0", [](auto& s) { return s.stats; }},
  };
  // A setting added to the table without a case here fails.
  ASSERT_EQ(std::size(cases), host::setting_table().size());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variable);
    const host::SettingInfo& info = setting(c.variable);
    const std::string option = std::string("--") + info.option;
    std::vector<Arguments> spellings;
    // With an argument there are two spellings to try: a scale of 4 is passed as the single word
    // "--scale=4" and as the two words "--scale" and "4".
    if (info.argument) {
      spellings = {{option + "=" + c.value}, {option, c.value}};
    } else {
      // An option without an argument can only give the value it implies, so the case has to use
      // that very value: --stats is compared with TAVIMOR_STATS=1.
      ASSERT_STREQ(info.implied, c.value);
      spellings = {{option}};
    }
    const host::Invocation by_variable = parse({{c.variable, c.value}});
    ASSERT_EQ(by_variable.action, Action::kRun) << by_variable.error;
    EXPECT_TRUE(c.check(by_variable.settings));
    // The value must move something away from the defaults, or a setting that was silently ignored
    // would pass: the scale case uses 4 because 3 is the default.
    EXPECT_NE(by_variable.settings, host::Settings{});
    for (const Arguments& arguments : spellings) {
      SCOPED_TRACE(arguments.back());
      const host::Invocation alone = parse({}, arguments);
      const host::Invocation over = parse({{c.variable, c.other}}, arguments);
      ASSERT_EQ(alone.action, Action::kRun) << alone.error;
      ASSERT_EQ(over.action, Action::kRun) << over.error;
      // Whole settings are compared, not just the field under test, so an option that also changed
      // some other field would fail here.
      EXPECT_EQ(alone.settings, by_variable.settings);
      EXPECT_EQ(over.settings, by_variable.settings);
    }
    // The variable alone, set to the other value, is not what the option
    // gives: so the option above did win.
    EXPECT_NE(parse({{c.variable, c.other}}).settings, by_variable.settings);
  }
}

TEST(SettingsTest, AnUnusableValueIsRefusedNamingItsVariableOrOption) {
  const struct {
    const char* variable;
    const char* value;
  } cases[] = {
      {"TAVIMOR_PRESENTER", "fullscreen"},
      {"TAVIMOR_CAPTURE_EVERY", "0"},
      {"TAVIMOR_CAPTURE_EVERY", "2x"},
      {"TAVIMOR_KEY_AT", "soon"},
      {"TAVIMOR_TIME_LIMIT", "-3"},
      {"TAVIMOR_CPU", "0"},
      {"TAVIMOR_WINDOW_SCALE", "17"},
      {"TAVIMOR_STATS", "maybe"},
      {"TAVIMOR_FULLSCREEN", "2"},
      {"TAVIMOR_SCREENSHOT_SCALE", "0"},
      {"TAVIMOR_VIDEO", "show.avi"},
      {"TAVIMOR_VIDEO", ""},
      {"TAVIMOR_VOLUME", "101"},
      {"TAVIMOR_VOLUME", "-1"},
      {"TAVIMOR_CAPTURE_DIR", ""},
      {"TAVIMOR_DATA", ""},
      // Booleans take exactly 1 or 0.
      {"TAVIMOR_STATS", "yes"},
      {"TAVIMOR_FULLSCREEN", "on"},
      {"TAVIMOR_STATS", ""},
      {"TAVIMOR_FULLSCREEN", "true"},
  };
  // Each bad value is tried through its variable and then, where the option takes an argument,
  // through the option. The error must quote the name that was used: TAVIMOR_WINDOW_SCALE="17" in
  // the first case, --scale="17" in the second.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
    const host::Invocation invocation = parse({{c.variable, c.value}});
    EXPECT_EQ(invocation.action, Action::kError);
    // rfind with position 0 can match only at the very start, so a result of 0 means "begins
    // with". The list of accepted values after "expected " is left open.
    EXPECT_EQ(
        invocation.error.rfind(std::string(c.variable) + "=\"" + c.value + "\": expected ", 0), 0u)
        << invocation.error;
    const host::SettingInfo& info = setting(c.variable);
    // Given "=yes", an option such as --stats is refused for having an argument at all, which is a
    // different message, so there is nothing more to compare.
    if (!info.argument) continue;
    const std::string option = std::string("--") + info.option;
    const host::Invocation by_option = parse({}, {option + "=" + c.value});
    EXPECT_EQ(by_option.action, Action::kError);
    EXPECT_EQ(by_option.error.rfind(option + "=\"" + c.value + "\": expected ", 0), 0u)
        << by_option.error;
  }
}

// A bare "--" ends the options, so a "--help" after it is an ordinary argument, and the program
// accepts none. A shortened name works while it fits one option: "--vers" is enough, "--s" is not.
TEST(SettingsTest, TheCommandLineFollowsGnuConventions) {
  const struct {
    Arguments arguments;
    Action action;
    // Every text begins with the empty string, so the rows with "" check the action alone.
    const char* error;  // the start of the error line
  } cases[] = {
      {{"--help"}, Action::kHelp, ""},
      {{"--version"}, Action::kVersion, ""},
      {{"--vers"}, Action::kVersion, ""},  // a unique prefix
      {{"--headless", "--help"}, Action::kHelp, ""},
      {{"--headless", "--"}, Action::kRun, ""},
      {{"--", "--help"}, Action::kError, "unexpected argument '--help'"},
      {{"show"}, Action::kError, "unexpected argument 'show'"},
      {{"-h"}, Action::kError, "unrecognized option '-h'"},
      {{"--bogus"}, Action::kError, "unrecognized option '--bogus'"},
      {{"--"}, Action::kRun, ""},
      {{"--=3"}, Action::kError, "unrecognized option '--=3'"},
      {{"--s=2"}, Action::kError, "option '--s' is ambiguous; possibilities: '--scale'"},
      {{"--scale"}, Action::kError, "option '--scale' requires an argument"},
      {{"--stats=1"}, Action::kError, "option '--stats' doesn't allow an argument"},
      {{"--help=me"}, Action::kError, "option '--help' doesn't allow an argument"},
      {{"--bogus\x1B[2J"}, Action::kError, "unrecognized option '--bogus\\x1B[2J'"},
  };
  for (const auto& c : cases) {
    // front() needs at least one argument in each case.
    SCOPED_TRACE(c.arguments.front());
    const host::Invocation invocation = parse({}, c.arguments);
    EXPECT_EQ(invocation.action, c.action);
    EXPECT_EQ(invocation.error.rfind(c.error, 0), 0u) << invocation.error;
  }
  // An option's argument may itself start with dashes; the last one given
  // wins.
  const host::Invocation invocation = parse({}, {"--capture", "--x", "--scale=2", "--scale=5"});
  EXPECT_EQ(invocation.settings.capture_dir, "--x");
  EXPECT_EQ(invocation.settings.window_scale, 5);
  // A variable that an option overrides is not even looked at.
  EXPECT_EQ(parse({{"TAVIMOR_WINDOW_SCALE", "99"}}, {"--scale=2"}).action, Action::kRun);
}

TEST(SettingsTest, AnUnknownVariableIsNamedWithTheNearestSetting) {
  const host::Invocation invocation =
      parse({{"TAVIMOR_CAPTURE_DIRS", "x"}, {"TAVIMOR_KEYAT", "3"}, {"TAVIMOR_STATS", "1"}});
  // A misspelled name is worth a warning but does not stop the run.
  ASSERT_EQ(invocation.action, Action::kRun);
  // The whole list is compared, so its order counts and the valid TAVIMOR_STATS must not add a
  // warning of its own.
  EXPECT_EQ(invocation.warnings,
            (std::vector<std::string>{"TAVIMOR_CAPTURE_DIRS is not a setting of this program and "
                                      "is ignored (the nearest is TAVIMOR_CAPTURE_DIR)",
                                      "TAVIMOR_KEYAT is not a setting of this program and is "
                                      "ignored (the nearest is TAVIMOR_KEY_AT)"}));
  EXPECT_TRUE(invocation.settings.stats);
}

TEST(SettingsTest, HelpNamesEveryOptionWithItsVariable) {
  const std::string help = host::help_text();
  EXPECT_EQ(help.rfind("Usage: tavimor [OPTION]...\n", 0), 0u);
  for (const host::SettingInfo& info : host::setting_table()) {
    const std::string option = std::string("  --") + info.option;
    // The "=" or space after the name keeps the search from stopping at a longer option that
    // begins the same way.
    const size_t at = help.find(option + (info.argument ? "=" : " "));
    ASSERT_NE(at, std::string::npos) << info.option;
    // The variable closes the option's entry.
    const size_t twin = help.find(std::string("[") + info.variable, at);
    // The search for the next entry starts at + 1, past the line break before this one. After the
    // last entry it finds nothing and gives npos, the largest size_t, so that entry passes as long
    // as its variable was found; a variable that is not found is npos itself and fails.
    EXPECT_LT(twin, help.find("\n  --", at + 1)) << info.variable;
  }
  for (const char* part : {"--help", "--version", "Keys in the window:", "F10", "Exit status:"}) {
    EXPECT_NE(help.find(part), std::string::npos) << part;
  }
  // Every line must fit in 79 characters; the line break at `end` is not counted.
  for (size_t start = 0, end; start < help.size(); start = end + 1) {
    end = help.find('\n', start);
    EXPECT_LE(end - start, 79u) << help.substr(start, end - start);
  }
}

// Only the file's own name counts, so ".mkv" on a directory does not help "show.webm". The match
// is case-sensitive, and the container's name can differ from the extension, as "matroska" does
// for ".mkv".
TEST(SettingsTest, AVideoFileNamesItsContainerByItsExtension) {
  const struct {
    const char* file;
    std::optional<std::string_view> container;
  } cases[] = {
      {"show.mp4", "mp4"},
      {"out/show.mkv", "matroska"},
      {"-v.mp4", "mp4"},  // a name, not an option: it reaches the encoder as a file
      {"a.mkv/show.webm", std::nullopt},
      {"show.MP4", std::nullopt},
      {"dir.mp4/.mp4", std::nullopt},  // a hidden name with no extension
      {"mp4", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(host::video_container(c.file), c.container) << c.file;
}

// The value holds a terminal sequence, ESC ] 0 ; up to BEL, that would set the window's title if
// it were echoed raw. The backslash is escaped as well, as \x5C, so that a typed "\x1B" cannot be
// mistaken for an escaped byte.
TEST(SettingsTest, AnErrorEchoesControlBytesEscaped) {
  const host::Invocation invocation = parse({{"TAVIMOR_PRESENTER", "\x1B]0;x\x07\\y\x7F"}});
  EXPECT_EQ(invocation.error,
            "TAVIMOR_PRESENTER=\"\\x1B]0;x\\x07\\x5Cy\\x7F\": expected window or headless");
}

}  // namespace
