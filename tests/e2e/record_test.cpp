// Records the built program's show into a video file, as a user would, and
// looks at the file with ffprobe and ffmpeg. Encoders that fail in chosen
// ways are small shell scripts put first on the PATH; signals come at
// chosen instants from a script around the real encoder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/png_read.h"
#include "host/scratch.h"

namespace {

const std::string kData = std::string(TAVIMOR_BINARY_DIR) + "/data";
const std::string kSections = std::string(TAVIMOR_SOURCE_DIR) + "/tools/regress/show_trace.py";
constexpr int kFrameDots = 800 * 449;
constexpr double kFrameRate = 25175000.0 / kFrameDots;
// No run of these may take longer: one that hangs is killed and fails.
constexpr const char* kBounded = "timeout -s KILL 90 ";
// What a run says on standard error but its progress lines.
std::string said(const std::string& err) {
  std::istringstream lines(err);
  std::string out;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("tavimor: recording ", 0) != 0) out += line + "\n";
  }
  return out;
}

// The generated data set, linked into the directory.
void use_show_data(const std::filesystem::path& dir) {
  ASSERT_EQ(run_shell("cp -sf " + kData + "/* " + dir.string()), 0);
}

// The run's settings: no TAVIMOR_* of the caller's, these only.
std::string program(const std::string& settings) {
  return kBounded + without_settings() + settings + " " + TAVIMOR_PROGRAM;
}

struct Recording {
  int status = -1;
  std::string err;
};

// The program in the directory with the settings given (NAME=value words)
// and PATH as given, recording into `video`.
Recording record(const std::filesystem::path& dir, const std::string& video,
                 const std::string& settings, const std::string& path = "$PATH") {
  const std::string command =
      "cd '" + dir.string() + "' && " +
      program("PATH=\"" + path + "\" TAVIMOR_VIDEO='" + video + "' " + settings) + " >out 2>err";
  Recording run;
  run.status = run_shell(command);
  run.err = read_file((dir / "err").string());
  return run;
}

// Everything ffprobe says of a file without decoding it (its packets
// counted), as the flat format's keys: "streams_stream_0_codec_name",
// "chapters_chapter_1_tags_title", "format_format_name".
std::map<std::string, std::string> probe(const std::string& file) {
  const std::string out = (std::filesystem::path(file).parent_path() / "probe").string();
  run_shell(
      "ffprobe -v error -count_packets -show_chapters -show_entries "
      "format=format_name:stream=codec_name,profile,level,width,height,pix_fmt,"
      "sample_aspect_ratio,display_aspect_ratio,color_space,color_primaries,"
      "color_transfer,color_range,r_frame_rate,duration,sample_rate,nb_read_packets "
      "-of flat=s=_ 'file:" +
      file + "' >'" + out + "'");
  std::map<std::string, std::string> values;
  std::istringstream lines(read_file(out));
  for (std::string line; std::getline(lines, line);) {
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string value = line.substr(equals + 1);
    if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
    values[line.substr(0, equals)] = value;
  }
  return values;
}

// The last line of a text, with its newline.
std::string last_line(const std::string& text) {
  const size_t end = text.size() < 2 ? std::string::npos : text.rfind('\n', text.size() - 2);
  return end == std::string::npos ? text : text.substr(end + 1);
}

std::string frame_png(int64_t n) {
  char name[40];
  std::snprintf(name, sizeof name, "capture/frame_%06lld.png", static_cast<long long>(n));
  return name;
}

// The files in the directory whose names hold `part`.
int files_named(const std::filesystem::path& dir, const std::string& part) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().filename().string().find(part) != std::string::npos) ++count;
  }
  return count;
}

bool have_ffmpeg() {
  return run_shell("command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null") == 0;
}

// The sections of a trace as the regression script tells them: the first
// frame of each, in order.
std::vector<std::pair<std::string, int64_t>> trace_sections(const std::string& trace) {
  const std::string out = trace + ".sections";
  EXPECT_EQ(run_shell("python3 " + kSections + " sections '" + trace + "' >'" + out + "'"), 0);
  std::vector<std::pair<std::string, int64_t>> sections;
  std::istringstream lines(read_file(out));
  int64_t frame = 0;
  std::string name;
  while (lines >> frame >> name) {
    // The blank screen while the title is read is no section of the show.
    if (name == "start") continue;
    if (sections.empty() || sections.back().first != name) sections.emplace_back(name, frame);
  }
  return sections;
}

// The largest amount by which the video's packets overfill a decoder's
// buffer of `buffer_bits` filled at `rate` bits a second: 0 when the
// stream keeps to them. Also the most bits of any second of it.
std::pair<double, double> overfill(const std::string& file, double rate, double buffer_bits) {
  const std::string out = (std::filesystem::path(file).parent_path() / "packets").string();
  run_shell("ffprobe -v error -select_streams v:0 -show_entries packet=size -of csv=p=0 '" + file +
            "' >'" + out + "'");
  std::vector<double> bits{0};  // before each packet
  std::istringstream lines(read_file(out));
  for (double size = 0; lines >> size;) bits.push_back(bits.back() + 8 * size);
  const size_t count = bits.size() - 1;
  EXPECT_GT(count, 0u);
  double worst = -buffer_bits;
  double lowest = 1e300;
  double busiest_second = 0;
  const size_t second = static_cast<size_t>(std::ceil(kFrameRate));
  for (size_t j = 0; j < count; ++j) {
    // Packets i..j take the buffer's fill at i plus what comes meanwhile.
    lowest = std::min(lowest, bits[j] - rate * static_cast<double>(j) / kFrameRate);
    worst = std::max(worst, bits[j + 1] - rate * static_cast<double>(j + 1) / kFrameRate - lowest);
    if (j + 1 >= second)
      busiest_second = std::max(busiest_second, bits[j + 1] - bits[j + 1 - second]);
  }
  return {std::max(0.0, worst - buffer_bits), busiest_second};
}

// Every n-th frame of a video, decoded to RGB through `convert` (a
// filter that gives rgb24), as raw pixels: a PNG would carry the colour
// tags on, and the reader apply them once more.
std::vector<RgbImage> decoded_frames(const std::string& file, int every, const std::string& convert,
                                     int width, int height) {
  const std::string out = (std::filesystem::path(file).parent_path() / "decoded.rgb").string();
  EXPECT_EQ(
      run_shell("ffmpeg -v error -y -i 'file:" + file + "' -vf \"select=not(mod(n\\," +
                std::to_string(every) + "))," + convert + "\" -vsync 0 -f rawvideo '" + out + "'"),
      0);
  const std::string bytes = read_file(out);
  const size_t size = 3 * static_cast<size_t>(width) * height;
  std::vector<RgbImage> frames;
  for (size_t at = 0; at + size <= bytes.size(); at += size) {
    frames.push_back(
        {width, height, std::vector<uint8_t>(bytes.begin() + at, bytes.begin() + at + size)});
  }
  return frames;
}

// How far a decoded frame is from the captured one widened to its size
// nearest-neighbour: the mean absolute difference of all components (the
// codec's loss), and the largest difference of a component's mean over
// the frame (a colour conversion's error, which the loss does not move).
struct Difference {
  double mean_absolute = 0;
  double colour = 0;
};

Difference difference(const RgbImage& decoded, const RgbImage& captured) {
  double total = 0;
  double sums[3] = {0, 0, 0};
  for (int y = 0; y < decoded.height; ++y) {
    for (int x = 0; x < decoded.width; ++x) {
      const uint8_t* want =
          captured.at(x * captured.width / decoded.width, y * captured.height / decoded.height);
      for (int c = 0; c < 3; ++c) {
        total += std::abs(decoded.at(x, y)[c] - want[c]);
        sums[c] += decoded.at(x, y)[c] - want[c];
      }
    }
  }
  const double pixels = 1.0 * decoded.width * decoded.height;
  Difference out{total / (3 * pixels), 0};
  for (const double sum : sums) out.colour = std::max(out.colour, std::abs(sum) / pixels);
  return out;
}

// Thirty seconds of the show: as many frames as the VGA ends in 30 s of
// virtual time, at its exact rate, sound of the same length, a chapter for
// each section where the display shows it starts, a rate within the level
// it declares, and frames that are the captured ones through the codec's
// loss when decoded as a player does, by their colour tags.
TEST(RecordTest, ThirtySecondsOfTheShowAsTheVirtualClockGivesThem) {
  if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  ScratchDir dir;
  use_show_data(dir.path());
  constexpr int kEvery = 700;
  const Recording run =
      record(dir.path(), "show.mp4",
             "TAVIMOR_TIME_LIMIT=30 TAVIMOR_TRACE=show.trace TAVIMOR_CAPTURE_DIR=capture "
             "TAVIMOR_CAPTURE_EVERY=" +
                 std::to_string(kEvery));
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
  EXPECT_EQ(files_named(dir.path(), ".show."), 0) << "a temporary file stayed";
  EXPECT_EQ(last_line(read_file(dir / "show.trace")), "S 0\n");

  const std::string file = dir / "show.mp4";
  std::map<std::string, std::string> facts = probe(file);
  const auto fact = [&facts](const std::string& key) { return facts["streams_stream_" + key]; };
  EXPECT_EQ(facts["format_format_name"], "mov,mp4,m4a,3gp,3g2,mj2");
  EXPECT_EQ(fact("0_codec_name"), "h264");
  EXPECT_EQ(fact("0_pix_fmt"), "yuv420p");
  EXPECT_EQ(fact("0_width"), "640");
  EXPECT_EQ(fact("0_height"), "400");
  EXPECT_EQ(fact("0_sample_aspect_ratio"), "5:6");
  EXPECT_EQ(fact("0_display_aspect_ratio"), "4:3");
  // Converted as BT.709, and tagged so.
  EXPECT_EQ(fact("0_color_space"), "bt709");
  EXPECT_EQ(fact("0_color_primaries"), "bt709");
  EXPECT_EQ(fact("0_color_transfer"), "bt709");
  EXPECT_EQ(fact("0_color_range"), "tv");
  EXPECT_EQ(fact("0_r_frame_rate"), "125875/1796");  // 25175000/359200
  EXPECT_EQ(fact("0_nb_read_packets"), std::to_string(frames));
  const double video_seconds = std::stod(fact("0_duration"));
  EXPECT_NEAR(video_seconds, frames / kFrameRate, 1e-4);
  EXPECT_EQ(fact("1_codec_name"), "aac");
  EXPECT_EQ(fact("1_sample_rate"), "48000");
  // AAC codes the sound in blocks of 1024 samples, 21 ms.
  EXPECT_NEAR(std::stod(fact("1_duration")), video_seconds, 0.022);

  // Level 3.1: 14 Mbit/s into a buffer of 14 Mbit, in its Main and
  // Baseline profiles (units of 1000 bits).
  EXPECT_EQ(fact("0_level"), "31");
  const auto [over, busiest] = overfill(file, 14e6, 14e6);
  EXPECT_EQ(over, 0.0) << "bits beyond the level's buffer";
  std::printf("busiest second: %.1f Mbit\n", busiest / 1e6);

  // A chapter for each section the regression script finds in the trace,
  // named after it, from its first frame to the next one's.
  const auto sections = trace_sections(dir / "show.trace");
  ASSERT_EQ(sections.size(), 5u);  // title to the dance
  for (size_t i = 0; i < sections.size(); ++i) {
    const std::string chapter = "chapters_chapter_" + std::to_string(i) + "_";
    EXPECT_EQ(facts[chapter + "tags_title"], sections[i].first);
    const double start = std::stod(facts[chapter + "start_time"]);
    if (i == 0) {
      // A container's first chapter opens the video, the blank screen
      // before the title with it.
      EXPECT_LE(start, sections[i].second / kFrameRate + 0.001) << sections[i].first;
    } else {
      EXPECT_NEAR(start, sections[i].second / kFrameRate, 0.001) << sections[i].first;
    }
    const double end =
        i + 1 < sections.size() ? sections[i + 1].second / kFrameRate : video_seconds;
    EXPECT_NEAR(std::stod(facts[chapter + "end_time"]), end, 0.001) << sections[i].first;
  }

  // The song is in the sound: not silence.
  ASSERT_EQ(run_shell("ffmpeg -v info -i '" + file + "' -vn -af volumedetect -f null - 2>" +
                      (dir / "volume")),
            0);
  const std::string volume = read_file(dir / "volume");
  const auto loudest = line_after(volume, "max_volume: ");
  ASSERT_TRUE(loudest) << volume;
  EXPECT_GT(std::stod(*loudest), -30.0);  // in dB

  // The captured frames against the video's, decoded by the tags (as
  // players do) and against them: the tags make the difference, which the
  // codec's loss keeps to a few levels in 255 where they are honoured.
  const std::vector<RgbImage> honouring =
      decoded_frames(file, kEvery, "scale=in_color_matrix=auto,format=rgb24", 640, 400);
  const std::vector<RgbImage> ignoring =
      decoded_frames(file, kEvery, "scale=in_color_matrix=bt601,format=rgb24", 640, 400);
  ASSERT_EQ(honouring.size(), static_cast<size_t>((frames + kEvery - 1) / kEvery));
  ASSERT_EQ(ignoring.size(), honouring.size());
  double colour_error_ignored = 0;
  for (int64_t n = 0; n < frames; n += kEvery) {
    const std::string name = frame_png(n);
    const RgbImage captured = read_png(dir / name);
    const Difference honoured = difference(honouring[n / kEvery], captured);
    const Difference ignored = difference(ignoring[n / kEvery], captured);
    std::printf("frame %lld: %.2f levels off, colour %.2f by the tags, %.2f without them\n",
                static_cast<long long>(n), honoured.mean_absolute, honoured.colour, ignored.colour);
    EXPECT_LT(honoured.mean_absolute, 10.0) << name;
    EXPECT_LT(honoured.colour, 2.5) << name;
    colour_error_ignored = std::max(colour_error_ignored, ignored.colour);
  }
  EXPECT_GT(colour_error_ignored, 2 * 2.5)
      << "the frames compared would not show a wrong conversion";
}

// Matroska is for keeping: every pixel and level of the capture, at its
// own 320x200 widened by the sample aspect ratio, and the sound lossless.
// A name of 252 bytes is one the directory takes; a dash does not make it
// an option.
TEST(RecordTest, MkvKeepsEveryPixelAtItsOwnSize) {
  if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  ScratchDir dir;
  use_show_data(dir.path());
  const std::string name = "-" + std::string(247, 'n') + ".mkv";
  ASSERT_EQ(name.size(), 252u);
  const Recording run = record(dir.path(), name,
                               "TAVIMOR_TIME_LIMIT=3.5 TAVIMOR_CAPTURE_DIR=capture "
                               "TAVIMOR_CAPTURE_EVERY=120");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string file = dir / name;
  std::map<std::string, std::string> facts = probe(file);
  EXPECT_EQ(facts["format_format_name"], "matroska,webm");
  EXPECT_EQ(facts["streams_stream_0_codec_name"], "h264");
  EXPECT_EQ(facts["streams_stream_0_profile"], "High 4:4:4 Predictive");
  EXPECT_EQ(facts["streams_stream_0_color_space"], "gbr");
  EXPECT_EQ(facts["streams_stream_0_width"], "320");
  EXPECT_EQ(facts["streams_stream_0_height"], "200");
  EXPECT_EQ(facts["streams_stream_0_display_aspect_ratio"], "4:3");
  // 3.5 s: the title and the interference's first frames.
  EXPECT_EQ(facts["streams_stream_0_nb_read_packets"], "245");
  EXPECT_EQ(facts["streams_stream_1_codec_name"], "flac");
  EXPECT_EQ(facts["chapters_chapter_0_tags_title"], "title");
  EXPECT_EQ(facts["chapters_chapter_1_tags_title"], "interference");
  EXPECT_EQ(facts["chapters_chapter_2_tags_title"], "");
  const std::vector<RgbImage> decoded = decoded_frames(file, 120, "format=rgb24", 320, 200);
  ASSERT_EQ(decoded.size(), 3u);
  for (const int n : {0, 120, 240}) {
    const RgbImage captured = read_png(dir / frame_png(n));
    EXPECT_EQ(decoded[n / 120].rgb, captured.rgb) << "frame " << n;
  }
}

// The faults of a recording, each in a directory of its own beside the
// others, all at once: an encoder that stops taking its input, fails, or
// is there; a signal while it starts or in the first moments of virtual
// time, when it waits for sound before it takes more picture. Each ends
// in bounded time with one line, status 2, no new file and the earlier
// one untouched.
TEST(RecordTest, EveryFaultEndsWithOneLineStatus2AndTheEarlierFileUntouched) {
  if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  std::string ffmpeg;
  {
    ScratchDir probe_dir;
    run_shell("command -v ffmpeg >" + (probe_dir / "which"));
    ffmpeg = read_file(probe_dir / "which");
    while (!ffmpeg.empty() && ffmpeg.back() == '\n') ffmpeg.pop_back();
  }
  // Around the real encoder: a signal to us `delay` seconds after it starts.
  const auto signal_after = [&ffmpeg](const std::string& signal, const std::string& delay) {
    return "(sleep " + delay + "; kill -" + signal + " $PPID) </dev/null >/dev/null 3>&- &\nexec " +
           ffmpeg + " \"$@\"\n";
  };
  struct Case {
    std::string name;
    std::string encoder;  // the script's body
    std::string settings;
    std::string why;
  };
  const std::string stalled = "the encoder took nothing for 10 s";
  const std::vector<Case> cases = {
      {"hangs", "exec sleep 100000\n", "TAVIMOR_TIME_LIMIT=600", stalled},
      {"reads only the picture", "exec cat >/dev/null\n", "TAVIMOR_TIME_LIMIT=600", stalled},
      {"stopped",
       "(sleep 0.1; kill -STOP $$) </dev/null >/dev/null 3>&- &\nexec " + ffmpeg + " \"$@\"\n",
       "TAVIMOR_TIME_LIMIT=600", stalled},
      {"hangs, then SIGTERM",
       "(sleep 1; kill -TERM $PPID) </dev/null >/dev/null 3>&- &\n"
       "exec sleep 100000\n",
       "TAVIMOR_TIME_LIMIT=600", "interrupted"},
      {"fails", "echo 'libx264: no luck today' >&2\nexit 1\n", "TAVIMOR_TIME_LIMIT=5",
       "the encoder failed: libx264: no luck today"},
      {"SIGHUP while it starts", "kill -HUP $PPID\nexec " + ffmpeg + " \"$@\"\n",
       "TAVIMOR_TIME_LIMIT=600", "interrupted"},
      {"SIGINT while it starts", "kill -INT $PPID\nexec " + ffmpeg + " \"$@\"\n",
       "TAVIMOR_TIME_LIMIT=600", "interrupted"},
      {"SIGINT at once", signal_after("INT", "0.01"), "TAVIMOR_TIME_LIMIT=600", "interrupted"},
      {"SIGTERM soon", signal_after("TERM", "0.05"), "TAVIMOR_TIME_LIMIT=600", "interrupted"},
      {"SIGHUP soon", signal_after("HUP", "0.1"), "TAVIMOR_TIME_LIMIT=600", "interrupted"},
      {"SIGINT later", signal_after("INT", "0.3"), "TAVIMOR_TIME_LIMIT=600", "interrupted"},
      {"SIGHUP later", signal_after("HUP", "1"), "TAVIMOR_TIME_LIMIT=600", "interrupted"},
  };
  ScratchDir dir;
  std::string command;
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::filesystem::path sub = dir.path() / std::to_string(i);
    std::filesystem::create_directories(sub / "bin");
    use_show_data(sub);
    {
      std::ofstream earlier(sub / "show.mp4");
      earlier << "earlier";
      std::ofstream fake(sub / "bin/ffmpeg");
      fake << "#!/bin/sh\n" << cases[i].encoder;
    }
    std::filesystem::permissions(sub / "bin/ffmpeg", std::filesystem::perms::owner_all);
    command += "(cd '" + sub.string() + "' && " +
               program("PATH=\"" + (sub / "bin").string() + ":/usr/bin:/bin\" " +
                       "TAVIMOR_VIDEO=show.mp4 " + cases[i].settings) +
               " >out 2>err; echo $? >status) &\n";
  }
  ASSERT_EQ(run_shell(command + "wait"), 0);
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::filesystem::path sub = dir.path() / std::to_string(i);
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(read_file((sub / "status").string()), "2\n");
    EXPECT_EQ(
        said(read_file((sub / "err").string())),
        "tavimor: the video was not made, nothing written to show.mp4: " + cases[i].why + "\n");
    EXPECT_EQ(read_file((sub / "show.mp4").string()), "earlier");
    EXPECT_EQ(files_named(sub, "show"), 1) << "a temporary file stayed";
  }
}

// No ffmpeg on the PATH; a data file missing (the run fails by itself: no
// video of it, and its own status); a name with control bytes, which are
// shown escaped.
TEST(RecordTest, NoEncoderAFailedRunAndAnUnprintableName) {
  ScratchDir dir;
  use_show_data(dir.path());
  Recording run = record(dir.path(), "show.mp4", "TAVIMOR_TIME_LIMIT=5", "/nonexistent");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err,
            "tavimor: cannot record the video: no ffmpeg on the PATH (Debian package ffmpeg)\n");
  EXPECT_EQ(files_named(dir.path(), "show"), 0);

  if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  std::filesystem::remove(dir.path() / "tavimor.mod");
  // Named as the data directory, it is one even without its song.
  run = record(dir.path(), "show.mp4", "TAVIMOR_DATA=. TAVIMOR_TIME_LIMIT=5");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "tavimor: the video was not made, nothing written to show.mp4: the program ended "
            "with status 1\n");
  EXPECT_EQ(files_named(dir.path(), "show"), 0);

  use_show_data(dir.path());
  run = record(dir.path(), "new\nline\033[2J.mp4", "TAVIMOR_TIME_LIMIT=0.1 TAVIMOR_KEY_AT=0.05");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err.substr(0, run.err.find(':', 20)), "tavimor: recorded new\\x0Aline\\x1B[2J.mp4");
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "new\nline\033[2J.mp4"));
}

// Every output says when it could not be written, and the status comes
// down one path: 3 for a trace or a capture lost from a run that ended
// well, 2 for a recording, and the trace's last line is the status the
// process ends with.
TEST(RecordTest, AnOutputThatCannotBeWrittenSaysSoInTheStatus) {
  ScratchDir dir;
  use_show_data(dir.path());
  ASSERT_EQ(run_shell("mkfifo " + (dir / "fifo")), 0);
  std::filesystem::create_directories(dir.path() / "bin");
  {
    std::ofstream fake(dir / "bin/ffmpeg");
    fake << "#!/bin/sh\necho 'libx264: no luck today' >&2\nexit 1\n";
  }
  std::filesystem::permissions(dir.path() / "bin/ffmpeg", std::filesystem::perms::owner_all);
  struct Case {
    std::string name;
    std::string before;  // shell words before the run
    std::string settings;
    int status;
    std::string err;        // its last line
    std::string last_line;  // of the trace in the directory, if any
  };
  const std::vector<Case> cases = {
      {"a full disk", "", "TAVIMOR_TRACE=/dev/full", 3,
       "tavimor: cannot write the trace /dev/full: No space left on device", ""},
      // More trace than the pipe holds, so the program still writes when
      // the reader has gone, however late a busy machine runs the reader.
      {"a reader that leaves", "head -c 100 fifo >/dev/null & ",
       "TAVIMOR_TRACE=fifo TAVIMOR_TIME_LIMIT=30", 3,
       "tavimor: cannot write the trace fifo: Broken pipe", ""},
      {"a capture cut short", "ulimit -f 64; ",
       "TAVIMOR_TRACE=t.trace TAVIMOR_CAPTURE_DIR=c TAVIMOR_TIME_LIMIT=3", 3, "", "S 3"},
      {"a failing encoder", "PATH=bin:$PATH ", "TAVIMOR_TRACE=t.trace TAVIMOR_VIDEO=v.mp4", 2,
       "tavimor: the video was not made, nothing written to v.mp4: the encoder failed: libx264: "
       "no luck today",
       "S 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir.path() / "t.trace");
    const int status = run_shell(
        "cd '" + dir.path().string() + "'; " + c.before +
        program("TAVIMOR_PRESENTER=headless TAVIMOR_TIME_LIMIT=1 " + c.settings) + " >out 2>err");
    EXPECT_EQ(status, c.status);
    if (!c.err.empty()) {
      EXPECT_EQ(last_line(read_file(dir / "err")), c.err + "\n");
    }
    if (!c.last_line.empty()) {
      EXPECT_EQ(last_line(read_file(dir / "t.trace")), c.last_line + "\n");
    }
  }
}

}  // namespace
