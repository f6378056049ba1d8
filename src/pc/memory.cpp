/*
 * Turns linear addresses into host pointers and back, and hands out blocks of paragraphs. Blocks
 * stay ordered by segment, which the first-fit scan in allocate() relies on; release() finds them
 * by selector.
 */
#include "pc/memory.h"

#include <algorithm>

namespace pc {

ConventionalMemory::ConventionalMemory() = default;

uint8_t* ConventionalMemory::pointer(uint32_t linear) {
  return linear < kSize ? bytes_->data() + linear : nullptr;
}

uint32_t ConventionalMemory::linear(const void* p) const {
  const auto* byte = static_cast<const uint8_t*>(p);
  const uint8_t* begin = bytes_->data();
  if (byte < begin || byte >= begin + kSize) return 0;
  return static_cast<uint32_t>(byte - begin);
}

std::optional<ConventionalMemory::Block> ConventionalMemory::allocate(uint16_t paragraphs) {
  if (paragraphs == 0) return std::nullopt;
  std::optional<uint32_t> place;
  if (hook_) {
    if (const std::optional<uint16_t> forced = hook_(paragraphs)) {
      if (*forced == 0) return std::nullopt;
      place = *forced;
    }
  }
  if (!place) {
    // First fit between the blocks in use.
    uint32_t candidate = kFirstFreeSegment;
    for (const Block& block : blocks_) {
      if (candidate + paragraphs <= block.segment) break;
      // Blocks forced by the hook may overlap or lie below the first free segment; the maximum
      // keeps the candidate from moving back.
      candidate = std::max<uint32_t>(candidate, uint32_t{block.segment} + block.paragraphs);
    }
    place = candidate;
  }
  // Holds for forced segments too; the sum is wider than 16 bits, so it cannot wrap.
  if (*place + paragraphs > kEndSegment) return std::nullopt;
  const Block block{static_cast<uint16_t>(*place), next_selector_, paragraphs};
  // A selector's low three bits are not part of its table index, so neighbours are 8 apart:
  // 0x00A7, then 0x00AF.
  next_selector_ = static_cast<uint16_t>(next_selector_ + 8);
  blocks_.insert(
      std::upper_bound(blocks_.begin(), blocks_.end(), block,
                       [](const Block& a, const Block& b) { return a.segment < b.segment; }),
      block);
  return block;
}

bool ConventionalMemory::release(uint16_t selector) {
  const auto it = std::find_if(blocks_.begin(), blocks_.end(),
                               [selector](const Block& b) { return b.selector == selector; });
  if (it == blocks_.end()) return false;
  blocks_.erase(it);
  return true;
}

}  // namespace pc
