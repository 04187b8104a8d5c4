// Business classes as the backend's entity loads see them: an object space whose dummy objects
// answer IEntity and the persistence interface, and a structure manager whose fields structures
// hold the link fields a test gives. Install() makes the manager and the persist-class reader
// global; the destructor takes both back.
#pragma once

#include <map>
#include <vector>

#include "backend/Backend.Db.Types.h"
#include "backend/iBusinessStructure.h"
#include "backend/iStructureManager.h"
#include "backend/uBackendContext.h"
#include "bo/iBusinessObjects.h"
#include "core/KxInterfacedObjects.h"
#include "platform/rtl/Exceptions.h"

namespace kx::fakes {

// Lets entity loads run against business classes that exist only in memory. AddClass files an
// entity under the class id's text in two maps, one answering GetDummyObject and the other the
// persist-class reader, while AddField appends to the class's structure in the structure manager.
// Install makes that manager and a reader bound to this object space global, and the destructor
// sets both to null before the maps are destroyed. Lookups read the maps when they are called, so
// classes and fields can also be added after Install.
class TFakeConnectionItem : public TKRLInterfacedObject, public IConnectionItem {
  KX_IMPLEMENTS(TKRLInterfacedObject, IConnectionItem)

 public:
  String ClassName() const override { return u"TFakeConnectionItem"; }
  TSessionConnectionItem GetSessionItem() override { return item; }
  TSessionConnectionItem item;
};

// A dummy object: its persist class, its after-load work and whether it loads by query.
class TFakeEntity : public TKRLInterfacedObject, public IEntity {
  KX_IMPLEMENTS(TKRLInterfacedObject, IEntity)

 public:
  String ClassName() const override { return u"TFakeEntity"; }
  TVec<TOp<TEntityProc>> GetAfterLoadOps(const String& AObjId) override {
    // Noted before the callback is checked, so the request shows up even when `afterLoad` is empty
    // and the answer is an empty list.
    askedAfterLoad.push_back(AObjId);
    return afterLoad ? afterLoad(AObjId) : TVec<TOp<TEntityProc>>();
  }
  bool CanLoadByQuery() override { return canLoadByQuery; }

  // Filled by AddClass and read by the reader that Install registers.
  TGUID persistClassId;
  bool canLoadByQuery = true;
  std::function<TVec<TOp<TEntityProc>>(const String&)> afterLoad;
  std::vector<String> askedAfterLoad;
};

// Answers by name or by position over `fields`. The lookups by code say "not found" whatever the
// vector holds, so code under test has to go by name.
class TFakeFieldsStructure : public TKRLInterfacedObject, public IKxBOFieldsStructure {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxBOFieldsStructure)

 public:
  String ClassName() const override { return u"TFakeFieldsStructure"; }
  bool GetCloned() override { return false; }
  String GetClsid() override { return String(); }
  bool FindCode(StringView, std::int32_t&) override { return false; }
  // Field names compare exactly, so a lookup shows the spelling it was asked with.
  bool FindDescByName(StringView AName, PKxBusinessFieldDescRecord& ADesc) override {
    // Failed lookups are logged too.
    lookedUp.push_back(String(AName));
    for (auto& field : fields)
      if (field.Name == AName) {
        // Points into the vector: a field added later may move the records and leave this pointer
        // dangling, so add a class's fields before descriptions are handed out.
        ADesc = &field;
        return true;
      }
    // Cleared on a miss, so the caller does not go on with a description from an earlier lookup.
    ADesc = nullptr;
    return false;
  }
  std::int32_t GetCount() override { return static_cast<std::int32_t>(fields.size()); }
  std::int32_t GetExtraFldCount() override { return 0; }
  PKxBusinessFieldDescRecord GetDesc(std::int32_t Indx) override { return &fields.at(static_cast<std::size_t>(Indx)); }
  void FillNames(TStrings*, bool) override {}
  Ref<IKxFieldsStructure> Clone(PKxStructureCloneRecord) override { return nullptr; }
  TKxStructureCloneRecord EmptyFilter() override { return {}; }
  // The array is a copy, so fields added afterwards do not appear in it.
  TKxBusinessFieldDescArray CreateArray() override { return TKxBusinessFieldDescArray(fields.begin(), fields.end()); }
  bool GetHasUniqueCodes() override { return true; }
  bool IsEmpty() override { return fields.empty(); }
  bool FindDesc(std::int32_t, PKxBusinessFieldDescRecord&) override { return false; }
  bool HasField(std::int32_t) override { return false; }
  bool GetHasHistoryField() override { return false; }

  std::vector<TKxBusinessFieldDescRecord> fields;
  std::vector<String> lookedUp;
};

class TFakeClassStructures : public TKRLInterfacedObject, public IKxStructureManager {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxStructureManager)

 public:
  String ClassName() const override { return u"TFakeClassStructures"; }
  void GetStructure(const TGUID& ACLSID, const TGUID& IID, void** Obj) override {
    *Obj = nullptr;
    // The index operator creates an empty entry for an unknown class and the next line fills it. A
    // class without fields therefore gets an empty structure instead of an error, and later
    // requests get the same object.
    auto& structure = structures[ACLSID.ToString()];
    if (!structure) structure = MakeRef<TFakeFieldsStructure>();
    if (structure->QueryInterface(IID, Obj) != S_OK) throw EAssertionFailed(u"no such interface");
  }
  // Throws so that a test whose code takes this path fails there instead of going on with an unset
  // pointer.
  void GetStructure(StringView, const TGUID&, void**) override { throw EAssertionFailed(u"not used"); }
  // Says no even for a class that GetStructure would answer, so code under test must not depend on
  // the Try forms.
  bool TryGetStructure(const TGUID&, const TGUID&, void** Obj) override {
    *Obj = nullptr;
    return false;
  }
  bool TryGetStructure(StringView, const TGUID&, void** Obj) override {
    *Obj = nullptr;
    return false;
  }
  void NewStructure(const TGUID&, void**) override { throw EAssertionFailed(u"not used"); }
  void NullStructure(const TGUID&, void**) override { throw EAssertionFailed(u"not used"); }

  // Keyed by the class id's ToString text; the object space's Structure uses the same key to reach
  // the same entries.
  std::map<String, Ref<TFakeFieldsStructure>> structures;
};

class TFakeObjectSpace : public TKRLInterfacedObject, public IKxObjectSpace {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxObjectSpace)

 public:
  TFakeObjectSpace(Ref<IKxApplicationContext> AContext, Ref<IConnectionItem> AConnection)
      : fContext(std::move(AContext)), fConnection(std::move(AConnection)) {}
  ~TFakeObjectSpace() override {
    // A space that was never installed must not clear globals another one set. Only one space
    // should be installed at a time, since the first to be destroyed clears them for both.
    if (installed) {
      SetStructureManager(nullptr);
      SetPersistClassIdReader(nullptr);
    }
  }
  String ClassName() const override { return u"TFakeObjectSpace"; }
  Ref<IKxApplicationContext> GetAppContext() override { return fContext; }
  Ref<IConnectionItem> GetConnection() override { return fConnection; }
  Ref<IInterface> GetDummyObject(const TGUID& AClsid) override {
    auto it = dummies.find(AClsid.ToString());
    // An unknown class throws with its id in the message, so a forgotten AddClass is easy to
    // trace.
    if (it == dummies.end()) throw EAssertionFailed(u"no dummy object of " + AClsid.ToString());
    return it->second;
  }
  // The entity loads never create or load business objects, nor open transactions here.
  Ref<IKxBusinessObject> CreateObject(const TGUID&) override { return nullptr; }
  Ref<IKxBusinessObject> CreateObject(const String&) override { return nullptr; }
  Ref<IKxBusinessObject> Load(const TGUID&, const String&, bool, TKxBusinessObjectCaching) override { return nullptr; }
  bool GetInTransaction() override { return false; }
  void StartTransaction(TKxTransactionType) override {}
  void Commit() override {}
  void RollBack() override {}
  Ref<IInterface> GetQueryCache() override { return nullptr; }

  // A class whose dummy object is an entity of the persist class.
  Ref<TFakeEntity> AddClass(const TGUID& AClassId, const TGUID& APersistClassId) {
    auto entity = MakeRef<TFakeEntity>();
    entity->persistClassId = APersistClassId;
    // This map keeps the concrete type, which the reader needs for `persistClassId`; `dummies`
    // holds the same object as an interface. Adding a class id again replaces both entries.
    entities[AClassId.ToString()] = entity;
    dummies[AClassId.ToString()] = Ref<IInterface>(static_cast<IEntity*>(entity.get()));
    // Shared with both maps, so a test can still set `canLoadByQuery` or `afterLoad` on it.
    return entity;
  }
  // A field of the class; a link when ALinkedClass is given, persistent unless told otherwise.
  void AddField(const TGUID& AClassId, const String& AName, const TGUID* ALinkedClass = nullptr,
                bool APersistent = true) {
    TKxBusinessFieldDescRecord desc;
    desc.Name = AName;
    // The two flags are independent: a link with the default setting gets both fkPersistent and
    // fkObjectLink, while a plain field with APersistent false gets neither.
    if (APersistent) desc.Kind.Include(fkPersistent);
    if (ALinkedClass != nullptr) {
      desc.Kind.Include(fkObjectLink);
      desc.CLSID = *ALinkedClass;
    }
    // Creates the structure on first use. Names are not checked for duplicates; FindDescByName
    // returns the first one added.
    Structure(AClassId)->fields.push_back(desc);
  }
  Ref<TFakeFieldsStructure> Structure(const TGUID& AClassId) {
    // Finds or creates just as the manager's GetStructure does, so it makes no difference which of
    // them asks for a class first.
    auto& structure = structures->structures[AClassId.ToString()];
    if (!structure) structure = MakeRef<TFakeFieldsStructure>();
    return structure;
  }
  void Install() {
    installed = true;
    SetStructureManager(Ref<IKxStructureManager>(structures));
    // Captures this space and ignores the one passed in, so the answer comes from these entities
    // whichever space asks. A class that was not added makes `at` throw std::out_of_range.
    SetPersistClassIdReader([this](IKxObjectSpace*, const TGUID& AClassId) {
      return entities.at(AClassId.ToString())->persistClassId;
    });
  }

  std::map<String, Ref<IInterface>> dummies;
  std::map<String, Ref<TFakeEntity>> entities;
  // Made along with the space, so AddField works before Install.
  Ref<TFakeClassStructures> structures = MakeRef<TFakeClassStructures>();
  bool installed = false;

 private:
  Ref<IKxApplicationContext> fContext;
  Ref<IConnectionItem> fConnection;
};

}  // namespace kx::fakes
