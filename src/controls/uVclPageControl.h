// The program's own tab control and page control, on which the styled and the business page
// controls stand: a tab strip that keeps its texts across a lost window, a hook for the tab height
// and padding, the mapping from a visible tab to its page, the page-activation protocol with the
// sheets (IKxFrameControllerTabSheet), and the switch to the last inserted page and back when the
// control has been loaded from a form.
//
// Choices of this build: Linux has no common-controls tab window, so the control keeps its own
// tab strip while its window exists (items with text, image and object, the selection, the item
// size, the padding, rows and scrolling) and lays the tabs out from the font's text widths: a tab
// is its text width plus twice the horizontal padding (plus the image and a gap of 3 when the
// control has images), or TabWidth when that is set; its height is the text or image height plus
// twice the vertical padding, or the tab height when that is set. The padding is 6 by 3 until it
// is set; like the images, the platform's padding is for 96 pixels per inch and is laid out at the
// control's density (a custom style's padding comes scaled already). Rows keep their order (the
// row of the selected tab is not moved next to the pages);
// single-line tabs that do not fit scroll by whole tabs (ScrollTabs) with up-down arrows at the
// row's right end (17 pixels at 96 pixels per inch, at the control's density), and selecting a tab
// scrolls it into view; a row scrolls no further than it must, whatever width, font or density it
// was scrolled at (a row that fits starts at its first tab). The first tab inserted into an empty
// strip becomes the selected one. The pages lie 4 pixels inside the edges and 2 below the tab
// rows. The hit test answers htNowhere or htOnItem. The Ctrl+Tab and accelerator keys are answered when the page control gets
// CM_DIALOGKEY or CM_DIALOGCHAR; the strip keeps the arrows (WM_GETDLGCODE) and, as the
// platform's tab window does, moves the selection by one tab without wrapping. Docking keeps only what the page control needs of it: a control
// handed to DockClient gets a sheet of GetTabSheetClass with its caption and visibility; dragging a
// sheet out is left out (the kernel has no drag-and-dock).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/gfx/ImgList.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Controls.h"
#include "platform/ui/StyleHooks.h"

namespace kx {

class TKVclCustomTabControl;
class TKVclPageControl;
class TKvclTabSheet;

inline constexpr StringView STabFailClear = u"Failed to clear tab control";
inline constexpr StringView STabFailDelete = u"Failed to delete tab at index %d";
inline constexpr StringView STabFailRetrieve = u"Failed to retrieve tab at index %d";
inline constexpr StringView STabFailGetObject = u"Failed to get object at index %d";
inline constexpr StringView STabFailSet = u"Failed to set tab \"%s\" at index %d";
inline constexpr StringView STabFailSetObject = u"Failed to set object at index %d";
inline constexpr StringView STabMustBeMultiLine = u"MultiLine must be True when TabPosition is tpLeft or tpRight";
inline constexpr StringView SInvalidTabStyle = u"Tab style incompatible with current tab position";
inline constexpr StringView SInvalidTabPosition = u"Tab position incompatible with current tab style";
inline constexpr StringView SPropertyOutOfRange = u"%s property out of range";
inline constexpr StringView SNoPageControl = u"PageControl must first be assigned";
inline constexpr StringView SInvalidPageIndex =
    u"%d is an invalid PageIndex value.  PageIndex must be between 0 and %d";

// The page-activation protocol a tab sheet may answer.
class IKxFrameControllerTabSheet : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{55B7F58A-7236-4704-ABF2-BFCF64892019}");
  // The page is about to stop being the active page.
  virtual void DeactivatePage() = 0;
  // The page has become the active page after a change.
  virtual void ActivatePage() = 0;
  // Whether the page may be left.
  virtual bool CanChange() = 0;
};

using TTabChangingEvent = std::function<void(TObject* Sender, bool& AllowChange)>;
using TDrawTabEvent = std::function<void(TKVclCustomTabControl* Control, int TabIndex, const TRect& Rect, bool Active)>;
using TTabGetImageEvent = std::function<void(TObject* Sender, int TabIndex, int& ImageIndex)>;

enum THitTest : std::uint8_t { htAbove, htBelow, htNowhere, htOnItem, htOnButton, htOnIcon, htOnIndent, htOnLabel,
                               htOnRight, htOnStateIcon, htToLeft, htToRight };
using THitTests = TSet<THitTest, std::uint16_t>;

// The tab texts of one tab control, held by its tab window (made when needed).
class TTabStrings : public TStrings {
 public:
  explicit TTabStrings(TKVclCustomTabControl* ATabControl) : FTabControl(ATabControl) {}
  String ClassName() const override { return u"TTabStrings"; }
  int GetCount() const override;
  String Get(int index) const override;
  void Put(int index, StringView s) override;
  TStringsObject GetObject(int index) const override;
  void PutObject(int index, TStringsObject object) override;
  void Insert(int index, StringView s) override;
  void InsertObject(int index, StringView s, TStringsObject object) override;
  void Delete(int index) override;
  void Clear() override;

 protected:
  void SetUpdateState(bool AUpdating) override;

 private:
  TKVclCustomTabControl* FTabControl;
};

class TKVclCustomTabControl : public TWinControl, public ITabStripSource {
  KX_PUBLISHED(TKVclCustomTabControl)
 public:
  explicit TKVclCustomTabControl(TComponent* AOwner);
  ~TKVclCustomTabControl() override;

  TCanvas& Canvas() { return *FCanvas; }
  TStrings& Tabs() { return *FTabs; }

  bool HotTrack() const { return FHotTrack; }
  void SetHotTrack(bool AValue);
  TCustomImageList* Images() const { return FImages; }
  void SetImages(TCustomImageList* AValue);
  bool MultiLine() const { return FMultiLine; }
  void SetMultiLine(bool AValue);
  bool MultiSelect() const { return FMultiSelect; }
  void SetMultiSelect(bool AValue);
  bool OwnerDraw() const { return FOwnerDraw; }
  void SetOwnerDraw(bool AValue);
  bool RaggedRight() const { return FRaggedRight; }
  void SetRaggedRight(bool AValue);
  bool ScrollOpposite() const { return FScrollOpposite; }
  void SetScrollOpposite(bool AValue);
  TTabStyle Style() const { return FStyle; }
  void SetStyle(TTabStyle AValue);
  TTabPosition TabPosition() const { return FTabPosition; }
  void SetTabPosition(TTabPosition AValue);
  // The height the tabs get: DetermineTabHeight, not the stored value.
  int TabHeight() { return DetermineTabHeight(); }
  void SetTabHeight(int AValue);
  // The stored height, and whether a form stores it (no custom style, not 0).
  int StoredTabHeight() const { return FTabSize.Y; }
  bool IsTabHeightStored() const;
  int TabWidth() const { return FTabSize.X; }
  void SetTabWidth(int AValue);
  // The selected tab; -1 for none.
  int TabIndex() const;
  void SetTabIndexValue(int AValue) { SetTabIndex(AValue); }
  void SetTabStopValue(bool AValue);

  TRect TabRect(int AIndex);
  // The tab at a client point; -1 outside the client area or where there is no tab.
  int IndexOfTabAt(int X, int Y);
  THitTests GetHitTestInfoAt(int X, int Y);
  int RowCount();
  void ScrollTabs(int ADelta);
  // The area the pages lie in.
  TRect DisplayRect();
  // The padding and item size the tab window was sent last (6 by 3 and 0 by 0 until then).
  TPoint TabPadding() const;
  TSize TabItemSize() const;
  // The first tab of a single line that is scrolled into view.
  int FirstVisibleTab() const;
  // The arrows of a single row of tabs that does not fit, over the row's right end (nothing when
  // it fits); every look of the control paints them last.
  void PaintScrollArrows(TCanvas& ACanvas);

  TNotifyEvent OnChange;
  TTabChangingEvent OnChanging;
  TDrawTabEvent OnDrawTab;
  TTabGetImageEvent OnGetImageIndex;

  // ITabStripSource.
  int TabStripCount() override;
  TRect TabStripRect(int AIndex) override { return TabRect(AIndex); }
  int TabStripSelected() override { return TabIndex(); }
  TTabPosition TabStripPosition() override { return FTabPosition; }
  TRect TabStripDisplayRect() override { return DisplayRect(); }
  String TabStripCaption(int AIndex) override;
  TCustomImageList* TabStripImages() override { return FImages; }
  int TabStripImageIndex(int AIndex) override;
  int TabStripIndexAt(int X, int Y) override { return IndexOfTabAt(X, Y); }
  void TabStripPaintScrollArrows(TCanvas& ACanvas) override { PaintScrollArrows(ACanvas); }

  void ChangeScale(int M, int D) override;

 protected:
  friend class TTabStrings;
  // The tab window: the strip's items while the control has a handle.
  struct TTabItem {
    String Text;
    int Image = -1;
    void* Object = nullptr;
    bool Highlighted = false;
  };
  struct TTabWindow {
    std::vector<TTabItem> Items;
    int CurSel = -1;
    TSize ItemSize{0, 0};
    TPoint Padding{6, 3};
    int FirstVisible = 0;
  };
  // The tab window, the handle made first when there is none.
  TTabWindow& TabWindow();

  virtual bool CanShowTab(int ATabIndex);
  virtual void TabHint(int ATabIndex) { (void)ATabIndex; }
  virtual void DrawTab(int ATabIndex, const TRect& ARect, bool AActive);
  virtual int GetImageIndex(int ATabIndex);
  virtual void SetTabIndex(int AValue);
  virtual void PageActivated() {}
  virtual bool CanChangeActivePage() { return true; }
  virtual std::int16_t DetermineTabHeight();
  virtual int DetermineTabPadding();
  // OnChanging's answer.
  virtual bool CanChange();
  // The change notification: OnChange.
  virtual void Change();
  // Sends the item size again and lays the tabs out anew.
  void UpdateTabSize();
  void UpdateTabImages();
  // Unless updating: a new layout and a realign.
  void TabsChanged();
  // Selects the tab as the user does (asks, selects, Change, PageActivated); whether it changed.
  bool SelectTabByUser(int AIndex);
  void SetTabHighlighted(int AIndex, bool AValue);

  void CreateParams(TCreateParams& AParams) override;
  void CreateWnd() override;
  void Dispatch(TMessage& AMessage) override;
  void AdjustClientRect(TRect& ARect) override;
  void PaintWindow(HDC ADC) override;
  void Notification(TComponent* AComponent, TOperation AOperation) override;
  void MouseDown(TMouseButton AButton, TShiftState AShift, int X, int Y) override;
  // The arrows on the focused strip select the tab before or after the selected one.
  void KeyDown(std::uint16_t& AKey, TShiftState AShift) override;

  std::unique_ptr<TControlCanvas> FCanvas;
  bool FHotTrack = false;
  TCustomImageList* FImages = nullptr;
  bool FMultiLine = false;
  bool FMultiSelect = false;
  bool FOwnerDraw = false;
  bool FRaggedRight = false;
  int FSaveTabIndex = 0;
  std::unique_ptr<TStringList> FSaveTabs;
  bool FScrollOpposite = false;
  TTabStyle FStyle = tsTabs;
  TTabPosition FTabPosition = tpTop;
  std::unique_ptr<TTabStrings> FTabs;
  // X is TabWidth, Y the stored TabHeight.
  struct {
    std::int16_t X = 0;
    std::int16_t Y = 0;
  } FTabSize;
  bool FUpdating = false;
  TRect FSavedAdjustRect;

 private:
  struct TLayout {
    std::vector<TRect> Rects;
    int Rows = 0;
    int Thickness = 0;
    // A single row that does not fit: its arrows' size, and the first tab of the row scrolled
    // as far as it goes (the last tab then just left of the arrows).
    bool Overflow = false;
    int ArrowSize = 0;
    int LastFirstVisible = 0;
  };
  TLayout Layout();
  // The density the tabs are laid out at: their form's (the screen's without one).
  int Density();
  void SaveTabs();
  void RecreateIfAllocated();
  std::unique_ptr<TTabWindow> fTabWindow;
};

class TKvclTabSheet : public TWinControl {
  KX_PUBLISHED(TKvclTabSheet)
 public:
  explicit TKvclTabSheet(TComponent* AOwner);
  ~TKvclTabSheet() override;

  TKVclPageControl* PageControl() const { return FPageControl; }
  // Moves the sheet to the end of the new page control.
  void SetPageControl(TKVclPageControl* AValue);
  int PageIndex() const;
  void SetPageIndex(int AValue);
  // The number of sheets with tabs before this one; -1 without a tab.
  int TabIndex() const;
  bool TabVisible() const { return FTabVisible; }
  void SetTabVisible(bool AValue);
  bool TabShowing() const { return FTabShowing; }
  bool Highlighted() const { return FHighlighted; }
  void SetHighlighted(bool AValue);
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int AValue);
  String ImageName() const { return FImageName; }
  void SetImageName(const String& AValue) { FImageName = AValue; }
  bool DoNotAutoResize() const { return FDoNotAutoResize; }
  void SetDoNotAutoResize(bool AValue) { FDoNotAutoResize = AValue; }

  TNotifyEvent OnHide;
  TNotifyEvent OnShow;

 protected:
  friend class TKVclPageControl;
  // Leaves the page control; every level of sheet calls it on destruction, so the most derived
  // one goes while it is still whole.
  void DetachFromPageControl();
  void CreateParams(TCreateParams& AParams) override;
  void Dispatch(TMessage& AMessage) override;
  void SetText(const String& AValue) override;
  virtual void DoHide();
  virtual void DoShow();
  void SetTabShowing(bool AValue);
  void UpdateTabShowing();

  int FImageIndex = 0;
  String FImageName;
  TKVclPageControl* FPageControl = nullptr;
  bool FTabVisible = true;
  bool FTabShowing = false;
  bool FHighlighted = false;
  bool FDoNotAutoResize = false;
};

using TKvclTabSheetFactory = std::function<TKvclTabSheet*(TComponent* AOwner)>;

class TKVclPageControl : public TKVclCustomTabControl {
  KX_PUBLISHED(TKVclPageControl)
 public:
  explicit TKVclPageControl(TComponent* AOwner);
  ~TKVclPageControl() override;

  int PageCount() const { return static_cast<int>(FPages.size()); }
  // EListError "List index out of bounds (%d)" outside 0..PageCount-1.
  TKvclTabSheet* Pages(int AIndex) const;
  TKvclTabSheet* ActivePage() const { return FActivePage; }
  void SetActivePage(TKvclTabSheet* APage);
  int ActivePageIndex() const;
  void SetActivePageIndex(int AValue);
  TKvclTabSheet* FindNextPage(TKvclTabSheet* ACurPage, bool AGoForward, bool ACheckTabVisible,
                              bool ACheckTabEnabled = true) const;
  void SelectNextPage(bool AGoForward, bool ACheckTabVisible = true);
  // The sheet whose tab was inserted last; nil once it left.
  TKvclTabSheet* LastInsertedPage() const { return fLastInsertedPage; }
  // A control handed over for docking: a new sheet of GetTabSheetClass takes it.
  TKvclTabSheet* DockClient(TControl* AControl);

  void Loaded() override;
  void GetChildren(const TGetChildProc& AProc, TComponent* ARoot) const override;

 protected:
  friend class TKvclTabSheet;
  virtual void ChangeActivePage(TKvclTabSheet* APage);
  virtual int VisibleIndexToPageIndex(int AIndex);
  virtual void UpdateActivePage();
  // Makes a sheet of the class docked clients get.
  virtual TKvclTabSheet* GetTabSheetClass(TComponent* AOwner);

  bool CanShowTab(int ATabIndex) override;
  int GetImageIndex(int ATabIndex) override;
  void SetTabIndex(int AValue) override;
  void Change() override;
  void PageActivated() override;
  bool CanChangeActivePage() override;
  void Dispatch(TMessage& AMessage) override;

  void InsertPage(TKvclTabSheet* APage);
  void RemovePage(TKvclTabSheet* APage);
  void InsertTab(TKvclTabSheet* APage);
  void DeleteTab(TKvclTabSheet* APage, int AIndex);
  void MoveTab(int ACurIndex, int ANewIndex);
  // The tab's accelerator character selects it (CM_DIALOGCHAR); whether one did.
  bool DialogChar(char16_t AChar);

  std::vector<TKvclTabSheet*> FPages;
  TKvclTabSheet* FActivePage = nullptr;
  TKvclTabSheet* FNewDockSheet = nullptr;
  TKvclTabSheet* FUndockingPage = nullptr;
  bool FInSetActivePage = false;
  TKvclTabSheet* fLastInsertedPage = nullptr;
};

// The text a tab shows of its caption: "&x" marks the accelerator, "&&" stands for "&".
String TabDisplayText(StringView ACaption);

}  // namespace kx
