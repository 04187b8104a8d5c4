// Fields: the common field with its text, events and typed access, and the typed fields with
// their native forms.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/db/DB.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/NumberText.h"

namespace kx {

namespace {

// "(Memo)" for an empty field, "(MEMO)" for one with a value: the class name's middle part.
String ClassDesc(const TField& AField, bool AHasValue) {
  // Pos counts from 1 and Copy starts at 2 to skip the leading T. For "TMemoField" the word Field
  // is found at 6, so 4 characters are taken, giving "(Memo)". "TField" itself yields "()", and a
  // class name without the word Field keeps all that follows its first letter.
  String name = AField.ClassName();
  const int fieldPos = Pos(u"Field", name);
  String desc = u"(" + Copy(name, 2, fieldPos > 1 ? fieldPos - 2 : static_cast<int>(name.size())) + u")";
  return AHasValue ? UpperCase(desc) : desc;
}

// Reads the native form straight into AValue, so T must have exactly the layout the data set uses
// for the field's data type. False means the field is null, and the callers then supply their own
// zero, empty text or Null.
template <class T>
bool ReadValue(const TField& AField, T& AValue) {
  return AField.GetData(&AValue);
}

// AValue is a copy whose address stays good for the length of the SetData call. As with ReadValue,
// the type deduced for T decides how many bytes are offered, which is why callers cast to the
// exact width first.
template <class T>
void WriteValue(TField& AField, T AValue) {
  AField.SetData(&AValue);
}

// Gives the braced form in groups of 8, 4, 4, 4 and 12 hex digits. With the four dashes and two
// braces that is 38 characters, the size TGuidField reserves.
String GUIDText(const TGUID& AGuid) {
  String text = u"{" + IntToHex(AGuid.D1, 8) + u"-" + IntToHex(AGuid.D2, 4) + u"-" + IntToHex(AGuid.D3, 4) + u"-";
  for (int i = 0; i < 8; ++i) {
    // The first two bytes of D4 make up the fourth group, so the last dash falls before the third
    // byte.
    if (i == 2) text += u"-";
    text += IntToHex(AGuid.D4[i], 2);
  }
  return text + u"}";
}

Variant ByteArray(const TBytes& ABytes) {
  // The bounds are inclusive: 3 bytes give 0 to 2, and no bytes give 0 to -1, an array without
  // elements that must not be locked and copied into.
  Variant result = VarArrayCreate({0, static_cast<int>(ABytes.size()) - 1}, varByte);
  if (!ABytes.empty()) {
    std::memcpy(VarArrayLock(result), ABytes.data(), ABytes.size());
    VarArrayUnlock(result);
  }
  return result;
}

}  // namespace

// ---- TFields ----

TField* TFields::Fields(int AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) DatabaseError(SFieldIndexError, fDataSet);
  return fList[static_cast<std::size_t>(AIndex)];
}

// A linear search that ignores letter case and returns the first match, or nullptr. FieldByName
// wraps it for callers that want an exception instead.
TField* TFields::FindField(StringView AFieldName) const {
  for (TField* field : fList) {
    if (SameText(field->FieldName(), AFieldName)) return field;
  }
  return nullptr;
}

TField* TFields::FieldByName(StringView AFieldName) const {
  TField* field = FindField(AFieldName);
  if (field == nullptr) DatabaseErrorFmt(SFieldNotFound, {AFieldName}, fDataSet);
  return field;
}

// Returns nullptr for an unknown number, unlike FieldByName, so the caller has to test the result.
TField* TFields::FieldByNumber(int AFieldNo) const {
  for (TField* field : fList) {
    if (field->FieldNo() == AFieldNo) return field;
  }
  return nullptr;
}

int TFields::IndexOf(const TField* AField) const {
  for (std::size_t i = 0; i < fList.size(); ++i) {
    if (fList[i] == AField) return static_cast<int>(i);
  }
  return -1;
}

void TFields::Add(TField* AField) { fList.push_back(AField); }

void TFields::SetFieldIndex(TField* AField, int AIndex) {
  const int current = IndexOf(AField);
  if (current < 0) DatabaseError(SFieldIndexError, fDataSet);
  // An index out of range is pulled to the nearest end instead of being refused.
  AIndex = std::max(0, std::min(AIndex, Count() - 1));
  if (AIndex == current) return;
  // Once the field is erased the later ones move down by one, so inserting at AIndex puts it at
  // exactly that final position. Moving A to 2 in A B C D leaves B C D, then gives B C A D.
  fList.erase(fList.begin() + current);
  fList.insert(fList.begin() + AIndex, AField);
}

// Takes the field out of the list without deleting it. A field that is not listed is ignored, so a
// second removal does no harm.
void TFields::Remove(TField* AField) {
  const int index = IndexOf(AField);
  if (index >= 0) fList.erase(fList.begin() + index);
}

// ---- TField ----

const TClassInfo& TField::StaticClassInfo() {
  // Built on the first call and kept for the life of the program. Naming the parent's
  // StaticClassInfo here makes sure the parent's record exists before this one.
  static const TClassInfo info(
      u"TField", &TComponent::StaticClassInfo(),
      {Published(u"FieldName", &TField::FieldName, &TField::SetFieldName),
       Published(u"DisplayLabel", &TField::DisplayLabel, &TField::SetDisplayLabel),
       Published(u"DisplayWidth", &TField::DisplayWidth, &TField::SetDisplayWidth),
       Published(u"EditMask", &TField::EditMask, &TField::SetEditMask),
       Published(u"ReadOnly", &TField::ReadOnly, &TField::SetReadOnly),
       Published(u"Required", &TField::Required, &TField::SetRequired),
       Published(u"Visible", &TField::Visible, &TField::SetVisible),
       Published(u"KeyFields", &TField::KeyFields, &TField::SetKeyFields),
       Published(u"LookupKeyFields", &TField::LookupKeyFields, &TField::SetLookupKeyFields),
       Published(u"LookupResultField", &TField::LookupResultField, &TField::SetLookupResultField),
       PublishedEvent(u"OnChange", &TField::OnChange), PublishedEvent(u"OnGetText", &TField::OnGetText),
       PublishedEvent(u"OnSetText", &TField::OnSetText), PublishedEvent(u"OnValidate", &TField::OnValidate)});
  return info;
}

// Every character is accepted at first. The numeric classes narrow the set in their constructors
// through SetValidCharsFrom.
TField::TField(TComponent* AOwner) : TComponent(AOwner) { fValidChars.set(); }

// A field sits in one list: its parent's if it has one, otherwise the data set's. A nested field
// has fDataSet set as well, so the parent must be tested first or the field would stay in the
// parent's list as a dangling pointer.
TField::~TField() {
  if (fParentField != nullptr) {
    fParentField->Fields().Remove(this);
  } else if (fDataSet != nullptr) {
    fDataSet->fFields.Remove(this);
  }
}

void TField::CheckInactive() const {
  if (fDataSet != nullptr) fDataSet->CheckInactive();
}

// All checks come before the first change to a list, so a refused move leaves the field where it
// was. Both the old and the new data set must be inactive.
void TField::SetDataSet(TDataSet* AValue) {
  if (AValue == fDataSet) return;
  if (fDataSet != nullptr) fDataSet->CheckInactive();
  if (AValue != nullptr) {
    AValue->CheckInactive();
    // Names must be unique within a list because FindField returns the first match. The comparison
    // ignores letter case, so "ID" clashes with "Id".
    if (AValue->fFields.FindField(fFieldName) != nullptr) DatabaseErrorFmt(SDuplicateFieldName, {fFieldName}, AValue);
  }
  if (fParentField != nullptr) {
    fParentField->Fields().Remove(this);
    fParentField = nullptr;
  } else if (fDataSet != nullptr) {
    fDataSet->fFields.Remove(this);
  }
  if (AValue != nullptr) AValue->fFields.Add(this);
  fDataSet = AValue;
}

// Moves the field from its present list into the parent's. The field then takes over the parent's
// data set but is not entered in that data set's own list. With a null parent it ends up in no
// list and with no data set.
void TField::SetParentField(TObjectField* AValue) {
  if (AValue == fParentField) return;
  CheckInactive();
  if (fParentField != nullptr) {
    fParentField->Fields().Remove(this);
  } else if (fDataSet != nullptr) {
    fDataSet->fFields.Remove(this);
  }
  fParentField = AValue;
  // Cleared first so that a null parent leaves no link to the old data set behind.
  fDataSet = nullptr;
  if (AValue != nullptr) {
    AValue->Fields().Add(this);
    fDataSet = AValue->DataSet();
  }
}

void TField::SetFieldName(const String& AValue) {
  if (AValue == fFieldName) return;
  // The name has to be unique among the siblings, which are the parent's children for a nested
  // field and the data set's fields otherwise. A field in no list may take any name; the clash is
  // looked for again in SetDataSet.
  const TFields* siblings =
      fParentField != nullptr ? &fParentField->Fields() : (fDataSet != nullptr ? &fDataSet->fFields : nullptr);
  if (siblings != nullptr) {
    const TField* other = siblings->FindField(AValue);
    // The search ignores letter case and can find the field itself, as when "id" is renamed to
    // "ID". That is allowed.
    if (other != nullptr && other != this) DatabaseErrorFmt(SDuplicateFieldName, {AValue}, fDataSet);
  }
  fFieldName = AValue;
}

// Climbs through the parents, so a field City inside Address gives "Address.City".
String TField::FullName() const {
  return fParentField != nullptr ? fParentField->FullName() + u"." + fFieldName : fFieldName;
}

void TField::SetFieldKind(TFieldKind AValue) {
  if (AValue == fFieldKind) return;
  CheckInactive();
  fFieldKind = AValue;
}

// The position is searched for in the list that holds the field, not stored, so it cannot go stale
// when siblings move. It is -1 for a field in no list.
int TField::Index() const {
  if (fParentField != nullptr) return fParentField->Fields().IndexOf(this);
  return fDataSet != nullptr ? fDataSet->fFields.IndexOf(this) : -1;
}

void TField::SetIndex(int AValue) {
  if (fParentField != nullptr) {
    fParentField->Fields().SetFieldIndex(this, AValue);
  } else if (fDataSet != nullptr) {
    fDataSet->fFields.SetFieldIndex(this, AValue);
  } else {
    return;
  }
  // Sent after the move, so that listeners who read the order see the new one. A nested field
  // reports through the data set it took from its parent.
  if (fDataSet != nullptr) fDataSet->DataEvent(deLayoutChange, 0);
}

// The data set must be inactive, because DataSize of the string and bytes fields, and with it the
// length of their buffers, is worked out from this value.
void TField::SetSize(int AValue) {
  CheckInactive();
  if (AValue < 0) DatabaseError(SInvalidFieldSize, fDataSet);
  fSize = AValue;
}

void TField::SetAlignment(TAlignment AValue) {
  if (AValue == fAlignment) return;
  fAlignment = AValue;
  if (fDataSet != nullptr) fDataSet->DataEvent(deLayoutChange, 0);
}

void TField::SetVisible(bool AValue) {
  if (AValue == fVisible) return;
  fVisible = AValue;
  if (fDataSet != nullptr) fDataSet->DataEvent(deLayoutChange, 0);
}

void TField::SetLookupDataSet(TDataSet* AValue) {
  // A field may not look up values in the data set it belongs to. Null is let through, since a
  // field without a data set would otherwise compare equal to it.
  if (AValue == fDataSet && AValue != nullptr) DatabaseError(SCircularDataLink, fDataSet);
  // The old registration is dropped before the new one is made, so assigning the same data set
  // again still ends with one in place.
  if (fLookupDataSet != nullptr) RemoveFreeNotification(fLookupDataSet);
  fLookupDataSet = AValue;
  if (AValue != nullptr) FreeNotification(AValue);
}

void TField::Notification(TComponent* AComponent, TOperation AOperation) {
  TComponent::Notification(AComponent, AOperation);
  // The lookup data set is not owned here and may be destroyed first; clearing the pointer keeps
  // it from dangling. SetLookupDataSet registers for this call.
  if (AOperation == opRemove && AComponent == fLookupDataSet) fLookupDataSet = nullptr;
}

bool TField::IsValidChar(char16_t AInputChar) const {
  // The set has bits for codes 0 to 255 only. A higher character passes when all bits are set,
  // that is, when the field has no restriction; an integer field therefore refuses it.
  return AInputChar < 256 ? fValidChars.test(AInputChar) : fValidChars.all();
}

// Replaces the whole set. Characters from 256 up have no bit and are dropped.
void TField::SetValidCharsFrom(StringView AChars) {
  fValidChars.reset();
  for (char16_t c : AChars) {
    if (c < 256) fValidChars.set(c);
  }
}

bool TField::CanModify() const {
  // A field number of zero or below rules out modification, whatever the data set says.
  if (fDataSet == nullptr || fFieldNo <= 0 || fReadOnly) return false;
  // While a search key is being entered, the data set's own CanModify is not asked, so key values
  // can be typed even where records cannot be edited.
  return fDataSet->State() == dsSetKey || fDataSet->CanModify();
}

// An OnGetText handler takes the place of GetText altogether. It starts with an empty text, so a
// handler that sets nothing yields an empty string. The cast is needed because the event takes a
// non-const field.
String TField::GetTextOf(bool ADisplayText) const {
  String text;
  if (OnGetText) {
    OnGetText(const_cast<TField*>(this), text, ADisplayText);
  } else {
    GetText(text, ADisplayText);
  }
  return text;
}

void TField::GetText(String& AText, bool) const { AText = AsString(); }

// An OnSetText handler replaces the default conversion; the text is not stored unless the handler
// does so itself.
void TField::SetText(const String& AValue) {
  if (OnSetText) {
    OnSetText(this, AValue);
  } else {
    SetTextValue(AValue);
  }
}

// Does not return. The accessors below that have a result type but no return statement depend on
// that, as do callers that go on without a check.
void TField::AccessError(StringView ATypeName) const {
  DatabaseErrorFmt(SFieldAccessError, {DisplayName(), ATypeName});
}

void TField::RangeError(double AValue, double AMin, double AMax) const {
  DatabaseErrorFmt(SFieldRangeError, {AValue, DisplayName(), AMin, AMax});
}

// Unlike the other base accessors this one raises nothing: a class with no text form still shows
// its description.
String TField::AsString() const { return ClassDesc(*this, !IsNull()); }
void TField::SetAsString(const String&) { AccessError(u"String"); }
int TField::AsInteger() const { AccessError(u"Integer"); }
void TField::SetAsInteger(int) { AccessError(u"Integer"); }
std::int64_t TField::AsLargeInt() const { AccessError(u"LargeInt"); }
void TField::SetAsLargeInt(std::int64_t) { AccessError(u"LargeInt"); }
double TField::AsFloat() const { AccessError(u"Float"); }
void TField::SetAsFloat(double) { AccessError(u"Float"); }
// Currency access goes through the double, so a class that supplies AsFloat and SetAsFloat gets it
// as well. TBCDField overrides both to convert directly between its decimal form and Currency.
Currency TField::AsCurrency() const { return Currency::FromDouble(AsFloat()); }
void TField::SetAsCurrency(Currency AValue) { SetAsFloat(AValue.ToDouble()); }
bool TField::AsBoolean() const { AccessError(u"Boolean"); }
void TField::SetAsBoolean(bool) { AccessError(u"Boolean"); }
TDateTime TField::AsDateTime() const { AccessError(u"DateTime"); }
void TField::SetAsDateTime(TDateTime) { AccessError(u"DateTime"); }
TBytes TField::AsBytes() const { AccessError(u"Bytes"); }
void TField::SetAsBytes(const TBytes&) { AccessError(u"Bytes"); }
Variant TField::Value() const { AccessError(u"Variant"); }

// Sends the value to the typed setter that matches the variant's own type, not the field's. The
// receiving class then converts or refuses it, so an integer given to a field without SetAsInteger
// ends in AccessError.
void TField::SetValue(const Variant& AValue) {
  if (VarIsClear(AValue) || VarIsNull(AValue)) {
    Clear();
    return;
  }
  // A byte array, the Value of a blob or bytes field, goes back in as bytes.
  if (VarIsArray(AValue) && (VarType(AValue) & varTypeMask) == varByte) {
    Variant array = AValue;
    const int low = VarArrayLowBound(array, 1);
    const int high = VarArrayHighBound(array, 1);
    // The array need not start at 0, so the count comes from both bounds: 2 to 4 gives 3 bytes. An
    // upper bound below the lower one gives none, and the lock is skipped.
    TBytes bytes(high >= low ? static_cast<std::size_t>(high - low + 1) : 0);
    if (!bytes.empty()) {
      std::memcpy(bytes.data(), VarArrayLock(array), bytes.size());
      VarArrayUnlock(array);
    }
    SetAsBytes(bytes);
    return;
  }
  switch (VarType(AValue) & varTypeMask) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
      SetAsInteger(VarToInteger(AValue));
      break;
    // An unsigned 32-bit value can exceed the range of int, 4294967295 for example, so it takes
    // the 64-bit route.
    case varLongWord:
    case varInt64:
    case varUInt64:
      SetAsLargeInt(VarToInt64(AValue));
      break;
    case varSingle:
    case varDouble:
      SetAsFloat(VarToDouble(AValue));
      break;
    case varCurrency:
      SetAsCurrency(VarToCurrency(AValue));
      break;
    case varDate:
      SetAsDateTime(VarToDateTime(AValue));
      break;
    case varBoolean:
      SetAsBoolean(VarToBoolean(AValue));
      break;
    default:
      SetAsString(VarToStr(AValue));
      break;
  }
}

// A null buffer asks the data set just whether there is a value, without copying it. A field with
// no data set counts as null instead of raising, unlike GetData.
bool TField::IsNull() const {
  if (fDataSet == nullptr) return true;
  return !fDataSet->GetFieldData(this, nullptr);
}

// A null buffer is how the absence of a value is passed to the data set. Blob fields override
// this, since they write through streams.
void TField::Clear() { SetData(nullptr); }

bool TField::GetData(void* ABuffer, bool ANativeFormat) const {
  if (fDataSet == nullptr) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
  return fDataSet->GetFieldData(this, ABuffer, ANativeFormat);
}

void TField::SetData(const void* ABuffer, bool ANativeFormat) {
  if (fDataSet == nullptr) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
  // Clears the pointer on every way out, including an exception from SetFieldData. The buffer
  // usually belongs to a caller's local variable, so a pointer kept any longer would dangle.
  struct Reset {
    const void*& value;
    ~Reset() { value = nullptr; }
  } reset{fValueBuffer};
  // Must be set before the call below, so that the pending value can be reached through the field
  // while the data set is storing it.
  fValueBuffer = ABuffer;
  fDataSet->SetFieldData(this, ABuffer, ANativeFormat);
}

void TField::Validate(const void*) { OnValidate(this); }

void TField::Change() { OnChange(this); }

void TField::FocusControl() {
  if (fDataSet == nullptr || !fDataSet->Active()) return;
  // The event carries the address of this local pointer as an integer. It is valid only until
  // DataEvent returns, so a listener must not keep it.
  TField* field = this;
  fDataSet->DataEvent(deFocusControl, reinterpret_cast<std::intptr_t>(&field));
}

// Copies the value by way of a Variant, so source and target may be of different classes as long
// as the target has a setter for that variant type. Sources that are not fields are left to
// TComponent.
void TField::Assign(const TPersistent* ASource) {
  const auto* source = dynamic_cast<const TField*>(ASource);
  if (source == nullptr) {
    TComponent::Assign(ASource);
    return;
  }
  if (source->IsNull()) {
    Clear();
  } else {
    SetValue(source->Value());
  }
}

// ---- Strings ----

const TClassInfo& TStringField::StaticClassInfo() {
  static const TClassInfo info(u"TStringField", &TField::StaticClassInfo(),
                               {Published(u"Size", &TField::Size, &TField::SetSize)});
  return info;
}

// The type and size set here are defaults that a derived constructor, which runs afterwards,
// replaces.
TStringField::TStringField(TComponent* AOwner) : TField(AOwner) {
  SetDataType(ftString);
  SetSize(20);
}

// One byte more than the size, for the closing zero: size 20 needs 21 bytes.
std::size_t TStringField::DataSize() const { return AddBufferSize(static_cast<std::size_t>(Size()), 1); }

// Returns false for null and true for an empty string, a difference that Value keeps and AsString
// drops.
bool TStringField::ReadText(String& AText) const {
  std::vector<std::uint8_t> buffer(DataSize(), 0);
  if (!GetData(buffer.data())) return false;
  // The count stops at the zero or at the end of the buffer, so data that fills the buffer without
  // a closing zero is not read past.
  const std::size_t length = strnlen(reinterpret_cast<const char*>(buffer.data()), buffer.size());
  AText = AnsiBytesToString(std::string_view(reinterpret_cast<const char*>(buffer.data()), length),
                            DefaultSystemCodePage());
  return true;
}

String TStringField::AsString() const {
  String text;
  return ReadText(text) ? text : String();
}

void TStringField::SetAsString(const String& AValue) {
  const AnsiString bytes = StringToAnsi(AValue);
  std::vector<std::uint8_t> buffer(DataSize(), 0);
  // Text that is too long is cut without an error, and the last byte stays zero as the terminator.
  // With size 5 the buffer has 6 bytes and "abcdefg" is stored as "abcde".
  std::memcpy(buffer.data(), bytes.Bytes().data(), std::min(bytes.Bytes().size(), buffer.size() - 1));
  SetData(buffer.data());
}

int TStringField::AsInteger() const { return StrToInt(AsString()); }
std::int64_t TStringField::AsLargeInt() const { return StrToInt64(AsString()); }
double TStringField::AsFloat() const { return StrToFloat(AsString()); }
void TStringField::SetAsFloat(double AValue) { SetAsString(FloatToStr(AValue)); }

// Judges by the first letter alone: "Yes" and "true" are true; everything else is false, including
// "1", an empty text and null.
bool TStringField::AsBoolean() const {
  const String text = AsString();
  return !text.empty() && (text[0] == u'T' || text[0] == u't' || text[0] == u'Y' || text[0] == u'y');
}

TDateTime TStringField::AsDateTime() const { return StrToDateTime(AsString()); }
void TStringField::SetAsDateTime(TDateTime AValue) { SetAsString(DateTimeToStr(AValue)); }

// Uses ReadText instead of AsString so that a null field gives Null and not an empty string.
Variant TStringField::Value() const {
  String text;
  return ReadText(text) ? Variant(text) : Null();
}

const TClassInfo& TWideStringField::StaticClassInfo() {
  static const TClassInfo info(u"TWideStringField", &TStringField::StaticClassInfo());
  return info;
}

// The base constructor has already set the size to 20, which here counts 16-bit units instead of
// bytes.
TWideStringField::TWideStringField(TComponent* AOwner) : TStringField(AOwner) { SetDataType(ftWideString); }

std::size_t TWideStringField::DataSize() const {
  const std::size_t chars = AddBufferSize(static_cast<std::size_t>(Size()), 1);
  // Two bytes for each unit, the closing zero included: size 20 gives 21 units and 42 bytes.
  return AddBufferSize(chars, chars);
}

bool TWideStringField::ReadText(String& AText) const {
  std::vector<char16_t> buffer(DataSize() / 2, 0);
  if (!GetData(buffer.data())) return false;
  // Stops at the first zero unit or at the end of the buffer, whichever comes first.
  std::size_t length = 0;
  while (length < buffer.size() && buffer[length] != 0) ++length;
  AText.assign(buffer.data(), length);
  return true;
}

void TWideStringField::SetAsString(const String& AValue) {
  std::vector<char16_t> buffer(DataSize() / 2, 0);
  // The limit is taken in 16-bit units and turned into bytes afterwards. One unit is held back for
  // the closing zero, so longer text is cut.
  std::memcpy(buffer.data(), AValue.data(), std::min(AValue.size(), buffer.size() - 1) * sizeof(char16_t));
  SetData(buffer.data());
}

const TClassInfo& TGuidField::StaticClassInfo() {
  static const TClassInfo info(u"TGuidField", &TStringField::StaticClassInfo());
  return info;
}

TGuidField::TGuidField(TComponent* AOwner) : TStringField(AOwner) {
  SetDataType(ftGuid);
  // The length of the text built by GUIDText, braces and dashes included. A smaller size would cut
  // the closing part off when it is stored.
  SetSize(38);
}

// Null and empty text both come back as the all-zero GUID, so ask IsNull where the difference
// matters.
TGUID TGuidField::AsGuid() const {
  const String text = AsString();
  return text.empty() ? TGUID{} : StringToGUID(text);
}

// The base class is named on purpose: a plain SetAsString would call the override below, which
// calls back here without end.
void TGuidField::SetAsGuid(const TGUID& AValue) { TStringField::SetAsString(GUIDText(AValue)); }

void TGuidField::SetAsString(const String& AValue) {
  if (AValue.empty()) {
    Clear();
    return;
  }
  // Parsing and writing the text anew stores each GUID in the one form that GUIDText gives,
  // however it was typed.
  SetAsGuid(StringToGUID(AValue));  // refuses what is not a GUID
}

// ---- Numbers ----

const TClassInfo& TNumericField::StaticClassInfo() {
  static const TClassInfo info(
      u"TNumericField", &TField::StaticClassInfo(),
      {Published(u"DisplayFormat", &TNumericField::DisplayFormat, &TNumericField::SetDisplayFormat),
       Published(u"EditFormat", &TNumericField::EditFormat, &TNumericField::SetEditFormat)});
  return info;
}

// The right alignment applies to the integer, float and decimal fields alike, as they all derive
// from this class.
TNumericField::TNumericField(TComponent* AOwner) : TField(AOwner) { SetAlignment(taRightJustify); }

const TClassInfo& TIntegerField::StaticClassInfo() {
  static const TClassInfo info(u"TIntegerField", &TNumericField::StaticClassInfo());
  return info;
}

TIntegerField::TIntegerField(TComponent* AOwner) : TNumericField(AOwner) {
  SetDataType(ftInteger);
  SetValidCharsFrom(u"+-0123456789");
}

// With WriteNumber this is the one place where the integer classes differ in width. The rest of
// the class works on 64-bit values, so a derived class overrides the pair and inherits the checks,
// conversions and formatting.
bool TIntegerField::ReadNumber(std::int64_t& AValue) const {
  std::int32_t value = 0;
  if (!ReadValue(*this, value)) return false;
  AValue = value;
  return true;
}

// Narrows without a check of its own; the limits are tested in SetAsLargeInt before the call.
void TIntegerField::WriteNumber(std::int64_t AValue) { WriteValue(*this, static_cast<std::int32_t>(AValue)); }

// Null reads as 0. Use IsNull or Value to tell it from a stored zero.
std::int64_t TIntegerField::AsLargeInt() const {
  std::int64_t value = 0;
  return ReadNumber(value) ? value : 0;
}

int TIntegerField::AsInteger() const {
  const std::int64_t value = AsLargeInt();
  // Matters for the 64-bit field, which inherits this method: a value such as 3000000000 raises an
  // error instead of being cut to 32 bits.
  if (value < INT32_MIN || value > INT32_MAX) throw ERangeError(SRangeError);
  return static_cast<int>(value);
}

void TIntegerField::SetAsLargeInt(std::int64_t AValue) {
  // Both limits at zero mean that none are set, and the range of the type applies. A minimum of 0
  // with a maximum of 100 counts as set and refuses -1 as well as 101.
  const bool own = fMinValue != 0 || fMaxValue != 0;
  const std::int64_t lo = own ? fMinValue : TypeMin();
  const std::int64_t hi = own ? fMaxValue : TypeMax();
  if (AValue < lo || AValue > hi) {
    RangeError(static_cast<double>(AValue), static_cast<double>(lo), static_cast<double>(hi));
  }
  WriteNumber(AValue);
}

void TIntegerField::SetAsFloat(double AValue) {
  // In the default rounding mode halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
  const double rounded = std::nearbyint(AValue);
  // The test is negated so that NaN, for which every comparison is false, is refused too. The
  // upper bound is exclusive because 2^63 itself does not fit, and converting a double out of
  // range to an integer is undefined.
  if (!(rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0)) {
    RangeError(AValue, static_cast<double>(TypeMin()), static_cast<double>(TypeMax()));
  }
  SetAsLargeInt(static_cast<std::int64_t>(rounded));
}

String TIntegerField::AsString() const {
  std::int64_t value = 0;
  return ReadNumber(value) ? IntToStr(value) : String();
}

void TIntegerField::SetAsString(const String& AValue) {
  // Clearing an edit box makes the field null, not zero.
  if (AValue.empty()) {
    Clear();
    return;
  }
  std::int64_t value = 0;
  // Refuses text that is no 64-bit integer. A number that parses but lies outside the limits is
  // left to SetAsLargeInt, whose message names them.
  if (!TryStrToInt64(AValue, value)) DatabaseErrorFmt(SInvalidIntegerValue, {AValue, DisplayName()});
  SetAsLargeInt(value);
}

void TIntegerField::GetText(String& AText, bool ADisplayText) const {
  std::int64_t value = 0;
  if (!ReadNumber(value)) {
    AText.clear();
    return;
  }
  // Editing uses EditFormat and falls back to DisplayFormat when that is empty; display does not
  // look at EditFormat. With neither set, the plain digits are used.
  const String format = ADisplayText || EditFormat().empty() ? DisplayFormat() : EditFormat();
  AText = format.empty() ? IntToStr(value) : FormatFloat(format, static_cast<double>(value));
}

Variant TIntegerField::Value() const {
  std::int64_t value = 0;
  // The narrower integer types fit an int; TLargeintField overrides this because its values may
  // not.
  return ReadNumber(value) ? Variant(static_cast<int>(value)) : Null();
}

const TClassInfo& TSmallintField::StaticClassInfo() {
  static const TClassInfo info(u"TSmallintField", &TIntegerField::StaticClassInfo());
  return info;
}

TSmallintField::TSmallintField(TComponent* AOwner) : TIntegerField(AOwner) { SetDataType(ftSmallint); }

bool TSmallintField::ReadNumber(std::int64_t& AValue) const {
  // The variable must be 16 bits wide to match the stored form. The signed type carries the sign
  // over when the value is widened.
  std::int16_t value = 0;
  if (!ReadValue(*this, value)) return false;
  AValue = value;
  return true;
}

void TSmallintField::WriteNumber(std::int64_t AValue) { WriteValue(*this, static_cast<std::int16_t>(AValue)); }

const TClassInfo& TWordField::StaticClassInfo() {
  static const TClassInfo info(u"TWordField", &TIntegerField::StaticClassInfo());
  return info;
}

TWordField::TWordField(TComponent* AOwner) : TIntegerField(AOwner) { SetDataType(ftWord); }

bool TWordField::ReadNumber(std::int64_t& AValue) const {
  // Unsigned, so the bits FFFF read as 65535 where TSmallintField would give -1.
  std::uint16_t value = 0;
  if (!ReadValue(*this, value)) return false;
  AValue = value;
  return true;
}

void TWordField::WriteNumber(std::int64_t AValue) { WriteValue(*this, static_cast<std::uint16_t>(AValue)); }

const TClassInfo& TAutoIncField::StaticClassInfo() {
  static const TClassInfo info(u"TAutoIncField", &TIntegerField::StaticClassInfo());
  return info;
}

TAutoIncField::TAutoIncField(TComponent* AOwner) : TIntegerField(AOwner) { SetDataType(ftAutoInc); }

const TClassInfo& TLargeintField::StaticClassInfo() {
  static const TClassInfo info(u"TLargeintField", &TIntegerField::StaticClassInfo());
  return info;
}

TLargeintField::TLargeintField(TComponent* AOwner) : TIntegerField(AOwner) { SetDataType(ftLargeint); }

// The stored form is already 64 bits wide, so no variable of another width is needed between.
bool TLargeintField::ReadNumber(std::int64_t& AValue) const { return ReadValue(*this, AValue); }
void TLargeintField::WriteNumber(std::int64_t AValue) { WriteValue(*this, AValue); }

Variant TLargeintField::Value() const {
  std::int64_t value = 0;
  // Keeps all 64 bits; the inherited version would cut the value to an int.
  return ReadNumber(value) ? Variant(static_cast<long long>(value)) : Null();
}

const TClassInfo& TFloatField::StaticClassInfo() {
  static const TClassInfo info(u"TFloatField", &TNumericField::StaticClassInfo());
  return info;
}

TFloatField::TFloatField(TComponent* AOwner) : TNumericField(AOwner) {
  SetDataType(ftFloat);
  // The exponent letters are allowed here, unlike in TBCDField. The separator is read once, at
  // construction, so a later change of the format settings does not reach existing fields.
  SetValidCharsFrom(String(u"+-0123456789Ee") + FormatSettings().DecimalSeparator);
}

// Null reads as 0, and the integer conversions below build on that.
double TFloatField::AsFloat() const {
  double value = 0;
  return ReadValue(*this, value) ? value : 0;
}

int TFloatField::AsInteger() const {
  const double rounded = std::nearbyint(AsFloat());
  // Rounding comes before the test, so 2147483647.4 still fits. The 32-bit limits are exact as
  // doubles, hence the inclusive comparison, and the negated form also refuses NaN.
  if (!(rounded >= INT32_MIN && rounded <= INT32_MAX)) throw ERangeError(SRangeError);
  return static_cast<int>(rounded);
}

std::int64_t TFloatField::AsLargeInt() const {
  const double rounded = std::nearbyint(AsFloat());
  // Exclusive at the top, unlike the 32-bit test, because the largest 64-bit integer has no exact
  // double and would be rounded up to 2^63.
  if (!(rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0)) throw ERangeError(SRangeError);
  return static_cast<std::int64_t>(rounded);
}

void TFloatField::SetAsFloat(double AValue) {
  // As with integers, two zero limits mean none are set; there is no range of the type to fall
  // back on here.
  if ((fMinValue != 0 || fMaxValue != 0) && (AValue < fMinValue || AValue > fMaxValue)) {
    RangeError(AValue, fMinValue, fMaxValue);
  }
  WriteValue(*this, AValue);
}

String TFloatField::AsString() const {
  double value = 0;
  // Uses neither the formats nor fPrecision; those shape the text in GetText.
  return ReadValue(*this, value) ? FloatToStr(value) : String();
}

void TFloatField::SetAsString(const String& AValue) {
  if (AValue.empty()) {
    Clear();
    return;
  }
  double value = 0;
  if (!TryStrToFloat(AValue, value)) DatabaseErrorFmt(SInvalidFloatValue, {AValue, DisplayName()});
  SetAsFloat(value);
}

void TFloatField::GetText(String& AText, bool ADisplayText) const {
  double value = 0;
  if (!ReadValue(*this, value)) {
    AText.clear();
    return;
  }
  // An explicit format wins over the currency flag, and the currency flag over the general form.
  const String format = ADisplayText || EditFormat().empty() ? DisplayFormat() : EditFormat();
  if (!format.empty()) {
    AText = FormatFloat(format, value);
  } else if (fCurrency) {
    const int decimals = FormatSettings().CurrencyDecimals;
    // Display uses the currency layout, while editing uses plain fixed notation with the same
    // number of decimals, which can be parsed back as a number.
    AText = ADisplayText ? FloatToStrF(value, TFloatFormat::ffCurrency, fPrecision, decimals)
                         : FloatToStrF(value, TFloatFormat::ffFixed, fPrecision, decimals);
  } else {
    AText = FloatToStrF(value, TFloatFormat::ffGeneral, fPrecision, 0);
  }
}

Variant TFloatField::Value() const {
  double value = 0;
  return ReadValue(*this, value) ? Variant(value) : Null();
}

const TClassInfo& TCurrencyField::StaticClassInfo() {
  static const TClassInfo info(u"TCurrencyField", &TFloatField::StaticClassInfo());
  return info;
}

TCurrencyField::TCurrencyField(TComponent* AOwner) : TFloatField(AOwner) {
  SetDataType(ftCurrency);
  // Affects the text alone. The value is still stored as a double by the code inherited from
  // TFloatField.
  SetCurrency(true);
}

Variant TCurrencyField::Value() const {
  double value = 0;
  // Turns the stored double into a Currency variant, so that assigning this field to another one
  // goes through SetAsCurrency instead of SetAsFloat.
  return ReadValue(*this, value) ? Variant(Currency::FromDouble(value)) : Null();
}

const TClassInfo& TBCDField::StaticClassInfo() {
  static const TClassInfo info(u"TBCDField", &TNumericField::StaticClassInfo());
  return info;
}

TBCDField::TBCDField(TComponent* AOwner) : TNumericField(AOwner) {
  SetDataType(ftBCD);
  SetSize(4);
  // No exponent letters, so input such as 1E3 is not among the valid characters.
  SetValidCharsFrom(String(u"+-0123456789") + FormatSettings().DecimalSeparator);
}

// The typed access of this class goes through Currency: the stored decimal is converted on reading
// and built again in SetAsCurrency. Null reads as zero.
Currency TBCDField::AsCurrency() const {
  TBcd value;
  return ReadValue(*this, value) ? BCDToCurr(value) : Currency{};
}

void TBCDField::SetAsCurrency(Currency AValue) { WriteValue(*this, CurrToBCD(AValue)); }

int TBCDField::AsInteger() const {
  // Integer division drops the fraction towards zero, so 2.99 gives 2 and -2.99 gives -2.
  // TFloatField rounds instead and would give 3 and -3.
  const std::int64_t whole = AsCurrency().Scaled / Currency::kScale;
  if (whole < INT32_MIN || whole > INT32_MAX) throw ERangeError(SRangeError);
  return static_cast<int>(whole);
}

String TBCDField::AsString() const {
  TBcd value;
  return ReadValue(*this, value) ? CurrToStr(BCDToCurr(value)) : String();
}

void TBCDField::SetAsString(const String& AValue) {
  if (AValue.empty()) {
    Clear();
    return;
  }
  Currency value;
  if (!TryStrToCurr(AValue, value)) DatabaseErrorFmt(SInvalidFloatValue, {AValue, DisplayName()});
  SetAsCurrency(value);
}

void TBCDField::GetText(String& AText, bool ADisplayText) const {
  TBcd value;
  if (!ReadValue(*this, value)) {
    AText.clear();
    return;
  }
  const Currency money = BCDToCurr(value);
  const String format = ADisplayText || EditFormat().empty() ? DisplayFormat() : EditFormat();
  // Without a format the text comes directly from the Currency value; FormatFloat needs a double,
  // so the formatted text goes through one.
  AText = format.empty() ? CurrToStr(money) : FormatFloat(format, money.ToDouble());
}

Variant TBCDField::Value() const {
  TBcd value;
  return ReadValue(*this, value) ? Variant(BCDToCurr(value)) : Null();
}

// ---- Booleans ----

const TClassInfo& TBooleanField::StaticClassInfo() {
  static const TClassInfo info(
      u"TBooleanField", &TField::StaticClassInfo(),
      {Published(u"DisplayValues", &TBooleanField::DisplayValues, &TBooleanField::SetDisplayValues)});
  return info;
}

TBooleanField::TBooleanField(TComponent* AOwner) : TField(AOwner) { SetDataType(ftBoolean); }

void TBooleanField::SetDisplayValues(const String& AValue) {
  fDisplayValues = AValue;
  // Splits at the first semicolon. For "Yes;No" it stands at 4, so 3 characters make the true text
  // and the rest from 5 on the false text. Pos returns 0 when there is none; the whole string then
  // stands for true, and false has an empty text.
  const int separator = Pos(u";", AValue);
  if (separator == 0) {
    fTrueText = AValue;
    fFalseText.clear();
  } else {
    fTrueText = Copy(AValue, 1, separator - 1);
    fFalseText = Copy(AValue, separator + 1, static_cast<int>(AValue.size()));
  }
  if (DataSet() != nullptr) DataSet()->DataEvent(deLayoutChange, 0);
}

// Stored as a 16-bit number in which anything but zero is true. Null reads as false.
bool TBooleanField::AsBoolean() const {
  std::int16_t value = 0;
  return ReadValue(*this, value) && value != 0;
}

// True is written as -1, all bits set. Code that reads the stored number should compare with zero,
// not with 1.
void TBooleanField::SetAsBoolean(bool AValue) { WriteValue(*this, static_cast<std::int16_t>(AValue ? -1 : 0)); }

String TBooleanField::AsString() const {
  std::int16_t value = 0;
  // Null gives an empty string, which looks the same as false or true when that value's text is
  // empty.
  if (!ReadValue(*this, value)) return String();
  return value != 0 ? fTrueText : fFalseText;
}

void TBooleanField::SetAsString(const String& AValue) {
  const int length = static_cast<int>(AValue.size());
  if (length == 0) {
    // Where one of the two texts is empty, empty input stands for that value. With "Yes" alone as
    // the display values, an empty string means false. When both texts are filled in, it makes the
    // field null.
    if (fTrueText.empty()) {
      SetAsBoolean(true);
    } else if (fFalseText.empty()) {
      SetAsBoolean(false);
    } else {
      Clear();
    }
    return;
  }
  // A prefix of either text will do, without regard to case; the true text is tried first.
  if (CompareText(AValue, Copy(fTrueText, 1, length)) == 0) {
    SetAsBoolean(true);
  } else if (CompareText(AValue, Copy(fFalseText, 1, length)) == 0) {
    SetAsBoolean(false);
  } else {
    DatabaseErrorFmt(SInvalidBoolValue, {AValue, DisplayName()});
  }
}

Variant TBooleanField::Value() const {
  std::int16_t value = 0;
  return ReadValue(*this, value) ? Variant(value != 0) : Null();
}

// ---- Dates and times ----

const TClassInfo& TDateTimeField::StaticClassInfo() {
  static const TClassInfo info(
      u"TDateTimeField", &TField::StaticClassInfo(),
      {Published(u"DisplayFormat", &TDateTimeField::DisplayFormat, &TDateTimeField::SetDisplayFormat)});
  return info;
}

TDateTimeField::TDateTimeField(TComponent* AOwner) : TField(AOwner) { SetDataType(ftDateTime); }

// A date-time is stored as a double of 8 bytes, a date or a time alone as a 32-bit integer.
// AsDateTime and SetAsDateTime depend on the same split.
std::size_t TDateTimeField::DataSize() const { return DataType() == ftDateTime ? 8 : 4; }

// The data type decides the stored form: a day number for dates, milliseconds since midnight for
// times, and a count of milliseconds in a double otherwise. Null reads as 0 in each case.
TDateTime TDateTimeField::AsDateTime() const {
  switch (DataType()) {
    case ftDate: {
      std::int32_t days = 0;
      return ReadValue(*this, days) ? TimeStampToDateTime(TTimeStamp{0, days}) : 0;
    }
    case ftTime: {
      std::int32_t ms = 0;
      // A time becomes a fraction of a day: 43200000 ms out of 86400000 gives 0.5, which is noon.
      return ReadValue(*this, ms) ? static_cast<double>(ms) / MSecsPerDay : 0;
    }
    default: {
      double ms = 0;
      return ReadValue(*this, ms) ? TimeStampToDateTime(MSecsToTimeStamp(ms)) : 0;
    }
  }
}

void TDateTimeField::SetAsDateTime(TDateTime AValue) {
  // Splits the value into day and milliseconds. A date field then stores just the day and a time
  // field just the milliseconds, so the other half is lost on writing.
  const TTimeStamp stamp = DateTimeToTimeStamp(AValue);
  switch (DataType()) {
    case ftDate:
      WriteValue(*this, stamp.Date);
      break;
    case ftTime:
      WriteValue(*this, stamp.Time);
      break;
    default:
      WriteValue(*this, TimeStampToMSecs(stamp));
      break;
  }
}

void TDateTimeField::GetText(String& AText, bool ADisplayText) const {
  if (IsNull()) {
    AText.clear();
    return;
  }
  // DisplayFormat applies to display only. Otherwise dates and times use the short date and long
  // time formats, and a date-time leaves the format empty and goes to DateTimeToStr.
  String format;
  if (ADisplayText && !fDisplayFormat.empty()) {
    format = fDisplayFormat;
  } else if (DataType() == ftDate) {
    format = FormatSettings().ShortDateFormat;
  } else if (DataType() == ftTime) {
    format = FormatSettings().LongTimeFormat;
  }
  AText = format.empty() ? DateTimeToStr(AsDateTime()) : FormatDateTime(format, AsDateTime());
}

String TDateTimeField::AsString() const { return Text(); }

void TDateTimeField::SetAsString(const String& AValue) {
  // Empty text makes the field null before the parser sees it.
  if (AValue.empty()) {
    Clear();
  } else {
    SetAsDateTime(StrToDateTime(AValue));
  }
}

Variant TDateTimeField::Value() const { return IsNull() ? Null() : Variant::FromDate(AsDateTime()); }

const TClassInfo& TDateField::StaticClassInfo() {
  static const TClassInfo info(u"TDateField", &TDateTimeField::StaticClassInfo());
  return info;
}

// The data type is all that sets this class apart; the base class chooses the stored form and the
// format by it.
TDateField::TDateField(TComponent* AOwner) : TDateTimeField(AOwner) { SetDataType(ftDate); }

const TClassInfo& TTimeField::StaticClassInfo() {
  static const TClassInfo info(u"TTimeField", &TDateTimeField::StaticClassInfo());
  return info;
}

TTimeField::TTimeField(TComponent* AOwner) : TDateTimeField(AOwner) { SetDataType(ftTime); }

// ---- Bytes ----

const TClassInfo& TBytesField::StaticClassInfo() {
  static const TClassInfo info(u"TBytesField", &TField::StaticClassInfo(),
                               {Published(u"Size", &TField::Size, &TField::SetSize)});
  return info;
}

TBytesField::TBytesField(TComponent* AOwner) : TField(AOwner) {
  SetDataType(ftBytes);
  SetSize(16);
}

std::size_t TBytesField::DataSize() const {
  const auto size = static_cast<std::size_t>(Size());
  // The variable-length form has a two-byte length in front of the data: size 16 takes 18 bytes,
  // while the fixed form takes 16.
  return DataType() == ftVarBytes ? AddBufferSize(size, 2) : size;
}

TBytes TBytesField::AsBytes() const {
  TBytes buffer(DataSize(), 0);
  if (!GetData(buffer.data())) return {};
  if (DataType() != ftVarBytes) return buffer;
  // The length is stored low byte first: 05 01 means 5 + 256 = 261. It is capped at the room
  // behind the prefix, so a wrong length in the data cannot lead past the buffer.
  const std::size_t length = std::min<std::size_t>(buffer[0] | (buffer[1] << 8), buffer.size() - 2);
  return TBytes(buffer.begin() + 2, buffer.begin() + 2 + static_cast<std::ptrdiff_t>(length));
}

void TBytesField::SetAsBytes(const TBytes& AValue) {
  TBytes buffer(DataSize(), 0);
  const bool var = DataType() == ftVarBytes;
  const std::size_t room = var ? buffer.size() - 2 : buffer.size();
  // Bytes beyond the room are dropped without an error. A shorter value in a fixed field is filled
  // up with zeros, so 3 bytes written to size 16 read back as 16; the variable form gives back 3.
  const std::size_t length = std::min(AValue.size(), room);
  if (var) {
    buffer[0] = static_cast<std::uint8_t>(length & 0xFF);
    buffer[1] = static_cast<std::uint8_t>(length >> 8);
  }
  if (length != 0) std::memcpy(buffer.data() + (var ? 2 : 0), AValue.data(), length);
  SetData(buffer.data());
}

String TBytesField::AsString() const {
  const TBytes bytes = AsBytes();
  // Each byte becomes the character with the same code, without any code page.
  return String(bytes.begin(), bytes.end());
}

Variant TBytesField::Value() const { return IsNull() ? Null() : ByteArray(AsBytes()); }

const TClassInfo& TVarBytesField::StaticClassInfo() {
  static const TClassInfo info(u"TVarBytesField", &TBytesField::StaticClassInfo());
  return info;
}

TVarBytesField::TVarBytesField(TComponent* AOwner) : TBytesField(AOwner) { SetDataType(ftVarBytes); }

const TClassInfo& TReferenceField::StaticClassInfo() {
  static const TClassInfo info(u"TReferenceField", &TBytesField::StaticClassInfo());
  return info;
}

TReferenceField::TReferenceField(TComponent* AOwner) : TBytesField(AOwner) { SetDataType(ftReference); }

// ---- Variants ----

const TClassInfo& TVariantField::StaticClassInfo() {
  static const TClassInfo info(u"TVariantField", &TField::StaticClassInfo());
  return info;
}

TVariantField::TVariantField(TComponent* AOwner) : TField(AOwner) { SetDataType(ftVariant); }

Variant TVariantField::Value() const {
  // The buffer passed to the data set is a Variant object itself, not raw bytes, and SetValue
  // passes one in the same way.
  Variant value;
  return GetData(&value) ? value : Null();
}

// Skips the choice by type in TField::SetValue, so the variant is stored with its own type. A Null
// is stored as a value too and does not go through Clear.
void TVariantField::SetValue(const Variant& AValue) { SetData(&AValue); }

String TVariantField::AsString() const { return VarToStr(Value()); }

bool TVariantField::IsNull() const {
  // Tested first because Value goes through GetData, which raises an error without a data set.
  if (DataSet() == nullptr) return true;
  const Variant value = Value();
  // The data set may hold a variant that is itself Null or Empty, so the content has to be looked
  // at, not just whether there is data.
  return VarIsNull(value) || VarIsEmpty(value);
}

// ---- Blobs ----

const TClassInfo& TBlobField::StaticClassInfo() {
  static const TClassInfo info(u"TBlobField", &TField::StaticClassInfo());
  return info;
}

TBlobField::TBlobField(TComponent* AOwner) : TField(AOwner) { SetDataType(ftBlob); }

std::int64_t TBlobField::BlobSize() const {
  if (DataSet() == nullptr) return 0;
  // Opens a stream merely to ask its size. The cast is needed because CreateBlobStream takes a
  // non-const field; with bmRead the content is not changed.
  std::unique_ptr<TStream> stream = DataSet()->CreateBlobStream(const_cast<TBlobField*>(this), bmRead);
  return stream ? stream->Size() : 0;
}

void TBlobField::LoadFromStream(TStream& AStream) {
  if (DataSet() == nullptr) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
  std::unique_ptr<TStream> blob = DataSet()->CreateBlobStream(this, bmWrite);
  if (!blob) AccessError(u"Blob");
  // Copying starts at the beginning, wherever the caller left the position.
  AStream.SetPosition(0);
  blob->CopyFrom(AStream, 0);
}

void TBlobField::SaveToStream(TStream& AStream) const {
  if (DataSet() == nullptr) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
  std::unique_ptr<TStream> blob = DataSet()->CreateBlobStream(const_cast<TBlobField*>(this), bmRead);
  // A missing or empty blob leaves the target stream as it was.
  if (blob && blob->Size() > 0) AStream.CopyFrom(*blob, 0);
}

TBytes TBlobField::AsBytes() const {
  if (DataSet() == nullptr) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
  std::unique_ptr<TStream> blob = DataSet()->CreateBlobStream(const_cast<TBlobField*>(this), bmRead);
  if (!blob) return {};
  TBytes bytes(static_cast<std::size_t>(blob->Size()));
  if (!bytes.empty()) blob->ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  return bytes;
}

void TBlobField::SetAsBytes(const TBytes& AValue) {
  if (DataSet() == nullptr) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
  std::unique_ptr<TStream> blob = DataSet()->CreateBlobStream(this, bmWrite);
  if (!blob) AccessError(u"Blob");
  // With no bytes, opening the stream for writing is all that happens. Clear relies on that to
  // empty the blob, so a data set's write stream has to start out empty.
  if (!AValue.empty()) blob->WriteBuffer(AValue.data(), static_cast<std::int64_t>(AValue.size()));
}

String TBlobField::AsString() const {
  const TBytes bytes = AsBytes();
  // The data type decides how the bytes become text: the system code page for memos, 16-bit units
  // for wide memos, and one character for each byte otherwise.
  switch (DataType()) {
    case ftMemo:
    case ftFmtMemo:
      return AnsiBytesToString(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                               DefaultSystemCodePage());
    case ftWideMemo: {
      // An odd byte at the end is left out: 5 bytes give 2 characters.
      String text(bytes.size() / 2, u'\0');
      if (!text.empty()) std::memcpy(text.data(), bytes.data(), text.size() * 2);
      return text;
    }
    default:
      return String(bytes.begin(), bytes.end());
  }
}

void TBlobField::SetAsString(const String& AValue) {
  TBytes bytes;
  switch (DataType()) {
    case ftMemo:
    case ftFmtMemo: {
      const AnsiString ansi = StringToAnsi(AValue);
      bytes.assign(ansi.Bytes().begin(), ansi.Bytes().end());
      break;
    }
    case ftWideMemo:
      bytes.resize(AValue.size() * 2);
      if (!bytes.empty()) std::memcpy(bytes.data(), AValue.data(), bytes.size());
      break;
    default:
      // The counterpart of the default case in AsString; characters up to 255 come back unchanged.
      for (char16_t c : AValue) bytes.push_back(static_cast<std::uint8_t>(c));
      break;
  }
  SetAsBytes(bytes);
}

void TBlobField::GetText(String& AText, bool ADisplayText) const {
  const bool memo = DataType() == ftMemo || DataType() == ftWideMemo || DataType() == ftFmtMemo;
  // A memo's content is given for editing, while display shows the short description. Other blobs
  // show the description in both cases.
  AText = memo && !ADisplayText ? AsString() : ClassDesc(*this, !IsNull());
}

Variant TBlobField::Value() const {
  if (IsNull()) return Null();
  // Memos yield text and other blobs a byte array, which SetValue hands to SetAsString and
  // SetAsBytes in turn.
  if (DataType() == ftMemo || DataType() == ftWideMemo || DataType() == ftFmtMemo) return Variant(AsString());
  return ByteArray(AsBytes());
}

// Replaces the inherited Clear, which would pass a null buffer to SetData, with an empty write
// through the blob stream.
void TBlobField::Clear() { SetAsBytes({}); }

const TClassInfo& TMemoField::StaticClassInfo() {
  static const TClassInfo info(u"TMemoField", &TBlobField::StaticClassInfo());
  return info;
}

TMemoField::TMemoField(TComponent* AOwner) : TBlobField(AOwner) { SetDataType(ftMemo); }

const TClassInfo& TWideMemoField::StaticClassInfo() {
  static const TClassInfo info(u"TWideMemoField", &TBlobField::StaticClassInfo());
  return info;
}

TWideMemoField::TWideMemoField(TComponent* AOwner) : TBlobField(AOwner) { SetDataType(ftWideMemo); }

const TClassInfo& TGraphicField::StaticClassInfo() {
  static const TClassInfo info(u"TGraphicField", &TBlobField::StaticClassInfo());
  return info;
}

TGraphicField::TGraphicField(TComponent* AOwner) : TBlobField(AOwner) { SetDataType(ftGraphic); }

// ---- Object fields ----

const TClassInfo& TObjectField::StaticClassInfo() {
  static const TClassInfo info(u"TObjectField", &TField::StaticClassInfo());
  return info;
}

// The list of children has no data set of its own, so an index error raised by it names none.
TObjectField::TObjectField(TComponent* AOwner) : TField(AOwner), fFields(nullptr) {}

TObjectField::~TObjectField() {
  // The children go with their parent; each takes itself out of the list as it goes.
  while (fFields.Count() > 0) delete fFields.Fields(fFields.Count() - 1);
}

// Gives one element for each child, in list order. A child that is an object field itself
// contributes a nested array.
Variant TObjectField::Value() const {
  std::vector<Variant> values;
  for (TField* child : fFields) values.push_back(child->Value());
  return VarArrayOf(values);
}

void TObjectField::SetValue(const Variant& AValue) {
  if (VarIsNull(AValue) || VarIsEmpty(AValue)) {
    // An object field has no data of its own to clear, so null is passed on to each child.
    for (TField* child : fFields) child->Clear();
    return;
  }
  // Elements go to the children by position, not by name, counted from the array's lower bound.
  // The order must therefore match the one Value produces.
  const int low = VarArrayLowBound(AValue, 1);
  for (int i = 0; i < fFields.Count(); ++i) fFields.Fields(i)->SetValue(VarArrayGet(AValue, {low + i}));
}

String TObjectField::AsString() const { return ClassDesc(*this, !IsNull()); }

// Null when every child is null, and so also when there are no children.
bool TObjectField::IsNull() const {
  for (TField* child : fFields) {
    if (!child->IsNull()) return false;
  }
  return true;
}

const TClassInfo& TADTField::StaticClassInfo() {
  static const TClassInfo info(u"TADTField", &TObjectField::StaticClassInfo());
  return info;
}

TADTField::TADTField(TComponent* AOwner) : TObjectField(AOwner) { SetDataType(ftADT); }

const TClassInfo& TArrayField::StaticClassInfo() {
  static const TClassInfo info(u"TArrayField", &TObjectField::StaticClassInfo());
  return info;
}

TArrayField::TArrayField(TComponent* AOwner) : TObjectField(AOwner) { SetDataType(ftArray); }

const TClassInfo& TDataSetField::StaticClassInfo() {
  static const TClassInfo info(u"TDataSetField", &TObjectField::StaticClassInfo());
  return info;
}

TDataSetField::TDataSetField(TComponent* AOwner) : TObjectField(AOwner) { SetDataType(ftDataSet); }

// Chooses the class for a data type; AOwner is handed to the constructor. Types that share a class
// come out with the type its constructor sets: ftFixedChar gives a field marked ftString, so a
// caller that needs the exact type has to set it afterwards.
TField* CreateDefaultField(TFieldType AType, TComponent* AOwner) {
  switch (AType) {
    case ftString:
    case ftFixedChar:
      return new TStringField(AOwner);
    case ftWideString:
    case ftFixedWideChar:
      return new TWideStringField(AOwner);
    case ftSmallint:
      return new TSmallintField(AOwner);
    case ftInteger:
      return new TIntegerField(AOwner);
    case ftWord:
      return new TWordField(AOwner);
    case ftAutoInc:
      return new TAutoIncField(AOwner);
    case ftLargeint:
      return new TLargeintField(AOwner);
    case ftBoolean:
      return new TBooleanField(AOwner);
    case ftFloat:
      return new TFloatField(AOwner);
    case ftCurrency:
      return new TCurrencyField(AOwner);
    case ftBCD:
      return new TBCDField(AOwner);
    case ftDate:
      return new TDateField(AOwner);
    case ftTime:
      return new TTimeField(AOwner);
    case ftDateTime:
      return new TDateTimeField(AOwner);
    case ftBytes:
      return new TBytesField(AOwner);
    case ftVarBytes:
      return new TVarBytesField(AOwner);
    case ftBlob:
    case ftTypedBinary:
      return new TBlobField(AOwner);
    case ftMemo:
    case ftFmtMemo:
      return new TMemoField(AOwner);
    case ftWideMemo:
      return new TWideMemoField(AOwner);
    case ftGraphic:
      return new TGraphicField(AOwner);
    case ftGuid:
      return new TGuidField(AOwner);
    case ftVariant:
      return new TVariantField(AOwner);
    case ftADT:
      return new TADTField(AOwner);
    case ftArray:
      return new TArrayField(AOwner);
    case ftReference:
      return new TReferenceField(AOwner);
    case ftDataSet:
      return new TDataSetField(AOwner);
    default:
      // There is no class for the remaining types, so the caller must test for nullptr before
      // using the result.
      return nullptr;
  }
}

}  // namespace kx
