// How fast Lang::Get answers, and whether it allocates: the window asks for every label on every
// frame. Writes a Korean translation folder to a temporary place, loads it, and looks up the same
// keys under "en", "ko" and "xx". Reports lookups per second and allocations per lookup.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "lang/lang.h"

namespace {

std::atomic<std::uint64_t> g_allocations{0};

}  // namespace

// Every allocation in the process is counted, so a lookup that allocates shows up in the figures.
void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr int kKeys = 200;

struct Texts {
  std::vector<std::string> keys, english;
};

const Texts& BenchTexts() {
  static const Texts texts = [] {
    Texts t;
    for (int i = 0; i < kKeys; ++i) {
      t.keys.push_back("launcher.Launcher.benchmark_label_number_" + std::to_string(i));
      t.english.push_back("Benchmark label number " + std::to_string(i));
    }
    return t;
  }();
  return texts;
}

// A Korean folder of two .tsv files under a fresh temporary folder, loaded once.
void LoadKorean() {
  static const bool loaded = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "lang-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return false;
    std::filesystem::create_directories(pattern + "/ko");
    const Texts& t = BenchTexts();
    for (int file = 0; file < 2; ++file) {
      std::ofstream out(pattern + "/ko/part" + std::to_string(file) + ".tsv", std::ios::binary);
      for (int i = file; i < kKeys; i += 2) out << t.keys[i] << "\t\xEB\xB2\xA4\xEC\xB9\x98 " << i << "\n";
    }
    Lang::SetCurrent("ko");
    const bool ok = Lang::Load(pattern, "ko");
    std::filesystem::remove_all(pattern);
    return ok && Lang::Size() == static_cast<size_t>(kKeys);
  }();
  if (!loaded) std::abort();
}

void LookUpAll(benchmark::State& state, const char* code) {
  LoadKorean();
  Lang::SetCurrent(code);
  const Texts& t = BenchTexts();
  std::vector<const char*> keys, english;
  for (int i = 0; i < kKeys; ++i) {
    keys.push_back(t.keys[i].c_str());
    english.push_back(t.english[i].c_str());
    benchmark::DoNotOptimize(Lang::Get(keys[i], english[i]));  // fills the pseudo cache
  }
  const std::uint64_t before = g_allocations.load();
  for (auto _ : state) {
    for (int i = 0; i < kKeys; ++i) benchmark::DoNotOptimize(Lang::Get(keys[i], english[i]));
  }
  const double allocations = static_cast<double>(g_allocations.load() - before);
  const double lookups = static_cast<double>(state.iterations()) * kKeys;
  state.SetItemsProcessed(static_cast<std::int64_t>(lookups));
  state.counters["allocs_per_lookup"] = allocations / lookups;
}

void BM_GetEnglish(benchmark::State& state) { LookUpAll(state, "en"); }
void BM_GetKorean(benchmark::State& state) { LookUpAll(state, "ko"); }
void BM_GetPseudo(benchmark::State& state) { LookUpAll(state, "xx"); }

BENCHMARK(BM_GetEnglish);
BENCHMARK(BM_GetKorean);
BENCHMARK(BM_GetPseudo);

}  // namespace

BENCHMARK_MAIN();
