// The first step of compiling a script: the source is read with the tokenizer under the control of
// a language grammar (an XML document registered by language name) and becomes the XML-coded
// program, whose elements name declarations, statements, expressions and designators with their
// source positions. The engine knows no language: everything language-specific is in the grammar.
//
// Choices of this build: the "#language" first line ends at CR or LF; folders of the include path
// are joined to a unit name with '/'; a rule marked err records its error whenever it ends without a
// match, also when the token matched and one of its children failed.
#pragma once

#include <vector>

#include "platform/rtl/Objects.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "script/fsParser.h"
#include "script/fsXML.h"

namespace kx {

class TfsScript;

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

}  // namespace kx
