// The columns and layouts manager that keeps nothing: a grid uses it while it has no object
// space or while it is designed, so that the grid and its title menu need no special cases.
// Every query answers empty and every command does nothing; its two layout lists and its three
// layouts are made on first request and kept.
#pragma once

#include "bizgrids/iKxGridComponents.h"
#include "core/KxInterfacedObjects.h"

namespace kx {

// Getters that return an object create it once; the others answer with null, 0, -1, false or an
// empty value, so callers have to expect null from several of them. The two nested classes are
// only declared here and defined below, which is why the getters that instantiate them have their
// bodies in the .cpp file.
class TKxDummyGridColumnsManager : public TInterfacedObject, public IKxDisposable, public IKxGridManager {
  KX_IMPLEMENTS(TInterfacedObject, IKxDisposable, IKxGridManager)

 public:
  String ClassName() const override { return u"TKxDummyGridColumnsManager"; }

  class TKxDummyGridLayouts;
  class TKxDummyGridLayout;

  // IKxDisposable
  void Dispose() override {}

  // IKxGridManager
  void Init(IKxGrid*) override {}
  void EditDialog() override {}
  bool GetSupportsEdit() override { return false; }
  TGUID GetGridID() override { return TGUID(); }
  TGUID GetSiteCLSID() override { return TGUID(); }
  // Drops the value: GetSiteCLSID still returns an empty TGUID afterwards.
  void SetSiteCLSID(const TGUID&) override {}
  Ref<IKxGridLayoutsStorage> GetLayoutStorage() override { return nullptr; }
  Ref<IKxGridLayouts> GetLayouts() override;
  Ref<IKxGridLayouts> GetVolatileLayouts() override;
  void RefillFromGrid(const Ref<IKxGridLayout>&) override {}
  void RecreateFactoryLayout() override {}
  Ref<IKxGridLayout> GetFactoryLayout() override;
  Ref<IKxGridLayout> GetCloseLayout() override;
  Ref<IKxGridLayout> GetUnsavedColumnsLayout() override;
  // Null, unlike the factory, close and unsaved-columns getters above, which return a layout
  // object. Check before use.
  Ref<IKxGridLayout> GetActiveLayout() override { return nullptr; }
  Ref<IKxGridLayout> GetProcessingLayout() override { return nullptr; }
  void LoadAgendaInitialLayout(const String&, TKxParameters*) override {}
  void SaveAgendaFinalLayout(const String&, TKxParameters*) override {}
  void ColumnsChanged() override {}
  void Reset() override {}
  // The only boolean query of this class that answers true, which lets a caller tell this manager
  // from one that stores something.
  bool IsDummy() override { return true; }
  void SetDisableActiveLayoutChange(bool) override {}
  // Stays false even after SetDisableActiveLayoutChange(true), so no caller can rely on reading
  // its setting back.
  bool GetDisableActiveLayoutChange() override { return false; }
  // Null for every index; with GetColumnCount at 0, a loop over the count never gets here.
  Ref<IKxGridColumn> GetColumn(int) override { return nullptr; }
  int GetColumnCount() override { return 0; }
  void DeleteColumn(int) override {}
  int IndexOfColumn(const String&) override { return -1; }

 private:
  // Null until the matching getter first runs, then held until the manager goes, because Dispose
  // and Reset have empty bodies.
  Ref<IKxGridLayouts> fLayouts;
  Ref<IKxGridLayouts> fVolatileLayouts;
  Ref<IKxGridLayout> fFactoryLayout;
  Ref<IKxGridLayout> fCloseLayout;
  Ref<IKxGridLayout> fUnsavedColumnsLayout;
};

// New creates a layout, yet neither New nor Add stores one: after either call GetCount is still 0
// and GetItem still returns null.
class TKxDummyGridColumnsManager::TKxDummyGridLayouts : public TInterfacedObject, public IKxGridLayouts {
  KX_IMPLEMENTS(TInterfacedObject, IKxGridLayouts)

 public:
  String ClassName() const override { return u"TKxDummyGridLayouts"; }
  int GetCount() override { return 0; }
  Ref<IKxGridLayout> GetItem(int) override { return nullptr; }
  Ref<IKxGridLayout> New() override;
  // The -1 means that nothing was stored; it must not be used as an index.
  int Add(const Ref<IKxGridLayout>&) override { return -1; }
  void Delete(int) override {}
  int IndexOf(const String&, bool) override { return -1; }
  void UnsetDefault() override {}
  Ref<IKxGridLayout> GetDefaultLayout() override { return nullptr; }
  void Clear() override {}
};

// Setters discard their argument, so a layout reads the same after any call: no name, no tag, no
// items.
class TKxDummyGridColumnsManager::TKxDummyGridLayout : public TInterfacedObject, public IKxGridLayout {
  KX_IMPLEMENTS(TInterfacedObject, IKxGridLayout)

 public:
  String ClassName() const override { return u"TKxDummyGridLayout"; }
  String GetName() override { return String(); }
  void SetName(const String&) override {}
  bool GetGlobal() override { return false; }
  void SetGlobal(bool) override {}
  int GetCount() override { return 0; }
  Ref<IKxGridLayoutItem> GetItem(int) override { return nullptr; }
  bool GetIsDefault() override { return false; }
  void SetIsDefault(bool) override {}
  String GetTag() override { return String(); }
  void SetTag(const String&) override {}
  // Null here, whereas New of the layout list returns an object.
  Ref<IKxGridLayoutItem> New() override { return nullptr; }
  int Add(const Ref<IKxGridLayoutItem>&) override { return -1; }
  void Delete(int) override {}
  void Clear() override {}
  void Assign(const Ref<IKxGridLayout>&) override {}
  void AssignColumns(const Ref<IKxGridLayout>&) override {}
  void Use() override {}
  void LoadFromPackedColumns(const String&) override {}
  // A string given to LoadFromPackedColumns is lost, so saving afterwards yields an empty string.
  String SaveToPackedColumns() override { return String(); }
  int IndexOf(const String&) override { return -1; }
};

}  // namespace kx
