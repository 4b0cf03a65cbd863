// The window's frame when translation rows are very long: a publisher's file gives the Quit
// button, the edition's row and the edition's description rows of 1 KB to 1 MB, and the launcher's
// screen is drawn at 1366 x 768 with the software renderer. BM_FirstFrame draws as a capture does
// (a fresh canvas each time, so every row is fitted); BM_NextFrame draws as the window's next
// frames do (the same canvas). Row length 0 is the yardstick: the same rows at their usual length.
// Ends with status 1 when a frame with long rows misses its budget (kBudgets), in CPU time: a frame
// is drawn on one thread, and its CPU time is what another program on the machine does not add to.

#include <SDL.h>
#include <SDL_ttf.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "lang/lang.h"
#include "launcher/window/art.h"
#include "launcher/window/launcher.h"
#include "launcher/window/window_setup.h"

namespace {

namespace fs = std::filesystem;

// The budgets, beyond the yardstick's time for the same kind of frame, for every length: a first
// frame reads each row through a few times, a next frame only finds what the first one fitted.
struct Budget {
  const char* benchmark;
  double extra_ms;
};
constexpr Budget kBudgets[] = {{"BM_FirstFrame", 100}, {"BM_NextFrame", 5}};

// The row lengths measured, each four times the one before, besides 0.
constexpr int64_t kShortest = 1 << 10, kLongest = 1 << 20;

// The rows, each repeated to the length asked for; length 0 gives each once.
const std::pair<const char*, const char*> kRows[] = {
    {"launcher.Launcher.quit", "Sair agora "},
    {"launcher.Launcher.emberwake", "Emberwake remasterizado "},
    {"launcher.Launcher.the_remastered_game_sharper_characters",
     "O jogo remasterizado: personagens mais n\xC3\xADtidos, clima e uma c\xC3\xA2mera suave. "},
};

// Writes the publisher's file for rows of `length` bytes into a folder of its own and loads it.
void UseRows(size_t length) {
  const fs::path folder = fs::temp_directory_path() / "umbravel-long-row-bench";
  fs::create_directories(folder / "pt-BR");
  std::ofstream file(folder / "pt-BR/zz-publisher.tsv", std::ios::binary | std::ios::trunc);
  for (const auto& [key, unit] : kRows) {
    std::string row = unit;
    while (row.size() < length) row += unit;
    file << key << '\t' << row << '\n';
  }
  file.close();
  Lang::SetCurrent("pt-BR");
  Lang::Load(folder.string(), "pt-BR");
}

// A launcher outside a game package (no updater) drawing into a memory surface.
struct Screen {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 1366, 768, 32, SDL_PIXELFORMAT_ARGB8888);
  Launcher launcher;

  Screen() {
    launcher.renderer = SDL_CreateSoftwareRenderer(surface);
    NewCanvas();
  }
  ~Screen() {
    CloseWindow(launcher);
    SDL_FreeSurface(surface);
  }
  void NewCanvas() {
    launcher.canvas = std::make_unique<Canvas>(launcher.renderer, 1366, 768);
    LoadFonts(*launcher.canvas);
  }
  void Draw() {
    launcher.Layout();
    launcher.Draw(false);
  }
};

void BM_FirstFrame(benchmark::State& state) {
  UseRows(static_cast<size_t>(state.range(0)));
  Screen screen;
  for (auto _ : state) {
    screen.NewCanvas();
    screen.Draw();
  }
}

void BM_NextFrame(benchmark::State& state) {
  UseRows(static_cast<size_t>(state.range(0)));
  Screen screen;
  screen.Draw();
  for (auto _ : state) screen.Draw();
}

void Lengths(benchmark::internal::Benchmark* b) {
  b->Arg(0);
  for (int64_t length = kShortest; length <= kLongest; length *= 4) b->Arg(length);
  b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_FirstFrame)->Apply(Lengths);
BENCHMARK(BM_NextFrame)->Apply(Lengths);

// Keeps each run's CPU time per frame, by name, while printing as usual.
class Recorder : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
        ms_[run.benchmark_name()] = run.cpu_accumulated_time * 1e3 / run.iterations;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  const std::map<std::string, double>& ms() const { return ms_; }

 private:
  std::map<std::string, double> ms_;
};

// Each frame with long rows against its yardstick and budget, shortest rows first; false when one
// is missed.
bool WithinBudgets(const std::map<std::string, double>& ms) {
  bool met = true;
  for (const Budget& budget : kBudgets) {
    const std::string prefix = std::string(budget.benchmark) + "/";
    const auto yardstick = ms.find(prefix + "0");
    if (yardstick == ms.end()) continue;
    for (int64_t length = kShortest; length <= kLongest; length *= 4) {
      const auto found = ms.find(prefix + std::to_string(length));
      if (found == ms.end()) continue;
      const double extra = found->second - yardstick->second;
      const bool within = extra <= budget.extra_ms;
      std::printf("%-22s CPU %8.2f ms a frame, %+8.2f ms beside rows of the usual length "
                  "(budget %+.0f ms)%s\n",
                  found->first.c_str(), found->second, extra, budget.extra_ms,
                  within ? "" : "  MISSED");
      met = met && within;
    }
  }
  return met;
}

}  // namespace

int main(int argc, char** argv) {
  // No art folder: the system's fonts, as the window falls back to them.
  setenv("UMBRAVEL_LAUNCHER_ART", "/nonexistent", 1);
  setenv("UMBRAVEL_HOME", "/nonexistent", 1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  if (TTF_Init() != 0) {
    std::fprintf(stderr, "long_row_bench: the font engine did not start: %s\n", SDL_GetError());
    return 2;
  }
  Recorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  benchmark::Shutdown();
  const bool met = WithinBudgets(recorder.ms());
  Lang::Clear();
  TTF_Quit();
  return met ? 0 : 1;
}
