/*
 * Builds PCX files in memory and reads the PPM output of other programs, so that tests can set
 * known pixels against what the loader returns. A picture is put together from a header, a stream
 * that may come from Encode, and an optional palette, then written to disk. File errors and
 * malformed PPMs throw, which ends the test there instead of letting it compare wrong bytes.
 */
#include "pcx_files.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace pcx_test {

void Write_File(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

Bytes Read_File(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

PCXHeader Header(uint16_t X0, uint16_t Y0, uint16_t X1, uint16_t Y1, uint16_t BytesPerLine) {
  // Zeroing first leaves the fields not set below at 0 in the file.
  PCXHeader Header{};
  Header.Manufacturer = 10;
  Header.Version = 5;
  Header.Encoding = 1;
  Header.BitsPerPixel = 8;
  Header.XMin = X0;
  Header.YMin = Y0;
  Header.XMax = X1;
  Header.YMax = Y1;
  Header.ColourPlanes = 1;
  Header.BytesPerLine = BytesPerLine;
  Header.PaletteType = 1;
  return Header;
}

Bytes Pcx_File(const PCXHeader& Header, const Bytes& Data, const Bytes& Palette) {
  const size_t trailer = Palette.empty() ? 0 : 1 + Palette.size();
  Bytes file(sizeof Header + Data.size() + trailer);
  std::memcpy(file.data(), &Header, sizeof Header);
  auto at = std::copy(Data.begin(), Data.end(), file.begin() + sizeof Header);
  if (trailer > 0) {
    *at++ = 12;
    std::copy(Palette.begin(), Palette.end(), at);
  }
  return file;
}

Bytes Encode(const Bytes& Pixels) {
  Bytes out;
  for (size_t i = 0; i < Pixels.size();) {
    size_t run = 1;
    while (run < 63 && i + run < Pixels.size() && Pixels[i + run] == Pixels[i]) ++run;
    // The two top bits mark a run, so a lone 0xC8 must go out as C1 C8, while a lone 0x05 stays
    // one byte. The low six bits hold the count, hence the limit of 63: 64 fives become FF 05 05.
    if (run > 1 || Pixels[i] >= 0xC0) out.push_back(static_cast<uint8_t>(0xC0 | run));
    out.push_back(Pixels[i]);
    i += run;
  }
  return out;
}

Ppm Read_Ppm(const std::string& path) {
  const Bytes file = Read_File(path);
  size_t at = 0;
  // Header fields are separated by whitespace and may carry # comments.
  auto field = [&]() {
    while (at < file.size() && (std::isspace(file[at]) || file[at] == '#')) {
      if (file[at] == '#') {
        while (at < file.size() && file[at] != '\n') ++at;
      } else {
        ++at;
      }
    }
    std::string text;
    while (at < file.size() && !std::isspace(file[at])) text += static_cast<char>(file[at++]);
    return text;
  };
  if (field() != "P6") throw std::runtime_error(path + " is not a binary PPM");
  Ppm ppm;
  ppm.Width = std::stoi(field());
  ppm.Height = std::stoi(field());
  if (field() != "255") throw std::runtime_error(path + " does not have 8-bit samples");
  ++at;  // the single whitespace byte before the samples
  const size_t size = size_t{3} * ppm.Width * ppm.Height;
  // If the file stops right after 255, at is one past its end and the subtraction wraps to a huge
  // value, which is refused here too.
  if (file.size() - at != size) throw std::runtime_error(path + " has the wrong length");
  ppm.Rgb.assign(file.begin() + static_cast<std::ptrdiff_t>(at), file.end());
  return ppm;
}

}  // namespace pcx_test
