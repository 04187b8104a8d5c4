/*
 * Lays out, paints and operates a strip of tabs and ties each shown tab to a page. The tab list
 * lives in a TTabWindow that exists from CreateWnd until WM_NCDESTROY; SaveTabs and CreateWnd
 * carry it across a recreation. Layout computes the rectangles afresh on each call, and painting,
 * hit testing and the page area all rest on it. FPages holds every sheet in page order while the
 * tab list holds the showing ones, so page and tab indexes can differ. A change by the user asks
 * CanChange, then selects, then calls Change and PageActivated.
 */
#include "controls/uVclPageControl.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/gfx/TextLayout.h"
#include "platform/gfx/Themes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Locale.h"
#include "platform/ui/Forms.h"
#include "platform/ui/WindowMetrics.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"

namespace kx {

namespace {

// Longest text that Get returns, in char16_t units; the stored text itself is not cut.
constexpr int kMaxTabText = 4096;
constexpr int kEdge = 2;
constexpr int kPageInset = 4;
constexpr int kImageGap = 3;

// The up-down arrows of a single row of tabs at the top or bottom that does not fit: two square
// buttons at the row's right end, left and right, as large as the tab is high up to 17 pixels at
// 96 pixels per inch (scaled to the control's density); empty when the row fits.
struct TTabArrows {
  TRect Left;
  TRect Right;
  bool Shown() const { return !Left.IsEmpty(); }
};

// At 96 pixels per inch a tab 21 high gets arrows of 17, and a tab 14 high gets arrows of 14.
int TabArrowSize(int ATabHeight, int ADpi) { return std::min(ATabHeight, ScaleForDpi(17, ADpi)); }

// The rectangles stay empty when there is no overflow, which is what Shown tests. With a client
// width of 200 and arrows of 17, the right button spans 181 to 198 and the left one 164 to 181,
// centred on the first tab's height.
TTabArrows TabArrows(const std::vector<TRect>& ARects, bool AOverflow, int AArrowSize, int AClientWidth) {
  TTabArrows arrows;
  if (!AOverflow || ARects.empty()) return arrows;
  const int size = AArrowSize;
  const int top = ARects.front().Top + (ARects.front().Height() - size) / 2;
  const int right = AClientWidth - kEdge;
  arrows.Right = Rect(right - size, top, right, top + size);
  arrows.Left = Rect(right - 2 * size, top, right - size, top + size);
  return arrows;
}

// ANumber * ANumerator / ADenominator, rounded half away from zero.
int MulDiv(int ANumber, int ANumerator, int ADenominator) {
  if (ADenominator == 0) return -1;
  // The product is formed in double, so two large numbers cannot overflow before the division. For
  // example 25 * 3 / 2 gives 37.5 and becomes 38, and -37.5 becomes -38.
  return static_cast<int>(std::lround(static_cast<double>(ANumber) * ANumerator / ADenominator));
}

bool CustomStyleActive() { return TStyleManager::IsCustomStyleActive(); }

// Binds a canvas to a paint context for the time of one paint.
class TPaintBinding {
 public:
  TPaintBinding(TCanvas& ACanvas, HDC ADC) : fCanvas(ACanvas), fPrevious(ACanvas.Context()) {
    // The deleter does nothing because the context belongs to the caller of the paint. The
    // canvas's former context is held in fPrevious and put back by the destructor, also when
    // drawing throws.
    fCanvas.SetContext(std::shared_ptr<TDeviceContext>(ADC, [](TDeviceContext*) {}));
  }
  ~TPaintBinding() { fCanvas.SetContext(fPrevious); }
  TPaintBinding(const TPaintBinding&) = delete;
  TPaintBinding& operator=(const TPaintBinding&) = delete;

 private:
  TCanvas& fCanvas;
  std::shared_ptr<TDeviceContext> fPrevious;
};

}  // namespace

// Drops the accelerator marks so that Layout measures what is drawn: "&File" gives "File" and
// "A&&B" gives "A&B". An ampersand at the very end has nothing to mark and is kept.
String TabDisplayText(StringView ACaption) {
  String text;
  for (std::size_t i = 0; i < ACaption.size(); ++i) {
    if (ACaption[i] == u'&' && i + 1 < ACaption.size()) ++i;
    text += ACaption[i];
  }
  return text;
}

// ---- TTabStrings ----

int TTabStrings::GetCount() const { return static_cast<int>(FTabControl->TabWindow().Items.size()); }

// The strings own no tabs; they read and write the control's TTabWindow. Since TabWindow creates
// the handle on demand, even a read can create the window, and it throws when that is not
// possible.
String TTabStrings::Get(int index) const {
  auto& items = FTabControl->TabWindow().Items;
  if (index < 0 || index >= static_cast<int>(items.size())) throw EListError(Format(STabFailRetrieve, {index}));
  String text = items[static_cast<std::size_t>(index)].Text;
  if (text.size() > kMaxTabText) text.resize(kMaxTabText);
  return text;
}

void TTabStrings::Put(int index, StringView s) {
  auto& items = FTabControl->TabWindow().Items;
  if (index < 0 || index >= static_cast<int>(items.size())) throw EListError(Format(STabFailSet, {s, index}));
  auto& item = items[static_cast<std::size_t>(index)];
  item.Text = String(s);
  item.Image = FTabControl->GetImageIndex(index);
  FTabControl->TabsChanged();
}

TStringsObject TTabStrings::GetObject(int index) const {
  auto& items = FTabControl->TabWindow().Items;
  if (index < 0 || index >= static_cast<int>(items.size())) throw EListError(Format(STabFailGetObject, {index}));
  return items[static_cast<std::size_t>(index)].Object;
}

void TTabStrings::PutObject(int index, TStringsObject object) {
  auto& items = FTabControl->TabWindow().Items;
  if (index < 0 || index >= static_cast<int>(items.size())) throw EListError(Format(STabFailSetObject, {index}));
  // The object is neither measured nor drawn, so no layout or repaint follows. A page control
  // keeps the tab's sheet here, and UpdateActivePage relies on that.
  items[static_cast<std::size_t>(index)].Object = object;
}

void TTabStrings::Insert(int index, StringView s) { InsertObject(index, s, nullptr); }

void TTabStrings::InsertObject(int index, StringView s, TStringsObject object) {
  auto& window = FTabControl->TabWindow();
  if (index < 0 || index > static_cast<int>(window.Items.size())) throw EListError(Format(STabFailSet, {s, index}));
  TKVclCustomTabControl::TTabItem item;
  item.Text = String(s);
  item.Object = object;
  item.Image = FTabControl->GetImageIndex(index);
  window.Items.insert(window.Items.begin() + index, item);
  // The first tab of an empty strip becomes selected. Otherwise the selection stays on the same
  // tab: with tab 2 selected, an insertion at 1 moves CurSel to 3, while one at 3 leaves it at 2.
  if (window.CurSel < 0 && window.Items.size() == 1)
    window.CurSel = 0;
  else if (window.CurSel >= index)
    ++window.CurSel;
  FTabControl->TabsChanged();
}

void TTabStrings::Delete(int index) {
  auto& window = FTabControl->TabWindow();
  if (index < 0 || index >= static_cast<int>(window.Items.size())) throw EListError(Format(STabFailDelete, {index}));
  window.Items.erase(window.Items.begin() + index);
  // Deleting the selected tab leaves nothing selected, and choosing a successor is up to the
  // caller, as DeleteTab of the page control does. Deleting a tab before the selected one moves
  // CurSel down with its tab.
  if (window.CurSel == index)
    window.CurSel = -1;
  else if (window.CurSel > index)
    --window.CurSel;
  // Keeps the scroll position inside the shorter list: with three tabs and FirstVisible at 2, a
  // deletion brings it to 1. An empty list gives 0.
  window.FirstVisible = std::min(window.FirstVisible, std::max(0, static_cast<int>(window.Items.size()) - 1));
  FTabControl->TabsChanged();
}

void TTabStrings::Clear() {
  auto& window = FTabControl->TabWindow();
  window.Items.clear();
  window.CurSel = -1;
  window.FirstVisible = 0;
  FTabControl->TabsChanged();
}

void TTabStrings::SetUpdateState(bool AUpdating) {
  // While this flag is set TabsChanged returns at once, so a batch of edits costs a single
  // realignment. It has to be cleared before the TabsChanged call below, or that call would do
  // nothing either.
  FTabControl->FUpdating = AUpdating;
  if (FTabControl->HandleAllocated()) FTabControl->Perform(WM_SETREDRAW, AUpdating ? 0 : 1);
  if (!AUpdating) {
    FTabControl->Invalidate();
    FTabControl->TabsChanged();
  }
}

// ---- TKVclCustomTabControl ----

const TClassInfo& TKVclCustomTabControl::StaticClassInfo() {
  static const TClassInfo info(
      u"TKVclCustomTabControl", &TWinControl::StaticClassInfo(),
      {Published(u"HotTrack", &TKVclCustomTabControl::HotTrack, &TKVclCustomTabControl::SetHotTrack),
       Published(u"MultiLine", &TKVclCustomTabControl::MultiLine, &TKVclCustomTabControl::SetMultiLine),
       Published(u"OwnerDraw", &TKVclCustomTabControl::OwnerDraw, &TKVclCustomTabControl::SetOwnerDraw),
       Published(u"RaggedRight", &TKVclCustomTabControl::RaggedRight, &TKVclCustomTabControl::SetRaggedRight),
       Published(u"ScrollOpposite", &TKVclCustomTabControl::ScrollOpposite, &TKVclCustomTabControl::SetScrollOpposite),
       Published(u"TabHeight", &TKVclCustomTabControl::StoredTabHeight, &TKVclCustomTabControl::SetTabHeight),
       Published(u"TabWidth", &TKVclCustomTabControl::TabWidth, &TKVclCustomTabControl::SetTabWidth),
       Published(u"TabIndex", &TKVclCustomTabControl::TabIndex, &TKVclCustomTabControl::SetTabIndexValue)});
  return info;
}

TKVclCustomTabControl::TKVclCustomTabControl(TComponent* AOwner) : TWinControl(AOwner) {
  // The string list is a view that holds a pointer back to this control, so it can exist before
  // any window does.
  FTabs = std::make_unique<TTabStrings>(this);
  FCanvas = std::make_unique<TControlCanvas>();
  FCanvas->SetControl(this);
  SetBounds(0, 0, 289, 193);
  SetTabStop(true);
  SetControlStyle(TControlStyle{csAcceptsControls, csDoubleClicks, csPannable, csGestures});
}

TKVclCustomTabControl::~TKVclCustomTabControl() {
  // Withdraws the request for a notice, so the image list does not call a destroyed control when
  // it is freed later.
  if (FImages != nullptr) FImages->RemoveFreeNotification(this);
}

// Gives the live tab state, creating the window first if need be. HandleNeeded runs CreateWnd,
// which fills fTabWindow; if it is still missing afterwards, the control has no parent to be
// created in and the call throws.
TKVclCustomTabControl::TTabWindow& TKVclCustomTabControl::TabWindow() {
  if (!fTabWindow) HandleNeeded();
  if (!fTabWindow) throw EInvalidOperation(SParentRequired, {GetName()});
  return *fTabWindow;
}

void TKVclCustomTabControl::CreateParams(TCreateParams& AParams) {
  TWinControl::CreateParams(AParams);
  AParams.WinClassName = u"SysTabControl32";
  AParams.Style |= WS_CLIPCHILDREN;
  AParams.WindowClassStyle |= CS_DBLCLKS;
}

void TKVclCustomTabControl::CreateWnd() {
  // Made before the base creates the window, so messages that arrive during creation and the size
  // and padding messages below find a place to store their values.
  fTabWindow = std::make_unique<TTabWindow>();
  TWinControl::CreateWnd();
  if (CustomStyleActive()) Perform(TCM_SETPADDING, 0, MakeLParam(DetermineTabPadding(), 7));
  if (FTabSize.X != 0 || DetermineTabHeight() != 0) UpdateTabSize();
  if (FSaveTabs) {
    auto& window = *fTabWindow;
    for (int i = 0; i < FSaveTabs->Count(); ++i) {
      TTabItem item;
      item.Text = FSaveTabs->Get(i);
      item.Object = FSaveTabs->GetObject(i);
      window.Items.push_back(item);
    }
    // The images are asked for in a second pass, when the list is complete, so an OnGetImageIndex
    // handler that looks at the tabs finds them all.
    for (int i = 0; i < static_cast<int>(window.Items.size()); ++i)
      window.Items[static_cast<std::size_t>(i)].Image = GetImageIndex(i);
    // A saved index outside the restored list becomes -1, which means no selection.
    window.CurSel = FSaveTabIndex >= 0 && FSaveTabIndex < static_cast<int>(window.Items.size()) ? FSaveTabIndex : -1;
    FSaveTabs.reset();
    TabsChanged();
  }
}

// Needs a live fTabWindow. Text, object and selected index are kept; image indexes are not,
// because CreateWnd asks for them again.
void TKVclCustomTabControl::SaveTabs() {
  FSaveTabs = std::make_unique<TStringList>();
  for (const TTabItem& item : fTabWindow->Items) FSaveTabs->AddObject(item.Text, item.Object);
  FSaveTabIndex = fTabWindow->CurSel;
}

void TKVclCustomTabControl::UpdateTabSize() {
  // TCM_SETITEMSIZE merely stores the size, unlike TCM_SETPADDING, so the realignment has to be
  // started here. A height of 0 leaves the choice to Layout.
  Perform(TCM_SETITEMSIZE, 0, MakeLParam(FTabSize.X, DetermineTabHeight()));
  TabsChanged();
}

void TKVclCustomTabControl::UpdateTabImages() {
  if (!fTabWindow) return;
  for (int i = 0; i < static_cast<int>(fTabWindow->Items.size()); ++i)
    fTabWindow->Items[static_cast<std::size_t>(i)].Image = GetImageIndex(i);
  Invalidate();
}

void TKVclCustomTabControl::TabsChanged() {
  if (FUpdating) return;
  // The strip's thickness and number of rows decide where the page area begins, so the child
  // controls are aligned again and not just repainted.
  Realign();
  Invalidate();
}

void TKVclCustomTabControl::RecreateIfAllocated() {
  if (HandleAllocated()) RecreateWnd();
}

void TKVclCustomTabControl::Dispatch(TMessage& AMessage) {
  switch (AMessage.Msg) {
    case WM_GETDLGCODE:
      AMessage.Result = DLGC_WANTARROWS;
      return;
    case TCM_SETPADDING:
      if (fTabWindow) fTabWindow->Padding = Point(LParamX(AMessage.LParam), LParamY(AMessage.LParam));
      AMessage.Result = 0;
      TabsChanged();
      return;
    case TCM_SETITEMSIZE:
      if (fTabWindow) {
        const TSize old = fTabWindow->ItemSize;
        fTabWindow->ItemSize = TSize{LParamX(AMessage.LParam), LParamY(AMessage.LParam)};
        AMessage.Result = MakeLParam(old.cx, old.cy);
      }
      return;
    case WM_DESTROY: {
      // The focus leaves first, so the window does not go with it.
      const HWND focus = GetFocus();
      if (focus != 0 && (focus == fHandle || ContainsControl(FindControl(focus)))) kx::SetFocus(0);
      if (fTabWindow && !fTabWindow->Items.empty()) SaveTabs();
      TWinControl::Dispatch(AMessage);
      return;
    }
    case WM_NCDESTROY:
      // A window destroyed with its parent may see no WM_DESTROY of its own; the texts are kept here then.
      if (fTabWindow && !FSaveTabs && HandleAllocated()) SaveTabs();
      fTabWindow.reset();
      TWinControl::Dispatch(AMessage);
      return;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // The selected tab shows the focus.
      TWinControl::Dispatch(AMessage);
      Invalidate();
      return;
    case CM_FONTCHANGED:
      // The row of tabs is as thick as the font's line: the pages move with it (the form's scaled
      // font comes after its controls have scaled and aligned).
      TWinControl::Dispatch(AMessage);
      if (fTabWindow) TabsChanged();
      return;
    case CM_STYLECHANGED:
      TWinControl::Dispatch(AMessage);
      if (fTabWindow) {
        // The window's padding and size as a new window under this style would have them.
        fTabWindow->Padding = Point(6, 3);
        if (CustomStyleActive()) Perform(TCM_SETPADDING, 0, MakeLParam(DetermineTabPadding(), 7));
        UpdateTabSize();
      }
      return;
    default: TWinControl::Dispatch(AMessage);
  }
}

void TKVclCustomTabControl::Notification(TComponent* AComponent, TOperation AOperation) {
  TWinControl::Notification(AComponent, AOperation);
  if (AOperation == opRemove && AComponent == FImages) {
    // The pointer goes first, because the calls below lead to Layout, which would otherwise ask
    // the vanishing list for its image size.
    FImages = nullptr;
    UpdateTabImages();
    TabsChanged();
  }
}

void TKVclCustomTabControl::SetHotTrack(bool AValue) {
  if (FHotTrack == AValue) return;
  FHotTrack = AValue;
  RecreateIfAllocated();
}

void TKVclCustomTabControl::SetImages(TCustomImageList* AValue) {
  if (FImages == AValue) return;
  if (FImages != nullptr) FImages->RemoveFreeNotification(this);
  FImages = AValue;
  if (FImages != nullptr) FImages->FreeNotification(this);
  UpdateTabImages();
  TabsChanged();
}

// Two rules tie the properties together: tabs at the left or right need MultiLine, and
// ScrollOpposite needs it too. Turning MultiLine off therefore throws for a side position, before
// anything is changed, and clears ScrollOpposite. SetScrollOpposite and SetTabPosition keep the
// same rules by turning MultiLine on. The fields are written directly, so the window is recreated
// once.
void TKVclCustomTabControl::SetMultiLine(bool AValue) {
  if (FMultiLine == AValue) return;
  if (!AValue && (FTabPosition == tpLeft || FTabPosition == tpRight)) throw EListError(STabMustBeMultiLine);
  FMultiLine = AValue;
  if (!AValue) FScrollOpposite = false;
  RecreateIfAllocated();
}

void TKVclCustomTabControl::SetMultiSelect(bool AValue) {
  if (FMultiSelect == AValue) return;
  FMultiSelect = AValue;
  RecreateIfAllocated();
}

void TKVclCustomTabControl::SetOwnerDraw(bool AValue) {
  if (FOwnerDraw == AValue) return;
  FOwnerDraw = AValue;
  RecreateIfAllocated();
}

void TKVclCustomTabControl::SetRaggedRight(bool AValue) {
  if (FRaggedRight == AValue) return;
  FRaggedRight = AValue;
  TabsChanged();
}

void TKVclCustomTabControl::SetScrollOpposite(bool AValue) {
  if (FScrollOpposite == AValue) return;
  FScrollOpposite = AValue;
  if (AValue) FMultiLine = true;
  RecreateIfAllocated();
}

void TKVclCustomTabControl::SetStyle(TTabStyle AValue) {
  if (FStyle == AValue) return;
  // Styles other than tsTabs go with tabs at the top, and SetTabPosition refuses the same pairs
  // from its side. To move styled tabs elsewhere, set the style back to tsTabs first.
  if (AValue != tsTabs && FTabPosition != tpTop) throw EInvalidOperation(SInvalidTabStyle);
  FStyle = AValue;
  RecreateIfAllocated();
}

void TKVclCustomTabControl::SetTabPosition(TTabPosition AValue) {
  if (FTabPosition == AValue) return;
  if (AValue != tpTop && FStyle != tsTabs) throw EInvalidOperation(SInvalidTabPosition);
  FTabPosition = AValue;
  if (AValue == tpLeft || AValue == tpRight) FMultiLine = true;
  RecreateIfAllocated();
}

void TKVclCustomTabControl::SetTabHeight(int AValue) {
  // A height of 0 is allowed and means automatic: Layout then derives it from font, image and
  // padding.
  if (AValue < 0) throw EInvalidOperation(Format(SPropertyOutOfRange, {ClassName()}));
  if (FTabSize.Y == AValue) return;
  FTabSize.Y = static_cast<std::int16_t>(AValue);
  if (fTabWindow) UpdateTabSize();
}

bool TKVclCustomTabControl::IsTabHeightStored() const { return !CustomStyleActive() && FTabSize.Y != 0; }

void TKVclCustomTabControl::SetTabWidth(int AValue) {
  if (AValue < 0) throw EInvalidOperation(Format(SPropertyOutOfRange, {ClassName()}));
  if (FTabSize.X == AValue) return;
  // The window is recreated when the width switches between automatic (0) and fixed. Going from 0
  // to 80 recreates it; going from 80 to 100 just sends the new size.
  const bool recreate = (FTabSize.X == 0) != (AValue == 0);
  FTabSize.X = static_cast<std::int16_t>(AValue);
  if (recreate)
    RecreateIfAllocated();
  else if (fTabWindow)
    UpdateTabSize();
}

void TKVclCustomTabControl::SetTabStopValue(bool AValue) {
  if (TabStop() == AValue) return;
  SetTabStop(AValue);
  if (!ComponentState().Contains(csDesigning)) RecreateIfAllocated();
}

// Reading the index may create the window, because the selection lives there. Without a parent the
// answer is -1, where TabWindow would throw.
int TKVclCustomTabControl::TabIndex() const {
  auto* self = const_cast<TKVclCustomTabControl*>(this);
  if (!fTabWindow && Parent() != nullptr) self->HandleNeeded();
  return fTabWindow ? fTabWindow->CurSel : -1;
}

// Selects without asking CanChange and without calling Change; SelectTabByUser adds those. Calls
// during loading and indexes out of range are ignored, and -1 clears the selection.
void TKVclCustomTabControl::SetTabIndex(int AValue) {
  if (ComponentState().Contains(csLoading)) return;
  TTabWindow& window = TabWindow();
  if (AValue < -1 || AValue >= static_cast<int>(window.Items.size())) return;
  window.CurSel = AValue;
  if (AValue >= 0 && !FMultiLine) {
    // A selected tab scrolled off to the left comes into view; one hidden on the right or under
    // the arrows as well, as far as the row scrolls.
    if (AValue < window.FirstVisible) window.FirstVisible = AValue;
    // Moves the row on by one tab per pass and lays it out again until the selected tab ends
    // before the arrows. With a client width of 300, arrows of 17 and five tabs of 100, the limit
    // is 264; the right edge of tab 3 goes from 402 to 302 to 202, so FirstVisible ends at 2. The
    // loop ends because FirstVisible grows towards a fixed bound.
    for (;;) {
      const TLayout layout = Layout();
      if (!layout.Overflow || window.FirstVisible >= std::min(AValue, layout.LastFirstVisible)) break;
      const int limit = ClientWidth() - kEdge - 2 * layout.ArrowSize;
      if (layout.Rects[static_cast<std::size_t>(AValue)].Right <= limit) break;
      ++window.FirstVisible;
    }
  }
  Invalidate();
}

bool TKVclCustomTabControl::CanShowTab(int) { return true; }

void TKVclCustomTabControl::DrawTab(int ATabIndex, const TRect& ARect, bool AActive) {
  if (OnDrawTab)
    OnDrawTab(this, ATabIndex, ARect, AActive);
  else
    Canvas().FillRect(ARect);
}

int TKVclCustomTabControl::GetImageIndex(int ATabIndex) {
  int image = ATabIndex;
  if (OnGetImageIndex) OnGetImageIndex(this, ATabIndex, image);
  return image;
}

std::int16_t TKVclCustomTabControl::DetermineTabHeight() { return FTabSize.Y; }

int TKVclCustomTabControl::DetermineTabPadding() { return 30; }

bool TKVclCustomTabControl::CanChange() {
  bool allow = true;
  if (OnChanging) OnChanging(this, allow);
  return allow;
}

void TKVclCustomTabControl::Change() { OnChange(this); }

// Returns false when the tab is already selected or CanChange refuses. The qualified call skips
// the page control's override, so there the page is switched by Change and not before it.
bool TKVclCustomTabControl::SelectTabByUser(int AIndex) {
  if (AIndex == TabIndex()) return false;
  if (!CanChange()) return false;
  TKVclCustomTabControl::SetTabIndex(AIndex);
  Change();
  PageActivated();
  return true;
}

void TKVclCustomTabControl::SetTabHighlighted(int AIndex, bool AValue) {
  if (!fTabWindow || AIndex < 0 || AIndex >= static_cast<int>(fTabWindow->Items.size())) return;
  fTabWindow->Items[static_cast<std::size_t>(AIndex)].Highlighted = AValue;
  Invalidate();
}

void TKVclCustomTabControl::MouseDown(TMouseButton AButton, TShiftState AShift, int X, int Y) {
  if (AButton == mbLeft && fTabWindow) {
    // The arrows of a row that does not fit scroll it by a tab.
    const TLayout layout = Layout();
    const TTabArrows arrows = TabArrows(layout.Rects, layout.Overflow, layout.ArrowSize, ClientWidth());
    if (arrows.Shown() && (arrows.Left.Contains(Point(X, Y)) || arrows.Right.Contains(Point(X, Y)))) {
      ScrollTabs(arrows.Left.Contains(Point(X, Y)) ? -1 : 1);
      TWinControl::MouseDown(AButton, AShift, X, Y);
      return;
    }
  }
  if (AButton == mbLeft) {
    // Gives -1 for a point under the arrows or beside the tabs, and the press then changes
    // nothing.
    const int index = IndexOfTabAt(X, Y);
    if (index >= 0) SelectTabByUser(index);
  }
  TWinControl::MouseDown(AButton, AShift, X, Y);
}

void TKVclCustomTabControl::KeyDown(std::uint16_t& AKey, TShiftState AShift) {
  // The base runs first, so a key handler may alter or clear the key before it is read as an
  // arrow.
  TWinControl::KeyDown(AKey, AShift);
  if (!AShift.Empty()) return;
  int step = 0;
  switch (AKey) {
    case VK_LEFT:
    case VK_UP: step = -1; break;
    case VK_RIGHT:
    case VK_DOWN: step = 1; break;
    default: return;
  }
  const int index = TabIndex() + step;
  if (index >= 0 && index < Tabs().Count()) SelectTabByUser(index);
  // The arrow key counts as used even at the ends of the row, where the selection stays put and
  // does not wrap round.
  AKey = 0;
}

int TKVclCustomTabControl::Density() {
  const TCustomForm* form = GetParentForm(this);
  return form != nullptr ? form->PixelsPerInch() : Screen()->PixelsPerInch();
}

// Works in three passes: the extent of each tab along the strip, then its start and row, then the
// rectangle for the side the tabs are on. For tabs at the left or right, "along" is vertical. It
// is more than a query: for a single row it writes the fitted FirstVisible back to the window
// state, and ScrollTabs and FirstVisibleTab depend on that. Without tabs just the thickness is
// filled in.
TKVclCustomTabControl::TLayout TKVclCustomTabControl::Layout() {
  TLayout layout;
  // The images and the platform's padding are for 96 pixels per inch; the tabs are laid out at
  // the control's density, as their font is.
  const int dpi = Density();
  const int imageWidth = FImages != nullptr ? FImages->WidthForDpi(dpi) : 0;
  const int imageHeight = FImages != nullptr ? FImages->HeightForDpi(dpi) : 0;
  const TPoint unscaled = fTabWindow ? fTabWindow->Padding : Point(6, 3);
  // (A custom style's padding comes scaled already.)
  const TPoint padding =
      CustomStyleActive() ? unscaled : Point(ScaleForDpi(unscaled.X, dpi), ScaleForDpi(unscaled.Y, dpi));
  const TSize itemSize = fTabWindow ? fTabWindow->ItemSize : TSize{0, 0};
  FCanvas->Font().Assign(&Font());
  // A fixed item height wins. Otherwise a text height of 13, an image height of 16 and a vertical
  // padding of 3 give 16 + 6 = 22.
  layout.Thickness = itemSize.cy > 0 ? itemSize.cy : std::max(FCanvas->TextHeight(u"Wg"), imageHeight) + 2 * padding.Y;
  if (!fTabWindow || fTabWindow->Items.empty()) return layout;
  const auto& items = fTabWindow->Items;
  const int count = static_cast<int>(items.size());
  std::vector<int> extents(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    int extent;
    // A text 40 wide with a padding of 6 and an image of 16 gives 40 + 12 + 19 = 71.
    if (FTabSize.X > 0 && itemSize.cx > 0)
      extent = itemSize.cx;
    else
      extent = FCanvas->TextWidth(TabDisplayText(items[static_cast<std::size_t>(i)].Text)) + 2 * padding.X +
               (imageWidth > 0 ? imageWidth + kImageGap : 0);
    extents[static_cast<std::size_t>(i)] = extent;
  }
  const bool vertical = FTabPosition == tpLeft || FTabPosition == tpRight;
  // Kept at 1 or more, so that a control shrunk to nothing still yields a usable row length.
  const int available = std::max(1, (vertical ? ClientHeight() : ClientWidth()) - 2 * kEdge);
  // Rows of tab indexes with each tab's start along the strip.
  std::vector<int> rowOf(static_cast<std::size_t>(count));
  std::vector<int> start(static_cast<std::size_t>(count));
  if (!FMultiLine) {
    // The row scrolls only as far as it must: a row that fits starts at its first tab, and one
    // that does not never leaves room right of its last. The scroll position was taken at
    // another width, font or density (a tab selected before the form was scaled to its monitor,
    // a window made wider): it is fitted to the row as it is now.
    int total = 0;
    for (int extent : extents) total += extent;
    layout.Overflow = total > available;
    if (layout.Overflow) {
      layout.ArrowSize = TabArrowSize(layout.Thickness, dpi);
      // Drops tabs from the front until the rest fits beside the arrows; the count dropped is the
      // furthest scroll position. Five tabs of 100 in 296 with arrows of 17 leave room for 262, so
      // 500, 400 and 300 are too wide and 200 fits: the result is 3. The last tab is kept even if
      // it is too wide by itself.
      int rest = total;
      int last = 0;
      while (last < count - 1 && rest > available - 2 * layout.ArrowSize)
        rest -= extents[static_cast<std::size_t>(last++)];
      layout.LastFirstVisible = last;
    }
    fTabWindow->FirstVisible = std::clamp(fTabWindow->FirstVisible, 0, layout.LastFirstVisible);
    int pos = kEdge;
    // Tabs before the first visible one get negative starts: with FirstVisible at 2 and tabs of
    // 100, the first starts at -198. Painting and hit testing recognise scrolled-off tabs by that
    // negative edge.
    for (int i = 0; i < fTabWindow->FirstVisible && i < count; ++i) pos -= extents[static_cast<std::size_t>(i)];
    for (int i = 0; i < count; ++i) {
      start[static_cast<std::size_t>(i)] = pos;
      pos += extents[static_cast<std::size_t>(i)];
    }
    layout.Rows = 1;
  } else {
    std::vector<std::vector<int>> rows(1);
    int used = 0;
    for (int i = 0; i < count; ++i) {
      const int extent = extents[static_cast<std::size_t>(i)];
      // A tab wider than the strip still gets a row, because an empty row takes whatever comes. So
      // no row is left empty while there are tabs.
      if (!rows.back().empty() && used + extent > available) {
        rows.emplace_back();
        used = 0;
      }
      rows.back().push_back(i);
      used += extent;
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
      int total = 0;
      for (int i : rows[r]) total += extents[static_cast<std::size_t>(i)];
      // Several rows fill the width unless the control leaves them ragged.
      const int extra = rows.size() > 1 && !FRaggedRight ? std::max(0, available - total) : 0;
      const int share = rows[r].empty() ? 0 : extra / static_cast<int>(rows[r].size());
      // The pixels that do not divide evenly go to the first tabs one by one. Three tabs that
      // leave 16 free get a share of 5 each and a rest of 1, so they grow by 6, 5 and 5.
      int rest = rows[r].empty() ? 0 : extra % static_cast<int>(rows[r].size());
      int pos = kEdge;
      for (int i : rows[r]) {
        int extent = extents[static_cast<std::size_t>(i)] + share + (rest > 0 ? 1 : 0);
        if (rest > 0) --rest;
        extents[static_cast<std::size_t>(i)] = extent;
        start[static_cast<std::size_t>(i)] = pos;
        rowOf[static_cast<std::size_t>(i)] = static_cast<int>(r);
        pos += extent;
      }
    }
    layout.Rows = static_cast<int>(rows.size());
  }
  const int thickness = layout.Thickness;
  layout.Rects.resize(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const auto k = static_cast<std::size_t>(i);
    const int a = start[k];
    const int b = a + extents[k];
    const int row = rowOf[k];
    // Row 0 lies next to the control's outer edge and higher rows follow towards the pages. With a
    // thickness of 20 at the top, row 0 spans 2 to 22 and row 1 spans 22 to 42; at the bottom and
    // right the same distances are taken from the far edge.
    switch (FTabPosition) {
      case tpTop: layout.Rects[k] = Rect(a, kEdge + row * thickness, b, kEdge + (row + 1) * thickness); break;
      case tpBottom:
        layout.Rects[k] = Rect(a, Height() - kEdge - (row + 1) * thickness, b, Height() - kEdge - row * thickness);
        break;
      case tpLeft: layout.Rects[k] = Rect(kEdge + row * thickness, a, kEdge + (row + 1) * thickness, b); break;
      case tpRight:
        layout.Rects[k] = Rect(Width() - kEdge - (row + 1) * thickness, a, Width() - kEdge - row * thickness, b);
        break;
    }
  }
  return layout;
}

// An index out of range gives an empty rectangle. A tab scrolled off to the left still has one,
// with a negative Left.
TRect TKVclCustomTabControl::TabRect(int AIndex) {
  const TLayout layout = Layout();
  if (AIndex < 0 || AIndex >= static_cast<int>(layout.Rects.size())) return TRect{};
  return layout.Rects[static_cast<std::size_t>(AIndex)];
}

int TKVclCustomTabControl::IndexOfTabAt(int X, int Y) {
  if (!ClientRect().Contains(Point(X, Y))) return -1;
  const TLayout layout = Layout();
  {
    const TTabArrows arrows = TabArrows(layout.Rects, layout.Overflow, layout.ArrowSize, ClientWidth());
    // The arrows lie over the row, so a tab beneath them must not be found at this point.
    if (arrows.Shown() && (arrows.Left.Contains(Point(X, Y)) || arrows.Right.Contains(Point(X, Y)))) return -1;
  }
  for (std::size_t i = 0; i < layout.Rects.size(); ++i) {
    const TRect& r = layout.Rects[i];
    if (r.Left < 0 || r.Top < 0) continue;
    if (r.Contains(Point(X, Y))) return static_cast<int>(i);
  }
  return -1;
}

THitTests TKVclCustomTabControl::GetHitTestInfoAt(int X, int Y) {
  THitTests result;
  result.Include(IndexOfTabAt(X, Y) >= 0 ? htOnItem : htNowhere);
  return result;
}

int TKVclCustomTabControl::RowCount() {
  if (!fTabWindow && Parent() != nullptr) HandleNeeded();
  return Layout().Rows;
}

void TKVclCustomTabControl::ScrollTabs(int ADelta) {
  if (!fTabWindow || FMultiLine || fTabWindow->Items.empty()) return;
  const int last = static_cast<int>(fTabWindow->Items.size()) - 1;
  // This clamp just keeps the position inside the list; the Layout call then tightens it to
  // LastFirstVisible, so a click on the right arrow at the end of the row has no effect.
  fTabWindow->FirstVisible = std::clamp(fTabWindow->FirstVisible + ADelta, 0, last);
  // As far as the row scrolls.
  Layout();
  Invalidate();
}

TRect TKVclCustomTabControl::DisplayRect() {
  const TLayout layout = Layout();
  // With one row of thickness 20 at the top, strip is 22 and the page area starts at 24. That
  // leaves two pixels for the frame that PaintWindow draws around it.
  const int strip = layout.Rows > 0 ? kEdge + layout.Rows * layout.Thickness : 0;
  TRect r = Rect(kPageInset, kPageInset, Width() - kPageInset, Height() - kPageInset);
  switch (FTabPosition) {
    case tpTop: r.Top = strip + kEdge; break;
    case tpBottom: r.Bottom = Height() - strip - kEdge; break;
    case tpLeft: r.Left = strip + kEdge; break;
    case tpRight: r.Right = Width() - strip - kEdge; break;
  }
  // In a control too small for its strip the area collapses to zero size instead of turning inside
  // out.
  if (r.Right < r.Left) r.Right = r.Left;
  if (r.Bottom < r.Top) r.Bottom = r.Top;
  return r;
}

TPoint TKVclCustomTabControl::TabPadding() const { return fTabWindow ? fTabWindow->Padding : Point(6, 3); }
TSize TKVclCustomTabControl::TabItemSize() const { return fTabWindow ? fTabWindow->ItemSize : TSize{0, 0}; }
int TKVclCustomTabControl::FirstVisibleTab() const {
  if (!fTabWindow) return 0;
  // As the row shows it now: fitted to the width, font and density it has.
  const_cast<TKVclCustomTabControl*>(this)->Layout();
  return fTabWindow->FirstVisible;
}

void TKVclCustomTabControl::AdjustClientRect(TRect& ARect) {
  // The incoming rectangle is replaced, not narrowed, so an alClient sheet fills exactly the page
  // area.
  ARect = DisplayRect();
  TWinControl::AdjustClientRect(ARect);
}

// The TabStrip queries do not create the window. Without one they answer 0, an empty text or -1,
// whereas a call through Tabs would create it.
int TKVclCustomTabControl::TabStripCount() { return fTabWindow ? static_cast<int>(fTabWindow->Items.size()) : 0; }

String TKVclCustomTabControl::TabStripCaption(int AIndex) {
  if (!fTabWindow || AIndex < 0 || AIndex >= static_cast<int>(fTabWindow->Items.size())) return String();
  return fTabWindow->Items[static_cast<std::size_t>(AIndex)].Text;
}

int TKVclCustomTabControl::TabStripImageIndex(int AIndex) {
  if (!fTabWindow || AIndex < 0 || AIndex >= static_cast<int>(fTabWindow->Items.size())) return -1;
  return fTabWindow->Items[static_cast<std::size_t>(AIndex)].Image;
}

void TKVclCustomTabControl::ChangeScale(int M, int D) {
  TWinControl::ChangeScale(M, D);
  // From 96 to 120 pixels per inch a width of 80 becomes 100. A size of 0, which means automatic,
  // stays 0. The height starts from DetermineTabHeight, so an override's value is what gets scaled
  // and stored.
  FTabSize.X = static_cast<std::int16_t>(MulDiv(FTabSize.X, M, D));
  FTabSize.Y = static_cast<std::int16_t>(MulDiv(DetermineTabHeight(), M, D));
  if (!fTabWindow) return;
  // A custom style's padding is given at the density (it comes scaled): the tabs are measured
  // again with the padding of the new one, as a strip made at that density has it.
  if (CustomStyleActive()) Perform(TCM_SETPADDING, 0, MakeLParam(DetermineTabPadding(), 7));
  UpdateTabSize();
}

void TKVclCustomTabControl::PaintWindow(HDC ADC) {
  // The platform's own look: raised tabs over a framed pane.
  TCanvas canvas(std::shared_ptr<TDeviceContext>(ADC, [](TDeviceContext*) {}));
  canvas.Font().Assign(&Font());
  canvas.Brush().SetStyle(bsSolid);
  canvas.Brush().SetColor(clBtnFace);
  canvas.FillRect(ClientRect());
  const TRect pane = DisplayRect();
  const TRect frame = Rect(pane.Left - 2, pane.Top - 2, pane.Right + 2, pane.Bottom + 2);
  // Draws the light edge from the bottom left up and across to the top right. The dark edge goes
  // on from where the pen stopped, so the order of these calls matters.
  auto edge = [&canvas](const TRect& R, TColor ALight, TColor ADark) {
    canvas.Pen().SetColor(ALight);
    canvas.MoveTo(R.Left, R.Bottom - 1);
    canvas.LineTo(R.Left, R.Top);
    canvas.LineTo(R.Right - 1, R.Top);
    canvas.Pen().SetColor(ADark);
    canvas.LineTo(R.Right - 1, R.Bottom - 1);
    canvas.LineTo(R.Left, R.Bottom - 1);
  };
  edge(frame, clBtnHighlight, clBtnShadow);
  const TLayout layout = Layout();
  const int selected = TabIndex();
  auto paintTab = [&](int AIndex) {
    TRect r = layout.Rects[static_cast<std::size_t>(AIndex)];
    // Scrolled-off tabs have a negative edge and are skipped.
    if (r.Left < 0 || r.Top < 0) return;
    const bool active = AIndex == selected;
    if (active) r = Rect(r.Left - 2, r.Top - 2, r.Right + 2, r.Bottom + 2);
    if (FOwnerDraw) {
      // The control's own canvas is tied to this paint for the length of DrawTab, so an OnDrawTab
      // handler draws into the right context. The standard face, image and text are then left out.
      TPaintBinding binding(*FCanvas, ADC);
      FCanvas->Font().Assign(&Font());
      FCanvas->Brush().SetColor(clBtnFace);
      DrawTab(AIndex, r, active);
      return;
    }
    const auto& item = fTabWindow->Items[static_cast<std::size_t>(AIndex)];
    canvas.Brush().SetStyle(bsSolid);
    canvas.Brush().SetColor(item.Highlighted ? clHighlight : clBtnFace);
    canvas.FillRect(r);
    edge(r, clBtnHighlight, clBtnShadow);
    TRect text = r;
    if (FImages != nullptr && item.Image >= 0 && item.Image < FImages->Count()) {
      const int dpi = Density();
      FImages->DrawForDpi(canvas, r.Left + kImageGap, r.Top + (r.Height() - FImages->HeightForDpi(dpi)) / 2, item.Image,
                          Enabled(), dpi);
      // The caption is centred in what remains to the right of the image.
      text.Left += kImageGap + FImages->WidthForDpi(dpi);
    }
    canvas.Brush().SetStyle(bsClear);
    canvas.Font().SetColor(item.Highlighted ? clHighlightText : clBtnText);
    canvas.TextRect(text, item.Text, TextFormatOf(DT_CENTER | DT_VCENTER | DT_SINGLELINE));
  };
  // The selected tab is painted last, because it is widened by two pixels on each side and has to
  // cover the edges of its neighbours. The arrows come after it, as they lie over the row.
  for (int i = 0; i < static_cast<int>(layout.Rects.size()); ++i)
    if (i != selected) paintTab(i);
  if (selected >= 0 && selected < static_cast<int>(layout.Rects.size())) {
    paintTab(selected);
    // The keyboard's focus on the selected tab, inside its edges, unless the cues are hidden.
    const TRect& tab = layout.Rects[static_cast<std::size_t>(selected)];
    if (ShowsFocus(*this) && tab.Left >= 0 && tab.Top >= 0) {
      // The inset counts from the laid-out rectangle, while the painted tab reaches two pixels
      // further out. At 96 pixels per inch it is 3 - 2 = 1, at 192 it is 6 - 2 = 4.
      const int inset = ScaleForDpi(3, Density()) - 2;
      canvas.DrawFocusRect(Rect(tab.Left + inset, tab.Top + inset, tab.Right - inset, tab.Bottom - inset));
    }
  }
  PaintScrollArrows(canvas);
}

void TKVclCustomTabControl::PaintScrollArrows(TCanvas& ACanvas) {
  if (!fTabWindow) return;
  const TLayout layout = Layout();
  const TTabArrows arrows = TabArrows(layout.Rects, layout.Overflow, layout.ArrowSize, ClientWidth());
  if (!arrows.Shown()) return;
  // The arrow heads grow with the buttons.
  const int dpi = Density();
  const int reach = ScaleForDpi(2, dpi);
  const int spread = ScaleForDpi(4, dpi);
  const auto& style = StyleServices();
  // ADirection is 1 or -1 and mirrors the triangle. With cx at 100, a reach of 2 and a direction
  // of 1, the tip is at 102 and the base at 98; a direction of -1 swaps them.
  auto arrow = [&](const TRect& R, int ADirection, bool AEnabled) {
    ACanvas.Brush().SetStyle(bsSolid);
    ACanvas.Brush().SetColor(style.GetSystemColor(clBtnFace));
    ACanvas.FillRect(R);
    TRect frame = R;
    DrawEdge(ACanvas.Handle(), frame, EDGE_RAISED, BF_RECT);
    const int cx = (R.Left + R.Right) / 2, cy = (R.Top + R.Bottom) / 2;
    const TColor color = style.GetSystemColor(AEnabled ? clBtnText : clBtnShadow);
    ACanvas.Pen().SetColor(color);
    ACanvas.Brush().SetColor(color);
    ACanvas.Polygon({Point(cx + reach * ADirection, cy), Point(cx - reach * ADirection, cy - spread),
                     Point(cx - reach * ADirection, cy + spread)});
  };
  // An arrow is drawn as enabled while the row can still move its way. The Layout call above has
  // already fitted FirstVisible, so the comparison with LastFirstVisible holds.
  arrow(arrows.Left, -1, fTabWindow->FirstVisible > 0);
  arrow(arrows.Right, 1, fTabWindow->FirstVisible < layout.LastFirstVisible);
}

// ---- TKvclTabSheet ----

const TClassInfo& TKvclTabSheet::StaticClassInfo() {
  static const TClassInfo info(
      u"TKvclTabSheet", &TWinControl::StaticClassInfo(),
      {Published(u"Caption", &TControl::Caption, &TControl::SetCaption),
       Published(u"Highlighted", &TKvclTabSheet::Highlighted, &TKvclTabSheet::SetHighlighted),
       Published(u"ImageIndex", &TKvclTabSheet::ImageIndex, &TKvclTabSheet::SetImageIndex),
       Published(u"ImageName", &TKvclTabSheet::ImageName, &TKvclTabSheet::SetImageName),
       Published(u"PageIndex", &TKvclTabSheet::PageIndex, &TKvclTabSheet::SetPageIndex),
       Published(u"TabVisible", &TKvclTabSheet::TabVisible, &TKvclTabSheet::SetTabVisible),
       Published(u"DoNotAutoResize", &TKvclTabSheet::DoNotAutoResize, &TKvclTabSheet::SetDoNotAutoResize)});
  return info;
}

TKvclTabSheet::TKvclTabSheet(TComponent* AOwner) : TWinControl(AOwner) {
  SetAlign(alClient);
  TControlStyle style = ControlStyle();
  style.Include(csAcceptsControls);
  style.Include(csNoDesignVisible);
  style.Include(csParentBackground);
  style.Include(csPannable);
  SetControlStyle(style);
  // A sheet starts hidden; ChangeActivePage shows the one that becomes active.
  SetVisible(false);
}

TKvclTabSheet::~TKvclTabSheet() {
  // The sheet is marked as being destroyed and taken out of its page control while it is still
  // whole, because RemovePage calls back into it to remove its tab.
  Destroying();
  DetachFromPageControl();
}

void TKvclTabSheet::DetachFromPageControl() {
  if (FPageControl == nullptr) return;
  if (!ComponentState().Contains(csDestroying)) Destroying();
  SetPageControl(nullptr);
}

void TKvclTabSheet::CreateParams(TCreateParams& AParams) {
  TWinControl::CreateParams(AParams);
  // Without these two class styles a resize does not invalidate the entire page.
  AParams.WindowClassStyle &= ~(CS_HREDRAW | CS_VREDRAW);
}

// The old control lets the page go before the new one takes it, at the end of its list. The parent
// is set before InsertPage, since that can make the page active and visible at once. FPageControl
// is not written here: RemovePage and InsertPage do that.
void TKvclTabSheet::SetPageControl(TKVclPageControl* AValue) {
  if (FPageControl == AValue) return;
  if (FPageControl != nullptr) FPageControl->RemovePage(this);
  SetParent(AValue);
  if (AValue != nullptr) AValue->InsertPage(this);
}

int TKvclTabSheet::PageIndex() const {
  if (FPageControl == nullptr) return -1;
  const auto& pages = FPageControl->FPages;
  const auto it = std::find(pages.begin(), pages.end(), this);
  return it == pages.end() ? -1 : static_cast<int>(it - pages.begin());
}

// AValue is the final position, as the page is taken out before it is put back. The tab moves only
// if its own index changes: when the first page swaps places with a page whose tab is hidden, its
// tab index stays 0 and MoveTab is not called.
void TKvclTabSheet::SetPageIndex(int AValue) {
  if (FPageControl == nullptr) return;
  const int last = FPageControl->PageCount() - 1;
  if (AValue < 0 || AValue > last) throw EListError(Format(SInvalidPageIndex, {AValue, last}));
  const int current = PageIndex();
  if (current == AValue) return;
  const int oldTab = TabIndex();
  auto& pages = FPageControl->FPages;
  pages.erase(pages.begin() + current);
  pages.insert(pages.begin() + AValue, this);
  const int newTab = TabIndex();
  if (oldTab >= 0 && newTab >= 0 && oldTab != newTab) FPageControl->MoveTab(oldTab, newTab);
}

// Counts the showing tabs before this page. Of three pages with the middle tab hidden, the first
// has tab index 0, the middle one -1 and the last one 1.
int TKvclTabSheet::TabIndex() const {
  if (!FTabShowing || FPageControl == nullptr) return -1;
  int index = 0;
  for (TKvclTabSheet* page : FPageControl->FPages) {
    if (page == this) return index;
    if (page->FTabShowing) ++index;
  }
  return -1;
}

void TKvclTabSheet::SetTabVisible(bool AValue) {
  if (FTabVisible == AValue) return;
  FTabVisible = AValue;
  UpdateTabShowing();
}

void TKvclTabSheet::UpdateTabShowing() { SetTabShowing(FPageControl != nullptr && FTabVisible); }

// The order around the flag matters, since TabIndex answers -1 for a page that is not showing. The
// flag is set before InsertTab, which asks for the index, and on hiding the index is read before
// the flag is cleared.
void TKvclTabSheet::SetTabShowing(bool AValue) {
  if (FTabShowing == AValue) return;
  if (AValue) {
    FTabShowing = true;
    FPageControl->InsertTab(this);
  } else {
    const int index = TabIndex();
    FTabShowing = false;
    FPageControl->DeleteTab(this, index);
  }
}

void TKvclTabSheet::SetHighlighted(bool AValue) {
  // The highlight belongs to a tab, so setting it without a page control is an error, except while
  // the sheet is being read from its stream and may not have its page control yet.
  if (FPageControl == nullptr && !ComponentState().Contains(csReading)) throw EInvalidOperation(SNoPageControl);
  if (FHighlighted == AValue) return;
  FHighlighted = AValue;
  if (FTabShowing && FPageControl != nullptr) FPageControl->SetTabHighlighted(TabIndex(), AValue);
}

void TKvclTabSheet::SetImageIndex(int AValue) {
  if (FImageIndex == AValue) return;
  FImageIndex = AValue;
  if (FTabShowing && FPageControl != nullptr) FPageControl->UpdateTabImages();
}

void TKvclTabSheet::SetText(const String& AValue) {
  TWinControl::SetText(AValue);
  // A showing tab keeps its own copy of the caption, which must follow. A hidden one needs
  // nothing, as InsertTab reads the caption when the tab appears.
  if (FTabShowing && FPageControl != nullptr) FPageControl->Tabs().Put(TabIndex(), AValue);
}

// Page switches are made with SetVisible, and this is where they become OnShow and OnHide.
// ChangeActivePage shows the new page before it hides the old one, so the new page's OnShow comes
// first.
void TKvclTabSheet::Dispatch(TMessage& AMessage) {
  if (AMessage.Msg == CM_VISIBLECHANGED) {
    TWinControl::Dispatch(AMessage);
    if (Visible())
      DoShow();
    else
      DoHide();
    return;
  }
  TWinControl::Dispatch(AMessage);
}

void TKvclTabSheet::DoHide() {
  if (!OnHide) return;
  try {
    OnHide(this);
  } catch (const Exception& e) {
    // The application reports it; the page change goes on.
    Application()->HandleException(this, e);
  }
}

void TKvclTabSheet::DoShow() {
  if (!OnShow) return;
  try {
    OnShow(this);
  } catch (const Exception& e) {
    Application()->HandleException(this, e);
  }
}

// ---- TKVclPageControl ----

const TClassInfo& TKVclPageControl::StaticClassInfo() {
  static const TClassInfo info(u"TKVclPageControl", &TKVclCustomTabControl::StaticClassInfo());
  return info;
}

TKVclPageControl::TKVclPageControl(TComponent* AOwner) : TKVclCustomTabControl(AOwner) {
  // This replaces the base's set. Without csAcceptsControls, controls dropped in the designer
  // belong on the sheets and not on the page control itself.
  SetControlStyle(TControlStyle{csOpaque, csPannable, csGestures});
}

TKVclPageControl::~TKVclPageControl() {
  // With the back pointer cleared, a sheet destroyed later finds nothing to detach from and does
  // not call into this control.
  for (TKvclTabSheet* page : FPages) page->FPageControl = nullptr;
  FPages.clear();
}

TKvclTabSheet* TKVclPageControl::Pages(int AIndex) const {
  if (AIndex < 0 || AIndex >= PageCount()) throw EListError(Format(SListIndexError, {AIndex}));
  return FPages[static_cast<std::size_t>(AIndex)];
}

// A page of another control is ignored. FInSetActivePage keeps the SetTabIndex override from
// calling back here, and its former value is restored, not false, because calls can be nested. The
// tab is selected only if the page really became active, since ChangeActivePage may refuse. A page
// without a showing tab has index -1, so it can be active with no tab selected.
void TKVclPageControl::SetActivePage(TKvclTabSheet* APage) {
  if (APage != nullptr && APage->FPageControl != this) return;
  const bool saved = FInSetActivePage;
  FInSetActivePage = true;
  try {
    ChangeActivePage(APage);
    if (APage == nullptr)
      SetTabIndex(-1);
    else if (APage == FActivePage)
      SetTabIndex(APage->TabIndex());
  } catch (...) {
    FInSetActivePage = saved;
    throw;
  }
  FInSetActivePage = saved;
}

int TKVclPageControl::ActivePageIndex() const { return FActivePage != nullptr ? FActivePage->PageIndex() : -1; }

// An index out of range leaves no page active, where Pages would throw.
void TKVclPageControl::SetActivePageIndex(int AValue) {
  if (AValue >= 0 && AValue < PageCount())
    SetActivePage(Pages(AValue));
  else
    SetActivePage(nullptr);
}

// If the focus is inside the old page, it is first moved to that page itself, which lets the
// focused control object to being left. If the form keeps its active control, the old tab is
// selected again and nothing changes. Otherwise the new page is shown, the focus goes to it or,
// failing that, to the page control, the old page is hidden, and the focus ends on the new page's
// first control.
void TKVclPageControl::ChangeActivePage(TKvclTabSheet* APage) {
  if (FActivePage == APage) return;
  TCustomForm* form = GetParentForm(this);
  if (form != nullptr && FActivePage != nullptr && form->ActiveControl() != nullptr &&
      FActivePage->ContainsControl(form->ActiveControl())) {
    try {
      form->SetActiveControl(FActivePage);
    } catch (const EInvalidOperation&) {
      // The form keeps its active control: the page stays.
    }
    if (form->ActiveControl() != FActivePage) {
      SetTabIndex(FActivePage->TabIndex());
      return;
    }
  }
  if (FActivePage != nullptr) {
    if (auto* sheet = dynamic_cast<IKxFrameControllerTabSheet*>(FActivePage)) sheet->DeactivatePage();
  }
  if (APage != nullptr) {
    APage->BringToFront();
    APage->SetVisible(true);
    if (form != nullptr && FActivePage != nullptr && form->ActiveControl() == FActivePage) {
      try {
        form->SetActiveControl(APage->CanFocus() ? static_cast<TWinControl*>(APage) : this);
      } catch (const EInvalidOperation&) {
      }
    }
    if (!APage->TabVisible() && !ComponentState().Contains(csDesigning) && CustomStyleActive()) {
      APage->Invalidate();
      APage->Update();
    }
  }
  if (FActivePage != nullptr) FActivePage->SetVisible(false);
  FActivePage = APage;
  if (form != nullptr && FActivePage != nullptr && form->ActiveControl() == FActivePage) FActivePage->SelectFirst();
}

// Translates a tab index to a page index by counting visible tabs. With pages visible, hidden,
// visible, index 1 gives page 2 and index 2 gives -1.
int TKVclPageControl::VisibleIndexToPageIndex(int AIndex) {
  if (AIndex < 0 || AIndex >= PageCount()) return -1;
  int seen = -1;
  for (int i = 0; i < PageCount(); ++i) {
    if (!FPages[static_cast<std::size_t>(i)]->TabVisible()) continue;
    if (++seen == AIndex) return i;
  }
  return -1;
}

// Makes the page follow the selected tab. The sheet is taken from the tab's object, which
// InsertTab stores, and the cast relies on no other kind of object being put there.
void TKVclPageControl::UpdateActivePage() {
  const int index = TabIndex();
  if (index < 0)
    SetActivePage(nullptr);
  else
    SetActivePage(static_cast<TKvclTabSheet*>(Tabs().GetObject(index)));
}

TKvclTabSheet* TKVclPageControl::GetTabSheetClass(TComponent* AOwner) { return new TKvclTabSheet(AOwner); }

bool TKVclPageControl::CanShowTab(int ATabIndex) {
  const int page = VisibleIndexToPageIndex(ATabIndex);
  return page >= 0 && Pages(page)->Enabled();
}

int TKVclPageControl::GetImageIndex(int ATabIndex) {
  // A handler takes precedence and receives the tab index, not the page index.
  if (OnGetImageIndex) return TKVclCustomTabControl::GetImageIndex(ATabIndex);
  const int page = VisibleIndexToPageIndex(ATabIndex);
  return page >= 0 ? Pages(page)->ImageIndex() : -1;
}

void TKVclPageControl::SetTabIndex(int AValue) {
  TKVclCustomTabControl::SetTabIndex(AValue);
  // The guard covers calls that come from SetActivePage, where the page has been dealt with
  // already. PageCount is just an upper bound here; the lookup below rejects indexes beyond the
  // visible tabs.
  if (FInSetActivePage || AValue < 0 || AValue >= PageCount()) return;
  const int page = VisibleIndexToPageIndex(AValue);
  if (page >= 0) SetActivePage(Pages(page));
}

void TKVclPageControl::Change() {
  // The page is switched before OnChange fires, so a handler sees the new active page. With no tab
  // selected the page is left alone, which keeps a page without a tab active after SelectNextPage.
  if (TabIndex() >= 0) UpdateActivePage();
  TKVclCustomTabControl::Change();
}

void TKVclPageControl::PageActivated() {
  // With no active page the cast gives null and nothing happens. The counterpart DeactivatePage is
  // called in ChangeActivePage, before the old page is hidden.
  if (auto* sheet = dynamic_cast<IKxFrameControllerTabSheet*>(FActivePage)) sheet->ActivatePage();
}

bool TKVclPageControl::CanChangeActivePage() {
  if (auto* sheet = dynamic_cast<IKxFrameControllerTabSheet*>(FActivePage)) return sheet->CanChange();
  return true;
}

// Walks round the pages and tests ACurPage last, so it can return ACurPage itself when no other
// page qualifies; callers must check for that. If ACurPage is not in the list, the start is chosen
// so that the first page tested is page 0 going forward and the last page going back.
TKvclTabSheet* TKVclPageControl::FindNextPage(TKvclTabSheet* ACurPage, bool AGoForward, bool ACheckTabVisible,
                                              bool ACheckTabEnabled) const {
  if (FPages.empty()) return nullptr;
  const int count = PageCount();
  const auto it = std::find(FPages.begin(), FPages.end(), ACurPage);
  int start = it == FPages.end() ? (AGoForward ? count - 1 : 0) : static_cast<int>(it - FPages.begin());
  int i = start;
  do {
    i = AGoForward ? (i + 1) % count : (i + count - 1) % count;
    TKvclTabSheet* page = FPages[static_cast<std::size_t>(i)];
    if ((!ACheckTabVisible || page->TabVisible()) && (!ACheckTabEnabled || page->Enabled())) return page;
  } while (i != start);
  return nullptr;
}

void TKVclPageControl::SelectNextPage(bool AGoForward, bool ACheckTabVisible) {
  TKvclTabSheet* page = FindNextPage(FActivePage, AGoForward, ACheckTabVisible);
  if (page == nullptr || page == FActivePage || !CanChange()) return;
  SetActivePage(page);
  Change();
  PageActivated();
}

// The page must be in the list and know its control before UpdateTabShowing, because the tab's
// index is counted from FPages.
void TKVclPageControl::InsertPage(TKvclTabSheet* APage) {
  FPages.push_back(APage);
  APage->FPageControl = this;
  APage->UpdateTabShowing();
}

// The successor is looked up while the page still has its place in the list; at design time pages
// with hidden tabs count as well. The tab is removed before FPageControl is cleared, since
// SetTabShowing works through that pointer. The last line makes sure that the removed page does
// not stay active even if the switch was refused.
void TKVclPageControl::RemovePage(TKvclTabSheet* APage) {
  const bool wasActive = APage == FActivePage;
  TKvclTabSheet* next =
      wasActive ? FindNextPage(APage, true, !ComponentState().Contains(csDesigning)) : nullptr;
  if (next == APage) next = nullptr;
  APage->SetTabShowing(false);
  APage->FPageControl = nullptr;
  std::erase(FPages, APage);
  if (fLastInsertedPage == APage) fLastInsertedPage = nullptr;
  if (wasActive || FActivePage == APage) SetActivePage(next);
  if (FActivePage == APage) FActivePage = nullptr;
}

// Needs FTabShowing set, so that TabIndex gives the place for the new tab. The first tab of an
// empty strip is selected by InsertObject, and UpdateActivePage then makes its page the active
// one.
void TKVclPageControl::InsertTab(TKvclTabSheet* APage) {
  Tabs().InsertObject(APage->TabIndex(), APage->Caption(), APage);
  if (APage->Highlighted()) SetTabHighlighted(APage->TabIndex(), true);
  fLastInsertedPage = APage;
  UpdateActivePage();
}

void TKVclPageControl::DeleteTab(TKvclTabSheet* APage, int AIndex) {
  const bool updateIndex = APage == FActivePage;
  Tabs().Delete(AIndex);
  if (updateIndex) {
    // The tab after the deleted one has moved into its slot and is the one asked for. If the last
    // of three tabs went, the index drops from 2 to 1; if the only tab went, it becomes -1.
    if (AIndex >= Tabs().Count()) AIndex = Tabs().Count() - 1;
    SetTabIndex(AIndex);
  }
  UpdateActivePage();
}

void TKVclPageControl::MoveTab(int ACurIndex, int ANewIndex) {
  auto& items = TabWindow().Items;
  auto& window = TabWindow();
  // The selection is remembered by its object, because the indexes shift. If the selected tab
  // moves from 0 to 2, CurSel becomes 2 and the same page stays active.
  void* selected = window.CurSel >= 0 ? items[static_cast<std::size_t>(window.CurSel)].Object : nullptr;
  const TTabItem item = items[static_cast<std::size_t>(ACurIndex)];
  items.erase(items.begin() + ACurIndex);
  items.insert(items.begin() + ANewIndex, item);
  for (int i = 0; i < static_cast<int>(items.size()); ++i) {
    if (items[static_cast<std::size_t>(i)].Object == selected && selected != nullptr) window.CurSel = i;
    // Image indexes are asked for again, as a handler may choose them by position.
    items[static_cast<std::size_t>(i)].Image = GetImageIndex(i);
  }
  TabsChanged();
}

void TKVclPageControl::Loaded() {
  TKVclCustomTabControl::Loaded();
  if (fLastInsertedPage != nullptr && FActivePage != fLastInsertedPage) {
    TKvclTabSheet* active = FActivePage;
    // Going to the last inserted page and back forces a real change of page: ChangeActivePage
    // returns at once for a page that is already active. It also selects the tab, which
    // SetTabIndex ignores while the control is loading.
    SetActivePage(fLastInsertedPage);
    SetActivePage(active);
  }
  for (TKvclTabSheet* page : FPages)
    if (page->TabShowing()) SetTabHighlighted(page->TabIndex(), page->Highlighted());
}

void TKVclPageControl::GetChildren(const TGetChildProc& AProc, TComponent*) const {
  for (TKvclTabSheet* page : FPages) AProc(page);
}

// Wraps a docked control in a new sheet. The caption ends at the first line break, so a control
// titled with two lines shows the first. A hidden control gets a hidden tab and does not become
// the active page. If a step throws, the sheet is deleted, which also detaches it from this
// control, and the exception goes on. FNewDockSheet is set just for the length of the call.
TKvclTabSheet* TKVclPageControl::DockClient(TControl* AControl) {
  FNewDockSheet = GetTabSheetClass(Owner());
  TKvclTabSheet* sheet = FNewDockSheet;
  try {
    String caption = AControl->Caption();
    if (const auto lineBreak = caption.find_first_of(u"\r\n"); lineBreak != String::npos) caption.resize(lineBreak);
    sheet->SetCaption(caption);
    sheet->SetPageControl(this);
    AControl->SetParent(sheet);
    AControl->SetAlign(alClient);
    sheet->SetTabVisible(AControl->Visible());
    if (AControl->Visible()) SetActivePage(sheet);
  } catch (...) {
    FNewDockSheet = nullptr;
    delete sheet;
    throw;
  }
  FNewDockSheet = nullptr;
  return sheet;
}

bool TKVclPageControl::DialogChar(char16_t AChar) {
  for (int i = 0; i < Tabs().Count(); ++i) {
    // CanShowTab skips disabled pages, so an accelerator shared with a disabled page goes to the
    // next tab that carries it.
    if (!IsAccel(AChar, Tabs().Get(i)) || !CanShowTab(i) || !CanFocus()) continue;
    if (CanChange()) {
      SetTabIndex(i);
      Change();
      PageActivated();
    }
    // The key counts as used even if CanChange refused the switch.
    return true;
  }
  return false;
}

void TKVclPageControl::Dispatch(TMessage& AMessage) {
  switch (AMessage.Msg) {
    case CM_DIALOGKEY: {
      const HWND focus = GetFocus();
      const bool focusInside = focus != 0 && (focus == fHandle || ContainsControl(FindControl(focus)));
      const TShiftState shift = KeyboardStateToShiftState();
      // Ctrl+Tab is taken just when the focus is on this control or inside it, and Shift reverses
      // the direction. The key is consumed even if no other page can be shown.
      if (focusInside && AMessage.WParam == VK_TAB && shift.Contains(ssCtrl)) {
        SelectNextPage(!shift.Contains(ssShift));
        AMessage.Result = 1;
        return;
      }
      TKVclCustomTabControl::Dispatch(AMessage);
      return;
    }
    case CM_CHILDKEY: {
      // Ctrl+PgUp and Ctrl+PgDn turn the pages from the tab row and from any control on a page,
      // before that control sees the key, as property sheets and notebooks do.
      const TShiftState shift = KeyboardStateToShiftState();
      if ((AMessage.WParam == VK_PRIOR || AMessage.WParam == VK_NEXT) && shift.Contains(ssCtrl) &&
          !shift.Contains(ssShift) && !shift.Contains(ssAlt)) {
        SelectNextPage(AMessage.WParam == VK_NEXT);
        AMessage.Result = 1;
        return;
      }
      TKVclCustomTabControl::Dispatch(AMessage);
      return;
    }
    case CM_DIALOGCHAR:
      if (DialogChar(static_cast<char16_t>(AMessage.WParam))) {
        AMessage.Result = 1;
        return;
      }
      TKVclCustomTabControl::Dispatch(AMessage);
      return;
    case WM_ERASEBKGND:
      if (StyleServices().Enabled() && CustomStyleActive() && ControlStyle().Contains(csParentBackground)) {
        // A nonzero result reports the background as erased, so the base does not fill it before
        // the style paints.
        AMessage.Result = 1;
        return;
      }
      TKVclCustomTabControl::Dispatch(AMessage);
      return;
    default: TKVclCustomTabControl::Dispatch(AMessage);
  }
}

}  // namespace kx
