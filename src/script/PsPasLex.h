// The lexer of the "PascalScript" language that the code-completion parser stands on: it cuts a
// UTF-16 source text into tokens (words, numbers, strings, symbols, blanks, line breaks and
// comments) and tells where each one lies. It never fails: an unterminated comment or string ends
// with the text, a string with its line, and a character it does not know is a token of its own.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/rtl/Strings.h"

namespace kx {

// Token kinds. The reserved words have kinds of their own; the directive words (private, read,
// forward…) are identifiers to TokenID and carry their own kind in ExID, so that a script may
// still name a variable "Index" or "Name".
enum TptTokenKind : std::uint8_t {
  ptNull,  // end of the text
  ptUnknown,
  ptIdentifier,
  ptIntegerConst,
  ptFloat,
  ptStringConst,
  // junk
  ptSpace,
  ptCRLF,
  ptBorComment,
  ptAnsiComment,
  ptSlashesComment,
  ptCompDirect,
  // symbols
  ptAddressOp,
  ptAssign,
  ptColon,
  ptComma,
  ptDotDot,
  ptPoint,
  ptEqual,
  ptGreater,
  ptGreaterEqual,
  ptLower,
  ptLowerEqual,
  ptNotEqual,
  ptMinus,
  ptPlus,
  ptStar,
  ptSlash,
  ptPointerSymbol,
  ptRoundOpen,
  ptRoundClose,
  ptSquareOpen,
  ptSquareClose,
  ptSemiColon,
  // reserved words
  ptAnd,
  ptArray,
  ptAs,
  ptAsm,
  ptBegin,
  ptCase,
  ptClass,
  ptConst,
  ptConstructor,
  ptDestructor,
  ptDispinterface,
  ptDiv,
  ptDo,
  ptDownto,
  ptElse,
  ptEnd,
  ptExcept,
  ptExports,
  ptFile,
  ptFinalization,
  ptFinally,
  ptFor,
  ptFunction,
  ptGoto,
  ptIf,
  ptImplementation,
  ptIn,
  ptInherited,
  ptInitialization,
  ptInline,
  ptInterface,
  ptIs,
  ptLabel,
  ptLibrary,
  ptMod,
  ptNil,
  ptNot,
  ptObject,
  ptOf,
  ptOr,
  ptPacked,
  ptProcedure,
  ptProgram,
  ptProperty,
  ptRaise,
  ptRecord,
  ptRepeat,
  ptResourcestring,
  ptSet,
  ptShl,
  ptShr,
  ptString,
  ptThen,
  ptThreadvar,
  ptTo,
  ptTry,
  ptType,
  ptUnit,
  ptUntil,
  ptUses,
  ptVar,
  ptWhile,
  ptWith,
  ptXor,
  // directive words (ExID only)
  ptAbsolute,
  ptAbstract,
  ptAssembler,
  ptAutomated,
  ptCdecl,
  ptDefault,
  ptDeprecated,
  ptDispid,
  ptDynamic,
  ptExport,
  ptExternal,
  ptFar,
  ptFinal,
  ptForward,
  ptHelper,
  ptImplements,
  ptIndex,
  ptMessage,
  ptName,
  ptNear,
  ptNodefault,
  ptOut,
  ptOverload,
  ptOverride,
  ptPascal,
  ptPlatform,
  ptPrivate,
  ptProtected,
  ptPublic,
  ptPublished,
  ptRead,
  ptReadonly,
  ptReintroduce,
  ptRegister,
  ptSafecall,
  ptSealed,
  ptStatic,
  ptStdcall,
  ptStored,
  ptStrict,
  ptVarargs,
  ptVirtual,
  ptWrite,
  ptWriteonly,
};

// The scanner. Positions count UTF-16 characters from 0; lines count from 0 and end at CR LF,
// LF or a lone CR.
class TPsBasePasLex {
 public:
  TPsBasePasLex() = default;
  virtual ~TPsBasePasLex() = default;
  TPsBasePasLex(const TPsBasePasLex&) = default;
  TPsBasePasLex& operator=(const TPsBasePasLex&) = default;

  // Takes a new text and reads its first token (blanks and comments included).
  void SetOrigin(StringView text);
  // Reads the token after the current one.
  void Next();

  TptTokenKind TokenID() const { return tokenID_; }
  // The directive kind of an identifier that is a directive word; TokenID otherwise.
  TptTokenKind ExID() const { return exID_; }
  String Token() const {
    return String(text_.substr(static_cast<std::size_t>(tokenPos_), static_cast<std::size_t>(TokenLength())));
  }
  int TokenLength() const { return runPos_ - tokenPos_; }
  // Line of the current token (its first character, for a comment spanning lines).
  int LineNumber() const { return lineNumber_; }
  // Offset of the first character of that line.
  int LinePos() const { return linePos_; }
  // Offset of the current token's first character, and of the character after it.
  int TokenPos() const { return tokenPos_; }
  int RunPos() const { return runPos_; }
  // Blanks, line breaks and comments.
  bool IsJunk() const;
  static bool IsJunkKind(TptTokenKind kind);

 private:
  char16_t At(int pos) const;
  bool AtEnd(int pos) const { return pos >= static_cast<int>(text_.size()); }
  void ScanToken();
  void ScanIdentifier();
  void ScanNumber();
  void ScanHexNumber();
  void ScanString();
  void ScanBlockComment(char16_t first);
  // Skips to the end of the text or past the closing text; line breaks inside count.
  void SkipPast(StringView closing);
  void BreakLine(int pos);

  // Shared so that a look ahead copies the lexer without copying the text.
  std::shared_ptr<const String> source_;
  StringView text_;
  TptTokenKind tokenID_ = ptNull;
  TptTokenKind exID_ = ptNull;
  int tokenPos_ = 0;
  int runPos_ = 0;
  int lineNumber_ = 0;
  int linePos_ = 0;
  // The line counters as they stand at RunPos, which the next token starts from.
  int runLineNumber_ = 0;
  int runLinePos_ = 0;
};

// The lexer the parser reads: the scanner with a way past the junk and a look at the next
// meaningful token.
class TPsPasLex : public TPsBasePasLex {
 public:
  // Reads tokens until one that is neither blank nor comment (or the end).
  void NextNoJunk();
  // The kind (and directive kind) of the meaningful token after the current one.
  TptTokenKind AheadTokenID() const;
  TptTokenKind AheadExID() const;
};

// True for a word the language reserves (it cannot name anything).
bool IsReservedWord(TptTokenKind kind);

}  // namespace kx
