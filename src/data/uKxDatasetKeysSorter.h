// The dataset sorter of the object datasets: a grid's request to sort by a field becomes the
// business key of the dataset's class that matches the field, and the collection keeps itself
// ordered by that key. The present sort is reported back under the field name the grid knows.
// Choices of this build: the key names and expressions are plain unsorted lists accepting
// duplicates, so that their i-th entries always describe the same key; every sorter refuses
// internal keys unless a descendant decides otherwise.
#pragma once

#include "backend/iBusinessStructure.h"
#include "bo/uKRLDataSetSorter.h"
#include "core/KxStrings.h"
#include "data/uKxCustomObjectDataSet.h"

namespace kx {

inline constexpr StringView SKxKeysSorterMultipleFields =
    u"Nie je možné triediť prostredníctvom viacerých položiek pomocou kľúča na business objekte";
inline constexpr StringView SKxKeysSorterKeyNotFound =
    u"Definícia kľúča %s nebola nájdená, kľúč nie je možné pridať do package datasetu.";

class TKxCustomDatasetKeysSorter : public TKRLCustomFieldListDataSetSorter {
 public:
  explicit TKxCustomDatasetKeysSorter(TKxCustomObjectDataSet* ADataSet);
  String ClassName() const override { return u"TKxCustomDatasetKeysSorter"; }

  TKxCustomObjectDataSet* DataSet() const { return fDataSet; }

  // The class key number for a field: by key expression, by key name, by the name a Mappings
  // line gives it, then by the legacy comparison of field and key names; -1 when none matches.
  int IndexOfSortField(const String& AFieldName);
  // The name of the class key with that number; empty when no accepted key has it.
  String KeyNameByIndex(int AKeyIndex);
  // The name the Mappings give the field; the field name itself without such a line.
  String MappedName(const String& AFieldName) { return GetSortFieldName(AFieldName); }
  // Shows the new order in the dataset and tells its OnChangeOrder.
  void SortChanged();
  // The present sort of the collection, under the Mappings name of its key when there is one.
  virtual Ref<IKRLFieldsSortCrate> GetCurrentSortCrate();

 protected:
  bool DoSortData(const Ref<IKRLFieldsSortCrate>& ADataCrate) override;
  bool DoCanSortField(const String& AFieldName) override;
  void DoActualizeSortingInfo() override { RefreshSortingItems(GetCurrentSortCrate()); }
  TStrings* GetFieldList() override { return fDataSet->Mappings(); }

  // Whether the key may be offered for sorting: internal keys never are.
  virtual bool AcceptKey(const TKxBusinessKeyDescRecord& ADesc) { return !ADesc.Flags.Contains(kfInternal); }
  // Puts a key missing from the dataset's keys definition there; false when it cannot.
  virtual bool AddKey(const String& /*AKeyName*/, bool /*ADescending*/, int& /*AIndex*/) { return false; }
  // The keys of the dataset's business class, asked of the class's dummy object in the dataset's
  // object space; nil without object space or keys.
  virtual Ref<IKxKeysStructure> GetClassKeys();
  // The dataset's keys definition; nil when it has none.
  virtual Ref<IKxKeysDefinition> GetKeysDefinition() { return fDataSet->Collection()->GetKeysDefinition(); }

 private:
  void CheckKeyLists();

  TKxCustomObjectDataSet* fDataSet;
  Ref<IKxIntegerStrings> fKeyNames;
  Ref<IKxIntegerStrings> fKeyExpressions;
};

// The sorter of a package dataset, which may add a key the package does not yet hold.
class TKxPackageKeysSorter : public TKxCustomDatasetKeysSorter {
 public:
  using TKxCustomDatasetKeysSorter::TKxCustomDatasetKeysSorter;
  String ClassName() const override { return u"TKxPackageKeysSorter"; }

 protected:
  // Any field with a class key can be sorted: a missing key is added.
  bool DoCanSortField(const String& AFieldName) override { return IndexOfSortField(AFieldName) >= 0; }
  void AfterSort() override;
  bool AddKey(const String& AKeyName, bool ADescending, int& AIndex) override;

  // What the package dataset answers: whether a key may be added, the rebuild of its indexes
  // and the notices after an addition and after a sort.
  virtual bool CanAddIndex() { return true; }
  virtual void RebuildIndexes() = 0;
  virtual void IndexAdded() {}
  virtual void NotifyAfterSort() {}
};

}  // namespace kx
