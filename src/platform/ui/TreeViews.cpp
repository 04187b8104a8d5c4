#include "platform/ui/TreeViews.h"

#include <algorithm>
#include <memory>

#include "platform/gfx/Canvas.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/gfx/ImgList.h"
#include "platform/ui/Messages.h"
#include "platform/ui/StdCtrls.h"

namespace kx {

namespace {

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
  if (AValue && !fOwner->CanExpand(this)) return;
  fExpanded = AValue;
  // A collapsed branch cannot keep the selection hidden inside it.
  if (!AValue && fOwner->fSelected != nullptr && !fOwner->fSelected->IsVisible()) fOwner->SetSelected(this);
  fOwner->Invalidate();
}

void TTreeNode::Expand(bool ARecurse) {
  SetExpanded(true);
  if (ARecurse)
    for (auto& child : fChildren) child->Expand(true);
}

void TTreeNode::Collapse(bool ARecurse) {
  if (ARecurse)
    for (auto& child : fChildren) child->Collapse(true);
  SetExpanded(false);
}

bool TTreeNode::Selected() const { return fOwner->Selected() == this; }

bool TTreeNode::IsVisible() const {
  for (TTreeNode* p = fParent; p != nullptr; p = p->fParent)
    if (!p->fExpanded) return false;
  return true;
}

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

TRect TTreeNode::DisplayRect(bool ATextOnly) const {
  const std::vector<TTreeNode*> rows = fOwner->VisibleNodes();
  const auto it = std::find(rows.begin(), rows.end(), this);
  if (it == rows.end()) return TRect{};
  const int row = static_cast<int>(it - rows.begin()) - fOwner->TopIndex();
  const int top = row * fOwner->ItemHeight();
  TRect rect = Rect(0, top, fOwner->ClientWidth(), top + fOwner->ItemHeight());
  if (!ATextOnly) return rect;
  const int steps = Level() + (fOwner->ShowRoot() ? 1 : 0);
  rect.Left = steps * fOwner->Indent() + 2;
  // The image column stands before the text of every node, as the platform lays it out.
  if (fOwner->Images() != nullptr) rect.Left += fOwner->Images()->Width() + 2;
  return rect;
}

// ---- TTreeNodes ----

TTreeNode* TTreeNodes::Add(TTreeNode* ASibling, const String& AText) {
  if (ASibling != nullptr && ASibling->Parent() != nullptr) return AddChild(ASibling->Parent(), AText);
  fRoots.push_back(std::make_unique<TTreeNode>(fOwner, nullptr, AText));
  fOwner->Invalidate();
  return fRoots.back().get();
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* AParent, const String& AText) {
  if (AParent == nullptr) return Add(nullptr, AText);
  AParent->fChildren.push_back(std::make_unique<TTreeNode>(fOwner, AParent, AText));
  fOwner->Invalidate();
  return AParent->fChildren.back().get();
}

void TTreeNodes::Delete(TTreeNode* ANode) {
  if (ANode == nullptr) return;
  fOwner->NodeRemoved(ANode);
  auto& siblings = ANode->Parent() != nullptr ? ANode->Parent()->fChildren : fRoots;
  std::erase_if(siblings, [ANode](const std::unique_ptr<TTreeNode>& n) { return n.get() == ANode; });
  fOwner->Invalidate();
}

void TTreeNodes::Clear() {
  fOwner->fSelected = nullptr;
  fRoots.clear();
  fOwner->fTopIndex = 0;
  fOwner->Invalidate();
}

// ---- TCustomTreeView ----

const TClassInfo& TCustomTreeView::StaticClassInfo() {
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
    for (TTreeNode* p = AValue->Parent(); p != nullptr; p = p->Parent()) p->fExpanded = true;
    const std::vector<TTreeNode*> rows = VisibleNodes();
    const int row = static_cast<int>(std::find(rows.begin(), rows.end(), AValue) - rows.begin());
    const int fit = std::max(1, ClientHeight() / fItemHeight);
    if (row < fTopIndex) fTopIndex = row;
    else if (row >= fTopIndex + fit) fTopIndex = row - fit + 1;
  }
  Invalidate();
  Change(AValue);
}

void TCustomTreeView::SetShowRoot(bool AValue) {
  if (fShowRoot == AValue) return;
  fShowRoot = AValue;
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
  if (AValue > 0) fItemHeight = AValue;
  Invalidate();
}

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
  if (X < 0 || Y < 0 || X >= ClientWidth()) return nullptr;
  const std::vector<TTreeNode*> rows = VisibleNodes();
  const std::size_t row = static_cast<std::size_t>(Y / fItemHeight + fTopIndex);
  return row < rows.size() ? rows[row] : nullptr;
}

void TCustomTreeView::NodeRemoved(TTreeNode* ANode) {
  for (TTreeNode* p = fSelected; p != nullptr; p = p->Parent())
    if (p == ANode) {
      fSelected = nullptr;
      break;
    }
}

TRect TCustomTreeView::NonClientEdges() const { return ClientEdgeAround(TWinControl::NonClientEdges()); }

void TCustomTreeView::Dispatch(TMessage& AMessage) {
  TWinControl::Dispatch(AMessage);
  if (AMessage.Msg == WM_NCPAINT) PaintControlClientEdge(*this, AMessage);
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
  fTreeStyle = params.Style & 0xFFFF;
  TWinControl::CreateWnd();
}

bool TCustomTreeView::IsCustomDrawn(TCustomDrawTarget, TCustomDrawStage) { return false; }

bool TCustomTreeView::CustomDrawItem(TTreeNode*, TCustomDrawState, TCustomDrawStage, bool&) { return true; }

void TCustomTreeView::Change(TTreeNode*) { OnChange(this); }

bool TCustomTreeView::CanExpand(TTreeNode* ANode) {
  bool allow = true;
  if (OnExpanding) OnExpanding(this, ANode, allow);
  return allow;
}

void TCustomTreeView::DrawNode(TCanvas& ACanvas, TTreeNode* ANode, const TRect& ARow) {
  const TColor textBack = ACanvas.Brush().Color();
  const bool hasLines = (fTreeStyle & TVS_HASLINES) != 0 || (!HandleAllocated() && fShowLines);
  const int steps = ANode->Level() + (fShowRoot ? 1 : 0);
  const int mid = ARow.Top + ARow.Height() / 2;
  // The button (and the line to it) sits in the last indent before the text; the columns before
  // it carry the lines of ancestors that have siblings further down.
  if (steps > 0) {
    const int cx = (steps - 1) * fIndent + fIndent / 2;
    if (hasLines) {
      ACanvas.Pen().SetColor(clGrayText);
      const bool topLevel = ANode->Parent() == nullptr;
      const bool first = topLevel && ANode->Index() == 0;
      ACanvas.MoveTo(cx, first ? mid : ARow.Top);
      ACanvas.LineTo(cx, ANode->GetNextSibling() != nullptr ? ARow.Bottom : mid + 1);
      ACanvas.MoveTo(cx, mid);
      ACanvas.LineTo(steps * fIndent, mid);
      int column = steps - 2;
      for (TTreeNode* ancestor = ANode->Parent(); ancestor != nullptr && column >= 0; ancestor = ancestor->Parent(), --column) {
        if (ancestor->GetNextSibling() == nullptr) continue;
        const int x = column * fIndent + fIndent / 2;
        ACanvas.MoveTo(x, ARow.Top);
        ACanvas.LineTo(x, ARow.Bottom);
      }
    }
    if (fShowButtons && ANode->HasChildren()) {
      const TRect box = Rect(cx - 4, mid - 4, cx + 5, mid + 5);
      ACanvas.Brush().SetColor(Color());
      ACanvas.Pen().SetColor(clBtnShadow);
      ACanvas.Rectangle(box);
      ACanvas.Pen().SetColor(clWindowText);
      ACanvas.MoveTo(cx - 2, mid);
      ACanvas.LineTo(cx + 3, mid);
      if (!ANode->Expanded()) {
        ACanvas.MoveTo(cx, mid - 2);
        ACanvas.LineTo(cx, mid + 3);
      }
    }
  }
  const TRect text = ANode->DisplayRect(true);
  if (fImages != nullptr && ANode->ImageIndex() >= 0 && ANode->ImageIndex() < fImages->Count())
    fImages->Draw(ACanvas, text.Left - fImages->Width() - 2, ARow.Top + (ARow.Height() - fImages->Height()) / 2,
                  ANode->ImageIndex(), Enabled());
  const int width = ACanvas.TextWidth(ANode->Text()) + 4;
  const TRect textBox = Rect(text.Left, ARow.Top, text.Left + width, ARow.Bottom);
  // The selection colours are the canvas's as the paint loop left them: defaults, or what a
  // custom-drawn pre-paint chose.
  if (ANode->Selected()) {
    ACanvas.Brush().SetColor(textBack);
    ACanvas.FillRect(textBox);
  }
  ACanvas.Brush().SetStyle(bsClear);
  ACanvas.TextOut(textBox.Left + 2, ARow.Top + (ARow.Height() - ACanvas.TextHeight(u"Wy")) / 2, ANode->Text());
  ACanvas.Brush().SetStyle(bsSolid);
}

void TCustomTreeView::SetImages(TCustomImageList* AValue) {
  if (fImages == AValue) return;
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
  fPaintCanvas = &canvas;
  const std::vector<TTreeNode*> rows = VisibleNodes();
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
  int row = fSelected != nullptr ? static_cast<int>(std::find(rows.begin(), rows.end(), fSelected) - rows.begin()) : -1;
  switch (AKey) {
    case VK_UP: row = std::max(0, row - 1); break;
    case VK_DOWN: row = std::min(static_cast<int>(rows.size()) - 1, row + 1); break;
    case VK_HOME: row = 0; break;
    case VK_END: row = static_cast<int>(rows.size()) - 1; break;
    case VK_RIGHT:
      if (fSelected != nullptr && fSelected->HasChildren() && !fSelected->Expanded()) fSelected->SetExpanded(true);
      AKey = 0;
      return;
    case VK_LEFT:
      if (fSelected != nullptr && fSelected->Expanded()) fSelected->SetExpanded(false);
      else if (fSelected != nullptr && fSelected->Parent() != nullptr) SetSelected(fSelected->Parent());
      AKey = 0;
      return;
    default: return;
  }
  SetSelected(rows[static_cast<std::size_t>(std::max(0, row))]);
  AKey = 0;
}

}  // namespace kx
