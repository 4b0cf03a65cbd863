#include "lang/logger.h"

#include <utility>

namespace Lang {
namespace {

// Allocated once and kept: a worker thread may still log while static destructors run.
Logger& Slot() {
  static Logger* slot = new Logger();
  return *slot;
}

}  // namespace

void SetLogger(Logger logger) { Slot() = std::move(logger); }

void Log(const std::string& line) {
  if (const Logger& logger = Slot()) logger(line);
}

}  // namespace Lang
