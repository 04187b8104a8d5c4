/*
 * Checks over nine digest algorithms that hashing a message in pieces gives the same bytes as
 * hashing it in one call, and that one digest object can be used again after Reset or Final.
 */
#include "platform/crypto/Digest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace kx {
namespace {

constexpr TDigestAlgorithm kAll[] = {
    TDigestAlgorithm::SHA1,     TDigestAlgorithm::SHA256,   TDigestAlgorithm::SHA384,
    TDigestAlgorithm::SHA512,   TDigestAlgorithm::MD5,      TDigestAlgorithm::SHA3_224,
    TDigestAlgorithm::SHA3_256, TDigestAlgorithm::SHA3_384, TDigestAlgorithm::SHA3_512};

TEST(Digest, FeedingInPiecesEqualsOneBufferAndFinalStartsAFreshMessage) {
  // Longer than every block size, so the pieces straddle block boundaries.
  std::string message;
  for (int i = 0; i < 500; ++i) message.push_back(static_cast<char>('a' + i % 26));
  for (TDigestAlgorithm algorithm : kAll) {
    SCOPED_TRACE(static_cast<int>(algorithm));
    const TBytes whole = TDigest::Of(algorithm, message.data(), message.size());
    TDigest digest(algorithm);
    EXPECT_EQ(static_cast<std::size_t>(digest.Size()), whole.size());
    // These seven bytes must leave no trace after Reset, or the first comparison below fails.
    digest.Update("ignored", 7);
    digest.Reset();
    // 500 bytes in steps of 37 give 13 full pieces and a last one of 19, hence the clamped length.
    for (std::size_t at = 0; at < message.size(); at += 37)
      digest.Update(message.data() + at, std::min<std::size_t>(37, message.size() - at));
    EXPECT_EQ(digest.Final(), whole);
    // No Reset comes first here, so Final itself has to clear the state.
    digest.Update(message.data(), message.size());
    EXPECT_EQ(digest.Final(), whole);
  }
}

}  // namespace
}  // namespace kx
