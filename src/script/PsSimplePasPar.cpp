/*
 * Parses a unit or program by recursive descent and reports faults through OnMessage without
 * stopping. Run decodes the stream and loads the lexer, ParseFile picks the structure, and
 * Declarations hands each section to its own method. A method starts with its construct's first
 * token as the current one and leaves the first token it did not use. Names and types pass through
 * small methods of their own, while expressions and statements are only skipped far enough to find
 * where they end. Recovery rests on stop words, which skipping does not pass, and on position
 * checks that force loops forward.
 */
#include "script/PsSimplePasPar.h"

#include <vector>

#include "platform/rtl/Format.h"

namespace kx {

namespace {

bool IsOneOf(TptTokenKind kind, std::initializer_list<TptTokenKind> kinds) {
  for (TptTokenKind k : kinds)
    if (k == kind) return true;
  return false;
}

// Words that open a new part of a unit or program: nothing inside a declaration or a block
// runs past them, so a missing "end" or ")" costs only the construct it belongs to.
bool IsPartBoundary(TptTokenKind kind) {
  // ptNull is in the set, so a loop that stops at a boundary also stops at the end of the text.
  return IsOneOf(kind,
                 {ptNull, ptImplementation, ptInitialization, ptFinalization, ptInterface, ptUnit, ptProgram, ptUses});
}

// Words at which skipping gives up even if the caller did not list them. A missing semicolon then
// costs no more than the text up to the next such word.
bool IsExpressionStop(TptTokenKind kind) {
  return IsPartBoundary(kind) ||
         IsOneOf(kind, {ptBegin, ptEnd, ptProcedure, ptFunction, ptConstructor, ptDestructor, ptVar, ptConst, ptType,
                        ptClass, ptThreadvar, ptResourcestring, ptLabel});
}

// Narrower than the expression stops because var, const, procedure and function may stand inside
// brackets, as in "(var A: Integer; const B: String)".
bool IsBracketStop(TptTokenKind kind) {
  return IsPartBoundary(kind) || IsOneOf(kind, {ptBegin, ptEnd, ptType, ptClass});
}

// Expects the directive kind, not the token kind. ptInline fits as well, since a reserved word
// carries its own kind in ExID.
bool IsRoutineDirective(TptTokenKind exID) {
  return IsOneOf(exID, {ptAbstract, ptAssembler, ptCdecl,    ptDeprecated, ptDispid,      ptDynamic,  ptExport,
                        ptExternal, ptFar,       ptFinal,    ptForward,    ptMessage,     ptNear,     ptOverload,
                        ptOverride, ptPascal,    ptPlatform, ptRegister,   ptReintroduce, ptSafecall, ptStatic,
                        ptStdcall,  ptVarargs,   ptVirtual,  ptInline});
}

bool IsVisibilityWord(TptTokenKind exID) {
  return IsOneOf(exID, {ptPrivate, ptProtected, ptPublic, ptPublished, ptAutomated, ptStrict});
}

// Supplies the expected text of an error message; a kind without a case reads just "token".
StringView KindText(TptTokenKind kind) {
  switch (kind) {
    case ptSemiColon:
      return u";";
    case ptColon:
      return u":";
    case ptComma:
      return u",";
    case ptEqual:
      return u"=";
    case ptRoundOpen:
      return u"(";
    case ptRoundClose:
      return u")";
    case ptSquareOpen:
      return u"[";
    case ptSquareClose:
      return u"]";
    case ptPoint:
      return u".";
    case ptEnd:
      return u"end";
    case ptBegin:
      return u"begin";
    case ptOf:
      return u"of";
    case ptIdentifier:
      return u"identifier";
    default:
      return u"token";
  }
}

}  // namespace

// ---- Running

void TPsSimplePasPar::Run(StringView unitName, TStream& source) {
  unitName_ = String(unitName);
  depth_ = 0;
  const std::int64_t size = source.Size();
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size > 0 ? size : 0));
  // Reads from the start wherever the stream stood. A negative size counts as empty.
  source.SetPosition(0);
  const std::int64_t read = bytes.empty() ? 0 : source.Read(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  String text;
  text.reserve(static_cast<std::size_t>(read / 2));
  // Joins byte pairs, low byte first: 41 00 gives 0x0041, "A". Only the bytes really read are
  // used, and an odd last one is dropped: with 5 bytes, i takes 0 and 2.
  for (std::int64_t i = 0; i + 1 < read; i += 2)
    text.push_back(
        static_cast<char16_t>(bytes[static_cast<std::size_t>(i)] | (bytes[static_cast<std::size_t>(i + 1)] << 8)));
  // The byte-order mark is removed so that offsets and columns count from the first real
  // character.
  if (!text.empty() && text[0] == 0xFEFF) text.erase(0, 1);
  lexer_.SetOrigin(text);
  // SetOrigin has already read the first token; clearing the flag makes the next NextToken call
  // keep it.
  started_ = false;
  NextToken();
  ParseFile();
}

void TPsSimplePasPar::NextToken() {
  // The first call of a run stays on the first token unless that is junk, so that the first
  // meaningful token passes through this step like every later one.
  if (!started_) {
    started_ = true;
    if (!lexer_.IsJunk()) return;
  }
  lexer_.NextNoJunk();
}

void TPsSimplePasPar::SyntaxError(StringView expected) {
  // Only reports: the current token stays, so the caller has to recover or move on.
  if (!OnMessage) return;
  const String found = TokenID() == ptNull ? String(u"end of file") : lexer_.Token();
  // The lexer counts from 0 and messages from 1: a token at offset 12 on a line starting at 10 is
  // reported in column 3.
  OnMessage(Format(SPsExpected, {expected, found}), lexer_.LineNumber() + 1, lexer_.TokenPos() - lexer_.LinePos() + 1);
}

// On a mismatch nothing is consumed, so the unexpected token can still open the next construct.
// With a missing semicolon before "begin", the block is read as usual.
void TPsSimplePasPar::Expected(TptTokenKind kind) {
  if (TokenID() == kind)
    NextToken();
  else
    SyntaxError(KindText(kind));
}

// ---- Unit and program structure

void TPsSimplePasPar::ParseFile() {
  if (TokenID() == ptUnit) {
    UnitFile();
    // In interface-only mode the rest of a unit is left unread; a program is read in full either
    // way.
    if (InterfaceOnly) return;
  } else {
    ProgramFile();
  }
  // Whatever follows a broken structure is still read, as declarations and blocks.
  while (TokenID() != ptNull) {
    const int before = lexer_.TokenPos();
    // With the Program part, Declarations steps over stray section words and returns only at the
    // end of the text.
    Declarations(TDeclarationPart::Program);
    if (lexer_.TokenPos() == before && TokenID() != ptNull) NextToken();
  }
}

void TPsSimplePasPar::UnitFile() {
  NextToken();
  QualifiedName(&TPsSimplePasPar::Identifier);
  Expected(ptSemiColon);
  // The sections are optional but taken in this order; each one returns at the word that opens the
  // next, which the following test picks up.
  if (TokenID() == ptInterface) InterfaceSection();
  if (InterfaceOnly) return;
  if (TokenID() == ptImplementation) ImplementationSection();
  if (TokenID() == ptInitialization || TokenID() == ptBegin) InitializationSection();
  if (TokenID() == ptEnd) {
    NextToken();
    if (TokenID() == ptPoint) NextToken();
  }
}

// The heading is optional: a text that starts straight with declarations or "begin" is read as a
// program too.
void TPsSimplePasPar::ProgramFile() {
  if (TokenID() == ptProgram || TokenID() == ptLibrary) {
    NextToken();
    QualifiedName(&TPsSimplePasPar::Identifier);
    // Passes a bracketed list behind the name, as in "program P(Input, Output);".
    if (TokenID() == ptRoundOpen) SkipBrackets();
    Expected(ptSemiColon);
  }
  Declarations(TDeclarationPart::Program);
}

void TPsSimplePasPar::InterfaceSection() {
  NextToken();
  Declarations(TDeclarationPart::Interface);
}

void TPsSimplePasPar::ImplementationSection() {
  NextToken();
  Declarations(TDeclarationPart::Implementation);
}

void TPsSimplePasPar::InitializationSection() {
  if (TokenID() == ptBegin) {
    // This form consumes its own "end"; the point behind it is left for the declaration loop in
    // ParseFile. The keyword form below leaves "end" to UnitFile.
    CompoundStatement();
    return;
  }
  NextToken();
  // Stops at "finalization" because that word is a part boundary.
  StatementList(false);
  if (TokenID() == ptFinalization) {
    NextToken();
    StatementList(false);
  }
}

// The part decides what ends the loop. Program consumes "begin" blocks and section words and runs
// to the end of the text; the other parts return at them, so a routine's local declarations end
// exactly at the "begin" of its body.
void TPsSimplePasPar::Declarations(TDeclarationPart part) {
  const bool program = part == TDeclarationPart::Program;
  for (;;) {
    const int before = lexer_.TokenPos();
    switch (TokenID()) {
      case ptNull:
        return;
      case ptUses:
        UsesClause();
        break;
      case ptConst:
      case ptResourcestring:
        ConstSection();
        break;
      case ptType:
        TypeSection();
        break;
      case ptVar:
      case ptThreadvar:
        VarSection();
        break;
      case ptLabel:
      case ptExports:
        SkipToSemicolon();
        if (TokenID() == ptSemiColon) NextToken();
        break;
      case ptProcedure:
      case ptFunction:
      case ptConstructor:
      case ptDestructor:
        // Routines in an interface part are headings only, so no body is looked for.
        RoutineDeclaration(part != TDeclarationPart::Interface);
        break;
      case ptClass:
        // Passes "class" of "class procedure"; if no routine keyword follows, the loop goes on
        // with the token behind it.
        NextToken();
        if (AtRoutineKeyword()) RoutineDeclaration(part != TDeclarationPart::Interface);
        break;
      case ptBegin:
        if (!program) return;
        CompoundStatement();
        if (TokenID() == ptPoint) NextToken();
        break;
      case ptEnd:
      case ptImplementation:
      case ptInitialization:
      case ptFinalization:
      case ptInterface:
      case ptUnit:
      case ptProgram:
        if (!program) return;
        NextToken();
        break;
      case ptPoint:
      case ptSemiColon:
        NextToken();
        break;
      default:
        SyntaxError(u"declaration");
        NextToken();
        break;
    }
    // A branch that consumed nothing would meet the same token forever, so one token is dropped.
    if (lexer_.TokenPos() == before && TokenID() != ptNull) NextToken();
  }
}

// ---- Uses

void TPsSimplePasPar::UsesClause() {
  NextToken();
  for (;;) {
    if (AtIdentifier() || TokenID() == ptStringConst) {
      UsedUnitName();
      // Accepts a file after the name, as in "uses A, B in 'b.pas';"; the string is passed over.
      if (TokenID() == ptIn) {
        NextToken();
        if (TokenID() == ptStringConst) NextToken();
      }
    } else {
      SyntaxError(KindText(ptIdentifier));
      break;
    }
    if (TokenID() != ptComma) break;
    NextToken();
  }
  Expected(ptSemiColon);
}

void TPsSimplePasPar::UsedUnitName() {
  if (TokenID() == ptStringConst) {
    NextToken();
    return;
  }
  QualifiedName(&TPsSimplePasPar::Identifier);
}

// ---- Names and types

void TPsSimplePasPar::Identifier() {
  if (AtIdentifier())
    NextToken();
  else
    SyntaxError(KindText(ptIdentifier));
}

// Calls namePart once for each part, so "TForm1.Click" gives two calls and the last one is on the
// member's name. A point is taken only when an identifier follows; otherwise it stays for the
// caller.
void TPsSimplePasPar::QualifiedName(void (TPsSimplePasPar::*namePart)()) {
  if (!AtIdentifier()) {
    SyntaxError(KindText(ptIdentifier));
    return;
  }
  (this->*namePart)();
  while (TokenID() == ptPoint && lexer_.AheadTokenID() == ptIdentifier) {
    NextToken();
    (this->*namePart)();
  }
}

void TPsSimplePasPar::IdentifierList() {
  for (;;) {
    if (!AtIdentifier()) {
      SyntaxError(KindText(ptIdentifier));
      return;
    }
    Identifier();
    // An enumeration member may have a value: in "(a, b = 5, c)" the 5 is skipped up to the comma.
    // The closing bracket is left to the caller.
    if (TokenID() == ptEqual) {
      NextToken();
      SkipExpression({ptComma, ptRoundClose, ptSemiColon});
    }
    if (TokenID() != ptComma) return;
    NextToken();
  }
}

// Takes whatever token opens the type, so the current token may be a keyword such as "array" or
// the "(" of an enumeration, not just a name.
void TPsSimplePasPar::TypeId() { NextToken(); }

// Only a type declaration may introduce a class or interface body. Elsewhere, as in a variable or
// parameter, that is reported and the type is skipped without calling TypeId.
void TPsSimplePasPar::TypeDefinition(bool inTypeDeclaration) {
  DepthGuard guard(depth_);
  if (TooDeep()) {
    ReadType(false);
    return;
  }
  switch (TokenID()) {
    case ptPacked:
      NextToken();
      TypeDefinition(inTypeDeclaration);
      return;
    case ptClass:
      if (lexer_.AheadTokenID() == ptOf) {
        // Two steps pass "class" and "of", so that the type read is the class referred to.
        NextToken();
        NextToken();
        if (AtIdentifier())
          ReadType(true);
        else
          SyntaxError(KindText(ptIdentifier));
        return;
      }
      [[fallthrough]];
    case ptInterface:
    case ptDispinterface:
    case ptObject:
      if (inTypeDeclaration) {
        ClassType();
      } else {
        SyntaxError(u"type");
        ReadType(false);
      }
      return;
    default:
      ReadType(true);
      return;
  }
}

void TPsSimplePasPar::SkipType() {
  DepthGuard guard(depth_);
  if (TooDeep()) {
    // At the depth limit a structured type is passed by counting block words instead of by
    // recursion; any other type loses one token, and the caller skips the remainder.
    if (TokenID() == ptRecord || TokenID() == ptClass || TokenID() == ptObject)
      SkipBlock();
    else if (TokenID() != ptNull)
      NextToken();
    return;
  }
  ReadType(false);
}

// With named false, neither TypeId nor the "type" message is used, which is how SkipType passes
// nested types quietly.
void TPsSimplePasPar::ReadType(bool named) {
  // The first token names the type when Named; everything after it is only skipped.
  auto first = [this, named] {
    if (named)
      TypeId();
    else
      NextToken();
  };
  switch (TokenID()) {
    case ptPacked:
    case ptPointerSymbol:
      first();
      SkipType();
      return;
    case ptRecord:
    case ptObject:
      first();
      SkipRecordBody();
      return;
    case ptClass:
    case ptInterface:
    case ptDispinterface:
      first();
      if (TokenID() == ptOf) {
        NextToken();
        SkipType();
        return;
      }
      if (TokenID() == ptRoundOpen) SkipBrackets();
      // A semicolon here means a type without a body, as in "class(TBase);"; looking for "end"
      // would swallow the declarations that follow.
      if (TokenID() != ptSemiColon) SkipRecordBody();
      return;
    case ptArray:
      first();
      if (TokenID() == ptSquareOpen) SkipBrackets();
      if (named) Expected(ptOf);
      if (!named && TokenID() == ptOf) NextToken();
      // In "array of const" the word const takes the place of an element type.
      if (TokenID() == ptConst)
        NextToken();
      else if (TokenID() != ptSemiColon)
        SkipType();
      return;
    case ptSet:
    case ptFile:
    case ptString:
      first();
      if (TokenID() == ptSquareOpen) SkipBrackets();
      if (TokenID() == ptOf) {
        NextToken();
        SkipType();
      }
      return;
    case ptRoundOpen:
      if (!named) {
        SkipBrackets();
        return;
      }
      // TypeId consumes the opening bracket here, so IdentifierList starts on the first member.
      TypeId();
      IdentifierList();
      Expected(ptRoundClose);
      return;
    case ptProcedure:
    case ptFunction:
      first();
      if (TokenID() == ptRoundOpen) SkipBrackets();
      if (TokenID() == ptColon) {
        NextToken();
        SkipType();
      }
      if (TokenID() == ptOf) {
        NextToken();
        if (TokenID() == ptObject) NextToken();
      }
      return;
    case ptIdentifier:
      // A dotted name is named by its last part.
      while (lexer_.AheadTokenID() == ptPoint) {
        // Qualifiers are read as plain identifiers: for "Classes.TList" only "TList" reaches
        // TypeId.
        Identifier();
        NextToken();
        if (!AtIdentifier()) return;
      }
      first();
      if (TokenID() == ptDotDot) {
        NextToken();
        SkipExpression({ptSemiColon, ptEqual, ptRoundClose, ptSquareClose, ptComma});
      }
      return;
    case ptIntegerConst:
    case ptFloat:
    case ptStringConst:
    case ptMinus:
    case ptPlus:
      first();
      // Passes the remainder of a range such as "1..10". The equal sign is a stop because a
      // constant's or parameter's value may follow the type.
      SkipExpression({ptSemiColon, ptEqual, ptRoundClose, ptSquareClose, ptComma});
      return;
    default:
      // Nothing is consumed here, so callers must find their own way to the next separator.
      if (named) SyntaxError(u"type");
      return;
  }
}

// True means stop reading the body, either because "end" was consumed or because it is missing. In
// the second case the fault is reported and the token stays for the outer construct.
bool TPsSimplePasPar::BodyEnded() {
  const TptTokenKind kind = TokenID();
  if (kind == ptEnd) {
    NextToken();
    return true;
  }
  if (kind == ptNull || IsPartBoundary(kind) || kind == ptBegin) {
    SyntaxError(KindText(ptEnd));
    return true;
  }
  return false;
}

void TPsSimplePasPar::SkipRecordBody() {
  // Fields, variant parts and (in objects) method headings, through the closing "end".
  for (;;) {
    const int before = lexer_.TokenPos();
    if (BodyEnded()) return;
    const TptTokenKind kind = TokenID();
    if (kind == ptColon) {
      // Reading the type here lets a nested record consume its own "end", which would otherwise
      // close the outer one. In a variant part such as "0: (A: Byte);" the bracketed fields count
      // as the type and are skipped whole.
      NextToken();
      SkipType();
    } else if (kind == ptRoundOpen || kind == ptSquareOpen) {
      SkipBrackets();
    } else {
      NextToken();
    }
    if (lexer_.TokenPos() == before && TokenID() != ptNull) NextToken();
  }
}

// ---- Declaration sections

void TPsSimplePasPar::Section(void (TPsSimplePasPar::*declaration)()) {
  // Passes the section keyword, then reads declarations for as long as an identifier starts one;
  // any other token ends the section and stays for Declarations.
  NextToken();
  while (AtIdentifier()) {
    const int before = lexer_.TokenPos();
    (this->*declaration)();
    if (lexer_.TokenPos() == before) NextToken();
  }
}

void TPsSimplePasPar::NameList(void (TPsSimplePasPar::*name)()) {
  (this->*name)();
  while (TokenID() == ptComma) {
    NextToken();
    // A trailing comma ends the list without a message.
    if (!AtIdentifier()) break;
    (this->*name)();
  }
}

void TPsSimplePasPar::ConstSection() { Section(&TPsSimplePasPar::ConstantDeclaration); }

void TPsSimplePasPar::ConstantDeclaration() {
  ConstantName();
  if (TokenID() == ptColon) {
    NextToken();
    TypeDefinition(false);
  }
  if (TokenID() == ptEqual) {
    NextToken();
    ConstantValue();
  } else {
    SyntaxError(KindText(ptEqual));
  }
  // Type and value may have stopped early; skipping first lets one message do for leftovers before
  // the semicolon.
  SkipToSemicolon();
  Expected(ptSemiColon);
}

void TPsSimplePasPar::ConstantName() { Identifier(); }

// Semicolons within brackets do not end the value, since SkipExpression passes brackets whole:
// "(X: 1; Y: 2)" is one value.
void TPsSimplePasPar::ConstantValue() { SkipExpression({ptSemiColon}); }

void TPsSimplePasPar::TypeSection() { Section(&TPsSimplePasPar::TypeDeclaration); }

void TPsSimplePasPar::TypeDeclaration() {
  TypeName();
  if (TokenID() == ptLower) SkipExpression({ptEqual});  // generic parameters
  if (TokenID() != ptEqual) {
    SyntaxError(KindText(ptEqual));
    // Without "=" the declaration is given up to its semicolon, so the next one starts afresh.
    SkipToSemicolon();
    if (TokenID() == ptSemiColon) NextToken();
    return;
  }
  NextToken();
  // Passes the second word of "TMyInt = type Integer".
  if (TokenID() == ptType) NextToken();
  TypeDefinition(true);
  SkipToSemicolon();
  Expected(ptSemiColon);
}

void TPsSimplePasPar::TypeName() { Identifier(); }

void TPsSimplePasPar::VarSection() { Section(&TPsSimplePasPar::VarDeclaration); }

void TPsSimplePasPar::VarDeclaration() {
  // The names are read before their type: "A, B: Integer" calls VarName twice and TypeDefinition
  // once.
  NameList(&TPsSimplePasPar::VarName);
  if (TokenID() == ptColon) {
    NextToken();
    TypeDefinition(false);
  } else {
    SyntaxError(KindText(ptColon));
  }
  // Also passes an initial value or other text behind the type.
  SkipToSemicolon();
  Expected(ptSemiColon);
}

void TPsSimplePasPar::VarName() { Identifier(); }

// ---- Routines

bool TPsSimplePasPar::AtRoutineKeyword() const {
  return IsOneOf(TokenID(), {ptProcedure, ptFunction, ptConstructor, ptDestructor});
}

void TPsSimplePasPar::RoutineDeclaration(bool withBody) {
  DepthGuard guard(depth_);
  if (TooDeep()) {
    NextToken();
    return;
  }
  if (TokenID() == ptFunction)
    FunctionHeading();
  else
    ProcedureHeading();
  // The section gives only the starting value; a directive such as "forward" can still clear it.
  bool hasBody = withBody;
  RoutineDirectives(hasBody);
  if (!hasBody) {
    HeadingWithoutBody();
    return;
  }
  RoutineBody();
}

void TPsSimplePasPar::RoutineDirectives(bool& hasBody) {
  // Drops whatever the heading left unread, then looks for directives behind the semicolon.
  SkipToSemicolon();
  Expected(ptSemiColon);
  // A directive word followed by a colon or comma is a name: "Message: String" after a method
  // heading is a field and ends the loop.
  while ((AtIdentifier() || TokenID() == ptInline) && IsRoutineDirective(ExID()) &&
         !IsOneOf(lexer_.AheadTokenID(), {ptColon, ptComma})) {
    if (ExID() == ptForward || ExID() == ptExternal || ExID() == ptAbstract) hasBody = false;
    NextToken();
    // Passes a directive's arguments, such as the library name after "external".
    SkipToSemicolon();
    if (TokenID() == ptSemiColon) NextToken();
  }
}

void TPsSimplePasPar::RoutineBody() {
  // Nested routines are read in here through RoutineDeclaration, bodies included, until "begin" is
  // reached.
  Declarations(TDeclarationPart::Local);
  if (TokenID() == ptBegin)
    CompoundStatement();
  else
    SyntaxError(KindText(ptBegin));
  if (TokenID() == ptSemiColon) NextToken();
}

// Serves constructors and destructors as well. For "procedure TForm1.Click(Sender: TObject)"
// RoutineName is called for TForm1 and then for Click.
void TPsSimplePasPar::ProcedureHeading() {
  NextToken();
  QualifiedName(&TPsSimplePasPar::RoutineName);
  if (TokenID() == ptRoundOpen) FormalParameterList();
}

void TPsSimplePasPar::FunctionHeading() {
  NextToken();
  QualifiedName(&TPsSimplePasPar::RoutineName);
  if (TokenID() == ptRoundOpen) FormalParameterList();
  ResultType();
}

void TPsSimplePasPar::ResultType() {
  // A function heading without a result type is accepted without a message.
  if (TokenID() != ptColon) return;
  NextToken();
  TypeDefinition(false);
}

void TPsSimplePasPar::RoutineName() { Identifier(); }

// Does nothing here; RoutineDeclaration calls it once the directives have shown that no body
// follows.
void TPsSimplePasPar::HeadingWithoutBody() {}

void TPsSimplePasPar::FormalParameterList() {
  // The same method reads the index parameters of a property, so the closing bracket depends on
  // the opening one.
  const TptTokenKind closing = TokenID() == ptSquareOpen ? ptSquareClose : ptRoundClose;
  NextToken();
  for (;;) {
    const TptTokenKind kind = TokenID();
    // var and const are stop words for expressions but open a parameter section, hence the
    // exception.
    if (kind == closing || (IsExpressionStop(kind) && kind != ptVar && kind != ptConst)) break;
    const int before = lexer_.TokenPos();
    FormalParameterSection();
    if (TokenID() == ptSemiColon)
      NextToken();
    else if (TokenID() != closing)
      break;
    if (lexer_.TokenPos() == before) NextToken();
  }
  Expected(closing);
}

void TPsSimplePasPar::FormalParameterSection() {
  // "out" counts as a modifier only before another identifier; in "out: Integer" it is the
  // parameter's name.
  if (TokenID() == ptConst || TokenID() == ptVar ||
      ((ExID() == ptOut || Lexer().Token() == u"constref") && lexer_.AheadTokenID() == ptIdentifier))
    NextToken();
  if (!AtIdentifier()) {
    SyntaxError(KindText(ptIdentifier));
    return;
  }
  NameList(&TPsSimplePasPar::ParameterName);
  // The type is optional, as in an untyped "var Buffer".
  if (TokenID() == ptColon) {
    NextToken();
    TypeDefinition(false);
  }
  if (TokenID() == ptEqual) {
    NextToken();
    SkipExpression({ptSemiColon, ptRoundClose, ptSquareClose});
  }
}

void TPsSimplePasPar::ParameterName() { Identifier(); }

// ---- Class types

void TPsSimplePasPar::ClassType() {
  DepthGuard guard(depth_);
  if (TooDeep()) {
    SkipBlock();
    return;
  }
  // Passes the opening keyword. The loop below takes "abstract" and "sealed" as modifiers unless a
  // colon follows, which makes them a field's name.
  NextToken();
  while ((ExID() == ptAbstract || ExID() == ptSealed) && lexer_.AheadTokenID() != ptColon) NextToken();
  if (ExID() == ptHelper) {
    // For "class helper for TBase" the extended type is skipped and not reported as an ancestor.
    NextToken();
    if (TokenID() == ptFor) NextToken();
    SkipType();
  }
  if (TokenID() == ptSemiColon) return;  // forward declaration
  if (TokenID() == ptRoundOpen) {
    ClassHeritage();
    if (TokenID() == ptSemiColon) return;  // "class(TBase);": no members of its own
  }
  if (TokenID() == ptSquareOpen) SkipBrackets();  // an interface's GUID
  ClassBody();
}

void TPsSimplePasPar::ClassHeritage() {
  NextToken();
  while (AtIdentifier()) {
    // Only the last part of a dotted ancestor reaches AncestorId: "class(Classes.TList, IFoo)"
    // calls it for TList and IFoo.
    while (lexer_.AheadTokenID() == ptPoint) {
      Identifier();
      NextToken();
      if (!AtIdentifier()) break;
    }
    if (!AtIdentifier()) break;
    AncestorId();
    if (TokenID() == ptLower) SkipExpression({ptComma, ptRoundClose});  // generic arguments
    if (TokenID() != ptComma) break;
    NextToken();
  }
  Expected(ptRoundClose);
}

void TPsSimplePasPar::AncestorId() { Identifier(); }

void TPsSimplePasPar::ClassBody() {
  for (;;) {
    const int before = lexer_.TokenPos();
    if (BodyEnded()) return;
    const TptTokenKind kind = TokenID();
    switch (kind) {
      case ptProcedure:
      case ptFunction:
      case ptConstructor:
      case ptDestructor:
        ClassMethodHeading();
        break;
      case ptClass:
        NextToken();
        if (AtRoutineKeyword())
          ClassMethodHeading();
        else if (TokenID() == ptProperty)
          ClassProperty();
        break;
      case ptProperty:
        ClassProperty();
        break;
      case ptVar:
      case ptThreadvar:
        // Only the keyword is dropped; the variables behind it are then read as ordinary fields.
        NextToken();
        break;
      case ptConst:
      case ptType:
        // Nested sections of a class are read without hooks, declaration by declaration.
        NextToken();
        while (AtIdentifier()) {
          const int start = lexer_.TokenPos();
          SkipToSemicolon();
          if (TokenID() == ptSemiColon) NextToken();
          if (lexer_.TokenPos() == start) break;
        }
        break;
      case ptIdentifier:
        // A visibility word followed by a colon or comma is a field's name, so "Public: Integer"
        // declares a field.
        if (IsVisibilityWord(ExID()) && !IsOneOf(lexer_.AheadTokenID(), {ptColon, ptComma}))
          ClassVisibility();
        else
          ClassField();
        break;
      case ptSquareOpen:
        SkipBrackets();
        break;
      default:
        SyntaxError(KindText(ptEnd));
        NextToken();
        break;
    }
    if (lexer_.TokenPos() == before && TokenID() != ptNull) NextToken();
  }
}

void TPsSimplePasPar::ClassVisibility() {
  // "strict" is followed by a second word, so two tokens are passed.
  if (ExID() == ptStrict) NextToken();
  NextToken();
}

void TPsSimplePasPar::ClassField() {
  // Fields go through Identifier and SkipType, so unlike variables they reach neither VarName nor
  // TypeId.
  NameList(&TPsSimplePasPar::Identifier);
  if (TokenID() == ptColon) {
    NextToken();
    SkipType();
  } else {
    SyntaxError(KindText(ptColon));
  }
  SkipToSemicolon();
  Expected(ptSemiColon);
}

void TPsSimplePasPar::ClassMethodHeading() {
  // Kept because NextToken replaces the keyword, which decides both the name method and whether a
  // result type is read.
  const TptTokenKind keyword = TokenID();
  NextToken();
  switch (keyword) {
    case ptConstructor:
      QualifiedName(&TPsSimplePasPar::ConstructorName);
      break;
    case ptDestructor:
      QualifiedName(&TPsSimplePasPar::DestructorName);
      break;
    default:
      QualifiedName(&TPsSimplePasPar::MethodName);
      break;
  }
  if (TokenID() == ptRoundOpen) FormalParameterList();
  if (keyword == ptFunction) ResultType();
  // RoutineDirectives needs a variable to clear, but the answer is not used: a heading inside a
  // class has no body there.
  bool hasBody = false;
  RoutineDirectives(hasBody);
}

void TPsSimplePasPar::MethodName() { Identifier(); }

void TPsSimplePasPar::ConstructorName() { Identifier(); }

void TPsSimplePasPar::DestructorName() { Identifier(); }

void TPsSimplePasPar::ClassProperty() {
  NextToken();
  if (!AtIdentifier()) {
    SyntaxError(KindText(ptIdentifier));
    SkipToSemicolon();
    Expected(ptSemiColon);
    return;
  }
  PropertyName();
  if (TokenID() == ptSquareOpen) FormalParameterList();
  // The type may be absent, as when a property is redeclared by name alone.
  if (TokenID() == ptColon) {
    NextToken();
    TypeDefinition(false);
  }
  SkipToSemicolon();  // read, write, index, stored, default…
  Expected(ptSemiColon);
  // Handles "default;" standing behind the property's own semicolon, as for an array property;
  // both the word and its semicolon are passed.
  if (ExID() == ptDefault && lexer_.AheadTokenID() == ptSemiColon) {
    NextToken();
    NextToken();
  }
}

void TPsSimplePasPar::PropertyName() { Identifier(); }

// ---- Statements

void TPsSimplePasPar::CompoundStatement() { BlockThroughEnd(false); }

// A case statement has no "begin" but closes with an "end" of its own, so it is read like a block.
void TPsSimplePasPar::CaseStatement() { BlockThroughEnd(false); }

void TPsSimplePasPar::TryStatement() { BlockThroughEnd(true); }

void TPsSimplePasPar::BlockThroughEnd(bool isTry) {
  DepthGuard guard(depth_);
  if (TooDeep()) {
    SkipBlock();
    return;
  }
  NextToken();
  // For a try block the list also stops at "except" or "finally", and the handler part is then
  // read as a second list.
  StatementList(isTry);
  if (isTry && (TokenID() == ptExcept || TokenID() == ptFinally)) {
    NextToken();
    StatementList(false);
  }
  // If "end" is missing, the fault is reported and the token that ended the list stays for the
  // outer level.
  Expected(ptEnd);
}

void TPsSimplePasPar::StatementList(bool inTry) {
  // Statements are taken token by token; only the blocks that end with "end" have a structure
  // that matters here.
  for (;;) {
    const TptTokenKind kind = TokenID();
    switch (kind) {
      case ptEnd:
      case ptNull:
        return;
      case ptExcept:
      case ptFinally:
        // Outside the first part of a try block these words are passed over, so a stray one does
        // not close the block.
        if (inTry) return;
        NextToken();
        break;
      case ptBegin:
        // The nested block consumes its own "end". In "begin if A then begin B end; C end" the
        // list therefore runs on to C, and the last "end" closes the outer block.
        CompoundStatement();
        break;
      case ptCase:
        CaseStatement();
        break;
      case ptTry:
        TryStatement();
        break;
      case ptProcedure:
      case ptFunction:
      case ptConstructor:
      case ptDestructor:
        // A routine keyword among statements is taken as a sign of a missing "end"; returning lets
        // the next routine still be read.
        return;
      default:
        if (IsPartBoundary(kind)) return;
        NextToken();
        break;
    }
  }
}

void TPsSimplePasPar::SkipBlock() {
  // Counts openers and ends without recursion, which is why it serves when nesting is too deep.
  // "begin case X of end end" goes 1, 2, 1, 0 and stops behind the last "end". Started on any
  // other token, it passes just that one.
  int open = 0;
  for (;;) {
    const TptTokenKind kind = TokenID();
    if (kind == ptNull) return;
    if (IsOneOf(kind, {ptBegin, ptCase, ptTry, ptRecord, ptClass, ptObject, ptInterface, ptAsm}))
      ++open;
    else if (kind == ptEnd)
      --open;
    NextToken();
    if (open <= 0) return;
  }
}

// ---- Skipping

void TPsSimplePasPar::SkipBrackets() {
  // Both bracket kinds share one counter: "(a[1])" goes 1, 2, 1, 0 and ends behind the last
  // bracket. A stop word ends the skip early and is not consumed.
  int depth = 0;
  for (;;) {
    const TptTokenKind kind = TokenID();
    if (kind == ptRoundOpen || kind == ptSquareOpen) {
      ++depth;
    } else if (kind == ptRoundClose || kind == ptSquareClose) {
      --depth;
    } else if (IsBracketStop(kind)) {
      return;
    }
    NextToken();
    if (depth <= 0) return;
  }
}

// Leaves the stop token unread, and may consume nothing at all if it already stands on one. Listed
// stops inside brackets do not count, because SkipBrackets passes those whole.
void TPsSimplePasPar::SkipExpression(std::initializer_list<TptTokenKind> stops) {
  for (;;) {
    const TptTokenKind kind = TokenID();
    if (IsOneOf(kind, stops) || IsExpressionStop(kind)) return;
    if (kind == ptRoundOpen || kind == ptSquareOpen)
      SkipBrackets();
    else
      NextToken();
  }
}

// May also halt at a word such as "begin" or "end", so callers test for the semicolon before
// passing it.
void TPsSimplePasPar::SkipToSemicolon() { SkipExpression({ptSemiColon}); }

}  // namespace kx
