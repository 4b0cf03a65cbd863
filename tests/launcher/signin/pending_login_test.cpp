/*
 * Pins down the read-once rule of two hand-overs, a pending request and a web-key flag. Setting
 * fills one, and taking returns what is there and empties it, so a second take finds nothing until
 * the next set.
 */
#include "launcher/signin/pending_login.h"

#include <gtest/gtest.h>

namespace {

using WebLogin::Request;

// The slot and the flag are process-wide: each test leaves them empty.
class PendingLoginTest : public ::testing::Test {
 protected:
  // Taking is what empties both, so the results are ignored: finding nothing there is fine too.
  void TearDown() override {
    Request drop;
    WebLogin::TakePending(drop);
    WebLogin::TakeNextLoginIsWebKey();
  }
};

TEST_F(PendingLoginTest, TakeHandsTheRequestOverOnce) {
  EXPECT_FALSE(WebLogin::HasPending());
  WebLogin::SetPending({"wolf", "abcdEFGH0123456789_-", 1700000000});
  EXPECT_TRUE(WebLogin::HasPending());

  Request out;
  ASSERT_TRUE(WebLogin::TakePending(out));
  EXPECT_EQ(out.account, "wolf");
  EXPECT_EQ(out.key, "abcdEFGH0123456789_-");
  EXPECT_EQ(out.key_time, 1700000000);
  EXPECT_FALSE(WebLogin::HasPending());

  // Starts with values of its own, so the checks show that a failed take writes to no field.
  Request second{"untouched", "k", 3};
  EXPECT_FALSE(WebLogin::TakePending(second));
  EXPECT_EQ(second.account, "untouched");
  EXPECT_EQ(second.key, "k");
  EXPECT_EQ(second.key_time, 3);
}

TEST_F(PendingLoginTest, ANewRequestReplacesThePendingOne) {
  WebLogin::SetPending({"first", "key-one", 1});
  WebLogin::SetPending({"second", "key-two", 0});
  Request out{"old", "old-key", 77};
  ASSERT_TRUE(WebLogin::TakePending(out));
  EXPECT_EQ(out.account, "second");
  EXPECT_EQ(out.key, "key-two");
  EXPECT_EQ(out.key_time, 0) << "the pending key time is copied even when it is 0";
}

TEST_F(PendingLoginTest, WebKeyFlagIsReadOnce) {
  EXPECT_FALSE(WebLogin::TakeNextLoginIsWebKey());
  WebLogin::MarkNextLoginAsWebKey();
  // Marking twice still yields a single true: this is a flag, not a count.
  WebLogin::MarkNextLoginAsWebKey();
  EXPECT_TRUE(WebLogin::TakeNextLoginIsWebKey());
  EXPECT_FALSE(WebLogin::TakeNextLoginIsWebKey());
}

}  // namespace
