// A recursive-descent reader of "PascalScript" source (units, programs and plain scripts) that
// does nothing but walk the text: every construct has a virtual hook that reads it, and a
// descendant overrides a hook to record what it needs before or after calling the base. Syntax
// errors never raise: they go to OnMessage when it is assigned, and reading carries on to the end.
//
// Choices where the language leaves room: a type is named once, by its first token (an
// identifier, a type word, "(" of an enumeration, "record", "array"…, or the last part of a
// dotted name), through TypeId; the rest of a constructed type is skipped. The fields of records
// and classes are read without hooks. An interface type is read as a class type. Interface-only
// reading stops a unit at "implementation"; a program or a plain script has no such part and is
// read whole.
#pragma once

#include <functional>
#include <initializer_list>

#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "script/PsPasLex.h"

namespace kx {

// Text of a syntax error: what was expected and what was found.
inline constexpr StringView SPsExpected = u"'%s' expected but '%s' found";

class TPsSimplePasPar {
 public:
  using TMessageEvent = std::function<void(StringView message, int line, int column)>;

  TPsSimplePasPar() = default;
  virtual ~TPsSimplePasPar() = default;
  TPsSimplePasPar(const TPsSimplePasPar&) = delete;
  TPsSimplePasPar& operator=(const TPsSimplePasPar&) = delete;

  // Reads the UTF-16 text of Source (little-endian, from its first byte; a byte-order mark is
  // skipped) as the unit of that name.
  void Run(StringView unitName, TStream& source);

  bool InterfaceOnly = false;
  // Syntax errors, with the 1-based line and column of the token where they were seen.
  TMessageEvent OnMessage;

  TPsPasLex& Lexer() { return lexer_; }
  const TPsPasLex& Lexer() const { return lexer_; }
  const String& UnitName() const { return unitName_; }

 protected:
  // The per-token step: advances to the next token that is neither blank nor comment.
  virtual void NextToken();

  // ---- Unit and program structure
  virtual void ParseFile();
  virtual void UnitFile();
  virtual void ProgramFile();
  virtual void InterfaceSection();
  virtual void ImplementationSection();
  virtual void InitializationSection();

  // ---- Uses clause; each unit name is an identifier (dotted names allowed) or a string constant
  virtual void UsesClause();
  virtual void UsedUnitName();

  // ---- Declaration sections (the hooks ending in Declaration run once per declaration)
  virtual void ConstSection();
  virtual void ConstantDeclaration();
  virtual void ConstantName();
  // At the first token of a constant's value.
  virtual void ConstantValue();
  virtual void TypeSection();
  virtual void TypeDeclaration();
  virtual void TypeName();
  virtual void VarSection();
  virtual void VarDeclaration();
  virtual void VarName();
  // At the token that names a type (see the header): consumes it.
  virtual void TypeId();
  // Identifiers separated by commas (the values of an enumeration).
  virtual void IdentifierList();
  // Consumes one identifier; every name the reader takes passes here.
  virtual void Identifier();

  // ---- Routines outside class bodies; the current token is the keyword
  virtual void ProcedureHeading();  // procedure, constructor, destructor
  virtual void FunctionHeading();
  virtual void RoutineName();
  // A heading that no body follows: in an interface part, forward or external.
  virtual void HeadingWithoutBody();
  // A parenthesised (or, for an indexed property, bracketed) list of formal parameters.
  virtual void FormalParameterList();
  // One group of parameters sharing a type: "const a, b: Integer".
  virtual void FormalParameterSection();
  virtual void ParameterName();

  // ---- Class types; ClassType runs at the keyword and reads through the closing "end"
  virtual void ClassType();
  virtual void ClassHeritage();
  virtual void AncestorId();
  virtual void ClassVisibility();
  // A method heading in a class body; the current token is its keyword.
  virtual void ClassMethodHeading();
  virtual void MethodName();
  virtual void ConstructorName();
  virtual void DestructorName();
  virtual void ClassProperty();
  virtual void PropertyName();

  // ---- Blocks of statements
  virtual void CompoundStatement();
  virtual void CaseStatement();
  virtual void TryStatement();

  // Consumes the token when it is of that kind; reports the error otherwise.
  void Expected(TptTokenKind kind);
  void SyntaxError(StringView expected);
  TptTokenKind TokenID() const { return lexer_.TokenID(); }
  TptTokenKind ExID() const { return lexer_.ExID(); }
  // An identifier, or a directive word used as one.
  bool AtIdentifier() const { return lexer_.TokenID() == ptIdentifier; }

 private:
  enum class TDeclarationPart { Program, Interface, Implementation, Local };

  // Declarations until something that is not one; Part decides which tokens end them.
  void Declarations(TDeclarationPart part);
  // The section's keyword, then its declarations while a name starts one.
  void Section(void (TPsSimplePasPar::*declaration)());
  // Names separated by commas, each read by Name.
  void NameList(void (TPsSimplePasPar::*name)());
  void RoutineDeclaration(bool withBody);
  void RoutineDirectives(bool& hasBody);
  void RoutineBody();
  void QualifiedName(void (TPsSimplePasPar::*namePart)());
  void ResultType();
  void TypeDefinition(bool inTypeDeclaration);
  // Reads a type without hooks (fields, element types, procedural types).
  void SkipType();
  // One type; when Named its first token goes through TypeId.
  void ReadType(bool named);
  void SkipRecordBody();
  // True where a record or class body ends: its "end" is consumed; a word that opens another
  // part (or the end of the text) is reported as a missing "end" and left in place.
  bool BodyEnded();
  void ClassBody();
  void ClassField();
  // From the opening word of a block through its "end"; a try block has its except or finally part.
  void BlockThroughEnd(bool isTry);
  void StatementList(bool inTry);
  // Skips an expression up to a token of the given kinds at bracket depth 0.
  void SkipExpression(std::initializer_list<TptTokenKind> stops);
  // Skips a balanced ( ) or [ ] group starting at the opening token.
  void SkipBrackets();
  void SkipToSemicolon();
  bool AtRoutineKeyword() const;

  // Nesting guard: records, blocks and local routines deeper than this are skipped flat.
  static constexpr int kMaxDepth = 200;
  struct DepthGuard {
    explicit DepthGuard(int& depth) : depth_(depth) { ++depth_; }
    ~DepthGuard() { --depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
    int& depth_;
  };
  bool TooDeep() const { return depth_ > kMaxDepth; }
  // Skips a block from its opening word through the matching "end", counting nested blocks.
  void SkipBlock();

  TPsPasLex lexer_;
  String unitName_;
  bool started_ = false;
  int depth_ = 0;
};

}  // namespace kx
