// Moniker packages: a large set of business objects of one class held as OIDs and key texts,
// addressed by cookies, with monikers opened on demand and closed again in batches, optional
// indexes by OID and by each key, and the data items and collections that show a package to the
// datasets.
// Choices of this build:
// - The filter's Accept flag starts true, so a handler that forgets to set it keeps the entry.
// - An index whose build fails stays inactive and is built again from empty at its next activation.
// - ReleaseUnusedMonikers reads the moniker's own reference count where the moniker is a framework
//   counted object, instead of probing it with an extra reference.
// - The class description named by error 3305 is empty when the class descriptor cannot be read.
// - An entry refused by an index takes out of the indexes only the pairs it put there: a unique
//   index keeps the pair of the entry that already held the value. The same holds for every form
//   of Add and for the keys of an entry read again: a change refused by a later key index takes
//   back what the earlier ones took, so every index is as it was before the call.
// - IKxObjectSpaceKeeper, which the object datasets implement, carries an identifier of this build.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "app/iWaitWin.h"
#include "backend/Backend.Db.Types.h"
#include "backend/uBackendContext.h"
#include "bo/iBusinessObjects.h"
#include "bo/uDataCol.h"
#include "bo/uIndexes.h"
#include "bo/uKeysDefinition.h"
#include "bo/uMonikerData.h"
#include "core/uKxError.h"
#include "persist/uKxParameters.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

namespace kx {

class TKxCustomRowBuffer;

inline constexpr StringView SDataPkgUnit = u"base/lib/Core/uDataPkg";

inline constexpr std::int32_t KxErrDataPackageInvalidCookie = 3301;
inline constexpr StringView SDataPackageInvalidCookie = u"DataPackageInvalidCookie";
inline constexpr std::int32_t KxErrDataPackageNotIndexed = 3303;
inline constexpr StringView SDataPackageNotIndexed = u"DataPackageNotIndexed";
inline constexpr std::int32_t KxErrDataPackageInvalidIndex = 3304;
inline constexpr StringView SDataPackageInvalidIndex = u"DataPackageInvalidIndex %d";
inline constexpr std::int32_t KxErrDataPackageKeyAdd = 3306;
inline constexpr std::int32_t KxErrDataPackageKeyNotFound = 3305;
inline constexpr StringView SDataPackageKeyNotFound = u"V package není klíč %s (%s)";
inline constexpr std::int32_t KxErrDataPackageKeyIndex = 3307;

inline constexpr StringView SPackageWaitCaption = u"Balíček - %s";                                     // 63398
inline constexpr StringView SPackageIndexLoading = u"Načítanie dát kľúča - %s...";                     // 63399
inline constexpr StringView SPackagePrimaryKey = u"Primárny kľúč";                                     // 63400
inline constexpr StringView SPackageIndexLoadingCount = u"Načítanie dát kľúča - %s - %d";              // 63401
inline constexpr StringView SPackageIndexSorting = u"Triedim kľúč - %s";                               // 63402
inline constexpr StringView SPackageIndexAddKey = u"Do kľúča %s nie je možné pridať hodnotu.\r\n%s";   // 63403
inline constexpr StringView SPackageItemKey = u"Nie je možné vrátiť hodnotu kľúča %d.\r\n%s";          // 63404
inline constexpr StringView SPackageFilterKey =                                                         // 63405
    u"Nie je možné filtrovať za \"%s\". Pokiaľ ide o filtrovanie za def. položku, je možné, že nemáte pre tento "
    u"kľúč aktivované načítanie dát. To je možné zapnúť v agende Definovateľné položky tlačidlom \"Načítať dáta\". %s";

KX_EXCEPTION_CLASS(EPackageGetKeyByName, Exception);

class TKxMonikerPackage;
class TKxCustPackageDataCollection;

using TKxPackageItemKeys = std::vector<String>;

// One entry of a package: the OID, the key texts by key index and, while open, the moniker.
class TKxPackageItem : public TObject {
 public:
  explicit TKxPackageItem(const String& AOID) : fOID(AOID) {}
  String ClassName() const override { return u"TKxPackageItem"; }

  // OID and keys, no moniker.
  std::unique_ptr<TKxPackageItem> Clone() const;

  const String& OID() const { return fOID; }
  void SetOID(const String& AValue) { fOID = AValue; }
  const Ref<IKxBusinessMoniker>& Moniker() const { return fMoniker; }
  void SetMoniker(const Ref<IKxBusinessMoniker>& AValue) { fMoniker = AValue; }
  std::int32_t KeyCount() const { return static_cast<std::int32_t>(fKeys.size()); }
  void SetKeyCount(std::int32_t AValue);
  bool KeysInitialized() const { return fKeysInitialized; }

  // Empty while the keys are not initialized; KxError 3307 outside 0..KeyCount-1.
  String GetKey(std::int32_t AIndex) const;
  void SetKey(std::int32_t AIndex, const String& AValue);
  void GetKeys(TStrings* AList) const;

 private:
  String fOID;
  Ref<IKxBusinessMoniker> fMoniker;
  TKxPackageItemKeys fKeys;
  bool fKeysInitialized = false;
};

// A sorted index of a package: OIDs (key index 0) or the values of one key, with cookies as data
// references.
class TKxPackageIndex : public TKxIndex {
 public:
  TKxPackageIndex(TKxMonikerPackage* APackage, bool ACaseSensitive);
  String ClassName() const override { return u"TKxPackageIndex"; }

  bool Active() const { return fActive; }
  // True builds the index; an index whose build failed stays inactive.
  void SetActive(bool AValue);
  std::int32_t KeyIndex() const { return fKeyIndex; }
  void SetKeyIndex(std::int32_t AValue) { fKeyIndex = AValue; }
  TKxMonikerPackage* Package() const { return fPackage; }
  const String& KeyDisplayName() const { return fKeyDisplayName; }
  void SetKeyDisplayName(const String& AValue) { fKeyDisplayName = AValue; }

  // Any failure becomes KxError 3306 naming the key.
  void AddKey(const String& AKey, std::intptr_t ADataRef) override;
  // Empties and deactivates the index.
  virtual void Clear();
  // Takes out the cookie's pair of the key. In an index without duplicates a pair of the key that
  // belongs to another cookie stays: an entry refused for a duplicate never removes the original.
  bool DeleteCookieKey(const String& AKey, std::int32_t ACookie);

 protected:
  void DoEndBuild() override;

 private:
  void Build();
  const String& IndexName();

  bool fActive = false;
  std::int32_t fKeyIndex = 0;
  TKxMonikerPackage* fPackage;
  String fKeyDisplayName;
  String fIndexName;
  bool fIndexNameCached = false;
  bool fAbandoning = false;
};

// Lets the caller of SetDefaultKeysDefinition add or remove key names before they are checked.
class IKxMonikerPackageCustomKeys : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{F74B805E-9AD7-4EDF-B283-97951ACA469A}");
  virtual void Add(TStrings* AKeyNames) = 0;
};

using TKxGetBusinessObjectEvent = std::function<void(const String& AOID, Ref<IKxBusinessObject>& AObject)>;
using TKxFilterItemEvent = std::function<void(TKxPackageItem* AItem, bool& Accept)>;
using TKxOnProfilerProc = std::function<void(const String& AMethodName)>;

class TKxMonikerPackage : public TObject {
 public:
  TKxMonikerPackage();
  ~TKxMonikerPackage() override;
  TKxMonikerPackage(const TKxMonikerPackage&) = delete;
  TKxMonikerPackage& operator=(const TKxMonikerPackage&) = delete;
  String ClassName() const override { return u"TKxMonikerPackage"; }

  // Same object space, class, moniker limits and keys-definition object; nothing else.
  std::unique_ptr<TKxMonikerPackage> CloneStructure() const;
  // CloneStructure and a copy of every entry, cookies renumbered from 0 without gaps.
  std::unique_ptr<TKxMonikerPackage> Clone();

  // ---- Cookies
  bool IsValidCookie(std::int32_t ACookie) const;
  std::int32_t GetFirstCookie() const;
  std::int32_t GetNextCookie(std::int32_t ACookie) const;

  // ---- Entries; a failure after the entry was appended deletes it again.
  std::int32_t Add(const String& AOID);
  // The OID at AIdIndex, the keys at the other positions in key order.
  std::int32_t Add(const std::vector<String>& AValues, std::int32_t AIdIndex);
  std::int32_t Add(std::initializer_list<String> AValues, std::int32_t AIdIndex) {
    return Add(std::vector<String>(AValues), AIdIndex);
  }
  std::int32_t Add(TKxCustomRowBuffer* ABuffer, std::int32_t AIdIndex);
  std::int32_t Add(const Ref<IEntityValues>& AValues);
  std::int32_t Add(TKxParameters* AParams, std::int32_t AIdIndex);
  std::int32_t Add(const Ref<IKxBusinessMoniker>& AMoniker);
  void Delete(std::int32_t ACookie);
  void Clear();
  void FillCollection(TKxCustPackageDataCollection* ACollection);

  // ---- Values of an entry
  String GetOID(std::int32_t ACookie);
  void SetOID(std::int32_t ACookie, const String& AValue);
  String GetKey(std::int32_t ACookie, std::int32_t AKeyIndex);
  void SetKey(std::int32_t ACookie, std::int32_t AKeyIndex, const String& AValue);
  // KxError 3305 for a name, or an expression, that is not a package key.
  String GetKeyByName(const String& AKeyName, std::int32_t ACookie);
  String GetKeyByExpression(const String& AKeyExpression, std::int32_t ACookie);
  // For filters: a failure is raised again with the filter text 63405.
  String GetKeyByName(const String& AFilter, const String& AKeyName, std::int32_t ACookie);
  void PopulateKeys(std::int32_t ACookie, bool ANew);

  // ---- Monikers
  Ref<IKxBusinessMoniker> GetMoniker(std::int32_t ACookie);
  Ref<IKxBusinessMoniker> GetMonikerWithKeys(std::int32_t ACookie);
  void ReleaseUnusedMonikers();
  // Whether the entry holds a moniker now (no moniker is opened).
  bool HasMoniker(std::int32_t ACookie);
  // The number of entries holding a moniker through the package.
  std::int32_t OpenedCount() const { return static_cast<std::int32_t>(fOpened.size()); }

  // ---- Keys definition
  void SetDefaultKeysDefinition(const TGUID& GetBusinessObjectCLSID, TStrings* fDefaultKeys, String& fDefaultKey,
                                const Ref<IKxMonikerPackageCustomKeys>& ACustomKeys);

  // ---- Indexes
  void RebuildIndexes();
  void DeactivateIndexes() { fIndexed = false; }
  std::int32_t IndexCount() const { return static_cast<std::int32_t>(fIndexesList.size()); }
  TKxPackageIndex* GetIndex(std::int32_t AIndex);
  TKxPackageIndex* IndexByName(const String& AIndexName);
  std::int32_t GetIndexByKeyIndex(std::int32_t AKeyIndex);
  std::int32_t GetKeyIndexByExpression(const String& AIndexExpression);
  std::int32_t GetIndexByExpression(const String& AIndexExpression);
  // The name of index AIndex in the index list.
  String IndexListName(std::int32_t AIndex) const { return fIndexesList.at(static_cast<std::size_t>(AIndex)).first; }

  // ---- Wait window
  void WaitWinStart(const String& AText);
  void WaitWinStart(const String& AText, FormatArgs AParams);
  void WaitWinChangeText(const String& AText);
  void WaitWinChangeText(const String& AText, FormatArgs AParams);
  void WaitWinStop();

  // ---- Properties
  std::int32_t Count() const { return static_cast<std::int32_t>(fDataList.size()); }
  std::int32_t UsedItemCount() const;
  const TGUID& BusinessObjectCLSID() const { return fBusinessObjectCLSID; }
  void SetBusinessObjectCLSID(const TGUID& AValue) { fBusinessObjectCLSID = AValue; }
  const Ref<IKxObjectSpace>& ObjectSpace() const { return fObjectSpace; }
  void SetObjectSpace(const Ref<IKxObjectSpace>& AValue) { fObjectSpace = AValue; }
  std::int32_t MaxMonikers() const { return fMaxMonikers; }
  void SetMaxMonikers(std::int32_t AValue) { fMaxMonikers = AValue; }
  std::int32_t MinMonikers() const { return fMinMonikers; }
  void SetMinMonikers(std::int32_t AValue) { fMinMonikers = AValue; }
  const Ref<IKxKeysDefinition>& KeysDefinition() const { return fKeysDefinition; }
  bool Indexed() const { return fIndexed; }
  const String& Description() const { return fDescription; }
  void SetDescription(const String& AValue) { fDescription = AValue; }
  const TKxGetBusinessObjectEvent& OnGetBusinessObject() const { return fOnGetBusinessObject; }
  void SetOnGetBusinessObject(TKxGetBusinessObjectEvent AValue) { fOnGetBusinessObject = std::move(AValue); }
  const TKxFilterItemEvent& OnFilterItem() const { return fOnFilterItem; }
  void SetOnFilterItem(TKxFilterItemEvent AValue) { fOnFilterItem = std::move(AValue); }
  const Ref<IKxWaitWinObject>& WaitWin() const { return fWaitWin; }
  // Refused silently in a process that is not interactive.
  void SetWaitWin(const Ref<IKxWaitWinObject>& AValue);
  const TKxOnProfilerProc& OnProfilerEnterProc() const { return fOnProfilerEnterProc; }
  void SetOnProfilerEnterProc(TKxOnProfilerProc AValue) { fOnProfilerEnterProc = std::move(AValue); }
  const TKxOnProfilerProc& OnProfilerExitProc() const { return fOnProfilerExitProc; }
  void SetOnProfilerExitProc(TKxOnProfilerProc AValue) { fOnProfilerExitProc = std::move(AValue); }

 private:
  friend class TKxPackageIndex;

  TKxPackageItem* CheckedItem(std::int32_t ACookie) const;
  // The lowest valid cookie from AFrom on; -1 when none.
  std::int32_t FindCookieFrom(std::int32_t AFrom) const;
  TKxPackageItem* ItemAt(std::int32_t ACookie) const { return fDataList[static_cast<std::size_t>(ACookie)].get(); }
  void CheckIndex(std::int32_t AIndex);
  // The active index of key AKeyIndex; nil when there is none.
  TKxPackageIndex* ActiveKeyIndex(std::int32_t AKeyIndex);
  // Takes out of the key indexes what PopulateKeys did to the first ACount keys of the entry:
  // the pairs a new entry added, or the changes from ACurrent to AValues.
  void UndoKeys(std::int32_t ACookie, bool ANew, const TStringList& ACurrent, const TStringList& AValues,
                int ACount) noexcept;
  std::int32_t AddKeysFromValues(const std::vector<String>& AValues, std::int32_t AIdIndex);
  std::int32_t Filter(std::int32_t ACookie);
  void RemoveOpened(std::int32_t ACookie);
  String ClassDescription();
  [[noreturn]] void RaiseKeyNotFound(const String& AKeyName);
  TKxKeyDescriptions* KeyDescriptions() const { return fKeysDefinition->GetKeyDescriptions(); }

  std::vector<std::unique_ptr<TKxPackageItem>> fDataList;
  TGUID fBusinessObjectCLSID;
  Ref<IKxObjectSpace> fObjectSpace;
  std::vector<std::int32_t> fOpened;
  std::int32_t fMaxMonikers = 200;
  std::int32_t fMinMonikers = 100;
  Ref<IKxKeysDefinition> fKeysDefinition;
  std::vector<std::pair<String, std::unique_ptr<TKxPackageIndex>>> fIndexesList;
  bool fIndexed = false;
  String fDescription;
  TKxGetBusinessObjectEvent fOnGetBusinessObject;
  TKxFilterItemEvent fOnFilterItem;
  Ref<IKxWaitWinObject> fWaitWin;
  TKxOnProfilerProc fOnProfilerEnterProc;
  TKxOnProfilerProc fOnProfilerExitProc;
};

// What the object datasets offer: the object space they work in.
class IKxObjectSpaceKeeper : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{4E0B8C0B-2D53-4C4B-9E57-6A1E3F0D8A21}");
  virtual Ref<IKxObjectSpace> GetObjectSpace() = 0;
};

// The data item of one package entry; the package is its collection's data pointer.
class TKxMonikerPackageData : public TKxMonikerData {
 public:
  TKxMonikerPackageData() = default;
  explicit TKxMonikerPackageData(std::int32_t ACookie) : fCookie(ACookie) {}
  String ClassName() const override { return u"TKxMonikerPackageData"; }

  std::int32_t Cookie() const { return fCookie; }
  // A change tells the collection deChangeKey.
  void SetCookie(std::int32_t AValue);
  // Nil without a collection.
  TKxMonikerPackage* Package() const;

  String GetKey() override;
  // Any failure answers empty.
  String GetGroupKey() override;
  void Save() override;
  String GetAdditionalKey(std::int32_t AIndex) override;
  String GetAdditionalKeyByName(const String& AName) override;
  String GetAdditionalKeyByExpression(const String& AExpression) override;
  Ref<IKxBusinessMoniker> GetMoniker() override;
  String GetMonikerOID() override;
  bool HasMoniker() override;
  // Reads the entry's keys again; tells deChangeKey, else deChangeGroupKey, when they moved.
  void DataChanged() override;

 private:
  void ConnectToExternalLoadCache(const Ref<IKxBusinessMoniker>& AMoniker);

  std::int32_t fCookie = -1;
  bool fAlreadyCalledConnectToExternalLoadCache = false;
};

// The base of the collections of package items; prefetch loads a page of rows in one batch.
class TKxCustPackageDataCollection : public TKxDataCollection {
 public:
  using TKxDataCollection::TKxDataCollection;
  String ClassName() const override { return u"TKxCustPackageDataCollection"; }

  std::int32_t AddCookie(std::int32_t ACookie);
  // The first item of the cookie; nil when none.
  TKxDataItem* FindDataItem(std::int32_t ACookie);
  TKxMonikerPackageData* GetPackageData(std::int32_t AIndex);
  Ref<IKxObjectSpace> GetObjectSpace();

  bool NeedPrefetch(std::int32_t AItem, TKxPrefetchDirection ADirection) override;
  void DoPrefetch(const std::vector<TKxDataItem*>& AItems) override;
};

}  // namespace kx
