/*
 * Wraps std::getenv so that a missing variable never reaches callers as a null pointer.
 */
#include "launcher/environment.h"

#include <cstdlib>

std::string EnvValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

bool EnvSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}
