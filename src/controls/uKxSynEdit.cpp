/*
 * Adds code completion, parameter hints, incremental search and bracket highlighting to the
 * editor. The keys pass through three stages: KeyDown serves the search and the open list,
 * KeyPress gathers the search text, and KeyUp starts the insight timer or filters the list anew. A
 * key that is used up is set to 0 and not passed to the base. The list and the hint work on data
 * that the owner supplies through OnFilliSense. In the designer the helper objects are not
 * created, so the methods that need them test for it first.
 */
#include "controls/uKxSynEdit.h"

#include <algorithm>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Locale.h"
#include "platform/ui/Filer.h"
#include "platform/ui/Messages.h"
#include "platform/ui/ShortCuts.h"

namespace kx {

namespace {

// The last routine a parameter hint was filled for, and its line: a new routine or line asks the
// owner to fill the parser again.
String& LastHintName() {
  static String name;
  return name;
}
// No caret stands on line -1, so the first hint always counts as new and asks the owner to fill
// the parser.
int gLastHintLine = -1;

constexpr int kSearchPanelHeight = 27;
constexpr std::uint16_t kVkPeriod = 190;
constexpr std::uint16_t kVkCancel = 3;

// Every character above 127 counts as part of a word, so accented letters do not split an
// identifier.
bool IsSynIdentChar(char16_t C) {
  return (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z') || (C >= u'0' && C <= u'9') || C == u'_' || C > 127;
}

// Wider than an identifier, so that a qualified or generic name is read whole: before the
// parenthesis in List<T>.Add( the name is List<T>.Add.
bool IsHintNameChar(char16_t C) {
  return (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z') || (C >= u'0' && C <= u'9') || C == u'.' ||
         C == u'_' || C == u'<' || C == u'>' || C == u'[' || C == u']';
}

bool IsSynBracket(char16_t C) { return StringView(u"()[]{}<>").find(C) != StringView::npos; }

bool OnlyCtrl(TShiftState AShift) {
  return AShift.Contains(ssCtrl) && !AShift.Contains(ssShift) && !AShift.Contains(ssAlt);
}

// Creates the control by its registered name, so this unit needs no header of that class. The
// result is nil if what was created is not a control; the search panel then falls back on a plain
// label or edit.
TControl* MakeByName(StringView AClassName, TComponent* AOwner) {
  return dynamic_cast<TControl*>(CreateRegisteredComponent(AClassName, AOwner));
}

}  // namespace

// ---- The search panel ----

const TClassInfo& TKxSynCompletionProposal::StaticClassInfo() {
  static const TClassInfo info(u"TKxSynCompletionProposal", &TSynCompletionProposal::StaticClassInfo());
  return info;
}

const TClassInfo& TKxSynEditSearchPanel::StaticClassInfo() {
  static const TClassInfo info(u"TKxSynEditSearchPanel", &TKxPanel::StaticClassInfo());
  return info;
}

TKxSynEditSearchPanel::TKxSynEditSearchPanel(TComponent* AOwner) : TKxPanel(AOwner) {
  SetAlign(alBottom);
  // The panel starts folded. StartSearch gives it its height and EndSearch takes it away again.
  SetHeight(0);
  ShowCaption = false;
  auto label = [this](StringView ACaption, int X, int Y, int W, int H) {
    TControl* control = MakeByName(u"TKxLabel", this);
    if (control == nullptr) control = new TLabel(this);
    control->SetParent(this);
    control->SetBounds(X, Y, W, H);
    control->SetCaption(String(ACaption));
    return control;
  };
  lblFind = label(u"Vyhľadať:", 16, 8, 50, 13);
  lblDescription = label(u"(Esc - ukončiť hľadanie, Ctrl+F3 - prejsť na ďalší výskyt)", 180, 8, 258, 13);
  edSearchEdit = dynamic_cast<TWinControl*>(MakeByName(u"TKxEdit", this));
  if (edSearchEdit == nullptr) edSearchEdit = new TEdit(this);
  edSearchEdit->SetParent(this);
  edSearchEdit->SetBounds(70, 4, 100, 21);
  // The edit only displays the search text. The focus stays in the editor, whose KeyPress collects
  // the characters, so the edit must not be able to take it.
  edSearchEdit->SetEnabled(false);
  edSearchEdit->SetTabStop(false);
  edSearchEdit->SetTabOrder(0);
}

void TKxSynEditSearchPanel::SetSearchText(const String& AValue) { edSearchEdit->SetCaption(AValue); }

// ---- The editor ----

const TClassInfo& TKxCustomSynEdit::StaticClassInfo() {
  static const TClassInfo info(u"TKxCustomSynEdit", &TKALSynEdit::StaticClassInfo());
  return info;
}

const TClassInfo& TKxSynEdit::StaticClassInfo() {
  static const TClassInfo info(
      u"TKxSynEdit", &TKxCustomSynEdit::StaticClassInfo(),
      {Published(u"CompletionEnabled", &TKxCustomSynEdit::CompletionEnabled, &TKxCustomSynEdit::SetCompletionEnabled),
       Published(u"FastSearch", &TKxCustomSynEdit::FastSearch, &TKxCustomSynEdit::SetFastSearch),
       Published(u"CodeCompletion", &TKxCustomSynEdit::CodeCompletion, &TKxCustomSynEdit::SetCodeCompletion),
       Published(u"ParamCompletion", &TKxCustomSynEdit::ParamCompletion, &TKxCustomSynEdit::SetParamCompletion),
       Published(u"ISenceDelay", &TKxCustomSynEdit::ISenceDelay, &TKxCustomSynEdit::SetISenceDelay),
       Published(u"ModuleName", &TKxCustomSynEdit::ModuleName, &TKxCustomSynEdit::SetModuleName),
       Published(u"BracketHighlight", &TKxCustomSynEdit::BracketHighlight, &TKxCustomSynEdit::SetBracketHighlight)});
  return info;
}

TKxCustomSynEdit::TKxCustomSynEdit(TComponent* AOwner) : TKALSynEdit(AOwner) {
  // In the designer the proposal, the completion form and the search panel stay unset; code that
  // uses them has to be kept from running there.
  if (Designing()) return;
  // Created without an owner because the unique_ptr frees it. The form and the search panel below
  // have the editor as their owner instead and are not freed in the destructor.
  fISComplProp = std::make_unique<TKxSynCompletionProposal>(nullptr);
  fISComplProp->SetKind(ctParams);
  fISComplProp->SetOptions({scoLimitToMatchedText, scoUseBuiltInTimer});
  fISComplProp->SetEndOfTokenChr(u"()[]. ");
  fISComplProp->SetTriggerChars(u"(");
  fISComplProp->SetShortCut(ShortCut(VK_SPACE, TShiftState{ssCtrl, ssShift}));
  fISComplProp->OnExecute = [this](TSynCompletionType AKind, TObject* ASender, String& AInput, int& X, int& Y,
                                   bool& ACanExecute) { ParamHint(AKind, ASender, AInput, X, Y, ACanExecute); };
  fISComplProp->SetEditor(this);
  fCodeCompletionForm = new TKxCodeComplForm(this);
  fCodeCompletionForm->OnCompletion = [this](TObject* ASender, TIxParEntity* AEntity, int AIndex) {
    InsertCompletion(ASender, AEntity, AIndex);
  };
  // The event is looked up when the form asks, not now, so the owner may assign or change it after
  // construction.
  fCodeCompletionForm->SetOnGetUsesStreamEvent([this](StringView AModuleName, TStrings& ALines) {
    if (OnGetUsesStreamEvent) OnGetUsesStreamEvent(AModuleName, ALines);
  });
  fSearchPanel = new TKxSynEditSearchPanel(this);
}

TKxCustomSynEdit::~TKxCustomSynEdit() {
  // The form belongs to the editor as a component and is still alive here. The timer is stopped
  // before anything is released, so no tick can reach an editor that is half gone.
  HideCompletion();
  StopInsightTimer();
  fISenceTimer.reset();
  fISComplProp.reset();
}

void TKxCustomSynEdit::SetCodeCompletion(bool AValue) {
  fCodeCompletion = AValue;
  StopInsightTimer();
}

void TKxCustomSynEdit::SetParamCompletion(bool AValue) {
  fParamCompletion = AValue;
  StopInsightTimer();
}

void TKxCustomSynEdit::SetISenceDelay(std::int32_t AValue) {
  fISenceDelay = AValue;
  // The new delay applies from the next key on, as StartInsightTimer sets the interval at each
  // start. The other two setters stop the timer too, so a pending tick does not act on old
  // settings.
  StopInsightTimer();
}

// ---- The insight timer ----

void TKxCustomSynEdit::StartInsightTimer() {
  // The timer exists only while completion is enabled and at least one of its two kinds is on;
  // StopInsightTimer frees it under the opposite condition.
  if (!fCompletionEnabled || !(fCodeCompletion || fParamCompletion) || Designing()) return;
  if (fISenceTimer == nullptr) {
    fISenceTimer = std::make_unique<TTimer>(nullptr);
    fISenceTimer->SetEnabled(false);
    fISenceTimer->SetOnTimer(TNotifyEvent::Of<&TKxCustomSynEdit::InsightTick>(this));
  }
  // A negative delay is raised to 0, since converted to unsigned it would become an enormous one:
  // -1 would turn into 4294967295.
  fISenceTimer->SetInterval(static_cast<std::uint32_t>(std::max(0, fISenceDelay)));
  fISenceTimer->SetEnabled(true);
}

void TKxCustomSynEdit::StopInsightTimer() {
  if (fISenceTimer == nullptr) return;
  fISenceTimer->SetEnabled(false);
  if (!(fCompletionEnabled && (fCodeCompletion || fParamCompletion))) fISenceTimer.reset();
}

void TKxCustomSynEdit::InsightTick(void*) {
  if (Designing()) return;
  // Makes each start good for one tick. It comes first, so the timer does not fire again while the
  // list is being built.
  fISenceTimer->SetEnabled(false);
  if (fCodeCompletion) ShowCompletion();
}

// ---- Completion ----

String TKxCustomSynEdit::IdentAtCaret(int& AStart) const {
  const String line = LineText();
  // The caret may stand beyond the end of the line; the index is held to the text.
  const int caret = std::min(CaretX() - 1, static_cast<int>(line.size()));
  AStart = CaretX();
  if (caret <= 0 || !IsSynIdentChar(line[caret - 1])) return {};
  int start = caret;
  while (start > 0 && IsSynIdentChar(line[start - 1])) --start;
  int end = caret;
  while (end < static_cast<int>(line.size()) && IsSynIdentChar(line[end])) ++end;
  AStart = start + 1;
  return line.substr(start, end - start);
}

// Collects the names before the word, going left from dot to dot and leaving out a bracketed part.
// For C in "A.B(x).C" the walk meets the closing parenthesis, jumps to its opening one, reads B,
// then A, and returns "A.B". Without a dot directly before the word the result is empty.
String TKxCustomSynEdit::QualifierAt(int AWordStart) const {
  const String line = LineText();
  String qualifier;
  int pos = std::min(AWordStart - 1, static_cast<int>(line.size()));  // index of the word's first character
  while (pos > 0 && line[pos - 1] == u'.') {
    int p = pos - 2;
    if (p >= 0 && (line[p] == u')' || line[p] == u']')) {
      const char16_t close = line[p];
      const char16_t open = close == u')' ? u'(' : u'[';
      // Counts nested brackets of the same kind, so that in F(G(x)) the walk stops at the
      // parenthesis of F and not at the inner one.
      int depth = 0;
      for (; p >= 0; --p) {
        if (line[p] == close) ++depth;
        if (line[p] == open && --depth == 0) break;
      }
      --p;
    }
    const int end = p + 1;
    while (p >= 0 && IsSynIdentChar(line[p])) --p;
    const String name = line.substr(p + 1, std::max(0, end - (p + 1)));
    if (name.empty()) break;
    qualifier = qualifier.empty() ? name : name + u"." + qualifier;
    pos = p + 1;
  }
  return qualifier;
}

void TKxCustomSynEdit::ShowCompletion() {
  if (Designing() || fCodeCompletionForm == nullptr) return;
  // The owner is asked only when the list opens. While it is showing, further keys just filter
  // what is already there.
  if (!FormShowing() && OnFilliSense) OnFilliSense(this, fCodeCompletionForm);
  int start = 0;
  const String ident = IdentAtCaret(start);
  // Only the part left of the caret filters: with Foo starting at column 6 and the caret at 8 it
  // is "Fo". InsertCompletion still replaces the whole word.
  const String filter = ident.substr(0, std::max(0, CaretX() - start));
  fCodeCompletionForm->SetPosition(this, RowColumnToPixels(CaretXY()));
  fParent = QualifierAt(start);
  const String line = LineText();
  // At the start of a line and beyond its end a space is assumed, which allows the list.
  const char16_t before = CaretX() > 1 && CaretX() - 2 < static_cast<int>(line.size()) ? line[CaretX() - 2] : u' ';
  // The list may follow a letter, a dot, an underscore, an opening parenthesis or square bracket,
  // or a space. After another character, such as a digit or a comma, it is closed.
  const bool allowed = (before >= u'A' && before <= u'Z') || (before >= u'a' && before <= u'z') || before == u'.' ||
                       before == u'_' || before == u'(' || before == u'[' || before == u' ';
  if (!allowed) {
    HideCompletion();
    return;
  }
  fCodeCompletionForm->SetRequiredWidth(100);
  fCodeCompletionForm->CorrrectCompletion(filter, fParent, fModuleName, CaretY());
  if (FormShowing()) {
    // An open list without entries stays when there is a qualifier, and closes without one. A
    // closed list, in contrast, opens only if it has something to offer.
    if (fCodeCompletionForm->ListBox()->Count() == 0 && fParent.empty()) HideCompletion();
  } else if (fCodeCompletionForm->ListBox()->Count() > 0) {
    fCodeCompletionForm->SetFormStyle(fsStayOnTop);
    fCodeCompletionForm->Show();
    // Showing the form may move the focus; it is brought back so that typing goes on in the
    // editor.
    if (CanFocus() && !Focused()) SetFocus();
  }
}

void TKxCustomSynEdit::HideCompletion() {
  if (fCodeCompletionForm != nullptr && !Designing()) fCodeCompletionForm->Hide();
}

void TKxCustomSynEdit::InsertCompletion(TObject*, TIxParEntity* AEntity, int) {
  if (AEntity == nullptr) return;
  int start = 0;
  if (!IdentAtCaret(start).empty()) {
    // The caret goes to the start of the word because the delete command works from the caret
    // onward; otherwise the letters to its left would remain before the inserted text.
    SetCaretX(start);
    ExecuteCommand(ecDeleteWord, 0, nullptr);
    SetCaretX(start);
  }
  String text = AEntity->ResultText();
  ExecuteCommand(ecString, 0, &text);
}

// Finds the call around the caret by walking left on the caret's line. For "Foo(a, Bar(b, c), " it
// counts the last comma, skips Bar's parentheses with the comma in them, counts the comma after a
// and stops at Foo's parenthesis. The name is FOO and the count 2, which marks the third
// parameter.
void TKxCustomSynEdit::ParamHint(TSynCompletionType, TObject* ASender, String&, int&, int&, bool&) {
  if (!fCompletionEnabled) return;
  auto* proposal = dynamic_cast<TSynCompletionProposal*>(ASender);
  TCustomSynEdit* editor = proposal != nullptr && proposal->Editor() != nullptr ? proposal->Editor() : this;
  const String line = editor->LineText();
  int commas = 0;
  String name;
  for (int p = std::min(editor->CaretX() - 1, static_cast<int>(line.size())) - 1; p >= 0; --p) {
    const char16_t c = line[p];
    if (c == u',') {
      ++commas;
    } else if (c == u')') {
      // Runs to the opening parenthesis that belongs to this closing one; the commas in between
      // are those of an inner call and must not be counted. If it is not on this line, the search
      // ends without a name.
      int depth = 0;
      for (; p >= 0; --p) {
        if (line[p] == u')') ++depth;
        if (line[p] == u'(' && --depth == 0) break;
      }
      if (p < 0) break;
    } else if (c == u'(') {
      int q = p - 1;
      while (q >= 0 && !IsHintNameChar(line[q])) --q;
      const int end = q + 1;
      while (q >= 0 && IsHintNameChar(line[q])) --q;
      name = UpperCase(line.substr(q + 1, end - (q + 1)));
      break;
    }
  }
  const int caretLine = editor->CaretY();
  // Filling the parser is left to the owner, so it is repeated only for another name or line, and
  // not while the list is open with its own data.
  if (name != LastHintName() || caretLine != gLastHintLine) {
    if (!FormShowing() && OnFilliSense) OnFilliSense(this, fCodeCompletionForm);
    LastHintName() = name;
    gLastHintLine = caretLine;
  }
  String text = fCodeCompletionForm->Parser()->GetParameters(name, caretLine);
  TSynCompletionProposal* target = proposal != nullptr ? proposal : fISComplProp.get();
  // The old parameters are cleared before the test, so a routine without known parameters leaves
  // an empty list and not the hint of the previous one.
  target->ClearList();
  if (text.empty()) return;
  // Takes out the space after each colon, so "A: Integer" becomes "A:Integer".
  for (std::size_t at = text.find(u": "); at != String::npos; at = text.find(u": ", at + 1)) text.erase(at + 1, 1);
  target->ItemList().Add(text);
  target->SetCurrentIndex(commas);
}

// ---- Keys ----

void TKxCustomSynEdit::KeyDown(std::uint16_t& AKey, TShiftState AShift) {
  if (fFastSearch && !Designing()) {
    if (AKey == 'E' && OnlyCtrl(AShift)) {
      StartSearch(true);
      AKey = 0;
      return;
    }
    // Goes on with the text of the last search, which EndSearch leaves in place; without such a
    // text the key is handled as usual.
    if (AKey == VK_F3 && OnlyCtrl(AShift) && !fSearchText.empty()) {
      StartSearch(false);
      SearchFor(true);
      AKey = 0;
      return;
    }
    if (fIncrementalSearching) {
      // Keys that move the caret or break a line end the search and then do their normal work.
      // Escape only ends it.
      switch (AKey) {
        case VK_ESCAPE:
        case VK_RETURN:
        case VK_HOME:
        case VK_END:
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN:
        case kVkCancel:
          EndSearch();
          if (AKey == VK_ESCAPE) {
            AKey = 0;
            return;
          }
          break;
        // Used up here so that the editor deletes nothing; the search text is shortened when the
        // character arrives in KeyPress.
        case VK_BACK: StartSearch(false); AKey = 0; return;
        case VK_F3:
          StartSearch(false);
          SearchFor(true);
          AKey = 0;
          return;
        default: StartSearch(false); break;
      }
    }
  }
  if (fCompletionEnabled && !Designing()) {
    if (FormShowing()) {
      TKxListBox* list = fCodeCompletionForm->ListBox();
      // The number of rows in a page, rounded and never below 1: a height of 100 gives 6.25 and so
      // 6, a height of 120 gives 7.5 and so 8.
      const int page = std::max(1, static_cast<int>(list->ClientHeight() / 16.0 + 0.5));
      const int last = list->Count() - 1;
      bool consumed = true;
      switch (AKey) {
        // Stops at the last entry. With nothing selected the index is -1, so the first press
        // selects entry 0; in an empty list last is -1 and nothing is selected.
        case VK_DOWN: list->SetItemIndex(std::min(last, list->ItemIndex() + 1)); break;
        case VK_NEXT: list->SetItemIndex(std::min(last, list->ItemIndex() + page)); break;
        case VK_UP:
          // Going up from the first entry leaves the list, and the next press moves the caret
          // again.
          if (list->ItemIndex() <= 0)
            HideCompletion();
          else
            list->SetItemIndex(list->ItemIndex() - 1);
          break;
        case VK_PRIOR: list->SetItemIndex(std::max(0, list->ItemIndex() - page)); break;
        case VK_RETURN:
          fCodeCompletionForm->DoCompletion();
          HideCompletion();
          break;
        case VK_ESCAPE: HideCompletion(); break;
        // Other keys go on to the editor; KeyUp then filters the list by the changed text.
        default: consumed = false;
      }
      if (consumed) {
        AKey = 0;
        return;
      }
    }
    // Ctrl+Space takes three steps: it is noted here, its space is dropped in KeyPress, and the
    // list opens in KeyUp.
    if (AKey == VK_SPACE && OnlyCtrl(AShift)) fClearKey = true;
  }
  TKALSynEdit::KeyDown(AKey, AShift);
}

void TKxCustomSynEdit::KeyPress(char16_t& AKey) {
  if (fClearKey) {
    // The mark holds for the next character only, whatever it is, so a later space is typed
    // normally.
    fClearKey = false;
    if (AKey == u' ') {
      AKey = 0;
      return;
    }
  }
  if (fIncrementalSearching && !Designing()) {
    // The Escape character is swallowed, so it neither joins the search text nor reaches the
    // editor.
    if (AKey == 27) {
      AKey = 0;
      return;
    }
    if (AKey == u'\b') {
      fSearchText = fSearchText.size() <= 1 ? String() : fSearchText.substr(0, fSearchText.size() - 1);
      SearchFor(false);
    } else if (AKey >= 32) {
      // The character is added before the search; if the longer text is not found, SearchFor takes
      // it off again. The panel therefore gets its text only afterwards.
      fSearchText += AKey;
      SearchFor(false);
    }
    fSearchPanel->SetSearchText(fSearchText);
    AKey = 0;
    return;
  }
  TKALSynEdit::KeyPress(AKey);
}

void TKxCustomSynEdit::KeyUp(std::uint16_t& AKey, TShiftState AShift) {
  // The arrow and page keys are left out: KeyDown has already moved the selection with them, and
  // filtering again would disturb it.
  if (fCompletionEnabled && !Designing() && !fIncrementalSearching && AKey != VK_PRIOR && AKey != VK_NEXT &&
      AKey != VK_UP && AKey != VK_DOWN) {
    StopInsightTimer();
    const bool noModifiers = !AShift.Contains(ssCtrl) && !AShift.Contains(ssShift) && !AShift.Contains(ssAlt);
    // The period and Backspace start the timer with modifiers too; other keys need a code above 64
    // and none of Ctrl, Shift and Alt. As the timer was stopped just before, each such key begins
    // the delay anew, and the list appears only after a pause in typing.
    if (AKey == kVkPeriod || AKey == VK_BACK || (AKey > 64 && noModifiers)) StartInsightTimer();
    if ((AKey == VK_SPACE && OnlyCtrl(AShift)) || FormShowing()) {
      ShowCompletion();
      AKey = 0;
      return;
    }
  }
  TKALSynEdit::KeyUp(AKey, AShift);
}

void TKxCustomSynEdit::MouseDown(TMouseButton AButton, TShiftState AShift, int X, int Y) {
  TKALSynEdit::MouseDown(AButton, AShift, X, Y);
  // The click may have moved the caret, so the list no longer fits the word it was opened for.
  HideCompletion();
}

void TKxCustomSynEdit::VisibleChanging() {
  TKALSynEdit::VisibleChanging();
  HideCompletion();
}

// ---- Incremental search ----

void TKxCustomSynEdit::StartSearch(bool AClearText) {
  if (AClearText) fSearchText.clear();
  // The panel lies in the editor's parent, not in the editor, so it takes its strip at the bottom
  // beside it. The call is repeated for keys during a search, hence the test whether it is already
  // there.
  if (fSearchPanel->Parent() != Parent() && Parent() != nullptr) fSearchPanel->SetParent(Parent());
  fSearchPanel->SetHeight(kSearchPanelHeight);
  fSearchPanel->SetSearchText(fSearchText);
  fIncrementalSearching = true;
}

void TKxCustomSynEdit::EndSearch() {
  // The search text is kept for Ctrl+F3; Ctrl+E is what clears it.
  fIncrementalSearching = false;
  fSearchPanel->SetHeight(0);
  fSearchPanel->SetParent(nullptr);
}

void TKxCustomSynEdit::SearchFor(bool AFindNext) {
  bool found = false;
  if (!fSearchText.empty()) {
    try {
      // Both sides are put in upper case, so the search ignores case. The position found in the
      // copy is applied to the text itself, which holds as long as the conversion keeps the
      // length.
      const String needle = AnsiUpperCase(fSearchText);
      const String text = AnsiUpperCase(GetText());
      // With a match at 10, finding the next one starts at 11. While the text is being typed the
      // search starts at 10 again, so a longer text can match at the same place. It does not wrap
      // round at the end.
      const std::size_t from = static_cast<std::size_t>(SelStart() + (AFindNext ? 1 : 0));
      const std::size_t at = from <= text.size() ? text.find(needle, from) : String::npos;
      if (at != String::npos) {
        SetSelStart(static_cast<int>(at));
        SetSelLength(static_cast<int>(needle.size()));
        found = true;
      }
    } catch (const Exception&) {
    }
  }
  // A typed character that leads to no match is taken back, so the text shown is one that was
  // found. When looking for the next match the text stays, as it is merely the last occurrence.
  if (!found && !AFindNext && !fSearchText.empty()) fSearchText.pop_back();
  fSearchPanel->SetSearchText(fSearchText);
}

// ---- Matching brackets ----

void TKxCustomSynEdit::DoOnPaintTransient(TTransientType AType) {
  TKALSynEdit::DoOnPaintTransient(AType);
  if (!fBracketHighlight || SelAvail() || Highlighter() == nullptr) return;
  const String line = LineText();
  const int at = CaretX() - 1;
  const char16_t here = at >= 0 && at < static_cast<int>(line.size()) ? line[at] : 0;
  const char16_t before = at >= 1 && at - 1 < static_cast<int>(line.size()) ? line[at - 1] : 0;
  TBufferCoord pos;
  char16_t bracket = 0;
  // The bracket at the caret wins over the one before it: between the two in ")(" the opening one
  // is marked.
  if (IsSynBracket(here)) {
    pos = BufferCoord(CaretX(), CaretY());
    bracket = here;
  } else if (IsSynBracket(before)) {
    pos = BufferCoord(CaretX() - 1, CaretY());
    bracket = before;
  } else {
    return;
  }
  String token;
  TSynHighlighterAttributes* attri = nullptr;
  // Only a bracket that the highlighter treats as a symbol is marked, which leaves out those in
  // strings and comments where these have attributes of their own.
  if (!GetHighlighterAttriAtRowCol(pos, token, attri) || attri != Highlighter()->SymbolAttri()) return;
  for (std::size_t i = 0; i < fOpenChars.size(); ++i) {
    if (bracket != fOpenChars[i] && bracket != fCloseChars[i]) continue;
    // The opening and closing characters are paired by their index, so both lists must keep the
    // same order and length.
    const char16_t other = bracket == fOpenChars[i] ? fCloseChars[i] : fOpenChars[i];
    PaintBracket(Canvas(), pos, bracket, attri, AType);
    const TBufferCoord match = GetMatchingBracketEx(pos);
    // A bracket without a partner is marked alone. A partner scrolled off to the left would be
    // painted over the gutter, so it is left out.
    if (match.Char > 0 && RowColumnToPixels(match).X >= GutterWidth()) PaintBracket(Canvas(), match, other, attri, AType);
    break;
  }
}

void TKxCustomSynEdit::PaintBracket(TCanvas& ACanvas, TBufferCoord APos, char16_t AChar,
                                    TSynHighlighterAttributes* AAttri, TTransientType AType) {
  const TPoint pixel = RowColumnToPixels(APos);
  ACanvas.Font().Assign(&Font());
  ACanvas.Font().SetStyle(AAttri->Style);
  // After the text is painted the bracket gets the highlight colours. In the other phase it is
  // drawn in its normal ones, which wipes an earlier highlight; a colour of clNone falls back on
  // the editor's own.
  if (AType == ttAfter) {
    ACanvas.Font().SetColor(fBracketFG);
    ACanvas.Brush().SetColor(fBracketBG);
  } else {
    ACanvas.Font().SetColor(AAttri->Foreground != clNone ? AAttri->Foreground : Font().Color());
    ACanvas.Brush().SetColor(AAttri->Background != clNone ? AAttri->Background : Color());
  }
  ACanvas.Brush().SetStyle(bsSolid);
  const TRect cell = Rect(pixel.X, pixel.Y, pixel.X + CharWidth(), pixel.Y + LineHeight());
  ACanvas.TextRect(cell, pixel.X, pixel.Y, String(1, AChar));
}

}  // namespace kx
