/*
 * Holds typed values that convert to and from each other, lists of such values, and their storage
 * in streams, XML and data trees. A setter converts its argument, stores it and calls Changed;
 * listeners, kept through weak reference objects, are then told by Notify. A value list registers
 * itself as a listener on the values added to it, so a sorted list can move an item whose content
 * changes. XML and tree storage write a type name beside each item, from which loading picks the
 * class to create. Stream storage writes bare content, so the reader must already know the type.
 */
#include "bo/uKxValues.h"

#include <cmath>
#include <cstring>

#include "core/iKRLBuffers.h"
#include "core/iKRLSystem.h"
#include "core/uCoreFunc.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/NumberText.h"

namespace kx {

namespace {

// The position of a name is the number of its TKxValueType: ValueTypeToText indexes this table and
// TextToValueType casts the found index back. The order must therefore follow the enumeration. The
// names are also written into saved XML and trees, so a renamed entry would make existing data
// fail to load.
constexpr StringView KValueTypeNames[] = {u"Integer", u"Float",    u"Boolean",    u"String",
                                          u"GUID",    u"TextData", u"BinaryData", u"List"};

// Truncated toward zero with the low 32 bits kept, as a whole-number cast of any size does.
std::int32_t TruncToInt32(double AValue) {
  // NaN and the infinities have no whole part to keep, so they become 0.
  if (!std::isfinite(AValue)) return 0;
  // The remainder brings the number below 2^32 in size before the cast, because casting a double
  // outside the 64-bit range is undefined in C++. For example 4294967297.5 is truncated to
  // 4294967297 and leaves 1, 2147483648 wraps to -2147483648, and -1.5 gives -1.
  const double low = std::fmod(std::trunc(AValue), 4294967296.0);
  const auto bits = static_cast<std::uint32_t>(static_cast<std::int64_t>(low));
  return static_cast<std::int32_t>(bits);
}

// Shared by integer and string values, so a number set into a string reads the same as the
// integer's own text.
String IntegerText(std::int32_t AValue) { return Format(u"%d", {AValue}); }

String BooleanText(bool AValue) { return AValue ? u"True" : u"False"; }

// Float and boolean values both decide truth here, so a number gives the same boolean whether it
// is read from one or set into the other. What counts as zero is left to IsZero6.
bool FloatIsTrue(double AValue) { return !CFxFloat::IsZero6(AValue); }

// Reads the in-memory form of a plain type, in the machine's own byte order. AValue is assigned
// after the read has returned, so a read that throws leaves it as it was. T must be trivially
// copyable for the memcpy to be valid.
template <typename T>
void ReadRaw(TStream* AStream, T& AValue) {
  std::uint8_t bytes[sizeof(T)];
  AStream->ReadBuffer(bytes, sizeof(T));
  std::memcpy(&AValue, bytes, sizeof(T));
}

// Counterpart of ReadRaw: both must be used with the same T, since nothing in the stream tells the
// size.
template <typename T>
void WriteRaw(TStream* AStream, const T& AValue) {
  std::uint8_t bytes[sizeof(T)];
  std::memcpy(bytes, &AValue, sizeof(T));
  AStream->WriteBuffer(bytes, sizeof(T));
}

// The bytes from the current position to the end.
std::int64_t Remaining(TStream* AStream) {
  const std::int64_t left = AStream->Size() - AStream->Position();
  // A position beyond the end counts as nothing left, which keeps the buffer sizes computed from
  // this from going negative.
  return left < 0 ? 0 : left;
}

// Callers pass a clone of themselves, so changing the item in the returned list does not change
// the value it came from.
Ref<IKxValueList> SingleItemList(const Ref<IKxValue>& AValue) {
  Ref<IKxValueList> list = NewValueList();
  list->Add(AValue);
  return list;
}

// Holds the tree's position for one item or list; it is given back on failure too, so a load
// that stops at an unknown type leaves the cursor where the caller had it.
class TBookmarkScope {
 public:
  explicit TBookmarkScope(TKxXMLTree* ATree) : fTree(ATree) { fTree->PushBookmark(); }
  ~TBookmarkScope() {
    // Destructors are noexcept by default, and this one also runs while another exception unwinds;
    // an exception leaving it would end the program.
    try {
      fTree->PopBookmark();
    } catch (...) {
    }
  }
  // A copy would pop the same bookmark a second time and upset the scopes around it.
  TBookmarkScope(const TBookmarkScope&) = delete;
  TBookmarkScope& operator=(const TBookmarkScope&) = delete;

 private:
  TKxXMLTree* fTree;
};

// The caller hands in its own __LINE__, so a failed assertion points to the setter that got the
// null list and not to this helper.
void CheckList(const Ref<IKxValueList>& AValue, int ALine) { Assert(static_cast<bool>(AValue), SKxValuesUnit, ALine); }

}  // namespace

// ---- TKxAbstractValue

void TKxAbstractValue::LoadFromXML(TKxXMLTree* AXMLTree) {
  Assert(AXMLTree != nullptr, SKxValuesUnit, __LINE__);
  // Goes through the setter of the concrete class, so the text is converted by its rules and
  // Changed is called, unlike in LoadFromStream, which writes the field directly. White space
  // around the element's text is dropped.
  SetAsString(StringView(Trim(AXMLTree->ElementText())));
}

void TKxAbstractValue::SaveToXML(TKxXMLTree* AXMLTree) {
  Assert(AXMLTree != nullptr, SKxValuesUnit, __LINE__);
  AXMLTree->SetElementText(GetAsString());
}

void TKxAbstractValue::LoadFromTree(const Ref<IKxDataTreeNode>& ANode) {
  Assert(static_cast<bool>(ANode), SKxValuesUnit, __LINE__);
  SetAsString(StringView(ANode->GetAsString()));
}

void TKxAbstractValue::SaveToTree(const Ref<IKxDataTreeNode>& ANode) {
  Assert(static_cast<bool>(ANode), SKxValuesUnit, __LINE__);
  ANode->SetAsString(GetAsString());
}

void TKxAbstractValue::AddListener(const Ref<IKxValueEventListener>& AListener) {
  Assert(static_cast<bool>(AListener), SKxValuesUnit, __LINE__);
  // There is no check for an existing entry: a listener added twice is notified twice. The entry
  // does not stand in for ownership, so a listener has to remove itself before it goes, as
  // TKxValueList does in BeforeDestruction.
  fListeners.push_back(NewWeakRef(static_cast<IInterface*>(AListener.get())));
}

void TKxAbstractValue::RemoveListener(const Ref<IKxValueEventListener>& AListener) {
  // Walks backwards so that erasing an entry does not shift those still to be visited. It does not
  // stop at the first match: one call removes every entry of the listener, however often it was
  // added.
  for (auto i = static_cast<std::ptrdiff_t>(fListeners.size()) - 1; i >= 0; --i) {
    Ref<IKxWeakRef> entry = fListeners[static_cast<std::size_t>(i)];
    Ref<IKxValueEventListener> listener;
    // The weak reference passes the query on to its target, so both sides of the comparison are
    // pointers to the same interface. An entry whose target was cleared fails the query and is
    // passed over.
    if (Supports<IKxValueEventListener>(static_cast<IInterface*>(entry.get()), listener) &&
        listener.get() == AListener.get()) {
      // A notification running now walks a snapshot that may still hold this entry.
      entry->SetObj(nullptr);
      fListeners.erase(fListeners.begin() + i);
    }
  }
}

void TKxAbstractValue::Notify(std::int32_t ACode) {
  // A listener may add or remove listeners while it handles the event, which would invalidate an
  // iteration over fListeners itself. A listener added meanwhile is not told of this event; one
  // removed meanwhile is skipped, because its entry has been cleared.
  const std::vector<Ref<IKxWeakRef>> snapshot = fListeners;
  // This reference keeps the value alive until the loop ends, even if a listener drops the last
  // other one.
  Ref<IKxValue> self(static_cast<IKxValue*>(this));
  for (const Ref<IKxWeakRef>& entry : snapshot) {
    Ref<IKxValueEventListener> listener;
    if (Supports<IKxValueEventListener>(static_cast<IInterface*>(entry.get()), listener))
      listener->Receive(MakeRef<TKxValueEvent>(self, ACode));
  }
}

void TKxAbstractValue::CheckStream(TStream* AStream, int ALine) { Assert(AStream != nullptr, SKxValuesUnit, ALine); }

// ---- TKxIntegerValue

void TKxIntegerValue::Store(std::int32_t AValue) {
  fValue = AValue;
  Changed();
}
String TKxIntegerValue::GetAsString() { return IntegerText(fValue); }
Ref<IKxValueList> TKxIntegerValue::GetAsList() { return SingleItemList(Clone()); }
void TKxIntegerValue::SetAsInteger(std::int32_t AValue) { Store(AValue); }
void TKxIntegerValue::SetAsFloat(double AValue) { Store(TruncToInt32(AValue)); }
void TKxIntegerValue::SetAsBoolean(bool AValue) { Store(AValue ? 1 : 0); }
// Text that is not a whole number is stored as 0 and raises no error.
void TKxIntegerValue::SetAsString(StringView AValue) { Store(StrToIntDef(AValue, 0)); }
void TKxIntegerValue::SetAsGUID(const TGUID&) { Store(0); }
// Takes the first item converted to an integer and ignores the rest; an empty list gives 0, while
// a null list fails the assertion. The other scalar classes follow the same pattern with their own
// default.
void TKxIntegerValue::SetAsList(const Ref<IKxValueList>& AValue) {
  CheckList(AValue, __LINE__);
  Store(AValue->GetCount() == 0 ? 0 : AValue->GetItems(0)->GetAsInteger());
}
void TKxIntegerValue::SetAsBytes(const TBytes&) { Store(0); }
std::int32_t TKxIntegerValue::CompareWith(const Ref<IKxValue>& AValue) {
  Assert(static_cast<bool>(AValue), SKxValuesUnit, __LINE__);
  // The other side is converted to this type first, so the integer 2 finds the float 2.7 equal, as
  // that reads as 2. Comparing mixed types thus depends on which value is asked.
  const std::int32_t other = AValue->GetAsInteger();
  // Compared rather than subtracted, since a difference such as -2147483648 - 1 would overflow.
  return fValue < other ? -1 : (fValue > other ? 1 : 0);
}
Ref<IKxValue> TKxIntegerValue::Clone() { return NewValue(fValue); }
// Writes the field directly and does not call Changed, so a sorted list holding this value is not
// told to move it. The other LoadFromStream methods that read content do the same.
void TKxIntegerValue::LoadFromStream(TStream* AStream) {
  CheckStream(AStream, __LINE__);
  ReadRaw(AStream, fValue);
}
void TKxIntegerValue::SaveToStream(TStream* AStream) {
  CheckStream(AStream, __LINE__);
  WriteRaw(AStream, fValue);
}

// ---- TKxFloatValue

void TKxFloatValue::Store(double AValue) {
  fValue = AValue;
  Changed();
}
std::int32_t TKxFloatValue::GetAsInteger() { return TruncToInt32(fValue); }
bool TKxFloatValue::GetAsBoolean() { return FloatIsTrue(fValue); }
String TKxFloatValue::GetAsString() { return FloatToStrDot(fValue); }
Ref<IKxValueList> TKxFloatValue::GetAsList() { return SingleItemList(Clone()); }
void TKxFloatValue::SetAsInteger(std::int32_t AValue) { Store(AValue); }
void TKxFloatValue::SetAsFloat(double AValue) { Store(AValue); }
void TKxFloatValue::SetAsBoolean(bool AValue) { Store(AValue ? 1.0 : 0.0); }
void TKxFloatValue::SetAsString(StringView AValue) { Store(StrToFloatDot(AValue)); }
void TKxFloatValue::SetAsGUID(const TGUID&) { Store(0.0); }
void TKxFloatValue::SetAsList(const Ref<IKxValueList>& AValue) {
  CheckList(AValue, __LINE__);
  Store(AValue->GetCount() == 0 ? 0.0 : AValue->GetItems(0)->GetAsFloat());
}
void TKxFloatValue::SetAsBytes(const TBytes&) { Store(0.0); }
std::int32_t TKxFloatValue::CompareWith(const Ref<IKxValue>& AValue) {
  Assert(static_cast<bool>(AValue), SKxValuesUnit, __LINE__);
  // Compare6 decides when two floats are equal, so values that differ in their bits can still
  // compare as 0.
  return CFxFloat::Compare6(fValue, AValue->GetAsFloat());
}
Ref<IKxValue> TKxFloatValue::Clone() { return NewValue(fValue); }
void TKxFloatValue::LoadFromStream(TStream* AStream) {
  CheckStream(AStream, __LINE__);
  ReadRaw(AStream, fValue);
}
void TKxFloatValue::SaveToStream(TStream* AStream) {
  CheckStream(AStream, __LINE__);
  WriteRaw(AStream, fValue);
}

// ---- TKxBooleanValue

void TKxBooleanValue::Store(bool AValue) {
  fValue = AValue;
  Changed();
}
String TKxBooleanValue::GetAsString() { return BooleanText(fValue); }
Ref<IKxValueList> TKxBooleanValue::GetAsList() { return SingleItemList(Clone()); }
void TKxBooleanValue::SetAsInteger(std::int32_t AValue) { Store(AValue != 0); }
void TKxBooleanValue::SetAsFloat(double AValue) { Store(FloatIsTrue(AValue)); }
void TKxBooleanValue::SetAsBoolean(bool AValue) { Store(AValue); }
void TKxBooleanValue::SetAsString(StringView AValue) { Store(TextToBool(AValue)); }
void TKxBooleanValue::SetAsGUID(const TGUID&) { Store(false); }
void TKxBooleanValue::SetAsList(const Ref<IKxValueList>& AValue) {
  CheckList(AValue, __LINE__);
  Store(AValue->GetCount() == 0 ? false : AValue->GetItems(0)->GetAsBoolean());
}
void TKxBooleanValue::SetAsBytes(const TBytes&) { Store(false); }
std::int32_t TKxBooleanValue::CompareWith(const Ref<IKxValue>& AValue) {
  Assert(static_cast<bool>(AValue), SKxValuesUnit, __LINE__);
  // Orders false before true: false against true gives 0 - 1 = -1.
  return (fValue ? 1 : 0) - (AValue->GetAsBoolean() ? 1 : 0);
}
Ref<IKxValue> TKxBooleanValue::Clone() { return NewValue(fValue); }
void TKxBooleanValue::LoadFromStream(TStream* AStream) {
  CheckStream(AStream, __LINE__);
  // A boolean takes one byte in the stream whatever the size of bool is here. SaveToStream writes
  // 0 or 1, and any other nonzero byte is read as true too.
  std::uint8_t byte = 0;
  ReadRaw(AStream, byte);
  fValue = byte != 0;
}
void TKxBooleanValue::SaveToStream(TStream* AStream) {
  CheckStream(AStream, __LINE__);
  const std::uint8_t byte = fValue ? 1 : 0;
  WriteRaw(AStream, byte);
}

// ---- TKxStringValue

TKxStringValue::TKxStringValue(TKxValueType ADataType) : fDataType(ADataType) {}

// Takes its own copy, which SetAsString builds before fValue is replaced, so a view into this
// value's present text can be passed in.
void TKxStringValue::Store(String AValue) {
  fValue = std::move(AValue);
  Changed();
}
std::int32_t TKxStringValue::GetAsInteger() { return StrToIntDef(fValue, 0); }
double TKxStringValue::GetAsFloat() { return StrToFloatDot(fValue); }
bool TKxStringValue::GetAsBoolean() { return TextToBool(fValue); }
TGUID TKxStringValue::GetAsGUID() { return KRLGuid::UnpackEx(fValue); }
Ref<IKxValueList> TKxStringValue::GetAsList() { return SingleItemList(Clone()); }
void TKxStringValue::SetAsInteger(std::int32_t AValue) { Store(IntegerText(AValue)); }
void TKxStringValue::SetAsFloat(double AValue) { Store(FloatToStrDot(AValue)); }
void TKxStringValue::SetAsBoolean(bool AValue) { Store(BooleanText(AValue)); }
void TKxStringValue::SetAsString(StringView AValue) { Store(String(AValue)); }
void TKxStringValue::SetAsGUID(const TGUID& AValue) { Store(KRLGuid::Pack(AValue)); }
void TKxStringValue::SetAsList(const Ref<IKxValueList>& AValue) {
  CheckList(AValue, __LINE__);
  Store(AValue->GetCount() == 0 ? String() : AValue->GetItems(0)->GetAsString());
}
void TKxStringValue::SetAsBytes(const TBytes&) { Store(String()); }
std::int32_t TKxStringValue::CompareWith(const Ref<IKxValue>& AValue) {
  Assert(static_cast<bool>(AValue), SKxValuesUnit, __LINE__);
  return AnsiCompareStr(fValue, AValue->GetAsString());
}
// Created from fDataType and not through the StringView overload, which would turn a text-data
// value into a plain string.
Ref<IKxValue> TKxStringValue::Clone() {
  Ref<IKxValue> result = NewValue(fDataType);
  result->SetAsString(StringView(fValue));
  return result;
}
// The text has no length in front, so it takes everything up to the end of the stream; nothing may
// follow a string in the same stream. Units are 16 bits with the low byte first: bytes 41 01 give
// U+0141. Of 5 remaining bytes, 2 units are read and the last byte stays unread.
void TKxStringValue::LoadFromStream(TStream* AStream) {
  CheckStream(AStream, __LINE__);
  const std::int64_t units = Remaining(AStream) / 2;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(units * 2));
  if (units > 0) AStream->ReadBuffer(bytes.data(), units * 2);
  String text(static_cast<std::size_t>(units), u'\0');
  for (std::int64_t i = 0; i < units; ++i)
    text[static_cast<std::size_t>(i)] = static_cast<char16_t>(bytes[static_cast<std::size_t>(2 * i)] |
                                                              (bytes[static_cast<std::size_t>(2 * i + 1)] << 8));
  // Replaced once the whole text has been read, so a read that throws leaves the old text in
  // place.
  fValue = std::move(text);
}
void TKxStringValue::SaveToStream(TStream* AStream) {
  CheckStream(AStream, __LINE__);
  std::vector<std::uint8_t> bytes;
  bytes.reserve(fValue.size() * 2);
  // Split by hand into low and high byte, so the stored form does not depend on the machine's byte
  // order.
  for (char16_t c : fValue) {
    bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  if (!bytes.empty()) AStream->WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

// ---- TKxGUIDValue

void TKxGUIDValue::Store(const TGUID& AValue) {
  fValue = AValue;
  Changed();
}
String TKxGUIDValue::GetAsString() { return KRLGuid::Pack(fValue); }
Ref<IKxValueList> TKxGUIDValue::GetAsList() { return SingleItemList(Clone()); }
// Numbers and booleans have no GUID form, so setting one stores the all-zero GUID and still calls
// Changed.
void TKxGUIDValue::SetAsInteger(std::int32_t) { Store(TGUID{}); }
void TKxGUIDValue::SetAsFloat(double) { Store(TGUID{}); }
void TKxGUIDValue::SetAsBoolean(bool) { Store(TGUID{}); }
void TKxGUIDValue::SetAsString(StringView AValue) { Store(KRLGuid::UnpackEx(AValue)); }
void TKxGUIDValue::SetAsGUID(const TGUID& AValue) { Store(AValue); }
void TKxGUIDValue::SetAsList(const Ref<IKxValueList>& AValue) {
  CheckList(AValue, __LINE__);
  Store(AValue->GetCount() == 0 ? TGUID{} : AValue->GetItems(0)->GetAsGUID());
}
void TKxGUIDValue::SetAsBytes(const TBytes&) { Store(TGUID{}); }
std::int32_t TKxGUIDValue::CompareWith(const Ref<IKxValue>& AValue) {
  Assert(static_cast<bool>(AValue), SKxValuesUnit, __LINE__);
  // Compares the packed text with the other value's text, so a string value holding exactly that
  // text is equal. The order is that of the text, not of the GUID's fields.
  return AnsiCompareStr(KRLGuid::Pack(fValue), AValue->GetAsString());
}
Ref<IKxValue> TKxGUIDValue::Clone() { return NewValue(fValue); }
void TKxGUIDValue::LoadFromStream(TStream* AStream) {
  CheckStream(AStream, __LINE__);
  std::uint8_t bytes[16];
  AStream->ReadBuffer(bytes, 16);
  TGUID g;
  // The first three fields are stored low byte first and D4 as plain bytes, 16 in all. Bytes 04 03
  // 02 01 give D1 = 0x01020304. SaveToStream must keep the same layout.
  g.D1 = static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
         (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
  g.D2 = static_cast<std::uint16_t>(bytes[4] | (bytes[5] << 8));
  g.D3 = static_cast<std::uint16_t>(bytes[6] | (bytes[7] << 8));
  std::memcpy(g.D4, bytes + 8, 8);
  fValue = g;
}
void TKxGUIDValue::SaveToStream(TStream* AStream) {
  CheckStream(AStream, __LINE__);
  std::uint8_t bytes[16];
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(fValue.D1 >> (8 * i));
  for (int i = 0; i < 2; ++i) bytes[4 + i] = static_cast<std::uint8_t>(fValue.D2 >> (8 * i));
  for (int i = 0; i < 2; ++i) bytes[6 + i] = static_cast<std::uint8_t>(fValue.D3 >> (8 * i));
  std::memcpy(bytes + 8, fValue.D4, 8);
  AStream->WriteBuffer(bytes, 16);
}

// ---- TKxBinaryValue

void TKxBinaryValue::Store(TBytes AValue) {
  fValue = std::move(AValue);
  Changed();
}
Ref<IKxValueList> TKxBinaryValue::GetAsList() { return SingleItemList(Clone()); }
// Only bytes, or a list whose first item yields bytes, can fill a binary value; setting a number,
// boolean, text or GUID empties it.
void TKxBinaryValue::SetAsInteger(std::int32_t) { Store({}); }
void TKxBinaryValue::SetAsFloat(double) { Store({}); }
void TKxBinaryValue::SetAsBoolean(bool) { Store({}); }
void TKxBinaryValue::SetAsString(StringView) { Store({}); }
void TKxBinaryValue::SetAsGUID(const TGUID&) { Store({}); }
void TKxBinaryValue::SetAsList(const Ref<IKxValueList>& AValue) {
  CheckList(AValue, __LINE__);
  Store(AValue->GetCount() == 0 ? TBytes{} : AValue->GetItems(0)->GetAsBytes());
}
void TKxBinaryValue::SetAsBytes(const TBytes& AValue) { Store(AValue); }
std::int32_t TKxBinaryValue::CompareWith(const Ref<IKxValue>& AValue) {
  Assert(static_cast<bool>(AValue), SKxValuesUnit, __LINE__);
  // Tells equal (0) from different (1) and gives no order: it does not say which of the two is the
  // smaller.
  return KRLBytes::Compare(fValue, AValue->GetAsBytes()) ? 0 : 1;
}
Ref<IKxValue> TKxBinaryValue::Clone() {
  Ref<IKxValue> result = NewValue(valBinaryData);
  result->SetAsBytes(fValue);
  return result;
}
void TKxBinaryValue::LoadFromStream(TStream* AStream) {
  CheckStream(AStream, __LINE__);
  // Like a string, binary data has no length in front and takes the rest of the stream.
  TBytes bytes(static_cast<std::size_t>(Remaining(AStream)));
  if (!bytes.empty()) AStream->ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  fValue = std::move(bytes);
}
void TKxBinaryValue::SaveToStream(TStream* AStream) {
  CheckStream(AStream, __LINE__);
  if (!fValue.empty()) AStream->WriteBuffer(fValue.data(), static_cast<std::int64_t>(fValue.size()));
}
// The inherited version would go through SetAsString, which empties a binary value; the node's
// data is used instead, here and in SaveToTree.
void TKxBinaryValue::LoadFromTree(const Ref<IKxDataTreeNode>& ANode) {
  Assert(static_cast<bool>(ANode), SKxValuesUnit, __LINE__);
  SetAsBytes(ANode->GetAsData());
}
void TKxBinaryValue::SaveToTree(const Ref<IKxDataTreeNode>& ANode) {
  Assert(static_cast<bool>(ANode), SKxValuesUnit, __LINE__);
  ANode->SetAsData(fValue);
}

// ---- TKxListValue

TKxListValue::TKxListValue() : fValue(NewValueList()) {}

// The scalar getters read the list through its first item, and a null result makes them return
// their type's default. Later items do not matter to them.
Ref<IKxValue> TKxListValue::First() { return fValue->GetCount() == 0 ? nullptr : fValue->GetItems(0); }
std::int32_t TKxListValue::GetAsInteger() {
  const Ref<IKxValue> first = First();
  return first ? first->GetAsInteger() : 0;
}
double TKxListValue::GetAsFloat() {
  const Ref<IKxValue> first = First();
  return first ? first->GetAsFloat() : 0.0;
}
bool TKxListValue::GetAsBoolean() {
  const Ref<IKxValue> first = First();
  return first ? first->GetAsBoolean() : false;
}
String TKxListValue::GetAsString() {
  const Ref<IKxValue> first = First();
  return first ? first->GetAsString() : String();
}
TGUID TKxListValue::GetAsGUID() {
  const Ref<IKxValue> first = First();
  return first ? first->GetAsGUID() : TGUID{};
}
TBytes TKxListValue::GetAsBytes() {
  const Ref<IKxValue> first = First();
  return first ? first->GetAsBytes() : TBytes{};
}
// The scalar setters replace the whole content with one item but keep the same list object, so
// whoever shares that list sees the change too.
void TKxListValue::SetAsInteger(std::int32_t AValue) {
  fValue->Clear();
  fValue->Add(AValue);
  Changed();
}
void TKxListValue::SetAsFloat(double AValue) {
  fValue->Clear();
  fValue->Add(AValue);
  Changed();
}
void TKxListValue::SetAsBoolean(bool AValue) {
  fValue->Clear();
  fValue->Add(AValue);
  Changed();
}
void TKxListValue::SetAsString(StringView AValue) {
  const String text(AValue);  // AValue may be the text of an item about to go
  fValue->Clear();
  fValue->Add(StringView(text));
  Changed();
}
void TKxListValue::SetAsGUID(const TGUID& AValue) {
  const TGUID value = AValue;
  fValue->Clear();
  fValue->Add(value);
  Changed();
}
// Adopts the caller's list without copying it: later changes to that list show up here, and they
// do not call this value's Changed. Null is allowed, unlike in the scalar classes, and empties the
// list held now.
void TKxListValue::SetAsList(const Ref<IKxValueList>& AValue) {
  if (AValue)
    fValue = AValue;
  else
    fValue->Clear();
  Changed();
}
void TKxListValue::SetAsBytes(const TBytes& AValue) {
  const TBytes value = AValue;
  fValue->Clear();
  fValue->Add(valBinaryData)->SetAsBytes(value);
  Changed();
}
std::int32_t TKxListValue::CompareWith(const Ref<IKxValue>& AValue) {
  Assert(static_cast<bool>(AValue), SKxValuesUnit, __LINE__);
  // Only the item counts matter. A scalar counts as one item, because its GetAsList returns a
  // single-item list: three items against an integer give 3 - 1 = 2. Two lists of equal length
  // compare as 0 whatever they hold.
  return fValue->GetCount() - AValue->GetAsList()->GetCount();
}
void TKxListValue::ResetToDefaultValue() { fValue->Clear(); }
bool TKxListValue::HasDefaultValue() { return fValue->GetCount() == 0; }
// SetAsList would share the list it is given, so the list is cloned first to keep the two values
// independent.
Ref<IKxValue> TKxListValue::Clone() { return NewValue(fValue->Clone()); }
void TKxListValue::LoadFromStream(TStream* AStream) { CheckStream(AStream, __LINE__); }
void TKxListValue::SaveToStream(TStream* AStream) { CheckStream(AStream, __LINE__); }
void TKxListValue::LoadFromXML(TKxXMLTree* AXMLTree) { fValue->LoadFromXML(AXMLTree); }
void TKxListValue::SaveToXML(TKxXMLTree* AXMLTree) { fValue->SaveToXML(AXMLTree); }
void TKxListValue::LoadFromTree(const Ref<IKxDataTreeNode>& ANode) { fValue->LoadFromTree(ANode); }
void TKxListValue::SaveToTree(const Ref<IKxDataTreeNode>& ANode) { fValue->SaveToTree(ANode); }

// ---- Events and weak references

TKxValueEvent::TKxValueEvent(const Ref<IKxValue>& AValue, std::int32_t ACode) : fValue(AValue), fCode(ACode) {
  Assert(static_cast<bool>(AValue), SKxValuesUnit, __LINE__);
}

// Answers for its own interface and for IInterface itself and passes every other query to the
// target. This is what lets Supports get the listener straight from an entry. Once the target has
// been cleared with SetObj(nullptr), those other queries fail with E_NOINTERFACE.
HRESULT TKxWeakRef::QueryInterface(const TGUID& iid, void** obj) {
  if (obj == nullptr) return E_NOINTERFACE;
  *obj = nullptr;
  if (iid == IKxWeakRef::IID || iid == IInterface::IID) {
    *obj = static_cast<IKxWeakRef*>(this);
    _AddRef();
    return S_OK;
  }
  if (fObj == nullptr) return E_NOINTERFACE;
  return fObj->QueryInterface(iid, obj);
}

// ---- TKxValueList

namespace {

class TKxValueItemsComparer : public TInterfacedObject, public IComparer<Ref<IKxValue>> {
  KX_IMPLEMENTS(TInterfacedObject, IComparer<Ref<IKxValue>>)
 public:
  String ClassName() const override { return u"TKxValueItemsComparer"; }
  // The left item's class decides how both are compared, so in a list of mixed types the
  // conversion can differ from pair to pair.
  int Compare(const Ref<IKxValue>& Left, const Ref<IKxValue>& Right) override { return Left->CompareWith(Right); }
};

}  // namespace

Ref<TKxValueList::TItems> TKxValueList::TKxValueItems::New() {
  return CFxCollectionsFactory<Ref<IKxValue>>::NewList();
}

Ref<IComparer<Ref<IKxValue>>> TKxValueList::TKxValueItems::NewComparer() {
  return MakeRef<TKxValueItemsComparer>();
}

TKxValueList::TKxValueList() : fItems(TKxValueItems::New()), fComparer(TKxValueItems::NewComparer()) {}

void TKxValueList::BeforeDestruction() {
  // Values may outlive the list; none of them may call it afterwards.
  try {
    const Ref<IKxValueEventListener> self(static_cast<IKxValueEventListener*>(this));
    const std::int32_t count = fItems->GetCount();
    for (std::int32_t i = 0; i < count; ++i) fItems->GetItem(i)->RemoveListener(self);
  } catch (...) {
    // The exception stops here, so the inherited BeforeDestruction below still runs.
    DebugOutputFailure(u"TKxValueList.BeforeDestruction");
  }
  TKRLInterfacedObject::BeforeDestruction();
}

// Each call adds one more entry on the value, so it belongs to exactly one successful insertion
// into the list.
void TKxValueList::Register(const Ref<IKxValue>& AValue) {
  AValue->AddListener(Ref<IKxValueEventListener>(static_cast<IKxValueEventListener*>(this)));
}

void TKxValueList::Unregister(const Ref<IKxValue>& AValue) {
  AValue->RemoveListener(Ref<IKxValueEventListener>(static_cast<IKxValueEventListener*>(this)));
}

// Looks for the object itself, not for an equal value. Receive needs this: the changed item is no
// longer in its sorted place, so a binary search could miss it, and another item may be equal to
// it.
std::int32_t TKxValueList::IndexOfReference(IKxValue* AValue) {
  const std::int32_t count = fItems->GetCount();
  for (std::int32_t i = 0; i < count; ++i)
    if (fItems->GetItem(i).get() == AValue) return i;
  return -1;
}

// Moves a changed item to its new place in a sorted list. The item is taken out first, because the
// search needs the remaining items to be in order: when 5 in [1, 5, 9] becomes 10, [1, 9] is
// searched and 10 goes in at index 2. The duplicate setting is not applied, so a change may make
// two items equal. Registration stays as it is.
void TKxValueList::Receive(const Ref<IKxValueEvent>& AEvent) {
  Assert(static_cast<bool>(AEvent), SKxValuesUnit, __LINE__);
  if (AEvent->GetCode() != KxValueChanged || !fSorted) return;
  const Ref<IKxValue> value = AEvent->GetValue();
  const std::int32_t index = IndexOfReference(value.get());
  if (index < 0) return;
  fItems->Delete(index);
  bool found = false;
  fItems->Insert(BinarySearch(value, found), value);
}

void TKxValueList::SetItems(std::int32_t AIndex, const Ref<IKxValue>& AValue) {
  const Ref<IKxValue> old = fItems->GetItem(AIndex);
  fItems->SetItem(AIndex, AValue);
  // The replaced value stays registered only while the list still holds it elsewhere.
  if (old && old.get() != AValue.get() && IndexOfReference(old.get()) < 0) Unregister(old);
}

// Switching on sorts the items at once; equal items already there stay, as fDuplicates matters
// only in AddValue. Switching off leaves the present order.
void TKxValueList::SetSorted(bool AValue) {
  if (fSorted == AValue) return;
  fSorted = AValue;
  if (fSorted) Sort();
}

// Returns whether the value went into the list, so that Add registers only on those it really
// holds. Duplicates are looked for only while the list is sorted; an unsorted list takes
// everything.
bool TKxValueList::AddValue(const Ref<IKxValue>& AValue) {
  Assert(static_cast<bool>(AValue), SKxValuesUnit, __LINE__);
  if (!fSorted) {
    fItems->Add(AValue);
    return true;
  }
  bool found = false;
  const std::int32_t index = BinarySearch(AValue, found);
  if (found) {
    // Thrown before anything is changed, so the list stays as it was and the value is not
    // registered.
    if (fDuplicates == dupError) throw Exception(SKxValueListDuplicate, {AValue->GetAsString()});
    if (fDuplicates == dupIgnore) return false;
  }
  // With a duplicate setting other than the two above, an equal value goes in at the index where
  // its match was found.
  fItems->Insert(index, AValue);
  return true;
}

void TKxValueList::Add(const Ref<IKxValue>& AValue) {
  if (AddValue(AValue)) Register(AValue);
}

// The value is placed by its default content and filled by the caller afterwards; a sorted list
// then moves it when the KxValueChanged event arrives. The value is returned even when dupIgnore
// kept it out of the list.
Ref<IKxValue> TKxValueList::Add(TKxValueType ADataType) {
  Ref<IKxValue> value = NewValue(ADataType);
  Add(value);
  return value;
}
void TKxValueList::Add(std::int32_t AValue) { Add(NewValue(AValue)); }
void TKxValueList::Add(double AValue) { Add(NewValue(AValue)); }
void TKxValueList::Add(bool AValue) { Add(NewValue(AValue)); }
void TKxValueList::Add(StringView AValue) { Add(NewValue(AValue)); }
void TKxValueList::Add(const TGUID& AValue) { Add(NewValue(AValue)); }
void TKxValueList::Add(const Ref<IKxValueList>& AValue) { Add(NewValue(AValue)); }

void TKxValueList::Insert(const Ref<IKxValue>& AValue, std::int32_t AIndex) {
  // A position chosen by the caller could break the order that binary search relies on, so
  // inserting is refused while the list is sorted.
  Assert(!fSorted, SKxValuesUnit, __LINE__);
  Assert(static_cast<bool>(AValue), SKxValuesUnit, __LINE__);
  fItems->Insert(AIndex, AValue);
  // Comes after the insertion, so an index that makes Insert throw leaves no registration behind.
  Register(AValue);
}

Ref<IKxValue> TKxValueList::Insert(TKxValueType ADataType, std::int32_t AIndex) {
  Ref<IKxValue> value = NewValue(ADataType);
  Insert(value, AIndex);
  return value;
}
void TKxValueList::Insert(std::int32_t AValue, std::int32_t AIndex) { Insert(NewValue(AValue), AIndex); }
void TKxValueList::Insert(double AValue, std::int32_t AIndex) { Insert(NewValue(AValue), AIndex); }
void TKxValueList::Insert(bool AValue, std::int32_t AIndex) { Insert(NewValue(AValue), AIndex); }
void TKxValueList::Insert(StringView AValue, std::int32_t AIndex) { Insert(NewValue(AValue), AIndex); }
void TKxValueList::Insert(const TGUID& AValue, std::int32_t AIndex) { Insert(NewValue(AValue), AIndex); }
void TKxValueList::Insert(const Ref<IKxValueList>& AValue, std::int32_t AIndex) { Insert(NewValue(AValue), AIndex); }

// The list registers once each time it takes a value, but unregistering removes every entry: a
// value held twice registers again for each time the list still holds it, and keeps moving in a
// sorted list.
Ref<IKxValue> TKxValueList::Remove(std::int32_t AIndex) {
  Ref<IKxValue> value = fItems->GetItem(AIndex);
  Unregister(value);
  fItems->Delete(AIndex);
  // For a value held three times, Unregister dropped all three entries, and this loop registers
  // again for the two that remain.
  const std::int32_t count = fItems->GetCount();
  for (std::int32_t i = 0; i < count; ++i)
    if (fItems->GetItem(i).get() == value.get()) Register(value);
  return value;
}

// Every value goes, so each is unregistered whole, once all are out of the list.
void TKxValueList::Clear() {
  // The array holds references to the values, so they stay alive until they have been
  // unregistered.
  const TArray<Ref<IKxValue>> values = fItems->ToArray();
  fItems->Clear();
  for (const Ref<IKxValue>& value : values) Unregister(value);
}

// Sorts once without setting fSorted: on an unsorted list, later additions go to the end again.
void TKxValueList::Sort() {
  if (fItems->GetCount() > 0) fItems->Sort(fComparer);
}

// The items must already be in the comparer's order. When nothing matches, AFound is false and the
// result is used by the callers as the place to insert.
std::int32_t TKxValueList::BinarySearch(const Ref<IKxValue>& AValue, bool& AFound) {
  int index = 0;
  AFound = fItems->BinarySearch(AValue, index, fComparer);
  return index;
}

// Finds an equal value, not necessarily the same object. In an unsorted list AValue's own type
// decides: the integer 2 matches a float item of 2.7. Null is not found and gives -1.
std::int32_t TKxValueList::IndexOf(const Ref<IKxValue>& AValue) {
  if (!AValue) return -1;
  if (fSorted) {
    bool found = false;
    const std::int32_t index = BinarySearch(AValue, found);
    return found ? index : -1;
  }
  const std::int32_t count = fItems->GetCount();
  for (std::int32_t i = 0; i < count; ++i)
    if (AValue->CompareWith(fItems->GetItem(i)) == 0) return i;
  return -1;
}

void TKxValueList::Exchange(std::int32_t AIndex1, std::int32_t AIndex2) {
  // Swapping two items would break the sorted order, as with Insert.
  Assert(!fSorted, SKxValuesUnit, __LINE__);
  fItems->Exchange(AIndex1, AIndex2);
}

void TKxValueList::LoadFromStrings(TStrings* AStrings) {
  Clear();
  if (AStrings == nullptr) return;
  const int count = AStrings->Count();
  for (int i = 0; i < count; ++i) Add(valString)->SetAsString(StringView(AStrings->Get(i)));
}

// Adds to the lines already in AStrings and does not clear them. Only the text is kept, not the
// type of each item.
void TKxValueList::SaveToStrings(TStrings* AStrings) {
  if (AStrings == nullptr) return;
  const std::int32_t count = fItems->GetCount();
  for (std::int32_t i = 0; i < count; ++i) AStrings->Add(fItems->GetItem(i)->GetAsString());
}

void TKxValueList::SaveToXML(TKxXMLTree* AXMLTree) {
  Assert(AXMLTree != nullptr, SKxValuesUnit, __LINE__);
  const std::int32_t count = fItems->GetCount();
  for (std::int32_t i = 0; i < count; ++i) {
    const Ref<IKxValue> item = fItems->GetItem(i);
    // The bookmark is set for each item, so the cursor returns to the list's element and the next
    // Item becomes a sibling, not a child of the previous one. A nested list repeats this one
    // level deeper.
    TBookmarkScope scope(AXMLTree);
    AXMLTree->NewChildElement(u"Item");
    AXMLTree->SetAttribute(u"type", ValueTypeToText(item->GetDataType()));
    item->SaveToXML(AXMLTree);
  }
}

void TKxValueList::LoadFromXML(TKxXMLTree* AXMLTree) {
  Assert(AXMLTree != nullptr, SKxValuesUnit, __LINE__);
  // The old items go before anything is read. If a later child has an unknown type, the assertion
  // stops the load and the items read so far stay in the list.
  Clear();
  TBookmarkScope scope(AXMLTree);
  if (AXMLTree->GoToFirstChildElement()) {
    do {
      // The type attribute alone picks the class; the element's name is not checked. A nested list
      // restores the cursor through its own bookmark, so the step to the next sibling starts from
      // this item's element.
      Add(TextToValueType(AXMLTree->GetAttribute(u"type")))->LoadFromXML(AXMLTree);
    } while (AXMLTree->GoToNextSiblingElement());
  }
}

void TKxValueList::SaveToTree(const Ref<IKxDataTreeNode>& ANode) {
  Assert(static_cast<bool>(ANode), SKxValuesUnit, __LINE__);
  // Items saved earlier would otherwise stay in front of the new ones and be loaded again with
  // them.
  ANode->DeleteChildren();
  const std::int32_t count = fItems->GetCount();
  for (std::int32_t i = 0; i < count; ++i) {
    const Ref<IKxValue> item = fItems->GetItem(i);
    const Ref<IKxDataTreeNode> child = ANode->AddChild(u"Value");
    child->WriteStringAttribute(u"type", ValueTypeToText(item->GetDataType()), u"");
    item->SaveToTree(child);
  }
}

void TKxValueList::LoadFromTree(const Ref<IKxDataTreeNode>& ANode) {
  if (!ANode) {
    Clear();
    return;
  }
  for (Ref<IKxDataTreeNode> child = ANode->GetFirstChild(); child; child = child->GetNext())
    Add(TextToValueType(child->ReadStringAttribute(u"type", u"")))->LoadFromTree(child);
}

// A deep copy: each item is cloned, in the present order. The sorted flag and the duplicate
// setting are not passed on to the new list.
Ref<IKxValueList> TKxValueList::Clone() {
  Ref<IKxValueList> result = NewValueList();
  const std::int32_t count = fItems->GetCount();
  for (std::int32_t i = 0; i < count; ++i) result->Add(fItems->GetItem(i)->Clone());
  return result;
}

void TKxValueList::Assign(const Ref<IKxValueList>& AValue) {
  // Cloned first: the source may be this very list.
  Ref<IKxValueList> source = AValue ? AValue->Clone() : nullptr;
  Clear();
  if (!source) return;
  const std::int32_t count = source->GetCount();
  // Goes through Add, so this list's own sorting and duplicate rules apply to the clones. They are
  // also registered with the temporary source list, which unregisters itself when it is destroyed.
  for (std::int32_t i = 0; i < count; ++i) Add(source->GetItems(i));
}

// Items are joined as they are, without quoting, so an item containing the delimiter cannot be
// told apart afterwards. An empty list gives an empty string.
String TKxValueList::AsString(StringView ADelimiter) {
  String result;
  const std::int32_t count = fItems->GetCount();
  for (std::int32_t i = 0; i < count; ++i) {
    if (i > 0) result += ADelimiter;
    result += fItems->GetItem(i)->GetAsString();
  }
  return result;
}

// ---- Functions

Ref<IKxValue> NewValue(TKxValueType ADataType) {
  switch (ADataType) {
    case valInteger:
      return MakeRef<TKxIntegerValue>();
    case valFloat:
      return MakeRef<TKxFloatValue>();
    case valBoolean:
      return MakeRef<TKxBooleanValue>();
    case valString:
    // Both kinds of text share one class, and the type passed in keeps them apart when they are
    // cloned or saved.
    case valTextData:
      return MakeRef<TKxStringValue>(ADataType);
    case valGUID:
      return MakeRef<TKxGUIDValue>();
    case valBinaryData:
      return MakeRef<TKxBinaryValue>();
    case valList:
      return MakeRef<TKxListValue>();
  }
  // Reached only with a number that matches none of the cases above.
  AssertionFailure(StringView(), SKxValuesUnit, __LINE__);
}

// Filled through the setter; nobody listens to a new value yet, so the change is reported to no
// one.
Ref<IKxValue> NewValue(std::int32_t AValue) {
  Ref<IKxValue> result = NewValue(valInteger);
  result->SetAsInteger(AValue);
  return result;
}
Ref<IKxValue> NewValue(double AValue) {
  Ref<IKxValue> result = NewValue(valFloat);
  result->SetAsFloat(AValue);
  return result;
}
Ref<IKxValue> NewValue(bool AValue) {
  Ref<IKxValue> result = NewValue(valBoolean);
  result->SetAsBoolean(AValue);
  return result;
}
Ref<IKxValue> NewValue(StringView AValue) {
  Ref<IKxValue> result = NewValue(valString);
  result->SetAsString(AValue);
  return result;
}
// Without this overload a u"..." literal would pick the bool version, because C++ prefers the
// built-in pointer-to-bool conversion to a converting constructor, and the value would become a
// boolean.
Ref<IKxValue> NewValue(const char16_t* AValue) { return NewValue(StringView(AValue)); }
Ref<IKxValue> NewValue(const TGUID& AValue) {
  Ref<IKxValue> result = NewValue(valGUID);
  result->SetAsGUID(AValue);
  return result;
}
// The new value shares the given list, as SetAsList does not copy it; pass a clone when the two
// must stay independent. Null gives an empty list.
Ref<IKxValue> NewValue(const Ref<IKxValueList>& AValue) {
  Ref<IKxValue> result = NewValue(valList);
  result->SetAsList(AValue);
  return result;
}

String ValueTypeToText(TKxValueType AValue) {
  Assert(AValue <= valList, SKxValuesUnit, __LINE__);
  return String(KValueTypeNames[AValue]);
}

TKxValueType TextToValueType(StringView AText) {
  // The entries are listed by hand, so a new value type needs its name here as well as in the
  // table, at the same position.
  const int index = KRLSystem::AnsiIndexText(AText, {KValueTypeNames[0], KValueTypeNames[1], KValueTypeNames[2],
                                                     KValueTypeNames[3], KValueTypeNames[4], KValueTypeNames[5],
                                                     KValueTypeNames[6], KValueTypeNames[7]});
  // Unknown text, such as a missing type attribute read as empty, fails here and is not replaced
  // by a default type.
  Assert(index >= 0, SKxValuesUnit, __LINE__);
  return static_cast<TKxValueType>(index);
}

Ref<IKxValueList> NewValueList() { return MakeRef<TKxValueList>(); }

Ref<IKxWeakRef> NewWeakRef(IInterface* AObj) { return MakeRef<TKxWeakRef>(AObj); }

}  // namespace kx
