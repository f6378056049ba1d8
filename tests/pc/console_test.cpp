/*
 * Checks that console text reaches the host as UTF-8 while the transcript keeps the code page
 * bytes, and that printing returns the formatted length.
 */
#include <gtest/gtest.h>

#include "pc/machine.h"
#include "services/pc_services.h"

namespace {

struct RecordingHost : pc::Host {
  std::string text;
  void console(std::string_view utf8) override { text += utf8; }
};

TEST(ConsoleTest, RendersCodePage437AsUtf8) {
  RecordingHost host;
  pc::Machine m(host);
  Console_Printf("Pointer \x9c %s\n", "x");
  EXPECT_EQ(host.text, "Pointer \xC2\xA3 x\n");
  EXPECT_EQ(m.console().transcript(), "Pointer \x9c x\n");
}

TEST(ConsoleTest, PassesNoRawControlBytes) {
  const std::string out = pc::Console::to_utf8(std::string("a\x1b[2J\x07\tb\r\n\x7f", 11));
  EXPECT_EQ(out, "a\xE2\x86\x90[2J\xE2\x80\xA2\tb\r\n\xE2\x8C\x82");
  for (const char c : out) {
    // Where char is signed, the UTF-8 bytes from 0x80 up would be negative and pass for control
    // codes.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20) {
      EXPECT_TRUE(byte == 0x0A || byte == 0x0D || byte == 0x09);
    }
  }
}

TEST(ConsoleTest, PrintfReturnsLengthAndKeepsTrailingBlanks) {
  RecordingHost host;
  pc::Machine m(host);
  // 15 characters up to the 7, plus two blanks.
  EXPECT_EQ(Console_Printf("heap check1 = %d  ", 7), 17);
  EXPECT_EQ(host.text, "heap check1 = 7  ");
}

}  // namespace
