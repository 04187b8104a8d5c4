/*
 * Cuts a text into tokens one at a time. Next freezes the running position and line counters as
 * the start of the new token, then ScanToken picks a scanner by the first character and moves the
 * running position past the token. The current token is therefore always the span from tokenPos_
 * to runPos_, and only the running counters move while scanning. Words are classified through two
 * hash tables, and a look ahead scans with a copy of the lexer, so the original does not move.
 */
#include "script/PsPasLex.h"

#include <unordered_map>

namespace kx {

namespace {

struct WordEntry {
  const char16_t* text;
  TptTokenKind kind;
};

// Upper-case spellings; words compare after folding a-z.
constexpr WordEntry kReservedWords[] = {
    {u"AND", ptAnd},
    {u"ARRAY", ptArray},
    {u"AS", ptAs},
    {u"ASM", ptAsm},
    {u"BEGIN", ptBegin},
    {u"CASE", ptCase},
    {u"CLASS", ptClass},
    {u"CONST", ptConst},
    {u"CONSTRUCTOR", ptConstructor},
    {u"DESTRUCTOR", ptDestructor},
    {u"DISPINTERFACE", ptDispinterface},
    {u"DIV", ptDiv},
    {u"DO", ptDo},
    {u"DOWNTO", ptDownto},
    {u"ELSE", ptElse},
    {u"END", ptEnd},
    {u"EXCEPT", ptExcept},
    {u"EXPORTS", ptExports},
    {u"FILE", ptFile},
    {u"FINALIZATION", ptFinalization},
    {u"FINALLY", ptFinally},
    {u"FOR", ptFor},
    {u"FUNCTION", ptFunction},
    {u"GOTO", ptGoto},
    {u"IF", ptIf},
    {u"IMPLEMENTATION", ptImplementation},
    {u"IN", ptIn},
    {u"INHERITED", ptInherited},
    {u"INITIALIZATION", ptInitialization},
    {u"INLINE", ptInline},
    {u"INTERFACE", ptInterface},
    {u"IS", ptIs},
    {u"LABEL", ptLabel},
    {u"LIBRARY", ptLibrary},
    {u"MOD", ptMod},
    {u"NIL", ptNil},
    {u"NOT", ptNot},
    {u"OBJECT", ptObject},
    {u"OF", ptOf},
    {u"OR", ptOr},
    {u"PACKED", ptPacked},
    {u"PROCEDURE", ptProcedure},
    {u"PROGRAM", ptProgram},
    {u"PROPERTY", ptProperty},
    {u"RAISE", ptRaise},
    {u"RECORD", ptRecord},
    {u"REPEAT", ptRepeat},
    {u"RESOURCESTRING", ptResourcestring},
    {u"SET", ptSet},
    {u"SHL", ptShl},
    {u"SHR", ptShr},
    {u"STRING", ptString},
    {u"THEN", ptThen},
    {u"THREADVAR", ptThreadvar},
    {u"TO", ptTo},
    {u"TRY", ptTry},
    {u"TYPE", ptType},
    {u"UNIT", ptUnit},
    {u"UNTIL", ptUntil},
    {u"USES", ptUses},
    {u"VAR", ptVar},
    {u"WHILE", ptWhile},
    {u"WITH", ptWith},
    {u"XOR", ptXor},
};

// INLINE stands among the reserved words instead, so its directive kind comes from the fallback in
// Next and not from this table.
constexpr WordEntry kDirectiveWords[] = {
    {u"ABSOLUTE", ptAbsolute},
    {u"ABSTRACT", ptAbstract},
    {u"ASSEMBLER", ptAssembler},
    {u"AUTOMATED", ptAutomated},
    {u"CDECL", ptCdecl},
    {u"DEFAULT", ptDefault},
    {u"DEPRECATED", ptDeprecated},
    {u"DISPID", ptDispid},
    {u"DYNAMIC", ptDynamic},
    {u"EXPORT", ptExport},
    {u"EXTERNAL", ptExternal},
    {u"FAR", ptFar},
    {u"FINAL", ptFinal},
    {u"FORWARD", ptForward},
    {u"HELPER", ptHelper},
    {u"IMPLEMENTS", ptImplements},
    {u"INDEX", ptIndex},
    {u"MESSAGE", ptMessage},
    {u"NAME", ptName},
    {u"NEAR", ptNear},
    {u"NODEFAULT", ptNodefault},
    {u"OUT", ptOut},
    {u"OVERLOAD", ptOverload},
    {u"OVERRIDE", ptOverride},
    {u"PASCAL", ptPascal},
    {u"PLATFORM", ptPlatform},
    {u"PRIVATE", ptPrivate},
    {u"PROTECTED", ptProtected},
    {u"PUBLIC", ptPublic},
    {u"PUBLISHED", ptPublished},
    {u"READ", ptRead},
    {u"READONLY", ptReadonly},
    {u"REINTRODUCE", ptReintroduce},
    {u"REGISTER", ptRegister},
    {u"SAFECALL", ptSafecall},
    {u"SEALED", ptSealed},
    {u"STATIC", ptStatic},
    {u"STDCALL", ptStdcall},
    {u"STORED", ptStored},
    {u"STRICT", ptStrict},
    {u"VARARGS", ptVarargs},
    {u"VIRTUAL", ptVirtual},
    {u"WRITE", ptWrite},
    {u"WRITEONLY", ptWriteonly},
};

using WordTable = std::unordered_map<String, TptTokenKind>;

// Keys are the upper-case spellings as written, so a word must be folded before it is looked up;
// emplace keeps the first entry of a duplicate.
WordTable MakeTable(const WordEntry* begin, const WordEntry* end) {
  WordTable table;
  for (const WordEntry* e = begin; e != end; ++e) table.emplace(e->text, e->kind);
  return table;
}

const WordTable& ReservedTable() {
  static const WordTable table = MakeTable(std::begin(kReservedWords), std::end(kReservedWords));
  return table;
}

const WordTable& DirectiveTable() {
  static const WordTable table = MakeTable(std::begin(kDirectiveWords), std::end(kDirectiveWords));
  return table;
}

// Works on single UTF-16 units: both halves of a surrogate pair are above 0x80, so a pair stays
// inside one identifier.
bool IsLetter(char16_t c) {
  // Letters beyond ASCII (diacritics in names) count as letters; the no-break space and the
  // byte-order mark are blanks.
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || (c >= 0x80 && c != 0xA0 && c != 0xFEFF);
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

bool IsHexDigit(char16_t c) { return IsDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

// Takes in the control characters, NUL included, but leaves out CR and LF, which become tokens of
// their own and advance the line counters.
bool IsBlank(char16_t c) { return (c <= u' ' && c != u'\r' && c != u'\n') || c == 0xA0 || c == 0xFEFF; }

}  // namespace

// Relies on the enum order: a new reserved word must stand between ptAnd and ptXor to be
// recognised here.
bool IsReservedWord(TptTokenKind kind) { return kind >= ptAnd && kind <= ptXor; }

// Also a range over the enum. Compiler directives fall inside it, so NextNoJunk passes over them
// like comments.
bool TPsBasePasLex::IsJunkKind(TptTokenKind kind) { return kind >= ptSpace && kind <= ptCompDirect; }

bool TPsBasePasLex::IsJunk() const { return IsJunkKind(tokenID_); }

// Gives NUL past the end, so scanners may peek one or two characters ahead without a bounds check.
// NUL is neither a digit nor a letter, which ends the number loops.
char16_t TPsBasePasLex::At(int pos) const { return AtEnd(pos) ? u'\0' : text_[static_cast<std::size_t>(pos)]; }

void TPsBasePasLex::SetOrigin(StringView text) {
  source_ = std::make_shared<const String>(text);
  // The view must point into the owned string, not into the argument: copies of the lexer share
  // that string, so their views stay valid after the caller's text is gone.
  text_ = *source_;
  tokenPos_ = runPos_ = 0;
  lineNumber_ = linePos_ = runLineNumber_ = runLinePos_ = 0;
  Next();
}

void TPsBasePasLex::Next() {
  // The start values are taken before scanning because ScanToken may move the line counters. A
  // line break token thus still belongs to the line it ends.
  tokenPos_ = runPos_;
  lineNumber_ = runLineNumber_;
  linePos_ = runLinePos_;
  exID_ = ptNull;
  ScanToken();
  // ScanIdentifier sets exID_ only for directive words; any other token gets its own kind here. At
  // the end of the text both are ptNull, and further calls stay there.
  if (exID_ == ptNull) exID_ = tokenID_;
}

void TPsBasePasLex::BreakLine(int pos) {
  // Pos is just after a line break.
  ++runLineNumber_;
  runLinePos_ = pos;
}

void TPsBasePasLex::SkipPast(StringView closing) {
  while (!AtEnd(runPos_)) {
    if (text_.substr(static_cast<std::size_t>(runPos_)).starts_with(closing)) {
      runPos_ += static_cast<int>(closing.size());
      return;
    }
    const char16_t c = At(runPos_++);
    // In a CR LF pair the CR is passed without counting and the LF counts, so the pair is one
    // line; a lone CR counts by itself.
    if (c == u'\n' || (c == u'\r' && At(runPos_) != u'\n')) BreakLine(runPos_);
  }
}

void TPsBasePasLex::ScanToken() {
  if (AtEnd(runPos_)) {
    tokenID_ = ptNull;
    return;
  }
  const char16_t c = At(runPos_);
  auto symbol = [this](TptTokenKind kind, int length) {
    tokenID_ = kind;
    runPos_ += length;
  };
  switch (c) {
    case u'\r':
      // CR LF is one token of length 2. BreakLine comes after the move, so the new line starts at
      // the character behind the break.
      symbol(ptCRLF, At(runPos_ + 1) == u'\n' ? 2 : 1);
      BreakLine(runPos_);
      return;
    case u'\n':
      symbol(ptCRLF, 1);
      BreakLine(runPos_);
      return;
    case u'{':
    case u'(':
      // A brace always opens a comment, a round bracket only when a star follows.
      if (c == u'{' || At(runPos_ + 1) == u'*') {
        ScanBlockComment(c);
        return;
      }
      symbol(ptRoundOpen, 1);
      return;
    case u'/':
      if (At(runPos_ + 1) == u'/') {
        // Stops before the line break, which is then read as a ptCRLF token and counted there.
        tokenID_ = ptSlashesComment;
        while (!AtEnd(runPos_) && At(runPos_) != u'\r' && At(runPos_) != u'\n') ++runPos_;
        return;
      }
      symbol(ptSlash, 1);
      return;
    case u'\'':
    case u'#':
      ScanString();
      return;
    case u'$':
      ScanHexNumber();
      return;
    case u')':
      symbol(ptRoundClose, 1);
      return;
    case u'[':
      symbol(ptSquareOpen, 1);
      return;
    case u']':
      symbol(ptSquareClose, 1);
      return;
    case u',':
      symbol(ptComma, 1);
      return;
    case u';':
      symbol(ptSemiColon, 1);
      return;
    case u'=':
      symbol(ptEqual, 1);
      return;
    case u'+':
      symbol(ptPlus, 1);
      return;
    case u'-':
      symbol(ptMinus, 1);
      return;
    case u'*':
      symbol(ptStar, 1);
      return;
    case u'^':
      symbol(ptPointerSymbol, 1);
      return;
    case u'@':
      symbol(ptAddressOp, 1);
      return;
    case u':':
      // The two-character symbol is tried first; otherwise ":=" would come out as a colon and an
      // equal sign.
      if (At(runPos_ + 1) == u'=') return symbol(ptAssign, 2);
      return symbol(ptColon, 1);
    case u'.':
      if (At(runPos_ + 1) == u'.') return symbol(ptDotDot, 2);
      return symbol(ptPoint, 1);
    case u'<':
      if (At(runPos_ + 1) == u'=') return symbol(ptLowerEqual, 2);
      if (At(runPos_ + 1) == u'>') return symbol(ptNotEqual, 2);
      return symbol(ptLower, 1);
    case u'>':
      if (At(runPos_ + 1) == u'=') return symbol(ptGreaterEqual, 2);
      return symbol(ptGreater, 1);
    default:
      break;
  }
  if (IsBlank(c)) {
    // NUL counts as blank and At gives NUL past the end, so the loop needs its AtEnd test to
    // finish.
    tokenID_ = ptSpace;
    while (!AtEnd(runPos_) && IsBlank(At(runPos_))) ++runPos_;
  } else if (IsDigit(c)) {
    ScanNumber();
  } else if (IsLetter(c)) {
    ScanIdentifier();
  } else {
    // Taking one character guarantees that every call before the end of the text moves forward.
    symbol(ptUnknown, 1);
  }
}

void TPsBasePasLex::ScanBlockComment(char16_t first) {
  if (first == u'{') {
    // Only the brace form makes a compiler directive; "(*$" stays an ordinary comment. Comments do
    // not nest: the first closing text ends them.
    tokenID_ = At(runPos_ + 1) == u'$' ? ptCompDirect : ptBorComment;
    runPos_ += 1;
    SkipPast(u"}");
  } else {
    tokenID_ = ptAnsiComment;
    // Passing both opening characters keeps the star from serving twice, so "(*)" does not close
    // itself.
    runPos_ += 2;
    SkipPast(u"*)");
  }
}

void TPsBasePasLex::ScanIdentifier() {
  tokenID_ = ptIdentifier;
  const int start = runPos_;
  while (!AtEnd(runPos_) && (IsLetter(At(runPos_)) || IsDigit(At(runPos_)))) ++runPos_;
  // Folding works on a copy and touches ASCII letters only; Token still returns the source
  // spelling. "Begin" becomes ptBegin, while "Index" stays ptIdentifier with ptIndex in exID_.
  String word(text_.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(runPos_ - start)));
  for (char16_t& ch : word)
    if (ch >= u'a' && ch <= u'z') ch = static_cast<char16_t>(ch - (u'a' - u'A'));
  if (auto it = ReservedTable().find(word); it != ReservedTable().end()) {
    tokenID_ = it->second;
  } else if (auto d = DirectiveTable().find(word); d != DirectiveTable().end()) {
    exID_ = d->second;
  }
}

void TPsBasePasLex::ScanNumber() {
  tokenID_ = ptIntegerConst;
  while (IsDigit(At(runPos_))) ++runPos_;
  // A point followed by a digit makes a real number; "1..5" stays an integer before a range.
  if (At(runPos_) == u'.' && IsDigit(At(runPos_ + 1))) {
    tokenID_ = ptFloat;
    ++runPos_;
    while (IsDigit(At(runPos_))) ++runPos_;
  }
  const char16_t e = At(runPos_);
  if (e == u'e' || e == u'E') {
    // The exponent is tried on a separate position and accepted only when a digit follows.
    // "12.5e-3" is one real number, but "2e+x" gives the integer 2 and leaves "e" for the next
    // token.
    int p = runPos_ + 1;
    if (At(p) == u'+' || At(p) == u'-') ++p;
    if (IsDigit(At(p))) {
      tokenID_ = ptFloat;
      runPos_ = p;
      while (IsDigit(At(runPos_))) ++runPos_;
    }
  }
}

void TPsBasePasLex::ScanHexNumber() {
  tokenID_ = ptIntegerConst;
  // A "$" without hex digits is still an integer constant, one character long.
  ++runPos_;
  while (IsHexDigit(At(runPos_))) ++runPos_;
}

void TPsBasePasLex::ScanString() {
  // Quoted parts and #character codes that follow each other make one constant: 'a'#13#10'b'.
  tokenID_ = ptStringConst;
  for (;;) {
    const char16_t c = At(runPos_);
    if (c == u'\'') {
      ++runPos_;
      for (;;) {
        if (AtEnd(runPos_) || At(runPos_) == u'\r' || At(runPos_) == u'\n') return;  // unterminated
        if (At(runPos_) == u'\'') {
          ++runPos_;
          // A second quote right behind the first is a quote inside the text, so 'it''s' is one
          // constant. Otherwise the part is closed and the outer loop looks for another part.
          if (At(runPos_) != u'\'') break;
        }
        ++runPos_;
      }
    } else if (c == u'#') {
      ++runPos_;
      if (At(runPos_) == u'$') {
        ++runPos_;
        while (IsHexDigit(At(runPos_))) ++runPos_;
      } else {
        while (IsDigit(At(runPos_))) ++runPos_;
      }
    } else {
      return;
    }
  }
}

// Ends at the end of the text too, since ptNull is not junk.
void TPsPasLex::NextNoJunk() {
  do {
    Next();
  } while (IsJunk());
}

TptTokenKind TPsPasLex::AheadTokenID() const {
  // The copy shares the source text, so it is cheap, but the token is scanned again on every call.
  TPsPasLex ahead(*this);
  ahead.NextNoJunk();
  return ahead.TokenID();
}

TptTokenKind TPsPasLex::AheadExID() const {
  TPsPasLex ahead(*this);
  ahead.NextNoJunk();
  return ahead.ExID();
}

}  // namespace kx
