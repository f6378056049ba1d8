#pragma once

// The PC as the program sees it: port instructions, the interrupt flag, the
// DOS extender's services, the video BIOS, the keyboard and the console.
// Everything the program does to hardware goes through these.

#include <cstdint>

// A protected-mode interrupt vector: selector and handler. A handler runs
// with interrupts disabled; its return restores the interrupt flag.
using InterruptHandler = void (*)();
struct InterruptVector {
  uint16_t selector = 0;
  InterruptHandler handler = nullptr;
  bool operator==(const InterruptVector&) const = default;
};

uint8_t inp(uint16_t port);
void outp(uint16_t port, uint8_t value);
// A 16-bit OUT to an 8-bit device: the low byte goes to the port, the high
// byte to the next one (index then data).
inline void outpw(uint16_t port, uint16_t value) {
  outp(port, static_cast<uint8_t>(value));
  outp(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

void _disable();
void _enable();

// The 8254 interval timer, and port B, whose bit 0 gates channel 2.
inline constexpr uint32_t PIT_HZ = 1193182;  // its input clock
inline constexpr uint16_t PIT_CHANNEL0 = 0x40;
inline constexpr uint16_t PIT_CHANNEL2 = 0x42;
inline constexpr uint16_t PIT_COMMAND = 0x43;
inline constexpr uint16_t PORT_B = 0x61;
inline constexpr uint8_t PIT_GATE2 = 0x01;
// Command bytes: channel, low then high byte, mode.
inline constexpr uint8_t PIT_CH0_LOHI_MODE3 = 0x36;
inline constexpr uint8_t PIT_CH2_LOHI_MODE4 = 0xB8;
inline constexpr uint8_t PIT_CH2_LATCH = 0x88;

// The two 8259 interrupt controllers: lines 0 to 7 on the master, 8 to 15
// on the slave, which sits on the master's line 2.
inline constexpr uint16_t PIC_MASTER_COMMAND = 0x20;
inline constexpr uint16_t PIC_MASTER_MASK = 0x21;
inline constexpr uint16_t PIC_SLAVE_COMMAND = 0xA0;
inline constexpr uint16_t PIC_SLAVE_MASK = 0xA1;
inline constexpr uint8_t PIC_EOI = 0x20;  // non-specific end of interrupt

// Ends the interrupt of a line: a slave line needs both controllers told,
// the slave first.
inline void End_Of_Interrupt(uint16_t line) {
  if (line >= 8) outp(PIC_SLAVE_COMMAND, PIC_EOI);
  outp(PIC_MASTER_COMMAND, PIC_EOI);
}

// One pass of a busy-wait on memory that an interrupt handler writes.
void Idle();
// Work that takes the CPU time without touching a port.
void Cpu_Work(uint64_t cost);

// The DOS file services' time on the disk: finding a file as it is opened,
// and the transfer of the bytes each read delivers.
void DOS_Disk_Access();
void DOS_Disk_Transfer(uint64_t bytes);

uint16_t Get_CS();
uint16_t Get_DS();

// DPMI 0100h: allocate DOS memory. Returns the carry flag (true = failed).
bool DPMI_Allocate_DOS_Memory(uint16_t paragraphs, uint16_t* segment, uint16_t* selector);
// DPMI 0101h: free DOS memory. Returns the carry flag.
bool DPMI_Free_DOS_Memory(uint16_t selector);
// DPMI 0400h: get version; DH and DL carry the 8259 base vectors.
void DPMI_Get_Version(uint8_t* master_base, uint8_t* slave_base);

// DOS 35h and 25h as the extender provides them in protected mode.
InterruptVector DOS_Get_Vector(uint8_t number);
void DOS_Set_Vector(uint8_t number, InterruptVector vector);

// Memory below 1 MB is flat: segment * 16 is its linear address. Covers
// conventional memory and the VGA window at 0xA0000; null elsewhere.
uint8_t* Real_To_Pointer(uint16_t segment);
// The linear (and physical) address of a pointer into conventional memory.
uint32_t Linear_Address(const void* pointer);

// Video BIOS interrupt 10h, AH = 00h.
void BIOS_Set_Video_Mode(uint8_t mode);
// Keyboard BIOS interrupt 16h, AH = 01h: is a key waiting? (not consumed)
bool BIOS_Key_Waiting();

// DOS 3Dh, open a file, with the C library's open flags: a relative name is
// taken from the PC's current directory, which the host points at the data
// directory, never from the host's own working directory. A descriptor, or
// -1 with errno set.
int DOS_Open(const char* FileName, int Flags);

// The C library's formatted console output and atexit.
int Console_Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Atexit(void (*handler)());
// The C library's exit: the exit handlers run and the program ends.
[[noreturn]] void Exit_Program(int status);
