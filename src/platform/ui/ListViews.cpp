/*
 * Implements a list control that holds its own items or, in owner-data mode, asks a handler for
 * each row as it is needed. Rows are addressed by index: the first shown row and the selected row
 * are kept as indexes, and painting, hit testing and key handling derive positions from them.
 * Changes go through Invalidate, which refits the horizontal scroll bar before it repaints. In
 * report style the columns share one horizontal offset, which header painting, row painting and
 * header clicks subtract alike.
 */
#include "platform/ui/ListViews.h"

#include <algorithm>
#include <memory>

#include "platform/gfx/Canvas.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/Messages.h"
#include "platform/ui/StdCtrls.h"

namespace kx {

void TListItem::SetCaption(const String& AValue) {
  fCaption = AValue;
  fOwner->Invalidate();
}

// Owned items are found by a linear search, so the cost grows with the list; -1 means the owner no
// longer holds this item.
int TListItem::Index() const {
  if (fOwner->OwnerData()) return fVirtualIndex;
  for (int i = 0; i < fOwner->Count(); ++i)
    if (fOwner->Item(i) == this) return i;
  return -1;
}

bool TListItem::Selected() const {
  // Owner-data rows compare by index, because Item() builds a new record at each call and a
  // pointer can't identify a row there.
  return fOwner->OwnerData() ? fVirtualIndex >= 0 && fVirtualIndex == fOwner->ItemIndex() : fOwner->Selected() == this;
}

const TClassInfo& TCustomListView::StaticClassInfo() {
  static const TClassInfo info(
      u"TCustomListView", &TWinControl::StaticClassInfo(),
      {Published(u"ReadOnly", &TCustomListView::ReadOnly, &TCustomListView::SetReadOnly),
       Published(u"RowSelect", &TCustomListView::RowSelect, &TCustomListView::SetRowSelect),
       Published(u"ItemIndex", &TCustomListView::ItemIndex, &TCustomListView::SetItemIndex)});
  return info;
}

const TClassInfo& TListView::StaticClassInfo() {
  static const TClassInfo info(u"TListView", &TCustomListView::StaticClassInfo());
  return info;
}

TCustomListView::TCustomListView(TComponent* AOwner) : TWinControl(AOwner) {
  SetBounds(0, 0, 250, 150);
  SetTabStop(true);
  SetColor(clWindow);
}

TCustomListView::~TCustomListView() = default;

// In owner-data mode the record returned is a single scratch item, replaced by the next call: use
// it before asking for another row, and never keep the pointer. Owned items are checked by at(),
// where a negative index becomes a huge one and throws too.
TListItem* TCustomListView::Item(int AIndex) const {
  if (!fOwnerData) return fItems.at(static_cast<std::size_t>(AIndex)).get();
  if (AIndex < 0 || AIndex >= fItemCount) throw EListError(SListIndexError, {AIndex});
  auto& scratch = const_cast<std::unique_ptr<TListItem>&>(fScratch);
  scratch = std::make_unique<TListItem>(const_cast<TCustomListView*>(this));
  // The index is set before OnData runs, so the handler can already ask the item for its Index().
  scratch->fVirtualIndex = AIndex;
  if (OnData) OnData(const_cast<TCustomListView*>(this), *scratch, AIndex);
  return scratch.get();
}

// Switching modes in either direction drops the items, the count and the selection, without an
// OnChange. Owner-data mode then shows nothing until SetItemCount is called.
void TCustomListView::SetOwnerData(bool AValue) {
  if (fOwnerData == AValue) return;
  fItems.clear();
  fItemCount = 0;
  fOwnerData = AValue;
  fItemIndex = -1;
  fTopIndex = 0;
  Invalidate();
}

// Ignored outside owner-data mode, and a negative count becomes 0. A selection past the new end is
// dropped without an OnChange, and the top row moves to the last row: top 40 with a count of 10
// becomes 9.
void TCustomListView::SetItemCount(int AValue) {
  if (!fOwnerData) return;
  fItemCount = std::max(0, AValue);
  if (fItemIndex >= fItemCount) fItemIndex = -1;
  if (fTopIndex >= fItemCount) fTopIndex = std::max(0, fItemCount - 1);
  Invalidate();
}

TListColumn& TCustomListView::AddColumn(const String& ACaption, int AWidth) {
  fColumns.push_back(TListColumn{ACaption, AWidth});
  Invalidate();
  return fColumns.back();
}

// The item is appended before its caption is set, so the repaint this causes already counts it.
// The pointer stays valid while more items are added; ClearItems or SetOwnerData frees it.
TListItem* TCustomListView::AddItem(const String& ACaption) {
  fItems.push_back(std::make_unique<TListItem>(this));
  fItems.back()->SetCaption(ACaption);
  return fItems.back().get();
}

void TCustomListView::ClearItems() {
  fItems.clear();
  fItemIndex = -1;
  fTopIndex = 0;
  Invalidate();
}

// Any index out of range means no selection. Setting the current index again returns early, so
// OnChange runs only for a real change.
void TCustomListView::SetItemIndex(int AValue) {
  if (AValue < -1 || AValue >= Count()) AValue = -1;
  if (fItemIndex == AValue) return;
  fItemIndex = AValue;
  if (AValue >= 0) {
    // Scrolls no further than needed: with 5 visible rows and top 0, selecting row 7 makes the top
    // 3, so rows 3 to 7 show.
    if (AValue < fTopIndex) fTopIndex = AValue;
    else if (AValue >= fTopIndex + VisibleRows()) fTopIndex = AValue - VisibleRows() + 1;
  }
  Invalidate();
  OnChange(this);
}

void TCustomListView::SetViewStyle(TViewStyle AValue) {
  fViewStyle = AValue;
  Invalidate();
}

void TCustomListView::SetRowSelect(bool AValue) {
  fRowSelect = AValue;
  Invalidate();
}

void TCustomListView::SetShowColumnHeaders(bool AValue) {
  fShowColumnHeaders = AValue;
  Invalidate();
}

int TCustomListView::HeaderHeight() const {
  return fViewStyle == vsReport && fShowColumnHeaders ? fRowHeight + 3 : 0;
}

// Counts whole rows only, and at least 1 even in a tiny window, so paging moves and SetItemIndex
// never puts the top row below the selected one.
int TCustomListView::VisibleRows() const { return std::max(1, (ClientHeight() - HeaderHeight()) / fRowHeight); }

int TCustomListView::ColumnsWidth() const {
  int width = 0;
  for (const TListColumn& column : fColumns) width += column.Width;
  return width;
}

void TCustomListView::Invalidate() {
  UpdateScrollBar();
  TWinControl::Invalidate();
}

void TCustomListView::UpdateScrollBar() {
  // The bar's own change of the client area repaints, which comes back here.
  if (!HandleAllocated() || fUpdatingScrollBar) return;
  fUpdatingScrollBar = true;
  const bool report = fViewStyle == vsReport && !fColumns.empty();
  const int width = report ? ColumnsWidth() : 0;
  TScrollInfo info;
  info.fMask = SIF_RANGE | SIF_PAGE;
  info.nMin = 0;
  // The range includes its end: columns 300 wide give 0 to 299, which a page of 300 covers
  // entirely.
  info.nMax = std::max(width - 1, 0);
  info.nPage = static_cast<std::uint32_t>(std::max(ClientWidth(), 0));
  SetScrollInfo(Handle(), SB_HORZ, info, true);
  // A bar shown or gone changes the client width, and so the page.
  if (static_cast<int>(info.nPage) != ClientWidth()) {
    info.nPage = static_cast<std::uint32_t>(std::max(ClientWidth(), 0));
    SetScrollInfo(Handle(), SB_HORZ, info, true);
  }
  fUpdatingScrollBar = false;
  // Narrower columns or a wider window leave no columns scrolled out of reach.
  ScrollTo(fScrollLeft);
}

void TCustomListView::ScrollTo(int ALeft) {
  // The furthest offset brings the last column's right edge to the client's: columns of 400 in a
  // client of 250 stop at 150. Other styles stay at 0.
  const int left = std::clamp(ALeft, 0, std::max(0, (fViewStyle == vsReport ? ColumnsWidth() : 0) - ClientWidth()));
  if (HandleAllocated() && IsScrollBarVisible(Handle(), SB_HORZ)) {
    TScrollInfo info;
    info.fMask = SIF_POS;
    info.nPos = left;
    SetScrollInfo(Handle(), SB_HORZ, info, true);
  }
  if (left == fScrollLeft) return;
  fScrollLeft = left;
  TWinControl::Invalidate();
}

// A line is a few characters' width, a page the client width.
void TCustomListView::HorzScroll(int ACode, int APos) {
  constexpr int line = 16;
  // At least one line, so paging still moves when the client area has almost no width.
  const int page = std::max(ClientWidth(), line);
  switch (ACode) {
    case SB_LINELEFT: ScrollTo(fScrollLeft - line); break;
    case SB_LINERIGHT: ScrollTo(fScrollLeft + line); break;
    case SB_PAGELEFT: ScrollTo(fScrollLeft - page); break;
    case SB_PAGERIGHT: ScrollTo(fScrollLeft + page); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: ScrollTo(APos); break;
    case SB_LEFT: ScrollTo(0); break;
    case SB_RIGHT: ScrollTo(ColumnsWidth()); break;
    default: break;
  }
}

// Rows above the top one get positions above the header. With a header of 20, rows of 17 and top
// 5, row 7 spans 54 to 71.
TRect TCustomListView::ItemRect(int AIndex) const {
  const int top = HeaderHeight() + (AIndex - fTopIndex) * fRowHeight;
  return Rect(0, top, ClientWidth(), top + fRowHeight);
}

int TCustomListView::ItemAtPos(TPoint APos) const {
  // The header is ruled out before the division, which rounds toward zero and would take a point
  // just above the rows for the top row.
  if (APos.X < 0 || APos.X >= ClientWidth() || APos.Y < HeaderHeight()) return -1;
  const int index = (APos.Y - HeaderHeight()) / fRowHeight + fTopIndex;
  return index < Count() ? index : -1;
}

void TCustomListView::DrawItem(TCanvas& ACanvas, int AIndex, const TRect& ARect, bool ASelected) {
  TListItem& item = *Item(AIndex);
  // Both colours are reset before the handler runs, so it starts from the control's own and
  // whatever it sets becomes this row's.
  const TColor defaultFont = Font().Color();
  ACanvas.Brush().SetColor(Color());
  ACanvas.Font().SetColor(defaultFont);
  if (OnCustomDrawItem) {
    OnCustomDrawItem(this, item, ACanvas);
    if (!ASelected || !fRowSelect) ACanvas.FillRect(ARect);
  }
  // Read after the handler, so its font colour survives the highlight and can be restored for the
  // other cells.
  const TColor rowFont = ACanvas.Font().Color();
  const bool report = fViewStyle == vsReport && !fColumns.empty();
  const int firstWidth = report ? fColumns.front().Width : ARect.Width();
  // The 6 is the text's left inset of 3 and as much on the right. A caption 40 wide highlights 46,
  // or less if the first column is narrower.
  const int textWidth = ACanvas.TextWidth(item.Caption()) + 6;
  const TRect selection = fRowSelect && report ? ARect : Rect(ARect.Left, ARect.Top, ARect.Left + std::min(firstWidth, textWidth), ARect.Bottom);
  if (ASelected) {
    ACanvas.Brush().SetColor(Focused() ? clHighlight : clBtnFace);
    ACanvas.FillRect(selection);
  }
  ACanvas.Brush().SetStyle(bsClear);
  const int textTop = ARect.Top + (ARect.Height() - ACanvas.TextHeight(u"Wy")) / 2;
  ACanvas.Font().SetColor(ASelected && Focused() ? clHighlightText : rowFont);
  TRect cell = Rect(ARect.Left, ARect.Top, ARect.Left + firstWidth, ARect.Bottom);
  ACanvas.TextRect(cell, cell.Left + 3, textTop, item.Caption());
  if (report) {
    // Without row select only the caption is highlighted, so the other cells go back to the row's
    // colour.
    if (!fRowSelect) ACanvas.Font().SetColor(rowFont);
    int left = cell.Right;
    for (std::size_t c = 1; c < fColumns.size(); ++c) {
      cell = Rect(left, ARect.Top, left + fColumns[c].Width, ARect.Bottom);
      // Column 0 shows the caption, so column 1 takes SubItems()[0]. A row with too few subitems
      // leaves cells blank, but the position still advances.
      if (c - 1 < item.SubItems().size()) {
        const String& text = item.SubItems()[c - 1];
        const int x = fColumns[c].Alignment == taRightJustify ? cell.Right - 4 - ACanvas.TextWidth(text) : cell.Left + 3;
        ACanvas.TextRect(cell, x, textTop, text);
      }
      left = cell.Right;
    }
  }
  // The same canvas paints the next row, whose fills need a solid brush.
  ACanvas.Brush().SetStyle(bsSolid);
}

void TCustomListView::PaintWindow(HDC ADC) {
  TCanvas canvas;
  // The empty deleter leaves the device context with the caller; the canvas only borrows it.
  canvas.SetContext(std::shared_ptr<TDeviceContext>(ADC, [](TDeviceContext*) {}));
  canvas.Font().Assign(&Font());
  canvas.Brush().SetColor(Color());
  canvas.FillRect(ClientRect());
  if (const int header = HeaderHeight(); header > 0) {
    int left = -fScrollLeft;
    for (const TListColumn& column : fColumns) {
      TRect box = Rect(left, 0, left + column.Width, header);
      canvas.Brush().SetColor(clBtnFace);
      canvas.FillRect(box);
      canvas.Pen().SetColor(clBtnShadow);
      canvas.MoveTo(box.Right - 1, box.Top + 2);
      canvas.LineTo(box.Right - 1, box.Bottom - 2);
      canvas.MoveTo(box.Left, box.Bottom - 1);
      canvas.LineTo(box.Right, box.Bottom - 1);
      canvas.Brush().SetStyle(bsClear);
      canvas.Font().SetColor(clWindowText);
      canvas.TextRect(box, box.Left + 4, (header - canvas.TextHeight(u"Wy")) / 2, column.Caption);
      canvas.Brush().SetStyle(bsSolid);
      left = box.Right;
    }
    if (left < ClientWidth()) {
      canvas.Brush().SetColor(clBtnFace);
      canvas.FillRect(Rect(left, 0, ClientWidth(), header));
    }
  }
  // One row more than fits whole, so a partly visible row at the bottom is painted.
  const int last = std::min(Count(), fTopIndex + VisibleRows() + 1);
  for (int i = fTopIndex; i < last; ++i) {
    // DrawItem and its handler change the font, so each row starts again from the control's.
    canvas.Font().Assign(&Font());
    // The row runs the columns' width, scrolled with them, and at least the client's.
    TRect row = ItemRect(i);
    row.Left = -fScrollLeft;
    row.Right = std::max(ClientWidth(), ColumnsWidth() - fScrollLeft);
    DrawItem(canvas, i, row, i == fItemIndex);
  }
}

void TCustomListView::MouseDown(TMouseButton AButton, TShiftState AShift, int X, int Y) {
  TWinControl::MouseDown(AButton, AShift, X, Y);
  if (AButton != mbLeft) return;
  if (CanFocus() && !Focused()) SetFocus();
  if (Y < HeaderHeight()) {
    int left = -fScrollLeft;
    for (TListColumn& column : fColumns) {
      if (X >= left && X < left + column.Width) {
        if (OnColumnClick) OnColumnClick(this, column);
        // Returns straight after the handler, so the loop doesn't go on over columns it may have
        // changed.
        return;
      }
      left += column.Width;
    }
    return;
  }
  const int index = ItemAtPos(Point(X, Y));
  // A click below the last row keeps the selection.
  if (index >= 0) SetItemIndex(index);
}

void TCustomListView::KeyDown(std::uint16_t& AKey, TShiftState AShift) {
  TWinControl::KeyDown(AKey, AShift);
  if (Count() == 0) return;
  // With nothing selected this is -1, so Down picks row 0, and so does Up through its lower bound.
  int index = fItemIndex;
  switch (AKey) {
    case VK_UP: index = std::max(0, index - 1); break;
    case VK_DOWN: index = std::min(Count() - 1, index + 1); break;
    case VK_HOME: index = 0; break;
    case VK_END: index = Count() - 1; break;
    case VK_PRIOR: index = std::max(0, index - VisibleRows()); break;
    case VK_NEXT: index = std::min(Count() - 1, index + VisibleRows()); break;
    default: return;
  }
  SetItemIndex(index);
  // A zeroed key counts as used up, even when the selection was already at the end; other keys
  // pass on unchanged.
  AKey = 0;
}

TRect TCustomListView::NonClientEdges() const { return ClientEdgeAround(TWinControl::NonClientEdges()); }

void TCustomListView::Dispatch(TMessage& AMessage) {
  if (AMessage.Msg == WM_HSCROLL) {
    HorzScroll(static_cast<int>(AMessage.WParam & 0xFFFF), static_cast<int>(static_cast<std::uint16_t>(AMessage.WParam >> 16)));
    AMessage.Result = 0;
    return;
  }
  TWinControl::Dispatch(AMessage);
  if (AMessage.Msg == WM_NCPAINT) PaintControlClientEdge(*this, AMessage);
  // Runs after the inherited handling, once the new size is in force. At creation it sets up the
  // bar, since earlier calls without a handle did nothing.
  if (AMessage.Msg == WM_CREATE || AMessage.Msg == WM_SIZE) UpdateScrollBar();
}

}  // namespace kx
