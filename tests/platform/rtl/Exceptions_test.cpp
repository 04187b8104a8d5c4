/*
 * Fixes what callers may rely on in the exception classes: the formatted message, the help
 * context, the class name and the bases that catch them. Clone and Raise are used together to
 * carry a caught exception out of its handler and throw it again later. Message constants are
 * compared word for word, and the Assert tests check how unit and line are added to the text.
 */
#include "platform/rtl/Exceptions.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

TEST(Exceptions, CarryMessageHelpContextAndClassName) {
  const EConvertError e(SInvalidInteger, {u"12a"}, 17);
  EXPECT_EQ(e.Message(), u"'12a' is not a valid integer value");
  EXPECT_EQ(e.HelpContext(), 17);
  EXPECT_EQ(e.ClassName(), u"EConvertError");
  EXPECT_STREQ(e.what(), "'12a' is not a valid integer value");
}

TEST(Exceptions, BracedArgumentsAreAlwaysFormatArguments) {
  // A single integer in braces is a format argument, never a help context.
  const EConvertError one(u"cast to %d", {5});
  EXPECT_EQ(one.Message(), u"cast to 5");
  EXPECT_EQ(one.HelpContext(), 0);
  // Without braces the number is the help context and no formatting takes place, so the %d stays
  // in the message.
  const EConvertError help(u"plain %d", 1750);
  EXPECT_EQ(help.Message(), u"plain %d");
  EXPECT_EQ(help.HelpContext(), 1750);
}

TEST(Exceptions, CloneAndRaiseKeepTheClass) {
  std::unique_ptr<Exception> kept;
  try {
    throw EReadError(SReadError);
  } catch (const Exception& e) {
    // The handler sees only an Exception reference, so Clone has to copy the actual class; a plain
    // copy would slice it to the base. The copy also outlives the handler.
    kept = e.Clone();
  }
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->ClassName(), u"EReadError");
  // Raise throws the stored class, so handlers for either base, EStreamError or EFilerError,
  // match. The kept object stays usable and is raised again below.
  EXPECT_THROW(kept->Raise(), EStreamError);
  try {
    kept->Raise();
  } catch (const EFilerError& e) {
    EXPECT_EQ(e.Message(), u"Stream read error");
  }
}

TEST(Exceptions, PlatformTextsFormatAsTheCallersExpect) {
  struct Case {
    std::u16string message;
    const char16_t* expected;
  };
  const Case cases[] = {
      {String(SArgumentOutOfRange), u"Argument out of range"},
      {Format(SListIndexError, {-1}), u"List index out of bounds (-1)"},
      {String(SDuplicateString), u"String list does not allow duplicates"},
      {String(SSortedListError), u"Operation not allowed on sorted list"},
      {String(SGenericDuplicateItem), u"Duplicates not allowed"},
      {String(SGenericItemNotFound), u"Item not found"},
      {String(SInvalidPropertyValue), u"Invalid property value"},
      {String(SInvalidCast), u"Invalid class typecast"},
      {Format(SInvalidDateTime, {u"x"}), u"'x' is not a valid date and time"},
      {Format(SInvalidDate, {u"x"}), u"'x' is not a valid date"},
      {String(SZeroDivide), u"Floating point division by zero"},
      {String(SOverflow), u"Floating point overflow"},
      {String(SInvalidOp), u"Invalid floating point operation"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.message, c.expected);
}

TEST(Exceptions, HierarchyMatchesThePlatform) {
  // EXPECT_THROW also accepts a type derived from the named one, so each line proves a base class,
  // not an exact type.
  EXPECT_THROW(throw EZeroDivide(SZeroDivide), EMathError);
  EXPECT_THROW(throw EArgumentOutOfRangeException(SArgumentOutOfRange), EArgumentException);
  EXPECT_THROW(throw EDivByZero(SDivByZero), EIntError);
  EXPECT_THROW(throw EAssertionFailed(SAssertionFailed), Exception);
}

TEST(Assert, RaisesRecoverableAssertionNamingUnitAndLine) {
  EXPECT_NO_THROW(Assert(true, u"kx/krl/iKRLStrings", 1545));
  try {
    Assert(false, u"kx/krl/iKRLStrings", 1545);
    ADD_FAILURE() << "no exception";
  } catch (const EAssertionFailed& e) {
    EXPECT_EQ(e.Message(), u"Assertion failure (kx/krl/iKRLStrings, line 1545)");
    EXPECT_EQ(e.ClassName(), u"EAssertionFailed");
  }
  try {
    // A given text replaces the words "Assertion failure"; the unit and line follow in parentheses
    // either way.
    Assert(false, u"No element exists", u"base/lib/Core/uXMLTree", 42);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"No element exists (base/lib/Core/uXMLTree, line 42)");
  }
  // A message that looks like a format is taken as text.
  try {
    AssertionFailure(u"100% %d", u"u", 1);
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"100% %d (u, line 1)");
  }
}

}  // namespace
}  // namespace kx
