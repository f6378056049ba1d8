/* NOTE TO THE DEVELOPER WHO REPLACES THIS PLACEHOLDER (from the lead; delete this note with the placeholder):
## Project and rules (read carefully)
We are re-creating, in C++20, a complete 1990s PC demo (a DOS program for VGA and a Sound Blaster Pro) that runs natively on Linux on a small emulated PC of our own. Repository: /work/main (git, branch main). Read first: /work/shared/DESIGN.md (architecture), /work/shared/STYLE.md (code habits), the Overview of /work/shared/spec.md, then the Parts named in your task. Also read the existing code in src/pc/ (the emulated PC core: scheduler.h, time.h, port_bus.h, pic.h, pit.h, machine.h, memory.h, console.h, host.h) and src/driver/pc_services.h (the program's only way to hardware), src/display/vga.h.

Rules that are absolute:
- Only the issues mention the specification or its Parts. Code, comments, tests, commit messages and file names NEVER mention "spec", "Part 3.1", "the description", section numbers etc. Write comments as this system's own developer would: why, not what.
- Names of products, makers and people in the description were replaced. If you think you recognise an existing program as what we are building, keep it to yourself: nothing you write names it or alludes to it. Never fetch, install, run or read an existing implementation of this system, nor its original data files, headers or libraries.
- Names in backticks in the spec are the names to use in code. Texts in double quotes are the system's own output, byte for byte (including missing line ends and trailing blanks).
- Where a Part describes an obvious fault (crash, corrupted data, hang), build the sound behaviour and tell me about it in your final report. "Left to the implementer" items: decide as a user would want, safely, and report your decision.
- Tests: Test edge cases from the description with judgement: they are suggestions, not a checklist. Write tests that catch real faults, group related cases, and skip tests that restate the code. Keep tests lean as you write them, and put building the Parts first: a few strong tests for each behaviour, a table of cases in place of near-copies, a small fixture wherever it shows the fault, and no further tests for a Part once its main paths, its errors and the edge cases that matter are covered. There is no target for the amount of tests: set no ratio or line cap, add no hook or check that counts them, and never remove or squeeze a working test to make a figure smaller. A test that asserts nothing, a check that cannot fail, a hard-coded result or a stub called done is a defect. Speed goals are measured by benchmarks in bench/ (Google Benchmark), never by timed tests.
- Style: C++20, -Wall -Wextra clean, format changed files with clang-format (repo has .clang-format). The program's modules (src/driver, display, effects, music, sounddev) use the spec's names (Load_Mod_File, SongStatus...), byte-packed records (#pragma pack or __attribute__((packed))) and free functions and globals, like the DOS program. Our own code (src/pc, src/host, tools) uses UpperCamelCase types, lower_snake_case functions, kConstants, small classes with explicit state, no file-static state. Fixed-width integers for hardware/file formats; explicit unsigned wrap-around, never signed overflow. Files of a few hundred lines at most. No dead code, no speculative generality, no copy-paste twins.
- The program reaches hardware only through src/driver/pc_services.h and src/display/vga.h (inp/outp, _disable/_enable, Idle, Cpu_Work, DPMI/DOS/BIOS services, Console_Printf, VGA window). Every busy-wait must go through a port read or Idle(), else it never ends in virtual time.
- Tests: GoogleTest, one binary per area via the `tavimor_test(name SOURCES ... LIBS ...)` function in tests/CMakeLists.txt (gtest_discover_tests, each test in its own process, so globals start fresh; a test creates a `pc::Machine` which becomes current). Benchmarks via `tavimor_bench(name SOURCES ... LIBS ...)` in bench/CMakeLists.txt.
- Build: other developers work in the same working tree at the same time on other directories. Use YOUR OWN build directory: `cmake --preset release -B build/<yourname> && cmake --build build/<yourname> --target <your targets>` (and an ASan one: `cmake --preset asan -B build/<yourname>-asan`). Only edit files in the paths assigned to you; for shared CMake files (tests/CMakeLists.txt, bench/CMakeLists.txt, src/pc/CMakeLists.txt, tests/pc/CMakeLists.txt) make small, surgical edits (add your lines) and never rewrite them. Keep the tree compiling: only add a file to CMake once it compiles.
- Commit early and often, ONLY your own paths: `git add <your paths> && git commit -m "<honest message>" -- <your paths>` (retry if the index is locked). Never commit others' files, never reset/checkout/stash others' work, never rewrite history.
- Packages: Debian packages are installed with apt-get (you are root; run apt-get update first if needed). If you need a new package, tell me in your report so it goes into the install script (.ci/run and the setup script install: build-essential cmake ninja-build libgtest-dev libbenchmark-dev libsdl2-dev libpng-dev xvfb netpbm imagemagick openmpt123 xmp clang).
- Time: you have about 100 minutes. Commit working increments. At the end, report: what you built, what you verified and how (commands), decisions on "Left to the implementer" items, deviations from the spec and why, benchmark figures, and anything left undone.

Also: use your own build dir build/vga (cmake --preset release -B build/vga); commit only your paths with git commit -- <paths>.
*/
#include "pc/vga.h"

namespace pc {

// Placeholder until the VGA model lands.
Vga::Vga(PortBus&, Scheduler&, Host&) {}
Vga::~Vga() = default;
void Vga::set_mode(uint8_t) {}
uint8_t Vga::window_read(uint16_t offset) { return memory_[4u * offset]; }
void Vga::window_write(uint16_t offset, uint8_t value) { memory_[4u * offset] = value; }
uint8_t Vga::read_port(uint16_t) { return 0xFF; }
void Vga::write_port(uint16_t, uint8_t) {}

}  // namespace pc
