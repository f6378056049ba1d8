#include "driver/tavimor.h"
#include "host/run.h"

int main(int argc, char** argv) {
  // The song marks a directory as the data set's.
  return host::run(argc, argv, tavimor::main, "tavimor.mod");
}
