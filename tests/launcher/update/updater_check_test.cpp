// The check job and the fetching of the update list: signature, issue stamp, offline
// messages, notes, and the updater's one-job-at-a-time rule.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "launcher/update/install/work_dir.h"
#include "tests/launcher/update/updater_fixture.h"

namespace testing_support {
namespace {

using update::Updater;

// Publishes a feed on a scripted local server, builds an updater over a game folder, runs one job
// and compares the state it leaves: phase, versions, notes and error text. The feed, the installed
// release and the server's script have to be in place before the job starts. The issue stamp and
// the downloads live on disk and outlast an updater, so some tests build a second one over the
// same folder to see what it makes of them.
class CheckTest : public UpdaterTest {};

TEST_F(CheckTest, InstalledVersionBelowLatestOffersTheUpdateWithThePlansNotes) {
  Publish(ThreeReleases());
  WriteRelease(game(), ThreeReleases()[0]);
  NewUpdater();
  const Updater::State s = Run(&Updater::Check);
  EXPECT_EQ(s.phase, Phase::UpdateAvailable) << s.error;
  EXPECT_EQ(s.installed, 1);
  EXPECT_EQ(s.latest, 3);
  // Newest first, and only the versions the player does not have yet: with 1 installed and 3 the
  // latest, that is 3 and then 2.
  const std::vector<std::pair<int32_t, std::string>> notes = {{3, "Third release"},
                                                              {2, "Second release"}};
  EXPECT_EQ(s.notes, notes);
  // The plan from 1 to 3 goes through both patches, so the size offered is the sum of the two
  // archives.
  EXPECT_EQ(s.download_bytes, feed_.archives["patch-2.zip"].size + feed_.archives["patch-3.zip"].size);
  EXPECT_EQ(s.total, s.download_bytes);
  EXPECT_TRUE(s.can_repair);
  EXPECT_FALSE(s.full_install);
  EXPECT_EQ(s.status, "");
}

// No release is written to the game folder, so the installed version reads as 0 and there is
// nothing to patch from.
TEST_F(CheckTest, NothingInstalledOffersAFullInstall) {
  Publish(ThreeReleases());
  NewUpdater();
  const Updater::State s = Run(&Updater::Check);
  EXPECT_EQ(s.phase, Phase::UpdateAvailable) << s.error;
  EXPECT_EQ(s.installed, 0);
  EXPECT_TRUE(s.full_install);
}

TEST_F(CheckTest, UpToDateShowsNotesOfUpToThreeNewestInstalledVersions) {
  std::vector<Release> releases = ThreeReleases();
  // Each new release copies the one before and changes its version, its note and one file, which
  // makes a feed of five releases in rising order.
  for (int v = 4; v <= 5; ++v) {
    Release next = releases.back();
    next.version = v;
    next.note = "Release " + std::to_string(v);
    next.files["Data/a.txt"] = "alpha " + std::to_string(v);
    releases.push_back(next);
  }
  releases[1].note = "";  // version 2 has no note
  Publish(releases);
  WriteRelease(game(), releases.back());
  NewUpdater();
  const Updater::State s = Run(&Updater::Check);
  EXPECT_EQ(s.phase, Phase::UpToDate) << s.error;
  EXPECT_EQ(s.latest, 5);
  const std::vector<std::pair<int32_t, std::string>> notes = {
      {5, "Release 5"}, {4, "Release 4"}, {3, "Third release"}};
  EXPECT_EQ(s.notes, notes);
}

// A server that answers with an error status counts as offline, while a list that arrives but
// cannot be read counts as failed. 404 has a message of its own; 503 shows the general one with
// the number filled in.
TEST_F(CheckTest, ServerAnswersThatEndOfflineOrFailed) {
  struct Case {
    const char* name;
    std::vector<Reply> script;
    Phase phase;
    const char* error;
  };
  const Case cases[] = {
      {"503", {{Fault::kStatus, 503}}, Phase::Offline, "The update server answered HTTP 503"},
      {"404", {{Fault::kStatus, 404}}, Phase::Offline,
       "The update server is missing a file (HTTP 404)"},
  };
  Publish(ThreeReleases());
  for (const Case& c : cases) {
    server_.Script("/latest.json", c.script);
    NewUpdater();
    const Updater::State s = Run(&Updater::Check);
    EXPECT_EQ(s.phase, c.phase) << c.name;
    EXPECT_EQ(s.error, c.error) << c.name;
  }
  // The text stops after 11 bytes, just where the value of "latest" should begin, and the error
  // gives that position.
  server_.Put("/latest.json", "{\"latest\": ");
  NewUpdater();
  const Updater::State s = Run(&Updater::Check);
  EXPECT_EQ(s.phase, Phase::Failed);
  EXPECT_EQ(s.error, "the update list is damaged (unexpected end at byte 11)");
}

TEST_F(CheckTest, AServerThatIsDownIsOffline) {
  update::Config config = MakeConfig();
  {
    // The address is taken while this server runs; the server is gone at the closing brace, so the
    // updater then calls a port where it no longer listens.
    FaultServer gone;
    config.url = gone.Url();
  }
  NewUpdater(config);
  const Updater::State s = Run(&Updater::Check);
  EXPECT_EQ(s.phase, Phase::Offline);
  EXPECT_EQ(s.error, "Cannot reach the update server");
}

// A failure is kept as what it says, so that a window whose player picks another language
// afterwards says it in that one; the text said when it failed stays for the console.
TEST_F(CheckTest, AFailureIsSaidAgainInTheLanguageOfTheMoment) {
  // The fault changes the configuration or the server's script before the updater is made, and job
  // is the member function to run. The same case then gives the expected text in both languages.
  struct Case {
    const char* what;
    std::function<void(update::Config&)> fault;
    update::Updater::Starter job;
    std::string english;
    std::string korean;  // with the shipped Korean rows below
  };
  const Case cases[] = {
      {"a server that is down",
       [](update::Config& config) {
         FaultServer gone;
         config.url = gone.Url();
       },
       &Updater::Check, "Cannot reach the update server",
       "\xEC\x97\x85\xEB\x8D\xB0\xEC\x9D\xB4\xED\x8A\xB8 \xEC\x84\x9C\xEB\xB2\x84\xEC\x97\x90 "
       "\xEC\x97\xB0\xEA\xB2\xB0\xED\x95\xA0 \xEC\x88\x98 \xEC\x97\x86\xEC\x8A\xB5\xEB\x8B\x88\xEB\x8B\xA4"},
      {"a server error, with its status",
       [this](update::Config&) { server_.Script("/latest.json", {{Fault::kStatus, 503}}); },
       &Updater::Check, "The update server answered HTTP 503",
       "\xEC\x97\x85\xEB\x8D\xB0\xEC\x9D\xB4\xED\x8A\xB8 \xEC\x84\x9C\xEB\xB2\x84 \xEC\x9D\x91\xEB\x8B\xB5: "
       "HTTP 503"},
      {"a repair of an older installation", [](update::Config&) {}, &Updater::Repair,
       "Update the game first, then repair",
       "\xEB\xA8\xBC\xEC\xA0\x80 \xEA\xB2\x8C\xEC\x9E\x84\xEC\x9D\x84 "
       "\xEC\x97\x85\xEB\x8D\xB0\xEC\x9D\xB4\xED\x8A\xB8\xED\x95\x9C \xEB\x92\xA4 "
       "\xEB\xB3\xB5\xEA\xB5\xAC\xED\x95\x98\xEC\x84\xB8\xEC\x9A\x94"},
  };
  Publish(ThreeReleases());
  // Version 2 is installed and 3 is the latest: this is what makes the repair case refuse, since a
  // repair wants the latest version installed.
  WriteRelease(game(), ThreeReleases()[1]);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    update::Config config = MakeConfig();
    // Has to come before NewUpdater, which is handed the configuration with the changed address.
    c.fault(config);
    NewUpdater(config);
    const Updater::State s = Run(c.job);
    EXPECT_EQ(s.error, c.english);
    EXPECT_EQ(s.failure.Text(), c.english);
    // The player picks Korean: the rows are the shipped translations of these texts.
    Lang::SetCurrent("ko");
    Lang::LoadStats stats;
    Lang::ParseInto(
        "launcher.Updater.cannot_reach_the_update_server\t\xEC\x97\x85\xEB\x8D\xB0\xEC\x9D\xB4"
        "\xED\x8A\xB8 \xEC\x84\x9C\xEB\xB2\x84\xEC\x97\x90 \xEC\x97\xB0\xEA\xB2\xB0\xED\x95\xA0 "
        "\xEC\x88\x98 \xEC\x97\x86\xEC\x8A\xB5\xEB\x8B\x88\xEB\x8B\xA4\n"
        "launcher.Updater.the_update_server_answered_http\t\xEC\x97\x85\xEB\x8D\xB0\xEC\x9D\xB4"
        "\xED\x8A\xB8 \xEC\x84\x9C\xEB\xB2\x84 \xEC\x9D\x91\xEB\x8B\xB5: HTTP %s\n"
        "launcher.Updater.update_the_game_first_then\t\xEB\xA8\xBC\xEC\xA0\x80 \xEA\xB2\x8C\xEC"
        "\x9E\x84\xEC\x9D\x84 \xEC\x97\x85\xEB\x8D\xB0\xEC\x9D\xB4\xED\x8A\xB8\xED\x95\x9C "
        "\xEB\x92\xA4 \xEB\xB3\xB5\xEA\xB5\xAC\xED\x95\x98\xEC\x84\xB8\xEC\x9A\x94\n",
        stats);
    // Stops here if a row was not accepted; otherwise the mistake would show up below as an
    // untranslated message.
    ASSERT_EQ(stats.translations, 3u);
    // No job runs between the two readings, so the Korean text can only come from the failure the
    // updater kept.
    const Updater::State later = updater_->Get();
    EXPECT_EQ(later.failure.Text(), c.korean);
    EXPECT_EQ(later.error, c.english);
    // The next case expects its error in English, so the language goes back before the loop
    // continues. The state copied while Korean was current follows it back too.
    Lang::SetCurrent("en");
    Lang::Clear();
    EXPECT_EQ(later.failure.Text(), c.english);
  }
}

// Each row breaks one part of the signature check, and all of them must end as failed, not
// offline, even when the signature file is simply absent.
TEST_F(CheckTest, SignatureFailuresRefuseTheList) {
  const SigningKey key = KeyFromSeed(7), other = KeyFromSeed(8);
  FeedOptions options;
  options.key = &key;
  Publish(ThreeReleases(), options);
  struct Case {
    const char* name;
    std::string configured_key;
    std::string signature;  // "" removes the file
    const char* error;
  };
  // Spaces in a key are skipped, so "12 3" leaves three digits, an odd number that cannot form
  // whole bytes; it gets the same message as a malformed signature. In the last row the right key
  // signed the list plus one space, which shows that the exact bytes of the list are what is
  // checked.
  const Case cases[] = {
      {"no signature file", key.public_hex, "", "The update list is not signed: not installing"},
      {"odd length", key.public_hex, "abc", "the update list's signature is malformed"},
      {"not hexadecimal", key.public_hex, "zz", "the update list's signature is malformed"},
      {"bad key text", "12 3", SignHex(key, feed_.list), "the update list's signature is malformed"},
      {"another key", other.public_hex, SignHex(key, feed_.list),
       "the update list's signature is wrong: not installing"},
      {"another list", key.public_hex, SignHex(key, feed_.list + " "),
       "the update list's signature is wrong: not installing"},
  };
  for (const Case& c : cases) {
    if (c.signature.empty()) server_.Remove("/latest.json.sig");
    else server_.Put("/latest.json.sig", c.signature);
    update::Config config = MakeConfig();
    config.public_key = c.configured_key;
    NewUpdater(config);
    const Updater::State s = Run(&Updater::Check);
    EXPECT_EQ(s.phase, Phase::Failed) << c.name;
    EXPECT_EQ(s.error, c.error) << c.name;
  }
}

TEST_F(CheckTest, AGoodSignatureWithSpacesInTheKeyPasses) {
  const SigningKey key = KeyFromSeed(7);
  FeedOptions options;
  options.key = &key;
  Publish(ThreeReleases(), options);
  update::Config config = MakeConfig();
  // A space, a line break and another space split the key in the middle; the check must join the
  // halves again before using them.
  config.public_key = key.public_hex.substr(0, 32) + " \n " + key.public_hex.substr(32);
  NewUpdater(config);
  EXPECT_EQ(Run(&Updater::Check).phase, Phase::UpdateAvailable);
}

TEST_F(CheckTest, AListOlderThanOneSeenIsRefusedAndTheSameOnePasses) {
  FeedOptions options;
  options.issued = 200;
  Publish(ThreeReleases(), options);
  NewUpdater();
  EXPECT_EQ(Run(&Updater::Check).phase, Phase::UpdateAvailable);
  EXPECT_EQ(ReadText(update::WorkDir(game()) + "/issued"), "200\n");
  options.issued = 100;
  Publish(ThreeReleases(), options);
  // A new updater has no memory of the first check, so the refusal of 100 after 200 must come from
  // the stamp on disk. A refused list leaves that stamp at 200.
  NewUpdater();
  Updater::State s = Run(&Updater::Check);
  EXPECT_EQ(s.phase, Phase::Failed);
  EXPECT_EQ(s.error, "The update list is older than one already seen: not installing");
  EXPECT_EQ(ReadText(update::WorkDir(game()) + "/issued"), "200\n");
  // Sets the stored stamp equal to the published one. 100 against 100 passes, so only a strictly
  // older list is refused and the same list can be checked again and again.
  WriteText(update::WorkDir(game()) + "/issued", "100\n");
  NewUpdater();
  EXPECT_EQ(Run(&Updater::Check).phase, Phase::UpdateAvailable);
  options.issued = 0;  // a list without a stamp is neither compared nor stored
  Publish(ThreeReleases(), options);
  NewUpdater();
  EXPECT_EQ(Run(&Updater::Check).phase, Phase::UpdateAvailable);
  EXPECT_EQ(ReadText(update::WorkDir(game()) + "/issued"), "100\n");
}

// The game folder is never created. The updater stays idle, RunAndWait returns false to say that
// no job started, and the server sees no request.
TEST_F(CheckTest, WithoutAGameFolderTheUpdaterIsIdleAndStartsNothing) {
  Publish(ThreeReleases());
  update::Config config = MakeConfig();
  config.root = dir_ / "no-such-game";
  NewUpdater(config);
  EXPECT_EQ(updater_->Get().phase, Phase::Idle);
  EXPECT_FALSE(updater_->RunAndWait(&Updater::Check));
  EXPECT_EQ(updater_->Get().phase, Phase::Idle);
  EXPECT_TRUE(server_.Requests().empty());
}

// on_change runs on the worker: a job started there would make the worker wait for itself (the
// process used to abort with "Resource deadlock avoided"). Checked builds stop at once with what
// to do instead; other builds refuse the start and the job that is running ends normally.
TEST_F(CheckTest, AJobStartedFromOnChangeIsRefusedWithWhatToDoInstead) {
  Publish(ThreeReleases());
  // This style starts the test program afresh for the dying child instead of only forking, which
  // matters because threads are already running here. It must be set before EXPECT_DEATH.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto start_from_worker = [this] {
    update::Updater& updater = NewUpdater();
    // Set before the job starts, so the callback is in place for the first change the worker
    // reports.
    updater.on_change = [&updater] { updater.Check(); };
    updater.RunAndWait(&Updater::Check);
    return updater.Get().phase;
  };
#ifdef UMBRAVEL_THREAD_CHECKS
  EXPECT_DEATH(start_from_worker(),
               "a job was started from the worker \\(inside on_change\\); post an event to the "
               "owner's thread and start it there");
#else
  // The inner start is dropped and the outer check still reaches its normal result.
  EXPECT_EQ(start_from_worker(), Phase::UpdateAvailable);
#endif
}

// With a game folder present the updater begins in the checking phase before any job is started.
// The installed version is already known from the disk, and -1 marks a time and a fraction not
// known yet.
TEST_F(CheckTest, ANewUpdaterIsCheckingWithTheInstalledVersion) {
  WriteRelease(game(), ThreeReleases()[1]);
  NewUpdater();
  const Updater::State s = updater_->Get();
  EXPECT_EQ(s.phase, Phase::Checking);
  EXPECT_EQ(s.installed, 2);
  EXPECT_EQ(s.seconds_left, -1);
  EXPECT_EQ(s.fraction, -1);
  EXPECT_TRUE(server_.Requests().empty());  // the constructor reads nothing from the network
}

TEST_F(CheckTest, ASecondRequestWhileBusyIsDropped) {
  Publish(ThreeReleases());
  // The slow reply keeps the first check running while the next calls arrive; with a quick one
  // they might find the updater free and start jobs of their own.
  server_.Script("/latest.json", {{Fault::kSlow, 0, 64}});
  NewUpdater();
  updater_->Check();
  updater_->Check();
  updater_->Update();
  EXPECT_TRUE(updater_->Busy());
  updater_->RunAndWait(&Updater::Check);  // waits for the running one; starts nothing more
  EXPECT_EQ(server_.RequestsOf("/latest.json").size(), 1u);
  EXPECT_EQ(updater_->Get().phase, Phase::UpdateAvailable);
}

TEST_F(CheckTest, ACancelledCheckFailsWithCancelled) {
  Publish(ThreeReleases());
  server_.Script("/latest.json", {{Fault::kStall, 0, 10}});
  NewUpdater();
  updater_->Check();
  // Waits until the request has reached the server, so that the cancel meets a transfer under way.
  // The Busy condition ends the loop if the check stops by itself before asking.
  while (server_.RequestsOf("/latest.json").empty() && updater_->Busy()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  updater_->Cancel();
  const Updater::State s = Run(&Updater::Check);  // only waits: the check is still busy
  EXPECT_EQ(s.phase, Phase::Failed);
  EXPECT_EQ(s.error, "cancelled");
}

// The archive's own address goes before the configured one. Both slashes at its end are dropped
// and a single one is put before the file name, so either form gives a well-formed address. No
// check has run, so no fetched list plays a part.
TEST_F(CheckTest, ArchiveAddressesComeFromTheArchiveTheListOrTheConfiguration) {
  Publish(ThreeReleases());
  update::Config config = MakeConfig();
  config.url = "https://config.test/updates";
  NewUpdater(config);
  update::Archive archive;
  archive.file = "a.zip";
  EXPECT_EQ(updater_->ArchiveUrl(archive), "https://config.test/updates/a.zip");
  archive.url = "https://mirror.test/files//";
  EXPECT_EQ(updater_->ArchiveUrl(archive), "https://mirror.test/files/a.zip");
}

TEST_F(CheckTest, ThePublishedStateNamesTheUserAgentToTheServer) {
  Publish(ThreeReleases());
  NewUpdater();
  Run(&Updater::Check);
  const auto seen = server_.RequestsOf("/latest.json");
  // Fatal on purpose: without exactly one request, reading seen[0] below could go past the end.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].user_agent, "UmbravelLauncher/1");
  EXPECT_TRUE(server_.RequestsOf("/latest.json.sig").empty());  // no key, no signature fetched
}

}  // namespace
// Downloads left behind by a run killed between its commit and its clean-up: a check that finds
// the game up to date removes them; a paused update's downloads stay for the next run.
TEST_F(CheckTest, LeftoverDownloadsGoOnlyWhenTheGameIsUpToDate) {
  Publish(ThreeReleases());
  // Version 3 comes first and its check removes the folder, so the second round writes the
  // leftover anew. With version 2 installed patch-3.zip is still needed, and the check leaves it
  // alone although its content is no archive.
  for (const int installed : {3, 2}) {
    WriteRelease(game(), ThreeReleases()[installed - 1]);
    WriteText(Downloads() + "/patch-3.zip", "an archive already installed, or half a download");
    NewUpdater();
    const Phase phase = Run(&Updater::Check).phase;
    EXPECT_EQ(phase, installed == 3 ? Phase::UpToDate : Phase::UpdateAvailable);
    // Looks at the whole downloads folder, not just the one file: up to date means the folder
    // itself is gone.
    EXPECT_EQ(std::filesystem::exists(Downloads()), installed == 2) << "installed " << installed;
  }
}

}  // namespace testing_support
