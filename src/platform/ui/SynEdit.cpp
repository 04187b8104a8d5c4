/*
 * An editor keeps its text as a list of lines and works on it with coordinates that count lines
 * and characters from 1. Keys become commands, commands that change text run between
 * BeginInternalEdit and EndInternalEdit, and those two save the undo snapshot before the change
 * and report and repaint once after it. The caret and the two ends of the selection are shared by
 * nearly all methods, and an edit leaves them collapsed at one point. Colours come from a
 * highlighter that reads one line at a time and hands on only whether a brace comment is still
 * open, so lines must be read in order from the first. A completion helper attached to the editor
 * sees keys before it does and characters after they are inserted.
 */
#include "platform/ui/SynEdit.h"

#include <algorithm>

#include "platform/gfx/DeviceContext.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Messages.h"

namespace kx {

namespace {

// Every character above 127 counts as part of a word, so accented and non-Latin letters do not
// break an identifier apart.
bool IsIdentChar(char16_t C) {
  return (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z') || (C >= u'0' && C <= u'9') || C == u'_' || C > 127;
}

bool IsBlank(char16_t C) { return C == u' ' || C == u'\t'; }

// Partners share an index in the two strings, and GetMatchingBracketEx relies on that, so a new
// pair must go at the same place in both.
constexpr StringView kOpenBrackets = u"([{<";
constexpr StringView kCloseBrackets = u")]}>";

}  // namespace

// The line decides first and the character only within the same line. The order of the selection's
// ends and the test for selected characters both rest on this.
bool operator<(const TBufferCoord& A, const TBufferCoord& B) {
  return A.Line < B.Line || (A.Line == B.Line && A.Char < B.Char);
}

// The list must not be empty; callers ask CanUndo first.
TSynEditUndoList::TItem TSynEditUndoList::Pop() {
  TItem item = std::move(fItems.back());
  fItems.pop_back();
  return item;
}

// ---- The highlighter ----

const TClassInfo& TSynCustomHighlighter::StaticClassInfo() {
  static const TClassInfo info(u"TSynCustomHighlighter", &TComponent::StaticClassInfo());
  return info;
}

TSynCustomHighlighter::TSynCustomHighlighter(TComponent* AOwner)
    : TComponent(AOwner),
      fComment(std::make_unique<TSynHighlighterAttributes>(u"Comment")),
      fIdentifier(std::make_unique<TSynHighlighterAttributes>(u"Identifier")),
      fKey(std::make_unique<TSynHighlighterAttributes>(u"Reserved Word")),
      fNumber(std::make_unique<TSynHighlighterAttributes>(u"Number")),
      fSpace(std::make_unique<TSynHighlighterAttributes>(u"Space")),
      fString(std::make_unique<TSynHighlighterAttributes>(u"String")),
      fSymbol(std::make_unique<TSynHighlighterAttributes>(u"Symbol")) {
  // The attributes belong to the highlighter and tokens point at them directly, so a token must
  // not be used after its highlighter is gone.
  fComment->Foreground = clNavy;
  fComment->Style = {fsItalic};
  fKey->Style = {fsBold};
  fNumber->Foreground = clBlue;
  fString->Foreground = clBlue;
  // With this, reserved words are found in whatever case they are written.
  fKeyWords.SetCaseSensitive(false);
  for (StringView word : {u"and", u"array", u"begin", u"case", u"const", u"div", u"do", u"downto", u"else", u"end",
                          u"except", u"finally", u"for", u"function", u"if", u"in", u"is", u"mod", u"not", u"of",
                          u"or", u"procedure", u"repeat", u"shl", u"shr", u"then", u"to", u"try", u"until", u"uses",
                          u"var", u"while", u"with", u"xor"})
    fKeyWords.Add(word);
}

TSynCustomHighlighter::~TSynCustomHighlighter() = default;

// The tokens cover the line without gaps, and each branch consumes at least one character, so the
// loop ends. AInComment brings in the state left by the line above and takes out the state for the
// line below; an empty line leaves it as it was. The line "x := 1" gives six tokens, since ":" and
// "=" are separate symbols.
std::vector<TSynCustomHighlighter::TToken> TSynCustomHighlighter::Tokens(StringView ALine, bool& AInComment) const {
  std::vector<TToken> tokens;
  const int n = static_cast<int>(ALine.size());
  int i = 0;
  auto add = [&](int AStart, int AEnd, TSynHighlighterAttributes* AAttri) {
    // AStart and AEnd count from 0 with AEnd excluded, while the token's Start counts from 1 like
    // the editor's columns.
    tokens.push_back(TToken{AStart + 1, String(ALine.substr(AStart, AEnd - AStart)), AAttri});
  };
  while (i < n) {
    const int start = i;
    const char16_t c = ALine[i];
    if (AInComment) {
      while (i < n && ALine[i] != u'}') ++i;
      if (i < n) {
        ++i;
        AInComment = false;
      }
      add(start, i, fComment.get());
    } else if (c == u'{') {
      // The state stays set if the line ends before the closing brace, which carries the comment
      // to the next line.
      AInComment = true;
      ++i;
      while (i < n && ALine[i] != u'}') ++i;
      if (i < n) {
        ++i;
        AInComment = false;
      }
      add(start, i, fComment.get());
    } else if (c == u'/' && i + 1 < n && ALine[i + 1] == u'/') {
      // A line comment takes the rest of the line but leaves AInComment alone, so it ends with the
      // line.
      add(start, n, fComment.get());
      i = n;
    } else if (IsBlank(c)) {
      while (i < n && IsBlank(ALine[i])) ++i;
      add(start, i, fSpace.get());
    } else if (c == u'\'') {
      ++i;
      while (i < n && ALine[i] != u'\'') ++i;
      // An unclosed string ends at the end of the line and is not carried over. A doubled quote
      // closes one string and opens the next, so 'it''s' becomes two adjacent tokens with the same
      // attribute.
      if (i < n) ++i;
      add(start, i, fString.get());
    } else if (c >= u'0' && c <= u'9') {
      while (i < n && (IsIdentChar(ALine[i]) || ALine[i] == u'.')) ++i;
      // Letters, underscores and dots after the first digit stay in the token, so 0x1F and 1..5
      // are one number each.
      add(start, i, fNumber.get());
    } else if (IsIdentChar(c)) {
      while (i < n && IsIdentChar(ALine[i])) ++i;
      const bool reserved = fKeyWords.IndexOf(ALine.substr(start, i - start)) >= 0;
      add(start, i, reserved ? fKey.get() : fIdentifier.get());
    } else {
      ++i;
      add(start, i, fSymbol.get());
    }
  }
  return tokens;
}

// ---- The editor ----

const TClassInfo& TCustomSynEdit::StaticClassInfo() {
  static const TClassInfo info(
      u"TCustomSynEdit", &TCustomControl::StaticClassInfo(),
      {Published(u"ReadOnly", &TCustomSynEdit::ReadOnly, &TCustomSynEdit::SetReadOnly),
       Published(u"TabStop", &TCustomSynEdit::GetTabStop, &TCustomSynEdit::SetTabStopValue)});
  return info;
}

TCustomSynEdit::TCustomSynEdit(TComponent* AOwner) : TCustomControl(AOwner), fLines(std::make_unique<TStringList>()) {
  // Changes made to the list directly reach the editor through this event; the editor's own edits
  // raise it too and are filtered out by fInternalEdit.
  fLines->OnChange = TNotifyEvent::Of<&TCustomSynEdit::LinesOnChange>(this);
  SetTabStop(true);
  SetColor(clWindow);
  Font().SetName(u"Courier New");
  Font().SetSize(10);
  SetBounds(0, 0, 200, 150);
}

TCustomSynEdit::~TCustomSynEdit() {
  // The loop runs over a copy because SetEditor(nullptr) calls RemoveProposal, which erases from
  // fProposals.
  for (TSynCompletionProposal* proposal : std::vector<TSynCompletionProposal*>(fProposals))
    proposal->SetEditor(nullptr);
  // The event is taken off so that the list cannot call back into an editor that is being
  // destroyed.
  fLines->OnChange = {};
}

// This serves changes from outside. During the editor's own edits the lines pass through
// half-finished states, and moving the caret then would spoil the edit, so the event is ignored.
void TCustomSynEdit::LinesOnChange(void*) {
  if (fInternalEdit > 0) return;
  // The old caret may now lie beyond the text, and SetCaretXY brings it back inside.
  SetCaretXY(fCaret);
  fBlockBegin = fBlockEnd = fCaret;
  LinesChanged();
  DoChange();
  Invalidate();
}

// This must run before the first change, since the snapshot is the full text and caret as they
// stand. Only the outermost call takes one, so nested edits are undone in a single step. Each call
// needs its EndInternalEdit, or changes from outside would stay ignored.
void TCustomSynEdit::BeginInternalEdit() {
  if (fInternalEdit++ == 0) fUndoList.Push({Text(), fCaret});
}

void TCustomSynEdit::EndInternalEdit() {
  if (--fInternalEdit > 0) return;
  fModified = true;
  EnsureCaretVisible();
  DoChange();
  Invalidate();
}

void TCustomSynEdit::DoChange() { OnChange(this); }
void TCustomSynEdit::LinesChanged() {}

// Line breaks stand between lines and not after the last one; RowColToCharIndex and
// CharIndexToRowCol count in the same way, so their indexes fit this text.
String TCustomSynEdit::GetText() const {
  String text;
  for (int i = 0; i < fLines->Count(); ++i) {
    if (i > 0) text += fLines->LineBreak();
    text += fLines->Get(i);
  }
  return text;
}

void TCustomSynEdit::SetText(const String& AValue) { fLines->SetTextStr(AValue); }

String TCustomSynEdit::LineText() const {
  return fCaret.Line >= 1 && fCaret.Line <= fLines->Count() ? fLines->Get(fCaret.Line - 1) : String();
}

// Any position is accepted and moved to the nearest valid one. The line is settled first because
// it sets the limit for the character, which may stand one past the end: on "abc", character 10
// becomes 4. An empty list is treated as one empty line. The selection collapses to the caret.
void TCustomSynEdit::SetCaretXY(TBufferCoord AValue) {
  const int lines = std::max(1, fLines->Count());
  AValue.Line = std::clamp(AValue.Line, 1, lines);
  const int length = AValue.Line <= fLines->Count() ? static_cast<int>(fLines->Get(AValue.Line - 1).size()) : 0;
  AValue.Char = std::clamp(AValue.Char, 1, length + 1);
  fCaret = AValue;
  fBlockBegin = fBlockEnd = fCaret;
  EnsureCaretVisible();
  Invalidate();
}

// The stored ends may stand in either order, as fBlockEnd is free to lie before fBlockBegin. Code
// that cuts or compares text has to use these two ordered forms.
TBufferCoord TCustomSynEdit::BlockBegin() const { return fBlockEnd < fBlockBegin ? fBlockEnd : fBlockBegin; }
TBufferCoord TCustomSynEdit::BlockEnd() const { return fBlockEnd < fBlockBegin ? fBlockBegin : fBlockEnd; }

// Going to an index and back limits the position to the existing text. The other end moves along,
// so the beginning must be set before the end.
void TCustomSynEdit::SetBlockBegin(TBufferCoord AValue) {
  fBlockBegin = CharIndexToRowCol(RowColToCharIndex(AValue));
  fBlockEnd = fBlockBegin;
  Invalidate();
}

void TCustomSynEdit::SetBlockEnd(TBufferCoord AValue) {
  fBlockEnd = CharIndexToRowCol(RowColToCharIndex(AValue));
  fCaret = fBlockEnd;
  EnsureCaretVisible();
  Invalidate();
}

int TCustomSynEdit::RowColToCharIndex(TBufferCoord AValue) const {
  const int breakLength = static_cast<int>(fLines->LineBreak().size());
  int index = 0;
  const int line = std::clamp(AValue.Line, 1, std::max(1, fLines->Count()));
  for (int i = 0; i < line - 1; ++i) index += static_cast<int>(fLines->Get(i).size()) + breakLength;
  const int length = line <= fLines->Count() ? static_cast<int>(fLines->Get(line - 1).size()) : 0;
  return index + std::clamp(AValue.Char, 1, length + 1) - 1;
}

TBufferCoord TCustomSynEdit::CharIndexToRowCol(int AIndex) const {
  const int breakLength = static_cast<int>(fLines->LineBreak().size());
  int rest = std::max(0, AIndex);
  for (int i = 0; i < fLines->Count(); ++i) {
    const int length = static_cast<int>(fLines->Get(i).size());
    if (rest <= length || i == fLines->Count() - 1) return BufferCoord(std::min(rest, length) + 1, i + 1);
    rest -= length + breakLength;
    // The index fell inside the line break itself, as 3 does in the example, and is put at the end
    // of the line before it.
    if (rest < 0) return BufferCoord(length + 1, i + 1);
  }
  return BufferCoord(1, 1);
}

String TCustomSynEdit::SelText() const {
  const int from = RowColToCharIndex(BlockBegin());
  const int to = RowColToCharIndex(BlockEnd());
  return Text().substr(from, to - from);
}

int TCustomSynEdit::SelStart() const { return RowColToCharIndex(BlockBegin()); }
int TCustomSynEdit::SelLength() const { return RowColToCharIndex(BlockEnd()) - RowColToCharIndex(BlockBegin()); }

void TCustomSynEdit::SetSelStart(int AValue) {
  // The selection collapses here, so a start has to be set before SetSelLength, which measures
  // from the beginning of the block.
  fBlockBegin = fBlockEnd = fCaret = CharIndexToRowCol(AValue);
  EnsureCaretVisible();
  Invalidate();
}

void TCustomSynEdit::SetSelLength(int AValue) {
  SetBlockEnd(CharIndexToRowCol(RowColToCharIndex(BlockBegin()) + AValue));
}

void TCustomSynEdit::SelectAll() {
  fBlockBegin = BufferCoord(1, 1);
  const int last = std::max(1, fLines->Count());
  // SetBlockEnd also takes the caret to the end of the text.
  SetBlockEnd(BufferCoord(static_cast<int>(LineTextAt(last).size()) + 1, last));
}

String TCustomSynEdit::LineTextAt(int ALine) const {
  return ALine >= 1 && ALine <= fLines->Count() ? fLines->Get(ALine - 1) : String();
}

// What stands before the selection on its first line is joined to what stands after it on its
// last. The changes raise the list's event, so callers wrap this in BeginInternalEdit and
// EndInternalEdit.
void TCustomSynEdit::DeleteSelection() {
  if (!SelAvail()) return;
  const TBufferCoord from = BlockBegin();
  const TBufferCoord to = BlockEnd();
  const String head = LineTextAt(from.Line).substr(0, from.Char - 1);
  // The start is limited to the line's length because substr throws when it lies beyond the end.
  const String tail = LineTextAt(to.Line).substr(std::min<std::size_t>(to.Char - 1, LineTextAt(to.Line).size()));
  for (int line = to.Line; line > from.Line; --line) fLines->Delete(line - 1);
  if (fLines->Count() == 0)
    fLines->Add(head + tail);
  else
    fLines->Put(from.Line - 1, head + tail);
  fCaret = fBlockBegin = fBlockEnd = from;
}

// The text replaces the selection. With the caret at character 3 of "hello", inserting "X", a
// break and "Y" gives "heX" and "Yllo", with the caret before the first "l" of the second line.
// Like DeleteSelection, it has to run inside an internal edit.
void TCustomSynEdit::InsertAt(const String& AText) {
  DeleteSelection();
  if (fLines->Count() == 0) fLines->Add(u"");
  const String line = LineTextAt(fCaret.Line);
  const String head = line.substr(0, fCaret.Char - 1);
  const String tail = line.substr(std::min<std::size_t>(fCaret.Char - 1, line.size()));
  std::vector<String> parts;
  std::size_t start = 0;
  // The loop goes one past the end so that the last piece is stored as well, even when empty.
  // There is thus at least one piece, and a lone break gives two empty ones, which splits the
  // line.
  for (std::size_t i = 0; i <= AText.size(); ++i) {
    if (i == AText.size() || AText[i] == u'\n' || AText[i] == u'\r') {
      parts.push_back(AText.substr(start, i - start));
      // A carriage return followed by a line feed is one break, not two.
      if (i < AText.size() && AText[i] == u'\r' && i + 1 < AText.size() && AText[i + 1] == u'\n') ++i;
      start = i + 1;
    }
  }
  fLines->Put(fCaret.Line - 1, head + parts.front());
  for (std::size_t k = 1; k < parts.size(); ++k) fLines->Insert(fCaret.Line - 1 + static_cast<int>(k), parts[k]);
  const int lastLine = fCaret.Line + static_cast<int>(parts.size()) - 1;
  // The column is measured before the tail is joined on, so the caret ends up behind the inserted
  // text and not at the end of the line.
  const int lastChar = static_cast<int>(LineTextAt(lastLine).size()) + 1;
  fLines->Put(lastLine - 1, LineTextAt(lastLine) + tail);
  fCaret = fBlockBegin = fBlockEnd = BufferCoord(lastChar, lastLine);
}

void TCustomSynEdit::ExecuteCommand(int ACommand, char16_t AChar, void* AData) {
  // The read-only check goes by number alone, so a command that changes text must be numbered
  // within this span to be blocked.
  const bool editing = ACommand >= ecEditCommandFirst && ACommand <= ecEditCommandLast;
  if (editing && ReadOnly()) return;
  switch (ACommand) {
    case ecLeft:
      // At the first character the caret goes to the end of the line above, and at the very start
      // it stays.
      if (fCaret.Char > 1)
        SetCaretX(fCaret.Char - 1);
      else if (fCaret.Line > 1)
        SetCaretXY(BufferCoord(static_cast<int>(LineTextAt(fCaret.Line - 1).size()) + 1, fCaret.Line - 1));
      break;
    case ecRight:
      if (fCaret.Char <= static_cast<int>(LineText().size()))
        SetCaretX(fCaret.Char + 1);
      else if (fCaret.Line < fLines->Count())
        SetCaretXY(BufferCoord(1, fCaret.Line + 1));
      break;
    case ecUp: SetCaretY(fCaret.Line - 1); break;
    case ecDown: SetCaretY(fCaret.Line + 1); break;
    case ecLineStart: SetCaretX(1); break;
    case ecLineEnd: SetCaretX(static_cast<int>(LineText().size()) + 1); break;
    case ecPageUp: SetCaretY(fCaret.Line - LinesInWindow()); break;
    case ecPageDown: SetCaretY(fCaret.Line + LinesInWindow()); break;
    case ecEditorTop: SetCaretXY(BufferCoord(1, 1)); break;
    // The column is meant to be too large; SetCaretXY cuts it down to the end of the last line.
    case ecEditorBottom: SetCaretXY(BufferCoord(1 << 20, fLines->Count())); break;
    case ecGotoXY:
      // For this command AData must point to a TBufferCoord, and for ecString to a String.
      if (AData != nullptr) SetCaretXY(*static_cast<TBufferCoord*>(AData));
      break;
    case ecSelectAll: SelectAll(); break;
    case ecChar:
      // Control characters other than a tab are dropped before the edit begins, so they leave no
      // undo step. The character 26 that Ctrl+Z produces ends here.
      if (AChar < 32 && AChar != u'\t') break;
      BeginInternalEdit();
      InsertAt(String(1, AChar));
      EndInternalEdit();
      break;
    case ecString:
      if (AData == nullptr) break;
      BeginInternalEdit();
      InsertAt(*static_cast<const String*>(AData));
      EndInternalEdit();
      break;
    case ecLineBreak:
      BeginInternalEdit();
      InsertAt(u"\n");
      EndInternalEdit();
      break;
    case ecDeleteLastChar:
      BeginInternalEdit();
      if (!SelAvail()) {
        fBlockEnd = fCaret;
        if (fCaret.Char > 1)
          fBlockBegin = BufferCoord(fCaret.Char - 1, fCaret.Line);
        else if (fCaret.Line > 1)
          fBlockBegin = BufferCoord(static_cast<int>(LineTextAt(fCaret.Line - 1).size()) + 1, fCaret.Line - 1);
      }
      DeleteSelection();
      EndInternalEdit();
      break;
    case ecDeleteChar:
      BeginInternalEdit();
      // The same is done forwards: past the last character the selection reaches to the start of
      // the next line and joins it on.
      if (!SelAvail()) {
        fBlockBegin = fCaret;
        if (fCaret.Char <= static_cast<int>(LineText().size()))
          fBlockEnd = BufferCoord(fCaret.Char + 1, fCaret.Line);
        else if (fCaret.Line < fLines->Count())
          fBlockEnd = BufferCoord(1, fCaret.Line + 1);
      }
      DeleteSelection();
      EndInternalEdit();
      break;
    case ecDeleteWord: {
      // From the caret to the end of the word, and the blanks after it.
      BeginInternalEdit();
      const String line = LineText();
      // This index counts from 0. In "foo  bar" with the caret at 1 it runs to 3 past the word and
      // to 5 past the blanks, which leaves "bar". A symbol is removed singly, and at the end of
      // the line nothing is, so lines are never joined here.
      int end = fCaret.Char - 1;
      const int n = static_cast<int>(line.size());
      if (end < n && IsIdentChar(line[end]))
        while (end < n && IsIdentChar(line[end])) ++end;
      else if (end < n && !IsBlank(line[end]))
        ++end;
      while (end < n && IsBlank(line[end])) ++end;
      fBlockBegin = fCaret;
      fBlockEnd = BufferCoord(end + 1, fCaret.Line);
      DeleteSelection();
      EndInternalEdit();
      break;
    }
    case ecUndo:
      if (!fUndoList.CanUndo()) break;
      {
        const TSynEditUndoList::TItem item = fUndoList.Pop();
        // The counter is raised directly and not through BeginInternalEdit, which would push a new
        // snapshot for the undo itself.
        ++fInternalEdit;
        fLines->SetTextStr(item.Text);
        --fInternalEdit;
        fCaret = fBlockBegin = fBlockEnd = item.Caret;
        // The text counts as modified for as long as an older snapshot remains.
        fModified = fUndoList.CanUndo();
        DoChange();
        Invalidate();
      }
      break;
    default: break;
  }
}

void TCustomSynEdit::SetHighlighter(TSynCustomHighlighter* AValue) {
  if (fHighlighter == AValue) return;
  // The notification is what makes Notification clear the pointer when the highlighter is
  // destroyed, so it has to move along with the pointer.
  if (fHighlighter != nullptr) fHighlighter->RemoveFreeNotification(this);
  fHighlighter = AValue;
  if (fHighlighter != nullptr) fHighlighter->FreeNotification(this);
  Invalidate();
}

void TCustomSynEdit::Notification(TComponent* AComponent, TOperation AOperation) {
  TCustomControl::Notification(AComponent, AOperation);
  if (AOperation == opRemove && AComponent == fHighlighter) fHighlighter = nullptr;
}

bool TCustomSynEdit::GetHighlighterAttriAtRowCol(TBufferCoord APos, String& AToken,
                                                 TSynHighlighterAttributes*& AAttri) const {
  // Both outputs are cleared first, so a false result leaves no old token behind.
  AToken.clear();
  AAttri = nullptr;
  if (fHighlighter == nullptr || APos.Line < 1 || APos.Line > fLines->Count()) return false;
  bool inComment = false;
  // A comment may have been opened on any line above, so all of them are read just for their
  // closing state. The cost grows with the line number.
  for (int line = 1; line < APos.Line; ++line) (void)fHighlighter->Tokens(fLines->Get(line - 1), inComment);
  for (const auto& token : fHighlighter->Tokens(fLines->Get(APos.Line - 1), inComment)) {
    if (APos.Char >= token.Start && APos.Char < token.Start + static_cast<int>(token.Text.size())) {
      AToken = token.Text;
      AAttri = token.Attri;
      return true;
    }
  }
  return false;
}

TBufferCoord TCustomSynEdit::GetMatchingBracketEx(TBufferCoord APos) const {
  const String line = LineTextAt(APos.Line);
  if (APos.Char < 1 || APos.Char > static_cast<int>(line.size())) return {};
  const char16_t c = line[APos.Char - 1];
  std::size_t pair = kOpenBrackets.find(c);
  const bool forward = pair != StringView::npos;
  // An opening bracket is searched forwards for its partner, a closing one backwards; any other
  // character gives the default coordinate.
  if (!forward) pair = kCloseBrackets.find(c);
  if (pair == StringView::npos) return {};
  const char16_t self = c;
  const char16_t partner = forward ? kCloseBrackets[pair] : kOpenBrackets[pair];
  String token;
  TSynHighlighterAttributes* attri = nullptr;
  (void)GetHighlighterAttriAtRowCol(APos, token, attri);
  // A bracket counts only where it has the same attribute as the first one, so one inside a
  // comment or string does not pair with one in code. Without a highlighter every bracket counts.
  auto sameClass = [&](TBufferCoord AAt) {
    if (fHighlighter == nullptr) return true;
    String other;
    TSynHighlighterAttributes* otherAttri = nullptr;
    (void)GetHighlighterAttriAtRowCol(AAt, other, otherAttri);
    return otherAttri == attri;
  };
  // Depth is the number of brackets still open. From the first character of "(a(b))" it goes to 2
  // at character 3, back to 1 at 5 and to 0 at 6, which is the match.
  int depth = 1;
  TBufferCoord at = APos;
  while (true) {
    if (forward) {
      ++at.Char;
      // This is a loop and not a single step because empty lines have no character to stop at. The
      // backward search does the same, where an empty line gives column 0.
      while (at.Char > static_cast<int>(LineTextAt(at.Line).size())) {
        if (++at.Line > fLines->Count()) return {};
        at.Char = 1;
      }
    } else {
      --at.Char;
      while (at.Char < 1) {
        if (--at.Line < 1) return {};
        at.Char = static_cast<int>(LineTextAt(at.Line).size());
      }
    }
    const char16_t here = LineTextAt(at.Line)[at.Char - 1];
    // The character is compared first because sameClass reads every line from the top again.
    if ((here == self || here == partner) && sameClass(at)) {
      depth += here == self ? 1 : -1;
      if (depth == 0) return at;
    }
  }
}

// ---- Geometry ----

int TCustomSynEdit::CharWidth() const {
  TControlCanvas canvas;
  canvas.SetControl(const_cast<TCustomSynEdit*>(this));
  // Every column is as wide as an "M", which fits a fixed-width font. The lower limit of 1 matters
  // because other methods divide by this value, and LineHeight keeps the same limit.
  return std::max(1, canvas.TextWidth(u"M"));
}

int TCustomSynEdit::LineHeight() const {
  TControlCanvas canvas;
  canvas.SetControl(const_cast<TCustomSynEdit*>(this));
  return std::max(1, canvas.TextHeight(u"Mg"));
}

// A partly visible line is not counted, but the result is at least 1, so paging always moves.
int TCustomSynEdit::LinesInWindow() const { return std::max(1, ClientHeight() / LineHeight()); }

void TCustomSynEdit::SetTopLine(int AValue) {
  fTopLine = std::clamp(AValue, 1, std::max(1, fLines->Count()));
  Invalidate();
}

void TCustomSynEdit::SetLeftChar(int AValue) {
  fLeftChar = std::max(1, AValue);
  Invalidate();
}

void TCustomSynEdit::EnsureCaretVisible() {
  if (fCaret.Line < fTopLine) fTopLine = fCaret.Line;
  const int lines = LinesInWindow();
  if (fCaret.Line >= fTopLine + lines) fTopLine = fCaret.Line - lines + 1;
  const int chars = std::max(1, (ClientWidth() - TextOffset()) / CharWidth());
  if (fCaret.Char < fLeftChar) fLeftChar = fCaret.Char;
  if (fCaret.Char >= fLeftChar + chars) fLeftChar = fCaret.Char - chars + 1;
}

TPoint TCustomSynEdit::RowColumnToPixels(TBufferCoord APos) const {
  return TPoint{TextOffset() + (APos.Char - fLeftChar) * CharWidth(), (APos.Line - fTopLine) * LineHeight()};
}

TBufferCoord TCustomSynEdit::PixelsToRowColumn(int X, int Y) const {
  const int width = CharWidth();
  // Half a character is added so that a click goes to the nearer gap: with a width of 8, 3 pixels
  // into a character stays before it and 5 goes behind it. The result may lie beyond the text;
  // SetCaretXY limits it.
  return BufferCoord(fLeftChar + std::max(0, X - TextOffset() + width / 2) / width,
                     fTopLine + std::max(0, Y) / LineHeight());
}

// ---- Painting ----

void TCustomSynEdit::DoOnPaintTransient(TTransientType AType) {
  if (OnPaintTransient) OnPaintTransient(this, Canvas(), AType);
}

void TCustomSynEdit::Paint() {
  DoOnPaintTransient(ttBefore);
  TCanvas& canvas = Canvas();
  const TRect client = ClientRect();
  canvas.Brush().SetStyle(bsSolid);
  canvas.Brush().SetColor(Color());
  canvas.FillRect(client);
  const int height = LineHeight();
  bool inComment = false;
  // The lines above the view are read without being drawn, to learn whether the first visible line
  // starts inside a comment.
  if (fHighlighter != nullptr)
    for (int line = 1; line < fTopLine && line <= fLines->Count(); ++line)
      (void)fHighlighter->Tokens(fLines->Get(line - 1), inComment);
  for (int line = fTopLine, y = 0; line <= fLines->Count() && y < client.Bottom; ++line, y += height)
    PaintLine(canvas, line, y, inComment);
  if (fGutter.Visible) {
    canvas.Brush().SetColor(fGutter.Color);
    canvas.FillRect(Rect(0, 0, fGutter.Width, client.Bottom));
    canvas.Pen().SetColor(clBtnShadow);
    canvas.MoveTo(fGutter.Width - 1, 0);
    canvas.LineTo(fGutter.Width - 1, client.Bottom);
    if (fGutter.ShowLineNumbers) {
      canvas.Font().Assign(&Font());
      canvas.Font().SetColor(clGrayText);
      canvas.Brush().SetStyle(bsClear);
      for (int line = fTopLine, y = 0; line <= fLines->Count() && y < client.Bottom; ++line, y += height) {
        const String number = IntToStr(line);
        // The numbers are aligned to the right, 4 pixels from the gutter's edge, which keeps them
        // clear of the dividing line.
        canvas.TextOut(fGutter.Width - 4 - canvas.TextWidth(number), y, number);
      }
      canvas.Brush().SetStyle(bsSolid);
    }
  }
  if (Focused()) {
    const TPoint caret = RowColumnToPixels(fCaret);
    // When the view is scrolled sideways the caret can lie left of the text area, where it would
    // be drawn over the gutter.
    if (caret.X >= TextOffset()) {
      canvas.Pen().SetColor(clWindowText);
      canvas.MoveTo(caret.X, caret.Y);
      canvas.LineTo(caret.X, caret.Y + height);
    }
  }
  DoOnPaintTransient(ttAfter);
}

// Each character is drawn in a cell of its own, so what is painted agrees with the positions that
// clicks and the caret are calculated from. AInComment passes from line to line, so the lines have
// to be painted in order.
void TCustomSynEdit::PaintLine(TCanvas& ACanvas, int ALine, int Y, bool& AInComment) {
  const String text = fLines->Get(ALine - 1);
  std::vector<TSynCustomHighlighter::TToken> tokens;
  if (fHighlighter != nullptr)
    tokens = fHighlighter->Tokens(text, AInComment);
  else if (!text.empty())
    tokens.push_back({1, text, nullptr});
  const TBufferCoord selFrom = BlockBegin();
  const TBufferCoord selTo = BlockEnd();
  const int width = CharWidth();
  TDeviceContext* context = ACanvas.Handle();
  // The context is saved so that the clipping set for this line is undone at the end and does not
  // reach the gutter or the caret.
  const int saved = context != nullptr ? context->SaveDC() : 0;
  ACanvas.IntersectClipRect(Rect(TextOffset(), 0, ClientWidth(), ClientHeight()));
  for (const auto& token : tokens) {
    for (int k = 0; k < static_cast<int>(token.Text.size()); ++k) {
      const int column = token.Start + k;
      if (column < fLeftChar) continue;
      const TBufferCoord at = BufferCoord(column, ALine);
      // The character at the end of the selection is not part of it, just as in SelText.
      const bool selected = SelAvail() && !(at < selFrom) && at < selTo;
      // An attribute colour of clNone means the editor's own colour is used; a selection overrides
      // both colours.
      TColor fg = token.Attri != nullptr && token.Attri->Foreground != clNone ? token.Attri->Foreground
                                                                              : Font().Color();
      TColor bg = token.Attri != nullptr && token.Attri->Background != clNone ? token.Attri->Background : Color();
      if (selected) {
        fg = clHighlightText;
        bg = clHighlight;
      }
      // The font starts afresh for each character, or the bold or italic of an earlier token would
      // carry over to one without an attribute.
      ACanvas.Font().Assign(&Font());
      if (token.Attri != nullptr) ACanvas.Font().SetStyle(token.Attri->Style);
      ACanvas.Font().SetColor(fg);
      ACanvas.Brush().SetStyle(bsSolid);
      ACanvas.Brush().SetColor(bg);
      const int x = TextOffset() + (column - fLeftChar) * width;
      ACanvas.TextRect(Rect(x, Y, x + width, Y + LineHeight()), x, Y, StringView(token.Text).substr(k, 1));
    }
  }
  if (context != nullptr) context->RestoreDC(saved);
}

// ---- Input ----

void TCustomSynEdit::KeyDown(std::uint16_t& AKey, TShiftState AShift) {
  TCustomControl::KeyDown(AKey, AShift);
  // A key of 0 means the inherited handling has used it up. This method sets 0 in the same way for
  // a key that a proposal or a command has taken.
  if (AKey == 0) return;
  // A copy is used because a proposal may run its OnExecute handler here, and that could attach or
  // detach proposals.
  for (TSynCompletionProposal* proposal : std::vector<TSynCompletionProposal*>(fProposals))
    if (proposal->EditorKeyDown(AKey, AShift)) {
      AKey = 0;
      return;
    }
  int command = ecNone;
  const bool ctrl = AShift.Contains(ssCtrl);
  switch (AKey) {
    case VK_LEFT: command = ecLeft; break;
    case VK_RIGHT: command = ecRight; break;
    case VK_UP: command = ecUp; break;
    case VK_DOWN: command = ecDown; break;
    case VK_HOME: command = ctrl ? ecEditorTop : ecLineStart; break;
    case VK_END: command = ctrl ? ecEditorBottom : ecLineEnd; break;
    case VK_PRIOR: command = ecPageUp; break;
    case VK_NEXT: command = ecPageDown; break;
    case VK_BACK: command = ecDeleteLastChar; break;
    case VK_DELETE: command = ecDeleteChar; break;
    case VK_RETURN: command = ecLineBreak; break;
    // Without Ctrl the letter is left alone and arrives later in KeyPress as a character.
    case 'Z': command = ctrl ? ecUndo : ecNone; break;
    case 'A': command = ctrl ? ecSelectAll : ecNone; break;
    default: break;
  }
  if (command == ecNone) return;
  ExecuteCommand(command, 0, nullptr);
  AKey = 0;
}

void TCustomSynEdit::Dispatch(TMessage& AMessage) {
  if (AMessage.Msg == WM_GETDLGCODE) {
    // This asks the dialog handling to leave the arrows, Enter and the other keys to the editor
    // instead of using them to move between controls.
    AMessage.Result = DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTALLKEYS;
    return;
  }
  TCustomControl::Dispatch(AMessage);
}

void TCustomSynEdit::KeyPress(char16_t& AKey) {
  TCustomControl::KeyPress(AKey);
  if (AKey == 0) return;
  // Backspace and Enter came as commands with their key.
  if (AKey != u'\b' && AKey != u'\r') ExecuteCommand(ecChar, AKey, nullptr);
  // Proposals hear of the character after it is in the text, so GetCurrentInput already includes
  // it.
  for (TSynCompletionProposal* proposal : std::vector<TSynCompletionProposal*>(fProposals))
    proposal->EditorKeyPress(AKey);
}

void TCustomSynEdit::MouseDown(TMouseButton AButton, TShiftState AShift, int X, int Y) {
  TCustomControl::MouseDown(AButton, AShift, X, Y);
  if (CanFocus() && !Focused()) SetFocus();
  if (AButton == mbLeft) SetCaretXY(PixelsToRowColumn(X, Y));
}

// A drop only moves the caret to the point; the dragged object is not used.
void TCustomSynEdit::DragDrop(TObject*, int X, int Y) { SetCaretXY(PixelsToRowColumn(X, Y)); }

void TCustomSynEdit::AddProposal(TSynCompletionProposal* AProposal) {
  if (std::find(fProposals.begin(), fProposals.end(), AProposal) == fProposals.end()) fProposals.push_back(AProposal);
}

void TCustomSynEdit::RemoveProposal(TSynCompletionProposal* AProposal) {
  std::erase(fProposals, AProposal);
}

// ---- The completion proposal ----

const TClassInfo& TSynCompletionProposal::StaticClassInfo() {
  static const TClassInfo info(u"TSynCompletionProposal", &TComponent::StaticClassInfo());
  return info;
}

TSynCompletionProposal::TSynCompletionProposal(TComponent* AOwner) : TComponent(AOwner) {}

// Detaching takes this object off the editor's list, which would otherwise keep a pointer to it.
TSynCompletionProposal::~TSynCompletionProposal() { SetEditor(nullptr); }

// The link runs both ways: the editor lists the proposal for its keys, and the proposal is told
// when the editor is destroyed. Both are undone on the old editor before the new one is set.
void TSynCompletionProposal::SetEditor(TCustomSynEdit* AValue) {
  if (fEditor == AValue) return;
  if (fEditor != nullptr) {
    fEditor->RemoveProposal(this);
    fEditor->RemoveFreeNotification(this);
  }
  fEditor = AValue;
  if (fEditor != nullptr) {
    fEditor->AddProposal(this);
    fEditor->FreeNotification(this);
  }
}

void TSynCompletionProposal::Notification(TComponent* AComponent, TOperation AOperation) {
  TComponent::Notification(AComponent, AOperation);
  if (AOperation == opRemove && AComponent == fEditor) fEditor = nullptr;
}

String TSynCompletionProposal::GetCurrentInput() const {
  if (fEditor == nullptr) return {};
  const String line = fEditor->LineText();
  // The walk goes back from the caret to the nearest character of fEndOfTokenChr. If that set
  // contains a dot, "foo.ba" with the caret at the end gives "ba".
  int start = std::min(fEditor->CaretX() - 1, static_cast<int>(line.size()));
  const int end = start;
  while (start > 0 && fEndOfTokenChr.find(line[start - 1]) == String::npos) --start;
  return line.substr(start, end - start);
}

void TSynCompletionProposal::ActivateCompletion() {
  // A pending timer is stopped, so a completion opened by the shortcut is not opened a second
  // time.
  if (fTimer != nullptr) fTimer->SetEnabled(false);
  String input = GetCurrentInput();
  int x = 0;
  int y = 0;
  if (fEditor != nullptr) {
    // The place offered to the handler is in the editor's client pixels, one line below the caret.
    const TPoint caret = fEditor->RowColumnToPixels(fEditor->CaretXY());
    x = caret.X;
    y = caret.Y + fEditor->LineHeight();
  }
  bool canExecute = true;
  if (OnExecute) OnExecute(fKind, this, input, x, y, canExecute);
  // The list is looked at after the handler has run, so the handler may fill it then. An empty
  // list does not open the completion.
  fActive = canExecute && fItemList.Count() > 0;
}

bool TSynCompletionProposal::EditorKeyDown(std::uint16_t AKey, TShiftState AShift) {
  // Escape is taken only while the completion is open; otherwise the editor goes on with it.
  if (fActive && AKey == VK_ESCAPE) {
    fActive = false;
    return true;
  }
  if (fShortCut != 0 && kx::ShortCut(AKey, AShift) == fShortCut) {
    ActivateCompletion();
    return true;
  }
  return false;
}

void TSynCompletionProposal::EditorKeyPress(char16_t AKey) {
  if (fTriggerChars.find(AKey) != String::npos) {
    if (fOptions.Contains(scoUseBuiltInTimer)) {
      if (fTimer == nullptr) {
        fTimer = std::make_unique<TTimer>(nullptr);
        fTimer->SetOnTimer(TNotifyEvent::Of<&TSynCompletionProposal::TimerTick>(this));
      }
      // Switching the timer off and on starts the wait again, so several trigger characters in
      // quick succession lead to one activation after the last of them.
      fTimer->SetEnabled(false);
      fTimer->SetInterval(fTimerInterval);
      fTimer->SetEnabled(true);
    } else {
      ActivateCompletion();
    }
    // A trigger character does not reach the test below, so it does not close an open completion
    // even if it also ends a token.
    return;
  }
  // A parameter hint follows the caret while it is open; other kinds close at the end of a token.
  if (fActive) {
    if (fKind == ctParams)
      ActivateCompletion();
    else if (fEndOfTokenChr.find(AKey) != String::npos)
      fActive = false;
  }
}

void TSynCompletionProposal::TimerTick(void*) {
  // The timer would go on ticking, so it is stopped to give a single activation for each wait.
  fTimer->SetEnabled(false);
  ActivateCompletion();
}

}  // namespace kx
