/*
 * Pins down the journal's text format and how forgiving its reader is. One test writes a journal,
 * compares its exact bytes, marks it finished and reads it back; the others put hand-written text
 * at the journal's path and check what the reader keeps or refuses.
 */
#include "launcher/update/install/journal.h"

#include <gtest/gtest.h>

#include <string>

#include "launcher/update/install/work_dir.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::TempDir;

TEST(Journal, WritesTheHeaderTargetAndOneLinePerChange) {
  TempDir dir;
  const update::Journal journal{12, false, {{'R', "a.txt"}, {'D', "b/c.txt"}, {'N', "new"}}};
  ASSERT_EQ(update::WriteJournal(dir.path(), journal), 0);
  EXPECT_EQ(testing_support::ReadText(update::JournalPath(dir.path())),
            "UB-UPDATE-JOURNAL 1\ntarget 12\nR\ta.txt\nD\tb/c.txt\nN\tnew\n");
  EXPECT_FALSE(update::PathExists(update::JournalDraftPath(dir.path())));
  // The bytes above hold no COMMITTED line, so the flag read back below can come only from this
  // call.
  ASSERT_EQ(update::FinishJournal(dir.path()), 0);
  update::Journal read;
  ASSERT_TRUE(update::ReadJournal(dir.path(), read));
  EXPECT_TRUE(read.committed);
  EXPECT_EQ(read.target, 12);
  EXPECT_EQ(read.changes, journal.changes);
}

TEST(Journal, ReadsOnlyTheLinesItUnderstands) {
  struct Case {
    const char* what;
    std::string text;
    // Stays -1 when the text has no target line.
    int32_t target;
    bool committed;
    std::vector<update::JournalChange> changes;
  };
  const std::string head = "UB-UPDATE-JOURNAL 1\n";
  // In the skipped-lines case only "R\ta" survives: the others climb out with "..", have an empty
  // path, use the unknown letter X, lack the tab or point into .updater. 99999999999 exceeds
  // 2147483647 and is held there instead of wrapping.
  const Case cases[] = {
      {"no target line", head + "R\ta\n", -1, false, {{'R', "a"}}},
      {"the last target counts", head + "target 3\ntarget 9\n", 9, false, {}},
      {"target read like atoi", head + "target 7abc\n", 7, false, {}},
      {"a target past 32 bits stops at the bound", head + "target 99999999999\n", INT32_MAX, false, {}},
      {"unsafe and short lines are skipped",
       head + "R\t../x\nD\t\nR\ta\nX\tb\nN c\nD\t.updater/j\nCOMMITTED\n", -1, true, {{'R', "a"}}},
      {"COMMITTED must be exact", head + "COMMITTED \ncommitted\n", -1, false, {}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    testing_support::WriteText(update::JournalPath(dir.path()), c.text);
    update::Journal read;
    ASSERT_TRUE(update::ReadJournal(dir.path(), read)) << c.what;
    EXPECT_EQ(read.target, c.target) << c.what;
    EXPECT_EQ(read.committed, c.committed) << c.what;
    EXPECT_EQ(read.changes, c.changes) << c.what;
  }
}

TEST(Journal, NoJournalOrAnotherHeaderIsNotAJournal) {
  TempDir dir;
  update::Journal read;
  EXPECT_FALSE(update::ReadJournal(dir.path(), read));
  // The space after the 1 is enough to refuse the whole file, so the valid R line below it must
  // not reach the changes.
  testing_support::WriteText(update::JournalPath(dir.path()), "UB-UPDATE-JOURNAL 1 \nR\ta\n");
  EXPECT_FALSE(update::ReadJournal(dir.path(), read));
  EXPECT_TRUE(read.changes.empty());
}

}  // namespace
