/*
 * Turns a typed search expression into an SQL condition. Process cuts the template, has the word
 * parser split the text into pairs of delimiter and following text, and feeds the pairs in order
 * to TFulltextAutomat::Step. Step asks Transition whether the piece may come there, lets Rewrite
 * adapt the operator and has the OnWord object render the word. The SQL gathers in the automaton
 * across these calls, so Result is asked after the last piece, and each Process call starts with a
 * fresh automaton.
 */
#include "data/uDynamicSQLConditionFullTextSQL.h"

#include <optional>

#include "app/uSimpleIOC.h"
#include "backend/uDBFunc.h"
#include "core/iKRLStrings.h"
#include "core/uKxError.h"
#include "data/uWordParser.h"

namespace kx {

namespace {

inline constexpr StringView SFullTextUnit = u"data/uDynamicSQLConditionFullTextSQL";

enum class TTokenClass : std::uint8_t { None, Binary, Not, Modifier, BlockIn, BlockOut, Empty };

TTokenClass Classify(const String& AToken, const String& AText) {
  if (AToken == u"AND" || AToken == u"OR") return TTokenClass::Binary;
  if (AToken == u"NOT") return TTokenClass::Not;
  // A sign counts only with its word attached: "-" with the text "dog" is a modifier, while "-"
  // with empty text falls through to None, which no state accepts, and Step raises the
  // word-expected error.
  if ((AToken == u"+" || AToken == u"-") && !AText.empty()) return TTokenClass::Modifier;
  if (AToken == u"(") return TTokenClass::BlockIn;
  if (AToken == u")") return TTokenClass::BlockOut;
  if (AToken.empty() || AToken == u" ") return TTokenClass::Empty;
  return TTokenClass::None;
}

// The state a token leads to; nothing when it may not come here.
std::optional<TfaState> Transition(TfaState AState, TTokenClass AClass) {
  using C = TTokenClass;
  switch (AState) {
    case asBegin:
    case asBlockIn:
    case asBinOper:
    case asEmptyWaitingExpress:
      if (AClass == C::Not) return asUnOper;
      if (AClass == C::Modifier) return asUnModif;
      if (AClass == C::BlockIn) return asBlockIn;
      // Leading blanks change nothing. After an operator or an opening parenthesis a blank still
      // waits for an expression, so no AND is put in and Result refuses a text that ends there.
      if (AClass == C::Empty) return AState == asBegin ? asBegin : asEmptyWaitingExpress;
      return std::nullopt;
    case asWord:
    case asBlockOut:
      if (AClass == C::BlockOut) return asBlockOut;
      if (AClass == C::Binary) return asBinOper;
      if (AClass == C::Empty) return asEmpty;
      return std::nullopt;
    case asUnOper:
      if (AClass == C::BlockIn) return asBlockIn;
      if (AClass == C::Empty) return asEmptyWaitingExpress;
      return std::nullopt;
    case asEmpty:
      switch (AClass) {
        case C::Binary: return asBinOper;
        case C::Not: return asUnOper;
        case C::Modifier: return asUnModif;
        case C::BlockIn: return asBlockIn;
        case C::BlockOut: return asBlockOut;
        case C::Empty: return asEmpty;
        default: return std::nullopt;
      }
    default:  // asEnd and asUnModif take no token
      return std::nullopt;
  }
}

// What the token becomes on entering ANew from AOld; two words separated by blanks are joined
// with AND this way.
String Rewrite(TfaState AOld, TfaState ANew, const String& AToken) {
  if (ANew == asUnModif) {
    const bool minus = AToken == u"-";
    const bool plus = AToken == u"+";
    if (AOld == asBegin || AOld == asEmptyWaitingExpress) {
      if (minus) return u"NOT ";
      if (plus) return String();
    } else if (AOld == asBlockIn || AOld == asBinOper) {
      if (minus) return u" NOT ";
      if (plus) return String();
    } else if (AOld == asEmpty) {
      // The blank before the sign ended an operand, so the sign must also supply the joint: in
      // "cat -dog" the "-" becomes "AND NOT ", whereas the sign of a leading "+cat" is just
      // dropped.
      if (minus) return u"AND NOT ";
      if (plus) return u"AND ";
    }
    return AToken;
  }
  if (AOld == asEmpty && (ANew == asUnOper || ANew == asBlockIn)) return u"AND " + AToken;
  if (AOld == asEmpty && ANew == asWord) return u"AND ";
  return AToken;
}

Ref<IKxSimpleIOC>& FullTextContainer() {
  static Ref<IKxSimpleIOC> container;
  return container;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TFulltextAutomat

void TFulltextAutomat::Step(const String& AToken, const String& ATokenText) {
  String token = AToken;
  if (token == u"&&") token = u"AND";
  else if (token == u"||" || token == u"|") token = u"OR";

  const auto fail = [&]() {
    if (AToken == u"+" || AToken == u"-")
      throw KxError::CreateFmt(KxErrFullTextSyntax, SKxFullTextWordExpected, esSerious, {AToken});
    throw KxError::CreateFmt(KxErrFullTextSyntax, SKxFullTextCannotFollow, esSerious, {AToken + ATokenText, fOriginal});
  };

  // The new state, level and token are worked out in locals and stored after the last check, so a
  // refused piece leaves the automaton as it was.
  const std::optional<TfaState> next = Transition(fState, Classify(token, ATokenText));
  if (!next) fail();
  TfaState state = *next;
  token = Rewrite(fState, state, token);
  std::int32_t level = fBlockLevel;
  if (state == asBlockIn) ++level;
  if (state == asBlockOut) --level;

  if (!ATokenText.empty()) {
    // Of these states Transition yields only asBlockOut, so the effect is that a word may not
    // touch a closing parenthesis: "(a)b" fails, while "(a) b" gets an AND.
    if (state == asWord || state == asBlockOut || state == asEnd) fail();
    // A second rewrite for the word that comes with the token: in "cat dog" the blank first leads
    // from asWord to asEmpty unchanged, then from asEmpty to asWord, which replaces it by "AND ".
    token = Rewrite(state, asWord, token);
    state = asWord;
  }

  fState = state;
  fBlockLevel = level;
  fToken = token;
  fTokenText = ATokenText;
  fResult += fToken;
  fResult += fState == asWord ? fOnWord->Complete(fTokenText) : fTokenText;
  fOriginal += AToken + ATokenText;
}

String TFulltextAutomat::Result() const {
  // Blanks after a finished operand are accepted through asEmpty; a text of blanks only is still
  // in asBegin and counts as incomplete.
  if (fBlockLevel != 0 || (fState != asEnd && fState != asWord && fState != asBlockOut && fState != asEmpty))
    throw KxError(KxErrFullTextIncomplete, SKxFullTextIncomplete, esSerious);
  return u" ( " + fResult + u" ) ";
}

// ---------------------------------------------------------------------------------------------
// TKxFullTextConditionOnWord

String TKxFullTextConditionOnWord::Complete(const String& AWord) {
  // Process sets the template but not the replace mark, which must be set beforehand. The word
  // brings its own quotes, so the mark stands bare in the template.
  return KRLString::SearchReplace(fTemplate, fReplaceMark, GetNationalPrefix(KxNationalStringKind) + QuotedStr(AWord),
                                  {srAll, srCase});
}

// ---------------------------------------------------------------------------------------------
// TKxFullTextConditionFinalSQL

bool TKxFullTextConditionFinalSQL::Process(const String& ATemplate, const String& AFullTextCond, const String& AEscape,
                                           const String& APhrase, String& AParsed, String& AError, bool ADoUpper) {
  // The template may be the very string that receives the translation.
  const String templateText = ATemplate;
  // AParsed is filled only at the very end, so it stays empty on failure. The condition, escape
  // and phrase are read after this and must not be the same strings as the outputs.
  AParsed.clear();
  AError.clear();
  TFulltextAutomat automat;
  try {
    String prefix;
    String suffix;
    String wordTemplate = templateText;
    // For A, marker, B, marker, C the 12-character markers are found at 2 and 15: the prefix is A,
    // the word template B (from 14, length 1) and the suffix C (from 27). With fewer than two
    // markers the whole template is repeated for each word.
    const int first = Pos(SFullTextMarker, templateText);
    const int second = first > 0 ? Pos(SFullTextMarker, templateText, first + 1) : 0;
    if (second > 0) {
      const int marker = static_cast<int>(SFullTextMarker.size());
      prefix = Copy(templateText, 1, first - 1);
      wordTemplate = Copy(templateText, first + marker, second - first - marker);
      suffix = Copy(templateText, second + marker, static_cast<int>(templateText.size()));
    }
    Assert(fOnWord != nullptr, SFullTextUnit, __LINE__);
    fOnWord->SetTemplate(wordTemplate);
    automat.SetOnWord(fOnWord);

    TKxWordParser parser;
    parser.AddDelimWord(u"AND", true);
    parser.AddDelimWord(u"OR", true);
    parser.AddDelimWord(u"NOT", true);
    parser.AddDelimWord(u"(", false);
    parser.AddDelimWord(u")", false);
    parser.AddDelimWord(u"&&", true);
    parser.AddDelimWord(u"||", true);
    parser.AddDelimWord(u"|", true);
    parser.AddDelimWord(u"-", true);
    parser.AddDelimWord(u"+", true);
    parser.AddDelimWord(u" ", false);
    if (!AEscape.empty()) parser.SetEscapeChar(AEscape[0]);
    if (!APhrase.empty()) parser.SetPhraseChar(APhrase[0]);

    String condition = AFullTextCond;
    // One enclosing pair of quotes is taken off; the size test keeps a lone quote from counting as
    // both ends.
    if (condition.size() >= 2 && condition.front() == u'\'' && condition.back() == u'\'')
      condition = condition.substr(1, condition.size() - 2);
    // Nothing to search for is a success with an empty AParsed, without even the prefix and
    // suffix, so true alone does not mean there is a condition.
    if (condition.empty()) return true;

    parser.Parse(condition);
    // A phrase left open would hide the rest of what the user typed.
    if (parser.PhraseOpen()) throw KxError(KxErrFullTextIncomplete, SKxFullTextIncomplete, esSerious);
    for (parser.First(); !parser.Eof(); parser.Next()) {
      const String text = ADoUpper ? KRLString::AnsiUpperCase(parser.TokenText()) : parser.TokenText();
      automat.Step(parser.Token(), text);
    }
    AParsed = prefix + automat.Result() + suffix;
    return true;
  } catch (const Exception& E) {
    AError = E.Message();
    return false;
  }
}

// ---------------------------------------------------------------------------------------------
// Start-up

IKxSimpleIOC* DynamicSQLConditionFullTextSQLIOC() { return FullTextContainer().get(); }

void InitializeDynamicSQLConditionFullTextSQL() {
  Ref<IKxSimpleIOC> container(new TKxSimpleIOC);
  container->RegisterType(String(SFullTextConditionFinalSQLName), [] {
    return Ref<IInterface>(static_cast<IKxFullTextConditionFinalSQL*>(new TKxFullTextConditionFinalSQL));
  });
  container->RegisterType(String(SFullTextConditionOnWordName), [] {
    return Ref<IInterface>(static_cast<IKxFullTextConditionOnWord*>(new TKxFullTextConditionOnWord));
  });
  // Published only after both services are registered, so the container is not visible half
  // filled.
  FullTextContainer() = container;
}

void FinalizeDynamicSQLConditionFullTextSQL() { FullTextContainer() = nullptr; }

}  // namespace kx
