#include "driver/tavimor.h"
#include "host/run.h"

int main(int argc, char** argv) {
  return host::run(argc, argv, tavimor::main);
}
