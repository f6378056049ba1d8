/*
 * Times single reads and writes of port 0x21, each benchmark on a machine built before its timed
 * loop.
 */
#include <benchmark/benchmark.h>

#include "pc/machine.h"
#include "services/pc_services.h"

namespace {

void BM_PortRead(benchmark::State& state) {
  pc::Machine m;
  for (auto _ : state) benchmark::DoNotOptimize(inp(0x21));
}
BENCHMARK(BM_PortRead);

void BM_PortWrite(benchmark::State& state) {
  pc::Machine m;
  for (auto _ : state) outp(0x21, 0x00);
}
BENCHMARK(BM_PortWrite);

}  // namespace
