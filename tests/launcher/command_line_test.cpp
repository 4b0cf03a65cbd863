/*
 * Runs ParseCommandLine over a table of argument lists and checks whether each is accepted and, if
 * so, the resulting CommandLine field by field. Expected results are built as the defaults plus
 * one change, so an option that also altered some other compared field would fail its case.
 */
#include "launcher/command_line.h"

#include <gtest/gtest.h>

namespace {

// For a refused command line, expected stays empty and is not looked at.
struct Case {
  const char* name;
  std::vector<std::string> args;
  bool ok;
  CommandLine expected;
};

// Takes a plain function pointer, so the lambdas in the table cannot capture anything.
CommandLine With(void (*change)(CommandLine&)) {
  CommandLine c;
  change(c);
  return c;
}

TEST(ParseCommandLine, ReadsEveryOptionAndRefusesOthers) {
  // Option names must match in exact case, while the values of open, hover, version and display
  // are lower-cased. A value option takes the next argument whatever it looks like, so "--capture
  // --start" names a file and starts nothing. Missing or bad values differ by option: --res and
  // --desktop then count as not given, --open becomes empty, but --size and --capture refuse the
  // whole line.
  const Case cases[] = {
      {"nothing", {}, true, {}},
      {"start", {"--start"}, true, With([](CommandLine& c) { c.start = true; })},
      {"dry run", {"--dry-run"}, true, With([](CommandLine& c) { c.dry_run = true; })},
      {"advanced", {"--advanced"}, true, With([](CommandLine& c) { c.advanced = true; })},
      {"update", {"--update"}, true, With([](CommandLine& c) { c.update = true; })},
      {"repair", {"--repair"}, true, With([](CommandLine& c) { c.repair = true; })},
      {"capture keeps case", {"--capture", "Out.PNG"}, true,
       With([](CommandLine& c) { c.capture = "Out.PNG"; })},
      {"script keeps case", {"--script", "Click Start"}, true,
       With([](CommandLine& c) { c.script = "Click Start"; })},
      {"open lower-cased", {"--open", "VERSION"}, true,
       With([](CommandLine& c) { c.open = "version"; })},
      {"hover lower-cased", {"--hover", "Quit"}, true,
       With([](CommandLine& c) { c.hover = "quit"; })},
      {"version lower-cased", {"--version", "Original"}, true,
       With([](CommandLine& c) { c.version = "original"; })},
      {"display lower-cased", {"--display", "FullScreen"}, true,
       With([](CommandLine& c) { c.display = "fullscreen"; })},
      {"size", {"--size", "800x600"}, true, With([](CommandLine& c) { c.size = {800, 600}; })},
      {"res", {"--res", "1280x720"}, true, With([](CommandLine& c) { c.res = {1280, 720}; })},
      {"desktop", {"--desktop", "2560x1440"}, true,
       With([](CommandLine& c) { c.desktop = {2560, 1440}; })},
      {"a value that looks like an option is consumed", {"--capture", "--start"}, true,
       With([](CommandLine& c) { c.capture = "--start"; })},
      {"later value wins", {"--version", "original", "--version", "emberwake"}, true,
       With([](CommandLine& c) { c.version = "emberwake"; })},
      {"bad res is only not given", {"--res", "100x100"}, true, {}},
      {"bad desktop is only not given", {"--desktop", "wide"}, true, {}},
      {"res as last argument", {"--dry-run", "--res"}, true,
       With([](CommandLine& c) { c.dry_run = true; })},
      {"value option as last argument is empty", {"--open"}, true, {}},
      {"bad size", {"--size", "100x100"}, false, {}},
      {"size as last argument", {"--size"}, false, {}},
      {"empty capture file name", {"--capture", ""}, false, {}},
      {"capture as last argument", {"--start", "--capture"}, false, {}},
      {"unknown option", {"--fullscreen"}, false, {}},
      {"stray value", {"--start", "now"}, false, {}},
      {"option in capitals", {"--Start"}, false, {}},
      {"option in upper case", {"--DRY-RUN"}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandLine got;
    EXPECT_EQ(ParseCommandLine(c.args, got), c.ok);
    // After a refusal the contents of got are left unspecified, so only the return value counts.
    if (!c.ok) continue;
    EXPECT_EQ(got.capture, c.expected.capture);
    EXPECT_EQ(got.open, c.expected.open);
    EXPECT_EQ(got.hover, c.expected.hover);
    EXPECT_EQ(got.version, c.expected.version);
    EXPECT_EQ(got.display, c.expected.display);
    EXPECT_EQ(got.script, c.expected.script);
    EXPECT_EQ(got.size, c.expected.size);
    EXPECT_EQ(got.desktop, c.expected.desktop);
    EXPECT_EQ(got.res, c.expected.res);
    EXPECT_EQ(got.start, c.expected.start);
    EXPECT_EQ(got.dry_run, c.expected.dry_run);
    EXPECT_EQ(got.advanced, c.expected.advanced);
    EXPECT_EQ(got.update, c.expected.update);
    // A new CommandLine field needs its own comparison in this list, or the table will not notice
    // a wrong value in it.
    EXPECT_EQ(got.repair, c.expected.repair);
  }
}

}  // namespace
