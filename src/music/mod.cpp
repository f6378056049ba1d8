#include "music/mod.h"

#include <cstdlib>
#include <cstring>

#include "services/data_file.h"
#include "services/pc_services.h"

namespace {

constexpr long kTagOffset = 1080;
constexpr long kPatternOffset = 1084;
constexpr int kRows = 64;
constexpr int kMaxPatterns = 64;
constexpr int kMaxPositions = 128;

// Why the latest load refused its file, for the line that names the file.
const char* ModRefusal = "";

// A file that ends early reads as zeros from there on (every block is
// zero-filled before it is read into): its missing cells are empty and its
// missing sample bytes silent.
uint8_t Read_Byte(FILE* File) {
  const int c = std::fgetc(File);
  return c == EOF ? 0 : static_cast<uint8_t>(c);
}

uint16_t Read_Word(FILE* File) {
  const uint16_t high = Read_Byte(File);
  return static_cast<uint16_t>(high << 8 | Read_Byte(File));
}

uint8_t Find_Biggest_Byte(const uint8_t* Bytes, int Count) {
  uint8_t biggest = 0;
  for (int i = 0; i < Count; ++i) {
    if (Bytes[i] > biggest) biggest = Bytes[i];
  }
  return biggest;
}

int Recognise_Tag(const char* Tag) {
  if (Tag[0] == 'M' && Tag[1] == '.' && Tag[2] == 'K' && Tag[3] == Tag[1]) return 4;
  if (std::memcmp(Tag + 1, "CHN", 3) == 0 && (Tag[0] == '6' || Tag[0] == '8')) return Tag[0] - '0';
  return 0;
}

bool Load_Mod_Sample_Infos(Song* Song, FILE* File) {
  for (SampleInfo*& info : Song->SampleInfos) {
    info = static_cast<SampleInfo*>(std::calloc(1, sizeof(SampleInfo)));
    if (info == nullptr) return false;
    info->Name = static_cast<char*>(std::calloc(23, 1));
    if (info->Name == nullptr) return false;
    std::fread(info->Name, 1, 22, File);
    info->Length = Read_Word(File) * 2;
    // The low nibble is a signed 4-bit number: 8 to 15 stand for -8 to -1.
    info->FineTune = static_cast<int8_t>(((Read_Byte(File) & 0x0F) ^ 0x08) - 0x08);
    info->Volume = Read_Byte(File);
    info->RepeatStart = Read_Word(File) * 2;
    info->RepeatLength = Read_Word(File) * 2;
  }
  return true;
}

uint32_t Convert_Note_Format(uint32_t Cell) {
  const uint32_t b0 = Cell & 0xFF, b1 = Cell >> 8 & 0xFF, b2 = Cell >> 16 & 0xFF, b3 = Cell >> 24;
  const uint32_t sample = (b0 & 0xF0) | b2 >> 4;
  const uint32_t period = (b0 & 0x0F) << 8 | b1;
  return sample | period << 8 | (b2 & 0x0F) << 20 | b3 << 24;
}

bool Load_Pattern_Data(Song* Song, FILE* File) {
  const size_t cells = static_cast<size_t>(Song->NumChannels) * kRows;
  for (int p = 0; p < Song->NumPatterns; ++p) {
    Note* notes = static_cast<Note*>(std::calloc(cells, sizeof(Note)));
    if (notes == nullptr) return false;
    Song->Patterns[p].Notes = notes;
    uint8_t* bytes = reinterpret_cast<uint8_t*>(notes);
    std::fread(bytes, 1, cells * sizeof(Note), File);
    for (size_t i = 0; i < cells; ++i) {
      const uint8_t* b = bytes + i * 4;
      const uint32_t cell = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
      notes[i].NoteValue = Convert_Note_Format(cell);
    }
  }
  return true;
}

bool Load_Mod_Samples(Song* Song, FILE* File) {
  for (SampleInfo* info : Song->SampleInfos) {
    if (info->Length == 0) continue;
    const size_t length = static_cast<size_t>(info->Length);
    info->Data = static_cast<int8_t*>(std::calloc(length, 1));
    if (info->Data == nullptr) return false;
    std::fread(info->Data, 1, length, File);
  }
  return true;
}

}  // namespace

Song* Load_Mod_File(const char* FileName) {
  if (FileName == nullptr) return nullptr;
  FILE* file = Open_Data_File(FileName);
  if (file == nullptr) {
    Console_Printf("%s: %s\n", FileName, Data_File_Error());
    return nullptr;
  }
  Song* song = Load_Mod_Stream(file);
  std::fclose(file);
  if (song == nullptr) Console_Printf("%s: %s\n", FileName, ModRefusal);
  return song;
}

Song* Load_Mod_Stream(FILE* File) {
  char tag[5] = {};
  if (std::fseek(File, kTagOffset, SEEK_SET) == 0) std::fread(tag, 1, 4, File);
  const int channels = Recognise_Tag(tag);
  if (channels == 0) {
    // Departure: the tag's bytes went to the console raw, and a line end or
    // tab in it rewrote the line; they show as dots.
    for (char& c : tag) {
      if (c == '\n' || c == '\r' || c == '\t') c = '.';
    }
    Console_Printf("Not a recognised file ident (%s)\n", tag);
    ModRefusal = "not a 4, 6 or 8 channel MOD (no M.K., 6CHN or 8CHN at offset 1080)";
    return nullptr;
  }
  ModRefusal = "out of memory";
  Song* song = static_cast<Song*>(std::calloc(1, sizeof(Song)));
  if (song == nullptr) return nullptr;
  song->NumChannels = static_cast<uint8_t>(channels);
  Console_Printf("Song is %d channel mod\n", channels);

  std::fseek(File, 0, SEEK_SET);
  song->Name = static_cast<char*>(std::calloc(21, 1));
  if (song->Name != nullptr) std::fread(song->Name, 1, 20, File);
  if (song->Name == nullptr || !Load_Mod_Sample_Infos(song, File)) {
    Free_Mod_File(song);
    return nullptr;
  }

  // Positions past the order list do not exist, and a song of no positions
  // would walk out of it: the length is held to 1..128.
  const uint8_t length = Read_Byte(File);
  song->Length = length == 0 ? 1 : length > kMaxPositions ? kMaxPositions : length;
  Read_Byte(File);
  std::fread(song->Positions, 1, kMaxPositions, File);
  // The order list decides where the sample data start, so a pattern number
  // beyond the table cannot be dropped without misreading every sample:
  // such a file is refused.
  const uint8_t biggest = Find_Biggest_Byte(song->Positions, kMaxPositions);
  if (biggest >= kMaxPatterns) {
    Free_Mod_File(song);
    ModRefusal = "the order list names a pattern above 63";
    return nullptr;
  }
  song->NumPatterns = static_cast<uint8_t>(biggest + 1);

  std::fseek(File, kPatternOffset, SEEK_SET);
  if (!Load_Pattern_Data(song, File) || !Load_Mod_Samples(song, File)) {
    Free_Mod_File(song);
    return nullptr;
  }
  return song;
}

void Free_Mod_File(Song* Song) {
  if (Song == nullptr) return;
  for (SampleInfo* info : Song->SampleInfos) {
    if (info == nullptr) continue;
    std::free(info->Name);
    std::free(info->Data);
    std::free(info);
  }
  for (Pattern& pattern : Song->Patterns) std::free(pattern.Notes);
  std::free(Song->Name);
  std::free(Song);
}
