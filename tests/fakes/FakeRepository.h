// Fakes of the repository's storage side: an in-memory key tree with typed values under the four
// root keys, a storage over it that records every call in order, the pool of local storages and
// its provider that an application context answers, and the session repository of the executing
// side as an adapter over the same tree.
#pragma once

#include <algorithm>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "backend/iKestrelBase.h"
#include "backend/iRepository.h"
#include "backend/uBackendContext.h"
#include "core/KxInterfacedObjects.h"
#include "fakes/FakeBackend.h"
#include "platform/rtl/NumberText.h"

namespace kx::fakes {

// Runs storage calls against a tree of keys held in memory. A storage call is logged first and
// raises if the test asked it to fail; then its key text is split into path elements, and these
// are walked from the selected root to the key the work is done on. A storage remembers only its
// root and path, not a pointer into the tree, so storages over one tree see each other's changes
// while each keeps its own current key. The session repository forwards to such a storage, and the
// pool hands one out. The tree and the log are held by reference and must outlive the objects that
// use them.
struct TFakeReposValue {
  String Name;
  TKxStorageDataType Type = kxUnknown;
  Variant Data;
};

// One key: its subkeys and values in the order they were made.
struct TFakeReposKey {
  String Name;
  // Keys are held by pointer so that a TFakeReposKey* or reference stays good when siblings are
  // added and the vector grows.
  std::vector<std::unique_ptr<TFakeReposKey>> Keys;
  // Values lie directly in the vector, so a pointer from FindValue holds only until a value is
  // added to or erased from this key.
  std::vector<TFakeReposValue> Values;

  TFakeReposKey* Find(StringView AName) {
    for (auto& key : Keys)
      if (key->Name == AName) return key.get();
    return nullptr;
  }
  // Looks for the subkey before adding one, which keeps subkey names unique within a key. The
  // match is exact, so names that differ in case are different keys.
  TFakeReposKey& Child(StringView AName) {
    if (TFakeReposKey* key = Find(AName)) return *key;
    Keys.push_back(std::make_unique<TFakeReposKey>());
    Keys.back()->Name = String(AName);
    return *Keys.back();
  }
  // Destroys the subkey with everything below it; pointers into that subtree are dead afterwards.
  bool Remove(StringView AName) {
    auto it = std::find_if(Keys.begin(), Keys.end(), [&](const auto& AKey) { return AKey->Name == AName; });
    if (it == Keys.end()) return false;
    Keys.erase(it);
    return true;
  }
  TFakeReposValue* FindValue(StringView AName) {
    for (auto& value : Values)
      if (value.Name == AName) return &value;
    return nullptr;
  }
  // Sets the value, or adds it after the others.
  TFakeReposKey& Put(StringView AName, TKxStorageDataType AType, const Variant& AData) {
    // An existing value is changed in place and keeps its position in the order, even when its
    // type changes.
    if (TFakeReposValue* value = FindValue(AName)) {
      value->Type = AType;
      value->Data = AData;
    } else {
      Values.push_back({String(AName), AType, AData});
    }
    // Returns the key itself so that several Put calls can be chained.
    return *this;
  }
  // Copies the whole subtree by recursion. The subkeys are owned through unique_ptr, so the struct
  // has no implicit copy and needs this method.
  std::unique_ptr<TFakeReposKey> Copy() const {
    auto copy = std::make_unique<TFakeReposKey>();
    copy->Name = Name;
    copy->Values = Values;
    for (const auto& key : Keys) copy->Keys.push_back(key->Copy());
    return copy;
  }
};

// The elements of a key path; empty elements (doubled or trailing backslashes) are skipped.
inline std::vector<String> SplitReposPath(StringView APath) {
  std::vector<String> elements;
  String element;
  for (char16_t c : APath) {
    if (c == u'\\') {
      if (!element.empty()) elements.push_back(std::move(element));
      // A moved-from string has no promised content, so it is cleared before the next element is
      // gathered.
      element.clear();
    } else {
      element += c;
    }
  }
  // The last element has no backslash after it to push it, so it is added here.
  if (!element.empty()) elements.push_back(std::move(element));
  return elements;
}

// The stored type of a value written as a variant.
inline TKxStorageDataType StorageTypeOf(const Variant& AValue) {
  // Arrays are tested first because VarType of an array carries the array flag along with the
  // element type and would match none of the cases below.
  if (VarIsArray(AValue)) return kxBinary;
  switch (VarType(AValue)) {
    case varBoolean:
      return kxBoolean;
    case varCurrency:
      return kxCurrency;
    case varDate:
      return kxDateTime;
    case varDouble:
    case varSingle:
      return kxFloat;
    case varInteger:
    case varSmallint:
    case varShortInt:
    case varByte:
    case varWord:
      return kxInteger;
    case varString:
      return kxAnsiString;
    case varOleStr:
    case varUString:
      return kxString;
    // Kinds without a case, an empty variant among them, are stored as kxUnknown, the same answer
    // GetDataType gives for a missing value.
    default:
      return kxUnknown;
  }
}

// The key tree of the four root keys.
class TFakeReposTree {
 public:
  // The mask keeps the index within the four roots: 3 stays 3, while 5 would land on root 1.
  TFakeReposKey& Root(TKxRootKey ARoot) { return fRoots[ARoot & 3]; }
  // The key at an absolute path, made as needed.
  TFakeReposKey& Key(TKxRootKey ARoot, StringView APath) {
    // Starts at the root whatever the path looks like, so \A\B and A\B name the same key here. A
    // storage differs: its Resolve takes the second form relative to the current key.
    TFakeReposKey* key = &Root(ARoot);
    for (const String& element : SplitReposPath(APath)) key = &key->Child(element);
    return *key;
  }
  // The key at the elements, or nil; with ACreate missing keys are made.
  TFakeReposKey* Walk(TKxRootKey ARoot, const std::vector<String>& AElements, bool ACreate) {
    // With no elements the loop does not run and the root itself is returned, so nil comes back
    // only when an element is missing and ACreate is false.
    TFakeReposKey* key = &Root(ARoot);
    for (const String& element : AElements) {
      TFakeReposKey* next = key->Find(element);
      if (next == nullptr && ACreate) next = &key->Child(element);
      if (next == nullptr) return nullptr;
      key = next;
    }
    return key;
  }

 private:
  TFakeReposKey fRoots[4];
};

// A storage over the tree. Every call is recorded as its name and arguments ("OpenKey \A true");
// an operation named in Failing raises instead of working, and OpenKey or DeleteKey of a key text
// in Refused answers False.
class TFakeComStorage : public TKRLInterfacedObject, public IKxComStorage, public IKxSharedComStorage {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxComStorage, IKxSharedComStorage)

 public:
  TFakeComStorage(TFakeReposTree& ATree, TCallLog& ALog) : fTree(ATree), fLog(ALog) {}
  String ClassName() const override { return u"TFakeComStorage"; }

  // Holds operation names without arguments, such as OpenKey. The operation keeps raising until
  // its name is taken out of the set.
  std::set<String> Failing;
  // Holds key texts exactly as the caller passes them, not resolved paths: with \A in the set,
  // opening A from the root is still allowed. CreateKey, ReadValuesEx and WriteValuesEx do not
  // look here.
  std::set<String> Refused;

  String Get_CurrentMachine() override {
    Record(u"Get_CurrentMachine");
    return fMachine;
  }
  String Get_CurrentPath() override {
    Record(u"Get_CurrentPath");
    return CurrentPath();
  }
  String Get_CurrentUser() override {
    Record(u"Get_CurrentUser");
    return fUser;
  }
  String Get_FileName() override {
    Record(u"Get_FileName");
    return u"definitions.stg";
  }
  void Set_RootKey(TKxRootKey AValue) override {
    Record(u"Set_RootKey " + IntToStr(AValue));
    fRoot = AValue;
    // The path belongs to the root it was opened under, so choosing a root, even the same one
    // again, goes back to the top.
    fPath.clear();
  }
  void Close() override { Record(u"Close"); }
  // Returns to the root key from any depth, while CloseStorage goes up a single level.
  void CloseKey() override {
    Record(u"CloseKey");
    fPath.clear();
  }
  bool CloseStorage() override {
    Record(u"CloseStorage");
    // At the root there is no level to leave, which is answered with False.
    if (fPath.empty()) return false;
    fPath.pop_back();
    return true;
  }
  bool CreateKey(StringView AKey) override {
    Record(u"CreateKey " + String(AKey));
    // Makes the missing keys on the way but leaves the current key where it was; OpenKey is the
    // call that moves.
    return fTree.Walk(fRoot, Resolve(AKey), true) != nullptr;
  }
  bool DeleteKey(StringView AKey) override {
    Record(u"DeleteKey " + String(AKey));
    if (Refused.count(String(AKey)) > 0) return false;
    std::vector<String> elements = Resolve(AKey);
    // No elements means the root key, which has no parent to be removed from.
    if (elements.empty()) return false;
    const String name = elements.back();
    elements.pop_back();
    // The key is erased from its parent's list, so the walk stops one level above it.
    TFakeReposKey* parent = fTree.Walk(fRoot, elements, false);
    if (parent == nullptr || !parent->Remove(name)) return false;
    elements.push_back(name);
    // If the current key was the deleted one or lay below it, its path no longer leads anywhere
    // and Current would raise, so the storage goes back to the root. With \A\B\C current, deleting
    // \A\B resets the path, but deleting \A\BC does not, since whole elements are compared. The
    // size test comes first because the second std::equal reads as many elements of fPath as the
    // deleted path has.
    if (std::equal(elements.begin(), elements.end(), fPath.begin(), fPath.end()) ||
        (fPath.size() > elements.size() && std::equal(elements.begin(), elements.end(), fPath.begin())))
      fPath.clear();
    return true;
  }
  bool DeleteValue(StringView AName) override {
    Record(u"DeleteValue " + String(AName));
    TFakeReposKey& key = Current();
    auto it = std::find_if(key.Values.begin(), key.Values.end(), [&](const auto& AValue) { return AValue.Name == AName; });
    if (it == key.Values.end()) return false;
    key.Values.erase(it);
    return true;
  }
  bool GetDataInfo(StringView AName, Variant& AInfo) override {
    Record(u"GetDataInfo " + String(AName));
    TFakeReposValue* value = Current().FindValue(AName);
    if (value == nullptr) return false;
    // The info is an array of two: the type as a number, then the size as SizeOf counts it. AInfo
    // is left untouched when the value is missing.
    AInfo = VarArrayOf({Variant(static_cast<int>(value->Type)), Variant(SizeOf(*value))});
    return true;
  }
  std::int32_t GetDataSize(StringView AName) override {
    Record(u"GetDataSize " + String(AName));
    TFakeReposValue* value = Current().FindValue(AName);
    return value == nullptr ? 0 : SizeOf(*value);
  }
  TKxStorageDataType GetDataType(StringView AName) override {
    Record(u"GetDataType " + String(AName));
    TFakeReposValue* value = Current().FindValue(AName);
    return value == nullptr ? kxUnknown : value->Type;
  }
  bool GetKeyInfo(Variant& AInfo) override {
    Record(u"GetKeyInfo");
    TFakeReposKey& key = Current();
    // The maxima start at zero, so a key without subkeys and values reports five zeros.
    int maxKey = 0, maxName = 0, maxData = 0;
    for (const auto& sub : key.Keys) maxKey = std::max(maxKey, static_cast<int>(sub->Name.size()));
    for (const auto& value : key.Values) {
      maxName = std::max(maxName, static_cast<int>(value.Name.size()));
      maxData = std::max(maxData, static_cast<int>(SizeOf(value)));
    }
    // The order is number of subkeys, longest subkey name, number of values, longest value name,
    // largest value size. Name lengths are in characters.
    AInfo = VarArrayOf({Variant(static_cast<int>(key.Keys.size())), Variant(maxKey),
                        Variant(static_cast<int>(key.Values.size())), Variant(maxName), Variant(maxData)});
    return true;
  }
  void GetKeyNames(TStrings& AList) override {
    Record(u"GetKeyNames");
    // Names are appended in creation order, and the list is not cleared first, so what the caller
    // had in it stays.
    for (const auto& key : Current().Keys) AList.Add(key->Name);
  }
  void GetValueNames(TStrings& AList) override {
    Record(u"GetValueNames");
    for (const auto& value : Current().Values) AList.Add(value.Name);
  }
  bool HasSubKeys() override {
    Record(u"HasSubKeys");
    return !Current().Keys.empty();
  }
  bool KeyExists(StringView AKey) override {
    Record(u"KeyExists " + String(AKey));
    return fTree.Walk(fRoot, Resolve(AKey), false) != nullptr;
  }
  bool LoadKey(StringView AFileName) override {
    Record(u"LoadKey " + String(AFileName));
    return true;
  }
  bool LockKey(bool& AWasUnlocked) override {
    Record(u"LockKey");
    // No lock state is kept, so each call reports that the key was unlocked before, also when
    // LockKey is called twice in a row.
    AWasUnlocked = true;
    return true;
  }
  bool MoveKey(StringView AOldName, StringView ANewName, bool ADelete) override {
    Record(u"MoveKey " + String(AOldName) + u" " + String(ANewName) + Flag(ADelete));
    std::vector<String> from = Resolve(AOldName);
    TFakeReposKey* source = fTree.Walk(fRoot, from, false);
    // Checked before the target is walked, so a move that answers False has made no keys. The root
    // key cannot be moved.
    if (source == nullptr || from.empty()) return false;
    // Works on a deep copy, so the source keeps its content when ADelete is false.
    auto copy = source->Copy();
    TFakeReposKey& target = *fTree.Walk(fRoot, Resolve(ANewName), true);
    // The content of an existing target is replaced, not merged. Only subkeys and values are taken
    // over; the target keeps the name it was found or made under.
    target.Keys = std::move(copy->Keys);
    target.Values = std::move(copy->Values);
    if (ADelete) {
      const String name = from.back();
      from.pop_back();
      fTree.Walk(fRoot, from, false)->Remove(name);
    }
    // A successful move ends at the root key, whether or not the source was deleted.
    fPath.clear();
    return true;
  }
  void Open(StringView AMachineName, StringView AUserName) override {
    Record(u"Open " + String(AMachineName) + u" " + String(AUserName));
    fMachine = String(AMachineName);
    fUser = String(AUserName);
  }
  bool OpenKey(StringView AKey, bool ACanCreate) override {
    Record(u"OpenKey " + String(AKey) + Flag(ACanCreate));
    // Tested before Enter, so a refused open makes no keys even with ACanCreate, and the current
    // key stays.
    if (Refused.count(String(AKey)) > 0) return false;
    return Enter(AKey, ACanCreate);
  }
  Variant ReadData(StringView AName) override {
    Record(u"ReadData " + String(AName));
    TFakeReposValue* value = Current().FindValue(AName);
    return value == nullptr ? Unassigned() : value->Data;
  }
  void ReadValues(StringView ANames, Variant& AValues) override {
    Record(u"ReadValues " + String(ANames));
    // Gives an array with one element per name, in the order of the names. For "A;B" where only B
    // exists, the first element is unassigned and the second holds B's data.
    AValues = ReadAll(ANames);
  }
  bool ReadValuesEx(StringView AKey, bool ACanCreate, bool AStayIn, StringView ANames, Variant& AValues) override {
    Record(u"ReadValuesEx " + String(AKey) + Flag(ACanCreate) + Flag(AStayIn) + u" " + String(ANames));
    // The path is saved because Enter replaces it. Without AStayIn it is put back after the read,
    // but keys that ACanCreate made remain in the tree.
    const std::vector<String> saved = fPath;
    if (!Enter(AKey, ACanCreate)) return false;
    AValues = ReadAll(ANames);
    if (!AStayIn) fPath = saved;
    return true;
  }
  bool RenameStorage(StringView AOldName, StringView ANewName) override {
    Record(u"RenameStorage " + String(AOldName) + u" " + String(ANewName));
    TFakeReposKey* key = Current().Find(AOldName);
    // A taken name is refused, which keeps names unique; renaming a key to its own name is refused
    // for the same reason. The renamed key lies below the current one, so this storage's path
    // stays valid.
    if (key == nullptr || Current().Find(ANewName) != nullptr) return false;
    key->Name = String(ANewName);
    return true;
  }
  bool RenameValue(StringView AOldName, StringView ANewName) override {
    Record(u"RenameValue " + String(AOldName) + u" " + String(ANewName));
    TFakeReposValue* value = Current().FindValue(AOldName);
    if (value == nullptr || Current().FindValue(ANewName) != nullptr) return false;
    // Renamed in place, so the value keeps its position, type and data.
    value->Name = String(ANewName);
    return true;
  }
  bool SaveKey(StringView AFileName) override {
    Record(u"SaveKey " + String(AFileName));
    return true;
  }
  bool UnLockKey() override {
    Record(u"UnLockKey");
    return true;
  }
  bool ValueExists(StringView AName) override {
    Record(u"ValueExists " + String(AName));
    return Current().FindValue(AName) != nullptr;
  }
  void WriteData(StringView AName, const Variant& AValue) override {
    Record(u"WriteData " + String(AName));
    // The type is derived anew from the variant, so writing a string over an integer also changes
    // the stored type.
    Current().Put(AName, StorageTypeOf(AValue), AValue);
  }
  void WriteValues(StringView ANames, const Variant& AValues) override {
    Record(u"WriteValues " + String(ANames));
    WriteAll(ANames, AValues);
  }
  bool WriteValuesEx(StringView AKey, bool ACanCreate, bool AStayIn, StringView ANames,
                     const Variant& AValues) override {
    Record(u"WriteValuesEx " + String(AKey) + Flag(ACanCreate) + Flag(AStayIn) + u" " + String(ANames));
    // Works as ReadValuesEx does: the path is restored unless AStayIn, and a key that cannot be
    // entered leaves both path and values alone.
    const std::vector<String> saved = fPath;
    if (!Enter(AKey, ACanCreate)) return false;
    WriteAll(ANames, AValues);
    if (!AStayIn) fPath = saved;
    return true;
  }

  // The current key as "\A\B", the root as "\".
  String CurrentPath() const {
    // Unlike Get_CurrentPath this adds nothing to the log and cannot be made to fail, so a test
    // can look at the position without disturbing the recorded calls.
    String path;
    for (const String& element : fPath) path += u"\\" + element;
    return path.empty() ? u"\\" : path;
  }
  TKxRootKey CurrentRoot() const { return fRoot; }

 private:
  static String Flag(bool AValue) { return AValue ? u" true" : u" false"; }
  // Sizes are counts rather than bytes: an array gives its number of elements, taking the lower
  // bound as zero, and a string its characters, so "abc" gives 3. Other values count as 8,
  // whatever their type.
  static std::int32_t SizeOf(const TFakeReposValue& AValue) {
    if (VarIsArray(AValue.Data)) return VarArrayHighBound(AValue.Data, 1) + 1;
    if (VarIsStr(AValue.Data)) return static_cast<std::int32_t>(VarToStr(AValue.Data).size());
    return 8;
  }
  static std::vector<String> Names(StringView ANames) {
    std::vector<String> names;
    String name;
    for (char16_t c : ANames) {
      // Empty names are dropped, so "A;;B" is two names, and B is paired with the second element
      // of a value array, not the third.
      if (c == u';') {
        if (!name.empty()) names.push_back(std::move(name));
        name.clear();
      } else {
        name += c;
      }
    }
    if (!name.empty()) names.push_back(std::move(name));
    return names;
  }

  void Record(const String& ACall) {
    // The call is logged before it may raise, so a failing call still shows in the log. The
    // storage's operations call Record before they do anything else, so a raised failure leaves
    // tree and path unchanged.
    fLog.Add(ACall);
    // The operation is the text up to the first space. A call without arguments has no space, and
    // then substr takes the whole text.
    const String operation = ACall.substr(0, ACall.find(u' '));
    if (Failing.count(operation) > 0) throw Exception(u"storage failure: " + operation);
  }
  std::vector<String> Resolve(StringView AKey) const {
    std::vector<String> elements;
    // A leading backslash makes the key absolute. With \A current, B resolves to \A\B, \B to \B,
    // and an empty text to \A itself.
    if (AKey.empty() || AKey.front() != u'\\') elements = fPath;
    for (String& element : SplitReposPath(AKey)) elements.push_back(std::move(element));
    return elements;
  }
  bool Enter(StringView AKey, bool ACanCreate) {
    std::vector<String> elements = Resolve(AKey);
    if (fTree.Walk(fRoot, elements, ACanCreate) == nullptr) return false;
    // The path changes only once the key is known to exist, so a failed open leaves the current
    // key as it was.
    fPath = std::move(elements);
    return true;
  }
  TFakeReposKey& Current() {
    // The path is walked anew on each use, because the test or another storage may have removed
    // the key meanwhile; that ends in an exception here rather than a stale pointer.
    TFakeReposKey* key = fTree.Walk(fRoot, fPath, false);
    if (key == nullptr) throw Exception(u"the current key is gone");
    return *key;
  }
  Variant ReadAll(StringView ANames) {
    std::vector<Variant> values;
    for (const String& name : Names(ANames)) {
      TFakeReposValue* value = Current().FindValue(name);
      values.push_back(value == nullptr ? Unassigned() : value->Data);
    }
    return VarArrayOf(values);
  }
  void WriteAll(StringView ANames, const Variant& AValues) {
    const std::vector<String> names = Names(ANames);
    for (std::size_t i = 0; i < names.size(); ++i) {
      // Element i of the array, counted from zero, belongs to name i, so the caller must pass the
      // values in the order of the names.
      const Variant value = VarArrayGet(AValues, {static_cast<int>(i)});
      Current().Put(names[i], StorageTypeOf(value), value);
    }
  }

  TFakeReposTree& fTree;
  TCallLog& fLog;
  TKxRootKey fRoot = ROOT;
  std::vector<String> fPath;
  String fMachine;
  String fUser;
};

// The pool of local storages: hands out its storage (nil when it has none) and takes it back.
class TFakeLocalStoragePool : public TKRLInterfacedObject, public IKxLocalStoragePool {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxLocalStoragePool)

 public:
  explicit TFakeLocalStoragePool(TCallLog& ALog) : fLog(ALog) {}
  String ClassName() const override { return u"TFakeLocalStoragePool"; }
  Ref<IKxComStorage> Acquire() override {
    fLog.Add(u"Pool.Acquire");
    // The storage is not taken out of the pool, so repeated calls give the same object.
    return storage;
  }
  void Release(const Ref<IKxComStorage>& AStorage) override {
    // Only the log tells whether the returned storage was the pooled one; the pool's own reference
    // does not change. Returning nil to a pool without a storage counts as "other".
    fLog.Add(AStorage == storage && storage ? u"Pool.Release pooled" : u"Pool.Release other");
  }

  Ref<IKxComStorage> storage;

 private:
  TCallLog& fLog;
};

class TFakeLocalStorageProvider : public TKRLInterfacedObject, public IKxLocalStorageProvider {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxLocalStorageProvider)

 public:
  String ClassName() const override { return u"TFakeLocalStorageProvider"; }
  // Answers nil until the test sets the pool.
  Ref<IKxLocalStoragePool> GetLocalStoragePool() override { return pool; }

  Ref<IKxLocalStoragePool> pool;
};

// The session's repository over the same tree; its storage records the calls. The change stamp
// is kept in Timestamp.
class TFakeSessionRepository : public TKRLInterfacedObject, public ISessionRepository {
  KX_IMPLEMENTS(TKRLInterfacedObject, ISessionRepository)

 public:
  TFakeSessionRepository(TFakeReposTree& ATree, TCallLog& ALog)
      : storage(MakeRef<TFakeComStorage>(ATree, ALog)), fLog(ALog) {}
  String ClassName() const override { return u"TFakeSessionRepository"; }

  // The forwarded calls are logged under the storage's operation names, so GetCurrentPath appears
  // as Get_CurrentPath. To make them fail or be refused, set Failing or Refused on the storage
  // member.
  bool DeleteKey(StringView AKey) override { return storage->DeleteKey(AKey); }
  bool OpenKey(StringView AKey, bool ACanCreate) override { return storage->OpenKey(AKey, ACanCreate); }
  void CloseKey() override { storage->CloseKey(); }
  bool KeyExists(StringView AKey) override { return storage->KeyExists(AKey); }
  Variant ReadData(StringView AName) override { return storage->ReadData(AName); }
  bool DeleteValue(StringView AName) override { return storage->DeleteValue(AName); }
  TKxStorageDataType GetDataType(StringView AName) override { return storage->GetDataType(AName); }
  void GetKeyNames(TStrings& AList) override { storage->GetKeyNames(AList); }
  void GetValueNames(TStrings& AList) override { storage->GetValueNames(AList); }
  bool ValueExists(StringView AName) override { return storage->ValueExists(AName); }
  void WriteData(StringView AName, const Variant& AValue) override { storage->WriteData(AName, AValue); }
  String GetCurrentPath() override { return storage->Get_CurrentPath(); }
  void SetRootKey(TKxRootKey AValue) override { storage->Set_RootKey(AValue); }
  void SetTimestamp(const TGUID& AValue) override {
    // Goes to the same log as the storage's calls, so a test can check that the stamp came after
    // the writes. It bypasses Record, so Failing has no effect on it.
    fLog.Add(u"SetTimestamp");
    Timestamp = AValue;
  }

  Ref<TFakeComStorage> storage;
  TGUID Timestamp;

 private:
  TCallLog& fLog;
};

}  // namespace kx::fakes
