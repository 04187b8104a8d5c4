/*
 * Variant arrays are created, locked, resized, copied and indexed here, and the results are read
 * back through the public helpers. Bounds go in as low and high pairs, one pair per dimension, and
 * both ends are inclusive. The tests run in steps: each Put, Lock or Redim changes the array that
 * later checks read, so their order matters.
 */
#include "platform/rtl/Variants.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace kx {
// Named rather than anonymous: unity builds merge this file with other tests.
namespace variant_arrays_test {

TEST(VariantArrays, ByteArraysHaveBoundsAndRawStorage) {
  Variant a = VarArrayCreate({0, 3}, varByte);
  EXPECT_EQ(VarType(a), varArray | varByte);
  EXPECT_EQ(VarArrayDimCount(a), 1);
  EXPECT_EQ(VarArrayLowBound(a, 1), 0);
  EXPECT_EQ(VarArrayHighBound(a, 1), 3);

  // The lock yields the address of the first element, so four bytes copied there become elements 0
  // to 3. Until the matching unlock, resizing or clearing the array throws.
  auto* bytes = static_cast<std::uint8_t*>(VarArrayLock(a));
  const std::uint8_t data[4] = {0x01, 0xAB, 0x00, 0xFF};
  std::memcpy(bytes, data, 4);
  // Locked storage stays where the caller writes it.
  EXPECT_THROW(VarArrayRedim(a, 10), EVariantArrayLockedError);
  EXPECT_THROW(VarClear(a), EVariantArrayLockedError);
  VarArrayUnlock(a);

  EXPECT_EQ(VarArrayGet(a, {1}).VType(), varByte);
  EXPECT_EQ(VarToInteger(VarArrayGet(a, {1})), 0xAB);
  // Put converts the value to the element type first: the text "7" is stored as byte 7, while 256
  // is above the byte maximum of 255 and raises an overflow.
  VarArrayPut(a, Variant(u"7"), {2});
  EXPECT_EQ(VarToInteger(VarArrayGet(a, {2})), 7);
  EXPECT_THROW(VarArrayPut(a, Variant(256), {2}), EVariantOverflowError);

  // Redim takes a new upper bound, not a size. Going from 3 to 5 keeps elements 0 to 3 and adds 4
  // and 5 as zeros; going down to 0 leaves one element.
  VarArrayRedim(a, 5);
  EXPECT_EQ(VarArrayHighBound(a, 1), 5);
  EXPECT_EQ(VarToInteger(VarArrayGet(a, {3})), 0xFF);
  EXPECT_EQ(VarToInteger(VarArrayGet(a, {5})), 0);
  VarArrayRedim(a, 0);
  EXPECT_EQ(VarToInteger(VarArrayGet(a, {0})), 0x01);

  // A copy is a new array.
  Variant copy = a;
  VarArrayPut(copy, Variant(9), {0});
  EXPECT_EQ(VarToInteger(VarArrayGet(a, {0})), 1);
  EXPECT_EQ(VarToInteger(VarArrayGet(copy, {0})), 9);

  // A high bound one below the low bound makes a valid array with no elements.
  const Variant empty = VarArrayCreate({0, -1}, varByte);
  EXPECT_TRUE(VarIsArray(empty));
  EXPECT_EQ(VarArrayHighBound(empty, 1), -1);
}

TEST(VariantArrays, ArrayBoundsAndMisuseRaiseThePlatformErrors) {
  // Two pairs give two dimensions, 1..2 and 5..7, so the array has 2 * 3 = 6 elements, and an
  // index list needs one number per dimension.
  Variant a = VarArrayCreate({1, 2, 5, 7}, varInteger);
  EXPECT_EQ(VarArrayDimCount(a), 2);
  EXPECT_EQ(VarArrayLowBound(a, 2), 5);
  EXPECT_EQ(VarArrayHighBound(a, 2), 7);
  VarArrayPut(a, Variant(12), {2, 7});
  EXPECT_EQ(VarToInteger(VarArrayGet(a, {2, 7})), 12);
  EXPECT_EQ(VarToInteger(VarArrayGet(a, {1, 7})), 0);
  // The last dimension grows without moving what is stored.
  VarArrayRedim(a, 8);
  EXPECT_EQ(VarToInteger(VarArrayGet(a, {2, 7})), 12);

  struct Misuse {
    const char* what;
    std::function<void()> run;
    const char* className;
    const char16_t* message;
  };
  const Variant notArray(5);
  // The lambdas capture by reference and run only in the loop below, after the array has grown to
  // 5..8 in its second dimension.
  const std::vector<Misuse> cases = {
      {"index above", [&] { (void)VarArrayGet(a, {3, 5}); }, "EVariantBadIndexError",
       u"Variant or safe array index out of bounds"},
      {"index below", [&] { (void)VarArrayGet(a, {1, 4}); }, "EVariantBadIndexError",
       u"Variant or safe array index out of bounds"},
      {"index count", [&] { (void)VarArrayGet(a, {1}); }, "EVariantBadIndexError",
       u"Variant or safe array index out of bounds"},
      {"dimension", [&] { (void)VarArrayHighBound(a, 3); }, "EVariantBadIndexError",
       u"Variant or safe array index out of bounds"},
      {"not an array", [&] { (void)VarArrayLowBound(notArray, 1); }, "EVariantInvalidArgError", u"Invalid argument"},
      {"get from non-array", [&] { (void)VarArrayGet(notArray, {0}); }, "EVariantInvalidArgError",
       u"Invalid argument"},
      {"odd bounds", [] { (void)VarArrayCreate({0}, varByte); }, "EVariantArrayCreateError",
       u"Error creating variant or safe array"},
      {"8-bit strings", [] { (void)VarArrayCreate({0, 1}, varString); }, "EVariantArrayCreateError",
       u"Error creating variant or safe array"},
      {"negative size", [] { (void)VarArrayCreate({0, -2}, varByte); }, "EVariantArrayCreateError",
       u"Error creating variant or safe array"},
      {"unlock unlocked", [&] { VarArrayUnlock(a); }, "EVariantArrayLockedError",
       u"Variant or safe array is locked"},
  };
  for (const Misuse& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.run();
      ADD_FAILURE() << "no exception";
    } catch (const EVariantError& e) {
      EXPECT_EQ(StringToUtf8(e.ClassName()), c.className);
      EXPECT_EQ(e.Message(), c.message);
    }
  }
  // Asking a plain value for its dimension count answers 0, whereas asking it for a bound raises
  // an error.
  EXPECT_EQ(VarArrayDimCount(notArray), 0);
}

TEST(VariantArrays, ArraysOfVariantsAndStrings) {
  const Variant a = VarArrayOf({Variant(1), Variant(u"a"), VarArrayOf({Variant(2.5)})});
  EXPECT_EQ(VarType(a), varArray | varVariant);
  EXPECT_EQ(VarArrayHighBound(a, 1), 2);
  EXPECT_EQ(VarArrayGet(a, {1}).VType(), varUString);
  const Variant inner = VarArrayGet(a, {2});
  EXPECT_EQ(VarToDouble(VarArrayGet(inner, {0})), 2.5);

  Variant s = VarArrayCreate({0, 1}, varOleStr);
  EXPECT_EQ(VarArrayGet(s, {0}).VType(), varOleStr);
  EXPECT_EQ(VarToStr(VarArrayGet(s, {0})), u"");
  VarArrayPut(s, Variant(12), {1});
  EXPECT_EQ(VarToStr(VarArrayGet(s, {1})), u"12");
  // Locking a string array exposes whole TVarData records, so a caller steps by record and not by
  // character pointer.
  auto* records = static_cast<TVarData*>(VarArrayLock(s));
  EXPECT_EQ(records[1].VType, varOleStr);
  VarArrayUnlock(s);

  // An empty list gives the bounds 0..-1.
  EXPECT_EQ(VarArrayHighBound(VarArrayOf(std::vector<Variant>{}), 1), -1);
}

}  // namespace variant_arrays_test
}  // namespace kx
