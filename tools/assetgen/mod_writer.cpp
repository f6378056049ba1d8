/*
 * Serialises a ModFile into a tracker module: title, sample headers, order list, tag, pattern
 * cells and finally the sample data. The layout stores no offsets, so a reader finds each part by
 * adding up the sizes before it; that is why write_mod checks counts and widths as it appends. A
 * broken rule throws and no partial module is returned.
 */
#include "mod_writer.h"

#include <algorithm>
#include <stdexcept>

namespace assetgen {
namespace {

// Pads with zeros to the fixed field size; a text that fills the field gets no terminator.
void put_text(std::vector<uint8_t>& out, const std::string& text, size_t size) {
  if (text.size() > size) throw std::invalid_argument("name too long: " + text);
  for (size_t i = 0; i < size; ++i)
    out.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}

// Lengths are stored as big-endian counts of 16-bit words: 5120 bytes become 2560, written 0A 00.
// Odd sizes are refused because half a word can't be expressed.
void put_word(std::vector<uint8_t>& out, uint32_t bytes) {
  if (bytes % 2 != 0 || bytes > 0x1FFFE) throw std::invalid_argument("not a word count");
  const uint32_t words = bytes / 2;
  out.push_back(static_cast<uint8_t>(words >> 8));
  out.push_back(static_cast<uint8_t>(words));
}

const char* tag_for(int channels) {
  switch (channels) {
    case 4:
      return "M.K.";
    case 6:
      return "6CHN";
    case 8:
      return "8CHN";
    default:
      throw std::invalid_argument("4, 6 or 8 channels");
  }
}

}  // namespace

std::vector<uint8_t> write_mod(const ModFile& mod) {
  const char* tag = tag_for(mod.channels);
  if (mod.orders.empty() || mod.orders.size() > 128) throw std::invalid_argument("order list");
  if (mod.patterns.size() > 64) throw std::invalid_argument("more than 64 patterns");
  // Players count the patterns from the highest number in the order list.
  uint8_t highest = 0;
  for (uint8_t p : mod.orders) highest = std::max(highest, p);
  // Orders 0, 2, 1 require exactly three patterns; with a fourth, a player would take its cells
  // for sample data.
  if (highest + 1u != mod.patterns.size())
    throw std::invalid_argument("the order list must name the last pattern");
  std::vector<uint8_t> out;
  put_text(out, mod.name, 20);
  for (const ModSample& s : mod.samples) {
    // Our player's positions are 16.16, so no sample may reach 64 KB.
    if (s.data.size() >= 0xFFFF) throw std::invalid_argument("sample too long: " + s.name);
    if (s.loop_length != 0 && s.loop_start + s.loop_length > s.data.size())
      throw std::invalid_argument("loop beyond the sample: " + s.name);
    put_text(out, s.name, 22);
    put_word(out, static_cast<uint32_t>(s.data.size()));
    out.push_back(0);  // fine tune
    out.push_back(s.volume);
    put_word(out, s.loop_start);
    // Trackers write one word for "no loop".
    put_word(out, s.loop_length == 0 ? 2 : s.loop_length);
  }
  out.push_back(static_cast<uint8_t>(mod.orders.size()));
  if (mod.restart >= mod.orders.size()) throw std::invalid_argument("restart past the orders");
  out.push_back(mod.restart);
  // The table always fills 128 bytes; the length written above says how many entries count.
  for (size_t i = 0; i < 128; ++i) out.push_back(i < mod.orders.size() ? mod.orders[i] : 0);
  out.insert(out.end(), tag, tag + 4);
  for (const ModPattern& pattern : mod.patterns) {
    if (pattern.width != mod.channels) throw std::invalid_argument("pattern width");
    for (const ModCell& c : pattern.cells) {
      if (c.sample > 31 || c.period > 0xFFF || c.effect > 0xF)
        throw std::invalid_argument("cell out of range");
      // The sample number is split around the period: its high nibble shares the first byte with
      // the period's top four bits, its low nibble sits above the effect. Sample 17, period 214,
      // effect C, parameter 20 hex gives 10 D6 1C 20.
      out.push_back(static_cast<uint8_t>((c.sample & 0xF0) | (c.period >> 8)));
      out.push_back(static_cast<uint8_t>(c.period & 0xFF));
      out.push_back(static_cast<uint8_t>((c.sample & 0x0F) << 4 | c.effect));
      out.push_back(c.parameter);
    }
  }
  // Must follow the order of the headers, whose lengths alone separate one sample from the next.
  for (const ModSample& s : mod.samples) out.insert(out.end(), s.data.begin(), s.data.end());
  return out;
}

}  // namespace assetgen
