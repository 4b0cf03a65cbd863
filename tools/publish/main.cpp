// umbravel-publish: makes, signs and checks the update feed that the launcher reads. The
// commands are small wrappers around release.h, verify.h and keys.h; this file holds the
// command line, the usage texts and the clock. Exit status: 0 done, 1 failed, 2 bad usage.

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tools/publish/command_line.h"
#include "tools/publish/keys.h"
#include "tools/publish/release.h"
#include "tools/publish/verify.h"
#include "tools/publish/zip_writer.h"

namespace {

using publish::Arguments;

// The command functions return one of these and main passes it straight on as the exit status, so
// a script can tell a failed run from a mistyped one.
constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kBadUsage = 2;

const char kUsage[] = R"(usage: umbravel-publish COMMAND [OPTIONS]

Makes, signs and checks the update feed that the Umbravel launcher reads.

commands:
  keygen      make an Ed25519 key pair for signing the update list
  public-key  print the public key of a secret key file
  release     publish a new version of the game into a feed
  verify      check a feed as the launcher will
  sign        sign a feed's latest.json again

"umbravel-publish COMMAND --help" describes one command.
)";

const char kKeygenUsage[] = R"(usage: umbravel-publish keygen --secret FILE [--public FILE]

Makes a new Ed25519 key pair. The secret key is written to FILE, created with mode 0600. The
public key is printed as the 64 hexadecimal digits that "public_key" in update.ini and
UMBRAVEL_UPDATE_PUBLIC_KEY take, and with --public also written to a file (mode 0644).
An existing file is never replaced: when either file exists, nothing is written. Folders of
either file that do not exist yet are made with mode 0700 (each one is named on standard error).
)";

const char kPublicKeyUsage[] = R"(usage: umbravel-publish public-key --key FILE

Prints the public key (64 hexadecimal digits) that belongs to a secret key file.
)";

// The ranges and defaults named here are plain text. The limits themselves are in
// ReleaseOptionsOf, whose messages repeat them, so a changed limit has to be changed in all three
// places.
const char kReleaseUsage[] = R"(usage: umbravel-publish release --feed DIR --game DIR --version N --key FILE
                                [--label TEXT] [--note TEXT] [--date TEXT] [--platform WORD]
                                [--base-url URL] [--full] [--issued N] [--include-update-ini]
                                [--level N] [--quiet]

Publishes the complete new version of the game held in --game into the feed folder --feed:
  patch-N.zip     the new and changed files, and .update/deleted.txt for removed ones
  full-N.zip      a full install (with --full, and always for the first release of a feed)
  files-N.tsv.gz  the file index that repairs read
  latest.json     the update list, with every earlier patch, and latest.json.sig, its signature
N must be the feed's latest version + 1 (any number from 1 for a new feed). Nothing in the feed
changes unless the whole release succeeds.

options:
  --label TEXT     how players see the version ("Winter Festival")
  --note TEXT      the note shown for this update
  --date TEXT      the date shown (default: today, UTC, YYYY-MM-DD)
  --platform WORD  the platform word of the archives (default: the feed's, "all" for a new feed)
  --base-url URL   where the launcher downloads archives (default: the feed's; none: beside
                   latest.json)
  --full           also publish a full install
  --issued N       the list's issue stamp (default: now in seconds, above the feed's last one)
  --level N        the compression level, 1 (fastest) to 9 (smallest, the default); levels 1
                   to 3 deflate with ISA-L, several times faster than zlib
  --quiet          print no progress lines on standard error
  --include-update-ini
                   also publish a top-level update.ini (left out by default: a player's copy,
                   or the app bundle's, says where updates come from)
The launcher's own files at the top of --game (VERSION, launcher.ini, launcher.log and its work
folder .updater/) are never published. Files are hashed and archives compressed on every
processor (the archives' bytes are the same whatever their number); while it works the command
prints its progress on standard error, at most four lines a second.
)";

const char kVerifyUsage[] = R"(usage: umbravel-publish verify --feed DIR (--public-key HEX | --public-key-file FILE)
                               [--platform WORD] [--quiet]

Checks the feed in DIR as the launcher will: the signature of latest.json, every archive's
size, SHA-256 and zip entries, a way to the latest version from every earlier version and from
nothing that installs exactly the files of the index, and that the index names only archives
the list offers. Prints each problem; exits with status 1 when there is any.
--platform: the launcher's platform word to check for (default: the feed's).
While it reads the archives it prints its progress on standard error (at most four lines a
second); --quiet prints none.
)";

const char kSignUsage[] = R"(usage: umbravel-publish sign --feed DIR --key FILE

Signs the feed's latest.json again, writing latest.json.sig: after a release was interrupted
at its last step, or to move a feed to a new key (players need the new public key first).
)";

// In each row: the command, the options that take a value (read from args.values), the flags (read
// from args.flags) and the options that must be given. For verify only --feed is listed as
// required, because the choice between its two key options is checked in VerifyCommand. A new
// command needs a row here, a text in Help and a branch in main; without the branch main would run
// it as sign.
const std::vector<publish::CommandSyntax> kCommands = {
    {"keygen", {"--secret", "--public"}, {}, {"--secret"}},
    {"public-key", {"--key"}, {}, {"--key"}},
    {"release",
     {"--feed", "--game", "--version", "--key", "--label", "--note", "--date", "--platform",
      "--base-url", "--issued", "--level"},
     {"--full", "--include-update-ini", "--quiet"},
     {"--feed", "--game", "--version", "--key"}},
    {"verify", {"--feed", "--public-key", "--public-key-file", "--platform"}, {"--quiet"},
     {"--feed"}},
    {"sign", {"--feed", "--key"}, {}, {"--feed", "--key"}},
};

// Returns the status as well as printing, so that a caller can report and leave in one statement.
// Messages go to standard error, which keeps standard output for results such as a public key.
int Fail(const std::string& message) {
  std::fprintf(stderr, "umbravel-publish: %s\n", message.c_str());
  return kFailed;
}

// For mistakes in the command line itself, found before any work starts; the second line points to
// the help. A well-formed command that then fails goes through Fail instead.
int BadUsage(const std::string& message) {
  std::fprintf(stderr, "umbravel-publish: %s\n(umbravel-publish --help shows the commands)\n",
               message.c_str());
  return kBadUsage;
}

// An option that was not given and one given as empty text both come back as "". Where the
// difference matters, callers ask args.values.count first.
std::string Value(const Arguments& args, const std::string& name) {
  const auto found = args.values.find(name);
  return found == args.values.end() ? std::string() : found->second;
}

// Prints only the public key on standard output, so that it can be captured by a script; folder
// notices and errors go to standard error.
int Keygen(const Arguments& args) {
  publish::KeygenResult made;
  std::string error;
  // The braces fill KeyFiles in its member order, secret first. Without --public the second path
  // is empty, which WriteKeyFiles takes as "write no public key file".
  const bool written =
      publish::WriteKeyFiles({Value(args, "--secret"), Value(args, "--public")}, made, error);
  // Comes before the check of `written` because WriteKeyFiles can make folders and then fail. It
  // removes no folders on failure, so the user has to hear of them in either case.
  for (const std::string& folder : made.made_folders) {
    std::fprintf(stderr, "umbravel-publish: made the folder %s (mode 0700)\n", folder.c_str());
  }
  if (!written) return Fail(error);
  std::printf("%s\n", made.public_hex.c_str());
  return kDone;
}

// The public half is printed as stored in the file. That is sound because ReadSecretKey has
// already derived the pair again from the seed and refused a file whose halves differ.
int PublicKey(const Arguments& args) {
  publish::SecretKey key;
  std::string error;
  if (!publish::ReadSecretKey(Value(args, "--key"), key, error)) return Fail(error);
  std::printf("%s\n", key.PublicHex().c_str());
  return kDone;
}

// Seconds since 1970 as a UTC date, whatever the local time zone: 86400 gives "1970-01-02". The
// text stays empty when gmtime_r cannot convert the time.
std::string UtcDate(int64_t seconds) {
  const std::time_t when = static_cast<std::time_t>(seconds);
  std::tm parts{};
  char text[16] = "";
  if (gmtime_r(&when, &parts)) std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
  return text;
}

// Fills the options from the command line; false (with a message) for values out of range.
bool ReleaseOptionsOf(const Arguments& args, publish::ReleaseOptions& options,
                      std::string& error) {
  // Shared by the three numeric options below, so each result has to be stored in `options` before
  // the next ParseWhole call.
  long long number = 0;
  // The upper limit is what makes the narrowing cast to int32_t below lossless.
  if (!publish::ParseWhole(Value(args, "--version"), 1, INT32_MAX, number)) {
    error = "release: --version must be a whole number from 1 to 2147483647";
    return false;
  }
  options.version = static_cast<int32_t>(number);
  if (args.values.count("--issued") &&
      !publish::ParseWhole(Value(args, "--issued"), 1, INT64_MAX / 2, number)) {
    error = "release: --issued must be a whole number from 1 up";
    return false;
  }
  // Without --issued, `number` still holds the version, hence the explicit 0. The accepted range
  // starts at 1, so 0 cannot be typed and can stand for "not given".
  options.issued = args.values.count("--issued") ? number : 0;
  // When the option is missing, options.level keeps the default that ReleaseOptions gives it.
  if (args.values.count("--level")) {
    if (!publish::ParseWhole(Value(args, "--level"), publish::kFastestLevel,
                             publish::kSmallestLevel, number)) {
      error = "release: --level must be a whole number from 1 to 9";
      return false;
    }
    options.level = static_cast<int>(number);
  }
  options.feed = Value(args, "--feed");
  options.game = Value(args, "--game");
  options.key_file = Value(args, "--key");
  options.label = Value(args, "--label");
  options.note = Value(args, "--note");
  options.platform = Value(args, "--platform");
  options.base_url = Value(args, "--base-url");
  // Tells an empty --base-url from a missing one, which look the same in options.base_url.
  options.set_base_url = args.values.count("--base-url") > 0;
  options.full = args.flags.count("--full") > 0;
  options.include_update_ini = args.flags.count("--include-update-ini") > 0;
  // The clock is read once and the default date is worked out from that reading, so the two cannot
  // fall on different days when a release starts around midnight. This line must stay above the
  // next.
  options.now = static_cast<int64_t>(std::time(nullptr));
  options.date = args.values.count("--date") ? Value(args, "--date") : UtcDate(options.now);
  return true;
}

// An option value out of range ends with status 2 before the feed is touched; a failure inside
// Release ends with status 1.
int ReleaseCommand(const Arguments& args) {
  publish::ReleaseOptions options;
  std::vector<std::string> report;
  std::string error;
  if (!ReleaseOptionsOf(args, options, error)) return BadUsage(error);
  publish::ProgressPrinter printer(stderr);
  // The printer remembers its step and when it last printed. std::ref makes the callback use this
  // one object instead of a copy, so `printer` has to live until Release returns. With --quiet the
  // callback stays empty.
  if (!args.flags.count("--quiet")) options.progress = std::ref(printer);
  // Only a warning: the release goes on. A key file that is missing or cannot be examined gives no
  // warning here, since OthersCanRead is then false.
  if (publish::OthersCanRead(options.key_file)) {
    std::fprintf(stderr, "umbravel-publish: warning: others can read the secret key %s\n",
                 options.key_file.c_str());
  }
  if (!publish::Release(options, report, error)) return Fail(error);
  for (const std::string& line : report) std::printf("%s\n", line.c_str());
  return kDone;
}

int VerifyCommand(const Arguments& args) {
  publish::VerifyOptions options;
  options.feed = Value(args, "--feed");
  options.platform = Value(args, "--platform");
  std::string error;
  const bool text = args.values.count("--public-key") > 0;
  // Equal means both options were given or neither was, and both cases are refused. With just
  // --public-key it compares true with false and goes on.
  if (text == (args.values.count("--public-key-file") > 0)) {
    return BadUsage("verify: give the public key with either --public-key or --public-key-file");
  }
  const bool read = text ? publish::ParsePublicKey(Value(args, "--public-key"), "--public-key",
                                                   options.public_key, error)
                         : publish::ReadPublicKeyFile(Value(args, "--public-key-file"),
                                                      options.public_key, error);
  // A key that cannot be read or parsed counts as a failure (status 1), not as bad usage, although
  // it came from the command line.
  if (!read) return Fail(error);
  publish::ProgressPrinter printer(stderr);
  publish::ProgressFn progress;
  if (!args.flags.count("--quiet")) progress = std::ref(printer);
  const publish::VerifyResult result = publish::VerifyFeed(options, progress);
  // Problems go to standard error, while the summary below goes to standard output and is printed
  // even when there are problems. The exit status depends on the problems alone.
  for (const std::string& problem : result.problems) {
    std::fprintf(stderr, "problem: %s\n", problem.c_str());
  }
  if (!result.summary.empty()) std::printf("%s\n", result.summary.c_str());
  if (result.problems.empty()) {
    std::printf("the feed is good\n");
    return kDone;
  }
  // Two problems in a feed folder "out" end with "2 problems in out" and status 1; a single one
  // drops the "s".
  return Fail(std::to_string(result.problems.size()) + " problem" +
              (result.problems.size() == 1 ? "" : "s") + " in " + options.feed);
}

// Both options are marked as required in kCommands, so their values are passed on unchecked. The
// success line is printed only once SignFeed has returned true.
int SignCommand(const Arguments& args) {
  std::string error;
  if (!publish::SignFeed(Value(args, "--feed"), Value(args, "--key"), error)) return Fail(error);
  std::printf("signed %s/latest.json\n", Value(args, "--feed").c_str());
  return kDone;
}

// Handles three cases: a known command prints its own text, an empty name prints the general text
// with status 0, and any other name prints the general text and then an error with status 2.
int Help(const std::string& command) {
  const std::pair<const char*, const char*> texts[] = {
      {"keygen", kKeygenUsage}, {"public-key", kPublicKeyUsage}, {"release", kReleaseUsage},
      {"verify", kVerifyUsage}, {"sign", kSignUsage}};
  for (const auto& [name, text] : texts) {
    // printf gives a negative number when output fails, so help that is seen not to have been
    // written ends with status 1.
    if (command == name) return std::printf("%s", text) < 0 ? kFailed : kDone;
  }
  std::printf("%s", kUsage);
  return command.empty() ? kDone : BadUsage("unknown command '" + command + "'");
}

}  // namespace

int main(int argc, char** argv) {
  Arguments args;
  std::string error;
  // argv[0], the program's own name, is skipped. The commands rely on this check against
  // kCommands: they read required options through Value, which would turn a missing one into empty
  // text without complaint.
  if (!publish::ParseArguments(std::vector<std::string>(argv + 1, argv + argc), kCommands, args,
                               error)) {
    return BadUsage(error);
  }
  // Has to come before the commands are told apart, or a request for help on a command would run
  // that command.
  if (args.help) return Help(args.command);
  if (args.command == "keygen") return Keygen(args);
  if (args.command == "public-key") return PublicKey(args);
  if (args.command == "release") return ReleaseCommand(args);
  if (args.command == "verify") return VerifyCommand(args);
  // Reached by elimination, without comparing the name, so it relies on ParseArguments letting
  // through no command that is absent from kCommands.
  return SignCommand(args);
}
