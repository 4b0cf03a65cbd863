// The tool's command line: "umbravel-publish COMMAND [--option VALUE | --option=VALUE | --flag]".
// Each command declares the options it takes; anything else is refused with a message that names
// the command and the option. Pure functions, called by main.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace publish {

struct CommandSyntax {
  std::string name;
  std::vector<std::string> values;    // options that take a value ("--feed")
  std::vector<std::string> flags;     // options without one ("--full")
  std::vector<std::string> required;  // value options that must be given
};

struct Arguments {
  std::string command;
  std::map<std::string, std::string> values;
  std::set<std::string> flags;
  bool help = false;  // --help or -h anywhere: the caller prints usage and ignores the rest
};

// Reads `args` (without the program name). False with a message for the user.
bool ParseArguments(const std::vector<std::string>& args, const std::vector<CommandSyntax>& syntaxes,
                    Arguments& out, std::string& error);

// A whole decimal number from `low` to `high`, nothing else; false otherwise.
bool ParseWhole(const std::string& text, long long low, long long high, long long& value);

}  // namespace publish
