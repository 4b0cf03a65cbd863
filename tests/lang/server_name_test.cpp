/*
 * Checks which half of a two-language server name is shown: the text after the first " | " for
 * "pt-BR", the text before it for other codes, and the whole name when there is no separator.
 */
#include "lang/server_name.h"

#include <gtest/gtest.h>

namespace {

// An opening tag belongs to both halves, so "[EU] " is put before "Cinzas"; without the space
// after "]" it is dropped with the first half.
TEST(PickServerPart, PortugueseFormAfterTheSeparator) {
  const struct {
    const char* name;
    const char* code;
    const char* shown;
  } cases[] = {
      {"[EU] Ashfall | Cinzas", "pt-BR", "[EU] Cinzas"},
      {"[EU] Ashfall | Cinzas", "ko", "[EU] Ashfall"},
      {"[EU] Ashfall | Cinzas", "pt", "[EU] Ashfall"},  // exactly "pt-BR" only
      {"Ashfall | Cinzas", "pt-BR", "Cinzas"},
      {"Ashfall", "pt-BR", "Ashfall"},
      {"Ashfall", "en", "Ashfall"},
      {"[EU]Ashfall | Cinzas", "pt-BR", "Cinzas"},             // no "] " before the separator
      {"Ashfall [x] | Cinzas", "pt-BR", "Cinzas"},             // the tag must open the name
      {"Ashfall | Cinzas [EU] ", "pt-BR", "Cinzas [EU] "},
      {"[a] b | c | d", "pt-BR", "[a] c | d"},                 // the first separator counts
      {"[a] b | c | d", "en", "[a] b"},
      {" | ", "pt-BR", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Lang::PickServerPart(c.name, c.code), c.shown)
        << "name: \"" << c.name << "\", code: " << c.code;
  }
}

}  // namespace
