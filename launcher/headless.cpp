#include "launcher/headless.h"

#include <signal.h>

#include <cstdio>
#include <functional>
#include <string>

#include "lang/lang.h"
#include "lang/text_format.h"
#include "launcher/folders.h"
#include "launcher/log.h"
#include "launcher/stop_signals.h"
#include "launcher/update/config.h"
#include "launcher/update/format.h"
#include "launcher/update/http.h"

namespace {

using update::Updater;
using Phase = Updater::Phase;

std::string Percent(const Updater::State& state) {
  double f = 0;
  if (state.fraction >= 0) {
    f = state.fraction;
  } else if (state.total != 0) {
    f = static_cast<double>(state.done) / static_cast<double>(state.total);
  }
  char text[16];
  std::snprintf(text, sizeof text, "%3d%%", static_cast<int>(f * 100));
  return text;
}

// Prints a line only when it differs from the last one printed, so a pipe sees each step once.
// An installed update is said as soon as it is seen, before the job has removed what is left.
class ProgressPrinter {
 public:
  void operator()(const Updater::State& state) {
    if (state.phase == Phase::UpToDate && state.just_updated) {
      SayOutcome(state);
      return;
    }
    const std::string line = ProgressLine(state);
    if (line.empty() || line == last_) return;
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    last_ = line;
  }
  void SayOutcome(const Updater::State& state) {
    if (said_outcome_) return;
    std::printf("%s\n", state.outcome.c_str());
    std::fflush(stdout);
    said_outcome_ = true;
  }

 private:
  std::string last_;
  bool said_outcome_ = false;
};

void PrintLine(std::FILE* stream, const std::string& text) {
  std::fprintf(stream, "%s\n", text.c_str());
}

// Runs a job to its end as RunAndWait does, stopping it once a stop signal has come. The watcher
// cancels the job at once; this cancels again at every look, since a job started after the
// signal (the update after the check) begins by clearing the request.
void RunJob(Updater& updater, Updater::Starter job, const StopSignals& signals,
            const Updater::Show& show = nullptr) {
  updater.RunAndWait(job, [&](const Updater::State& state) {
    if (signals.Caught() != 0) updater.Cancel();
    if (show) show(state);
  });
}

const char* SignalName(int number) { return number == SIGINT ? "SIGINT" : "SIGTERM"; }

// After a stop signal: one line naming it and what the job said as it ended ("Download paused:
// Update carries on where it stopped"), and the status a shell gives a process that a signal
// ended (128 + its number), since the signal did end the run. Finished and partial downloads
// stay for the next run.
int Stopped(int number, const Updater::State& state) {
  std::string said = state.phase == Phase::Failed ? state.error : state.outcome;
  if (said == update::Http::kCancelledText) said.clear();  // a stopped check says no more
  LogLine(std::string("stopped by ") + SignalName(number) + (said.empty() ? "" : ": " + said));
  return number == SIGINT ? kHeadlessInterrupted : kHeadlessTerminated;
}

int RunRepair(Updater& updater, const StopSignals& signals) {
  ProgressPrinter printer;
  RunJob(updater, &Updater::Repair, signals, std::ref(printer));
  const Updater::State state = updater.Get();
  if (signals.Caught() != 0) return Stopped(signals.Caught(), state);
  if (state.phase == Phase::Failed) {
    PrintLine(stderr, state.error);  // where --update puts its failure too
    return kHeadlessError;
  }
  PrintLine(stdout, state.outcome);
  return kHeadlessDone;
}

int RunUpdate(Updater& updater, const Updater::State& checked, const StopSignals& signals) {
  for (auto note = checked.notes.rbegin(); note != checked.notes.rend(); ++note) {
    std::printf("  v%d: %s\n", note->first, note->second.c_str());
  }
  ProgressPrinter printer;
  RunJob(updater, &Updater::Update, signals, std::ref(printer));
  const Updater::State state = updater.Get();
  if (signals.Caught() != 0) return Stopped(signals.Caught(), state);
  if (state.phase != Phase::UpToDate) {
    PrintLine(stderr, state.error);
    return kHeadlessError;
  }
  // The list may have changed since the check (a mirror lagging, a release withdrawn): the
  // update then ends up to date with nothing installed, which is no update.
  if (!state.just_updated) {
    std::puts("Up to date.");
    return kHeadlessDone;
  }
  printer.SayOutcome(state);
  return kHeadlessUpdated;
}


}  // namespace

std::string ProgressLine(const Updater::State& state) {
  std::string line = Percent(state) + "  ";
  if (state.phase == Phase::Downloading || state.phase == Phase::Verifying) {
    line += state.status + "  " + update::FormatBytes(state.done) + " of " +
            update::FormatBytes(state.total);
    if (update::RateWorthShowing(state.rate)) {
      line += "  " + update::FormatRate(state.rate) + "  " +
              update::FormatSeconds(state.seconds_left) + " left";
    }
    return line;
  }
  if (state.phase == Phase::Installing) {
    line += state.status.empty() ? std::string("Installing") : state.status;
    if (state.seconds_left >= 0) line += "  " + update::FormatSeconds(state.seconds_left) + " left";
    return line;
  }
  return "";
}

int Headless(bool repair) {
  if (!InPackage()) {
    std::fputs("launcher: --update needs UMBRAVEL_PACKAGE_ROOT (the game folder)\n", stderr);
    return kHeadlessError;
  }
  const update::Config config = update::LoadConfig(PackageRoot());
  for (const std::string& line : config.notices) LogLine(line);
  Updater updater(config);
  // Idle: there is no game folder. A mistyped path in a script must not be told all is well.
  if (updater.Get().phase == Phase::Idle) {
    PrintLine(stderr, FormatText(Lang::TFmt("launcher.Headless.there_is_no_game_folder_at",
                                            "There is no game folder at %s"),
                                 PackageRoot()));
    return kHeadlessError;
  }
  // Made before the first job starts its worker, so that only its own thread takes the signals.
  const StopSignals signals([&updater] { updater.Cancel(); });
  RunJob(updater, &Updater::Check, signals);
  const Updater::State checked = updater.Get();
  if (signals.Caught() != 0) return Stopped(signals.Caught(), checked);
  std::printf("Installed version %d, latest %d\n", checked.installed, checked.latest);
  std::fflush(stdout);
  if (checked.phase == Phase::Failed) {
    PrintLine(stderr, checked.error);
    return kHeadlessError;
  }
  if (checked.phase == Phase::Offline) {
    PrintLine(stdout, checked.error);
    return kHeadlessOffline;
  }
  if (repair) return RunRepair(updater, signals);
  if (checked.phase == Phase::UpdateAvailable) return RunUpdate(updater, checked, signals);
  std::puts("Up to date.");
  return kHeadlessDone;
}
