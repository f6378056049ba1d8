/*
 * Allocates and frees DOS memory through the DPMI calls, which return true on failure, as the
 * carry flag would. Sizes are in paragraphs of 16 bytes; a block is addressed by its segment and
 * freed by its selector.
 */
#include <gtest/gtest.h>

#include "pc/machine.h"
#include "services/pc_services.h"

namespace {

TEST(MemoryTest, AllocationsAreDisjointAndAddressable) {
  pc::Machine m;
  uint16_t seg1, sel1, seg2, sel2;
  ASSERT_FALSE(DPMI_Allocate_DOS_Memory(0x1000, &seg1, &sel1));
  ASSERT_FALSE(DPMI_Allocate_DOS_Memory(0x0100, &seg2, &sel2));
  EXPECT_NE(sel1, sel2);
  EXPECT_GE(seg2, seg1 + 0x1000);
  uint8_t* p = Real_To_Pointer(seg2);
  EXPECT_EQ(Linear_Address(p), uint32_t{seg2} << 4);
  EXPECT_EQ(Linear_Address(&seg1), 0u);  // not conventional memory
  // The last byte of the block: 0x0100 paragraphs are 0x1000 bytes.
  p[0x0FFF] = 0x5A;
  EXPECT_EQ(m.memory().bytes()[(uint32_t{seg2} << 4) + 0x0FFF], 0x5A);
}

TEST(MemoryTest, FreedBlockIsReused) {
  pc::Machine m;
  uint16_t seg1, sel1, seg2, sel2;
  ASSERT_FALSE(DPMI_Allocate_DOS_Memory(0x800, &seg1, &sel1));
  EXPECT_FALSE(DPMI_Free_DOS_Memory(sel1));
  EXPECT_TRUE(DPMI_Free_DOS_Memory(sel1));  // carry: not a block any more
  ASSERT_FALSE(DPMI_Allocate_DOS_Memory(0x800, &seg2, &sel2));
  EXPECT_EQ(seg2, seg1);
}

TEST(MemoryTest, TooLargeRequestFails) {
  pc::Machine m;
  uint16_t seg, sel;
  // 0xA000 paragraphs are 640 KB, the whole of conventional memory.
  EXPECT_TRUE(DPMI_Allocate_DOS_Memory(0xA000, &seg, &sel));
  EXPECT_TRUE(DPMI_Allocate_DOS_Memory(0, &seg, &sel));
}

TEST(MemoryTest, HookCanRefuseOrPlaceAnAllocation) {
  pc::Machine m;
  int calls = 0;
  // The hook's answer decides: 0 refuses, another segment places the block there, and nullopt
  // leaves the choice to the allocator.
  m.memory().set_allocation_hook([&](uint16_t) -> std::optional<uint16_t> {
    ++calls;
    if (calls == 1) return 0;
    if (calls == 2) return 0x2A3C;
    return std::nullopt;
  });
  uint16_t seg = 0, sel = 0;
  EXPECT_TRUE(DPMI_Allocate_DOS_Memory(0x1000, &seg, &sel));
  ASSERT_FALSE(DPMI_Allocate_DOS_Memory(0x1000, &seg, &sel));
  EXPECT_EQ(seg, 0x2A3C);
  ASSERT_FALSE(DPMI_Allocate_DOS_Memory(0x10, &seg, &sel));
  // Still the first free segment, so neither earlier call used up the allocator's own space.
  EXPECT_EQ(seg, pc::ConventionalMemory::kFirstFreeSegment);
}

TEST(MemoryTest, DpmiVersionGivesControllerBases) {
  pc::Machine m;
  uint8_t master = 0, slave = 0;
  DPMI_Get_Version(&master, &slave);
  EXPECT_EQ(master, 0x08);
  EXPECT_EQ(slave, 0x70);
}

}  // namespace
