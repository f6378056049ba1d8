#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "pc/zeroed.h"

namespace pc {

// Conventional memory (the first 640 KB of the real-mode address space) and
// the DPMI host's allocator of paragraph blocks within it.
class ConventionalMemory {
 public:
  static constexpr uint32_t kSize = 640 * 1024;
  // DOS, its drivers and the extender below this segment; free above it.
  static constexpr uint16_t kFirstFreeSegment = 0x1A30;
  static constexpr uint16_t kEndSegment = 0xA000;
  static constexpr uint32_t kBiosTickCount = 0x46C;

  struct Block {
    uint16_t segment;
    uint16_t selector;
    uint16_t paragraphs;
  };

  // For tests: decides an allocation before the allocator does. Return
  // std::nullopt to let it proceed, 0 to refuse it, or the segment at which
  // the block shall land.
  using AllocationHook = std::function<std::optional<uint16_t>(uint16_t paragraphs)>;

  ConventionalMemory();

  uint8_t* bytes() { return bytes_->data(); }
  // Host pointer of a linear address below 640 KB, or null.
  uint8_t* pointer(uint32_t linear);
  // Linear address of a host pointer into conventional memory, or 0 when it
  // is not one.
  uint32_t linear(const void* p) const;

  std::optional<Block> allocate(uint16_t paragraphs);
  bool release(uint16_t selector);
  void set_allocation_hook(AllocationHook hook) { hook_ = std::move(hook); }
  const std::vector<Block>& blocks() const { return blocks_; }

 private:
  Zeroed<std::array<uint8_t, kSize>> bytes_;
  std::vector<Block> blocks_;  // ordered by segment
  uint16_t next_selector_ = 0x00A7;
  AllocationHook hook_;
};

}  // namespace pc
