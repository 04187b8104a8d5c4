// The timer component: OnTimer every Interval milliseconds of the tree's clock while it is
// enabled and has a handler, fired by the pump of the thread that made it (never earlier than
// its interval after it was started or last fired); the panel, a container that draws its
// bevels within its bounds; the splitter that resizes the control aligned before it, and the
// bevel, a frame or line in two shades.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/Graphics.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Events.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/StyleHooks.h"

namespace kx {

class TTimer : public TComponent {
  KX_PUBLISHED(TTimer)
 public:
  explicit TTimer(TComponent* AOwner);
  ~TTimer() override;

  bool Enabled() const { return fEnabled; }
  void SetEnabled(bool AValue);
  std::uint32_t Interval() const { return fInterval; }
  void SetInterval(std::uint32_t AValue);
  TNotifyEvent OnTimer() const { return fOnTimer; }
  void SetOnTimer(const TNotifyEvent& AValue);

 protected:
  virtual void Timer();

 private:
  void UpdateTimer();
  bool fEnabled = true;
  std::uint32_t fInterval = 1000;
  TNotifyEvent fOnTimer;
  HWND fWindow = 0;
};

enum TVerticalAlignment : std::uint8_t { taAlignTop, taAlignBottom, taVerticalCenter };

// The panel: a container with a raised outer bevel and its caption in the middle (TAlignment is
// the component model's, which the data fields share).
class TCustomPanel : public TCustomControl {
  KX_PUBLISHED(TCustomPanel)
 public:
  explicit TCustomPanel(TComponent* AOwner);
  TAlignment Alignment() const { return fAlignment; }
  void SetAlignment(TAlignment AValue) { fAlignment = AValue; Invalidate(); }
  bool ShowCaption = true;
  TVerticalAlignment VerticalAlignment() const { return fVerticalAlignment; }
  void SetVerticalAlignment(TVerticalAlignment AValue) { fVerticalAlignment = AValue; Invalidate(); }
  // Whether a change of size repaints the whole panel (kept; this build always repaints all).
  bool FullRepaint = true;
  // bsSingle gives the panel a one-pixel frame (bsNone and bsSingle are the panel's choices).
  TFormBorderStyle BorderStyle() const { return fBorderStyle; }
  void SetBorderStyle(TFormBorderStyle AValue) { fBorderStyle = AValue; Invalidate(); }
  // A locked panel stays in place when an OLE object is activated in it (kept only: Linux has
  // no in-place activation).
  bool Locked = false;
  // The bevels lie inside the bounds: the client area for children is within them.
  void AdjustClientRect(TRect& ARect) override;

 protected:
  void Paint() override;

 private:
  int BevelsWidth() const;
  TAlignment fAlignment = taCenter;
  TVerticalAlignment fVerticalAlignment = taVerticalCenter;
  TFormBorderStyle fBorderStyle = bsNone;
};

class TPanel : public TCustomPanel {
  KX_PUBLISHED(TPanel)
 public:
  explicit TPanel(TComponent* AOwner) : TCustomPanel(AOwner) {}
};

// A group box: a frame with the caption in its top edge; its children sit inside the frame.
class TCustomGroupBox : public TCustomControl {
  KX_PUBLISHED(TCustomGroupBox)
 public:
  explicit TCustomGroupBox(TComponent* AOwner);
  void AdjustClientRect(TRect& ARect) override;

 protected:
  void Paint() override;
  void Dispatch(TMessage& AMessage) override;
};

class TGroupBox : public TCustomGroupBox {
  KX_PUBLISHED(TGroupBox)
 public:
  explicit TGroupBox(TComponent* AOwner) : TCustomGroupBox(AOwner) {}
};

// The group box's hook: the frame as the style's group-box element and the caption in the gap of
// its top edge, in the element's text colour.
class TGroupBoxStyleHook : public TMouseTrackControlStyleHook {
 public:
  explicit TGroupBoxStyleHook(TWinControl* AControl);
  String ClassName() const override { return u"TGroupBoxStyleHook"; }
  static const TStyleHookClassInfo* Class();
  TStyleHookClass HookClass() const override { return Class(); }

 protected:
  // The caption's rectangle: 8 pixels in from the left (right to left: from the right), the
  // caption's text size in the canvas's font.
  virtual TRect GetCaptionRect(TCanvas& ACanvas);
  // The frame: the client area from half the caption's height down.
  virtual TRect GetFrameRect(TCanvas& ACanvas);
  void PaintBackground(TCanvas& ACanvas) override;
  void Paint(TCanvas& ACanvas) override;
};

class TRadioButton;

// A radio group: a group box with one radio button per item, arranged in Columns. Choosing a
// button (when CanModify agrees) or setting ItemIndex to an item checks that button and fires
// Click (OnClick); ItemIndex -1 checks none and fires nothing. The arrow keys move the focus
// from the focused button to the previous (Up, Left) or next (Down, Right) enabled one and
// choose it, stopping at the first and the last.
class TCustomRadioGroup : public TCustomGroupBox {
  KX_PUBLISHED(TCustomRadioGroup)
 public:
  explicit TCustomRadioGroup(TComponent* AOwner);
  ~TCustomRadioGroup() override;
  const std::vector<String>& Items() const { return fItems; }
  void SetItems(const std::vector<String>& AItems);
  void AddItem(const String& AItem);
  int ItemIndex() const { return fItemIndex; }
  virtual void SetItemIndex(int AValue);
  int Columns() const { return fColumns; }
  void SetColumns(int AValue);
  int ButtonCount() const { return static_cast<int>(fButtons.size()); }
  // The button of item AIndex.
  TRadioButton* Buttons(int AIndex) const { return fButtons.at(static_cast<std::size_t>(AIndex)); }
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  // Whether the user may change the selection.
  virtual bool CanModify() { return true; }
  // A button of the group was chosen by the user.
  void ButtonChosen(TRadioButton* AButton);

 private:
  void UpdateButtons();
  void ArrangeButtons();
  std::vector<String> fItems;
  std::vector<TRadioButton*> fButtons;
  int fItemIndex = -1;
  int fColumns = 1;
  bool fUpdating = false;
};

class TRadioGroup : public TCustomRadioGroup {
  KX_PUBLISHED(TRadioGroup)
 public:
  explicit TRadioGroup(TComponent* AOwner) : TCustomRadioGroup(AOwner) {}
};

// The image control: a picture painted on the parent, at the top left, centred or stretched
// (keeping its proportions when asked); AutoSize fits the control to the picture.
class TImage : public TGraphicControl {
  KX_PUBLISHED(TImage)
 public:
  explicit TImage(TComponent* AOwner);
  ~TImage() override;
  TPicture& Picture() { return *fPicture; }
  void SetPicture(const TPicture& AValue) { fPicture->Assign(&AValue); }
  bool Stretch() const { return fStretch; }
  void SetStretch(bool AValue);
  bool Center() const { return fCenter; }
  void SetCenter(bool AValue);
  bool Proportional() const { return fProportional; }
  void SetProportional(bool AValue);
  bool Transparent() const { return fTransparent; }
  void SetTransparent(bool AValue);
  void AdjustSize() override;
  // Where the picture is drawn within the control.
  TRect DestRect() const;

 protected:
  void Paint() override;

 private:
  void PictureChanged(void* ASender);
  std::unique_ptr<TPicture> fPicture;
  bool fStretch = false;
  bool fCenter = false;
  bool fProportional = false;
  bool fTransparent = false;
};

// How a splitter shows a drag: not at all, as a line, by resizing at once, as a pattern.
enum TResizeStyle : std::uint8_t { rsNone, rsLine, rsUpdate, rsPattern };

// The splitter: a thin control aligned to an edge that resizes the control aligned just before
// it (the one whose edge it touches) when dragged with the left button. Neither size goes below
// MinSize; with AutoSnap a size dragged below MinSize collapses the control to 0.
//
// Linux build: while dragging, rsUpdate resizes at once; every other style resizes when the
// button is released and draws no line or pattern meanwhile. Entering and leaving with the mouse
// reach MouseEnter and MouseLeave (after OnMouseEnter and OnMouseLeave), which descendants
// override. The splitter keeps the platform's cursor choice to the display backend.
class TSplitter : public TGraphicControl {
  KX_PUBLISHED(TSplitter)
 public:
  explicit TSplitter(TComponent* AOwner);
  bool AutoSnap() const { return fAutoSnap; }
  void SetAutoSnap(bool AValue) { fAutoSnap = AValue; }
  bool Beveled() const { return fBeveled; }
  void SetBeveled(bool AValue);
  int MinSize() const { return fMinSize; }
  void SetMinSize(int AValue) { fMinSize = AValue < 1 ? 1 : AValue; }
  TResizeStyle ResizeStyle() const { return fResizeStyle; }
  void SetResizeStyle(TResizeStyle AValue) { fResizeStyle = AValue; }
  // The control the splitter resizes: nil when nothing is aligned against it.
  TControl* ResizeControl() const;
  void Dispatch(TMessage& AMessage) override;

  TNotifyEvent OnMoved;
  TNotifyEvent OnPaint;

 protected:
  // Fills the splitter with Color (bevelled edges when Beveled), then OnPaint.
  void Paint() override;
  virtual void MouseEnter() {}
  virtual void MouseLeave() {}
  void MouseDown(TMouseButton AButton, TShiftState AShift, int X, int Y) override;
  void MouseMove(TShiftState AShift, int X, int Y) override;
  void MouseUp(TMouseButton AButton, TShiftState AShift, int X, int Y) override;

 private:
  bool Horizontal() const;
  int NewSize(TPoint AScreenPoint) const;
  void ApplySize(int ASize);
  bool fAutoSnap = true;
  bool fBeveled = false;
  int fMinSize = 30;
  TResizeStyle fResizeStyle = rsPattern;
  TControl* fControl = nullptr;
  TPoint fDownAt;
  int fDownSize = 0;
};

enum TBevelStyle : std::uint8_t { bsLowered, bsRaised };
enum TBevelShape : std::uint8_t { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };

// The bevel: a box, a frame or a line along one edge, the first shade on the top and left
// strokes and the second on the bottom and right (lowered: shadow then highlight; raised the
// other way round). Under a style that paints borders the shades are the style's colours for
// clBtnShadow and clBtnHighlight. At design time a spacer shows a dotted outline.
class TBevel : public TGraphicControl {
  KX_PUBLISHED(TBevel)
 public:
  explicit TBevel(TComponent* AOwner);
  TBevelShape Shape() const { return fShape; }
  void SetShape(TBevelShape AValue);
  TBevelStyle Style() const { return fStyle; }
  void SetStyle(TBevelStyle AValue);

 protected:
  void Paint() override;

 private:
  TBevelShape fShape = bsBox;
  TBevelStyle fStyle = bsLowered;
};

// The colour of the dotted exclusive-or outline that graphic controls show at design time.
inline constexpr TColor clDesignOutline = 0xFFD8CE;

}  // namespace kx
