/*
 * Exercises components and collections: who owns and frees what, which names are allowed, and
 * which notices reach whom. TWatcher and TRecordingCollection override the notice methods and
 * write down what arrives, so the tests can compare kinds and order. Owned objects are freed by
 * their owner or collection; a test that takes one out of its owner has to delete it itself. Logs
 * and counters belong to the test and are declared before the objects that write to them, because
 * those objects may still write while being destroyed.
 */
#include "platform/rtl/Classes.h"

#include <gtest/gtest.h>

#include <vector>

#include "fakes/ExceptionText.h"

namespace kx {
namespace {

// A component that records the notices it receives and, when asked, its own end.
class TWatcher : public TComponent {
 public:
  struct TNotice {
    TComponent* component;
    TOperation operation;
  };
  // The log and the counter are both optional and are not owned by the watcher; either may be
  // null.
  TWatcher(TComponent* AOwner, std::vector<TNotice>* ALog = nullptr, int* AFreed = nullptr)
      : TComponent(AOwner), log(ALog), freed(AFreed) {}
  ~TWatcher() override {
    if (freed) ++*freed;
  }
  std::vector<TNotice>* log;
  int* freed;
  // Set by the test and cleared in Notification, so it does not outlive the component it points
  // at.
  TComponent* watched = nullptr;

 protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override {
    // The inherited handling runs first, so recording adds to the normal behaviour and does not
    // replace it.
    TComponent::Notification(AComponent, AOperation);
    if (log) log->push_back({AComponent, AOperation});
    if (AOperation == opRemove && AComponent == watched) watched = nullptr;
  }
};

TEST(Classes, AnOwnerFreesWhatItOwnsAndOwnedComponentsLeaveWhenFreed) {
  int freed = 0;
  auto* owner = new TWatcher(nullptr, nullptr, &freed);
  auto* first = new TWatcher(owner, nullptr, &freed);
  auto* second = new TWatcher(owner, nullptr, &freed);
  // A grandchild, freed through second. It counts towards freed but not towards the owner's
  // ComponentCount, which covers direct children only.
  new TWatcher(second, nullptr, &freed);
  EXPECT_EQ(owner->ComponentCount(), 2);
  EXPECT_EQ(owner->Components(1), second);
  EXPECT_EQ(second->ComponentIndex(), 1);
  // A component without an owner has no position, shown as -1.
  EXPECT_EQ(owner->ComponentIndex(), -1);
  EXPECT_EQ(MessageOf<EListError>([&] { owner->Components(2); }), u"List index out of bounds (2)");

  delete first;
  EXPECT_EQ(freed, 1);
  EXPECT_EQ(owner->ComponentCount(), 1);
  // Freeing the first child closes the gap, so second moves from index 1 to 0. Indexes must not be
  // kept across a removal.
  EXPECT_EQ(second->ComponentIndex(), 0);

  delete owner;
  // One was freed above; the owner, second and the grandchild make four. A child freed twice or
  // missed would change the total.
  EXPECT_EQ(freed, 4);
}

TEST(Classes, InsertingIntoAnotherOwnerMovesTheComponent) {
  TComponent a(nullptr), b(nullptr);
  auto* child = new TComponent(&a);
  // The new owner takes the child out of the old one, so it is never in two lists and is freed
  // once.
  b.InsertComponent(child);
  EXPECT_EQ(child->Owner(), &b);
  EXPECT_EQ(a.ComponentCount(), 0);
  EXPECT_EQ(b.ComponentCount(), 1);
  // Removing ends the ownership but does not free the child, hence the delete below.
  b.RemoveComponent(child);
  EXPECT_EQ(child->Owner(), nullptr);
  delete child;
}

TEST(Classes, NameRules) {
  TComponent owner(nullptr);
  auto* button = new TComponent(&owner);
  auto* label = new TComponent(&owner);
  button->SetName(u"OkButton");
  EXPECT_EQ(owner.FindComponent(u"okbutton"), button);
  // The label is still unnamed at this point, yet an empty name does not find it.
  EXPECT_EQ(owner.FindComponent(u""), nullptr);

  struct Case {
    const char16_t* name;
    const char16_t* message;
  };
  // The first two break the spelling rules, a leading digit and a space. The third is well formed
  // but clashes with OkButton, because names are compared without regard to case.
  const Case cases[] = {
      {u"1st", u"''1st'' is not a valid component name"},
      {u"Ok Button", u"''Ok Button'' is not a valid component name"},
      {u"OKBUTTON", u"A component named OKBUTTON already exists"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MessageOf<EComponentError>([&] { label->SetName(c.name); }), c.message);
    // A refused name leaves the old one in place, here the empty name.
    EXPECT_EQ(label->GetName(), u"");
  }
  // Valid: letters of any script, digits after the first, '_', and the empty name; a
  // component may change the case of its own name.
  for (const char16_t* name : {u"_x", u"Účet2", u""}) {
    label->SetName(name);
    EXPECT_EQ(label->GetName(), name);
  }
  // The component must not count as its own duplicate when only the case changes.
  button->SetName(u"OKBUTTON");
  EXPECT_EQ(button->GetName(), u"OKBUTTON");

  // A named component entering an owner where its name is taken.
  TComponent stray(nullptr);
  stray.SetName(u"okButton");
  EXPECT_EQ(MessageOf<EComponentError>([&] { owner.InsertComponent(&stray); }),
            u"A component named okButton already exists");
  // The refused insertion leaves no owner behind. That matters here, as stray is a local object
  // and an owner would try to free it.
  EXPECT_EQ(stray.Owner(), nullptr);
}

TEST(Classes, FreeNotificationTellsTheWatcherAndEndsWithEitherSide) {
  std::vector<TWatcher::TNotice> log;
  TWatcher watcher(nullptr, &log);
  auto* watched = new TComponent(nullptr);
  // The link is kept on the watched side and makes it send opRemove to the watcher when it is
  // freed, although neither owns the other.
  watched->FreeNotification(&watcher);
  watcher.watched = watched;
  EXPECT_TRUE(watched->ComponentState().Contains(csFreeNotification));
  delete watched;
  ASSERT_EQ(log.size(), 1u);
  // Only the address is compared; the component is already gone.
  EXPECT_EQ(log[0].component, watched);
  EXPECT_EQ(log[0].operation, opRemove);
  EXPECT_EQ(watcher.watched, nullptr);

  // The watcher goes first: the watched component no longer points at it.
  log.clear();
  auto* early = new TWatcher(nullptr, &log);
  TComponent survivor(nullptr);
  // survivor is destroyed at the end of the test, after early. If the link were still there, it
  // would then notify a freed object.
  survivor.FreeNotification(early);
  delete early;
  EXPECT_TRUE(log.empty());

  // Removed explicitly: no notice.
  TComponent other(nullptr);
  {
    // The inner block destroys gone before the log is checked, so a notice sent by its destructor
    // would be seen.
    TComponent gone(nullptr);
    gone.FreeNotification(&watcher);
    gone.RemoveFreeNotification(&watcher);
  }
  EXPECT_TRUE(log.empty());
}

TEST(Classes, OwnersPassInsertAndRemoveNoticesToWhatTheyOwn) {
  std::vector<TWatcher::TNotice> log;
  TComponent owner(nullptr);
  // Has to be created before the component below, otherwise it would miss that component's insert
  // notice.
  new TWatcher(&owner, &log);
  auto* added = new TComponent(&owner);
  // An ASSERT, because back() must not be called on an empty vector. Looking only at the last
  // notice leaves open what came before it.
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().component, added);
  EXPECT_EQ(log.back().operation, opInsert);
  delete added;
  EXPECT_EQ(log.back().component, added);
  EXPECT_EQ(log.back().operation, opRemove);
}

TEST(Classes, StateFlags) {
  TComponent owner(nullptr);
  auto* child = new TComponent(&owner);
  owner.Loading();
  EXPECT_TRUE(owner.ComponentState().Contains(csLoading));
  owner.Loaded();
  // Loaded has to clear the flag again and leave no other one set.
  EXPECT_EQ(owner.ComponentState(), TComponentState{});

  owner.SetDesigning(true);
  EXPECT_TRUE(child->ComponentState().Contains(csDesigning));
  // Created after the flag was set: a new component takes the designing state from its owner.
  auto* late = new TComponent(&owner);
  EXPECT_TRUE(late->ComponentState().Contains(csDesigning));
  owner.SetDesigning(false);

  owner.Destroying();
  EXPECT_TRUE(child->ComponentState().Contains(csDestroying));
  // Comparing the whole set proves more than the line above: csDesigning must have been cleared
  // from the child when the owner left design mode.
  EXPECT_EQ(child->ComponentState().Bits, (1u << csDestroying));
  // Pins the flag's ordinal, which fixes its bit in the state set.
  EXPECT_EQ(csFreeNotification, 8);
}

TEST(Classes, PublishedNameAndTag) {
  TComponent component(nullptr);
  // Property names are found without regard to case, as name and TAG show.
  SetStrProp(&component, GetPropInfo(&component, u"name"), u"Grid1");
  SetOrdProp(&component, GetPropInfo(&component, u"TAG"), 7);
  EXPECT_EQ(component.GetName(), u"Grid1");
  EXPECT_EQ(component.GetTag(), 7);
  // Writing through the property obeys the same rules as SetName, so a name starting with a digit
  // is refused.
  EXPECT_THROW(SetStrProp(&component, GetPropInfo(&component, u"Name"), u"1"), EComponentError);
  EXPECT_TRUE(component.ClassInfo()->InheritsFrom(u"TPersistent"));
}

TEST(Classes, AssignWithoutACopyRuleNamesBothClasses) {
  TComponent a(nullptr), b(nullptr);
  EXPECT_EQ(MessageOf<EConvertError>([&] { a.Assign(&b); }), u"Cannot assign a TComponent to a TComponent");
  // A null source is not ignored; it raises the same error, with nil in place of the class name.
  EXPECT_EQ(MessageOf<EConvertError>([&] { a.Assign(nullptr); }), u"Cannot assign a nil to a TComponent");
}

// An item with a value it copies, and a collection that records its notices.
class TValueItem : public TCollectionItem {
 public:
  using TCollectionItem::TCollectionItem;
  // Copies from an item of its own kind; every other source, null included, goes to the inherited
  // method, which raises the assign error.
  void Assign(const TPersistent* ASource) override {
    if (auto* source = dynamic_cast<const TValueItem*>(ASource)) {
      value = source->value;
      return;
    }
    TCollectionItem::Assign(ASource);
  }
  String DisplayName() const override { return u"Item " + value; }
  String value;
};

class TRecordingCollection : public TOwnedCollection {
 public:
  // The item class given here decides what Add and Insert create, and the casts to TValueItem in
  // the tests depend on it.
  explicit TRecordingCollection(TPersistent* AOwner) : TOwnedCollection(AOwner, ItemClassOf<TValueItem>()) {}
  ~TRecordingCollection() override = default;
  std::vector<String> notices;
  int updates = 0;

 protected:
  void Notify(TCollectionItem* AItem, TCollectionNotification AAction) override {
    // Indexed by the notification value, so the order of the texts must match the order of the
    // enumeration.
    static const char16_t* names[] = {u"added", u"extracting", u"deleting"};
    notices.push_back(String(names[AAction]) + u" " + IntToStr(AItem->ID()));
  }
  void Update(TCollectionItem*) override { ++updates; }
};

// The collection must have been made for TValueItem, since the static_cast does not check the
// type.
TValueItem* AddValue(TCollection& ACollection, StringView AValue) {
  auto* item = static_cast<TValueItem*>(ACollection.Add());
  item->value = String(AValue);
  return item;
}

TEST(Classes, CollectionsKeepTheirItemsInOrderAndFreeThem) {
  TComponent owner(nullptr);
  TRecordingCollection list(&owner);
  TValueItem* a = AddValue(list, u"a");
  TValueItem* b = AddValue(list, u"b");
  TValueItem* c = AddValue(list, u"c");
  EXPECT_EQ(a->ID(), 0);
  EXPECT_EQ(c->ID(), 2);
  EXPECT_EQ(list.FindItemID(1), b);
  EXPECT_EQ(c->Collection(), &list);
  EXPECT_EQ(c->DisplayName(), u"Item c");

  // The order becomes c, a, b. IDs stay with their items, only the indexes change.
  c->SetIndex(0);
  EXPECT_EQ(list.Items(0), c);
  EXPECT_EQ(list.Items(1), a);
  EXPECT_EQ(c->Index(), 0);
  EXPECT_EQ(MessageOf<EListError>([&] { list.Items(3); }), u"List index out of bounds (3)");

  list.notices.clear();
  list.Delete(1);
  // Index 1 now holds a, whose ID is 0. The deleting notice comes before the extracting one.
  EXPECT_EQ(list.notices, (std::vector<String>{u"deleting 0", u"extracting 0"}));
  EXPECT_EQ(list.FindItemID(0), nullptr);

  // An item freed on its own leaves the collection; a new one gets the next ID.
  delete b;
  EXPECT_EQ(list.Count(), 1);
  // IDs 0 to 2 have been given out, so the next is 3 even though two of those items are gone.
  EXPECT_EQ(AddValue(list, u"d")->ID(), 3);
  TValueItem* inserted = static_cast<TValueItem*>(list.Insert(0));
  EXPECT_EQ(list.Items(0), inserted);

  const int before = list.updates;
  // Changes up to EndUpdate are gathered into one Update call, so clearing two items raises the
  // count by 1.
  list.BeginUpdate();
  list.Clear();
  EXPECT_EQ(list.updates, before);
  list.EndUpdate();
  EXPECT_EQ(list.updates, before + 1);
  EXPECT_EQ(list.Count(), 0);
}

TEST(Classes, CollectionsAssignItemByItem) {
  TComponent owner(nullptr);
  TRecordingCollection source(&owner), target(&owner);
  AddValue(source, u"x");
  AddValue(source, u"y");
  AddValue(target, u"old");
  // Replaces the contents and does not append: the old item goes and two remain.
  target.Assign(&source);
  ASSERT_EQ(target.Count(), 2);
  EXPECT_EQ(static_cast<TValueItem*>(target.Items(1))->value, u"y");

  // Items that cannot copy themselves: the platform's assign error.
  TCollection plain(TCollection::ItemClassOf<TCollectionItem>());
  // One item is needed, for the error comes from copying an item and not from the collections
  // themselves.
  plain.Add();
  TCollection other(TCollection::ItemClassOf<TCollectionItem>());
  EXPECT_EQ(MessageOf<EConvertError>([&] { other.Assign(&plain); }),
            u"Cannot assign a TCollectionItem to a TCollectionItem");
  EXPECT_EQ(MessageOf<EConvertError>([&] { other.Assign(&owner); }), u"Cannot assign a TComponent to a TCollection");
}

TEST(Classes, ItemsMoveBetweenCollections) {
  TCollection first(TCollection::ItemClassOf<TCollectionItem>());
  TCollection second(TCollection::ItemClassOf<TCollectionItem>());
  TCollectionItem* item = first.Add();
  item->SetCollection(&second);
  EXPECT_EQ(first.Count(), 0);
  EXPECT_EQ(second.Items(0), item);
  // Leaves the collection without being freed, so the test owns the item from here on.
  item->SetCollection(nullptr);
  EXPECT_EQ(second.Count(), 0);
  EXPECT_EQ(item->Index(), -1);
  delete item;
}

}  // namespace
}  // namespace kx
