/*
 * Checks how MakePlan turns a manifest, an installed version and a platform into a plan: a chain
 * of patches, a full install with the patches after it, or an error when neither reaches the
 * latest version. A, P and M build manifests compactly, and Files reduces a plan to its archive
 * names. The fixture sets the language to English before each test because the failure cases
 * compare whole messages.
 */
#include "launcher/update/feed/plan.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "lang/lang.h"

namespace {

using update::Archive;
using update::MakePlan;
using update::Manifest;
using update::Patch;
using update::Plan;

// The digest is the same for every archive, so the tests tell archives apart by file name, size
// and platform. An archive marked "all", the default, is taken on each platform tried here.
Archive A(const std::string& file, uint64_t size, const std::string& platform = "all") {
  Archive a;
  a.file = file;
  a.sha256 = std::string(64, '0');
  a.size = size;
  a.platform = platform;
  return a;
}

Patch P(int32_t version, std::vector<Archive> archives, const std::string& note = "") {
  Patch p;
  p.version = version;
  p.archives = std::move(archives);
  p.note = note;
  return p;
}

// Without the last two arguments the manifest offers no full install: full_base is 0 and there are
// no full archives. A case that needs min_launcher sets it afterwards.
Manifest M(int32_t latest, std::vector<Patch> patches, int32_t full_base = 0,
           std::vector<Archive> full = {}) {
  Manifest m;
  m.latest = latest;
  m.patches = std::move(patches);
  m.full_base = full_base;
  m.full_archives = std::move(full);
  return m;
}

// Keeps the plan's order, so comparing the result also checks the order of the archives and not
// just which were chosen.
std::vector<std::string> Files(const Plan& plan) {
  std::vector<std::string> files;
  for (const Archive& a : plan.archives) files.push_back(a.file);
  return files;
}

class MakePlanTest : public ::testing::Test {
 protected:
  void SetUp() override { Lang::SetCurrent("en"); }
};

TEST_F(MakePlanTest, ChoosesTheRouteAsTheRulesSay) {
  // Each shared patch has 100 bytes, so the route sums are easy to follow. From version 0 with a
  // first patch of 500, the chain costs 500 + 4 * 100 = 900, while a full install of 300 at
  // version 4 plus patch 5 costs 400 and wins. At 250 against 150 + 100 the chain wins the tie,
  // and a full sum of 0 does not win although it is the smaller number.
  const Patch p2 = P(2, {A("p2.zip", 100)});
  const Patch p3 = P(3, {A("p3.zip", 100)});
  const Patch p4 = P(4, {A("p4.zip", 100)});
  const Patch p5 = P(5, {A("p5.zip", 100)});
  // `versions` holds only the patch steps, so the version a full install brings is not in it. With
  // full base 4 and latest 5, `versions` is {5}, `files` starts with full4.zip, and `bytes` is 900
  // + 100 = 1000.
  const struct {
    const char* name;
    Manifest manifest;
    int32_t installed;
    bool full;
    std::vector<int32_t> versions;
    std::vector<std::string> files;
    uint64_t bytes;
    int32_t to;
  } cases[] = {
      {"up to date", M(5, {p4, p5}), 5, false, {}, {}, 0, 5},
      {"newer than the list", M(5, {p4, p5}), 7, false, {}, {}, 0, 7},
      {"chain", M(5, {p4, p5}), 3, false, {4, 5}, {"p4.zip", "p5.zip"}, 200, 5},
      {"full install reaching latest when a patch is missing",
       M(5, {p5}, 5, {A("full5.zip", 900)}), 3, true, {}, {"full5.zip"}, 900, 5},
      {"full install followed by a patch", M(5, {p5}, 4, {A("full4.zip", 900)}), 3, true, {5},
       {"full4.zip", "p5.zip"}, 1000, 5},
      {"full install below installed is given up for a complete chain",
       M(5, {p2, p3, p4, p5}, 2, {A("full2.zip", 10)}), 3, false, {4, 5},
       {"p4.zip", "p5.zip"}, 200, 5},
      {"full route smaller than the chain", M(5, {P(1, {A("p1.zip", 500)}), p2, p3, p4, p5}, 4,
                                              {A("full4.zip", 300)}),
       0, true, {5}, {"full4.zip", "p5.zip"}, 400, 5},
      {"equal sums: the chain", M(2, {P(1, {A("p1.zip", 150)}), p2}, 2, {A("full2.zip", 250)}),
       0, false, {1, 2}, {"p1.zip", "p2.zip"}, 250, 2},
      {"full sum 0 (sizes not given): the chain",
       M(2, {P(1, {A("p1.zip", 150)}), p2}, 2, {A("full2.zip", 0)}), 0, false, {1, 2},
       {"p1.zip", "p2.zip"}, 250, 2},
      {"chain sum 0: the chain", M(2, {P(1, {A("p1.zip", 0)}), P(2, {})}, 2,
                                    {A("full2.zip", 5)}),
       0, false, {1, 2}, {"p1.zip"}, 0, 2},
      {"a patch without archives is still a step", M(3, {P(3, {})}), 2, false, {3}, {}, 0, 3},
      {"full base above latest is no route", M(3, {P(3, {})}, 4, {A("full4.zip", 1)}), 2, false,
       {3}, {}, 0, 3},
  };
  for (const auto& c : cases) {
    Plan plan;
    std::string error;
    ASSERT_TRUE(MakePlan(c.manifest, c.installed, "mac", plan, error)) << c.name << ": " << error;
    EXPECT_EQ(plan.from, c.installed) << c.name;
    // An installed version above the latest is kept: 7 with latest 5 gives an empty plan to 7, not
    // a step back.
    EXPECT_EQ(plan.to, c.to) << c.name;
    EXPECT_EQ(plan.full, c.full) << c.name;
    EXPECT_EQ(plan.versions, c.versions) << c.name;
    EXPECT_EQ(Files(plan), c.files) << c.name;
    EXPECT_EQ(plan.bytes, c.bytes) << c.name;
  }
}

TEST_F(MakePlanTest, FailsWithTranslatedMessages) {
  // The version in a message is the installed one, not the one that is missing. In the last case
  // the full install brings version 5 but patch 6 is absent, so the plan fails as a whole instead
  // of stopping at 5.
  const struct {
    const char* name;
    Manifest manifest;
    int32_t installed;
    const char* message;
  } cases[] = {
      {"newer launcher needed, even with nothing to install", [] {
         Manifest m = M(5, {});
         // Installed and latest are both 5 here, so a check for being up to date must not return
         // before the launcher check. The number has to stay above the launcher's own for the
         // refusal to come.
         m.min_launcher = 2;
         return m;
       }(),
       5, "This update needs a newer launcher: please download the game again"},
      {"patch missing and no full install", M(5, {P(5, {})}), 3,
       "Updates from version 3 are no longer available: please download the game again"},
      {"full install without archives for this platform",
       M(5, {}, 5, {A("full-win.zip", 10, "windows")}), 0,
       "Updates from version 0 are no longer available: please download the game again"},
      {"full install whose patches are missing", M(6, {}, 5, {A("full5.zip", 10)}), 0,
       "Updates from version 0 are no longer available: please download the game again"},
  };
  for (const auto& c : cases) {
    Plan plan;
    std::string error;
    EXPECT_FALSE(MakePlan(c.manifest, c.installed, "mac", plan, error)) << c.name;
    EXPECT_EQ(error, c.message) << c.name;
  }
}

TEST_F(MakePlanTest, TakesOnlyArchivesForThisPlatformInListOrder) {
  // On the Mac the chain costs 1 + 4 = 5 bytes against 16 for the full install, so the chain is
  // taken. Patch 2 has only a Linux archive: it adds no file and no bytes, yet it stays a step in
  // `versions` and does not break the chain.
  const Manifest m = M(2,
                       {P(1, {A("p1-all.zip", 1), A("p1-win.zip", 2, "windows"),
                              A("p1-mac.zip", 4, "mac")}),
                        P(2, {A("p2-linux.zip", 8, "linux")})},
                       1, {A("full-mac.zip", 16, "mac"), A("full-win.zip", 32, "windows")});
  Plan plan;
  std::string error;
  ASSERT_TRUE(MakePlan(m, 0, "mac", plan, error)) << error;
  EXPECT_EQ(Files(plan), (std::vector<std::string>{"p1-all.zip", "p1-mac.zip"}));
  EXPECT_EQ(plan.bytes, 5u);
  EXPECT_EQ(plan.versions, (std::vector<int32_t>{1, 2}));
  // The same plan is filled again, so the Mac archive from the first call must be gone.
  ASSERT_TRUE(MakePlan(m, 0, "windows", plan, error)) << error;
  EXPECT_EQ(Files(plan), (std::vector<std::string>{"p1-all.zip", "p1-win.zip"}));
}

TEST_F(MakePlanTest, NotesComeNewestFirstAndOnlyForThePlansVersions) {
  // From version 1 the steps are 2, 3 and 4. Note "one" belongs to the version already installed,
  // and version 3 has an empty note, which leaves no entry.
  const Manifest m = M(4, {P(1, {}, "one"), P(2, {}, "two"), P(3, {}, ""), P(4, {}, "four")});
  Plan plan;
  std::string error;
  ASSERT_TRUE(MakePlan(m, 1, "mac", plan, error)) << error;
  const std::vector<std::pair<int32_t, std::string>> expected = {{4, "four"}, {2, "two"}};
  EXPECT_EQ(plan.notes, expected);
}

// Absurd sizes must not wrap around and make the larger download look smaller.
TEST_F(MakePlanTest, ByteSumsStopAtTheLargestCount) {
  const uint64_t most = std::numeric_limits<uint64_t>::max();
  const Manifest m = M(1, {P(1, {A("p1.zip", 100)})}, 1, {A("f1.zip", most), A("f2.zip", 200)});
  Plan plan;
  std::string error;
  ASSERT_TRUE(MakePlan(m, 0, "mac", plan, error)) << error;
  EXPECT_FALSE(plan.full);
  EXPECT_EQ(plan.bytes, 100u);
}

TEST_F(MakePlanTest, ResetsThePlanFirst) {
  Plan plan;
  // The stale entries go into a plan for which nothing is to be installed, so only a reset inside
  // MakePlan can remove them.
  plan.archives.push_back(A("old.zip", 1));
  plan.notes.emplace_back(9, "old");
  std::string error;
  ASSERT_TRUE(MakePlan(M(3, {}), 3, "mac", plan, error));
  EXPECT_TRUE(plan.archives.empty());
  EXPECT_TRUE(plan.notes.empty());
  EXPECT_EQ(plan.bytes, 0u);
}

}  // namespace
