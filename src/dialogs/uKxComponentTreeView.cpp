/*
 * Shows business components in a virtual tree and carries changes made in the tree back to the
 * components. A node's data area holds just a pointer to its component, so the components stay the
 * source of names, images and children. Load sizes that area and creates the top node; DoInitNode
 * and DoInitChildren fill the lower levels when the tree asks for them. A move, dragged or by key,
 * is judged in DoNodeMoving, which leaves the node, the target and the verdict in fields;
 * DoNodeMoved then repeats the move among the components, using the attach mode recorded in
 * fMovedMethod.
 */
#include "dialogs/uKxComponentTreeView.h"

#include <cstring>

#include "app/KxDialogs.h"
#include "core/uKxError.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/Forms.h"

namespace kx {

const TClassInfo& TKxComponentTreeView::StaticClassInfo() {
  static const TClassInfo info(u"TKxComponentTreeView", &TKALVirtualStringTree::StaticClassInfo(),
                               {Published(u"ReadOnly", &TKxComponentTreeView::ReadOnly,
                                          &TKxComponentTreeView::SetReadOnly)});
  return info;
}

// The drag rules hang on the tree's public events, so assigning another handler to OnDragAllowed
// or OnDragDrop replaces DragAllowed or DragDropped.
TKxComponentTreeView::TKxComponentTreeView(TComponent* AOwner) : TKALVirtualStringTree(AOwner) {
  OnDragAllowed = [this](TBaseVirtualTree* ASender, PVirtualNode ANode, TColumnIndex AColumn, bool& AAllowed) {
    DragAllowed(ASender, ANode, AColumn, AAllowed);
  };
  OnDragDrop = [this](TBaseVirtualTree* ASender, const TVTDragData* ASource, TPoint APt, TDragEffect& AEffect,
                      TDropMode AMode) { DragDropped(ASender, ASource, APt, AEffect, AMode); };
}

// The data area is raw memory, so the pointer is copied out bytewise. Nil means either that the
// node has no data area or that no component was stored in it.
TKxHierarchicalComponent* TKxComponentTreeView::NodeComponent(PVirtualNode ANode) const {
  void* data = GetNodeData(ANode);
  if (data == nullptr) return nullptr;
  TKxHierarchicalComponent* component = nullptr;
  std::memcpy(&component, data, sizeof component);
  return component;
}

void TKxComponentTreeView::SetNodeComponent(PVirtualNode ANode, TKxHierarchicalComponent* AComponent) {
  if (void* data = GetNodeData(ANode)) std::memcpy(data, &AComponent, sizeof AComponent);
}

// The data size has to be set before AddChild, because a node gets its data area when it is
// created. The component is stored before ReinitNode, since DoInitNode reads it to decide on the
// expand button, and expanding the node then brings in the first level.
void TKxComponentTreeView::Load(TKxHierarchicalComponent* ARootComponent) {
  Clear();
  SetNodeDataSize(static_cast<int>(sizeof(TKxHierarchicalComponent*)));
  PVirtualNode node = AddChild(nullptr);
  SetNodeComponent(node, ARootComponent);
  fRootComponent = ARootComponent;
  ReinitNode(node, false);
  SetExpanded(node, true);
  Invalidate();
}

bool TKxComponentTreeView::IsHidden(TKxHierarchicalComponent* AComponent) {
  bool hidden = false;
  if (OnNodeIsHidden) OnNodeIsHidden(this, AComponent, hidden);
  return hidden;
}

// Starts from the full count and takes one off for each hidden child: five children with two
// hidden give 3. Without a handler nothing can be hidden, so the loop is skipped.
int TKxComponentTreeView::VisibleChildCount(TKxHierarchicalComponent* AComponent) {
  int count = AComponent->GetCount();
  if (OnNodeIsHidden)
    for (int i = 0; i < AComponent->GetCount(); ++i)
      if (IsHidden(AComponent->GetItem(i))) --count;
  return count;
}

// OnNodeHasChildren can only deny children. If it answers True for a component whose children are
// all hidden, the count is 0 and the result is still False.
bool TKxComponentTreeView::HasVisibleChildren(TKxHierarchicalComponent* AComponent) {
  if (AComponent == nullptr) return false;
  bool result = true;
  if (OnNodeHasChildren) OnNodeHasChildren(this, AComponent, result);
  return result && VisibleChildCount(AComponent) > 0;
}

// Existing child nodes are dropped first, so that initializing a node again rebuilds them from the
// component instead of adding to the old ones. Only the expand state is settled here; the nodes
// themselves come from DoInitChildren.
void TKxComponentTreeView::DoInitNode(PVirtualNode AParent, PVirtualNode ANode, TVirtualNodeInitStates& AInitStates) {
  TKALVirtualStringTree::DoInitNode(AParent, ANode, AInitStates);
  DeleteChildren(ANode);
  if (HasVisibleChildren(NodeComponent(ANode)))
    AInitStates.Include(ivsHasChildren);
  else
    AInitStates.Exclude(ivsHasChildren);
}

// Creates the child nodes itself. The reported count and the loop below both leave out hidden
// children through IsHidden, so the number of nodes agrees with AChildCount as long as the handler
// answers the same for both.
void TKxComponentTreeView::DoInitChildren(PVirtualNode ANode, std::uint32_t& AChildCount) {
  TKALVirtualStringTree::DoInitChildren(ANode, AChildCount);
  TKxHierarchicalComponent* component = NodeComponent(ANode);
  const int count = component == nullptr ? 0 : VisibleChildCount(component);
  AChildCount = static_cast<std::uint32_t>(count);
  if (count == 0) {
    SetHasChildren(ANode, false);
    return;
  }
  for (int i = 0; i < component->GetCount(); ++i) {
    TKxHierarchicalComponent* child = component->GetItem(i);
    if (IsHidden(child)) continue;
    PVirtualNode node = AddChild(ANode);
    SetNodeComponent(node, child);
    // The node already has its component and gets its expand state on the next line, so it is
    // marked initialized and needs no later pass through DoInitNode.
    node->States.Include(vsInitialized);
    SetHasChildren(node, HasVisibleChildren(child));
  }
}

// Column -1 is the tree's value for "no column", used when the tree has none defined; there the
// component supplies the text. Real columns are left to the base class.
void TKxComponentTreeView::DoGetText(PVirtualNode ANode, TColumnIndex AColumn, String& AText) {
  if (AColumn == -1) {
    if (TKxHierarchicalComponent* component = NodeComponent(ANode)) AText = component->GetDisplayName();
    return;
  }
  TKALVirtualStringTree::DoGetText(ANode, AColumn, AText);
}

// The component's images belong to the tree itself, that is to column 0 or to a tree without
// columns (-1). An index of -1 means no image, which is also the answer for overlays.
void TKxComponentTreeView::DoGetImageIndex(PVirtualNode ANode, TVTImageKind AKind, TColumnIndex AColumn,
                                           bool& AGhosted, int& AIndex) {
  if (AColumn != 0 && AColumn != -1) {
    TKALVirtualStringTree::DoGetImageIndex(ANode, AKind, AColumn, AGhosted, AIndex);
    return;
  }
  TKxHierarchicalComponent* component = NodeComponent(ANode);
  if (component == nullptr) {
    AIndex = -1;
    return;
  }
  switch (AKind) {
    case ikNormal:
    case ikSelected:
      AIndex = component->GetImageIndex();
      break;
    case ikState:
      AIndex = component->GetStateIndex();
      break;
    case ikOverlay:
      AIndex = -1;
      break;
  }
}

// Returns nil without a message when the tree is read-only or nothing is focused, so the caller
// has to test the result.
PVirtualNode TKxComponentTreeView::AddComponentToFocusedNode(TKxHierarchicalComponentClass AClass) {
  Assert(AClass != nullptr, SComponentTreeViewUnit, __LINE__);
  if (fReadOnly || FocusedNode() == nullptr) return nullptr;
  return AddComponentToNode(FocusedNode(), AClass);
}

// The class is asked about the parent before anything is created, so a refusal raises and leaves
// both trees as they were. A class without CanAcceptParent is not checked.
PVirtualNode TKxComponentTreeView::AddComponentToNode(PVirtualNode ANode, TKxHierarchicalComponentClass AClass) {
  Assert(ANode != nullptr, SComponentTreeViewUnit, __LINE__);
  Assert(AClass != nullptr, SComponentTreeViewUnit, __LINE__);
  if (fReadOnly) return nullptr;
  TKxHierarchicalComponent* parent = NodeComponent(ANode);
  if (AClass->CanAcceptParent && !AClass->CanAcceptParent(parent))
    throw KxError::CreateFmt(KxErrComponentTreeParent, SComponentTreeParent, esSerious,
                             {AClass->ClassName, parent != nullptr ? parent->ClassType()->ClassName : String()});
  // Expanding comes before the component is added. Existing children get their nodes now; done
  // after parent->Add, the on-demand filling would already include the new child and the AddChild
  // below would show it twice.
  SetExpanded(ANode, true);
  TKxHierarchicalComponent* item = AClass->Create(fRootComponent);
  DoAfterCreateComponent(item);
  parent->Add(item);
  PVirtualNode node = AddChild(ANode);
  SetNodeComponent(node, item);
  ClearSelection();
  SetFocusedNode(node);
  SetSelected(node, true);
  fLastInsertedClass = AClass;
  DoAfterAddComponent(node);
  return node;
}

void TKxComponentTreeView::DoAfterCreateComponent(TKxHierarchicalComponent* AComponent) {
  // The handler sees a copy: a component it puts in its place is not used.
  TKxHierarchicalComponent* copy = AComponent;
  if (AfterCreateComponent) AfterCreateComponent(this, copy);
}

// AfterAddComponent gets the node by reference and may point it elsewhere; the default children
// then go under that node. AddComponentToNode calls this method again for each child it adds, so
// whole branches of defaults are built, down to classes that append none.
void TKxComponentTreeView::DoAfterAddComponent(PVirtualNode ANode) {
  PVirtualNode node = ANode;
  if (AfterAddComponent) AfterAddComponent(this, node);
  TKxHierarchicalComponent* component = NodeComponent(node);
  if (component == nullptr) return;
  TKxHierarchicalComponentClassArray classes;
  component->AppendChildComponents(classes);
  if (classes.empty()) return;
  for (TKxHierarchicalComponentClass childClass : classes) AddComponentToNode(node, childClass);
  // Each default child took the focus when it was added, so focus and selection are brought back
  // to the node the children belong to.
  ClearSelection();
  SetFocusedNode(node);
  SetSelected(node, true);
}

// The top node stands directly under the tree's invisible root node and cannot be deleted here.
void TKxComponentTreeView::DeleteFocusedNode() {
  PVirtualNode node = FocusedNode();
  if (fReadOnly || node == nullptr || node->Parent == RootNode()) return;
  TKxHierarchicalComponent* component = NodeComponent(node);
  if (component == nullptr || !component->CanDelete()) return;
  // The node goes before its component, so the tree has no node left that could ask a freed
  // component for its text or image.
  DeleteNode(node);
  delete component;
}

void TKxComponentTreeView::DragAllowed(TBaseVirtualTree*, PVirtualNode ANode, TColumnIndex, bool& AAllowed) {
  AAllowed = !fReadOnly && NodeComponent(ANode) != fRootComponent;
}

void TKxComponentTreeView::DragDropped(TBaseVirtualTree*, const TVTDragData* ASource, TPoint, TDragEffect& AEffect,
                                       TDropMode AMode) {
  PVirtualNode target = DropTargetNode();
  if (ASource == nullptr || ASource->Source != this || target == nullptr) return;
  AEffect = DROPEFFECT_MOVE;
  TVTNodeAttachMode mode = amNoWhere;
  switch (AMode) {
    case dmAbove:
      mode = amInsertBefore;
      break;
    case dmOnNode:
      mode = amAddChildLast;
      break;
    case dmBelow:
      mode = amInsertAfter;
      break;
    case dmNowhere:
      mode = amNoWhere;
      break;
  }
  // Nothing may stand beside the top node: a drop above it makes the first child, any other the last.
  if (NodeComponent(target) == fRootComponent) mode = mode == amInsertBefore ? amAddChildFirst : amAddChildLast;
  // Data without the tree's own format is ignored. ProcessDrop leads to the checks in
  // DoNodeMoving, so a drop accepted here can still be refused there.
  if (ASource->HasTreeFormat) ProcessDrop(ASource, target, AEffect, mode);
}

// Records the mode that is really used for the attachment, which DoNodeMoved needs to choose the
// matching insert. A drag does not set it beforehand, unlike MoveFocusedNode.
void TKxComponentTreeView::InternalConnectNode(PVirtualNode ANode, PVirtualNode ATarget, TVTNodeAttachMode AMode) {
  fMovedMethod = AMode;
  TKALVirtualStringTree::InternalConnectNode(ANode, ATarget, AMode);
}

// Decides whether the components allow the move: the component must be movable and must accept the
// new parent.
bool TKxComponentTreeView::DoNodeMoving(PVirtualNode ANode, PVirtualNode ATarget, TVTNodeAttachMode AMode) {
  TKxHierarchicalComponent* component = NodeComponent(ANode);
  bool allowed = component != nullptr && component->CanChangePosition();
  if (allowed) {
    TKxHierarchicalComponent* newParent = NodeComponent(ATarget);
    // Beside a target the new parent is the target's parent; for a child mode it is the target
    // itself.
    if ((AMode == amInsertBefore || AMode == amInsertAfter) && newParent != nullptr) newParent = newParent->GetParent();
    allowed = component->CanMoveTo(newParent);
    // The class rule is checked only for a change of parent, so reordering among siblings needs
    // just CanMoveTo.
    if (allowed && newParent != component->GetParent()) {
      const TKxHierarchicalComponentClass cls = component->ClassType();
      allowed = !cls->CanAcceptParent || cls->CanAcceptParent(newParent);
    }
  }
  fMovedNode = ANode;
  fMovedToNode = ATarget;
  fNodeMoved = allowed;
  return allowed;
}

// Only the node last judged by DoNodeMoving is followed; a notification for another node changes
// no component.
void TKxComponentTreeView::DoNodeMoved(PVirtualNode ANode) {
  TKALVirtualStringTree::DoNodeMoved(ANode);
  if (ANode != fMovedNode || fMovedToNode == nullptr) return;
  TKxHierarchicalComponent* item = NodeComponent(ANode);
  TKxHierarchicalComponent* target = NodeComponent(fMovedToNode);
  if (item == nullptr || target == nullptr) return;
  // The item leaves its old parent before the target's index is read. Moving A behind C in A, B,
  // C: after the removal C has index 1, so A is inserted at 2 and the order becomes B, C, A.
  if (item->GetParent() != nullptr) item->GetParent()->Remove(item);
  switch (fMovedMethod) {
    case amInsertBefore:
      target->GetParent()->Insert(target->GetItemIndex(), item);
      break;
    case amInsertAfter:
      target->GetParent()->Insert(target->GetItemIndex() + 1, item);
      break;
    case amAddChildFirst:
      target->Insert(0, item);
      break;
    case amAddChildLast:
      target->Add(item);
      break;
    case amNoWhere:
      break;
  }
}

// Turns a direction into a target node and an attach mode, and learns from fNodeMoved whether
// DoNodeMoving agreed. Left puts the node behind its parent, right makes it the last child of the
// sibling above.
bool TKxComponentTreeView::MoveFocusedNode(TKxMoveDirection ADirection) {
  bool result = false;
  PVirtualNode node = FocusedNode();
  TKxHierarchicalComponent* component = NodeComponent(node);
  if (!fReadOnly && node != nullptr && component != nullptr && component->CanChangePosition()) {
    PVirtualNode target = nullptr;
    TVTNodeAttachMode mode = amNoWhere;
    switch (ADirection) {
      case mdUp:
        target = node->PrevSibling();
        mode = amInsertBefore;
        break;
      case mdDown:
        target = node->NextSibling();
        mode = amInsertAfter;
        break;
      case mdLeft:
        // The top node has level 0. A node on level 1 cannot go left, because it would then stand
        // beside the top node; from level 2 it lands on level 1.
        if (GetNodeLevel(node) > 1) target = node->Parent;
        mode = amInsertAfter;
        break;
      case mdRight:
        target = node->PrevSibling();
        mode = amAddChildLast;
        break;
    }
    if (target != nullptr) {
      fMovedMethod = mode;
      // Reset before the move, so that a verdict from an earlier move is not taken for this one if
      // DoNodeMoving is not reached.
      fNodeMoved = false;
      MoveTo(node, target, mode, false);
      result = fNodeMoved;
    }
    ClearSelection();
    SetSelected(node, true);
    SetFocusedNode(node);
  }
  // Besides a refused move, a read-only tree, no focused node and a missing target also end in
  // this message.
  if (!result)
    ShowMessageEx(String(SComponentTreeMoveCaption), String(SComponentTreeMoveRefused), mdWarning, GetParentForm(this),
                  false, 0);
  return result;
}

}  // namespace kx
