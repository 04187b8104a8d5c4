/*
 * Keeps the field and key descriptors of a business class in order, with dictionaries from
 * upper-cased names and from field codes to list positions. Registration copies a descriptor,
 * checks it, enters it in the dictionaries and list, and then stores the owning pointer; clones
 * share the field records instead of copying them. The ordered lists hold raw pointers, so each
 * change has to keep lists, dictionaries and owning pointers in step. TKxManagerStructure also
 * stores its clones by filter, and as a clone refers back to its source, that cycle lasts until
 * ClearClonedStructures runs. No method here takes a lock.
 */
#include "bo/uKxStructures.h"

#include <algorithm>
#include <bit>

#include "core/iFormatSettings.h"
#include "core/uCoreFunc.h"

namespace kx {

namespace {

// Both ends belong to the range. IndexField and UnregisterField use this same test, which keeps
// fExtraFieldCount in step with the list.
bool IsExtraFieldCode(std::int32_t ACode) { return ACode >= FirstExtraFieldCode && ACode <= LastExtraFieldCode; }

// A field passes when it has all the included kinds, lacks at least one of the excluded kinds
// (a field with every excluded kind is left out) and lies in [FromCode, ToCode) unless both are 0.
bool PassesFilter(const TKxStructureCloneRecord& AFilter, const TKxBusinessFieldDescRecord& ADesc) {
  const std::uint32_t kinds = ADesc.Kind.Bits();
  const std::uint32_t included = AFilter.IncludedKinds.Bits();
  const std::uint32_t excluded = AFilter.ExcludedKinds.Bits();
  // With included bits 0b011, a field of kinds 0b001 fails and one of 0b111 passes.
  if (included != 0 && (kinds & included) != included) return false;
  // With excluded bits 0b011, a field of kinds 0b001 stays and one of 0b111 is left out.
  if (excluded != 0 && (kinds & excluded) == excluded) return false;
  const TKxStructureCloneFldCodesRecord& codes = AFilter.FldCodes;
  if (codes.FromCode == 0 && codes.ToCode == 0) return true;
  // With FromCode 100 and ToCode 200, code 100 passes and code 200 does not. A positive FromCode
  // with ToCode 0 selects nothing.
  return codes.FromCode <= ADesc.Code && ADesc.Code < codes.ToCode;
}

// Compares the filters themselves, since two different filters can have the same hash text.
bool SameFilter(const TKxStructureCloneRecord& A, const TKxStructureCloneRecord& B) {
  return A.IncludedKinds == B.IncludedKinds && A.ExcludedKinds == B.ExcludedKinds &&
         A.FldCodes.FromCode == B.FldCodes.FromCode && A.FldCodes.ToCode == B.FldCodes.ToCode;
}

// The dictionaries hold list positions: removing the item at AIndex drops its entry and moves
// every later position one down, which is what rebuilding them from the list would give.
template <typename K>
void RemovePosition(std::unordered_map<K, std::int32_t>& AMap, std::int32_t AIndex) {
  // Removing position 1 from {A:0, B:1, C:2} leaves {A:0, C:1}. The erase already yields the next
  // iterator, so that branch must not advance it again.
  for (auto it = AMap.begin(); it != AMap.end();) {
    if (it->second == AIndex) {
      it = AMap.erase(it);
      continue;
    }
    if (it->second > AIndex) --it->second;
    ++it;
  }
}

// Drops the list's share of the record, which goes when no structure lists it any more.
template <typename T>
void DropShare(std::vector<std::shared_ptr<T>>& AList, const T* ARecord) {
  // Compares addresses and never reads the record, so a caller may pass a pointer whose record an
  // earlier call has just freed. A record the list does not hold changes nothing.
  auto it = std::find_if(AList.begin(), AList.end(), [&](const auto& p) { return p.get() == ARecord; });
  if (it != AList.end()) AList.erase(it);
}

template <typename T>
std::shared_ptr<T> FindShare(const std::vector<std::shared_ptr<T>>& AOwned,
                             const std::vector<std::shared_ptr<T>>& AShared, const T* ARecord) {
  for (const auto* list : {&AOwned, &AShared})
    for (const std::shared_ptr<T>& p : *list)
      if (p.get() == ARecord) return p;
  return nullptr;
}

// The structure object behind a keys view of this unit; nil for another implementation.
TKxStructure* StructureBehind(const Ref<IKxKeysStructure>& AKeys) {
  Ref<IKxInstance> instance;
  if (!Supports<IKxInstance>(AKeys, instance)) return nullptr;
  return dynamic_cast<TKxStructure*>(instance->GetInstance());
}

[[noreturn]] void RaiseListIndexError(std::int32_t AIndex) { throw EListError(Format(SListIndexError, {AIndex})); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// TKxStructure

TKxStructure::TKxStructure() : fSettings(KRLFormatSettings::New()) {}

TKxStructure::~TKxStructure() = default;

// AddField and AddKey set this flag and Clear resets it; RegisterField and RegisterKey leave it as
// it is.
bool TKxStructure::GetCloned() { return fCloned; }

String TKxStructure::GetClsid() { return String(); }

bool TKxStructure::FindFieldIndex(StringView AName, std::int32_t& AIndex) const {
  // IndexField stores the names upper-cased, so the lookup ignores case; a miss gives -1.
  auto it = fFieldNames.find(CFxString::Upper(AName));
  AIndex = it != fFieldNames.end() ? it->second : -1;
  return AIndex >= 0;
}

bool TKxStructure::FindKeyIndex(StringView AName, std::int32_t& AIndex) const {
  auto it = fKeyNames.find(CFxString::Upper(AName));
  AIndex = it != fKeyNames.end() ? it->second : -1;
  return AIndex >= 0;
}

bool TKxStructure::FindCode(StringView AName, std::int32_t& ACode) {
  std::int32_t index;
  // A miss leaves 0 here, so callers should go by the return value and not by the code.
  ACode = 0;
  if (!FindFieldIndex(AName, index)) return false;
  ACode = fFieldDescriptors[static_cast<std::size_t>(index)]->Code;
  return true;
}

bool TKxStructure::FindDescByName(StringView AName, PKxBusinessFieldDescRecord& ADesc) {
  std::int32_t index;
  ADesc = FindFieldIndex(AName, index) ? fFieldDescriptors[static_cast<std::size_t>(index)] : nullptr;
  return ADesc != nullptr;
}

// Returns the structure's own record, not a copy. Changing its name or code through the pointer
// would leave the dictionaries pointing at the old values.
PKxBusinessFieldDescRecord TKxStructure::FieldDesc(std::int32_t Indx) const {
  if (Indx < 0 || Indx >= FieldCount()) RaiseListIndexError(Indx);
  return fFieldDescriptors[static_cast<std::size_t>(Indx)];
}

void TKxStructure::FillFieldNames(TStrings* AList, bool AAdditive) const {
  if (!AAdditive) AList->Clear();
  for (PKxBusinessFieldDescRecord desc : fFieldDescriptors) AList->Add(desc->Name);
}

bool TKxStructure::FindDesc(std::int32_t ACode, PKxBusinessFieldDescRecord& ADesc) {
  // Fields taken over by AddField get no entry in fFieldCodes, so they are found by name or
  // position but not by code.
  auto it = fFieldCodes.find(ACode);
  ADesc = it != fFieldCodes.end() ? fFieldDescriptors[static_cast<std::size_t>(it->second)] : nullptr;
  return ADesc != nullptr;
}

bool TKxStructure::HasField(std::int32_t ACode) { return fFieldCodes.find(ACode) != fFieldCodes.end(); }

TKxBusinessFieldDescArray TKxStructure::CreateArray() {
  TKxBusinessFieldDescArray result;
  result.reserve(fFieldDescriptors.size());
  for (PKxBusinessFieldDescRecord desc : fFieldDescriptors) result.push_back(*desc);
  return result;
}

// CreateClone decides whether there is anything to fill: the manager's version may return a stored
// clone, whose field list is then left alone, so fields registered in the source later do not show
// up in it. Only fields are carried over here, not keys.
Ref<IKxFieldsStructure> TKxStructure::Clone(PKxStructureCloneRecord AFilter) {
  const TKxStructureCloneRecord filter = AFilter != nullptr ? *AFilter : TKxStructureCloneRecord{};
  String key;
  bool isNew = false;
  Ref<TKxStructure> clone = CreateClone(filter, key, isNew);
  if (isNew) {
    // The ordered list has only raw pointers, while the clone needs an owning share of each
    // record. The map finds it without searching both lists again for every field.
    std::unordered_map<const TKxBusinessFieldDescRecord*, std::shared_ptr<TKxBusinessFieldDescRecord>> shares;
    for (const auto* list : {&fOwnedFieldDescriptors, &fSharedFieldDescriptors})
      for (const auto& share : *list) shares.emplace(share.get(), share);
    for (PKxBusinessFieldDescRecord desc : fFieldDescriptors) {
      if (!PassesFilter(filter, *desc)) continue;
      // The record was prepared when its owner took it in, so it is only indexed here. Source and
      // clone point to the same record, which outlives its removal from either one.
      clone->IndexField(desc);
      clone->fSharedFieldDescriptors.push_back(shares[desc]);
    }
  }
  CloneCreated(clone.get(), filter, key, isNew);
  return Ref<IKxFieldsStructure>(static_cast<IKxFieldsStructure*>(clone.get()));
}

void TKxStructure::CloneCreated(TKxStructure*, const TKxStructureCloneRecord&, StringView, bool) {}

// The base class stores no clones, so each call makes a new one. The clone receives a reference to
// this structure, which keeps its source alive.
Ref<TKxStructure> TKxStructure::CreateClone(const TKxStructureCloneRecord&, String&, bool& ANew) {
  ANew = true;
  return MakeRef<TKxClonedStructure>(Ref<IKxStructure>(AsStructure()));
}

bool TKxStructure::FindDesc(StringView AName, PKxBusinessKeyDescRecord& ADesc) {
  std::int32_t index;
  ADesc = FindKeyIndex(AName, index) ? fKeyDescriptors[static_cast<std::size_t>(index)] : nullptr;
  return ADesc != nullptr;
}

// Keys cannot be cloned on their own, and any call ends in an assertion failure; AddKeys,
// AddKeyByName and AddKey take them over instead.
Ref<IKxKeysStructure> TKxStructure::Clone() { AssertionFailure(StringView(), SKxStructuresUnit, __LINE__); }

bool TKxStructure::IndexOfName(StringView AName, std::int32_t& AIndex) { return FindKeyIndex(AName, AIndex); }

PKxBusinessKeyDescRecord TKxStructure::KeyDesc(std::int32_t Indx) const {
  if (Indx < 0 || Indx >= KeyCount()) RaiseListIndexError(Indx);
  return fKeyDescriptors[static_cast<std::size_t>(Indx)];
}

void TKxStructure::FillKeyNames(TStrings* AList, bool AAdditive) const {
  if (!AAdditive) AList->Clear();
  for (PKxBusinessKeyDescRecord desc : fKeyDescriptors) AList->Add(desc->fName);
}

void TKxStructure::CheckFieldName(const TKxBusinessFieldDescRecord& ADesc) {
  // The prefixes are refused just for codes below FirstExtraFieldCode: "X_Note" raises there and
  // passes from that code upward.
  if (ADesc.Code >= FirstExtraFieldCode) return;
  const StringView prefix = StringView(ADesc.Name).substr(0, 2);
  if (prefix == u"U_" || prefix == u"S_" || prefix == u"Y_" || prefix == u"X_")
    throw KxError::CreateFmt(KxErrUserPrefixOnFixedField, SKxUserPrefixOnFixedField, esFatal, {u"Name=" + ADesc.Name});
}

// Checks the descriptor and fills in its defaults in place, so callers pass their own copy. Every
// check comes before the lists are touched. The order of the later steps counts: a link becomes
// dtString first, and therefore ends up left-justified with the pattern "." unless the caller set
// these itself.
void TKxStructure::PrepareField(TKxBusinessFieldDescRecord& ADesc) {
  CheckFieldName(ADesc);
  if (fHasUniqueCodes && fFieldCodes.find(ADesc.Code) != fFieldCodes.end())
    throw KxError::CreateFmt(KxErrDuplicateFieldCode, SKxDuplicateFieldCode, esFatal,
                             {u"Code=" + IntToStr(ADesc.Code)});
  std::int32_t index;
  if (FindFieldIndex(ADesc.Name, index))
    throw KxError::CreateFmt(KxErrDuplicateFieldName, SKxDuplicateFieldName, esFatal, {u"Name=" + ADesc.Name});

  // Only strings may keep the size -1; for other types it becomes 1, which the branches below may
  // replace.
  if (ADesc.DataType != dtString && ADesc.Size == -1) ADesc.Size = 1;

  if (ADesc.Kind.Contains(fkObjectLink) || ADesc.Kind.Contains(fkObjectCollection)) {
    if (ADesc.CLSID.IsEmpty())
      throw KxError::CreateFmt(KxErrObjectLinkWithoutClass, SKxObjectLinkWithoutClass, esFatal,
                               {u"Code=" + IntToStr(ADesc.Code)});
    // A link is stored as the packed object identifier of its target.
    ADesc.DataType = dtString;
    // Ten is the length of an OID, as CFxOID::Length returns it.
    ADesc.Size = 10;
    ADesc.DisplayWidth = 10;
  } else {
    // Any class identifier on a plain field is dropped, so a prepared record has one only when it
    // is a link or a collection.
    ADesc.CLSID = TGUID{};
    switch (ADesc.DataType) {
      case dtBoolean:
        ADesc.Size = 1;
        ADesc.DisplayWidth = 1;
        break;
      case dtDate:
      case dtTime:
      case dtDateTime:
        // The width is the length of the format text: "dd.mm.yyyy" would give 10. Times and
        // date-times take the same width.
        ADesc.Size = static_cast<std::int32_t>(fSettings.ShortDateFormat.size());
        ADesc.DisplayWidth = ADesc.Size;
        break;
      case dtBlob:
      case dtMemo:
        ADesc.Size = 0;
        ADesc.DisplayWidth = 0;
        break;
      default:
        break;
    }
  }

  // Has to follow the branches above, because a link or collection gets its final data type there.
  if (ADesc.fDisplayFormat == SDefaultDisplayFormat) ADesc.InitDefaultDisplayFormat(fSettings);

  if (ADesc.Alignment == faDefault) {
    switch (ADesc.DataType) {
      case dtSmallint:
      case dtInteger:
      case dtWord:
      case dtFloat:
      case dtCurrency:
      case dtBCD:
        ADesc.Alignment = faRightJustify;
        break;
      default:
        ADesc.Alignment = faLeftJustify;
        break;
    }
  }

  // A pattern supplied by the caller is kept; the defaults below fill in an empty one only.
  if (ADesc.ValidChars.empty()) {
    switch (ADesc.DataType) {
      case dtString:
      case dtBoolean:
        ADesc.ValidChars = u".";
        break;
      case dtSmallint:
      case dtWord:
        ADesc.ValidChars = u"[0-9]";
        break;
      case dtInteger:
        ADesc.ValidChars = u"[0-9+-]";
        break;
      case dtFloat:
      case dtCurrency:
      case dtBCD:
        // Read as a regular-expression class, "+-." is a range that covers plus, comma, minus and
        // point, so the pattern accepts digits and these four characters.
        ADesc.ValidChars = u"[0-9+-.,]";
        break;
      case dtDate:
      case dtTime:
      case dtDateTime:
        ADesc.ValidChars = u"[0-9/.]";
        break;
      default:
        // In a regular expression this class matches any character, line breaks included, which
        // "." usually does not.
        ADesc.ValidChars = u"[\\w\\W]";
        break;
    }
  }
}

// Both dictionaries take the entry before the list does, and a refused entry takes back what
// was added: a field that fails is not added at all.
void TKxStructure::IndexField(PKxBusinessFieldDescRecord ADesc) {
  // The position the field will have once push_back runs at the end; the dictionaries are given it
  // in advance.
  const auto index = static_cast<std::int32_t>(fFieldDescriptors.size());
  // While codes are unique, emplace both enters the code and detects a clash. After AddField has
  // cleared fHasUniqueCodes the code is not entered at all, so two fields may carry the same one.
  if (fHasUniqueCodes && !fFieldCodes.emplace(ADesc->Code, index).second) throw EListError(SGenericDuplicateItem);
  if (!fFieldNames.emplace(CFxString::Upper(ADesc->Name), index).second) {
    if (fHasUniqueCodes) fFieldCodes.erase(ADesc->Code);
    throw EListError(SGenericDuplicateItem);
  }
  fFieldDescriptors.push_back(ADesc);
  if (ADesc->Kind.Contains(fkHistory)) fHasHistoryField = true;
  if (IsExtraFieldCode(ADesc->Code)) ++fExtraFieldCount;
}

void TKxStructure::IndexKey(PKxBusinessKeyDescRecord ADesc) {
  const auto index = static_cast<std::int32_t>(fKeyDescriptors.size());
  // AddKeys comes here without a check of its own, so a duplicate name from there raises
  // EListError, whereas RegisterKey and AddKey report KxErrDuplicateKey beforehand.
  if (!fKeyNames.emplace(CFxString::Upper(ADesc->fName), index).second) throw EListError(SGenericDuplicateItem);
  fKeyDescriptors.push_back(ADesc);
}

void TKxStructure::ValidateKey(const TKxBusinessKeyDescRecord& ADesc) const {
  // There are two sorts of key. One with an SQL fragment needs a name that is valid in SQL; one
  // flagged kfNoSQLFragment may have any name, but its Map and fSQL must be empty.
  if (!ADesc.Flags.Contains(kfNoSQLFragment)) {
    if (!CFxStructure::ValidateNameForSQL(ADesc.fName)) throw EKxInvalidKeyName(SKxInvalidKeyName, {ADesc.fName});
  } else if (!ADesc.Map.Empty() || !ADesc.fSQL.empty()) {
    throw EKxInvalidKeyStructure(SKxInvalidKeyStructure, {ADesc.fName});
  }
}

void TKxStructure::RegisterField(PKxBusinessFieldDescRecord ADesc) {
  auto copy = std::make_shared<TKxBusinessFieldDescRecord>(*ADesc);
  PrepareField(*copy);
  // Room is made before the raw pointer is indexed, so the push_back below cannot fail on memory.
  // Otherwise the copy would be freed while the list and dictionaries still pointed to it.
  fOwnedFieldDescriptors.reserve(fOwnedFieldDescriptors.size() + 1);
  IndexField(copy.get());
  fOwnedFieldDescriptors.push_back(std::move(copy));
}

void TKxStructure::UnregisterField(std::int32_t ACode) {
  auto it = fFieldCodes.find(ACode);
  if (it == fFieldCodes.end()) return;
  const std::int32_t index = it->second;
  const PKxBusinessFieldDescRecord desc = fFieldDescriptors[static_cast<std::size_t>(index)];
  // Copied now because DropShare may free the record before the extra-field count is adjusted.
  const std::int32_t code = desc->Code;
  fFieldDescriptors.erase(fFieldDescriptors.begin() + index);
  RemovePosition(fFieldCodes, index);
  RemovePosition(fFieldNames, index);
  // A record another structure owns (a clone's field) is only unlinked.
  DropShare(fOwnedFieldDescriptors, desc);
  DropShare(fSharedFieldDescriptors, desc);
  if (IsExtraFieldCode(code)) --fExtraFieldCount;
  // "Some field has the kind fkHistory" must still hold once the field is gone.
  fHasHistoryField = std::any_of(fFieldDescriptors.begin(), fFieldDescriptors.end(),
                                 [](PKxBusinessFieldDescRecord AField) { return AField->Kind.Contains(fkHistory); });
}

void TKxStructure::RegisterKey(PKxBusinessKeyDescRecord ADesc) {
  std::int32_t index;
  if (FindKeyIndex(ADesc->fName, index))
    throw KxHiddenError::CreateFmt(KxErrDuplicateKey, SKxDuplicateKey, esFatal, {u"Name=" + ADesc->fName});
  ValidateKey(*ADesc);
  auto copy = std::make_shared<TKxBusinessKeyDescRecord>(*ADesc);
  fOwnedKeyDescriptors.reserve(fOwnedKeyDescriptors.size() + 1);
  IndexKey(copy.get());
  fOwnedKeyDescriptors.push_back(std::move(copy));
}

bool TKxStructure::TryRegisterKey(PKxBusinessKeyDescRecord ADesc) {
  std::int32_t index;
  // A name already present returns false before the new key is validated; a new name with an
  // invalid key still raises, as in RegisterKey.
  if (FindKeyIndex(ADesc->fName, index)) return false;
  ValidateKey(*ADesc);
  auto copy = std::make_shared<TKxBusinessKeyDescRecord>(*ADesc);
  fOwnedKeyDescriptors.reserve(fOwnedKeyDescriptors.size() + 1);
  IndexKey(copy.get());
  fOwnedKeyDescriptors.push_back(std::move(copy));
  return true;
}

void TKxStructure::UnregisterKey(StringView AKeyName) {
  std::int32_t index;
  if (!FindKeyIndex(AKeyName, index)) return;
  const PKxBusinessKeyDescRecord desc = fKeyDescriptors[static_cast<std::size_t>(index)];
  fKeyDescriptors.erase(fKeyDescriptors.begin() + index);
  RemovePosition(fKeyNames, index);
  // A key taken over from another structure (AddKeys) stays its owner's.
  DropShare(fOwnedKeyDescriptors, desc);
  DropShare(fSharedKeyDescriptors, desc);
}

void TKxStructure::AddFields(const Ref<IKxFieldsStructure>& ASource) {
  const std::int32_t count = ASource->GetCount();
  // Fields are added one at a time without rollback: if one is refused, the exception leaves the
  // earlier ones in place.
  for (std::int32_t i = 0; i < count; ++i) AddField(ASource->GetDesc(i), StringView());
}

bool TKxStructure::AddFieldByName(const Ref<IKxFieldsStructure>& ASource, StringView AName, StringView ANewName) {
  PKxBusinessFieldDescRecord desc = nullptr;
  // False means only that the source lacks the field. A name this structure already has raises in
  // PrepareField; ANewName can avoid that clash.
  if (!ASource->FindDescByName(AName, desc)) return false;
  AddField(desc, ANewName);
  return true;
}

void TKxStructure::AddField(PKxBusinessFieldDescRecord ADesc, StringView ANewName) {
  // Fields from different sources may share a code, so from here on codes are neither checked nor
  // indexed, while names must still be unique. Clear restores the check.
  fHasUniqueCodes = false;
  fCloned = true;
  auto copy = std::make_shared<TKxBusinessFieldDescRecord>(*ADesc);
  if (!ANewName.empty()) copy->Name = String(ANewName);
  PrepareField(*copy);
  fOwnedFieldDescriptors.reserve(fOwnedFieldDescriptors.size() + 1);
  IndexField(copy.get());
  fOwnedFieldDescriptors.push_back(std::move(copy));
}

void TKxStructure::AddFieldArray(const TKxBusinessFieldDescArray& AArray) {
  // The const_cast does no harm because AddField copies the record and changes only the copy.
  for (const TKxBusinessFieldDescRecord& desc : AArray) AddField(const_cast<PKxBusinessFieldDescRecord>(&desc), StringView());
}

void TKxStructure::AddKeys(const Ref<IKxKeysStructure>& ASource) {
  const std::int32_t count = ASource->GetCount();
  TKxStructure* source = StructureBehind(ASource);
  // A source of another implementation has no shared pointers to give, so the source itself is
  // referenced to keep the raw key pointers below valid.
  if (source == nullptr && count > 0) fKeySources.push_back(ASource);
  for (std::int32_t i = 0; i < count; ++i) {
    const PKxBusinessKeyDescRecord desc = ASource->GetDesc(i);
    // The source's own record is listed, not a copy as in AddKey, and fCloned and fHasUniqueCodes
    // keep their values.
    IndexKey(desc);
    if (source != nullptr) fSharedKeyDescriptors.push_back(source->ShareOfKey(desc));
  }
}

bool TKxStructure::AddKeyByName(const Ref<IKxKeysStructure>& ASource, StringView AName) {
  PKxBusinessKeyDescRecord desc = nullptr;
  if (!ASource->FindDesc(AName, desc)) return false;
  AddKey(desc);
  return true;
}

void TKxStructure::AddKey(PKxBusinessKeyDescRecord ADesc) {
  fHasUniqueCodes = false;
  fCloned = true;
  auto copy = std::make_shared<TKxBusinessKeyDescRecord>(*ADesc);
  std::int32_t index;
  if (FindKeyIndex(copy->fName, index))
    throw KxHiddenError::CreateFmt(KxErrDuplicateKey, SKxDuplicateKey, esFatal, {u"Name=" + copy->fName});
  fOwnedKeyDescriptors.reserve(fOwnedKeyDescriptors.size() + 1);
  IndexKey(copy.get());
  fOwnedKeyDescriptors.push_back(std::move(copy));
}

std::shared_ptr<TKxBusinessKeyDescRecord> TKxStructure::ShareOfKey(const TKxBusinessKeyDescRecord* AKey) const {
  return FindShare(fOwnedKeyDescriptors, fSharedKeyDescriptors, AKey);
}

// Returns the structure to its empty state with code checks on again; only fSettings stays.
// Descriptor pointers handed out earlier become invalid unless another structure still shares the
// record.
void TKxStructure::Clear() {
  fFieldDescriptors.clear();
  fOwnedFieldDescriptors.clear();
  fSharedFieldDescriptors.clear();
  fKeyDescriptors.clear();
  fOwnedKeyDescriptors.clear();
  fSharedKeyDescriptors.clear();
  fKeySources.clear();
  fExtraFieldCount = 0;
  fFieldCodes.clear();
  fFieldNames.clear();
  fKeyNames.clear();
  fCloned = false;
  fHasUniqueCodes = true;
  fHasHistoryField = false;
}

// ---------------------------------------------------------------------------------------------
// TKxClonedStructure

TKxClonedStructure::TKxClonedStructure(Ref<IKxStructure> ASourceStructure)
    : fSourceStructure(std::move(ASourceStructure)) {}

// ---------------------------------------------------------------------------------------------
// TKxManagerStructure

TKxManagerStructure::TKxManagerStructure(StringView AStructureClsid) : fStructureClsid(AStructureClsid) {}

String TKxManagerStructure::FilterHashText(const TKxStructureCloneRecord& AFilter) {
  std::uint32_t hash = 0;
  auto add = [&](std::uint32_t AValue) {
    // Each value goes in byte by byte, lowest first, after a rotation by two bits. A filter whose
    // only set value is IncludedKinds 1 gives 1 in the first step, then 15 rotations make it 1 <<
    // 30, so the text is "1073741824". Collisions are possible: FromCode 1 and FromCode 1024 both
    // reach 4 after their second byte.
    for (int i = 0; i < 4; ++i) hash = std::rotl(hash, 2) ^ ((AValue >> (8 * i)) & 0xFFu);
  };
  add(AFilter.IncludedKinds.Bits());
  add(AFilter.ExcludedKinds.Bits());
  add(static_cast<std::uint32_t>(AFilter.FldCodes.FromCode));
  add(static_cast<std::uint32_t>(AFilter.FldCodes.ToCode));
  return IntToStr(static_cast<std::int32_t>(hash));
}

Ref<TKxStructure> TKxManagerStructure::CreateClone(const TKxStructureCloneRecord& AFilter, String& AKey,
                                                   bool& ANew) {
  AKey = FilterHashText(AFilter);
  for (const TClonedEntry& entry : fFldsClonedStructures) {
    // The key is a quick first test; the full comparison decides, so a collision cannot return a
    // clone made for another filter.
    if (entry.Key == AKey && SameFilter(entry.Filter, AFilter)) {
      ANew = false;
      return entry.Clone;
    }
  }
  return TKxStructure::CreateClone(AFilter, AKey, ANew);
}

void TKxManagerStructure::CloneCreated(TKxStructure* AClone, const TKxStructureCloneRecord& AFilter, StringView AKey,
                                       bool ANew) {
  // The clone is stored only after Clone has filled it, so one whose filling raised is never
  // handed out again.
  if (ANew) fFldsClonedStructures.push_back(TClonedEntry{String(AKey), AFilter, Ref<TKxStructure>(AClone)});
}

// The clones hold this structure; they are let go outside the list, which is empty by then.
void TKxManagerStructure::ClearClonedStructures() {
  std::vector<TClonedEntry> clones;
  clones.swap(fFldsClonedStructures);
}

void TKxManagerStructure::Clear() {
  // Clones hold their own shares of the field records, so a clone that a caller still references
  // keeps its fields.
  TKxStructure::Clear();
  ClearClonedStructures();
}

}  // namespace kx
