// Pictures written by ImageMagick and netpbm, decoded by our loader and by
// pcxtoppm: every pixel of the window must come out the same colour.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>

#include "display/pcx_load.h"
#include "host/scratch.h"
#include "pc/machine.h"
#include "pcx_files.h"
#include "services/pc_services.h"

namespace {

using pcx_test::Bytes;

struct Freer {
  void operator()(uint8_t* block) const { std::free(block); }
};
using Block = std::unique_ptr<uint8_t, Freer>;

// A picture with many colours and few runs; the seed makes it the same on
// every run.
std::string Plasma(int width, int height) {
  return "convert -seed 7 -size " + std::to_string(width) + "x" + std::to_string(height) +
         " plasma:fractal -colors 256";
}

class PcxPeerTest : public ::testing::Test {
 protected:
  // Runs a shell command with {out} standing for a new file of that name.
  std::string Make(const std::string& name, std::string command) {
    const std::string path = (dir / name);
    const auto at = command.find("{out}");
    command.replace(at, 5, "'" + path + "'");
    EXPECT_EQ(run_shell(command), 0) << command;
    return path;
  }

  pcx_test::Ppm Pcxtoppm(const std::string& path) {
    const std::string ppm = path + ".ppm";
    EXPECT_EQ(run_shell("pcxtoppm '" + path + "' > '" + ppm + "'"), 0) << path;
    return pcx_test::Read_Ppm(ppm);
  }

  // Decodes the picture and checks it, through the palette of
  // palette_file, against what pcxtoppm makes of it.
  void Expect_Same_As_Pcxtoppm(const std::string& path, const std::string& palette_file) {
    int32_t width = 0, height = 0;
    Block picture(Load_PCX(path.c_str(), &width, &height));
    Block palette(Load_PCX_Palette(palette_file.c_str()));
    ASSERT_NE(picture, nullptr);
    ASSERT_NE(palette, nullptr);
    const pcx_test::Ppm peer = Pcxtoppm(path);
    ASSERT_EQ(width, peer.Width);
    ASSERT_EQ(height, peer.Height);

    PCXHeader header;
    const Bytes file = pcx_test::Read_File(path);
    std::memcpy(&header, file.data(), sizeof header);
    Bytes ours;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const uint8_t* colour = &palette.get()[3 * picture.get()[y * header.BytesPerLine + x]];
        ours.insert(ours.end(), colour, colour + 3);
      }
    }
    const auto difference = std::mismatch(ours.begin(), ours.end(), peer.Rgb.begin()).first;
    EXPECT_TRUE(difference == ours.end())
        << "first different pixel " << (difference - ours.begin()) / 3;
    EXPECT_EQ(machine.console().transcript(), "");
  }

  pc::Machine machine;
  ScratchDir dir;
};

struct PeerPicture {
  const char* name;
  std::string command;
  friend void PrintTo(const PeerPicture& c, std::ostream* os) { *os << c.name; }
};

class PcxPeerPictureTest : public PcxPeerTest, public ::testing::WithParamInterface<PeerPicture> {};

TEST_P(PcxPeerPictureTest, DecodesAsPcxtoppmDoes) {
  const std::string path = Make("picture.pcx", GetParam().command);
  Expect_Same_As_Pcxtoppm(path, path);
}

INSTANTIATE_TEST_SUITE_P(
    Writers, PcxPeerPictureTest,
    ::testing::Values(
        PeerPicture{"ImageMagickScreen", Plasma(320, 200) + " {out}"},
        PeerPicture{"ImageMagickOddWidth", Plasma(37, 23) + " {out}"},
        PeerPicture{"ImageMagickLongRuns",
                    "convert -size 203x50 xc:navy -fill yellow -draw 'rectangle 20,10 150,40' "
                    "-type Palette {out}"},
        PeerPicture{"PpmtopcxOddWidth", Plasma(37, 23) + " ppm:- | ppmtopcx -quiet -8bit > {out}"},
        PeerPicture{"PpmtopcxWindowOrigin",
                    Plasma(320, 9) + " ppm:- | ppmtopcx -quiet -8bit -xpos 10 -ypos 3 > {out}"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PcxPeerTest, WindowOriginOnlySetsTheReportedSize) {
  const std::string path =
      Make("moved.pcx", Plasma(320, 9) + " ppm:- | ppmtopcx -quiet -8bit -xpos 10 -ypos 3 > {out}");
  const Bytes file = pcx_test::Read_File(path);
  ASSERT_EQ(file[4] | file[5] << 8, 10);   // X minimum
  ASSERT_EQ(file[8] | file[9] << 8, 329);  // X maximum
  int32_t width = 0, height = 0;
  Block picture(Load_PCX(path.c_str(), &width, &height));
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(width, 320);
  EXPECT_EQ(height, 9);
}

TEST_F(PcxPeerTest, PaddedRowsAreRefusedThoughValid) {
  // Neither writer pads 8-bit rows, so this one is encoded here: width 321
  // in rows of 322 bytes. The peer reads it; the program's pictures must
  // have rows as wide as the window, and would show this one sheared.
  constexpr int kWidth = 321, kStride = 322, kHeight = 5;
  Bytes pixels;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) pixels.push_back(static_cast<uint8_t>(x / 3 + y * 40));
    pixels.push_back(0xFD);
  }
  const std::string path = (dir / "padded.pcx");
  pcx_test::Write_File(path,
                       pcx_test::Pcx_File(pcx_test::Header(0, 0, kWidth - 1, kHeight - 1, kStride),
                                          pcx_test::Encode(pixels), Bytes(768)));
  EXPECT_EQ(Pcxtoppm(path).Width, kWidth);

  int32_t width = 0, height = 0;
  EXPECT_EQ(Load_PCX(path.c_str(), &width, &height), nullptr);
  EXPECT_EQ(machine.console().transcript(),
            "ERROR : PCX file has un-familiar format (must be 8bit)\n" + path +
                ": 322 bytes per line for a width of 321\n");
}

TEST_F(PcxPeerTest, VersionThreePictureDecodesButHasNoPalette) {
  const std::string five =
      Make("five.pcx", Plasma(41, 17) + " ppm:- | ppmtopcx -quiet -8bit > {out}");
  Bytes file = pcx_test::Read_File(five);
  ASSERT_EQ(file[1], 5);
  file[1] = 3;
  const std::string three = (dir / "three.pcx");
  pcx_test::Write_File(three, file);

  Expect_Same_As_Pcxtoppm(three, five);
  EXPECT_EQ(Load_PCX_Palette(three.c_str()), nullptr);
  EXPECT_EQ(machine.console().transcript(), "Wrong PCX file version, file " + three + "\n");
}

// Files that pcxtoppm reads but that are not 8-bit single-plane pictures.
struct OtherDepth {
  const char* name;
  std::string command;
  uint8_t bits;
  uint8_t planes;
  friend void PrintTo(const OtherDepth& c, std::ostream* os) { *os << c.name; }
};

class PcxPeerRefusalTest : public PcxPeerTest, public ::testing::WithParamInterface<OtherDepth> {};

TEST_P(PcxPeerRefusalTest, RefusesWithUnfamiliarFormat) {
  const OtherDepth& c = GetParam();
  const std::string path = Make("deep.pcx", c.command);
  const Bytes file = pcx_test::Read_File(path);
  ASSERT_GE(file.size(), 128u);
  ASSERT_EQ(file[3], c.bits);
  ASSERT_EQ(file[65], c.planes);
  ASSERT_GT(Pcxtoppm(path).Width, 0);

  int32_t width = -7, height = -7;
  EXPECT_EQ(Load_PCX(path.c_str(), &width, &height), nullptr);
  EXPECT_EQ(width, -7);
  EXPECT_EQ(height, -7);
  EXPECT_EQ(machine.console().transcript(),
            "ERROR : PCX file has un-familiar format (must be 8bit)\n" + path + ": " +
                std::to_string(c.bits) + " bits per pixel in " + std::to_string(c.planes) +
                " planes, not 8 in 1\n");
}

// Twelve colours: ppmtopcx writes four planes of one bit, or with -packed
// one plane of four bits.
const std::string kSixteen =
    "convert -seed 7 -size 40x8 plasma:fractal -colors 12 ppm:- | ppmtopcx";

INSTANTIATE_TEST_SUITE_P(
    Writers, PcxPeerRefusalTest,
    ::testing::Values(OtherDepth{"ImageMagickTrueColour",
                                 "convert -size 40x8 gradient:red-blue -type TrueColor {out}", 8,
                                 3},
                      OtherDepth{"PpmtopcxTrueColour",
                                 Plasma(40, 8) + " ppm:- | ppmtopcx -quiet -24bit > {out}", 8, 3},
                      OtherDepth{"PpmtopcxFourBitsPacked", kSixteen + " -packed > {out}", 4, 1},
                      OtherDepth{"PpmtopcxFourPlanes", kSixteen + " > {out}", 1, 4}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
