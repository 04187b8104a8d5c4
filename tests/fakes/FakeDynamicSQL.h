// The running dynamic-SQL engine for the tests of the datasets and the final-SQL expansion: a
// dynamic SQL with named datasets, one action per dataset and order links, and a condition
// link whose answers the test sets. Calls that change state are recorded in order.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "data/iDynamicSQL.h"
#include "fakes/FakeBusinessLayer.h"

namespace kx::fakes {

// Plays a running dynamic SQL that a test fills through AddDataSet and AddOrder or by setting
// public fields, while the code under test reaches it through the interfaces. Datasets, bound
// dataset pointers and actions sit in parallel vectors joined by position, so the index
// IndexOfDataSet returns is the one GetSQLAction takes. Setters called through the interfaces
// write a line with Record and then store the value. Order links and actions are handed the
// dynamic SQL's `log` when they are added, so it has to be set before the first AddDataSet or
// AddOrder.
class TFakeOrderLink : public TFakeBusinessBase, public IKxOrderLink {
  KX_IMPLEMENTS(TFakeBusinessBase, IKxOrderLink)

 public:
  explicit TFakeOrderLink(String AID) : id(std::move(AID)) {}
  String ClassName() const override { return u"TFakeOrderLink"; }
  TKxOrderKind GetUsedKind() override { return usedKind; }
  void SetUsedKind(TKxOrderKind AValue) override {
    // The kind is written as a number, not by its enumerator's name, and the line appears even
    // when the kind stays the same.
    Record(u"SetUsedKind " + id + u" " + IntText(AValue));
    usedKind = AValue;
  }
  String GetID() override { return id; }
  void SetOrder(std::int32_t AValue) override {
    // For the link "A" and the value 2 the line reads "SetOrder A 2".
    Record(u"SetOrder " + id + u" " + IntText(AValue));
    order = AValue;
  }
  String GetTemporarySortFieldName() override { return temporarySortFieldName; }
  void SetTemporarySortFieldName(const String& AValue) override {
    Record(u"SetTemporarySortFieldName " + id + u" " + AValue);
    temporarySortFieldName = AValue;
  }

  String id;
  // While this is okNone, FillSortCrate leaves the link out.
  TKxOrderKind usedKind = okNone;
  std::int32_t order = -1;
  String temporarySortFieldName;
};

class TFakeDynamicSQLDataSet : public TFakeBusinessBase, public IKxDynamicSQLDataSet {
  KX_IMPLEMENTS(TFakeBusinessBase, IKxDynamicSQLDataSet)

 public:
  explicit TFakeDynamicSQLDataSet(String AName) : name(std::move(AName)) {}
  String ClassName() const override { return u"TFakeDynamicSQLDataSet"; }
  String GetName() override { return name; }
  // Null until a test assigns `description`; the record must stay alive as long as callers may use
  // the pointer.
  TKxDynamicSQLDatasetDesc* GetDataPointer() override { return description; }

  String name;
  TKxDynamicSQLDatasetDesc* description = nullptr;  // not owned
};

class TFakeDynamicSQL : public TFakeBusinessBase, public IKxDynamicSQL {
  KX_IMPLEMENTS(TFakeBusinessBase, IKxDynamicSQL)

 public:
  String ClassName() const override { return u"TFakeDynamicSQL"; }
  // A dataset of the dynamic SQL, with its action (the dataset's position is its index).
  Ref<TFakeDynamicSQLDataSet> AddDataSet(const String& AName, TKxCustomDataSet* ADataSet = nullptr) {
    // The three vectors must grow together: the second dataset added has index 1 in each, and a
    // push to just one of them would pair datasets with the wrong actions.
    datasets.push_back(MakeRef<TFakeDynamicSQLDataSet>(AName));
    // Without a dataset the entry is null but still takes its position, so later indexes stay in
    // step.
    bound.push_back(ADataSet);
    actions.push_back(MakeRef<TFakePersistAction>());
    actions.back()->log = log;
    return datasets.back();
  }
  // The returned link is the one kept in `orders`, so a test can set its fields directly, which
  // leaves no line in the log.
  Ref<TFakeOrderLink> AddOrder(const String& AID) {
    orders.push_back(MakeRef<TFakeOrderLink>(AID));
    orders.back()->log = log;
    return orders.back();
  }

  // Compares pointers, not names; the first match wins and -1 means the dataset was never bound.
  std::int32_t IndexOfDataSet(TKxCustomDataSet* ADataSet) override {
    for (std::size_t i = 0; i < bound.size(); ++i)
      if (bound[i] == ADataSet) return static_cast<std::int32_t>(i);
    return -1;
  }
  Ref<IKxPersistAction> GetSQLAction(std::int32_t AIndex) override {
    // Recorded before the bounds check, so a bad index still leaves its line. An index of -1 turns
    // into a huge unsigned value, and `at` throws std::out_of_range.
    Record(u"GetSQLAction " + IntText(AIndex));
    return actions.at(static_cast<std::size_t>(AIndex));
  }
  bool GetSortedByObjectKey() override { return sortedByObjectKey; }
  void SetSortedbyObjectKey(bool AValue) override {
    Record(u"SetSortedbyObjectKey " + BoolText(AValue));
    sortedByObjectKey = AValue;
  }
  void SetSortObjectKeyName(const String& AValue) override {
    Record(u"SetSortObjectKeyName " + AValue);
    sortObjectKeyName = AValue;
  }
  // Ignores case and returns the first match, or an empty reference when no dataset has the name.
  Ref<IKxDynamicSQLDataSet> DataSetByName(const String& AName) override {
    for (auto& dataset : datasets)
      if (SameText(dataset->name, AName)) return dataset;
    return nullptr;
  }
  bool SupportsObjectKeySorting() override { return supportsObjectKeySorting; }
  bool GetPreferSortedByObjectKey() override { return preferSortedByObjectKey; }
  std::int32_t GetOrderCount() override { return static_cast<std::int32_t>(orders.size()); }
  Ref<IKxOrderLink> GetOrders(std::int32_t AIndex) override { return orders.at(static_cast<std::size_t>(AIndex)); }
  // Goes by the order in which links were added, not by their `order` values, and adds to the
  // crate without clearing it. With A ascending, B okNone and C descending, the crate receives A
  // and then C.
  void FillSortCrate(const Ref<IKRLFieldsSortCrate>& ACrate) override {
    for (auto& order : orders)
      if (order->usedKind != okNone)
        ACrate->Add(order->id, order->usedKind == okAscending ? dssAscending : dssDescending, String());
  }

  std::vector<Ref<TFakeDynamicSQLDataSet>> datasets;
  // Not owned, and used here only for comparison, never dereferenced.
  std::vector<TKxCustomDataSet*> bound;
  std::vector<Ref<TFakePersistAction>> actions;
  std::vector<Ref<TFakeOrderLink>> orders;
  bool sortedByObjectKey = false;
  bool supportsObjectKeySorting = false;
  bool preferSortedByObjectKey = false;
  String sortObjectKeyName;
};

// A condition link: the answers are plain fields; the value sets belong to the link.
class TFakeConditionLink : public TFakeBusinessBase, public IKxConditionLink {
  KX_IMPLEMENTS(TFakeBusinessBase, IKxConditionLink)

 public:
  String ClassName() const override { return u"TFakeConditionLink"; }
  // The link keeps ownership, so the caller must not delete the set, and the pointer is good only
  // until the link goes or the test replaces `values`.
  TKxParameters* GetValuesParams() override { return values.get(); }
  TKxDynamicConditionDataType GetDataType() override { return dataType; }
  std::int32_t GetSpecialSubtype() override { return specialSubtype; }
  TKxParameters* GetValueBag() override { return valueBag.get(); }
  bool GetConvertWildChars() override { return convertWildChars; }
  bool SupportFulltext() override { return supportFulltext; }
  char16_t GetFulltextEscapeChar() override { return fulltextEscapeChar; }
  char16_t GetFulltextPhraseChar() override { return fulltextPhraseChar; }
  bool GetDoUpper() override { return doUpper; }
  TKxDynSQLConditionKind GetUsedKind() override { return usedKind; }
  TDateTime GetDateToValueHighIncreased() override { return dateToValueHighIncreased; }
  bool IsNeedNationalConstPrefix() override { return needNationalConstPrefix; }

  // Both sets exist from construction on, so a test can fill them at once and the getters return
  // null only if a test resets them.
  std::unique_ptr<TKxParameters> values = std::make_unique<TKxParameters>();
  std::unique_ptr<TKxParameters> valueBag = std::make_unique<TKxParameters>();
  TKxDynamicConditionDataType dataType = ctString;
  std::int32_t specialSubtype = 0;
  bool convertWildChars = false;
  bool supportFulltext = false;
  char16_t fulltextEscapeChar = u'\\';
  char16_t fulltextPhraseChar = u'"';
  bool doUpper = false;
  TKxDynSQLConditionKind usedKind = ckSingle;
  // Returned just as set; it is not worked out from `values`, so a test that needs it must supply
  // it.
  TDateTime dateToValueHighIncreased = 0;
  bool needNationalConstPrefix = false;
};

}  // namespace kx::fakes
