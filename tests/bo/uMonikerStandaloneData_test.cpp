/*
 * Checks a collection item that wraps a business moniker, and the keys definitions built for a
 * business class. The first fixture starts the core, puts items over fake monikers into a
 * recording collection and reads their keys back in collection order; the collection's order
 * decides whether a key is the object's ID or one of the moniker's key values. The second fixture
 * registers two keys on a fake class and uses the fake space's call log to see which keys the
 * factory asks for.
 */
#include "bo/uMonikerStandaloneData.h"

#include <gtest/gtest.h>

#include <vector>

#include "TestDataItems.h"
#include "bo/iBusinessServices.h"
#include "bo/uKeysDefinition.h"
#include "bo/uKxStructures.h"
#include "core/KxCoreStartup.h"
#include "fakes/ExceptionText.h"
#include "fakes/FakeBusinessLayer.h"

namespace kx {
namespace {

using fakes::TFakeBusinessObjectSpace;
using fakes::TFakeMoniker;

const TGUID kPartnerClass = TGUID::FromLiteral("{5D2C7A19-3E84-4B6F-9C01-A7E5B3D2F468}");

class MonikerStandaloneData : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeKxCore();
    collection_ = MakeRef<TRecordingCollection>();
  }
  void TearDown() override {
    // The collection is emptied and released while the core is still initialized.
    collection_->Clear();
    collection_ = nullptr;
    FinalizeKxCore();
  }

  // AKeys is positional: element 0 is the value for order 1, element 1 the value for order 2.
  static Ref<TFakeMoniker> Moniker(StringView AOID, std::vector<String> AKeys = {}) {
    Ref<TFakeMoniker> moniker = MakeRef<TFakeMoniker>(kPartnerClass, String(AOID));
    moniker->keyValues = std::move(AKeys);
    return moniker;
  }
  // The fixture never deletes the item itself: it hands it to the collection, which TearDown
  // clears. The returned pointer is only for calling the item while it is in there.
  TKxMonikerStandaloneData* Add(const Ref<TFakeMoniker>& AMoniker) {
    auto* item = new TKxMonikerStandaloneData(Ref<IKxBusinessMoniker>(AMoniker.get()));
    collection_->AddItem(item);
    return item;
  }
  std::vector<String> Keys() {
    std::vector<String> keys;
    for (int i = 0; i < collection_->GetCount(); ++i) keys.push_back(collection_->GetItem(i)->Key());
    return keys;
  }

  Ref<TRecordingCollection> collection_;
};

TEST_F(MonikerStandaloneData, TheKeyIsTheOIDOrTheValueOfTheOrderingKey) {
  // An item outside a collection has no order to take its key from, so Key() is empty although the
  // moniker has an ID and two values.
  TKxMonikerStandaloneData loose(Ref<IKxBusinessMoniker>(Moniker(u"0000000002", {u"Beta", u"20"}).get()));
  EXPECT_EQ(loose.Key(), u"");
  EXPECT_EQ(loose.ID(), u"0000000002");
  EXPECT_TRUE(loose.HasMoniker());

  Add(Moniker(u"0000000002", {u"Beta", u"20"}));
  Add(Moniker(u"0000000001", {u"Alpha", u"30"}));
  EXPECT_EQ(Keys(), (std::vector<String>{u"0000000002", u"0000000001"}));
  // Order 2 picks the second value of each moniker, "20" and "30". The rows stay as they were
  // added because sorting is still off. GetAdditionalKey counts from 0 and ignores the order, so
  // index 0 still gives "Alpha".
  collection_->SetOrder(2);
  EXPECT_EQ(Keys(), (std::vector<String>{u"20", u"30"}));
  EXPECT_EQ(collection_->GetItem(1)->GetAdditionalKey(0), u"Alpha");

  // Sorted by the first key.
  collection_->SetOrder(1);
  collection_->SetSorted(true);
  EXPECT_EQ(Keys(), (std::vector<String>{u"Alpha", u"Beta"}));
}

TEST_F(MonikerStandaloneData, RebindingTellsTheCollectionOnlyOfAnotherMoniker) {
  Ref<TFakeMoniker> first = Moniker(u"0000000001", {u"B"});
  Ref<TFakeMoniker> second = Moniker(u"0000000002", {u"C"});
  Add(Moniker(u"0000000003", {u"A"}));
  TKxMonikerStandaloneData* item = Add(first);
  Add(Moniker(u"0000000004", {u"D"}));
  collection_->SetOrder(1);
  collection_->SetSorted(true);
  // Taken while the item already holds the moniker, so a drop by exactly one later shows that
  // rebinding released the item's reference.
  const std::int32_t held = first->RefCount();

  collection_->fEvents.clear();
  // Binding the moniker the item already has must raise no event.
  item->SetMoniker(Ref<IKxBusinessMoniker>(first.get()));
  EXPECT_TRUE(collection_->fEvents.empty());

  item->SetMoniker(Ref<IKxBusinessMoniker>(second.get()));
  EXPECT_EQ(collection_->fEvents, (std::vector<TKxDataItemEventType>{deChangeKey, deChangeGroupKey}));
  EXPECT_EQ(first->RefCount(), held - 1);
  EXPECT_EQ(item->Moniker().get(), static_cast<IKxBusinessMoniker*>(second.get()));
  // The changed key moved the item in the sorted collection.
  second->keyValues = {u"E"};
  // Changing the fake's values tells the collection nothing, and binding the same moniker again
  // would be ignored. Going to the first moniker and back forces a key change: the item sorts as
  // "B" between "A" and "D", then as "E" after "D".
  item->SetMoniker(Ref<IKxBusinessMoniker>(first.get()));
  item->SetMoniker(Ref<IKxBusinessMoniker>(second.get()));
  EXPECT_EQ(Keys(), (std::vector<String>{u"A", u"D", u"E"}));
}

TEST_F(MonikerStandaloneData, KeysOfAMonikerWithoutKeyService) {
  Ref<TFakeMoniker> moniker = Moniker(u"0000000001", {u"A"});
  // The moniker now refuses the key service. A lookup by expression treats that as no key and
  // returns an empty string, while lookups by index and by name throw the cast error.
  moniker->Hide(IKxMonikerKeyService::IID);
  TKxMonikerStandaloneData* item = Add(moniker);
  EXPECT_EQ(item->GetAdditionalKeyByExpression(u"NAME"), u"");
  EXPECT_THROW(item->GetAdditionalKey(0), EIntfCastError);
  EXPECT_THROW(item->GetAdditionalKeyByName(u"Name"), EIntfCastError);
  EXPECT_EQ(item->GroupKey(), u"");  // the collection is not grouped
}

TEST_F(MonikerStandaloneData, KeysAreLookedUpThroughTheKeyServicesDefinition) {
  Ref<TFakeMoniker> moniker = Moniker(u"0000000001", {u"Beta", u"20"});
  TKxMonikerStandaloneData* item = Add(moniker);
  // No definition set: no key answers to a name or an expression.
  EXPECT_EQ(item->GetAdditionalKeyByName(u"Name"), u"");
  EXPECT_EQ(item->GetAdditionalKeyByExpression(u"NAME"), u"");

  Ref<TKxKeysDefinition> definition = MakeRef<TKxKeysDefinition>();
  // Descriptions match the key values by position: Name is the first and finds "Beta", Code the
  // second and finds "20".
  for (auto [name, expression] : {std::pair{u"Name", u"PARTNER.NAME"}, std::pair{u"Code", u"PARTNER.CODE"}}) {
    TKxBusinessKeyDescRecord key;
    key.fName = name;
    key.fExpression = expression;
    definition->KeyDescriptions()->Add(key);
  }
  moniker->SetKeysDefinition(definition.get());
  struct Case {
    const char16_t* text;
    String byName, byExpression;
  };
  // Both lookups ignore case; a name is not an expression.
  for (const Case& c : {Case{u"name", u"Beta", u""}, Case{u"CODE", u"20", u""}, Case{u"partner.code", u"", u"20"},
                        Case{u"Partner.Name", u"", u"Beta"}, Case{u"Other", u"", u""}}) {
    EXPECT_EQ(item->GetAdditionalKeyByName(c.text), c.byName) << StringToUtf8(c.text);
    EXPECT_EQ(item->GetAdditionalKeyByExpression(c.text), c.byExpression) << StringToUtf8(c.text);
  }
  // The collection's item keeps the moniker until TearDown, but the local reference to the
  // definition ends here, so the two are parted first.
  moniker->SetKeysDefinition(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Keys definitions of a business class

class KeysDefinitionOfClass : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeKxCore();
    space_ = MakeRef<TFakeBusinessObjectSpace>();
    Ref<TKxNewStructure> structure = MakeRef<TKxNewStructure>();
    // The cast names one interface base of the structure, from which As can query the others.
    Ref<IKxStructureDefinition> definition = As<IKxStructureDefinition>(static_cast<IKxFieldsStructure*>(structure.get()));
    for (const char16_t* name : {u"A", u"B"}) {
      TKxBusinessKeyDescRecord key;
      key.SetName(name);
      key.DataType = ktInteger;
      definition->RegisterKey(&key);
    }
    space_->Dummy(kPartnerClass)->keysStructure = As<IKxKeysStructure>(static_cast<IKxFieldsStructure*>(structure.get()));
    // Drops whatever the setup logged, since a test compares the whole list of calls.
    space_->log->Clear();
  }
  void TearDown() override {
    space_ = nullptr;
    FinalizeKxCore();
  }

  Ref<TFakeBusinessObjectSpace> space_;
};

TEST_F(KeysDefinitionOfClass, TheClassIsAskedForTheNamedKeysOnly) {
  // The empty entry between the two semicolons is skipped, so the class is asked for "A,B" and two
  // descriptions come back in that order.
  Ref<IKxKeysDefinition> keys =
      CfxKeysDefinitionFactory::New(kPartnerClass, u"A;;B", Ref<IKxObjectSpace>(space_.get()));
  EXPECT_EQ(space_->Calls(),
            (std::vector<String>{u"GetDummyObject " + kPartnerClass.ToString(), u"GetKeysStructure A,B"}));
  ASSERT_EQ(keys->GetKeyDescriptions()->Count(), 2);
  EXPECT_EQ(keys->GetKeyDescriptions()->GetItem(1).fName, u"B");
  EXPECT_EQ(keys->GetKeyDescriptions()->GetItem(1).DataType, ktInteger);

  space_->log->Clear();
  // A null list of names is accepted and asks the class with no names at all, so nothing follows
  // the space in the logged call.
  CfxKeysDefinitionFactory::New(kPartnerClass, static_cast<TStrings*>(nullptr), Ref<IKxObjectSpace>(space_.get()));
  EXPECT_EQ(space_->Calls().back(), u"GetKeysStructure ");
}

TEST_F(KeysDefinitionOfClass, AFailingClassLeavesTheDescriptionsAsTheyWere) {
  Ref<IKxKeysDefinition> keys = CfxKeysDefinitionFactory::New();
  TKxBusinessKeyDescRecord kept;
  kept.SetName(u"Kept");
  keys->GetKeyDescriptions()->Add(kept);
  // Without the key service SetKeys throws before it touches the descriptions, so "Kept" must
  // still be the only one.
  space_->Dummy(kPartnerClass)->Hide(IKxBusinessKeyService::IID);
  TStringList names;
  names.Add(u"A");
  EXPECT_THROW(CfxKeysDefinitionFunc::SetKeys(keys, kPartnerClass, &names, Ref<IKxObjectSpace>(space_.get())),
               EIntfCastError);
  ASSERT_EQ(keys->GetKeyDescriptions()->Count(), 1);
  EXPECT_EQ(keys->GetKeyDescriptions()->GetItem(0).fName, u"Kept");
}

}  // namespace
}  // namespace kx
