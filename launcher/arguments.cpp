/*
 * Copies argv into one function-local vector, built on first use, that both functions share.
 */
#include "launcher/arguments.h"

namespace {

std::vector<std::string>& Kept() {
  static std::vector<std::string> arguments;
  return arguments;
}

}  // namespace

void KeepArguments(int argc, char** argv) {
  Kept().assign(argv, argv + argc);
}

const std::vector<std::string>& KeptArguments() { return Kept(); }
