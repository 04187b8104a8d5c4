#include "script/fsILParser.h"

#include <filesystem>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Streams.h"
#include "script/fsScript.h"
#include "script/fsTools.h"

namespace kx {

namespace {

constexpr StringView kHeader = u"<?xml version=\"1.0\"?>";

String Lower(const String& AText) { return AnsiLowerCase(AText); }

// The unescaped value of the text attribute of one emitted line.
String TextOfLine(const String& ALine) {
  TfsXMLItem item;
  const std::size_t blank = ALine.find(u' ');
  if (blank != String::npos) item.SetText(StringView(ALine).substr(blank));
  return item.GetProp(u"text");
}

bool FileExists(const String& AFileName) {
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
  FParser->Clear();
  FLangName = String(ALangName);
  const String grammar = LanguageGrammar(ALangName);
  TBytesStream stream;
  const std::string bytes = StringToUtf8(grammar);
  stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  stream.SetPosition(0);
  FGrammar->LoadFromStream(stream);
  FRoot = FGrammar->Root();

  TfsXMLItem* parser = FRoot->FindItem(u"parser");
  TfsXMLItem* keywords = parser->FindItem(u"keywords");
  for (int i = 0; i < keywords->Count(); ++i) FParser->Keywords().Add(keywords->GetItems(i)->Name());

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
    TfsIdentifierCharset charset = FParser->IdentifierCharset();
    for (int c = 128; c <= 255; ++c) charset.set(static_cast<std::size_t>(c));
    FParser->SetIdentifierCharset(charset);
  }
}

bool TfsILParser::MakeILScript(StringView AText) {
  FParser->SetText(AText);
  std::int32_t start = 1;
  if (!AText.empty() && AText.front() == u'#') {
    FParser->SetPosition(2);
    if (AnsiSameText(FParser->GetWord(), u"language")) {
      const std::size_t wordEnd = static_cast<std::size_t>(FParser->Position() - 1);
      const std::size_t lineEnd = AText.find_first_of(u"\r\n", wordEnd);
      const String name = Trim(AText.substr(wordEnd, lineEnd == StringView::npos ? StringView::npos : lineEnd - wordEnd));
      SelectLanguage(name);
      FParser->SetText(AText);
      if (lineEnd == StringView::npos) {
        start = static_cast<std::int32_t>(AText.size()) + 1;
      } else {
        // CR LF ends the line with two characters, a lone CR or LF with one.
        const bool crlf = AText[lineEnd] == u'\r' && lineEnd + 1 < AText.size() && AText[lineEnd + 1] == u'\n';
        start = static_cast<std::int32_t>(lineEnd + (crlf ? 2 : 1)) + 1;
      }
    }
  }
  FParser->SetPosition(start);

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
  result = result && !state.ErrorRecorded;

  if (result) {
    std::string text = "\xEF\xBB\xBF" + StringToUtf8(kHeader) + "\r\n<program>\r\n";
    for (const String& line : state.Lines) text += StringToUtf8(line) + "\r\n";
    text += "</program>\r\n";
    TBytesStream stream;
    stream.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
    stream.SetPosition(3);
    FILScript->LoadFromStream(stream);
    auto* types = new TfsXMLItem;
    types->Assign(FGrammar->Root()->FindItem(u"types"));
    FILScript->Root()->AddItem(types);
  }
  if (FProgram) {
    FProgram->SetErrorPos(state.ErrorPos);
    FProgram->SetErrorMsg(state.ErrorMsg);
  }
  return result;
}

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
  if (err.empty() || FState->ErrorRecorded) return;
  FState->ErrorRecorded = true;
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

bool TfsILParser::MatchNode(TfsXMLItem* ANode) {
  const std::int32_t start = FParser->Position();
  const std::size_t outputStart = FState->Lines.size();
  const String name = Lower(ANode->Name());
  const String text = Lower(ANode->GetProp(u"text"));
  const bool topLevel = ANode->Parent() == FRoot;

  bool matched = false;
  bool isToken = false;
  String token;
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
    matched = ANode->Count() == 0;
    for (int i = 0; i < ANode->Count() && !matched; ++i) matched = MatchNode(ANode->GetItems(i));
    if (!matched) {
      if (name == u"optionalswitch") return true;
      RecordError(ANode, start);
    }
    return matched;
  } else if (name == u"loop" || name == u"optionalloop") {
    return MatchLoop(ANode, start, name == u"optionalloop");
  } else if (name == u"optional") {
    for (int i = 0; i < ANode->Count(); ++i) {
      if (!MatchNode(ANode->GetItems(i))) {
        FParser->SetPosition(start);
        break;
      }
    }
    return true;
  } else {
    const int rule = FRoot->Find(name);
    if (rule < 0) throw Exception(SInvalidLanguage);
    matched = MatchNode(FRoot->GetItems(rule));
  }

  if (isToken) {
    const bool textMatches = text.empty() || (FParser->CaseSensitive() ? token == text : AnsiSameText(token, text));
    matched = !token.empty() && textMatches;
  }

  bool result = matched;
  if (matched) {
    if (!topLevel) WrapOutput(ANode, start, outputStart, true);
    const String add = ANode->GetProp(u"add");
    if (!add.empty()) {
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
    FParser->SetPosition(start);
  }
  if (topLevel) WrapOutput(ANode, start, outputStart, result);
  return result;
}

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
        FParser->SetPosition(passEnd);
        stop = true;
      }
    }
    if (FParser->Position() == passStart) stop = true;
    if (stop) break;
  }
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
    for (std::size_t i = lines.size(); i > AOutputStart; --i) {
      const String value = TextOfLine(lines[i - 1]);
      // The unit name is a string token: its quotes go.
      units.push_back(value.size() >= 2 ? value.substr(1, value.size() - 2) : String());
    }
    lines.resize(AOutputStart);
    std::size_t index = AOutputStart;
    for (const String& unit : units) IncludeUnit(unit, index);
  } else if (!node.empty()) {
    if (ASuccess) {
      String open = u"<" + node + u" pos=\"" + PositionAfterSpaces(AStart) + u"\"";
      if (node == u"expr") open += u" pos1=\"" + FParser->GetXYPosition() + u"\"";
      open += u">";
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(AOutputStart), open);
      lines.push_back(u"</" + node + u">");
    } else {
      lines.resize(AOutputStart);
    }
  }
}

void TfsILParser::IncludeUnit(const String& AName, std::size_t& AIndex) {
  if (FUsesList.IndexOf(AName) >= 0) return;
  FUsesList.Add(AName);

  String text;
  if (FProgram && FProgram->OnGetUnit()) {
    FProgram->OnGetUnit()(FProgram, AName, text);
  } else {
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
      const std::size_t headerEnd = saved.find(u"?>");
      unitLines = headerEnd == String::npos ? saved : saved.substr(headerEnd + 2);
    } else {
      FState->ErrorRecorded = true;
      FState->ErrorMsg = FProgram ? FProgram->ErrorMsg() : String();
      FState->ErrorPos = FProgram ? FProgram->ErrorPos() : String();
      FState->ErrorTerm = false;
      if (FProgram && FProgram->ErrorUnit().empty()) FProgram->SetErrorUnit(AName);
    }
  }

  std::vector<String>& lines = FState->Lines;
  const auto at = lines.begin() + static_cast<std::ptrdiff_t>(AIndex);
  lines.insert(at, {u"<uses unit=\"" + AName + u"\">", unitLines, u"</uses>"});
  AIndex += 3;
}

}  // namespace kx
