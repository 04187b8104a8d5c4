// Business-object structures: the description of one business class (its fields and keys) that
// business classes fill through IKxStructureDefinition and everything else reads through the
// fields and keys views, with filtered views of the fields (clones) and the clone services.
// Choices of this build: a nil filter clones as the cleared filter (every field passes); a
// field or key that a structure took over from another one is only unlinked when it is
// unregistered there, its owner keeps the record.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "backend/iBusinessStructure.h"
#include "core/KxInterfacedObjects.h"
#include "core/uKxError.h"
#include "platform/rtl/FormatSettings.h"

namespace kx {

inline constexpr StringView SKxStructuresUnit = u"bo/uKxStructures";

inline constexpr std::int32_t KxErrDuplicateKey = 1525;
inline constexpr StringView SKxDuplicateKey = u"Duplicitný kľúč %s";
inline constexpr std::int32_t KxErrDuplicateFieldCode = 1526;
inline constexpr StringView SKxDuplicateFieldCode = u"Duplicitný kód položky %s";
inline constexpr std::int32_t KxErrObjectLinkWithoutClass = 1532;
inline constexpr StringView SKxObjectLinkWithoutClass = u"Pre položku typu odkaz chýba identifikácia triedy %s";
inline constexpr std::int32_t KxErrUserPrefixOnFixedField = 1544;
inline constexpr StringView SKxUserPrefixOnFixedField =
    u"Názov fixnej položky nesmie začínať užívateľským prefixom. Chyba nastala pri položke %s.";
inline constexpr std::int32_t KxErrDuplicateFieldName = 1545;
inline constexpr StringView SKxDuplicateFieldName = u"Duplicitný názov položky %s";
inline constexpr StringView SKxInvalidKeyName =
    u"Kľúč %s nemá platný názov. Názov musí začínať písmenom alebo podtržítkom a môže obsahovať alfanumerické "
    u"znaky bez diakritiky a podtržítko.";
inline constexpr StringView SKxInvalidKeyStructure =
    u"Kľúč %s je invalidný. Pokiaľ neobsahuje flag kfNoSQLFragment, musí byť SQL a Map položky obe vyplnené, v "
    u"opačnom prípade musia byť obe prázdne.";

// Field codes from 800000 up to 999999 are the extra fields of a business class.
inline constexpr std::int32_t LastExtraFieldCode = 999999;

KX_EXCEPTION_CLASS(EKxStructure, Exception);
KX_EXCEPTION_CLASS(EKxInvalidKeyStructure, EKxStructure);
KX_EXCEPTION_CLASS(EKxInvalidKeyName, EKxStructure);

// How a business class fills its structure. The records passed in are copied.
class IKxStructureDefinition : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{C690F76A-2C03-40B4-8C79-73D42DC369E1}");
  virtual void RegisterField(PKxBusinessFieldDescRecord ADesc) = 0;
  // Finds the field by its code; nothing when none is found.
  virtual void UnregisterField(std::int32_t ACode) = 0;
  virtual void RegisterKey(PKxBusinessKeyDescRecord ADesc) = 0;
  // False, and nothing added, when a key of that name exists.
  virtual bool TryRegisterKey(PKxBusinessKeyDescRecord ADesc) = 0;
  virtual void UnregisterKey(StringView AKeyName) = 0;
};

// Builds a structure out of fields of other structures. Adding a field gives up unique codes.
class IKxFieldsStructureCloneServices : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{06547D79-ED86-45D7-8641-0EF3521A942B}");
  virtual void AddFields(const Ref<IKxFieldsStructure>& ASource) = 0;
  virtual bool AddFieldByName(const Ref<IKxFieldsStructure>& ASource, StringView AName, StringView ANewName) = 0;
  // ANewName replaces the field's name unless it is empty.
  virtual void AddField(PKxBusinessFieldDescRecord ADesc, StringView ANewName) = 0;
  virtual void AddFieldArray(const TKxBusinessFieldDescArray& AArray) = 0;
};

// Builds a structure out of keys of other structures.
class IKxKeysStructureCloneServices : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{E8E508E8-E3D3-441A-AFBC-451B2310CE9E}");
  // Links the source's own records, which must outlive this structure.
  virtual void AddKeys(const Ref<IKxKeysStructure>& ASource) = 0;
  virtual bool AddKeyByName(const Ref<IKxKeysStructure>& ASource, StringView AName) = 0;
  virtual void AddKey(PKxBusinessKeyDescRecord ADesc) = 0;
};

// The structure the manager keeps for a business class.
class IKxManagerStructure : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{9C00DA11-8C39-49E5-B278-A7B4A3A02C92}");
  virtual void ClearClonedStructures() = 0;
  virtual void Clear() = 0;
};

// The fields view under names of its own. The fields and the keys views both have GetCount,
// FillNames, GetDesc and IsEmpty of one signature but not one meaning, so one object answers
// both through such an intermediate class per view.
class TKxFieldsStructureView : public IKxBOFieldsStructure {
 public:
  std::int32_t GetCount() final { return FieldCount(); }
  PKxBusinessFieldDescRecord GetDesc(std::int32_t Indx) final { return FieldDesc(Indx); }
  void FillNames(TStrings* AList, bool AAdditive) final { FillFieldNames(AList, AAdditive); }
  bool IsEmpty() final { return FieldsIsEmpty(); }

 protected:
  ~TKxFieldsStructureView() = default;
  virtual std::int32_t FieldCount() const = 0;
  virtual PKxBusinessFieldDescRecord FieldDesc(std::int32_t Indx) const = 0;
  virtual void FillFieldNames(TStrings* AList, bool AAdditive) const = 0;
  virtual bool FieldsIsEmpty() const = 0;
};

// The keys view under names of its own (see the fields view).
class TKxKeysStructureView : public IKxKeysStructure {
 public:
  std::int32_t GetCount() final { return KeyCount(); }
  PKxBusinessKeyDescRecord GetDesc(std::int32_t Indx) final { return KeyDesc(Indx); }
  void FillNames(TStrings* AList, bool AAdditive) final { FillKeyNames(AList, AAdditive); }
  bool IsEmpty() final { return KeysIsEmpty(); }

 protected:
  ~TKxKeysStructureView() = default;
  virtual std::int32_t KeyCount() const = 0;
  virtual PKxBusinessKeyDescRecord KeyDesc(std::int32_t Indx) const = 0;
  virtual void FillKeyNames(TStrings* AList, bool AAdditive) const = 0;
  virtual bool KeysIsEmpty() const = 0;
};

// A structure has no lock: it is filled before other threads read it.
class TKxStructure : public TKxInterfacedObject,
                     public TKxFieldsStructureView,
                     public IKxKeysStructureCloneServices,
                     public IKxFieldsStructureCloneServices,
                     public TKxKeysStructureView,
                     public IKxStructureDefinition {
  KX_IMPLEMENTS(TKxInterfacedObject, IKxBOFieldsStructure, IKxKeysStructureCloneServices,
                IKxFieldsStructureCloneServices, IKxKeysStructure, IKxFieldsStructure, IKxStructureDefinition)
 public:
  TKxStructure();
  ~TKxStructure() override;

  String ClassName() const override { return u"TKxStructure"; }

  // IKxStructure
  bool GetCloned() override;
  String GetClsid() override;

  // IKxFieldsStructure
  bool FindCode(StringView AName, std::int32_t& ACode) override;
  bool FindDescByName(StringView AName, PKxBusinessFieldDescRecord& ADesc) override;
  std::int32_t GetExtraFldCount() override { return fExtraFieldCount; }
  Ref<IKxFieldsStructure> Clone(PKxStructureCloneRecord AFilter) override;
  TKxStructureCloneRecord EmptyFilter() override { return TKxStructureCloneRecord{}; }
  TKxBusinessFieldDescArray CreateArray() override;
  bool GetHasUniqueCodes() override { return fHasUniqueCodes; }

  // IKxBOFieldsStructure: by code only while codes are unique.
  bool FindDesc(std::int32_t ACode, PKxBusinessFieldDescRecord& ADesc) override;
  bool HasField(std::int32_t ACode) override;
  bool GetHasHistoryField() override { return fHasHistoryField; }

  // IKxKeysStructure
  bool FindDesc(StringView AName, PKxBusinessKeyDescRecord& ADesc) override;
  // Keys are not cloned: an assertion failure.
  Ref<IKxKeysStructure> Clone() override;
  bool IndexOfName(StringView AName, std::int32_t& AIndex) override;

  // IKxStructureDefinition
  void RegisterField(PKxBusinessFieldDescRecord ADesc) override;
  void UnregisterField(std::int32_t ACode) override;
  void RegisterKey(PKxBusinessKeyDescRecord ADesc) override;
  bool TryRegisterKey(PKxBusinessKeyDescRecord ADesc) override;
  void UnregisterKey(StringView AKeyName) override;

  // IKxFieldsStructureCloneServices
  void AddFields(const Ref<IKxFieldsStructure>& ASource) override;
  bool AddFieldByName(const Ref<IKxFieldsStructure>& ASource, StringView AName, StringView ANewName) override;
  void AddField(PKxBusinessFieldDescRecord ADesc, StringView ANewName) override;
  void AddFieldArray(const TKxBusinessFieldDescArray& AArray) override;

  // IKxKeysStructureCloneServices
  void AddKeys(const Ref<IKxKeysStructure>& ASource) override;
  bool AddKeyByName(const Ref<IKxKeysStructure>& ASource, StringView AName) override;
  void AddKey(PKxBusinessKeyDescRecord ADesc) override;

  // Back to the created state: no fields, no keys, unique codes.
  virtual void Clear();

  // The structure as its base interface (it is reached through both views).
  IKxStructure* AsStructure() { return static_cast<IKxFieldsStructure*>(this); }

 protected:
  // Called at the end of Clone with the clone CreateClone gave and whether it was new.
  virtual void CloneCreated(TKxStructure* AClone, const TKxStructureCloneRecord& AFilter, StringView AKey, bool ANew);
  // The structure that becomes the clone; ANew tells whether its fields are still to be added.
  virtual Ref<TKxStructure> CreateClone(const TKxStructureCloneRecord& AFilter, String& AKey, bool& ANew);
  // A fixed field (code below the extra fields) may not take a user prefix.
  virtual void CheckFieldName(const TKxBusinessFieldDescRecord& ADesc);

  std::int32_t FieldCount() const override { return static_cast<std::int32_t>(fFieldDescriptors.size()); }
  PKxBusinessFieldDescRecord FieldDesc(std::int32_t Indx) const override;
  void FillFieldNames(TStrings* AList, bool AAdditive) const override;
  bool FieldsIsEmpty() const override { return fFieldDescriptors.empty() && fKeyDescriptors.empty(); }

  std::int32_t KeyCount() const override { return static_cast<std::int32_t>(fKeyDescriptors.size()); }
  PKxBusinessKeyDescRecord KeyDesc(std::int32_t Indx) const override;
  void FillKeyNames(TStrings* AList, bool AAdditive) const override;
  // True when keys exist, the reverse of its name: business classes outside the module rely on
  // the inverted answer, so it stays.
  bool KeysIsEmpty() const override { return !fKeyDescriptors.empty(); }

  const TFormatSettings& Settings() const { return fSettings; }

 private:
  void PrepareField(TKxBusinessFieldDescRecord& ADesc);
  void IndexField(PKxBusinessFieldDescRecord ADesc);
  void IndexKey(PKxBusinessKeyDescRecord ADesc);
  void ValidateKey(const TKxBusinessKeyDescRecord& ADesc) const;
  bool FindFieldIndex(StringView AName, std::int32_t& AIndex) const;
  bool FindKeyIndex(StringView AName, std::int32_t& AIndex) const;

  // The structure's share of a key it lists: its own or one it shares with another.
  std::shared_ptr<TKxBusinessKeyDescRecord> ShareOfKey(const TKxBusinessKeyDescRecord* AKey) const;

  std::vector<PKxBusinessFieldDescRecord> fFieldDescriptors;
  std::vector<std::shared_ptr<TKxBusinessFieldDescRecord>> fOwnedFieldDescriptors;
  std::int32_t fExtraFieldCount = 0;
  std::unordered_map<std::int32_t, std::int32_t> fFieldCodes;
  std::unordered_map<String, std::int32_t> fFieldNames;
  std::vector<PKxBusinessKeyDescRecord> fKeyDescriptors;
  std::vector<std::shared_ptr<TKxBusinessKeyDescRecord>> fOwnedKeyDescriptors;
  std::unordered_map<String, std::int32_t> fKeyNames;
  // Records of other structures that this one lists (a clone's fields, keys taken over): their
  // owner may clear or drop them while this structure is still read, so it keeps a share of
  // each. A keys source of another kind is kept alive whole instead.
  std::vector<std::shared_ptr<TKxBusinessFieldDescRecord>> fSharedFieldDescriptors;
  std::vector<std::shared_ptr<TKxBusinessKeyDescRecord>> fSharedKeyDescriptors;
  std::vector<Ref<IKxKeysStructure>> fKeySources;
  bool fCloned = false;
  bool fHasUniqueCodes = true;
  bool fHasHistoryField = false;
  TFormatSettings fSettings;
};

// A structure of no class, handed out unregistered: every field name is allowed.
class TKxNewStructure : public TKxStructure {
 public:
  String ClassName() const override { return u"TKxNewStructure"; }

 protected:
  void CheckFieldName(const TKxBusinessFieldDescRecord&) override {}
};

// A filtered view of another structure. Its fields are the source's records, so it keeps the
// source alive.
class TKxClonedStructure : public TKxStructure {
 public:
  explicit TKxClonedStructure(Ref<IKxStructure> ASourceStructure);
  String ClassName() const override { return u"TKxClonedStructure"; }

  bool GetCloned() override { return true; }
  String GetClsid() override { return fSourceStructure ? fSourceStructure->GetClsid() : String(); }

 private:
  Ref<IKxStructure> fSourceStructure;
};

// The structure the manager keeps for a class. It keeps its clones, one per filter, until
// ClearClonedStructures, Clear or its end; a kept clone holds the fields that passed its filter
// when it was made.
class TKxManagerStructure : public TKxStructure, public IKxManagerStructure {
  KX_IMPLEMENTS(TKxStructure, IKxManagerStructure)
 public:
  explicit TKxManagerStructure(StringView AStructureClsid);
  String ClassName() const override { return u"TKxManagerStructure"; }

  bool GetCloned() override { return false; }
  String GetClsid() override { return fStructureClsid; }
  void Clear() override;
  void ClearClonedStructures() override;

  // The bucket of a filter: its 16 bytes rotated and XORed into 32 bits, as signed decimal text.
  static String FilterHashText(const TKxStructureCloneRecord& AFilter);

 protected:
  void CloneCreated(TKxStructure* AClone, const TKxStructureCloneRecord& AFilter, StringView AKey,
                    bool ANew) override;
  Ref<TKxStructure> CreateClone(const TKxStructureCloneRecord& AFilter, String& AKey, bool& ANew) override;

 private:
  // A kept clone is found by its whole filter; the hash text only narrows the search. Filters
  // with one hash would otherwise share a clone that holds the other filter's fields.
  struct TClonedEntry {
    String Key;
    TKxStructureCloneRecord Filter;
    Ref<TKxStructure> Clone;
  };
  std::vector<TClonedEntry> fFldsClonedStructures;
  String fStructureClsid;
};

}  // namespace kx
