// The tool's command line: options with and without "=", and the refusals.
#include "tools/publish/command_line.h"

#include <gtest/gtest.h>

namespace {

// In order: the command, its options that take a value, its flags that take none, and the options
// that must be given. --feed is in two lists because it takes a value and is also required;
// --version may be left out.
const std::vector<publish::CommandSyntax> kSyntaxes = {
    {"release", {"--feed", "--version"}, {"--full"}, {"--feed"}}};

TEST(CommandLineTest, ValuesFollowTheOptionOrItsEqualsSign) {
  publish::Arguments args;
  std::string error;
  ASSERT_TRUE(publish::ParseArguments({"release", "--feed", "out", "--version=3", "--full"},
                                      kSyntaxes, args, error))
      << error;
  EXPECT_EQ(args.command, "release");
  EXPECT_EQ(args.values.at("--feed"), "out");
  EXPECT_EQ(args.values.at("--version"), "3");
  EXPECT_EQ(args.flags.count("--full"), 1u);
  EXPECT_FALSE(args.help);
}

TEST(CommandLineTest, MistakesAreNamed) {
  // Each case has one mistake. The unknown option comes with a good --feed, for example, so the
  // message cannot be about a missing one.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{}, "no command given"},
      {{"publish"}, "unknown command 'publish'"},
      {{"release", "--feed", "a", "--fast"}, "release: unknown option --fast"},
      {{"release", "--feed", "a", "extra"}, "release: unexpected argument 'extra'"},
      {{"release", "--feed"}, "release: --feed needs a value"},
      {{"release", "--feed=a", "--feed=b"}, "release: --feed is given twice"},
      {{"release", "--feed=a", "--full=yes"}, "release: --full takes no value"},
      {{"release", "--version", "3"}, "release: --feed is required"},
  };
  for (const auto& [args, message] : cases) {
    publish::Arguments parsed;
    std::string error;
    EXPECT_FALSE(publish::ParseArguments(args, kSyntaxes, parsed, error)) << message;
    EXPECT_EQ(error, message);
  }
}

TEST(CommandLineTest, HelpWinsOverEverythingElse) {
  publish::Arguments args;
  std::string error;
  // Neither the unknown --bogus nor the missing --feed is reported. Success therefore does not
  // promise that required values are there: look at help before reading them.
  ASSERT_TRUE(publish::ParseArguments({"release", "--bogus", "-h"}, kSyntaxes, args, error));
  EXPECT_TRUE(args.help);
  EXPECT_EQ(args.command, "release");
  // args still holds "release" from the call above, so the parser has to clear it.
  ASSERT_TRUE(publish::ParseArguments({"--help"}, kSyntaxes, args, error));
  EXPECT_EQ(args.command, "");
}

TEST(CommandLineTest, WholeNumbersOnly) {
  // The limits passed below are 1 and 2147483647, each tried with its neighbour outside. The last
  // number does not fit in a long long and must fail, not wrap round.
  const std::pair<std::string, bool> cases[] = {
      {"1", true}, {"2147483647", true}, {"0", false}, {"2147483648", false}, {"-1", false},
      {"+1", false}, {"1.0", false}, {"", false}, {" 1", false}, {"99999999999999999999", false}};
  for (const auto& [text, good] : cases) {
    long long value = 0;
    EXPECT_EQ(publish::ParseWhole(text, 1, 2147483647, value), good) << text;
  }
}

}  // namespace
