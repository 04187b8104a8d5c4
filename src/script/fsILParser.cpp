/*
 * Turns script text into a program tree in two phases, with an XML document as the intermediate
 * form (IL). First a grammar, itself XML, is matched against the text by recursive descent, and
 * the matches emit lines that are read back as the IL document. Then the loader walks that
 * document and builds variables, routines, statements and expressions in a script object. The
 * phases can run apart, so stored IL can be loaded without its source. Grammar matching reports
 * failure through a shared state record, the loader through exceptions together with the current
 * error position.
 */
#include "script/fsILParser.h"

#include <algorithm>
#include <filesystem>
#include <functional>

#include "platform/rtl/Dispatch.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Streams.h"
#include "script/fsClasses.h"
#include "script/fsDesignator.h"
#include "script/fsExpression.h"
#include "script/fsIndexHelpers.h"
#include "script/fsScript.h"
#include "script/fsStatements.h"
#include "script/fsTools.h"
#include "script/fs_idisp.h"

namespace kx {

namespace {

constexpr StringView kHeader = u"<?xml version=\"1.0\"?>";

String Lower(const String& AText) { return AnsiLowerCase(AText); }

// The unescaped value of the text attribute of one emitted line.
String TextOfLine(const String& ALine) {
  TfsXMLItem item;
  // The attributes begin at the first blank, after the element name: for a line holding a string
  // element with the text 'a.pas', the part from the blank on is parsed and 'a.pas' comes back
  // with its quotes.
  const std::size_t blank = ALine.find(u' ');
  if (blank != String::npos) item.SetText(StringView(ALine).substr(blank));
  return item.GetProp(u"text");
}

bool FileExists(const String& AFileName) {
  // With an error code passed in, a path that cannot be examined gives false instead of an
  // exception. A directory of that name gives false too.
  std::error_code error;
  return std::filesystem::is_regular_file(std::filesystem::path(StringToUtf8(AFileName)), error);
}

}  // namespace

TfsILParser::TfsILParser(TfsScript* AProgram)
    : FGrammar(std::make_unique<TfsXMLDocument>()),
      FILScript(std::make_unique<TfsXMLDocument>()),
      FParser(std::make_unique<TfsParser>()),
      FProgram(AProgram) {}

TfsILParser::~TfsILParser() = default;

void TfsILParser::SelectLanguage(StringView ALangName) {
  // The parser is emptied before the new settings go in, which also matters when MakeILScript
  // changes the language halfway: it has to hand its text to the parser again afterwards.
  FParser->Clear();
  FLangName = String(ALangName);
  const String grammar = LanguageGrammar(ALangName);
  TBytesStream stream;
  const std::string bytes = StringToUtf8(grammar);
  stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  stream.SetPosition(0);
  FGrammar->LoadFromStream(stream);
  FRoot = FGrammar->Root();

  // The parser section of the grammar configures the tokenizer; the remaining top-level items are
  // the rules that MatchNode finds by name.
  TfsXMLItem* parser = FRoot->FindItem(u"parser");
  TfsXMLItem* keywords = parser->FindItem(u"keywords");
  for (int i = 0; i < keywords->Count(); ++i) FParser->Keywords().Add(keywords->GetItems(i)->Name());

  // Settings are matched by lower-cased name, and one that is not known here is passed over. The
  // switches react to a single value only: specstrchar and casesensitive to 1, declarevars and
  // skipeol to 0.
  for (int i = 0; i < parser->Count(); ++i) {
    TfsXMLItem* setting = parser->GetItems(i);
    const String name = Lower(setting->Name());
    const String text = setting->GetProp(u"text");
    if (name == u"identchars") {
      FParser->ConstructCharset(text);
    } else if (name == u"commentline1") {
      FParser->SetCommentLine1(text);
    } else if (name == u"commentline2") {
      FParser->SetCommentLine2(text);
    } else if (name == u"commentblock1") {
      FParser->SetCommentBlock1(text);
    } else if (name == u"commentblock2") {
      FParser->SetCommentBlock2(text);
    } else if (name == u"stringquotes") {
      FParser->SetStringQuotes(text);
    } else if (name == u"hexsequence") {
      FParser->SetHexSequence(text);
    } else if (name == u"specstrchar") {
      if (text == u"1") FParser->SetSpecStrChar(true);
    } else if (name == u"declarevars") {
      if (text == u"0") FNeedDeclareVars = false;
    } else if (name == u"skipeol") {
      if (text == u"0") FParser->SetSkipEOL(false);
    } else if (name == u"skipchar") {
      FParser->SetSkiPChar(text);
    } else if (name == u"casesensitive") {
      if (text == u"1") FParser->SetCaseSensitive(true);
    }
  }

  if (FProgram && FProgram->ExtendedCharset()) {
    // Reads back the character set that the settings left and adds the codes 128 to 255 to it, so
    // this has to follow the loop above.
    TfsIdentifierCharset charset = FParser->IdentifierCharset();
    for (int c = 128; c <= 255; ++c) charset.set(static_cast<std::size_t>(c));
    FParser->SetIdentifierCharset(charset);
  }
}

bool TfsILParser::MakeILScript(StringView AText) {
  // Parser positions count from 1 while indexes into AText count from 0, hence the additions and
  // subtractions of one below.
  FParser->SetText(AText);
  std::int32_t start = 1;
  if (!AText.empty() && AText.front() == u'#') {
    // Position 2 is the character after the number sign. Text that starts with the sign but goes
    // on with another word is parsed from position 1 like any other.
    FParser->SetPosition(2);
    if (AnsiSameText(FParser->GetWord(), u"language")) {
      // Traced for "#language PascalScript", CR LF, "begin": the word ends at index 9, the line at
      // index 22, the trimmed text between them is the language name, and parsing starts at 22 + 2
      // + 1 = 25, the position of the b.
      const std::size_t wordEnd = static_cast<std::size_t>(FParser->Position() - 1);
      const std::size_t lineEnd = AText.find_first_of(u"\r\n", wordEnd);
      const String name = Trim(AText.substr(wordEnd, lineEnd == StringView::npos ? StringView::npos : lineEnd - wordEnd));
      SelectLanguage(name);
      FParser->SetText(AText);
      if (lineEnd == StringView::npos) {
        // The directive is the whole text, so parsing starts just behind the last character.
        start = static_cast<std::int32_t>(AText.size()) + 1;
      } else {
        // CR LF ends the line with two characters, a lone CR or LF with one.
        const bool crlf = AText[lineEnd] == u'\r' && lineEnd + 1 < AText.size() && AText[lineEnd + 1] == u'\n';
        start = static_cast<std::int32_t>(lineEnd + (crlf ? 2 : 1)) + 1;
      }
    }
  }
  FParser->SetPosition(start);

  // The match state lives on the stack and FState points to it only while MatchNode runs. The
  // previous pointer is put back on both ways out, as it must not outlive this call.
  TMatchState state;
  TMatchState* outer = FState;
  FState = &state;
  bool result = false;
  try {
    result = MatchNode(FRoot ? FRoot->FindItem(u"program") : FGrammar->Root()->FindItem(u"program"));
  } catch (...) {
    FState = outer;
    throw;
  }
  FState = outer;
  // A match is not enough: a loop may report success and still leave an error recorded, see
  // MatchLoop. Such a text is refused here.
  result = result && !state.ErrorRecorded;

  if (result) {
    std::string text = "\xEF\xBB\xBF" + StringToUtf8(kHeader) + "\r\n<program>\r\n";
    for (const String& line : state.Lines) text += StringToUtf8(line) + "\r\n";
    text += "</program>\r\n";
    TBytesStream stream;
    stream.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
    // The three bytes of the byte order mark are skipped, so the document reader starts at the XML
    // header.
    stream.SetPosition(3);
    FILScript->LoadFromStream(stream);
    // The type names of the grammar travel with the IL, so that ResolveType can translate them by
    // the language the text was written in, even when that of the loading parser differs.
    auto* types = new TfsXMLItem;
    types->Assign(FGrammar->Root()->FindItem(u"types"));
    FILScript->Root()->AddItem(types);
  }
  if (FProgram) {
    // Also done after success, when both strings are empty; this wipes the message of an earlier
    // run, by which the compiler callbacks judge the outcome.
    FProgram->SetErrorPos(state.ErrorPos);
    FProgram->SetErrorMsg(state.ErrorMsg);
  }
  return result;
}

// Gives the line and column of the first token at or after APosition, so that messages point at a
// token and not at the blanks before it. The parser position is the same afterwards.
String TfsILParser::PositionAfterSpaces(std::int32_t APosition) {
  const std::int32_t saved = FParser->Position();
  FParser->SetPosition(APosition);
  FParser->SkipSpaces();
  String result = FParser->GetXYPosition();
  FParser->SetPosition(saved);
  return result;
}

void TfsILParser::RecordError(TfsXMLItem* ANode, std::int32_t AStart) {
  const String err = ANode->GetProp(u"err");
  // The first error wins. Inner nodes fail before the nodes around them, so the message of the
  // innermost node that has an err attribute is kept, and the more general ones outside do not
  // replace it.
  if (err.empty() || FState->ErrorRecorded) return;
  FState->ErrorRecorded = true;
  // The err attribute is a key into the errors list of the grammar's parser section, where the
  // message text is.
  FState->ErrorMsg = FRoot->FindItem(u"parser")->FindItem(u"errors")->FindItem(err)->GetProp(u"text");
  FState->ErrorPos = PositionAfterSpaces(AStart);
  FState->ErrorTerm = ANode->GetProp(u"term") == u"1";
}

void TfsILParser::ClearError() {
  FState->ErrorRecorded = false;
  FState->ErrorMsg.clear();
  FState->ErrorPos.clear();
  FState->ErrorTerm = false;
}

// Matches one grammar node at the current position and emits its output. A node first matches
// itself (a token, a rule named by it, or a choice), then its children as a sequence that must
// follow. What a rule matches is thus decided by recursion between this method and MatchLoop, with
// the parser position and FState->Lines as the shared state.
bool TfsILParser::MatchNode(TfsXMLItem* ANode) {
  const std::int32_t start = FParser->Position();
  // Remembers how many lines existed before this node, so that WrapOutput can enclose, or for a
  // failed rule drop, exactly what was emitted since.
  const std::size_t outputStart = FState->Lines.size();
  const String name = Lower(ANode->Name());
  const String text = Lower(ANode->GetProp(u"text"));
  const bool topLevel = ANode->Parent() == FRoot;

  bool matched = false;
  bool isToken = false;
  String token;
  // A rule itself reads no token; it succeeds or fails by its children.
  if (topLevel) {
    matched = true;
  } else if (name == u"char") {
    if (ANode->GetProp(u"skip") != u"0") FParser->SkipSpaces();
    token = FParser->GetChar();
    isToken = true;
  } else if (name == u"keyword") {
    token = FParser->GetWord();
    isToken = true;
  } else if (name == u"ident") {
    token = FParser->GetIdent();
    isToken = true;
  } else if (name == u"number") {
    token = FParser->GetNumber();
    isToken = true;
  } else if (name == u"string") {
    token = FParser->GetString();
    isToken = true;
  } else if (name == u"frstring") {
    token = FParser->GetFRString();
    // The report expression becomes a call of the script function Get with its text.
    const String pos = u" pos=\"" + FParser->GetXYPosition() + u"\"";
    // These lines have the same shape as the IL of a written call: a designator with one node and
    // one argument expression. The loader therefore needs no case of its own for report
    // expressions.
    Emit(u"<dsgn" + pos + u">");
    Emit(u"<node text=\"Get\"" + pos + u"/>");
    Emit(u"<expr" + pos + u">");
    Emit(u"<string text=\"'" + EscapeXMLText(token) + u"'\"" + pos + u"/>");
    Emit(u"</expr>");
    Emit(u"</dsgn>");
    isToken = true;
  } else if (name == u"eol") {
    matched = FParser->GetEOL();
  } else if (name == u"sequence") {
    matched = true;
  } else if (name == u"switch" || name == u"optionalswitch") {
    // The first alternative that matches ends the search, so their order in the grammar matters
    // where one is the beginning of another. A switch without alternatives matches.
    matched = ANode->Count() == 0;
    for (int i = 0; i < ANode->Count() && !matched; ++i) matched = MatchNode(ANode->GetItems(i));
    if (!matched) {
      if (name == u"optionalswitch") return true;
      RecordError(ANode, start);
    }
    // Choices, loops and optional groups return from their own branches, because the common part
    // below would match their children a second time. Their node and add attributes have no effect
    // for the same reason.
    return matched;
  } else if (name == u"loop" || name == u"optionalloop") {
    return MatchLoop(ANode, start, name == u"optionalloop");
  } else if (name == u"optional") {
    for (int i = 0; i < ANode->Count(); ++i) {
      if (!MatchNode(ANode->GetItems(i))) {
        // An optional group counts as a whole: if its second child fails, the text read by the
        // first is given back as well, and the node still reports success.
        FParser->SetPosition(start);
        break;
      }
    }
    return true;
  } else {
    // Any other name refers to a top-level rule of the grammar. A name without a rule is a mistake
    // in the grammar and not in the script, so it raises an exception instead of recording an
    // error.
    const int rule = FRoot->Find(name);
    if (rule < 0) throw Exception(SInvalidLanguage);
    matched = MatchNode(FRoot->GetItems(rule));
  }

  if (isToken) {
    // Without a text attribute any token of the kind will do, but an empty token means that
    // nothing of the kind stood there and is refused in both cases.
    const bool textMatches = text.empty() || (FParser->CaseSensitive() ? token == text : AnsiSameText(token, text));
    matched = !token.empty() && textMatches;
  }

  bool result = matched;
  if (matched) {
    // An inner node is wrapped before its children run, so its element encloses only what the node
    // itself produced, such as the output of the rule it names. The children's output follows as
    // siblings. A rule is wrapped at the end and encloses everything.
    if (!topLevel) WrapOutput(ANode, start, outputStart, true);
    const String add = ANode->GetProp(u"add");
    if (!add.empty()) {
      // An ident node with add set to node that reads Foo emits a node element with the text Foo;
      // addtext replaces the token where the language writes the same thing differently.
      const String addText = ANode->GetProp(u"addtext");
      Emit(u"<" + add + u" text=\"" + EscapeXMLText(addText.empty() ? token : addText) + u"\" pos=\"" +
           FParser->GetXYPosition() + u"\"/>");
    }
    for (int i = 0; i < ANode->Count(); ++i) {
      result = MatchNode(ANode->GetItems(i));
      if (!result) break;
    }
  }
  if (!result) {
    RecordError(ANode, start);
    // Gives back the text read so far, so that the caller can try another alternative from the
    // same place.
    FParser->SetPosition(start);
  }
  if (topLevel) WrapOutput(ANode, start, outputStart, result);
  return result;
}

// Repeats the children until a pass fails, the delimiter is absent or a pass reads nothing. For
// "a, b)" with a comma as delimiter, pass one reads a and the comma, pass two reads b, then the
// bracket is put back and the loop ends after b.
bool TfsILParser::MatchLoop(TfsXMLItem* ANode, std::int32_t AStart, bool AOptional) {
  const String delimiter = Lower(ANode->GetProp(u"text"));
  int passes = 0;
  bool result = false;
  std::int32_t passEnd = AStart;
  for (;;) {
    ++passes;
    const std::int32_t passStart = FParser->Position();
    result = true;
    for (int i = 0; i < ANode->Count(); ++i) {
      if (!MatchNode(ANode->GetItems(i))) {
        result = false;
        break;
      }
    }
    passEnd = FParser->Position();
    bool stop = !result;
    if (result && !delimiter.empty()) {
      FParser->SkipSpaces();
      if (FParser->GetChar() != delimiter) {
        // The character read was no delimiter and belongs to whatever follows the loop.
        FParser->SetPosition(passEnd);
        stop = true;
      }
    }
    // A pass that matches without reading anything would repeat forever.
    if (FParser->Position() == passStart) stop = true;
    if (stop) break;
  }
  // More than one pass means that the first one matched in full, so the loop has succeeded even if
  // the last pass failed. The error of that last pass is forgotten only if the loop has skip set
  // or the error came from a node marked term. Otherwise it stays recorded and MakeILScript
  // refuses the text, for instance after a delimiter with nothing behind it.
  if (passes > 1) {
    if (ANode->GetProp(u"skip") == u"1" || FState->ErrorTerm) ClearError();
    FParser->SetPosition(passEnd);
    result = true;
  }
  if (AOptional) {
    if (!result) FParser->SetPosition(AStart);
    return true;
  }
  return result;
}

void TfsILParser::WrapOutput(TfsXMLItem* ANode, std::int32_t AStart, std::size_t AOutputStart, bool ASuccess) {
  const String node = Lower(ANode->GetProp(u"node"));
  std::vector<String>& lines = FState->Lines;
  if (node == u"uses") {
    std::vector<String> units;
    // The emitted lines are only a list of unit names here and are replaced by the units' own IL.
    // They are collected from the end, so the unit named last is loaded first.
    for (std::size_t i = lines.size(); i > AOutputStart; --i) {
      const String value = TextOfLine(lines[i - 1]);
      // The unit name is a string token: its quotes go.
      units.push_back(value.size() >= 2 ? value.substr(1, value.size() - 2) : String());
    }
    lines.resize(AOutputStart);
    std::size_t index = AOutputStart;
    // IncludeUnit moves index past what it inserted, which keeps the units in the order of this
    // loop.
    for (const String& unit : units) IncludeUnit(unit, index);
  } else if (!node.empty()) {
    if (ASuccess) {
      String open = u"<" + node + u" pos=\"" + PositionAfterSpaces(AStart) + u"\"";
      // An expression also gets its end position; LoadExpression uses the two to cut out the
      // source text.
      if (node == u"expr") open += u" pos1=\"" + FParser->GetXYPosition() + u"\"";
      open += u">";
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(AOutputStart), open);
      lines.push_back(u"</" + node + u">");
    } else {
      // A rule that failed leaves no output, otherwise an alternative tried next would add its
      // lines behind the remains.
      lines.resize(AOutputStart);
    }
  }
}

void TfsILParser::IncludeUnit(const String& AName, std::size_t& AIndex) {
  if (FUsesList.IndexOf(AName) >= 0) return;
  // Entered before the unit is parsed, so that two units that use each other do not include one
  // another without end.
  FUsesList.Add(AName);

  String text;
  if (FProgram && FProgram->OnGetUnit()) {
    FProgram->OnGetUnit()(FProgram, AName, text);
  } else {
    // Without a program the name is used as it stands. Otherwise the first folder of the include
    // path that has the file decides; if none has it, the name built from the last folder goes to
    // LoadFromFile.
    String fileName = AName;
    if (FProgram) {
      TStringList& path = FProgram->IncludePath();
      for (int i = 0; i < path.Count(); ++i) {
        String folder = path[i];
        if (!folder.empty() && folder.back() != u'/') folder += u'/';
        fileName = folder + AName;
        if (FileExists(fileName)) break;
      }
    }
    TStringList file;
    file.LoadFromFile(fileName);
    text = file.GetTextStr();
  }

  TStringList textLines;
  textLines.SetTextStr(text);
  String unitLines;
  if (textLines.Count() > 0) {
    // The unit is parsed by a parser of its own, starting with the same language, which a language
    // line in the unit can change. It works on a copy of the list of units and hands the longer
    // list back on success.
    TfsILParser child(FProgram);
    child.FUnitName = AName;
    child.SelectLanguage(FLangName);
    child.FUsesList.Assign(FUsesList);
    if (child.MakeILScript(text)) {
      FUsesList.Assign(child.FUsesList);
      TBytesStream stream;
      child.ILScript()->SaveToStream(stream);
      const String saved = Utf8ToString(
          std::string_view(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size())));
      // The child's IL is a complete document. Its XML header must go, since it will stand inside
      // a uses element; what remains is the unit's program element, which LoadUses reads.
      const std::size_t headerEnd = saved.find(u"?>");
      unitLines = headerEnd == String::npos ? saved : saved.substr(headerEnd + 2);
    } else {
      FState->ErrorRecorded = true;
      // The child has stored its error in the program. It is copied to this state because
      // MakeILScript writes the state back to the program at its end and would otherwise wipe it.
      FState->ErrorMsg = FProgram ? FProgram->ErrorMsg() : String();
      FState->ErrorPos = FProgram ? FProgram->ErrorPos() : String();
      FState->ErrorTerm = false;
      // Set only while empty: with units inside units the innermost one that failed sets it first,
      // and the units around it leave it alone.
      if (FProgram && FProgram->ErrorUnit().empty()) FProgram->SetErrorUnit(AName);
    }
  }

  std::vector<String>& lines = FState->Lines;
  const auto at = lines.begin() + static_cast<std::ptrdiff_t>(AIndex);
  // Three entries go in even if the unit is empty or failed, so the step of three below holds in
  // each case. The middle entry is the unit's IL as one string.
  lines.insert(at, {u"<uses unit=\"" + AName + u"\">", unitLines, u"</uses>"});
  AIndex += 3;
}

}  // namespace kx

// ---- the program loader ----

namespace kx {

namespace {

String Quoted(StringView AName) { return u"'" + String(AName) + u"'"; }
// A message text followed by the name in single quotes.
String WithName(StringView AText, StringView AName) { return String(AText) + Quoted(AName); }

bool Named(const TfsXMLItem* AItem, StringView AName) { return AnsiSameText(AItem->Name(), AName); }

// Frees AObject unless the guard was released: what a failed load built is not left half made.
template <class T>
struct TLoadGuard {
  T* Object;
  explicit TLoadGuard(T* AObject) : Object(AObject) {}
  ~TLoadGuard() { delete Object; }
  // Hands the object over to the caller. The guard then holds null, and deleting null does
  // nothing.
  T* Release() {
    T* result = Object;
    Object = nullptr;
    return result;
  }
};

// The member is looked up again when the designator is first used, against the value then.
TfsDesignator* BindLate(TLoadGuard<TfsDesignator>& ADesignator, TfsDesignatorItem* AItem, TfsXMLItem* AElement) {
  // AItem is the step that found no target; callers that have removed it already pass null. The
  // designator is finalized with the steps before it, and keeps its own copy of the IL element for
  // the second lookup.
  if (AItem) {
    ADesignator.Object->Remove(AItem);
    delete AItem;
  }
  ADesignator.Object->Finalize();
  auto source = std::make_unique<TfsXMLItem>();
  source->Assign(AElement);
  ADesignator.Object->SetLateBindingXmlSource(std::move(source));
  return ADesignator.Release();
}

}  // namespace

void TfsILParser::ParseILScript() {
  FWithList.Clear();
  FProgram->SetErrorUnit(u"");
  FUnitName.clear();
  // The loading methods keep FErrorPos at the element in hand and throw on the first error.
  // FUnitName is not put back when an exception passes LoadUses, so it still names the unit that
  // failed here.
  try {
    LoadProgram(FILScript->Root(), FProgram);
    FProgram->SetErrorPos(u"");
  } catch (const Exception& e) {
    FProgram->SetErrorMsg(e.Message());
    FProgram->SetErrorPos(FErrorPos);
    FProgram->SetErrorUnit(FUnitName);
  }
}

void TfsILParser::LoadProgram(TfsXMLItem* AElement, TfsScript* AScope) {
  TfsXMLItem* savedRoot = FProgRoot;
  // Saved because units and routine bodies are loaded through this method too, and ResolveType
  // looks for type names under the current root first.
  FProgRoot = AElement;
  // Routines are declared first, so that a call may come before the body.
  std::function<void(TfsXMLItem*)> declare = [&](TfsXMLItem* AParent) {
    for (int i = 0; i < AParent->Count(); ++i) {
      TfsXMLItem* child = AParent->GetItems(i);
      if (Named(child, u"procedure")) {
        DeclareProcedure(child, AScope);
      } else if (Named(child, u"function")) {
        DeclareFunction(child, AScope);
      } else if (Named(child, u"compoundstmt")) {
        // Descends into compound statements only. Routines inside a routine are declared when
        // LoadRoutineBody loads its body through this method, in the scope of that routine.
        declare(child);
      }
    }
  };
  declare(AElement);
  LoadStatementList(AElement, AScope, AScope->Statement());
  FProgRoot = savedRoot;
}

void TfsILParser::LoadStatementList(TfsXMLItem* AElement, TfsScript* AScope, TfsStatement* AList) {
  for (int i = 0; i < AElement->Count(); ++i) LoadStatement(AElement->GetItems(i), AScope, AList);
}

// Builds the statement for one IL element and appends it to AList. A statement is mostly appended
// before its parts are loaded, so that the list owns it if a part throws. Elements without a
// branch here, such as the name, type and parameters of a routine, are passed over.
void TfsILParser::LoadStatement(TfsXMLItem* AElement, TfsScript* AScope, TfsStatement* AList) {
  const String name = Lower(AElement->Name());
  const String pos = AElement->GetProp(u"pos");
  if (!pos.empty()) FErrorPos = pos;
  auto child = [AElement](int AIndex) { return AElement->GetItems(AIndex); };
  auto append = [&](TfsStatement* AStatement) {
    AList->Add(AStatement);
    return AStatement;
  };
  auto codeLine = [&]() { FProgram->AddCodeLine(FUnitName, pos); };

  if (name == u"assignstmt") {
    LoadAssignment(AElement, AScope, AList);
    codeLine();
  } else if (name == u"callstmt") {
    auto* statement = new TfsCallStmt(AScope, FUnitName, pos);
    append(statement);
    statement->SetDesignator(DoDesignator(child(0), AScope));
    // The second child is a modificator, which makes the call write to its designator, so a
    // read-only one is refused.
    if (AElement->Count() > 1) {
      statement->SetModificator(child(1)->GetProp(u"text"));
      if (statement->Designator()->IsReadOnly()) throw Exception(SLeftCantAssigned);
    }
    codeLine();
  } else if (name == u"ifstmt") {
    auto* statement = new TfsIfStmt(AScope, FUnitName, pos);
    append(statement);
    statement->SetCondition(LoadExpression(child(0), AScope));
    for (int i = 1; i < AElement->Count(); ++i) {
      if (Named(child(i), u"thenstmt")) LoadStatementList(child(i), AScope, statement);
      if (Named(child(i), u"elsestmt")) LoadStatementList(child(i), AScope, statement->ElseStmt());
    }
    codeLine();
  } else if (name == u"casestmt") {
    auto* statement = new TfsCaseStmt(AScope, FUnitName, pos);
    append(statement);
    statement->SetCondition(LoadExpression(child(0), AScope));
    for (int i = 1; i < AElement->Count(); ++i) {
      TfsXMLItem* item = child(i);
      if (Named(item, u"caseselector")) {
        // A selector is a set of values followed by one statement.
        if (item->Count() != 2) continue;
        auto* selector = new TfsCaseSelector(AScope, FUnitName, item->GetProp(u"pos"));
        statement->Add(selector);
        selector->SetSetExpression(LoadSet(item->GetItems(0), AScope));
        LoadStatement(item->GetItems(1), AScope, selector);
      } else if (i == AElement->Count() - 1) {
        LoadStatement(item, AScope, statement->ElseStmt());
      }
    }
    codeLine();
  } else if (name == u"forstmt" || name == u"vbforstmt") {
    TfsCustomVariable* variable = FindOrDeclareVariable(AScope, child(0)->GetProp(u"text"));
    const TfsVarType typ = variable->Typ();
    // The class is compared by exact name, so a parameter or a string variable cannot be the
    // counter. The counter may be created here by FindOrDeclareVariable if the language does not
    // ask for declarations.
    if (variable->ClassName() != u"TfsVariable" ||
        (typ != fvtInt && typ != fvtFloat && typ != fvtVariant && typ != fvtInt64))
      throw Exception(SForError);
    int next = 1;
    // Each call loads the next child and moves on, so the calls below have to follow the order of
    // the children: begin, end, and for the second form a step.
    auto expression = [&]() {
      TfsExpression* result = LoadExpression(child(next++), AScope);
      CheckAssignable(variable, result);
      return result;
    };
    if (name == u"forstmt") {
      auto* statement = new TfsForStmt(AScope, FUnitName, pos);
      append(statement);
      statement->SetVariable(variable);
      statement->SetBeginValue(expression());
      if (next < AElement->Count() && Named(child(next), u"downto")) {
        statement->SetDown(true);
        ++next;
      }
      statement->SetEndValue(expression());
      if (next < AElement->Count()) LoadStatement(child(next), AScope, statement);
    } else {
      auto* statement = new TfsVbForStmt(AScope, FUnitName, pos);
      append(statement);
      statement->SetVariable(variable);
      statement->SetBeginValue(expression());
      statement->SetEndValue(expression());
      // Child 3 is either the step or already the body. With a step the body is child 4, and next
      // points there since expression() has moved it.
      if (AElement->Count() >= 4 && Named(child(3), u"expr")) statement->SetStep(expression());
      if (next < AElement->Count()) LoadStatement(child(next), AScope, statement);
    }
    codeLine();
  } else if (name == u"cppforstmt") {
    auto* statement = new TfsCppForStmt(AScope, FUnitName, pos);
    append(statement);
    // The four children are the first statement, the condition, the statement run after each pass,
    // and the body.
    LoadStatement(child(0), AScope, statement->FirstStmt());
    statement->SetExpression(LoadExpression(child(1), AScope));
    LoadStatement(child(2), AScope, statement->SecondStmt());
    LoadStatement(child(3), AScope, statement);
    codeLine();
  } else if (name == u"whilestmt") {
    auto* statement = new TfsWhileStmt(AScope, FUnitName, pos);
    append(statement);
    statement->SetCondition(LoadExpression(child(0), AScope));
    if (AElement->Count() > 1) LoadStatement(child(1), AScope, statement);
    codeLine();
  } else if (name == u"repeatstmt") {
    auto* statement = new TfsRepeatStmt(AScope, FUnitName, pos);
    append(statement);
    // The condition comes last, or last but one before an inverse mark. With two statements, an
    // expression and the mark, condition goes from 3 to 2, and children 0 and 1 are the body.
    int condition = AElement->Count() - 1;
    if (Named(child(condition), u"inverse")) {
      statement->SetInverseCondition(true);
      --condition;
    }
    for (int i = 0; i < condition; ++i) LoadStatement(child(i), AScope, statement);
    statement->SetCondition(LoadExpression(child(condition), AScope));
    codeLine();
  } else if (name == u"trystmt") {
    auto* statement = new TfsTryStmt(AScope, FUnitName, pos);
    append(statement);
    for (int i = 0; i < AElement->Count(); ++i) {
      TfsXMLItem* item = child(i);
      if (Named(item, u"exceptstmt")) {
        // Both kinds of handler fill the same list; this flag alone tells except from finally.
        statement->SetIsExcept(true);
        LoadStatementList(item, AScope, statement->ExceptStmt());
      } else if (Named(item, u"finallystmt")) {
        LoadStatementList(item, AScope, statement->ExceptStmt());
      } else {
        LoadStatement(item, AScope, statement);
      }
    }
    codeLine();
  } else if (name == u"break") {
    append(new TfsBreakStmt(AScope, FUnitName, pos));
    codeLine();
  } else if (name == u"continue") {
    append(new TfsContinueStmt(AScope, FUnitName, pos));
    codeLine();
  } else if (name == u"exit") {
    append(new TfsExitStmt(AScope, FUnitName, pos));
    codeLine();
  } else if (name == u"return") {
    if (AElement->Count() == 1) {
      // "return value" is the assignment of Result, then the exit.
      auto* result = new TfsXMLItem;
      result->SetName(u"dsgn");
      result->SetProp(u"pos", child(0)->GetProp(u"pos"));
      TfsXMLItem* node = result->Add();
      node->SetName(u"node");
      node->SetProp(u"text", u"Result");
      node->SetProp(u"pos", child(0)->GetProp(u"pos"));
      AElement->InsertItem(0, result);
      LoadAssignment(AElement, AScope, AList);
    }
    append(new TfsExitStmt(AScope, FUnitName, pos));
    codeLine();
  } else if (name == u"with") {
    LoadWith(AElement, AScope, AList);
    codeLine();
  } else if (name == u"delete") {
    auto* statement = new TfsCallStmt(AScope, FUnitName, pos);
    append(statement);
    statement->SetDesignator(DoDesignator(child(0), AScope, emFree));
    codeLine();
  } else if (name == u"compoundstmt") {
    LoadStatementList(AElement, AScope, AList);
  } else if (name == u"uses") {
    LoadUses(AElement, AScope);
  } else if (name == u"var") {
    DeclareVariables(AElement, AScope, AList);
  } else if (name == u"const") {
    DeclareConstant(AElement, AScope);
  } else if (name == u"procedure" || name == u"function") {
    LoadRoutineBody(AElement, AScope);
  }
}

void TfsILParser::LoadAssignment(TfsXMLItem* AElement, TfsScript* AScope, TfsStatement* AList) {
  const String pos = AElement->GetProp(u"pos");
  TLoadGuard<TfsDesignator> designator(DoDesignator(AElement->GetItems(0), AScope));
  // A single blank stands for a plain assignment. The modificator element is looked for only when
  // there are more than two children: target, modificator, value.
  String modificator = u" ";
  int next = 1;
  if (AElement->Count() > 2 && Named(AElement->GetItems(1), u"modificator")) {
    modificator = AElement->GetItems(1)->GetProp(u"text");
    next = 2;
  }
  TLoadGuard<TfsExpression> expression(LoadExpression(AElement->GetItems(next), AScope));
  if (designator.Object->IsReadOnly()) throw Exception(SLeftCantAssigned);
  CheckAssignable(designator.Object, expression.Object);
  // Only a plain assignment is offered to the expression, which answers with a modificator of its
  // own. It can so end up as one of the compound statements below, without being written as one.
  if (modificator == u" ") modificator = expression.Object->Optimize(designator.Object);
  TfsAssignmentStmt* statement;
  switch (modificator.empty() ? u' ' : modificator.front()) {
    case u'*':
      statement = new TfsAssignMulStmt(AScope, FUnitName, pos);
      break;
    case u'+':
      statement = new TfsAssignPlusStmt(AScope, FUnitName, pos);
      break;
    case u'-':
      statement = new TfsAssignMinusStmt(AScope, FUnitName, pos);
      break;
    case u'/':
      statement = new TfsAssignDivStmt(AScope, FUnitName, pos);
      break;
    default:
      statement = new TfsAssignmentStmt(AScope, FUnitName, pos);
  }
  // The statement is in the list before it takes over the two parts, so each object has an owner
  // at every step. Its Optimize comes last, when both parts are set.
  AList->Add(statement);
  statement->SetDesignator(designator.Release());
  statement->SetExpression(expression.Release());
  statement->Optimize();
}

void TfsILParser::LoadWith(TfsXMLItem* AElement, TfsScript* AScope, TfsStatement* AList) {
  const String pos = AElement->GetProp(u"pos");
  int added = 0;
  // The last child is the body, the ones before it are objects. Each object is kept in a hidden
  // variable that a with statement fills. As it is registered at once, the second object of "with
  // a, b do" can be a member of the first.
  for (int i = 0; i + 1 < AElement->Count(); ++i) {
    TLoadGuard<TfsDesignator> designator(DoDesignator(AElement->GetItems(i), AScope));
    if (designator.Object->Typ() != fvtClass && designator.Object->Typ() != fvtVariant)
      throw Exception(SClassRequired);
    String name;
    for (int n = 0;; ++n) {
      name = u"_WithList_" + IntToStr(n);
      // The name must be new in this scope and among the with statements still open, which may
      // belong to another scope. The variable stays in the scope, so a second with there gets a
      // higher number.
      if (!AScope->FindLocal(name) && FWithList.IndexOf(name) < 0) break;
    }
    auto* variable = new TfsVariable(name, designator.Object->Typ(), designator.Object->TypeName());
    AScope->Add(name, variable);
    auto* statement = new TfsWithStmt(AScope, FUnitName, pos);
    statement->SetVariable(variable);
    statement->SetDesignator(designator.Release());
    AList->Add(statement);
    FWithList.AddObject(name, statement);
    ++added;
  }
  // The body goes to the same list as the with statements, after them, not inside them. The names
  // are then taken from the end of FWithList, so an outer with keeps its entry.
  LoadStatement(AElement->GetItems(AElement->Count() - 1), AScope, AList);
  for (; added > 0; --added) FWithList.Delete(FWithList.Count() - 1);
}

void TfsILParser::LoadUses(TfsXMLItem* AElement, TfsScript* AScope) {
  const String savedUnit = FUnitName;
  FUnitName = AElement->GetProp(u"unit");
  String text;
  // The host may supply ready IL for the unit. If it returns text, that replaces the program
  // elements stored inside the uses element.
  if (FProgram->OnGetILUnit()) FProgram->OnGetILUnit()(FProgram, FUnitName, text);
  if (!text.empty()) {
    TfsXMLDocument unit;
    TStringList lines;
    lines.SetTextStr(text);
    TMemoryStream stream;
    lines.SaveToStream(stream);
    stream.SetPosition(0);
    unit.LoadFromStream(stream);
    LoadProgram(unit.Root(), AScope);
  } else {
    for (int i = 0; i < AElement->Count(); ++i) LoadProgram(AElement->GetItems(i), AScope);
  }
  FUnitName = savedUnit;
}

void TfsILParser::DeclareVariables(TfsXMLItem* AElement, TfsScript* AScope, TfsStatement* AList) {
  for (int i = 0; i < AElement->Count(); ++i) {
    TfsXMLItem* item = AElement->GetItems(i);
    if (item->PropExists(u"pos")) FErrorPos = item->GetProp(u"pos");
    if (!Named(item, u"ident")) continue;
    const String name = item->GetProp(u"text");
    CheckNotRedeclared(AScope, name);
    // One element can declare several names, so the whole element is passed and MakeVariable finds
    // the parts that belong to this name. The variable enters the scope only afterwards.
    TfsCustomVariable* variable = MakeVariable(AElement, AScope, name, AList, false, false);
    AScope->Add(name, variable);
  }
}

void TfsILParser::DeclareConstant(TfsXMLItem* AElement, TfsScript* AScope) {
  TfsXMLItem* ident = AElement->GetItems(0);
  FErrorPos = ident->GetProp(u"pos");
  const String name = ident->GetProp(u"text");
  CheckNotRedeclared(AScope, name);
  TLoadGuard<TfsExpression> expression(LoadExpression(AElement->GetItems(1), AScope));
  auto* constant = new TfsVariable(name, expression.Object->Typ(), expression.Object->TypeName());
  try {
    // The expression is evaluated now, while loading, and the constant takes its type and value
    // from it. Until the scope has the constant, a failure has to free it here.
    constant->SetValue(expression.Object->Value());
  } catch (...) {
    delete constant;
    throw;
  }
  constant->SetIsReadOnly(true);
  AScope->Add(name, constant);
}

void TfsILParser::DeclareProcedure(TfsXMLItem* AElement, TfsScript* AScope) {
  TfsXMLItem* ident = AElement->GetItems(0);
  FErrorPos = ident->GetProp(u"pos");
  const String name = ident->GetProp(u"text");
  CheckNotRedeclared(AScope, name);
  auto* routine = new TfsProcVariable(name, fvtInt64, u"", AScope, false);
  routine->SetSourcePos(AElement->GetProp(u"pos"));
  routine->SetSourceUnit(FUnitName);
  // The routine is in the scope before its parameters are read, so the scope owns it if one of
  // them fails. Parameters go into the routine's own scope; the body is loaded later by
  // LoadRoutineBody.
  AScope->Add(name, routine);
  for (int i = 0; i < AElement->Count(); ++i)
    if (Named(AElement->GetItems(i), u"parameters")) LoadParameters(AElement->GetItems(i), routine, routine->Prog());
}

void TfsILParser::DeclareFunction(TfsXMLItem* AElement, TfsScript* AScope) {
  String name;
  String typeName;
  TfsVarType typ = fvtVariant;
  // Type and name are taken in either order, as languages differ in which comes first. Without a
  // type the result is a Variant.
  for (int i = 0; i < AElement->Count(); ++i) {
    TfsXMLItem* item = AElement->GetItems(i);
    if (item->PropExists(u"pos")) FErrorPos = item->GetProp(u"pos");
    if (Named(item, u"type")) {
      typeName = item->GetProp(u"text");
      typ = ResolveType(typeName);
    } else if (Named(item, u"name")) {
      name = item->GetProp(u"text");
      CheckNotRedeclared(AScope, name);
    }
  }
  // ResolveType has replaced typeName by its translated form, and that is what is compared with
  // void. A void function is declared with the same last argument as a procedure.
  auto* routine = new TfsProcVariable(name, typ, typeName, AScope, !AnsiSameText(typeName, u"void"));
  routine->SetSourcePos(AElement->GetProp(u"pos"));
  routine->SetSourceUnit(FUnitName);
  AScope->Add(name, routine);
  for (int i = 0; i < AElement->Count(); ++i)
    if (Named(AElement->GetItems(i), u"parameters")) LoadParameters(AElement->GetItems(i), routine, routine->Prog());
}

void TfsILParser::LoadParameters(TfsXMLItem* AElement, TfsCustomVariable* ARoutine, TfsScript* ALocal) {
  bool groupByRef = false;
  for (int g = 0; g < AElement->Count(); ++g) {
    TfsXMLItem* group = AElement->GetItems(g);
    if (Named(group, u"varparams")) {
      // This mark makes the whole next group pass by reference, while a varparam inside a group
      // counts only for the next name. With the mark before a group of a and b and then a group of
      // c, a and b are references and c is a value.
      groupByRef = true;
      continue;
    }
    if (!Named(group, u"var")) continue;
    bool byRef = false;
    for (int i = 0; i < group->Count(); ++i) {
      TfsXMLItem* item = group->GetItems(i);
      if (item->PropExists(u"pos")) FErrorPos = item->GetProp(u"pos");
      if (Named(item, u"varparam")) {
        byRef = true;
      } else if (Named(item, u"ident")) {
        const String name = item->GetProp(u"text");
        CheckNotRedeclared(ALocal, name);
        // The cast holds because MakeVariable creates a TfsParamItem whenever AParam is true. No
        // statement list is passed, so an initial value is evaluated at once and becomes the
        // default below.
        auto* param =
            static_cast<TfsParamItem*>(MakeVariable(group, ALocal, name, nullptr, true, byRef || groupByRef));
        param->SetDefValue(param->Value());
        // One object serves both as the formal parameter of the routine and as the variable its
        // body finds by name.
        ARoutine->Add(param);
        ALocal->Add(name, param);
        byRef = false;
      }
    }
    groupByRef = false;
  }
}

void TfsILParser::LoadRoutineBody(TfsXMLItem* AElement, TfsScript* AScope) {
  String name;
  if (Named(AElement, u"procedure")) {
    name = AElement->GetItems(0)->GetProp(u"text");
  } else {
    for (int i = 0; i < AElement->Count(); ++i)
      if (Named(AElement->GetItems(i), u"name")) name = AElement->GetItems(i)->GetProp(u"text");
  }
  auto* routine = dynamic_cast<TfsProcVariable*>(FindOrDeclareVariable(AScope, name));
  if (!routine) throw Exception(WithName(SIdUndeclared, name));
  // The routine's element is loaded like a program of its own: routines inside it are declared,
  // then its statements go into the routine's own list.
  LoadProgram(AElement, routine->Prog());
}

TfsCustomVariable* TfsILParser::MakeVariable(TfsXMLItem* AElement, TfsScript* AScope, const String& AName,
                                             TfsStatement* AList, bool AParam, bool AVarParam) {
  // The type lookup moves FErrorPos on to the type, but the variable is to carry the position of
  // its name.
  const String namePos = FErrorPos;
  String typeName = u"Variant";
  int typeIndex = -1;
  for (int i = 0; i < AElement->Count(); ++i) {
    if (Named(AElement->GetItems(i), u"type")) {
      typeIndex = i;
      typeName = AElement->GetItems(i)->GetProp(u"text");
      FErrorPos = AElement->GetItems(i)->GetProp(u"pos");
      break;
    }
  }
  // Tells the two ways of declaring apart. With the type in front, as in "int a, b = 1", the parts
  // after a name belong to that name only, so the scan stops at the next one. With the type
  // behind, as in "a, b: Integer", the parts after the last name hold for each.
  const bool typeFirst = typeIndex == 0;
  TfsVarType typ = ResolveType(typeName);

  Variant value;
  switch (typ) {
    case fvtBool:
      value = false;
      break;
    case fvtChar:
    case fvtString:
      value = String();
      break;
    case fvtInt:
    case fvtFloat:
    case fvtClass:
    case fvtInt64:
      value = 0;
      break;
    default:
      value = Null();
  }

  TfsArrayHelper* arrayHelper = nullptr;
  TfsXMLItem* init = nullptr;
  int start = -1;
  for (int i = 0; i < AElement->Count(); ++i) {
    if (AnsiSameText(AElement->GetItems(i)->GetProp(u"text"), AName) && Named(AElement->GetItems(i), u"ident")) {
      start = i;
      break;
    }
  }
  for (int i = start + 1; start >= 0 && i < AElement->Count(); ++i) {
    TfsXMLItem* item = AElement->GetItems(i);
    if (typeFirst && Named(item, u"ident")) break;
    // An array is declared by bounds or by a type that is itself an array. The check for an
    // existing helper is needed because typ becomes fvtArray below, and a type element after the
    // bounds would otherwise pass this test and start a second array.
    if (!arrayHelper && (Named(item, u"array") || (Named(item, u"type") && typ == fvtArray))) {
      String elementTypeName = typeName;
      TfsVarType elementType = typ;
      if (typ == fvtArray) {
        elementTypeName = FindOrDeclareVariable(AScope, typeName)->TypeName();
        if (elementTypeName.empty()) continue;
        elementType = ResolveType(elementTypeName);
      }
      std::vector<int> bounds;
      TfsXMLItem* dims = Named(item, u"array") ? item : nullptr;
      if (dims) {
        for (int d = 0; d < dims->Count(); ++d) {
          TfsXMLItem* dim = dims->GetItems(d);
          auto evaluate = [&](int AIndex) {
            TLoadGuard<TfsExpression> bound(LoadExpression(dim->GetItems(AIndex), AScope));
            return static_cast<int>(VarToInt64(bound.Object->Value()));
          };
          // Two expressions are the lower and upper bound; one is a count, so 10 gives the bounds
          // 0 and 9. Pairs are stored one after another, which is why half the size of bounds is
          // the number of dimensions.
          if (dim->Count() >= 2) {
            bounds.push_back(evaluate(0));
            bounds.push_back(evaluate(1));
          } else {
            bounds.push_back(0);
            bounds.push_back(evaluate(0) - 1);
          }
        }
      }
      // An array declared without bounds starts with the single element 0.
      if (bounds.empty()) bounds = {0, 0};
      value = VarArrayCreate(bounds, varVariant);
      arrayHelper = new TfsArrayHelper(u"", static_cast<int>(bounds.size() / 2), elementType, elementTypeName);
      // The helper has no name, as scripts do not refer to it. DoDesignator reaches it through the
      // variable's RefItem when an index follows.
      AScope->Add(u"", arrayHelper);
      typ = fvtArray;
    } else if (Named(item, u"init")) {
      init = item;
      // Without a statement list the value is needed now, as the default of a parameter. The
      // variable does not exist yet, so a temporary one of the same type stands in for the type
      // check.
      if (!AList) {
        TfsVariable temporary(u"", typ, typeName);
        TLoadGuard<TfsExpression> expression(LoadExpression(item->GetItems(0), AScope));
        value = expression.Object->Value();
        CheckAssignable(&temporary, expression.Object);
      }
    }
  }

  TfsCustomVariable* result;
  if (AParam) {
    result = new TfsParamItem(AName, typ, typeName, init != nullptr, AVarParam);
  } else if (typ == fvtChar || typ == fvtString) {
    result = new TfsStringVariable(AName, typ, typeName);
  } else {
    result = new TfsVariable(AName, typ, typeName);
  }
  try {
    // An array is given its declared bounds again after every run.
    if (typ == fvtArray) result->SetInitValue(value);
    result->SetValue(value);
    result->SetRefItem(arrayHelper);
    result->SetSourcePos(namePos);
    result->SetSourceUnit(FUnitName);
    result->SetOnGetVarValue(FProgram->OnGetVarValue());
    // With a statement list the initial value becomes an assignment that runs in its place in the
    // script. The designator is tied to the variable directly, since the name is not in the scope
    // yet; for the same reason an initial value cannot refer to the variable it belongs to.
    if (init && AList) {
      auto* statement = new TfsAssignmentStmt(AScope, FUnitName, AElement->GetProp(u"pos"));
      AList->Add(statement);
      auto* designator = new TfsVariableDesignator(AScope);
      statement->SetDesignator(designator);
      auto* item = new TfsDesignatorItem;
      designator->Add(item);
      item->SetRef(result);
      designator->Finalize();
      statement->SetExpression(LoadExpression(init->GetItems(0), AScope));
      CheckAssignable(result, statement->Expression());
      statement->Optimize();
    }
  } catch (...) {
    // The caller puts the variable into the scope only after this method returns, so nobody else
    // would free it.
    delete result;
    throw;
  }
  return result;
}

TfsExpression* TfsILParser::LoadExpression(TfsXMLItem* AElement, TfsScript* AScope) {
  TLoadGuard<TfsExpression> expression(new TfsExpression(AScope));
  LoadExpressionItems(AElement, AScope, expression.Object);
  const TPoint from = SourcePosToPoint(AElement->GetProp(u"pos"));
  const TPoint to = SourcePosToPoint(AElement->GetProp(u"pos1"));
  const std::int32_t first = FParser->GetPlainPosition(from);
  const std::int32_t last = FParser->GetPlainPosition(to);
  // Keeps the written form of the expression, from pos up to but not including pos1. The check
  // leaves the source unset when the positions do not form a range.
  if (first > 0 && last >= first) expression.Object->SetSource(Copy(FParser->Text(), first, last - first));
  // Finalize answers with the position of a type conflict, or with an empty string if there is
  // none.
  const String errorPos = expression.Object->Finalize();
  if (!errorPos.empty()) {
    FErrorPos = errorPos;
    throw Exception(SIncompatibleTypes);
  }
  return expression.Release();
}

void TfsILParser::LoadExpressionItems(TfsXMLItem* AElement, TfsScript* AScope, TfsExpression* AExpression) {
  for (int i = 0; i < AElement->Count(); ++i) {
    TfsXMLItem* item = AElement->GetItems(i);
    if (item->PropExists(u"pos")) FErrorPos = item->GetProp(u"pos");
    AExpression->SetSourcePos(FErrorPos);
    const String name = Lower(item->Name());
    if (name == u"op") {
      const String op = Lower(item->GetProp(u"text"));
      // An operator at the end of the element has no right operand and is left out. A closing
      // bracket needs none and has to be kept.
      if (i == AElement->Count() - 1 && op != u")") continue;
      AExpression->AddOperator(op);
    } else if (name == u"number" || name == u"string") {
      AExpression->AddConst(LiteralToVariant(item->GetProp(u"text")));
    } else if (name == u"dsgn") {
      AExpression->AddDesignator(DoDesignator(item, AScope));
    } else if (name == u"set") {
      AExpression->AddSet(LoadSet(item, AScope));
    } else if (name == u"new") {
      AExpression->AddDesignator(DoDesignator(item->GetItems(0), AScope, emCreate));
    } else if (name == u"expr") {
      // The items of an inner expression join the same TfsExpression; the grouping comes from the
      // bracket operators among them.
      LoadExpressionItems(item, AScope, AExpression);
    }
  }
}

TfsSetExpression* TfsILParser::LoadSet(TfsXMLItem* AElement, TfsScript* AScope) {
  TLoadGuard<TfsSetExpression> set(new TfsSetExpression);
  for (int i = 0; i < AElement->Count(); ++i) {
    TfsXMLItem* item = AElement->GetItems(i);
    if (Named(item, u"expr")) set.Object->Add(LoadExpression(item, AScope));
    // A null entry marks a range between its neighbours: 1, 3..5 is stored as 1, 3, null, 5.
    if (Named(item, u"range")) set.Object->Add(nullptr);
  }
  return set.Release();
}

// Translates the name in place, so callers go on with the translated one. The types stored with
// the IL come before those of the grammar. The result is then looked up as an item of the program,
// whose type is taken, and after that as a class.
TfsVarType TfsILParser::ResolveType(String& ATypeName) {
  TfsXMLItem* own = FProgRoot ? FProgRoot->FindItem(u"types") : nullptr;
  TfsXMLItem* grammarTypes = FGrammar->Root()->FindItem(u"types");
  if (own && own->Find(ATypeName) >= 0) {
    ATypeName = own->FindItem(ATypeName)->GetProp(u"type");
  } else if (grammarTypes->Find(ATypeName) >= 0) {
    ATypeName = grammarTypes->FindItem(ATypeName)->GetProp(u"type");
  }
  if (TfsCustomVariable* item = FProgram->Find(ATypeName)) return item->Typ();
  if (!FProgram->FindAliasClass(ATypeName) && !FProgram->FindClass(ATypeName))
    throw Exception(WithName(SUnknownType, ATypeName));
  return fvtClass;
}

TfsCustomVariable* TfsILParser::FindOrDeclareVariable(TfsScript* AScope, const String& AName) {
  if (TfsCustomVariable* item = AScope->Find(AName)) return item;
  if (FNeedDeclareVars) throw Exception(WithName(SIdUndeclared, AName));
  auto* variable = new TfsVariable(AName, fvtVariant, u"");
  variable->SetValue(Null());
  // A variable created by its first use goes to the program and not to AScope, so one first used
  // inside a routine is visible outside it too.
  FProgram->Add(AName, variable);
  return variable;
}

void TfsILParser::CheckNotRedeclared(TfsScript* AScope, const String& AName) {
  // Only this scope is searched, so a routine may declare a name that also exists outside it.
  if (AScope->FindLocal(AName)) throw Exception(WithName(SIdRedeclared, AName));
}

void TfsILParser::CheckAssignable(TfsCustomVariable* ATarget, TfsCustomVariable* ASource) {
  if (!AssignmentAllowed(ATarget, ASource, FProgram))
    throw Exception(String(SIncompatibleTypes) + u": " + Quoted(ATarget->GetFullTypeName()) + u", " +
                    Quoted(ASource->GetFullTypeName()));
}

// Resolves a chain such as a.b[1].c step by step. Each node adds an item whose Ref is the
// variable, member or helper it stands for, chosen by the type, and for a Variant by the present
// value, of the item before it. Expressions become arguments of the last item. A chain that cannot
// be resolved yet comes back with a late binding source; otherwise the designator is finalized and
// its arguments are checked.
TfsDesignator* TfsILParser::DoDesignator(TfsXMLItem* AElement, TfsScript* AScope, TfsEmitOp AEmitOp) {
  TLoadGuard<TfsDesignator> designator(new TfsDesignator(AScope));
  TfsDesignator* d = designator.Object;
  auto lastItem = [d]() { return d->GetItem(d->Count() - 1); };

  for (int i = 0; i < AElement->Count(); ++i) {
    TfsXMLItem* child = AElement->GetItems(i);
    if (child->PropExists(u"pos")) FErrorPos = child->GetProp(u"pos");
    const String name = Lower(child->Name());
    if (name == u"expr") {
      lastItem()->Add(LoadExpression(child, AScope));
      continue;
    }
    if (name == u"addr") {
      if (AElement->Count() != 2) throw Exception(SVarRequired);
      // The address of a routine is represented by a nameless string variable that holds the
      // routine's name and the scope to look it up in. Nothing may follow it, hence the test for
      // exactly two children.
      auto* pointer = new TfsPointerVariable(u"", fvtString, u"");
      pointer->SetValue(AElement->GetItems(1)->GetProp(u"text"));
      pointer->SetProg(AScope);
      AScope->Add(u"", pointer);
      auto* item = new TfsDesignatorItem;
      item->SetRef(pointer);
      item->SetSourcePos(FErrorPos);
      d->Add(item);
      break;
    }
    if (name != u"node") continue;

    const String text = child->GetProp(u"text");
    auto* item = new TfsDesignatorItem;
    item->SetSourcePos(FErrorPos);
    d->Add(item);

    if (d->Count() == 1) {
      // Members of open with statements hide variables of the same name, so they are tried first.
      // On success the designator holds two items, the with variable and the member; on late
      // binding it is returned as it is.
      if (!ResolveWith(d, AScope, text, AElement)) item->SetRef(FindOrDeclareVariable(AScope, text));
      if (d->LateBindingXmlSource()) return designator.Release();
      if (AEmitOp == emCreate) {
        auto* classItem = dynamic_cast<TfsClassVariable*>(item->Ref());
        if (!classItem) throw Exception(SClassRequired);
        auto* create = new TfsDesignatorItem;
        create->SetSourcePos(FErrorPos);
        create->SetRef(classItem->Find(u"Create"));
        if (!create->Ref()) {
          delete create;
          throw Exception(WithName(SIdUndeclared, u"Create"));
        }
        // Being the last item now, Create receives the expressions that follow as its arguments.
        d->Add(create);
      }
      continue;
    }

    TfsDesignatorItem* prevItem = d->GetItem(d->Count() - 2);
    TfsCustomVariable* prev = prevItem->Ref();
    // An indexed method takes the indexes that follow it.
    if (auto* method = dynamic_cast<TfsMethodHelper*>(prev); method && method->IndexMethod() && !prevItem->Flag()) {
      // The bracket gets no item of its own. For Cells[1, 2] the method's item is the last one
      // again, so 1 and 2 become its arguments. The flag records that the indexes were taken, so a
      // further bracket is treated as an index into the result.
      d->Remove(item);
      delete item;
      prevItem->SetFlag(true);
      FErrorPos = prevItem->SourcePos();
      if (text != u"[") throw Exception(SIndexRequired);
      continue;
    }

    // Indexing the result of an index step: both steps get helpers of their own, so that the
    // indices of this step, evaluated after the step before ran, cannot move it; the element is
    // written back through it.
    if (text == u"[" && IsIndexableElement(prev)) {
      if (!dynamic_cast<TfsElementHelper*>(prev)) prevItem->SetOwnedRef(CloneIndexHelper(prev));
      item->SetOwnedRef(std::make_unique<TfsElementHelper>());
      continue;
    }
    // What an element of a Variant's array holds is known only when the step runs.
    if (IsRunTimeElement(prev)) throw Exception(WithName(SIdUndeclared, text));

    TfsVarType typ = prev->Typ();
    String typeName = prev->TypeName();
    if (typ == fvtVariant) {
      // What a routine returns is not known while loading, so there is no value to choose the next
      // step by.
      if (dynamic_cast<TfsProcVariable*>(prev)) throw Exception(SFunctionError);
      // A property has no instance before the step runs, and what it hands out is a copy: its
      // element is taken from the value read at run time and written back through the setter.
      if (text == u"[" && dynamic_cast<TfsPropertyHelper*>(prev) != nullptr) {
        item->SetOwnedRef(std::make_unique<TfsElementHelper>());
        continue;
      }
      // From here the value held at load time decides how the chain goes on: automation object,
      // string, array or object. A null value puts the whole chain off until it is first used,
      // when the same choice is made with the value of that moment.
      const Variant value = prev->Value();
      if (VarIsDispatch(value)) {
        d->Remove(item);
        delete item;
        LoadOLECalls(d, AElement, i, AScope);
        d->Finalize();
        CheckArguments(d);
        return designator.Release();
      }
      if (VarIsStr(value)) {
        typ = fvtString;
      } else if (VarIsArray(value)) {
        if (text != u"[") throw Exception(SIndexRequired);
        item->SetRef(FindIndexHelper(AScope, SArrayHelperName));
        continue;
      } else if (TObject* object = VarIsNull(value) ? nullptr : fsObjectOfValue(value)) {
        typ = fvtClass;
        typeName = object->ClassName();
      } else if (VarIsNull(value)) {
        return BindLate(designator, item, AElement);
      } else {
        throw Exception(WithName(SIdUndeclared, text));
      }
    }

    if (typ == fvtString || typ == fvtChar) {
      if (text != u"[") throw Exception(SStringError);
      item->SetRef(FindIndexHelper(AScope, SStringHelperName));
    } else if (typ == fvtArray) {
      // This is the array helper that MakeVariable attached to the variable.
      item->SetRef(prev->RefItem());
    } else if (typ == fvtClass) {
      TfsClassVariable* classItem = FindScriptClass(typeName);
      if (text != u"[") {
        item->SetRef(classItem->Find(text));
        if (!item->Ref()) {
          const Variant value = prev->Value();
          const bool nil = VarIsNull(value) || fsObjectOfValue(value) == nullptr;
          // The class does not know the member and there is no object yet to ask, so the lookup
          // can wait until the script runs, if the program allows that. Only the first item is
          // kept, and the type becomes Variant, as the member's type is unknown.
          if (nil && !FProgram->IsRunning() && FProgram->UseClassLateBinding()) {
            while (d->Count() > 1) {
              TfsDesignatorItem* extra = d->GetItem(d->Count() - 1);
              d->Remove(extra);
              delete extra;
            }
            TfsDesignator* late = BindLate(designator, nullptr, AElement);
            late->SetTyp(fvtVariant);
            return late;
          }
          // With an object at hand, the name may still be that of a component it owns. The
          // component is stored as a value here, so the step refers to the one found while
          // loading.
          auto* owner = dynamic_cast<TComponent*>(nil ? nullptr : fsObjectOfValue(value));
          TComponent* owned = owner ? owner->FindComponent(text) : nullptr;
          if (!owned) throw Exception(WithName(SIdUndeclared, text));
          auto component = std::make_unique<TfsCustomVariable>(u"", fvtClass, owned->ClassName());
          component->SetValue(fsObjectValue(static_cast<TObject*>(owned)));
          item->SetOwnedRef(std::move(component));
        }
      } else {
        item->SetFlag(true);
        // A bracket directly after an object means its default property.
        item->SetRef(classItem->DefProperty());
        if (!item->Ref()) throw Exception(SClassError, {classItem->Name()});
      }
    } else {
      throw Exception(SArrayRequired);
    }
  }

  if (AEmitOp == emFree) {
    TfsCustomVariable* last = lastItem() ? lastItem()->Ref() : nullptr;
    if (!last || (last->Typ() != fvtClass && last->Typ() != fvtVariant)) throw Exception(SClassRequired);
    // Free is added as one more step after the object, so deleting is an ordinary call of that
    // method.
    auto* free = new TfsDesignatorItem;
    free->SetSourcePos(FErrorPos);
    d->Add(free);
    // A TObject registered without Free leaves nothing to call.
    free->SetRef(FindScriptClass(u"TObject")->Find(u"Free"));
    if (!free->Ref()) throw Exception(WithName(SIdUndeclared, u"Free"));
  }
  d->Finalize();
  TfsDesignator* shaped = nullptr;
  switch (d->Kind()) {
    case dkVariable:
      shaped = new TfsVariableDesignator(AScope);
      break;
    case dkStringArray:
      shaped = new TfsStringDesignator(AScope);
      break;
    case dkArray:
      shaped = new TfsArrayDesignator(AScope);
      break;
    default:
      break;
  }
  // Simple chains get a designator class made for their kind, which takes the items over from the
  // general one. After the delete d points to nothing, so the code below has to use
  // designator.Object.
  if (shaped) {
    shaped->Borrow(d);
    delete designator.Release();
    designator.Object = shaped;
  }
  CheckArguments(designator.Object);
  return designator.Release();
}

// The rest of the chain names members of an automation object: each is looked up by name when
// it runs, with the arguments written after it.
void TfsILParser::LoadOLECalls(TfsDesignator* ADesignator, TfsXMLItem* AElement, int AFrom, TfsScript* AScope) {
  TfsOLEHelper* helper = nullptr;
  for (int i = AFrom; i < AElement->Count(); ++i) {
    TfsXMLItem* child = AElement->GetItems(i);
    if (child->PropExists(u"pos")) FErrorPos = child->GetProp(u"pos");
    const String name = Lower(child->Name());
    if (name == u"node") {
      const String text = child->GetProp(u"text");
      // A bracket adds no member; the indexes after it become arguments of the member before it.
      if (text == u"[") continue;
      helper = new TfsOLEHelper(text);
      AScope->Add(u"", helper);
      auto* item = new TfsDesignatorItem;
      item->SetSourcePos(FErrorPos);
      item->SetRef(helper);
      ADesignator->Add(item);
    } else if (name == u"expr") {
      ADesignator->GetItem(ADesignator->Count() - 1)->Add(LoadExpression(child, AScope));
      // Indexes written straight after the object itself are no member's arguments: the argument
      // check refuses them.
      if (helper) helper->Add(new TfsParamItem(u"", fvtVariant, u"", false, false));
    }
  }
}

TfsClassVariable* TfsILParser::FindScriptClass(const String& AName) {
  if (TfsClassVariable* result = FProgram->FindAliasClass(AName)) return result;
  if (TfsClassVariable* result = FProgram->FindClass(AName)) return result;
  throw Exception(WithName(SUnknownType, AName));
}

void TfsILParser::CheckArguments(TfsDesignator* ADesignator) {
  for (int i = 0; i < ADesignator->Count(); ++i) {
    TfsDesignatorItem* item = ADesignator->GetItem(i);
    TfsCustomVariable* ref = item->Ref();
    if (!ref || dynamic_cast<TfsDesignator*>(ref)) continue;
    FErrorPos = item->SourcePos();
    if (item->Count() < ref->GetNumberOfRequiredParams()) throw Exception(SNotEnoughParams);
    if (item->Count() > ref->Count()) throw Exception(STooManyParams);
    // Arguments left out are added as constants with the default values, so a step has its full
    // number of arguments when it runs. With three parameters, one of them required, a call with
    // one argument gets two constants.
    for (int p = item->Count(); p < ref->Count(); ++p) {
      auto* constant = new TfsExpression(ADesignator->Program());
      constant->AddConst(ref->Params(p)->DefValue());
      constant->Finalize();
      item->Add(constant);
    }
    for (int p = 0; p < item->Count(); ++p) {
      TfsCustomExpression* argument = item->GetItem(p);
      if (!ArgumentAllowed(ref->Params(p), argument, FProgram, true)) {
        // The message should point at the argument itself; without a position of its own it keeps
        // that of the step.
        if (!argument->SourcePos().empty()) FErrorPos = argument->SourcePos();
        throw Exception(String(SIncompatibleTypes) + u": " + Quoted(ref->Params(p)->GetFullTypeName()) + u", " +
                        Quoted(argument->GetFullTypeName()));
      }
    }
  }
}

bool TfsILParser::ResolveWith(TfsDesignator* ADesignator, TfsScript* AScope, const String& AName,
                              TfsXMLItem* AElement) {
  TfsDesignatorItem* first = ADesignator->GetItem(0);
  // From the innermost with outwards. A with variable that cannot be found from this scope is
  // skipped, as a routine does not see those of another one.
  for (int i = FWithList.Count() - 1; i >= 0; --i) {
    TfsCustomVariable* withVariable = AScope->Find(FWithList[i]);
    if (!withVariable) continue;
    if (withVariable->Typ() == fvtVariant) {
      // The object is known only when the script runs: the name is looked up in it then, as the
      // member of the with variable.
      if (AScope->Find(AName)) return false;
      first->SetRef(withVariable);
      ADesignator->Finalize();
      auto source = std::make_unique<TfsXMLItem>();
      source->Assign(AElement);
      auto* object = new TfsXMLItem;
      object->SetName(u"node");
      object->SetProp(u"text", withVariable->Name());
      object->SetProp(u"pos", first->SourcePos());
      // The stored chain begins with the with variable itself. The later lookup runs in a new
      // parser whose list of with statements is empty, so the bare member name would not lead to
      // the object.
      source->InsertItem(0, object);
      ADesignator->SetLateBindingXmlSource(std::move(source));
      return true;
    }
    TfsClassVariable* classItem = FindScriptClass(withVariable->TypeName());
    if (TfsCustomVariable* member = classItem->Find(AName)) {
      first->SetRef(member);
      auto* object = new TfsDesignatorItem;
      object->SetRef(withVariable);
      object->SetSourcePos(first->SourcePos());
      // Items can only be appended here, so the member is taken out and put back behind the object
      // it belongs to.
      ADesignator->Remove(first);
      ADesignator->Add(object);
      ADesignator->Add(first);
      return true;
    }
  }
  return false;
}

namespace {

// Runs the loader; when it fails, what it added to the program is freed again.
void LoadDiscardingFailure(TfsILParser& AParser, TfsScript& AScript) {
  // Remembers what the script held before loading, since items added earlier by the host have to
  // survive a failure. Statements are appended at the end, so their number is enough.
  std::vector<TObject*> items;
  for (int i = 0; i < AScript.Count(); ++i) items.push_back(AScript.Items(i));
  const int statements = AScript.Statement()->Count();
  AParser.ParseILScript();
  if (AScript.ErrorMsg().empty()) return;
  // Statements go before the variables and routines, because their designators refer to those.
  while (AScript.Statement()->Count() > statements) {
    TObject* statement = AScript.Statement()->Get(AScript.Statement()->Count() - 1);
    AScript.Statement()->Remove(statement);
    delete statement;
  }
  std::vector<TObject*> added;
  for (int i = 0; i < AScript.Count(); ++i)
    if (std::find(items.begin(), items.end(), AScript.Items(i)) == items.end()) added.push_back(AScript.Items(i));
  // The new items were collected first, as removing them during the scan would shift the indexes.
  for (TObject* item : added) {
    AScript.Remove(item);
    delete item;
  }
}

void SaveILScript(TfsILParser& AParser, TStream& AStream) {
  AParser.ILScript()->SetAutoIndent(true);
  AParser.ILScript()->SaveToStream(AStream);
}

}  // namespace

void InstallILCompiler() {
  // A member still unknown when the script runs is an error there, not a second late binding
  // that would write the object variable itself.
  SetLateBinder([](TfsScript* AProgram, TfsXMLItem* AElement) -> TfsDesignator* {
    // This parser knows only the program: no with statement is open, and the names in the element
    // are looked up in AProgram.
    TfsILParser parser(AProgram);
    std::unique_ptr<TfsDesignator> result(parser.DoDesignator(AElement, AProgram));
    if (result->LateBindingXmlSource()) {
      const String member = AElement->Count() > 1 ? AElement->GetItems(1)->GetProp(u"text") : String();
      throw Exception(WithName(SIdUndeclared, member));
    }
    return result.release();
  });
  TfsScriptCompiler compiler;
  compiler.Compile = [](TfsScript& AScript, const String&, const String& AText, TStream* AILCode) {
    TfsILParser parser(&AScript);
    parser.SelectLanguage(AScript.SyntaxType());
    // Loading follows only after a full match. The message in the script decides the result, as
    // both phases leave their errors there.
    if (parser.MakeILScript(AText)) LoadDiscardingFailure(parser, AScript);
    if (AILCode) SaveILScript(parser, *AILCode);
    return AScript.ErrorMsg().empty();
  };
  compiler.GetILCode = [](TfsScript& AScript, const String&, const String& AText, TStream& AStream) {
    TfsILParser parser(&AScript);
    parser.SelectLanguage(AScript.SyntaxType());
    // Parses without loading, so the script gets no new items or statements, and the stream is
    // written only if the text matched.
    if (parser.MakeILScript(AText)) SaveILScript(parser, AStream);
    return AScript.ErrorMsg().empty();
  };
  compiler.SetILCode = [](TfsScript& AScript, const String&, TStream& AStream) {
    TfsILParser parser(&AScript);
    parser.SelectLanguage(AScript.SyntaxType());
    // The IL comes ready from the stream, so the matching phase is left out. The language is still
    // selected because ResolveType falls back on the grammar's type names.
    parser.ILScript()->LoadFromStream(AStream);
    LoadDiscardingFailure(parser, AScript);
    return AScript.ErrorMsg().empty();
  };
  SetScriptCompiler(std::move(compiler));
}

}  // namespace kx
