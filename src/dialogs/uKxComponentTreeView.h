// A tree of hierarchical components: one top node for the root component, a node for each child
// component that is not hidden, filled on demand. The user adds components of a class to the
// focused node (their default children follow), deletes, drags and moves them with the keys,
// always within what the components allow; the component tree follows every move.
//
// Choices of this build: a component has children to show only when it has at least one child
// that is not hidden (and OnNodeHasChildren does not deny them), so a leaf shows no expand
// button; the class function that tells whether a class accepts a parent is the class value's
// CanAcceptParent, and whether a component may move under a new parent its CanMoveTo; the error
// of a class that does not accept the parent is serious.
#pragma once

#include <cstdint>
#include <functional>

#include "bo/uKxHierarchicalComponents.h"
#include "controls/uKALVirtualStringTree.h"
#include "platform/rtl/Strings.h"

namespace kx {

inline constexpr std::int32_t KxErrComponentTreeParent = 2603;
inline constexpr StringView SComponentTreeParent = u"Triedu %s nie je možné zaradiť do triedy %s!";
inline constexpr StringView SComponentTreeMoveCaption = u"Upozornenie";
inline constexpr StringView SComponentTreeMoveRefused = u"Požadovaný presun nie je možné vykonať.";
inline constexpr StringView SComponentTreeViewUnit = u"base/lib/cmpl/uKxComponentTreeView";

using TKxAfterAddComponentEvent = std::function<void(TCustomVirtualStringTree* ATreeView, PVirtualNode& ANode)>;
using TKxAfterCreateComponentEvent =
    std::function<void(TCustomVirtualStringTree* ATreeView, TKxHierarchicalComponent*& AComponent)>;
using TKxComponentTreeViewNodeTestEvent =
    std::function<void(TCustomVirtualStringTree* ATreeView, TKxHierarchicalComponent* AComponent, bool& AResult)>;

enum TKxMoveDirection : std::uint8_t { mdUp, mdDown, mdLeft, mdRight };

class TKxComponentTreeView : public TKALVirtualStringTree {
  KX_PUBLISHED(TKxComponentTreeView)
 public:
  explicit TKxComponentTreeView(TComponent* AOwner);

  void Load(TKxHierarchicalComponent* ARootComponent);
  PVirtualNode AddComponentToFocusedNode(TKxHierarchicalComponentClass AClass);
  PVirtualNode AddComponentToNode(PVirtualNode ANode, TKxHierarchicalComponentClass AClass);
  void DeleteFocusedNode();
  bool MoveFocusedNode(TKxMoveDirection ADirection);

  bool ReadOnly() const { return fReadOnly; }
  void SetReadOnly(bool Value) { fReadOnly = Value; }
  TKxHierarchicalComponent* RootComponent() const { return fRootComponent; }
  TKxHierarchicalComponentClass LastInsertedClass() const { return fLastInsertedClass; }
  // The component a node stands for; nil for none.
  TKxHierarchicalComponent* NodeComponent(PVirtualNode ANode) const;

  TKxAfterAddComponentEvent AfterAddComponent;
  TKxAfterCreateComponentEvent AfterCreateComponent;
  TKxComponentTreeViewNodeTestEvent OnNodeHasChildren;
  TKxComponentTreeViewNodeTestEvent OnNodeIsHidden;

 protected:
  virtual void DoAfterAddComponent(PVirtualNode ANode);
  virtual void DoAfterCreateComponent(TKxHierarchicalComponent* AComponent);
  void DoInitNode(PVirtualNode AParent, PVirtualNode ANode, TVirtualNodeInitStates& AInitStates) override;
  void DoInitChildren(PVirtualNode ANode, std::uint32_t& AChildCount) override;
  void DoGetText(PVirtualNode ANode, TColumnIndex AColumn, String& AText) override;
  void DoGetImageIndex(PVirtualNode ANode, TVTImageKind AKind, TColumnIndex AColumn, bool& AGhosted,
                       int& AIndex) override;
  bool DoNodeMoving(PVirtualNode ANode, PVirtualNode ATarget, TVTNodeAttachMode AMode) override;
  void DoNodeMoved(PVirtualNode ANode) override;
  void InternalConnectNode(PVirtualNode ANode, PVirtualNode ATarget, TVTNodeAttachMode AMode) override;

 private:
  bool IsHidden(TKxHierarchicalComponent* AComponent);
  int VisibleChildCount(TKxHierarchicalComponent* AComponent);
  bool HasVisibleChildren(TKxHierarchicalComponent* AComponent);
  void SetNodeComponent(PVirtualNode ANode, TKxHierarchicalComponent* AComponent);
  void DragAllowed(TBaseVirtualTree* ASender, PVirtualNode ANode, TColumnIndex AColumn, bool& AAllowed);
  void DragDropped(TBaseVirtualTree* ASender, const TVTDragData* ASource, TPoint APt, TDragEffect& AEffect,
                   TDropMode AMode);

  TKxHierarchicalComponent* fRootComponent = nullptr;
  TKxHierarchicalComponentClass fLastInsertedClass = nullptr;
  PVirtualNode fMovedNode = nullptr;
  PVirtualNode fMovedToNode = nullptr;
  TVTNodeAttachMode fMovedMethod = amNoWhere;
  bool fReadOnly = false;
  bool fNodeMoved = false;
};

}  // namespace kx
