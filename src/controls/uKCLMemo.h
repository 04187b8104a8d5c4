// The framework's memo, bound to one field of a data set, and its progress bar. A blob field is
// loaded only when asked (AutoDisplay, a double click or Enter); until then the memo shows the
// field's label in parentheses. A field the user may not see shows "*****" and cannot be
// changed. Clipboard messages that fail put the text back as it was.
//
// Choices of this build: the platform's component has no ExecuteAction and UpdateAction here,
// so the link's answers to them are left out; a grid's painted copy and the styled frame of the
// memo have no counterpart in this build's painting. PasteText on a memo without a data link
// only replaces the selection.
#pragma once

#include <cstdint>

#include "controls/iControls.h"
#include "controls/iKxDataLinkControl.h"
#include "controls/uDataSetLinks.h"
#include "platform/db/DB.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/StdCtrls.h"

namespace kx {

// The memo's scroll bars (the platform's ssHorizontal names a shift state here, so the values
// carry their own prefix).
enum TScrollStyle : std::uint8_t { sbsNone, sbsHorizontal, sbsVertical, sbsBoth };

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
  TScrollStyle fScrollBars = sbsNone;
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
