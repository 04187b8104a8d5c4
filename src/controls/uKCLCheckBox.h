// The framework's check box: a check box bound to one field of a data set. It reads a Boolean
// field as such, an integer field as zero or not (only while the value lists are the plain
// "True" and "False"), and any other field by its text against the lists of texts that mean
// checked and unchecked. A null field, an unknown text and a field the user may not see show
// grayed; a click writes into the field at once while the record is edited.
//
// Choices of this build: a field hidden by data protection is left untouched when the record is
// updated (clearing it would destroy a value the user never saw). The platform's component has
// no ExecuteAction and UpdateAction here, so the link's answers to them have no caller and are
// left out. The optimal width is measured with the control's own font. A painted copy (the
// window painting with csPaintCopy) goes through the paint control only while the box is bound
// to a field: a grid copies bound controls only, and every rendering of a form paints copies in
// this build, so an unbound box paints itself as it is.
//
// The style hook paints the 14-pixel glyph and the caption in the maker's colours; the caption
// only for the published class and its descendants.
#pragma once

#include <cstdint>

#include "controls/iControls.h"
#include "controls/iKxDataLinkControl.h"
#include "controls/uDataSetLinks.h"
#include "platform/db/DB.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/StyleHooks.h"

namespace kx {

enum TKxDataEvent : std::uint8_t { desDataChange };

// Which change from the data link the control is applying now.
class TKxDataLinkEventStates : public TObject {
 public:
  String ClassName() const override { return u"TKxDataLinkEventStates"; }
  void Add(TKxDataEvent AState);
  void Remove(TKxDataEvent AState);
  bool Contains(TKxDataEvent AState) const { return AState <= 7 && (fState & (1u << AState)) != 0; }

 private:
  std::uint8_t fState = 0;
};

class TKCLCustCheckBox : public TCustomCheckBox,
                         public IKxCorrectDataProtectionAccessible,
                         public IKxDataLinkControl {
  KX_PUBLISHED(TKCLCustCheckBox)
  KX_UNCOUNTED_INTERFACES(IKxCorrectDataProtectionAccessible, IKxDataLinkControl)
 public:
  explicit TKCLCustCheckBox(TComponent* AOwner);
  ~TKCLCustCheckBox() override;

  virtual void UpdateStateFromField();
  virtual int GetOptimalWidth();

  TDataSource* DataSource() const;
  void SetDataSource(TDataSource* AValue);
  String DataField() const;
  void SetDataField(const String& AValue);
  TField* Field() const;
  TKxFieldDataLink* DataLink() const { return fDataLink; }
  bool IsDBAware() const;

  bool ReadOnly() const;
  void SetReadOnly(bool AValue);
  String ValueChecked() const { return fValueCheck; }
  void SetValueChecked(const String& AValue);
  String ValueUnchecked() const { return fValueUncheck; }
  void SetValueUnchecked(const String& AValue);
  bool IsValueCheckedStored() const;
  bool IsValueUncheckedStored() const;
  bool IsCheckedStored() const { return !IsDBAware(); }
  bool IsCaptionStored() const;
  bool Transparent() const { return fTransparent; }
  void SetTransparent(bool AValue) { fTransparent = AValue; }
  bool PageHeader() const { return fPageHeader; }
  void SetPageHeader(bool AValue) { fPageHeader = AValue; }

  // The state the field stands for (or the control's own while it is not data-aware).
  TCheckBoxState CurrentCheckState() const;

  bool IsDataLinked() override { return IsDBAware(); }
  bool GetDataLinkEnabled() override;
  void SetDataLinkEnabled(bool AValue) override;
  void CorrectDataProtectionAccessible() override { SetReadOnly(fBaseReadOnly); }

  void Loaded() override;
  void SetName(const String& ANewName) override;
  void SetEnabled(bool AValue) override;
  void Toggle() override;
  void Click() override;
  bool UseRightToLeftAlignment() const override;
  void WndProc(TMessage& AMessage) override;
  TPaintControl& PaintCopyControl() { return fPaintControl; }

 protected:
  void Dispatch(TMessage& AMessage) override;
  void Notification(TComponent* AComponent, TOperation AOperation) override;
  void KeyPress(char16_t& AKey) override;
  void ActionChange(TObject* ASender, bool ACheckDefaults) override;

 private:
  void EnsureDataLink();
  TCheckBoxState ReadFieldState() const;
  void FieldDataChanged(void*);
  void WriteFieldValue(void*);
  void ApplyClickToField();
  void CMExit(TMessage& AMessage);

  TKxFieldDataLink* fDataLink = nullptr;
  bool fReadOnly = false;
  String fValueCheck;
  String fValueUncheck;
  bool fBaseReadOnly = false;
  bool fTransparent = true;
  bool fPageHeader = false;
  TKxDataLinkEventStates fInternalState;
  TPaintControl fPaintControl;
};

class TKCLCheckBox : public TKCLCustCheckBox {
  KX_PUBLISHED(TKCLCheckBox)
 public:
  explicit TKCLCheckBox(TComponent* AOwner) : TKCLCustCheckBox(AOwner) {}
};

// Paints the framework's check boxes under a custom style: the 14-pixel glyph of the state at the
// left (right with right-to-left or left text), the caption beside it in the maker's colours,
// condensed while checked or under the mouse, and the focus frame around the caption.
class TKCLCustCheckBoxStyleHook : public TCheckBoxStyleHook {
 public:
  explicit TKCLCustCheckBoxStyleHook(TWinControl* AControl);
  String ClassName() const override { return u"TKCLCustCheckBoxStyleHook"; }
  static const TStyleHookClassInfo* Class();
  TStyleHookClass HookClass() const override { return Class(); }
  static constexpr int GlyphSize = 14;
  bool IsGlyphRight() const;
  // Where the glyph stands in a control of AWidth x AHeight.
  TRect GlyphRect(int AWidth, int AHeight) const;
  // Where a caption measured ATextWidth x ATextHeight stands (its top one pixel up).
  TRect TextRect(int ATextWidth, int ATextHeight) const;

 protected:
  void Paint(TCanvas& ACanvas) override;
};

// Registers the check box's hook for its classes (once; undone by the last finalisation).
void InitializeKCLCheckBox();
void FinalizeKCLCheckBox();

// Whether Text equals, case-insensitively, one of the ";"-separated items of AList.
bool MatchesValueList(StringView AList, StringView AText);
// The first item of a ";"-separated list.
String FirstValueListItem(StringView AList);

}  // namespace kx
