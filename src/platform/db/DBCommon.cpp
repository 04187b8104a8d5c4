// The database error, the native time-stamp and BCD forms, and the field definitions.
#include <cmath>
#include <limits>

#include "platform/db/DB.h"
#include "platform/rtl/NumberText.h"

namespace kx {

// Throws on every path, so callers such as CreateField and Find need no return after it. The
// component's name is put in front only when there is a component and it has a name.
void DatabaseError(StringView AMessage, const TComponent* AComponent) {
  if (AComponent != nullptr && !AComponent->GetName().empty()) {
    throw EDatabaseError(u"%s: %s", {AComponent->GetName(), AMessage});
  }
  throw EDatabaseError(AMessage);
}

// The message is fully formatted before DatabaseError sees it, so a component name can still be
// added in front.
void DatabaseErrorFmt(StringView AFormat, FormatArgs AArgs, const TComponent* AComponent) {
  DatabaseError(Format(AFormat, AArgs), AComponent);
}

bool IsEditMode(TDataSetState AState) { return AState == dsEdit || AState == dsInsert || AState == dsSetKey; }

// A superset of the edit modes: it adds the states in which values are computed or filtered rather
// than typed in.
bool IsWriteMode(TDataSetState AState) {
  return IsEditMode(AState) || AState == dsCalcFields || AState == dsFilter || AState == dsNewValue ||
         AState == dsInternalCalc;
}

String FieldTypeName(TFieldType AType) {
  static const char16_t* const kNames[] = {
      u"Unknown",    u"String",          u"SmallInt",      u"Integer",     u"Word",         u"Boolean",
      u"Float",      u"Currency",        u"BCD",           u"Date",        u"Time",         u"DateTime",
      u"Bytes",      u"VarBytes",        u"AutoInc",       u"Blob",        u"Memo",         u"Graphic",
      u"FmtMemo",    u"ParadoxOle",      u"dBaseOle",      u"TypedBinary", u"Cursor",       u"FixedChar",
      u"WideString", u"LargeInt",        u"ADT",           u"Array",       u"Reference",    u"DataSet",
      u"OraBlob",    u"OraClob",         u"Variant",       u"Interface",   u"IDispatch",    u"Guid",
      u"TimeStamp",  u"FMTBcd",          u"FixedWideChar", u"WideMemo",    u"OraTimeStamp", u"OraInterval",
      u"LongWord",   u"Shortint",        u"Byte",          u"Extended",    u"Connection",   u"Params",
      u"Stream",     u"TimeStampOffset", u"Object",        u"Single"};
  // The table is indexed by the enum value, so its names must stay in enum order. The assertion
  // catches a missing or extra name when ftSingle is the last type, but not two names swapped.
  static_assert(sizeof(kNames) / sizeof(kNames[0]) == ftSingle + 1);
  return kNames[AType];
}

// ---- Time stamps ----

TTimeStamp DateTimeToTimeStamp(TDateTime ADateTime) {
  // Milliseconds of the whole value, rounded, so that 23:59:59.9996 becomes the next day.
  const double total = std::round(ADateTime * MSecsPerDay);
  // The bound keeps both later casts in range: 3.0e15 fits 64 bits, and divided by 86400000 it
  // gives about 34.7 million days, which fits the 32-bit Date. NaN would pass the comparison
  // alone, hence the finite test.
  if (!std::isfinite(total) || std::fabs(total) > 3.0e15)
    throw EConvertError(SInvalidDateTime, {FloatToStr(ADateTime)});
  const auto ms = static_cast<std::int64_t>(total);
  // Integer division truncates towards zero, so -1.25 days gives days -1 and a remainder of
  // -21600000, which is then turned positive.
  std::int64_t days = ms / MSecsPerDay;
  std::int64_t time = ms % MSecsPerDay;
  if (time < 0) {
    // Before 1899-12-30 the fraction counts forwards from the day's start, as the date part does.
    time = -time;
  }
  TTimeStamp result;
  result.Date = static_cast<std::int32_t>(days + DateDelta);
  result.Time = static_cast<std::int32_t>(time);
  return result;
}

TDateTime TimeStampToDateTime(const TTimeStamp& ATimeStamp) {
  const double days = static_cast<double>(ATimeStamp.Date) - DateDelta;
  const double fraction = static_cast<double>(ATimeStamp.Time) / MSecsPerDay;
  // Mirrors DateTimeToTimeStamp: below day zero the time moves the value further from zero. Day -1
  // with 21600000 ms gives -1 - 0.25 = -1.25.
  return days < 0 ? days - fraction : days + fraction;
}

double TimeStampToMSecs(const TTimeStamp& ATimeStamp) {
  // The date is widened to double first, because the product soon exceeds 32 bits.
  return static_cast<double>(ATimeStamp.Date) * MSecsPerDay + ATimeStamp.Time;
}

TTimeStamp MSecsToTimeStamp(double AMSecs) {
  // Splits the count into whole days and the rest: 172801500 gives day 2 and 1500 ms. A fraction
  // of a millisecond is cut off by the cast below.
  const double days = std::floor(AMSecs / MSecsPerDay);
  const double time = AMSecs - days * MSecsPerDay;
  // Time stamps from here start at day 1, so any count under one full day is refused, as are NaN
  // and infinity.
  if (!std::isfinite(AMSecs) || days < 1 || days > 3652059 || time < 0 || time >= MSecsPerDay) {
    throw EConvertError(SInvalidDateTime, {FloatToStr(AMSecs)});
  }
  TTimeStamp result;
  result.Date = static_cast<std::int32_t>(days);
  result.Time = static_cast<std::int32_t>(time);
  return result;
}

// ---- BCD ----

TBcd CurrToBCD(Currency AValue) {
  // The value is written as decimal digits of the scaled integer, always with four places. -1.5 is
  // held as -15000, so the digits are 15000, Precision is 5 and SignSpecialPlaces is 0x84.
  TBcd result;
  const bool negative = AValue.Scaled < 0;
  // The magnitude as unsigned so that the smallest currency has one too.
  std::uint64_t magnitude =
      negative ? static_cast<std::uint64_t>(-(AValue.Scaled + 1)) + 1 : static_cast<std::uint64_t>(AValue.Scaled);
  std::string digits;
  while (magnitude != 0) {
    digits.insert(digits.begin(), static_cast<char>('0' + magnitude % 10));
    magnitude /= 10;
  }
  while (digits.size() < 5) digits.insert(digits.begin(), '0');  // at least one integer digit
  result.Precision = static_cast<std::uint8_t>(digits.size());
  // The low six bits hold the number of decimals and the top bit the sign; BCDToCurr and BcdToStr
  // take the byte apart with the same masks.
  result.SignSpecialPlaces = static_cast<std::uint8_t>(4 | (negative ? 0x80 : 0));
  for (std::size_t i = 0; i < digits.size(); ++i) {
    const auto d = static_cast<std::uint8_t>(digits[i] - '0');
    // Two digits share a byte, the earlier one in the high half. The OR relies on Fraction
    // starting out as zeros.
    result.Fraction[i / 2] |= (i % 2 == 0) ? static_cast<std::uint8_t>(d << 4) : d;
  }
  return result;
}

Currency BCDToCurr(const TBcd& AValue) {
  const int places = AValue.SignSpecialPlaces & 0x3F;
  const int precision = AValue.Precision > 64 ? 64 : AValue.Precision;
  // Scaled by 10^4: digits after the fourth decimal are cut off.
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t scaled = 0;
  // The number of leading digits that make up the value times 10^4. For 12.34567, precision 7 and
  // places 5 give 6, so 123456 is kept, which is 12.3456. Zero or less leaves the result at 0.
  const int keep = precision - places + 4;
  auto push = [&](unsigned digit) {
    // Tested before multiplying, since unsigned arithmetic would wrap round without notice.
    if (scaled > (kMax - digit) / 10) throw EOverflow(SOverflow);
    scaled = scaled * 10 + digit;
  };
  for (int i = 0; i < precision && i < keep; ++i) {
    const int nibble = (i % 2 == 0) ? AValue.Fraction[i / 2] >> 4 : AValue.Fraction[i / 2] & 0x0F;
    push(static_cast<unsigned>(nibble));
  }
  // Fewer than four decimals are filled up with zeros: 1.5 has the digits 15 and keep 5, so three
  // zeros make 15000.
  for (int i = precision; i < keep; ++i) push(0);
  const bool negative = (AValue.SignSpecialPlaces & 0x80) != 0;
  // The negative range reaches one further than the positive, so the smallest currency produced by
  // CurrToBCD converts back.
  const std::uint64_t limit = negative ? (std::uint64_t{1} << 63) : (std::uint64_t{1} << 63) - 1;
  if (scaled > limit) throw EOverflow(SOverflow);
  const std::uint64_t magnitude = scaled;
  // Negating while still unsigned avoids signed overflow for a magnitude of 2^63.
  return Currency::FromScaled(negative ? static_cast<std::int64_t>(0 - magnitude)
                                       : static_cast<std::int64_t>(magnitude));
}

String BcdToStr(const TBcd& AValue) {
  const int places = AValue.SignSpecialPlaces & 0x3F;
  const int precision = AValue.Precision > 64 ? 64 : AValue.Precision;
  String intPart, fracPart;
  for (int i = 0; i < precision; ++i) {
    const int nibble = (i % 2 == 0) ? AValue.Fraction[i / 2] >> 4 : AValue.Fraction[i / 2] & 0x0F;
    (i < precision - places ? intPart : fracPart).push_back(static_cast<char16_t>(u'0' + nibble));
  }
  while (intPart.size() > 1 && intPart[0] == u'0') intPart.erase(0, 1);
  // With as many decimals as digits there is no integer digit at all, and a zero stands in.
  if (intPart.empty()) intPart = u"0";
  while (!fracPart.empty() && fracPart.back() == u'0') fracPart.pop_back();
  String result = intPart;
  if (!fracPart.empty()) result += FormatSettings().DecimalSeparator + fracPart;
  // A negative zero is shown without its sign. The digits 00500 with four places and the sign bit
  // set become -0.05.
  if ((AValue.SignSpecialPlaces & 0x80) != 0 && result != u"0") result.insert(0, 1, u'-');
  return result;
}

std::size_t AddBufferSize(std::size_t ALeft, std::size_t ARight) {
  // Compares against the room left instead of adding first, as the sum itself could wrap to a
  // small number.
  if (ARight > std::numeric_limits<std::size_t>::max() - ALeft) throw ERangeError(SRangeError);
  return ALeft + ARight;
}

// ---- Field definitions ----

const TClassInfo& TFieldDef::StaticClassInfo() {
  static const TClassInfo info(u"TFieldDef", &TCollectionItem::StaticClassInfo(),
                               {Published(u"Name", &TFieldDef::GetName, &TFieldDef::SetName),
                                Published(u"Size", &TFieldDef::Size, &TFieldDef::SetSize),
                                Published(u"Precision", &TFieldDef::Precision, &TFieldDef::SetPrecision)});
  return info;
}

TFieldDef::TFieldDef(TCollection* ACollection) : TCollectionItem(ACollection) {}
TFieldDef::~TFieldDef() = default;

TFieldDefs& TFieldDef::ChildDefs() {
  // Created on first use and owned by this definition. Passing this as owner is what lets
  // ParentDef and DataSet climb from nested definitions.
  if (!fChildDefs) fChildDefs = std::make_unique<TFieldDefs>(this);
  return *fChildDefs;
}

// Asks without creating the collection, unlike ChildDefs.
bool TFieldDef::HasChildDefs() const { return fChildDefs && fChildDefs->Count() > 0; }

TFieldDef* TFieldDef::ParentDef() const {
  auto* defs = dynamic_cast<TFieldDefs*>(Collection());
  return defs != nullptr ? defs->ParentDef() : nullptr;
}

void TFieldDef::Assign(const TPersistent* ASource) {
  const auto* source = dynamic_cast<const TFieldDef*>(ASource);
  if (source == nullptr) {
    TCollectionItem::Assign(ASource);
    return;
  }
  fName = source->fName;
  fDataType = source->fDataType;
  fSize = source->fSize;
  fPrecision = source->fPrecision;
  fRequired = source->fRequired;
  fInternalCalcField = source->fInternalCalcField;
  if (source->HasChildDefs()) {
    // Goes through ChildDefs so that the target collection exists before it is filled.
    ChildDefs().Assign(source->fChildDefs.get());
  } else if (fChildDefs) {
    // A source without children must also empty this one, or old children would survive the
    // assignment.
    fChildDefs->Clear();
  }
}

TField* TFieldDef::CreateField(TComponent* AOwner, TObjectField* AParentField, StringView AFieldName) {
  TField* field = CreateDefaultField(fDataType, AOwner);
  if (field == nullptr) DatabaseErrorFmt(SUnknownFieldType, {fName});
  try {
    field->SetFieldName(AFieldName.empty() ? fName : String(AFieldName));
    field->SetRequired(fRequired);
    field->SetLifecycle(lcAutomatic);
    // A size of 0 leaves the new field's own size alone, except for the two string types, where 0
    // is passed on as well.
    if (fSize != 0 || field->DataType() == ftString || field->DataType() == ftWideString) field->SetSize(fSize);
    if (auto* floatField = dynamic_cast<TFloatField*>(field); floatField != nullptr && fPrecision != 0) {
      floatField->SetPrecision(fPrecision);
    }
    if (fInternalCalcField) field->SetFieldKind(fkInternalCalc);
    // A nested field is attached to its parent field and not directly to the data set.
    if (AParentField != nullptr) {
      field->SetParentField(AParentField);
    } else {
      field->SetDataSet(DataSetOf());
    }
    if (auto* object = dynamic_cast<TObjectField*>(field); object != nullptr && HasChildDefs()) {
      // Recurses with the new field as parent, so a tree of definitions yields a matching tree of
      // fields.
      for (int i = 0; i < fChildDefs->Count(); ++i) fChildDefs->Items(i)->CreateField(AOwner, object);
    }
  } catch (...) {
    // The caller gets either a configured field or the exception, never a half-configured field.
    delete field;
    throw;
  }
  return field;
}

TDataSet* TFieldDef::DataSetOf() const {
  auto* defs = dynamic_cast<TFieldDefs*>(Collection());
  return defs != nullptr ? defs->DataSet() : nullptr;
}

const TClassInfo& TFieldDefs::StaticClassInfo() {
  static const TClassInfo info(u"TFieldDefs", &TOwnedCollection::StaticClassInfo());
  return info;
}

TFieldDefs::TFieldDefs(TPersistent* AOwner) : TOwnedCollection(AOwner, ItemClassOf<TFieldDef>()) {}

TFieldDef* TFieldDefs::Add(StringView AName, TFieldType ADataType, int ASize, bool ARequired) {
  // Both checks come before AddFieldDef, so a refused call leaves no half-filled definition in the
  // collection. Names that differ only in case count as duplicates, because IndexOf uses SameText.
  if (IndexOf(AName) >= 0) DatabaseErrorFmt(SDuplicateFieldName, {AName}, DataSet());
  if (ASize < 0) DatabaseError(SInvalidFieldSize, DataSet());
  TFieldDef* def = AddFieldDef();
  def->SetName(String(AName));
  def->SetDataType(ADataType);
  def->SetSize(ASize);
  def->SetRequired(ARequired);
  return def;
}

int TFieldDefs::IndexOf(StringView AName) const {
  for (int i = 0; i < Count(); ++i) {
    if (SameText(Items(i)->GetName(), AName)) return i;
  }
  return -1;
}

// Never returns null: an unknown name raises a database error. Use IndexOf to test for a name.
TFieldDef* TFieldDefs::Find(StringView AName) const {
  const int index = IndexOf(AName);
  if (index < 0) DatabaseErrorFmt(SFieldNotFound, {AName}, DataSet());
  return Items(index);
}

TDataSet* TFieldDefs::DataSet() const {
  TPersistent* owner = GetOwner();
  // Each round climbs one nesting level, from a collection to the definition owning it and on to
  // the collection holding that. The result is null if the chain ends at anything but a data set.
  while (auto* def = dynamic_cast<TFieldDef*>(owner)) {
    auto* defs = dynamic_cast<TFieldDefs*>(def->Collection());
    if (defs == nullptr) return nullptr;
    owner = defs->GetOwner();
  }
  return dynamic_cast<TDataSet*>(owner);
}

// Null for a top-level collection, whose owner is not a field definition.
TFieldDef* TFieldDefs::ParentDef() const { return dynamic_cast<TFieldDef*>(GetOwner()); }

void TFieldDefs::Update() {
  if (fUpdated) return;
  if (TDataSet* dataSet = DataSet(); dataSet != nullptr) dataSet->InitFieldDefs();
  // Set only after InitFieldDefs returns, so if that throws, the next Update tries again.
  fUpdated = true;
}

}  // namespace kx
