/*
 * Keeps a tree of owned nodes and shows it as a scrolled list of equally high rows. Painting, hit
 * testing, keys and scrolling all work from the row order that VisibleNodes computes afresh, with
 * fTopIndex as the first row shown. Mouse, keyboard and collapsing branches move the selection
 * through SetSelected, which opens the way to the node, scrolls to it and reports the change. Node
 * edits end in the tree's Invalidate, which brings the scroll bar and the top row into line before
 * asking for a repaint. A density change is bracketed by two messages, between which the top row
 * is left alone.
 */
#include "platform/ui/TreeViews.h"

#include <algorithm>
#include <memory>

#include "platform/gfx/Canvas.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/gfx/ImgList.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Locale.h"
#include "platform/ui/Messages.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/WindowMetrics.h"

namespace kx {

namespace {

// The shared pointer gets a deleter that does nothing: the canvas only borrows the context, which
// must outlive it and stays the caller's to release.
void BindTreeCanvas(TCanvas& ACanvas, HDC ADC) {
  ACanvas.SetContext(std::shared_ptr<TDeviceContext>(ADC, [](TDeviceContext*) {}));
}

}  // namespace

// ---- TTreeNode ----

TTreeNode::TTreeNode(TCustomTreeView* AOwner, TTreeNode* AParent, const String& AText)
    : fOwner(AOwner), fParent(AParent), fText(AText) {}

void TTreeNode::SetImageIndex(int AValue) {
  if (fImageIndex == AValue) return;
  fImageIndex = AValue;
  fOwner->Invalidate();
}

void TTreeNode::SetText(const String& AValue) {
  if (fText == AValue) return;
  fText = AValue;
  fOwner->Invalidate();
}

int TTreeNode::Level() const {
  int level = 0;
  for (TTreeNode* p = fParent; p != nullptr; p = p->fParent) ++level;
  return level;
}

void TTreeNode::SetHasChildren(bool AValue) {
  fHasChildren = AValue;
  fOwner->Invalidate();
}

void TTreeNode::SetExpanded(bool AValue) {
  if (fExpanded == AValue) return;
  // Only opening asks for permission; closing cannot be refused. A handler may add children at
  // this point, before the branch counts as open.
  if (AValue && !fOwner->CanExpand(this)) return;
  // The flag changes before the selection test below, because IsVisible reads it to find out
  // whether the selected node has just been hidden.
  fExpanded = AValue;
  // A collapsed branch cannot keep the selection hidden inside it.
  if (!AValue && fOwner->fSelected != nullptr && !fOwner->fSelected->IsVisible()) fOwner->SetSelected(this);
  fOwner->Invalidate();
}

// Opens itself first, so children added by an expanding handler are included in the loop. A
// refusal at this node does not stop the recursion into its children.
void TTreeNode::Expand(bool ARecurse) {
  SetExpanded(true);
  if (ARecurse)
    for (auto& child : fChildren) child->Expand(true);
}

// Closes from the deepest level upwards. A selection deep inside climbs one closing branch at a
// time, and each move goes through SetSelected and so reports a change.
void TTreeNode::Collapse(bool ARecurse) {
  if (ARecurse)
    for (auto& child : fChildren) child->Collapse(true);
  SetExpanded(false);
}

bool TTreeNode::Selected() const { return fOwner->Selected() == this; }

// Looks only at the ancestors' open state: a node scrolled out of view still counts as visible,
// and a root does so in every case.
bool TTreeNode::IsVisible() const {
  for (TTreeNode* p = fParent; p != nullptr; p = p->fParent)
    if (!p->fExpanded) return false;
  return true;
}

// A linear search among the siblings, the roots being the siblings of a node without a parent; -1
// if the node is not in the list.
int TTreeNode::Index() const {
  const auto& siblings = fParent != nullptr ? fParent->fChildren : fOwner->fItems.fRoots;
  for (std::size_t i = 0; i < siblings.size(); ++i)
    if (siblings[i].get() == this) return static_cast<int>(i);
  return -1;
}

TTreeNode* TTreeNode::GetNextSibling() const {
  const auto& siblings = fParent != nullptr ? fParent->fChildren : fOwner->fItems.fRoots;
  const int index = Index();
  return index >= 0 && index + 1 < static_cast<int>(siblings.size()) ? siblings[static_cast<std::size_t>(index) + 1].get()
                                                                     : nullptr;
}

// A node inside a closed branch gets an empty rectangle. One that is merely scrolled away gets
// real coordinates outside the client area: row 2 with top row 5 and 16-pixel rows starts at -48.
TRect TTreeNode::DisplayRect(bool ATextOnly) const {
  const std::vector<TTreeNode*> rows = fOwner->VisibleNodes();
  const auto it = std::find(rows.begin(), rows.end(), this);
  if (it == rows.end()) return TRect{};
  const int row = static_cast<int>(it - rows.begin()) - fOwner->TopIndex();
  const int top = row * fOwner->ItemHeight();
  TRect rect = Rect(0, top, fOwner->ClientWidth(), top + fOwner->ItemHeight());
  if (!ATextOnly) return rect;
  const int steps = Level() + (fOwner->ShowRoot() ? 1 : 0);
  // Must agree with the text position in DrawNode. Level 1 with ShowRoot and an indent of 19 gives
  // 2 * 19 + 2 = 40; 16-pixel images move it to 58. The right side stays at the client edge,
  // however short the text is.
  rect.Left = steps * fOwner->Indent() + 2;
  // The image column stands before the text of every node, as the platform lays it out.
  if (fOwner->Images() != nullptr) rect.Left += fOwner->Images()->Width() + 2;
  return rect;
}

// ---- TTreeNodes ----

TTreeNode* TTreeNodes::Add(TTreeNode* ASibling, const String& AText) {
  // The sibling only names the level: the new node goes to the end of that level, not next to the
  // sibling.
  if (ASibling != nullptr && ASibling->Parent() != nullptr) return AddChild(ASibling->Parent(), AText);
  fRoots.push_back(std::make_unique<TTreeNode>(fOwner, nullptr, AText));
  fOwner->Invalidate();
  return fRoots.back().get();
}

// Without a parent the node becomes a root. The tree owns the node through a unique_ptr, so the
// returned pointer stays valid when the list grows and until the node is removed.
TTreeNode* TTreeNodes::AddChild(TTreeNode* AParent, const String& AText) {
  if (AParent == nullptr) return Add(nullptr, AText);
  AParent->fChildren.push_back(std::make_unique<TTreeNode>(fOwner, AParent, AText));
  fOwner->Invalidate();
  return AParent->fChildren.back().get();
}

void TTreeNodes::Delete(TTreeNode* ANode) {
  if (ANode == nullptr) return;
  // Has to come before the erase: it walks parent links from the selection, which may lead through
  // the node about to be freed.
  fOwner->NodeRemoved(ANode);
  auto& siblings = ANode->Parent() != nullptr ? ANode->Parent()->fChildren : fRoots;
  std::erase_if(siblings, [ANode](const std::unique_ptr<TTreeNode>& n) { return n.get() == ANode; });
  fOwner->Invalidate();
}

void TTreeNodes::BeginUpdate() { ++fUpdateCount; }

// Nested updates count, so only the outermost end refreshes the scroll bar and repaints; an end
// without a begin is ignored.
void TTreeNodes::EndUpdate() {
  if (fUpdateCount > 0 && --fUpdateCount == 0) fOwner->Invalidate();
}

void TTreeNodes::Clear() {
  // Dropped before the nodes are freed, so that it never points at a dead one. No change is
  // reported here, unlike in SetSelected.
  fOwner->fSelected = nullptr;
  fRoots.clear();
  fOwner->fTopIndex = 0;
  fOwner->Invalidate();
}

// ---- TCustomTreeView ----

const TClassInfo& TCustomTreeView::StaticClassInfo() {
  // Built once, on the first call; asking for the parent's info in the initializer makes sure that
  // one exists first.
  static const TClassInfo info(
      u"TCustomTreeView", &TWinControl::StaticClassInfo(),
      {Published(u"ReadOnly", &TCustomTreeView::ReadOnly, &TCustomTreeView::SetReadOnly),
       Published(u"ShowRoot", &TCustomTreeView::ShowRoot, &TCustomTreeView::SetShowRoot),
       Published(u"ShowLines", &TCustomTreeView::ShowLines, &TCustomTreeView::SetShowLines),
       Published(u"Indent", &TCustomTreeView::Indent, &TCustomTreeView::SetIndent)});
  return info;
}

const TClassInfo& TTreeView::StaticClassInfo() {
  static const TClassInfo info(u"TTreeView", &TCustomTreeView::StaticClassInfo());
  return info;
}

TCustomTreeView::TCustomTreeView(TComponent* AOwner) : TWinControl(AOwner), fItems(this) {
  SetBounds(0, 0, 121, 97);
  SetTabStop(true);
  SetColor(clWindow);
}

TCustomTreeView::~TCustomTreeView() {
  fSelected = nullptr;
  fItems.fRoots.clear();
}

void TCustomTreeView::SetSelected(TTreeNode* AValue) {
  if (fSelected == AValue) return;
  fSelected = AValue;
  if (AValue != nullptr) {
    // Sets the flags directly, so the expanding handler is not asked and cannot keep a selected
    // node hidden. This must precede VisibleNodes, or the node would be missing from the rows
    // searched below.
    for (TTreeNode* p = AValue->Parent(); p != nullptr; p = p->Parent()) p->fExpanded = true;
    const std::vector<TTreeNode*> rows = VisibleNodes();
    MakeRowVisible(static_cast<int>(std::find(rows.begin(), rows.end(), AValue) - rows.begin()));
  }
  Invalidate();
  Change(AValue);
}

// Scrolls by the least amount that shows the row. With 5 rows fitting and top row 0, row 7 gives 7
// - 5 + 1 = 3, so rows 3 to 7 show. It only sets the index; repainting is left to the caller.
void TCustomTreeView::MakeRowVisible(int AIndex) {
  const int fit = VisibleRowCount();
  if (AIndex < fTopIndex) fTopIndex = AIndex;
  else if (AIndex >= fTopIndex + fit) fTopIndex = AIndex - fit + 1;
}

// Counts whole rows only, and at least one, so that paging still moves in a window lower than a
// row.
int TCustomTreeView::VisibleRowCount() const { return std::max(1, ClientHeight() / fItemHeight); }

void TCustomTreeView::SetTopIndex(int AValue) {
  const int rows = static_cast<int>(VisibleNodes().size());
  // The last full page is the limit: 20 rows with 6 fitting allow top rows 0 to 14. With fewer
  // rows than fit, the top stays 0. VertScroll relies on this and passes values past either end.
  const int top = std::clamp(AValue, 0, std::max(0, rows - VisibleRowCount()));
  if (top == fTopIndex) return;
  fTopIndex = top;
  Invalidate();
}

void TCustomTreeView::Invalidate() {
  // During BeginUpdate the scroll bar is left alone, which saves a walk over the rows for every
  // node added; EndUpdate catches up.
  if (fItems.fUpdateCount == 0) UpdateScrollBar();
  TWinControl::Invalidate();
}

void TCustomTreeView::UpdateScrollBar() {
  // The bar's own change of the client area comes back here.
  if (!HandleAllocated() || fUpdatingScrollBar) return;
  fUpdatingScrollBar = true;
  const int rows = static_cast<int>(VisibleNodes().size());
  TScrollInfo info;
  info.fMask = SIF_RANGE | SIF_PAGE;
  info.nMin = 0;
  // The range includes its end: 20 rows give 0 to 19, and with a page of 6 the thumb stops at 19 -
  // 6 + 1 = 14, the same limit as in SetTopIndex.
  info.nMax = std::max(rows - 1, 0);
  info.nPage = static_cast<std::uint32_t>(VisibleRowCount());
  SetScrollInfo(Handle(), SB_VERT, info, true);
  // A bar shown or gone changes nothing of the height; a branch closed may leave the top row
  // past the end. Within a density change the size and the rows' height are of two densities
  // at once: the top row stays until both are final.
  if (!fScaling) fTopIndex = std::clamp(fTopIndex, 0, std::max(0, rows - VisibleRowCount()));
  // The position goes in by a second call because the top row is clamped only after the range and
  // page are set, which may themselves show or hide the bar.
  if (IsScrollBarVisible(Handle(), SB_VERT)) {
    info.fMask = SIF_POS;
    info.nPos = fTopIndex;
    SetScrollInfo(Handle(), SB_VERT, info, true);
  }
  fUpdatingScrollBar = false;
}

void TCustomTreeView::VertScroll(int ACode, int APos) {
  const int page = VisibleRowCount();
  switch (ACode) {
    case SB_LINEUP: SetTopIndex(fTopIndex - 1); break;
    case SB_LINEDOWN: SetTopIndex(fTopIndex + 1); break;
    case SB_PAGEUP: SetTopIndex(fTopIndex - page); break;
    case SB_PAGEDOWN: SetTopIndex(fTopIndex + page); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: SetTopIndex(APos); break;
    case SB_TOP: SetTopIndex(0); break;
    case SB_BOTTOM: SetTopIndex(static_cast<int>(VisibleNodes().size())); break;
    default: break;
  }
}

void TCustomTreeView::ChangeScale(int M, int D) {
  TWinControl::ChangeScale(M, D);
  if (M == D || D == 0) return;
  // From the heights before a run of changes: 192 -> 144 -> 192 gives the rows as they were.
  fItemHeight = std::max(1, fItemHeightScale.Scale(fItemHeight, M, D));
  fIndent = fIndentScale.Scale(fIndent, M, D);
  Invalidate();
}

void TCustomTreeView::SetShowRoot(bool AValue) {
  if (fShowRoot == AValue) return;
  fShowRoot = AValue;
  // The option becomes a window style in CreateParams, so an existing window has to be made again
  // to carry it. ShowLines and ShowButtons work the same way.
  if (HandleAllocated()) RecreateWnd();
  Invalidate();
}

void TCustomTreeView::SetShowLines(bool AValue) {
  if (fShowLines == AValue) return;
  fShowLines = AValue;
  if (HandleAllocated()) RecreateWnd();
  Invalidate();
}

void TCustomTreeView::SetShowButtons(bool AValue) {
  if (fShowButtons == AValue) return;
  fShowButtons = AValue;
  if (HandleAllocated()) RecreateWnd();
  Invalidate();
}

void TCustomTreeView::SetIndent(int AValue) {
  fIndent = std::max(0, AValue);
  Invalidate();
}

void TCustomTreeView::SetItemHeight(int AValue) {
  // Zero and negative heights are ignored, since the row height is a divisor in hit testing,
  // paging and painting.
  if (AValue > 0) fItemHeight = AValue;
  Invalidate();
}

// Walks the tree depth first with its own stack instead of recursion. Roots and children are
// pushed last to first, so they come off in display order, each open node directly followed by its
// branch. A node's place in the result is its row number.
std::vector<TTreeNode*> TCustomTreeView::VisibleNodes() const {
  std::vector<TTreeNode*> rows;
  std::vector<TTreeNode*> stack;
  for (auto it = fItems.fRoots.rbegin(); it != fItems.fRoots.rend(); ++it) stack.push_back(it->get());
  while (!stack.empty()) {
    TTreeNode* node = stack.back();
    stack.pop_back();
    rows.push_back(node);
    if (node->Expanded())
      for (int i = node->Count() - 1; i >= 0; --i) stack.push_back(node->Item(i));
  }
  return rows;
}

TTreeNode* TCustomTreeView::GetNodeAt(int X, int Y) const {
  // Negative Y is turned away first because division truncates toward zero: -5 / 16 is 0 and would
  // hit the top row. With 16-pixel rows and top row 3, Y = 40 gives row 2 + 3 = 5.
  if (X < 0 || Y < 0 || X >= ClientWidth()) return nullptr;
  const std::vector<TTreeNode*> rows = VisibleNodes();
  const std::size_t row = static_cast<std::size_t>(Y / fItemHeight + fTopIndex);
  return row < rows.size() ? rows[row] : nullptr;
}

// Clears the selection if it is the node itself or lies anywhere below it, as the whole branch
// goes with the node.
void TCustomTreeView::NodeRemoved(TTreeNode* ANode) {
  for (TTreeNode* p = fSelected; p != nullptr; p = p->Parent())
    if (p == ANode) {
      fSelected = nullptr;
      break;
    }
}

TRect TCustomTreeView::NonClientEdges() const { return ClientEdgeAround(TWinControl::NonClientEdges()); }

void TCustomTreeView::Dispatch(TMessage& AMessage) {
  switch (AMessage.Msg) {
    // Asks a dialog to leave arrow keys and characters to the tree; KeyDown and KeyPress need them
    // for moving and searching.
    case WM_GETDLGCODE: AMessage.Result = DLGC_WANTARROWS | DLGC_WANTCHARS; return;
    case WM_DPICHANGED_BEFOREPARENT: DensityChanging(); return;
    case WM_DPICHANGED_AFTERPARENT: DensityChanged(); return;
    case WM_VSCROLL:
      VertScroll(static_cast<int>(AMessage.WParam & 0xFFFF), static_cast<int>((AMessage.WParam >> 16) & 0xFFFF));
      return;
    case WM_MOUSEWHEEL: {
      // Three rows a notch, as the platform's default.
      const int delta = static_cast<std::int16_t>((AMessage.WParam >> 16) & 0xFFFF);
      // The delta is signed, and turning the wheel away from the user is positive: 120 moves the
      // top row up by 3, -120 down by 3. Multiplying first lets a finer step of 40 still move one
      // row.
      SetTopIndex(fTopIndex - delta * 3 / 120);
      AMessage.Result = 1;
      return;
    }
    case WM_LBUTTONDBLCLK: {
      TWinControl::Dispatch(AMessage);
      // A double click on a node's row (not its button) opens or closes its branch.
      TTreeNode* node = GetNodeAt(LParamX(AMessage.LParam), LParamY(AMessage.LParam));
      const int steps = node != nullptr ? node->Level() + (fShowRoot ? 1 : 0) : 0;
      const int x = LParamX(AMessage.LParam);
      if (node != nullptr && node->HasChildren() && !(steps > 0 && x >= (steps - 1) * fIndent && x < steps * fIndent))
        node->SetExpanded(!node->Expanded());
      return;
    }
    default: break;
  }
  // The base class goes first, so the edge is painted after its non-client work and the scroll bar
  // is computed once it has handled the new size.
  TWinControl::Dispatch(AMessage);
  if (AMessage.Msg == WM_NCPAINT) PaintControlClientEdge(*this, AMessage);
  if (AMessage.Msg == WM_SIZE || AMessage.Msg == WM_CREATE) UpdateScrollBar();
}

// Notes the top row and whether the selected row was in view while sizes still belong to the old
// density. Until DensityChanged, fScaling keeps UpdateScrollBar from clamping the top row against
// half-changed sizes.
void TCustomTreeView::DensityChanging() {
  fScaling = true;
  fScalingTop = fTopIndex;
  fScalingSelectedShown = false;
  if (fSelected != nullptr && fSelected->IsVisible()) {
    const std::vector<TTreeNode*> rows = VisibleNodes();
    const int row = static_cast<int>(std::find(rows.begin(), rows.end(), fSelected) - rows.begin());
    fScalingSelectedShown = row >= fTopIndex && row < fTopIndex + VisibleRowCount();
  }
}

void TCustomTreeView::DensityChanged() {
  if (!fScaling) return;
  // Cleared before the Invalidate at the end, so that its scroll bar update clamps and sets the
  // position normally again.
  fScaling = false;
  // As a tree opened at the density and scrolled to the same top row: as many rows as fit
  // filled, and the selected node in view when it was.
  fTopIndex = fScalingTop;
  const std::vector<TTreeNode*> rows = VisibleNodes();
  // With 30 rows, a saved top row of 20 and 12 rows now fitting, the top becomes 18, which leaves
  // no blank space below the last row.
  fTopIndex = std::clamp(fTopIndex, 0, std::max(0, static_cast<int>(rows.size()) - VisibleRowCount()));
  if (fScalingSelectedShown && fSelected != nullptr)
    MakeRowVisible(static_cast<int>(std::find(rows.begin(), rows.end(), fSelected) - rows.begin()));
  Invalidate();
}

void TCustomTreeView::CreateParams(TCreateParams& AParams) {
  TWinControl::CreateParams(AParams);
  if (fShowButtons) AParams.Style |= TVS_HASBUTTONS;
  if (fShowLines) AParams.Style |= TVS_HASLINES;
  if (fShowRoot) AParams.Style |= TVS_LINESATROOT;
  AParams.Style |= TVS_SHOWSELALWAYS;
}

void TCustomTreeView::CreateWnd() {
  TCreateParams params;
  CreateParams(params);
  // Keeps the low 16 bits, where a control's own styles live, so that DrawNode follows the line
  // style the window was created with.
  fTreeStyle = params.Style & 0xFFFF;
  TWinControl::CreateWnd();
}

// False keeps PaintWindow from calling CustomDrawItem at either stage.
bool TCustomTreeView::IsCustomDrawn(TCustomDrawTarget, TCustomDrawStage) { return false; }

// True lets the normal drawing go on; false from the pre-paint stage makes PaintWindow skip both
// DrawNode and the post-paint.
bool TCustomTreeView::CustomDrawItem(TTreeNode*, TCustomDrawState, TCustomDrawStage, bool&) { return true; }

void TCustomTreeView::Change(TTreeNode*) { OnChange(this); }

// Without a handler the branch opens; a handler receives the flag by reference and refuses by
// setting it to false.
bool TCustomTreeView::CanExpand(TTreeNode* ANode) {
  bool allow = true;
  if (OnExpanding) OnExpanding(this, ANode, allow);
  return allow;
}

void TCustomTreeView::DrawNode(TCanvas& ACanvas, TTreeNode* ANode, const TRect& ARow) {
  // Saved because drawing the button box changes the brush, while the selection behind the text
  // needs the colour the caller chose.
  const TColor textBack = ACanvas.Brush().Color();
  // Before a window exists there is no recorded style, so the property stands in for it.
  const bool hasLines = (fTreeStyle & TVS_HASLINES) != 0 || (!HandleAllocated() && fShowLines);
  const int steps = ANode->Level() + (fShowRoot ? 1 : 0);
  const int mid = ARow.Top + ARow.Height() / 2;
  // The button (and the line to it) sits in the last indent before the text; the columns before
  // it carry the lines of ancestors that have siblings further down.
  if (steps > 0) {
    // Centre of the button's column: with an indent of 19 and 2 steps, 19 + 9 = 28. A root without
    // ShowRoot has 0 steps and so neither line nor button.
    const int cx = (steps - 1) * fIndent + fIndent / 2;
    if (hasLines) {
      ACanvas.Pen().SetColor(clGrayText);
      const bool topLevel = ANode->Parent() == nullptr;
      const bool first = topLevel && ANode->Index() == 0;
      // The very first root has nothing above it, so its line starts at the middle of the row; a
      // last sibling's line stops there. The extra pixel is needed because a line leaves out its
      // end point.
      ACanvas.MoveTo(cx, first ? mid : ARow.Top);
      ACanvas.LineTo(cx, ANode->GetNextSibling() != nullptr ? ARow.Bottom : mid + 1);
      ACanvas.MoveTo(cx, mid);
      ACanvas.LineTo(steps * fIndent, mid);
      // The parent's column is next to the left, and each ancestor is one further. At level 2 with
      // ShowRoot there are 3 steps, so the parent uses column 1 and the root column 0; without
      // ShowRoot the root's column would be -1 and the loop ends.
      int column = steps - 2;
      for (TTreeNode* ancestor = ANode->Parent(); ancestor != nullptr && column >= 0; ancestor = ancestor->Parent(), --column) {
        if (ancestor->GetNextSibling() == nullptr) continue;
        const int x = column * fIndent + fIndent / 2;
        ACanvas.MoveTo(x, ARow.Top);
        ACanvas.LineTo(x, ARow.Bottom);
      }
    }
    if (fShowButtons && ANode->HasChildren()) {
      // The 9-pixel box of 96 pixels per inch grows with the window's density, as its rows and
      // text do.
      const int dpi = HandleAllocated() ? GetDpiForWindow(Handle()) : 96;
      const int half = ScaleForDpi(4, dpi);
      const int arm = ScaleForDpi(2, dpi);
      // At 96 pixels per inch the box runs from cx - 4 to cx + 5, 9 pixels wide. The odd width
      // gives the sign a true centre line.
      const TRect box = Rect(cx - half, mid - half, cx + half + 1, mid + half + 1);
      ACanvas.Brush().SetColor(Color());
      ACanvas.Pen().SetColor(clBtnShadow);
      ACanvas.Rectangle(box);
      ACanvas.Pen().SetColor(clWindowText);
      ACanvas.MoveTo(cx - arm, mid);
      ACanvas.LineTo(cx + arm + 1, mid);
      // The horizontal stroke alone is the minus of an open branch; this one completes the plus of
      // a closed one.
      if (!ANode->Expanded()) {
        ACanvas.MoveTo(cx, mid - arm);
        ACanvas.LineTo(cx, mid + arm + 1);
      }
    }
  }
  // The text's box as DisplayRect gives it, from the row already found (a lookup of the row
  // among thousands of nodes for each one painted would cost more than the paint).
  TRect text = ARow;
  text.Left = steps * fIndent + 2 + (fImages != nullptr ? fImages->Width() + 2 : 0);
  // An index outside the list draws nothing, but the text keeps its distance, so captions on one
  // level stay aligned.
  if (fImages != nullptr && ANode->ImageIndex() >= 0 && ANode->ImageIndex() < fImages->Count())
    fImages->Draw(ACanvas, text.Left - fImages->Width() - 2, ARow.Top + (ARow.Height() - fImages->Height()) / 2,
                  ANode->ImageIndex(), Enabled());
  // The 4 pixels are a margin of 2 on each side, matching the offset at which the text is drawn.
  const int width = ACanvas.TextWidth(ANode->Text()) + 4;
  const TRect textBox = Rect(text.Left, ARow.Top, text.Left + width, ARow.Bottom);
  // The selection colours are the canvas's as the paint loop left them: defaults, or what a
  // custom-drawn pre-paint chose.
  if (ANode->Selected()) {
    ACanvas.Brush().SetColor(textBack);
    ACanvas.FillRect(textBox);
  }
  // Text is drawn without its own background so that the selection, or what a custom pre-paint put
  // there, shows through. The solid style is restored for later fills.
  ACanvas.Brush().SetStyle(bsClear);
  // The height of a fixed sample, not of the caption, centres the text, so it sits equally high in
  // every row.
  ACanvas.TextOut(textBox.Left + 2, ARow.Top + (ARow.Height() - ACanvas.TextHeight(u"Wy")) / 2, ANode->Text());
  ACanvas.Brush().SetStyle(bsSolid);
}

void TCustomTreeView::SetImages(TCustomImageList* AValue) {
  if (fImages == AValue) return;
  // The tree does not own the list. The free notification lets Notification clear the pointer when
  // the list is destroyed first, so it moves from the old list to the new one.
  if (fImages != nullptr) fImages->RemoveFreeNotification(this);
  fImages = AValue;
  if (fImages != nullptr) fImages->FreeNotification(this);
  Invalidate();
}

void TCustomTreeView::Notification(TComponent* AComponent, TOperation AOperation) {
  TWinControl::Notification(AComponent, AOperation);
  if (AOperation == opRemove && AComponent == fImages) fImages = nullptr;
}

void TCustomTreeView::PaintWindow(HDC ADC) {
  TCanvas canvas;
  BindTreeCanvas(canvas, ADC);
  canvas.Brush().SetColor(Color());
  canvas.FillRect(ClientRect());
  // Points to a local canvas, so it is valid only during this paint and is cleared before
  // returning.
  fPaintCanvas = &canvas;
  const std::vector<TTreeNode*> rows = VisibleNodes();
  // One more than the whole rows, for the one cut off at the bottom: a height of 100 with 16-pixel
  // rows paints up to 7.
  const int fit = ClientHeight() / fItemHeight + 1;
  const bool custom = IsCustomDrawn(dtItem, cdPrePaint);
  const bool customPost = IsCustomDrawn(dtItem, cdPostPaint);
  for (int i = fTopIndex; i < static_cast<int>(rows.size()) && i < fTopIndex + fit; ++i) {
    TTreeNode* node = rows[static_cast<std::size_t>(i)];
    const int top = (i - fTopIndex) * fItemHeight;
    const TRect row = Rect(0, top, ClientWidth(), top + fItemHeight);
    TCustomDrawState state;
    if (node->Selected()) state.Include(cdsSelected);
    if (node->Selected() && Focused()) state.Include(cdsFocused);
    if (!Enabled()) state.Include(cdsDisabled);
    // Font and brush are set anew for every row, as the row before may have left selection or
    // custom colours on the canvas.
    canvas.Font().Assign(&Font());
    canvas.Brush().SetColor(Color());
    // As with the platform's custom drawing, a pre-paint sees the selection's default colours
    // on the canvas and may replace them.
    if (node->Selected()) {
      canvas.Brush().SetColor(Focused() ? clHighlight : clBtnFace);
      canvas.Font().SetColor(Focused() ? clHighlightText : clWindowText);
    }
    bool images = true;
    if (custom && !CustomDrawItem(node, state, cdPrePaint, images)) continue;
    DrawNode(canvas, node, row);
    if (customPost) CustomDrawItem(node, state, cdPostPaint, images);
  }
  fPaintCanvas = nullptr;
}

void TCustomTreeView::MouseDown(TMouseButton AButton, TShiftState AShift, int X, int Y) {
  TWinControl::MouseDown(AButton, AShift, X, Y);
  if (AButton != mbLeft) return;
  if (CanFocus() && !Focused()) SetFocus();
  TTreeNode* node = GetNodeAt(X, Y);
  if (node == nullptr) return;
  // The button's column is the last indent before the text: 2 steps of 19 pixels make it X from 19
  // to 37. The same bounds are used for double clicks.
  const int steps = node->Level() + (fShowRoot ? 1 : 0);
  // A click on the button toggles the branch; anywhere else on the row selects the node.
  if (steps > 0 && node->HasChildren() && X >= (steps - 1) * fIndent && X < steps * fIndent) {
    node->SetExpanded(!node->Expanded());
    return;
  }
  SetSelected(node);
}

void TCustomTreeView::KeyDown(std::uint16_t& AKey, TShiftState AShift) {
  TWinControl::KeyDown(AKey, AShift);
  const std::vector<TTreeNode*> rows = VisibleNodes();
  if (rows.empty()) return;
  // Without a selection the row is -1, so Down goes to the first row, and Up is clamped to it as
  // well.
  int row = fSelected != nullptr ? static_cast<int>(std::find(rows.begin(), rows.end(), fSelected) - rows.begin()) : -1;
  switch (AKey) {
    case VK_UP: row = std::max(0, row - 1); break;
    case VK_DOWN: row = std::min(static_cast<int>(rows.size()) - 1, row + 1); break;
    case VK_HOME: row = 0; break;
    case VK_END: row = static_cast<int>(rows.size()) - 1; break;
    case VK_PRIOR: row = std::max(0, row - VisibleRowCount() + 1); break;
    // Paging moves one row less than fits, so one row of the old page stays in view: with 6
    // fitting, row 3 goes to row 8.
    case VK_NEXT: row = std::min(static_cast<int>(rows.size()) - 1, row + VisibleRowCount() - 1); break;
    case VK_RIGHT:
      // Goes through SetExpanded, so a handler may refuse. The key counts as used either way,
      // which setting it to 0 tells the caller.
      if (fSelected != nullptr && fSelected->HasChildren() && !fSelected->Expanded()) fSelected->SetExpanded(true);
      AKey = 0;
      return;
    case VK_LEFT:
      // The first press closes an open branch; on a closed node or a leaf the selection moves to
      // the parent.
      if (fSelected != nullptr && fSelected->Expanded()) fSelected->SetExpanded(false);
      else if (fSelected != nullptr && fSelected->Parent() != nullptr) SetSelected(fSelected->Parent());
      AKey = 0;
      return;
    default: return;
  }
  SetSelected(rows[static_cast<std::size_t>(std::max(0, row))]);
  AKey = 0;
}

void TCustomTreeView::KeyPress(char16_t& AKey) {
  TWinControl::KeyPress(AKey);
  // Control characters such as Enter or Escape are left for others and do not enter the search
  // text.
  if (AKey < u' ') return;
  const std::uint64_t now = GetTickCount64();
  // A pause of more than a second starts a new search; until then characters add up, even when
  // nothing matched.
  if (now - fSearchTick > 1000) fSearch.clear();
  fSearchTick = now;
  fSearch += AKey;
  AKey = 0;
  const std::vector<TTreeNode*> rows = VisibleNodes();
  if (rows.empty()) return;
  const int count = static_cast<int>(rows.size());
  const int current = fSelected != nullptr ? static_cast<int>(std::find(rows.begin(), rows.end(), fSelected) - rows.begin()) : -1;
  // One character typed again and again steps on; a longer prefix may stay on the node it fits.
  const bool repeated = fSearch.size() > 1 && fSearch.find_first_not_of(fSearch[0]) == String::npos;
  const String prefix = repeated ? fSearch.substr(0, 1) : fSearch;
  // A first or repeated character starts after the current row, a longer prefix on it. With Alpha,
  // Beta and Bravo, typing B on Alpha selects Beta, and a following r tests Beta against "Br"
  // before going on to Bravo.
  const int first = fSearch.size() == 1 || repeated ? 1 : 0;
  // Makes exactly one round, wrapping at the end; when the start is one row on, the current row is
  // tried last.
  for (int step = first; step < count + first; ++step) {
    TTreeNode* node = rows[static_cast<std::size_t>((std::max(current, 0) + step) % count)];
    const String& text = node->Text();
    if (text.size() >= prefix.size() && AnsiSameText(StringView(text).substr(0, prefix.size()), prefix)) {
      SetSelected(node);
      return;
    }
  }
}

}  // namespace kx
