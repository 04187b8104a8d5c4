/*
 * Keeps single tagged values in buckets and buckets in containers that can list, find, sort and
 * copy them. A bucket copies its value, converts it on request and names at most one container as
 * its owner; the container in turn records which buckets name it, so either may be destroyed
 * first. Changes of owner travel as notices from the bucket to its container, and a removal notice
 * also takes the bucket out of the collection's list. A collection frees the buckets left in it,
 * so a bucket handed to Add or Insert must be allocated with new.
 */
#include "bo/uContain.h"

#include "core/iKRLFloats.h"
#include "core/iKRLSystem.h"
#include "core/iKRLTypeCast.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/NumberText.h"
#include "platform/rtl/TypInfo.h"

namespace kx {

// ---- TKxBucket

TKxBucket::TKxBucket(const TVarRec& AValue) : fData(AValue) {
  // The bucket keeps its own copy of whatever the caller's element only points at.
  switch (fData.VType) {
    case vtExtended:
      fData.Put<const double*>(new double(*AValue.VExtended()));
      break;
    case vtString:
      fData.Put<const ShortString*>(new ShortString(*AValue.VString()));
      break;
    case vtAnsiString:
      fData.Put<const AnsiString*>(new AnsiString(*AValue.VAnsiString()));
      break;
    case vtCurrency:
      fData.Put<const Currency*>(new Currency(*AValue.VCurrency()));
      break;
    case vtVariant:
      fData.Put<const Variant*>(new Variant(*AValue.VVariant()));
      break;
    case vtWideString:
    case vtUnicodeString:
      fData.Put<const String*>(new String(*AValue.VUnicodeString()));
      break;
    // The other kinds keep the element as it came: what a vtPChar or vtObject element points at is
    // not copied and must outlive its use through the bucket.
    default:
      break;
  }
}

// The key is dropped, because this class derives its key from the value in GetKey.
TKxBucket::TKxBucket(StringView, const TVarRec& AValue) : TKxBucket(AValue) {}

TKxBucket::~TKxBucket() {
  try {
    // The notice goes out while the value still exists, so a handler can read the bucket for the
    // last time.
    NotifyContainer(beRemove);
  } catch (...) {
    // A handler that raises cannot stop the bucket's end.
  }
  // A container whose notice handling left the owner set must not keep naming a freed bucket.
  AttachTo(nullptr);
  // Frees what the constructor allocated. Both switches must list the same kinds: one missing here
  // leaks, one missing there would delete the caller's data.
  switch (fData.VType) {
    case vtExtended:
      delete fData.VExtended();
      break;
    case vtString:
      delete fData.VString();
      break;
    case vtAnsiString:
      delete fData.VAnsiString();
      break;
    case vtCurrency:
      delete fData.VCurrency();
      break;
    case vtVariant:
      delete fData.VVariant();
      break;
    case vtWideString:
    case vtUnicodeString:
      delete fData.VUnicodeString();
      break;
    default:
      break;
  }
}

std::unique_ptr<TKxBucket> TKxBucket::Create(const TVarRec& AValue) const { return std::make_unique<TKxBucket>(AValue); }

std::unique_ptr<TKxBucket> TKxBucket::CreateKey(StringView AKey, const TVarRec& AValue) const {
  return std::make_unique<TKxBucket>(AKey, AValue);
}

// Passing the own data through Create copies it once more, so the clone shares no allocated value
// with this bucket. The clone starts without an owner.
std::unique_ptr<TKxBucket> TKxBucket::Clone() const { return Create(fData); }

// Moves the bucket between containers. The old one hears beRemove while it is still the owner, and
// the new one hears beInsert only after AttachTo, since notices go to whatever fOwner names.
// Setting the present owner again sends nothing.
void TKxBucket::SetOwner(TKxContainer* AContainer) {
  if (AContainer == fOwner) return;
  NotifyContainer(beRemove);
  AttachTo(AContainer);
  NotifyContainer(beInsert);
}

// Changes the owner without any notice and keeps fNamedBy in step with fOwner. The container's
// destructor relies on that set to reach every bucket that still points at it.
void TKxBucket::AttachTo(TKxContainer* AOwner) {
  if (AOwner == fOwner) return;
  if (fOwner != nullptr) fOwner->fNamedBy.erase(this);
  if (AOwner != nullptr) AOwner->fNamedBy.insert(this);
  fOwner = AOwner;
}

void TKxBucket::NotifyContainer(TKxBucketEventType AEvent) {
  if (fOwner != nullptr) fOwner->DoBucketNotify(this, AEvent);
}

void TKxBucket::Notify(TObject* ASender, std::int32_t AEventCode) {
  if (fOnNotify) fOnNotify(ASender, AEventCode);
}

// Always throws, which is why the getters need no return value after calling it.
void TKxBucket::ConvertError() const { throw KxError(KxBucketConvertError, SKxBucketConvert, esFatal); }

std::int32_t TKxBucket::GetAsInteger() const {
  switch (fData.VType) {
    case vtInteger:
      return fData.VInteger();
    case vtChar:
      // Read as unsigned, so the byte E9h gives 233 and not -23.
      return static_cast<unsigned char>(fData.VChar());
    case vtExtended:
      return KRLFloat::RoundToInt(*fData.VExtended());
    case vtVariant:
      return VarToInteger(*fData.VVariant());
    default:
      ConvertError();
  }
}

bool TKxBucket::GetAsBoolean() const {
  switch (fData.VType) {
    case vtBoolean:
      return fData.VBoolean();
    case vtVariant:
      return VarToBoolean(*fData.VVariant());
    default:
      ConvertError();
  }
}

char TKxBucket::GetAsChar() const {
  if (fData.VType != vtChar) ConvertError();
  return fData.VChar();
}

double TKxBucket::GetAsExtended() const {
  switch (fData.VType) {
    case vtInteger:
      return fData.VInteger();
    case vtExtended:
      return *fData.VExtended();
    case vtCurrency:
      return fData.VCurrency()->ToDouble();
    case vtVariant:
      return VarToDouble(*fData.VVariant());
    default:
      ConvertError();
  }
}

// Accepts more kinds than the other getters and also supplies the key. A vtInterface value has no
// text and raises the conversion error, also when ItemByKey or Sort asks for its key through
// GetKey.
String TKxBucket::GetAsString() const {
  switch (fData.VType) {
    case vtInteger:
      return IntToStr(fData.VInteger());
    case vtBoolean:
      return fData.VBoolean() ? u"true" : u"false";
    case vtChar:
      return AnsiBytesToString(std::string(1, fData.VChar()), CP_ACP);
    case vtExtended:
      return FloatToStr(*fData.VExtended());
    case vtString:
      return KRLTypeCast::ShortStringToString(*fData.VString());
    case vtPointer:
      return Format(u"%p", {static_cast<const void*>(fData.VPointer())});
    case vtPChar:
      return KRLTypeCast::PAnsiCharToString(fData.VPChar());
    case vtObject:
      return fData.VObject() == nullptr ? String() : fData.VObject()->ClassName();
    case vtClass:
      return fData.VClass() == nullptr ? String() : fData.VClass()->ClassName;
    case vtWideChar:
      return String(1, fData.VWideChar());
    case vtPWideChar:
      return fData.VPWideChar() == nullptr ? String() : String(fData.VPWideChar());
    case vtAnsiString:
      return KRLTypeCast::AnsiStringToString(*fData.VAnsiString());
    case vtCurrency:
      return FloatToStr(fData.VCurrency()->ToDouble());
    case vtVariant:
      return VarToStr(*fData.VVariant());
    case vtWideString:
      return *fData.VWideString();
    case vtUnicodeString:
      return *fData.VUnicodeString();
    default:
      ConvertError();
  }
}

void* TKxBucket::GetAsPointer() const {
  switch (fData.VType) {
    case vtPointer:
    case vtPChar:
    case vtClass:
    case vtPWideChar:
    // For the string kinds this is the address of the bucket's own string object, not of its
    // characters, and it is valid only while the bucket lives.
    case vtAnsiString:
    case vtInterface:
    case vtWideString:
    case vtUnicodeString:
      return fData.Get<void*>();
    case vtObject:
      return static_cast<void*>(fData.VObject());
    case vtInteger:
      // An integer is refused with a message of its own instead of being reinterpreted as an
      // address.
      throw KxError(KxBucketConvertError, SKxBucketConvertPointer, esFatal);
    default:
      ConvertError();
  }
}

// The result points at bytes for an ANSI string and at 16-bit units for a Unicode one, so the
// caller must know the kind. For both it points into the bucket's copy and ends with it.
const void* TKxBucket::GetAsPChar() const {
  switch (fData.VType) {
    case vtPointer:
    case vtPChar:
      return fData.Get<const void*>();
    case vtAnsiString:
      return fData.VAnsiString()->c_str();
    case vtUnicodeString:
      return fData.VUnicodeString()->c_str();
    default:
      ConvertError();
  }
}

TObject* TKxBucket::GetAsObject() const {
  switch (fData.VType) {
    case vtPointer:
      // Nothing checks a raw pointer: it must have been stored as a TObject pointer, or the cast
      // yields a wrong address.
      return static_cast<TObject*>(fData.VPointer());
    case vtObject:
      return fData.VObject();
    default:
      ConvertError();
  }
}

TClass TKxBucket::GetAsClass() const {
  if (fData.VType != vtClass) ConvertError();
  return fData.VClass();
}

char16_t TKxBucket::GetAsWideChar() const {
  if (fData.VType != vtWideChar) ConvertError();
  return fData.VWideChar();
}

String TKxBucket::GetAsWideString() const {
  switch (fData.VType) {
    case vtWideChar:
      return String(1, fData.VWideChar());
    case vtPWideChar:
      return fData.VPWideChar() == nullptr ? String() : String(fData.VPWideChar());
    case vtVariant:
      return VarToStr(*fData.VVariant());
    case vtWideString:
      return *fData.VWideString();
    default:
      ConvertError();
  }
}

Currency TKxBucket::GetAsCurrency() const {
  switch (fData.VType) {
    case vtInteger:
      // The cast precedes the multiplication, so the scaled product is formed in 64 bits and a
      // large integer does not overflow.
      return Currency::FromScaled(static_cast<std::int64_t>(fData.VInteger()) * Currency::kScale);
    case vtExtended:
      return Currency::FromDouble(*fData.VExtended());
    case vtCurrency:
      return *fData.VCurrency();
    case vtVariant:
      return VarToCurrency(*fData.VVariant());
    default:
      ConvertError();
  }
}

Variant TKxBucket::GetAsVariant() const {
  switch (fData.VType) {
    case vtInteger:
      return Variant(static_cast<int>(fData.VInteger()));
    case vtBoolean:
      return Variant(fData.VBoolean());
    case vtChar:
      // A character becomes a number, not a text: 'A' gives 65.
      return Variant(static_cast<std::uint8_t>(fData.VChar()));
    case vtExtended:
      return Variant(static_cast<int>(KRLFloat::RoundToInt(*fData.VExtended())));
    case vtString:
      return Variant::FromAnsiBytes(fData.VString()->Bytes());
    case vtAnsiString:
      // The string's own code page goes along with its bytes, as they may not be in the default
      // one.
      return Variant::FromAnsiBytes(fData.VAnsiString()->Bytes(),
                                    static_cast<std::uint16_t>(fData.VAnsiString()->CodePage()));
    case vtWideChar:
      return Variant(String(1, fData.VWideChar()));
    case vtCurrency:
      return Variant(*fData.VCurrency());
    case vtVariant:
      return *fData.VVariant();
    case vtWideString:
      return Variant::FromOleStr(*fData.VWideString());
    case vtUnicodeString:
      return Variant(*fData.VUnicodeString());
    case vtInterface:
      return Variant::FromInterface(Ref<IInterface>(fData.VInterface()));
    default:
      ConvertError();
  }
}

Ref<IInterface> TKxBucket::GetAsInterface() const {
  switch (fData.VType) {
    case vtPointer:
      return Ref<IInterface>(static_cast<IInterface*>(fData.VPointer()));
    case vtInterface:
      return Ref<IInterface>(fData.VInterface());
    default:
      ConvertError();
  }
}

// The key is the value as text, so a bucket holding the integer 12 is found under "12".
String TKxBucket::GetKey() const { return GetAsString(); }

// Ignored, because the key follows from the value.
void TKxBucket::SetKey(StringView) {}

// ---- TKxContainer

TKxContainer::TKxContainer() : fBucketOwner(this) {}

TKxContainer::~TKxContainer() {
  // Clears the field directly: AttachTo would erase from fNamedBy while this loop walks it. The
  // buckets themselves are not freed here.
  for (TKxBucket* bucket : fNamedBy) bucket->fOwner = nullptr;
}

// The handler runs before the owner is changed, so on beRemove it still sees the bucket attached.
// If it raises, the owner stays as it was.
void TKxContainer::DoBucketNotify(TKxBucket* ABucket, TKxBucketEventType AEvent) {
  if (fOnBucketNotify) fOnBucketNotify(ABucket, AEvent);
  if (AEvent == beInsert)
    SetBucketOwner(ABucket, fBucketOwner);
  else if (AEvent == beRemove)
    SetBucketOwner(ABucket, nullptr);
}

void TKxContainer::DoChange() {
  if (fOnChange) fOnChange(this);
}

// The base class keeps no list to search; a container that has one must override this.
std::int32_t TKxContainer::IndexOf(TKxBucket*) { KRLSystem::NotImplemented(); }

void TKxContainer::FreeBucket(TKxBucket* ABucket) {
  if (ABucket == nullptr) return;
  // With the owner cleared first, the bucket's destructor finds no container to notify and does
  // not come back into this one.
  SetBucketOwner(ABucket, nullptr);
  delete ABucket;
}

// ---- TKxBasicCollection

TKxBasicCollection::TKxBucketKeyComparer::TKxBucketKeyComparer() { throw Exception(SKxBucketKeyComparerCreate); }

// Uses the tagged constructor, since the default one raises.
Ref<IComparer<TKxBucket*>> TKxBasicCollection::TKxBucketKeyComparer::New() {
  return Ref<IComparer<TKxBucket*>>(new TKxBucketKeyComparer(TPrivate{}));
}

int TKxBasicCollection::TKxBucketKeyComparer::Compare(TKxBucket* const& Left, TKxBucket* const& Right) {
  // A nil entry sorts as an empty key.
  return AnsiCompareStr(Left == nullptr ? String() : Left->GetKey(), Right == nullptr ? String() : Right->GetKey());
}

// The list must not own its entries: FreeBucket deletes them, while Detach and the removal notice
// take out buckets that live on.
TKxBasicCollection::TKxBasicCollection() : fItems(CFxObjectCollectionsFactory<TKxBucket>::NewObjectList(false)) {}

TKxBasicCollection::~TKxBasicCollection() {
  // Clear's way, one bucket at a time, so that a change handler that raises cannot keep the
  // rest alive: each Delete has freed its bucket before it tells the handler.
  while (GetCount() > 0) {
    try {
      Delete(GetCount() - 1);
    } catch (...) {
    }
  }
}

void TKxBasicCollection::DoBucketNotify(TKxBucket* ABucket, TKxBucketEventType AEvent) {
  TKxCollection::DoBucketNotify(ABucket, AEvent);
  // Reached when a bucket is destroyed from outside or moves to another container. Without it the
  // list would keep a pointer to a bucket that is gone or belongs elsewhere. DoChange is not
  // called on this path.
  if (AEvent == beRemove) fItems->Remove(ABucket);
}

void TKxBasicCollection::Clear() {
  while (GetCount() > 0) Delete(GetCount() - 1);
}

void TKxBasicCollection::ImportContainer(TKxContainer* AContainer) {
  // The count is taken before the first Add, so importing a collection into itself ends: two
  // buckets become four.
  const std::int32_t count = AContainer->GetCount();
  for (std::int32_t i = 0; i < count; ++i) Add(AContainer->GetBucket(i)->Clone().release());
}

std::unique_ptr<TKxCollection> TKxBasicCollection::Clone() {
  auto result = std::make_unique<TKxBasicCollection>();
  const std::int32_t count = GetCount();
  for (std::int32_t i = 0; i < count; ++i) {
    TKxBucket* bucket = GetBucket(i);
    // Nil entries are copied as nil, so each clone keeps the index of its original. Event handlers
    // are not carried over.
    result->Add(bucket == nullptr ? nullptr : bucket->Clone().release());
  }
  return result;
}

// Takes the bucket off the list without freeing it or clearing its owner; the caller then has to
// free it or add it again.
void TKxBasicCollection::Detach(TKxBucket* ABucket) {
  if (ABucket != nullptr) fItems->Remove(ABucket);
}

std::int32_t TKxBasicCollection::Add(TKxBucket* ABucket) {
  // Keeps a bucket from being listed twice. Adding A again to A, B, C gives B, C, A and returns 2.
  Detach(ABucket);
  const std::int32_t index = fItems->Add(ABucket);
  if (ABucket != nullptr) ABucket->SetOwner(fBucketOwner);
  DoChange();
  return index;
}

void TKxBasicCollection::Insert(std::int32_t AIndex, TKxBucket* ABucket) {
  // For a bucket already listed, AIndex is its place after the move: inserting A at 2 into A, B, C
  // first leaves B, C and then gives B, C, A. The list is one shorter at that moment, so an index
  // equal to the old count is refused.
  const std::int32_t old = ABucket == nullptr ? -1 : fItems->IndexOf(ABucket);
  if (old >= 0) {
    // Checked before the entry moves, so an index error leaves the list as it was.
    if (AIndex < 0 || AIndex >= GetCount()) throw EArgumentOutOfRangeException(SArgumentOutOfRange);
    fItems->Delete(old);
  }
  fItems->Insert(AIndex, ABucket);
  if (ABucket != nullptr) ABucket->SetOwner(fBucketOwner);
  DoChange();
}

void TKxBasicCollection::Delete(std::int32_t AIndex) {
  TKxBucket* bucket = fItems->GetItem(AIndex);
  // The entry leaves the list before its bucket is freed, so the change handler finds no dead
  // pointer. A nil entry is simply dropped.
  fItems->Delete(AIndex);
  FreeBucket(bucket);
  DoChange();
}

std::int32_t TKxBasicCollection::Remove(TKxBucket* ABucket) {
  const std::int32_t index = fItems->Remove(ABucket);
  // A bucket that is not in the list gives -1 and stays with the caller, unfreed. The change
  // handler is called even then.
  if (index >= 0) FreeBucket(ABucket);
  DoChange();
  return index;
}

void TKxBasicCollection::Exchange(std::int32_t AIndex1, std::int32_t AIndex2) {
  fItems->Exchange(AIndex1, AIndex2);
  DoChange();
}

void TKxBasicCollection::Move(std::int32_t ACurIndex, std::int32_t ANewIndex) {
  fItems->Move(ACurIndex, ANewIndex);
  DoChange();
}

void TKxBasicCollection::Pack() {
  // Drops the nil entries that Add and Insert accept, so the indexes of later buckets move down.
  fItems->Pack();
  DoChange();
}

// Searches from the front and returns the first match, as keys need not be unique. The comparison
// is case-sensitive and the same one Sort uses, but the scan does not depend on the order.
TKxBucket* TKxBasicCollection::ItemByKey(StringView AKey) {
  const std::int32_t count = GetCount();
  for (std::int32_t i = 0; i < count; ++i) {
    TKxBucket* bucket = GetBucket(i);
    if (bucket != nullptr && AnsiCompareStr(bucket->GetKey(), AKey) == 0) return bucket;
  }
  return nullptr;
}

// Orders by key text, so integer buckets sort "10" before "9", and nil entries count as empty
// keys. The order is not kept up: a later Add still appends at the end.
void TKxBasicCollection::Sort() {
  fItems->Sort(TKxBucketKeyComparer::New());
  DoChange();
}

}  // namespace kx
