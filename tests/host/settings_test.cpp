#include "host/settings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "pc/machine.h"

namespace {

using Variables = std::map<std::string, std::string>;

std::optional<host::Settings> parse(const Variables& variables, std::string& error) {
  return host::parse_settings(
      [&variables](const char* name) -> const char* {
        const auto it = variables.find(name);
        return it == variables.end() ? nullptr : it->second.c_str();
      },
      error);
}

TEST(SettingsTest, SecondsAreExactPicoseconds) {
  const struct {
    const char* text;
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
  std::string error;
  const auto settings = parse({}, error);
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->presenter, host::PresenterKind::kWindow);
  EXPECT_EQ(settings->capture_dir, "");
  EXPECT_EQ(settings->capture_every, 1);
  EXPECT_FALSE(settings->key_at);
  EXPECT_FALSE(settings->time_limit);
  EXPECT_FALSE(settings->cpu_units_per_second);
  EXPECT_EQ(settings->window_scale, 3);
  EXPECT_FALSE(settings->stats);
  EXPECT_FALSE(settings->fullscreen);
  EXPECT_EQ(settings->screenshot_scale, 0);
  EXPECT_TRUE(settings->vsync);
  EXPECT_EQ(settings->video, "");
}

TEST(SettingsTest, EveryVariableIsRead) {
  std::string error;
  const auto settings = parse({{"TAVIMOR_PRESENTER", "headless"},
                               {"TAVIMOR_CAPTURE_DIR", "out/run 1"},
                               {"TAVIMOR_CAPTURE_EVERY", "70"},
                               {"TAVIMOR_KEY_AT", "180"},
                               {"TAVIMOR_TIME_LIMIT", "0.5"},
                               {"TAVIMOR_CPU", "25000000"},
                               {"TAVIMOR_WINDOW_SCALE", "4"},
                               {"TAVIMOR_STATS", "1"},
                               {"TAVIMOR_FULLSCREEN", "1"},
                               {"TAVIMOR_VSYNC", "0"},
                               {"TAVIMOR_SCREENSHOT_SCALE", "2"},
                               {"TAVIMOR_VIDEO", "-my show.mkv"}},
                              error);
  ASSERT_TRUE(settings) << error;
  EXPECT_EQ(settings->presenter, host::PresenterKind::kHeadless);
  EXPECT_EQ(settings->capture_dir, "out/run 1");
  EXPECT_EQ(settings->capture_every, 70);
  EXPECT_EQ(settings->key_at, 180 * pc::kSecond);
  EXPECT_EQ(settings->time_limit, 500 * pc::kMillisecond);
  EXPECT_EQ(settings->cpu_units_per_second, 25'000'000);
  EXPECT_EQ(settings->window_scale, 4);
  EXPECT_TRUE(settings->stats);
  EXPECT_TRUE(settings->fullscreen);
  EXPECT_FALSE(settings->vsync);
  EXPECT_EQ(settings->screenshot_scale, 2);
  EXPECT_EQ(settings->video, "-my show.mkv");
}

TEST(SettingsTest, AnUnusableValueIsRefusedNamingItsVariable) {
  const struct {
    const char* name;
    const char* value;
  } cases[] = {
      {"TAVIMOR_PRESENTER", "fullscreen"}, {"TAVIMOR_CAPTURE_EVERY", "0"},
      {"TAVIMOR_CAPTURE_EVERY", "2x"},     {"TAVIMOR_KEY_AT", "soon"},
      {"TAVIMOR_TIME_LIMIT", "-3"},        {"TAVIMOR_CPU", "0"},
      {"TAVIMOR_WINDOW_SCALE", "17"},      {"TAVIMOR_STATS", "maybe"},
      {"TAVIMOR_FULLSCREEN", "2"},         {"TAVIMOR_SCREENSHOT_SCALE", "0"},
      {"TAVIMOR_VIDEO", "show.avi"},       {"TAVIMOR_VIDEO", ""},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(parse({{c.name, c.value}}, error)) << c.name << "=" << c.value;
    EXPECT_EQ(error.rfind(std::string(c.name) + "=\"" + c.value + "\": expected ", 0), 0u) << error;
  }
}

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

TEST(SettingsTest, AnErrorEchoesControlBytesEscaped) {
  std::string error;
  EXPECT_FALSE(parse({{"TAVIMOR_PRESENTER", "\x1B]0;x\x07\\y\x7F"}}, error));
  EXPECT_EQ(error, "TAVIMOR_PRESENTER=\"\\x1B]0;x\\x07\\x5Cy\\x7F\": expected window or headless");
}

}  // namespace
