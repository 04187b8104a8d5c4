/*
 * Keeps a tree of nodes under one hidden root and paints the open ones as rows of equal height.
 * Nodes are filled on demand: InitNode and InitChildren ask the DoInit hooks when a node is first
 * needed, and flags in States record what has been asked. Parents own their children, and a node
 * being inserted or moved waits in fDetached until Attach places it. Painting, keys and row
 * rectangles share VisibleNodes, whose order gives a node's row. The focused and drop target
 * pointers do not own their nodes, so deleting clears them.
 */
#include "platform/ui/VirtualTrees.h"

#include <algorithm>
#include <cstring>

#include "platform/gfx/Canvas.h"
#include "platform/gfx/Colors.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/Messages.h"

namespace kx {

// Found by a scan of the parent's children, so the cost grows with the number of siblings. A node
// without a parent, such as the root, answers 0; -1 means the parent does not list it.
int TVirtualNode::Index() const {
  if (Parent == nullptr) return 0;
  const auto& siblings = Parent->Children;
  for (std::size_t i = 0; i < siblings.size(); ++i)
    if (siblings[i].get() == this) return static_cast<int>(i);
  return -1;
}

TVirtualNode* TVirtualNode::PrevSibling() const {
  const int index = Index();
  return Parent == nullptr || index <= 0 ? nullptr : Parent->Children[static_cast<std::size_t>(index - 1)].get();
}

TVirtualNode* TVirtualNode::NextSibling() const {
  const int index = Index();
  if (Parent == nullptr || index < 0 || index + 1 >= static_cast<int>(Parent->Children.size())) return nullptr;
  return Parent->Children[static_cast<std::size_t>(index + 1)].get();
}

TVirtualTreeColumn& TVTHeader::AddColumn(const String& AText, int AWidth) {
  fColumns.push_back(TVirtualTreeColumn{AText, AWidth, TColumnOptions{coVisible, coResizable, coEnabled}});
  return fColumns.back();
}

TColor TVTColors::GetColor(int AIndex) const { return AIndex >= 0 && AIndex < Count ? fColors[AIndex] : clNone; }

void TVTColors::SetColor(int AIndex, TColor AValue) {
  if (AIndex < 0 || AIndex >= Count) return;
  fColors[AIndex] = AValue;
  if (fOwner != nullptr) fOwner->Invalidate();
}

void TStringTreeOptions::Assign(const TPersistent* ASource) {
  if (const auto* source = dynamic_cast<const TStringTreeOptions*>(ASource)) {
    ShowRoot = source->ShowRoot;
    ShowButtons = source->ShowButtons;
    MultiSelect = source->MultiSelect;
    return;
  }
  TPersistent::Assign(ASource);
}

const TClassInfo& TBaseVirtualTree::StaticClassInfo() {
  static const TClassInfo info(u"TBaseVirtualTree", &TCustomControl::StaticClassInfo());
  return info;
}

const TClassInfo& TCustomVirtualStringTree::StaticClassInfo() {
  static const TClassInfo info(u"TCustomVirtualStringTree", &TBaseVirtualTree::StaticClassInfo());
  return info;
}

TBaseVirtualTree::TBaseVirtualTree(TComponent* AOwner) : TCustomControl(AOwner), fRoot(new TVirtualNode) {
  // The root counts as initialized and open from the start, because InitNode, InitChildren and
  // SetExpanded all return early for it.
  fRoot->States = TVirtualNodeStates{vsInitialized, vsChildrenInitialized, vsExpanded};
  SetBounds(0, 0, 200, 100);
  SetColor(clWindow);
  SetTabStop(true);
}

TBaseVirtualTree::~TBaseVirtualTree() = default;

TVTColors& TBaseVirtualTree::Colors() {
  if (!fColors) fColors = NewColors();
  return *fColors;
}

// A null parent means a new top-level node. InitChildren runs first so that children already
// promised by the parent come before the new one.
PVirtualNode TBaseVirtualTree::AddChild(PVirtualNode AParent) {
  PVirtualNode parent = AParent != nullptr ? AParent : fRoot.get();
  if (parent != fRoot.get()) InitChildren(parent);
  auto node = std::make_unique<TVirtualNode>();
  node->Parent = parent;
  node->Data.assign(static_cast<std::size_t>(std::max(fNodeDataSize, 0)), 0);
  parent->Children.push_back(std::move(node));
  parent->States.Include(vsHasChildren);
  // InitChildren leaves early for a parent that had no children, so the flag is set here as well.
  // Otherwise the next call would ask DoInitChildren and could add nodes beside this one.
  parent->States.Include(vsChildrenInitialized);
  Invalidate();
  return parent->Children.back().get();
}

PVirtualNode TBaseVirtualTree::InsertNode(PVirtualNode ANode, TVTNodeAttachMode AMode) {
  auto node = std::make_unique<TVirtualNode>();
  node->Data.assign(static_cast<std::size_t>(std::max(fNodeDataSize, 0)), 0);
  PVirtualNode result = node.get();
  // Attach takes its node from fDetached, so the new node is handed over there; the raw pointer
  // was taken before, as ownership moves on.
  fDetached = std::move(node);
  Attach(ANode != nullptr ? ANode : fRoot.get(), AMode);
  return result;
}

// Walks up from each remembered node, so a focus or drop target deep inside ANode's subtree is
// dropped too, not just ANode itself.
void TBaseVirtualTree::ForgetNode(PVirtualNode ANode) {
  for (PVirtualNode node = fFocusedNode; node != nullptr; node = node->Parent)
    if (node == ANode) {
      fFocusedNode = nullptr;
      break;
    }
  for (PVirtualNode node = fDropTargetNode; node != nullptr; node = node->Parent)
    if (node == ANode) {
      fDropTargetNode = nullptr;
      break;
    }
}

// Hands ownership of the node and its subtree to AOut. ANode must have a parent that lists it, so
// the root may not be passed. A parent that loses its last child also loses vsHasChildren, and
// with it the expand button.
void TBaseVirtualTree::DetachNode(std::unique_ptr<TVirtualNode>& AOut, PVirtualNode ANode) {
  PVirtualNode parent = ANode->Parent;
  auto& siblings = parent->Children;
  const auto it = std::find_if(siblings.begin(), siblings.end(), [&](const auto& n) { return n.get() == ANode; });
  AOut = std::move(*it);
  siblings.erase(it);
  if (siblings.empty() && parent != fRoot.get()) parent->States.Exclude(vsHasChildren);
  AOut->Parent = nullptr;
}

void TBaseVirtualTree::DeleteNode(PVirtualNode ANode) {
  if (ANode == nullptr || ANode == fRoot.get()) return;
  // Has to come before the end of this method, where gone frees the node with its whole subtree
  // and the remembered pointers would be left dangling.
  ForgetNode(ANode);
  std::unique_ptr<TVirtualNode> gone;
  DetachNode(gone, ANode);
  Invalidate();
}

// Each child goes through DeleteNode, so focus and drop target are cleared where needed; taking
// them from the back saves shifting the rest.
void TBaseVirtualTree::DeleteChildren(PVirtualNode ANode) {
  while (!ANode->Children.empty()) DeleteNode(ANode->Children.back().get());
}

void TBaseVirtualTree::Clear() {
  fFocusedNode = nullptr;
  fDropTargetNode = nullptr;
  fRoot->Children.clear();
  Invalidate();
}

// Null for the root and for nodes made with a data size of 0. The buffer belongs to the node, and
// a move within the tree transfers only the owning pointer, so the address stays good until the
// node is freed.
void* TBaseVirtualTree::GetNodeData(PVirtualNode ANode) const {
  if (ANode == nullptr || ANode == fRoot.get() || ANode->Data.empty()) return nullptr;
  return ANode->Data.data();
}

void TBaseVirtualTree::InitNode(PVirtualNode ANode) {
  if (ANode == nullptr || ANode == fRoot.get() || ANode->States.Contains(vsInitialized)) return;
  // Parents are initialized before their children, so DoInitNode can rely on the parent's data
  // when it fills a child.
  if (ANode->Parent != fRoot.get()) InitNode(ANode->Parent);
  // Set before the hook is called, so a hook that asks for this node's text or children does not
  // start the initialization again.
  ANode->States.Include(vsInitialized);
  TVirtualNodeInitStates states;
  // The present flag is passed in, as SetHasChildren below takes whatever comes back: a hook that
  // leaves the states alone keeps children that were already added.
  if (ANode->States.Contains(vsHasChildren)) states.Include(ivsHasChildren);
  DoInitNode(ANode->Parent == fRoot.get() ? nullptr : ANode->Parent, ANode, states);
  SetHasChildren(ANode, states.Contains(ivsHasChildren));
  if (states.Contains(ivsSelected)) ANode->States.Include(vsSelected);
  // Opening fills the children at once, through InitChildren, so a hook that expands each level
  // builds the whole branch.
  if (states.Contains(ivsExpanded)) SetExpanded(ANode, true);
}

// Asks for the number of children once and appends blank nodes up to it; those present already
// count. With 2 children and an answer of 5, 3 are added. If the answer is 0 and there are none,
// vsHasChildren is withdrawn and the expand button goes.
void TBaseVirtualTree::InitChildren(PVirtualNode ANode) {
  if (ANode == nullptr || ANode == fRoot.get()) return;
  InitNode(ANode);
  if (!ANode->States.Contains(vsHasChildren) || ANode->States.Contains(vsChildrenInitialized)) return;
  ANode->States.Include(vsChildrenInitialized);
  std::uint32_t count = 0;
  DoInitChildren(ANode, count);
  while (ANode->Children.size() < count) {
    auto node = std::make_unique<TVirtualNode>();
    node->Parent = ANode;
    node->Data.assign(static_cast<std::size_t>(std::max(fNodeDataSize, 0)), 0);
    ANode->Children.push_back(std::move(node));
  }
  if (ANode->Children.empty()) ANode->States.Exclude(vsHasChildren);
}

// Not a plain query: asking for the count fills a branch whose children were only promised, as
// does GetFirstChild. Null asks for the top level.
int TBaseVirtualTree::ChildCount(PVirtualNode ANode) {
  PVirtualNode node = ANode != nullptr ? ANode : fRoot.get();
  InitChildren(node);
  return static_cast<int>(node->Children.size());
}

PVirtualNode TBaseVirtualTree::GetFirstChild(PVirtualNode ANode) {
  PVirtualNode node = ANode != nullptr ? ANode : fRoot.get();
  InitChildren(node);
  return node->Children.empty() ? nullptr : node->Children.front().get();
}

// Counting starts at -1 so that a top-level node gets 0 and its child 1; null and the root would
// stay at -1 and are raised to 0.
int TBaseVirtualTree::GetNodeLevel(PVirtualNode ANode) const {
  int level = -1;
  for (PVirtualNode node = ANode; node != nullptr && node != fRoot.get(); node = node->Parent) ++level;
  return std::max(level, 0);
}

void TBaseVirtualTree::SetHasChildren(PVirtualNode ANode, bool AValue) {
  if (AValue) {
    ANode->States.Include(vsHasChildren);
  } else {
    ANode->States.Exclude(vsHasChildren);
    // A node without children may not stay open, or it would show as expanded as soon as children
    // were added again.
    ANode->States.Exclude(vsExpanded);
  }
  Invalidate();
}

// Clears the flags so the hooks are asked again, but keeps the existing child nodes, their data
// and the selection. The children themselves are asked again only when ARecursive is set.
void TBaseVirtualTree::ReinitNode(PVirtualNode ANode, bool ARecursive) {
  if (ANode == nullptr || ANode == fRoot.get()) return;
  ANode->States.Exclude(vsInitialized);
  ANode->States.Exclude(vsChildrenInitialized);
  InitNode(ANode);
  if (ARecursive)
    for (const auto& child : ANode->Children) ReinitNode(child.get(), true);
  Invalidate();
}

void TBaseVirtualTree::SetExpanded(PVirtualNode ANode, bool AValue) {
  if (ANode == nullptr || ANode == fRoot.get()) return;
  // Comes before the test of vsHasChildren, because filling the branch can reveal that it is
  // empty; the node then stays closed even when AValue is true.
  InitChildren(ANode);
  if (AValue && ANode->States.Contains(vsHasChildren))
    ANode->States.Include(vsExpanded);
  else
    ANode->States.Exclude(vsExpanded);
  Invalidate();
}

// Only the parents count: a closed node is itself visible as long as everything above it is open.
// ANode must not be null.
bool TBaseVirtualTree::IsVisible(PVirtualNode ANode) const {
  for (PVirtualNode node = ANode->Parent; node != nullptr && node != fRoot.get(); node = node->Parent)
    if (!node->States.Contains(vsExpanded)) return false;
  return true;
}

// Walks depth first, a node before its children, so an open A with child A1 followed by B gives A,
// A1, B. The list is built anew on each call and covers rows below the client area too.
std::vector<PVirtualNode> TBaseVirtualTree::VisibleNodes() {
  std::vector<PVirtualNode> nodes;
  std::function<void(PVirtualNode)> walk = [&](PVirtualNode AParent) {
    for (const auto& child : AParent->Children) {
      // Must precede the test of vsExpanded, since initialization can open the node.
      InitNode(child.get());
      nodes.push_back(child.get());
      if (child->States.Contains(vsExpanded)) walk(child.get());
    }
  };
  walk(fRoot.get());
  return nodes;
}

void TBaseVirtualTree::SetFocusedNode(PVirtualNode ANode) {
  fFocusedNode = ANode == fRoot.get() ? nullptr : ANode;
  // The focused node is brought into view: its parents open.
  if (fFocusedNode != nullptr)
    for (PVirtualNode node = fFocusedNode->Parent; node != nullptr && node != fRoot.get(); node = node->Parent)
      if (node->States.Contains(vsHasChildren)) node->States.Include(vsExpanded);
  Invalidate();
}

void TBaseVirtualTree::SetSelected(PVirtualNode ANode, bool AValue) {
  if (ANode == nullptr || ANode == fRoot.get()) return;
  if (AValue)
    ANode->States.Include(vsSelected);
  else
    ANode->States.Exclude(vsSelected);
  Invalidate();
}

// Goes through closed branches as well, so no selected node stays hidden in one.
void TBaseVirtualTree::ClearSelection() {
  std::function<void(PVirtualNode)> walk = [&](PVirtualNode ANode) {
    ANode->States.Exclude(vsSelected);
    for (const auto& child : ANode->Children) walk(child.get());
  };
  walk(fRoot.get());
  Invalidate();
}

int TBaseVirtualTree::SelectedCount() const {
  int count = 0;
  std::function<void(PVirtualNode)> walk = [&](PVirtualNode ANode) {
    if (ANode->States.Contains(vsSelected)) ++count;
    for (const auto& child : ANode->Children) walk(child.get());
  };
  walk(fRoot.get());
  return count;
}

// Nothing changes until the checks and DoNodeMoving have passed. The node keeps its address, so
// focus, selection and its subtree go with it.
void TBaseVirtualTree::MoveTo(PVirtualNode ASource, PVirtualNode ATarget, TVTNodeAttachMode AMode, bool) {
  if (ASource == nullptr || ASource == fRoot.get() || AMode == amNoWhere) return;
  PVirtualNode target = ATarget != nullptr ? ATarget : fRoot.get();
  // A node cannot go into its own subtree, nor be placed beside itself.
  for (PVirtualNode node = target; node != nullptr; node = node->Parent)
    if (node == ASource) return;
  // The hook receives ATarget as the caller gave it, so null rather than the root stands for the
  // top level.
  if (!DoNodeMoving(ASource, ATarget, AMode)) return;
  InitChildren(target);
  DetachNode(fDetached, ASource);
  InternalConnectNode(ASource, target, AMode);
  DoNodeMoved(ASource);
  Invalidate();
}

void TBaseVirtualTree::InternalConnectNode(PVirtualNode, PVirtualNode ATarget, TVTNodeAttachMode AMode) {
  Attach(ATarget, AMode);
}

// Takes the waiting node out of fDetached, which is left empty; with nothing waiting the call does
// nothing.
void TBaseVirtualTree::Attach(PVirtualNode ATarget, TVTNodeAttachMode AMode) {
  std::unique_ptr<TVirtualNode> node = std::move(fDetached);
  if (!node) return;
  PVirtualNode parent = nullptr;
  std::size_t at = 0;
  switch (AMode) {
    case amInsertBefore:
    case amInsertAfter:
      parent = ATarget->Parent != nullptr ? ATarget->Parent : fRoot.get();
      // The index is read after the node has left its old place, so moves among siblings come out
      // right: with A, B, C, moving A after C leaves B, C, then inserts at 1 + 1 = 2, giving B, C,
      // A.
      at = static_cast<std::size_t>(std::max(ATarget->Index(), 0)) + (AMode == amInsertAfter ? 1 : 0);
      break;
    case amAddChildFirst:
    case amAddChildLast:
      parent = ATarget;
      if (parent != fRoot.get()) InitChildren(parent);
      at = AMode == amAddChildFirst ? 0 : parent->Children.size();
      break;
    case amNoWhere:
      return;
  }
  node->Parent = parent;
  parent->Children.insert(parent->Children.begin() + static_cast<std::ptrdiff_t>(at), std::move(node));
  parent->States.Include(vsHasChildren);
  parent->States.Include(vsChildrenInitialized);
}

// Descendants can veto a move here by returning false, or follow it up in DoNodeMoved once the
// node is in its new place.
bool TBaseVirtualTree::DoNodeMoving(PVirtualNode, PVirtualNode, TVTNodeAttachMode) { return true; }
void TBaseVirtualTree::DoNodeMoved(PVirtualNode) {}

bool TBaseVirtualTree::DoDragAllowed(PVirtualNode ANode, TColumnIndex AColumn) {
  // Starts as false, so without a handler no node can be dragged.
  bool allowed = false;
  if (OnDragAllowed) OnDragAllowed(this, ANode, AColumn, allowed);
  return allowed;
}

bool TBaseVirtualTree::CanDrag(PVirtualNode ANode) { return ANode != nullptr && DoDragAllowed(ANode, -1); }

// fDropTargetNode is set only while the handler runs. The point passed on is the top left corner
// of the target's row, or 0, 0 when there is no target or it has no row.
void TBaseVirtualTree::DragDrop(const TVTDragData* AData, PVirtualNode ATarget, TDropMode AMode) {
  fDropTargetNode = ATarget;
  TDragEffect effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  const TRect row = ATarget != nullptr ? GetDisplayRect(ATarget) : TRect{};
  DoDragDrop(AData, Point(row.Left, row.Top), effect, AMode);
  fDropTargetNode = nullptr;
}

void TBaseVirtualTree::DoDragDrop(const TVTDragData* AData, TPoint APt, TDragEffect& AEffect, TDropMode AMode) {
  if (OnDragDrop) OnDragDrop(this, AData, APt, AEffect, AMode);
}

void TBaseVirtualTree::ProcessDrop(const TVTDragData* AData, PVirtualNode ATarget, TDragEffect& AEffect,
                                   TVTNodeAttachMode AMode) {
  if (AData == nullptr || AData->Source == nullptr || AMode == amNoWhere) return;
  TBaseVirtualTree* source = AData->Source;
  // The nodes are collected before the first move, because MoveTo changes the child lists being
  // walked. The walk does not go below a selected node: its selected descendants travel with it
  // and keep their place under it.
  std::vector<PVirtualNode> moving;
  std::function<void(PVirtualNode)> walk = [&](PVirtualNode ANode) {
    for (const auto& child : ANode->Children) {
      if (child->States.Contains(vsSelected)) moving.push_back(child.get());
      else walk(child.get());
    }
  };
  walk(source->fRoot.get());
  if (source != this) return;
  for (PVirtualNode node : moving) MoveTo(node, ATarget, AMode, false);
  AEffect = DROPEFFECT_MOVE;
}

void TBaseVirtualTree::DoInitNode(PVirtualNode, PVirtualNode, TVirtualNodeInitStates&) {}
void TBaseVirtualTree::DoInitChildren(PVirtualNode, std::uint32_t&) {}

void TBaseVirtualTree::DoGetText(PVirtualNode ANode, TColumnIndex AColumn, String& AText) {
  if (OnGetText) OnGetText(this, ANode, AColumn, AText);
}

void TBaseVirtualTree::DoGetImageIndex(PVirtualNode, TVTImageKind, TColumnIndex, bool&, int&) {}

String TBaseVirtualTree::Text(PVirtualNode ANode, TColumnIndex AColumn) {
  // The node may never have been shown, so its data is filled before the handler reads it.
  InitNode(ANode);
  String text;
  DoGetText(ANode, AColumn, text);
  return text;
}

int TBaseVirtualTree::ImageIndex(PVirtualNode ANode, TVTImageKind AKind, TColumnIndex AColumn) {
  InitNode(ANode);
  bool ghosted = false;
  int index = -1;
  DoGetImageIndex(ANode, AKind, AColumn, ghosted, index);
  return index;
}

// The row's place follows from its position among the visible nodes: at a node height of 18, index
// 3 spans 54 to 72. A node inside a closed branch gives an empty rectangle.
TRect TBaseVirtualTree::GetDisplayRect(PVirtualNode ANode) {
  const std::vector<PVirtualNode> nodes = VisibleNodes();
  const auto it = std::find(nodes.begin(), nodes.end(), ANode);
  if (it == nodes.end()) return TRect{};
  const int top = static_cast<int>(it - nodes.begin()) * fNodeHeight;
  return Rect(0, top, ClientWidth(), top + fNodeHeight);
}

void TBaseVirtualTree::PrepareButtonBitmaps(TBitmap& APlus, TBitmap& AMinus, TBitmap& AHotPlus, TBitmap& AHotMinus) {
  DrawDefaultButtons(APlus, AMinus, AHotPlus, AHotMinus);
}

void TBaseVirtualTree::DrawDefaultButtons(TBitmap& APlus, TBitmap& AMinus, TBitmap& AHotPlus, TBitmap& AHotMinus) {
  TBitmap* bitmaps[] = {&APlus, &AMinus, &AHotPlus, &AHotMinus};
  for (int i = 0; i < 4; ++i) {
    TBitmap& bitmap = *bitmaps[i];
    bitmap.SetSize(9, 9);
    TCanvas& canvas = bitmap.Canvas();
    // A bitmap is no window: its pens take plain colours.
    canvas.Brush().SetColor(ColorToRGB(Color()));
    canvas.FillRect(Rect(0, 0, 9, 9));
    canvas.Pen().SetColor(ColorToRGB(clBtnShadow));
    canvas.Brush().SetStyle(bsClear);
    canvas.Rectangle(0, 0, 9, 9);
    canvas.Pen().SetColor(ColorToRGB(clWindowText));
    canvas.MoveTo(2, 4);
    canvas.LineTo(7, 4);
    // Even positions in the array are the two plus images, which get the vertical stroke across
    // the horizontal one.
    if (i % 2 == 0) {
      canvas.MoveTo(4, 2);
      canvas.LineTo(4, 7);
    }
  }
}

void TBaseVirtualTree::RefreshButtons() {
  // A starting size for custom images; DrawDefaultButtons sets its own 9 by 9 size instead.
  for (TBitmap& bitmap : fButtons) bitmap.SetSize(11, 11);
  fCustomButtons = HasCustomButtonImages();
  // Without custom images the tree's own buttons are drawn.
  if (fCustomButtons)
    PrepareButtonBitmaps(fButtons[0], fButtons[1], fButtons[2], fButtons[3]);
  else
    DrawDefaultButtons(fButtons[0], fButtons[1], fButtons[2], fButtons[3]);
}

void TBaseVirtualTree::Update() {
  ++fUpdateCount;
  TCustomControl::Update();
}

void TBaseVirtualTree::PaintNode(PVirtualNode ANode, const TRect& ARow) {
  TCanvas& canvas = Canvas();
  const int level = GetNodeLevel(ANode);
  // The button takes one indent and the text follows 2 pixels later: at level 2 with an indent of
  // 18 and no offset, the button's cell starts at 36 and the text at 56.
  const int left = level * fIndent - fOffsetX;
  const bool selected = ANode->States.Contains(vsSelected);
  const int textLeft = left + fIndent + 2;
  const String text = Text(ANode, fHeader.ColumnCount() == 0 ? -1 : 0);
  if (selected) {
    canvas.Brush().SetStyle(bsSolid);
    canvas.Brush().SetColor(Colors().GetColor(Focused() ? 3 : 6));
    canvas.FillRect(Rect(textLeft - 2, ARow.Top, textLeft + canvas.TextWidth(text) + 2, ARow.Bottom));
  }
  if (ANode->States.Contains(vsHasChildren)) {
    TBitmap& button = fButtons[ANode->States.Contains(vsExpanded) ? 1 : 0];
    // Width 0 means the images have not been made yet; the second test catches custom images that
    // came or went since. As button is a reference, the centring below uses the refreshed size.
    if (button.Width() == 0 || fCustomButtons != HasCustomButtonImages()) RefreshButtons();
    canvas.Draw(left + (fIndent - button.Width()) / 2, ARow.Top + (fNodeHeight - button.Height()) / 2, button);
  }
  canvas.Brush().SetStyle(bsClear);
  canvas.Font().Assign(&Font());
  // Has to follow Assign, which would overwrite the colour.
  if (selected) canvas.Font().SetColor(Colors().GetColor(Focused() ? 15 : 16));
  // Centred by the height of a fixed sample, so the text sits at the same height in each row
  // whatever its letters.
  canvas.TextOut(textLeft, ARow.Top + (fNodeHeight - canvas.TextHeight(u"Wg")) / 2, text);
}

void TBaseVirtualTree::Paint() {
  TCanvas& canvas = Canvas();
  canvas.Brush().SetStyle(bsSolid);
  canvas.Brush().SetColor(Color());
  canvas.FillRect(ClientRect());
  int top = 0;
  // VisibleNodes initializes all open nodes, including those past the bottom edge; only the
  // drawing stops there.
  for (PVirtualNode node : VisibleNodes()) {
    if (top >= ClientHeight()) break;
    PaintNode(node, Rect(0, top, ClientWidth(), top + fNodeHeight));
    top += fNodeHeight;
  }
}

void TBaseVirtualTree::Dispatch(TMessage& AMessage) {
  if (AMessage.Msg != WM_KEYDOWN) {
    TCustomControl::Dispatch(AMessage);
    return;
  }
  // The base class handles the key first, and the rows are listed afterwards, so changes its
  // handlers make to the tree are taken into account.
  TCustomControl::Dispatch(AMessage);
  const std::vector<PVirtualNode> nodes = VisibleNodes();
  if (nodes.empty()) return;
  auto at = std::find(nodes.begin(), nodes.end(), fFocusedNode);
  // Without a visible focused node the index is -1, so Down gives row 0, and Up is held at 0 as
  // well. Page down with 5 rows a page gives row 4, the last of the first page.
  const int index = at == nodes.end() ? -1 : static_cast<int>(at - nodes.begin());
  const int last = static_cast<int>(nodes.size()) - 1;
  const int page = std::max(1, ClientHeight() / fNodeHeight);
  int next = index;
  switch (static_cast<std::uint16_t>(AMessage.WParam)) {
    case VK_UP: next = std::max(0, index - 1); break;
    case VK_DOWN: next = std::min(last, index + 1); break;
    case VK_HOME: next = 0; break;
    case VK_END: next = last; break;
    case VK_PRIOR: next = std::max(0, index - page); break;
    case VK_NEXT: next = std::min(last, index + page); break;
    case VK_LEFT:
      if (fFocusedNode != nullptr) SetExpanded(fFocusedNode, false);
      return;
    case VK_RIGHT:
      if (fFocusedNode != nullptr) SetExpanded(fFocusedNode, true);
      return;
    default: return;
  }
  // A key that leads nowhere, such as Down on the last row, leaves a multiple selection as it is;
  // an actual move reduces it to the new node.
  if (next < 0 || next == index) return;
  ClearSelection();
  SetSelected(nodes[static_cast<std::size_t>(next)], true);
  SetFocusedNode(nodes[static_cast<std::size_t>(next)]);
}

}  // namespace kx
