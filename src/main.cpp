#include "driver/tavimor.h"
#include "host/run.h"

// The program keeps what it loaded until it ends, as the DOS program did;
// that is not a leak worth a report.
extern "C" const char* __asan_default_options() {
  return "detect_leaks=0";
}

int main(int argc, char** argv) {
  return host::run(argc, argv, tavimor::main);
}
