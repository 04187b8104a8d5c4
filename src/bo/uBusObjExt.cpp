/*
 * Gives business objects behaviour they do not carry themselves: descriptions of calculated
 * fields, copy functions, checks of prices and quantities, and fields that stamp who saved an
 * object and when. The CFxBOExt functions at the end are the way in; field infos and assign
 * functions go into one container extension per object, registered at first use. A stamped field
 * comes from a factory, which puts its description into the class structure and gives an object
 * its own extension holding the value. The extensions reach their object by querying it at each
 * call, so they work with its current field values. Methods that take a field code react to their
 * own code only.
 */
#include "bo/uBusObjExt.h"

#include <cmath>

#include "backend/Backend.Db.h"
#include "backend/iBusinessStructure.h"
#include "backend/iStructureManager.h"
#include "bo/iBusinessServices.h"
#include "bo/iObjectSpaces.h"
#include "bo/uFrameworkHelpers.h"
#include "bo/uIndivisibleQuantity.h"
#include "bo/uKxOID.h"
#include "bo/uKxStructures.h"
#include "core/KALShaHash.h"
#include "core/KxCOMObjectsFunc.h"
#include "core/iKRLStrings.h"
#include "core/uCoreFunc.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Variants.h"

namespace kx {

namespace {

// The framework object as the interface its queries start from.
IInterface* AsInterface(TKxCOMObject* AObj) { return static_cast<ISupportErrorInfo*>(AObj); }

// Queries the object for T at each use. The extensions keep just the instance and pick the
// interface that the step at hand needs.
template <typename T>
Ref<T> ObjectAs(TKxCOMObject* AObj) {
  return As<T>(AsInterface(AObj));
}

// Reads by code into a float parameter, which spares the price check a lookup by name; it learned
// its codes in the constructor.
double FloatValueByCode(TKxCOMObject* AObj, std::int32_t ACode) {
  TKxFloatParameter value;
  ObjectAs<IKxBusinessFieldValues>(AObj)->GetFieldValueByCode(ACode, &value, false);
  return value.GetAsFloat();
}

// Looks a registered extension up through the object's extension lookup.
template <typename T>
Ref<T> FindObjectExtension(const Ref<IKxBusinessObject>& AObject) {
  // The lookup hands back a general interface, so a hit still has to be queried for T. Nil tells
  // AddFieldInfo and AddAssignFunc that they must register a container first.
  Ref<IInterface> extension;
  if (!As<IKxBOExtensionLookup>(AObject)->FindExtension(T::IID, extension)) return nullptr;
  return As<T>(extension);
}

}  // namespace

// ---- TKxFieldInfoExtension

TKxFieldInfoExtension::TKxFieldInfoExtension() : fNames(TKxStrings<std::int32_t>::New()) {}

// The list holds the fields and the name table holds positions in it, so both must grow together:
// the third field added is stored under index 2. A name already present fails before either is
// touched.
void TKxFieldInfoExtension::AddField(const Ref<IKxFieldInfo>& AField) {
  Assert(static_cast<bool>(AField), SBusObjExtUnit, __LINE__);
  const String name = AField->GetName();
  if (FindField(name)) AssertionFailure(Format(SFieldInfoAlreadyRegistered, {name}), SBusObjExtUnit, __LINE__);
  fFields.push_back(AField);
  fNames->AddData(name, static_cast<std::int32_t>(fFields.size() - 1));
}

// Nil for an unknown name; AddField relies on this to detect duplicates.
Ref<IKxFieldInfo> TKxFieldInfoExtension::FindField(const String& AName) {
  std::int32_t index = -1;
  if (!fNames->TryGetValue(AName, index)) return nullptr;
  return fFields.at(static_cast<std::size_t>(index));
}

// For callers that require the field: the same lookup, but a missing name is an assertion failure
// instead of nil.
Ref<IKxFieldInfo> TKxFieldInfoExtension::GetField(const String& AName) {
  Ref<IKxFieldInfo> field = FindField(AName);
  Assert(static_cast<bool>(field), SBusObjExtUnit, __LINE__);
  return field;
}

// Stops at the first field info of this code that fails. A code without any field info is valid.
// Names are unique here but codes need not be, hence the walk through the whole list.
bool TKxFieldInfoExtension::FieldValidate(std::int32_t ACode) {
  for (const auto& field : fFields)
    if (field->GetCode() == ACode && !field->Validate()) return false;
  return true;
}

// ---- TKxUnitQuantityFieldInfo

TKxUnitQuantityFieldInfo::TKxUnitQuantityFieldInfo(const Ref<IKxBusinessObject>& AObj, const String& AName,
                                                   const String& AUnitRateField, const String& AQuantityField)
    : fObj(nullptr), fName(AName), fUnitRateField(AUnitRateField), fQuantityField(AQuantityField) {
  // Must come before the instance is taken from the interface and the descriptions are read, as
  // both need a real object.
  Assert(static_cast<bool>(AObj), SBusObjExtUnit, __LINE__);
  fObj = CFxCOMObjects::Interface2Instance(AObj);
  Ref<IKxBusinessData> data = As<IKxBusinessData>(AObj);
  PKxBusinessFieldDescRecord desc = data->GetFieldDesc(AName);
  Assert(desc != nullptr, SBusObjExtUnit, __LINE__);
  fCode = desc->Code;
  fSize = desc->Size;
  fPrecision = desc->Precision;
  // The quantity field supplies the number of decimals from which GetPrecision starts, so it has
  // to exist as well.
  PKxBusinessFieldDescRecord quantity = data->GetFieldDesc(AQuantityField);
  Assert(quantity != nullptr, SBusObjExtUnit, __LINE__);
  fQuantityPrecision = quantity->Precision;
}

// The label is fetched on first demand and then kept. Empty text means "not fetched yet", so a
// field whose label really is empty is looked up on each call.
String TKxUnitQuantityFieldInfo::GetDisplayLabel() {
  if (fDisplayLabel.empty()) {
    PKxBusinessFieldDescRecord desc = ObjectAs<IKxBusinessData>(fObj)->GetFieldDesc(fName);
    Assert(desc != nullptr, SBusObjExtUnit, __LINE__);
    fDisplayLabel = desc->fDisplayLabel;
  }
  return fDisplayLabel;
}

// Decimals used up by the unit rate are taken off those of the quantity: with a quantity precision
// of 6 and a rate counted as having 2 decimals the result is 4. It is worked out at each call
// because the rate is a field of the object and can change.
std::int32_t TKxUnitQuantityFieldInfo::GetPrecision() {
  const double unitRate = ObjectAs<IKxBusinessObject>(fObj)->GetFieldValueAsFloat(fUnitRateField);
  return fQuantityPrecision - CFxFloat::DecimalPlacesCount(unitRate);
}

// Uses the size and precisions taken in the constructor; unlike GetPrecision it does not follow
// the current unit rate.
String TKxUnitQuantityFieldInfo::GetDisplayFormat() {
  return BuildNumberFormatEx(fSize, fQuantityPrecision, fPrecision, true);
}

// The caller supplies only the indivisible quantity; the quantity and the unit rate are read from
// the object at the time of the call.
bool TKxUnitQuantityFieldInfo::TestForIndivisibleQuantity(double AIndivisibleQuantity) {
  Ref<IKxBusinessObject> object = ObjectAs<IKxBusinessObject>(fObj);
  return CFxIndivisibleQuantity::TestForIndivisibleQuantity(object->GetFieldValueAsFloat(fQuantityField),
                                                            AIndivisibleQuantity,
                                                            object->GetFieldValueAsFloat(fUnitRateField));
}

// Passes its own name as the quantity field too, so that the base constructor finds a description
// and TestForIndivisibleQuantity reads this very field as the quantity.
TKxUnitQuantityWithoutQuantityFieldInfo::TKxUnitQuantityWithoutQuantityFieldInfo(const Ref<IKxBusinessObject>& AObj,
                                                                                 const String& AName,
                                                                                 const String& AUnitRateField)
    : TKxUnitQuantityFieldInfo(AObj, AName, AUnitRateField, AName) {
  // Replaces the precision the base constructor took from the field itself; it has to stay after
  // that constructor. A rate with 2 decimals then gives a precision of 4.
  fQuantityPrecision = 6;
}

// ---- TKxAssignExtension

TKxAssignExtension::TKxAssignExtension() : fAssignFuncs(TKxInterfaceList::New()) {}

// Functions run in the order in which they were added. A repeated ID is not refused, but
// FindAssignFunc then returns the first one.
void TKxAssignExtension::AddAssignFunc(const Ref<IKxBOAssignFunc>& AAssignFunc) { fAssignFuncs->Add(AAssignFunc); }

std::int32_t TKxAssignExtension::GetCount() { return fAssignFuncs->GetCount(); }

Ref<IKxBOAssignFunc> TKxAssignExtension::GetAssignFunc(std::int32_t AIndex) {
  return As<IKxBOAssignFunc>(fAssignFuncs->GetItem(AIndex));
}

Ref<IKxBOAssignFunc> TKxAssignExtension::FindAssignFunc(const TGUID& AID) {
  for (std::int32_t i = 0; i < GetCount(); ++i) {
    Ref<IKxBOAssignFunc> func = GetAssignFunc(i);
    if (func->GetID() == AID) return func;
  }
  return nullptr;
}

// Each function first takes over from its counterpart in the source, matched by ID, when the
// source has one. Only then is it asked whether it is enabled, so the answer reflects the state
// after TakeOver; disabled functions take over too but copy nothing.
void TKxAssignExtension::Assign(const Ref<IKxBusinessObject>& ASource) {
  Ref<IKxBOAssignExtension> sourceExtension = As<IKxBOAssignExtension>(ASource);
  for (std::int32_t i = 0; i < GetCount(); ++i) {
    Ref<IKxBOAssignFunc> func = GetAssignFunc(i);
    if (sourceExtension)
      if (Ref<IKxBOAssignFunc> source = sourceExtension->FindAssignFunc(func->GetID())) func->TakeOver(source);
    if (func->GetEnabled()) func->AssignFrom(ASource);
  }
}

// A separate pass after the copying. Enabled is asked again, so a function switched off since
// Assign saves nothing here.
void TKxAssignExtension::SaveRelatedObjectsFromAssign() {
  for (std::int32_t i = 0; i < GetCount(); ++i) {
    Ref<IKxBOAssignFunc> func = GetAssignFunc(i);
    if (func->GetEnabled()) func->SaveRelatedObjects();
  }
}

// ---- TKxTotalPriceValidationExtension

TKxTotalPriceValidationExtension::TKxTotalPriceValidationExtension(const Ref<IKxBusinessObject>& AObj)
    : fObj(CFxCOMObjects::Interface2Instance(AObj)) {
  Ref<IKxBusinessData> data = As<IKxBusinessData>(AObj);
  // Code 0 means that the object has no such field, which is a programming error for the four
  // fields of the calculation. Codes and precisions are kept for the checks.
  auto learn = [&data](const String& AName, std::int32_t& ACode, std::int32_t& APrecision) {
    ACode = data->GetFieldCode(AName);
    Assert(ACode != 0, SBusObjExtUnit, __LINE__);
    PKxBusinessFieldDescRecord desc = data->GetFieldDesc(ACode);
    Assert(desc != nullptr, SBusObjExtUnit, __LINE__);
    APrecision = desc->Precision;
  };
  learn(u"TotalPrice", fFldTotalPrice, fFldTotalPricePrecision);
  learn(u"UnitPrice", fFldUnitPrice, fFldUnitPricePrecision);
  learn(u"Quantity", fFldQuantity, fFldQuantityPrecision);
  learn(u"UnitRate", fFldUnitRate, fFldUnitRatePrecision);
  // The unit is needed only as text in the error message, so its presence is checked here but no
  // code is kept.
  Assert(data->GetFieldCode(u"QUnit") != 0, SBusObjExtUnit, __LINE__);
}

// Checks that the total price equals the unit price times the quantity in units. True means "no
// objection", also for other codes, for rows neither new nor updated, and for rows where none of
// the four fields involved has changed.
bool TKxTotalPriceValidationExtension::FieldValidate(std::int32_t ACode) {
  if (ACode != fFldTotalPrice) return true;
  Ref<IKxBusinessObject> row = ObjectAs<IKxBusinessObject>(fObj);
  const TKxBusinessObjectStates state = row->GetState();
  if (!state.Contains(osNew) && !state.Contains(osUpdated)) return true;
  // A change of any of the four can break the agreement, so one is enough. A row whose total
  // already disagreed is left alone until one of them is edited.
  bool changed = false;
  for (std::int32_t code : {fFldTotalPrice, fFldUnitPrice, fFldUnitRate, fFldQuantity})
    if (row->IsFieldChange(std::vector<std::int32_t>{code})) {
      changed = true;
      break;
    }
  if (!changed) return true;

  const double totalPrice = FloatValueByCode(fObj, fFldTotalPrice);
  const double unitPrice = FloatValueByCode(fObj, fFldUnitPrice);
  const double quantity = FloatValueByCode(fObj, fFldQuantity);
  const double unitRate = FloatValueByCode(fObj, fFldUnitRate);

  // Zero is judged at the precision of the field. Without a unit price there is nothing to
  // calculate a total from, so the row passes below.
  const bool unitPriceIsZero = CFxFloat::IsZero(unitPrice, fFldUnitPricePrecision);
  // The marker only selects this case; the amount comes from a second interface, which an object
  // with the marker must also have. A total equal to the stated one is accepted without
  // calculation, and any other total goes on to the normal check.
  Ref<IKxStatedTotalPriceMarker> stated;
  if (Supports<IKxStatedTotalPriceMarker>(AsInterface(fObj), stated) && !unitPriceIsZero) {
    if (CFxFloat::Equal2(ObjectAs<IKxStatedTotalPrice>(fObj)->GetStatedTotalPrice(), totalPrice)) return true;
  }
  if (unitPriceIsZero) return true;
  // The quantity in units divides by the unit rate.
  if (CFxFloat::IsZero(unitRate, fFldUnitRatePrecision)) return true;

  // Example: quantity 24 with precision 3 and unit rate 12, which has no decimals, keeps precision
  // 3 and gives 2 units. At a unit price of 10 the expected total is 20 before the header's
  // rounding.
  const int quantityInUnitsPrecision = fFldQuantityPrecision - CFxFloat::DecimalPlacesCount(unitRate);
  const double quantityInUnits = CFxFloat::RoundArithmetic(quantity / unitRate, quantityInUnitsPrecision);
  // The product is rounded the way the header prescribes before the comparison; otherwise a
  // correctly rounded total would be reported as wrong.
  const double expected = HeaderRounding(unitPrice * quantityInUnits);
  if (CFxFloat::Equal(expected, totalPrice, fFldTotalPricePrecision)) return true;

  // The values go in the order the message takes them: total, unit price, quantity in units, unit.
  // Each number is shown with the precision used in the check.
  ObjectAs<IKxValidationErrors>(fObj)->AddValidationError(
      fFldTotalPrice, String(STotalPriceDisagrees),
      {FormatFloatNumber(totalPrice, 15, fFldTotalPricePrecision), FormatFloatNumber(unitPrice, 15, fFldUnitPricePrecision),
       FormatFloatNumber(quantity / unitRate, 15, quantityInUnitsPrecision), row->GetFieldValueAsString(u"QUnit")});
  return false;
}

// Precision -1 stands for "the header prescribes none" and leaves the value as it is.
double TKxTotalPriceValidationExtension::HeaderRounding(double AValue) {
  const std::int32_t precision = HeaderPricePrecision();
  if (precision == -1) return AValue;
  return RoundByArea(AValue, precision);
}

namespace {

// The business object of the header; a header that is itself a row of a document above it
// gives that document.
Ref<IKxBusinessObject> HeaderObject(const Ref<IKxBusinessMoniker>& AHeader) {
  // Goes up one level at most: the object found through the document is not asked for a document
  // of its own.
  Ref<IKxBusinessObject> object = AHeader->GetBusinessObject();
  Ref<IKxDocumentOfHeader> document;
  if (Supports<IKxDocumentOfHeader>(object, document)) object = document->GetDocumentMoniker()->GetBusinessObject();
  return object;
}

}  // namespace

// The field code is looked up once, at the first call with a header set. Without a header the flag
// stays down, so a header assigned later is still examined. The precision value itself is read at
// each call, since the header may be edited meanwhile.
std::int32_t TKxTotalPriceValidationExtension::HeaderPricePrecision() {
  Ref<IKxDataRow> row;
  if (!Supports<IKxDataRow>(AsInterface(fObj), row)) AssertionFailure(StringView(), SBusObjExtUnit, __LINE__);
  Ref<IKxBusinessMoniker> header = row->GetHeader();
  const bool headerSet = header && !header->GetIsNull();
  if (!fLoadedHeaderFieldCodePricePrecision && headerSet) {
    fLoadedHeaderFieldCodePricePrecision = true;
    fFldHeaderPricePrecision = As<IKxBusinessData>(HeaderObject(header))->GetFieldCode(u"PricePrecision");
  }
  // The header has no such field. The flag keeps this result, so the lookup is not repeated.
  if (fFldHeaderPricePrecision == 0) return -1;
  // Once a field code is known the value has to be read from a header, so a row that has lost its
  // header since then fails here.
  Assert(headerSet, SBusObjExtUnit, __LINE__);
  TKxIntegerParameter value;
  As<IKxBusinessFieldValues>(HeaderObject(header))->GetFieldValueByCode(fFldHeaderPricePrecision, &value, false);
  return value.GetAsInteger();
}

// ---- TKxIndivisibleQuantityValidationExtension

TKxIndivisibleQuantityValidationExtension::TKxIndivisibleQuantityValidationExtension(
    const Ref<IKxBusinessObject>& AObj, const String& AQuantityField, const String& AStoreCardField,
    const String& AQUnitField, const String& AUnitRateField, const String& ARowTypeField,
    const String& AValidationMessage)
    : fObj(CFxCOMObjects::Interface2Instance(AObj)),
      fQuantityField(AQuantityField),
      fStoreCardField(AStoreCardField),
      fQUnitField(AQUnitField),
      fUnitRateField(AUnitRateField),
      fRowTypeField(ARowTypeField),
      fStoreCard_ID(CFxOID::Null()),
      fValidationMessage(CFxString::IsBlank(AValidationMessage) ? String(SIndivisibleQuantityNotRespected)
                                                                : AValidationMessage) {
  // A row type field that the object does not have gives code 0, which FieldValidate takes as "no
  // test of the row type".
  Ref<IKxBusinessData> data = As<IKxBusinessData>(AObj);
  fFldQuantity = data->GetFieldCode(AQuantityField);
  fFldRowType = data->GetFieldCode(ARowTypeField);
}

// The object's own switch has precedence. Otherwise the company parameter decides, and its sense
// is reversed: it turns the check off, so 0 means that the check runs.
bool TKxIndivisibleQuantityValidationExtension::CheckSwitchedOn() {
  Ref<IKxIndivisibleQuantitySwitch> switchOn;
  if (Supports<IKxIndivisibleQuantitySwitch>(AsInterface(fObj), switchOn)) return switchOn->GetCheckIndivisibleQuantity();
  Ref<IKxCompanyCache> company =
      As<IKxCompanyCache>(ObjectAs<IKxBusinessObjectPersistence>(fObj)->GetCompanyCache());
  return VarToInteger(company->GetParameterValue(ParamID_IndivisibleQuantityCheckOff)) == 0;
}

// The moniker must exist, but it may be null when no store card is chosen; callers test that
// themselves.
Ref<IKxBusinessMoniker> TKxIndivisibleQuantityValidationExtension::StoreCard() {
  Ref<IKxBusinessData> data = ObjectAs<IKxBusinessData>(fObj);
  Ref<IKxBusinessMoniker> storeCard = data->ResolveReference(data->GetFieldCode(fStoreCardField));
  Assert(static_cast<bool>(storeCard), SBusObjExtUnit, __LINE__);
  return storeCard;
}

// Remembers the last answer under store card, unit and unit rate, because validation may ask
// repeatedly for the same row. A difference in any one of the three fetches it again.
double TKxIndivisibleQuantityValidationExtension::IndivisibleQuantity() {
  Ref<IKxBusinessObject> row = ObjectAs<IKxBusinessObject>(fObj);
  const String storeCardID = row->GetFieldValueAsString(fStoreCardField);
  const String unit = row->GetFieldValueAsString(fQUnitField);
  const double unitRate = row->GetFieldValueAsFloat(fUnitRateField);
  if (storeCardID != fStoreCard_ID || unit != fQUnit || !CFxFloat::Equal3(unitRate, fUnitRate)) {
    Ref<IKxBusinessMoniker> storeCard = StoreCard();
    if (!storeCard->GetIsNull()) {
      // The value is fetched before the key is stored. If the call throws, the old key still
      // belongs to the old value.
      fIndivisibleQuantity = As<IKxStoreCardQuantities>(storeCard->GetBusinessObject())->GetIndivisibleQuantity(unit);
      fStoreCard_ID = storeCardID;
      fQUnit = unit;
      fUnitRate = unitRate;
    }
  }
  return fIndivisibleQuantity;
}

bool TKxIndivisibleQuantityValidationExtension::FieldValidate(std::int32_t ACode) {
  if (ACode != fFldQuantity) return true;
  Ref<IKxBusinessObject> row = ObjectAs<IKxBusinessObject>(fObj);
  // When the object has a row type, only rows of type 3 are checked; without that field all rows
  // are. The test comes before the switch so that other rows cost no parameter lookup.
  if (fFldRowType != 0 && row->GetFieldValueAsInteger(fRowTypeField) != 3) return true;
  if (!CheckSwitchedOn()) return true;

  const double indivisibleQuantity = IndivisibleQuantity();
  if (CFxIndivisibleQuantity::TestForIndivisibleQuantity(row->GetFieldValueAsFloat(fQuantityField), indivisibleQuantity,
                                                         row->GetFieldValueAsFloat(fUnitRateField)))
    return true;

  // The message names the store card, so a null one cannot be reported and is an assertion
  // failure.
  Ref<IKxBusinessMoniker> storeCard = StoreCard();
  Assert(!storeCard->GetIsNull(), SBusObjExtUnit, __LINE__);
  ObjectAs<IKxValidationErrors>(fObj)->AddValidationError(
      ACode, fValidationMessage,
      {FormatFloatNumber(indivisibleQuantity, 13, 2), row->GetFieldValueAsString(fQUnitField),
       storeCard->GetDisplayName()});
  return false;
}

// ---- TKxFieldExtension

TKxFieldExtension::TKxFieldExtension(TKxCOMObject* AObj, std::int32_t AFieldCode) : fObj(AObj), fFieldCode(AFieldCode) {
  // Every helper below queries this object, so nil is refused at creation.
  Assert(AObj != nullptr, SBusObjExtUnit, __LINE__);
}

IInterface* TKxFieldExtension::Object() const { return AsInterface(fObj); }

TKxBusinessObjectStates TKxFieldExtension::ObjectState() const {
  return ObjectAs<IKxBusinessObject>(fObj)->GetState();
}

Ref<IKxBusinessObjectExtensionInternals> TKxFieldExtension::Internals() const {
  return ObjectAs<IKxBusinessObjectExtensionInternals>(fObj);
}

// Asked for at each call and not kept, so the extension follows the object space its object has at
// the moment.
Ref<IKxObjectSpace> TKxFieldExtension::ObjectSpace() const {
  return As<IKxObtainObjectSpace>(Internals())->GetObjectSpace();
}

// The setters call this only after a real change; writing an equal value leaves the object's state
// alone.
void TKxFieldExtension::MarkUpdated() const { Internals()->SetUpdated(); }

// ---- date and time stamps

void TKxDateTimeExtension::SetValue(TDateTime AValue) {
  // NaN on either side counts as a difference, so even NaN over NaN marks the object updated.
  if (!std::isnan(AValue) && !std::isnan(fValue) && AValue == fValue) return;
  fValue = AValue;
  MarkUpdated();
}

// The result says whether the code belongs to this extension, while AValue carries the answer
// itself: date validation does not apply to a stamp.
bool TKxDateTimeExtension::AllowDateValidate(std::int32_t ACode, bool& AValue) {
  if (ACode != fFieldCode) return false;
  AValue = false;
  return true;
}

// False means that the code is not this extension's and AValue was not touched. The other field
// accessors here follow the same rule.
bool TKxDateTimeExtension::GetFieldValue(std::int32_t ACode, TKxParameter* AValue) {
  if (ACode != fFieldCode) return false;
  AValue->SetAsDateTime(fValue);
  return true;
}

// Goes through SetValue, so that a value set from outside marks the object updated when it
// differs.
bool TKxDateTimeExtension::SetFieldValue(std::int32_t ACode, TKxParameter* AValue) {
  if (ACode != fFieldCode) return false;
  SetValue(AValue->GetAsDateTime());
  return true;
}

// Writes fValue directly instead of calling SetValue, so stamping during a save does not itself
// mark the object updated.
void TKxCreatedAtExtension::BeforeSaveBlock() {
  if (ObjectState().Contains(osNew)) fValue = ObjectAs<IKxObjectTimeStamp>(fObj)->GetTimeStamp();
}

// The counterpart of the creation stamp: the first save of a new object leaves this field alone,
// and later saves overwrite it.
void TKxCorrectedAtExtension::BeforeSaveBlock() {
  if (!ObjectState().Contains(osNew)) fValue = ObjectAs<IKxObjectTimeStamp>(fObj)->GetTimeStamp();
}

// ---- texts and the hash

void TKxStringExtension::SetValue(const String& AValue) {
  if (AValue == fValue) return;
  fValue = AValue;
  MarkUpdated();
}

bool TKxStringExtension::GetFieldValue(std::int32_t ACode, TKxParameter* AValue) {
  if (ACode != fFieldCode) return false;
  AValue->SetAsString(fValue);
  return true;
}

bool TKxStringExtension::SetFieldValue(std::int32_t ACode, TKxParameter* AValue) {
  if (ACode != fFieldCode) return false;
  SetValue(AValue->GetAsString());
  return true;
}

// Calculated anew at each save from the object's data stream and written without marking the
// object updated. The 20 bytes of SHA-1 become 28 Base64 characters, the size HashSHA1 declares.
void TKxHashSHA1Extension::BeforeSaveBlock() {
  TStream* data = ObjectAs<IKxObjectDataStream>(fObj)->GetDataStream();
  Assert(data != nullptr, SBusObjExtUnit, __LINE__);
  fValue = KRLBase64::EncodeBase64(KALShaHash::HashOfStream(*data, aSHA1));
}

// ---- links to users

void TKxBusinessMonikerExtension::SetOID(const String& AOID) { As<IKxMonikerWriter>(fValue_ID)->SetOID(AOID); }

// Needs the object space, so the object must be able to supply one by the time this is called.
String TKxBusinessMonikerExtension::CurrentUserID() const { return GetCurrentUserID(Ref<IInterface>(ObjectSpace())); }

// Monikers count as equal when their OIDs are. The existing moniker takes over the new value and
// is not replaced, so references handed out by ResolveReference keep showing the current user.
// SetOID, used for stamping, skips the marking as updated.
void TKxBusinessMonikerExtension::SetValue_ID(const Ref<IKxBusinessMoniker>& AValue) {
  Assert(static_cast<bool>(AValue), SBusObjExtUnit, __LINE__);
  if (AValue->GetOID() == fValue_ID->GetOID()) return;
  As<IKxMonikerWriter>(fValue_ID)->TakeOver(AValue);
  MarkUpdated();
}

// A foreign code is valid, hence true here, where the field accessors return false.
bool TKxBusinessMonikerExtension::FieldValidate(std::int32_t ACode) {
  if (ACode != fFieldCode) return true;
  return ObjectAs<IKxBusinessObjectFields>(fObj)->CheckField(ACode, true);
}

// Creates the moniker that all the other methods use without a nil check, so it must run before
// them; InitObject sees to that.
void TKxBusinessMonikerExtension::Initialize() {
  fValue_ID = Internals()->CreateOwnedCachedMoniker(1, GetCLSID(), String());
}

// A new object starts with no user in the link; TKxCreatedByExtension overrides this to enter the
// current one.
void TKxBusinessMonikerExtension::InitNewIdentity() { SetOID(CFxOID::Null()); }

// The moniker exists before the object has its object space, so it is connected separately once
// there is one.
void TKxBusinessMonikerExtension::AfterConnect() { fValue_ID->ConnectToObjectSpace(ObjectSpace()); }

bool TKxBusinessMonikerExtension::GetFieldValue(std::int32_t ACode, TKxParameter* AValue) {
  if (ACode != fFieldCode) return false;
  AValue->SetAsString(fValue_ID->GetOID());
  return true;
}

// Wraps the text OID in a temporary moniker of the right class, so that SetValue_ID does the
// comparison and the marking.
bool TKxBusinessMonikerExtension::SetFieldValue(std::int32_t ACode, TKxParameter* AValue) {
  if (ACode != fFieldCode) return false;
  Ref<IKxMonikerFactory> factory = As<IKxMonikerFactory>(ObjectSpace()->GetAppContext());
  SetValue_ID(factory->NewMoniker(GetCLSID(), AValue->GetAsString(), false));
  return true;
}

Ref<IKxBusinessMoniker> TKxBusinessMonikerExtension::ResolveReference(std::int32_t ACode) {
  return ACode == fFieldCode ? fValue_ID : nullptr;
}

bool TKxBusinessMonikerExtension::GetFieldRollInfo(std::int32_t ACode, TGUID& ARollClassID, std::int32_t& ARollMask) {
  if (ACode != fFieldCode) return false;
  ARollClassID = GetRollClassID();
  ARollMask = 0;
  return true;
}

// The creator is entered as soon as the object gets its new identity, whereas the creation time
// waits for the save.
void TKxCreatedByExtension::InitNewIdentity() { SetOID(CurrentUserID()); }

// New objects are skipped, so the corrector is entered only when an existing object is saved.
void TKxCorrectedByExtension::BeforeSaveBlock() {
  if (!ObjectState().Contains(osNew)) SetOID(CurrentUserID());
}

// ---- TKxFieldFactoryExtension

TKxFieldFactoryExtension::TKxFieldFactoryExtension(TKxFieldExtensionClass AExtensionClass,
                                                   const TKxBusinessFieldDescRecord& AField)
    : fExtensionClass(AExtensionClass), fField(AField) {}

// Runs once per object: creates the extension for the field code, registers it, and initializes it
// last, when the object already knows it. The cast picks one interface of the extension to
// register it by.
void TKxFieldFactoryExtension::InitObject(TKxCOMObject* AObj) {
  Ref<TKxFieldExtension> extension = fExtensionClass(AObj, fField.Code);
  ObjectAs<IKxBOExtensionRegistration>(AObj)->AddExtension(
      Ref<IInterface>(static_cast<IKxBOStructureExtension*>(extension.get())));
  extension->Initialize();
}

void TKxFieldFactoryExtension::RegisterStructure(const TGUID& AClassID) {
  StructureManager::Write([this, &AClassID](IKxStructureManager* AManager) {
    Assert(AManager != nullptr, SBusObjExtUnit, __LINE__);
    // RegisterField takes a pointer it could write through, so it gets a copy; the factory's own
    // description stays unchanged for InitObject and for further classes.
    TKxBusinessFieldDescRecord field = fField;
    GetStructure<IKxStructureDefinition>(AManager, AClassID)->RegisterField(&field);
  });
}

// ---- CFxBOExt

void CFxBOExt::AddFieldInfo(const Ref<IKxBusinessObject>& AObject, const Ref<IKxFieldInfo>& AField) {
  Assert(static_cast<bool>(AObject), SBusObjExtUnit, __LINE__);
  // The container is created only for the first field info; later ones find it by its interface
  // and join the same list.
  Ref<IKxFieldInfoExtension> extension = FindObjectExtension<IKxFieldInfoExtension>(AObject);
  if (!extension) {
    auto created = MakeRef<TKxFieldInfoExtension>();
    As<IKxBOExtensionRegistration>(AObject)->AddExtension(
        Ref<IInterface>(static_cast<IKxFieldInfoExtension*>(created.get())));
    extension = created;
  }
  extension->AddField(AField);
}

// Nil covers both cases: an object without field infos and a name that is not among them.
Ref<IKxFieldInfo> CFxBOExt::FindFieldInfo(const Ref<IKxBusinessObject>& AObject, const String& AFieldName) {
  Ref<IKxFieldInfoExtension> extension;
  if (!Supports<IKxFieldInfoExtension>(AObject, extension)) return nullptr;
  return extension->FindField(AFieldName);
}

// Same search, but a missing field is a failure whose message contains the name asked for.
Ref<IKxFieldInfo> CFxBOExt::GetFieldInfo(const Ref<IKxBusinessObject>& AObject, const String& AFieldName) {
  Ref<IKxFieldInfo> field = FindFieldInfo(AObject, AFieldName);
  if (!field) AssertionFailure(Format(SFieldInfoNotFound, {AFieldName}), SBusObjExtUnit, __LINE__);
  return field;
}

Ref<IKxFieldInfo> CFxBOExt::UnitQuantityField(const Ref<IKxBusinessObject>& AObj, const String& AName,
                                              const String& AUnitRateField, const String& AQuantityField) {
  return MakeRef<TKxUnitQuantityFieldInfo>(AObj, AName, AUnitRateField, AQuantityField);
}

Ref<IKxFieldInfo> CFxBOExt::UnitQuantityWithOutQuantityField(const Ref<IKxBusinessObject>& AObj, const String& AName,
                                                             const String& AUnitRateField) {
  return MakeRef<TKxUnitQuantityWithoutQuantityFieldInfo>(AObj, AName, AUnitRateField);
}

// Works like AddFieldInfo: the first function brings the container with it, and the rest are
// appended to it.
void CFxBOExt::AddAssignFunc(const Ref<IKxBusinessObject>& AObj, const Ref<IKxBOAssignFunc>& AAssignFunc) {
  Assert(static_cast<bool>(AObj), SBusObjExtUnit, __LINE__);
  Ref<IKxBOAssignExtension> extension = FindObjectExtension<IKxBOAssignExtension>(AObj);
  if (!extension) {
    extension = MakeRef<TKxAssignExtension>();
    As<IKxBOExtensionRegistration>(AObj)->AddExtension(Ref<IInterface>(extension));
  }
  extension->AddAssignFunc(AAssignFunc);
}

// Only builds the validation; registering it with the object is left to the caller.
Ref<IKxBOValidationExtension> CFxBOExt::TotalPriceValidation(const Ref<IKxBusinessObject>& AObj) {
  return MakeRef<TKxTotalPriceValidationExtension>(AObj);
}

Ref<IKxBOValidationExtension> CFxBOExt::IndivisibleQuantityValidation(
    const Ref<IKxBusinessObject>& AObj, const String& AQuantityField, const String& AStoreCardField,
    const String& AQUnitField, const String& AUnitRateField, const String& ARowTypeField,
    const String& AValidationMessage) {
  return MakeRef<TKxIndivisibleQuantityValidationExtension>(AObj, AQuantityField, AStoreCardField, AQUnitField,
                                                            AUnitRateField, ARowTypeField, AValidationMessage);
}

namespace {

// The record is cleared first, because the callers fill in only what their kind of field needs and
// the rest must have defined values.
TKxBusinessFieldDescRecord StampField(std::int32_t ACode, StringView AName, TKxBusinessFieldKinds AKinds,
                                      StringView ALabel, StringView AHint) {
  TKxBusinessFieldDescRecord field;
  CFxStructure::ClearFieldStructure(field);
  field.Code = ACode;
  field.Name = String(AName);
  field.Kind = AKinds;
  field.SetDisplayLabel(ALabel);
  field.SetDisplayHint(AHint);
  return field;
}

Ref<IKxBOFactoryExtension> NewFactory(TKxFieldExtensionClass AClass, const TKxBusinessFieldDescRecord& AField) {
  return MakeRef<TKxFieldFactoryExtension>(AClass, AField);
}

TKxBusinessFieldDescRecord DateTimeStamp(std::int32_t ACode, StringView AName, StringView ALabel, StringView AHint) {
  TKxBusinessFieldDescRecord field =
      StampField(ACode, AName, {fkPersistent, fkDataProtectionUnable}, ALabel, AHint);
  field.DataType = dtDateTime;
  field.ShowTime = true;
  return field;
}

// A user stamp is stored as a link, so it needs the class it points to. It also carries
// fkNotUserEdit, which the date stamps do not.
TKxBusinessFieldDescRecord UserStamp(std::int32_t ACode, StringView AName, StringView ALabel, StringView AHint) {
  TKxBusinessFieldDescRecord field = StampField(
      ACode, AName, {fkPersistent, fkObjectLink, fkNotUserEdit, fkDataProtectionUnable}, ALabel, AHint);
  field.CLSID = CLSID_User;
  return field;
}

}  // namespace

// Each of these functions pairs an extension class with the description of its field. The caller
// chooses the field code; the name is fixed.
Ref<IKxBOFactoryExtension> CFxBOExt::CreatedAt(std::int32_t AFieldCode) {
  return NewFactory(NewFieldExtension<TKxCreatedAtExtension>,
                    DateTimeStamp(AFieldCode, u"CreatedAt$DATE", SCreatedAtLabel, SCreatedAtHint));
}

Ref<IKxBOFactoryExtension> CFxBOExt::CorrectedAt(std::int32_t AFieldCode) {
  return NewFactory(NewFieldExtension<TKxCorrectedAtExtension>,
                    DateTimeStamp(AFieldCode, u"CorrectedAt$DATE", SCorrectedAtLabel, SCorrectedAtHint));
}

Ref<IKxBOFactoryExtension> CFxBOExt::CreatedBy(std::int32_t AFieldCode) {
  return NewFactory(NewFieldExtension<TKxCreatedByExtension>,
                    UserStamp(AFieldCode, u"CreatedBy_ID", SCreatedByLabel, SCreatedByHint));
}

Ref<IKxBOFactoryExtension> CFxBOExt::CorrectedBy(std::int32_t AFieldCode) {
  return NewFactory(NewFieldExtension<TKxCorrectedByExtension>,
                    UserStamp(AFieldCode, u"CorrectedBy_ID", SCorrectedByLabel, SCorrectedByHint));
}

// Base64 tells upper from lower case, so the field must compare case-sensitively. The size follows
// from SHA-1: 20 bytes make 7 groups of up to 3, each written as 4 characters, which gives 28.
Ref<IKxBOFactoryExtension> CFxBOExt::HashSHA1(std::int32_t AFieldCode) {
  TKxBusinessFieldDescRecord field =
      StampField(AFieldCode, u"Hash", {fkPersistent, fkNotUserEdit, fkAnsiCaseSensitive}, SHashLabel, SHashHint);
  field.DataType = dtString;
  field.Size = 28;
  return NewFactory(NewFieldExtension<TKxHashSHA1Extension>, field);
}

}  // namespace kx
