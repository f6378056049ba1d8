// Records the built program's show into a video file, as a user would, and
// looks at the file with ffprobe and ffmpeg.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "assets.h"
#include "host/png_read.h"
#include "host/scratch.h"

namespace {

struct Recording {
  int status = -1;
  std::string err;
};

// The program in the scratch directory with the settings given (NAME=value
// words) and PATH as given, recording into `video`.
Recording record(const ScratchDir& dir, const std::string& video, const std::string& settings,
                 const std::string& path = "$PATH") {
  const std::string command = "cd " + dir.path().string() + " && " + kWithoutSettings + "PATH=\"" +
                              path + "\" TAVIMOR_VIDEO='" + video + "' " + settings + " " +
                              TAVIMOR_PROGRAM + " >" + (dir / "out") + " 2>" + (dir / "err");
  Recording run;
  run.status = run_shell(command);
  run.err = read_file(dir / "err");
  return run;
}

// One value of ffprobe's for the file: a stream's (v:0, a:0) or the
// container's (an empty stream).
std::string probe(const std::string& file, const std::string& stream, const std::string& entry) {
  const std::string what = stream.empty() ? "format=" + entry : "stream=" + entry;
  const std::string select = stream.empty() ? "" : " -select_streams " + stream;
  const std::string out = file + ".probe";
  run_shell("ffprobe -v error -count_frames" + select + " -show_entries " + what +
            " -of default=noprint_wrappers=1:nokey=1 '" + file + "' >'" + out + "'");
  std::string value = read_file(out);
  while (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

// The files in the directory whose names hold `part`.
int files_named(const ScratchDir& dir, const std::string& part) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    if (entry.path().filename().string().find(part) != std::string::npos) ++count;
  }
  return count;
}

bool have_ffmpeg() {
  return run_shell("command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null") == 0;
}

constexpr int kFrameDots = 800 * 449;
constexpr double kFrameRate = 25175000.0 / kFrameDots;

// Thirty seconds of the show: as many frames as the VGA ends in 30 s of
// virtual time, at its exact rate, sound of the same length, and a first
// frame that is the one the capture kept, through the codec's loss.
TEST(RecordTest, ThirtySecondsOfTheShowAsTheVirtualClockGivesThem) {
  if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  ScratchDir dir;
  make_assets(dir, true);
  const Recording run = record(dir, "show.mp4",
                               "TAVIMOR_TIME_LIMIT=30 TAVIMOR_CAPTURE_DIR=capture "
                               "TAVIMOR_CAPTURE_EVERY=70");
  ASSERT_EQ(run.status, 0) << run.err;
  // Frame n is handed over when its 400th line ends: n * 359200 + 320000
  // dots of 25.175 MHz after power-on, at most 30 s.
  const int64_t frames = (int64_t{30} * 25175000 - 400 * 800) / kFrameDots + 1;
  ASSERT_EQ(frames, 2102);
  // Progress every 10 s of virtual time into a file, then the last line.
  const std::string done = "tavimor: recorded show.mp4: 29.992 s, 2102 frames, in ";
  const auto recorded = line_after(run.err, done);
  ASSERT_TRUE(recorded) << run.err;
  EXPECT_TRUE(line_after(run.err, "tavimor: recording show.mp4: 10.0 s, ")) << run.err;
  EXPECT_TRUE(line_after(run.err, "tavimor: recording show.mp4: 20.0 s, ")) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 3) << run.err;
  EXPECT_EQ(run.err.substr(run.err.rfind(done)), done + *recorded + "\n");
  double wall = 0;
  double speed = 0;
  ASSERT_EQ(std::sscanf(recorded->c_str(), "%lf s wall clock (%lfx real time)", &wall, &speed), 2)
      << *recorded;
  EXPECT_NEAR(speed, 29.992 / wall, 0.02);
  std::printf("recording speed: %.2f virtual seconds per wall second\n", speed);
  EXPECT_EQ(files_named(dir, ".show."), 0) << "the temporary file stayed";

  const std::string file = dir / "show.mp4";
  EXPECT_EQ(probe(file, "", "format_name"), "mov,mp4,m4a,3gp,3g2,mj2");
  EXPECT_EQ(probe(file, "v:0", "codec_name"), "h264");
  EXPECT_EQ(probe(file, "v:0", "pix_fmt"), "yuv420p");
  EXPECT_EQ(probe(file, "v:0", "width"), "960");
  EXPECT_EQ(probe(file, "v:0", "height"), "720");
  EXPECT_EQ(probe(file, "v:0", "r_frame_rate"), "125875/1796");  // 25175000/359200
  EXPECT_EQ(probe(file, "v:0", "nb_read_frames"), std::to_string(frames));
  const double video_seconds = std::stod(probe(file, "v:0", "duration"));
  EXPECT_NEAR(video_seconds, frames / kFrameRate, 1e-4);
  EXPECT_EQ(probe(file, "a:0", "codec_name"), "aac");
  EXPECT_EQ(probe(file, "a:0", "sample_rate"), "48000");
  // AAC codes the sound in blocks of 1024 samples, 21 ms.
  EXPECT_NEAR(std::stod(probe(file, "a:0", "duration")), video_seconds, 0.022);

  // The song is in the sound: not silence.
  ASSERT_EQ(run_shell("ffmpeg -v info -i '" + file + "' -af volumedetect -f null - 2>" +
                      (dir / "volume")),
            0);
  const std::string volume = read_file(dir / "volume");
  const auto loudest = line_after(volume, "max_volume: ");
  ASSERT_TRUE(loudest) << volume;
  EXPECT_GT(std::stod(*loudest), -30.0);  // in dB

  // A frame of the title (1 s in: before it the blank screen of power-on
  // while the title is read) against the captured one, scaled as the
  // window shows it (each pixel 3 wide, rows picked by the centre of each
  // line): the mean absolute difference of all components, which the
  // codec's loss keeps to a few levels in 255, and no pixel far off.
  ASSERT_EQ(run_shell("ffmpeg -v error -i '" + file + "' -vf 'select=eq(n\\,70)' -frames:v 1 " +
                      (dir / "first.png")),
            0);
  const RgbImage first = read_png(dir / "first.png");
  const RgbImage captured = read_png(dir / "capture/frame_000070.png");
  ASSERT_EQ(first.width, 960);
  ASSERT_EQ(first.height, 720);
  ASSERT_EQ(captured.width, 320);
  double total = 0;
  int lit = 0;
  for (int y = 0; y < 720; ++y) {
    for (int x = 0; x < 960; ++x) {
      const uint8_t* want = captured.at(x / 3, (2 * y + 1) * 200 / 1440);
      for (int c = 0; c < 3; ++c) {
        total += std::abs(first.at(x, y)[c] - want[c]);
        lit += want[c] > 32;
      }
    }
  }
  EXPECT_GT(lit, 960 * 720) << "the first frame is dark: the comparison would say little";
  EXPECT_LT(total / (960.0 * 720 * 3), 3.0);
}

TEST(RecordTest, AFileNameBeginningWithADashIsAFileAndMkvIsMatroska) {
  if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  ScratchDir dir;
  make_assets(dir, true);
  const Recording run = record(dir, "-y.mkv", "TAVIMOR_TIME_LIMIT=0.5");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(probe(dir / "-y.mkv", "", "format_name"), "matroska,webm");
  EXPECT_EQ(probe(dir / "-y.mkv", "v:0", "nb_read_frames"), "35");
}

// No ffmpeg, or one that fails: one line, status 2, and no file.
TEST(RecordTest, WithoutAWorkingEncoderOneLineStatus2AndNoFile) {
  ScratchDir dir;
  make_assets(dir, true);
  Recording run = record(dir, "show.mp4", "TAVIMOR_TIME_LIMIT=5", "/nonexistent");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err,
            "tavimor: cannot record the video: no ffmpeg on the PATH (Debian package ffmpeg)\n");
  EXPECT_EQ(files_named(dir, "show"), 0);

  // An encoder that gives up at once, saying why.
  std::filesystem::create_directory(dir.path() / "bin");
  {
    std::ofstream fake(dir / "bin/ffmpeg");
    fake << "#!/bin/sh\necho 'libx264: no luck today' >&2\nexit 1\n";
  }
  std::filesystem::permissions(dir.path() / "bin/ffmpeg", std::filesystem::perms::owner_all);
  run = record(dir, "show.mp4", "TAVIMOR_TIME_LIMIT=5", (dir / "bin") + ":/usr/bin:/bin");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err,
            "tavimor: the video was not made, nothing written to show.mp4: the encoder failed: "
            "libx264: no luck today\n");
  EXPECT_EQ(files_named(dir, "show"), 0);
}

// Stopped from outside two seconds into a ten-minute show: the run ends at
// once, as a failure, with nothing left behind.
TEST(RecordTest, AnInterruptedRecordingEndsWithOneLineStatus2AndNoFile) {
  if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  ScratchDir dir;
  make_assets(dir, true);
  const std::string command = "cd " + dir.path().string() + "; " + kWithoutSettings +
                              "TAVIMOR_VIDEO=show.mp4 TAVIMOR_TIME_LIMIT=600 " + TAVIMOR_PROGRAM +
                              " >out 2>err & sleep 2; kill -TERM $!; wait $!";
  EXPECT_EQ(run_shell(command), 2);
  EXPECT_EQ(read_file(dir / "err"),
            "tavimor: the video was not made, nothing written to show.mp4: interrupted\n");
  EXPECT_EQ(files_named(dir, "show"), 0);
}

}  // namespace
