/*
 * Runs the updater's HTTP calls against a local server that can be told to misbehave, and checks
 * the bytes on disk, the progress values, the messages and the failure kinds. A test puts a
 * resource on the server, may script faults for its path, then calls Download, Get or FetchRange
 * and compares the outcome with the resource. The server also records requests, which shows
 * whether a resume asked for the right range. Scripted replies are used up by requests, after
 * which the path is served normally, so a second call can test recovery. Transfer limits outlive a
 * single call and are reset after each test.
 */
#include "launcher/update/http.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "lang/lang.h"
#include "launcher/update/install/system_calls.h"
#include "tests/support/fault_server.h"
#include "tests/support/python_zip.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::Fault;
using testing_support::FaultServer;
using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::WriteBytes;

// 300 KiB that differ everywhere, so a byte in the wrong place shows.
std::string Resource() {
  std::string bytes(300 * 1024, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7919) >> 3);
  return bytes;
}

// Each test gets a new server, folder and progress list, so neither files nor recorded requests
// carry over from one test to the next.
class HttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Lang::SetCurrent("en");
    ASSERT_TRUE(server_.ok());
    server_.Put("/a.zip", resource_);
    server_.Put("/empty.zip", "");
  }
  // The limits are set through a static call and would otherwise stay in force for later tests;
  // the default values are put back even when a test fails.
  void TearDown() override { update::Http::SetLimitsForTests({}); }

  // Downloads into `path`, keeping every progress value.
  bool Download(const std::string& url, const std::string& path, update::Message& error,
                const std::atomic<bool>* cancel = nullptr) {
    // Values are appended and never cleared, so a test that downloads twice finds both runs in
    // progress_, one after the other.
    return update::Http::Download(url, path, error, cancel,
                                  [this](uint64_t n) { progress_.push_back(n); });
  }

  FaultServer server_;
  TempDir dir_;
  // Initialized with the fixture, before SetUp hands it to the server.
  const std::string resource_ = Resource();
  std::vector<uint64_t> progress_;
};

TEST_F(HttpTest, AvailableWithAnEmptyReason) {
  // Starts with text in it, so the empty result shows that success clears the reason.
  update::Message reason = update::Message::Verbatim("stale");
  EXPECT_TRUE(update::Http::Available(reason));
  EXPECT_EQ(reason.Text(), "");
}

// libcurl is opened when the network is first needed; where it cannot be, the reason is given
// in words, never a crash. A file that is not libcurl lacks its calls and is refused the same way.
TEST_F(HttpTest, ANetworkLibraryThatCannotBeOpenedIsNamed) {
  const struct {
    const char* name;
    std::string file;
  } cases[] = {
      {"no such file", dir_ / "libcurl.so.4"},
      {"a library without libcurl's calls", "libz.so.1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    update::Message reason;
    EXPECT_FALSE(update::Http::TryOpenLibrary(c.file.c_str(), reason));
    // Only the beginning is compared; the detail after the colon may differ between the two cases.
    EXPECT_TRUE(reason.Text().starts_with("The network library (libcurl) could not be opened: "))
        << reason.Text();
  }
}

TEST_F(HttpTest, DownloadsAWholeFileAndNamesItself) {
  update::Message error;
  ASSERT_TRUE(Download(server_.Url("/a.zip"), dir_ / "a.part", error)) << error.Text();
  EXPECT_EQ(ReadBytes(dir_ / "a.part"), resource_);
  ASSERT_FALSE(progress_.empty());
  // Progress starts with the size already on disk, which is 0 for a new file.
  EXPECT_EQ(progress_.front(), 0u);
  EXPECT_EQ(progress_.back(), resource_.size());
  const auto seen = server_.RequestsOf("/a.zip");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].user_agent, "UmbravelLauncher/1");
  // With nothing on disk to continue from, no Range header is sent.
  EXPECT_EQ(seen[0].range, "");
}

TEST_F(HttpTest, ResumesAPartialFileWithARangeRequest) {
  WriteBytes(dir_ / "a.part", resource_.substr(0, 100000));
  update::Message error;
  ASSERT_TRUE(Download(server_.Url("/a.zip"), dir_ / "a.part", error)) << error.Text();
  EXPECT_EQ(ReadBytes(dir_ / "a.part"), resource_);
  EXPECT_EQ(progress_.front(), 100000u);  // shown at once, before any byte arrives
  const auto seen = server_.RequestsOf("/a.zip");
  ASSERT_EQ(seen.size(), 1u);
  // The range starts at the first missing byte: offsets 0 to 99999 are on disk, so the next one is
  // 100000.
  EXPECT_EQ(seen[0].range, "bytes=100000-");
  EXPECT_EQ(seen[0].status, 206);
}

// The resource has 307200 bytes, the last at offset 307199. A complete file asks for a range from
// 307200, which the server cannot satisfy; Download takes that 416 as success and leaves the file
// as it is.
TEST_F(HttpTest, AFileAlreadyCompleteIsAnsweredWith416AndKept) {
  WriteBytes(dir_ / "a.part", resource_);
  update::Message error;
  ASSERT_TRUE(Download(server_.Url("/a.zip"), dir_ / "a.part", error)) << error.Text();
  EXPECT_EQ(ReadBytes(dir_ / "a.part"), resource_);
  EXPECT_EQ(server_.RequestsOf("/a.zip").at(0).status, 416);
}

TEST_F(HttpTest, ARangeAnsweredWithTheWholeFileStartsTheFileAgain) {
  // Filler unlike the resource, so old bytes left in front of the new body, or after it, would
  // make the comparison fail.
  WriteBytes(dir_ / "a.part", std::string(200000, 'x'));
  server_.Script("/a.zip", {{Fault::kIgnoreRange}});
  update::Message error;
  ASSERT_TRUE(Download(server_.Url("/a.zip"), dir_ / "a.part", error)) << error.Text();
  EXPECT_EQ(ReadBytes(dir_ / "a.part"), resource_);
  ASSERT_GE(progress_.size(), 2u);
  EXPECT_EQ(progress_[0], 200000u);
  EXPECT_LT(progress_[1], 200000u);  // the total dropped back to the first chunk
  EXPECT_EQ(progress_.back(), resource_.size());
}

TEST_F(HttpTest, AnEmptyResourceGivesAnEmptyFileAndOneProgressCall) {
  update::Message error;
  ASSERT_TRUE(Download(server_.Url("/empty.zip"), dir_ / "e.part", error)) << error.Text();
  EXPECT_EQ(ReadBytes(dir_ / "e.part"), "");
  // The starting value and the final total are both 0, and they are reported once, not twice.
  EXPECT_EQ(progress_, std::vector<uint64_t>{0});
}

// Runs each failure through Download and then Get, which must give the same text. The first case
// needs no script, because nothing was put under its path.
TEST_F(HttpTest, FailuresGiveThePlayersMessages) {
  struct Case {
    std::vector<testing_support::Reply> script;
    std::string path;
    int64_t status;
    std::string want;
  };
  const Case cases[] = {
      {{}, "/missing.zip", 404, "The update server is missing a file (HTTP 404)"},
      {{{Fault::kStatus, 503}}, "/a.zip", 503, "The update server answered HTTP 503"},
      {{{Fault::kStatus, 500}}, "/a.zip", 500, "The update server answered HTTP 500"},
  };
  for (const Case& c : cases) {
    server_.Script(c.path, c.script);
    update::Message error;
    EXPECT_FALSE(Download(server_.Url(c.path), dir_ / "f.part", error)) << c.path;
    EXPECT_EQ(error.Text(), c.want);
    int64_t status = 0;
    std::string body;
    // The Download above used up the scripted reply, so it is queued again for Get.
    server_.Script(c.path, c.script);
    EXPECT_FALSE(update::Http::Get(server_.Url(c.path), body, error, nullptr, 20, &status));
    EXPECT_EQ(error.Text(), c.want);
    EXPECT_EQ(status, c.status) << c.path;
  }
}

// Bytes that arrived before the cut stay in the file even though the call fails. The script holds
// one reply, so the second call meets a healthy server and asks only for what follows the first
// 50000 bytes.
TEST_F(HttpTest, ADroppedConnectionKeepsWhatArrivedForTheNextCall) {
  server_.Script("/a.zip", {{Fault::kDrop, 0, 50000}});
  update::Message error;
  EXPECT_FALSE(Download(server_.Url("/a.zip"), dir_ / "a.part", error));
  EXPECT_EQ(error.Text().rfind("Download failed: ", 0), 0u) << error.Text();
  EXPECT_EQ(ReadBytes(dir_ / "a.part"), resource_.substr(0, 50000));
  ASSERT_TRUE(Download(server_.Url("/a.zip"), dir_ / "a.part", error)) << error.Text();
  EXPECT_EQ(ReadBytes(dir_ / "a.part"), resource_);
  EXPECT_EQ(server_.RequestsOf("/a.zip").at(1).range, "bytes=50000-");
}

TEST_F(HttpTest, AStallBelowTheLowSpeedLimitTimesOut) {
  update::Http::TransferLimits limits;
  // One second keeps the test short; the server sends 4000 bytes and then goes silent, which is
  // below any useful speed.
  limits.low_speed_seconds = 1;
  update::Http::SetLimitsForTests(limits);
  server_.Script("/a.zip", {{Fault::kStall, 0, 4000}});
  update::Message error;
  EXPECT_FALSE(Download(server_.Url("/a.zip"), dir_ / "a.part", error));
  EXPECT_EQ(error.Text(), "The update server stopped answering");
  EXPECT_EQ(ReadBytes(dir_ / "a.part"), resource_.substr(0, 4000));
}

// A body that would take the file past `most` stops the transfer: what the server sends on,
// however much, never reaches the disk. Resumed files count the bytes already there.
TEST_F(HttpTest, ADownloadStopsAtTheSizeItWasGiven) {
  struct Case {
    const char* name;
    std::vector<testing_support::Reply> script;
    uint64_t kept;  // bytes already in the file
    // Limit for the finished file, not for this transfer alone: with 1000 bytes kept and a limit
    // of 307199, the remaining 306200 bytes would end at 307200, one too many.
    uint64_t most;
    bool whole;     // the download succeeds
  };
  const uint64_t size = resource_.size();
  const Case cases[] = {
      {"exactly the size", {}, 0, size, true},
      {"one byte more than the size", {}, 0, size - 1, false},
      {"a body that never ends", {{Fault::kEndless}}, 0, size, false},
      {"resumed, exactly the size", {}, 1000, size, true},
      {"resumed past the size", {}, 1000, size - 1, false},
  };
  for (const Case& c : cases) {
    const std::string part = dir_ / "limited.part";
    // Written anew for each case, so bytes from the case before cannot count as a resumed part.
    WriteBytes(part, resource_.substr(0, c.kept));
    server_.Script("/a.zip", c.script);
    update::Message error;
    // Called directly because the fixture's helper has no parameter for the size limit.
    const bool ok = update::Http::Download(server_.Url("/a.zip"), part, error, nullptr, nullptr,
                                           "", c.most);
    EXPECT_EQ(ok, c.whole) << c.name << ": " << error.Text();
    if (c.whole) {
      EXPECT_EQ(ReadBytes(part), resource_) << c.name;
    } else {
      EXPECT_EQ(error.Text(), update::Http::kTooLargeText) << c.name;
      // An upper bound, not an exact size: the transfer may stop before the limit is reached, but
      // must not write past it.
      EXPECT_LE(ReadBytes(part).size(), c.most) << c.name;
    }
  }
}

TEST_F(HttpTest, GetRefusesABodyOverItsLimit) {
  server_.Script("/a.zip", {{Fault::kEndless}});
  std::string body;
  update::Message error;
  EXPECT_FALSE(update::Http::Get(server_.Url("/a.zip"), body, error, nullptr, 20));
  EXPECT_EQ(error.Text(), update::Http::kTooLargeText);
  EXPECT_LE(body.size(), update::Http::kMaxBody);
}

// Here the limit is the one second passed to Get, not the low speed limit, yet the player reads
// the same message.
TEST_F(HttpTest, GetGivesUpAfterItsTimeLimit) {
  server_.Script("/a.zip", {{Fault::kStall, 0, 10}});
  std::string body;
  update::Message error;
  EXPECT_FALSE(update::Http::Get(server_.Url("/a.zip"), body, error, nullptr, 1));
  EXPECT_EQ(error.Text(), "The update server stopped answering");
}

TEST_F(HttpTest, GetFetchesTheBody) {
  std::string body;
  update::Message error;
  int64_t status = 0;
  ASSERT_TRUE(update::Http::Get(server_.Url("/a.zip"), body, error, nullptr, 20, &status));
  EXPECT_EQ(body, resource_);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(error.Text(), "");  // left alone on success
}

TEST_F(HttpTest, TheCancelFlagStopsATransferWithCancelled) {
  server_.Script("/a.zip", {{Fault::kSlow, 0, 4096}});
  std::atomic<bool> cancel{false};
  update::Message error;
  // The progress callback sets the flag itself, so the cancel falls in the middle of the transfer;
  // the slow reply keeps the file from being complete by then.
  const bool ok = update::Http::Download(server_.Url("/a.zip"), dir_ / "a.part", error, &cancel,
                                         [&](uint64_t n) { if (n > 8192) cancel = true; });
  EXPECT_FALSE(ok);
  EXPECT_EQ(error.Text(), "cancelled");
  EXPECT_LT(ReadBytes(dir_ / "a.part").size(), resource_.size());
}

// The target file is opened before the network is used, so a bad path costs no request and the
// message names the path and the system's reason.
TEST_F(HttpTest, AFolderThatDoesNotExistFailsBeforeAnyRequest) {
  const std::string path = dir_ / "no/such/folder/a.part";
  update::Message error;
  EXPECT_FALSE(Download(server_.Url("/a.zip"), path, error));
  EXPECT_EQ(error.Text(), "Cannot write " + path + " (No such file or directory)");
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(HttpTest, AServerThatIsNotThereCannotBeReached) {
  std::string url;
  {
    // Lends a real address, then shuts down at the end of the block, before the URL is used.
    FaultServer gone;
    url = gone.Url("/a.zip");
  }
  std::string body;
  update::Message error;
  EXPECT_FALSE(update::Http::Get(url, body, error, nullptr, 20));
  EXPECT_EQ(error.Text(), "Cannot reach the update server");
}

// A player's speed cap: a download of several megabytes from the loopback server, which would
// otherwise take milliseconds, runs at the cap (within 15 %) once past its first burst (libcurl
// lets the first buffers through before it starts to pace the transfer).
TEST_F(HttpTest, MaxRateCapsTheDownloadSpeed) {
  constexpr uint64_t kRate = 1 << 20;
  constexpr uint64_t kFrom = 3 << 19;  // measured from 1.5 MiB on
  // 6 MiB at 1 MiB per second, with the first 1.5 MiB left out, leaves 4.5 MiB to measure, or
  // about 4.5 seconds.
  server_.Put("/big.zip", std::string(6 << 20, 'r'));
  using Clock = std::chrono::steady_clock;
  Clock::time_point from;
  uint64_t from_bytes = 0, last = 0;
  update::Message error;
  // Starts as a failure, so kNone afterwards shows that the call wrote it.
  update::Http::Failure kind = update::Http::Failure::kOther;
  ASSERT_TRUE(update::Http::Download(
      server_.Url("/big.zip"), dir_ / "big.part", error, nullptr,
      [&](uint64_t bytes) {
        // Starts the clock at the first report at or past kFrom and keeps that report's own byte
        // count, since it may lie beyond kFrom; the rate is computed from that count.
        if (from_bytes == 0 && bytes >= kFrom) from = Clock::now(), from_bytes = bytes;
        last = bytes;
      },
      "", 0, &kind, kRate))
      << error.Text();
  const double seconds = std::chrono::duration<double>(Clock::now() - from).count();
  EXPECT_EQ(kind, update::Http::Failure::kNone);
  EXPECT_EQ(last, 6u << 20);
  const double rate = static_cast<double>(last - from_bytes) / seconds;
  EXPECT_GT(rate, 0.85 * kRate) << seconds << " s";
  EXPECT_LT(rate, 1.15 * kRate) << seconds << " s";
}

// What callers decide on: each kind of failure, whatever the message says.
TEST_F(HttpTest, EachFailureHasItsKind) {
  using update::Http::Failure;
  server_.Script("/a.zip", {{Fault::kStatus, 503}});
  std::string body;
  update::Message error;
  Failure kind = Failure::kNone;
  EXPECT_FALSE(update::Http::Get(server_.Url("/a.zip"), body, error, nullptr, 20, nullptr, "", &kind));
  EXPECT_EQ(kind, Failure::kHttpStatus);
  // A 404 has a kind of its own, apart from the other error statuses.
  EXPECT_FALSE(update::Http::Get(server_.Url("/none.zip"), body, error, nullptr, 20, nullptr, "", &kind));
  EXPECT_EQ(kind, Failure::kNotFound);
  std::string gone_url;
  {
    FaultServer gone;
    gone_url = gone.Url("/a.zip");
  }
  EXPECT_FALSE(update::Http::Get(gone_url, body, error, nullptr, 20, nullptr, "", &kind));
  EXPECT_EQ(kind, Failure::kUnreachable);
  // The server is running, but the folder is missing, so the failure is local and not one of the
  // network.
  EXPECT_FALSE(update::Http::Download(server_.Url("/a.zip"), dir_ / "missing/a.part", error,
                                      nullptr, nullptr, "", 0, &kind));
  EXPECT_EQ(kind, Failure::kLocalWrite);
}

// A ranged fetch lands at its own offsets and leaves every other byte of the file alone; only
// the exact range is taken, and a cut keeps what arrived so the caller can ask for the rest.
TEST_F(HttpTest, ARangeLandsInPlaceAndNothingElseIsTaken) {
  struct Case {
    const char* what;
    std::vector<testing_support::Reply> script;
    // Compared with the total the server reports: one byte of difference refuses the range before
    // anything is written.
    uint64_t whole;  // the size the caller expects the resource to have
    bool fetched;
    update::Http::Failure kind;
    uint64_t written;  // bytes of the range in the file afterwards
  };
  const uint64_t size = resource_.size();
  const Case cases[] = {
      {"the range", {}, size, true, update::Http::Failure::kNone, 70000},
      {"the whole file instead", {{Fault::kIgnoreRange}}, size, false,
       update::Http::Failure::kRangeRefused, 0},
      {"a resource of another size", {}, size + 1, false, update::Http::Failure::kRangeRefused, 0},
      {"a range running on to the end", {{Fault::kRangeToEnd}}, size, false,
       update::Http::Failure::kRangeRefused, 0},
      {"an error status", {{Fault::kStatus, 500}}, size, false, update::Http::Failure::kHttpStatus,
       0},
      {"cut after 30000 bytes", {{Fault::kDrop, 0, 30000}}, size, false,
       update::Http::Failure::kOther, 30000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = dir_ / "sparse";
    // The file has its full size from the start, filled with dots, so a byte written outside the
    // range would show.
    WriteBytes(file, std::string(size, '.'));
    server_.Script("/a.zip", c.script);
    update::Message error;
    update::Http::Failure kind = update::Http::Failure::kNone;
    uint64_t progress = 0;
    EXPECT_EQ(update::Http::FetchRange(server_.Url("/a.zip"), file, 100000, 70000, c.whole, error,
                                       nullptr, [&](uint64_t n) { progress = n; }, "", &kind),
              c.fetched)
        << error.Text();
    EXPECT_EQ(kind, c.kind) << error.Text();
    // Progress counts bytes of the range, not offsets in the file: a cut after 30000 bytes reports
    // 30000, not 130000.
    EXPECT_EQ(progress, c.written);
    std::string expected(size, '.');
    // Only the part that arrived is replaced; after the cut, offsets 100000 to 129999 hold the
    // resource and the dots go on from 130000.
    expected.replace(100000, c.written, resource_.substr(100000, c.written));
    EXPECT_TRUE(ReadBytes(file) == expected);
    // Both ends of an HTTP range are inclusive, so 70000 bytes from 100000 end at 169999.
    EXPECT_EQ(server_.RequestsOf("/a.zip").back().range, "bytes=100000-169999");
  }
}

}  // namespace
