// The bases every concrete dataset sorter descends from, the crate a sort request travels in, and
// the legacy rule that decides whether a dataset field name and a sort-order name designate the
// same column. The bases keep the fields of the last sort that succeeded; the reordering itself
// belongs to the datasets' own sorters.
// Choice of this build: a field name with two dots whose tail after its first part is empty
// ("A..") matches no order name, where the literal rule would let it match every one.
#pragma once

#include <memory>
#include <vector>

#include "bo/iKRLDataSetSorter.h"
#include "core/KxInterfacedObjects.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

namespace kx {

class TDataSet;

KX_EXCEPTION_CLASS(EKRLDataSetSorterException, Exception);

inline constexpr StringView SKRLDataSetSorterNoCrate = u"Neboli odovzdané informácie potrebné na zotriedenie datasetu.";

class TKRLFldSortProps : public TKRLInterfacedObject, public IKRLFldSortProps {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKRLFldSortProps)
 public:
  TKRLFldSortProps(const String& AName, TKRLDatasetSorting ASortingType, const String& ATitle)
      : fName(AName), fSortingType(ASortingType), fTitle(ATitle) {}
  String ClassName() const override { return u"TKRLFldSortProps"; }

  String GetName() override { return fName; }
  TKRLDatasetSorting GetSortingType() override { return fSortingType; }
  String GetTitle() override { return fTitle; }

 private:
  String fName;
  TKRLDatasetSorting fSortingType;
  String fTitle;
};

class TKRLFieldsSortCrate : public TKRLInterfacedObject, public IKRLFieldsSortCrate {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKRLFieldsSortCrate)
 public:
  String ClassName() const override { return u"TKRLFieldsSortCrate"; }

  int GetCount() override { return static_cast<int>(fList.size()); }
  Ref<IKRLFldSortProps> GetItems(int AIndex) override;
  void Add(const String& AName, TKRLDatasetSorting ASortingType, const String& ATitle) override;
  int Count() { return GetCount(); }

 private:
  std::vector<Ref<IKRLFldSortProps>> fList;
};

class TKRLCustomDataSetSorter : public TKRLInterfacedObject, public IKRLSorter {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKRLSorter)
 public:
  // The fields of the last sort that succeeded: copies, so that later changes of the caller's
  // crate do not reach them.
  class TKxSortingItems {
   public:
    int GetCount() const { return static_cast<int>(fItems.size()); }
    int Count() const { return GetCount(); }
    Ref<IKRLFldSortProps> GetItems(int AIndex) const;
    void Refresh(const Ref<IKRLFieldsSortCrate>& ADataCrate);

   private:
    std::vector<Ref<IKRLFldSortProps>> fItems;
  };

  explicit TKRLCustomDataSetSorter(TDataSet* ADataSet);
  String ClassName() const override { return u"TKRLCustomDataSetSorter"; }

  // A nil crate raises EKRLDataSetSorterException; an empty one answers False and changes
  // nothing. Otherwise DoSortData decides; on success the sorting items become the crate's and
  // AfterSort follows.
  bool SortData(const Ref<IKRLFieldsSortCrate>& ADataCrate) override;
  // One field, ascending or descending, without a title.
  bool SortByField(const String& AFieldName, TKRLDatasetSorting ASortingType) override;
  bool CanSortField(const String& AFieldName) override { return DoCanSortField(AFieldName); }
  int GetSortingItemsCount() override { return fSortingItems->GetCount(); }
  Ref<IKRLFldSortProps> GetSortingItems(int AIndex) override { return fSortingItems->GetItems(AIndex); }
  void ActualizeSortingInfo() override { DoActualizeSortingInfo(); }

  TDataSet* ServicedDataSet() const { return fServicedDataSet; }

 protected:
  virtual bool DoSortData(const Ref<IKRLFieldsSortCrate>& ADataCrate) = 0;
  virtual bool DoCanSortField(const String& AFieldName) = 0;
  // Reads the dataset's present sort into a crate and hands it to RefreshSortingItems.
  virtual void DoActualizeSortingInfo() = 0;
  virtual void AfterSort() = 0;

  void RefreshSortingItems(const Ref<IKRLFieldsSortCrate>& ADataCrate) { fSortingItems->Refresh(ADataCrate); }

 private:
  std::unique_ptr<TKxSortingItems> fSortingItems;
  TDataSet* fServicedDataSet;
};

// A sorter whose dataset keeps a list of name=value lines: each name may be sorted by, and its
// value is the name the dataset sorts on for it.
class TKRLCustomFieldListDataSetSorter : public TKRLCustomDataSetSorter {
 public:
  using TKRLCustomDataSetSorter::TKRLCustomDataSetSorter;
  String ClassName() const override { return u"TKRLCustomFieldListDataSetSorter"; }

  // The value of the line named AName; AName itself when there is none.
  String GetSortFieldName(const String& AName);
  // Every crate item's sort field name followed by ";" (empty for an empty crate).
  String GetSortFieldNames(const Ref<IKRLFieldsSortCrate>& ADataCrate);

 protected:
  // True when the field list has a line named AFieldName.
  bool DoCanSortField(const String& AFieldName) override;
  void AfterSort() override {}
  // The dataset's list (it stays the dataset's); nil stands for an empty list.
  virtual TStrings* GetFieldList() = 0;
};

class CKRLSorterLegacy {
 public:
  CKRLSorterLegacy() = delete;

  // Whether the dataset field name AText1 and the sort-order or key name AText2 designate the
  // same column.
  static bool CompareField(const String& AText1, const String& AText2);
};

}  // namespace kx
