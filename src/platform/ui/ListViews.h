// The platform's list view as a plain model: items with a caption and sub-items, columns with
// captions and widths, one selected item, painted in report style (a header and one row an item)
// or as a plain list, and selection by mouse and arrow keys.
//
// What the Linux build answers: only the report and list styles are laid out (icon styles show
// as a list); there are no images, groups, in-place editing of captions or vertical scroll bar.
// In report style columns wider than the window scroll sideways under the window's horizontal bar,
// header and rows together.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/ui/Controls.h"

namespace kx {

class TCanvas;
class TCustomListView;

class TListItem {
 public:
  explicit TListItem(TCustomListView* AOwner) : fOwner(AOwner) {}
  const String& Caption() const { return fCaption; }
  void SetCaption(const String& AValue);
  std::vector<String>& SubItems() { return fSubItems; }
  const std::vector<String>& SubItems() const { return fSubItems; }
  void* Data() const { return fData; }
  void SetData(void* AValue) { fData = AValue; }
  int Index() const;
  bool Selected() const;

 private:
  TCustomListView* fOwner;
  String fCaption;
  std::vector<String> fSubItems;
  void* fData = nullptr;
  int fVirtualIndex = -1;
  friend class TCustomListView;
};

struct TListColumn {
  String Caption;
  int Width = 50;
  TAlignment Alignment = taLeftJustify;
  int Tag = 0;
};

enum TViewStyle : std::uint8_t { vsIcon, vsSmallIcon, vsList, vsReport };

// Virtual mode: the item of AIndex asked for, to be filled (caption, sub-items).
using TLVOwnerDataEvent = std::function<void(TObject* Sender, TListItem& AItem, int AIndex)>;
using TLVColumnClickEvent = std::function<void(TObject* Sender, TListColumn& AColumn)>;
// Before a row is drawn: the handler may set the canvas's font and brush colours for it.
using TLVCustomDrawItemEvent = std::function<void(TObject* Sender, TListItem& AItem, TCanvas& ACanvas)>;

class TCustomListView : public TWinControl {
  KX_PUBLISHED(TCustomListView)
 public:
  explicit TCustomListView(TComponent* AOwner);
  ~TCustomListView() override;

  TListColumn& AddColumn(const String& ACaption, int AWidth);
  std::vector<TListColumn>& Columns() { return fColumns; }
  TListItem* AddItem(const String& ACaption);
  void ClearItems();
  int Count() const { return fOwnerData ? fItemCount : static_cast<int>(fItems.size()); }
  TListItem* Item(int AIndex) const;
  int ItemIndex() const { return fItemIndex; }
  void SetItemIndex(int AValue);
  TListItem* Selected() const { return fItemIndex >= 0 ? Item(fItemIndex) : nullptr; }
  TViewStyle ViewStyle() const { return fViewStyle; }
  void SetViewStyle(TViewStyle AValue);
  bool ReadOnly() const { return fReadOnly; }
  void SetReadOnly(bool AValue) { fReadOnly = AValue; }
  bool RowSelect() const { return fRowSelect; }
  void SetRowSelect(bool AValue);
  bool ShowColumnHeaders() const { return fShowColumnHeaders; }
  void SetShowColumnHeaders(bool AValue);
  int TopIndex() const { return fTopIndex; }
  int RowHeight() const { return fRowHeight; }
  // The header's height in report style with headers shown, else 0.
  int HeaderHeight() const;
  // The item's row in client coordinates.
  TRect ItemRect(int AIndex) const;
  // The item at a client point, -1 for none.
  int ItemAtPos(TPoint APos) const;
  TRect NonClientEdges() const override;
  // Columns are changed in place through Columns(): a repaint asked for measures them again.
  void Invalidate() override;
  // How far the columns are scrolled to the left, in pixels.
  int ScrollLeft() const { return fScrollLeft; }

  TNotifyEvent OnChange;

  // Virtual mode (OwnerData): the list holds no items; it has ItemCount rows and asks OnData for
  // the item of a row whenever it needs one (Item answers a scratch item filled so).
  bool OwnerData() const { return fOwnerData; }
  void SetOwnerData(bool AValue);
  int ItemCount() const { return Count(); }
  void SetItemCount(int AValue);
  TLVOwnerDataEvent OnData;
  // A click on a column header (report style).
  TLVColumnClickEvent OnColumnClick;
  TLVCustomDrawItemEvent OnCustomDrawItem;

 protected:
  void Dispatch(TMessage& AMessage) override;
  void PaintWindow(HDC ADC) override;
  void MouseDown(TMouseButton AButton, TShiftState AShift, int X, int Y) override;
  void KeyDown(std::uint16_t& AKey, TShiftState AShift) override;
  // Draws one row; descendants paint rows of their own.
  virtual void DrawItem(TCanvas& ACanvas, int AIndex, const TRect& ARect, bool ASelected);

 private:
  int VisibleRows() const;
  int ColumnsWidth() const;
  // The horizontal bar's range is the columns' width and its page the client width.
  void UpdateScrollBar();
  void ScrollTo(int ALeft);
  void HorzScroll(int ACode, int APos);
  int fScrollLeft = 0;
  bool fUpdatingScrollBar = false;
  std::vector<TListColumn> fColumns;
  std::vector<std::unique_ptr<TListItem>> fItems;
  int fItemIndex = -1;
  int fTopIndex = 0;
  int fRowHeight = 17;
  TViewStyle fViewStyle = vsIcon;
  bool fReadOnly = false;
  bool fRowSelect = false;
  bool fShowColumnHeaders = true;
  bool fOwnerData = false;
  int fItemCount = 0;
  std::unique_ptr<TListItem> fScratch;
};

class TListView : public TCustomListView {
  KX_PUBLISHED(TListView)
 public:
  explicit TListView(TComponent* AOwner) : TCustomListView(AOwner) {}
};

}  // namespace kx
