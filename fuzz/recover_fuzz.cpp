// update::Recover on a journal of any bytes, in a game folder with a stage and backups beside a
// folder that belongs to someone else: whatever the journal names, recovery only ever touches
// the game folder.
#include "fuzz/fuzz_support.h"
#include "launcher/update/install/recovery.h"
#include "launcher/update/install/work_dir.h"
#include "tests/support/game_tree.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string root = fuzz::Scratch() + "/recover";
  const std::string game = root + "/game", outside = root + "/outside";
  std::error_code ec;
  fs::remove_all(root, ec);
  fuzz::WriteFile(game + "/Data/a.txt", "alpha\n");
  fuzz::WriteFile(game + "/VERSION", "2\n");
  fuzz::WriteFile(update::StageDir(game) + "/Data/a.txt", "alpha staged\n");
  fuzz::WriteFile(update::StageDir(game) + "/Data/new.txt", "new\n");
  fuzz::WriteFile(update::BackupDir(game) + "/Data/old.txt", "old\n");
  fuzz::WriteFile(outside + "/keep.txt", "not the game's\n");
  fuzz::WriteFile(root + "/x", "beside the game\n");
  const testing_support::Tree before = testing_support::Snapshot(outside);
  fuzz::WriteFile(update::JournalPath(game), fuzz::AsText(data, size));

  update::Recover(game);

  fuzz::Require(testing_support::Snapshot(outside) == before, "nothing outside the game folder changes");
  size_t beside = 0;
  for (const auto& entry : fs::directory_iterator(root, ec)) {
    (void)entry;
    ++beside;
  }
  fuzz::Require(beside == 3, "nothing appears or goes beside the game folder");
  return 0;
}
