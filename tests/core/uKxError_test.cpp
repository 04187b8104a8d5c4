/*
 * Checks how error objects are built, converted from a caught exception and raised again. An
 * exception goes into one of three conversions, and the tests read back the code, message,
 * severity and original text, along with the source object the new error keeps. One test converts
 * an already converted error twice more, because the first foreign text has to survive the whole
 * chain. The typed tests reach the class under test through TypeParam, while the plain tests at
 * the end pin class names and message texts as literals.
 */
#include "core/uKxError.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/KxComObjects.h"

namespace kx {
namespace {

// Every KxError test runs for KxError and for KxHiddenError, which must behave the same.
template <typename E>
class KxErrorTest : public ::testing::Test {};
using KxErrorClasses = ::testing::Types<KxError, KxHiddenError>;
// TypeParam is one class of this list per run. The tests call static functions through it, such as
// TypeParam::Convert, so an inherited function that returned a plain KxError would fail the class
// name and catch checks.
TYPED_TEST_SUITE(KxErrorTest, KxErrorClasses);

TYPED_TEST(KxErrorTest, CreateSetsCodeHelpContextAndClearsTheRest) {
  // Severity does not decide IsFatal: esFatal with code 1750 still gives false. The help context
  // has no argument of its own here and takes the value of the code.
  const TypeParam e(1750, u"M", esFatal);
  const KxError& k = e;  // a hidden error is a KxError
  EXPECT_EQ(k.ErrorCode(), 1750);
  EXPECT_EQ(k.HelpContext(), 1750);
  EXPECT_EQ(k.Message(), u"M");
  EXPECT_EQ(k.Severity(), esFatal);
  EXPECT_FALSE(k.Known());
  EXPECT_EQ(k.ExtendedText(), u"");
  EXPECT_EQ(k.OriginalMessage(), u"");
  EXPECT_FALSE(k.IsFatal());
  EXPECT_EQ(k.SourceException(), nullptr);
}

TYPED_TEST(KxErrorTest, MessageOnlyFormIsInformationalWithCodeZero) {
  const TypeParam e(u"Fixed text");
  EXPECT_EQ(e.ErrorCode(), 0);
  EXPECT_EQ(e.HelpContext(), 0);
  EXPECT_EQ(e.Severity(), esInformational);
  EXPECT_FALSE(e.Known());
  EXPECT_EQ(e.Message(), u"Fixed text");
}

// IsFatal depends on the code alone. Code 12 is fatal even when informational, and 11 is not even
// with esFatal. The neighbours and the negative values rule out a range check or a comparison that
// ignores the sign.
TYPED_TEST(KxErrorTest, IsFatalOnlyForCodes12And21) {
  for (int code : {12, 21}) EXPECT_TRUE(TypeParam(code, u"", esInformational).IsFatal()) << code;
  for (int code : {11, 13, 20, 22, 0, -12, -21}) EXPECT_FALSE(TypeParam(code, u"", esFatal).IsFatal()) << code;
}

TYPED_TEST(KxErrorTest, CreateFmtFormatsOrKeepsTheTextUnformatted) {
  EXPECT_EQ(TypeParam::CreateFmt(5, u"%s/%d", esSerious, {u"a", 7}).Message(), u"a/7");
  // A template that does not fit its arguments must not throw from CreateFmt, as that would
  // replace the error being reported. Here %d meets a text, and below two %s meet one argument;
  // both times the raw template becomes the message, with code and severity kept.
  const auto bad = TypeParam::CreateFmt(5, u"%d", esSerious, {u"text"});
  EXPECT_EQ(bad.Message(), u"%d");
  EXPECT_EQ(bad.ErrorCode(), 5);
  EXPECT_EQ(bad.Severity(), esSerious);
  EXPECT_EQ(TypeParam::CreateFmt(5, u"%s %s", esSerious, {u"one"}).Message(), u"%s %s");
}

TYPED_TEST(KxErrorTest, ConvertOfAKxErrorKeepsCodeMessageAndSeverity) {
  // The source is itself one of these errors, so Convert takes code, message and severity from it
  // and adds no prefix, unlike the foreign exceptions in ConvertOfOtherExceptions.
  const TypeParam first(1301, u"Chyba v priradení parametra", esSerious);
  const auto e = TypeParam::Convert(first);
  EXPECT_EQ(e.ErrorCode(), 1301);
  EXPECT_EQ(e.HelpContext(), 1301);
  EXPECT_EQ(e.Message(), u"Chyba v priradení parametra");
  EXPECT_EQ(e.Severity(), esSerious);
  EXPECT_EQ(e.OriginalMessage(), u"");  // the source was itself not converted
  ASSERT_NE(e.SourceException(), nullptr);
  EXPECT_NE(e.SourceException(), &first);  // a copy of its own
  EXPECT_EQ(e.SourceException()->Message(), u"Chyba v priradení parametra");
  EXPECT_EQ(e.ClassName(), TypeParam(u"").ClassName());
}

TYPED_TEST(KxErrorTest, ConvertKeepsTheFirstOriginalMessageKnownAndExtendedText) {
  const EConvertError foreign(u"'x' is not a valid integer value");
  // The chain runs from the foreign error to code 77, then through Convert to 77 again, then to
  // code 78. OriginalMessage stays the foreign text at each step and does not become the message
  // of the step before.
  auto wrapped = TypeParam::ConvertTo(foreign, 77, u"Zlé číslo", esSerious);
  EXPECT_EQ(wrapped.OriginalMessage(), u"'x' is not a valid integer value");
  EXPECT_EQ(wrapped.ErrorCode(), 77);
  EXPECT_EQ(wrapped.Message(), u"Zlé číslo");
  EXPECT_FALSE(wrapped.Known());
  wrapped.SetKnown(true);
  wrapped.SetExtendedText(u"OID 42");

  const auto again = TypeParam::Convert(wrapped);
  EXPECT_EQ(again.OriginalMessage(), u"'x' is not a valid integer value");
  EXPECT_TRUE(again.Known());
  EXPECT_EQ(again.ExtendedText(), u"OID 42");
  EXPECT_EQ(again.ErrorCode(), 77);

  // New code, text and severity replace those of the source, but the known flag and the original
  // message still come from it.
  const auto formatted = TypeParam::ConvertToFmt(again, 78, u"Riadok %d", esFatal, {3});
  EXPECT_EQ(formatted.Message(), u"Riadok 3");
  EXPECT_EQ(formatted.OriginalMessage(), u"'x' is not a valid integer value");
  EXPECT_TRUE(formatted.Known());
  EXPECT_EQ(TypeParam::ConvertToFmt(foreign, 78, u"%d", esFatal, {u"x"}).Message(), u"%d");
}

TYPED_TEST(KxErrorTest, TheSourceOfAConvertedAndRaisedErrorOutlivesTheHandlerThatCaughtIt) {
  using Conversion = std::function<TypeParam(const Exception&)>;
  // Each entry binds its own extra arguments, so all three conversions share one signature and go
  // through the same nested handlers.
  const Conversion conversions[] = {
      [](const Exception& E) { return TypeParam::Convert(E); },
      [](const Exception& E) { return TypeParam::ConvertTo(E, 77, u"Zlé číslo", esSerious); },
      [](const Exception& E) { return TypeParam::ConvertToFmt(E, 78, u"Riadok %d", esFatal, {3}); },
  };
  for (const Conversion& convert : conversions) {
    try {
      try {
        throw EConvertError(u"'x' is not a valid integer value");
      } catch (const Exception& E) {
        // Throwing here leaves the inner handler, which ends the life of the caught EConvertError.
        // A result that only pointed at E would dangle in the outer handler, so the conversion has
        // to own a copy with the same class and message.
        throw convert(E);
      }
    } catch (const TypeParam& e) {
      ASSERT_NE(e.SourceException(), nullptr);
      EXPECT_EQ(e.SourceException()->ClassName(), u"EConvertError");
      EXPECT_EQ(e.SourceException()->Message(), u"'x' is not a valid integer value");
      const TypeParam copy = e;
      // Copying the error shares the source object and does not clone it, hence the equal
      // pointers.
      EXPECT_EQ(copy.SourceException(), e.SourceException());
    }
  }
}

TYPED_TEST(KxErrorTest, ConvertOfOtherExceptions) {
  struct Case {
    // Held through the base class so that one table can mix exception classes without slicing; the
    // generic text contains the name of the real class.
    std::unique_ptr<Exception> source;
    int code;
    const char16_t* message;
  };
  // An OLE error without a code of its own becomes 10 with a prefix, while one with 1234 or 55
  // keeps that number and its plain text. The E_NOTIMPL result is not used as a code. Other
  // classes become 0 with the class name in front, even when built with a number such as 9. The
  // percent sign in "100% done" comes through unchanged.
  Case cases[] = {
      {std::make_unique<EOleError>(u"Bad"), 10, u"Chyba OLE Bad"},
      {std::make_unique<EOleError>(u"Bad", 1234), 1234, u"Bad"},
      {std::make_unique<EOleSysError>(u"Sys", E_NOTIMPL), 10, u"Chyba OLE Sys"},
      {std::make_unique<EOleRegistrationError>(u"Reg", E_NOTIMPL, 55), 55, u"Reg"},
      {std::make_unique<EConvertError>(u"'a' is not a valid integer value"), 0,
       u"Nastala chyba (EConvertError): 'a' is not a valid integer value"},
      {std::make_unique<Exception>(u"100% done", 9), 0, u"Nastala chyba (Exception): 100% done"},
  };
  for (const auto& c : cases) {
    const auto e = TypeParam::Convert(*c.source);
    EXPECT_EQ(e.ErrorCode(), c.code) << StringToUtf8(c.message);
    EXPECT_EQ(e.HelpContext(), c.code);
    EXPECT_EQ(e.Message(), c.message);
    EXPECT_EQ(e.Severity(), esFatal);
    EXPECT_EQ(e.OriginalMessage(), c.source->Message());
    EXPECT_FALSE(e.Known());
  }
}

TYPED_TEST(KxErrorTest, RaisesAsItsOwnClass) {
  const TypeParam e(9, SKxFunctionNotSupported, esFatal);
  const std::unique_ptr<Exception> kept = e.Clone();
  // The clone is held as a plain Exception, so a throw of the dereferenced pointer would slice it.
  // Raise has to throw the real class, which handlers for KxError must catch too.
  EXPECT_THROW(kept->Raise(), TypeParam);
  EXPECT_THROW(kept->Raise(), KxError);
  EXPECT_EQ(kept->ClassName(), e.ClassName());
}

TEST(KxError, ClassNames) {
  EXPECT_EQ(KxError(u"").ClassName(), u"KxError");
  EXPECT_EQ(KxHiddenError(u"").ClassName(), u"KxHiddenError");
}

TEST(KxError, RaiseSiteTexts) {
  struct Case {
    int code;
    // An owned String, because some of the messages are formatted while the table is being built.
    String message;
    const char16_t* expected;
  };
  // The range cases use 3000000000 and its negative, which lie outside the 32-bit limits of
  // 2147483647 and -2147483648, so the arguments have to be 64-bit literals.
  const Case cases[] = {
      {KxErrFunctionNotSupported, String(SKxFunctionNotSupported), u"Funkcia nie je podporovaná"},
      {KxErrUnsupportedParamDataType, String(SKxUnsupportedParamDataType), u"Nepodporovaný typ dát parametra"},
      {KxErrParamAssign, String(SKxParamAssign), u"Chyba v priradení parametra"},
      {KxErrPersistentClassNotRegistered, String(SKxPersistentClassNotRegistered),
       u"Perzistentná trieda nie je registrovaná"},
      {KxErrWrongDataStream, Format(SKxWrongDataStream, {u"TKxParameters", u"TKxStringParameter"}),
       u"Nesprávny dátový stream. Očakávaná trieda: TKxParameters, načítaná trieda: TKxStringParameter"},
      {KxErrPersistentAssignNotImplemented, String(SKxPersistentAssignNotImplemented),
       u"Priradenie perzistentného objektu nie je implementované"},
      {KxErrIntegerRange, Format(SKxInt64TooLargeForInteger, {u"TKxIntegerParameter.SetAsInt64", u"Pocet", 3000000000LL}),
       u"Metóda TKxIntegerParameter.SetAsInt64:\r\nDo parametra \"Pocet\" nie je možné zapísať hodnotu typu \"Int64\", "
       u"ktorá obsahuje väčšiu hodnotu, ako sa vojde do typu Integer (3000000000)."},
      {KxErrIntegerRange, Format(SKxInt64NotReadableAsInteger, {u"TKxInt64Parameter.GetAsInteger", u"Suma", -3000000000LL}),
       u"Metóda TKxInt64Parameter.GetAsInteger:\r\nDáta v parametri \"Suma\" nie je možné čítať ako typ \"Integer\", "
       u"dáta sú typu \"Int64\" a obsahujú väčšiu hodnotu, ako sa vojde do typu Integer (-3000000000)."},
  };
  // Literal numbers in the order of the cases above, so that a changed constant fails here. The
  // two range cases share 12200. A new case needs its number at the same position, because the
  // index advances once per case.
  const int codes[] = {9, 1300, 1301, 1750, 1751, 1752, 12200, 12200};
  int i = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(c.code, codes[i++]);
    const KxError e(c.code, c.message, esFatal);
    EXPECT_EQ(e.Message(), c.expected);
    EXPECT_EQ(e.HelpContext(), c.code);
  }
}

}  // namespace
}  // namespace kx
