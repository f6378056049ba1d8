/*
 * Checks what a capture leaves on disk and what it hands on to the presenter it wraps. The capture
 * tests feed frames and audio blocks to a CapturePresenter around a Recorder, call finish, and
 * then read the PNG and WAV files back from a scratch directory; finish has to come first, because
 * worker threads write the frames. The WavFile tests drive the writer directly, up to its own data
 * limit and into a failing disk.
 */
#include "host/capture.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/frame_colors.h"
#include "host/wav_file.h"
#include "pc/machine.h"
#include "png_read.h"
#include "scratch.h"

namespace {

// The presenter behind the capture: what reached it.
class Recorder : public host::Presenter {
 public:
  void attach(pc::Machine&) override { ++attached; }
  void frame(const pc::Frame& f) override { frames.push_back(f.number); }
  void audio(const pc::AudioBlock& block) override { audio_bytes += block.data.size(); }
  void console(std::string_view text) override { console_text += text; }
  int finish(int status) override {
    finished = status;
    return status;
  }

  int attached = 0;
  std::vector<uint64_t> frames;
  size_t audio_bytes = 0;
  std::string console_text;
  // Starts at -1 so that a finish with status 0 can be told from no finish at all.
  int finished = -1;
};

// Opens a capture into the `capture` directory under the scratch directory, keeping every frame
// unless told otherwise. The error text is dropped, so a failed open shows only as a null
// presenter.
struct Capture {
  explicit Capture(const ScratchDir& dir, int64_t every = 1) {
    auto owned = std::make_unique<Recorder>();
    // Taken before the move, which leaves `owned` empty.
    shown = owned.get();
    std::string error;
    presenter = host::CapturePresenter::open(std::move(owned), dir / "capture", every, error);
  }
  // Borrowed: the presenter owns the recorder, so this must not be used once the presenter is
  // gone.
  Recorder* shown;
  std::unique_ptr<host::CapturePresenter> presenter;
};

uint32_t le32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  // Goes from the highest byte down, so the bytes 10 00 00 00 give 16. The cast keeps a byte of
  // 0x80 or more from being sign-extended where char is signed.
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
  return v;
}
uint16_t le16(const std::string& bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1])
                                                                     << 8);
}

TEST(CaptureTest, KeepsEveryNthFrameByItsNumberAndPassesEverythingOn) {
  ScratchDir dir;
  Capture capture(dir, 4);
  ASSERT_TRUE(capture.presenter);
  pc::Machine machine(*capture.presenter);
  capture.presenter->attach(machine);
  pc::Frame frame;
  frame.dac[3 * 7] = 63;  // index 7: red
  frame.pixels[5] = 7;
  // Starting at 3 tells numbers from counts: by number, 4 and 8 are kept, while counting every
  // fourth frame from the first would keep 3 and 7.
  for (uint64_t n = 3; n <= 9; ++n) {
    frame.number = n;
    capture.presenter->frame(frame);
  }
  capture.presenter->console("hello\n");
  capture.presenter->finish(5);

  EXPECT_EQ(capture.shown->attached, 1);
  EXPECT_EQ(capture.shown->frames, (std::vector<uint64_t>{3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(capture.shown->console_text, "hello\n");
  EXPECT_EQ(capture.shown->finished, 5);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "capture")) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no set order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"frame_000004.png", "frame_000008.png"}));
  const RgbImage image = read_png(dir / "capture/frame_000008.png");
  ASSERT_EQ(image.width, 320);
  EXPECT_EQ(image.at(5, 0)[0], 255);
  EXPECT_EQ(image.at(4, 0)[0], 0);
}

TEST(CaptureTest, FramesAreIndexedPicturesWithTheFramesDacAsPalette) {
  ScratchDir dir;
  Capture capture(dir);
  pc::Frame frame;
  // Gives all 256 entries different colours within the DAC's range of 0 to 63; entry 200, for
  // example, is 50, 13, 8. A wrong palette index therefore can't pass unseen.
  for (int k = 0; k < 256; ++k) {
    frame.dac[3 * k] = static_cast<uint8_t>(k >> 2);
    frame.dac[3 * k + 1] = static_cast<uint8_t>(63 - (k >> 2));
    frame.dac[3 * k + 2] = static_cast<uint8_t>(k & 0x3F);
  }
  for (size_t i = 0; i < frame.pixels.size(); ++i) {
    // As 7 is odd, any 256 neighbouring pixels of a row use every index once. Each row starts 193
    // further on than the last, modulo 256, so shifted rows show too.
    frame.pixels[i] = static_cast<uint8_t>(i * 7 + i / 320);
  }
  capture.presenter->frame(frame);
  // Frames are written on worker threads: all of them by the end.
  capture.presenter->finish(0);
  const std::string path = dir / "capture/frame_000000.png";

  png_image header{};
  header.version = PNG_IMAGE_VERSION;
  // Looks at the file's own format first, since read_png gives RGB whatever was stored. The header
  // struct must be zeroed and carry the version before this call.
  ASSERT_TRUE(png_image_begin_read_from_file(&header, path.c_str()));
  EXPECT_TRUE(header.format & PNG_FORMAT_FLAG_COLORMAP);
  EXPECT_EQ(header.colormap_entries, 256u);
  // The image is never read through this header, so it has to be released by hand.
  png_image_free(&header);

  const RgbImage image = read_png(path);
  ASSERT_EQ(image.width, 320);
  ASSERT_EQ(image.height, 200);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const uint8_t* dac = &frame.dac[3 * frame.pixels[static_cast<size_t>(y) * 320 + x]];
      const uint8_t* rgb = image.at(x, y);
      ASSERT_EQ(rgb[0], host::dac_to_8bit(dac[0])) << x << "," << y;
      ASSERT_EQ(rgb[1], host::dac_to_8bit(dac[1])) << x << "," << y;
      ASSERT_EQ(rgb[2], host::dac_to_8bit(dac[2])) << x << "," << y;
    }
  }
}

TEST(CaptureTest, TextFramesAreBlank) {
  ScratchDir dir;
  Capture capture(dir);
  pc::Frame frame;
  frame.text = true;
  // With white in every entry and every pixel set, a capture that ignored the text flag would come
  // out white instead of black.
  frame.dac.fill(63);
  frame.pixels.fill(1);
  capture.presenter->frame(frame);
  capture.presenter->finish(0);
  const RgbImage image = read_png(dir / "capture/frame_000000.png");
  ASSERT_EQ(image.height, 200);
  EXPECT_EQ(std::vector<uint8_t>(image.rgb.size(), 0), image.rgb);
}

TEST(CaptureTest, WavHoldsTheSamplesAtTheirVirtualTimesInTheFirstFormat) {
  ScratchDir dir;
  Capture capture(dir);
  constexpr uint32_t kRate = 22222;
  const std::vector<uint8_t> block(1000, 0x40);
  const std::vector<uint8_t> wide(400, 0x11);
  // Half a second at 22222 Hz puts this block at sample 11111; with the next one it fills 11111 to
  // 13110.
  pc::AudioBlock first{pc::kSecond / 2, kRate, 8, 1, block};
  // Starts 1000 samples later, give or take the rate's rounding: no gap.
  pc::AudioBlock next{first.start + pc::clock_edge_time(1001, kRate), kRate, 8, 1, block};
  // Another card's format: left out.
  pc::AudioBlock other{2 * pc::kSecond, 44100, 16, 2, wide};
  // After a second of silence.
  pc::AudioBlock late{3 * pc::kSecond, kRate, 8, 1, block};
  for (const auto& b : {first, next, other, late}) capture.presenter->audio(b);
  capture.presenter->finish(0);

  // The wrapped presenter gets all four blocks, 3400 bytes, including the one the WAV leaves out.
  EXPECT_EQ(capture.shown->audio_bytes, 3 * block.size() + wide.size());
  const std::string wav = read_file(dir / "capture/audio.wav");
  const uint32_t samples = 3 * kRate;  // sample 3 s in ends with the last block
  ASSERT_EQ(wav.size(), 44u + samples + block.size());
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(le32(wav, 4), wav.size() - 8);
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(le32(wav, 16), 16u);
  EXPECT_EQ(le16(wav, 20), 1);  // PCM
  EXPECT_EQ(le16(wav, 22), 1);
  EXPECT_EQ(le32(wav, 24), kRate);
  EXPECT_EQ(le32(wav, 28), kRate);
  EXPECT_EQ(le16(wav, 32), 1);
  EXPECT_EQ(le16(wav, 34), 8);
  EXPECT_EQ(wav.substr(36, 4), "data");
  EXPECT_EQ(le32(wav, 40), wav.size() - 44);
  const auto sample = [&wav](size_t n) { return static_cast<uint8_t>(wav[44 + n]); };
  // 0x80 is silence in unsigned 8-bit sound. The checks sit on both sides of each edge, so a shift
  // by one sample fails.
  EXPECT_EQ(sample(0), 0x80);
  EXPECT_EQ(sample(kRate / 2 - 1), 0x80);
  EXPECT_EQ(sample(kRate / 2), 0x40);
  EXPECT_EQ(sample(kRate / 2 + 1999), 0x40);
  EXPECT_EQ(sample(kRate / 2 + 2000), 0x80);
  EXPECT_EQ(sample(3 * kRate - 1), 0x80);
  EXPECT_EQ(sample(3 * kRate), 0x40);
}

TEST(CaptureTest, ADirectoryThatCannotBeMadeIsRefused) {
  ScratchDir dir;
  { std::ofstream(dir / "file") << "x"; }
  std::string error;
  // The parent is a regular file, so no directory can be made below it.
  EXPECT_FALSE(
      host::CapturePresenter::open(std::make_unique<Recorder>(), dir / "file/capture", 1, error));
  EXPECT_NE(error.find("cannot make the capture directory"), std::string::npos) << error;
}

TEST(CaptureTest, ADirectoryThatCannotBeWrittenIsRefused) {
  // It exists, so nothing needs making, but no file can be made in it.
  std::string error;
  EXPECT_FALSE(host::CapturePresenter::open(std::make_unique<Recorder>(), "/proc", 1, error));
  // Matches only the start of the message, as the system's reason follows it.
  EXPECT_EQ(error.rfind("cannot write in the capture directory /proc: ", 0), 0u) << error;
}

TEST(CaptureTest, AnEarlierCaptureIsRemovedAndNothingElse) {
  ScratchDir dir;
  std::filesystem::create_directories(dir / "capture");
  for (const char* name : {"frame_000001.png", "frame_000002.png.part", "audio.wav", "notes.txt"}) {
    std::ofstream(dir / ("capture/" + std::string(name))) << "earlier";
  }
  // Opening alone does the removal: nothing has been captured or finished when the directory is
  // listed.
  Capture capture(dir);
  ASSERT_TRUE(capture.presenter);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir / "capture")) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{"notes.txt"});
}

TEST(WavFileTest, TheDataStopAtTheLimitOnAWholeSampleFrame) {
  ScratchDir dir;
  // A sample frame is 4 bytes here, 16 bits for each of 2 channels. Two blocks bring 12 bytes, the
  // limit cuts them to 10, and whole frames leave 8.
  host::WavFile wav(dir / "a.wav", {22050, 16, 2}, 10);
  const std::vector<uint8_t> block(6, 0x11);
  wav.append(block);
  EXPECT_FALSE(wav.full());
  wav.append(block);
  EXPECT_TRUE(wav.full());
  // Reaching the limit is no failure: the file still counts as good and closes normally.
  EXPECT_TRUE(wav.good());
  EXPECT_EQ(wav.frames(), 2u);
  ASSERT_TRUE(wav.close());
  const std::string bytes = read_file(dir / "a.wav");
  EXPECT_EQ(bytes.size(), 44u + 8);
  EXPECT_EQ(le32(bytes, 40), 8u);
  EXPECT_EQ(le32(bytes, 4), 36u + 8);
}

// A file size limit fails the writes as a full disk does. The process's
// limit is put back after the test: the programs later tests start inherit it.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    // By default SIGXFSZ ends the process; ignored, it lets the write past the limit return an
    // error instead.
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    // Lowers just the soft limit. The hard one stays, so the destructor can raise the soft limit
    // again without privileges.
    const rlimit limit{bytes, saved_.rlim_max};
    set_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, old_handler_);
  }
  // A copy would put the limit and the handler back a second time, perhaps while the first object
  // still needs them changed.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool set() const { return set_; }

 private:
  rlimit saved_{};
  void (*old_handler_)(int) = SIG_DFL;
  bool set_ = false;
};

TEST(WavFileTest, OnAFullDiskTheHeaderCountsOnlyWhatWasWritten) {
  // Declared first and so destroyed last, which keeps the limit in force until the writer is gone.
  // The 20000 bytes appended below run well past it.
  const FileSizeLimit limit(5000);
  ASSERT_TRUE(limit.set());
  ScratchDir dir;
  host::WavFile wav(dir / "a.wav", {22050, 16, 2});
  const std::vector<uint8_t> block(1000, 0x22);
  for (int i = 0; i < 20; ++i) wav.append(block);
  EXPECT_FALSE(wav.good());
  EXPECT_FALSE(wav.close());
  const std::string bytes = read_file(dir / "a.wav");
  // Guards the reads below: the size field ends at byte 44, and a shorter file would make the
  // unsigned subtraction wrap.
  ASSERT_GE(bytes.size(), 44u);
  EXPECT_LE(bytes.size(), 5000u);
  // Even after a failed write the header must match the file's real length, cut to whole 4-byte
  // frames: at most 4956 bytes of data under this limit.
  EXPECT_EQ(le32(bytes, 40), bytes.size() - 44);
  EXPECT_EQ((bytes.size() - 44) % 4, 0u);
}

}  // namespace
