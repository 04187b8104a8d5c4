// The framework's memo, bound to one field of a data set, and its progress bar. A blob field is
// loaded only when asked (AutoDisplay, a double click or Enter); until then the memo shows the
// field's label in parentheses. A field the user may not see shows "*****" and cannot be
// changed. Clipboard messages that fail put the text back as it was.
//
// Choices of this build: the platform's component has no ExecuteAction and UpdateAction here,
// so the link's answers to them are left out. PasteText on a memo without a data link only
// replaces the selection. A painted copy (the window painting with csPaintCopy) goes through the
// "EDIT" paint control only while the memo is bound to a field: a grid copies bound controls
// only, and every rendering of a form paints copies in this build, so an unbound memo paints its
// own text. The style hook's two outer rings are framed in the hook's brush colour (the edit
// background), the colour a fresh canvas would not know on this platform.
#pragma once

#include <cstdint>

#include "controls/iControls.h"
#include "controls/iKxDataLinkControl.h"
#include "controls/uDataSetLinks.h"
#include "platform/db/DB.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ScrollStyle.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/StyleHooks.h"

namespace kx {

class TKCLCustMemo : public TCustomMemo, public IKxCorrectDataProtectionAccessible, public IKxDataLinkControl {
  KX_PUBLISHED(TKCLCustMemo)
  KX_UNCOUNTED_INTERFACES(IKxCorrectDataProtectionAccessible, IKxDataLinkControl)
 public:
  explicit TKCLCustMemo(TComponent* AOwner);
  ~TKCLCustMemo() override;

  // ---- The clipboard hooks, in their fixed order ----
  virtual void ClipboardEditFailed() {}
  virtual void BeforeCut() { CheckWritable(); }
  virtual void BeforePaste() { CheckWritable(); }
  virtual void BeforeClear() { CheckWritable(); }
  virtual void BeforeUndo() { CheckWritable(); }
  virtual void AfterCut() {}
  virtual void AfterPaste() {}
  virtual void AfterClear() {}
  virtual void AfterUndo() {}
  virtual void AfterTextChangedByClipboard() {}
  virtual void LoadMemo();

  TDataSource* DataSource() const;
  void SetDataSource(TDataSource* AValue);
  String DataField() const;
  void SetDataField(const String& AValue);
  TField* Field() const;
  TKxFieldDataLink* DataLink() const { return fDataLink; }
  bool IsDBAware() const;
  bool ReadOnly() const;
  void SetReadOnly(bool AValue);
  bool AutoDisplay() const { return fAutoDisplay; }
  void SetAutoDisplay(bool AValue);
  bool ShowFrameOnFocus() const { return fShowFrameOnFocus; }
  void SetShowFrameOnFocus(bool AValue) { fShowFrameOnFocus = AValue; }
  TScrollStyle ScrollBars() const { return fScrollBars; }
  void SetScrollBars(TScrollStyle AValue) { fScrollBars = AValue; }
  TFormBorderStyle BorderStyle() const { return fBorderStyle; }
  void SetBorderStyle(TFormBorderStyle AValue);
  TPaintControl& PaintCopyControl() { return fPaintControl; }
  void WndProc(TMessage& AMessage) override;
  // The text a grid's copy of the memo shows.
  String PaintCopyText() const;
  bool MemoLoaded() const { return fMemoLoaded; }

  bool IsDataLinked() override { return IsDBAware(); }
  bool GetDataLinkEnabled() override;
  void SetDataLinkEnabled(bool AValue) override;
  void CorrectDataProtectionAccessible() override { SetReadOnly(fBaseReadOnly); }

  void Loaded() override;
  void DblClick() override;

 protected:
  void Dispatch(TMessage& AMessage) override;
  void Notification(TComponent* AComponent, TOperation AOperation) override;
  void KeyDown(std::uint16_t& AKey, TShiftState AShift) override;
  void KeyPress(char16_t& AKey) override;
  void Change() override;

 private:
  void EnsureDataLink();
  void CheckWritable();
  void DataChange(void* = nullptr);
  void EditingChange(void* = nullptr);
  void UpdateData(void*);
  void SetFocused(bool AValue);
  void ClipboardMessage(TMessage& AMessage, void (TKCLCustMemo::*ABefore)(), void (TKCLCustMemo::*AAfter)());
  void CMExit(TMessage& AMessage);

  TKxFieldDataLink* fDataLink = nullptr;
  bool fAutoDisplay = true;
  bool fFocused = false;
  bool fMemoLoaded = false;
  bool fBaseReadOnly = false;
  bool fShowFrameOnFocus = true;
  TScrollStyle fScrollBars = TScrollStyle::ssNone;
  TFormBorderStyle fBorderStyle = bsSingle;
  TPaintControl fPaintControl;
};

class TKCLMemo : public TKCLCustMemo {
  KX_PUBLISHED(TKCLMemo)
 public:
  explicit TKCLMemo(TComponent* AOwner) : TKCLCustMemo(AOwner) {}
};

class TKxMemo : public TKCLMemo {
  KX_PUBLISHED(TKxMemo)
 public:
  explicit TKxMemo(TComponent* AOwner) : TKCLMemo(AOwner) {}
  // Puts AText in place of the selection, the caret after it.
  void PasteText(const String& AText);
};

// The memo's hook under a custom style: the edit colours of the style (a read-only memo has the
// disabled ones) and a rounded frame in the maker's edit frame colours by focus and writability.
class TKCLCustMemoStyleHook : public TMemoStyleHook {
 public:
  explicit TKCLCustMemoStyleHook(TWinControl* AControl);
  String ClassName() const override { return u"TKCLCustMemoStyleHook"; }
  static const TStyleHookClassInfo* Class();
  TStyleHookClass HookClass() const override { return Class(); }
  // The maker's colour name of the frame of AControl now.
  static StringView FrameColorName(TWinControl* AControl);
  TColor FontColor() const { return fFontColor; }
  TColor BrushColor() const { return fBrushColor; }

 protected:
  void WndProc(TMessage& AMessage) override;
  void PaintNC(TCanvas& ACanvas) override;

 private:
  void UpdateColors();
  TColor fFontColor = clWindowText;
  TColor fBrushColor = clWindow;
};

// Registers the memo's hook for its classes (once; undone by the last finalisation).
void InitializeKCLMemo();
void FinalizeKCLMemo();

class TKCLCustProgressBar : public TProgressBar {
  KX_PUBLISHED(TKCLCustProgressBar)
 public:
  explicit TKCLCustProgressBar(TComponent* AOwner);
};

class TKCLProgressBar : public TKCLCustProgressBar {
  KX_PUBLISHED(TKCLProgressBar)
 public:
  explicit TKCLProgressBar(TComponent* AOwner) : TKCLCustProgressBar(AOwner) {}
};

}  // namespace kx
