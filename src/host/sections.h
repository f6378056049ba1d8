#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "pc/host.h"

namespace host {

// Tells where each section of the show starts from what the host sees of
// the display, as a viewer would, without the program knowing: the first
// picture after the text screen is the title; the interference shows the
// grey ramp in the DAC, the globe the end of it; the rotation pages between
// the two areas at 0 and 16000 after the globe has shown its copy at 32000;
// the dance is the first palette after the rotation's, the scroller the
// first split line on screen after it.
class SectionWatch {
 public:
  // The name of the section that this frame, the next one shown, starts;
  // nothing when it goes on with the one before. start_address and
  // line_compare are the VGA's for the frame.
  std::optional<std::string_view> starts(const pc::Frame& frame, uint16_t start_address,
                                         uint16_t line_compare);

 private:
  enum class Section { kNone, kTitle, kInterference, kGlobe, kRotation, kDance, kScroller };
  Section section_ = Section::kNone;
  bool globe_front_shown_ = false;
  std::array<uint8_t, 768> rotation_dac_{};
};

}  // namespace host
