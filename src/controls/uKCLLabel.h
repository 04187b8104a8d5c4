// The framework's label: it can show a field of a data set (read only, "*****" for a field the
// user may not see), can look like a hyperlink in the style manager's link colour, can stand
// vertically (turned 90 degrees up or down), and takes its font colour from a panel that asks
// for it.
//
// The platform's component has no ExecuteAction and UpdateAction in this build, so the label's
// answers to them (the data link's first) have no caller and are left out.
#pragma once

#include <cstdint>

#include "controls/iKxDataLinkControl.h"
#include "controls/iControls.h"
#include "platform/db/DB.h"
#include "platform/ui/StdCtrls.h"

namespace kx {

class TKCLCustLabel : public TCustomLabel, public IKxDataLinkControl {
  KX_PUBLISHED(TKCLCustLabel)
  KX_UNCOUNTED_INTERFACES(IKxDataLinkControl)
 public:
  enum TKCLCustLabelStyle : std::uint8_t { lsDefault, lsLink };

  explicit TKCLCustLabel(TComponent* AOwner);
  ~TKCLCustLabel() override;

  TDataSource* DataSource() const;
  void SetDataSource(TDataSource* AValue);
  String DataField() const;
  virtual void SetDataField(const String& AValue);
  // The bound field of a field link that is data-aware; nil otherwise.
  TField* Field() const;
  TDataLink* DataLink() const { return FDataLink; }
  // Installs another link (a descendant's); the old one is not freed here.
  void SetDataLink(TDataLink* ALink) { FDataLink = ALink; }
  void FreeDataLink();

  TKCLCustLabelStyle Style() const { return FStyle; }
  void SetStyle(TKCLCustLabelStyle AValue);
  bool VerticalUp() const { return fVerticalUp; }
  void SetVerticalUp(bool AValue);
  bool VerticalDown() const { return fVerticalDown; }
  void SetVerticalDown(bool AValue);

  bool IsCaptionStored() const;
  // The text a bound label shows: "*****" for a hidden field, nothing for a zero date.
  String FieldText() const;
  String GetLabelText() const override;

  bool IsDataLinked() override;
  bool GetDataLinkEnabled() override;
  void SetDataLinkEnabled(bool AValue) override;

  void SetAutoSize(bool AValue) override;
  void SetParent(TWinControl* AParent) override;
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  void SetName(const String& ANewName) override;
  void ChangeScale(int M, int D) override;
  bool UseRightToLeftAlignment() const override;
  void Loaded() override;

  virtual void CheckDataLink();
  virtual void DataChange(TObject* Sender);
  // For descendants that evaluate an expression; nothing here.
  virtual void Reevaluate() {}

 protected:
  void Dispatch(TMessage& AMessage) override;
  void Notification(TComponent* AComponent, TOperation AOperation) override;
  // Link style: hand cursor, underline, the link colour, repainted at once.
  void ApplyLinkStyle();
  void ApplyPanelFontColor();
  // Turned text starts at the corner it turns about: bottom left going up, top right going down.
  void DoDrawText(TRect& ARect, unsigned AFlags) override;

 private:
  void DataChangeHandler(void* ASender) { DataChange(static_cast<TObject*>(ASender)); }
  TDataLink* FDataLink = nullptr;
  TKCLCustLabelStyle FStyle = lsDefault;
  bool fVerticalDown = false;
  bool fVerticalUp = false;
};

class TKCLLabel : public TKCLCustLabel {
  KX_PUBLISHED(TKCLLabel)
 public:
  explicit TKCLLabel(TComponent* AOwner) : TKCLCustLabel(AOwner) {}
};

}  // namespace kx
