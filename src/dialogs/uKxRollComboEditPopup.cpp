/*
 * Shows a roll's proposals for a typed text as an owner-drawn list inside a popup window.
 * UpdateWhisperer asks the roll for items, keeps them in fData and puts only their identifications
 * into the list; measuring, drawing and GetValue look the item up again by that string. The rows
 * and fData must therefore change together: the list is cleared first, then fData is replaced,
 * then the rows are added and measured. The edit keeps the keyboard, so KeyDown passes keys on to
 * the list, while mouse clicks arrive through ListMouse.
 */
#include "dialogs/uKxRollComboEditPopup.h"

#include <utility>

#include "app/iProfilerACe.h"
#include "app/iTollanStyleManagerACe.h"
#include "controls/uImageListACe.h"
#include "core/KxAppServices.h"
#include "core/iKRLEncodings.h"
#include "core/uCoreFunc.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Input.h"
#include "platform/ui/Messages.h"
#include "platform/ui/WindowMetrics.h"

namespace kx {

namespace {

constexpr std::uint32_t cLoadingImage = 6;

// Gives null when there is no application context or it offers no profiler service; the users of
// the result check for that.
Ref<IKxProfiler> RootComponentProfiler() {
  Ref<IKxProfilerACe> service;
  const Ref<IKxApplicationContext> context = ApplicationContext();
  if (context && Supports<IKxProfilerACe>(context.get(), service)) return service->GetCPNTProfiler();
  return Ref<IKxProfiler>();
}

// Enters a profiler area for the lifetime of a scope, when there is a profiler.
class TProfilerArea {
 public:
  // Keeps its own copies of both names, so that ExitProc receives the same pair as EnterProc.
  TProfilerArea(Ref<IKxProfiler> AProfiler, String AClass, String AMethod)
      : fProfiler(std::move(AProfiler)), fClass(std::move(AClass)), fMethod(std::move(AMethod)) {
    if (fProfiler) fProfiler->EnterProc(fClass, fMethod, nullptr);
  }
  // Runs on early returns and exceptions too, which keeps enter and exit calls paired.
  ~TProfilerArea() {
    if (fProfiler) fProfiler->ExitProc(fClass, fMethod, nullptr);
  }
  // A copy would call ExitProc a second time for one EnterProc.
  TProfilerArea(const TProfilerArea&) = delete;
  TProfilerArea& operator=(const TProfilerArea&) = delete;

 private:
  Ref<IKxProfiler> fProfiler;
  String fClass;
  String fMethod;
};

// One character as the highlighting compares it: without its diacritics, upper-cased.
char16_t CompareChar(char16_t AChar) {
  const char16_t single[1] = {AChar};
  String plain = KRLEncoding::RemoveDiacritics(StringView(single, 1));
  // One character must stay one character. If removing the diacritics yields none or several, the
  // original is kept; if upper-casing does, the plain character is used.
  if (plain.size() != 1) plain = String(1, AChar);
  const String upper = AnsiUpperCase(plain);
  return upper.size() == 1 ? upper[0] : plain[0];
}

// The result has exactly the length of AText, so a position found in it is also valid in AText;
// SplitHighlighted depends on this.
String CompareText(const String& AText) {
  String result(AText.size(), u' ');
  for (std::size_t i = 0; i < AText.size(); ++i) result[i] = CompareChar(AText[i]);
  return result;
}

bool IsBlank(const String& AText) { return Trim(AText).empty(); }

Ref<IKxTollanStyleManagerACe> StyleManager() {
  Ref<IKxTollanStyleManagerACe> manager;
  const Ref<IKxApplicationContext> context = ApplicationContext();
  if (context) Supports<IKxTollanStyleManagerACe>(context.get(), manager);
  return manager;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TKxPopupRollListBox

const TClassInfo& TKxPopupRollListBox::StaticClassInfo() {
  static const TClassInfo info(u"TKxPopupRollListBox", &TKCLListBox::StaticClassInfo());
  return info;
}

TKxPopupRollListBox::TKxPopupRollListBox(TComponent* AOwner) : TKCLListBox(AOwner) {
  fControlStyle = TControlStyle{csDoubleClicks, csReplicatable};
  SetEnabled(false);
  SetTabStop(false);
  SetHighLightRow(true);
  // Rows differ in height, with or without a header band and second line, so the style must allow
  // a height for each row.
  SetStyle(lbOwnerDrawVariable);
  OnDrawItem = [this](TWinControl* AControl, int AIndex, const TRect& ARect, TOwnerDrawState AState) {
    DrawEntry(AControl, AIndex, ARect, AState);
  };
  OnMeasureItem = [this](TWinControl* AControl, int AIndex, int& AHeight) { MeasureEntry(AControl, AIndex, AHeight); };
  Font().SetName(u"MS Shell Dlg 2");
  Font().SetSize(fNormalFontSize);
  try {
    TBitmap image;
    LoadImageListBitmap(image, u"DBNavigatorImages", cLoadingImage);
    // The glyph is the square of the image's height.
    const int side = image.Height();
    if (side > 0) {
      fFindImg.SetSize(side, side);
      fFindImg.Canvas().CopyRect(Rect(0, 0, side, side), image.Canvas(), Rect(0, 0, side, side));
    }
  } catch (const Exception&) {
    // Without the image list there is no loading glyph; the italics still tell the state.
  }
}

void TKxPopupRollListBox::CreateParams(TCreateParams& AParams) {
  TKCLListBox::CreateParams(AParams);
  // The window takes the mouse while the control counts as disabled, so that the edit keeps the
  // keyboard and the list still answers clicks.
  AParams.Style &= ~(WS_DISABLED | WS_TABSTOP);
}

void TKxPopupRollListBox::Dispatch(TMessage& AMessage) {
  if (AMessage.Msg == WM_MOUSEACTIVATE) {
    // A click on the scroll bar of a long list must still work; every other click is eaten.
    const TPoint point = ScreenToClient(TMouseInjector::CursorPos());
    const bool hasScrollBar = Count() > VisibleRows();
    // Both answers leave the popup inactive. The eating one drops only the button-down message, so
    // a click on a row is still noticed when the button is released.
    AMessage.Result = hasScrollBar && ItemAtPos(point) < 0 ? MA_NOACTIVATE : MA_NOACTIVATEANDEAT;
    return;
  }
  TKCLListBox::Dispatch(AMessage);
}

// Looks the profiler up at most once: fProfilerTaken also remembers a null answer, so that later
// measuring does not repeat the search.
Ref<IKxProfiler> TKxPopupRollListBox::GetProfiler() {
  if (!fProfiler && !fProfilerTaken) {
    fProfilerTaken = true;
    fProfiler = RootComponentProfiler();
  }
  return fProfiler;
}

void TKxPopupRollListBox::SetFilterText(const String& AValue) {
  if (fFilter == AValue) return;
  fFilter = AValue;
  // The filter affects only which parts are bold, not the row heights, so a repaint is enough and
  // no new measuring is needed.
  Invalidate();
}

void TKxPopupRollListBox::SetIsLoading(bool AValue) {
  if (fIsLoading == AValue) return;
  fIsLoading = AValue;
  // Loading changes the italics and the glyph but no heights, so here too a repaint is enough.
  Invalidate();
}

// Before the window exists there is no density to ask for, and 96 leaves sizes unscaled.
int TKxPopupRollListBox::Density() const { return HandleAllocated() ? GetDpiForWindow(fHandle) : 96; }

// At a density of 144, for example, 10 becomes 15.
int TKxPopupRollListBox::Scaled(int AValue) const { return ScaleForDpi(AValue, Density()); }

void TKxPopupRollListBox::MeasureFonts() {
  const int density = Density();
  // The heights are kept until the density changes; -1 marks a height that was never measured.
  if (fNormalHeightFont >= 0 && fSmallHeightFont >= 0 && fMeasuredDensity == density) return;
  fMeasuredDensity = density;
  TControlCanvas canvas;
  canvas.SetControl(this);
  canvas.Font().Assign(&Font());
  // Measures at the density DrawEntry draws with, so that the heights reserved for the rows fit
  // the text painted in them.
  canvas.Font().SetPixelsPerInch(density);
  canvas.Font().SetSize(fNormalFontSize);
  fNormalHeightFont = canvas.TextHeight(u"W");
  canvas.Font().SetSize(fSmallFontSize);
  fSmallHeightFont = canvas.TextHeight(u"W");
  canvas.Font().SetSize(fNormalFontSize);
}

int TKxPopupRollListBox::NormalHeightFont() {
  MeasureFonts();
  return fNormalHeightFont;
}

int TKxPopupRollListBox::SmallHeightFont() {
  MeasureFonts();
  return fSmallHeightFont;
}

// Sets the height of every row but adds up only the first AMaxCalculateItem. Eight rows of 30
// pixels with a limit of 6 give 180, the height of the part that is visible without scrolling.
int TKxPopupRollListBox::MeasureItems(int AMaxCalculateItem) {
  TProfilerArea area(GetProfiler(), ClassName(), u"MeasureItems");
  int result = 0;
  if (HandleAllocated() && OnMeasureItem) {
    for (int i = 0; i < Count(); ++i) {
      // The list's standard height stands when the handler leaves the value alone, as MeasureEntry
      // does without a lookup event.
      int height = ItemHeight();
      OnMeasureItem(this, i, height);
      Perform(LB_SETITEMHEIGHT, static_cast<WPARAM>(i), static_cast<LPARAM>(height));
      if (i < AMaxCalculateItem) result += height;
    }
  }
  Invalidate();
  return result;
}

// Must agree with the layout in DrawEntry. With font heights of 16 and 13 at 96 pixels per inch, a
// caption alone takes 16 + 10 = 26, a second line makes it 39, and a header adds 13 + 3 for 55.
// DrawEntry then uses 18 for the band, 5 for the gap, 16 and 13 for the lines, 52 in all, leaving
// 3 below.
void TKxPopupRollListBox::MeasureEntry(TWinControl*, int AIndex, int& AHeight) {
  if (!fGetDataItemEvent) return;
  const Ref<IKxWhispererItem> item = fGetDataItemEvent(Items()[static_cast<std::size_t>(AIndex)]);
  AHeight = NormalHeightFont() + Scaled(10);
  // An identification without an item keeps the height of a single line; DrawEntry paints nothing
  // for it.
  if (!item) return;
  if (item->GetHasSecondaryRow()) AHeight += SmallHeightFont();
  if (!IsBlank(item->GetHaderCaption()) && !fIsOnlyAutoCompleteDataSource) AHeight += SmallHeightFont() + Scaled(3);
}

void TKxPopupRollListBox::DrawItem(HDC ADC, int AIndex, const TRect& ARect, TOwnerDrawState AState) {
  // The device context belongs to the caller of the paint, so the shared pointer gets a deleter
  // that does nothing.
  fDrawCanvas.SetContext(std::shared_ptr<TDeviceContext>(ADC, [](TDeviceContext*) {}));
  fDrawCanvas.Font().Assign(&Font());
  fDrawCanvas.Brush().SetColor(AState.Contains(odSelected) ? clHighlight : Color());
  fDrawCanvas.Font().SetColor(AState.Contains(odSelected) ? clHighlightText : Font().Color());
  try {
    TKCLListBox::DrawItem(ADC, AIndex, ARect, AState);
  } catch (...) {
    // The canvas outlives this paint and must not keep the borrowed context, so it is unbound on
    // the error path as well as on the normal one.
    fDrawCanvas.SetContext(nullptr);
    throw;
  }
  fDrawCanvas.SetContext(nullptr);
}

// Two spaces in a row, or one at either end, give empty words: a filter of "ab", two spaces and
// "c" becomes "AB", "" and "C". An empty filter gives one empty word. SplitHighlighted skips them.
std::vector<String> TKxPopupRollListBox::FilterWords(const String& AFilter) {
  std::vector<String> words;
  const String text = CompareText(AFilter);
  std::size_t from = 0;
  while (true) {
    const std::size_t space = text.find(u' ', from);
    words.push_back(text.substr(from, space == String::npos ? String::npos : space - from));
    if (space == String::npos) break;
    from = space + 1;
  }
  return words;
}

// Searches the comparison form but cuts the original text. "Red Wine" with the words "RE" and
// "WIN" gives "Re" bold, "d " plain, "Win" bold and "e" plain. Joined together, the parts are the
// whole text again.
std::vector<TKxPopupRollListBox::TTextPart> TKxPopupRollListBox::SplitHighlighted(const String& AText,
                                                                                  const std::vector<String>& AWords) {
  std::vector<TTextPart> parts;
  const String compared = CompareText(AText);
  std::size_t from = 0;
  while (from < AText.size()) {
    std::size_t best = String::npos;
    std::size_t bestLength = 0;
    for (const String& word : AWords) {
      // An empty word would match at every position with length 0, so the loop would never move
      // forward.
      if (word.empty()) continue;
      const std::size_t at = compared.find(word, from);
      // The earliest match; at the same place the later word of the list.
      if (at != String::npos && (best == String::npos || at <= best)) {
        // The order of the words decides a tie: in "ANNA" the list "A", "AN" marks "AN", while
        // "AN", "A" marks only the first "A".
        best = at;
        bestLength = word.size();
      }
    }
    if (best == String::npos) break;
    if (best > from) parts.push_back({AText.substr(from, best - from), false});
    parts.push_back({AText.substr(best, bestLength), true});
    // Continues after the match, so matches never overlap.
    from = best + bestLength;
  }
  if (from < AText.size()) parts.push_back({AText.substr(from), false});
  return parts;
}

void TKxPopupRollListBox::WriteHighlighted(TCanvas& ACanvas, int X, int ATop, int ABottom, const String& AText,
                                           const std::vector<String>& AWords) {
  const TFontStyles base = fIsLoading ? TFontStyles{fsItalic} : TFontStyles{};
  for (const TTextPart& part : SplitHighlighted(AText, AWords)) {
    TFontStyles style = base;
    if (part.Bold) style.Include(fsBold);
    ACanvas.Font().SetStyle(style);
    // Measured after the style is set, because bold text can be wider and the next part starts
    // where this one ends.
    const int width = ACanvas.TextWidth(part.Text);
    ACanvas.TextRect(Rect(X, ATop, X + width, ABottom), X, ATop, part.Text);
    X += width;
  }
  ACanvas.Font().SetStyle(base);
}

void TKxPopupRollListBox::DrawEntry(TWinControl*, int AIndex, const TRect& ARect, TOwnerDrawState AState) {
  if (!fGetDataItemEvent) return;
  TCanvas& canvas = fDrawCanvas;
  const Ref<IKxWhispererItem> item = fGetDataItemEvent(Items()[static_cast<std::size_t>(AIndex)]);
  if (!item) return;
  // The rows' point sizes and pixel offsets are for 96 pixels per inch: drawn at the list's.
  canvas.Font().SetPixelsPerInch(Density());
  TRect r = ARect;
  std::vector<String> words;
  // Error entries get no words, so nothing in their text is drawn bold.
  if (!item->GetIsError()) words = FilterWords(fFilter);
  const String header = item->GetHaderCaption();
  if (!IsBlank(header) && !fIsOnlyAutoCompleteDataSource) {
    const TColor savedBrush = canvas.Brush().Color();
    const TColor savedFont = canvas.Font().Color();
    const Ref<IKxTollanStyleManagerACe> manager = StyleManager();
    // Without a style manager the band falls back to system colours.
    canvas.Brush().SetColor(manager ? manager->GetTOLLANColor(u"acl_ActiveRecordWithoutFocusBack") : cl3DLight);
    canvas.Font().SetColor(manager ? manager->GetTOLLANColor(u"acl_ActiveRecordWithoutFocusFont") : clWindowText);
    canvas.Font().SetSize(fSmallFontSize);
    const TRect band = Rect(r.Left, r.Top, r.Right, r.Top + SmallHeightFont() + Scaled(5));
    canvas.FillRect(band);
    canvas.TextRect(band, r.Left + Scaled(20), r.Top + Scaled(3), header);
    if (fIsLoading && !fFindImg.Empty()) canvas.Draw(r.Left + Scaled(1), r.Top + Scaled(1), fFindImg);
    // The band's colours end here; the rest of the row starts from those set for its selection
    // state.
    canvas.Brush().SetColor(savedBrush);
    canvas.Font().SetColor(savedFont);
    // The caption area begins below the band, so the fill further down does not paint over the
    // header.
    r.Top = band.Bottom;
  }
  SetRowColors(canvas, AIndex, AState, true);
  // Comes after SetRowColors, which would otherwise replace the red of an error entry.
  if (item->GetIsError()) canvas.Font().SetColor(clRed);
  canvas.Brush().SetStyle(bsSolid);
  canvas.FillRect(r);
  // With a clear brush the text parts leave the row's background as it was filled.
  canvas.Brush().SetStyle(bsClear);
  int y = r.Top + Scaled(5);
  canvas.Font().SetSize(fNormalFontSize);
  WriteHighlighted(canvas, r.Left + Scaled(10), y, y + NormalHeightFont(), item->GetCaption(), words);
  y += NormalHeightFont();
  const String secondary = item->GetSecondaryRow();
  if (!IsBlank(secondary)) {
    canvas.Font().SetSize(fSmallFontSize);
    WriteHighlighted(canvas, r.Left + Scaled(10), y, y + SmallHeightFont(), secondary, words);
  }
  canvas.Font().SetSize(fNormalFontSize);
  // The canvas is reused for the next row, whose header band is filled before any brush style is
  // set.
  canvas.Brush().SetStyle(bsSolid);
}

// ---------------------------------------------------------------------------------------------
// TKxRollComboEditPopup

const TClassInfo& TKxRollComboEditPopup::StaticClassInfo() {
  static const TClassInfo info(u"TKxRollComboEditPopup", &TKCLPopupWindow::StaticClassInfo());
  return info;
}

TKxRollComboEditPopup::TKxRollComboEditPopup(TComponent* AOwner)
    : TKCLPopupWindow(AOwner), fData(MakeRef<TKxWhispererItems>()) {
  // Created without an owner; the destructor deletes it.
  fControl = new TKxPopupRollListBox(nullptr);
  fControl->SetProfiler(Profiler());
  fControl->SetAlign(alClient);
  fControl->SetCtl3D(false);
  fControl->SetTabStop(true);
  fControl->SetTabOrder(0);
  fControl->SetColor(clWindow);
  fControl->SetParent(this);
  fControl->OnMouseDown = [this](TObject*, TMouseButton AButton, TShiftState, int X, int Y) { ListMouse(AButton, X, Y); };
  // Handled like the press, because the list's answer to WM_MOUSEACTIVATE can swallow the
  // button-down message.
  fControl->OnMouseUp = [this](TObject*, TMouseButton AButton, TShiftState, int X, int Y) { ListMouse(AButton, X, Y); };
  // Captures the popup and not the current items, so the lookup follows each replacement of fData.
  fControl->SetOnGetDataItemEvent([this](const String& AItemID) { return fData->FindItem(AItemID); });
  SetTabStop(false);
  SetEnabled(false);
  OnMouseDown = nullptr;
  OnMouseUp = nullptr;
}

TKxRollComboEditPopup::~TKxRollComboEditPopup() {
  TKxPopupRollListBox* control = fControl;
  // Cleared before the delete, so that methods testing fControl find no list while it is being
  // destroyed. fData is released last, as the list's lookup reads it.
  fControl = nullptr;
  delete control;
  fData = nullptr;
}

Ref<IKxProfiler> TKxRollComboEditPopup::Profiler() {
  if (!fProfiler && !fProfilerTaken) {
    fProfilerTaken = true;
    fProfiler = RootComponentProfiler();
  }
  return fProfiler;
}

// Ends the loading state even when the call is then refused. The filter for the bold parts is set
// only after a refill that produced rows; it is the text the roll says it really searched for, if
// it names one, and otherwise AText.
bool TKxRollComboEditPopup::UpdateWhisperer(const String& AText, IKxBusinessObject* ADataObject) {
  if (fControl != nullptr) fControl->SetIsLoading(false);
  // Asking the roll runs outside code that may lead back here; a nested call must not clear the
  // list while it is being filled.
  if (fUpdatingWhisperer) return false;
  fUpdatingWhisperer = true;
  bool result = false;
  try {
    result = InternalUpdateWhisperer(AText, ADataObject);
    if (result && fControl->Count() > 0) fControl->SetFilterText(fUseActuallySearched ? fActuallySearched : AText);
  } catch (...) {
    // Left set, the flag would make every later update return False.
    fUpdatingWhisperer = false;
    throw;
  }
  fUpdatingWhisperer = false;
  return result;
}

bool TKxRollComboEditPopup::InternalUpdateWhisperer(const String& AText, IKxBusinessObject* ADataObject) {
  TProfilerArea area(Profiler(), ClassName(), u"InternalUpdateWhisperer");
  // Read before Clear, which drops the selection.
  const int oldIndex = fControl->ItemIndex();
  fControl->Clear();
  fUseActuallySearched = false;
  fActuallySearched.clear();
  bool result = false;
  if (Ref<IKxRoll> roll = GetRoll()) {
    Ref<IKxWhispererItems> data = roll->GetWhispererItems(AText, false, ADataObject);
    // fData is never left null here, so the loop and the list's lookup can use it without a test.
    fData = data ? data : Ref<IKxWhispererItems>(MakeRef<TKxWhispererItems>());
    Ref<IKxWhispererActuallySearched> searched;
    if (Supports<IKxWhispererActuallySearched>(fData, searched)) {
      fUseActuallySearched = searched->GetUseActuallySearched();
      if (fUseActuallySearched) fActuallySearched = searched->GetActuallySearched();
    }
    fControl->SetIsOnlyAutoCompleteDataSource(roll->HasOnlyAutoCompleteDataSource());
    for (bool more = fData->First(); more && !fData->Eof(); more = fData->Next()) {
      // Empty entries are skipped, and only a row that was really added makes the result True.
      if (Ref<IKxWhispererItem> item = fData->GetItem()) {
        fControl->AddItem(item->GetIdentification());
        result = true;
      }
    }
  }
  if (result) {
    // Keeps the selected position, not the selected item. Index 3 survives a refill with five
    // rows, but becomes 0 when only two arrive or when nothing was selected.
    fControl->SetItemIndex(oldIndex < 0 || oldIndex >= fControl->Count() ? 0 : oldIndex);
    // The popup is 4 pixels higher than its first fDisplayCount rows: rows adding up to 180 give a
    // height of 184.
    const int height = fControl->MeasureItems(fDisplayCount) + 4;
    if (height != Height()) SetHeight(height);
  }
  return result;
}

// Changes only how the list is drawn; the old proposals stay in place until UpdateWhisperer
// replaces them.
void TKxRollComboEditPopup::StartUpdateWhisperer() {
  if (fControl != nullptr) fControl->SetIsLoading(true);
}

void TKxRollComboEditPopup::StopUpdateWhisperer() {
  if (fControl != nullptr) fControl->SetIsLoading(false);
}

int TKxRollComboEditPopup::ItemCount() const { return fControl != nullptr ? fControl->Count() : 0; }

// Without a selection the answer is a placeholder item with WhispererNoID and blank texts instead
// of null.
Ref<IInterface> TKxRollComboEditPopup::GetValue() {
  const int index = fControl != nullptr ? fControl->ItemIndex() : -1;
  if (index < 0) {
    Ref<TKxWhispererItemAutoComplete> none = MakeRef<TKxWhispererItemAutoComplete>(WhispererNoID, u"", u"");
    return Ref<IInterface>(static_cast<IKxWhispererItem*>(none.get()));
  }
  return Ref<IInterface>(fData->FindItem(fControl->Items()[static_cast<std::size_t>(index)]));
}

void TKxRollComboEditPopup::Show(TPoint AOrigin) {
  // Each showing starts on the first row, whatever was selected before; an empty list stays
  // without a selection.
  fControl->SetItemIndex(-1);
  if (fControl->Count() > 0) fControl->SetItemIndex(0);
  TKCLPopupWindow::Show(AOrigin);
  if (Ref<IKxRoll> roll = GetRoll()) {
    const int width = roll->GetWhispererMinWidth();
    // A positive minimum from the roll becomes the width itself, even when the popup was wider.
    if (width > 0) SetWidth(width);
  }
  if (fControl->Count() > fDisplayCount) fControl->Repaint();
}

void TKxRollComboEditPopup::ListMouse(TMouseButton, int X, int Y) {
  const int index = fControl->ItemAtPos(Point(X, Y));
  // A click below the last row neither changes the selection nor closes the popup.
  if (index < 0) return;
  // GetValue reads the selection, so it must be set before the close-up.
  fControl->SetItemIndex(index);
  DoCloseUp(true);
}

// Shares the keys between the edit and the list. The inherited handler goes first, and a key it
// has set to 0 goes no further. Setting AKey to 0 here likewise marks the key as used up.
void TKxRollComboEditPopup::KeyDown(std::uint16_t& AKey, TShiftState AShift) {
  TKCLPopupWindow::KeyDown(AKey, AShift);
  if (fControl == nullptr || AKey == 0) return;
  const bool ctrl = AShift.Contains(ssCtrl);
  switch (AKey) {
    case VK_END:
      if (ctrl) {
        fControl->Perform(WM_KEYDOWN, VK_END, 0);
        AKey = 0;
        return;
      }
      // End without Ctrl offers the selected caption to the edit, provided the item has a real ID.
      // AKey keeps its value, so the key is not used up.
      if (Visible() && fOnSetTextToEditEvent && fControl->Count() > 0 && fControl->ItemIndex() >= 0) {
        if (Ref<IKxWhispererItem> item = fData->FindItem(fControl->Items()[static_cast<std::size_t>(fControl->ItemIndex())]))
          if (!IsEmptyOID(item->GetID())) fOnSetTextToEditEvent(this, item->GetCaption());
      }
      return;
    case VK_LEFT:
    // Left and Right are not sent to the list and stay available to the edit, as does Home without
    // Ctrl.
    case VK_RIGHT: return;
    case VK_HOME:
      if (ctrl) {
        fControl->Perform(WM_KEYDOWN, VK_HOME, 0);
        AKey = 0;
      }
      return;
    default: {
      LPARAM flags = 0;
      // Shift counts 4 and Ctrl 8, so both together send 12 with the key.
      if (AShift.Contains(ssShift)) flags |= 1 << 2;
      if (ctrl) flags |= 1 << 3;
      fControl->Perform(WM_KEYDOWN, AKey, flags);
    }
  }
}

}  // namespace kx
