// The suggestion popup of the roll combo edit and of the multi-column grid's in-cell editor: a
// popup window that never takes the focus, holding an owner-drawn list of the roll's proposals.
// Each proposal shows an optional header band, its caption and an optional smaller second row;
// the words the user typed are drawn in bold inside them (without regard to diacritics or case),
// and the whole list is drawn in italics while a refresh is pending.
//
// Choices of this build: there is no sliding animation (the platform has no combo-box animation
// setting), so Show is the popup window's. The roll's minimum width is taken only when the roll
// names one (a positive width); otherwise the popup keeps its width. Highlighting compares the
// text character by character after removing each character's diacritics and upper-casing it, so
// that a match found in the compared text is the same stretch of the text drawn. A missing
// "DBNavigatorImages" list leaves the loading glyph empty. The rows' point sizes and pixel
// offsets are for 96 pixels per inch and drawn at the density of the list's window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "app/iProfiler.h"
#include "controls/iControls.h"
#include "controls/uKCLListBox.h"
#include "controls/uKCLPopupWindow.h"
#include "dialogs/Roll.Interfaces.h"
#include "dialogs/iKestrel.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Graphics.h"

namespace kx {

class IKxBusinessObject;

using TKxOnGetRollEvent = std::function<Ref<IKxRoll>()>;
using TKxOnSetTextToEditEvent = std::function<void(TObject* Sender, const String& AText)>;
using TGetDataItemEvent = std::function<Ref<IKxWhispererItem>(const String& AItemID)>;

// Puts a text into the edit the popup belongs to.
class IKxOnSetTextToEditEventInjection : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{27E4895E-DAA3-4550-9077-A904790E99BD}");
  virtual void SetOnSetTextToEditEvent(const TKxOnSetTextToEditEvent& AEvent) = 0;
};

// Supplies the roll whose proposals the popup shows.
class IKxOnGetRollEventInjection : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{ACD4D269-B491-4998-AA94-94EF16BBE479}");
  virtual void SetOnGetRollEvent(const TKxOnGetRollEvent& AEvent) = 0;
};

class TKxPopupRollListBox : public TKCLListBox, public IKxProfilerProperty {
  KX_PUBLISHED(TKxPopupRollListBox)
  KX_UNCOUNTED_INTERFACES(IKxProfilerProperty)
 public:
  explicit TKxPopupRollListBox(TComponent* AOwner);

  // Measures every entry, sets its height and answers the summed height of the first
  // AMaxCalculateItem entries (0 without a window).
  int MeasureItems(int AMaxCalculateItem);

  bool IsOnlyAutoCompleteDataSource() const { return fIsOnlyAutoCompleteDataSource; }
  void SetIsOnlyAutoCompleteDataSource(bool AValue) { fIsOnlyAutoCompleteDataSource = AValue; }
  const TGetDataItemEvent& OnGetDataItemEvent() const { return fGetDataItemEvent; }
  void SetOnGetDataItemEvent(const TGetDataItemEvent& AValue) { fGetDataItemEvent = AValue; }
  String FilterText() const { return fFilter; }
  void SetFilterText(const String& AValue);
  bool IsLoading() const { return fIsLoading; }
  void SetIsLoading(bool AValue);
  int NormalHeightFont();
  int SmallHeightFont();
  TBitmap& FindImg() { return fFindImg; }

  // Borderless: the popup draws the frame.
  TRect NonClientEdges() const override { return TWinControl::NonClientEdges(); }

  Ref<IKxProfiler> GetProfiler() override;
  void SetProfiler(const Ref<IKxProfiler>& AValue) override { fProfiler = AValue; }

  // The parts of a text the highlighting writer draws: the text cut at the earliest occurrences
  // of the words (each word already without diacritics and upper-cased), each part with whether
  // it is a match.
  struct TTextPart {
    String Text;
    bool Bold = false;
  };
  static std::vector<TTextPart> SplitHighlighted(const String& AText, const std::vector<String>& AWords);
  // The filter's words as the writer compares them: without diacritics, upper-cased, cut at
  // single spaces.
  static std::vector<String> FilterWords(const String& AFilter);

 protected:
  void CreateParams(TCreateParams& AParams) override;
  void Dispatch(TMessage& AMessage) override;
  void DrawItem(HDC ADC, int AIndex, const TRect& ARect, TOwnerDrawState AState) override;

 private:
  void MeasureEntry(TWinControl* AControl, int AIndex, int& AHeight);
  void DrawEntry(TWinControl* AControl, int AIndex, const TRect& ARect, TOwnerDrawState AState);
  void WriteHighlighted(TCanvas& ACanvas, int X, int ATop, int ABottom, const String& AText,
                        const std::vector<String>& AWords);
  void MeasureFonts();
  // The list's density (its window's) and a 96-PPI size at it.
  int Density() const;
  int Scaled(int AValue) const;

  TGetDataItemEvent fGetDataItemEvent;
  int fNormalHeightFont = -1;
  int fSmallHeightFont = -1;
  int fMeasuredDensity = 0;
  int fNormalFontSize = 10;
  int fSmallFontSize = 8;
  String fFilter;
  TBitmap fFindImg;
  bool fIsOnlyAutoCompleteDataSource = false;
  bool fIsLoading = false;
  Ref<IKxProfiler> fProfiler;
  bool fProfilerTaken = false;
  // The canvas of the entry being drawn, bound to the device context of the paint.
  TCanvas fDrawCanvas;
};

class TKxRollComboEditPopup : public TKCLPopupWindow,
                              public IKxOnSetTextToEditEventInjection,
                              public IKxOnGetRollEventInjection {
  KX_PUBLISHED(TKxRollComboEditPopup)
  KX_UNCOUNTED_INTERFACES(IKxOnSetTextToEditEventInjection, IKxOnGetRollEventInjection)
 public:
  explicit TKxRollComboEditPopup(TComponent* AOwner);
  ~TKxRollComboEditPopup() override;

  // Refills the list with the roll's proposals for AText; False when it has none or a refill
  // is already running.
  bool UpdateWhisperer(const String& AText, IKxBusinessObject* ADataObject);
  void StartUpdateWhisperer();
  void StopUpdateWhisperer();
  int ItemCount() const;
  // The selected proposal as IKxWhispererItem; without a selection one whose ID is "0000000000".
  Ref<IInterface> GetValue() override;
  void SetValue(const Ref<IInterface>&) override {}
  void Show(TPoint AOrigin) override;
  void KeyDown(std::uint16_t& AKey, TShiftState AShift) override;

  void SetOnSetTextToEditEvent(const TKxOnSetTextToEditEvent& AEvent) override { fOnSetTextToEditEvent = AEvent; }
  void SetOnGetRollEvent(const TKxOnGetRollEvent& AEvent) override { fOnGetRoll = AEvent; }

  TKxPopupRollListBox* Control() const { return fControl; }
  int DisplayCount() const { return fDisplayCount; }
  const Ref<IKxWhispererItems>& Data() const { return fData; }
  Ref<IKxProfiler> Profiler();

 protected:
  void KeyPress(char16_t&) override {}

 private:
  bool InternalUpdateWhisperer(const String& AText, IKxBusinessObject* ADataObject);
  void ListMouse(TMouseButton AButton, int X, int Y);
  Ref<IKxRoll> GetRoll() { return fOnGetRoll ? fOnGetRoll() : Ref<IKxRoll>(); }

  int fDisplayCount = 6;
  TKxPopupRollListBox* fControl = nullptr;
  Ref<IKxWhispererItems> fData;
  TKxOnGetRollEvent fOnGetRoll;
  bool fUpdatingWhisperer = false;
  String fActuallySearched;
  bool fUseActuallySearched = false;
  TKxOnSetTextToEditEvent fOnSetTextToEditEvent;
  Ref<IKxProfiler> fProfiler;
  bool fProfilerTaken = false;
};

}  // namespace kx
