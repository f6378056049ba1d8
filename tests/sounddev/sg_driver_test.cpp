/*
 * Checks the Sound Galaxy driver against the emulated codec's registers and the console text. The
 * constructor selects the card into slot 0; a test then calls configure(), prepares playback and,
 * in some cases, starts it with Go_Sound. Preparation sets the configuration byte, format and
 * block count and stores the start command, which Go_Sound later writes to the codec. The last
 * test replaces the codec with one that stays busy, to show that the waits are bounded.
 */
#include <gtest/gtest.h>

#include <string>

#include "pc/machine.h"
#include "sounddev/sound-sb.h"
#include "sounddev/sound-sg.h"
#include "sounddev/sound_layer_fixture.h"
#include "sounddev/sounddev.h"

namespace {

struct SgDriverTest : sound_test::SoundLayerTest {
  SgDriverTest() { Select_Soundcard("sg16", 0); }
  void configure(uint16_t irq, uint16_t channel, int32_t rate, uint16_t base = 0x530) {
    Setup_Hardware(0, BaseAddress, base);
    Setup_Hardware(0, IRQNumber, irq);
    Setup_Hardware(0, DMAChannel, channel);
    Setup_Hardware(0, BlockLength, 0x8000);
    Setup_Hardware(0, NumberOfBlocks, 2);
    // A rate of 0 leaves the stored rate alone, so a test can put in a value that Setup_Hardware
    // would have rounded to a listed one.
    if (rate) Setup_Hardware(0, SampleRate, rate);
    printed();
  }
  // The preparation leaves mode change on; the next one's first index
  // write without it makes the codec initialise and ignore what follows,
  // so a test that prepares again lets the card settle first.
  void settle() {
    // Writing 0 to the index port clears mode change, and the 30 ms lets the codec finish what
    // that sets off. The port is fixed, so this serves just a card at 0x530.
    outp(0x534, 0);
    const pc::Time end = m.now() + 30 * pc::kMillisecond;
    while (m.now() < end) Idle();
  }
};

TEST_F(SgDriverTest, PreparationWritesTheRateCodeAndTheBaseCount) {
  struct Case {
    int32_t rate;
    uint8_t format;
  };
  for (const Case c : {Case{22000, 0x47}, Case{8000, 0x40}, Case{16000, 0x42}, Case{32000, 0x46},
                       Case{44100, 0x4B}}) {
    SCOPED_TRACE(c.rate);
    settle();
    configure(10, 1, c.rate);
    ASSERT_EQ(Prepare_Play_Sound(0, DMAPlayback), NOERROR);
    // Bit 6 selects 16-bit samples and the low four bits the clock. The odd codes, 0x47 and 0x4B,
    // use the 16.9344 MHz crystal behind 22050 and 44100; 22000 has already been rounded to 22050.
    EXPECT_EQ(m.codec().reg(8), c.format);
    EXPECT_EQ(m.codec().reg(15), 0x00);
    // Register 14 is the high byte of the count and 15 the low one, making 0x8000.
    EXPECT_EQ(m.codec().reg(14), 0x80);
    EXPECT_EQ(Get_Device_Info(0)->DeviceInfoDMA->GoCommand, 0x0D);
  }
}

TEST_F(SgDriverTest, PreparationMessagesInOrder) {
  configure(10, 1, 22050);
  ASSERT_EQ(Prepare_Play_Sound(0, DMAPlayback), NOERROR);
  const std::string out = printed();
  const std::string tail =
      "Allocate_DMA_Block - DMA page = 2\nhellowaiting for synch 4\ncalibrate 1\nbc done\n";
  // 21 is the length of this first line. Just the start and the tail are compared, leaving the
  // allocation messages in between free to differ.
  EXPECT_EQ(out.substr(0, 21), "calling prepare play\n");
  ASSERT_GE(out.size(), tail.size());
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
}

TEST_F(SgDriverTest, ConfigurationByteFromLineAndChannel) {
  struct Case {
    uint16_t irq;
    uint16_t channel;
    uint8_t config;
    int line;
  };
  for (const Case c : {Case{7, 1, 0x0A, 7}, Case{10, 0, 0x19, 10}, Case{5, 3, 0x03, -1}}) {
    SCOPED_TRACE(c.irq);
    settle();
    configure(c.irq, c.channel, 22050);
    ASSERT_EQ(Prepare_Play_Sound(0, DMAPlayback), NOERROR);
    EXPECT_EQ(m.codec().config(), c.config);
    EXPECT_EQ(m.codec().irq_line(), c.line);
    EXPECT_EQ(DevByIRQ[c.irq], Get_Device_Info(0));
  }
}

TEST_F(SgDriverTest, RefusedPreparations) {
  configure(9, 1, 22050);
  EXPECT_EQ(Prepare_Play_Sound(0, DMAPlayback), ERROR);
  std::string out = printed();
  EXPECT_EQ(out.substr(out.size() - 34), "Allocate_DMA_Block - DMA page = 2\n");
  EXPECT_EQ(m.codec().config(), 0x12);  // set up before the line was refused
  configure(10, 1, 0);
  // Set directly because Setup_Hardware would turn a rate of 0 into the lowest listed one.
  Get_Device_Info(0)->DeviceInfoDMA->SampleRate = 0;
  EXPECT_EQ(Prepare_Play_Sound(0, DMAPlayback), ERROR);
  out = printed();
  EXPECT_EQ(out.substr(out.size() - 49), "helloSG_Prepare_Play : ERROR invalid sample rate\n");
  EXPECT_EQ(Prepare_Play_Sound(0, DACPlayback), ERROR);
  EXPECT_EQ(Prepare_Record_Sound(0, ADCRecording), ERROR);
  EXPECT_EQ(printed(),
            "calling prepare play\nSG_Prepare_Play - Invalid Playback Mode selected\n"
            "calling prepare record\nThis mode not supported on Sound Galaxy 16\n");
  Write_DAC(0, 0x1234, 0);  // an empty slot: nothing happens
  EXPECT_EQ(printed(), "");
}

TEST_F(SgDriverTest, GoCalibratesAndStarts) {
  configure(10, 1, 22050);
  ASSERT_EQ(Reset_Soundcard(0), NOERROR);
  ASSERT_EQ(Prepare_Play_Sound(0, DMAPlayback), NOERROR);
  printed();
  ASSERT_EQ(Go_Sound(0), NOERROR);
  EXPECT_EQ(printed(), "calling go\ncalibrate 2abc done, playing?\n");
  EXPECT_EQ(m.codec().reg(9), 0x0D);
  // The command is already in register 9, but data moves after calibration, which ends within the
  // 30 ms allowed below.
  EXPECT_FALSE(m.codec().transferring());  // still calibrating
  const pc::Time end = m.now() + 30 * pc::kMillisecond;
  while (m.now() < end) Idle();
  EXPECT_TRUE(m.codec().transferring());
}

// A codec that never leaves its initialisation.
class StuckCodec : public pc::PortDevice {
 public:
  explicit StuckCodec(pc::PortBus& bus) : mapping_(bus, 0x600, 8, *this) {}
  // Bit 7 of the index port marks a codec still initialising. It is set on every read here, so a
  // wait for it to clear can end just by giving up.
  uint8_t read_port(uint16_t) override { return 0x80; }
  void write_port(uint16_t, uint8_t) override {}

 private:
  pc::PortMapping mapping_;
};

TEST_F(SgDriverTest, WaitsForAStuckCodecEnd) {
  StuckCodec codec(m.ports());
  configure(10, 1, 22050, 0x600);
  EXPECT_EQ(Prepare_Play_Sound(0, DMAPlayback), ERROR);
  const std::string out = printed();
  // The 128 is the 0x80 just read from the codec. The text is searched for because allocation
  // messages come before it.
  EXPECT_NE(out.find("waiting for synch 128\nSG - ERROR codec at 600 still initialising, gave up "
                     "waiting\n"),
            std::string::npos);
  // Go_Sound does its own wait, so it reports the stuck codec again.
  EXPECT_EQ(Go_Sound(0), ERROR);
  EXPECT_EQ(printed(),
            "calling go\ncalibrate 2SG - ERROR codec at 600 still initialising, gave up waiting\n");
}

}  // namespace
