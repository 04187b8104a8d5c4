/*
 * Exercises what CFxBOExt hangs on a business object: field infos, assign functions, two
 * validation rules, and the fields for stamps, users and hash that extensions keep. Each fixture
 * prepares a fake row with the fields its extension needs, then calls the extension directly, as
 * the object would. Results are read from the returned value, from the row's validationErrors and
 * from call logs. Fields must exist before a rule is created, since creation looks them up, while
 * values can be changed between calls. What an extension remembers is shown by counting logged
 * calls or by changing its source afterwards.
 */
#include "bo/uBusObjExt.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "bo/uFrameworkHelpers.h"
#include "bo/uKxStructureManager.h"
#include "core/KxCOMObjectsFunc.h"
#include "fakes/ExceptionText.h"
#include "fakes/FakeBusinessLayer.h"

namespace kx {
namespace {

using fakes::TCallLog;
using fakes::TFakeBusinessObject;
using fakes::TFakeBusinessObjectSpace;
using fakes::TFakeCompanyCache;
using fakes::TFakeMoniker;
using ::testing::HasSubstr;

std::string Utf8(const String& AText) { return StringToUtf8(AText); }

// Entries are compared whole, so ACall has to carry the logged arguments too, not just the name of
// the call.
std::int32_t CountOf(const std::vector<String>& ACalls, const String& ACall) {
  return static_cast<std::int32_t>(std::count(ACalls.begin(), ACalls.end(), ACall));
}

// Gives a second reference to the same fake, not a copy: values a test later sets through AObject
// are seen by the code under test.
Ref<IKxBusinessObject> AsObject(const Ref<TFakeBusinessObject>& AObject) {
  return Ref<IKxBusinessObject>(static_cast<IKxBusinessObject*>(AObject.get()));
}

// ---- the framework object behind an interface

TEST(CFxCOMObjects, Interface2InstanceGivesTheCOMObjectBehindTheInterface) {
  auto object = MakeRef<TFakeBusinessObject>();
  EXPECT_EQ(object->COMObject(), CFxCOMObjects::Interface2Instance(AsObject(object)));
  EXPECT_EQ(nullptr, CFxCOMObjects::Interface2Instance(nullptr));

  // An object that is not a framework object, and one without IKxInstance at all.
  auto plain = MakeRef<TKxInterfacedObject>();
  EXPECT_THROW(CFxCOMObjects::Interface2Instance(Ref<IKxInstance>(plain)), EInvalidCast);
  // Hiding comes last because the first expectation of this test needs the interface on the same
  // object.
  object->Hide(IKxInstance::IID);
  EXPECT_THROW(CFxCOMObjects::Interface2Instance(AsObject(object)), EIntfCastError);
}

// ---- field infos

// A field info of a code whose Validate answers as told and is logged.
class TStubFieldInfo : public TInterfacedObject, public IKxFieldInfo {
  KX_IMPLEMENTS(TInterfacedObject, IKxFieldInfo)
 public:
  // ALog is borrowed and is used only inside Validate, so it has to live as long as Validate can
  // still be called.
  TStubFieldInfo(String AName, std::int32_t ACode, bool AValid, TCallLog* ALog)
      : name(std::move(AName)), code(ACode), valid(AValid), log(ALog) {}
  std::int32_t GetCode() override { return code; }
  String GetName() override { return name; }
  String GetDisplayLabel() override { return name; }
  std::int32_t GetSize() override { return 0; }
  std::int32_t GetPrecision() override { return 0; }
  std::int32_t GetDisplayPrecision() override { return 0; }
  String GetDisplayFormat() override { return String(); }
  bool Validate() override {
    log->Add(u"Validate " + name);
    return valid;
  }

  String name;
  std::int32_t code;
  bool valid;
  TCallLog* log;
};

class FieldInfos : public ::testing::Test {
 protected:
  // Every stub of a test writes to the one log, which makes the order across several infos
  // visible.
  Ref<IKxFieldInfo> Stub(const String& AName, std::int32_t ACode, bool AValid = true) {
    return MakeRef<TStubFieldInfo>(AName, ACode, AValid, &validations);
  }

  Ref<TFakeBusinessObject> row = MakeRef<TFakeBusinessObject>();
  TCallLog validations;
};

TEST_F(FieldInfos, TheFirstFieldInfoRegistersTheOnlyExtensionOfTheObject) {
  Ref<IKxFieldInfo> a = Stub(u"A", 1);
  Ref<IKxFieldInfo> b = Stub(u"B", 2);
  CFxBOExt::AddFieldInfo(AsObject(row), a);
  CFxBOExt::AddFieldInfo(AsObject(row), b);
  // One registration for two infos: the second AddFieldInfo has to find the extension the first
  // one left on the row and add to it.
  EXPECT_EQ(1, CountOf(row->Calls(), u"AddExtension"));
  EXPECT_EQ(a, CFxBOExt::FindFieldInfo(AsObject(row), u"A"));
  EXPECT_EQ(b, CFxBOExt::GetFieldInfo(AsObject(row), u"B"));
  EXPECT_EQ(nullptr, CFxBOExt::FindFieldInfo(AsObject(row), u"C"));
}

TEST_F(FieldInfos, AMissingFieldInfoIsNilToFindAndAnAssertionToGet) {
  EXPECT_EQ(nullptr, CFxBOExt::FindFieldInfo(AsObject(row), u"Quantity"));
  EXPECT_THAT(Utf8(MessageOf<EAssertionFailed>([&] { CFxBOExt::GetFieldInfo(AsObject(row), u"Quantity"); })),
              HasSubstr("Field info \"Quantity\" not found"));
  // The lookup is repeated because the two failures differ: above, the row had no field-info
  // extension at all; from here on it has one that lacks the name. Callers get the same message
  // either way.
  CFxBOExt::AddFieldInfo(AsObject(row), Stub(u"A", 1));
  EXPECT_THAT(Utf8(MessageOf<EAssertionFailed>([&] { CFxBOExt::GetFieldInfo(AsObject(row), u"Quantity"); })),
              HasSubstr("Field info \"Quantity\" not found"));
  EXPECT_THROW(CFxBOExt::AddFieldInfo(nullptr, Stub(u"A", 1)), EAssertionFailed);
  EXPECT_THROW(CFxBOExt::AddFieldInfo(AsObject(row), nullptr), EAssertionFailed);
}

TEST_F(FieldInfos, ASecondFieldInfoOfTheSameNameFailsAndTheFirstStays) {
  Ref<IKxFieldInfo> first = Stub(u"Quantity", 1);
  CFxBOExt::AddFieldInfo(AsObject(row), first);
  // The codes differ, 1 and 2, so it is the name alone that makes the two infos collide.
  EXPECT_THAT(Utf8(MessageOf<EAssertionFailed>([&] { CFxBOExt::AddFieldInfo(AsObject(row), Stub(u"Quantity", 2)); })),
              HasSubstr("Field info \"Quantity\" already registered"));
  EXPECT_EQ(first, CFxBOExt::GetFieldInfo(AsObject(row), u"Quantity"));
}

TEST_F(FieldInfos, FieldValidateAsksTheInfosOfTheCodeUntilTheFirstFailure) {
  auto extension = MakeRef<TKxFieldInfoExtension>();
  extension->AddField(Stub(u"A", 7, true));
  extension->AddField(Stub(u"B", 8, false));
  extension->AddField(Stub(u"C", 7, false));
  extension->AddField(Stub(u"D", 7, false));
  // The object-wide check passes although C and D would fail, and the empty log below shows that
  // no info was even asked.
  EXPECT_TRUE(extension->Validate());
  EXPECT_TRUE(extension->FieldValidate(9));
  EXPECT_TRUE(validations.Calls().empty());
  // Code 7 belongs to A, C and D. A passes, B is passed over because its code is 8, C fails and
  // ends the walk, so D is never asked. Code 9 above matched nothing, which counts as valid.
  EXPECT_FALSE(extension->FieldValidate(7));
  EXPECT_EQ((std::vector<String>{u"Validate A", u"Validate C"}), validations.Calls());
  EXPECT_THROW(extension->GetField(u"X"), EAssertionFailed);
}

// A row with a quantity in millionths, its unit rate, and the quantity shown in units.
class UnitQuantityFields : public ::testing::Test {
 protected:
  UnitQuantityFields() {
    row->AddField(u"Quantity", 1, dtFloat).AddField(u"UnitRate", 2, dtFloat).AddField(u"QuantityInUnits", 3, dtFloat);
    // The two precisions play different parts: the 6 of Quantity is the starting point for the
    // precision in units, while the 3 of QuantityInUnits comes back as the display precision.
    row->Desc(u"Quantity")->Precision = 6;
    row->Desc(u"QuantityInUnits")->Precision = 3;
    row->Desc(u"QuantityInUnits")->Size = 19;
    row->Desc(u"QuantityInUnits")->SetDisplayLabel(u"Množstvo v MJ");
  }
  Ref<TFakeBusinessObject> row = MakeRef<TFakeBusinessObject>();
};

TEST_F(UnitQuantityFields, PrecisionFollowsTheDecimalPlacesOfTheUnitRate) {
  // Created while Quantity still has precision 6. It goes on answering from 6 after the
  // description drops to 2 on the next line, so swapping the two lines would change what is
  // tested.
  Ref<IKxFieldInfo> converted = CFxBOExt::UnitQuantityField(AsObject(row), u"QuantityInUnits", u"UnitRate", u"Quantity");
  row->Desc(u"Quantity")->Precision = 2;  // the field without a quantity keeps millionths regardless
  Ref<IKxFieldInfo> itself = CFxBOExt::UnitQuantityWithOutQuantityField(AsObject(row), u"Quantity", u"UnitRate");
  const struct {
    double rate;
    std::int32_t precision;
  } cases[] = {{0.25, 4}, {1, 6}, {100, 8}};
  for (const auto& c : cases) {
    // The rate is written after both infos exist, so GetPrecision has to read it from the row at
    // each call. Starting from 6, a rate of 0.25 has two decimals and gives 6 - 2 = 4, a rate of 1
    // leaves 6, and 100 has two trailing zeros and gives 6 + 2 = 8.
    row->Value(u"UnitRate")->SetAsFloat(c.rate);
    EXPECT_EQ(c.precision, converted->GetPrecision()) << c.rate;
    EXPECT_EQ(c.precision, itself->GetPrecision()) << c.rate;
  }
}

TEST_F(UnitQuantityFields, DescribesTheNamedFieldWithAWideDecimalMask) {
  Ref<IKxFieldInfo> info = CFxBOExt::UnitQuantityField(AsObject(row), u"QuantityInUnits", u"UnitRate", u"Quantity");
  EXPECT_EQ(3, info->GetCode());
  EXPECT_EQ(u"QuantityInUnits", info->GetName());
  EXPECT_EQ(19, info->GetSize());
  EXPECT_EQ(3, info->GetDisplayPrecision());
  // Size 19 and the 3 display places are those set on the named field. The 6 in the middle is not:
  // the named field's own precision is 3.
  EXPECT_EQ(BuildNumberFormatEx(19, 6, 3, true), info->GetDisplayFormat());
  EXPECT_TRUE(info->Validate());
  // The label is read once and kept.
  EXPECT_EQ(u"Množstvo v MJ", info->GetDisplayLabel());
  // Changing the description after the first read shows that the label is kept, unlike the unit
  // rate, which is read afresh.
  row->Desc(u"QuantityInUnits")->SetDisplayLabel(u"Iné");
  EXPECT_EQ(u"Množstvo v MJ", info->GetDisplayLabel());
}

TEST_F(UnitQuantityFields, TestsTheRowsQuantityAgainstAnIndivisibleQuantity) {
  Ref<IKxUnitQuantityFieldInfo> info = As<IKxUnitQuantityFieldInfo>(
      CFxBOExt::UnitQuantityField(AsObject(row), u"QuantityInUnits", u"UnitRate", u"Quantity"));
  // The unit rate takes part in the test. 7.5 at rate 3 is 2.5 units, exactly one step. The 10
  // below is about 3.33 units, which is no multiple of 2.5, although 10 itself would be four whole
  // steps.
  row->Value(u"Quantity")->SetAsFloat(7.5);
  row->Value(u"UnitRate")->SetAsFloat(3);
  EXPECT_TRUE(info->TestForIndivisibleQuantity(2.5));
  row->Value(u"Quantity")->SetAsFloat(10);
  EXPECT_FALSE(info->TestForIndivisibleQuantity(2.5));
}

TEST_F(UnitQuantityFields, CreationNeedsTheObjectAndBothDescriptions) {
  EXPECT_THROW(CFxBOExt::UnitQuantityField(nullptr, u"QuantityInUnits", u"UnitRate", u"Quantity"), EAssertionFailed);
  // Each call spoils one argument and keeps the others valid, so the assertion can be put down to
  // that argument.
  EXPECT_THROW(CFxBOExt::UnitQuantityField(AsObject(row), u"Missing", u"UnitRate", u"Quantity"), EAssertionFailed);
  EXPECT_THROW(CFxBOExt::UnitQuantityField(AsObject(row), u"QuantityInUnits", u"UnitRate", u"Missing"),
               EAssertionFailed);
}

// ---- assign functions

class TStubAssignFunc : public TInterfacedObject, public IKxBOAssignFunc {
  KX_IMPLEMENTS(TInterfacedObject, IKxBOAssignFunc)
 public:
  TStubAssignFunc(String AName, const TGUID& AID, bool AEnabled, TCallLog* ALog)
      : name(std::move(AName)), id(AID), enabled(AEnabled), log(ALog) {}
  TGUID GetID() override { return id; }
  bool GetEnabled() override { return enabled; }
  void AssignFrom(const Ref<IKxBusinessObject>& ASource) override {
    // Writes nil for a missing source, since Assign passes a null object on to the functions
    // instead of leaving them out.
    log->Add(name + u" assigns from " + (ASource ? ASource->GetOID() : String(u"nil")));
  }
  // ASource has to be another TStubAssignFunc, because its name is read straight from the cast.
  void TakeOver(const Ref<IKxBOAssignFunc>& ASource) override {
    log->Add(name + u" takes over " + dynamic_cast<TStubAssignFunc*>(ASource.get())->name);
  }
  void SaveRelatedObjects() override { log->Add(name + u" saves"); }

  String name;
  TGUID id;
  bool enabled;
  TCallLog* log;
};

// Functions of two objects are paired by these IDs. The stubs carry different names on each side,
// such as A and source A, so a match by name would show up as a missing take-over.
constexpr TGUID IdA = TGUID::FromLiteral("{6F3E4A11-0000-4000-8000-00000000000A}");
constexpr TGUID IdB = TGUID::FromLiteral("{6F3E4A11-0000-4000-8000-00000000000B}");
constexpr TGUID IdC = TGUID::FromLiteral("{6F3E4A11-0000-4000-8000-00000000000C}");

class AssignFunctions : public ::testing::Test {
 protected:
  AssignFunctions() {
    source->oid = u"0000000042";
    // The five functions cover the cases of Assign: A is enabled and has a counterpart, B has one
    // but is disabled, C is enabled and has none. The source's own flags are the reverse, A off
    // and B on, to show that they do not decide.
    Add(target, u"A", IdA, true);
    Add(target, u"B", IdB, false);
    Add(target, u"C", IdC, true);
    Add(source, u"source A", IdA, false);
    Add(source, u"source B", IdB, true);
  }
  void Add(const Ref<TFakeBusinessObject>& AObject, const String& AName, const TGUID& AID, bool AEnabled) {
    CFxBOExt::AddAssignFunc(AsObject(AObject), MakeRef<TStubAssignFunc>(AName, AID, AEnabled, &log));
  }
  // Reached by casting the object itself, which works only once Add has registered the extension
  // there.
  Ref<IKxBOAssignExtension> Extension(const Ref<TFakeBusinessObject>& AObject) {
    return As<IKxBOAssignExtension>(AsObject(AObject));
  }

  // Declared before the two objects and so destroyed after them, as their assign functions keep a
  // pointer to it.
  TCallLog log;
  Ref<TFakeBusinessObject> target = MakeRef<TFakeBusinessObject>();
  Ref<TFakeBusinessObject> source = MakeRef<TFakeBusinessObject>();
};

TEST_F(AssignFunctions, OneExtensionPerObjectListsTheFunctionsInOrder) {
  // The constructor added three functions to the target, yet only the first of them led to a
  // registration.
  EXPECT_EQ(1, CountOf(target->Calls(), u"AddExtension"));
  Ref<IKxBOAssignExtension> extension = Extension(target);
  ASSERT_EQ(3, extension->GetCount());
  EXPECT_EQ(IdB, extension->GetAssignFunc(1)->GetID());
  EXPECT_EQ(IdC, extension->FindAssignFunc(IdC)->GetID());
  // An unknown ID gives null and no exception, which lets Assign treat a missing counterpart as an
  // ordinary case.
  EXPECT_EQ(nullptr, Extension(source)->FindAssignFunc(IdC));
  EXPECT_THROW(CFxBOExt::AddAssignFunc(nullptr, nullptr), EAssertionFailed);
}

TEST_F(AssignFunctions, AssignTakesOverMatchingFunctionsAndRunsOnlyTheEnabledOnes) {
  Extension(target)->Assign(AsObject(source));
  // Taking over and assigning alternate function by function; they are not two separate passes. B
  // takes over although it is disabled, then does not assign. C finds no counterpart and only
  // assigns. Source A being disabled does not stop A.
  EXPECT_EQ((std::vector<String>{u"A takes over source A", u"A assigns from 0000000042", u"B takes over source B",
                                 u"C assigns from 0000000042"}),
            log.Calls());
}

TEST_F(AssignFunctions, AssignFromNoObjectOnlyAssigns) {
  Extension(target)->Assign(nullptr);
  // With no source there is nothing to take over, but the enabled functions still run and have to
  // cope with a null object.
  EXPECT_EQ((std::vector<String>{u"A assigns from nil", u"C assigns from nil"}), log.Calls());
}

TEST_F(AssignFunctions, ASourceWithoutAssignFunctionsIsACastErrorBeforeAnyFunctionRuns) {
  auto bare = MakeRef<TFakeBusinessObject>();
  EXPECT_THROW(Extension(target)->Assign(AsObject(bare)), EIntfCastError);
  // The empty log is the point: the source is cast before the first function runs, so a failed
  // Assign does not leave the target half assigned.
  EXPECT_TRUE(log.Calls().empty());
}

TEST_F(AssignFunctions, SavingRelatedObjectsRunsTheEnabledFunctions) {
  Extension(target)->SaveRelatedObjectsFromAssign();
  EXPECT_EQ((std::vector<String>{u"A saves", u"C saves"}), log.Calls());
}

// ---- the total-price rule

// A row offering a stated total price.
class TStatedTotal : public TInterfacedObject, public IKxStatedTotalPriceMarker, public IKxStatedTotalPrice {
  KX_IMPLEMENTS(TInterfacedObject, IKxStatedTotalPriceMarker, IKxStatedTotalPrice)
 public:
  explicit TStatedTotal(double AValue) : value(AValue) {}
  double GetStatedTotalPrice() override { return value; }
  // Read anew at each call, so a test can change the stated total after the object has been
  // attached to the row.
  double value;
};

// A header that is itself a row of the document above it.
class THeaderOfDocument : public TInterfacedObject, public IKxDocumentOfHeader {
  KX_IMPLEMENTS(TInterfacedObject, IKxDocumentOfHeader)
 public:
  explicit THeaderOfDocument(Ref<IKxBusinessMoniker> ADocument) : document(std::move(ADocument)) {}
  Ref<IKxBusinessMoniker> GetDocumentMoniker() override { return document; }
  Ref<IKxBusinessMoniker> document;
};

// APricePrecision is a rounding area, not a number of decimals: in these tests area 0 rounds to
// hundredths and area 2 to ten-thousandths.
Ref<TFakeBusinessObject> NewDocumentHeader(std::int32_t APricePrecision) {
  auto header = MakeRef<TFakeBusinessObject>();
  header->AddField(u"PricePrecision", 50, dtInteger);
  header->Value(u"PricePrecision")->SetAsInteger(APricePrecision);
  return header;
}

class TotalPriceRule : public ::testing::Test {
 protected:
  TotalPriceRule() {
    row->AddField(u"TotalPrice", 10, dtFloat).AddField(u"UnitPrice", 11, dtFloat).AddField(u"Quantity", 12, dtFloat);
    row->AddField(u"UnitRate", 13, dtFloat).AddField(u"QUnit", 14, dtString);
    // These precisions serve twice: they set the places at which the numbers are rounded or
    // compared, and the number of decimals shown in the error text.
    row->Desc(u"TotalPrice")->Precision = 3;
    row->Desc(u"UnitPrice")->Precision = 4;
    row->Desc(u"Quantity")->Precision = 2;
    row->Desc(u"UnitRate")->Precision = 6;
    // 1.2345 a piece, 3 pieces: 3.7035, or 3.70 rounded by the header's area 0 (hundredths).
    Set(3.7, 1.2345, 3, 1);
    row->Value(u"QUnit")->SetAsString(u"ks");
    // The rule looks only at a row that is new or updated and has a changed field that matters to
    // the price. Without this line and the next one each check would be skipped and pass, whatever
    // the numbers.
    row->state = {osUpdated};
    row->changedFields = {u"Quantity"};
    row->header = MakeRef<TFakeMoniker>(header);
    // Comes after the AddField calls, because creation asserts when one of the five fields is
    // missing. The header can still be replaced later, as several tests do.
    extension = CFxBOExt::TotalPriceValidation(AsObject(row));
  }
  void Set(double ATotal, double AUnitPrice, double AQuantity, double AUnitRate) {
    row->Value(u"TotalPrice")->SetAsFloat(ATotal);
    row->Value(u"UnitPrice")->SetAsFloat(AUnitPrice);
    row->Value(u"Quantity")->SetAsFloat(AQuantity);
    row->Value(u"UnitRate")->SetAsFloat(AUnitRate);
  }

  Ref<TFakeBusinessObject> row = MakeRef<TFakeBusinessObject>();
  Ref<TFakeBusinessObject> header = NewDocumentHeader(0);
  Ref<IKxBOValidationExtension> extension;
};

TEST_F(TotalPriceRule, HoldsWhenTheTotalAgreesAfterTheHeadersRounding) {
  EXPECT_TRUE(extension->Validate());
  EXPECT_TRUE(extension->FieldValidate(10));
  EXPECT_TRUE(row->validationErrors.empty());
  // Area 2 rounds to ten-thousandths: 3.7035 no longer agrees with 3.700.
  header->Value(u"PricePrecision")->SetAsInteger(2);
  EXPECT_FALSE(extension->FieldValidate(10));
}

TEST_F(TotalPriceRule, IsSkippedForOtherFieldsUnchangedRowsAndAZeroUnitPrice) {
  // 99 is far from the computed 3.70, so each true that follows can only mean the rule was
  // skipped: for code 11, which is UnitPrice, for a row with no state, and for a change of QUnit
  // alone.
  row->Value(u"TotalPrice")->SetAsFloat(99);
  EXPECT_TRUE(extension->FieldValidate(11));
  row->state = {};
  EXPECT_TRUE(extension->FieldValidate(10));
  row->state = {osNew};
  row->changedFields = {u"QUnit"};
  EXPECT_TRUE(extension->FieldValidate(10));
  // Quantity, the fourth field that triggers the rule, is what the fixture marks as changed. Here
  // the row is osNew, so new rows are checked just like updated ones.
  for (const char16_t* field : {u"TotalPrice", u"UnitPrice", u"UnitRate"}) {
    row->changedFields = {field};
    EXPECT_FALSE(extension->FieldValidate(10)) << Utf8(field);
  }
  // 0.00004 becomes 0.0000 at the four places of UnitPrice. The changed field is still UnitRate
  // from the loop, so it is the price that causes the skip.
  row->Value(u"UnitPrice")->SetAsFloat(0.00004);  // zero at the unit price's precision
  EXPECT_TRUE(extension->FieldValidate(10));
  // Exactly the three failures of the loop; a skipped check adds no error.
  EXPECT_EQ(3u, row->validationErrors.size());
}

TEST_F(TotalPriceRule, AFailureAddsTheErrorWithTheNumbersAsText) {
  // 6 at a rate of 2 is 3 units, and 3 × 1.2345 rounds to 3.70, which does not agree with 7. The
  // error therefore quotes 3 as the quantity, not the 6 stored in the row.
  Set(7, 1.2345, 6, 2);
  EXPECT_FALSE(extension->FieldValidate(10));
  ASSERT_EQ(1u, row->validationErrors.size());
  const auto& error = row->validationErrors[0];
  EXPECT_EQ(10, error.code);
  EXPECT_EQ(u"Nesúhlasí celková cena %0:s voči jednotkovej cene %1:s a množstvu %2:s %3:s", error.format);
  EXPECT_EQ((std::vector<String>{FormatFloatNumber(7, 15, 3), FormatFloatNumber(1.2345, 15, 4),
                                 FormatFloatNumber(3, 15, 2), u"ks"}),
            error.args);
}

TEST_F(TotalPriceRule, TheQuantityInUnitsIsRoundedByTheQuantitysPrecisionLessTheRatesPlaces) {
  // 10 / 3 at 2 - 0 places is 3.33; 3.33 × 3 = 9.99 agrees, 10 would not.
  Set(9.99, 3, 10, 3);
  EXPECT_TRUE(extension->FieldValidate(10));
  // A rate of 0.25 takes two places: 1.1 / 0.25 = 4.4 at 2 - 2 places is 4, and 4 × 3 = 12.
  Set(12, 3, 1.1, 0.25);
  EXPECT_TRUE(extension->FieldValidate(10));
  // 13.2 is 4.4 × 3, the total that an unrounded quantity would give. Its failure proves that the
  // quantity is rounded to 4 before it is multiplied.
  Set(13.2, 3, 1.1, 0.25);
  EXPECT_FALSE(extension->FieldValidate(10));
  // The message formats the quantity with the same 2 - 2 = 0 places that the computation used.
  EXPECT_EQ(FormatFloatNumber(4.4, 15, 0), row->validationErrors.at(0).args.at(2));
}

TEST_F(TotalPriceRule, AHeaderWithoutPricePrecisionLeavesTheExpectedTotalUnrounded) {
  auto plainHeader = MakeRef<TFakeBusinessObject>();
  row->header = MakeRef<TFakeMoniker>(plainHeader);
  EXPECT_FALSE(extension->FieldValidate(10));  // 3.7035 against 3.700 at three places
  // With no rounding by the header, 3.7035 meets the total only at the three places of TotalPrice,
  // where it becomes 3.704.
  Set(3.704, 1.2345, 3, 1);
  EXPECT_TRUE(extension->FieldValidate(10));
}

TEST_F(TotalPriceRule, TheFieldCodeIsLearnedOnceAndTheValueReadAtEveryCheck) {
  EXPECT_TRUE(extension->FieldValidate(10));
  // A later header without the field is still read by the code learned first.
  row->header = MakeRef<TFakeMoniker>(NewDocumentHeader(2));
  // The header now in place gives area 2, under which 3.7035 stays as it is and disagrees with
  // 3.700. Had the area 0 of the first check been kept, this would still pass.
  EXPECT_FALSE(extension->FieldValidate(10));
}

TEST_F(TotalPriceRule, AHeaderThatIsARowTakesThePrecisionOfItsDocument) {
  auto document = NewDocumentHeader(2);  // ten-thousandths: 3.7035 does not agree
  auto rowHeader = MakeRef<TFakeBusinessObject>();
  auto documentOfHeader = MakeRef<THeaderOfDocument>(MakeRef<TFakeMoniker>(document));
  // The header offers its document through an extension, so the rule has to ask the header for the
  // interface and then follow the moniker it gets.
  rowHeader->extensions.push_back(Ref<IInterface>(static_cast<IKxDocumentOfHeader*>(documentOfHeader.get())));
  rowHeader->AddField(u"PricePrecision", 50, dtInteger);  // its own value 0 would agree
  row->header = MakeRef<TFakeMoniker>(rowHeader);
  EXPECT_FALSE(extension->FieldValidate(10));
}

TEST_F(TotalPriceRule, AStatedTotalThatAgreesAtTwoPlacesOverridesTheComputation) {
  // 5 disagrees with the computed 3.70, so only the stated total can make the check pass: 5.004 is
  // 5.00 at two places. With 5.01 it agrees with neither and fails.
  Set(5, 1.2345, 3, 1);
  auto stated = MakeRef<TStatedTotal>(5.004);
  row->extensions.push_back(Ref<IInterface>(static_cast<IKxStatedTotalPrice*>(stated.get())));
  EXPECT_TRUE(extension->FieldValidate(10));
  stated->value = 5.01;
  EXPECT_FALSE(extension->FieldValidate(10));
}

TEST_F(TotalPriceRule, AZeroUnitRateHoldsInsteadOfDividingByZero) {
  // A total of 5 would fail at a rate of 1, so passing here without an error comes from the zero
  // rate and not from matching numbers.
  Set(5, 1.2345, 3, 0);
  EXPECT_TRUE(extension->FieldValidate(10));
  EXPECT_TRUE(row->validationErrors.empty());
}

TEST_F(TotalPriceRule, ANullHeaderBeforeThePrecisionFieldIsKnownIsAnAssertion) {
  // No check has run yet, so the rule does not know the code of PricePrecision and has to open the
  // header to learn it, which a null moniker cannot give.
  row->header = MakeRef<TFakeMoniker>(TGUID{}, String());
  dynamic_cast<TFakeMoniker*>(row->header.get())->isNull = true;
  EXPECT_THROW(extension->FieldValidate(10), EAssertionFailed);
  // With the row interface gone as well, the failure is still an assertion and not a cast error.
  row->Hide(IKxDataRow::IID);
  EXPECT_THROW(extension->FieldValidate(10), EAssertionFailed);
}

TEST_F(TotalPriceRule, CreationNeedsAllFiveFields) {
  for (const char16_t* missing : {u"TotalPrice", u"UnitPrice", u"Quantity", u"UnitRate", u"QUnit"}) {
    auto other = MakeRef<TFakeBusinessObject>();
    // Builds an object with the other four fields. The code is the number of fields already there
    // plus one, so codes stay unique from 1 to 4. The data type plays no part here, hence dtFloat
    // even for QUnit.
    for (const char16_t* field : {u"TotalPrice", u"UnitPrice", u"Quantity", u"UnitRate", u"QUnit"})
      if (String(field) != missing) other->AddField(field, static_cast<std::int32_t>(other->descs.size() + 1), dtFloat);
    EXPECT_THROW(CFxBOExt::TotalPriceValidation(AsObject(other)), EAssertionFailed) << Utf8(missing);
  }
}

// ---- the indivisible-quantity rule

class TQuantitySwitch : public TInterfacedObject, public IKxIndivisibleQuantitySwitch {
  KX_IMPLEMENTS(TInterfacedObject, IKxIndivisibleQuantitySwitch)
 public:
  explicit TQuantitySwitch(bool AOn) : on(AOn) {}
  bool GetCheckIndivisibleQuantity() override { return on; }
  bool on;
};

class IndivisibleQuantityRule : public ::testing::Test {
 protected:
  IndivisibleQuantityRule() {
    row->AddField(u"Quantity", 1, dtFloat).AddField(u"StoreCard_ID", 2, dtString).AddField(u"QUnit", 3, dtString);
    row->AddField(u"UnitRate", 4, dtFloat).AddField(u"RowType", 5, dtInteger);
    // 10 is no multiple of the step 3 set below, so the rule fails by default. A test that expects
    // true has to name what makes it pass.
    row->Value(u"Quantity")->SetAsFloat(10);
    row->Value(u"StoreCard_ID")->SetAsString(u"0000000007");
    row->Value(u"QUnit")->SetAsString(u"bal");
    row->Value(u"UnitRate")->SetAsFloat(1);
    row->Value(u"RowType")->SetAsInteger(3);
    row->companyCache = Ref<IInterface>(static_cast<IKxCompanyCache*>(company.get()));
    storeCard->displayName = u"Skrutka M6";
    storeCard->indivisibleQuantities[u"bal"] = 3;
    // The card writes to the row's log, which is what lets Lookups count questions put to the card
    // by reading the row's calls.
    storeCard->log = row->log;
    // The key 2 is the code of StoreCard_ID, by which the row resolves the link to the card.
    row->references[2] = MakeRef<TFakeMoniker>(storeCard);
  }
  // Each call creates another rule, so a test about what a rule remembers has to keep one in a
  // variable.
  Ref<IKxBOValidationExtension> Rule(const String& ARowTypeField = u"RowType", const String& AMessage = String()) {
    return CFxBOExt::IndivisibleQuantityValidation(AsObject(row), u"Quantity", u"StoreCard_ID", u"QUnit", u"UnitRate",
                                                   ARowTypeField, AMessage);
  }
  // Counts questions for the unit bal only; another unit is logged under its own text.
  std::int32_t Lookups() { return CountOf(row->Calls(), u"GetIndivisibleQuantity bal"); }

  Ref<TFakeBusinessObject> row = MakeRef<TFakeBusinessObject>();
  Ref<TFakeBusinessObject> storeCard = MakeRef<TFakeBusinessObject>();
  Ref<TFakeCompanyCache> company = MakeRef<TFakeCompanyCache>();
};

TEST_F(IndivisibleQuantityRule, AQuantityOffTheStepAddsTheStandardMessage) {
  Ref<IKxBOValidationExtension> rule = Rule();
  // The object-wide check passes although the quantity is off the step; the rule answers only when
  // the field itself is validated.
  EXPECT_TRUE(rule->Validate());
  EXPECT_FALSE(rule->FieldValidate(1));
  ASSERT_EQ(1u, row->validationErrors.size());
  const auto& error = row->validationErrors[0];
  EXPECT_EQ(1, error.code);
  EXPECT_EQ(u"Zadané množstvo musí rešpektovať nedeliteľné množstvo %0:s pre jednotku %1:s na skladovej karte %2:s.",
            error.format);
  EXPECT_EQ((std::vector<String>{FormatFloatNumber(3, 13, 2), u"bal", u"Skrutka M6"}), error.args);
  // 12 is four steps of 3. The same rule now passes and leaves the earlier error alone: it adds
  // errors and does not clear them.
  row->Value(u"Quantity")->SetAsFloat(12);
  EXPECT_TRUE(rule->FieldValidate(1));
  EXPECT_EQ(1u, row->validationErrors.size());
}

TEST_F(IndivisibleQuantityRule, AGivenMessageReplacesTheStandardOne) {
  EXPECT_FALSE(Rule(u"RowType", u"Po %0:s")->FieldValidate(1));
  EXPECT_EQ(u"Po %0:s", row->validationErrors.at(0).format);
  // A message of nothing but spaces counts as not given, so the standard text is used.
  EXPECT_FALSE(Rule(u"RowType", u"  ")->FieldValidate(1));
  EXPECT_THAT(Utf8(row->validationErrors.at(1).format), HasSubstr("Zadané množstvo"));
}

TEST_F(IndivisibleQuantityRule, AppliesOnlyToTheQuantityOfStoreRows) {
  // Code 4 is UnitRate. The quantity is off the step at this moment too, so the pass comes from
  // the field code.
  EXPECT_TRUE(Rule()->FieldValidate(4));
  row->Value(u"RowType")->SetAsInteger(2);
  EXPECT_TRUE(Rule()->FieldValidate(1));
  // Both skips happen before the store card is asked, so rows outside the rule cost no lookup.
  EXPECT_EQ(0, Lookups());
  // Without a row-type field every row is checked.
  EXPECT_FALSE(Rule(String())->FieldValidate(1));
}

TEST_F(IndivisibleQuantityRule, TheRowsSwitchDecidesBeforeTheCompanyParameter) {
  // The parameter has the opposite sense to the row's switch: 1 turns the check off and 0 leaves
  // it on.
  company->parameters[ParamID_IndivisibleQuantityCheckOff.ToString()] = Variant(1);
  EXPECT_TRUE(Rule()->FieldValidate(1));
  company->parameters[ParamID_IndivisibleQuantityCheckOff.ToString()] = Variant(0);
  EXPECT_FALSE(Rule()->FieldValidate(1));

  // From here the switch and the parameter disagree each time. Off against parameter 0 passes, on
  // against parameter 1 fails, so in both cases it is the switch that decided.
  auto switchOn = MakeRef<TQuantitySwitch>(false);
  row->extensions.push_back(Ref<IInterface>(static_cast<IKxIndivisibleQuantitySwitch*>(switchOn.get())));
  EXPECT_TRUE(Rule()->FieldValidate(1));
  company->parameters[ParamID_IndivisibleQuantityCheckOff.ToString()] = Variant(1);
  switchOn->on = true;
  EXPECT_FALSE(Rule()->FieldValidate(1));
}

TEST_F(IndivisibleQuantityRule, TheStoreCardIsAskedAgainOnlyWhenCardUnitOrRateChanged) {
  Ref<IKxBOValidationExtension> rule = Rule();
  rule->FieldValidate(1);
  rule->FieldValidate(1);
  EXPECT_EQ(1, Lookups());
  // At three places 1.0004 is 1.000, the rate of the first lookup, so the remembered step still
  // holds.
  row->Value(u"UnitRate")->SetAsFloat(1.0004);  // equal at three places
  rule->FieldValidate(1);
  EXPECT_EQ(1, Lookups());
  row->Value(u"UnitRate")->SetAsFloat(2);
  rule->FieldValidate(1);
  EXPECT_EQ(2, Lookups());
  // Only the stored ID changes; the reference still leads to the same card. A new lookup shows
  // that the ID text is what gets compared, not the card behind it.
  row->Value(u"StoreCard_ID")->SetAsString(u"0000000008");
  rule->FieldValidate(1);
  EXPECT_EQ(3, Lookups());
  storeCard->indivisibleQuantities[u"krt"] = 5;
  row->Value(u"QUnit")->SetAsString(u"krt");
  // Rate and quantity already have these values from the steps above, so the unit is the only
  // thing that differs from the previous lookup. Its step of 5 lets 10 pass.
  row->Value(u"UnitRate")->SetAsFloat(2);
  row->Value(u"Quantity")->SetAsFloat(10);
  EXPECT_TRUE(rule->FieldValidate(1));
  EXPECT_EQ(1, CountOf(row->Calls(), u"GetIndivisibleQuantity krt"));
}

TEST_F(IndivisibleQuantityRule, ANullStoreCardLeavesTheCacheAndFailsOnlyWhenTheRuleFails) {
  auto nullCard = MakeRef<TFakeMoniker>(TGUID{}, String());
  nullCard->isNull = true;
  row->references[2] = nullCard;
  Ref<IKxBOValidationExtension> rule = Rule();
  // No indivisible quantity known: every quantity passes.
  EXPECT_TRUE(rule->FieldValidate(1));
  row->references[2] = MakeRef<TFakeMoniker>(storeCard);
  // Card ID, unit and rate are the same as in the check with the null card. Had that empty answer
  // been remembered, 10 would pass again here; instead the card is asked and its step of 3 makes
  // the check fail.
  EXPECT_FALSE(rule->FieldValidate(1));
  row->references[2] = nullCard;
  EXPECT_THROW(rule->FieldValidate(1), EAssertionFailed);  // cached 3 fails, the card is null
  // Now there is no moniker at all, not just a null one. The remembered 3 still fails the
  // quantity, and the message still needs a card to name.
  row->references.erase(2);
  EXPECT_THROW(rule->FieldValidate(1), EAssertionFailed);
}

// ---- fields kept by extensions

struct TFieldRow {
  // Points to one of the CFxBOExt functions, which takes the field code and returns the factory,
  // so a single loop can check all five.
  Ref<IKxBOFactoryExtension> (*entry)(std::int32_t);
  const char16_t* name;
  TKxBusinessFieldKinds kinds;
  TKxDataType dataType;
  const char16_t* label;
  const char16_t* hint;
};

TEST(FieldFactories, DescribeTheirFields) {
  const TFieldRow rows[] = {
      {CFxBOExt::CreatedAt, u"CreatedAt$DATE", {fkPersistent, fkDataProtectionUnable}, dtDateTime, u"Vytvorené",
       u"Dátum a čas vytvorenia"},
      {CFxBOExt::CorrectedAt, u"CorrectedAt$DATE", {fkPersistent, fkDataProtectionUnable}, dtDateTime, u"Opravené",
       u"Dátum a čas poslednej opravy"},
      {CFxBOExt::CreatedBy, u"CreatedBy_ID", {fkPersistent, fkObjectLink, fkNotUserEdit, fkDataProtectionUnable},
       dtUnknown, u"Vytvoril", u"Užívateľ, ktorý záznam vytvoril"},
      {CFxBOExt::CorrectedBy, u"CorrectedBy_ID", {fkPersistent, fkObjectLink, fkNotUserEdit, fkDataProtectionUnable},
       dtUnknown, u"Opravil", u"Užívateľ, ktorý záznam naposledy opravil"},
      {CFxBOExt::HashSHA1, u"Hash", {fkPersistent, fkNotUserEdit, fkAnsiCaseSensitive}, dtString, u"Hash",
       u"Hash (odtlačok) vypočítaný z dát objektu"},
  };
  for (const auto& r : rows) {
    // A factory describes its field as soon as it is created, before any class or object is
    // involved. Nothing is registered here, so all five can use one code.
    Ref<IKxBOFactoryExtension> factory = r.entry(800123);
    // A reference into the factory, which stays valid because the local variable holds the factory
    // for the rest of the loop body.
    const TKxBusinessFieldDescRecord& field = dynamic_cast<TKxFieldFactoryExtension*>(factory.get())->Field();
    SCOPED_TRACE(Utf8(r.name));
    EXPECT_EQ(r.name, field.Name);
    EXPECT_EQ(800123, field.Code);
    EXPECT_EQ(r.kinds, field.Kind);
    EXPECT_EQ(r.dataType, field.DataType);
    EXPECT_EQ(r.label, field.fDisplayLabel);
    EXPECT_EQ(r.hint, field.fDisplayHint);
    const bool link = field.Kind.Contains(fkObjectLink);
    EXPECT_EQ(link ? CLSID_User : TGUID{}, field.CLSID);
    EXPECT_EQ(r.dataType == dtDateTime, field.ShowTime);
    // 28 is the length of a SHA-1 digest in Base64: 20 bytes make seven groups of three, the last
    // one padded, of four characters each. The other fields keep the default size of the record.
    EXPECT_EQ(r.dataType == dtString ? 28 : TKxBusinessFieldDescRecord().Size, field.Size);
  }
}

TEST(FieldFactories, RegisterTheFieldInTheClassStructure) {
  constexpr TGUID Class = TGUID::FromLiteral("{6F3E4A11-0000-4000-8000-0000000000F1}");
  Ref<IKxBOFactoryExtension> factory = CFxBOExt::HashSHA1(800200);
  EXPECT_THROW(factory->RegisterStructure(Class), EAssertionFailed);  // no structure manager running
  // The manager is shared by the process, so it is started only after the failing call above and
  // shut down at the end, which leaves other tests without one again.
  InitializeStructureManager();
  factory->RegisterStructure(Class);
  // Receives a plain pointer to the registered description, read here before the manager is shut
  // down.
  PKxBusinessFieldDescRecord desc = nullptr;
  ASSERT_TRUE(GetStructure<IKxFieldsStructure>(GetStructureManager().get(), Class)->FindDescByName(u"Hash", desc));
  EXPECT_EQ(800200, desc->Code);
  EXPECT_EQ(28, desc->Size);
  FinalizeStructureManager();
}

// The codes have to stay consecutive with the hash last, because several tests loop from
// CreatedAtCode to HashCode. Adding 100 to one of them must give a code that no extension owns.
constexpr std::int32_t CreatedAtCode = 800001;
constexpr std::int32_t CorrectedAtCode = 800002;
constexpr std::int32_t CreatedByCode = 800003;
constexpr std::int32_t CorrectedByCode = 800004;
constexpr std::int32_t HashCode = 800005;

// A business object of a class with all five fields, in an object space whose current user is
// "USER000042".
class FieldExtensions : public ::testing::Test {
 protected:
  FieldExtensions() {
    // Attached to the space because the user extensions find the current user by way of the
    // object's space; tests change company->userID to act as another user.
    space->extensions.push_back(Ref<IInterface>(static_cast<IKxCompanyCache*>(company.get())));
    company->userID = u"USER000042";
    object = space->Adopt(MakeRef<TFakeBusinessObject>());
    CFxBOExt::CreatedAt(CreatedAtCode)->InitObject(object->COMObject());
    CFxBOExt::CorrectedAt(CorrectedAtCode)->InitObject(object->COMObject());
    CFxBOExt::CreatedBy(CreatedByCode)->InitObject(object->COMObject());
    CFxBOExt::CorrectedBy(CorrectedByCode)->InitObject(object->COMObject());
    CFxBOExt::HashSHA1(HashCode)->InitObject(object->COMObject());
  }
  // Lets go of the extensions while the object, the space and the company still exist, as members
  // are destroyed only after this body has run.
  ~FieldExtensions() override { object->extensions.clear(); }

  // Every field extension of the object, as the object would walk them.
  std::vector<Ref<IKxBOStructureExtension>> Extensions() {
    std::vector<Ref<IKxBOStructureExtension>> result;
    // The cast needs each extension on the object to be a structure extension, so nothing of
    // another kind may be attached in these tests.
    for (auto& extension : object->extensions) result.push_back(As<IKxBOStructureExtension>(extension));
    return result;
  }
  // Gives the first extension that claims the code, or null when none does. The helpers below use
  // the result unchecked and so need a code of the fixture.
  Ref<IKxBOStructureExtension> Extension(std::int32_t ACode) {
    for (auto& extension : Extensions())
      if (extension->HasField(ACode)) return extension;
    return nullptr;
  }
  void NewObject() {
    // The state is set first, so that the extensions see a new object when they are told of its
    // identity.
    object->state = {osNew};
    for (auto& extension : Extensions()) extension->InitNewIdentity();
  }
  void Connect() {
    for (auto& extension : Extensions()) extension->AfterConnect();
  }
  void Save(TDateTime AStamp) {
    // The order matters. The stamp has to be in place before BeforeSaveBlock, which copies it into
    // the date fields. The state is cleared only afterwards, so the first save still sees osNew
    // and fills the creation date, while the next one counts as a correction.
    object->timeStamp = AStamp;
    for (auto& extension : Extensions()) extension->BeforeSaveBlock();
    object->state = {};
  }
  double DateOf(std::int32_t ACode) {
    TKxDateTimeParameter value;
    EXPECT_TRUE(Extension(ACode)->GetFieldValue(ACode, &value));
    return value.GetAsDateTime();
  }
  String TextOf(std::int32_t ACode) {
    TKxStringParameter value;
    EXPECT_TRUE(Extension(ACode)->GetFieldValue(ACode, &value));
    return value.GetAsString();
  }
  // Counts from the creation of the object, so a test compares against the total so far and not
  // against a single step.
  std::int32_t Marks() { return CountOf(object->Calls(), u"SetUpdated"); }
  // The pointer is borrowed: the extension holds the moniker, and keeps the same one even when its
  // OID changes.
  TFakeMoniker* MonikerOf(std::int32_t ACode) {
    return dynamic_cast<TFakeMoniker*>(Extension(ACode)->ResolveReference(ACode).get());
  }

  Ref<TFakeBusinessObjectSpace> space = MakeRef<TFakeBusinessObjectSpace>();
  Ref<TFakeCompanyCache> company = MakeRef<TFakeCompanyCache>();
  Ref<TFakeBusinessObject> object;
};

TEST_F(FieldExtensions, EachFactoryRegistersAndInitializesOneExtension) {
  EXPECT_EQ(5, CountOf(object->Calls(), u"AddExtension"));
  const String userClass = CLSID_User.ToString();
  // Two monikers, since only the creating and the correcting user are links to other objects.
  EXPECT_EQ(2, CountOf(object->Calls(), u"CreateOwnedCachedMoniker 1 " + userClass + u" "));
  for (std::int32_t code = CreatedAtCode; code <= HashCode; ++code) {
    ASSERT_TRUE(Extension(code)) << code;
    EXPECT_FALSE(Extension(code)->HasField(code + 100));
  }
}

TEST_F(FieldExtensions, StampsFollowIdentityFirstSaveAndLaterSaves) {
  NewObject();
  Connect();
  EXPECT_EQ(u"USER000042", TextOf(CreatedByCode));  // as soon as the object has its identity
  // Ten zeros are the text of a link that is not set; a new object has an author but no corrector
  // yet.
  EXPECT_EQ(u"0000000000", TextOf(CorrectedByCode));
  EXPECT_EQ(0, DateOf(CreatedAtCode));

  Save(46000.25);
  EXPECT_EQ(46000.25, DateOf(CreatedAtCode));
  EXPECT_EQ(0, DateOf(CorrectedAtCode));
  EXPECT_EQ(u"0000000000", TextOf(CorrectedByCode));

  // Changing the user between the saves tells the two links apart: the second save has to put
  // USER000043 in CorrectedBy and leave USER000042 in CreatedBy.
  company->userID = u"USER000043";
  Save(46001.5);
  EXPECT_EQ(46000.25, DateOf(CreatedAtCode));
  EXPECT_EQ(46001.5, DateOf(CorrectedAtCode));
  EXPECT_EQ(u"USER000043", TextOf(CorrectedByCode));
  EXPECT_EQ(u"USER000042", TextOf(CreatedByCode));
  // Stamps are written as fields: saving never marks the object.
  EXPECT_EQ(0, Marks());
}

TEST_F(FieldExtensions, AConnectedObjectConnectsItsUserMonikers) {
  Connect();
  for (std::int32_t code : {CreatedByCode, CorrectedByCode}) {
    // NewObject is not called in this test, so the connection is the only entry in the log of
    // either moniker.
    EXPECT_EQ((std::vector<String>{u"ConnectToObjectSpace"}), MonikerOf(code)->Calls());
    EXPECT_EQ(static_cast<IKxObjectSpace*>(space.get()), MonikerOf(code)->objectSpace);
  }
}

TEST_F(FieldExtensions, TheHashIsBase64OfTheSHA1OfTheDataStream) {
  const struct {
    std::string bytes;
    const char16_t* hash;
  } cases[] = {{"abc", u"qZk+NkcGgWq6PiVxeFDCbJzQ2J0="}, {"", u"2jmj7l5rSw0yVb/vlWAYkK/YBwk="}};
  for (const auto& c : cases) {
    // Emptied for each case, as the hash covers all that the stream holds at the time of the save.
    object->dataStream.Clear();
    object->dataStream.WriteBuffer(c.bytes.data(), static_cast<std::int32_t>(c.bytes.size()));
    Save(1);
    EXPECT_EQ(c.hash, TextOf(HashCode)) << c.bytes;
    EXPECT_EQ(28u, TextOf(HashCode).size());
  }
  // Longer than one block of the digest and with every byte value.
  std::string all;
  // 768 bytes fill twelve SHA-1 blocks of 64, and each byte value occurs three times, so a fault
  // with zero bytes or with values above 127 would change the hash.
  for (int i = 0; i < 3 * 256; ++i) all.push_back(static_cast<char>(i % 256));
  object->dataStream.Clear();
  object->dataStream.WriteBuffer(all.data(), static_cast<std::int32_t>(all.size()));
  Save(1);
  EXPECT_EQ(u"rComTI7B9CMqQIVOgjm8Oml6sdI=", TextOf(HashCode));
  EXPECT_EQ(0, Marks());
}

TEST_F(FieldExtensions, SettingAnEqualValueDoesNotMarkTheObject) {
  TKxDateTimeParameter date;
  date.SetAsDateTime(0);
  // The result says only that the code was handled, so it is true even though the equal value
  // changes nothing.
  EXPECT_TRUE(Extension(CreatedAtCode)->SetFieldValue(CreatedAtCode, &date));
  EXPECT_EQ(0, Marks());
  date.SetAsDateTime(45000);
  Extension(CreatedAtCode)->SetFieldValue(CreatedAtCode, &date);
  EXPECT_EQ(1, Marks());
  EXPECT_EQ(45000, As<IKxCreatedAt>(Extension(CreatedAtCode))->GetValue());
  // NaN is unequal even to itself, so both calls mark the object and the count goes from 1 to 3.
  date.SetAsDateTime(std::nan(""));
  Extension(CreatedAtCode)->SetFieldValue(CreatedAtCode, &date);
  Extension(CreatedAtCode)->SetFieldValue(CreatedAtCode, &date);
  EXPECT_EQ(3, Marks());  // not a number never equals

  TKxStringParameter text;
  text.SetAsString(u"");
  Extension(HashCode)->SetFieldValue(HashCode, &text);
  EXPECT_EQ(3, Marks());
  text.SetAsString(u"abc");
  Extension(HashCode)->SetFieldValue(HashCode, &text);
  // Differs from abc only in case and still marks the object, raising the count from 4 to 5.
  // Base64 text needs this, since case carries data there.
  text.SetAsString(u"ABC");
  Extension(HashCode)->SetFieldValue(HashCode, &text);
  EXPECT_EQ(5, Marks());
}

TEST_F(FieldExtensions, SettingAUserLinkTakesTheOIDOverOnlyWhenItDiffers) {
  NewObject();
  // Taken as a baseline, so the expectations below count only the marks made by setting the field.
  const std::int32_t marks = Marks();
  TKxStringParameter oid;
  // The OID that NewObject already stored: the call is handled, but nothing is marked and nothing
  // is taken over.
  oid.SetAsString(u"USER000042");
  EXPECT_TRUE(Extension(CreatedByCode)->SetFieldValue(CreatedByCode, &oid));
  EXPECT_EQ(marks, Marks());
  EXPECT_EQ(0, CountOf(MonikerOf(CreatedByCode)->Calls(), u"TakeOver USER000042"));

  oid.SetAsString(u"USER000077");
  Extension(CreatedByCode)->SetFieldValue(CreatedByCode, &oid);
  EXPECT_EQ(marks + 1, Marks());
  EXPECT_EQ(u"USER000077", TextOf(CreatedByCode));
  // A new value first becomes a moniker of its own from the space's factory, and the extension's
  // moniker then takes it over.
  EXPECT_EQ(1, CountOf(space->monikerFactory->Calls(), u"NewMoniker " + CLSID_User.ToString() + u" USER000077 false"));
  // The extension keeps its own moniker.
  Ref<IKxBusinessMoniker> moniker = Extension(CreatedByCode)->ResolveReference(CreatedByCode);
  oid.SetAsString(u"USER000078");
  Extension(CreatedByCode)->SetFieldValue(CreatedByCode, &oid);
  // The same moniker before and after, so whoever already holds it sees the new OID without
  // resolving the link again.
  EXPECT_EQ(moniker, Extension(CreatedByCode)->ResolveReference(CreatedByCode));
  EXPECT_EQ(u"USER000078", moniker->GetOID());
}

TEST_F(FieldExtensions, CallsForAnotherCodeAreNotHandled) {
  for (std::int32_t code = CreatedAtCode; code <= HashCode; ++code) {
    Ref<IKxBOStructureExtension> extension = Extension(code);
    SCOPED_TRACE(code);
    TKxStringParameter value;
    // The text, the true in allow and the 7 in mask are values that show up if overwritten: an
    // extension that does not own the code has to leave output arguments as they were.
    value.SetAsString(u"untouched");
    EXPECT_FALSE(extension->GetFieldValue(code + 100, &value));
    EXPECT_FALSE(extension->SetFieldValue(code + 100, &value));
    EXPECT_EQ(u"untouched", value.GetAsString());
    bool allow = true;
    EXPECT_FALSE(extension->AllowDateValidate(code + 100, allow));
    EXPECT_TRUE(allow);
    EXPECT_EQ(nullptr, extension->ResolveReference(code + 100));
    TGUID roll;
    std::int32_t mask = 7;
    EXPECT_FALSE(extension->GetFieldRollInfo(code + 100, roll, mask));
    EXPECT_EQ(7, mask);
  }
}

TEST_F(FieldExtensions, StampsAreExemptFromDateValidation) {
  for (std::int32_t code : {CreatedAtCode, CorrectedAtCode}) {
    bool allow = true;
    // Two answers in one call: the result says the extension owns the code, and allow set to false
    // takes the date out of validation. The hash below returns false and leaves allow alone.
    EXPECT_TRUE(Extension(code)->AllowDateValidate(code, allow));
    EXPECT_FALSE(allow);
  }
  bool allow = true;
  EXPECT_FALSE(Extension(HashCode)->AllowDateValidate(HashCode, allow));
  EXPECT_TRUE(allow);
}

TEST_F(FieldExtensions, UserLinksAnswerTheirRollAndTheObjectsFieldCheck) {
  for (std::int32_t code : {CreatedByCode, CorrectedByCode}) {
    TGUID roll;
    // Starts at 7 so that the 0 expected below proves the mask was written and not just left
    // alone.
    std::int32_t mask = 7;
    EXPECT_TRUE(Extension(code)->GetFieldRollInfo(code, roll, mask));
    EXPECT_EQ(CLSID_UserRoll, roll);
    EXPECT_EQ(0, mask);
    EXPECT_TRUE(Extension(code)->ResolveReference(code));
    Ref<IKxBOValidationExtension> validation = As<IKxBOValidationExtension>(Extension(code));
    EXPECT_TRUE(validation->Validate());
    // Passes for a code the extension does not own; for its own code the answer is whatever the
    // object's CheckField returns, as the false two lines below shows.
    EXPECT_TRUE(validation->FieldValidate(code + 100));
    object->checkFieldResult = false;
    EXPECT_FALSE(validation->FieldValidate(code));
    object->checkFieldResult = true;
    EXPECT_EQ(1, CountOf(object->Calls(), u"CheckField " + IntToStr(code) + u" true"));
  }
}

TEST_F(FieldExtensions, AnExtensionNeedsItsObjectAndTheObjectsInterfaces) {
  EXPECT_THROW(MakeRef<TKxHashSHA1Extension>(nullptr, HashCode), EAssertionFailed);
  auto bare = MakeRef<TFakeBusinessObject>();
  bare->Hide(IKxBOExtensionRegistration::IID);
  // InitObject adds the extension through this interface, so an object that lacks it is refused at
  // once and not at the first save.
  EXPECT_THROW(CFxBOExt::HashSHA1(HashCode)->InitObject(bare->COMObject()), EIntfCastError);
  // Hidden only after the extensions were created without trouble: the time stamp is asked for at
  // the save, so its absence surfaces there. The osNew state is what makes CreatedAt want the
  // stamp.
  object->Hide(IKxObjectTimeStamp::IID);
  object->state = {osNew};
  EXPECT_THROW(Extension(CreatedAtCode)->BeforeSaveBlock(), EIntfCastError);
}

}  // namespace
}  // namespace kx
