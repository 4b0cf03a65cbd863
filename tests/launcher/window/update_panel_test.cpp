// The update panel drawn from given states of the update service: its texts and height by
// phase, the notes' budget, the bar, the Repair link, and the Start button's modes, with pixel
// probes and reference pictures. The launcher holds an updater that never runs a job (its game
// folder does not exist), so the state drawn is exactly the one the test sets.

#include "launcher/window/update_panel.h"

#include <memory>

#include "launcher/window/art.h"
#include "launcher/window/window_setup.h"
#include "tests/launcher/window/screen_fixture.h"
#include "tests/support/fault_server.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace palette;
using Phase = update::Updater::Phase;
using State = update::Updater::State;

State Given(Phase phase) {
  State s;
  s.phase = phase;
  s.installed = 1;
  s.latest = 3;
  s.labels = {{1, "1.0 First Light"}, {3, "1.2 Silent Bells"}};
  return s;
}

class UpdatePanelTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    update::Config config;
    config.root = dir_ / "no-game";
    launcher_.updater = std::make_unique<update::Updater>(config);
    launcher_.ticks = [] { return Uint32{900}; };  // the sweep halfway along the bar
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(surface_, nullptr);
    launcher_.renderer = SDL_CreateSoftwareRenderer(surface_);
    ASSERT_NE(launcher_.renderer, nullptr);
    launcher_.canvas = std::make_unique<Canvas>(launcher_.renderer, kWidth, kHeight);
    LoadFonts(*launcher_.canvas);
  }
  void TearDown() override {
    CloseWindow(launcher_);
    SDL_FreeSurface(surface_);
    ScreenTest::TearDown();
  }

  UpdatePanelModel Model(const State& s) { return MakeUpdatePanel(*launcher_.canvas, s); }

  // Draws the screen with `s` as the launcher's snapshot and keeps the picture for probing.
  void Paint(const State& s) {
    launcher_.state = s;
    launcher_.Draw(false);
    if (picture_) SDL_FreeSurface(picture_);
    picture_ = SDL_ConvertSurfaceFormat(surface_, SDL_PIXELFORMAT_RGBA32, 0);
  }

  SDL_Surface* surface_ = nullptr;
};

TEST_F(UpdatePanelTest, TextsAndHeightByPhase) {
  struct Case {
    const char* name;
    State state;
    const char* title;
    const char* version_line;
    const char* arrow_to;
    const char* size;
    const char* status;  // the status line, "" when none is shown
    float height;
  };
  State checking = Given(Phase::Checking);
  State repair_check = checking;
  repair_check.repairing = true;
  repair_check.outcome = "Reading the file list";
  State up = Given(Phase::UpToDate);
  up.installed = 3;
  State up_outcome = up;
  up_outcome.outcome = "All 4 files are intact";
  State available = Given(Phase::UpdateAvailable);
  available.download_bytes = 3u << 30;
  available.full_install = true;
  State available_patch = available;
  available_patch.full_install = false;
  available_patch.download_bytes = 1536;
  State downloading = Given(Phase::Downloading);
  downloading.download_bytes = 2u << 20;
  State repairing = downloading;
  repairing.repairing = true;
  State failed = Given(Phase::Failed);
  failed.failure = update::Message::TFmt("launcher.Updater.was_damaged_on_the_way",
                                         "%s was damaged on the way: press Retry",
                                         std::string("patch-3.zip"));
  State failed_current = failed;
  failed_current.installed = 3;
  State offline = Given(Phase::Offline);
  offline.failure = update::Message::Get("launcher.Updater.cannot_reach_the_update_server",
                                          "Cannot reach the update server");
  const Case cases[] = {
      {"checking", checking, "Checking", "Installed v1.0 First Light", "", "",
       "Looking for updates…", 118 + 22},
      {"repair's check", repair_check, "Repair", "Installed v1.0 First Light", "", "",
       "Reading the file list", 118 + 22},
      {"up to date", up, "Up to date", "Version 1.2 Silent Bells", "", "", "", 86 + 22},
      {"up to date, outcome", up_outcome, "Up to date", "Version 1.2 Silent Bells", "", "",
       "All 4 files are intact", 118 + 22},
      {"full game", available, "Update available", "Installed v1.0 First Light",
       "v1.2 Silent Bells", "3.00 GB", "Update to play: 3.00 GB to download (full game)",
       118 + 22},
      {"patches", available_patch, "Update available", "Installed v1.0 First Light",
       "v1.2 Silent Bells", "1.5 KB", "Update to play: 1.5 KB to download", 118 + 22},
      {"downloading", downloading, "Downloading", "Installed v1.0 First Light",
       "v1.2 Silent Bells", "2.0 MB", "", 172 + 22},
      {"repairing", repairing, "Repairing", "Version 1.0 First Light", "", "", "", 172 + 22},
      {"installing", Given(Phase::Installing), "Installing", "Installed v1.0 First Light",
       "v1.2 Silent Bells", "", "", 172 + 22},
      {"verifying", Given(Phase::Verifying), "Checking files", "Version 1.0 First Light", "", "",
       "", 172 + 22},
      {"failed update", failed, "Update failed", "Installed v1.0 First Light",
       "v1.2 Silent Bells", "", "", 86 + 18 + 12 + 22},
      {"failed, nothing due", failed_current, "Update failed", "Version 1.2 Silent Bells", "", "",
       "", 86 + 18 + 12 + 22},
      {"offline", offline, "Offline", "Version 1.0 First Light", "", "",
       "Could not check for updates: you can still play", 118 + 18 + 12 + 22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const UpdatePanelModel m = Model(c.state);
    EXPECT_EQ(m.title, c.title);
    EXPECT_EQ(m.version_line, c.version_line);
    EXPECT_EQ(m.arrow_to, c.arrow_to);
    EXPECT_EQ(m.size, c.size);
    EXPECT_EQ(m.status_line ? m.status : "", c.status);
    EXPECT_FLOAT_EQ(m.panel.h, c.height);
    EXPECT_FLOAT_EQ(m.panel.y + m.panel.h, 728) << "the panel grows upwards";
    EXPECT_FLOAT_EQ(m.panel.x, 40);
    EXPECT_FLOAT_EQ(m.panel.w, 440);
  }
  EXPECT_EQ(Model(failed).title_colour, kScarlet);
  EXPECT_EQ(Model(offline).title_colour, kAsh);
  EXPECT_EQ(Model(up).title_colour, kPaleGold);
}

TEST_F(UpdatePanelTest, ProgressTextsByPhase) {
  State nothing = Given(Phase::Downloading);  // fraction -1 and nothing to download yet
  State fetching = Given(Phase::Downloading);
  fetching.status = "Downloading part 1 of 2";
  fetching.item = "patch-2.zip";
  fetching.done = 1 << 20;
  fetching.total = 4 << 20;
  fetching.rate = 1 << 20;
  fetching.seconds_left = 3;
  State unpacking = Given(Phase::Installing);
  unpacking.fraction = 0.5;
  unpacking.files_done = 3;
  unpacking.files_total = 9;
  unpacking.seconds_left = 75;
  unpacking.item = "Data/a.txt";
  State swapping = unpacking;
  swapping.files_done = 9;
  swapping.seconds_left = -1;
  State trickling = fetching;
  trickling.rate = 0.4;  // a transfer starting again: not "0 B/s"
  State complete = Given(Phase::UpToDate);
  complete.just_updated = true;
  complete.outcome = "Updated to version 3";
  complete.download_bytes = 5 << 20;
  struct Case {
    const char* name;
    State state;
    float fraction;
    const char* percent;
    const char* activity;
    const char* left;
    const char* right;
  };
  const Case cases[] = {
      {"nothing yet", nothing, 0, "0%", "", "0 B of 0 B", "Connecting…"},
      {"fetching", fetching, 0.25f, "25%", "Downloading part 1 of 2  ·  patch-2.zip",
       "1.0 MB of 4.0 MB", "1.0 MB/s  ·  3 s left"},
      {"trickling", trickling, 0.25f, "25%", "Downloading part 1 of 2  ·  patch-2.zip",
       "1.0 MB of 4.0 MB", "Connecting…"},
      {"unpacking", unpacking, 0.5f, "50%", "Data/a.txt", "Unpacking the files safely aside",
       "about 1 min 15 s left"},
      {"swapping", swapping, 0.5f, "50%", "Data/a.txt", "Swapping them in, then cleaning up", ""},
      {"complete", complete, 1, "100%", "Updated to version 3", "5.0 MB downloaded", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const UpdatePanelModel m = Model(c.state);
    EXPECT_TRUE(m.progress);
    EXPECT_FLOAT_EQ(m.fraction, c.fraction);
    EXPECT_EQ(m.percent, c.percent);
    EXPECT_EQ(m.activity, c.activity);
    EXPECT_EQ(m.transfer_left, c.left);
    EXPECT_EQ(m.transfer_right, c.right);
  }
  State over = fetching;
  over.done = over.total * 2;  // a server that sends more than it said: the bar stays full
  EXPECT_FLOAT_EQ(Model(over).fraction, 1);
}

TEST_F(UpdatePanelTest, ThreeTwoLineNotesShareABudgetOfThreeLines) {
  State s = Given(Phase::UpdateAvailable);
  const std::string note = "the harbour district reopens with a ferry and ember glass";
  s.notes = {{2, "First: " + note}, {3, "Second: " + note}, {4, "Third: " + note}};
  s.labels[2] = "1.1";
  const UpdatePanelModel m = Model(s);
  for (const auto& [version, text] : s.notes) {
    ASSERT_EQ(launcher_.canvas->WrapText(text, 13, 376 - m.column, 0).size(), 2u)
        << "each note needs two lines: " << text;
  }
  ASSERT_EQ(m.notes.size(), 3u);
  EXPECT_EQ(m.notes[0].label, "v1.1");
  EXPECT_EQ(m.notes[1].label, "") << "the first note's second line";
  EXPECT_EQ(m.notes[2].label, "v1.2 Silent Bells");
  EXPECT_EQ(m.notes[0].text.rfind("First: ", 0), 0u);
  EXPECT_EQ(m.notes[2].text.rfind("Second: ", 0), 0u) << "squeezed into the one line left";
  // Its two lines joined: whole (drawn smaller) or cut with "..".
  const std::string& squeezed = m.notes[2].text;
  EXPECT_TRUE(squeezed.find("ember glass") != std::string::npos ||
              squeezed.substr(squeezed.size() - 2) == "..")
      << squeezed;
  for (const auto& line : m.notes) EXPECT_EQ(line.text.find("Third"), std::string::npos);
  EXPECT_FLOAT_EQ(m.column, launcher_.canvas->Measure(kSans, "v1.2 Silent Bells", 13) + 20);
  EXPECT_FLOAT_EQ(m.panel.h, 118 + 3 * 18 + 50 + 22);
  EXPECT_FLOAT_EQ(m.panel.y + m.panel.h, 728);
  Paint(s);
  MatchesReference("update_available_notes");
}

TEST_F(UpdatePanelTest, TheBarEmptyFullAndMoving) {
  // Downloading with nothing known yet: an empty well, no tip, 0 %.
  State nothing = Given(Phase::Downloading);
  Paint(nothing);
  const float bar = 728 - 194 + 100;  // the bar's top: 14 below the version box
  EXPECT_EQ(RedOf(At(200, bar + 10)), RedOf(At(440, bar + 10))) << "nothing filled";
  EXPECT_LT(RedOf(At(200, bar + 10)), 60);

  // Update complete: the bar full to its end, and no sweep across it.
  State complete = Given(Phase::UpToDate);
  complete.just_updated = true;
  complete.download_bytes = 5 << 20;
  Paint(complete);
  EXPECT_GT(RedOf(At(452, bar + 6)), 150) << "filled to the end";
  EXPECT_EQ(At(200, bar + 8), At(300, bar + 8)) << "one even fill: no sweep";
  MatchesReference("update_complete");

  // Halfway: filled to 65 + 195, the sweep's pale band inside it and the tip at its end.
  State half = Given(Phase::Downloading);
  half.done = 50;
  half.total = 100;
  half.rate = 1000;
  half.status = "Downloading the update";
  Paint(half);
  EXPECT_GT(RedOf(At(150, bar + 6)), 150);
  EXPECT_LT(RedOf(At(300, bar + 6)), 60) << "unfilled beyond the half";
  // At 900 ms the sweep starts at x = 37 + 0.5 x 223 = 148.5; the band lightens the fill.
  EXPECT_GT(At(160, bar + 10) & 0xFF, At(100, bar + 10) & 0xFF) << "the sweep's band";
  EXPECT_EQ(At(65 + 195, bar + 10) >> 16, kPaleGold & 0xFF) << "the tip";
  MatchesReference("update_downloading");
}

TEST_F(UpdatePanelTest, FailedShowsItsErrorInScarlet) {
  State s = Given(Phase::Failed);
  s.failure = update::Message::Get("launcher.Updater.the_update_server_is_missing",
                                   "The update server is missing a file (HTTP 404)");
  Paint(s);
  const UpdatePanelModel m = Model(s);
  ASSERT_EQ(m.errors.size(), 1u);
  EXPECT_EQ(At(66, m.panel.y + 98 + 9), Hex(kScarlet)) << "the error's diamond";
  MatchesReference("update_failed");
}

// The updater fails while the window speaks English; the player then picks Korean, and the
// panel's error line, drawn from the same published state, is in Korean.
TEST_F(UpdatePanelTest, TheErrorLineIsSaidInTheLanguageOfTheFrame) {
  testing_support::WriteText(dir_ / "game/VERSION", "1\n");
  update::Config config;
  config.root = dir_ / "game";
  {
    testing_support::FaultServer gone;
    config.url = gone.Url();
  }
  update::Updater updater(config);
  updater.RunAndWait(&update::Updater::Check);
  const State failed = updater.Get();
  ASSERT_EQ(failed.phase, Phase::Offline);
  EXPECT_EQ(Model(failed).errors, std::vector<std::string>{"Cannot reach the update server"});
  // The shipped Korean row of that text.
  const std::string korean =
      "\xEC\x97\x85\xEB\x8D\xB0\xEC\x9D\xB4\xED\x8A\xB8 \xEC\x84\x9C\xEB\xB2\x84\xEC\x97\x90 "
      "\xEC\x97\xB0\xEA\xB2\xB0\xED\x95\xA0 \xEC\x88\x98 \xEC\x97\x86\xEC\x8A\xB5\xEB\x8B\x88"
      "\xEB\x8B\xA4";
  Lang::SetCurrent("ko");
  Lang::LoadStats stats;
  Lang::ParseInto("launcher.Updater.cannot_reach_the_update_server\t" + korean + "\n", stats);
  EXPECT_EQ(Model(failed).errors, std::vector<std::string>{korean});
  Lang::SetCurrent("en");
  Lang::Clear();
}

TEST_F(UpdatePanelTest, TheRepairLinkOnlyWhenARepairCanStart) {
  State s = Given(Phase::UpToDate);
  s.installed = 3;
  s.can_repair = true;
  s.notes = {{3, "Quests arrive; the old bell is gone."}};
  Paint(s);
  const Rect with_notes = launcher_.repair_rect;
  EXPECT_GT(with_notes.w, 0);
  EXPECT_FLOAT_EQ(with_notes.x + with_notes.w, 458);
  EXPECT_FLOAT_EQ(with_notes.h, 22);
  int item = 0;
  EXPECT_EQ(launcher_.HitTest(with_notes.x + with_notes.w / 2, with_notes.y + 11, item),
            kHitRepair);

  // Without notes the link sits at the version box's right end, as words to click.
  s.notes.clear();
  Paint(s);
  const Rect alone = launcher_.repair_rect;
  EXPECT_GT(alone.w, 0);
  const UpdatePanelModel m = Model(s);
  EXPECT_GE(alone.y, m.panel.y + 50);
  EXPECT_LE(alone.y + alone.h, m.panel.y + 86);
  EXPECT_EQ(launcher_.HitTest(alone.x + alone.w / 2, alone.y + 11, item), kHitRepair);
  MatchesReference("update_repair_link");

  // No file list, or another phase: no link, and nothing to hit there.
  for (const bool can_repair : {false, true}) {
    State other = s;
    other.can_repair = can_repair;
    if (can_repair) other.phase = Phase::Offline;
    Paint(other);
    EXPECT_FLOAT_EQ(launcher_.repair_rect.w, 0);
    EXPECT_NE(launcher_.HitTest(alone.x + alone.w / 2, alone.y + 11, item), kHitRepair);
  }
}

// A sign-in that ends while the check or a download runs must not press Start for the player
// (Start is Stop or Pause then): the start waits, and happens only if the game ends up ready.
TEST_F(UpdatePanelTest, ASignInDuringTheCheckOrADownloadWaitsForIt) {
  const struct {
    Phase during;
    Phase then;
    bool still_waiting;
  } cases[] = {
      {Phase::Checking, Phase::Checking, true},
      {Phase::Downloading, Phase::Installing, true},
      {Phase::Checking, Phase::UpToDate, false},     // due: the game starts
      {Phase::Checking, Phase::UpdateAvailable, false},  // the player chooses first
      {Phase::Downloading, Phase::Failed, false},
      {Phase::Verifying, Phase::Verifying, true},  // a repair checking files
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.during) * 100 + static_cast<int>(c.then));
    launcher_.start_when_ready = false;
    launcher_.state = Given(c.during);
    EXPECT_FALSE(launcher_.StartAfterSignIn());
    EXPECT_TRUE(launcher_.start_when_ready);
    EXPECT_FALSE(launcher_.updater->Busy());  // no job was started or stopped for it
    launcher_.state = Given(c.then);
    launcher_.StartWhenReady();
    EXPECT_EQ(launcher_.start_when_ready, c.still_waiting);
  }
  // The player's own press (here Stop, on a repair) decides instead: a repair stopped ends up to
  // date, and that must not start the game the player just held back.
  launcher_.state = Given(Phase::Verifying);
  ASSERT_TRUE(launcher_.start_when_ready);
  launcher_.PrimaryAction();
  EXPECT_FALSE(launcher_.start_when_ready);
}

TEST_F(UpdatePanelTest, StartButtonModeAndReach) {
  const struct {
    Phase phase;
    int mode;
  } cases[] = {{Phase::Checking, kDisabled},   {Phase::UpdateAvailable, kUpdate},
               {Phase::Downloading, kPause},   {Phase::Installing, kDisabled},
               {Phase::Verifying, kPause},     {Phase::Failed, kRetry},
               {Phase::UpToDate, kPlay},       {Phase::Offline, kPlay},
               {Phase::Idle, kPlay}};
  const Rect start{1066, 652, 232, 50};
  for (const auto& c : cases) {
    launcher_.state = Given(c.phase);
    EXPECT_EQ(launcher_.StartMode(), c.mode) << static_cast<int>(c.phase);
    int item = 0;
    EXPECT_EQ(launcher_.HitTest(start.x + 100, start.y + 25, item),
              c.mode == kDisabled ? kHitNothing : kHitStart)
        << static_cast<int>(c.phase);
  }
  launcher_.updater.reset();
  EXPECT_EQ(launcher_.StartMode(), kPlay) << "no updater: the button always plays";
}

}  // namespace
