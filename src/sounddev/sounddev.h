#pragma once

// The sound device layer: the registry of supported cards, the two
// selection slots, the generic operations that forward to a card's driver,
// the shared sample-rate routines, and the DMA buffer with the DMA and
// interrupt controller operations the drivers use.

#include <cstdint>

#include "services/pc_services.h"
#include "services/status.h"

enum HardwareParams : uint8_t {
  DMAChannel = 0,
  IRQNumber = 1,
  BaseAddress = 2,
  SampleRate = 3,
  BlockLength = 4,
  NumberOfBlocks = 5
};
enum RecMode : uint8_t { DMARecording = 0, ADCRecording = 1 };
enum PlayMode : uint8_t { DMAPlayback = 0, DACPlayback = 1 };

struct SoundDevice;

struct __attribute__((packed)) DMAHardwareInfo {
  uint16_t BaseAddress;
  uint16_t IRQ;
  uint16_t DMAChannel;
  uint8_t GoCommand;
  int32_t SampleRate;
  uint8_t* DMABuffer;
  uint32_t BlockLength;
  int16_t NumberOfDMABlocks;
};

struct __attribute__((packed)) IOHardwareInfo {
  uint16_t BaseAddress;
};

struct __attribute__((packed)) SoundFunctions {
  Error (*InitialiseHardware)(SoundDevice* Device, HardwareParams Param, int32_t Value);
  Error (*Reset)(SoundDevice* Device);
  Error (*PrepareRec)(SoundDevice* Device, RecMode Mode);
  Error (*PreparePlay)(SoundDevice* Device, PlayMode Mode);
  Error (*Stop)(SoundDevice* Device);
  Error (*Go)(SoundDevice* Device);
  int32_t (*DoneNextBlock)(SoundDevice* Device);
  uint16_t (*FixSpeed)(uint16_t Rate);
  uint16_t (*NextSpeed)(uint16_t Rate, uint16_t Direction);
  void (*WriteDAC)(int16_t Value, uint16_t Channel);
  int16_t (*ReadADC)(uint16_t Channel);
};

struct __attribute__((packed)) SoundDevice {
  char* Name;
  char* ShortName;
  boolean InUse;
  int32_t DeviceNumber;
  uint16_t Facilities;
  SoundDevice* Next;
  DMAHardwareInfo* DeviceInfoDMA;
  IOHardwareInfo* DeviceInfoIO;
  SoundFunctions* Functions;
};

// Facilities bit 0: the card is driven through settings records.
inline constexpr uint16_t SETTINGS_RECORDS = 0x0001;

extern SoundDevice* SupportedDevList;
extern SoundDevice* SelectedDeviceList[2];
extern int32_t NumberOfDevices;

// The client's block indexes: the music pump writes the first; nothing
// records, so the second stays at block 0.
extern int32_t CurrentDMABuffer;
extern int32_t CurrentRecDMAB;
// The device that serves each interrupt line, for the cards' handlers.
extern SoundDevice* DevByIRQ[16];

Error Install_Soundcards();
Error Add_Sound_Device(const char* Name, const char* ShortName, uint16_t Facilities,
                       const SoundFunctions* Functions);
SoundDevice* Get_Last_Sound_Device();
SoundDevice* Get_Device(const char* ShortName);
Error Select_Soundcard(const char* ShortName, int32_t DeviceNumber);
SoundDevice* Get_Device_Info(int32_t DeviceNumber);
uint16_t Get_Device_Facilities(int32_t DeviceNumber);
int32_t Get_Block_Size(int32_t DeviceNumber);
Error Setup_Hardware(int32_t DeviceNumber, HardwareParams Param, int32_t Value);
Error Reset_Soundcard(int32_t DeviceNumber);
Error Prepare_Play_Sound(int32_t DeviceNumber, PlayMode Mode);
Error Prepare_Record_Sound(int32_t DeviceNumber, RecMode Mode);
Error Go_Sound(int32_t DeviceNumber);
boolean Play_Block_Finished(int32_t DeviceNumber);
boolean Rec_Block_Finished(int32_t DeviceNumber);
void Write_DAC(int32_t DeviceNumber, int16_t Value, uint16_t Channel);

// Rate lists: ascending, ended by 0.
int32_t Fix_Sample_Rate(uint16_t Rate, const uint16_t* RateList);
int32_t Next_Sample_Rate(uint16_t Rate, int16_t Direction, const uint16_t* RateList);
int32_t Get_Rate_Number(uint16_t Rate, const uint16_t* RateList);

// A consistency check of the records this layer keeps on the heap: every
// registry record ever made and the selected copies, each a block of the
// layer's heap whose names, table and settings are blocks of it too.
// HEAPOK when all are whole, HEAPBADNODE when one is not.
inline constexpr int HEAPOK = 0;
inline constexpr int HEAPBADNODE = 3;
int Sound_Heap_Check();
// What "%p" shows for a registry record: its number in order of creation
// (1 for the first), 0 for null. Host addresses would differ between runs.
uint32_t Record_Number(const SoundDevice* Device);
// The layer as the program starts with it: every record and block of its
// heap released, its globals cleared, so that it can be installed anew
// in the same process.
void Reset_Sound_Layer();

// The DMA buffer of each selection slot: entry n is null until a buffer is
// allocated for slot n. The mixer writes the samples it makes through it.
extern uint8_t* SoundBuffer[2];

struct __attribute__((packed)) DMAChannels {
  uint16_t PageReg;
  uint16_t AddrReg;
  uint16_t LengthReg;
  uint16_t MaskReg;
  uint16_t ModeReg;
  uint16_t ClearReg;
};
extern const DMAChannels DMAinfo[8];

Error Allocate_DMA_Block(SoundDevice* Device);
// Refuses, with a message, a DMA channel of the second controller (or none)
// and an interrupt line that no controller has; the drivers' preparations
// call it before they touch the card.
Error Check_DMA_Hardware(SoundDevice* Device);
Error Setup_DMA_Output(SoundDevice* Device);
Error Setup_DMA_Input(SoundDevice* Device);
uint32_t Read_DMA_Count(uint16_t Channel);
uint32_t Get_Offset(const void* Pointer);
uint32_t Get_Page(const void* Pointer);
Error Enable_Interrupt(uint16_t Line);
Error Disable_Interrupt(uint16_t Line);
Error Set_Sound_ISR(InterruptVector Handler, uint16_t Line);
// The handler installation both card families share: the handler for the
// device's line from a table by line (null: no handler for that line),
// the device into DevByIRQ, then Set_Sound_ISR. An unsupported line gives
// ERROR and changes nothing.
Error Setup_Card_ISR(SoundDevice* Device, const InterruptHandler (&Handlers)[16]);
