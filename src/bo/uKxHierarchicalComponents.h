// Two small component bases that dialogs and designers build on: a component that forms a tree of
// its own beside the owner tree (a parent node and ordered children, streamed as parent/child
// pairs, answering what a tree editor asks), and a holder that keeps a reference to a component
// freed elsewhere and remembers the name and class of what it held.
//
// Choices of this build: a node class is a value (TKxHierarchicalComponentClass) made by
// KX_HIERARCHICAL_CLASS, so that a deep copy makes children of the source children's classes; a
// holder's class is the published table of the held component's class (the nearest class that
// publishes one); the free-notice handler is a plain function object, as nothing compares it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/uKxError.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Lists.h"

namespace kx {

inline constexpr std::int32_t KxErrHierarchicalIndex = 1753;
inline constexpr StringView SKxHierarchicalIndex = u"Chybný index pre určenie položky";
inline constexpr std::int32_t KxErrHierarchicalInsertAgain = 1754;
inline constexpr StringView SKxHierarchicalInsertAgain = u"Položku nie je možné opakovane vložiť";
inline constexpr std::int32_t KxErrHierarchicalNotFound = 1755;
inline constexpr StringView SKxHierarchicalNotFound = u"Položka nebola nájdená";

class TKxHierarchicalComponent;

// A node class as a value: its name and how a node of it is made (nil for an abstract class).
struct TKxHierarchicalComponentClassInfo {
  String ClassName;
  std::function<TKxHierarchicalComponent*(TComponent* AOwner)> Create;
  // The class function: whether a node of the class may have AParent as parent (nil: always).
  std::function<bool(TKxHierarchicalComponent* AParent)> CanAcceptParent;
};
using TKxHierarchicalComponentClass = const TKxHierarchicalComponentClassInfo*;
using TKxHierarchicalComponentClassArray = std::vector<TKxHierarchicalComponentClass>;

// Declares a node class's class value inside the class.
#define KX_HIERARCHICAL_CLASS(Class)                                                                 \
 public:                                                                                             \
  static ::kx::TKxHierarchicalComponentClass StaticHierarchicalClass() {                             \
    static const ::kx::TKxHierarchicalComponentClassInfo info{                                       \
        u"" #Class, [](::kx::TComponent* AOwner) -> ::kx::TKxHierarchicalComponent* { return new Class(AOwner); }, \
        [](::kx::TKxHierarchicalComponent* AParent) { return Class::ClassCanAcceptParent(AParent); }};          \
    return &info;                                                                                    \
  }                                                                                                  \
  ::kx::TKxHierarchicalComponentClass ClassType() const override { return StaticHierarchicalClass(); } \
                                                                                                     \
 private:

class TKxHierarchicalComponent : public TComponent {
  KX_PUBLISHED(TKxHierarchicalComponent)
 public:
  explicit TKxHierarchicalComponent(TComponent* AOwner) : TComponent(AOwner) {}
  // Leaves its parent, then frees its children, the last first.
  ~TKxHierarchicalComponent() override;

  // The class of this node, for copies of it.
  virtual TKxHierarchicalComponentClass ClassType() const = 0;

  void Add(TKxHierarchicalComponent* Item);
  // KxError 1754 when Item already has a parent; the list's index error outside 0..Count.
  void Insert(int Index, TKxHierarchicalComponent* Item);
  // KxError 1755 when Item is not a child.
  void Remove(TKxHierarchicalComponent* Item);
  // Takes the child out of the list without freeing it; KxError 1753 outside the children.
  void Delete(int Index);
  // KxError 1753 without a child list; the list's index error outside it.
  TKxHierarchicalComponent* GetItem(int Index) const;
  int IndexOf(const TKxHierarchicalComponent* Item) const;

  int GetCount() const { return fItems ? fItems->Count() : 0; }
  // The place among the parent's children; -1 without a parent.
  int GetItemIndex() const;
  // Moves the node among its parent's children to AValue, clamped to them.
  void SetItemIndex(int AValue);
  TKxHierarchicalComponent* GetParent() const { return fParent; }
  bool HasChildList() const { return fItems != nullptr; }

  virtual void ParentChanging(TKxHierarchicalComponent* ANewParent) { (void)ANewParent; }
  virtual void ParentChanged() {}
  // Frees every child, the last first.
  virtual void Clear();
  virtual String GetDisplayName() const = 0;
  virtual bool CanAcceptParent() const { return true; }
  virtual int GetImageIndex() const { return -1; }
  // The classes of the children that may be added; none here.
  virtual void AppendChildComponents(TKxHierarchicalComponentClassArray& AClassArray) const { AClassArray.clear(); }
  virtual bool CanChangePosition() const { return true; }
  virtual bool CanMove() const { return true; }
  // Whether the node may move under ANewParent; by default whether it may move at all.
  virtual bool CanMoveTo(TKxHierarchicalComponent* ANewParent) const {
    (void)ANewParent;
    return CanMove();
  }
  // The class function behind the class value's CanAcceptParent; a class hides it with its own.
  static bool ClassCanAcceptParent(TKxHierarchicalComponent* AParent) {
    (void)AParent;
    return true;
  }
  virtual bool CanDelete() const { return true; }
  virtual int GetStateIndex() const { return -1; }

  // Another node: this node's children are replaced by copies of the source's whole subtree.
  void Assign(const TPersistent* ASource) override;
  TComponent* GetParentComponent() const override { return fParent; }
  bool HasParent() const override { return fParent != nullptr; }
  void GetChildren(const TGetChildProc& AProc, TComponent* ARoot) const override;
  void SetChildOrder(TComponent* AChild, int AOrder) override;
  // Leaves the current parent and becomes the last child of AValue when that is a node.
  void SetParentComponent(TComponent* AValue) override;

 private:
  void SetParent(TKxHierarchicalComponent* AValue);

  std::unique_ptr<TList> fItems;
  TKxHierarchicalComponent* fParent = nullptr;
};

using TKxFreeNotifyEvent = std::function<void(TObject* ASender, TComponent* AComponent)>;

class TKxComponentHolder : public TComponent {
  KX_PUBLISHED(TKxComponentHolder)
 public:
  explicit TKxComponentHolder(TComponent* AOwner) : TComponent(AOwner) {}
  ~TKxComponentHolder() override;

  TComponent* GetComponent() const { return fComponent; }
  // Holds AValue and remembers its name and class; an unnamed control is remembered by its first
  // named parent control.
  void SetComponent(TComponent* AValue);
  const TComponentName& GetComponentName() const { return fComponentName; }
  TComponentClass GetComponentClass() const { return fComponentClass; }
  const TKxFreeNotifyEvent& GetOnFreeNotify() const { return fOnFreeNotify; }
  void SetOnFreeNotify(TKxFreeNotifyEvent AValue) { fOnFreeNotify = std::move(AValue); }

 protected:
  // The held component's removal: the handler is told, then the reference goes (the name and
  // class stay).
  void Notification(TComponent* AComponent, TOperation AOperation) override;

 private:
  TComponent* fComponent = nullptr;
  TComponentName fComponentName;
  TComponentClass fComponentClass = nullptr;
  TKxFreeNotifyEvent fOnFreeNotify;
};

}  // namespace kx
