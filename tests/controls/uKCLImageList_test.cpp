/*
 * Checks that an image list keeps three bytes of its stored data, at offsets 6 to 8, and puts them
 * back when it is written again. The tests compare its output with that of the platform's list,
 * then call the patching step directly on streams around the limit of 19 bytes.
 */
#include "controls/uKCLImageList.h"

#include <gtest/gtest.h>

#include "ControlsTestSupport.h"

namespace kx::test {
namespace {

using KCLImageListTest = ControlsTest;

TBytes Written(const TCustomImageList& AList) {
  TMemoryStream stream;
  AList.WriteData(stream);
  TBytes bytes(static_cast<std::size_t>(stream.Size()));
  // Writing leaves the position at the end, so it must go back to 0 before the read.
  stream.SetPosition(0);
  stream.ReadBuffer(bytes.data(), stream.Size());
  return bytes;
}

TEST_F(KCLImageListTest, TheBytesReadAtSixToEightAreWrittenBackOverThePlatformsOwn) {
  TImageList platform(nullptr, 16, 16);
  // A strip 32 pixels wide cut into images of 16 gives the two images counted below.
  TBitmap strip(32, 16);
  platform.Add(&strip, nullptr);
  TBytes stored = Written(platform);
  ASSERT_GE(stored.size(), 19u);
  stored[6] = 0xAB;
  stored[7] = 0xCD;
  stored[8] = 0xEF;

  TKCLImageList list(nullptr);
  TBytesStream in(stored);
  in.SetPosition(0);
  list.ReadData(in);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.VariablePiece(), (std::vector<std::uint8_t>{0xAB, 0xCD, 0xEF}));
  const TBytes again = Written(list);
  EXPECT_EQ(TBytes(again.begin() + 6, again.begin() + 9), (TBytes{0xAB, 0xCD, 0xEF}));
  // The rest is what the platform writes.
  TBytes platformAgain = Written(platform);
  // The platform list is written a second time because stored was changed above.
  EXPECT_EQ(TBytes(again.begin() + 9, again.end()), TBytes(platformAgain.begin() + 9, platformAgain.end()));

  // A list that never read stored data writes the platform's bytes.
  TKCLImageList fresh(nullptr, 16, 16);
  fresh.Add(&strip, nullptr);
  EXPECT_EQ(Written(fresh), platformAgain);
}

TEST_F(KCLImageListTest, OnlyStreamsOfNineteenBytesOrMoreKeepTheBytes) {
  const std::vector<std::uint8_t> piece{1, 2, 3};
  for (int size : {0, 9, 18, 19, 30}) {
    SCOPED_TRACE(size);
    TBytesStream stream(TBytes(static_cast<std::size_t>(size), 0x55));
    // Starting in the middle, for example at 15 of 30, shows that the call puts the position back.
    stream.SetPosition(size / 2);
    TKCLCustImageList::WriteVariablePiece(stream, piece);
    EXPECT_EQ(stream.Position(), size / 2);
    const bool kept = size >= 19;
    // The bound on size keeps the check inside the stream: at size 0 nothing is compared, at 9 all
    // three bytes must still be 0x55.
    for (int i = 6; i < 9 && i < size; ++i)
      EXPECT_EQ(stream.Bytes()[static_cast<std::size_t>(i)], kept ? piece[static_cast<std::size_t>(i - 6)] : 0x55);
  }

  // Reading a stream of 18 bytes keeps nothing (and the platform refuses the data).
  TKCLImageList list(nullptr);
  // The piece is filled first, so finding it empty afterwards proves that the failed read cleared
  // it.
  list.SetVariablePiece(piece);
  TBytesStream shortStream(TBytes(18, 0x55));
  EXPECT_THROW(list.ReadData(shortStream), EReadError);
  EXPECT_TRUE(list.VariablePiece().empty());
}

}  // namespace
}  // namespace kx::test
