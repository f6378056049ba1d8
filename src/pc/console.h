#pragma once

#include <string>
#include <string_view>

#include "pc/host.h"

namespace pc {

// The text console the program prints to while a graphics mode is shown.
// Bytes are the program's own (code page 437); the host gets UTF-8 with no
// control bytes but newline, carriage return and tab.
class Console {
 public:
  static constexpr size_t kTranscriptLimit = 1 << 20;

  explicit Console(Host& host) : host_(host) {}

  void write(std::string_view bytes);
  // The raw bytes written so far (the first MiB), for tests.
  const std::string& transcript() const { return transcript_; }
  static std::string to_utf8(std::string_view bytes);

 private:
  Host& host_;
  std::string transcript_;
};

}  // namespace pc
