/*
 * Checks the device registry, the selected slots and the rate arithmetic through return codes, the
 * global lists and the console text. The fixture installs the cards afresh for each RegistryTest,
 * which typically selects a card into a slot, changes its settings and looks at what was stored.
 * As printed() hands back just the text since its last call, a bare call discards earlier output
 * before the step under test. The RatesTest cases call the rate functions directly and need no
 * machine.
 */
#include <gtest/gtest.h>

#include <string>

#include "pc/machine.h"
#include "sounddev/sound-sb.h"
#include "sounddev/sound-sg.h"
#include "sounddev/sound_layer_fixture.h"
#include "sounddev/sounddev.h"

namespace {

using RegistryTest = sound_test::SoundLayerTest;

TEST_F(RegistryTest, InstallRegistersTheFourCardsInOrder) {
  EXPECT_EQ(printed(),
            "heap check1 = 0\n"
            "dev list = 00000000\nchange1\n"
            "dev list = 00000001\ndev list = 00000001\ndev list = 00000001\n");
  std::string names;
  for (const SoundDevice* d = SupportedDevList; d; d = d->Next)
    names += std::string(d->ShortName) + " ";
  EXPECT_EQ(names, "sb16 sbpro sb1.0 sg16 ");
  EXPECT_EQ(Get_Last_Sound_Device(), Get_Device("sg16"));
  // A second installation starts a new chain of new records.
  Install_Soundcards();
  // The fixture's installation took four records, so the head of the second chain is number 5.
  EXPECT_EQ(Record_Number(SupportedDevList), 5u);
}

TEST_F(RegistryTest, RegistryKeepsItsOwnCopiesOfNamesAndTables) {
  char name[] = "Test Card";
  SoundFunctions table = SG_Functions;
  ASSERT_EQ(Add_Sound_Device(name, "tc", 0x01, &table), NOERROR);
  // Spoiling the caller's name and table after the call shows that the record doesn't point into
  // either of them.
  name[0] = 'X';
  table.Reset = nullptr;
  const SoundDevice* d = Get_Device("TC");
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->Name, "Test Card");
  EXPECT_EQ(d->Functions->Reset, SG_Reset);
  EXPECT_EQ(d->InUse, FALSE);
  EXPECT_EQ(d->DeviceInfoDMA, nullptr);
}

TEST_F(RegistryTest, SelectionIgnoresLetterCase) {
  printed();
  EXPECT_EQ(Select_Soundcard("SBPRO", 0), NOERROR);
  EXPECT_EQ(printed(), "Selected device \"Sound Blaster Pro\"\n");
  const SoundDevice* copy = Get_Device_Info(0);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Name, Get_Device("sbpro")->Name);  // shared, not copied
  EXPECT_EQ(copy->DeviceNumber, 0);
  EXPECT_EQ(copy->Next, nullptr);
  ASSERT_NE(copy->DeviceInfoDMA, nullptr);
  EXPECT_EQ(copy->DeviceInfoDMA->BaseAddress, 0);
  // An unknown name and a slot number of 2 are both refused silently, and neither raises the
  // count.
  EXPECT_EQ(Select_Soundcard("sb2", 0), ERROR);
  EXPECT_EQ(Select_Soundcard("sbpro", 2), ERROR);
  EXPECT_EQ(printed(), "");
  EXPECT_EQ(NumberOfDevices, 1);
}

TEST_F(RegistryTest, NumberOfDevicesBoundsEveryOperation) {
  ASSERT_EQ(Select_Soundcard("sbpro", 1), NOERROR);
  // The count follows selections, not the highest slot filled: after one selection into slot 1 it
  // is 1, so slot 1 stays out of reach until a second selection makes it 2.
  EXPECT_EQ(NumberOfDevices, 1);
  EXPECT_EQ(Get_Device_Info(1), nullptr);  // 1 is not below the count
  EXPECT_EQ(Setup_Hardware(1, IRQNumber, 5), ERROR);
  ASSERT_EQ(Select_Soundcard("sg16", 0), NOERROR);
  EXPECT_NE(Get_Device_Info(1), nullptr);
  EXPECT_EQ(Get_Device_Facilities(1), 0x18);
  EXPECT_EQ(Get_Device_Facilities(0), 0x0E);
}

TEST_F(RegistryTest, ReselectingASlotCountsAndStartsFromZeroSettings) {
  ASSERT_EQ(Select_Soundcard("sbpro", 0), NOERROR);
  Setup_Hardware(0, IRQNumber, 7);
  printed();
  ASSERT_EQ(Select_Soundcard("sg16", 0), NOERROR);
  EXPECT_EQ(printed(), "Freeing \"Sound Blaster Pro\"\nSelected device \"Sound Galaxy NX 16\"\n");
  // Selecting slot 0 twice gives a count of 2 with slot 1 still null, so the bounds check alone
  // lets device 1 through and the calls below must also cope with an empty slot.
  EXPECT_EQ(NumberOfDevices, 2);
  EXPECT_EQ(Get_Device_Info(0)->DeviceInfoDMA->IRQ, 0);
  EXPECT_EQ(Get_Device_Info(1), nullptr);  // counted, but empty
  EXPECT_EQ(Reset_Soundcard(1), ERROR);
  EXPECT_EQ(Go_Sound(1), ERROR);
  EXPECT_EQ(printed(), "");
}

TEST_F(RegistryTest, ACopyInUseKeepsItsSlot) {
  ASSERT_EQ(Select_Soundcard("sbpro", 0), NOERROR);
  Get_Device_Info(0)->InUse = TRUE;
  printed();
  EXPECT_EQ(Select_Soundcard("sg16", 0), ERROR);
  EXPECT_EQ(printed(), "Device required in use (playing or something)\n");
  EXPECT_STREQ(Get_Device_Info(0)->ShortName, "sbpro");
  // The refused selection still raises the count from 1 to 2, unlike an unknown name or a bad slot
  // number.
  EXPECT_EQ(NumberOfDevices, 2);
}

TEST_F(RegistryTest, SetupHardwareStoresAndReports) {
  ASSERT_EQ(Select_Soundcard("sbpro", 0), NOERROR);
  ASSERT_EQ(Select_Soundcard("sg16", 1), NOERROR);
  printed();
  struct Case {
    int32_t device;
    HardwareParams param;
    int32_t value;
    Error result;
    const char* printed;
  };
  // The "setting 2 " prefix is printed before the request is checked, so the unknown parameter and
  // device 2 show it as well. The same 22000 Hz becomes 22222 on the Pro and 22050 on the Galaxy,
  // because each driver rounds to a rate of its own.
  const Case cases[] = {
      {0, BaseAddress, 0x10220, NOERROR, "setting 2 base\n"},
      {0, IRQNumber, 5, NOERROR, "setting 2 "},
      {0, DMAChannel, 1, NOERROR, "setting 2 "},
      {0, SampleRate, 22000, NOERROR, "setting 2 Sample rate = 22222\n"},
      {1, SampleRate, 22000, NOERROR, "setting 2 Sample rate = 22050\n"},
      {0, BlockLength, 0x8000, NOERROR, "setting 2 block length\n"},
      {0, NumberOfBlocks, 2, NOERROR, "setting 2 "},
      {0, static_cast<HardwareParams>(6), 1, ERROR, "setting 2 "},
      {2, IRQNumber, 5, ERROR, "setting 2 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printed);
    EXPECT_EQ(Setup_Hardware(c.device, c.param, c.value), c.result);
    EXPECT_EQ(printed(), c.printed);
  }
  const DMAHardwareInfo* info = Get_Device_Info(0)->DeviceInfoDMA;
  // The address is cut to 16 bits, 0x10220 becoming 0x220, and goes into both the DMA and the IO
  // settings.
  EXPECT_EQ(info->BaseAddress, 0x220);
  EXPECT_EQ(Get_Device_Info(0)->DeviceInfoIO->BaseAddress, 0x220);
  EXPECT_EQ(info->IRQ, 5);
  EXPECT_EQ(info->DMAChannel, 1);
  EXPECT_EQ(Get_Block_Size(0), 0x8000);
  EXPECT_EQ(info->NumberOfDMABlocks, 2);
}

TEST_F(RegistryTest, SoundBlasterOneIsDrivenLikeThePro) {
  ASSERT_EQ(Select_Soundcard("sb1.0", 0), NOERROR);
  EXPECT_EQ(Get_Device_Facilities(0), 0x18);
  EXPECT_EQ(Setup_Hardware(0, BaseAddress, 0x220), NOERROR);
  EXPECT_EQ(Reset_Soundcard(0), NOERROR);
}

TEST_F(RegistryTest, BlockTestOnASlotNotReadyToPlayAnswersFalse) {
  EXPECT_EQ(Play_Block_Finished(0), FALSE);  // empty slot
  EXPECT_EQ(Play_Block_Finished(-1), FALSE);
  EXPECT_EQ(Play_Block_Finished(7), FALSE);
  ASSERT_EQ(Select_Soundcard("sbpro", 0), NOERROR);
  EXPECT_EQ(Play_Block_Finished(0), FALSE);  // no buffer
  static uint8_t fake[16];
  Get_Device_Info(0)->DeviceInfoDMA->DMABuffer = fake;
  // With a buffer in place, the zero block length still makes the slot unready; no block number
  // can be had by dividing by it.
  EXPECT_EQ(Play_Block_Finished(0), FALSE);  // block length 0
  EXPECT_EQ(Rec_Block_Finished(0), FALSE);
}

TEST_F(RegistryTest, HeapCheckFindsABrokenRecord) {
  ASSERT_EQ(Select_Soundcard("sbpro", 1), NOERROR);
  EXPECT_EQ(Sound_Heap_Check(), HEAPOK);
  // The list is used directly because the count is 1, so Get_Device_Info(1) would return null. A
  // copy's number must match its slot, and 0 in slot 1 breaks that.
  SelectedDeviceList[1]->DeviceNumber = 0;
  EXPECT_EQ(Sound_Heap_Check(), HEAPBADNODE);
}

TEST(RatesTest, NearestListedRate) {
  struct Case {
    uint16_t rate;
    int32_t nearest;
  };
  // A tie goes to the higher rate: 12000 is 4000 from both 8000 and 16000, and 27025 is 4975 from
  // both 22050 and 32000. Rates beyond either end take the end entry.
  for (const Case c : {Case{12000, 16000}, Case{100, 8000}, Case{50000, 44100}, Case{22000, 22050},
                       Case{27025, 32000}, Case{8000, 8000}}) {
    EXPECT_EQ(Fix_Sample_Rate(c.rate, SG_SampleRates), c.nearest) << c.rate;
  }
}

TEST(RatesTest, NeighbouringListedRate) {
  struct Case {
    uint16_t rate;
    int16_t direction;
    int32_t next;
  };
  // An unlisted rate inside the range steps from its nearest entry: 20000 counts as 22050, giving
  // 32000 upwards and 16000 downwards. 50000, above the list, comes back unchanged.
  for (const Case c :
       {Case{44100, 1, 32000}, Case{20000, 1, 32000}, Case{20000, 0, 16000}, Case{8000, 0, 8000},
        Case{50000, 1, 50000}, Case{50000, 0, 50000}, Case{8000, 1, 16000}}) {
    EXPECT_EQ(Next_Sample_Rate(c.rate, c.direction, SG_SampleRates), c.next)
        << c.rate << " " << c.direction;
  }
  // The Sound Galaxy reads its direction as signed.
  EXPECT_EQ(SG_NextSpeed(16000, 0x8000), 8000);
  // The Sound Blaster takes any nonzero direction as upwards, so the same bits step from 22222 to
  // 22727.
  EXPECT_EQ(SB_NextSpeed(22222, 0x8000), 22727);
}

TEST(RatesTest, RateNumber) {
  // The number is a zero-based index, 22050 following 8000 and 16000, and needs an exact match:
  // 22000 gives -1.
  EXPECT_EQ(Get_Rate_Number(22050, SG_SampleRates), 2);
  EXPECT_EQ(Get_Rate_Number(0, SG_SampleRates), -1);
  EXPECT_EQ(Get_Rate_Number(22000, SG_SampleRates), -1);
}

TEST(RatesTest, SoundBlasterRatesFollowTheTimeConstant) {
  struct Case {
    uint16_t rate;
    uint16_t fixed;
  };
  // The rate becomes a whole number of microseconds, rounded down, and is then recomputed: 22000
  // gives 45 and so 22222. At 22727 the period is still 44, but 22728 falls to 43 and gives 23255.
  // Results are held between 4000 and 23255.
  for (const Case c : {Case{22000, 22222}, Case{22050, 22222}, Case{11025, 11111}, Case{8000, 8000},
                       Case{100, 4000}, Case{22727, 22727}, Case{22728, 23255}, Case{23000, 23255},
                       Case{60000, 23255}}) {
    EXPECT_EQ(SB_FixSpeed(c.rate), c.fixed) << c.rate;
  }
  // A step changes the period by one microsecond: from 45 to 44 gives 22727, to 46 gives 21739.
  EXPECT_EQ(SB_NextSpeed(22222, 1), 22727);
  EXPECT_EQ(SB_NextSpeed(22222, 0), 21739);
  EXPECT_EQ(SB_NextSpeed(0, 1), 4000);
}

}  // namespace
