#include "launcher/signin/secret.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Wipe must reach bytes beyond the current length: text left from before a shrink.
TEST(Wipe, ZeroesTheWholeCapacityAndEmptiesTheText) {
  std::string key(100, 'k');
  key.resize(10);
  const char* data = key.data();
  const size_t capacity = key.capacity();
  signin::Wipe(key);
  EXPECT_EQ(key, "");
  EXPECT_EQ(key.capacity(), capacity);
  ASSERT_EQ(key.data(), data) << "the buffer was not replaced";
  for (size_t i = 0; i < capacity; ++i) ASSERT_EQ(data[i], '\0') << "byte " << i;
}

TEST(Wipe, ZeroesAShortTextInPlace) {
  std::string key = "short-key";
  const char* data = key.data();
  signin::Wipe(key);
  EXPECT_EQ(key, "");
  for (size_t i = 0; i < 9; ++i) ASSERT_EQ(data[i], '\0') << "byte " << i;
}

}  // namespace
