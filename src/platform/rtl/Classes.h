// The platform's component model, small and general, for the data sets and the window kernel to
// extend: persistent objects that copy themselves, components in an owner tree (the owner frees
// what it owns), free notification between components, component state flags, Loaded, the Name
// rules with the platform's messages, the parent a component may have, and collections of items.
//
// What the Linux build answers: a component's own overrides of Notification no longer run once
// its C++ destructor has begun, so the notices a dying component sends and receives reach only
// TComponent's handling of itself (other components receive theirs in full). Likewise an item
// freed directly is extracted while its destructor runs; a collection takes its items out before
// freeing them. An exception thrown by a notification during destruction is dropped: destructors
// never throw. A component inserted into a second owner leaves the first one. Names are
// identifiers of letters (any script), digits and '_', not starting with a digit.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Objects.h"
#include "platform/rtl/TypInfo.h"

namespace kx {

inline constexpr StringView SAssignError = u"Cannot assign a %s to a %s";
inline constexpr StringView SDuplicateName = u"A component named %s already exists";
inline constexpr StringView SInvalidName = u"''%s'' is not a valid component name";

KX_EXCEPTION_CLASS(EComponentError, Exception);

enum TOperation { opInsert, opRemove };
// How a component's text lies in its width: the data sets' fields and the controls share it.
enum TAlignment { taLeftJustify, taRightJustify, taCenter };

class TComponent;
using TComponentName = String;
// A component class as a value: its published table (the nearest class that publishes one).
using TComponentClass = TClass;
using TGetChildProc = std::function<void(TComponent* AChild)>;
template <>
PTypeInfo TypeInfoOf<TOperation>();
template <>
PTypeInfo TypeInfoOf<TAlignment>();

// The component state flags at the platform's bit positions.
enum TComponentStateFlag {
  csLoading,
  csReading,
  csWriting,
  csDestroying,
  csDesigning,
  csAncestor,
  csUpdating,
  csFixups,
  csFreeNotification,
  csInline,
  csDesignInstance
};

struct TComponentState {
  std::uint32_t Bits = 0;
  bool Contains(TComponentStateFlag AFlag) const { return (Bits >> AFlag) & 1u; }
  void Include(TComponentStateFlag AFlag) { Bits |= 1u << AFlag; }
  void Exclude(TComponentStateFlag AFlag) { Bits &= ~(1u << AFlag); }
  friend bool operator==(TComponentState, TComponentState) = default;
};

// True for an identifier: a letter or '_' first, then letters, digits and '_'.
bool IsValidIdent(StringView AIdent);

class TPersistent : public TObject {
  KX_PUBLISHED(TPersistent)
 public:
  // Copies ASource into this object; a pair of classes that cannot copy raises EConvertError
  // "Cannot assign a <source class or nil> to a <this class>".
  virtual void Assign(const TPersistent* ASource);

 protected:
  virtual void AssignTo(TPersistent* ADest) const;
  virtual TPersistent* GetOwner() const { return nullptr; }

 private:
  friend class TCollection;
  [[noreturn]] void AssignError(const TPersistent* ASource) const;
};

class TComponent : public TPersistent {
  KX_PUBLISHED(TComponent)
 public:
  // The owner, when given, takes the component into its list and frees it with itself.
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;

  TComponent* Owner() const { return fOwner; }
  int ComponentCount() const { return static_cast<int>(fComponents.size()); }
  // The owned component at AIndex (0-based); EListError out of range.
  TComponent* Components(int AIndex) const;
  // The index in the owner's list, -1 without an owner.
  int ComponentIndex() const;
  // The owned component of that name (without regard to case); nil for an empty name.
  TComponent* FindComponent(StringView AName) const;

  void InsertComponent(TComponent* AComponent);
  void RemoveComponent(TComponent* AComponent);
  // Frees every owned component, the last first.
  void DestroyComponents();

  // AComponent is told (Notification with opRemove) when this component is freed, and the
  // other way round; RemoveFreeNotification ends both.
  void FreeNotification(TComponent* AComponent);
  void RemoveFreeNotification(TComponent* AComponent);

  TComponentState ComponentState() const { return fComponentState; }
  // Loading marks the component as being read; Loaded ends it once the reading is complete.
  void Loading();
  virtual void Loaded();
  // Marks this component and all it owns as being destroyed.
  void Destroying();
  void SetDesigning(bool AValue, bool ASetChildren = true);
  void Updating() { fComponentState.Include(csUpdating); }
  void Updated() { fComponentState.Exclude(csUpdating); }

  String GetName() const { return fName; }
  // An invalid identifier or a name another component of the same owner has (without regard to
  // case) raises EComponentError.
  virtual void SetName(const String& ANewName);
  std::int64_t GetTag() const { return fTag; }
  void SetTag(std::int64_t AValue) { fTag = AValue; }

  // The component that holds this one besides its owner (a control's parent); nil for none.
  virtual bool HasParent() const { return false; }
  virtual TComponent* GetParentComponent() const { return nullptr; }
  // Form streaming of components that hold others besides their owned ones: each such child is
  // handed to AProc in its order; the reader gives a child its parent and its place back.
  // Nothing here: a plain component holds no children of that kind.
  virtual void GetChildren(const TGetChildProc& AProc, TComponent* ARoot) const {
    (void)AProc;
    (void)ARoot;
  }
  virtual void SetChildOrder(TComponent* AChild, int AOrder) {
    (void)AChild;
    (void)AOrder;
  }
  virtual void SetParentComponent(TComponent* AValue) { (void)AValue; }

 protected:
  // Told of components inserted into or removed from the owner tree and of freed components
  // this one watches; passes the notice on to every owned component. Overrides call it.
  virtual void Notification(TComponent* AComponent, TOperation AOperation);
  virtual void ValidateRename(TComponent* AComponent, StringView ACurName, StringView ANewName);
  TPersistent* GetOwner() const override { return fOwner; }

 private:
  void Insert(TComponent* AComponent);
  void Remove(TComponent* AComponent);
  void RemoveNotification(TComponent* AComponent);
  void RemoveFreeNotifications() noexcept;

  TComponent* fOwner = nullptr;
  String fName;
  std::int64_t fTag = 0;
  TComponentState fComponentState;
  std::vector<TComponent*> fComponents;
  std::vector<TComponent*> fFreeNotifies;
};

class TCollection;

class TCollectionItem : public TPersistent {
  KX_PUBLISHED(TCollectionItem)
 public:
  explicit TCollectionItem(TCollection* ACollection);
  ~TCollectionItem() override;

  TCollection* Collection() const { return fCollection; }
  // Moves the item into another collection (nil: out of any).
  void SetCollection(TCollection* AValue);
  int ID() const { return fID; }
  int Index() const;
  // Virtual: an item class may move related items along.
  virtual void SetIndex(int AValue);
  // The text an editor lists; the class name unless a class says better.
  virtual String DisplayName() const { return ClassName(); }

 protected:
  // Tells the collection that this item (or, with AAllItems, every item) changed.
  void Changed(bool AAllItems);
  TPersistent* GetOwner() const override;

 private:
  friend class TCollection;
  TCollection* fCollection = nullptr;
  int fID = 0;
};

class TCollection : public TPersistent {
  KX_PUBLISHED(TCollection)
 public:
  // The collection's own notices (the generic collections have theirs).
  enum TCollectionNotification { cnAdded, cnExtracting, cnDeleting };

  // The item class: makes a new item in the collection given.
  using TItemClass = std::function<TCollectionItem*(TCollection*)>;
  template <class TItem>
  static TItemClass ItemClassOf() {
    return [](TCollection* ACollection) -> TCollectionItem* { return new TItem(ACollection); };
  }

  explicit TCollection(TItemClass AItemClass);
  ~TCollection() override;

  TCollectionItem* Add();
  TCollectionItem* Insert(int AIndex);
  void Delete(int AIndex);
  void Clear();
  int Count() const { return static_cast<int>(fItems.size()); }
  // EListError "List index out of bounds (%d)" out of range.
  TCollectionItem* Items(int AIndex) const;
  TCollectionItem* FindItemID(int AID) const;

  void BeginUpdate() { ++fUpdateCount; }
  void EndUpdate();
  int UpdateCount() const { return fUpdateCount; }

  // Another collection's items are copied one by one into new items of this collection.
  void Assign(const TPersistent* ASource) override;

 protected:
  // AItem changed (nil: the whole collection); called only outside BeginUpdate/EndUpdate.
  virtual void Update(TCollectionItem*) {}
  virtual void Notify(TCollectionItem*, TCollectionNotification) {}
  void Changed();

 private:
  friend class TCollectionItem;
  void InsertItem(TCollectionItem* AItem);
  void RemoveItem(TCollectionItem* AItem);
  void FreeItem(TCollectionItem* AItem);

  TItemClass fItemClass;
  std::vector<TCollectionItem*> fItems;
  int fNextID = 0;
  int fUpdateCount = 0;
};

// A collection that names the object it belongs to.
class TOwnedCollection : public TCollection {
  KX_PUBLISHED(TOwnedCollection)
 public:
  TOwnedCollection(TPersistent* AOwner, TItemClass AItemClass) : TCollection(std::move(AItemClass)), fOwner(AOwner) {}

 protected:
  TPersistent* GetOwner() const override { return fOwner; }

 private:
  TPersistent* fOwner;
};

}  // namespace kx
