/*
 * Compares HashLittle with known results for several seeds and THashBobJenkins with the equivalent
 * chain of HashLittle calls.
 */
#include "platform/rtl/Hash.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kx {
namespace {

// The values lookup3's author publishes with the algorithm.
TEST(HashLittle, MatchesThePublishedValues) {
  const char* text = "Four score and seven years ago";
  EXPECT_EQ(HashLittle("", 0, 0), 0xdeadbeefu);
  EXPECT_EQ(HashLittle("", 0, 0xdeadbeefu), 0xbd5b7ddeu);
  EXPECT_EQ(HashLittle(text, 30, 0), 0x17770551u);
  EXPECT_EQ(HashLittle(text, 30, 1), 0xcd628161u);
}

TEST(HashLittle, DoesNotDependOnAlignment) {
  const char* text = "Four score and seven years ago";
  // 40 bytes leave room for the offset of 3 and the 30 characters, copied without the final zero.
  char buffer[40];
  std::memcpy(buffer + 3, text, 30);
  EXPECT_EQ(HashLittle(buffer + 3, 30, 0), 0x17770551u);
}

TEST(THashBobJenkins, EachUpdateSeedsWithTheHashSoFar) {
  THashBobJenkins hash;
  hash.Update("Four score", 10);
  hash.Update(" and seven years ago", 20);
  // The split matters: the first piece's hash seeds the second, so the joined text need not give
  // the same value.
  EXPECT_EQ(hash.HashValue(), HashLittle(" and seven years ago", 20, HashLittle("Four score", 10, 0)));
}

}  // namespace
}  // namespace kx
