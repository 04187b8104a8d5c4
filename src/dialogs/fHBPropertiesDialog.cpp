/*
 * Builds a tabbed settings form over a settings object that it holds by reference, and moves
 * values between the two. The constructor makes the controls, fills the choice lists and hides
 * what the object's switches leave out; showing the form then loads the values. Validation writes
 * the controls back first, then runs the base check, the file name question and the object's own
 * acceptance, each only if the one before passed. Each page sits on a panel inside a scroll box,
 * and these two refit each other whenever controls are aligned.
 */
#include "dialogs/fHBPropertiesDialog.h"

#include <algorithm>

#include "app/KxDialogs.h"
#include "controls/uHelperTWinControl.h"
#include "controls/uKCLComboBox.h"
#include "controls/uKCLLabel.h"
#include "controls/uKxButton.h"
#include "controls/uKxPageControl.h"
#include "controls/uKxPanel.h"
#include "dialogs/uCtlFunc.h"
#include "dialogs/uKxDirectoryEdit.h"
#include "dialogs/uKxEdit.h"
#include "hbd/uHBDPropertiesDialogs.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Forms.h"
#include "platform/ui/ModalResults.h"

namespace kx {

namespace {

// A page's panel in a box that scrolls it where the dialog is cut to a work area lower than its
// design (a short screen at a high density): the panel fills the box and is never lower than its
// controls need, so that each of them can be scrolled to, and is when the keyboard reaches it.
class TPageScrollBox : public TScrollBox {
 public:
  explicit TPageScrollBox(TComponent* AOwner) : TScrollBox(AOwner) {}
  // Stays null until PagePanel has finished the pair; FitPanel does nothing before that.
  TKxPanel* Panel = nullptr;
  // Sizes the panel to the box's client width and to the larger of the client height and the
  // height its controls need. With the topmost control at 8 and the lowest edge at 285, 293 is
  // needed: a client height of 345 leaves the panel at 345, while one of 200 makes it 293 and so
  // calls for scrolling.
  void FitPanel() {
    if (Panel == nullptr) return;
    // The controls' extent, with the margin above the first of them below the last.
    int top = -1;
    // A top of -1 means no visible control was met yet. If none is, the needed height comes to 0
    // and the panel simply fills the box.
    int bottom = 0;
    for (int i = 0; i < Panel->ControlCount(); ++i) {
      const TControl* control = Panel->Controls(i);
      // Hidden controls take no room, so fields that are switched off don't lengthen the scrolled
      // area.
      if (!control->Visible()) continue;
      top = top < 0 ? control->Top() : std::min(top, control->Top());
      bottom = std::max(bottom, control->Top() + control->Height());
    }
    const int needed = bottom + std::max(top, 0);
    Panel->SetBounds(Panel->Left(), Panel->Top(), ClientWidth(), std::max(ClientHeight(), needed));
  }

 protected:
  void AlignControls(TControl* AControl, TRect& ARect) override {
    // Twice: the bar the panel's height calls for narrows the area the panel fills.
    const TRect area = ARect;
    for (int pass = 0; pass < 2; ++pass) {
      // The base alignment takes the rectangle by reference and may change it, so the second pass
      // must start again from the original area.
      ARect = area;
      FitPanel();
      TScrollBox::AlignControls(AControl, ARect);
    }
  }
};

// The page's panel: its controls moved or sized (a change of density scales them after the box),
// the box fits it again.
class TPagePanel : public TKxPanel {
 public:
  TPagePanel(TComponent* AOwner, TPageScrollBox* ABox) : TKxPanel(AOwner), fBox(ABox) {}

 protected:
  void AlignControls(TControl* AControl, TRect& ARect) override {
    TKxPanel::AlignControls(AControl, ARect);
    fBox->FitPanel();
  }

 private:
  // Not owned, and used without a null check on each alignment, so a panel needs a living box from
  // construction on.
  TPageScrollBox* fBox;
};

// Returns the panel on which a page's controls are to be placed. The sheet owns the box and the
// box owns the panel, so callers free neither.
TKxPanel* PagePanel(TKxTabSheet* ASheet) {
  auto* box = new TPageScrollBox(ASheet);
  box->SetParent(ASheet);
  box->SetAlign(alClient);
  // The box's own, so that it never outlives the box that fits it.
  auto* panel = new TPagePanel(box, box);
  panel->SetParent(box);
  panel->SetCaption(u"");
  box->SetColor(panel->Color());
  // Linked last: alignments set off by the steps above find no panel to fit yet.
  box->Panel = panel;
  return panel;
}

}  // namespace

// ASettings is kept by reference and must outlive the dialog. Its switches and item lists are read
// here, once, so later changes to them don't alter which controls are shown or what the lists
// offer.
TKxCustomHBPropertiesDialog::TKxCustomHBPropertiesDialog(TComponent* AOwner,
                                                         TKxCustomHBPropertiesDialogSettings& ASettings)
    : TModalDialog(AOwner), fSettings(ASettings) {
  SetCaption(u"");
  // 385 by 388 is meant for the client area; the difference between outer and client size adds the
  // frame.
  SetWidth(385 + Width() - ClientWidth());
  SetHeight(388 + Height() - ClientHeight());
  SetShowHint(true);

  pgcMain = new TKxPageControl(this);
  pgcMain->SetParent(pnClient);
  pgcMain->SetBounds(5, 5, 375, 345);
  pgcMain->SetAlign(alClient);
  auto sheet = [](TComponent* AOwner, TKxPageControl* APages, StringView ACaption) {
    auto* s = new TKxTabSheet(AOwner);
    s->SetCaption(String(ACaption));
    s->SetPageControl(APages);
    return s;
  };

  tabExport = sheet(this, pgcMain, u"&Platobné príkazy");
  pnExport = PagePanel(tabExport);
  lblExportEncoding = NewLabel(pnExport, 8, 181, u"Kódovanie výst.súboru:", u"Kódovanie výstupného súboru:");
  cbExportEncoding = NewComboBox(pnExport, 165, 177, 145, 0);

  tabImport = sheet(this, pgcMain, u"&Bankové výpisy");
  pnImport = PagePanel(tabImport);
  lblImportEncoding = NewLabel(pnImport, 8, 181, u"Kódovanie vst.súboru:", u"Kódovanie vstupného súboru:");
  lblDefaultImportFileName =
      NewLabel(pnImport, 9, 207, u"Meno defaultného súboru:",
               u"Meno súboru vrátane prípony, z ktorého sa prednostne vykoná import bankových výpisov.");
  lblFileAfterProcess = NewLabel(pnImport, 9, 231, u"Súbor výpisu po spracovaní:", u"Akcia po spracovaní súboru výpisu");
  lblStatementFileMoveToDirectory =
      NewLabel(pnImport, 9, 250, u"výpisu presunúť do zložky:", u"Do akej zložky súbor výpisu presunúť");
  cbImportEncoding = NewComboBox(pnImport, 165, 177, 198, 0);
  edDefaultImportFileName = NewEdit(pnImport, 165, 202, 197, 1);
  edDefaultImportFileName->SetShowHint(true);
  cbStatementFileAfterProcess = NewComboBox(pnImport, 165, 227, 197, 2);
  cbStatementFileAfterProcess->OnChange = TNotifyEvent::Of<&TKxCustomHBPropertiesDialog::AfterProcessChange>(this);
  edStatementFileMoveToDirectory = NewDirectoryEdit(pnImport, 9, 264, 352, 3);

  tabSignature = sheet(this, pgcMain, u"&Podpis");
  pgcSignature = new TKxPageControl(this);
  pgcSignature->SetParent(tabSignature);
  pgcSignature->SetAlign(alClient);
  tabExportSignature = sheet(this, pgcSignature, u"Platobné príkazy");
  pnExportSignature = PagePanel(tabExportSignature);

  pnButtonsLeft = new TKxPanel(pnBottom);
  pnButtonsLeft->SetParent(pnBottom);
  pnButtonsLeft->SetAlign(alLeft);
  pnButtonsLeft->SetWidth(89);
  pnButtonsLeft->SetCaption(u"");
  btnDefault = new TKxButton(pnButtonsLeft);
  btnDefault->SetParent(pnButtonsLeft);
  btnDefault->SetBounds(6, 3, 75, 23);
  btnDefault->SetCaption(u"&Východiskové");
  btnDefault->OnClick = TNotifyEvent::Of<&TKxCustomHBPropertiesDialog::DefaultClick>(this);

  // What the dialog object's switches leave out is hidden.
  for (TKxComboBox* box : {cbExportEncoding, cbImportEncoding}) {
    // Both lists get the same items in the same order, as each encoding is stored as a position in
    // its list.
    for (const String& item : fSettings.EncodingItems) box->Items().push_back(item);
    box->SetVisible(SupportEncoding());
  }
  lblExportEncoding->SetVisible(SupportEncoding());
  lblImportEncoding->SetVisible(SupportEncoding());
  lblDefaultImportFileName->SetVisible(SupportDefaultImportFileName());
  edDefaultImportFileName->SetVisible(SupportDefaultImportFileName());
  edDefaultImportFileName->SetHint(lblDefaultImportFileName->Hint());
  tabSignature->SetTabVisible(SupportExportSignature());
  tabExportSignature->SetTabVisible(SupportExportSignature());
  // Each action's value is its position as text, so the third item gets "2". The settings keep the
  // position itself, so reordering the items changes what a stored number selects.
  int value = 0;
  for (const String& item : fSettings.AfterProcessItems) {
    cbStatementFileAfterProcess->Items().push_back(item);
    cbStatementFileAfterProcess->Values()->Add(IntToStr(value++));
  }
  pgcMain->SetActivePage(tabImport);
}

bool TKxCustomHBPropertiesDialog::SupportEncoding() const { return fSettings.SupportEncoding(); }
bool TKxCustomHBPropertiesDialog::SupportDefaultImportFileName() const {
  return fSettings.SupportDefaultImportFileName();
}
bool TKxCustomHBPropertiesDialog::SupportExportSignature() const { return fSettings.SupportExportSignature(); }

// This and the other New... helpers make the dialog the owner, which frees the control, while
// AParent only decides where it appears. Positions are relative to that parent.
TKCLLabel* TKxCustomHBPropertiesDialog::NewLabel(TWinControl* AParent, int ALeft, int ATop, StringView ACaption,
                                                 StringView AHint) {
  auto* label = new TKCLLabel(this);
  label->SetParent(AParent);
  label->SetLeft(ALeft);
  label->SetTop(ATop);
  label->SetCaption(String(ACaption));
  label->SetHint(String(AHint));
  return label;
}

TKxEdit* TKxCustomHBPropertiesDialog::NewEdit(TWinControl* AParent, int ALeft, int ATop, int AWidth, int ATabOrder) {
  auto* edit = new TKxEdit(this);
  edit->SetParent(AParent);
  edit->SetBounds(ALeft, ATop, AWidth, 21);
  edit->SetTabOrder(ATabOrder);
  return edit;
}

TKxDirectoryEdit* TKxCustomHBPropertiesDialog::NewDirectoryEdit(TWinControl* AParent, int ALeft, int ATop, int AWidth,
                                                                int ATabOrder) {
  auto* edit = new TKxDirectoryEdit(this);
  edit->SetParent(AParent);
  edit->SetBounds(ALeft, ATop, AWidth, 21);
  edit->SetTabOrder(ATabOrder);
  edit->SetDialogOptions(TSelectDirOpts());
  return edit;
}

TKxComboBox* TKxCustomHBPropertiesDialog::NewComboBox(TWinControl* AParent, int ALeft, int ATop, int AWidth,
                                                      int ATabOrder) {
  auto* box = new TKxComboBox(this);
  box->SetParent(AParent);
  // A pure drop-down list takes no typed text, so a choice can be kept as an item index alone.
  box->SetStyle(csDropDownList);
  box->SetBounds(ALeft, ATop, AWidth, 21);
  box->SetTabOrder(ATabOrder);
  return box;
}

void TKxCustomHBPropertiesDialog::DoShow() {
  TModalDialog::DoShow();
  // Loading here and not in the constructor lets a derived class's LoadFromSettings take part,
  // since a virtual call made during base construction would not reach it.
  LoadFromSettings();
}

void TKxCustomHBPropertiesDialog::LoadFromSettings() {
  cbImportEncoding->SetItemIndex(fSettings.ImportEncoding);
  cbExportEncoding->SetItemIndex(fSettings.ExportEncoding);
  edDefaultImportFileName->SetText(fSettings.DefaultImportFileName);
  cbStatementFileAfterProcess->SetItemIndex(fSettings.StatementFileAfterProcess);
  edStatementFileMoveToDirectory->SetText(fSettings.StatementFileMoveToDirectory);
  // Called directly, so that the folder edit matches the loaded action without relying on the
  // change event.
  ApplyReadOnlyRule();
}

// Copies the controls as they stand, hidden ones included; the texts are neither trimmed nor
// checked here.
void TKxCustomHBPropertiesDialog::SaveToSettings() {
  fSettings.ImportEncoding = cbImportEncoding->ItemIndex();
  fSettings.ExportEncoding = cbExportEncoding->ItemIndex();
  fSettings.DefaultImportFileName = edDefaultImportFileName->Text();
  fSettings.StatementFileAfterProcess = cbStatementFileAfterProcess->ItemIndex();
  fSettings.StatementFileMoveToDirectory = edStatementFileMoveToDirectory->Text();
}

// The move action is recognised by its text, not by its position, so it may stand anywhere in the
// list, but its item must equal SHBDMoveItem exactly.
void TKxCustomHBPropertiesDialog::ApplyReadOnlyRule() {
  const int index = cbStatementFileAfterProcess->ItemIndex();
  // The index test must come first: with nothing selected the index is negative, and cast to an
  // unsigned size it would point far outside the list. No selection counts as not moving.
  const bool move = index >= 0 && cbStatementFileAfterProcess->Items()[static_cast<std::size_t>(index)] == SHBDMoveItem;
  SetControlsReadOnly({edStatementFileMoveToDirectory}, !move);
}

bool TKxCustomHBPropertiesDialog::Validate() {
  // Saved before any check, because CanAccept judges the settings object and not the controls. The
  // object therefore holds the typed values even when this method returns false.
  SaveToSettings();
  bool result = TModalDialog::Validate();
  if (result && SupportDefaultImportFileName()) {
    // Trimmed for the test only. An empty name passes, "statement.txt" passes, and "statement"
    // brings up the question; a dot anywhere in the name is enough.
    const String name = Trim(edDefaultImportFileName->Text());
    if (!name.empty() && name.find(u'.') == String::npos) {
      // Only Yes accepts the name; with another answer the dialog stays open with the field
      // revealed and focused.
      result = KCLMessageBox::Show(String(SHBDNoExtensionCaption), String(SHBDNoExtension), mdWarning, mdbYesNo, 0,
                                   TMsgDlgParams(), false, this, 0) == mrYes;
      if (!result) RevealAndFocusControl(edDefaultImportFileName);
    }
  }
  if (result && !fSettings.CanAccept()) {
    // A "~" taken as the home folder shows as that folder, whichever field was refused.
    LoadFromSettings();
    // RefusedFolder names the setting that CanAccept turned down. A key without an edit here moves
    // no focus, but OK is still refused.
    if (TWinControl* edit = FolderEdit(fSettings.RefusedFolder)) RevealAndFocusControl(edit);
    result = false;
  }
  return result;
}

// Virtual, so a derived form with further folder fields can map their keys as well; the key text
// must match what the settings object puts in RefusedFolder.
TWinControl* TKxCustomHBPropertiesDialog::FolderEdit(StringView AKey) {
  return AKey == u"StatementFileMoveToDirectory" ? edStatementFileMoveToDirectory : nullptr;
}

// The defaults replace the values in the settings object at once and are then shown, so whatever
// was typed since the last load is overwritten.
void TKxCustomHBPropertiesDialog::DefaultClick(void*) {
  fSettings.LoadDefaults();
  LoadFromSettings();
}

void TKxCustomHBPropertiesDialog::AfterProcessChange(void*) { ApplyReadOnlyRule(); }

}  // namespace kx
