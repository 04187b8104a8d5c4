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
#pragma once

#include <cstdint>
#include <memory>

#include "controls/iControls.h"
#include "controls/iKxDataLinkControl.h"
#include "controls/uDataSetLinks.h"
#include "controls/uKCLPopupWindow.h"
#include "platform/db/DB.h"
#include "platform/ui/Mask.h"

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

}  // namespace kx
