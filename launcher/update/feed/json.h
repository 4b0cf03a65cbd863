// update::Json: the value type and strict reader with which the update engine reads the update
// list (latest.json). There is no writer. Called by ParseManifest on the updater worker; a value
// is plain data owned by one thread at a time. The reader's messages reach the player inside
// "the update list is damaged (...)", so their wording and byte positions are fixed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace update {

struct Json {
  enum Kind : uint8_t {
    kNull = 0, kBoolean = 1, kNumber = 2, kString = 3, kArray = 4, kObject = 5
  };

  // Only the field of the value's kind is meaningful; the others stay empty or zero.
  Kind kind = kNull;
  bool boolean = false;
  double number = 0;
  std::string string;                                 // UTF-8 as decoded; may hold zero bytes
  std::vector<Json> items;                            // an array's elements
  std::vector<std::pair<std::string, Json>> members;  // document order, duplicates kept

  // Defined where Json is complete: a std::pair holding the type being defined cannot be
  // destroyed inside the class with every standard library (clang refuses it).
  Json();
  ~Json();
  Json(const Json&);
  Json(Json&&) noexcept;
  Json& operator=(const Json&);
  Json& operator=(Json&&) noexcept;

  // Reads one JSON value followed only by white space. On failure `error` holds one message,
  // "<what> at byte <n>" (or "text after the JSON value"), and `out` is unspecified. Nesting
  // deeper than 64 levels is refused, which bounds the recursion for hostile texts.
  static bool Parse(std::string_view text, Json& out, std::string& error);

  // The first member named `key` (bytes compared exactly), or null when there is none or this
  // is not an object. Valid while this value lives.
  const Json* Get(std::string_view key) const;

  // The first member's value when it is a string (Str) or a number (Num); the fallback when
  // there is no such member or it holds another kind. Later duplicates are never looked at.
  std::string Str(std::string_view key, const std::string& fallback) const;
  double Num(std::string_view key, double fallback) const;
};

}  // namespace update
