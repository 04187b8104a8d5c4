#include "persist/uKxParameters.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/KxInterfacedObjects.h"
#include "core/iKRLProperties.h"
#include "core/uKRLScripting.h"
#include "core/uKxError.h"
#include "fakes/FakePersistent.h"
#include "platform/rtl/Hash.h"

namespace kx {
namespace {

using ParamPtr = std::unique_ptr<TKxParameter>;

ParamPtr Make(TKxDataType AType, StringView AName = u"P") {
  return ParamPtr(TKxParameter::CreateFromDataType(AType, AName));
}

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
  for (const auto& [id, name] : ids) {
    EXPECT_EQ(FindPersistentClass(id).Name, name);
    EXPECT_EQ(GetPersistentClassId(FindPersistentClass(id)), id);
  }
  ExpectKxError([] { GetPersistentClassId(TKxObjectParameter::StaticClass()); }, 1750,
                u"Perzistentná trieda nie je registrovaná");
  TKxRawParameter raw;
  EXPECT_EQ(raw.DataType(), dtList);
}

TEST_F(ParametersTest, UnsupportedAccessorsRaiseError9) {
  const String message = u"Funkcia nie je podporovaná";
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
  p->SetAsCurrency(Currency::FromScaled(15000));
  EXPECT_EQ(p->GetAsString(), u"1,5");
  EXPECT_EQ(p->GetAsCurrency().Scaled, 15000);
  p->SetAsDateTime(0);
  EXPECT_EQ(p->GetAsString(), u"");
  p->SetAsInteger(-7);
  EXPECT_EQ(p->GetAsVariant(), Variant(u"-7"));
  EXPECT_EQ(p->DataSize(), 4);
  TGUID guid{0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};
  p->SetAsGuid(guid);
  EXPECT_EQ(p->GetAsString().size(), 26u);
  EXPECT_EQ(p->GetAsGuid(), guid);
}

TEST_F(ParametersTest, IntegerFamilyConversions) {
  for (const TKxDataType type : {dtInteger, dtWord, dtSmallint}) {
    auto p = Make(type, u"Count");
    p->SetAsInteger(7);
    EXPECT_EQ(p->GetAsCurrency().Scaled, 70000);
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
    EXPECT_THROW(p->SetAsString(u"12x"), Exception);
    EXPECT_EQ(p->GetAsInteger(), 5);
    p->SetAsVariant(Variant(u"12"));
    EXPECT_EQ(p->GetAsVariant(), Variant(12));
  }
}

TEST_F(ParametersTest, IntegerHoldsAFull64BitValueOnlyThroughAsFullInt64) {
  TKxIntegerParameter p;
  p.SetName(u"Count");
  ExpectKxError([&] { p.SetAsInt64(2147483648LL); }, 12200,
                u"Metóda TKxIntegerParameter.SetAsInt64:\r\nDo parametra \"Count\" nie je možné zapísať hodnotu typu "
                u"\"Int64\", ktorá obsahuje väčšiu hodnotu, ako sa vojde do typu Integer (2147483648).");
  p.SetAsInt64(-2147483648LL);
  EXPECT_EQ(p.GetAsInteger(), -2147483647 - 1);
  p.SetAsFullInt64(0x100000005LL);
  EXPECT_TRUE(p.IsFullInt64());
  EXPECT_EQ(p.GetAsInteger(), 5);
  EXPECT_EQ(p.GetAsInt64(), 5);
  EXPECT_EQ(p.AsFullInt64(), 0x100000005LL);

  TKxIntegerParameter target;
  target.Assign(&p);
  EXPECT_TRUE(target.IsFullInt64());
  EXPECT_EQ(target.AsFullInt64(), 0x100000005LL);
  TKxFloatParameter notInteger;
  EXPECT_THROW(notInteger.Assign(&p), EInvalidCast);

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
  const std::pair<double, std::int64_t> currencies[] = {{0.00025, 2}, {0.00035, 4}, {-1.23456, -12346}};
  for (const auto& [value, scaled] : currencies) {
    p->SetAsFloat(value);
    EXPECT_EQ(p->GetAsCurrency().Scaled, scaled) << value;
  }
  p->SetAsFloat(-2.75);
  EXPECT_EQ(p->GetAsInteger(), -2);
  EXPECT_EQ(p->GetAsString(), u"-2,75");
  EXPECT_EQ(p->GetAsNormalizedString(), u"-2.75");
  p->SetAsNormalizedString(u"1.5");
  EXPECT_EQ(p->GetAsFloat(), 1.5);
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
  p->SetAsString(u"{AABBCCDD-1122-3344-0102-030405060708}");
  EXPECT_EQ(p->GetAsGuid(), TGUID{});
  p->SetAsVariant(Variant(packed));
  EXPECT_EQ(p->GetAsGuid(), guid);
  std::uint8_t raw[16];
  p->GetData(raw, 16);
  EXPECT_EQ(raw[0], 0xDD);
  EXPECT_EQ(raw[4], 0x22);
  EXPECT_EQ(raw[8], 1);
}

// ---------------------------------------------------------------------------------------------
// Names, literals, copying and hashing

TEST_F(ParametersTest, CaptionAndParamNameCapSplitTheNameAtTheFirstEquals) {
  TKxParameters p;
  p.SetName(u"Amount=Suma");
  EXPECT_EQ(p.ParamNameCap(), u"Amount");
  EXPECT_EQ(p.Caption(), u"Suma");
  p.SetParamNameCap(u"Total");
  EXPECT_EQ(p.Name(), u"Total=Suma");
  p.SetCaption(u"Castka");
  EXPECT_EQ(p.Name(), u"Total=Castka");
  p.SetName(u"Amount");
  EXPECT_EQ(p.Caption(), u"Amount");
  p.SetCaption(u"Suma");
  EXPECT_EQ(p.Name(), u"Amount=Suma");
  p.SetName(u"A=b=c");
  EXPECT_EQ(p.Caption(), u"b=c");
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
  target->Add(TKxParameter::CreateFromDataType(dtBoolean, u"Old"));
  target->Assign(source.get());
  EXPECT_EQ(target->GetAsString(), u"value");
  EXPECT_EQ(target->Name(), u"Src");
  EXPECT_EQ(target->Kind(), pkOutput);
  ASSERT_EQ(target->Count(), 1);
  EXPECT_NE(target->Member(0), member);
  EXPECT_EQ(target->Member(0)->Name(), u"M");
  EXPECT_EQ(target->Member(0)->GetAsInteger(), 3);
  EXPECT_EQ(target->Member(0)->Owner(), target.get());

  target->Assign(nullptr);
  EXPECT_EQ(target->GetAsString(), u"");
  EXPECT_EQ(target->Name(), u"Src");
  EXPECT_EQ(target->Kind(), pkOutput);
  EXPECT_EQ(target->Count(), 1);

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
  amount->SetAsInteger(7);
  big->Assign(amount.get());
  EXPECT_EQ(big->GetAsInt64(), 7);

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

  std::uint32_t hash = 17;
  p.UpdateHash(hash);
  EXPECT_EQ(hash, expected);

  TKxParameter base;  // name and kind only
  base.SetName(u"Ab");
  hash = 0;
  base.UpdateHash(hash);
  EXPECT_EQ(hash, HashLittle(memberKind, 1, HashLittle(name, 4, 0)));
}

// ---------------------------------------------------------------------------------------------
// The byte family, memo files, object and interface parameters

TEST_F(ParametersTest, BytesConversions) {
  auto p = Make(dtBytes);
  p->SetAsBytes({0x01, 0xAB});
  const Variant array = p->GetAsVariant();
  EXPECT_EQ(VarArrayLowBound(array, 1), 0);
  EXPECT_EQ(VarArrayHighBound(array, 1), 1);
  EXPECT_EQ(p->GetAsNormalizedString(), p->GetAsHex());
  EXPECT_EQ(p->GetAsHex(), u"01AB");
  p->SetAsNormalizedString(u"00FF10");
  EXPECT_EQ(p->GetAsBytes(), (TBytes{0x00, 0xFF, 0x10}));
  EXPECT_THROW(p->SetAsHex(u"zz"), Exception);

  p->SetAsString(u"Účet");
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
  const std::uint8_t longer[] = {9, 9, 9, 9, 9, 9};
  stream.WriteBuffer(longer, 6);
  p.SaveDataToStream(stream);
  EXPECT_EQ(stream.Size(), 3);
  TKxVarBytesParameter q;
  q.LoadDataFromStream(stream);
  EXPECT_EQ(q.GetAsBytes(), (TBytes{1, 2, 3}));

  const String file = u"/tmp/parameters-bytes-test.bin";
  p.SaveDataToFile(file);
  q.ClearData();
  q.LoadDataFromFile(file);
  EXPECT_EQ(q.GetAsBytes(), (TBytes{1, 2, 3}));
  std::remove("/tmp/parameters-bytes-test.bin");
  EXPECT_THROW(q.LoadDataFromFile(u"/tmp/parameters-missing/none.bin"), Exception);
  EXPECT_EQ(q.GetAsBytes(), (TBytes{1, 2, 3}));
}

TEST_F(ParametersTest, MemoSavesAndLoadsBareUtf16) {
  TKxMemoParameter p;
  p.SetAsString(u"Ab");
  TMemoryStream stream;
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
  const bool arc = ARCScriptingSwitch();
  SetARCScriptingSwitch(false);
  TKxObjectParameter p;
  TTestPlain object;
  p.SetAsObject(&object);
  EXPECT_EQ(p.GetAsObject(), &object);
  EXPECT_EQ(p.GetAsString(), object.ClassName());
  ExpectKxError([&] { p.GetData(nullptr, 0); }, 9, u"Funkcia nie je podporovaná");
  ExpectKxError([&] { p.SetAsString(u"x"); }, 9, u"Funkcia nie je podporovaná");

  TKxObjectParameter copy;
  copy.Add(TKxParameter::CreateFromDataType(dtString, u"Kept"));
  p.SetName(u"Obj");
  copy.Assign(&p);
  EXPECT_EQ(copy.GetAsObject(), &object);
  EXPECT_EQ(copy.Name(), u"Obj");
  EXPECT_EQ(copy.Count(), 1);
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
  EXPECT_EQ(p.GetAsString(), u"");

  TKxInterfaceParameter copy;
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
  KRLProperty::SetStrProp(p.get(), u"Name", u"Total");
  KRLProperty::SetOrdProp(p.get(), u"Kind", pkOutput);
  EXPECT_EQ(p->Name(), u"Total");
  EXPECT_EQ(p->Kind(), pkOutput);
  EXPECT_TRUE(KRLProperty::HasProperty(p.get(), u"AsNormalizedString"));
  // An accessor the class does not support fails as it does when called directly.
  ExpectKxError([&] { KRLProperty::GetObjectProp(p.get(), u"AsObject"); }, 9, u"Funkcia nie je podporovaná");
}

}  // namespace
}  // namespace kx
