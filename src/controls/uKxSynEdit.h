// The framework's editor for scripts: the data-aware code editor with code completion (the popup
// opened after a pause in typing or at once by Ctrl+Space), parameter hints for the routine being
// called, matching brackets drawn in the caption colours, and an incremental search (Ctrl+E) with
// a search panel under the editor. The editor does not know the script language: the owner fills
// the completion form's parser through OnFilliSense.
//
// Choices of this build: the search panel makes its edit and labels by class name ("TKxEdit",
// "TKxLabel") when the dialogs layer has registered them, otherwise the platform's edit and label;
// the process-wide memory of the last parameter hint is a pair of statics.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "controls/fISCodeCompletionForm.h"
#include "controls/uKALSynEdit.h"
#include "controls/uKxPanel.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/SynEdit.h"

namespace kx {

class TKxSynCompletionProposal : public TSynCompletionProposal {
  KX_PUBLISHED(TKxSynCompletionProposal)
 public:
  explicit TKxSynCompletionProposal(TComponent* AOwner) : TSynCompletionProposal(AOwner) {}
};

class TKxSynEditSearchPanel : public TKxPanel {
  KX_PUBLISHED(TKxSynEditSearchPanel)
 public:
  explicit TKxSynEditSearchPanel(TComponent* AOwner);
  void SetSearchText(const String& AValue);
  TWinControl* edSearchEdit = nullptr;
  TControl* lblFind = nullptr;
  TControl* lblDescription = nullptr;
};

using TOnFilliSense = std::function<void(TObject* Sender, TKxCodeComplForm* Form)>;
using TOnGetUsesStreamEvent = TIxGetUsesStreamEvent;

class TKxCustomSynEdit : public TKALSynEdit {
  KX_PUBLISHED(TKxCustomSynEdit)
 public:
  explicit TKxCustomSynEdit(TComponent* AOwner);
  ~TKxCustomSynEdit() override;

  void ShowCompletion();
  void HideCompletion();
  void StartInsightTimer();
  void StopInsightTimer();
  void InsertCompletion(TObject* ASender, TIxParEntity* AEntity, int AIndex);
  void ParamHint(TSynCompletionType AKind, TObject* ASender, String& ACurrentInput, int& X, int& Y,
                 bool& ACanExecute);
  // The identifier around the caret when the character before the caret belongs to one; its start
  // (1-based) in AStart.
  String IdentAtCaret(int& AStart) const;
  // The dotted names before the word starting at AWordStart on the caret line.
  String QualifierAt(int AWordStart) const;

  bool CompletionEnabled() const { return fCompletionEnabled; }
  void SetCompletionEnabled(bool AValue) { fCompletionEnabled = AValue; }
  bool FastSearch() const { return fFastSearch; }
  void SetFastSearch(bool AValue) { fFastSearch = AValue; }
  bool CodeCompletion() const { return fCodeCompletion; }
  void SetCodeCompletion(bool AValue);
  bool ParamCompletion() const { return fParamCompletion; }
  void SetParamCompletion(bool AValue);
  std::int32_t ISenceDelay() const { return fISenceDelay; }
  void SetISenceDelay(std::int32_t AValue);
  const String& ModuleName() const { return fModuleName; }
  void SetModuleName(const String& AValue) { fModuleName = AValue; }
  bool BracketHighlight() const { return fBracketHighlight; }
  void SetBracketHighlight(bool AValue) { fBracketHighlight = AValue; }
  TKxCodeComplForm* CodeCompletionForm() const { return fCodeCompletionForm; }
  TKxSynCompletionProposal* ParamProposal() const { return fISComplProp.get(); }
  TKxSynEditSearchPanel* SearchPanel() const { return fSearchPanel; }
  TTimer* InsightTimer() const { return fISenceTimer.get(); }
  const String& Qualifier() const { return fParent; }
  const String& SearchText() const { return fSearchText; }
  bool IncrementalSearching() const { return fIncrementalSearching; }

  TOnFilliSense OnFilliSense;
  TOnFilliSense OnFilliSenseCreate;
  TOnGetUsesStreamEvent OnGetUsesStreamEvent;

 protected:
  void KeyDown(std::uint16_t& AKey, TShiftState AShift) override;
  void KeyPress(char16_t& AKey) override;
  void KeyUp(std::uint16_t& AKey, TShiftState AShift) override;
  void MouseDown(TMouseButton AButton, TShiftState AShift, int X, int Y) override;
  void VisibleChanging() override;
  void DoOnPaintTransient(TTransientType AType) override;

 private:
  bool Designing() const { return ComponentState().Contains(csDesigning); }
  bool FormShowing() const { return fCodeCompletionForm != nullptr && fCodeCompletionForm->Visible(); }
  void InsightTick(void*);
  void StartSearch(bool AClearText);
  void EndSearch();
  void SearchFor(bool AFindNext);
  void PaintBracket(TCanvas& ACanvas, TBufferCoord APos, char16_t AChar, TSynHighlighterAttributes* AAttri,
                    TTransientType AType);

  std::unique_ptr<TKxSynCompletionProposal> fISComplProp;
  std::unique_ptr<TTimer> fISenceTimer;
  TKxCodeComplForm* fCodeCompletionForm = nullptr;
  String fParent;
  String fModuleName;
  bool fClearKey = false;
  String fSearchText;
  bool fIncrementalSearching = false;
  bool fCompletionEnabled = false;
  bool fFastSearch = true;
  bool fCodeCompletion = false;
  bool fParamCompletion = false;
  std::int32_t fISenceDelay = 500;
  TKxSynEditSearchPanel* fSearchPanel = nullptr;
  bool fBracketHighlight = true;
  TColor fBracketFG = clCaptionText;
  TColor fBracketBG = clActiveCaption;
  std::array<char16_t, 3> fOpenChars{u'(', u'{', u'['};
  std::array<char16_t, 3> fCloseChars{u')', u'}', u']'};
};

class TKxSynEdit : public TKxCustomSynEdit {
  KX_PUBLISHED(TKxSynEdit)
 public:
  explicit TKxSynEdit(TComponent* AOwner) : TKxCustomSynEdit(AOwner) {}
};

}  // namespace kx
