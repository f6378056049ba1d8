#pragma once

// The program's entry: main of the tavimor module. The host runs it on the
// emulated PC; its arguments are ignored.
namespace tavimor {
int main(int argc, char** argv);
}  // namespace tavimor
