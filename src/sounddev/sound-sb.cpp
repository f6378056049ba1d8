/*
 * Drives the Sound Blaster DSP for block playback and recording by DMA, and for single samples by
 * direct commands. A prepare call sets the rate, the DMA channel and the interrupt handler, and
 * stores the block command in GoCommand. SB_Go sends that command for the first block, and each
 * card interrupt sends it again for the next one. The direct modes only remember a base address,
 * which SB_WriteDAC and SB_ReadADC then use. All DSP traffic outside reset goes through WriteSB
 * and ReadSB, whose waits are bounded.
 */
#include "sounddev/sound-sb.h"

#include "services/vga.h"

uint16_t DACBaseAddress = 0;
uint16_t ADCBaseAddress = 0;

// The entries are matched by position, so their order must follow the members of SoundFunctions.
const SoundFunctions SBPro_Functions = {SB_Init,      SB_Reset,    SB_Prepare_Rec, SB_Prepare_Play,
                                        SB_Stop,      SB_Go,       SB_DoneBlock,   SB_FixSpeed,
                                        SB_NextSpeed, SB_WriteDAC, SB_ReadADC};
const SoundFunctions SB_Functions = SBPro_Functions;

namespace {

constexpr uint16_t DSP_RESET = 0x6;
constexpr uint16_t DSP_READ_DATA = 0xA;
constexpr uint16_t DSP_WRITE = 0xC;
constexpr uint16_t DSP_READ_STATUS = 0xE;
constexpr uint8_t DSP_BIT7 = 0x80;
constexpr uint8_t DSP_READY = 0xAA;

constexpr uint8_t CMD_DIRECT_DAC = 0x10;
constexpr uint8_t CMD_DMA_OUTPUT = 0x14;
constexpr uint8_t CMD_DIRECT_ADC = 0x20;
constexpr uint8_t CMD_DMA_INPUT = 0x24;
constexpr uint8_t CMD_TIME_CONSTANT = 0x40;
constexpr uint8_t CMD_HALT = 0xD0;
constexpr uint8_t CMD_SPEAKER_ON = 0xD1;
constexpr uint8_t CMD_SPEAKER_OFF = 0xD3;

constexpr uint16_t MIN_RATE = 4000;
constexpr uint16_t MAX_RATE = 23000;
constexpr int32_t RESET_POLLS = 240000;
// The DSP takes a byte within microseconds; this many polls mean no card.
constexpr int32_t DSP_POLLS = 65536;
constexpr int RESET_PULSE_WRITES = 3600;

// The Sound Blaster v1.0 takes the same DSP commands as the Pro in the mode
// used here, so its entry is driven through settings records as well.
constexpr uint16_t SB_FACILITIES = 0x19;

// Prefers the direct I/O record. The caller must have checked that at least one of the two records
// exists.
uint16_t Base_Of(const SoundDevice* Device) {
  if (Device->DeviceInfoIO) return Device->DeviceInfoIO->BaseAddress;
  return Device->DeviceInfoDMA->BaseAddress;
}

// The DSP counts in microseconds per sample: 11025 Hz gives 1000000 / 11025 = 90, so 256 - 90 =
// 166. The accepted rates, 4000 to 23000, give 6 to 213, which fits the byte.
uint8_t Time_Constant(int32_t Rate) {
  return static_cast<uint8_t>(256 - 1000000 / Rate);
}

void Send_Block_Command(const DMAHardwareInfo* Info) {
  // The DSP wants the length less one, low byte first: a block of 4096 bytes is sent as 0xFF,
  // 0x0F.
  const uint32_t last = Info->BlockLength - 1;
  WriteSB(Info->BaseAddress, Info->GoCommand);
  WriteSB(Info->BaseAddress, static_cast<uint8_t>(last));
  WriteSB(Info->BaseAddress, static_cast<uint8_t>(last >> 8));
}

void Serve_Interrupt(uint16_t Line) {
  // DevByIRQ must hold this line's device before the card can interrupt, as the entry is used
  // unchecked.
  const DMAHardwareInfo* info = DevByIRQ[Line]->DeviceInfoDMA;
  End_Of_Interrupt(Line);
  // Reading the status port acknowledges the card's interrupt; without it the card would keep its
  // request raised. The value read does not matter.
  inp(static_cast<uint16_t>(info->BaseAddress + DSP_READ_STATUS));
  Send_Block_Command(info);  // the next block, from where the DMA channel stands
}

}  // namespace

Error Add_SB_Cards() {
  Console_Printf("heap check1 = %d\n", Sound_Heap_Check());
  Add_Sound_Device("Sound Blaster 16", "sb16", 0x19, &SBPro_Functions);
  Add_Sound_Device("Sound Blaster Pro", "sbpro", 0x19, &SBPro_Functions);
  Add_Sound_Device("Sound Blaster v1.0", "sb1.0", SB_FACILITIES, &SB_Functions);
  return NOERROR;
}

Error SB_Init(SoundDevice*, HardwareParams, int32_t) {
  Console_Printf("SB_Init - not too sure what this should do !!!!\n");
  return ERROR;
}

// Bit 7 of the write port stays set while the DSP is busy. When the polls run out the byte is
// dropped and the caller is not told, so a command sequence goes on regardless.
void WriteSB(uint16_t Base, uint8_t Value) {
  const auto port = static_cast<uint16_t>(Base + DSP_WRITE);
  for (int32_t i = 0; i < DSP_POLLS; ++i) {
    if (!(inp(port) & DSP_BIT7)) {
      outp(port, Value);
      return;
    }
  }
  Console_Printf("WriteSB - ERROR DSP at %X not ready, byte %02X dropped\n", Base, Value);
}

// Bit 7 of the status port is set once a byte is waiting to be read.
uint8_t ReadSB(uint16_t Base) {
  const auto status = static_cast<uint16_t>(Base + DSP_READ_STATUS);
  for (int32_t i = 0; i < DSP_POLLS; ++i) {
    if (inp(status) & DSP_BIT7) return inp(static_cast<uint16_t>(Base + DSP_READ_DATA));
  }
  Console_Printf("ReadSB - ERROR DSP at %X gave no byte\n", Base);
  return 0x80;  // silence, for the sample reader
}

// Pulses the reset port high then low, and expects the DSP to answer with DSP_READY. Both waits
// are bounded, so a wrong base address ends in ERROR and not in a hang.
Error SB_Reset(SoundDevice* Device) {
  Console_Printf("SB reset\n");
  if (!Device || (!Device->DeviceInfoIO && !Device->DeviceInfoDMA)) {
    Console_Printf("FATAL ERROR - SB reset cannot find the base address of sb\n");
    return ERROR;
  }
  const uint16_t base = Base_Of(Device);
  outp(static_cast<uint16_t>(base + DSP_RESET), 1);
  // These writes are only a delay that holds the reset high, as port access is slow on any CPU.
  // They leave the VGA palette write index at 0xFF.
  for (int i = 0; i < RESET_PULSE_WRITES; ++i) outp(DAC_WRITE_INDEX, 0xFF);
  outp(static_cast<uint16_t>(base + DSP_RESET), 0);
  int32_t polls = 0;
  while (polls < RESET_POLLS && !(inp(static_cast<uint16_t>(base + DSP_READ_STATUS)) & DSP_BIT7)) {
    ++polls;
  }
  if (polls == RESET_POLLS) {
    Console_Printf("ERROR - SB reset timed out, wrong IO port? \n");
    return ERROR;
  }
  // Bytes other than DSP_READY are read and passed over.
  for (polls = 0; polls < RESET_POLLS; ++polls) {
    if (inp(static_cast<uint16_t>(base + DSP_READ_DATA)) == DSP_READY) return NOERROR;
  }
  Console_Printf("ERROR - SB reset timed out (2), wrong IO port? \n");
  return ERROR;
}

Error SB_Prepare_Play(SoundDevice* Device, PlayMode Mode) {
  if (!Device) return ERROR;
  if (Mode == DMAPlayback) {
    DMAHardwareInfo* info = Device->DeviceInfoDMA;
    if (!info || Check_DMA_Hardware(Device) == ERROR) return ERROR;
    WriteSB(info->BaseAddress, CMD_SPEAKER_ON);
    if (info->SampleRate > MAX_RATE || info->SampleRate < MIN_RATE) return ERROR;
    WriteSB(info->BaseAddress, CMD_TIME_CONSTANT);
    WriteSB(info->BaseAddress, Time_Constant(info->SampleRate));
    if (Setup_DMA_Output(Device) == ERROR) return ERROR;
    if (Setup_SB_ISR(Device) == ERROR) return ERROR;
    // Both SB_Go and the interrupt handler send this command, so it must be set before the first
    // block starts.
    info->GoCommand = CMD_DMA_OUTPUT;
    return NOERROR;
  }
  if (Mode == DACPlayback) {
    if (!Device->DeviceInfoIO) return ERROR;
    WriteSB(Device->DeviceInfoIO->BaseAddress, CMD_SPEAKER_ON);
    // SB_WriteDAC is given no device, so the address is kept here for it. A later preparation for
    // another card replaces it.
    DACBaseAddress = Device->DeviceInfoIO->BaseAddress;
    return NOERROR;
  }
  Console_Printf("SB_Prepare_Play - Invalid Playback Mode selected\n");
  return ERROR;
}

Error SB_Prepare_Rec(SoundDevice* Device, RecMode Mode) {
  if (!Device) return ERROR;
  if (Mode == DMARecording) {
    DMAHardwareInfo* info = Device->DeviceInfoDMA;
    if (!info || Check_DMA_Hardware(Device) == ERROR) return ERROR;
    if (info->SampleRate > MAX_RATE || info->SampleRate < MIN_RATE) return ERROR;
    WriteSB(info->BaseAddress, CMD_TIME_CONSTANT);
    WriteSB(info->BaseAddress, Time_Constant(info->SampleRate));
    if (Setup_DMA_Input(Device) == ERROR) return ERROR;
    if (Setup_SB_ISR(Device) == ERROR) return ERROR;
    // The speaker is turned off for recording, where playback turns it on.
    WriteSB(info->BaseAddress, CMD_SPEAKER_OFF);
    info->GoCommand = CMD_DMA_INPUT;
    return NOERROR;
  }
  if (Mode == ADCRecording) {
    if (!Device->DeviceInfoIO) return ERROR;
    ADCBaseAddress = Device->DeviceInfoIO->BaseAddress;
    return NOERROR;
  }
  Console_Printf("SB_Prepare_Rec - Invalid Recording Mode selected\n");
  return ERROR;
}

// Starts one block only; the interrupt at its end starts the next. A successful DMA preparation
// must come first, as it supplies GoCommand and the handler.
Error SB_Go(SoundDevice* Device) {
  if (!Device || !Device->DeviceInfoDMA) return ERROR;
  Send_Block_Command(Device->DeviceInfoDMA);
  return NOERROR;
}

Error SB_Stop(SoundDevice* Device) {
  if (!Device || !Device->DeviceInfoDMA) return ERROR;
  WriteSB(Device->DeviceInfoDMA->BaseAddress, CMD_SPEAKER_OFF);
  WriteSB(Device->DeviceInfoDMA->BaseAddress, CMD_HALT);
  return NOERROR;
}

// Nothing calls it and the card needs nothing done between blocks.
int32_t SB_DoneBlock(SoundDevice*) {
  return 0;
}

// Returns the rate the card will really run at, since the period is a whole number of
// microseconds: 11025 gives 90, and 1000000 / 90 = 11111. Clamping first also keeps a rate of 0
// out of the division.
uint16_t SB_FixSpeed(uint16_t Rate) {
  const uint32_t clamped = Rate < MIN_RATE ? MIN_RATE : Rate > MAX_RATE ? MAX_RATE : Rate;
  return static_cast<uint16_t>(1000000 / (1000000 / clamped));
}

// Moves one time constant up for a non-zero Direction, otherwise one down. From 11111 the constant
// is 166; up makes it 167, a period of 89 and a rate of 11235.
uint16_t SB_NextSpeed(uint16_t Rate, uint16_t Direction) {
  if (Rate == 0) return SB_FixSpeed(Rate);  // no time constant to step from
  int32_t t = 256 - 1000000 / Rate;
  t += Direction != 0 ? 1 : -1;
  return SB_FixSpeed(static_cast<uint16_t>(1000000 / (256 - t)));
}

void SB_WriteDAC(int16_t Value, uint16_t) {
  WriteSB(DACBaseAddress, CMD_DIRECT_DAC);
  // Signed 16-bit samples become unsigned 8-bit ones centred on 128: -32768 gives 0, 0 gives 128
  // and 32767 gives 255.
  WriteSB(DACBaseAddress, static_cast<uint8_t>((Value >> 8) + 128));
}

// The reverse of the DAC conversion: 0 gives -32768, 128 gives 0 and 255 gives 32512.
// SB_Prepare_Rec in ADCRecording mode must have set the address.
int16_t SB_ReadADC(uint16_t) {
  WriteSB(ADCBaseAddress, CMD_DIRECT_ADC);
  return static_cast<int16_t>((ReadSB(ADCBaseAddress) - 128) * 256);
}

Error Setup_SB_ISR(SoundDevice* Device) {
  // Indexed by interrupt line; a null slot is a line with no handler here. Handlers take no
  // argument, so each line needs its own small function to pass its number on.
  static constexpr InterruptHandler Handlers[16] = {nullptr, nullptr,     SB_playISR2, SB_playISR3,
                                                    nullptr, SB_playISR5, nullptr,     SB_playISR7,
                                                    nullptr, nullptr,     SB_playISR10};
  return Setup_Card_ISR(Device, Handlers);
}

void SB_playISR2() {
  Serve_Interrupt(2);
}
void SB_playISR3() {
  Serve_Interrupt(3);
}
void SB_playISR5() {
  Serve_Interrupt(5);
}
void SB_playISR7() {
  Serve_Interrupt(7);
}
void SB_playISR10() {
  Serve_Interrupt(10);
}
