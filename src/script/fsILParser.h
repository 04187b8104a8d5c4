// The first step of compiling a script: the source is read with the tokenizer under the control of
// a language grammar (an XML document registered by language name) and becomes the XML-coded
// program, whose elements name declarations, statements, expressions and designators with their
// source positions. The engine knows no language: everything language-specific is in the grammar.
//
// The loader then walks that program and builds the program objects: declarations, statements,
// expressions and designators, with names, types and argument counts settled before anything runs.
// A string or a Variant is indexed through the items "__StringHelper" and "__ArrayHelper" of the
// scope (fsIndexHelpers.h); an index step on the result of another index step gets a helper of its
// own, and so does the step before it, through which the element is written back.
//
// Choices of this build: the "#language" first line ends at CR or LF; folders of the include path
// are joined to a unit name with '/'; a rule marked err records its error whenever it ends without a
// match, also when the token matched and one of its children failed; an argument 0 is accepted for an
// object parameter (the nil object). A member of a Variant that is Null at load time, or of a nil
// class variable with class late binding on, is looked up when it is first used; still unknown then,
// it raises "Undeclared identifier" there; so is a name inside a with over a Variant that is no item
// of the scope. A name that is no member of a component's class is the component it owns under that
// name when the program loads; the step owns the item made for it. The members of an automation
// object are looked up by name when they run; their argument counts are checked like any other
// call's, so an index written straight after the object is refused when the program loads.
#pragma once

#include <vector>

#include "platform/rtl/Objects.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "script/fsItems.h"
#include "script/fsParser.h"
#include "script/fsXML.h"

namespace kx {

class TfsScript;
class TfsClassVariable;
class TfsCustomVariable;
class TfsDesignator;
class TfsExpression;
class TfsSetExpression;
class TfsStatement;

enum TfsEmitOp { emNone, emCreate, emFree };

class TfsILParser : public TObject {
 public:
  explicit TfsILParser(TfsScript* AProgram);
  ~TfsILParser() override;
  String ClassName() const override { return u"TfsILParser"; }

  // Configures the tokenizer from the grammar of that language; "Language '%s' not found" when
  // no grammar is registered under the name.
  void SelectLanguage(StringView ALangName);
  // Builds ILScript from the source; the program's ErrorMsg and ErrorPos carry the first recorded
  // error (both empty on success).
  bool MakeILScript(StringView AText);

  // The program loader: builds the program objects of ILScript inside the program. The program's
  // ErrorMsg, ErrorPos and ErrorUnit tell where loading stopped.
  void ParseILScript();
  // Builds a designator from its element; the caller owns it.
  TfsDesignator* DoDesignator(TfsXMLItem* AElement, TfsScript* AScope, TfsEmitOp AEmitOp = emNone);

  TfsXMLDocument* ILScript() const { return FILScript.get(); }
  TfsXMLDocument* Grammar() const { return FGrammar.get(); }
  const String& LangName() const { return FLangName; }
  bool NeedDeclareVars() const { return FNeedDeclareVars; }
  TfsParser& Parser() { return *FParser; }
  TfsScript* Program() const { return FProgram; }
  const String& UnitName() const { return FUnitName; }
  TStringList& UsesList() { return FUsesList; }

 private:
  // One MakeILScript call: the XML lines emitted so far and the first recorded error.
  void LoadProgram(TfsXMLItem* AElement, TfsScript* AScope);
  void LoadStatementList(TfsXMLItem* AElement, TfsScript* AScope, TfsStatement* AList);
  void LoadStatement(TfsXMLItem* AElement, TfsScript* AScope, TfsStatement* AList);
  void LoadAssignment(TfsXMLItem* AElement, TfsScript* AScope, TfsStatement* AList);
  void LoadWith(TfsXMLItem* AElement, TfsScript* AScope, TfsStatement* AList);
  void LoadUses(TfsXMLItem* AElement, TfsScript* AScope);
  void DeclareVariables(TfsXMLItem* AElement, TfsScript* AScope, TfsStatement* AList);
  void DeclareConstant(TfsXMLItem* AElement, TfsScript* AScope);
  void DeclareProcedure(TfsXMLItem* AElement, TfsScript* AScope);
  void DeclareFunction(TfsXMLItem* AElement, TfsScript* AScope);
  void LoadParameters(TfsXMLItem* AElement, TfsCustomVariable* ARoutine, TfsScript* ALocal);
  void LoadRoutineBody(TfsXMLItem* AElement, TfsScript* AScope);
  TfsCustomVariable* MakeVariable(TfsXMLItem* AElement, TfsScript* AScope, const String& AName, TfsStatement* AList,
                                  bool AParam, bool AVarParam);
  TfsExpression* LoadExpression(TfsXMLItem* AElement, TfsScript* AScope);
  void LoadExpressionItems(TfsXMLItem* AElement, TfsScript* AScope, TfsExpression* AExpression);
  TfsSetExpression* LoadSet(TfsXMLItem* AElement, TfsScript* AScope);
  TfsVarType ResolveType(String& ATypeName);
  TfsCustomVariable* FindOrDeclareVariable(TfsScript* AScope, const String& AName);
  void CheckNotRedeclared(TfsScript* AScope, const String& AName);
  void CheckAssignable(TfsCustomVariable* ATarget, TfsCustomVariable* ASource);
  TfsClassVariable* FindScriptClass(const String& AName);
  void CheckArguments(TfsDesignator* ADesignator);
  bool ResolveWith(TfsDesignator* ADesignator, TfsScript* AScope, const String& AName, TfsXMLItem* AElement);
  void LoadOLECalls(TfsDesignator* ADesignator, TfsXMLItem* AElement, int AFrom, TfsScript* AScope);

  struct TMatchState {
    std::vector<String> Lines;
    bool ErrorRecorded = false;
    String ErrorMsg;
    String ErrorPos;
    bool ErrorTerm = false;
  };

  bool MatchNode(TfsXMLItem* ANode);
  bool MatchLoop(TfsXMLItem* ANode, std::int32_t AStart, bool AOptional);
  void RecordError(TfsXMLItem* ANode, std::int32_t AStart);
  void ClearError();
  void WrapOutput(TfsXMLItem* ANode, std::int32_t AStart, std::size_t AOutputStart, bool ASuccess);
  void IncludeUnit(const String& AName, std::size_t& AIndex);
  // "line:column" of APosition after blanks are skipped; the tokenizer's position is kept.
  String PositionAfterSpaces(std::int32_t APosition);
  void Emit(String ALine) { FState->Lines.push_back(std::move(ALine)); }

  String FErrorPos;
  std::unique_ptr<TfsXMLDocument> FGrammar;
  std::unique_ptr<TfsXMLDocument> FILScript;
  String FLangName;
  bool FNeedDeclareVars = true;
  std::unique_ptr<TfsParser> FParser;
  TfsScript* FProgram;
  TfsXMLItem* FProgRoot = nullptr;
  TfsXMLItem* FRoot = nullptr;
  String FUnitName;
  TStringList FUsesList;
  TStringList FWithList;
  TMatchState* FState = nullptr;
};

// Installs the IL parser and its loader as the script program's compiler (Compile, GetILCode,
// SetILCode). A load that fails removes the items and statements it added; an earlier program stays.
void InstallILCompiler();

}  // namespace kx
