// The code editor the framework's script editing builds on: a plain-text model (lines, caret,
// selection, undo), the editing commands, a highlighter that classifies tokens, the matching-bracket
// search and the painting of a gutter and the text, with a transient paint before and after every
// paint so that a descendant can draw over the text. Also the completion proposal, a small list
// attached to an editor that a shortcut or a trigger character opens.
//
// Choices of this build: the editor scrolls by whole lines and characters in a fixed-pitch font
// and does not wrap (WordWrap is stored only); the undo list keeps whole-text snapshots. The
// proposal keeps its items and its current parameter but paints no window of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/gfx/Canvas.h"
#include "platform/rtl/Sets.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/ShortCuts.h"

namespace kx {

// A position in the text: 1-based character and line.
struct TBufferCoord {
  int Char = 0;
  int Line = 0;
  friend bool operator==(const TBufferCoord&, const TBufferCoord&) = default;
};
inline TBufferCoord BufferCoord(int AChar, int ALine) { return TBufferCoord{AChar, ALine}; }
bool operator<(const TBufferCoord& A, const TBufferCoord& B);

// The editor's commands. Numbers above ecEditCommandFirst up to ecEditCommandLast change the text.
enum : int {
  ecNone = 0,
  ecLeft = 1,
  ecRight = 2,
  ecUp = 3,
  ecDown = 4,
  ecLineStart = 5,
  ecLineEnd = 6,
  ecPageUp = 9,
  ecPageDown = 10,
  ecEditorTop = 15,
  ecEditorBottom = 16,
  ecGotoXY = 17,
  ecSelectAll = 199,
  ecEditCommandFirst = 501,
  ecDeleteLastChar = 501,
  ecDeleteChar = 502,
  ecDeleteWord = 503,
  ecLineBreak = 509,
  ecChar = 511,
  ecUndo = 601,
  ecString = 550,
  ecEditCommandLast = 1000,
  ecUserFirst = 1001
};

class TSynHighlighterAttributes {
 public:
  explicit TSynHighlighterAttributes(StringView AName) : fName(AName) {}
  const String& Name() const { return fName; }
  TColor Foreground = clNone;
  TColor Background = clNone;
  TFontStyles Style;

 private:
  String fName;
};

// Splits a line into tokens and names each token's attribute. The stand-in knows the script
// language's lexical shape: identifiers (reserved words apart), numbers, quoted strings, "//" and
// "{ }" comments, blanks and single-character symbols.
class TSynCustomHighlighter : public TComponent {
  KX_PUBLISHED(TSynCustomHighlighter)
 public:
  explicit TSynCustomHighlighter(TComponent* AOwner);
  ~TSynCustomHighlighter() override;

  struct TToken {
    int Start = 0;  // 1-based
    String Text;
    TSynHighlighterAttributes* Attri = nullptr;
  };
  // The tokens of ALine, given whether a brace comment is open at its start; AInComment comes back
  // as it stands at the line's end.
  std::vector<TToken> Tokens(StringView ALine, bool& AInComment) const;

  TSynHighlighterAttributes* CommentAttri() const { return fComment.get(); }
  TSynHighlighterAttributes* IdentifierAttri() const { return fIdentifier.get(); }
  TSynHighlighterAttributes* KeyAttri() const { return fKey.get(); }
  TSynHighlighterAttributes* NumberAttri() const { return fNumber.get(); }
  TSynHighlighterAttributes* SpaceAttri() const { return fSpace.get(); }
  TSynHighlighterAttributes* StringAttri() const { return fString.get(); }
  TSynHighlighterAttributes* SymbolAttri() const { return fSymbol.get(); }
  // Reserved words, compared without case.
  TStringList& KeyWords() { return fKeyWords; }

 private:
  std::unique_ptr<TSynHighlighterAttributes> fComment, fIdentifier, fKey, fNumber, fSpace, fString, fSymbol;
  TStringList fKeyWords;
};

class TSynGutter {
 public:
  bool Visible = true;
  bool ShowLineNumbers = true;
  int Width = 30;
  TColor Color = clBtnFace;
  TColor BorderColor = clWindow;
};

enum TTransientType : std::uint8_t { ttBefore, ttAfter };
using TPaintTransient = std::function<void(TObject* Sender, TCanvas& Canvas, TTransientType TransientType)>;

class TSynCompletionProposal;

// Scoped: the shift state has an ssHorizontal of its own.
enum class TSynScrollStyle : std::uint8_t { ssNone, ssHorizontal, ssVertical, ssBoth };

class TSynEditUndoList {
 public:
  struct TItem {
    String Text;
    TBufferCoord Caret;
  };
  void Clear() { fItems.clear(); }
  bool CanUndo() const { return !fItems.empty(); }
  int ItemCount() const { return static_cast<int>(fItems.size()); }
  void Push(TItem AItem) { fItems.push_back(std::move(AItem)); }
  TItem Pop();

 private:
  std::vector<TItem> fItems;
};

class TCustomSynEdit : public TCustomControl {
  KX_PUBLISHED(TCustomSynEdit)
 public:
  explicit TCustomSynEdit(TComponent* AOwner);
  ~TCustomSynEdit() override;

  TStrings& Lines() { return *fLines; }
  const TStrings& Lines() const { return *fLines; }
  void SetLines(const TStrings& AValue) { fLines->Assign(AValue); }
  // The whole text (Text), lines joined by the lines' break.
  String GetText() const override;
  void SetText(const String& AValue) override;
  String LineText() const;
  // The text of a 1-based line; empty outside the text.
  String LineTextAt(int ALine) const;

  TBufferCoord CaretXY() const { return fCaret; }
  void SetCaretXY(TBufferCoord AValue);
  int CaretX() const { return fCaret.Char; }
  int CaretY() const { return fCaret.Line; }
  void SetCaretX(int AValue) { SetCaretXY(BufferCoord(AValue, fCaret.Line)); }
  void SetCaretY(int AValue) { SetCaretXY(BufferCoord(fCaret.Char, AValue)); }

  // The selection runs from BlockBegin to BlockEnd (in either order); none when they are equal.
  TBufferCoord BlockBegin() const;
  TBufferCoord BlockEnd() const;
  void SetBlockBegin(TBufferCoord AValue);
  void SetBlockEnd(TBufferCoord AValue);
  bool SelAvail() const { return !(fBlockBegin == fBlockEnd); }
  String SelText() const;
  // The selection as offsets into Text(); the caret goes to its end.
  int SelStart() const;
  int SelLength() const;
  void SetSelStart(int AValue);
  void SetSelLength(int AValue);
  void SelectAll();
  TBufferCoord CharIndexToRowCol(int AIndex) const;
  int RowColToCharIndex(TBufferCoord AValue) const;

  virtual void ExecuteCommand(int ACommand, char16_t AChar, void* AData);
  // Inserts AText at the caret in place of the selection, as one step of the undo list.
  void InsertText(const String& AText) { ExecuteCommand(ecString, 0, const_cast<String*>(&AText)); }

  bool Modified() const { return fModified; }
  void SetModified(bool AValue) { fModified = AValue; }
  TSynEditUndoList& UndoList() { return fUndoList; }
  void ClearUndo() { fUndoList.Clear(); }
  bool CanUndo() const { return fUndoList.CanUndo(); }
  void Undo() { ExecuteCommand(ecUndo, 0, nullptr); }

  bool ReadOnly() const { return GetReadOnly(); }
  void SetReadOnly(bool AValue) { SetReadOnlyValue(AValue); }
  // The published form of the tab stop.
  bool GetTabStop() const { return TabStop(); }
  void SetTabStopValue(bool AValue) { SetTabStop(AValue); }

  TSynCustomHighlighter* Highlighter() const { return fHighlighter; }
  void SetHighlighter(TSynCustomHighlighter* AValue);
  // The token at APos and its attribute; false outside the text or without a highlighter.
  bool GetHighlighterAttriAtRowCol(TBufferCoord APos, String& AToken, TSynHighlighterAttributes*& AAttri) const;
  // The partner of the bracket at APos ("()", "[]", "{}", "<>"), counting only brackets the
  // highlighter puts in the same class; (0, 0) when there is none.
  TBufferCoord GetMatchingBracketEx(TBufferCoord APos) const;
  TBufferCoord GetMatchingBracket() const { return GetMatchingBracketEx(fCaret); }

  TSynGutter& Gutter() { return fGutter; }
  int GutterWidth() const { return fGutter.Visible ? fGutter.Width : 0; }
  bool WordWrap() const { return fWordWrap; }
  void SetWordWrap(bool AValue) { fWordWrap = AValue; }
  // Which scroll bars the editor offers (stored; the editor draws none of its own).
  TSynScrollStyle ScrollBars() const { return fScrollBars; }
  void SetScrollBars(TSynScrollStyle AValue) { fScrollBars = AValue; }
  int TabWidth() const { return fTabWidth; }
  void SetTabWidth(int AValue) { fTabWidth = AValue < 1 ? 1 : AValue; }
  int TopLine() const { return fTopLine; }
  void SetTopLine(int AValue);
  int LeftChar() const { return fLeftChar; }
  void SetLeftChar(int AValue);
  int CharWidth() const;
  int LineHeight() const;
  int LinesInWindow() const;
  // The client pixel of a text position's top-left corner.
  TPoint RowColumnToPixels(TBufferCoord APos) const;
  TBufferCoord PixelsToRowColumn(int X, int Y) const;
  int CaretXPix() const { return RowColumnToPixels(fCaret).X; }
  int CaretYPix() const { return RowColumnToPixels(fCaret).Y; }
  // Where the text starts right of the gutter.
  int TextOffset() const { return GutterWidth() + 2; }

  TNotifyEvent OnChange;
  TPaintTransient OnPaintTransient;

  // The proposals attached to this editor see its keys first.
  void AddProposal(TSynCompletionProposal* AProposal);
  void RemoveProposal(TSynCompletionProposal* AProposal);

 protected:
  void Paint() override;
  void KeyDown(std::uint16_t& AKey, TShiftState AShift) override;
  void KeyPress(char16_t& AKey) override;
  void MouseDown(TMouseButton AButton, TShiftState AShift, int X, int Y) override;
  // The editor keeps the arrows, the characters, Enter (a line break) and Esc (its proposals').
  void Dispatch(TMessage& AMessage) override;
  void Notification(TComponent* AComponent, TOperation AOperation) override;
  // Every change of the text by the editor, and of its lines from outside.
  virtual void DoChange();
  // The lines were changed from outside the editor (assigned, loaded, cleared).
  virtual void LinesChanged();
  virtual bool GetReadOnly() const { return fReadOnly; }
  virtual void SetReadOnlyValue(bool AValue) { fReadOnly = AValue; }
  virtual void DoOnPaintTransient(TTransientType AType);
  virtual void DragDrop(TObject* ASource, int X, int Y);

 private:
  void LinesOnChange(void*);
  void BeginInternalEdit();
  void EndInternalEdit();
  void DeleteSelection();
  void InsertAt(const String& AText);
  void EnsureCaretVisible();
  void PaintLine(TCanvas& ACanvas, int ALine, int Y, bool& AInComment);

  std::unique_ptr<TStringList> fLines;
  TBufferCoord fCaret{1, 1};
  TBufferCoord fBlockBegin{1, 1};
  TBufferCoord fBlockEnd{1, 1};
  bool fModified = false;
  bool fReadOnly = false;
  bool fWordWrap = false;
  TSynScrollStyle fScrollBars = TSynScrollStyle::ssBoth;
  int fTabWidth = 8;
  int fInternalEdit = 0;
  int fTopLine = 1;
  int fLeftChar = 1;
  TSynEditUndoList fUndoList;
  TSynGutter fGutter;
  TSynCustomHighlighter* fHighlighter = nullptr;
  std::vector<TSynCompletionProposal*> fProposals;
};

// ---- The completion proposal ----

enum TSynCompletionType : std::uint8_t { ctCode, ctHint, ctParams };
enum TSynCompletionOption : std::uint8_t {
  scoCaseSensitive,
  scoLimitToMatchedText,
  scoTitleIsCentered,
  scoUseInsertList,
  scoUsePrettyText,
  scoUseBuiltInTimer,
  scoEndCharCompletion,
  scoConsiderWordBreakChars
};
using TSynCompletionOptions = TSet<TSynCompletionOption, std::uint8_t>;
// Raised before the proposal opens; the handler fills the items and may refuse.
using TCompletionExecute = std::function<void(TSynCompletionType Kind, TObject* Sender, String& CurrentInput,
                                              int& X, int& Y, bool& CanExecute)>;

class TSynCompletionProposal : public TComponent {
  KX_PUBLISHED(TSynCompletionProposal)
 public:
  explicit TSynCompletionProposal(TComponent* AOwner);
  ~TSynCompletionProposal() override;

  TSynCompletionType Kind() const { return fKind; }
  void SetKind(TSynCompletionType AValue) { fKind = AValue; }
  TSynCompletionOptions& Options() { return fOptions; }
  void SetOptions(TSynCompletionOptions AValue) { fOptions = AValue; }
  const String& EndOfTokenChr() const { return fEndOfTokenChr; }
  void SetEndOfTokenChr(StringView AValue) { fEndOfTokenChr = String(AValue); }
  const String& TriggerChars() const { return fTriggerChars; }
  void SetTriggerChars(StringView AValue) { fTriggerChars = String(AValue); }
  TShortCut ShortCut() const { return fShortCut; }
  void SetShortCut(TShortCut AValue) { fShortCut = AValue; }
  std::uint32_t TimerInterval() const { return fTimerInterval; }
  void SetTimerInterval(std::uint32_t AValue) { fTimerInterval = AValue; }
  TStringList& ItemList() { return fItemList; }
  void ClearList() { fItemList.Clear(); }
  // The parameter shown as current in a parameter hint.
  int CurrentIndex() const { return fCurrentIndex; }
  void SetCurrentIndex(int AValue) { fCurrentIndex = AValue; }

  // The editor the proposal serves (the last one added).
  TCustomSynEdit* Editor() const { return fEditor; }
  void SetEditor(TCustomSynEdit* AValue);
  void AddEditor(TCustomSynEdit* AValue) { SetEditor(AValue); }

  // Asks the handler, then opens when there are items (and the handler agreed).
  void ActivateCompletion();
  void CancelCompletion() { fActive = false; }
  bool Active() const { return fActive; }
  // The input the proposal was opened for: the token before the caret up to an end-of-token character.
  String GetCurrentInput() const;

  TCompletionExecute OnExecute;

  // The editor's keys, before the editor handles them; true when the proposal took the key.
  bool EditorKeyDown(std::uint16_t AKey, TShiftState AShift);
  void EditorKeyPress(char16_t AKey);

 protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;

 private:
  void TimerTick(void*);

  TSynCompletionType fKind = ctCode;
  TSynCompletionOptions fOptions;
  String fEndOfTokenChr{u"()[]. "};
  String fTriggerChars{u"."};
  TShortCut fShortCut = 0;
  std::uint32_t fTimerInterval = 1000;
  TStringList fItemList;
  int fCurrentIndex = 0;
  bool fActive = false;
  TCustomSynEdit* fEditor = nullptr;
  std::unique_ptr<TTimer> fTimer;
};

}  // namespace kx
