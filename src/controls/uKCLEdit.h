// The framework's single-line edit: the masked edit with an optional binding to one field of a
// data set, a drop-down popup that never takes the focus, rules for Enter and Esc, clipboard
// operations that respect the read-only state and the binding, and 37 hooks through which the
// combo edits, the file-name edits, the plain business edit and the grids' in-cell editor change
// its behaviour. The hooks are declared first, in their fixed order; descendants override them.
//
// Choices of this build: a cut from an edit without data binding tells AfterTextChangedByClipboard
// and UpdateAppearance as paste, undo and clear do. The edit answers the data-protection request
// (CorrectDataProtectionAccessible) with ReapplyReadOnly. The platform's component has no
// ExecuteAction and UpdateAction in this build, so the edit's answers to them (the data link's
// after its own) have no caller and are left out. The edit's own Text is the masked edit's
// stored text (MaskedText); the text shown is EditText. An edit that shows a field's value and
// loses its data source or data set shows what an unbound edit shows: the link tells that
// change only after the source is gone, when the edit no longer counts as data-aware, so the
// data-aware DataChange cannot clear it.
//
// The buttoned edit: the platform's edit has no BorderStyle, so the buttoned edit keeps one of
// its own (CM_BORDERCHANGED tells it). Alt+Down that clicks the button is consumed (the key is
// zeroed), so nothing else acts on it. The glyph's click passes the edit as the sender without
// asking for an action link: the glyph has none.
#pragma once

#include <cstdint>
#include <memory>

#include "controls/iControls.h"
#include "controls/iKxDataLinkControl.h"
#include "controls/uDataSetLinks.h"
#include "controls/uKCLPopupWindow.h"
#include "app/iProfiler.h"
#include "controls/uKCLBitmap.h"
#include "platform/db/DB.h"
#include "platform/gfx/ImgList.h"
#include "platform/ui/Mask.h"
#include "platform/ui/Menus.h"
#include "platform/ui/ShortCuts.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/StyleHooks.h"

namespace kx {

class TKCLCustEdit : public TCustomMaskEdit, public IKxCorrectDataProtectionAccessible, public IKxDataLinkControl {
  KX_PUBLISHED(TKCLCustEdit)
  KX_UNCOUNTED_INTERFACES(IKxCorrectDataProtectionAccessible, IKxDataLinkControl)
 public:
  explicit TKCLCustEdit(TComponent* AOwner);
  ~TKCLCustEdit() override;

  // ---- The hooks, in their fixed order ----
  virtual void DataFieldChanged() {}
  virtual void DataSourceChanged() {}
  // Kept for the order of the hooks after it; nothing calls it.
  virtual bool ReservedFlag() { return false; }
  virtual void UpdateDataValidate() { ValidateEdit(); }
  virtual void UpdateData();
  virtual void BeforeActiveChange() {}
  virtual void ActiveChange() {}
  virtual void BeforeDataChange() {}
  virtual void DataChange();
  virtual void BeforeEditingChange() {}
  virtual void EditingChange();
  virtual void SetEditReadOnly(bool Value) { TCustomEdit::SetReadOnly(Value); }
  virtual TKCLPopupWindow* CreatePopup() { return nullptr; }
  virtual void BeforeDropDown() {}
  virtual void BeforeCloseUp() {}
  virtual bool SelectAllAfterCloseUp() { return false; }
  virtual void BeforeSelectAll() {}
  virtual bool IsPopupVisible();
  virtual void DropDown(bool ADisableEdit);
  virtual void CloseUp(bool AAccept);
  virtual bool DefaultCloseUpAccept() { return false; }
  virtual bool IsChangePending() { return false; }
  virtual bool IsValidChar(char16_t AKey);
  virtual bool CanExit() { return true; }
  virtual void UpdateAppearance() {}
  virtual void CheckCursor() { TCustomMaskEdit::CheckCursor(); }
  virtual void ClipboardEditFailed() {}
  virtual void AfterPaste() {}
  virtual void AfterCut() {}
  virtual void AfterUndo() {}
  virtual void AfterClear() {}
  virtual void BeforePaste();
  virtual void BeforeCut();
  virtual void BeforeUndo();
  virtual void BeforeClear();
  virtual void AfterTextChangedByClipboard() {}
  virtual void BeforeExitUpdate() {}

  // ---- The popup ----
  // Made by CreatePopup on first use and bound to CloseUp; nil when CreatePopup gives none.
  TKCLPopupWindow* GetPopup();
  // The popup when it was made already; makes none.
  TKCLPopupWindow* Popup() const { return fPopup; }
  void FreePopup();
  bool PopupVisible() { return IsPopupVisible(); }
  // SelectAllAfterCloseUp decides; then edit mode, BeforeSelectAll and select all.
  bool SelectAfterCloseUp();
  int GetCaretHeight();
  void RecreateCaret();
  // A strict ancestor of AControl (not the control itself).
  bool IsParentOf(const TControl* AControl) const;

  // ---- Properties ----
  bool ShowFrameOnFocus() const { return fShowFrameOnFocus; }
  void SetShowFrameOnFocus(bool AValue) { fShowFrameOnFocus = AValue; }
  bool AutoSelectOnEnter() const { return fAutoSelectOnEnter; }
  void SetAutoSelectOnEnter(bool AValue) { fAutoSelectOnEnter = AValue; }
  // The link's when it has a data source, else the window's.
  bool ReadOnly() const;
  void SetReadOnly(bool Value);
  bool BaseReadOnly() const { return fBaseReadOnly; }
  bool IsFocused() const { return fFocused; }
  bool DisableWhispererWindowUpdate() const { return fDisableWhispererWindowUpdate; }
  void SetDisableWhispererWindowUpdate(bool AValue) { fDisableWhispererWindowUpdate = AValue; }
  bool ForcedFocusOnPopupClose() const { return fForcedFocusOnPopupClose; }
  bool DisableEditOnPopup() const { return fDisableEditOnPopup; }
  // The stored text.
  String Text() const { return MaskedText(); }
  // Text is stored in a form only when not data-aware, not empty and not the name.
  bool IsTextStored() const;

  // ---- Data binding ----
  String DataField() const;
  void SetDataField(const String& AValue);
  TDataSource* DataSource() const;
  void SetDataSource(TDataSource* AValue);
  TField* Field() const;
  TKxFieldDataLink* DataLink() const { return fDataLink; }
  bool IsDBAware() const;
  void ReapplyReadOnly() { SetReadOnly(fBaseReadOnly); }

  bool IsDataLinked() override { return IsDBAware(); }
  bool GetDataLinkEnabled() override;
  void SetDataLinkEnabled(bool AValue) override;
  void CorrectDataProtectionAccessible() override { ReapplyReadOnly(); }

  // ---- Platform operations ----
  void Loaded() override;
  void SetName(const String& ANewName) override;
  void SetEnabled(bool AValue) override;
  bool EditCanModify() override;
  void Reset() override;
  bool UseRightToLeftAlignment() const override;

 protected:
  void Dispatch(TMessage& AMessage) override;
  void Notification(TComponent* AComponent, TOperation AOperation) override;
  void KeyDown(std::uint16_t& AKey, TShiftState AShift) override;
  void KeyPress(char16_t& AKey) override;
  void Change() override;
  void HandleEnterEsc(char16_t& AKey);
  void DoDropDown();
  TPoint PopupPosition();
  void SetFocused(bool Value);
  void SelectAllForEditing();
  void EnsureDataLink();
  // The edit text without a change event.
  void SetEditTextQuietly(const String& AValue);
  // Left-justified, no mask, no text (the name at design time).
  void ShowUnbound();

  TControlCanvas* Canvas() const { return fCanvas.get(); }
  void SetCanvas(std::unique_ptr<TControlCanvas> ACanvas) { fCanvas = std::move(ACanvas); }

 private:
  // The data set is in edit, insert or set-key state.
  bool DataSetEditing() const;
  void LinkUpdateData(void*);
  void LinkActiveChange(void*);
  void LinkDataChange(void*);
  void LinkEditingChange(void*);
  void CMEnter(TMessage& AMessage);
  void CMExit(TMessage& AMessage);
  // The shared course of WM_PASTE, WM_CUT, WM_UNDO and WM_CLEAR.
  void ClipboardMessage(TMessage& AMessage, void (TKCLCustEdit::*ABefore)(), void (TKCLCustEdit::*AAfter)(),
                        bool ATellPlainChange);
  void TakeFocusBack();

  TKxFieldDataLink* fDataLink = nullptr;
  bool fShowFrameOnFocus = true;
  std::unique_ptr<TControlCanvas> fCanvas;
  bool fFocused = false;
  bool fAutoSelectOnEnter = false;
  bool fBaseReadOnly = false;
  TKCLPopupWindow* fPopup = nullptr;
  bool fDisableWhispererWindowUpdate = false;
  bool fDisableEditOnPopup = false;
  bool fForcedFocusOnPopupClose = true;
  bool fQuiet = false;
  bool fShowsField = false;
};

// ---- The buttoned edit ----

class TKCLCustButtonedEdit;
using TImageIndex = int;

class IKCLEditButton : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{6F1B2C5D-8E43-4A7B-9D21-3C5E7F90A1B4}");
  virtual int GetWidth() = 0;
};

class IKCLButtonInCustomEdit : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{A2D4E6F8-1B3C-4D5E-8F70-9A1B2C3D4E5F}");
  virtual IKCLEditButton* GetButton() = 0;
};

// The small image button at the right end of a buttoned edit. Its images come from the edit's
// list; the glyph is the child window that draws it.
class TKCLEditButton : public TPersistent, public IKCLEditButton {
  KX_UNCOUNTED_INTERFACES(IKCLEditButton)
 public:
  enum TButtonState : std::uint8_t { bsNormal, bsHot, bsPushed };

  class TGlyph : public TCustomControl {
    KX_PUBLISHED(TGlyph)
   public:
    explicit TGlyph(TKCLEditButton* AButton);
    TButtonState State() const { return fState; }
    // The image shown now: -1 without images or while hidden; the state's image, else the normal
    // one; while enabled one more (the lists keep a disabled image before each enabled one).
    int CurrentImageIndex() const;
    void ResetBitmapIndex() { fBitMapIndexLoaded = -1; }
    int LoadedIndex() const { return fBitMapIndexLoaded; }
    TKxBitmap& Bitmap() { return *fBitMap; }
    void Click() override;
    void PaintGlyph(const TRect& ARect);

   protected:
    void WndProc(TMessage& AMessage) override;
    void CreateParams(TCreateParams& AParams) override;
    void CreateWnd() override;
    void Paint() override;

   private:
    void LoadBitmap();
    TKCLEditButton* fButton;
    TButtonState fState = bsNormal;
    std::unique_ptr<TKxBitmap> fBitMap;
    int fBitMapIndexLoaded = -1;
  };

  explicit TKCLEditButton(TKCLCustButtonedEdit* AEditControl);
  ~TKCLEditButton() override;
  String ClassName() const override { return u"TKCLEditButton"; }
  void Assign(const TPersistent* ASource) override;
  TPersistent* GetOwner() const override;

  int GetWidth() override { return Width(); }
  int Width() const;
  TGlyph* Glyph() const { return fGlyph.get(); }
  TKCLCustButtonedEdit* EditControl() const { return fEditControl; }
  String Hint() const { return fGlyph->Hint(); }
  void SetHint(const String& AValue) { fGlyph->SetHint(AValue); }
  TImageIndex ImageIndex() const { return fImageIndex; }
  void SetImageIndex(TImageIndex AValue);
  TImageIndex DisabledImageIndex() const { return fDisabledImageIndex; }
  void SetDisabledImageIndex(TImageIndex AValue);
  TImageIndex HotImageIndex() const { return fHotImageIndex; }
  void SetHotImageIndex(TImageIndex AValue);
  TImageIndex PressedImageIndex() const { return fPressedImageIndex; }
  void SetPressedImageIndex(TImageIndex AValue);
  int ImageWidth() const { return fImageWidth; }
  void SetImageWidth(int AValue);
  bool Enabled() const { return fGlyph->Enabled(); }
  void SetEnabled(bool AValue);
  bool Visible() const { return fGlyph->Visible(); }
  void SetVisible(bool AValue);
  TPopupMenu* DropDownMenu() const { return fDropDownMenu; }
  void SetDropDownMenu(TPopupMenu* AValue);
  bool MouseHot() const { return fMouseHot; }
  void Click() { fGlyph->Click(); }
  virtual void UpdateBounds();

 private:
  friend class TKCLCustButtonedEdit;
  // Repaints the glyph when it shows AIndex in the state that uses it.
  void RepaintIf(bool AShows);
  TImageIndex fImageIndex = -1;
  TImageIndex fDisabledImageIndex = -1;
  TImageIndex fHotImageIndex = -1;
  TImageIndex fPressedImageIndex = -1;
  TPopupMenu* fDropDownMenu = nullptr;
  TKCLCustButtonedEdit* fEditControl;
  std::unique_ptr<TGlyph> fGlyph;
  int fImageWidth = 16;
  bool fMouseHot = false;
};

inline constexpr std::uint32_t CM_BORDERCHANGED = CM_BASE + 59;

class TKCLCustButtonedEdit : public TKCLCustEdit, public IKCLButtonInCustomEdit {
  KX_PUBLISHED(TKCLCustButtonedEdit)
  KX_UNCOUNTED_INTERFACES(IKxCorrectDataProtectionAccessible, IKxDataLinkControl, IKCLButtonInCustomEdit)
 public:
  explicit TKCLCustButtonedEdit(TComponent* AOwner);
  ~TKCLCustButtonedEdit() override;

  virtual void SetDefaultButtonImages();
  virtual void UpdateStyleColors();
  virtual void ButtonClick();
  virtual void DefaultButtonClick();

  IKCLEditButton* GetButton() override { return fButton.get(); }
  TKCLEditButton* Button() const { return fButton.get(); }
  void SetButton(const TKCLEditButton* AValue) { fButton->Assign(AValue); }
  // The set list; else, under a custom style, the style's "ComponentImages" (taken once).
  TCustomImageList* Images();
  TCustomImageList* ImagesField() const { return fImages; }
  void SetImages(TCustomImageList* AValue);
  TNotifyEvent OnButtonClick;
  TShortCut ClickKey() const { return fClickKey; }
  void SetClickKey(TShortCut AValue) { fClickKey = AValue; }
  TColor EditButtonNormalColor() const { return fEditButtonNormalColor; }
  TColor EditButtonDisabledColor() const { return fEditButtonDisabledColor; }
  TColor EditButtonHotColor() const { return fEditButtonHotColor; }
  TColor EditButtonFocusedColor() const { return fEditButtonFocusedColor; }
  // The platform's edit has no border style; the buttoned edit keeps it for the button's place.
  TFormBorderStyle BorderStyle() const { return fBorderStyle; }
  void SetBorderStyle(TFormBorderStyle AValue);
  virtual void UpdateEditMargins();
  virtual void DoSetTextHint() {}

 protected:
  void Dispatch(TMessage& AMessage) override;
  // An edit sized before its window was made hears no size change: the button takes its place
  // when the window comes.
  void CreateWnd() override;
  void Notification(TComponent* AComponent, TOperation AOperation) override;
  void KeyDown(std::uint16_t& AKey, TShiftState AShift) override;
  // For descendants that choose the button's colours themselves.
  void SetEditButtonColors(TColor ANormal, TColor ADisabled, TColor AHot, TColor AFocused) {
    fEditButtonNormalColor = ANormal;
    fEditButtonDisabledColor = ADisabled;
    fEditButtonHotColor = AHot;
    fEditButtonFocusedColor = AFocused;
  }

 private:
  void GlyphClick(void* ASender);
  void ImageListChange(void* ASender);
  std::unique_ptr<TControlCanvas> fOwnCanvas;
  TCustomImageList* fImages = nullptr;
  std::unique_ptr<TChangeLink> fImageChangeLink;
  std::unique_ptr<TKCLEditButton> fButton;
  TShortCut fClickKey = scAlt | VK_DOWN;
  TColor fEditButtonNormalColor = clFuchsia;
  TColor fEditButtonDisabledColor = clFuchsia;
  TColor fEditButtonHotColor = clFuchsia;
  TColor fEditButtonFocusedColor = clFuchsia;
  Ref<IKxProfiler> fProfiler;
  TFormBorderStyle fBorderStyle = bsSingle;
};

class TKCLEdit : public TKCLCustButtonedEdit {
  KX_PUBLISHED(TKCLEdit)
 public:
  explicit TKCLEdit(TComponent* AOwner) : TKCLCustButtonedEdit(AOwner) {}
};

// ---- The edit style hook ----

// A thin rounded frame in the maker's colours telling focus, writability and the disabled state;
// background and text from the style; the button glyph kept out of the painted background. An
// edit it shows as disabled (a read-only one too) is drawn with the style's disabled text and
// has the arrow over it; focus shows only while its window has the display's keyboard.
class TKCLCustEditStyleHook : public TEditStyleHook {
 public:
  explicit TKCLCustEditStyleHook(TWinControl* AControl);
  String ClassName() const override { return u"TKCLCustEditStyleHook"; }
  static const TStyleHookClassInfo* Class();
  TStyleHookClass HookClass() const override { return Class(); }
  static void GetEditColors(TWinControl* AControl, TColor& AFontColor, TColor& ABackColor);
  // The maker's colour name of the frame.
  static StringView FrameColorName(TWinControl* AControl);
  TColor FontColor() const { return fFontColor; }
  TColor BrushColor() const { return fBrushColor; }

 protected:
  void PaintBackground(TCanvas& ACanvas) override;
  void PaintNC(TCanvas& ACanvas) override;
  void WndProc(TMessage& AMessage) override;

 private:
  void UpdateColors();
  TColor fFontColor = clWindowText;
  TColor fBrushColor = clWindow;
};

// A custom style is active: style services available and not the system style.
bool KCLCustomStyleActive();

void InitializeKCLEdit();
void FinalizeKCLEdit();

}  // namespace kx
