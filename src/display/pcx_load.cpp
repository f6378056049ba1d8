#include "display/pcx_load.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "services/data_file.h"
#include "services/pc_services.h"

namespace {

constexpr uint8_t PCX_RUN = 0xC0;
constexpr uint8_t PCX_RUN_LENGTH = 0x3F;
constexpr uint8_t PALETTE_MARKER = 12;
constexpr uint8_t PALETTE_VERSION = 5;
constexpr long PALETTE_SIZE = 768;
// Nothing the presentation shows comes near this; a header that asks for
// more is damaged, and refusing it keeps a bad file from taking the heap.
constexpr int64_t MAX_PICTURE_SIZE = 16 << 20;

// Null when the header describes a picture the program can show: 8 bits
// and one plane, rows exactly as wide as the window, not too big. Otherwise
// the reason.
//
// Departure: rows stored wider than the window were kept as stored, and
// every caller, reading the block as width * height bytes, showed the
// picture sheared; such a file is refused.
const char* Unfamiliar_Because(const PCXHeader& Header, int32_t Width, int32_t Height,
                               char (&Reason)[80]) {
  if (Header.BitsPerPixel != 8 || Header.ColourPlanes != 1) {
    std::snprintf(Reason, sizeof Reason, "%d bits per pixel in %d planes, not 8 in 1",
                  Header.BitsPerPixel, Header.ColourPlanes);
  } else if (Width <= 0 || Height <= 0) {
    std::snprintf(Reason, sizeof Reason, "an empty window, %d by %d", static_cast<int>(Width),
                  static_cast<int>(Height));
  } else if (Header.BytesPerLine != Width) {
    std::snprintf(Reason, sizeof Reason, "%d bytes per line for a width of %d", Header.BytesPerLine,
                  static_cast<int>(Width));
  } else if (int64_t{Width} * Height > MAX_PICTURE_SIZE) {
    std::snprintf(Reason, sizeof Reason, "%d by %d pixels, too big", static_cast<int>(Width),
                  static_cast<int>(Height));
  } else {
    return nullptr;
  }
  return Reason;
}

constexpr const char* WRONG_VERSION = "Wrong PCX file version, file %s\n";
constexpr const char* NO_PALETTE = "Could not find palette in PCX file %s\n";
constexpr const char* NO_MEMORY = "Malloc failed in palette loading, file %s\n";

uint8_t* Palette_Failure(FILE* File, const char* Message, const char* FileName) {
  Console_Printf(Message, FileName);
  std::fclose(File);
  return nullptr;
}

// A picture is read in blocks: a call into stdio for every byte costs more
// than the decoding itself.
struct PCX_Reader {
  FILE* File;
  size_t Length = 0;
  size_t Next = 0;
  uint8_t Buffer[16384];

  int operator()() {
    if (Next == Length) {
      Length = std::fread(Buffer, 1, sizeof Buffer, File);
      Next = 0;
      if (Length == 0) return EOF;
    }
    return Buffer[Next++];
  }
};

// One run-length packet, its bytes from Next_Byte (EOF at the end).
template <typename Byte_Source>
int Decode_Packet(Byte_Source&& Next_Byte, uint8_t** Write, int32_t* Remaining) {
  if (*Remaining <= 0) return 1;
  const int Byte = Next_Byte();
  if (Byte == EOF) return 1;
  if ((Byte & PCX_RUN) != PCX_RUN) {
    *(*Write)++ = static_cast<uint8_t>(Byte);
    --*Remaining;
    return 0;
  }
  const int Value = Next_Byte();
  if (Value == EOF) return 1;
  // The run is cut where the picture ends: one stream fills every row, and
  // nothing may go past the block.
  const int32_t Count = std::min(Byte & PCX_RUN_LENGTH, *Remaining);
  std::memset(*Write, Value, static_cast<size_t>(Count));
  *Write += Count;
  *Remaining -= Count;
  return 0;
}

}  // namespace

uint8_t* Load_PCX(const char* FileName, int32_t* xSize, int32_t* ySize) {
  FILE* File = Open_Data_File(FileName);
  if (File == nullptr) {
    Console_Printf("ERROR : Could not open file %s\n", FileName);
    Console_Printf("%s: %s\n", FileName, Data_File_Error());
    return nullptr;
  }
  PCXHeader Header{};
  const bool GotHeader = std::fread(&Header, sizeof Header, 1, File) == 1;
  const int32_t Width = int32_t{Header.XMax} - int32_t{Header.XMin} + 1;
  const int32_t Height = int32_t{Header.YMax} - int32_t{Header.YMin} + 1;
  char Reason[80];
  const char* Refusal =
      GotHeader ? Unfamiliar_Because(Header, Width, Height, Reason) : "the header is cut short";
  if (Refusal != nullptr) {
    std::fclose(File);
    // The message ends without a line end; the line that says which file
    // and why starts a line of its own.
    Console_Printf("ERROR : PCX file has un-familiar format (must be 8bit)");
    Console_Printf("\n%s: %s\n", FileName, Refusal);
    return nullptr;
  }
  *xSize = Width;
  *ySize = Height;

  int32_t Remaining = Width * Height;
  auto* Picture = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(Remaining)));
  if (Picture == nullptr) {
    std::fclose(File);
    return nullptr;
  }
  uint8_t* Write = Picture;
  PCX_Reader Reader{File, 0, 0, {}};
  while (Decode_Packet(Reader, &Write, &Remaining) == 0) {
  }
  // A file that ends early leaves the rest of the picture at colour 0 rather
  // than whatever the heap held.
  if (Remaining > 0) std::memset(Write, 0, static_cast<size_t>(Remaining));
  std::fclose(File);
  return Picture;
}

int Decode_Single_PCX(FILE* Stream, uint8_t** Write, int32_t* Remaining) {
  // Byte by byte, so that the stream stands just after the packet.
  return Decode_Packet([Stream] { return std::fgetc(Stream); }, Write, Remaining);
}

uint8_t* Load_PCX_Palette(const char* FileName) {
  FILE* File = Open_Data_File(FileName);
  if (File == nullptr) return nullptr;
  uint8_t Start[2];
  // A file too short to hold its version is also too short for a palette.
  if (std::fread(Start, 1, 2, File) != 2) return Palette_Failure(File, NO_PALETTE, FileName);
  if (Start[1] < PALETTE_VERSION) return Palette_Failure(File, WRONG_VERSION, FileName);
  if (std::fseek(File, -(PALETTE_SIZE + 1), SEEK_END) != 0 || std::fgetc(File) != PALETTE_MARKER) {
    return Palette_Failure(File, NO_PALETTE, FileName);
  }
  auto* Palette = static_cast<uint8_t*>(std::malloc(PALETTE_SIZE));
  if (Palette == nullptr) return Palette_Failure(File, NO_MEMORY, FileName);
  // Only a read error can cut the palette short here, since the marker sat
  // exactly 769 bytes before the end.
  if (std::fread(Palette, 1, PALETTE_SIZE, File) != PALETTE_SIZE) {
    std::free(Palette);
    return Palette_Failure(File, NO_PALETTE, FileName);
  }
  std::fclose(File);
  return Palette;
}
