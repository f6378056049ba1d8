#include "services/pc_services.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "pc/machine.h"
#include "services/vga.h"

namespace {
pc::Machine& machine() {
  return pc::Machine::current();
}
}  // namespace

uint8_t inp(uint16_t port) {
  return machine().in(port);
}
void outp(uint16_t port, uint8_t value) {
  machine().out(port, value);
}
void _disable() {
  machine().disable();
}
void _enable() {
  machine().enable();
}
void Idle() {
  machine().idle();
}
void Cpu_Work(uint64_t cost) {
  machine().cpu_work(cost);
}
void DOS_Disk_Access() {
  machine().disk_access();
}
void DOS_Disk_Transfer(uint64_t bytes) {
  machine().disk_transfer(bytes);
}
uint16_t Get_CS() {
  return pc::Machine::kCodeSelector;
}
uint16_t Get_DS() {
  return pc::Machine::kDataSelector;
}

uint8_t* screen = nullptr;

uint8_t* VGA_Window() {
  return machine().vga().window();
}
uint8_t VGA_Read(uint16_t offset) {
  return machine().vga().window_read(offset);
}
void VGA_Write(uint16_t offset, uint8_t value) {
  machine().vga().window_write(offset, value);
}
void VGA_Write32(uint16_t offset, uint32_t value) {
  machine().vga().window_write32(offset, value);
}

bool DPMI_Allocate_DOS_Memory(uint16_t paragraphs, uint16_t* segment, uint16_t* selector) {
  const auto block = machine().memory().allocate(paragraphs);
  if (!block) return true;
  *segment = block->segment;
  *selector = block->selector;
  return false;
}

bool DPMI_Free_DOS_Memory(uint16_t selector) {
  return !machine().memory().release(selector);
}

void DPMI_Get_Version(uint8_t* master_base, uint8_t* slave_base) {
  *master_base = machine().pic().master_base();
  *slave_base = machine().pic().slave_base();
}

InterruptVector DOS_Get_Vector(uint8_t number) {
  const pc::InterruptVector vector = machine().get_vector(number);
  return {vector.selector, vector.handler};
}

void DOS_Set_Vector(uint8_t number, InterruptVector vector) {
  machine().set_vector(number, {vector.selector, vector.handler});
}

uint8_t* Real_To_Pointer(uint16_t segment) {
  const uint32_t linear = static_cast<uint32_t>(segment) << 4;
  constexpr uint32_t kWindow = 0xA0000;
  constexpr uint32_t kWindowEnd = 0xB0000;
  if (linear >= kWindow && linear < kWindowEnd)
    return machine().vga().window() + (linear - kWindow);
  return machine().memory().pointer(linear);
}

uint32_t Linear_Address(const void* pointer) {
  return machine().memory().linear(pointer);
}

void BIOS_Set_Video_Mode(uint8_t mode) {
  machine().vga().set_mode(mode);
}

bool BIOS_Key_Waiting() {
  // The BIOS looks at the keyboard controller: a bus cycle, so that a loop
  // that waits for a key lets time pass.
  machine().bus_cycle();
  return machine().keyboard().key_waiting();
}

int Console_Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (length > 0) {
    std::vector<char> text(static_cast<size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    machine().console().write({text.data(), static_cast<size_t>(length)});
  }
  va_end(again);
  return length;
}

void Atexit(void (*handler)()) {
  machine().at_exit(handler);
}

void Exit_Program(int status) {
  machine().exit_program(status);
}
