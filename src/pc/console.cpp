/*
 * Passes the program's output to the host as UTF-8 and keeps a raw transcript up to a limit.
 */
#include "pc/console.h"

namespace pc {

namespace {
constexpr const char* kCp437[256] = {
#include "pc/cp437_table.inc"
};
}  // namespace

std::string Console::to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char ch : bytes) {
    // Plain char may be signed, and a negative value would index before the table.
    const auto byte = static_cast<unsigned char>(ch);
    if (byte == '\n' || byte == '\r' || byte == '\t') {
      out.push_back(ch);
    } else {
      out += kCp437[byte];
    }
  }
  return out;
}

void Console::write(std::string_view bytes) {
  if (transcript_.size() < kTranscriptLimit) {
    transcript_.append(bytes.substr(0, kTranscriptLimit - transcript_.size()));
  }
  host_.console(to_utf8(bytes));
}

}  // namespace pc
