/*
 * Keeps a linked list of supported cards and copies a chosen one into one of two slots, then
 * forwards generic calls through that copy's function table. A client installs the cards, selects
 * one, stores its settings with Setup_Hardware, then prepares and starts it. Registry records
 * carry no settings; the slot copy owns those, while its names and function table stay shared with
 * the registry. The lower half serves the drivers: it places a DMA buffer inside one 64 KB page,
 * programs the DMA controller, and installs interrupt handlers. Progress is polled by comparing
 * the DMA position with the block index the client keeps.
 */
#include "sounddev/sounddev.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sounddev/lowmem.h"
#include "sounddev/pic.h"
#include "sounddev/sound-sb.h"
#include "sounddev/sound-sg.h"

uint8_t* SoundBuffer[2] = {nullptr, nullptr};
SoundDevice* SupportedDevList = nullptr;
SoundDevice* SelectedDeviceList[2] = {nullptr, nullptr};
int32_t NumberOfDevices = 0;

// The block the music pump filled last; the block-finished test reads it.
int32_t CurrentDMABuffer = 0;
// Its recording counterpart; nothing records, so it stays at block 0.
int32_t CurrentRecDMAB = 0;
SoundDevice* DevByIRQ[16] = {};

// Rows are indexed by channel and follow the field order of DMAChannels: page, address, length,
// mask, mode, clear. Rows 0 to 3 belong to the first controller, rows 4 to 7 to the second, so the
// last three ports repeat within each half.
const DMAChannels DMAinfo[8] = {
    {0x87, 0x00, 0x01, 0x0A, 0x0B, 0x0C}, {0x83, 0x02, 0x03, 0x0A, 0x0B, 0x0C},
    {0x81, 0x04, 0x05, 0x0A, 0x0B, 0x0C}, {0x82, 0x06, 0x07, 0x0A, 0x0B, 0x0C},
    {0x8F, 0xC0, 0xC2, 0xD4, 0xD6, 0xD8}, {0x8B, 0xC4, 0xC6, 0xD4, 0xD6, 0xD8},
    {0x89, 0xC8, 0xCA, 0xD4, 0xD6, 0xD8}, {0x8A, 0xCC, 0xCE, 0xD4, 0xD6, 0xD8},
};

namespace {

// Every registry record made, in order of creation, and every heap block
// this layer holds; the heap check walks them. Both live to the very end of
// the process, as the blocks do.
auto& RegistryRecords = *new std::vector<const SoundDevice*>;
auto& SoundHeap = *new std::vector<void*>;

constexpr uint32_t PAGE_SIZE = 65536;
constexpr uint8_t MODE_OUTPUT = 0x58;  // single, increment, auto-initialise, read
constexpr uint8_t MODE_INPUT = 0x54;   // the same, write
constexpr uint8_t MASK_CHANNEL = 0x04;

// A zero-filled block of the layer's heap, or null.
void* Sound_Alloc(size_t Size) {
  // The zero fill matters: new records rely on it for null links and settings pointers, and new
  // settings for a null DMABuffer.
  void* block = std::calloc(1, Size);
  if (block) SoundHeap.push_back(block);
  return block;
}

void Sound_Free(void* Block) {
  if (!Block) return;
  // The entry must leave the list along with the block, or Reset_Sound_Layer would free it a
  // second time.
  std::erase(SoundHeap, Block);
  std::free(Block);
}

bool In_Sound_Heap(const void* Block) {
  return std::find(SoundHeap.begin(), SoundHeap.end(), Block) != SoundHeap.end();
}

char* Copy_Text(const char* Text) {
  char* copy = static_cast<char*>(Sound_Alloc(std::strlen(Text) + 1));
  if (copy) std::strcpy(copy, Text);
  return copy;
}

// The selected copy of a valid device number, or null.
SoundDevice* Valid_Device(int32_t DeviceNumber) {
  // NumberOfDevices goes up on a repeated selection too and can pass 2, so the separate test
  // against 2 keeps the index inside the array.
  if (DeviceNumber < 0 || DeviceNumber >= NumberOfDevices || DeviceNumber >= 2) return nullptr;
  return SelectedDeviceList[DeviceNumber];
}

uint32_t Buffer_Total(const DMAHardwareInfo* Info) {
  // The count is sign-extended before the unsigned product, so a negative count gives a huge total
  // that Allocate_DMA_Block refuses: -1 block of 4096 becomes 0xFFFFF000.
  return static_cast<uint32_t>(int32_t{Info->NumberOfDMABlocks}) * Info->BlockLength;
}

boolean Block_Finished(int32_t DeviceNumber, int32_t Current) {
  // The client asks from an interrupt handler; a slot that is not ready to
  // play answers "still in the block", so nothing writes to a buffer that
  // is not there.
  if (DeviceNumber < 0 || DeviceNumber >= 2) return FALSE;
  const SoundDevice* device = SelectedDeviceList[DeviceNumber];
  if (!device || !device->DeviceInfoDMA) return FALSE;
  const DMAHardwareInfo* info = device->DeviceInfoDMA;
  if (!info->DMABuffer || info->BlockLength == 0 || info->DMAChannel >= 8) return FALSE;
  // The controller counts down, so the position is the total less what remains. With two blocks of
  // 4096, a count of 5000 gives position 3192 in block 0, and a count of 3000 gives 5192 in block
  // 1.
  const uint32_t position = Buffer_Total(info) - Read_DMA_Count(info->DMAChannel);
  const uint32_t block = position / info->BlockLength;
  // Widening both sides keeps a negative Current from matching a large unsigned block number.
  return int64_t{block} == int64_t{Current} ? FALSE : TRUE;
}

bool Record_Is_Whole(const SoundDevice* Device) {
  return In_Sound_Heap(Device) && In_Sound_Heap(Device->Name) && In_Sound_Heap(Device->ShortName) &&
         In_Sound_Heap(Device->Functions);
}

bool Null_Or_In_Heap(const void* Block) {
  return !Block || In_Sound_Heap(Block);
}

// Shared by output and input, which differ only in the mode byte. The channel is checked before a
// buffer is allocated, and a buffer that already exists is reused.
Error Program_DMA_Channel(SoundDevice* Device, uint8_t Mode) {
  if (!Device || !Device->DeviceInfoDMA) return ERROR;
  if (Check_DMA_Hardware(Device) == ERROR) return ERROR;
  const uint16_t ch = Device->DeviceInfoDMA->DMAChannel;
  if (Allocate_DMA_Block(Device) == ERROR) return ERROR;
  const DMAHardwareInfo* info = Device->DeviceInfoDMA;
  const DMAChannels& ports = DMAinfo[ch];
  const uint32_t address = Linear_Address(info->DMABuffer);
  // The controller transfers one byte more than the count it is given, so it gets the total minus
  // one. That also lets a full 65536-byte buffer fit the 16-bit register, as 65535.
  const uint32_t last = Buffer_Total(info) - 1;
  // The channel stays masked until the last write below, so no transfer can run on a half-loaded
  // address or length.
  outp(ports.MaskReg, static_cast<uint8_t>(ch | MASK_CHANNEL));
  // Any write here resets the controller's byte flip-flop, so that the next byte written to the
  // address register is taken as the low one.
  outp(ports.ClearReg, 0);
  // The low two bits select the channel within its controller: channel 1 for output gives 0x58 + 1
  // = 0x59.
  outp(ports.ModeReg, static_cast<uint8_t>((ch & 3) + Mode));
  outp(ports.AddrReg, static_cast<uint8_t>(address));
  outp(ports.AddrReg, static_cast<uint8_t>(address >> 8));
  outp(ports.LengthReg, static_cast<uint8_t>(last));
  outp(ports.LengthReg, static_cast<uint8_t>(last >> 8));
  // The page register holds the address bits above 16 and does not advance during a transfer,
  // which is why the buffer must not cross a 64 KB boundary.
  outp(ports.PageReg, static_cast<uint8_t>(address >> 16));
  outp(ports.MaskReg, static_cast<uint8_t>(ch));
  return NOERROR;
}

Error Change_Mask(uint16_t Line, bool Masked) {
  if (Line > 15) return ERROR;
  const uint8_t slave = inp(PIC_SLAVE_MASK);
  const uint8_t master = inp(PIC_MASTER_MASK);
  uint16_t mask = static_cast<uint16_t>(slave << 8 | master);
  const uint16_t bit = static_cast<uint16_t>(1u << Line);
  mask = static_cast<uint16_t>(Masked ? mask | bit : mask & ~bit);
  outp(PIC_MASTER_MASK, static_cast<uint8_t>(mask));
  outp(PIC_SLAVE_MASK, static_cast<uint8_t>(mask >> 8));
  return NOERROR;
}

}  // namespace

uint32_t Record_Number(const SoundDevice* Device) {
  for (size_t i = 0; i < RegistryRecords.size(); ++i) {
    // Numbers start at 1 so that 0 can stand for null; a pointer that is not in the registry gives
    // 0 too.
    if (RegistryRecords[i] == Device) return static_cast<uint32_t>(i + 1);
  }
  return 0;
}

void Reset_Sound_Layer() {
  // Freeing goes by the block list and not by the records, because a slot copy shares its names
  // and function table with a registry record and walking both would free them twice.
  for (void* block : SoundHeap) std::free(block);
  SoundHeap.clear();
  RegistryRecords.clear();
  SupportedDevList = nullptr;
  std::fill(std::begin(SelectedDeviceList), std::end(SelectedDeviceList), nullptr);
  std::fill(std::begin(SoundBuffer), std::end(SoundBuffer), nullptr);
  NumberOfDevices = 0;
  CurrentDMABuffer = 0;
  CurrentRecDMAB = 0;
  std::fill(std::begin(DevByIRQ), std::end(DevByIRQ), nullptr);
  DACBaseAddress = 0;
  ADCBaseAddress = 0;
}

int Sound_Heap_Check() {
  for (const SoundDevice* record : RegistryRecords) {
    // A registry record must have no settings, since Select_Soundcard copies it whole and the copy
    // would then share them.
    if (!Record_Is_Whole(record) || record->DeviceInfoDMA || record->DeviceInfoIO) {
      return HEAPBADNODE;
    }
    if (!Null_Or_In_Heap(record->Next)) return HEAPBADNODE;
  }
  for (int32_t slot = 0; slot < 2; ++slot) {
    const SoundDevice* copy = SelectedDeviceList[slot];
    if (!copy) continue;
    // A slot copy stands outside the list, so its Next must be null, and its DeviceNumber must
    // equal its slot because SoundBuffer is indexed by it.
    if (!Record_Is_Whole(copy) || copy->Next || copy->DeviceNumber != slot ||
        !Null_Or_In_Heap(copy->DeviceInfoDMA) || !Null_Or_In_Heap(copy->DeviceInfoIO)) {
      return HEAPBADNODE;
    }
  }
  return HEAPOK;
}

Error Install_Soundcards() {
  // A repeated call starts a new chain; records made earlier stay in RegistryRecords and are still
  // covered by the heap check.
  SupportedDevList = nullptr;
  Add_SB_Cards();
  Add_SG_Cards();
  return NOERROR;
}

Error Add_Sound_Device(const char* Name, const char* ShortName, uint16_t Facilities,
                       const SoundFunctions* Functions) {
  // "%p" as the DOS compiler prints it: eight upper-case hex digits.
  Console_Printf("dev list = %08X\n", Record_Number(SupportedDevList));
  auto* device = static_cast<SoundDevice*>(Sound_Alloc(sizeof(SoundDevice)));
  auto* functions = static_cast<SoundFunctions*>(Sound_Alloc(sizeof(SoundFunctions)));
  char* name = Copy_Text(Name);
  char* short_name = Copy_Text(ShortName);
  // Either all four blocks exist or none is kept; Sound_Free accepts null, so the ones that failed
  // need no test.
  if (!device || !functions || !name || !short_name) {
    Sound_Free(device);
    Sound_Free(functions);
    Sound_Free(name);
    Sound_Free(short_name);
    return ERROR;
  }
  // The record gets its own copy of the table, as it does of the names, so the caller's originals
  // need not outlive the call.
  std::memcpy(functions, Functions, sizeof(SoundFunctions));
  device->Name = name;
  device->ShortName = short_name;
  device->InUse = FALSE;
  device->Facilities = Facilities;
  device->Functions = functions;
  // Recorded only once its fields are filled, because Sound_Heap_Check expects whole records.
  RegistryRecords.push_back(device);
  if (SoundDevice* last = Get_Last_Sound_Device()) {
    last->Next = device;
  } else {
    Console_Printf("change1\n");
    SupportedDevList = device;
    SelectedDeviceList[0] = nullptr;
    SoundBuffer[0] = nullptr;
  }
  return NOERROR;
}

SoundDevice* Get_Last_Sound_Device() {
  SoundDevice* device = SupportedDevList;
  while (device && device->Next) device = device->Next;
  return device;
}

SoundDevice* Get_Device(const char* ShortName) {
  for (SoundDevice* device = SupportedDevList; device; device = device->Next) {
    // Case is ignored, and when two cards share a short name the one registered first is found.
    if (strcasecmp(device->ShortName, ShortName) == 0) return device;
  }
  return nullptr;
}

Error Select_Soundcard(const char* ShortName, int32_t DeviceNumber) {
  const SoundDevice* card = Get_Device(ShortName);
  if (!card || DeviceNumber < 0 || DeviceNumber > 1) return ERROR;
  ++NumberOfDevices;
  SoundDevice* copy = SelectedDeviceList[DeviceNumber];
  if (copy) {
    if (copy->InUse == TRUE) {
      Console_Printf("Device required in use (playing or something)\n");
      return ERROR;
    }
    Console_Printf("Freeing \"%s\"\n", copy->Name);
    // Only the settings belong to the copy. The names and the function table are the registry
    // record's and must not be freed here.
    Sound_Free(copy->DeviceInfoDMA);
    Sound_Free(copy->DeviceInfoIO);
  } else {
    copy = static_cast<SoundDevice*>(Sound_Alloc(sizeof(SoundDevice)));
    if (!copy) return ERROR;
    SelectedDeviceList[DeviceNumber] = copy;
  }
  *copy = *card;
  // The structure copy brought along the registry's link, which has to be cut so that the slot
  // does not lead into the list.
  copy->Next = nullptr;
  copy->DeviceNumber = DeviceNumber;
  Console_Printf("Selected device \"%s\"\n", copy->Name);
  if (copy->Facilities & SETTINGS_RECORDS) {
    // The new settings are all zero, so a selection, even of the same card, drops the earlier
    // values and Setup_Hardware has to supply them again.
    copy->DeviceInfoDMA = static_cast<DMAHardwareInfo*>(Sound_Alloc(sizeof(DMAHardwareInfo)));
    copy->DeviceInfoIO = static_cast<IOHardwareInfo*>(Sound_Alloc(sizeof(IOHardwareInfo)));
    if (!copy->DeviceInfoDMA || !copy->DeviceInfoIO) return ERROR;
  }
  return NOERROR;
}

SoundDevice* Get_Device_Info(int32_t DeviceNumber) {
  return Valid_Device(DeviceNumber);
}

uint16_t Get_Device_Facilities(int32_t DeviceNumber) {
  const SoundDevice* device = Valid_Device(DeviceNumber);
  // The settings bit is internal to this layer and is removed from the answer; an invalid device
  // number gives 0.
  return device ? static_cast<uint16_t>(device->Facilities & ~SETTINGS_RECORDS) : 0;
}

int32_t Get_Block_Size(int32_t DeviceNumber) {
  const SoundDevice* device = Valid_Device(DeviceNumber);
  if (!device || !device->DeviceInfoDMA) return 0;
  return static_cast<int32_t>(device->DeviceInfoDMA->BlockLength);
}

// Stores one setting, mostly without judging it: channel and line are tested later by
// Check_DMA_Hardware, block length and count by Allocate_DMA_Block. Only BlockLength keeps the
// full 32 bits of Value.
Error Setup_Hardware(int32_t DeviceNumber, HardwareParams Param, int32_t Value) {
  Console_Printf("setting %d ", NumberOfDevices);
  SoundDevice* device = Valid_Device(DeviceNumber);
  if (!device) return ERROR;
  DMAHardwareInfo* dma = device->DeviceInfoDMA;
  const auto low16 = static_cast<uint16_t>(Value);
  if (Param == BaseAddress) {
    // The base address goes into whichever settings records exist; the other parameters need the
    // DMA record.
    if (!dma && !device->DeviceInfoIO) return ERROR;
    if (dma) dma->BaseAddress = low16;
    if (device->DeviceInfoIO) device->DeviceInfoIO->BaseAddress = low16;
    Console_Printf("base\n");
    return NOERROR;
  }
  if (!dma) return ERROR;
  switch (Param) {
    case DMAChannel:
      dma->DMAChannel = low16;
      return NOERROR;
    case IRQNumber:
      dma->IRQ = low16;
      return NOERROR;
    case SampleRate:
      if (!device->Functions->FixSpeed) return ERROR;
      // The driver picks the rate actually used, so the stored value may differ from the one
      // requested.
      dma->SampleRate = device->Functions->FixSpeed(low16);
      Console_Printf("Sample rate = %d\n", dma->SampleRate);
      return NOERROR;
    case BlockLength:
      dma->BlockLength = static_cast<uint32_t>(Value);
      Console_Printf("block length\n");
      return NOERROR;
    case NumberOfBlocks:
      dma->NumberOfDMABlocks = static_cast<int16_t>(low16);
      return NOERROR;
    default:
      return ERROR;
  }
}

Error Reset_Soundcard(int32_t DeviceNumber) {
  SoundDevice* device = Valid_Device(DeviceNumber);
  // An empty slot in the driver's table means the operation is unsupported and gives ERROR; the
  // forwarding calls below follow the same rule.
  if (!device || !device->Functions->Reset) return ERROR;
  return device->Functions->Reset(device);
}

Error Prepare_Play_Sound(int32_t DeviceNumber, PlayMode Mode) {
  SoundDevice* device = Valid_Device(DeviceNumber);
  if (!device || !device->Functions->PreparePlay) return ERROR;
  Console_Printf("calling prepare play\n");
  return device->Functions->PreparePlay(device, Mode);
}

Error Prepare_Record_Sound(int32_t DeviceNumber, RecMode Mode) {
  SoundDevice* device = Valid_Device(DeviceNumber);
  if (!device || !device->Functions->PrepareRec) return ERROR;
  Console_Printf("calling prepare record\n");
  return device->Functions->PrepareRec(device, Mode);
}

Error Go_Sound(int32_t DeviceNumber) {
  SoundDevice* device = Valid_Device(DeviceNumber);
  if (!device || !device->Functions->Go) return ERROR;
  Console_Printf("calling go\n");
  return device->Functions->Go(device);
}

boolean Play_Block_Finished(int32_t DeviceNumber) {
  // The answer is TRUE while the DMA position lies outside the block filled last, so it stays TRUE
  // until the client moves CurrentDMABuffer on.
  return Block_Finished(DeviceNumber, CurrentDMABuffer);
}

boolean Rec_Block_Finished(int32_t DeviceNumber) {
  return Block_Finished(DeviceNumber, CurrentRecDMAB);
}

void Write_DAC(int32_t DeviceNumber, int16_t Value, uint16_t Channel) {
  const SoundDevice* device = Valid_Device(DeviceNumber);
  // There is no status to return, so a missing device or a driver without WriteDAC drops the
  // sample silently.
  if (device && device->Functions->WriteDAC) device->Functions->WriteDAC(Value, Channel);
}

// Returns the listed rate nearest to Rate. With a list of 8000, 11025, 22050, a rate of 15000 lies
// 3975 above one and 7050 below the next, so it gives 11025.
int32_t Fix_Sample_Rate(uint16_t Rate, const uint16_t* RateList) {
  int i = 0;
  while (RateList[i] != 0 && RateList[i] < Rate) ++i;
  // The end marker was reached: Rate is above the whole list and gets the highest entry, or 0 when
  // the list is empty.
  if (RateList[i] == 0) return i == 0 ? 0 : RateList[i - 1];
  if (i == 0) return RateList[0];
  const int32_t below = Rate - RateList[i - 1];
  const int32_t above = RateList[i] - Rate;
  // A tie goes to the higher rate.
  return below < above ? RateList[i - 1] : RateList[i];
}

int32_t Next_Sample_Rate(uint16_t Rate, int16_t Direction, const uint16_t* RateList) {
  int i = 0;
  while (RateList[i] != 0 && RateList[i] < Rate) ++i;
  // A rate above the whole list comes back unchanged, as does any rate with an empty list.
  // Returning here also keeps the read of entry i + 1 within the list.
  if (RateList[i] == 0) return Rate;
  if (Direction > 0 && RateList[i + 1] != 0) return RateList[i + 1];
  return i > 0 ? RateList[i - 1] : Rate;
}

// Needs an exact match, so a rate should go through Fix_Sample_Rate first; the caller must test
// for -1 before using the result as an index.
int32_t Get_Rate_Number(uint16_t Rate, const uint16_t* RateList) {
  for (int32_t i = 0; RateList[i] != 0; ++i) {
    if (RateList[i] == Rate) return i;
  }
  return -1;
}

uint32_t Get_Offset(const void* Pointer) {
  // Offset and page split a linear address at 64 KB: 0x2F800 is page 2, offset 0xF800.
  return Linear_Address(Pointer) & 0xFFFF;
}
uint32_t Get_Page(const void* Pointer) {
  return Linear_Address(Pointer) >> 16;
}

Error Allocate_DMA_Block(SoundDevice* Device) {
  if (!Device || !Device->DeviceInfoDMA) return ERROR;
  DMAHardwareInfo* info = Device->DeviceInfoDMA;
  // A successful earlier call makes this one a no-op, so preparing the device again keeps the same
  // buffer.
  if (info->DMABuffer) {
    Console_Printf("DMA buffer already allocated, using that\n");
    return NOERROR;
  }
  Console_Printf("num dma blocks = %d %d\n", info->NumberOfDMABlocks, info->BlockLength);
  if (info->NumberOfDMABlocks == 0) {
    Console_Printf("Allocate_DMA_Block - ERROR number of dma blocks set to 0\n");
    return ERROR;
  }
  // 65536 has no divisors but powers of two, so the remainder test accepts just those, up to 65536
  // itself. Zero is tested first to avoid dividing by it.
  if (info->BlockLength == 0 || PAGE_SIZE % info->BlockLength != 0) {
    Console_Printf("Allocate_DMA_Block - ERROR block length must be 2**n\n");
    return ERROR;
  }
  const uint32_t total = Buffer_Total(info);
  if (total > PAGE_SIZE) {
    Console_Printf("Allocate_DMA_Block - ERROR dma blocks*length must be < 64kb");
    return ERROR;
  }
  uint16_t handle = 0;
  auto* block = static_cast<uint8_t*>(low_malloc(total, &handle));
  if (!block) {
    Console_Printf("Allocate_DMA_Block - ERROR low memory allocation error\n");
    return ERROR;
  }
  // Grow the block until the buffer fits above the first 64 KB boundary
  // past its start; the block may move at every round.
  uint32_t allocated = total;
  while (PAGE_SIZE - Get_Offset(block) + total > allocated) {
    // For a total of 8192 in blocks of 4096 at 0x2F800, the need is 65536 - 63488 + 8192 = 10240,
    // so 8192 grows to 12288. The need never exceeds 65536 plus the total, which bounds the loop.
    allocated += info->BlockLength;
    Console_Printf("s%d %d %d  ", total, allocated, info->BlockLength);
    Console_Printf(" %d ", allocated);
    // The old block is released before the larger one is requested, so its space is available for
    // the new request.
    if (low_free(handle) == 0) {
      Console_Printf("Allocate_DMA_Block - ERROR low memory reallocation error\n");
      return ERROR;
    }
    Console_Printf(" %d ", allocated);
    block = static_cast<uint8_t*>(low_malloc(allocated, &handle));
    if (!block) return ERROR;
  }
  const uint32_t offset = Get_Offset(block);
  Console_Printf("Mem pointer %08X, offset %d\n", Linear_Address(block), offset);
  // The start moves only if the buffer would cross the boundary; the loop has made sure the moved
  // buffer still ends inside the block. In the example above, 0x2F800 moves up 2048 bytes to
  // 0x30000.
  if (offset + total > PAGE_SIZE) block += PAGE_SIZE - offset;
  Console_Printf("Pointer \x9c %08X\n", Linear_Address(block));
  Console_Printf("Allocate_DMA_Block - DMA page = %d\n", Get_Page(block));
  // Stored only on success, so that a failed attempt leaves DMABuffer null and a later call tries
  // again.
  info->DMABuffer = block;
  SoundBuffer[Device->DeviceNumber] = block;
  return NOERROR;
}

Error Check_DMA_Hardware(SoundDevice* Device) {
  if (!Device || !Device->DeviceInfoDMA) return ERROR;
  const DMAHardwareInfo* info = Device->DeviceInfoDMA;
  // Addresses and lengths are programmed in bytes, whereas the PC's channels 5 to 7 count 16-bit
  // words and channel 4 links the two controllers.
  if (info->DMAChannel > 3) {
    Console_Printf("DMA channel %d not supported, use 0 to 3\n", info->DMAChannel);
    return ERROR;
  }
  if (info->IRQ > 15) {
    Console_Printf("Interrupt line %d not supported, use 0 to 15\n", info->IRQ);
    return ERROR;
  }
  return NOERROR;
}

Error Setup_DMA_Output(SoundDevice* Device) {
  return Program_DMA_Channel(Device, MODE_OUTPUT);
}
Error Setup_DMA_Input(SoundDevice* Device) {
  return Program_DMA_Channel(Device, MODE_INPUT);
}

uint32_t Read_DMA_Count(uint16_t Channel) {
  if (Channel >= 8) return 0;
  const DMAChannels& ports = DMAinfo[Channel];
  // Resets the byte flip-flop so that the first read gives the low byte of the count and the
  // second the high byte.
  outp(ports.ClearReg, 0);
  const uint8_t low = inp(ports.LengthReg);
  const uint8_t high = inp(ports.LengthReg);
  return low + 256u * high;
}

Error Enable_Interrupt(uint16_t Line) {
  return Change_Mask(Line, false);
}
Error Disable_Interrupt(uint16_t Line) {
  return Change_Mask(Line, true);
}

Error Set_Sound_ISR(InterruptVector Handler, uint16_t Line) {
  if (Line > 15) return ERROR;
  // The line stays masked while its vector is replaced, so that the card cannot interrupt through
  // the old handler in between.
  Disable_Interrupt(Line);
  const uint16_t bases = Get_PIC_Base_Interrupts();
  const uint8_t vector = Line < 8 ? static_cast<uint8_t>((bases >> 8) + Line)
                                  : static_cast<uint8_t>((bases & 0xFF) + Line - 8);
  DOS_Set_Vector(vector, Handler);
  Enable_Interrupt(Line);
  return NOERROR;
}

Error Setup_Card_ISR(SoundDevice* Device, const InterruptHandler (&Handlers)[16]) {
  // Device must be a selected copy that has DMA settings, as neither pointer is tested here.
  const uint16_t line = Device->DeviceInfoDMA->IRQ;
  if (line >= 16 || Handlers[line] == nullptr) return ERROR;
  // Set before the line is enabled, because an interrupt may arrive at once and its handler looks
  // the device up here.
  DevByIRQ[line] = Device;
  return Set_Sound_ISR({Get_CS(), Handlers[line]}, line);
}
