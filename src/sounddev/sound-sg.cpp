/*
 * Drives the Sound Galaxy's codec through an index and data port pair, for DMA playback and
 * recording only. Both prepare calls check the mode and share Prepare, which loads default
 * registers, sets up DMA and the interrupt handler, then programs the sample format and block
 * count. Prepare leaves the start value in GoCommand, and SG_Go writes it to the interface
 * register. After that the interrupt handler only acknowledges each interrupt. Every wait on the
 * codec is bounded and turns into ERROR.
 */
#include "sounddev/sound-sg.h"

const uint16_t SG_SampleRates[6] = {8000, 16000, 22050, 32000, 44100, 0};
// Runs parallel to SG_SampleRates: a rate's index there picks its code here, so the two must
// change together.
const uint8_t SG_RatesToValue[5] = {0, 2, 7, 6, 11};
const uint8_t SG_IRQtable[16] = {0, 0, 0, 0, 0, 0, 0, 0x08, 0, 0x10, 0x18, 0x20, 0, 0, 0, 0};
const uint8_t SG_DMAtable[8] = {1, 2, 0, 3, 0, 0, 0, 0};
const uint16_t DefaultData[16] = {8, 8, 8, 8, 8, 8, 0, 0, 0, 8, 2, 0, 0xCA, 0, 0, 0};
// The last two entries are null because this driver has no single-sample output or input; callers
// must test them before use.
const SoundFunctions SG_Functions = {SG_Init,      SG_Reset, SG_Prepare_Rec, SG_Prepare_Play,
                                     SG_Stop,      SG_Go,    SG_DoneBlock,   SG_FixSpeed,
                                     SG_NextSpeed, nullptr,  nullptr};

namespace {

constexpr uint16_t SG_CONFIG = 0;
constexpr uint16_t SG_INDEX = 4;
constexpr uint16_t SG_DATA = 5;
constexpr uint16_t SG_STATUS = 6;
// Combined with the register number in the index port while the format, count and interface
// registers are set up. Writing a plain 0 to the index port drops it again.
constexpr uint8_t MODE_CHANGE = 0x40;
constexpr uint8_t CODEC_BUSY = 0x80;  // the configuration port while the codec initialises
constexpr uint8_t REG_DATA_FORMAT = 8;
constexpr uint8_t REG_INTERFACE = 9;
constexpr uint8_t REG_TEST_INIT = 11;
constexpr uint8_t REG_COUNT_HIGH = 14;
constexpr uint8_t REG_COUNT_LOW = 15;
constexpr uint8_t CALIBRATING = 0x20;
constexpr uint8_t GO_PLAYBACK = 0x0D;
constexpr uint8_t GO_CAPTURE = 0x0E;
// The codec initialises and calibrates within a few hundred sample
// periods; a wait this long means the card is not there or is stuck.
constexpr int32_t CODEC_POLLS = 240000;

// Ready means that the port reads as anything other than exactly CODEC_BUSY.
Error Wait_Codec_Ready(uint16_t Base) {
  for (int32_t i = 0; i < CODEC_POLLS; ++i) {
    if (inp(static_cast<uint16_t>(Base + SG_CONFIG)) != CODEC_BUSY) return NOERROR;
  }
  Console_Printf("SG - ERROR codec at %X still initialising, gave up waiting\n", Base);
  return ERROR;
}

// Each poll selects REG_TEST_INIT through ReadSG, so the index port is left there without
// MODE_CHANGE.
Error Wait_Calibration(uint16_t Base) {
  for (int32_t i = 0; i < CODEC_POLLS; ++i) {
    if (ReadSG(Base, REG_TEST_INIT) & CALIBRATING) return NOERROR;
  }
  Console_Printf("SG - ERROR codec at %X never calibrated, gave up waiting\n", Base);
  return ERROR;
}

// Steps shared by both preparations, from the card set-up to the base
// count; Capture picks the DMA direction and the messages.
Error Prepare(SoundDevice* Device, bool Capture) {
  DMAHardwareInfo* info = Device->DeviceInfoDMA;
  if (!info || Check_DMA_Hardware(Device) == ERROR) return ERROR;
  const uint16_t base = info->BaseAddress;
  // This loads defaults into all sixteen registers, format and count included, so it has to come
  // before those are programmed below.
  initialise(Device);
  if ((Capture ? Setup_DMA_Input(Device) : Setup_DMA_Output(Device)) == ERROR) return ERROR;
  if (Setup_SG_ISR(Device) == ERROR) return ERROR;
  if (!Capture) Console_Printf("hello");
  outp(static_cast<uint16_t>(base + SG_INDEX), MODE_CHANGE);
  const int32_t rate = Get_Rate_Number(static_cast<uint16_t>(info->SampleRate), SG_SampleRates);
  // A negative index means the rate is not in the table; it must be caught before it indexes
  // SG_RatesToValue.
  if (rate < 0) {
    if (!Capture) Console_Printf("SG_Prepare_Play : ERROR invalid sample rate\n");
    return ERROR;
  }
  // For 22050 Hz the index is 2 and the code 7, so 0x47 goes to register 8.
  WriteSG(base, MODE_CHANGE | REG_DATA_FORMAT, static_cast<uint8_t>(SG_RatesToValue[rate] + 0x40));
  Console_Printf("waiting for synch %hd\n", static_cast<short>(inp(base + SG_CONFIG)));
  if (Wait_Codec_Ready(base) == ERROR) return ERROR;
  Console_Printf("calibrate 1\n");
  // Dropping MODE_CHANGE ends the format change, and the codec calibrates after that. The waits
  // must therefore follow this write.
  outp(static_cast<uint16_t>(base + SG_INDEX), 0);
  if (Wait_Codec_Ready(base) == ERROR || Wait_Calibration(base) == ERROR) return ERROR;
  Console_Printf("b");
  Console_Printf("c done\n");
  outp(static_cast<uint16_t>(base + SG_INDEX), MODE_CHANGE);
  // The 16-bit count is split over two registers: a BlockLength of 4096 writes 0x00 to the low one
  // and 0x10 to the high one.
  WriteSG(base, MODE_CHANGE | REG_COUNT_LOW, static_cast<uint8_t>(info->BlockLength));
  WriteSG(base, MODE_CHANGE | REG_COUNT_HIGH, static_cast<uint8_t>(info->BlockLength >> 8));
  // Only stored here; nothing starts until SG_Go writes it.
  info->GoCommand = Capture ? GO_CAPTURE : GO_PLAYBACK;
  return NOERROR;
}

void Serve_Interrupt(uint16_t Line) {
  const DMAHardwareInfo* info = DevByIRQ[Line]->DeviceInfoDMA;
  End_Of_Interrupt(Line);
  // Any write to the status port clears the codec's interrupt. No new block command is sent,
  // unlike on the Sound Blaster.
  outp(static_cast<uint16_t>(info->BaseAddress + SG_STATUS), 0);
}

}  // namespace

Error Add_SG_Cards() {
  Add_Sound_Device("Sound Galaxy NX 16", "sg16", 0x0F, &SG_Functions);
  return NOERROR;
}

Error SG_Init(SoundDevice*, HardwareParams, int32_t) {
  Console_Printf("SG_Init - not too sure what this should do !!!!\n");
  return ERROR;
}

// The index must go out before the data, as both share one port pair. The interrupt handler
// touches only the status port, so it cannot change the index between the two writes.
void WriteSG(uint16_t Base, uint8_t Register, uint8_t Value) {
  outp(static_cast<uint16_t>(Base + SG_INDEX), Register);
  outp(static_cast<uint16_t>(Base + SG_DATA), Value);
}

uint8_t ReadSG(uint16_t Base, uint8_t Register) {
  outp(static_cast<uint16_t>(Base + SG_INDEX), Register);
  return inp(static_cast<uint16_t>(Base + SG_DATA));
}

// Clears the interface register, which holds the start bits written by SG_Go. Nothing is read
// back, so NOERROR does not prove that a card is present.
Error SG_Reset(SoundDevice* Device) {
  Console_Printf("SG reset\n");
  if (!Device || (!Device->DeviceInfoIO && !Device->DeviceInfoDMA)) {
    Console_Printf("FATAL ERROR - SG reset cannot find the base address of sg\n");
    return ERROR;
  }
  const uint16_t base =
      Device->DeviceInfoIO ? Device->DeviceInfoIO->BaseAddress : Device->DeviceInfoDMA->BaseAddress;
  WriteSG(base, REG_INTERFACE, 0);
  return NOERROR;
}

// The caller must have checked DeviceInfoDMA. DMAChannel must be below 8 and IRQ below 16, as they
// index the tables directly.
void initialise(SoundDevice* Device) {
  const DMAHardwareInfo* info = Device->DeviceInfoDMA;
  const uint16_t base = info->BaseAddress;
  outp(static_cast<uint16_t>(base + SG_CONFIG),
       static_cast<uint8_t>(SG_DMAtable[info->DMAChannel] + SG_IRQtable[info->IRQ]));
  for (uint8_t reg = 0; reg < 16; ++reg) WriteSG(base, reg, static_cast<uint8_t>(DefaultData[reg]));
  outp(static_cast<uint16_t>(base + SG_STATUS), 0);
  // The defaults have just put 8 in this register; 0 leaves the codec idle until SG_Go. The status
  // port is cleared on both sides so that no old interrupt stays pending.
  WriteSG(base, REG_INTERFACE, 0);
  outp(static_cast<uint16_t>(base + SG_STATUS), 0);
}

Error SG_Prepare_Play(SoundDevice* Device, PlayMode Mode) {
  if (!Device) return ERROR;
  if (Mode != DMAPlayback) {
    Console_Printf("SG_Prepare_Play - Invalid Playback Mode selected\n");
    return ERROR;
  }
  return Prepare(Device, false);
}

Error SG_Prepare_Rec(SoundDevice* Device, RecMode Mode) {
  if (!Device) return ERROR;
  if (Mode == ADCRecording) {
    Console_Printf("This mode not supported on Sound Galaxy 16\n");
    return ERROR;
  }
  if (Mode != DMARecording) {
    Console_Printf("SG_Prepare_Rec - Invalid Recording Mode selected\n");
    return ERROR;
  }
  return Prepare(Device, true);
}

// Needs a successful preparation first, for GoCommand and the block count. An old interrupt is
// cleared before the start value is written, so the first one to arrive belongs to this transfer.
Error SG_Go(SoundDevice* Device) {
  if (!Device || !Device->DeviceInfoDMA) return ERROR;
  const DMAHardwareInfo* info = Device->DeviceInfoDMA;
  const uint16_t base = info->BaseAddress;
  outp(static_cast<uint16_t>(base + SG_STATUS), 0);
  WriteSG(base, MODE_CHANGE | REG_INTERFACE, info->GoCommand);
  // The start value was written under MODE_CHANGE, so the codec has to leave that state and pass
  // both waits again, as in Prepare.
  outp(static_cast<uint16_t>(base + SG_INDEX), 0);
  Console_Printf("calibrate 2");
  if (Wait_Codec_Ready(base) == ERROR) return ERROR;
  Console_Printf("a");
  if (Wait_Calibration(base) == ERROR) return ERROR;
  Console_Printf("b");
  Console_Printf("c done, playing?\n");
  return NOERROR;
}

Error SG_Stop(SoundDevice*) {
  return NOERROR;
}
int32_t SG_DoneBlock(SoundDevice*) {
  return 0;
}

uint16_t SG_FixSpeed(uint16_t Rate) {
  return static_cast<uint16_t>(Fix_Sample_Rate(Rate, SG_SampleRates));
}

// Direction is reinterpreted as signed, so 0xFFFF is passed on as -1.
uint16_t SG_NextSpeed(uint16_t Rate, uint16_t Direction) {
  return static_cast<uint16_t>(
      Next_Sample_Rate(Rate, static_cast<int16_t>(Direction), SG_SampleRates));
}

Error Setup_SG_ISR(SoundDevice* Device) {
  // The slot number is the interrupt line, and each function passes that same number to
  // Serve_Interrupt. Supporting another line takes both a function and a slot.
  static constexpr InterruptHandler Handlers[16] = {nullptr, nullptr,     SG_playISR2, SG_playISR3,
                                                    nullptr, SG_playISR5, nullptr,     SG_playISR7,
                                                    nullptr, nullptr,     SG_playISR10};
  return Setup_Card_ISR(Device, Handlers);
}

void SG_playISR2() {
  Serve_Interrupt(2);
}
void SG_playISR3() {
  Serve_Interrupt(3);
}
void SG_playISR5() {
  Serve_Interrupt(5);
}
// Served like the others: a line 7 handler that neither acknowledged the
// codec nor the controller would never see a second interrupt.
void SG_playISR7() {
  Serve_Interrupt(7);
}
void SG_playISR10() {
  Serve_Interrupt(10);
}
