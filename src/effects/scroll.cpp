#include "effects/scroll.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "display/palette.h"
#include "display/pcx_load.h"
#include "display/pscrollw.h"
#include "services/pc_services.h"
#include "services/timer.h"

namespace {

constexpr int32_t NumberOfLines = 154;
constexpr uint32_t OFFSETS_PER_ROW = 80;
constexpr uint32_t PAGE_OFFSETS = OFFSETS_PER_ROW * NumberOfLines;  // 12320
constexpr uint32_t MASK_BUFFER = 16000;
constexpr uint32_t PAGE_B = 16000;
constexpr uint32_t PAGES_XOR = 0x30E0;  // 16000 ^ 3680: page B <-> page A
constexpr int32_t TOP_TURN = 120;
constexpr int32_t LAYER3_WIDTH = 80;
constexpr uint32_t PIC1_PIXELS = 320 * 400;
constexpr uint32_t PIC_PIXELS = 320 * 200;
constexpr uint8_t PLANE_BITS = 0x0F;
constexpr uint8_t PLANES_CHANGE = 0x80;

// Brings picture row Row into ring row Row_In_Ring with its mask.
void Load_Ring_Row(const uint8_t* pic, const uint8_t* pic_mask, uint32_t Layer_Buffer,
                   uint8_t* Layer_mask, int32_t Row, int32_t Row_In_Ring) {
  const uint32_t Offset = OFFSETS_PER_ROW * static_cast<uint32_t>(Row_In_Ring);
  Write_Screen(1, pic + 4 * OFFSETS_PER_ROW * static_cast<uint32_t>(Row),
               static_cast<uint16_t>(Layer_Buffer + Offset));
  std::memcpy(Layer_mask + Offset, pic_mask + OFFSETS_PER_ROW * static_cast<uint32_t>(Row),
              OFFSETS_PER_ROW);
}

// The front layer's groups From..From+Count-1, one latched copy each. Bit 7
// tracks plane changes in the picture's own order: until a band's first
// flagged group, a partly opaque group also copies its transparent pixels.
// They stay unmarked in screen_mask, so the layers behind still draw there.
void Top_Band_Groups(const uint8_t* Layer_mask, uint8_t* screen_mask, uint32_t From, uint32_t To,
                     uint32_t Count, uint32_t Dest_Screen, uint32_t Layer_Buffer) {
  for (uint32_t k = 0; k < Count; ++k) {
    const uint8_t m = Layer_mask[From + k];
    screen_mask[To + k] = m;
    if (m == 0) continue;
    if (m & PLANES_CHANGE) Set_Map_Mask(m);
    Latched_Copy(static_cast<uint16_t>(Layer_Buffer + From + k),
                 static_cast<uint16_t>(Dest_Screen + To + k));
  }
}

// A back layer's groups First..First+Count-1 under the map mask Current, one
// latched copy each; returns the map mask they leave.
uint8_t One_Layer_Groups(const uint8_t* Layer_mask, uint8_t* screen_mask, uint32_t First,
                         uint32_t Count, uint8_t Current, uint32_t Dest_Screen,
                         uint32_t Layer_Buffer) {
  for (uint32_t k = First; k < First + Count; ++k) {
    const uint8_t m = Layer_mask[k];
    if (m == 0) continue;
    const uint8_t old = screen_mask[k];
    screen_mask[k] = m | old;
    const uint8_t n = (m | old) ^ old;
    if (n == 0) continue;
    if (n != Current) {
      Set_Map_Mask(n);
      Current = n;
    }
    Latched_Copy(static_cast<uint16_t>(Layer_Buffer + k), static_cast<uint16_t>(Dest_Screen + k));
  }
  return Current;
}

// The movers copy a pass's groups in blocks, one between each map mask
// change and the next: the latched copies of a block go through the same
// map mask, in the same order, with nothing between them, so they are moved
// at once. The port writes are those of the copies one group at a time, so
// is the time they take. The groups are looked at sixteen at a time, and
// one by one only where the sixteen change the map mask. Each group's
// coverage depends on its own mask bytes alone, so it can be worked out for
// a whole pass.
constexpr uint32_t MOVE_GROUPS = 16;
static_assert(MOVE_GROUPS == 2 * sizeof(uint64_t));

// The sixteen mask bytes as two words, eight bytes in each.
constexpr uint64_t EACH_BYTE = 0x0101010101010101;
constexpr uint64_t HIGH_BITS = 0x80 * EACH_BYTE;
constexpr uint64_t LOW_BITS = 0x7F * EACH_BYTE;

uint64_t Word(const uint8_t* Bytes) {
  uint64_t w;
  std::memcpy(&w, Bytes, sizeof w);
  return w;
}

// The high bit of each byte of w that is not zero.
uint64_t Non_Zero(uint64_t w) {
  return (((w & LOW_BITS) + LOW_BITS) | w) & HIGH_BITS;
}

bool Any_Flagged(const uint8_t* Mask) {
  return (Word(Mask) | Word(Mask + 8)) & HIGH_BITS;
}

// Whether a group adds planes, and others than Current's.
bool Other_Planes(const uint8_t* New, uint8_t Current) {
  const uint64_t c = Current * EACH_BYTE;
  const uint64_t a = Word(New);
  const uint64_t b = Word(New + 8);
  return (Non_Zero(a) & Non_Zero(a ^ c)) | (Non_Zero(b) & Non_Zero(b ^ c));
}

void Move_Top_Band(const uint8_t* Layer_mask, uint8_t* screen_mask, uint32_t From, uint32_t To,
                   uint32_t Count, uint32_t Dest_Screen, uint32_t Layer_Buffer) {
  Set_Map_Mask(PLANE_BITS);
  const uint8_t* m = Layer_mask + From;
  uint32_t Block = 0;
  // A flagged group sets the map mask it is copied with: a block ends before it.
  const auto Change_At = [&](uint32_t k) {
    Latched_Copies(static_cast<uint16_t>(Layer_Buffer + From + Block),
                   static_cast<uint16_t>(Dest_Screen + To + Block), m + Block, k - Block);
    if (k < Count) Set_Map_Mask(m[k]);
    Block = k;
  };
  for (uint32_t k = 0; k < Count; k += MOVE_GROUPS) {
    const uint32_t End = std::min(k + MOVE_GROUPS, Count);
    if (End - k == MOVE_GROUPS && !Any_Flagged(m + k)) continue;
    for (uint32_t g = k; g < End; ++g) {
      if (m[g] & PLANES_CHANGE) Change_At(g);
    }
  }
  Change_At(Count);
  std::memcpy(screen_mask + To, m, Count);
}

void Top_Band_By_Group(const uint8_t* Layer_mask, uint8_t* screen_mask, uint32_t From, uint32_t To,
                       uint32_t Count, uint32_t Dest_Screen, uint32_t Layer_Buffer) {
  Set_Map_Mask(PLANE_BITS);
  Top_Band_Groups(Layer_mask, screen_mask, From, To, Count, Dest_Screen, Layer_Buffer);
}

// The front layer from ring row y on, then the ring's rows above it.
void Move_Top(const uint8_t* Layer_mask, uint8_t* screen_mask, int32_t y, uint32_t Dest_Screen,
              uint32_t Layer_Buffer, decltype(Move_Top_Band)* Band) {
  Set_Write_Mode(1);
  const uint32_t Top = OFFSETS_PER_ROW * static_cast<uint32_t>(y);
  const uint32_t Rest = PAGE_OFFSETS - Top;
  Band(Layer_mask, screen_mask, Top, 0, Rest, Dest_Screen, Layer_Buffer);
  if (y > 0) Band(Layer_mask, screen_mask, 0, Rest, Top, Dest_Screen, Layer_Buffer);
}

}  // namespace

uint8_t* Load_Scroll_PCX(const char* FileName, int32_t* xSize, int32_t* ySize) {
  uint8_t* Data = Load_PCX(FileName, xSize, ySize);
  if (Data == nullptr) return nullptr;
  return Generate_Mask(Data, *xSize, *ySize);
}

uint8_t* Generate_Mask(uint8_t* Picture, int32_t xSize, int32_t ySize) {
  const uint32_t n = static_cast<uint32_t>(xSize) * static_cast<uint32_t>(ySize);
  auto* Masked = static_cast<uint8_t*>(std::malloc(n + n / 4));
  if (Masked == nullptr) {
    // The picture is ours to release, whatever the outcome.
    std::free(Picture);
    return nullptr;
  }
  std::memcpy(Masked, Picture, n);
  uint8_t* Mask = Masked + n;
  uint8_t last = PLANE_BITS;
  for (uint32_t g = 0; g < n / 4; ++g) {
    uint8_t m = 0;
    for (uint32_t i = 0; i < 4; ++i) {
      if (Picture[4 * g + i] != 0) m |= static_cast<uint8_t>(1 << i);
    }
    if (m == 0 || m == last) {
      Mask[g] = m;
    } else {
      Mask[g] = m | PLANES_CHANGE;
      last = m;
    }
  }
  std::free(Picture);
  return Masked;
}

void Scroll_Layer_Up(int32_t* Layer1y, const uint8_t* pic, const uint8_t* pic_mask,
                     uint32_t Layer_Buffer, uint8_t* Layer_mask) {
  const int32_t y = *Layer1y;
  Load_Ring_Row(pic, pic_mask, Layer_Buffer, Layer_mask, y + NumberOfLines, y);
  *Layer1y = y + 1;
}

void Scroll_Layer_Down(int32_t* Layer1y, const uint8_t* pic, const uint8_t* pic_mask,
                       uint32_t Layer_Buffer, uint8_t* Layer_mask) {
  const int32_t y = *Layer1y - 1;
  *Layer1y = y;
  if (y < 0) {
    *Layer1y = 0;
    return;
  }
  Load_Ring_Row(pic, pic_mask, Layer_Buffer, Layer_mask, y, y);
}

void MoveTopLayer(const uint8_t* Layer_mask, uint8_t* screen_mask, int32_t y, uint32_t Dest_Screen,
                  uint32_t Layer_Buffer) {
  Move_Top(Layer_mask, screen_mask, y, Dest_Screen, Layer_Buffer, Move_Top_Band);
}

void MoveOneLayer(const uint8_t* Layer_mask, uint8_t* screen_mask, uint32_t Dest_Screen,
                  uint32_t Layer_Buffer) {
  Set_Write_Mode(1);
  Set_Map_Mask(PLANE_BITS);
  // The planes each group adds to the page.
  uint8_t New[PAGE_OFFSETS];
  for (size_t k = 0; k < PAGE_OFFSETS; ++k) New[k] = Layer_mask[k] & ~screen_mask[k];
  uint8_t Current = PLANE_BITS;
  uint32_t Block = 0;
  // A group that adds other planes sets them as the map mask it is copied
  // with: a block ends before it.
  const auto Change_At = [&](uint32_t k) {
    Latched_Copies(static_cast<uint16_t>(Layer_Buffer + Block),
                   static_cast<uint16_t>(Dest_Screen + Block), New + Block, k - Block);
    if (k < PAGE_OFFSETS) Set_Map_Mask(Current = New[k]);
    Block = k;
  };
  for (uint32_t k = 0; k < PAGE_OFFSETS; k += MOVE_GROUPS) {
    const uint32_t End = std::min(k + MOVE_GROUPS, PAGE_OFFSETS);
    if (End - k == MOVE_GROUPS && !Other_Planes(New + k, Current)) continue;
    for (uint32_t g = k; g < End; ++g) {
      if (New[g] != 0 && New[g] != Current) Change_At(g);
    }
  }
  Change_At(PAGE_OFFSETS);
  for (size_t k = 0; k < PAGE_OFFSETS; ++k) screen_mask[k] |= Layer_mask[k];
}

void MoveTopLayer_By_Group(const uint8_t* Layer_mask, uint8_t* screen_mask, int32_t y,
                           uint32_t Dest_Screen, uint32_t Layer_Buffer) {
  Move_Top(Layer_mask, screen_mask, y, Dest_Screen, Layer_Buffer, Top_Band_By_Group);
}

void MoveOneLayer_By_Group(const uint8_t* Layer_mask, uint8_t* screen_mask, uint32_t Dest_Screen,
                           uint32_t Layer_Buffer) {
  Set_Write_Mode(1);
  Set_Map_Mask(PLANE_BITS);
  One_Layer_Groups(Layer_mask, screen_mask, 0, PAGE_OFFSETS, PLANE_BITS, Dest_Screen, Layer_Buffer);
}

void Scroll_Section(uint8_t* pic1, uint8_t* pic2, uint8_t* pic3, uint8_t* Palette) {
  const uint32_t Layer1_Buffer = 16000 + PAGE_OFFSETS * 1;
  const uint32_t Layer2_Buffer = 16000 + PAGE_OFFSETS * 2;
  const uint32_t Layer3_Buffer = 16000 + PAGE_OFFSETS * 3;
  // Nobody checks the loads before this: without its pictures the section
  // ends the presentation as a key press would.
  uint8_t* screen_mask = static_cast<uint8_t*>(std::malloc(MASK_BUFFER));
  uint8_t* Layer1_mask = static_cast<uint8_t*>(std::malloc(MASK_BUFFER));
  if (pic1 == nullptr || pic2 == nullptr || pic3 == nullptr || Palette == nullptr ||
      screen_mask == nullptr || Layer1_mask == nullptr) {
    std::free(screen_mask);
    std::free(Layer1_mask);
    Into_Text_Mode();
    return;
  }

  Setup_Screen_ModeX();
  Set_Palette(Palette);
  Write_Screen(46, pic2 + 320 * NumberOfLines, 0);
  Write_Screen(NumberOfLines, pic1, Layer1_Buffer);
  Write_Screen(NumberOfLines, pic2, Layer2_Buffer);
  Write_Screen(NumberOfLines, pic3, Layer3_Buffer);
  const uint8_t* pic1_mask = pic1 + PIC1_PIXELS;
  const uint8_t* pic2_mask = pic2 + PIC_PIXELS;
  const uint8_t* pic3_mask = pic3 + PIC_PIXELS;
  std::memcpy(Layer1_mask, pic1_mask, MASK_BUFFER);

  uint32_t Dest_Screen = PAGE_B;
  int32_t Direction = 0;
  int32_t Layer1y = 0;
  int32_t Layer3x = 0;
  while (!BIOS_Key_Waiting()) {
    if (Direction == 0) {
      Scroll_Layer_Up(&Layer1y, pic1, pic1_mask, Layer1_Buffer, Layer1_mask);
      if (Layer1y >= TOP_TURN) Direction = -1;
    } else {
      Scroll_Layer_Down(&Layer1y, pic1, pic1_mask, Layer1_Buffer, Layer1_mask);
      if (Layer1y <= 0) Direction = 0;
    }
    MoveTopLayer(Layer1_mask, screen_mask, Layer1y, Dest_Screen, Layer1_Buffer);
    MoveOneLayer(pic2_mask, screen_mask, Dest_Screen, Layer2_Buffer);
    MoveOneLayer(pic3_mask + Layer3x, screen_mask, Dest_Screen, Layer3_Buffer + Layer3x);
    if (++Layer3x == LAYER3_WIDTH) Layer3x = 0;
    Set_Start_Offset(static_cast<uint16_t>(Dest_Screen));
    Dest_Screen ^= PAGES_XOR;
    Finished_Current_Frame();
  }
  Into_Text_Mode();
  // The presentation ends here; its buffers go back to the heap all the same.
  std::free(screen_mask);
  std::free(Layer1_mask);
}
