#include "data/uDynamicSQLConditionFinalSQL.h"

#include <limits>
#include <memory>
#include <vector>

#include "app/uSimpleIOC.h"
#include "backend/uDBFunc.h"
#include "core/iKRLStrings.h"
#include "core/uKxError.h"
#include "data/uDynamicSQLConditionFullTextSQL.h"

namespace kx {

namespace {

inline constexpr StringView SFinalSQLUnit = u"data/uDynamicSQLConditionFinalSQL";
// Passed to Copy as the count that means "to the end of the text".
inline constexpr int MaxLength = std::numeric_limits<int>::max();

inline constexpr StringView SMacroCase = u"##CASE";
// Begins with the whole ##CASE keyword, so a search for ##CASE finds both kinds and the longer one
// has to be tested at the same position.
inline constexpr StringView SMacroCaseOr = u"##CASEOR";
inline constexpr StringView SMacroElse = u"##ELSE#";
inline constexpr StringView SMacroEnd = u"##END#";

int Length(const String& AText) { return static_cast<int>(AText.size()); }

// The 1-based position of a keyword, found without regard to case; 0 when absent.
int PosText(StringView AKeyword, const String& AText, int AOffset = 1) {
  // Positions found in the upper-cased text are used on the original, which relies on upper-casing
  // leaving the length unchanged.
  return Pos(KRLString::AnsiUpperCase(AKeyword), KRLString::AnsiUpperCase(AText), AOffset);
}

Ref<IKxSimpleIOC>& FinalSQLContainer() {
  static Ref<IKxSimpleIOC> container;
  return container;
}

// The text a branch of a macro gives for one selected value; blank when no branch is chosen.
String BranchText(const String& ABody, const String& AValue) {
  String text = ABody;
  const String label = u"##" + AValue + u"#";
  // The value's label is matched with regard to case, unlike ##ELSE#. For body " ##1#a##2#b" and
  // value "2" the label is found at 7, so 6 + 4 characters go and "b" is left.
  if (const int at = Pos(label, text); at > 0) {
    Delete(text, 1, at - 1 + Length(label));
  } else if (const int otherwise = PosText(SMacroElse, text); otherwise > 0) {
    // The character after the ELSE label goes with it.
    Delete(text, 1, otherwise - 1 + static_cast<int>(SMacroElse.size()) + 1);
  } else {
    text.clear();
  }
  // The branch ends where the next one starts.
  if (const int next = Pos(u"##", text); next > 0) {
    const int end = PosText(SMacroEnd, text);
    // Without an end label everything from the next label on is cut; with one, only the stretch
    // through ##END# goes and the text behind it stays.
    if (end == 0)
      text = Copy(text, 1, next - 1);
    else if (next <= end)
      Delete(text, next, end + static_cast<int>(SMacroEnd.size()) - next);
  }
  return text;
}

// The word service as the translation of a full-text search sees it: each word goes into the SQL
// as a stand-in without letters, '{', '#' or apostrophes, and the word itself, as the inside of
// its SQL string constant, is kept for the last step.
class TKxHeldWordsOnWord : public TKxInterfacedObject, public IKxFullTextConditionOnWord {
  KX_IMPLEMENTS(TKxInterfacedObject, IKxFullTextConditionOnWord)
 public:
  // The word list is held by reference, so the caller's list must outlive this object.
  TKxHeldWordsOnWord(Ref<IKxFullTextConditionOnWord> AInner, TKxNameValues& AWords)
      : fInner(std::move(AInner)), fWords(AWords) {}
  String ClassName() const override { return u"TKxHeldWordsOnWord"; }

  String Complete(const String& AWord) override {
    const String standIn = u"\uE000" + IntToStr(static_cast<std::int64_t>(fWords.size())) + u"\uE001";
    const String quoted = QuotedStr(AWord);
    // QuotedStr doubles the apostrophes and the outer pair is dropped: it's becomes 'it''s' and is
    // kept as it''s.
    fWords.emplace_back(standIn, quoted.substr(1, quoted.size() - 2));
    return fInner->Complete(standIn);
  }
  String GetTemplate() override { return fInner->GetTemplate(); }
  void SetTemplate(const String& AValue) override { fInner->SetTemplate(AValue); }
  String GetReplaceMark() override { return fInner->GetReplaceMark(); }
  void SetReplaceMark(const String& AValue) override { fInner->SetReplaceMark(AValue); }

 private:
  Ref<IKxFullTextConditionOnWord> fInner;
  TKxNameValues& fWords;
};

}  // namespace

// Replaces names in a single pass from left to right, without regard to case. Inserted values are
// not scanned again, so with :A = ":B" and :B = "1" the text ":A :B" becomes ":B 1". The longest
// name matching at a position wins, so :ID2 is not taken for :ID; among equal names the first
// counts, and AParams come before AMore.
String ReplaceParamNamesOnce(const String& AText, const TKxParameters& AParams, const TKxNameValues& AMore) {
  std::vector<String> names;
  std::vector<String> values;
  for (int i = 0; i < AParams.Count(); ++i) {
    const TKxParameter* param = AParams.Params(i);
    names.push_back(KRLString::AnsiUpperCase(param->Name()));
    values.push_back(param->GetAsString());
  }
  for (const auto& [name, value] : AMore) {
    names.push_back(KRLString::AnsiUpperCase(name));
    values.push_back(value);
  }
  const String compared = KRLString::AnsiUpperCase(AText);
  String result;
  result.reserve(AText.size());
  std::size_t at = 0;
  while (at < AText.size()) {
    std::size_t found = names.size();
    for (std::size_t j = 0; j < names.size(); ++j) {
      const String& name = names[j];
      // An empty name would match everywhere without moving the position on, and the loop would
      // not end.
      if (name.empty() || (found < names.size() && name.size() <= names[found].size())) continue;
      if (compared.compare(at, name.size(), name) == 0) found = j;
    }
    if (found < names.size()) {
      result += values[found];
      at += names[found].size();
    } else {
      result.push_back(AText[at++]);
    }
  }
  return result;
}

void TKxFinalSQL::ProcessValues(String& AResult, bool AIgnoreCase) {
  Assert(fConditionLink != nullptr, SFinalSQLUnit, __LINE__);
  IKxConditionLink& link = *fConditionLink;
  // The changes below go into this copy, so the condition's own parameters keep their values.
  auto values = std::make_unique<TKxParameters>();
  if (link.GetValuesParams() != nullptr) values->Assign(link.GetValuesParams());
  TKxParameters* bag = link.GetValueBag();

  const std::int32_t subtype = link.GetSpecialSubtype();
  if (link.GetDataType() == ctSpecial && (subtype == 17 || subtype == 18 || subtype == 22)) {
    const String option = bag != nullptr ? bag->ParamAsString(SFinalSQLOptionMark, u"0") : String(u"0");
    TKxParameter* param = values->ParamByName(SFinalSQLOptionMark);
    if (param == nullptr) param = values->NewFromDataType(dtString, SFinalSQLOptionMark);
    param->SetAsString(option);
  }

  if (link.GetConvertWildChars())
    for (int i = 0; i < values->Count(); ++i) {
      TKxParameter* param = values->Params(i);
      param->SetAsString(ConvertWildCharsToLike(param->GetAsString()));
    }

  const bool upper = AIgnoreCase || link.GetDoUpper();
  bool fullText = false;
  TKxNameValues words;
  if (link.SupportFulltext() && bag != nullptr && bag->ParamAsBoolean(SFinalSQLFullTextOn, false)) {
    IKxSimpleIOC* container = DynamicSQLConditionFullTextSQLIOC();
    Assert(container != nullptr, SFinalSQLUnit, __LINE__);
    const Ref<IKxFullTextConditionFinalSQL> translation =
        As<IKxFullTextConditionFinalSQL>(container->New(String(SFullTextConditionFinalSQLName)));
    const Ref<IKxFullTextConditionOnWord> onWord =
        As<IKxFullTextConditionOnWord>(container->New(String(SFullTextConditionOnWordName)));
    // The translation gets the wrapper, while the template and replace mark are set on the inner
    // service, to which the wrapper forwards. The held words are filled in by the last statement
    // of this method.
    translation->SetOnWord(MakeRef<TKxHeldWordsOnWord>(onWord, words));
    onWord->SetTemplate(AResult);
    onWord->SetReplaceMark(String(SFinalSQLValueMark));
    const TKxParameter* value = values->ParamByName(SFinalSQLValueMark);
    Assert(value != nullptr, u"{:VALUE}", SFinalSQLUnit, __LINE__);
    // AResult receives the translation, so the template is passed as a separate copy.
    const String templateText = AResult;
    String error;
    if (!translation->Process(templateText, value->GetAsString(), String(1, link.GetFulltextEscapeChar()),
                              String(1, link.GetFulltextPhraseChar()), AResult, error, upper))
      throw KxError::CreateFmt(KxErrFullTextSearch, SKxFullTextSearch, esSerious, {error});
    fullText = true;
  }

  if (!fullText && link.IsNeedNationalConstPrefix()) {
    const String prefix = GetNationalPrefix(KxNationalStringKind);
    if (!prefix.empty())
      for (int i = 0; i < values->Count(); ++i) {
        TKxParameter* param = values->Params(i);
        param->SetAsString(prefix + param->GetAsString());
      }
  }

  // Set after the wildcard and prefix steps, so neither of them alters the increased upper bound.
  if (link.GetDataType() == ctDateTime && link.GetUsedKind() == ckRange)
    if (TKxParameter* high = values->ParamByName(SFinalSQLHighMark)) high->SetAsDateTime(link.GetDateToValueHighIncreased());

  if (upper) AResult = KRLString::SearchReplace(AResult, SFinalSQLValueMark, SFinalSQLUpperValueMark, {srAll});
  AResult = ExpandCaseOrMacro(AResult, values.get(), upper);
  AResult = ReplaceParamNamesOnce(AResult, *values, words);
}

// Expands one macro per turn until none is left; without values the text is returned with its
// macros untouched. With KIND = 2, "x ##CASE KIND ##1#a##2#b##END# y" becomes "x by", because the
// blank after ##END# is removed too.
String TKxFinalSQL::ExpandCaseOrMacro(const String& AText, TKxParameters* AValues, bool AnUpperCase) {
  if (AValues == nullptr) return AText;
  String result = AText;
  for (;;) {
    const int p = PosText(SMacroCase, result);
    if (p == 0) break;
    const bool isOr = PosText(SMacroCaseOr, result) == p;
    const String separator = isOr ? u" OR " : u"";
    Delete(result, p, static_cast<int>(isOr ? SMacroCaseOr.size() : SMacroCase.size()));

    // The character before the first "#" separates the name from the branches.
    int h = Pos(u"#", result, p);
    if (h == 0) h = Length(result) + 1;
    // Stops one character short of the separator, so " KIND ##1#" gives " KIND", which is trimmed
    // for the comparison.
    const String nameText = Copy(result, p, h - 1 - p);

    int endLength = static_cast<int>(SMacroEnd.size());
    int e = PosText(SMacroEnd, result, p);
    if (e == 0) {
      e = Length(result);
      endLength = 0;
    }
    // A macro inside a branch is expanded first.
    if (const int q = PosText(SMacroCase, result, p); q > 0 && q < e) {
      result = Copy(result, 1, q - 1) + ExpandCaseOrMacro(Copy(result, q, MaxLength), AValues, AnUpperCase);
      // The end found before belonged to the inner macro; after its expansion the outer macro's
      // own end has to be located again.
      e = PosText(SMacroEnd, result, p);
      if (e == 0) e = Length(result);
    }

    String value;
    // Parameter names are compared trimmed and without regard to case. When none matches, the
    // value stays empty: ##CASE then normally falls to its ELSE branch, while ##CASEOR selects
    // nothing.
    const String key = KRLString::AnsiUpperCase(Trim(nameText));
    for (int i = 0; i < AValues->Count(); ++i) {
      const TKxParameter* param = AValues->Params(i);
      if (KRLString::AnsiUpperCase(Trim(param->Name())) != key) continue;
      value = AnUpperCase ? KRLString::AnsiUpperCase(param->GetAsString()) : param->GetAsString();
      break;
    }

    // Runs from the character before the first "#" up to the one before ##END#, so the end label
    // itself is not part of the body.
    String body = Copy(result, h - 1, e - h + 1);
    body = Copy(body, Pos(u"##", body) - 1, MaxLength);

    String output;
    const auto select = [&](const String& AValue) {
      const String text = BranchText(body, AValue);
      if (!Trim(text).empty()) output += separator + text;
    };
    if (isOr) {
      String items = value;
      // Each item of a list such as "1;2" selects its own branch, and an item without a label
      // takes the ELSE branch. The loop stops at the first empty token.
      for (String item = KRLToken::GetToken(items, u";"); !item.empty(); item = KRLToken::GetToken(items, u";"))
        select(item);
    } else {
      select(value);
    }

    // The character after "##END#" goes with the macro; without it the rest of the text goes.
    Delete(result, p, e + endLength - p + 1);
    if (isOr) {
      // Drops the first three characters of the leading " OR ": for branches a and b, " OR a OR b"
      // becomes " a OR b" and then " ( a OR b) ". With no branch chosen no brackets are written.
      output = Copy(output, 4, MaxLength);
      if (!Trim(output).empty()) output = u" (" + output + u") ";
    }
    Insert(output, result, p);
  }
  if (result == u"\n") result.clear();
  return result;
}

// ---------------------------------------------------------------------------------------------
// Start-up

IKxSimpleIOC* DynamicSQLConditionFinalSQLIOC() { return FinalSQLContainer().get(); }

// Must run before DynamicSQLConditionFinalSQLIOC is used, which otherwise returns null. The
// container is published only after its type is registered, and a repeated call replaces the
// previous one.
void InitializeDynamicSQLConditionFinalSQL() {
  Ref<IKxSimpleIOC> container(new TKxSimpleIOC);
  container->RegisterType(String(SFinalSQLName),
                          [] { return Ref<IInterface>(static_cast<IKxFinalSQL*>(new TKxFinalSQL)); });
  FinalSQLContainer() = container;
}

void FinalizeDynamicSQLConditionFinalSQL() { FinalSQLContainer() = nullptr; }

}  // namespace kx
