// The choice dialog: a modal dialog that offers a list of choices as a radio group, with an
// optional hint line per choice and an optional help button, and answers the index of the
// chosen entry.
//
// Choices of this build: the form is built in code (there are no form files). The form's window
// parameters are the platform form's own; this build's modal forms already take their owner from
// the parent form.
#pragma once

#include <memory>
#include <vector>

#include "controls/uKCLButton.h"
#include "controls/uKCLLabel.h"
#include "controls/uKCLPanel.h"
#include "controls/uKCLRadioGroup.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/Forms.h"

namespace kx {

class TChoiceDialogForm : public TForm {
  KX_PUBLISHED(TChoiceDialogForm)
 public:
  explicit TChoiceDialogForm(TComponent* AOwner);

  TKCLPanel* pnAllBottom = nullptr;
  TKCLPanel* pnClient = nullptr;
  TKxRadioGroup* rgChoices = nullptr;
  TKCLPanel* pnBottom = nullptr;
  TKCLPanel* pnButtons = nullptr;
  TKCLButton* btnOK = nullptr;
  TKCLButton* btnCancel = nullptr;
  TKCLPanel* pnHelp = nullptr;
  TKCLButton* btnHelp = nullptr;
  TKCLPanel* pnInfo = nullptr;
  TKCLLabel* lblInfo = nullptr;

  int HelpContext() const { return fHelpContext; }
  void SetHelpContext(int AValue) { fHelpContext = AValue; }
  TStringList& Hints() { return fHints; }
  // The hint of choice AIndex (the first for a negative index, the last beyond the list); an
  // empty hint leaves the label as it is.
  void SetHintIndex(int AIndex);
  // Sets the client size (the frame kept as it is).
  void SetClientSize(int AWidth, int AHeight);

 private:
  void rgChoicesClick(void*);
  void btnOKClick(void*);
  void btnHelpClick(void*);

  int fHelpContext = 0;
  TStringList fHints;
};

// The index into AChoices of the chosen entry, or -1 when the dialog is cancelled. Empty entries
// are not offered; ADefault names an entry of AChoices (an empty one: the first offered).
int ShowChoiceDialog(TCustomForm* AParentForm, const String& ACaption, const std::vector<String>& AChoices,
                     int ADefault, int AHelpContext, const String& AHints);

}  // namespace kx
