// The standard modal dialog: the base dialog with a client panel and a bottom bar of OK, Cancel
// and Help, validation on OK and help by context (-1: no help, the Help button hidden).
#pragma once

#include <cstdint>
#include <vector>

#include "dialogs/fCustomModalDialog.h"

namespace kx {

class TKxPanel;
class TKxButton;
class TCustomComboBox;

inline constexpr std::int32_t NoHelpContext = -1;

class TModalDialog : public TKxCustomModalDialog {
 public:
  explicit TModalDialog(TComponent* AOwner);
  String ClassName() const override { return u"TModalDialog"; }

  std::int32_t HelpContext() const { return fHelpContext; }
  void SetHelpContext(std::int32_t AValue);
  void HideCancel();
  void ActualizeButtonsPanel();
  // Validate with every failure taken as a refusal.
  bool DoValidate();
  void Help();
  bool CloseQuery() override;

  virtual void KeepOpenOnCancel(bool& AKeepOpen) { AKeepOpen = false; }
  virtual void KeepOpenOnOK(bool& AKeepOpen) { AKeepOpen = false; }
  virtual bool Validate() { return true; }
  // Replaces the box's items (a framework combo box bound to a field and a data source gets the
  // values "0", "1", ... beside them) and selects AItemIndex; a nil box is left alone.
  virtual void FillComboBox(TCustomComboBox* ACombo, const std::vector<String>& AItems, std::int32_t AItemIndex);

  TKxPanel* pnClient = nullptr;
  TKxPanel* pnBottom = nullptr;
  TKxPanel* pnButtons = nullptr;
  TKxButton* btnOK = nullptr;
  TKxButton* btnCancel = nullptr;
  TKxButton* btnHelp = nullptr;

 protected:
  void DoClose(TCloseAction& AAction) override;

 private:
  void OKClick(void* ASender);
  void HelpClick(void* ASender);
  void FormKeyUp(TObject* ASender, std::uint16_t& AKey, TShiftState AShift);

  std::int32_t fHelpContext = 0;
  // The control the user was on when OK was pressed, which has the keyboard again when OK is
  // refused (a box over the dialog closing gives it back to the dialog's active control).
  TWinControl* fBeforeOK = nullptr;
};

}  // namespace kx
