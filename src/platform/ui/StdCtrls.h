// The platform's standard controls as plain models: what they keep and how they answer messages
// and keys, painted simply so a rendered form shows where they are. Buttons close a modal form
// with their ModalResult and take Enter (the default one) and Esc (the cancel one).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/rtl/PublishedStrings.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ModalResults.h"
#include "platform/ui/StyleHooks.h"

namespace kx {

class TButtonControl : public TWinControl {
  KX_PUBLISHED(TButtonControl)
 public:
  explicit TButtonControl(TComponent* AOwner);

 protected:
  void Dispatch(TMessage& AMessage) override;
  void PaintWindow(HDC ADC) override;
  // The face colour and whether the face is drawn sunken.
  virtual bool Pressed() const { return false; }
  // Whether the face has the default button's second frame.
  virtual bool Emphasized() const { return Focused(); }
};

// The button's window styles (the type in the low four bits) and messages.
inline constexpr std::uint32_t BS_PUSHBUTTON = 0x0;
inline constexpr std::uint32_t BS_DEFPUSHBUTTON = 0x1;
inline constexpr std::uint32_t BS_SPLITBUTTON = 0xC;
inline constexpr std::uint32_t BS_DEFSPLITBUTTON = 0xD;
inline constexpr std::uint32_t BS_COMMANDLINK = 0xE;
inline constexpr std::uint32_t BS_DEFCOMMANDLINK = 0xF;
inline constexpr std::uint32_t BS_TYPEMASK = 0xF;
inline constexpr std::uint32_t BS_MULTILINE = 0x2000;
inline constexpr std::uint32_t BCM_FIRST = 0x1600;
inline constexpr std::uint32_t BCM_GETIMAGELIST = BCM_FIRST + 0x3;
inline constexpr std::uint32_t BCM_SETDROPDOWNSTATE = BCM_FIRST + 0x6;
inline constexpr std::uint32_t BCM_GETSPLITINFO = BCM_FIRST + 0x8;
inline constexpr std::uint32_t BCM_SETNOTE = BCM_FIRST + 0x9;
inline constexpr std::uint32_t BCM_GETNOTE = BCM_FIRST + 0xA;
inline constexpr std::uint32_t BCM_GETNOTELENGTH = BCM_FIRST + 0xB;
// The notices a button sends its parent: in WM_COMMAND's high word, and BCN_DROPDOWN in a
// WM_NOTIFY (reflected as CN_NOTIFY) whose lParam points at the notice's code.
inline constexpr std::uint32_t BN_CLICKED = 0;
inline constexpr int BCN_DROPDOWN = -1248;
inline constexpr std::uint32_t BCSIF_SIZE = 0x8;
// The Linux build's split part is 15 pixels wide, the part the styled hook paints.
inline constexpr int SplitButtonPartWidth = 15;

class TCustomImageList;
class TPopupMenu;

// BCM_GETIMAGELIST fills this (the list itself, not a handle: the Linux build has no handles of
// image lists apart from their objects).
struct TButtonImageList {
  TCustomImageList* Images = nullptr;
  TRect Margin;
  std::uint32_t Align = 0;
};
struct TButtonSplitInfo {
  std::uint32_t Mask = 0;
  std::uint32_t SplitStyle = 0;
  TSize Size;
};

enum TButtonStyle : std::uint8_t { bsPushButton, bsCommandLink, bsSplitButton };
enum TImageAlignment : std::uint8_t { iaLeft, iaRight, iaTop, iaBottom, iaCenter };

// The push button: Default and Cancel, the modal result it gives its form, and the platform's
// later looks (split button with a drop-down menu, command link with its note), an image list,
// word wrap. Its window style carries the look and whether it is the default button now; a
// BM_SETSTYLE changes that type. A click arrives as BN_CLICKED (reflected from the parent) or,
// painted without a hook, through the mouse.
class TCustomButton : public TButtonControl {
  KX_PUBLISHED(TCustomButton)
 public:
  explicit TCustomButton(TComponent* AOwner);
  bool Default() const { return fDefault; }
  void SetDefault(bool AValue);
  bool Cancel() const { return fCancel; }
  void SetCancel(bool AValue) { fCancel = AValue; }
  TModalResult ModalResult() const { return fModalResult; }
  void SetModalResult(TModalResult AValue) { fModalResult = AValue; }
  TButtonStyle Style() const { return fStyle; }
  void SetStyle(TButtonStyle AValue);
  TPopupMenu* DropDownMenu() const { return fDropDownMenu; }
  void SetDropDownMenu(TPopupMenu* AValue);
  String CommandLinkHint() const { return fCommandLinkHint; }
  void SetCommandLinkHint(const String& AValue) { fCommandLinkHint = AValue; Invalidate(); }
  bool WordWrap() const { return fWordWrap; }
  void SetWordWrap(bool AValue);
  bool ElevationRequired() const { return fElevationRequired; }
  void SetElevationRequired(bool AValue) { fElevationRequired = AValue; }
  TCustomImageList* Images() const { return fImages; }
  void SetImages(TCustomImageList* AValue);
  int ImageIndex() const { return fImageIndex; }
  void SetImageIndex(int AValue) { fImageIndex = AValue; Invalidate(); }
  int DisabledImageIndex = -1;
  int HotImageIndex = -1;
  int PressedImageIndex = -1;
  int SelectedImageIndex = -1;
  int StylusHotImageIndex = -1;
  TImageAlignment ImageAlignment = iaLeft;
  TRect ImageMargins;
  // The window style: the button type (BS_...) and BS_MULTILINE for word wrap.
  std::uint32_t WindowStyle() const { return fWindowStyle; }
  // Gives the form the button's modal result, then runs OnClick (or the action).
  void Click() override;
  TNotifyEvent OnDropDownClick;

 protected:
  void Dispatch(TMessage& AMessage) override;
  void KeyPress(char16_t& AKey) override;
  // The focused button, or the default one while no other button has focus.
  bool Emphasized() const override;
  void Notification(TComponent* AComponent, TOperation AOperation) override;
  // The type the window gets for the look and whether the button is the default one.
  std::uint32_t ButtonType(bool AActive) const;

 private:
  bool fDefault = false;
  bool fCancel = false;
  TModalResult fModalResult = mrNone;
  TButtonStyle fStyle = bsPushButton;
  TPopupMenu* fDropDownMenu = nullptr;
  String fCommandLinkHint;
  bool fWordWrap = false;
  bool fElevationRequired = false;
  TCustomImageList* fImages = nullptr;
  int fImageIndex = -1;
  std::uint32_t fWindowStyle = BS_PUSHBUTTON;
};

class TButton : public TCustomButton {
  KX_PUBLISHED(TButton)
 public:
  explicit TButton(TComponent* AOwner) : TCustomButton(AOwner) {}
};

// The edit control's messages.
inline constexpr std::uint32_t EM_GETSEL = 0x00B0;
inline constexpr std::uint32_t EM_GETMODIFY = 0x00B8;
inline constexpr std::uint32_t EM_SETMODIFY = 0x00B9;
inline constexpr std::uint32_t EM_REPLACESEL = 0x00C2;
inline constexpr std::uint32_t EM_LIMITTEXT = 0x00C5;
inline constexpr std::uint32_t EM_CANUNDO = 0x00C6;
inline constexpr std::uint32_t EM_UNDO = 0x00C7;
inline constexpr std::uint32_t EM_SETPASSWORDCHAR = 0x00CC;
inline constexpr std::uint32_t EM_EMPTYUNDOBUFFER = 0x00CD;
inline constexpr std::uint32_t EM_SETMARGINS = 0x00D3;
inline constexpr std::uint32_t EM_GETMARGINS = 0x00D4;
inline constexpr std::uint32_t EM_SETLIMITTEXT = EM_LIMITTEXT;
inline constexpr WPARAM EC_LEFTMARGIN = 0x1;
inline constexpr WPARAM EC_RIGHTMARGIN = 0x2;
// The style bit a read-only edit's window has.
inline constexpr std::uint32_t ES_READONLY = 0x0800;

enum TEditCharCase : std::uint8_t { ecNormal, ecUpperCase, ecLowerCase };

// A single-line edit: the text, the selection (the caret at its end), one step of undo, the
// clipboard messages, the case and length limits, the password character and read-only state.
// Keys: characters type over the selection, Backspace and Delete, Left, Right, Home and End (with
// Shift they extend the selection), Ctrl+Left and Ctrl+Right to the previous and next word start
// (a word is text between blanks, as two clicks select it; with Shift they extend the selection),
// Ctrl+A, C, X, V and Z. As on X desktops, a selected text (not a password's) becomes the primary
// selection, and a middle click pastes the primary selection at the pointer, leaving the focus and
// the clipboard as they are. A click takes the focus and puts the caret at the pointer (with Shift
// it extends the selection), a drag selects, two clicks select the word under the pointer.
//
// The caret stays in view, as in the platform's edit: when it would leave the text area the text
// scrolls sideways so that the caret stands a quarter of the area's width inside the edge it
// crossed (typing then scrolls once in a while, not with every character), and a text that ends
// more than a quarter of the width short of the right edge while its start is hidden (a deletion
// shrank it) comes back until its end stands a quarter short of the edge. A drag past an
// edge selects on as the pointer goes, and while the button is held there a timer moves the caret
// one character further on each tick. Choice of the Linux build: the view's origin is a character
// (the first one shown), not a pixel, so that only what shows is ever laid out, however long the
// line; entering the edit by a click keeps the view the click was aimed at, while entering it by
// the keyboard selects the whole text and so shows its end, as the platform's edit does.
//
// Undo takes back the last change whole (a run of typed characters, a paste, a cut, a deletion),
// and undoing again puts it back: the platform edit's one step that toggles. A run of typing ends
// when the caret moves or anything else changes the text. The caret, the selection, Backspace and
// Delete never stand inside a surrogate pair: a character outside the basic plane moves and goes
// whole.
//
// The edit's own context menu, as the platform's edit has one (the right button, Shift+F10, the
// menu key), unless a PopupMenu of the control's own pops up instead: Undo, a line, Cut, Copy,
// Paste, Delete, a line, Select All, each sending the edit its message (WM_UNDO, WM_CUT, WM_COPY,
// WM_PASTE, WM_CLEAR, EM_SETSEL 0 to the end). Enabled as the platform enables them: Undo when
// there is a step to undo and the edit is not read-only; Cut with a selection, neither read-only
// nor a password; Copy with a selection, not a password; Paste when the clipboard has text and the
// edit is not read-only; Delete with a selection, not read-only; Select All unless the whole text
// is selected already. The edit takes the focus as its menu opens. Choices of the Linux build: the
// captions are the platform's in the system's language, Slovak ("&Späť", "Vys&trihnúť",
// "&Kopírovať", "&Prilepiť", "O&dstrániť", "Vybrať &všetko"), as the platform's other own texts
// here; asked for by the keyboard the menu opens in the middle of the client area; the platform's
// items for right-to-left reading, control characters and input methods are left out.
class TCustomEdit : public TWinControl {
  KX_PUBLISHED(TCustomEdit)
 public:
  explicit TCustomEdit(TComponent* AOwner);
  ~TCustomEdit() override;

  int SelStart() const { return fSelStart; }
  void SetSelStart(int AValue) { SetSel(AValue, AValue); }
  int SelLength() const { return fSelLength; }
  void SetSelLength(int AValue) { SetSel(fSelStart, fSelStart + AValue); }
  String SelText() const;
  void SetSelText(const String& AValue) { ReplaceSel(AValue, true); }
  // Selects from AStart to AEnd (kept within the text; -1 for AEnd: to the end).
  void SetSel(int AStart, int AEnd);
  void SelectAll() { SetSel(0, -1); }
  int CaretPos() const { return fCaret; }
  void ClearSelection() { ReplaceSel(String(), true); }
  void CutToClipboard();
  void CopyToClipboard();
  void PasteFromClipboard();
  void Undo();
  bool CanUndo() const { return fCanUndo; }
  void ClearUndo() { fCanUndo = false; }
  void Clear() { SetText(String()); }
  // Setting the text is no edit: undo and Modified start again, the caret goes to the start.
  void SetText(const String& AValue) override;

  bool ReadOnly() const { return fReadOnly; }
  void SetReadOnly(bool AValue);
  bool Modified() const { return fModified; }
  void SetModified(bool AValue) { fModified = AValue; }
  int MaxLength() const { return fMaxLength; }
  void SetMaxLength(int AValue);
  char16_t PasswordChar() const { return fPasswordChar; }
  void SetPasswordChar(char16_t AValue) { fPasswordChar = AValue; Invalidate(); }
  TEditCharCase CharCase() const { return fCharCase; }
  void SetCharCase(TEditCharCase AValue);
  int LeftMargin() const { return fLeftMargin; }
  int RightMargin() const { return fRightMargin; }
  // Where the text stands in the client area.
  TAlignment Alignment() const { return fAlignment; }
  void SetAlignment(TAlignment AValue);
  bool AutoSelect = true;
  TNotifyEvent OnChange;
  // The client edge: a sunken frame of 2 pixels around the client area.
  TRect NonClientEdges() const override;

 protected:
  void Dispatch(TMessage& AMessage) override;
  void CreateParams(TCreateParams& AParams) override;
  void KeyDown(std::uint16_t& AKey, TShiftState AShift) override;
  void KeyPress(char16_t& AKey) override;
  void PaintWindow(HDC ADC) override;
  void DoEnter() override;
  virtual void Change();
  // Asks the parent for the colours to paint on ADC with, as the platform's edit does before it
  // erases or paints: WM_CTLCOLOREDIT, WM_CTLCOLORSTATIC when read-only, the context in wParam
  // and the edit's handle in lParam. The answerer sets the text colour on the context (and may
  // clip it); the answer is the background brush. Without an answer the edit's own font colour
  // and its colour (the button face when read-only). The brush's colour.
  TColor CtlColors(HDC ADC);
  void EraseBackground(HDC ADC);
  // The text, selection and caret over the erased background, on a context saved around it.
  virtual void PaintText(HDC ADC);
  // Puts AText in place of the selection as typing or pasting does (limits and case applied);
  // whether anything changed. ACanUndo keeps the step for Undo.
  virtual bool ReplaceSel(const String& AText, bool ACanUndo);
  // The text as shown: the password character in place of each character.
  String DisplayText() const;
  String Apply(const String& AText) const;
  void MoveCaret(int APosition, bool AExtend);
  // The character position nearest to a point of the client area, as the text is painted.
  virtual int PositionAt(int X, int Y);
  // The position in AText whose left edge lies nearest to X, on ACanvas's font.
  static int NearestPosition(TCanvas& ACanvas, StringView AText, int X);
  // A middle click: the primary selection goes in at the point.
  void PastePrimarySelection(int X, int Y);
  // Scrolls the text so that the caret shows (the memo: its line too).
  virtual void ScrollCaretIntoView();
  // The view as a field just opened has it: from the start, then as far as the caret needs.
  virtual void RestartView();
  // The width the text is painted in, between the margins.
  int TextAreaWidth() const;
  // The first character shown at the left of the text area (the memo: of each line).
  int FirstShown() const { return fFirstShown; }
  // Where a point of a drag lies: past the left or top edge of the text area (-1), past the right
  // or bottom one (1), within it (0). Held past an edge, the timer selects on.
  virtual int DragBeyondEdge(int X, int Y) const;

  int fSelStart = 0;
  int fSelLength = 0;
  int fCaret = 0;
  int fAnchor = 0;
  // A press of the left button in the edit selects while the pointer moves, until its release.
  bool fMouseSelecting = false;
  int fFirstShown = 0;
  // Where the held pointer last was, for the timer of a drag past an edge.
  TPoint fDragPoint;

 private:
  bool fReadOnly = false;
  bool fModified = false;
  int fMaxLength = 0;
  char16_t fPasswordChar = 0;
  TEditCharCase fCharCase = ecNormal;
  int fLeftMargin = 0;
  int fRightMargin = 0;
  TAlignment fAlignment = taLeftJustify;
  bool fCanUndo = false;
  String fUndoText;
  int fUndoSelStart = 0;
  int fUndoSelLength = 0;
  // Typing goes on where the last typed character went (the caret there, nothing else changed
  // since): the character joins the step Undo takes back.
  bool fTypingRun = false;
  // Set while the edit moves its own caret as part of a change, which ends no run of typing.
  bool fChanging = false;
  // The standard context menu, made when first shown.
  std::unique_ptr<TPopupMenu> fStandardMenu;
  void StepDragBeyondEdge();
};

class TEdit : public TCustomEdit {
  KX_PUBLISHED(TEdit)
 public:
  explicit TEdit(TComponent* AOwner) : TCustomEdit(AOwner) {}
};

// The edit's frame and colours as the style draws them.
class TEditStyleHook : public TMouseTrackControlStyleHook {
 public:
  explicit TEditStyleHook(TWinControl* AControl) : TMouseTrackControlStyleHook(AControl) {}
  String ClassName() const override { return u"TEditStyleHook"; }
  static const TStyleHookClassInfo* Class();
  TStyleHookClass HookClass() const override { return Class(); }
};

// The memo's hook: the edit's frame and colours with the scrolling hook's scroll bars.
class TMemoStyleHook : public TScrollingStyleHook {
 public:
  explicit TMemoStyleHook(TWinControl* AControl) : TScrollingStyleHook(AControl) {}
  String ClassName() const override { return u"TMemoStyleHook"; }
  static const TStyleHookClassInfo* Class();
  TStyleHookClass HookClass() const override { return Class(); }
};

// Several lines: Lines is the text split at CR LF; Enter types a line break when WantReturns.
// The caret's line stays in view: the rows scroll up or down by as many lines as it takes, and
// sideways every line shows from the same character on, the one the caret's line needs (see
// TCustomEdit), so that no line is measured beyond what shows. The selection shows on each of
// its lines.
class TCustomMemo : public TCustomEdit {
  KX_PUBLISHED(TCustomMemo)
 public:
  explicit TCustomMemo(TComponent* AOwner);
  std::vector<String> Lines() const;
  void SetLines(const std::vector<String>& ALines);
  void AddLine(const String& ALine);
  bool WantReturns = true;
  bool WantTabs = false;
  bool WordWrap = true;
  // The line shown on the top row.
  int TopLine() const { return fTopLine; }

 protected:
  void Dispatch(TMessage& AMessage) override;
  void PaintText(HDC ADC) override;
  void KeyPress(char16_t& AKey) override;
  int PositionAt(int X, int Y) override;
  // The caret's line within the rows shown, and its place within the line as the edit's.
  void ScrollCaretIntoView() override;
  // And from the first line.
  void RestartView() override;
  int DragBeyondEdge(int X, int Y) const override;

 private:
  int fTopLine = 0;
};

class TMemo : public TCustomMemo {
  KX_PUBLISHED(TMemo)
 public:
  explicit TMemo(TComponent* AOwner) : TCustomMemo(AOwner) {}
};

// The list box's messages.
inline constexpr std::uint32_t LB_ERR = 0xFFFFFFFF;
inline constexpr std::uint32_t LB_GETCURSEL = 0x0188;
inline constexpr std::uint32_t LB_SETCURSEL = 0x0186;
inline constexpr std::uint32_t LB_GETCOUNT = 0x018B;
inline constexpr std::uint32_t LB_GETTOPINDEX = 0x018E;
inline constexpr std::uint32_t LB_SETTOPINDEX = 0x0197;
inline constexpr std::uint32_t LB_GETSEL = 0x0187;
inline constexpr std::uint32_t LB_SETSEL = 0x0185;
inline constexpr std::uint32_t LB_GETSELCOUNT = 0x0190;
// Selects the first item after the index in WParam (-1, or its low word all ones: from the start),
// wrapping round, that begins with the text LParam points at (a null-terminated UTF-16 text),
// ignoring case; the result is its index, or LB_ERR when none begins so.
inline constexpr std::uint32_t LB_SELECTSTRING = 0x018C;

enum TListBoxStyle : std::uint8_t { lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable, lbVirtual, lbVirtualOwnerDraw };
enum TOwnerDrawStateItem : std::uint8_t { odSelected, odGrayed, odDisabled, odChecked, odFocused, odDefault, odComboBoxEdit };
using TOwnerDrawState = TSet<TOwnerDrawStateItem, std::uint16_t>;
using TDrawItemEvent =
    std::function<void(TWinControl* Control, int Index, const TRect& Rect, TOwnerDrawState State)>;
// Asks the height of one row of a list whose rows differ in height (lbOwnerDrawVariable).
using TMeasureItemEvent = std::function<void(TWinControl* Control, int Index, int& Height)>;
inline constexpr std::uint32_t LB_SETITEMHEIGHT = 0x01A0;


// A list of rows: the item index, multi-select with each row's selection, the top row, and rows
// that the owner draws (OnDrawItem with each visible row's rectangle and state).
class TCustomListBox : public TWinControl {
  KX_PUBLISHED(TCustomListBox)
 public:
  explicit TCustomListBox(TComponent* AOwner);
  std::vector<String>& Items() { return fItems; }
  int Count() const { return static_cast<int>(fItems.size()); }
  void AddItem(const String& AItem);
  void Clear();
  int ItemIndex() const { return fItemIndex; }
  void SetItemIndex(int AValue);
  bool MultiSelect() const { return fMultiSelect; }
  void SetMultiSelect(bool AValue);
  // Raises EListError for a row outside the list.
  bool Selected(int AIndex) const;
  void SetSelected(int AIndex, bool AValue);
  int SelCount() const;
  void SelectAll();
  void ClearSelection();
  int TopIndex() const { return fTopIndex; }
  void SetTopIndex(int AValue);
  int ItemHeight() const { return fItemHeight; }
  void SetItemHeight(int AValue) { fItemHeight = AValue > 0 ? AValue : fItemHeight; }
  // The rows that fit in the client area.
  int VisibleRows() const;
  TRect ItemRect(int AIndex) const;
  // The row at a client point; -1 outside every row.
  int ItemAtPos(TPoint APos) const;
  TListBoxStyle Style() const { return fStyle; }
  void SetStyle(TListBoxStyle AValue) { fStyle = AValue; Invalidate(); }
  TDrawItemEvent OnDrawItem;
  TMeasureItemEvent OnMeasureItem;
  TNotifyEvent OnChange;
  // The height of one row: its own (LB_SETITEMHEIGHT) in a list of rows of differing height,
  // else ItemHeight.
  int RowHeight(int AIndex) const;
  TRect NonClientEdges() const override;
  // The rows as the property tables see them: a string list of the rows now; setting one copies
  // its lines (and chooses no row).
  TStrings* ItemsStrings() const;
  void SetItemsStrings(TStrings* AValue);

 protected:
  // A window made anew keeps the rows but not which rows of a multi-select list were selected.
  void DestroyWnd() override;
  void Dispatch(TMessage& AMessage) override;
  void KeyDown(std::uint16_t& AKey, TShiftState AShift) override;
  void MouseDown(TMouseButton AButton, TShiftState AShift, int X, int Y) override;
  void PaintWindow(HDC ADC) override;
  virtual void DrawItem(HDC ADC, int AIndex, const TRect& ARect, TOwnerDrawState AState);
  void CheckIndex(int AIndex) const;
  void MakeVisible(int AIndex);

 private:
  std::vector<String> fItems;
  mutable std::unique_ptr<TPublishedStringList> fItemsView;
  std::vector<bool> fSelected;
  int fItemIndex = -1;
  bool fMultiSelect = false;
  int fTopIndex = 0;
  int fItemHeight = 16;
  std::vector<int> fRowHeights;
  TListBoxStyle fStyle = lbStandard;
  // From a density change's start to its end: the top row and whether the current item was in
  // view, given back once the sizes are final.
  int fScalingTop = -1;
  bool fScalingItemShown = false;
};

class TListBox : public TCustomListBox {
  KX_PUBLISHED(TListBox)
 public:
  explicit TListBox(TComponent* AOwner) : TCustomListBox(AOwner) {}
};

enum TComboBoxStyle : std::uint8_t { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };
inline constexpr std::uint32_t CB_GETDROPPEDSTATE = 0x0157;
// Selects the edit part's text from lParam's low word to its high word (-1: to the end).
inline constexpr std::uint32_t CB_SETEDITSEL = 0x0142;
inline constexpr std::uint32_t CB_SHOWDROPDOWN = 0x014F;
inline constexpr std::uint32_t CB_GETCURSEL = 0x0147;
inline constexpr std::uint32_t CB_SETCURSEL = 0x014E;
inline constexpr std::uint32_t CB_FINDSTRING = 0x014C;
inline constexpr std::uint32_t CB_RESETCONTENT = 0x014B;
inline constexpr std::uint32_t CB_GETDROPPEDWIDTH = 0x015F;
inline constexpr std::uint32_t CB_SETDROPPEDWIDTH = 0x0160;
inline constexpr std::uint32_t CB_ADDSTRING = 0x0143;
inline constexpr std::uint32_t CB_GETITEMDATA = 0x0150;
inline constexpr std::uint32_t CB_SETITEMDATA = 0x0151;
inline constexpr std::uint32_t CB_ERR = 0xFFFFFFFF;
// The notices of an edit in WM_COMMAND's high word. The platform edit sends none to its parent;
// a parent may still hear them from elsewhere.
inline constexpr std::uint32_t EN_SETFOCUS = 0x0100;
inline constexpr std::uint32_t EN_CHANGE = 0x0300;
// The notices a combo box sends its parent in WM_COMMAND's high word.
inline constexpr std::uint32_t CBN_SELCHANGE = 1;
inline constexpr std::uint32_t CBN_DROPDOWN = 7;
inline constexpr std::uint32_t CBN_CLOSEUP = 8;
inline constexpr std::uint32_t CBN_SELENDOK = 9;
inline constexpr std::uint32_t CBN_SELENDCANCEL = 10;

// What WM_DRAWITEM (and its reflection CN_DRAWITEM) carries in lParam: one item to draw.
inline constexpr std::uint32_t ODT_COMBOBOX = 3;
inline constexpr std::uint32_t ODA_DRAWENTIRE = 0x1;
inline constexpr std::uint32_t ODS_SELECTED = 0x1;
inline constexpr std::uint32_t ODS_FOCUS = 0x10;
struct TDrawItemStruct {
  std::uint32_t CtlType = 0;
  std::uint32_t CtlID = 0;
  std::uint32_t itemID = 0;
  std::uint32_t itemAction = 0;
  std::uint32_t itemState = 0;
  HWND hwndItem = 0;
  HDC hDC = nullptr;
  TRect rcItem;
  LPARAM itemData = 0;
};

inline constexpr std::uint32_t LB_GETITEMDATA = 0x0199;
inline constexpr std::uint32_t LB_GETITEMHEIGHT = 0x01A1;

class TCustomComboBox;

// The list part of a combo box: a window of its own, a popup with a one-pixel border (its bounds
// are screen coordinates), made with the box's window and shown below the box while the list is
// dropped. It shows the box's items from its top row with the box's item selected; a click on an
// item chooses it and closes the list (above the box where the work area has no room below, as many
// rows as the room holds). With more items than it shows rows it has a vertical
// scroll bar (SB_VERT: the items as its range, the rows that fit as its page, the top row as its
// position) in a column at its right edge. LB_GETITEMDATA answers the box's item data.
class TComboBoxList : public TCustomListBox {
  KX_PUBLISHED(TComboBoxList)
 public:
  explicit TComboBoxList(TCustomComboBox* ABox);
  TCustomComboBox* Box() const { return fBox; }
  TRect NonClientEdges() const override;
  TPoint ClientOrigin() const override;
  // The box keeps the focus while its list is dropped.
  bool CanFocus() const override { return false; }
  // Takes the box's items, item and item height, and sets the scroll bar.
  void Fill();

 protected:
  void CreateParams(TCreateParams& AParams) override;
  void Dispatch(TMessage& AMessage) override;
  void MouseDown(TMouseButton AButton, TShiftState AShift, int X, int Y) override;

 private:
  void UpdateScrollBar();
  TCustomComboBox* fBox;
};

// A combo box: an edit part (none for csDropDownList, whose text is the chosen item's) and a list
// part that drops down (the list is a window of its own, whose making the box tells itself by
// WM_PARENTNOTIFY with WM_CREATE in the low word of wParam and the window in lParam). F4 and
// Alt+Down drop or close the list; Up and Down move the item; Enter takes the item of the dropped
// list and closes it, Esc closes it and keeps the item as it was. Its sunken border lies outside
// the client area; under a style hook the box is all client area, the hook drawing its frame.
// The edit part answers WM_CUT, WM_COPY, WM_PASTE, WM_CLEAR and WM_UNDO (one step, typing
// included) as an edit does, and has the edit's standard context menu (see TCustomEdit; read-only
// by EM_SETREADONLY, Select All by CB_SETEDITSEL); a click on the drop-down button asks the parent.
// Its caret keys (Left, Right, Home, End, with Ctrl by words, with Shift extending the
// selection), Backspace, Delete and Ctrl+A, C, X, V and Z, its undo of a typed run whole, its
// care for surrogate pairs and its view that keeps the caret in sight are the edit's.
class TCustomComboBox : public TWinControl {
  KX_PUBLISHED(TCustomComboBox)
 public:
  explicit TCustomComboBox(TComponent* AOwner);
  std::vector<String>& Items() { return fItems; }
  void AddItem(const String& AItem) { fItems.push_back(AItem); }
  int ItemIndex() const { return fItemIndex; }
  virtual void SetItemIndex(int AValue);
  TComboBoxStyle Style() const { return fStyle; }
  virtual void SetStyle(TComboBoxStyle AValue);
  bool DroppedDown() const { return fDroppedDown; }
  void SetDroppedDown(bool AValue);
  int DropDownCount = 8;
  // The edit part's selection (empty for csDropDownList).
  int SelStart() const { return fSelStart; }
  int SelLength() const { return fSelLength; }
  void SetSel(int AStart, int AEnd);
  // Whether the text is typed (an edit part) or chosen only.
  bool HasEditPart() const { return fStyle == csDropDown || fStyle == csSimple; }
  TNotifyEvent OnChange;
  TNotifyEvent OnSelect;
  TNotifyEvent OnDropDown;
  TNotifyEvent OnCloseUp;
  TDrawItemEvent OnDrawItem;
  // Kept for the owner of the box: this build's list searches and closes as the box always does.
  bool AutoComplete = true;
  int AutoCompleteDelay = 500;
  bool AutoDropDown = false;
  bool AutoCloseUp = false;
  bool Sorted = false;
  int ItemHeight = 16;
  TEditCharCase CharCase = ecNormal;
  // The width of the dropped list (CB_SETDROPPEDWIDTH); 0 until set: the box's width.
  int DroppedWidth() const { return fDroppedWidthPx; }
  // Whether typing into the edit part is refused (EM_SETREADONLY).
  bool EditReadOnly() const { return fEditReadOnly; }
  TRect NonClientEdges() const override;
  // The items as the property tables see them (see TCustomListBox).
  TStrings* ItemsStrings() const;
  void SetItemsStrings(TStrings* AValue);
  // The data kept with an item (CB_SETITEMDATA, CB_GETITEMDATA); 0 until set, CB_ERR beyond the
  // items.
  LRESULT ItemData(int AIndex) const;
  // The list part; nil until the box's window is made.
  TComboBoxList* ListWindow() const { return fList.get(); }
  ~TCustomComboBox() override;
  // ItemHeight scales with the box.
  void ChangeScale(int M, int D) override;

 protected:
  void Dispatch(TMessage& AMessage) override;
  void KeyDown(std::uint16_t& AKey, TShiftState AShift) override;
  void KeyPress(char16_t& AKey) override;
  void PaintWindow(HDC ADC) override;
  void CreateWnd() override;
  void SelectItem(int AIndex);
  // OnChange: the text or the item changed by the user.
  virtual void Change() { OnChange(this); }
  // OnDropDown, before the list shows.
  virtual void DropDown() { OnDropDown(this); }
  // The user chose an item: CBN_SELCHANGE, Click (OnClick), Change, OnSelect.
  void UserSelected();
  // The notice the box tells of itself as its parent would reflect it: CN_COMMAND with the code
  // in wParam's high word (CBN_DROPDOWN, CBN_CLOSEUP, CBN_SELCHANGE).
  void Notify(std::uint32_t ACode);
  // Puts AText in place of the edit part's selection, keeping the step for Undo (ATyped: a
  // character typed, which joins the run of typing before it).
  void ReplaceEditSel(const String& AText, bool ATyped = false);

 private:
  void EditUndo();
  void MoveEditCaret(int APosition, bool AExtend);
  void ScrollEditCaret();
  int EditAreaWidth();
  // The edit part's text, selection and caret, left of ARight.
  void PaintEditPart(TCanvas& ACanvas, int ARight);
  int fAnchor = 0;
  int fCaret = 0;
  int fFirstShown = 0;
  bool fTypingRun = false;
  bool fCanUndo = false;
  String fUndoText;
  int fUndoSelStart = 0;
  int fUndoSelLength = 0;
  std::unique_ptr<TPopupMenu> fStandardMenu;
  int fDroppedWidthPx = 0;
  bool fEditReadOnly = false;
  std::vector<LRESULT> fItemData;
  std::unique_ptr<TComboBoxList> fList;
  friend class TComboBoxList;
  std::vector<String> fItems;
  mutable std::unique_ptr<TPublishedStringList> fItemsView;
  int fItemIndex = -1;
  int fItemIndexOnDrop = -1;
  TComboBoxStyle fStyle = csDropDown;
  bool fDroppedDown = false;
  // The rows the dropped list shows: DropDownCount, fewer where the work area has less room.
  int fDroppedRows = 8;
  int fSelStart = 0;
  int fSelLength = 0;
};

class TComboBox : public TCustomComboBox {
  KX_PUBLISHED(TComboBox)
 public:
  explicit TComboBox(TComponent* AOwner) : TCustomComboBox(AOwner) {}
};

enum TCheckBoxState : std::uint8_t { cbUnchecked, cbChecked, cbGrayed };

// A check box: Checked, or three states when AllowGrayed. A mouse click or Space toggles it
// (Toggle moves to the next state); every change of State fires Click (OnClick), as the
// platform's check box does, so a program's own State write is seen like a user's.
class TCustomCheckBox : public TButtonControl {
  KX_PUBLISHED(TCustomCheckBox)
 public:
  explicit TCustomCheckBox(TComponent* AOwner);
  TCheckBoxState State() const { return fState; }
  void SetState(TCheckBoxState AValue);
  bool Checked() const { return fState == cbChecked; }
  void SetChecked(bool AValue) { SetState(AValue ? cbChecked : cbUnchecked); }
  bool AllowGrayed = false;
  // Where the caption stands: taRightJustify (the default) right of the box, taLeftJustify left
  // of it (the window's BS_LEFTTEXT).
  TAlignment Alignment = taRightJustify;
  bool WordWrap = false;
  // The next state: unchecked, grayed (when allowed), checked, unchecked.
  virtual void Toggle();

 protected:
  void Dispatch(TMessage& AMessage) override;
  void KeyPress(char16_t& AKey) override;
  void PaintWindow(HDC ADC) override;

 private:
  TCheckBoxState fState = cbUnchecked;
};

class TCheckBox : public TCustomCheckBox {
  KX_PUBLISHED(TCheckBox)
 public:
  explicit TCheckBox(TComponent* AOwner) : TCustomCheckBox(AOwner) {}
};

// A radio button: checking one unchecks the other radio buttons of the same parent.
class TRadioButton : public TButtonControl {
  KX_PUBLISHED(TRadioButton)
 public:
  explicit TRadioButton(TComponent* AOwner);
  bool Checked() const { return fChecked; }
  void SetChecked(bool AValue);
  void Click() override;
  // As the check box's.
  TAlignment Alignment = taRightJustify;

 protected:
  void Dispatch(TMessage& AMessage) override;
  void PaintWindow(HDC ADC) override;

 private:
  bool fChecked = false;
};

// The answer to a WM_CTLCOLOR... message (or its CN_ reflection) names the brush the control's
// background is painted with. The Linux build has no brush handles: the answer is
// BrushResult(colour), or NullBrushResult for the stock null brush (the background stays as it is).
inline constexpr LRESULT NullBrushResult = -1;
inline LRESULT BrushResult(TColor AColor) { return static_cast<LRESULT>(ColorToRGB(AColor)) + 1; }

// The text beside a check box or radio button stands left of the box (BS_LEFTTEXT).
inline constexpr std::uint32_t BS_LEFTTEXT = 0x20;
// BS_LEFTTEXT for a check box or radio button whose Alignment is taLeftJustify; 0 otherwise.
std::uint32_t ButtonTextStyle(const TWinControl* AControl);

// The check box's hook: the box in the state the window answers (BM_GETCHECK), hot while the
// mouse is over the control and pressed while the left button is held on it, with the caption
// beside it in the style's colours.
class TCheckBoxStyleHook : public TMouseTrackControlStyleHook {
 public:
  explicit TCheckBoxStyleHook(TWinControl* AControl);
  String ClassName() const override { return u"TCheckBoxStyleHook"; }
  static const TStyleHookClassInfo* Class();
  TStyleHookClass HookClass() const override { return Class(); }
  bool Pressed() const { return fPressed; }
  // The themed element of the window's check state now (normal, hot, pressed or disabled).
  virtual TThemedElementDetails CheckDetails() const;

 protected:
  void WndProc(TMessage& AMessage) override;
  // The parent's colour behind the box and caption.
  void PaintBackground(TCanvas& ACanvas) override;
  void Paint(TCanvas& ACanvas) override;
  // 0 normal, 1 hot, 2 pressed, 3 disabled: the step from the state's normal element.
  int DrawStateStep() const;

 private:
  bool fPressed = false;
};

// The radio button's hook: the check box's, with the radio elements.
class TRadioButtonStyleHook : public TCheckBoxStyleHook {
 public:
  explicit TRadioButtonStyleHook(TWinControl* AControl) : TCheckBoxStyleHook(AControl) {}
  String ClassName() const override { return u"TRadioButtonStyleHook"; }
  static const TStyleHookClassInfo* Class();
  TStyleHookClass HookClass() const override { return Class(); }
  TThemedElementDetails CheckDetails() const override;
};

// The window that paints copies of a control for a grid: a hidden control of the platform's class
// for the window class name ("EDIT": a memo, "BUTTON": a check box, "COMBOBOX": a combo box),
// made when first needed with its owner's size, font, colour, caption and enabled state, and
// made again after DestroyHandle so that it follows the owner's later settings. Messages go to it
// by Perform; WM_PAINT with a context paints it there. It is never shown and has no parent.
class TPaintControl {
 public:
  TPaintControl(TWinControl* AOwner, StringView AClassName);
  ~TPaintControl();
  TPaintControl(const TPaintControl&) = delete;
  TPaintControl& operator=(const TPaintControl&) = delete;
  const String& WindowClass() const { return fClassName; }
  bool Ctl3DButton = false;
  bool HandleAllocated() const { return fControl != nullptr; }
  // The copy control, made when there is none.
  TWinControl* Control();
  void DestroyHandle();
  LRESULT Perform(std::uint32_t AMsg, WPARAM AWParam = 0, LPARAM ALParam = 0);

 private:
  TWinControl* fOwner;
  String fClassName;
  std::unique_ptr<TWinControl> fControl;
};

// Where a label places its text vertically, and where it cuts a text that does not fit.
// (The platform calls the first TTextLayout; that name is the drawing layer's text layout here.)
enum TVerticalLayout : std::uint8_t { tlTop, tlCenter, tlBottom };
enum TEllipsisPosition : std::uint8_t { epNone, epPathEllipsis, epEndEllipsis, epWordEllipsis };

// A label: text painted on the parent, by GetLabelText, with an accelerator unless
// ShowAccelChar is off; FocusControl gets focus on the label's accelerator. AutoSize (on at
// first) fits the label to its text.
class TCustomLabel : public TGraphicControl {
  KX_PUBLISHED(TCustomLabel)
 public:
  explicit TCustomLabel(TComponent* AOwner);
  TAlignment Alignment() const { return fAlignment; }
  void SetAlignment(TAlignment AValue);
  bool Transparent() const { return fTransparent; }
  void SetTransparent(bool AValue);
  TWinControl* FocusControl() const { return fFocusControl; }
  void SetFocusControl(TWinControl* AValue);
  bool ShowAccelChar() const { return fShowAccelChar; }
  void SetShowAccelChar(bool AValue);
  TVerticalLayout Layout() const { return fLayout; }
  void SetLayout(TVerticalLayout AValue);
  bool WordWrap() const { return fWordWrap; }
  void SetWordWrap(bool AValue);
  TEllipsisPosition EllipsisPosition() const { return fEllipsisPosition; }
  void SetEllipsisPosition(TEllipsisPosition AValue);
  // The text the label shows; its caption here.
  virtual String GetLabelText() const { return Caption(); }
  void AdjustSize() override;

 protected:
  void Paint() override;
  void Dispatch(TMessage& AMessage) override;
  void Notification(TComponent* AComponent, TOperation AOperation) override;
  // Draws (or with DT_CALCRECT measures) the label's text on the canvas by the label's flags.
  virtual void DoDrawText(TRect& ARect, unsigned AFlags);
  unsigned DrawTextFlags() const;

 private:
  TAlignment fAlignment = taLeftJustify;
  bool fTransparent = true;
  TWinControl* fFocusControl = nullptr;
  bool fShowAccelChar = true;
  TVerticalLayout fLayout = tlTop;
  bool fWordWrap = false;
  TEllipsisPosition fEllipsisPosition = epNone;
};

class TLabel : public TCustomLabel {
  KX_PUBLISHED(TLabel)
 public:
  explicit TLabel(TComponent* AOwner) : TCustomLabel(AOwner) {}
};

// The sunken client edge of edits and lists, for other controls that have one: the edges with it
// added, and its painting after the bevels in WM_NCPAINT.
TRect ClientEdgeAround(TRect AEdges);
void PaintControlClientEdge(TWinControl& AControl, TMessage& AMessage);

}  // namespace kx
