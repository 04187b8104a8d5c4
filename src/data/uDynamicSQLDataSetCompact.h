// The compact package dataset that shows the result of a dynamic SQL. Its sorter turns a grid's
// sort request either into a sort of the package by a business key, when the dynamic SQL sorts
// by the object key, or into the dynamic SQL's ordering choices, which its next query applies.
// Choices of this build: the sorter reaches the keys definition of the package, as the package
// sorter does; a dataset whose factory gives no dynamic SQL cannot be sorted (every sorter call
// that needs the dynamic SQL is an assertion failure); after a sort by the object key the
// dataset's OnAfterSort gets the sorter as its Sender.
#pragma once

#include "data/iDynamicSQL.h"
#include "data/uDynamicSQLDataSetFactory.h"
#include "data/uKxPackageDataSet.h"

namespace kx {

inline constexpr StringView SDynamicSQLDataSetCompactUnit = u"data/uDynamicSQLDataSetCompact";

class TKxDynSQLCompactDataSet : public TKxCompactDataSet {
 public:
  // Sorts either the package by a business key or the dynamic SQL through its order links.
  class TKxSorter : public TKxCustomDatasetKeysSorter {
   public:
    explicit TKxSorter(TKxDynSQLCompactDataSet* ADataSet);
    String ClassName() const override { return u"TKxDynSQLCompactDataSet.TKxSorter"; }

    // The first order link, in the dynamic SQL's order, whose identifier matches the field; nil
    // when none does.
    Ref<IKxOrderLink> FindOrderLink(const String& AFieldName);
    // The field's Mappings value equals the order identifier without regard to case; without
    // such a line the legacy comparison of field and order names decides.
    bool MatchesOrder(const String& AFieldName, const String& AOrderID);
    // The dynamic SQL can sort by the object key and the field has a business key.
    bool IsObjectKeySort(const String& AFieldName);
    // Every order link unused: kind okNone, position -1.
    void ResetOrders();
    // The package's sort while the dynamic SQL sorts by the object key, else the used order
    // links in the dynamic SQL's order.
    Ref<IKRLFieldsSortCrate> GetCurrentSortCrate() override;

   protected:
    bool DoSortData(const Ref<IKRLFieldsSortCrate>& ADataCrate) override;
    bool DoCanSortField(const String& AFieldName) override;
    void AfterSort() override;
    // Search keys whose name is a field of the dynamic SQL's main dataset.
    bool AcceptKey(const TKxBusinessKeyDescRecord& ADesc) override;
    Ref<IKxKeysDefinition> GetKeysDefinition() override { return fDynSQLDataSet->KeysDefinition(); }

   private:
    Ref<IKxDynamicSQL> DynSQL() const;

    TKxDynSQLCompactDataSet* fDynSQLDataSet;
  };

  TKxDynSQLCompactDataSet(TComponent* AOwner, TKxDynamicSQLDataSetFactory* ADatasetFactory);
  String ClassName() const override { return u"TKxDynSQLCompactDataSet"; }

  // The factory that made the dataset; not owned.
  TKxDynamicSQLDataSetFactory* DatasetFactory() const { return fDatasetFactory; }
  // The factory's dynamic SQL; nil without factory or dynamic SQL.
  Ref<IKxDynamicSQL> DynSQL() const;

 protected:
  Ref<IKRLSorter> CreateSorter() override;

 private:
  TKxDynamicSQLDataSetFactory* fDatasetFactory;
};

}  // namespace kx
