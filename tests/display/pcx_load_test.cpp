/*
 * Checks the PCX loader at three levels: one run-length packet, whole pictures, and the palette at
 * the end of the file. Many cases are rows of parameters, built in memory, written to a scratch
 * directory and loaded from there. The console transcript is checked along with the returned
 * block, since a refusal shows as null and, in many cases, a message. Each fixture test has its
 * own machine and directory, so a transcript holds only that test's output.
 */
#include "display/pcx_load.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>

#include "host/scratch.h"
#include "pc/machine.h"
#include "pcx_files.h"
#include "services/pc_services.h"

namespace {

using pcx_test::Bytes;
using pcx_test::Header;
using pcx_test::Pcx_File;

constexpr char kUnfamiliar[] = "ERROR : PCX file has un-familiar format (must be 8bit)";

struct Freer {
  void operator()(uint8_t* block) const { std::free(block); }
};
using Block = std::unique_ptr<uint8_t, Freer>;

// The step of 7 is odd, so the values repeat only after 256 bytes and a palette read a few bytes
// off would not match.
Bytes Test_Palette() {
  Bytes palette(768);
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i * 7 + 1);
  return palette;
}

class PcxLoadTest : public ::testing::Test {
 protected:
  std::string Write(const Bytes& file) {
    const std::string path = (dir / "picture.pcx");
    pcx_test::Write_File(path, file);
    return path;
  }
  std::string Transcript() { return machine.console().transcript(); }

  pc::Machine machine;
  ScratchDir dir;
  // No picture has a negative size, so -7 still here after a refusal shows that the outputs were
  // not touched.
  int32_t xSize = -7;
  int32_t ySize = -7;
};

// One packet at a time, from a temporary file.
struct PacketCase {
  const char* name;
  Bytes stream;
  // Pixels the picture still has room for; zero or less must read nothing.
  int32_t remaining;
  int result;
  Bytes written;
  // File position afterwards, which shows whether the packet took bytes belonging to the next one.
  long consumed;
  friend void PrintTo(const PacketCase& c, std::ostream* os) { *os << c.name; }
};

class DecodeSinglePcxTest : public ::testing::TestWithParam<PacketCase> {};

TEST_P(DecodeSinglePcxTest, DecodesOnePacket) {
  const PacketCase& c = GetParam();
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  if (!c.stream.empty()) std::fwrite(c.stream.data(), 1, c.stream.size(), file);
  std::rewind(file);
  // The longest run is 63 bytes, so the byte just past the output is still inside the buffer and
  // can be checked for 0xEE.
  uint8_t out[70];
  std::memset(out, 0xEE, sizeof out);
  uint8_t* write = out;
  int32_t remaining = c.remaining;

  EXPECT_EQ(Decode_Single_PCX(file, &write, &remaining), c.result);
  EXPECT_EQ(Bytes(out, write), c.written);
  // The count must fall by the bytes written, not by the run's length: C5 09 with 2 left writes 9,
  // 9 and leaves 0, not -3.
  EXPECT_EQ(remaining, c.remaining - static_cast<int32_t>(c.written.size()));
  EXPECT_EQ(out[c.written.size()], 0xEE);
  EXPECT_EQ(std::ftell(file), c.consumed);
  std::fclose(file);
}

// Each stream but the ones that end early goes on with 0x55, a byte the
// packet must leave for the next.
INSTANTIATE_TEST_SUITE_P(
    Packets, DecodeSinglePcxTest,
    ::testing::Values(PacketCase{"Literal", {0x05, 0x55}, 10, 0, {0x05}, 1},
                      PacketCase{"LiteralBelowRunMarker", {0xBF, 0x55}, 10, 0, {0xBF}, 1},
                      PacketCase{"Run", {0xC3, 0x07, 0x55}, 10, 0, {7, 7, 7}, 2},
                      PacketCase{"LongestRun", {0xFF, 0x01, 0x55}, 70, 0, Bytes(63, 1), 2},
                      PacketCase{"RunOfOneCarriesHighByte", {0xC1, 0xC8, 0x55}, 10, 0, {0xC8}, 2},
                      PacketCase{"RunCutAtPictureEnd", {0xC5, 0x09, 0x55}, 2, 0, {9, 9}, 2},
                      PacketCase{"EmptyRunTakesItsValue", {0xC0, 0xC4, 0x55}, 10, 0, {}, 2},
                      PacketCase{"NothingLeftReadsNothing", {0x05, 0x55}, 0, 1, {}, 0},
                      PacketCase{"NegativeCountReadsNothing", {0x05, 0x55}, -3, 1, {}, 0},
                      PacketCase{"EndOfFile", {}, 10, 1, {}, 0},
                      PacketCase{"EndOfFileInsideRun", {0xC5}, 10, 1, {}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Whole files: the stream fills the picture with no regard for rows.
struct PictureCase {
  const char* name;
  PCXHeader header;
  Bytes data;
  int32_t width;
  int32_t height;
  Bytes picture;
  bool trailer = true;  // the palette follows the pixel data
  friend void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }
};

class LoadPcxPictureTest : public PcxLoadTest, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(LoadPcxPictureTest, DecodesTheWholePicture) {
  const PictureCase& c = GetParam();
  // Cases that end early go without the trailer, or its marker and palette bytes would be decoded
  // as the missing pixels.
  const std::string path = Write(Pcx_File(c.header, c.data, c.trailer ? Test_Palette() : Bytes{}));
  Block picture(Load_PCX(path.c_str(), &xSize, &ySize));
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(xSize, c.width);
  EXPECT_EQ(ySize, c.height);
  EXPECT_EQ(Bytes(picture.get(), picture.get() + c.picture.size()), c.picture);
  EXPECT_EQ(Transcript(), "");
}

// In RunCrossesRow three nines start at pixel 3, the last of the first row, and go on into pixels
// 4 and 5 of the second. In EmptyRunWritesNothing C0 takes C7 as its value, which must not then be
// read as the start of a run of seven. The window's bounds are inclusive: columns 10 to 13 are 4
// wide, rows 7 to 8 are 2 high.
INSTANTIATE_TEST_SUITE_P(
    Files, LoadPcxPictureTest,
    ::testing::Values(
        PictureCase{"RunCrossesRow",
                    Header(0, 0, 3, 1, 4),
                    {1, 2, 3, 0xC3, 9, 5, 6},
                    4,
                    2,
                    {1, 2, 3, 9, 9, 9, 5, 6}},
        PictureCase{"EmptyRunWritesNothing",
                    Header(0, 0, 3, 0, 4),
                    {0xC0, 0xC7, 1, 2, 0xC2, 3},
                    4,
                    1,
                    {1, 2, 3, 3}},
        PictureCase{"RunCutAtEnd", Header(0, 0, 1, 1, 2), {0xC9, 4}, 2, 2, {4, 4, 4, 4}},
        PictureCase{"FileEndsInsideData",
                    Header(0, 0, 3, 1, 4),
                    {1, 2, 3},
                    4,
                    2,
                    {1, 2, 3, 0, 0, 0, 0, 0},
                    false},
        PictureCase{
            "FileEndsInsideRun", Header(0, 0, 3, 0, 4), {7, 0xC5}, 4, 1, {7, 0, 0, 0}, false},
        PictureCase{"WindowAwayFromOrigin",
                    Header(10, 7, 13, 8, 4),
                    {0xC8, 3},
                    4,
                    2,
                    {3, 3, 3, 3, 3, 3, 3, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PcxLoadTest, FileEndingEarlyIsReturnedWithTheRestZeroed) {
  // A file holding only its header. The heap is likely to hand the block
  // out again with the bytes left here, so zeroing is seen to be done.
  uint8_t* volatile junk = static_cast<uint8_t*>(std::malloc(1000));
  // The volatile pointer keeps these writes from being optimised away before the free.
  std::memset(junk, 0xAB, 1000);
  std::free(junk);
  // A window of 25 by 40 needs 1000 bytes, the size just freed.
  const std::string path = Write(Pcx_File(Header(0, 0, 24, 39, 25), {}));
  Block picture(Load_PCX(path.c_str(), &xSize, &ySize));
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(Bytes(picture.get(), picture.get() + 1000), Bytes(1000, 0));
}

TEST_F(PcxLoadTest, LargestAcceptedPictureIsSixteenMiB) {
  // 4096 by 4096 is 16777216 bytes, exactly the limit; the one run fills three pixels and the rest
  // must be zero.
  const std::string path = Write(Pcx_File(Header(0, 0, 4095, 4095, 4096), {0xC3, 8}));
  Block picture(Load_PCX(path.c_str(), &xSize, &ySize));
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(xSize, 4096);
  EXPECT_EQ(ySize, 4096);
  EXPECT_EQ(Bytes(picture.get(), picture.get() + 4), (Bytes{8, 8, 8, 0}));
  EXPECT_EQ(picture.get()[4096 * 4096 - 1], 0);
}

// Headers the loader will not decode: all refused alike, sizes untouched.
struct RefusedCase {
  const char* name;
  Bytes file;
  friend void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }
};

PCXHeader With(PCXHeader header, uint8_t bits, uint8_t planes) {
  header.BitsPerPixel = bits;
  header.ColourPlanes = planes;
  return header;
}

Bytes Truncated(Bytes file, size_t size) {
  file.resize(size);
  return file;
}

class LoadPcxRefusalTest : public PcxLoadTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(LoadPcxRefusalTest, RefusesWithUnfamiliarFormat) {
  const std::string path = Write(GetParam().file);
  EXPECT_EQ(Load_PCX(path.c_str(), &xSize, &ySize), nullptr);
  EXPECT_EQ(xSize, -7);
  EXPECT_EQ(ySize, -7);
  // The message as it always was, then a line that names the file and why.
  const std::string transcript = Transcript();
  ASSERT_EQ(transcript.rfind(kUnfamiliar, 0), 0u) << transcript;
  // sizeof counts the closing NUL, which is not in the transcript.
  const std::string added = transcript.substr(sizeof kUnfamiliar - 1);
  EXPECT_EQ(added.rfind("\n" + path + ": ", 0), 0u) << added;
  // Newline, colon, space and final newline make 4 characters around the path, so anything more is
  // the reason.
  EXPECT_GT(added.size(), path.size() + 4) << "no reason given";
  EXPECT_EQ(added.find('\n', 1), added.size() - 1) << "more than one line added";
}

// Widths are XMax - XMin + 1, so 5 to 4 gives 0 and 9 to 4 gives -4. OverSixteenMiB is one column
// past the accepted 4096 by 4096. FullestHeader comes to 65535 times 65536, or 4294901760, which
// would turn into -65536 in 32 signed bits and slip under a plain upper limit. ShortHeader lacks
// just the last byte of the 128.
INSTANTIATE_TEST_SUITE_P(
    Headers, LoadPcxRefusalTest,
    ::testing::Values(
        RefusedCase{"FourBits", Pcx_File(With(Header(0, 0, 3, 1, 2), 4, 1), {0xC4, 0x11})},
        RefusedCase{"ThreePlanes", Pcx_File(With(Header(0, 0, 3, 1, 4), 8, 3), {0xD8, 1})},
        RefusedCase{"ZeroWidth", Pcx_File(Header(5, 0, 4, 1, 2), {1, 2})},
        RefusedCase{"NegativeWidth", Pcx_File(Header(9, 0, 4, 1, 2), {1, 2})},
        RefusedCase{"NegativeHeight", Pcx_File(Header(0, 3, 1, 0, 2), {1, 2})},
        RefusedCase{"ZeroBytesPerLine", Pcx_File(Header(0, 0, 1, 1, 0), {1, 2})},
        RefusedCase{"RowShorterThanWidth", Pcx_File(Header(0, 0, 7, 1, 6), {0xCC, 1})},
        RefusedCase{"RowLongerThanWidth",
                    Pcx_File(Header(0, 0, 4, 1, 6), {1, 2, 3, 4, 5, 0x3E, 6, 7, 8, 9, 0xC2, 0x3F})},
        RefusedCase{"OverSixteenMiB", Pcx_File(Header(0, 0, 4096, 4095, 4097), {1})},
        RefusedCase{"FullestHeader", Pcx_File(Header(0, 0, 65534, 65535, 65535), {1})},
        RefusedCase{"ShortHeader", Truncated(Pcx_File(Header(0, 0, 1, 1, 2), {}), 127)},
        RefusedCase{"EmptyFile", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PcxLoadTest, MissingFileIsReportedByPictureLoaderOnly) {
  const std::string path = (dir / "absent.pcx");
  EXPECT_EQ(Load_PCX(path.c_str(), &xSize, &ySize), nullptr);
  EXPECT_EQ(xSize, -7);
  EXPECT_EQ(ySize, -7);
  const std::string reported =
      "ERROR : Could not open file " + path + "\n" + path + ": " + std::strerror(ENOENT) + "\n";
  EXPECT_EQ(Transcript(), reported);

  // The palette loader returns null without a message, so the transcript must stay as the picture
  // loader left it.
  EXPECT_EQ(Load_PCX_Palette(path.c_str()), nullptr);
  EXPECT_EQ(Transcript(), reported);
}

TEST_F(PcxLoadTest, AFifoIsRefusedLikeAMissingFile) {
  const std::string path = (dir / "disk.pcx");
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  // If an open does block, SIGALRM ends the test program after ten seconds rather than leaving it
  // hanging.
  alarm(10);  // opening it for reading blocked for ever
  EXPECT_EQ(Load_PCX(path.c_str(), &xSize, &ySize), nullptr);
  EXPECT_EQ(Load_PCX_Palette(path.c_str()), nullptr);
  alarm(0);
  EXPECT_EQ(Transcript(),
            "ERROR : Could not open file " + path + "\n" + path + ": not a regular file\n");
}

TEST_F(PcxLoadTest, PaletteIsTheTrailerWhateverThePixels) {
  // Damaged pixel data and a version byte that reads as negative if signed.
  PCXHeader header = Header(0, 0, 319, 199, 320);
  // 0x85 is 133 unsigned but -123 signed, which would fall below the accepted version 5 and be
  // refused like 3 or 0.
  header.Version = 0x85;
  // The header promises 64000 pixels but the data is a run marker alone, so the palette has to be
  // found from the end of the file.
  const std::string path = Write(Pcx_File(header, {0xC0}, Test_Palette()));
  Block palette(Load_PCX_Palette(path.c_str()));
  ASSERT_NE(palette, nullptr);
  EXPECT_EQ(Bytes(palette.get(), palette.get() + 768), Test_Palette());
  EXPECT_EQ(Transcript(), "");
}

struct PaletteRefusal {
  const char* name;
  Bytes file;
  const char* message;
  friend void PrintTo(const PaletteRefusal& c, std::ostream* os) { *os << c.name; }
};

PCXHeader Version(uint8_t version) {
  PCXHeader header = Header(0, 0, 1, 1, 2);
  header.Version = version;
  return header;
}

Bytes With_Marker(Bytes file, uint8_t marker) {
  // The trailer is 769 bytes, a marker and 768 of palette: in a file of 128 + 4 + 769 = 901 bytes
  // the marker is at 132. A file shorter than the trailer would make the index wrap.
  file[file.size() - 769] = marker;
  return file;
}

class LoadPcxPaletteRefusalTest : public PcxLoadTest,
                                  public ::testing::WithParamInterface<PaletteRefusal> {};

TEST_P(LoadPcxPaletteRefusalTest, RefusesWithMessage) {
  const std::string path = Write(GetParam().file);
  EXPECT_EQ(Load_PCX_Palette(path.c_str()), nullptr);
  EXPECT_EQ(Transcript(), GetParam().message + path + "\n");
}

// The version is byte 1, so the one-byte file has none to check and gets the palette message
// instead. ShorterThanTrailer does hold a 12, but its 5 bytes cannot contain a trailer of 769.
INSTANTIATE_TEST_SUITE_P(
    Files, LoadPcxPaletteRefusalTest,
    ::testing::Values(
        PaletteRefusal{"VersionThree", Pcx_File(Version(3), {1, 2, 3, 4}, Test_Palette()),
                       "Wrong PCX file version, file "},
        PaletteRefusal{"VersionZero", Pcx_File(Version(0), {1, 2, 3, 4}, Test_Palette()),
                       "Wrong PCX file version, file "},
        PaletteRefusal{"MarkerMissing",
                       With_Marker(Pcx_File(Version(5), {1, 2, 3, 4}, Test_Palette()), 11),
                       "Could not find palette in PCX file "},
        PaletteRefusal{"NoTrailer", Pcx_File(Version(5), {1, 2, 3, 4}),
                       "Could not find palette in PCX file "},
        PaletteRefusal{"ShorterThanTrailer", Bytes{10, 5, 12, 0, 0},
                       "Could not find palette in PCX file "},
        PaletteRefusal{"TooShortForVersion", Bytes{10}, "Could not find palette in PCX file "}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
