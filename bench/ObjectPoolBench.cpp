// Taking and giving back a pooled list against allocating a fresh one, on one
// thread and on several at once (the fast slot's hit rate drops with sharing).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "text/ObjectPools.h"

namespace Pools = Quillon::PHP::DocComments::ObjectPool;

static void BM_PooledListTakeFillReturn(benchmark::State& state) {
  for (auto _ : state) {
    auto list = Pools::ListPool<int>::Allocate();
    for (int i = 0; i < 16; ++i) list->push_back(i);
    benchmark::DoNotOptimize(list->data());
    Pools::ListPool<int>::Free(std::move(list));
  }
}
BENCHMARK(BM_PooledListTakeFillReturn)->ThreadRange(1, 8);

static void BM_FreshListFill(benchmark::State& state) {
  for (auto _ : state) {
    auto list = std::make_unique<std::vector<int>>();
    for (int i = 0; i < 16; ++i) list->push_back(i);
    benchmark::DoNotOptimize(list->data());
  }
}
BENCHMARK(BM_FreshListFill)->ThreadRange(1, 8);

BENCHMARK_MAIN();
