// The input dialog: one line of text under a caption and a description, with OK, Cancel and an
// optional Help button. It runs on the main thread whatever thread asks, and in non-interactive
// mode it answers at once with the value it was given.
//
// Choice of the Linux build: the description is the controls layer's styled label.
#pragma once

#include <cstdint>

#include "platform/ui/Forms.h"

namespace kx {

class TKxPanel;
class TKxButton;
class TKCLLabel;
class TKxEdit;

class TKxInputDialog : public TForm {
 public:
  explicit TKxInputDialog(TComponent* AOwner);
  String ClassName() const override { return u"TKxInputDialog"; }

  TKxPanel* pnBottom = nullptr;
  TKxPanel* pnButtons = nullptr;
  TKxButton* btnOK = nullptr;
  TKxButton* btnCancel = nullptr;
  TKxPanel* pnHelp = nullptr;
  TKxButton* btnHelp = nullptr;
  TKxPanel* pnInput = nullptr;
  TKCLLabel* lblDescription = nullptr;
  TKxEdit* edInput = nullptr;

  std::int32_t fHelpContext = 0;

  // The whole dialog: true when the value was accepted (AValue then holds the edit's text), false
  // when cancelled (AValue unchanged).
  static bool Execute(TCustomForm* AParentForm, const String& ACaption, const String& ADescription, String& AValue,
                      std::int32_t AEditMaxLength, char16_t APasswordChar, std::int32_t AWidthAddition,
                      std::int32_t AHeightAddition, std::int32_t AHelpContext);
  // Lays the form out for the arguments, as Execute does before it shows the form.
  void Prepare(const String& ACaption, const String& ADescription, const String& AValue, std::int32_t AEditMaxLength,
               char16_t APasswordChar, std::int32_t AWidthAddition, std::int32_t AHeightAddition,
               std::int32_t AHelpContext);

 protected:
  void CreateParams(TCreateParams& AParams) override;

 private:
  void HelpClick(void* ASender);
};

}  // namespace kx
