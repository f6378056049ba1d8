/*
 * Drives the Sound Blaster driver on the emulated machine and checks it from both sides: the bytes
 * reaching the DSP and the card's state, and the text and codes the program gets back. Most tests
 * call configure(), then the preparation, then Go_Sound where playback matters. The later tests
 * put a fake DSP on unused ports, or address ports with no card, to reach paths the emulated card
 * doesn't offer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/machine.h"
#include "sounddev/sound-sb.h"
#include "sounddev/sound_layer_fixture.h"
#include "sounddev/sound_test_support.h"
#include "sounddev/sounddev.h"

namespace {

struct SbDriverTest : sound_test::SoundLayerTest {
  // The music pump's settings on the Pro, up to the preparation.
  void configure(uint16_t base = 0x220, uint16_t irq = 5, int32_t rate = 22000) {
    // Results are ignored here, so a test must check for itself any setting it relies on. The base
    // address has to be set before the reset, which talks to the card through it.
    Select_Soundcard("sbpro", 0);
    Setup_Hardware(0, BaseAddress, base);
    Setup_Hardware(0, IRQNumber, irq);
    Setup_Hardware(0, DMAChannel, 1);
    Reset_Soundcard(0);
    Setup_Hardware(0, BlockLength, 0x8000);
    Setup_Hardware(0, NumberOfBlocks, 2);
    Setup_Hardware(0, SampleRate, rate);
    printed();
  }
};

std::vector<uint8_t> written_to(const sound_test::PortSpy& spy, uint16_t port) {
  std::vector<uint8_t> bytes;
  for (const auto& [p, v] : spy.writes) {
    if (p == port) bytes.push_back(v);
  }
  return bytes;
}

TEST_F(SbDriverTest, MusicPumpSettingsSendTheseDspBytes) {
  configure();
  // The spy goes in after configure(), so the reset's traffic isn't recorded, and it covers just
  // the DSP's write port.
  sound_test::PortSpy dsp(m.ports(), 0x22C, 1, m.sound_blaster());
  ASSERT_EQ(Prepare_Play_Sound(0, DMAPlayback), NOERROR);
  ASSERT_EQ(Go_Sound(0), NOERROR);
  // D1 turns the speaker on. 40 sets the time constant, D3 or 211, which is 256 minus the 45
  // microseconds of 22222 Hz. 14 starts 8-bit DMA output, its length sent low byte first as 7FFF,
  // one less than the block's 0x8000 bytes.
  EXPECT_EQ(written_to(dsp, 0x22C), (std::vector<uint8_t>{0xD1, 0x40, 0xD3, 0x14, 0xFF, 0x7F}));
  EXPECT_EQ(m.sound_blaster().time_constant(), 211);
  dsp.writes.clear();
  while (dsp.writes.size() < 3 && m.now() < 2 * pc::kSecond) Idle();  // to the end of block 0
  // The interrupt at the end of block 0, after about 1.5 seconds, restarts the transfer without
  // repeating the rate or the speaker command.
  EXPECT_EQ(written_to(dsp, 0x22C), (std::vector<uint8_t>{0x14, 0xFF, 0x7F}));
  EXPECT_TRUE(m.sound_blaster().transferring());
  // Nothing left in service means the handler acknowledged the interrupt; otherwise this line and
  // lower priorities would stay blocked.
  EXPECT_EQ(m.pic().in_service(0), 0);
}

TEST_F(SbDriverTest, ResetReportsWhetherACardAnswers) {
  Select_Soundcard("sbpro", 0);
  struct Case {
    uint16_t base;
    Error result;
    const char* printed;
  };
  for (const Case c :
       {Case{0x220, NOERROR, "SB reset\n"},
        Case{0x240, ERROR, "SB reset\nERROR - SB reset timed out (2), wrong IO port? \n"}}) {
    Setup_Hardware(0, BaseAddress, c.base);
    printed();
    EXPECT_EQ(Reset_Soundcard(0), c.result);
    EXPECT_EQ(printed(), c.printed);
  }
  // A zeroed device has no settings records, so the driver must refuse it before looking for a
  // port.
  SoundDevice bare{};
  EXPECT_EQ(SB_Reset(&bare), ERROR);
  EXPECT_EQ(printed(), "SB reset\nFATAL ERROR - SB reset cannot find the base address of sb\n");
  EXPECT_EQ(SB_Prepare_Play(&bare, DMAPlayback), ERROR);
  EXPECT_EQ(SB_Go(&bare), ERROR);
  EXPECT_EQ(printed(), "");
}

TEST_F(SbDriverTest, RateAboveTheRangeFailsAfterTheSpeakerIsOn) {
  configure(0x220, 5, 23000);
  // Setup accepts 23000 and rounds it to 23255; the preparation is what rejects it, before a
  // buffer exists.
  EXPECT_EQ(Get_Device_Info(0)->DeviceInfoDMA->SampleRate, 23255);
  EXPECT_EQ(Prepare_Play_Sound(0, DMAPlayback), ERROR);
  EXPECT_EQ(printed(), "calling prepare play\n");
  EXPECT_TRUE(m.sound_blaster().speaker_on());
  EXPECT_EQ(SoundBuffer[0], nullptr);
}

TEST_F(SbDriverTest, UnsupportedLineFailsAfterTheBufferIsSetUp) {
  configure(0x220, 9);
  EXPECT_EQ(Prepare_Play_Sound(0, DMAPlayback), ERROR);
  const std::string out = printed();
  const std::string last = "Allocate_DMA_Block - DMA page = 2\n";
  ASSERT_GE(out.size(), last.size());
  EXPECT_EQ(out.substr(out.size() - last.size()), last);  // nothing of its own after it
  EXPECT_NE(SoundBuffer[0], nullptr);
  EXPECT_EQ(DevByIRQ[9], nullptr);
}

TEST_F(SbDriverTest, InvalidModesAreReported) {
  configure();
  EXPECT_EQ(SB_Prepare_Play(Get_Device_Info(0), static_cast<PlayMode>(2)), ERROR);
  EXPECT_EQ(SB_Prepare_Rec(Get_Device_Info(0), static_cast<RecMode>(2)), ERROR);
  EXPECT_EQ(printed(),
            "SB_Prepare_Play - Invalid Playback Mode selected\n"
            "SB_Prepare_Rec - Invalid Recording Mode selected\n");
  EXPECT_EQ(SB_Init(Get_Device_Info(0), DMAChannel, 0), ERROR);
  EXPECT_EQ(printed(), "SB_Init - not too sure what this should do !!!!\n");
}

TEST_F(SbDriverTest, DirectDacTurnsSignedSamplesIntoBytes) {
  configure();
  ASSERT_EQ(Prepare_Play_Sound(0, DACPlayback), NOERROR);
  EXPECT_EQ(DACBaseAddress, 0x220);
  // The byte is the sample's high byte plus 0x80, wrapping at 256: 0x12 becomes 0x92, and 0x80,
  // from -32768, becomes 0x00.
  for (const auto& [value, byte] :
       {std::pair<int16_t, uint8_t>{0x1234, 0x92}, {-32768, 0x00}, {32767, 0xFF}}) {
    Write_DAC(0, value, 0);
    EXPECT_EQ(m.sound_blaster().dac_level(), byte) << value;
  }
}

// A DSP that always has the given byte waiting.
class AnsweringDsp : public pc::PortDevice {
 public:
  explicit AnsweringDsp(pc::PortBus& bus) : mapping_(bus, 0x240, 16, *this) {}
  uint8_t read_port(uint16_t port) override {
    // Bit 7 means opposite things on the two status ports: clear here lets a command be written,
    // set on 0x24E says a byte can be read.
    if (port == 0x24C) return 0x00;  // ready
    if (port == 0x24E) return 0x80;  // data waiting
    return port == 0x24A ? sample : 0xFF;
  }
  void write_port(uint16_t, uint8_t) override {}
  uint8_t sample = 0;

 private:
  pc::PortMapping mapping_;
};

TEST_F(SbDriverTest, DirectAdcTurnsBytesIntoSignedSamples) {
  AnsweringDsp card(m.ports());
  ADCBaseAddress = 0x240;
  // The sample is the byte less 128, times 256, so 0xFF gives 127 * 256 = 32512 and full scale is
  // never reached.
  for (const auto& [byte, value] :
       {std::pair<uint8_t, int16_t>{0x80, 0}, {0x00, -32768}, {0xFF, 32512}}) {
    card.sample = byte;
    EXPECT_EQ(SB_ReadADC(0), value) << int{byte};
  }
}

TEST_F(SbDriverTest, WaitsForAMissingDspEnd) {
  printed();
  const pc::Time start = m.now();
  WriteSB(0x240, 0xD1);
  EXPECT_EQ(ReadSB(0x220), 0x80);  // a DSP with nothing to say
  EXPECT_EQ(printed(),
            "WriteSB - ERROR DSP at 240 not ready, byte D1 dropped\n"
            "ReadSB - ERROR DSP at 220 gave no byte\n");
  // Both waits together must end within one second of the machine's virtual time.
  EXPECT_LT(m.now() - start, pc::kSecond);
}

}  // namespace
