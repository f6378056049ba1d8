/*
 * Exercises how the sound layer places its DMA buffer in low memory, programs the DMA controller
 * for output and input, and hooks a sound card's interrupt line. The fixture gives each test its
 * own simulated PC with one card selected, after resetting the layer, whose buffer pointers are
 * globals that outlive a machine. A test sets the block count and length, may fix where
 * allocations land, calls the layer, then compares the printed text, SoundBuffer and the simulated
 * hardware's state.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pc/machine.h"
#include "sounddev/pic.h"
#include "sounddev/sound-sb.h"
#include "sounddev/sound_test_support.h"
#include "sounddev/sounddev.h"

namespace {

constexpr uint16_t k41920PastBoundary = 0x2A3C;  // linear 0x2A3C0 = 0x20000 + 41920

struct DmaBufferTest : ::testing::Test {
  pc::Machine m;
  SoundDevice* device = nullptr;

  DmaBufferTest() {
    Reset_Sound_Layer();
    Install_Soundcards();
    Select_Soundcard("sbpro", 0);
    device = Get_Device_Info(0);
  }
  // Call this last before the code under test: it also moves the mark printed() reads from, so
  // text from setup calls and earlier cases drops out.
  void blocks(int32_t count, int32_t length) {
    Setup_Hardware(0, NumberOfBlocks, count);
    Setup_Hardware(0, BlockLength, length);
    seen_ = m.console().transcript().size();
  }
  std::string printed() { return m.console().transcript().substr(seen_); }
  // Every allocation lands at the given segments in turn (0: refused).
  void land_at(std::vector<uint16_t> segments) {
    // The counter lives in the mutable lambda, so a further land_at() starts again at its own
    // first segment.
    m.memory().set_allocation_hook([segments = std::move(segments),
                                    n = size_t{0}](uint16_t) mutable -> std::optional<uint16_t> {
      return n < segments.size() ? std::optional<uint16_t>(segments[n++]) : std::nullopt;
    });
  }
  size_t seen_ = 0;
};

TEST_F(DmaBufferTest, TwoHalvesOfA64KBufferStartOnABoundary) {
  blocks(2, 0x8000);
  ASSERT_EQ(Allocate_DMA_Block(device), NOERROR);
  // Two blocks of 32768 fill 65536 bytes, and the controller's 16-bit address never carries into
  // the page register, so such a buffer must start on a multiple of 65536.
  EXPECT_EQ(Linear_Address(SoundBuffer[0]) % 65536, 0u);
  EXPECT_EQ(device->DeviceInfoDMA->DMABuffer, SoundBuffer[0]);
  EXPECT_EQ(printed().substr(0, 24), "num dma blocks = 2 32768");
}

TEST_F(DmaBufferTest, BlockPast41920GrowsOnceAndTheBufferMovesToTheBoundary) {
  land_at({k41920PastBoundary, k41920PastBoundary});
  blocks(2, 0x8000);
  ASSERT_EQ(Allocate_DMA_Block(device), NOERROR);
  EXPECT_EQ(printed(),
            "num dma blocks = 2 32768\n"
            "s65536 98304 32768   98304  98304 "
            "Mem pointer 0002A3C0, offset 41920\n"
            "Pointer \x9c 00030000\n"
            "Allocate_DMA_Block - DMA page = 3\n");
  // The boundary is 65536 - 41920 = 23616 bytes into the block, and 23616 + 65536 = 89152 still
  // fits in the 98304 bytes held.
  EXPECT_EQ(Linear_Address(SoundBuffer[0]), 0x2A3C0u + 23616u);
  // The first, smaller block must be given back when the request grows, so one remains.
  ASSERT_EQ(m.memory().blocks().size(), 1u);
  EXPECT_EQ(m.memory().blocks()[0].paragraphs, 98304 / 16);
}

TEST_F(DmaBufferTest, BlockOnABoundaryStillGrowsAndTheBufferStays) {
  // Three landings are needed because the request goes from 65536 to 98304 and then to 131072.
  land_at({0x2000, 0x2000, 0x2000});
  blocks(2, 0x8000);
  ASSERT_EQ(Allocate_DMA_Block(device), NOERROR);
  EXPECT_EQ(printed(),
            "num dma blocks = 2 32768\n"
            "s65536 98304 32768   98304  98304 s65536 131072 32768   131072  131072 "
            "Mem pointer 00020000, offset 0\n"
            "Pointer \x9c 00020000\n"
            "Allocate_DMA_Block - DMA page = 2\n");
}

TEST_F(DmaBufferTest, RefusedLayouts) {
  struct Case {
    int32_t count;
    int32_t length;
    const char* message;
  };
  // The length is judged before the total: 2 * 0x20000 is also over 64 KB, yet the power-of-two
  // message appears. A negative count gets the total's message.
  const Case cases[] = {
      {3, 0x8000, "Allocate_DMA_Block - ERROR dma blocks*length must be < 64kb"},
      {-1, 0x8000, "Allocate_DMA_Block - ERROR dma blocks*length must be < 64kb"},
      {2, 0x6000, "Allocate_DMA_Block - ERROR block length must be 2**n\n"},
      {2, 0, "Allocate_DMA_Block - ERROR block length must be 2**n\n"},
      {2, 0x20000, "Allocate_DMA_Block - ERROR block length must be 2**n\n"},
      {0, 0x8000, "Allocate_DMA_Block - ERROR number of dma blocks set to 0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    blocks(c.count, c.length);
    EXPECT_EQ(Allocate_DMA_Block(device), ERROR);
    const std::string out = printed();
    // Skips the first printed line, which echoes the count and length.
    EXPECT_EQ(out.substr(out.find('\n') + 1), c.message);
    EXPECT_EQ(SoundBuffer[0], nullptr);
  }
  EXPECT_TRUE(m.memory().blocks().empty());
  // A total of exactly 65536 is accepted, here as a single block.
  blocks(1, 65536);
  EXPECT_EQ(Allocate_DMA_Block(device), NOERROR);
}

TEST_F(DmaBufferTest, RefusedMemory) {
  land_at({0});
  blocks(2, 0x8000);
  EXPECT_EQ(Allocate_DMA_Block(device), ERROR);
  EXPECT_EQ(printed(),
            "num dma blocks = 2 32768\n"
            "Allocate_DMA_Block - ERROR low memory allocation error\n");
  // The first request succeeds and the larger one is refused, so the sizes are printed before the
  // failure.
  land_at({k41920PastBoundary, 0});
  blocks(2, 0x8000);
  EXPECT_EQ(Allocate_DMA_Block(device), ERROR);
  EXPECT_EQ(printed(), "num dma blocks = 2 32768\ns65536 98304 32768   98304  98304 ");
  EXPECT_TRUE(m.memory().blocks().empty());  // nothing is held
  EXPECT_EQ(SoundBuffer[0], nullptr);
}

TEST_F(DmaBufferTest, ASecondPreparationReusesTheBuffer) {
  blocks(1, 0x4000);
  ASSERT_EQ(Allocate_DMA_Block(device), NOERROR);
  uint8_t* first = SoundBuffer[0];
  blocks(2, 0x8000);
  ASSERT_EQ(Allocate_DMA_Block(device), NOERROR);
  // The exact match shows that reuse is decided before the layout line is printed.
  EXPECT_EQ(printed(), "DMA buffer already allocated, using that\n");
  EXPECT_EQ(SoundBuffer[0], first);
}

TEST_F(DmaBufferTest, ProgrammingChannel1WritesTheControllerInOrder) {
  // A 16 KB block at offset 41920 ends at 58304, short of 65536.
  land_at({k41920PastBoundary, k41920PastBoundary, k41920PastBoundary});
  Setup_Hardware(0, DMAChannel, 1);
  blocks(1, 0x4000);
  sound_test::PortSpy controller(m.ports(), 0x00, 16, m.dma());
  sound_test::PortSpy page(m.ports(), 0x83, 1, m.dma());
  ASSERT_EQ(Setup_DMA_Output(device), NOERROR);
  ASSERT_EQ(Linear_Address(SoundBuffer[0]), 0x2A3C0u);  // fits below the boundary: not moved
  std::vector<std::pair<uint16_t, uint8_t>> writes = controller.writes;
  // Each spy keeps its own list, so the page write is merged in just before the final unmask.
  writes.insert(writes.end() - 1, page.writes.begin(), page.writes.end());
  // Channel 1 is masked, the byte flip-flop cleared and mode 0x59 set (single, auto-initialize,
  // memory to device). Address 0xA3C0 and count 0x3FFF (16384 - 1) then go out low byte first.
  const std::vector<std::pair<uint16_t, uint8_t>> expected = {
      {0x0A, 0x05}, {0x0C, 0x00}, {0x0B, 0x59}, {0x02, 0xC0}, {0x02, 0xA3},
      {0x03, 0xFF}, {0x03, 0x3F}, {0x83, 0x02}, {0x0A, 0x01}};
  EXPECT_EQ(writes, expected);
  EXPECT_EQ(Read_DMA_Count(1), 0x3FFFu);
  EXPECT_FALSE(m.dma().masked(1));
  EXPECT_EQ(m.dma().linear_address(1), 0x2A3C0u);
}

TEST_F(DmaBufferTest, InputUsesTheWriteTransferAndA64KCountReadsFFFF) {
  Setup_Hardware(0, DMAChannel, 3);
  blocks(2, 0x8000);
  ASSERT_EQ(Setup_DMA_Input(device), NOERROR);
  // 0x57 differs from the output mode in its transfer bits, device to memory, and in naming
  // channel 3.
  EXPECT_EQ(m.dma().mode(3), 0x57);
  EXPECT_EQ(Read_DMA_Count(3), 0xFFFFu);
}

TEST_F(DmaBufferTest, SecondControllerChannelsAndUnknownLinesAreRefused) {
  struct Case {
    uint16_t channel;
    uint16_t irq;
    const char* message;
  };
  for (const Case c : {Case{5, 5, "DMA channel 5 not supported, use 0 to 3\n"},
                       Case{8, 5, "DMA channel 8 not supported, use 0 to 3\n"},
                       Case{1, 16, "Interrupt line 16 not supported, use 0 to 15\n"}}) {
    Setup_Hardware(0, DMAChannel, c.channel);
    Setup_Hardware(0, IRQNumber, c.irq);
    blocks(2, 0x8000);
    EXPECT_EQ(Setup_DMA_Output(device), ERROR);
    // The refusal is the only text, so it comes before any allocation starts.
    EXPECT_EQ(printed(), c.message);
    EXPECT_EQ(SoundBuffer[0], nullptr);
  }
}

void some_handler() {}

TEST_F(DmaBufferTest, SoundIsrSetsTheLinesVectorAndUnmasksOnlyItsBit) {
  struct Case {
    uint16_t line;
    uint8_t vector;
    uint8_t master_mask;
    uint8_t slave_mask;
  };
  for (const Case c : {Case{5, 0x0D, 0xDF, 0xFF}, Case{10, 0x72, 0xFF, 0xFB}}) {
    SCOPED_TRACE(c.line);
    outp(0x21, 0xFF);
    outp(0xA1, 0xFF);
    EXPECT_EQ(Set_Sound_ISR({Get_CS(), some_handler}, c.line), NOERROR);
    EXPECT_EQ(DOS_Get_Vector(c.vector).handler, some_handler);
    EXPECT_EQ(m.pic().mask(0), c.master_mask);
    EXPECT_EQ(m.pic().mask(1), c.slave_mask);
  }
  EXPECT_EQ(Get_PIC_Base_Interrupts(), 0x0870);
}

}  // namespace
