/*
 * A state machine that moves forward through the sections, at most one step a call, and never
 * back. Each state tests only for the sign of the section after it, so the frames must come in the
 * order shown; the same palette or address means nothing in another state.
 */
#include "host/sections.h"

namespace host {

namespace {

// The VGA's 400 scan lines: a line compare below them splits the screen.
constexpr uint16_t kScanLines = 400;
constexpr uint16_t kGlobeFront = 32000;
constexpr uint16_t kRotationPages[] = {0, 16000};

// The DAC has 6 bits a colour, so the ramp climbs one step every four entries: entries 4 to 7 are
// 1, entry 255 is 63.
bool grey_ramp(const std::array<uint8_t, 768>& dac) {
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) {
      if (dac[3 * i + c] != i >> 2) return false;
    }
  }
  return true;
}

}  // namespace

std::optional<std::string_view> SectionWatch::starts(const pc::Frame& frame, uint16_t start_address,
                                                     uint16_t line_compare) {
  switch (section_) {
    case Section::kNone:
      if (frame.text) return std::nullopt;
      section_ = Section::kTitle;
      return "title";
    case Section::kTitle:
      if (!grey_ramp(frame.dac)) return std::nullopt;
      section_ = Section::kInterference;
      return "interference";
    case Section::kInterference:
      if (grey_ramp(frame.dac)) return std::nullopt;
      section_ = Section::kGlobe;
      return "globe";
    case Section::kGlobe:
      if (start_address == kGlobeFront) globe_front_shown_ = true;
      // Start address 0 does not tell the rotation by itself; it counts only once the globe's copy
      // at 32000 has been on screen.
      if (!globe_front_shown_ ||
          (start_address != kRotationPages[0] && start_address != kRotationPages[1])) {
        return std::nullopt;
      }
      section_ = Section::kRotation;
      // Kept to compare with: the first frame whose palette differs in any byte starts the dance.
      rotation_dac_ = frame.dac;
      return "rotation";
    case Section::kRotation:
      if (frame.dac == rotation_dac_) return std::nullopt;
      section_ = Section::kDance;
      return "dance";
    case Section::kDance:
      if (line_compare >= kScanLines) return std::nullopt;
      section_ = Section::kScroller;
      return "scroller";
    case Section::kScroller:
      break;
  }
  return std::nullopt;
}

}  // namespace host
