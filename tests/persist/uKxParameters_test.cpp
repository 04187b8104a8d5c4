/*
 * Follows typed parameters, and sets of them, from creation and conversion through lookup,
 * comparison and text output to binary storage. Parameters mostly come from Make or SetOf and are
 * used through the base class, so a test sees the conversions of the class the factory chose.
 * Expected results are exact values, texts, bytes or error codes, which makes the tables a record
 * of the storage format and of the rules between types. The storage tests build on the earlier
 * ones: they load what was saved, compare the trees and save again. Members are handed to Add as
 * raw pointers that the tests do not delete afterwards.
 */
#include "persist/uKxParameters.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <set>

#include "core/KxInterfacedObjects.h"
#include "core/iKRLProperties.h"
#include "core/iKRLStreams.h"
#include "core/uKRLScripting.h"
#include "core/uKxError.h"
#include "fakes/ExceptionText.h"
#include "fakes/FakePersistent.h"
#include "fakes/ScopedEnvironment.h"
#include "platform/rtl/Hash.h"

namespace kx {
namespace {

using ParamPtr = std::unique_ptr<TKxParameter>;

// The factory returns a raw pointer and the smart pointer takes charge of it. To put such a
// parameter into a set it must be released first, as ValueLayoutByClass does, or it would be
// deleted twice.
ParamPtr Make(TKxDataType AType, StringView AName = u"P") {
  return ParamPtr(TKxParameter::CreateFromDataType(AType, AName));
}

// Checks code, text and severity together. Just KxError is caught: another exception type leaves
// the helper and fails the test at the framework level, and an action that raises nothing is
// reported by the explicit failure.
template <typename F>
void ExpectKxError(F AAction, std::int32_t ACode, StringView AMessage) {
  try {
    AAction();
    ADD_FAILURE() << "no error raised";
  } catch (const KxError& E) {
    EXPECT_EQ(E.ErrorCode(), ACode);
    EXPECT_EQ(E.Message(), String(AMessage));
    EXPECT_EQ(E.Severity(), esFatal);
  }
}

class ParametersTest : public PersistentFixture {};

// ---------------------------------------------------------------------------------------------
// Data types, the factory and the class ids

TEST_F(ParametersTest, FactoryCreatesTheClassOfEachDataType) {
  struct Case {
    TKxDataType type;
    StringView className;
    // The type the new instance reports. It differs from the requested one for dtBlob, which has
    // no class of its own and comes back as a dtVarBytes parameter.
    TKxDataType reported;
  };
  const Case cases[] = {
      {dtString, u"TKxStringParameter", dtString},
      {dtSmallint, u"TKxSmallIntParameter", dtSmallint},
      {dtInteger, u"TKxIntegerParameter", dtInteger},
      {dtWord, u"TKxWordParameter", dtWord},
      {dtBoolean, u"TKxBooleanParameter", dtBoolean},
      {dtFloat, u"TKxFloatParameter", dtFloat},
      {dtCurrency, u"TKxCurrencyParameter", dtCurrency},
      {dtDate, u"TKxDateParameter", dtDate},
      {dtTime, u"TKxTimeParameter", dtTime},
      {dtDateTime, u"TKxDateTimeParameter", dtDateTime},
      {dtBytes, u"TKxBytesParameter", dtBytes},
      {dtVarBytes, u"TKxVarBytesParameter", dtVarBytes},
      {dtBlob, u"TKxVarBytesParameter", dtVarBytes},
      {dtMemo, u"TKxMemoParameter", dtMemo},
      {dtGraphic, u"TKxGraphicParameter", dtGraphic},
      {dtFmtMemo, u"TKxFmtMemoParameter", dtFmtMemo},
      {dtTypedBinary, u"TKxTypedBinaryParameter", dtTypedBinary},
      {dtCursor, u"TKxCursorParameter", dtCursor},
      {dtGuid, u"TKxGuidParameter", dtGuid},
      {dtList, u"TKxParameters", dtList},
      {dtObject, u"TKxObjectParameter", dtObject},
      {dtInterface, u"TKxInterfaceParameter", dtInterface},
      {dtInt64, u"TKxInt64Parameter", dtInt64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.type));
    auto p = Make(c.type, u"Name");
    EXPECT_EQ(p->ClassName(), String(c.className));
    EXPECT_EQ(p->DataType(), c.reported);
    EXPECT_EQ(p->Name(), u"Name");
    EXPECT_EQ(p->Kind(), pkUnknown);
  }
}

TEST_F(ParametersTest, FactoryRefusesTypesWithoutAClass) {
  // The casts produce type values for which the factory has no class. It must raise 1300 for them
  // and not hand back a null pointer, which Make would pass on unnoticed.
  for (const int type : {0, 8, 14, 26, 255}) {
    SCOPED_TRACE(type);
    ExpectKxError([&] { Make(static_cast<TKxDataType>(type)); }, 1300, u"Nepodporovaný typ dát parametra");
  }
}

TEST_F(ParametersTest, ClassIdsAreRegisteredAtStartUp) {
  const std::pair<std::int32_t, StringView> ids[] = {
      {1, u"TKxParameters"},         {2, u"TKxStringParameter"},    {3, u"TKxBooleanParameter"},
      {4, u"TKxIntegerParameter"},   {5, u"TKxFloatParameter"},     {6, u"TKxCurrencyParameter"},
      {7, u"TKxDateTimeParameter"},  {26, u"TKxGuidParameter"},     {27, u"TKxRawParameter"},
      {28, u"TKxBytesParameter"},    {29, u"TKxVarBytesParameter"}, {30, u"TKxMemoParameter"},
      {31, u"TKxFmtMemoParameter"},  {32, u"TKxGraphicParameter"},  {33, u"TKxTypedBinaryParameter"},
      {34, u"TKxCursorParameter"},   {66, u"TKxWordParameter"},     {67, u"TKxSmallIntParameter"},
      {68, u"TKxDateParameter"},     {69, u"TKxTimeParameter"},     {61469, u"TKxParameter"},
      {61470, u"TKxInt64Parameter"},
  };
  // The mapping is checked both ways, from id to class and back to the same id. These ids are
  // written into streams in front of each member, so changing one makes stored data load as
  // another class or not at all.
  for (const auto& [id, name] : ids) {
    EXPECT_EQ(FindPersistentClass(id).Name, name);
    EXPECT_EQ(GetPersistentClassId(FindPersistentClass(id)), id);
  }
  // Object parameters can be created but have no id, so asking for one raises an error. Saving
  // them is refused further down as well.
  ExpectKxError([] { GetPersistentClassId(TKxObjectParameter::StaticClass()); }, 1750,
                u"Perzistentná trieda nie je registrovaná");
  // A raw parameter reports the same data type as a set. Code that must tell the two apart has to
  // look at the class, which ACellOfAnotherClassStartsANewRun depends on.
  TKxRawParameter raw;
  EXPECT_EQ(raw.DataType(), dtList);
}

TEST_F(ParametersTest, UnsupportedAccessorsRaiseError9) {
  const String message = u"Funkcia nie je podporovaná";
  // The base class has no value and raises error 9 for accessors that a class does not provide.
  // The lines below pick single gaps: a string has no 64-bit writer, an Int64 no currency reader,
  // a Boolean no integer reader and a GUID no float writer.
  TKxParameter base;
  EXPECT_EQ(base.DataType(), dtUnknown);
  EXPECT_EQ(base.DataSize(), 0);
  ExpectKxError([&] { base.GetAsString(); }, 9, message);
  ExpectKxError([&] { base.SetAsBytes({}); }, 9, message);
  auto set = Make(dtList);
  ExpectKxError([&] { set->GetAsInteger(); }, 9, message);
  ExpectKxError([&] { set->SetAsNormalizedString(u"x"); }, 9, message);
  ExpectKxError([] { Make(dtString)->SetAsInt64(1); }, 9, message);
  ExpectKxError([] { Make(dtInt64)->GetAsCurrency(); }, 9, message);
  ExpectKxError([] { Make(dtBoolean)->GetAsInteger(); }, 9, message);
  ExpectKxError([] { Make(dtGuid)->SetAsFloat(1); }, 9, message);
}

// ---------------------------------------------------------------------------------------------
// Conversions

TEST_F(ParametersTest, StringReadsWithDefaultsAndWritesText) {
  auto p = Make(dtString);
  // Reading text as a number is lenient: empty or malformed text gives 0 and raises nothing. The
  // integer classes are stricter, because there the conversion happens on writing.
  const std::pair<StringView, std::int32_t> integers[] = {{u"", 0}, {u"12x", 0}, {u"-42", -42}};
  for (const auto& [text, value] : integers) {
    p->SetAsString(text);
    EXPECT_EQ(p->GetAsInteger(), value) << std::string(text.begin(), text.end());
  }
  p->SetAsString(u"");
  EXPECT_EQ(p->GetAsDateTime(), 0);
  EXPECT_EQ(p->GetAsFloat(), 0);
  EXPECT_EQ(p->GetAsCurrency().Scaled, 0);
  p->SetAsString(u"9000000000");
  EXPECT_EQ(p->GetAsInt64(), 9000000000);
  p->SetAsString(u"a");
  EXPECT_TRUE(p->GetAsBoolean());
  p->SetAsBoolean(false);
  EXPECT_EQ(p->GetAsString(), u"N");
  // Currency is held as a whole number of ten-thousandths, so 15000 stands for 1.5, written here
  // with a decimal comma and read back to the same scaled value.
  p->SetAsCurrency(Currency::FromScaled(15000));
  EXPECT_EQ(p->GetAsString(), u"1,5");
  EXPECT_EQ(p->GetAsCurrency().Scaled, 15000);
  // Date zero becomes the empty text, and empty text reads as date zero, as checked above.
  p->SetAsDateTime(0);
  EXPECT_EQ(p->GetAsString(), u"");
  p->SetAsInteger(-7);
  EXPECT_EQ(p->GetAsVariant(), Variant(u"-7"));
  // The size is in bytes, not characters: "-7" has two characters of two bytes each.
  EXPECT_EQ(p->DataSize(), 4);
  TGUID guid{0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};
  // A GUID is stored as 26 characters of packed text, not in the usual form with braces and
  // dashes, and it must read back to the same value.
  p->SetAsGuid(guid);
  EXPECT_EQ(p->GetAsString().size(), 26u);
  EXPECT_EQ(p->GetAsGuid(), guid);
}

TEST_F(ParametersTest, IntegerFamilyConversions) {
  // The three classes behave alike in what follows, including the range: Word and SmallInt are not
  // narrowed to 16 bits.
  for (const TKxDataType type : {dtInteger, dtWord, dtSmallint}) {
    auto p = Make(type, u"Count");
    p->SetAsInteger(7);
    EXPECT_EQ(p->GetAsCurrency().Scaled, 70000);
    // Fractions are cut off towards zero and not rounded: -19999 is -1.9999 and gives -1, and -2.9
    // gives -2.
    p->SetAsCurrency(Currency::FromScaled(-19999));
    EXPECT_EQ(p->GetAsInteger(), -1);
    p->SetAsFloat(-2.9);
    EXPECT_EQ(p->GetAsInteger(), -2);
    p->SetAsInteger(100000);  // not restricted to 16 bits
    EXPECT_EQ(p->GetAsString(), u"100000");
    EXPECT_EQ(p->GetAsNormalizedString(), u"100000");
    p->SetAsString(u"");
    EXPECT_EQ(p->GetAsInteger(), 0);
    p->SetAsInteger(5);
    // Malformed text raises an error and the old value, 5, stays. Empty text is no error and means
    // 0, as shown just above.
    EXPECT_THROW(p->SetAsString(u"12x"), Exception);
    EXPECT_EQ(p->GetAsInteger(), 5);
    p->SetAsVariant(Variant(u"12"));
    EXPECT_EQ(p->GetAsVariant(), Variant(12));
  }
}

TEST_F(ParametersTest, IntegerHoldsAFull64BitValueOnlyThroughAsFullInt64) {
  TKxIntegerParameter p;
  p.SetName(u"Count");
  // One above the 32-bit maximum is refused with a message that names the method, the parameter
  // and the value. The smallest 32-bit number, written next, is still accepted.
  ExpectKxError([&] { p.SetAsInt64(2147483648LL); }, 12200,
                u"Metóda TKxIntegerParameter.SetAsInt64:\r\nDo parametra \"Count\" nie je možné zapísať hodnotu typu "
                u"\"Int64\", ktorá obsahuje väčšiu hodnotu, ako sa vojde do typu Integer (2147483648).");
  p.SetAsInt64(-2147483648LL);
  EXPECT_EQ(p.GetAsInteger(), -2147483647 - 1);
  // This writer skips the range check and marks the parameter as holding a full 64-bit value. The
  // ordinary readers then see just the low 32 bits, so 0x100000005 reads as 5, and AsFullInt64 is
  // needed for the whole number.
  p.SetAsFullInt64(0x100000005LL);
  EXPECT_TRUE(p.IsFullInt64());
  EXPECT_EQ(p.GetAsInteger(), 5);
  EXPECT_EQ(p.GetAsInt64(), 5);
  EXPECT_EQ(p.AsFullInt64(), 0x100000005LL);

  TKxIntegerParameter target;
  // Assigning carries the mark and all 64 bits to another integer parameter. A target that is not
  // an integer parameter cannot hold them, so the assignment raises a cast error.
  target.Assign(&p);
  EXPECT_TRUE(target.IsFullInt64());
  EXPECT_EQ(target.AsFullInt64(), 0x100000005LL);
  TKxFloatParameter notInteger;
  EXPECT_THROW(notInteger.Assign(&p), EInvalidCast);

  // An ordinary write, ClearData and SetData each drop the mark. Without that, the upper half of
  // an earlier value could survive beside a new 32-bit one. After SetData, AsFullInt64 returns the
  // 32-bit value, 2.
  p.SetAsInteger(1);
  EXPECT_FALSE(p.IsFullInt64());
  p.SetAsFullInt64(1);
  p.ClearData();
  EXPECT_FALSE(p.IsFullInt64());
  p.SetAsFullInt64(1);
  const std::int32_t two = 2;
  p.SetData(&two, 4);
  EXPECT_FALSE(p.IsFullInt64());
  EXPECT_EQ(p.AsFullInt64(), 2);
}

TEST_F(ParametersTest, Int64Conversions) {
  auto p = Make(dtInt64, u"Big");
  p->SetAsInt64(2147483648LL);
  // Reading a value beyond 32 bits as Integer raises an error here, unlike a marked
  // TKxIntegerParameter, which returns the low half.
  ExpectKxError([&] { p->GetAsInteger(); }, 12200,
                u"Metóda TKxInt64Parameter.GetAsInteger:\r\nDáta v parametri \"Big\" nie je možné čítať ako typ "
                u"\"Integer\", dáta sú typu \"Int64\" a obsahujú väčšiu hodnotu, ako sa vojde do typu Integer "
                u"(2147483648).");
  EXPECT_EQ(p->GetAsString(), u"2147483648");
  EXPECT_EQ(p->GetAsVariant(), Variant(2147483648LL));
  p->SetAsInteger(-3);
  EXPECT_EQ(p->GetAsInt64(), -3);
  p->SetAsFloat(-7.8);
  EXPECT_EQ(p->GetAsInt64(), -7);
  p->SetAsString(u"");
  EXPECT_EQ(p->GetAsInt64(), 0);
  EXPECT_THROW(p->SetAsString(u"x"), Exception);
}

TEST_F(ParametersTest, FloatConversions) {
  auto p = Make(dtFloat);
  // The value is rounded to four decimals, with halves going to the even digit: 0.00025 is 2.5
  // ten-thousandths and gives 2, while 0.00035 is 3.5 and gives 4. -1.23456 is -12345.6 and
  // becomes -12346.
  const std::pair<double, std::int64_t> currencies[] = {{0.00025, 2}, {0.00035, 4}, {-1.23456, -12346}};
  for (const auto& [value, scaled] : currencies) {
    p->SetAsFloat(value);
    EXPECT_EQ(p->GetAsCurrency().Scaled, scaled) << value;
  }
  p->SetAsFloat(-2.75);
  EXPECT_EQ(p->GetAsInteger(), -2);
  // There are two text forms: the ordinary one has a decimal comma and the normalized one a
  // decimal point. Each setter reads the form of its own getter.
  EXPECT_EQ(p->GetAsString(), u"-2,75");
  EXPECT_EQ(p->GetAsNormalizedString(), u"-2.75");
  p->SetAsNormalizedString(u"1.5");
  EXPECT_EQ(p->GetAsFloat(), 1.5);
  // Unreadable normalized text sets the value to 0 without an error. Unreadable ordinary text, a
  // few lines down, raises an error and leaves 3.25 in place.
  p->SetAsNormalizedString(u"nonsense");
  EXPECT_EQ(p->GetAsFloat(), 0);
  p->SetAsString(u"3,25");
  EXPECT_EQ(p->GetAsFloat(), 3.25);
  EXPECT_THROW(p->SetAsString(u"3,2x"), Exception);
  EXPECT_EQ(p->GetAsFloat(), 3.25);
  p->SetAsCurrency(Currency::FromScaled(12345));
  EXPECT_EQ(p->GetAsFloat(), 1.2345);
}

TEST_F(ParametersTest, DateTimeFamilyConversions) {
  for (const TKxDataType type : {dtDateTime, dtDate, dtTime}) {
    auto p = Make(type);
    EXPECT_EQ(p->GetAsString(), u"");
    p->SetAsDateTime(45000.5);  // a date keeps its time, a time its date
    EXPECT_EQ(p->GetAsFloat(), 45000.5);
    EXPECT_EQ(p->GetAsNormalizedString(), u"45000.5");
    EXPECT_EQ(p->GetAsInteger(), 45000);
    const String text = p->GetAsString();
    // The value is reset before the text is read back, so the round trip cannot succeed merely
    // because the old value was still there.
    p->SetAsDateTime(0);
    p->SetAsString(text);
    EXPECT_EQ(p->GetAsDateTime(), 45000.5);
    p->SetAsNormalizedString(u"2.25");
    EXPECT_EQ(p->GetAsDateTime(), 2.25);
    EXPECT_EQ(VarType(p->GetAsVariant()), varDate);
  }
}

TEST_F(ParametersTest, CurrencyConversions) {
  auto p = Make(dtCurrency);
  // Currency rounds on writing, so the lost digits are gone from the parameter. A float parameter
  // keeps 0.00025 and rounds when it is read as currency. Both give 2.
  p->SetAsFloat(0.00025);
  EXPECT_EQ(p->GetAsCurrency().Scaled, 2);
  p->SetAsCurrency(Currency::FromScaled(-19999));
  EXPECT_EQ(p->GetAsInteger(), -1);
  EXPECT_EQ(p->GetAsFloat(), -1.9999);
  EXPECT_EQ(p->GetAsString(), u"-1,9999");
  EXPECT_EQ(p->GetAsNormalizedString(), u"-1.9999");
  p->SetAsInteger(3);
  EXPECT_EQ(p->GetAsCurrency().Scaled, 30000);
  p->SetAsNormalizedString(u"1.5");
  EXPECT_EQ(p->GetAsCurrency().Scaled, 15000);
  p->SetAsString(u"");
  EXPECT_EQ(p->GetAsCurrency().Scaled, 0);
  EXPECT_EQ(VarType(p->GetAsVariant()), varCurrency);
}

TEST_F(ParametersTest, BooleanTextIsAOrN) {
  auto p = Make(dtBoolean);
  // Just the single letter A, in either case, means true. Any other text here is false and raises
  // no error, even "Ano" and "True", and reads back as "N".
  const std::pair<StringView, bool> texts[] = {{u"A", true}, {u"a", true}, {u"Ano", false}, {u"True", false}};
  for (const auto& [text, value] : texts) {
    p->SetAsString(text);
    EXPECT_EQ(p->GetAsBoolean(), value);
    EXPECT_EQ(p->GetAsString(), value ? u"A" : u"N");
  }
  p->SetAsVariant(Variant(true));
  EXPECT_EQ(p->GetAsNormalizedString(), u"A");
}

TEST_F(ParametersTest, GuidTextIsThePackedForm) {
  auto p = Make(dtGuid);
  const TGUID guid{0xAABBCCDD, 0x1122, 0x3344, {1, 2, 3, 4, 5, 6, 7, 8}};
  p->SetAsGuid(guid);
  const String packed = p->GetAsString();
  EXPECT_EQ(packed.size(), 26u);
  // The form with braces is not recognized: the value becomes the zero GUID and no error is
  // raised. The packed text taken above restores the original.
  p->SetAsString(u"{AABBCCDD-1122-3344-0102-030405060708}");
  EXPECT_EQ(p->GetAsGuid(), TGUID{});
  p->SetAsVariant(Variant(packed));
  EXPECT_EQ(p->GetAsGuid(), guid);
  std::uint8_t raw[16];
  // The raw bytes follow the memory layout: the first three fields are stored with the low byte
  // first, so 0xAABBCCDD begins with DD and 0x1122 with 22, and the last eight bytes keep their
  // order.
  p->GetData(raw, 16);
  EXPECT_EQ(raw[0], 0xDD);
  EXPECT_EQ(raw[4], 0x22);
  EXPECT_EQ(raw[8], 1);
}

// ---------------------------------------------------------------------------------------------
// Names, literals, copying and hashing

TEST_F(ParametersTest, CaptionAndParamNameCapSplitTheNameAtTheFirstEquals) {
  // One string holds both parts: the name before the first "=" and the caption after it. Changing
  // either part rewrites the string and keeps the other.
  TKxParameters p;
  p.SetName(u"Amount=Suma");
  EXPECT_EQ(p.ParamNameCap(), u"Amount");
  EXPECT_EQ(p.Caption(), u"Suma");
  p.SetParamNameCap(u"Total");
  EXPECT_EQ(p.Name(), u"Total=Suma");
  p.SetCaption(u"Castka");
  EXPECT_EQ(p.Name(), u"Total=Castka");
  // Without "=" the whole name also serves as the caption. Setting a caption then appends it after
  // a new "=".
  p.SetName(u"Amount");
  EXPECT_EQ(p.Caption(), u"Amount");
  p.SetCaption(u"Suma");
  EXPECT_EQ(p.Name(), u"Amount=Suma");
  p.SetName(u"A=b=c");
  EXPECT_EQ(p.Caption(), u"b=c");
  // A name without "=" has no caption to keep, so setting the name part replaces it entirely.
  p.SetName(u"Plain");
  p.SetParamNameCap(u"Other");
  EXPECT_EQ(p.Name(), u"Other");
}

TEST_F(ParametersTest, SqlLiterals) {
  auto text = Make(dtString);
  text->SetAsString(u"O'Neil");
  EXPECT_EQ(text->GetAsSQLString(), u"'O'Neil'");
  auto flag = Make(dtBoolean);
  flag->SetAsBoolean(true);
  EXPECT_EQ(flag->GetAsSQLString(), u"'A'");
  // Numbers and dates are written without quotes and in the normalized form, with a decimal point:
  // 12345 ten-thousandths become 1.2345, and a date becomes its day count, 45000.25.
  auto number = Make(dtWord);
  number->SetAsInteger(-12);
  EXPECT_EQ(number->GetAsSQLString(), u"-12");
  auto amount = Make(dtCurrency);
  amount->SetAsCurrency(Currency::FromScaled(12345));
  EXPECT_EQ(amount->GetAsSQLString(), u"1.2345");
  auto date = Make(dtDate);
  date->SetAsDateTime(45000.25);
  EXPECT_EQ(date->GetAsSQLString(), u"45000.25");
  auto big = Make(dtInt64);
  big->SetAsInt64(5);
  EXPECT_EQ(big->GetAsSQLString(), u"");
  EXPECT_EQ(Make(dtBytes)->GetAsSQLString(), u"");
}

TEST_F(ParametersTest, AssignCopiesValueMembersKindAndName) {
  auto source = Make(dtString, u"Src");
  source->SetKind(pkOutput);
  source->SetAsString(u"value");
  auto* member = TKxParameter::CreateFromDataType(dtInteger, u"M");
  member->SetAsInteger(3);
  source->Add(member);

  auto target = Make(dtString, u"Dst");
  // The target begins with a member of its own, to show that assigning replaces the member list
  // and does not append to it.
  target->Add(TKxParameter::CreateFromDataType(dtBoolean, u"Old"));
  target->Assign(source.get());
  EXPECT_EQ(target->GetAsString(), u"value");
  EXPECT_EQ(target->Name(), u"Src");
  EXPECT_EQ(target->Kind(), pkOutput);
  ASSERT_EQ(target->Count(), 1);
  // The members are copied, not shared: the target holds another object with the same name and
  // value, and its owner is the target. The source can therefore be destroyed on its own.
  EXPECT_NE(target->Member(0), member);
  EXPECT_EQ(target->Member(0)->Name(), u"M");
  EXPECT_EQ(target->Member(0)->GetAsInteger(), 3);
  EXPECT_EQ(target->Member(0)->Owner(), target.get());

  // Assigning null clears just the value. Name, kind and members keep what the previous assignment
  // gave them.
  target->Assign(nullptr);
  EXPECT_EQ(target->GetAsString(), u"");
  EXPECT_EQ(target->Name(), u"Src");
  EXPECT_EQ(target->Kind(), pkOutput);
  EXPECT_EQ(target->Count(), 1);

  // The clone is a separate object that belongs to the caller, hence the smart pointer. It has the
  // source's class, value and members.
  std::unique_ptr<TKxParameter> clone(source->Clone());
  EXPECT_EQ(clone->ClassName(), u"TKxStringParameter");
  EXPECT_EQ(clone->GetAsString(), u"value");
  EXPECT_EQ(clone->Count(), 1);

  TTestPlain notAParameter;
  ExpectKxError([&] { target->Assign(&notAParameter); }, 1301, u"Chyba v priradení parametra");
}

// Between different representations the value is converted, never reinterpreted.
TEST_F(ParametersTest, AssignBetweenTypesConvertsByValue) {
  auto amount = Make(dtCurrency);
  amount->SetAsCurrency(Currency::FromScaled(15000));
  auto real = Make(dtFloat);
  real->Assign(amount.get());
  EXPECT_EQ(real->GetAsFloat(), 1.5);

  auto text = Make(dtString);
  text->SetAsString(u"12");
  auto integer = Make(dtInteger);
  integer->Assign(text.get());
  EXPECT_EQ(integer->GetAsInteger(), 12);

  auto big = Make(dtInt64);
  big->Assign(amount.get());  // no currency reader: through the text
  EXPECT_EQ(big->GetAsInt64(), 0);
  // The path through text explains both results: 1.5 becomes "1,5", which is no whole number and
  // gives 0, while 7 becomes "7" and arrives intact.
  amount->SetAsInteger(7);
  big->Assign(amount.get());
  EXPECT_EQ(big->GetAsInt64(), 7);

  // A value that does not fit the target is an error. It is neither cut to 32 bits nor replaced by
  // 0.
  big->SetAsInt64(4000000000LL);
  EXPECT_THROW(integer->Assign(big.get()), KxError);

  auto date = Make(dtDate);
  date->SetAsDateTime(45000.5);
  auto stamp = Make(dtDateTime);
  stamp->Assign(date.get());  // same representation: the bytes
  EXPECT_EQ(stamp->GetAsDateTime(), 45000.5);

  auto word = Make(dtWord);
  word->SetAsInteger(-5);
  integer->Assign(word.get());
  EXPECT_EQ(integer->GetAsInteger(), -5);

  auto flag = Make(dtBoolean);
  flag->SetAsBoolean(true);
  auto number = Make(dtFloat);
  number->Assign(flag.get());  // neither a float nor a number text: cleared
  EXPECT_EQ(number->GetAsFloat(), 0);
}

TEST_F(ParametersTest, UpdateHashChainsNameKindMembersAndValue) {
  TKxIntegerParameter p;
  p.SetName(u"Ab");
  p.SetKind(pkInput);
  p.SetAsInteger(0x01020304);
  auto* member = TKxParameter::CreateFromDataType(dtBoolean, u"M");
  member->SetAsBoolean(true);
  p.Add(member);

  // Each piece is hashed with the previous result as its seed, so the order matters: the UTF-16
  // bytes of the name, one byte for the kind, then the member with its own name, kind and value,
  // and the parameter's own value last. The value 0x01020304 goes in with its low byte first, as
  // 4, 3, 2, 1.
  std::uint32_t expected = 17;
  const std::uint8_t name[] = {'A', 0, 'b', 0};
  const std::uint8_t kind[] = {1};
  const std::uint8_t memberName[] = {'M', 0};
  const std::uint8_t memberKind[] = {0};
  const std::uint8_t memberValue[] = {1};
  const std::uint8_t value[] = {4, 3, 2, 1};
  for (const auto& [data, size] : std::initializer_list<std::pair<const std::uint8_t*, std::size_t>>{
           {name, 4}, {kind, 1}, {memberName, 2}, {memberKind, 1}, {memberValue, 1}, {value, 4}})
    expected = HashLittle(data, size, expected);

  // The incoming value is the first seed, so the caller must set it before the call. Passing the
  // result on chains several parameters into one hash.
  std::uint32_t hash = 17;
  p.UpdateHash(hash);
  EXPECT_EQ(hash, expected);

  TKxParameter base;  // name and kind only
  base.SetName(u"Ab");
  hash = 0;
  base.UpdateHash(hash);
  EXPECT_EQ(hash, HashLittle(memberKind, 1, HashLittle(name, 4, 0)));
}

// A set has no value: its hash is its name, kind and members, with nothing hashed after them.
TEST_F(ParametersTest, UpdateHashOfASetEndsWithItsMembers) {
  TKxParameters set;
  set.SetName(u"Set");
  std::uint32_t hash = 0;
  set.UpdateHash(hash);
  EXPECT_EQ(hash, 0x0985FD19u);  // with a zero-length value hashed last it was 0xE833BC08

  auto* member = TKxParameter::CreateFromDataType(dtBoolean, u"M");
  member->SetAsBoolean(true);
  set.Add(member);
  const std::uint8_t memberName[] = {'M', 0};
  const std::uint8_t memberKind[] = {0};
  const std::uint8_t memberValue[] = {1};
  // The hash of the empty set serves as the seed for the member. This works because nothing
  // follows the members of a set, so adding one just extends the chain.
  std::uint32_t expected = 0x0985FD19u;
  for (const auto& [data, size] : std::initializer_list<std::pair<const std::uint8_t*, std::size_t>>{
           {memberName, 2}, {memberKind, 1}, {memberValue, 1}})
    expected = HashLittle(data, size, expected);
  hash = 0;
  set.UpdateHash(hash);
  EXPECT_EQ(hash, expected);
}

// ---------------------------------------------------------------------------------------------
// The byte family, memo files, object and interface parameters

TEST_F(ParametersTest, BytesConversions) {
  auto p = Make(dtBytes);
  p->SetAsBytes({0x01, 0xAB});
  const Variant array = p->GetAsVariant();
  // The variant is an array that starts at 0. Two bytes give the bounds 0 and 1, and no bytes give
  // an upper bound of -1: still an array, not a null variant.
  EXPECT_EQ(VarArrayLowBound(array, 1), 0);
  EXPECT_EQ(VarArrayHighBound(array, 1), 1);
  EXPECT_EQ(p->GetAsNormalizedString(), p->GetAsHex());
  EXPECT_EQ(p->GetAsHex(), u"01AB");
  p->SetAsNormalizedString(u"00FF10");
  EXPECT_EQ(p->GetAsBytes(), (TBytes{0x00, 0xFF, 0x10}));
  EXPECT_THROW(p->SetAsHex(u"zz"), Exception);

  p->SetAsString(u"Účet");
  // Text is stored with one byte per character here. "Účet" would take 6 bytes in UTF-8 and 8 in
  // UTF-16, but takes 4.
  EXPECT_EQ(p->DataSize(), 4);
  EXPECT_EQ(p->GetAsString(), u"Účet");

  p->SetAsBytes({});
  const Variant empty = p->GetAsVariant();
  EXPECT_TRUE(VarIsArray(empty));
  EXPECT_EQ(VarArrayHighBound(empty, 1), -1);

  for (const TKxDataType type : {dtBytes, dtVarBytes, dtGraphic, dtCursor, dtTypedBinary}) {
    auto q = Make(type);
    q->SetAsVariant(KRLBytes::ToVariant({1, 2, 3}));
    EXPECT_EQ(q->GetAsBytes(), (TBytes{1, 2, 3}));
    // A variant that is not an array cannot supply bytes. It clears the value, so the three bytes
    // written before are gone, and no error is raised.
    q->SetAsVariant(Variant(5));
    EXPECT_EQ(q->DataSize(), 0);
  }
  TKxRawParameter raw;  // keeps the base's SetData: zero bytes of the right count
  raw.SetAsVariant(KRLBytes::ToVariant({1, 2, 3}));
  EXPECT_EQ(raw.GetAsBytes(), (TBytes{0, 0, 0}));
}

TEST_F(ParametersTest, BytesSaveAndLoadThroughStreamsAndFiles) {
  TKxBytesParameter p;
  p.SetAsBytes({1, 2, 3});
  TMemoryStream stream;
  // The stream begins with more bytes than will be saved. Saving has to cut it to 3, or the old
  // tail would be read back as part of the value.
  const std::uint8_t longer[] = {9, 9, 9, 9, 9, 9};
  stream.WriteBuffer(longer, 6);
  p.SaveDataToStream(stream);
  EXPECT_EQ(stream.Size(), 3);
  TKxVarBytesParameter q;
  // No seek is needed between saving and loading.
  q.LoadDataFromStream(stream);
  EXPECT_EQ(q.GetAsBytes(), (TBytes{1, 2, 3}));

  const ScopedTempFolder folder;
  const String file = folder.Name() + u"/parameters-bytes-test.bin";
  p.SaveDataToFile(file);
  q.ClearData();
  q.LoadDataFromFile(file);
  EXPECT_EQ(q.GetAsBytes(), (TBytes{1, 2, 3}));
  // The missing file raises before the parameter changes, so the earlier bytes are still there
  // afterwards.
  EXPECT_THROW(q.LoadDataFromFile(folder.Name() + u"/parameters-missing/none.bin"), Exception);
  EXPECT_EQ(q.GetAsBytes(), (TBytes{1, 2, 3}));
}

TEST_F(ParametersTest, MemoSavesAndLoadsBareUtf16) {
  TKxMemoParameter p;
  p.SetAsString(u"Ab");
  TMemoryStream stream;
  // Seven old bytes must shrink to four: "Ab" in UTF-16 with no length, tag or byte-order mark in
  // front.
  const std::uint8_t longer[] = {9, 9, 9, 9, 9, 9, 9};
  stream.WriteBuffer(longer, 7);
  p.SaveDataToStream(stream);
  EXPECT_EQ(stream.Size(), 4);
  const std::uint8_t odd[] = {'x', 0, 'y', 0, 'z'};  // the odd byte is left out
  TMemoryStream five;
  five.WriteBuffer(odd, 5);
  p.LoadDataFromStream(five);
  EXPECT_EQ(p.GetAsString(), u"xy");
}

TEST_F(ParametersTest, ObjectParameterHoldsAReference) {
  // The switch is global, so its old setting is kept here and put back on the last line for the
  // tests that follow.
  const bool arc = ARCScriptingSwitch();
  SetARCScriptingSwitch(false);
  TKxObjectParameter p;
  TTestPlain object;
  p.SetAsObject(&object);
  EXPECT_EQ(p.GetAsObject(), &object);
  // The text of an object parameter is the class name of the object it holds, and it is empty once
  // the reference is cleared. It can be read but not written.
  EXPECT_EQ(p.GetAsString(), object.ClassName());
  ExpectKxError([&] { p.GetData(nullptr, 0); }, 9, u"Funkcia nie je podporovaná");
  ExpectKxError([&] { p.SetAsString(u"x"); }, 9, u"Funkcia nie je podporovaná");

  TKxObjectParameter copy;
  // Unlike the value classes, assigning an object parameter copies name and reference but leaves
  // the target's own members alone, so "Kept" survives.
  copy.Add(TKxParameter::CreateFromDataType(dtString, u"Kept"));
  p.SetName(u"Obj");
  copy.Assign(&p);
  EXPECT_EQ(copy.GetAsObject(), &object);
  EXPECT_EQ(copy.Name(), u"Obj");
  EXPECT_EQ(copy.Count(), 1);
  // An interface parameter is no valid source for an object parameter; there is no conversion
  // between the two kinds of reference.
  TKxInterfaceParameter other;
  ExpectKxError([&] { copy.Assign(&other); }, 1301, u"Chyba v priradení parametra");
  copy.ClearData();
  EXPECT_EQ(copy.GetAsObject(), nullptr);
  EXPECT_EQ(copy.GetAsString(), u"");
  SetARCScriptingSwitch(arc);
}

TEST_F(ParametersTest, InterfaceParameterHoldsACountedReference) {
  TKxInterfaceParameter p;
  auto object = MakeRef<TKxInterfacedObject>();
  Ref<IInterface> reference(static_cast<IKxHeldObject*>(object.get()));
  p.SetAsInterface(reference);
  EXPECT_EQ(p.GetAsInterface().get(), reference.get());
  // An interface has no text to show, so the result is empty even while a reference is held.
  EXPECT_EQ(p.GetAsString(), u"");

  TKxInterfaceParameter copy;
  // Assigning takes over the reference and leaves the existing members, as with object parameters.
  // A source of another parameter class raises error 1301.
  copy.Add(TKxParameter::CreateFromDataType(dtString, u"Kept"));
  copy.Assign(&p);
  EXPECT_EQ(copy.GetAsInterface().get(), reference.get());
  EXPECT_EQ(copy.Count(), 1);
  ExpectKxError([&] { copy.Assign(Make(dtString).get()); }, 1301, u"Chyba v priradení parametra");
  ExpectKxError([&] { copy.SetData(nullptr, 0); }, 9, u"Funkcia nie je podporovaná");
  copy.ClearData();
  EXPECT_EQ(copy.GetAsInterface().get(), nullptr);
}

// Every parameter class publishes one table whose accessors reach the class's own conversions.
TEST_F(ParametersTest, PublishedWritesByNameConvertThroughTheClass) {
  struct Case {
    TKxDataType type;
    // A plain function pointer is enough because the lambdas capture nothing. Each one writes
    // through the property name and so reaches the accessor without naming the class.
    void (*write)(TObject*);
    StringView asString;
  };
  const Case cases[] = {
      {dtString, [](TObject* o) { KRLProperty::SetStrProp(o, u"AsString", u"abc"); }, u"abc"},
      {dtInteger, [](TObject* o) { KRLProperty::SetOrdProp(o, u"AsInteger", 42); }, u"42"},
      {dtFloat, [](TObject* o) { KRLProperty::SetFloatProp(o, u"AsFloat", 1.5); }, u"1,5"},
      {dtCurrency, [](TObject* o) { KRLProperty::SetFloatProp(o, u"AsCurrency", 2.25); }, u"2,25"},
      {dtInteger, [](TObject* o) { KRLProperty::SetStrProp(o, u"AsString", u"7"); }, u"7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    ParamPtr p = Make(c.type);
    c.write(p.get());
    // The result is read twice, by a direct call and by property name, so a table entry that
    // points to the wrong accessor shows up. The texts have the decimal comma of the ordinary
    // form.
    EXPECT_EQ(p->GetAsString(), String(c.asString));
    EXPECT_EQ(KRLProperty::GetStrProp(p.get(), u"AsString"), String(c.asString));
  }
}

TEST_F(ParametersTest, PublishedReadsNameKindCaptionAndType) {
  ParamPtr p = Make(dtCurrency, u"Amount=Suma");
  p->SetAsCurrency(Currency::FromDouble(3.5));
  EXPECT_EQ(KRLProperty::GetStrProp(p.get(), u"Caption"), u"Suma");
  EXPECT_EQ(KRLProperty::GetOrdProp(p.get(), u"DataType"), dtCurrency);
  EXPECT_EQ(KRLProperty::GetFloatProp(p.get(), u"AsCurrency"), 3.5);
  // Writing by name goes through the same setters as a direct call, so the new name replaces both
  // the old name and its caption.
  KRLProperty::SetStrProp(p.get(), u"Name", u"Total");
  KRLProperty::SetOrdProp(p.get(), u"Kind", pkOutput);
  EXPECT_EQ(p->Name(), u"Total");
  EXPECT_EQ(p->Kind(), pkOutput);
  EXPECT_TRUE(KRLProperty::HasProperty(p.get(), u"AsNormalizedString"));
  // An accessor the class does not support fails as it does when called directly.
  ExpectKxError([&] { KRLProperty::GetObjectProp(p.get(), u"AsObject"); }, 9, u"Funkcia nie je podporovaná");
}

// ---------------------------------------------------------------------------------------------
// Parameter sets: lookup and creation

// A set with the members given as (data type, name) in order.
std::unique_ptr<TKxParameters> SetOf(std::initializer_list<std::pair<TKxDataType, StringView>> AMembers) {
  auto set = std::make_unique<TKxParameters>();
  for (const auto& [type, name] : AMembers) set->NewFromDataType(type, name);
  return set;
}

TEST_F(ParametersTest, LookupByNameIgnoresCaseAndTakesTheFirst) {
  // The first two names differ just in case, so a search for either must stop at index 0. The
  // third has a caption and separates a search by whole name from one by the part before "=".
  auto set = SetOf({{dtInteger, u"Amount"}, {dtString, u"amount"}, {dtString, u"Code=Kód"}, {dtString, u"Účet"}});
  TKxParameter* first = set->Member(0);
  struct Case {
    StringView name;
    int index;
  };
  const Case cases[] = {
      {u"AMOUNT", 0},
      {u"amount", 0},
      {u"Missing", -1},
      {u"Code", -1},
      {u"code=kód", 2},
      // Only a-z are folded: other letters compare as they are.
      {u"Účet", 3},
      {u"úČET", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.name));
    EXPECT_EQ(set->IndexOfName(c.name), c.index);
    EXPECT_EQ(set->ParamByName(c.name), c.index < 0 ? nullptr : set->Member(c.index));
    EXPECT_EQ(set->ParamExist(c.name), c.index >= 0);
  }
  EXPECT_EQ(set->ParamByName(u"AMOUNT"), first);
  // ParamByNameCap compares just the part before "=", so "CODE" finds the member that IndexOfName
  // finds only as "code=kód". The caption alone finds nothing.
  EXPECT_EQ(set->ParamByNameCap(u"CODE"), set->Member(2));
  EXPECT_EQ(set->ParamByNameCap(u"Kód"), nullptr);
  EXPECT_EQ(set->IndexOf(set->Member(1)), 1);
  EXPECT_EQ(set->IndexOf(nullptr), -1);
  // IndexOf looks for the object itself. A parameter from elsewhere is not found even though a
  // member has the same name.
  auto stranger = Make(dtString, u"Amount");
  EXPECT_EQ(set->IndexOf(stranger.get()), -1);

  TKxParameters empty;
  // An index outside an empty set returns null and raises nothing.
  EXPECT_EQ(empty.GetParam(0), nullptr);
  EXPECT_EQ(empty.IndexOfName(u"Amount"), -1);
  EXPECT_EQ(set->Params(1), set->Member(1));
}

TEST_F(ParametersTest, CreatingMembers) {
  TKxParameters set;
  TKxParameter* text = set.NewFromDataType(dtString, u"Count");
  // The lookup needs name and data type to match. The string named "Count" is no match for an
  // integer, so a second member of that name is added, and later calls find each of them by its
  // type.
  TKxParameter* number = set.GetOrCreateParam(dtInteger, u"Count");
  EXPECT_NE(number, text);
  EXPECT_EQ(number->DataType(), dtInteger);
  EXPECT_EQ(set.Count(), 2);
  EXPECT_EQ(set.GetOrCreateParam(dtInteger, u"COUNT"), number);
  EXPECT_EQ(set.GetOrCreateParam(dtString, u"count"), text);
  // A member made for dtBlob reports dtVarBytes; the next call finds it.
  TKxParameter* blob = set.GetOrCreateParam(dtBlob, u"Data");
  EXPECT_EQ(set.GetOrCreateParam(dtBlob, u"Data"), blob);
  EXPECT_EQ(set.Count(), 3);

  // A member can also be made from its class. It is appended and gets the set as its owner, like
  // one made from a data type.
  TKxParameter* made = set.New(&TKxGuidParameter::StaticClass(), u"Id");
  EXPECT_EQ(made->ClassName(), u"TKxGuidParameter");
  EXPECT_EQ(made->Name(), u"Id");
  EXPECT_EQ(made->Kind(), pkUnknown);
  EXPECT_EQ(set.IndexOf(made), 3);
  EXPECT_EQ(made->Owner(), &set);
  // The failed call leaves no half-made member behind: the count stays at text, number, blob and
  // GUID.
  ExpectKxError([&] { set.NewFromDataType(dtBCD, u"X"); }, 1300, u"Nepodporovaný typ dát parametra");
  EXPECT_EQ(set.Count(), 4);

  // Any parameter holds members the same way.
  auto text2 = Make(dtString);
  text2->NewFromDataType(dtBoolean, u"Flag")->SetAsBoolean(true);
  EXPECT_TRUE(text2->ParamAsBoolean(u"flag", false));
}

TEST_F(ParametersTest, ParamAsReadsTheMemberOrTheDefault) {
  auto set = SetOf({{dtBoolean, u"B"}, {dtCurrency, u"C"}, {dtInteger, u"I"}, {dtString, u"S"}, {dtGuid, u"G"}});
  // The members have different types so that the getters below must convert: the integer is read
  // as a float, a text and a variant, and the string "12" as a 64-bit integer.
  set->ParamByName(u"B")->SetAsBoolean(true);
  set->ParamByName(u"C")->SetAsCurrency(Currency::FromScaled(15000));
  set->ParamByName(u"I")->SetAsInteger(-7);
  set->ParamByName(u"S")->SetAsString(u"12");
  const TGUID guid = TGUID::FromLiteral("{29F31291-B427-406E-9F09-6EC8139E2B05}");
  set->ParamByName(u"G")->SetAsGuid(guid);

  EXPECT_TRUE(set->ParamAsBoolean(u"b", false));
  EXPECT_EQ(set->ParamAsCurrency(u"C", Currency{}), 1.5);
  // The default is returned as given: 25 ten-thousandths are 0.0025.
  EXPECT_EQ(set->ParamAsCurrency(u"Missing", Currency::FromScaled(25)), 0.0025);
  EXPECT_EQ(set->ParamAsInteger(u"I", 5), -7);
  EXPECT_EQ(set->ParamAsInteger(u"Missing", 5), 5);
  EXPECT_EQ(set->ParamAsInt64(u"Missing", -5), -5);
  EXPECT_EQ(set->ParamAsInt64(u"S", 0), 12);
  EXPECT_EQ(set->ParamAsFloat(u"I", 0), -7.0);
  EXPECT_EQ(set->ParamAsDateTime(u"Missing", 2.5), 2.5);
  EXPECT_EQ(set->ParamAsString(u"I", u""), u"-7");
  EXPECT_EQ(set->ParamAsString(u"Missing", u"def"), u"def");
  EXPECT_EQ(set->ParamAsGUID(u"G", TGUID{}), guid);
  EXPECT_EQ(VarToInteger(set->ParamAsVariant(u"I", Variant())), -7);
  EXPECT_TRUE(VarIsNull(set->ParamAsVariant(u"Missing", Null())));
  EXPECT_EQ(set->ParamAsObject(u"Missing", set.get()), set.get());
  EXPECT_EQ(set->ParamAsInterface(u"Missing", nullptr), nullptr);
  // A present member that cannot answer raises instead of falling back to the default.
  ExpectKxError([&] { set->ParamAsInteger(u"B", 5); }, 9, u"Funkcia nie je podporovaná");
  ExpectKxError([&] { set->ParamAsObject(u"S", nullptr); }, 9, u"Funkcia nie je podporovaná");
}

TEST_F(ParametersTest, DeleteByNameAndChangeValues) {
  auto set = SetOf({{dtInteger, u"A"}, {dtString, u"B"}, {dtInteger, u"a"}});
  // Just the first match is removed. "A" goes, although the caller wrote "a", and the later "a"
  // moves up to index 1.
  EXPECT_TRUE(set->DeleteByName(u"a"));
  ASSERT_EQ(set->Count(), 2);
  EXPECT_EQ(set->Member(0)->Name(), u"B");
  EXPECT_EQ(set->Member(1)->Name(), u"a");
  EXPECT_FALSE(set->DeleteByName(u"Missing"));

  auto target = SetOf({{dtInteger, u"Id"}, {dtString, u"Name"}, {dtString, u"Note"}});
  // The three pairs cover the cases: "ID" matches "Id" in name and type and is taken over, "Name"
  // has another type and is passed by, and "Other" has no counterpart and is not added.
  auto values = SetOf({{dtInteger, u"ID"}, {dtInteger, u"Name"}, {dtString, u"Other"}});
  values->Member(0)->SetAsInteger(42);
  values->Member(0)->SetKind(pkOutput);
  values->Member(0)->NewFromDataType(dtString, u"Sub");
  values->Member(1)->SetAsInteger(7);
  target->ParamByName(u"Name")->SetAsString(u"kept");
  target->ChangeValues(values.get());
  // Assigned whole: value, members, kind and the name's spelling.
  EXPECT_EQ(target->Member(0)->GetAsInteger(), 42);
  EXPECT_EQ(target->Member(0)->Name(), u"ID");
  EXPECT_EQ(target->Member(0)->Kind(), pkOutput);
  EXPECT_EQ(target->Member(0)->Count(), 1);
  EXPECT_EQ(target->ParamByName(u"Name")->GetAsString(), u"kept");
  EXPECT_EQ(target->Count(), 3);
}

TEST_F(ParametersTest, FindParamRecursiveCountsMatchesWhereTheWalkStands) {
  // {A, L = {M = {X#1}, X#2, X#3}, X#4}
  TKxParameters root;
  root.NewFromDataType(dtString, u"A");
  TKxParameter* list = root.NewFromDataType(dtList, u"L");
  TKxParameter* inner = list->NewFromDataType(dtList, u"M");
  inner->NewFromDataType(dtInteger, u"X")->SetAsInteger(1);
  list->NewFromDataType(dtInteger, u"X")->SetAsInteger(2);
  list->NewFromDataType(dtInteger, u"X")->SetAsInteger(3);
  root.NewFromDataType(dtInteger, u"X")->SetAsInteger(4);

  struct Case {
    StringView name;
    int order;
    int found;  // the value of the found X; 0 for none
  };
  // For order 1, M's level uses up X#1 and finds nothing; L's level starts again with 1, passes
  // X#2 and returns X#3. For order 2, L's level passes both of its own and ends, and the root,
  // back at 2, has just X#4 to pass, so the result is null.
  const Case cases[] = {
      {u"X", 0, 1},
      // Order 1 is lowered by the X of M's level only inside that search; it comes back as 1.
      {u"X", 1, 3},
      {u"X", 2, 0},
      {u"x", 0, 0},  // case counts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order);
    TKxParameter* found = root.FindParamRecursive(c.name, c.order);
    if (c.found == 0)
      EXPECT_EQ(found, nullptr);
    else
      EXPECT_EQ(found ? found->GetAsInteger() : 0, c.found);
  }
  // A hit is not searched inside.
  EXPECT_EQ(root.FindParamRecursive(u"L", 0), list);
  EXPECT_EQ(root.FindParamRecursive(u"M", 0), inner);
}

TEST_F(ParametersTest, FastFindIsASnapshotThatFindsLikeParamByName) {
  auto set = SetOf({{dtInteger, u"Amount"}, {dtString, u"amount"}, {dtString, u"Účet"}});
  // The index is built from the members present at this moment. It holds plain pointers to them,
  // and a member added later is found just by a new index.
  Ref<TKxParameters::IKxFastFind> index = set->FastFind();
  TKxParameter* found = nullptr;
  EXPECT_TRUE(index->TryGetParams(u"AMOUNT", found));
  EXPECT_EQ(found, set->Member(0));
  EXPECT_TRUE(index->TryGetParams(u"Účet", found));
  EXPECT_EQ(found, set->Member(2));
  // Letters outside a-z must be treated as in ParamByName, so the expectation is taken from that
  // method and not written as a constant.
  EXPECT_EQ(index->TryGetParams(u"úČET", found), set->ParamByName(u"úČET") != nullptr);
  EXPECT_FALSE(index->TryGetParams(u"Missing", found));
  // A failed search sets the result to null. The pointer from the previous search does not remain.
  EXPECT_EQ(found, nullptr);

  set->NewFromDataType(dtString, u"Later");
  EXPECT_FALSE(index->TryGetParams(u"Later", found));
  EXPECT_TRUE(set->FastFind()->TryGetParams(u"later", found));
  EXPECT_EQ(found, set->Member(3));
}

// ---------------------------------------------------------------------------------------------
// Parameter sets: comparison

TEST_F(ParametersTest, IsSameByKind) {
  // ckBasic compares values but ignores the order of members, the case of their names and the name
  // of the set itself. ckStructure is the reverse in part: it ignores values but refuses a name in
  // other case.
  auto ordered = SetOf({{dtString, u"Code"}, {dtInteger, u"Count"}});
  auto reversed = SetOf({{dtInteger, u"Count"}, {dtString, u"Code"}});
  reversed->SetName(u"Other");
  auto upperName = SetOf({{dtString, u"CODE"}, {dtInteger, u"Count"}});
  auto otherValue = SetOf({{dtString, u"Code"}, {dtInteger, u"Count"}});
  otherValue->Member(0)->SetAsString(u"y");
  auto shorter = SetOf({{dtString, u"Code"}});
  auto list = Make(dtList);

  struct Case {
    const char* what;
    const TKxParameter* a;
    const TKxParameter* b;
    bool basic, structure;
  };
  const Case cases[] = {
      {"members in another order", ordered.get(), reversed.get(), true, false},
      {"a name in other case", ordered.get(), upperName.get(), true, false},
      {"another value", ordered.get(), otherValue.get(), false, true},
      {"fewer members", ordered.get(), shorter.get(), false, false},
      {"nil", ordered.get(), nullptr, false, false},
      {"an empty set", ordered.get(), list.get(), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.a->IsSame(c.b, ckBasic), c.basic);
    EXPECT_EQ(c.a->IsSame(c.b, ckStructure), c.structure);
  }
  EXPECT_TRUE(TKxParameter::ParametersAreSame(ordered.get(), reversed.get()));
  // Two null pointers do not count as the same, so a caller must handle that case before
  // comparing.
  EXPECT_FALSE(TKxParameter::ParametersAreSame(nullptr, nullptr));
}

TEST_F(ParametersTest, IsSameDataByClass) {
  auto abc = Make(dtString);
  abc->SetAsString(u"abc");
  auto ABC = Make(dtString);
  ABC->SetAsString(u"ABC");
  // ckAnsi ignores the case of text values, and ckBasic does not.
  EXPECT_TRUE(abc->IsSame(ABC.get(), ckAnsi));
  EXPECT_FALSE(abc->IsSame(ABC.get(), ckBasic));

  // Under ckNormalized the float's side compares texts, the integer's side bytes.
  auto real = Make(dtFloat);
  real->SetAsFloat(5);
  auto integer = Make(dtInteger);
  integer->SetAsInteger(5);
  EXPECT_TRUE(real->IsSame(integer.get(), ckNormalized));
  EXPECT_FALSE(integer->IsSame(real.get(), ckNormalized));
  EXPECT_FALSE(real->IsSame(integer.get(), ckBasic));

  auto tenth = Make(dtFloat);
  tenth->SetAsFloat(0.1);
  auto sum = Make(dtFloat);
  // In doubles 0.1 + 0.2 - 0.2 comes to about 0.10000000000000003. The parameters must agree with
  // ==, which means an exact comparison with no tolerance.
  sum->SetAsFloat(0.1 + 0.2 - 0.2);
  EXPECT_EQ(tenth->IsSame(sum.get(), ckBasic), 0.1 == 0.1 + 0.2 - 0.2);

  // Under ckStructure the names count exactly and the values not at all.
  auto x = Make(dtString, u"Code");
  x->SetAsString(u"x");
  auto y = Make(dtString, u"Code");
  y->SetAsString(u"y");
  auto upper = Make(dtString, u"CODE");
  upper->SetAsString(u"x");
  EXPECT_TRUE(x->IsSame(y.get(), ckStructure));
  EXPECT_FALSE(x->IsSame(upper.get(), ckStructure));

  TObject object;
  auto o1 = Make(dtObject);
  o1->SetAsObject(&object);
  auto o2 = Make(dtObject);
  o2->SetAsObject(&object);
  // This parameter is deliberately left unset, which differs from one set to null further down.
  // Neither is the same as a parameter that holds an object.
  auto o3 = Make(dtObject);
  EXPECT_TRUE(o1->IsSame(o2.get(), ckBasic));
  // A pair the variant comparison refuses (a held object and nothing) is not the same.
  EXPECT_FALSE(o1->IsSame(o3.get(), ckStructure));
  EXPECT_FALSE(o3->IsSame(o1.get(), ckBasic));
  o3->SetAsObject(nullptr);
  EXPECT_FALSE(o1->IsSame(o3.get(), ckBasic));
  auto i1 = Make(dtInterface);
  auto i2 = Make(dtInterface);
  Ref<IInterface> counted(MakeRef<TInterfacedObject>());
  i1->SetAsInterface(counted);
  EXPECT_FALSE(i1->IsSame(i2.get(), ckBasic));
  // Holding the same interface makes the two equal; what counts is the reference, not the state of
  // the object.
  i2->SetAsInterface(counted);
  EXPECT_TRUE(i1->IsSame(i2.get(), ckAnsi));
}

TEST_F(ParametersTest, SameStructureByNameOrIndex) {
  auto a = SetOf({{dtString, u"Code"}, {dtInteger, u"Count"}});
  auto reversed = SetOf({{dtInteger, u"COUNT"}, {dtString, u"code"}});
  auto retyped = SetOf({{dtString, u"Code"}, {dtFloat, u"Count"}});
  auto longer = SetOf({{dtString, u"Code"}, {dtInteger, u"Count"}, {dtInteger, u"X"}});
  // The flag chooses how members are paired: true pairs them by name, ignoring case, and false by
  // position, where string meets integer and fails. Count and data types must agree as well, while
  // values play no part.
  EXPECT_TRUE(a->SameStructure(reversed.get(), true));
  EXPECT_FALSE(a->SameStructure(reversed.get(), false));
  EXPECT_FALSE(a->SameStructure(retyped.get(), true));
  EXPECT_FALSE(a->SameStructure(longer.get(), true));
  EXPECT_TRUE(a->SameStructure(a.get(), false));
}

// ---------------------------------------------------------------------------------------------
// Parameter sets: text forms

TEST_F(ParametersTest, TextForms) {
  TKxParameters set;
  set.NewFromDataType(dtInteger, u"A")->SetAsInteger(1);
  TKxParameter* list = set.NewFromDataType(dtList, u"L");
  list->NewFromDataType(dtString, u"B")->SetAsString(u"x");
  // A value is followed by a semicolon and a nested set is put in parentheses with nothing after
  // it, which is why the text ends with ")" and why unnamed rows later read "=(...)=(...)".
  EXPECT_EQ(set.Text(), u"A=1;L=(B=x;)");
  EXPECT_EQ(TKxParameter::TextOf(nullptr), u"nil");
  EXPECT_EQ(KRLProperty::GetStrProp(&set, u"Text"), u"A=1;L=(B=x;)");
  EXPECT_EQ(KRLProperty::GetObjectProp(&set, u"AsList"), &set);
  // TotalText asks every member for its text, which a plain set has not.
  ExpectKxError([&] { set.TotalText(); }, 9, u"Funkcia nie je podporovaná");

  TKxParameters flat;
  TKxParameter* code = flat.NewFromDataType(dtString, u"Code");
  code->SetAsString(u"x");
  code->NewFromDataType(dtBoolean, u"Sub")->SetAsBoolean(true);
  flat.NewFromDataType(dtInteger, u"N")->SetAsInteger(2);
  // Here each value ends with a semicolon and a line break, and its members follow in parentheses.
  // They belong to Code even though they come after its line end.
  EXPECT_EQ(flat.TotalText(), u"Code=x;\r\n (Sub=A;\r\n)N=2;\r\n");
  EXPECT_EQ(KRLProperty::GetStrProp(&flat, u"TotalText"), flat.TotalText());

  TStringList lines;
  // The old line shows that the list is emptied first. Just the direct members are written, so Sub
  // has no line.
  lines.Add(u"stale");
  flat.ValuesToStrings(&lines);
  ASSERT_EQ(lines.Count(), 2);
  EXPECT_EQ(lines[0], u"x");
  EXPECT_EQ(lines[1], u"2");
}

TEST_F(ParametersTest, StringsToParametersAppendsAStringPerNamedLine) {
  TStringList lines;
  // Lines with no name before "=" are left out: "=2" starts with the sign and "b" has none. The
  // rest are appended as strings, and the existing "a" is not overwritten. The value is fetched by
  // name, so both lines named "a" give 1. Later signs belong to the value, as in "e=f".
  for (StringView line : {u"a=1", u"=2", u"b", u"a=3", u"c=", u"d=e=f"}) lines.Add(line);
  TKxParameters set;
  set.NewFromDataType(dtString, u"a")->SetAsString(u"old");
  TKxParameter::StringsToParameters(&lines, &set);
  ASSERT_EQ(set.Count(), 5);
  const std::pair<StringView, StringView> expected[] = {
      {u"a", u"old"}, {u"a", u"1"}, {u"a", u"1"}, {u"c", u""}, {u"d", u"e=f"}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(set.Member(i)->Name(), expected[i].first);
    EXPECT_EQ(set.Member(i)->GetAsString(), expected[i].second);
    EXPECT_EQ(set.Member(i)->DataType(), dtString);
  }
  const String unit = u"base/lib/Core/uParams";
  for (auto action : std::initializer_list<std::function<void()>>{
           [&] { TKxParameter::StringsToParameters(nullptr, &set); },
           [&] { TKxParameter::StringsToParameters(&lines, nullptr); }, [&] { set.ValuesToStrings(nullptr); }}) {
    // The assertion text is searched just for the unit's path, so the rest of the message may
    // change.
    const String message = MessageOf<EAssertionFailed>(action);
    EXPECT_NE(message.find(unit), String::npos) << StringToUtf8(message);
  }
}

TEST_F(ParametersTest, ShowValuesDumpsTheTree) {
  TKxParameters empty;
  // An empty set prints no member count.
  EXPECT_EQ(empty.ShowValues(), u"Name:  [dtLIST] \r\n");

  TKxParameters set;
  set.SetName(u"Root");
  set.NewFromDataType(dtString, u"S")->SetAsString(u"text");
  set.NewFromDataType(dtSmallint, u"Si")->SetAsInteger(-3);
  set.NewFromDataType(dtBoolean, u"B")->SetAsBoolean(true);
  set.NewFromDataType(dtCurrency, u"C")->SetAsCurrency(Currency::FromScaled(15000));
  set.NewFromDataType(dtBytes, u"By");
  set.NewFromDataType(dtMemo, u"M")->SetAsString(u"memo");
  set.NewFromDataType(dtGraphic, u"G");
  set.NewFromDataType(dtInt64, u"I64");
  // The nested set shows how prefixes build up: its member line starts with the set's own index,
  // 8, followed by its own, 0. Types without a printable value end after the type label.
  TKxParameter* inner = set.NewFromDataType(dtList, u"L");
  inner->NewFromDataType(dtInteger, u"I")->SetAsInteger(7);
  EXPECT_EQ(set.ShowValues(),
            u"Name: Root [dtLIST]  count = 9\r\n"
            u"  0: Name: S [dtString]   - value: text\r\n"
            u"  1: Name: Si [dtSmallint] - value: -3\r\n"
            u"  2: Name: B [dtBoolean]  - value: True\r\n"
            u"  3: Name: C [dtCurrency] - value: 1,5\r\n"
            u"  4: Name: By [dtBytes]\r\n"
            u"  5: Name: M [blob/memo]  - value: memo\r\n"
            u"  6: Name: G [dtGraphics]\r\n"
            u"  7: Name: I64 [other type]\r\n"
            u"  8: Name: L [dtLIST]  count = 1\r\n"
            u"  8:   0: Name: I [dtInteger]  - value: 7\r\n");
}

TEST_F(ParametersTest, EnumeratorWalksTheMembersInOrder) {
  TKxParameters empty;
  // The enumerator starts in front of the first member, so MoveNext must be called before Current.
  // On an empty set the first call already returns false.
  EXPECT_FALSE(empty.GetEnumerator()->MoveNext());

  auto set = SetOf({{dtString, u"A"}, {dtInteger, u"B"}, {dtBoolean, u"C"}});
  auto walk = set->GetEnumerator();
  String names;
  while (walk->MoveNext()) names += walk->Current()->Name();
  EXPECT_EQ(names, u"ABC");
  // At the end the index stays on the last member.
  EXPECT_FALSE(walk->MoveNext());
  EXPECT_EQ(walk->Current(), set->Member(2));
  EXPECT_EQ(walk->ToPointer(), walk.get());
}

// ---------------------------------------------------------------------------------------------
// The parameter stream

const char* const kDirExample = "02 01 12 00 00 00 00 00 02 01 02 02 06 03 44 69 72 00 02 00 06 04 43 3A 5C 78";

TEST_F(ParametersTest, TheExampleStreamLoadsAndSavesByteForByte) {
  TKxParameters set;
  // The example reads as class id 1, empty name, one raw byte for the kind and member count 1;
  // then class id 2, name "Dir", kind, member count 0 and the value "C:\x". The set has no value
  // of its own, so its data ends with its last member.
  set.LoadFromBytes(HexBytes(kDirExample));
  ASSERT_EQ(set.Count(), 1);
  EXPECT_EQ(set.Member(0)->ClassName(), u"TKxStringParameter");
  EXPECT_EQ(set.Member(0)->Name(), u"Dir");
  EXPECT_EQ(set.Member(0)->GetAsString(), u"C:\\x");
  EXPECT_EQ(ToHex(set.SaveToBytes()), kDirExample);
}

TEST_F(ParametersTest, ValueLayoutByClass) {
  struct Case {
    TKxDataType type;
    void (*set)(TKxParameter&);
    const char* value;  // the bytes after name, kind and member count
  };
  // Most values use the tagged forms of the object stream, but dates, currency and GUIDs are
  // written as bare bytes: currency 1.5 is 15000, or 0x3A98, and begins with 98 3A. Byte values
  // have an integer count in front. With no tag to check, a reader of the bare forms depends
  // entirely on the class id.
  const Case cases[] = {
      {dtString, [](TKxParameter& p) { p.SetAsString(u"Účet"); }, "14 06 00 00 00 C3 9A C4 8D 65 74"},
      {dtMemo, [](TKxParameter& p) { p.SetAsString(u""); }, "12 00 00 00 00"},
      {dtInteger, [](TKxParameter& p) { p.SetAsInteger(128); }, "03 80 00"},
      {dtWord, [](TKxParameter& p) { p.SetAsInteger(-32769); }, "04 FF 7F FF FF"},
      {dtInt64, [](TKxParameter& p) { p.SetAsInt64(std::int64_t{1} << 31); }, "13 00 00 00 80 00 00 00 00"},
      {dtInt64, [](TKxParameter& p) { p.SetAsInt64(-1); }, "02 FF"},
      {dtFloat, [](TKxParameter& p) { p.SetAsFloat(1); }, "05 00 00 00 00 00 00 00 80 FF 3F"},
      {dtDateTime, [](TKxParameter& p) { p.SetAsDateTime(1.5); }, "00 00 00 00 00 00 F8 3F"},
      {dtDate, [](TKxParameter& p) { p.SetAsDateTime(0); }, "00 00 00 00 00 00 00 00"},
      {dtCurrency, [](TKxParameter& p) { p.SetAsCurrency(Currency::FromDouble(1.5)); }, "98 3A 00 00 00 00 00 00"},
      {dtBoolean, [](TKxParameter& p) { p.SetAsBoolean(true); }, "09"},
      {dtBoolean, [](TKxParameter&) {}, "08"},
      {dtGuid, [](TKxParameter& p) { p.SetAsGuid(TGUID::FromLiteral("{00112233-4455-6677-8899-AABBCCDDEEFF}")); },
       "33 22 11 00 55 44 77 66 88 99 AA BB CC DD EE FF"},
      {dtBytes,
       [](TKxParameter& p) {
         p.SetAsBytes({1, 2, 3});
       },
       "02 03 01 02 03"},
      {dtVarBytes, [](TKxParameter&) {}, "02 00"},
      {dtList, [](TKxParameter&) {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    auto p = Make(c.type, u"P");
    c.set(*p);
    TKxParameters set;
    // The smart pointer gives up the parameter here, so that just the set deletes it.
    set.Add(p.release());
    const std::string bytes = ToHex(set.SaveToBytes());
    // The set's header (class id 1, empty name, kind, one member), the member's class id, "P",
    // kind 0, no members, then the value.
    const std::string head = "02 01 12 00 00 00 00 00 02 01 ";
    // Stops the test if the header differs, since the offsets below are counted from its end.
    ASSERT_EQ(bytes.substr(0, head.size()), head);
    const std::string member = bytes.substr(head.size());
    // The end of the member's header is searched for and not computed, because the class id has no
    // fixed length: id 2 takes two bytes and id 61470 takes five.
    const auto afterHeader = member.find("06 01 50 00 02 00");
    ASSERT_NE(afterHeader, std::string::npos) << member;
    const std::string value = member.substr(afterHeader + std::string("06 01 50 00 02 00").size());
    // A value begins with the separating space left after the header. A set has no value, so
    // nothing at all may follow.
    EXPECT_EQ(value, *c.value ? " " + std::string(c.value) : "") << member;

    TKxParameters back;
    back.LoadFromBytes(HexBytes(bytes));
    EXPECT_TRUE(back.IsSame(&set, ckBasic));
    // Saving again shows that loading kept everything the stream contains, including what IsSame
    // does not compare.
    EXPECT_EQ(ToHex(back.SaveToBytes()), bytes);
  }
}

// Every streamed class, nested and with kinds, comes back with the same names, kinds, classes,
// order and values.
std::unique_ptr<TKxParameters> EveryTypeSet() {
  // The values are chosen to reach different storage forms: 300 characters need the long string
  // form, -200 needs two bytes and minus 2 to the power 40 needs eight. Object and interface
  // parameters are absent because saving refuses them.
  auto set = std::make_unique<TKxParameters>();
  set->SetName(u"Nastavenia");
  set->SetKind(pkInput);
  set->NewFromDataType(dtString, u"Text")->SetAsString(u"žltý kôň ");
  set->NewFromDataType(dtSmallint, u"Small")->SetAsInteger(-200);
  set->NewFromDataType(dtInteger, u"Int")->SetAsInteger(70000);
  set->NewFromDataType(dtWord, u"Word")->SetAsInteger(65535);
  set->NewFromDataType(dtBoolean, u"Bool")->SetAsBoolean(true);
  set->NewFromDataType(dtFloat, u"Float")->SetAsFloat(-1.0 / 3);
  set->NewFromDataType(dtCurrency, u"Money")->SetAsCurrency(Currency::FromScaled(-123456789));
  set->NewFromDataType(dtDate, u"Date")->SetAsDateTime(46000);
  set->NewFromDataType(dtTime, u"Time")->SetAsDateTime(0.75);
  set->NewFromDataType(dtDateTime, u"When")->SetAsDateTime(46000.5);
  set->NewFromDataType(dtBytes, u"Bytes")->SetAsBytes({0, 255, 7});
  set->NewFromDataType(dtVarBytes, u"VarBytes")->SetAsBytes({});
  set->NewFromDataType(dtMemo, u"Memo")->SetAsString(String(300, u'm'));
  set->NewFromDataType(dtGraphic, u"Graphic")->SetAsBytes({1});
  set->NewFromDataType(dtFmtMemo, u"FmtMemo")->SetAsString(u"{\\rtf}");
  set->NewFromDataType(dtTypedBinary, u"Typed")->SetAsBytes({2, 3});
  set->NewFromDataType(dtCursor, u"Cursor")->SetAsBytes({4});
  set->NewFromDataType(dtGuid, u"Guid")->SetAsGuid(TGUID::FromLiteral("{D3CDE403-4967-11D1-BB67-0020AFF92537}"));
  set->NewFromDataType(dtInt64, u"Big")->SetAsInt64(-(std::int64_t{1} << 40));
  TKxParameter* list = set->NewFromDataType(dtList, u"List");
  list->SetKind(pkResult);
  TKxParameter* deeper = list->NewFromDataType(dtString, u"Deeper");
  deeper->SetAsString(u"é");
  deeper->SetKind(pkOutput);
  deeper->NewFromDataType(dtInteger, u"Deepest")->SetAsInteger(1);
  // The base class and the raw class are made with new, since no data type leads the factory to
  // them, yet both have a class id and can be stored.
  set->Add(new TKxParameter());
  set->Member(set->Count() - 1)->SetName(u"Base");
  TKxRawParameter* raw = new TKxRawParameter();
  raw->SetName(u"Raw");
  raw->SetAsBytes({9, 8});
  set->Add(raw);
  return set;
}

void ExpectSameTree(const TKxParameter& AExpected, const TKxParameter& AActual) {
  SCOPED_TRACE(StringToUtf8(AExpected.Name()));
  EXPECT_EQ(AActual.ClassName(), AExpected.ClassName());
  EXPECT_EQ(AActual.Name(), AExpected.Name());
  EXPECT_EQ(AActual.Kind(), AExpected.Kind());
  EXPECT_TRUE(AActual.IsSameData(&AExpected, ckBasic));
  // A set and the plain base class have no text and would raise error 9. Raw parameters report
  // dtList and are passed over too, which leaves their value to the IsSameData check above.
  if (AExpected.DataType() != dtList && AExpected.DataType() != dtUnknown) {
    EXPECT_EQ(AActual.GetAsString(), AExpected.GetAsString());
  }
  // The counts must agree before the loop, which uses one index for both trees.
  ASSERT_EQ(AActual.Count(), AExpected.Count());
  for (int i = 0; i < AExpected.Count(); ++i) {
    ExpectSameTree(*AExpected.Member(i), *AActual.Member(i));
    // Loading must set the owner to the new parent on each level, not just copy names and values.
    EXPECT_EQ(AActual.Member(i)->Owner(), &AActual);
  }
}

TEST_F(ParametersTest, EverySetRoundTripsThroughTheObjectStream) {
  auto set = EveryTypeSet();
  const TBytes bytes = set->SaveToBytes();
  // Loading replaces what the target held, its own name and kind included.
  TKxParameters back;
  back.SetName(u"old");
  back.SetKind(pkOutput);
  back.NewFromDataType(dtString, u"Stale");
  back.LoadFromBytes(bytes);
  ExpectSameTree(*set, back);
  EXPECT_EQ(back.SaveToBytes(), bytes);

  // The driver's way: saved into an emptied memory stream, loaded from position 0.
  TKRLMemoryStream stream;
  // Some bytes are written and cut off again, to show that saving into a used stream leaves
  // nothing of them.
  stream.WriteBuffer("junk", 4);
  stream.SetSize(0);
  set->SaveToStream(stream);
  stream.SetPosition(0);
  TKxParameters driver;
  driver.LoadFromStream(stream);
  // Loading must consume exactly what was saved. The format has no end mark, so a byte too many or
  // too few would go unnoticed without this check.
  EXPECT_EQ(stream.Position(), stream.Size());
  ExpectSameTree(*set, driver);

  // Through a variant array too.
  TKxParameters fromVariant;
  fromVariant.LoadFromVariant(set->SaveToVariant());
  ExpectSameTree(*set, fromVariant);
}

class ParameterFilesTest : public ParametersTest {
 protected:
  void SetUp() override {
    ParametersTest::SetUp();
    // The process id keeps test programs that run at the same time out of each other's folder.
    dir_ = std::filesystem::temp_directory_path() / ("kx_parametersets_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
    ParametersTest::TearDown();
  }
  std::filesystem::path dir_;
};

TEST_F(ParameterFilesTest, AParameterFileIsTheBareObjectStream) {
  const String path = Utf8ToString((dir_ / "settings.bin").string());
  {
    // The inner scope closes the file before the set is saved over it. The old content must
    // vanish, because the file is compared as a whole below.
    std::ofstream longer(dir_ / "settings.bin", std::ios::binary);
    longer << std::string(200, 'x');
  }
  auto set = EveryTypeSet();
  set->SaveToFile(path);
  std::ifstream in(dir_ / "settings.bin", std::ios::binary);
  const TBytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(file, set->SaveToBytes());
  TKxParameters back;
  back.LoadFromFile(path);
  ExpectSameTree(*set, back);
}

TEST_F(ParametersTest, KindBytesAreKeptWhateverTheirValue) {
  TBytes bytes = HexBytes(kDirExample);
  // The offsets come from the example: two bytes of class id and five of empty name put the set's
  // kind at 7. Two bytes of count, two of class id and five of name then put the member's kind at
  // 17.
  bytes[17] = 0xC8;  // the member's kind
  bytes[7] = 0x05;   // the set's kind
  TKxParameters set;
  set.LoadFromBytes(bytes);
  EXPECT_EQ(static_cast<int>(set.Kind()), 5);
  // The kind byte is taken as it stands, with no range check, so 0xC8 comes back as 200 and is
  // saved unchanged.
  EXPECT_EQ(static_cast<int>(set.Member(0)->Kind()), 200);
  EXPECT_EQ(set.SaveToBytes(), bytes);
}

TEST_F(ParametersTest, ReadingToleratesWhatTheWriterNeverWrites) {
  struct Case {
    const char* what;
    const char* member;  // class id, name "P", kind, no members, value
    StringView text;
  };
  // The reader decides by the tag it meets, so a value may arrive in a wider or different form
  // than the one saving would choose. "03 E8 03" is 1000 and loads into a float, and 256 in two
  // bytes loads into an Int64.
  const Case cases[] = {
      {"a float as a double", "02 05 06 01 50 00 02 00 15 00 00 00 00 00 00 F8 3F", u"1,5"},
      {"a float as an integer", "02 05 06 01 50 00 02 00 03 E8 03", u"1000"},
      {"a float as a 64-bit integer", "02 05 06 01 50 00 02 00 13 00 00 00 00 01 00 00 00", u"4294967296"},
      {"a 64-bit integer in 16 bits", "04 1E F0 00 00 06 01 50 00 02 00 03 00 01", u"256"},
      {"a string as a long 8-bit string", "02 02 06 01 50 00 02 00 0C 02 00 00 00 8A 9A", u"Šš"},
      {"a string as UTF-16", "02 02 06 01 50 00 02 00 12 01 00 00 00 0D 01", u"č"},
      {"a name as UTF-8", "02 04 14 02 00 00 00 C3 A9 00 02 00 02 07", u"7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TKxParameters set;
    // The common header is a set with one member. Its empty name is in the short form "06 00",
    // where saving writes tag 12 with a zero length, so this form is accepted as well.
    set.LoadFromBytes(HexBytes(std::string("02 01 06 00 00 02 01 ") + c.member));
    ASSERT_EQ(set.Count(), 1);
    EXPECT_EQ(set.Member(0)->GetAsString(), c.text);
  }
}

TEST_F(ParametersTest, CorruptStreamsRaiseTheirErrors) {
  struct Case {
    const char* what;
    const char* bytes;
    const char* error;  // class name
    StringView message;
  };
  // Three kinds of error are kept apart: KxError for a class that is unknown or is the wrong root,
  // EInvalidCast for a registered class that does not fit the place, and EReadError for bad values
  // or missing bytes. The byte counts are checked against the data: "04 00 00 00 10" claims
  // 268435456 bytes with one left, and "02 FF" claims -1.
  const Case cases[] = {
      {"a root of another class", "02 02 06 00 00 02 00 06 00", "KxError",
       u"Nesprávny dátový stream. Očakávaná trieda: TKxParameters, načítaná trieda: TKxStringParameter"},
      {"an unknown member class", "02 01 06 00 00 02 01 02 63", "KxError", u"Perzistentná trieda nie je registrovaná"},
      {"a 64-bit integer where 32 bits are expected",
       "02 01 06 00 00 02 01 02 04 06 00 00 02 00 13 00 00 00 00 01 00 00 00", "EReadError", u"Invalid property value"},
      {"a Boolean as an integer", "02 01 06 00 00 02 01 02 03 06 00 00 02 00 02 01", "EReadError",
       u"Invalid property value"},
      {"a truncated date", "02 01 06 00 00 02 01 02 07 06 00 00 02 00 00 00 00", "EReadError", u"Stream read error"},
      {"a byte count beyond the end", "02 01 06 00 00 02 01 02 1C 06 00 00 02 00 04 00 00 00 10 01", "EReadError",
       u"Stream read error"},
      {"a negative byte count", "02 01 06 00 00 02 01 02 1C 06 00 00 02 00 02 FF 01 02", "EReadError",
       u"Stream read error"},
      {"a member that is not hierarchical", "02 01 06 00 00 02 01 03 F7 01 02 05", "EInvalidCast",
       u"Invalid class typecast"},
      {"a member that is no parameter", "02 01 06 00 00 02 02 02 02 06 00 00 02 00 06 00 03 F5 01 06 01 4E 02 00",
       "EInvalidCast", u"Invalid class typecast"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TKxParameters set;
    try {
      set.LoadFromBytes(HexBytes(c.bytes));
      // Reaching this line means that nothing was raised. It records the failure without throwing,
      // so the handler below does not see it.
      ADD_FAILURE() << "loaded";
    } catch (const Exception& e) {
      EXPECT_EQ(StringToUtf8(e.ClassName()), c.error);
      EXPECT_EQ(e.Message(), String(c.message));
    }
    // Whatever stayed in the set is a parameter.
    for (int i = 0; i < set.Count(); ++i) EXPECT_NE(dynamic_cast<TKxParameter*>(set.Member(i)), nullptr);
    // A failed load may leave the set partly filled. Walking the whole tree shows that what
    // remains can still be used.
    EXPECT_NO_THROW(set.ShowValues());
  }
}

TEST_F(ParametersTest, ObjectAndInterfaceParametersAreNotStreamed) {
  for (const TKxDataType type : {dtObject, dtInterface}) {
    SCOPED_TRACE(static_cast<int>(type));
    TKxParameters set;
    set.NewFromDataType(dtString, u"Before");
    set.NewFromDataType(type, u"Live");
    // Saving is expected to fail even though the first member could be written. The value writer
    // alone, called below with its own stream, refuses in the same way.
    ExpectKxError([&] { set.SaveToBytes(); }, 9, u"Funkcia nie je podporovaná");
    TBytesStream stream;
    TKxWriter writer(stream, 4096);
    ExpectKxError([&] { set.Member(1)->WriteDataOnly(writer); }, 9, u"Funkcia nie je podporovaná");
  }
}

// Truncated, damaged and random blobs meet only the framework's errors; whatever loads saves
// again and loads back to the same bytes.
TEST_F(ParametersTest, RandomAndTruncatedBlobsRaiseOnlyTheFrameworksErrors) {
  auto source = EveryTypeSet();
  const TBytes valid = source->SaveToBytes();
  // The third row stores Name as a float where the others store a string, so the saved rows need
  // more than one set of column headers and damage can strike a change of headers too.
  TKxParameters rows;
  for (int r = 0; r < 3; ++r) {
    TKxParameter* row = rows.NewFromDataType(dtList, u"");
    row->NewFromDataType(dtInteger, u"ID")->SetAsInteger(r);
    row->NewFromDataType(r == 2 ? dtFloat : dtString, u"Name")->SetAsString(u"7");
  }
  TBytesStream superStream;
  rows.SaveToSuperStream(superStream);
  const TBytes validRows = BytesOf(superStream);

  std::vector<std::pair<bool, TBytes>> inputs;  // (super stream, bytes)
  for (const auto& [isSuper, blob] : {std::pair{false, valid}, std::pair{true, validRows}}) {
    // Cuts both valid streams at each third length, beginning with no bytes at all.
    for (std::size_t n = 0; n < blob.size(); n += 3)
      inputs.emplace_back(isSuper, TBytes(blob.begin(), blob.begin() + n));
  }
  std::mt19937 random(20261212);
  while (inputs.size() < 1500) {
    const bool isSuper = random() % 3 == 0;
    TBytes damaged = isSuper ? validRows : valid;
    // One to four bytes are overwritten. A few changes keep most of the stream valid, so that
    // loading gets past the beginning before it meets the damage.
    const int changes = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < changes; ++i) damaged[random() % damaged.size()] = static_cast<std::uint8_t>(random());
    inputs.emplace_back(isSuper, damaged);
  }
  while (inputs.size() < 2000) {
    // At least two bytes are made because the next step overwrites the first two. About half of
    // the inputs get a set's class id that way, without which the root check would refuse nearly
    // all of them.
    TBytes noise(2 + random() % 80);
    for (auto& b : noise) b = static_cast<std::uint8_t>(random());
    if (random() % 2 == 0) noise[0] = 0x02, noise[1] = 0x01;  // a set's class id
    inputs.emplace_back(random() % 4 == 0, noise);
  }

  const std::set<String> allowed = {u"EReadError", u"KxError", u"EInvalidCast"};
  for (const auto& [isSuper, input] : inputs) {
    TKxParameters target;
    target.NewFromDataType(dtString, u"Before");
    try {
      TBytesStream stream(input);
      if (isSuper)
        target.LoadFromSuperStream(stream);
      else
        target.LoadFromStream(stream);
    } catch (const Exception& e) {
      EXPECT_TRUE(allowed.count(e.ClassName())) << ToHex(input) << ": " << StringToUtf8(e.Message());
      // A refused input has no result to check, so the second part is left to inputs that load.
      continue;
    } catch (...) {
      ADD_FAILURE() << "foreign exception for " << ToHex(input);
      continue;
    }
    // The damaged input itself is not the yardstick, because it may use forms that saving writes
    // differently. What must stay the same is the first saved form after one more load and save.
    const TBytes again = target.SaveToBytes();
    TKxParameters back;
    back.LoadFromBytes(again);
    EXPECT_EQ(back.SaveToBytes(), again) << ToHex(input);
  }
}

// ---------------------------------------------------------------------------------------------
// The super stream and the rows form

const char* const kRowsExample =
    "01 01 02 02 02 04 06 02 49 44 00 02 02 06 04 4E 61 6D 65 00 09 02 01 06 01 41 09 02 02 06 01 42 08 00";

std::unique_ptr<TKxParameters> RowsOf(std::initializer_list<std::pair<std::int32_t, StringView>> ARows) {
  auto set = std::make_unique<TKxParameters>();
  for (const auto& [id, name] : ARows) {
    // The rows get a name and a kind on purpose: the rows form does not store either, and the
    // loading test expects both to be gone.
    TKxParameter* row = set->NewFromDataType(dtList, u"Row");
    row->SetKind(pkInput);
    row->NewFromDataType(dtInteger, u"ID")->SetAsInteger(id);
    row->NewFromDataType(dtString, u"Name")->SetAsString(name);
  }
  return set;
}

TEST_F(ParametersTest, TheRowsExampleSavesAndLoadsByteForByte) {
  // The bytes are the form flag 01, list start 01 and column count 2, then class id, name and kind
  // for ID and Name. Each row is 09 followed by its bare values, 08 ends the run and 00 ends the
  // list. Names and classes are thus written once and not in each row.
  auto rows = RowsOf({{1, u"A"}, {2, u"B"}});
  TBytesStream out;
  rows->SaveToSuperStream(out);
  EXPECT_EQ(ToHex(BytesOf(out)), kRowsExample);

  // One foreign byte is appended to show that loading stops at the end of the list and does not
  // read on.
  TBytesStream in(HexBytes(std::string(kRowsExample) + " 77"));
  TKxParameters back;
  // The rows form has no place for the set's own name, so "Table" must survive, while the old
  // member must be replaced.
  back.SetName(u"Table");
  back.NewFromDataType(dtString, u"Stale");
  back.LoadFromSuperStream(in);
  // The stream stands right after the rows form.
  EXPECT_EQ(in.Position(), in.Size() - 1);
  EXPECT_EQ(back.Name(), u"Table");
  ASSERT_EQ(back.Count(), 2);
  for (int r = 0; r < 2; ++r) {
    const TKxParameter* row = back.Member(r);
    EXPECT_EQ(row->ClassName(), u"TKxParameters");
    EXPECT_EQ(row->Name(), u"");
    EXPECT_EQ(row->Kind(), pkUnknown);
    ASSERT_EQ(row->Count(), 2);
    EXPECT_EQ(row->Member(0)->ClassName(), u"TKxIntegerParameter");
    EXPECT_EQ(row->Member(0)->GetAsInteger(), r + 1);
    EXPECT_EQ(row->Member(1)->Name(), u"Name");
  }
  EXPECT_EQ(back.Text(), u"=(ID=1;Name=A;)=(ID=2;Name=B;)");
  // The rows have lost their name and kind by now, but the second save is still identical, because
  // neither is part of this form.
  TBytesStream again;
  back.SaveToSuperStream(again);
  EXPECT_EQ(ToHex(BytesOf(again)), kRowsExample);
}

TEST_F(ParametersTest, TheSuperStreamFlagChoosesTheForm) {
  auto one = RowsOf({{1, u"A"}});
  auto flatRows = SetOf({{dtString, u"A"}, {dtString, u"B"}});
  auto table = RowsOf({{1, u"A"}, {2, u"B"}});
  struct Case {
    const char* what;
    TKxParameters* set;
    int flag;
  };
  // The rows form needs more than one member, and the first must have members itself. The other
  // two sets take the plain form, with flag 0 in front of the bytes SaveToBytes gives.
  const Case cases[] = {
      {"one member", one.get(), 0}, {"a first member without members", flatRows.get(), 0}, {"a table", table.get(), 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TBytesStream stream;
    c.set->SaveToSuperStream(stream);
    const TBytes bytes = BytesOf(stream);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes[0], c.flag);
    if (c.flag == 0) {
      EXPECT_EQ(TBytes(bytes.begin() + 1, bytes.end()), c.set->SaveToBytes());
    }
    stream.SetPosition(0);
    TKxParameters back;
    back.LoadFromSuperStream(stream);
    EXPECT_EQ(back.Count(), c.set->Count());
  }
  // No byte left: nothing is read and the set stays.
  TBytesStream empty;
  TKxParameters kept;
  kept.NewFromDataType(dtString, u"Kept");
  kept.LoadFromSuperStream(empty);
  EXPECT_EQ(kept.Count(), 1);
}

TEST_F(ParametersTest, RowsOfAnotherStructureStartANewRun) {
  // Each case: a first row ID(integer), Name(string), and a second row built by the lambda.
  struct Case {
    const char* what;
    void (*second)(TKxParameter&);
    // 1 means that all three rows share one run of headers and 2 that the second row breaks it.
    // The checks just tell 1 from the rest.
    int runs;
  };
  const Case cases[] = {
      {"the same", [](TKxParameter&) {}, 1},
      {"a name in other case", [](TKxParameter& row) { row.Member(1)->SetName(u"NAME"); }, 1},
      {"an extra cell", [](TKxParameter& row) { row.NewFromDataType(dtString, u"More"); }, 2},
      {"another name", [](TKxParameter& row) { row.Member(1)->SetName(u"Title"); }, 2},
      {"another data type",
       [](TKxParameter& row) {
         // The string cell is replaced by a memo cell of the same name, so name and count still
         // agree and just the type breaks the run.
         row.Delete(1);
         row.NewFromDataType(dtMemo, u"Name");
       },
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto rows = RowsOf({{1, u"A"}, {2, u"B"}, {3, u"C"}});
    // Just the middle row is changed. The rows around it keep the original structure and show
    // whether the reader returns to it.
    c.second(*rows->Member(1));
    TBytesStream stream;
    rows->SaveRowsToStream(stream);
    stream.SetPosition(0);
    TKxParameters back;
    back.LoadRowsFromStream(stream);
    ASSERT_EQ(back.Count(), 3);
    EXPECT_EQ(back.Member(1)->Count(), rows->Member(1)->Count());
    // Within a run the names come from the run's headers.
    EXPECT_EQ(back.Member(1)->Member(1)->Name(), c.runs == 1 ? u"Name" : rows->Member(1)->Member(1)->Name());
    EXPECT_EQ(back.Member(1)->Member(1)->ClassName(), rows->Member(1)->Member(1)->ClassName());
    // The third row must have its own names and values again, not those of the row before it.
    EXPECT_EQ(back.Member(2)->Member(1)->Name(), u"Name");
    EXPECT_EQ(back.Member(2)->Member(1)->GetAsString(), u"C");
    // A run that started again uses its own headers: the stream is longer by them.
    TBytesStream same;
    // The unchanged table gives the size to compare with: equal when the row joined the run, and
    // larger when more headers were written.
    RowsOf({{1, u"A"}, {2, u"B"}, {3, u"C"}})->SaveRowsToStream(same);
    if (c.runs == 1)
      EXPECT_EQ(stream.Size(), same.Size());
    else
      EXPECT_GT(stream.Size(), same.Size() + 4);
  }
}

// A set cell and a raw cell both report dtList; the raw value must not travel under a set's header.
TEST_F(ParametersTest, ACellOfAnotherClassStartsANewRun) {
  TKxParameters rows;
  rows.NewFromDataType(dtList, u"")->NewFromDataType(dtList, u"Cell");
  // Name and reported data type are those of the first row's cell, which leaves the class as the
  // one difference that can start a new run.
  auto* raw = new TKxRawParameter();
  raw->SetName(u"Cell");
  raw->SetAsBytes({5, 6});
  rows.NewFromDataType(dtList, u"")->Add(raw);
  TBytesStream stream;
  rows.SaveRowsToStream(stream);
  stream.SetPosition(0);
  TKxParameters back;
  back.LoadRowsFromStream(stream);
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back.Member(1)->Member(0)->ClassName(), u"TKxRawParameter");
  EXPECT_EQ(back.Member(1)->Member(0)->GetAsBytes(), (TBytes{5, 6}));
}

TEST_F(ParametersTest, CorruptRowsRaiseTheirErrors) {
  struct Case {
    const char* what;
    const char* bytes;
    StringView message;
    int rowsKept;
  };
  // A row is added once it has been read completely. The truncated row breaks off inside its
  // second integer, so one row is kept; with no columns, each 09 alone is a complete row, so two
  // are kept before the missing end is noticed. Column headers are checked before any row is read,
  // which gives 0.
  const Case cases[] = {
      {"no list start", "02 00", u"Invalid property value", 0},
      {"a row marker of another tag", "01 02 01 02 04 06 02 49 44 00 09 02 01 02 05", u"Invalid property value", 1},
      {"a column of a class outside the parameters", "01 02 01 03 F7 01 06 01 58 00 09 02 01 08 00",
       u"Invalid property value", 0},
      {"an unknown column class", "01 02 01 02 63 06 01 58 00 08 00", u"Perzistentná trieda nie je registrovaná", 0},
      {"a truncated row", "01 02 01 02 04 06 02 49 44 00 09 02 01 09 03", u"Stream read error", 1},
      {"no end", "01 02 00 09 09", u"Stream read error", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TBytesStream stream(HexBytes(c.bytes));
    TKxParameters set;
    // This member must be gone even when the very first byte is wrong, so the set is emptied
    // before the list start is checked.
    set.NewFromDataType(dtString, u"Cleared");
    try {
      set.LoadRowsFromStream(stream);
      ADD_FAILURE() << "loaded";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), String(c.message));
    }
    // Cleared first; the rows read before the failure stay.
    EXPECT_EQ(set.Count(), c.rowsKept);
  }
}

}  // namespace
}  // namespace kx
