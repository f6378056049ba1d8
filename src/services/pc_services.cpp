/*
 * Forwards free functions for port I/O, interrupts, video, DOS, DPMI and BIOS services to the
 * current emulated machine. The machine is looked up on each call and no reference to it is kept
 * here, so one must be current before these services are used. Video calls go to its VGA, where
 * reads fill the latches that later writes may use, so their order matters.
 */
#include "services/pc_services.h"

#include <fcntl.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "services/vga.h"

namespace {
pc::Machine& Current_Machine() {
  return pc::Machine::current();
}
}  // namespace

uint8_t inp(uint16_t port) {
  return Current_Machine().in(port);
}
void outp(uint16_t port, uint8_t value) {
  Current_Machine().out(port, value);
}
void _disable() {
  Current_Machine().disable();
}
void _enable() {
  Current_Machine().enable();
}
void Idle() {
  Current_Machine().idle();
}
void Cpu_Work(uint64_t cost) {
  Current_Machine().cpu_work(cost);
}
void DOS_Disk_Access() {
  Current_Machine().disk_access();
}
void DOS_Disk_Transfer(uint64_t bytes) {
  Current_Machine().disk_transfer(bytes);
}
uint16_t Get_CS() {
  return pc::Machine::kCodeSelector;
}
uint16_t Get_DS() {
  return pc::Machine::kDataSelector;
}

uint8_t* screen = nullptr;

uint8_t* VGA_Window() {
  return Current_Machine().vga().window();
}
uint8_t VGA_Read(uint16_t offset) {
  return Current_Machine().vga().window_read(offset);
}
void VGA_Write(uint16_t offset, uint8_t value) {
  Current_Machine().vga().window_write(offset, value);
}
void VGA_Write32(uint16_t offset, uint32_t value) {
  Current_Machine().vga().window_write32(offset, value);
}
void VGA_Write_Block(uint16_t Offset, const uint8_t* Values, uint32_t Count) {
  Current_Machine().vga().window_write_block(Offset, Values, Count);
}
void VGA_Latched_Copies(uint16_t Source, uint16_t Destination, const uint8_t* Which,
                        uint32_t Count) {
  Current_Machine().vga().latched_copies(Source, Destination, Which, Count);
}

bool DPMI_Allocate_DOS_Memory(uint16_t paragraphs, uint16_t* segment, uint16_t* selector) {
  const auto block = Current_Machine().memory().allocate(paragraphs);
  // True means failure here, and both outputs are then left untouched.
  if (!block) return true;
  *segment = block->segment;
  *selector = block->selector;
  return false;
}

bool DPMI_Free_DOS_Memory(uint16_t selector) {
  // Inverted to match the allocation call, where true reports failure.
  return !Current_Machine().memory().release(selector);
}

void DPMI_Get_Version(uint8_t* master_base, uint8_t* slave_base) {
  *master_base = Current_Machine().pic().master_base();
  *slave_base = Current_Machine().pic().slave_base();
}

InterruptVector DOS_Get_Vector(uint8_t number) {
  const pc::InterruptVector vector = Current_Machine().get_vector(number);
  // The machine has its own vector type, so selector and handler are carried across field by
  // field, here and in DOS_Set_Vector.
  return {vector.selector, vector.handler};
}

void DOS_Set_Vector(uint8_t number, InterruptVector vector) {
  Current_Machine().set_vector(number, {vector.selector, vector.handler});
}

uint8_t* Real_To_Pointer(uint16_t segment) {
  const uint32_t linear = static_cast<uint32_t>(segment) << 4;
  constexpr uint32_t kWindow = 0xA0000;
  constexpr uint32_t kWindowEnd = 0xB0000;
  // Segment 0xA010 gives linear 0xA0100, hence byte 0x100 of the window. The pointer reaches
  // display memory directly, so stores through it bypass the map mask, write mode and latches that
  // VGA_Write applies.
  if (linear >= kWindow && linear < kWindowEnd)
    return Current_Machine().vga().window() + (linear - kWindow);
  return Current_Machine().memory().pointer(linear);
}

uint32_t Linear_Address(const void* pointer) {
  return Current_Machine().memory().linear(pointer);
}

void BIOS_Set_Video_Mode(uint8_t mode) {
  Current_Machine().vga().set_mode(mode);
}

bool BIOS_Key_Waiting() {
  // The BIOS looks at the keyboard controller: a bus cycle, so that a loop
  // that waits for a key lets time pass.
  Current_Machine().bus_cycle();
  return Current_Machine().keyboard().key_waiting();
}

int DOS_Open(const char* FileName, int Flags) {
  const std::string& directory = Current_Machine().config().current_directory;
  // Only relative names are joined to the configured directory. No creation mode is passed to
  // open, so Flags must not include O_CREAT.
  if (directory.empty() || FileName[0] == '/') return open(FileName, Flags);
  return open((directory + '/' + FileName).c_str(), Flags);
}

int Console_Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  // The measuring pass uses up args, so the formatting pass needs its own copy.
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (length > 0) {
    // One extra byte holds the terminator, which is not written out: "%d" with 42 measures 2,
    // allocates 3 and writes 2. Empty output or a negative error result skips this block, and the
    // length is returned either way.
    std::vector<char> text(static_cast<size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    Current_Machine().console().write({text.data(), static_cast<size_t>(length)});
  }
  va_end(again);
  return length;
}

void Atexit(void (*handler)()) {
  Current_Machine().at_exit(handler);
}

void Exit_Program(int status) {
  Current_Machine().exit_program(status);
}
