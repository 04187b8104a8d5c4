/*
 * Compiles the text of a report expression into a queue of elements and computes its value.
 * Prepare splits the text by recursive descent, from comparisons down to single factors, and
 * queues an operator before its two operands and a function before its arguments. Value rewinds
 * the queue and asks the first element, which pulls what it needs from the elements behind it, so
 * the order in the queue is the structure of the expression. Parse errors are queued as elements
 * and show when the value is computed. Environments add named expressions, which have evaluators
 * and queues of their own.
 */
#include "script/qrexpr.h"

#include <cmath>

#include "app/uFrameworkHelpers.h"
#include "backend/iTCPComm.h"
#include "bo/iBusinessObjects.h"
#include "bo/iDataSet.h"
#include "core/KxAppServices.h"
#include "core/iDateTime.h"
#include "core/iFormatSettings.h"
#include "core/iKRLBuffers.h"
#include "core/iKRLFloats.h"
#include "core/uCoreFunc.h"
#include "core/uKxError.h"
#include "persist/uKxObjectStream.h"
#include "persist/uKxPersistent.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/NumberText.h"
#include "script/qrexprText.h"

namespace kx {

// Shared by all evaluators; FindDelimiter splits argument lists at it while an expression is
// prepared.
char16_t ArgSeparator = u',';

void InitializeQRExpr() { ArgSeparator = u','; }

namespace {

constexpr StringView kQRExprUnit = u"qrexpr";

// The multi-point rewrite: a link to objects of this class reads through the row's own object.
constexpr TGUID kRowObjectClass = TGUID::FromLiteral("{E2C77501-1802-11D3-A0FC-006008ABDC8E}");

String Fmt(StringView AFormat, const String& AArg) { return Format(AFormat, {AArg}); }

// 64-bit integer arithmetic that wraps in two's complement.
std::int64_t Wrap(std::uint64_t AValue) { return static_cast<std::int64_t>(AValue); }
// Signed overflow is undefined in C++, so the sum is formed in unsigned numbers: the largest value
// plus 1 gives the smallest.
std::int64_t WrapAdd(std::int64_t A, std::int64_t B) { return Wrap(static_cast<std::uint64_t>(A) + static_cast<std::uint64_t>(B)); }
std::int64_t WrapSub(std::int64_t A, std::int64_t B) { return Wrap(static_cast<std::uint64_t>(A) - static_cast<std::uint64_t>(B)); }
std::int64_t WrapMul(std::int64_t A, std::int64_t B) { return Wrap(static_cast<std::uint64_t>(A) * static_cast<std::uint64_t>(B)); }

String ResultAsText(const TQREvResult& AResult) {
  switch (AResult.Kind) {
    case resInt: return IntToStr(AResult.intResult);
    case resDouble: return FloatToStr(AResult.dblResult, FormatSettings());
    case resString: return AResult.strResult;
    // Booleans turn into localized text, so joining or comparing one with a string depends on the
    // language in use.
    case resBool: return BoolToLocalizedText(AResult.booResult);
    default: throw Exception(Fmt(SQRExprError, AResult.strResult));
  }
}

// Compares code units, without locale or case folding: 'Z' comes before 'a'.
int CompareOrdinal(const String& A, const String& B) { return A.compare(B); }

// Both operands are integers, and so is the result of plus, minus and times. OR and AND work on
// the bits: 6 and 3 gives 2.
TQREvResult CombineInt(TQREvOperator AOp, std::int64_t a, std::int64_t b) {
  switch (AOp) {
    case TQREvOperator::opLess: return TQREvResult::Bool(a < b);
    case TQREvOperator::opLessOrEqual: return TQREvResult::Bool(a <= b);
    case TQREvOperator::opGreater: return TQREvResult::Bool(a > b);
    case TQREvOperator::opGreaterOrEqual: return TQREvResult::Bool(a >= b);
    case TQREvOperator::opEqual: return TQREvResult::Bool(a == b);
    case TQREvOperator::opUnequal: return TQREvResult::Bool(a != b);
    case TQREvOperator::opPlus: return TQREvResult::Int(WrapAdd(a, b));
    case TQREvOperator::opMinus: return TQREvResult::Int(WrapSub(a, b));
    case TQREvOperator::opMul: return TQREvResult::Int(WrapMul(a, b));
    case TQREvOperator::opDiv:
      if (b == 0) return TQREvResult::Error(String(SQRDivZero));
      // Division leaves the integers even when it comes out even: 7 / 2 is 3.5, and 6 / 3 is the
      // double 2.
      return TQREvResult::Double(static_cast<double>(a) / static_cast<double>(b));
    case TQREvOperator::opOr: return TQREvResult::Int(a | b);
    case TQREvOperator::opAnd: return TQREvResult::Int(a & b);
    default: return TQREvResult::Error();
  }
}

TQREvResult CombineDouble(TQREvOperator AOp, double a, double b) {
  switch (AOp) {
    case TQREvOperator::opLess: return TQREvResult::Bool(a < b);
    case TQREvOperator::opLessOrEqual: return TQREvResult::Bool(a <= b);
    case TQREvOperator::opGreater: return TQREvResult::Bool(a > b);
    case TQREvOperator::opGreaterOrEqual: return TQREvResult::Bool(a >= b);
    case TQREvOperator::opEqual: return TQREvResult::Bool(a == b);
    case TQREvOperator::opUnequal: return TQREvResult::Bool(a != b);
    case TQREvOperator::opPlus: return TQREvResult::Double(a + b);
    case TQREvOperator::opMinus: return TQREvResult::Double(a - b);
    case TQREvOperator::opMul: return TQREvResult::Double(a * b);
    case TQREvOperator::opDiv:
      // Reported as an error result and not raised, so an enclosing function can still react to
      // it.
      if (b == 0) return TQREvResult::Error(String(SQRDivZero));
      return TQREvResult::Double(a / b);
    case TQREvOperator::opOr: return TQREvResult::Error(Fmt(SQRNumOperator, u"OR"));
    case TQREvOperator::opAnd: return TQREvResult::Error(Fmt(SQRNumOperator, u"AND"));
    default: return TQREvResult::Error();
  }
}

// Plus joins the two texts; the other arithmetic and logical operators return an error result with
// a message that names the misuse.
TQREvResult CombineString(TQREvOperator AOp, const String& a, const String& b) {
  switch (AOp) {
    case TQREvOperator::opLess: return TQREvResult::Bool(CompareOrdinal(a, b) < 0);
    case TQREvOperator::opLessOrEqual: return TQREvResult::Bool(CompareOrdinal(a, b) <= 0);
    case TQREvOperator::opGreater: return TQREvResult::Bool(CompareOrdinal(a, b) > 0);
    case TQREvOperator::opGreaterOrEqual: return TQREvResult::Bool(CompareOrdinal(a, b) >= 0);
    case TQREvOperator::opEqual: return TQREvResult::Bool(a == b);
    case TQREvOperator::opUnequal: return TQREvResult::Bool(a != b);
    case TQREvOperator::opPlus: return TQREvResult::Str(a + b);
    case TQREvOperator::opMinus: return TQREvResult::Error(String(SQRSubStr));
    case TQREvOperator::opMul: return TQREvResult::Error(String(SQRMulStr));
    case TQREvOperator::opDiv: return TQREvResult::Error(String(SQRDivStr));
    case TQREvOperator::opOr: return TQREvResult::Error(Fmt(SQRStrOperator, u"OR"));
    case TQREvOperator::opAnd: return TQREvResult::Error(Fmt(SQRStrOperator, u"AND"));
    default: return TQREvResult::Error();
  }
}

// Booleans can be tested for equality and combined, but have no order. Both sides are already
// computed here, so OR and AND do not skip the right one.
TQREvResult CombineBool(TQREvOperator AOp, bool a, bool b) {
  switch (AOp) {
    case TQREvOperator::opLess: return TQREvResult::Error(Fmt(SQRBoolOperator, u"<"));
    case TQREvOperator::opLessOrEqual: return TQREvResult::Error(Fmt(SQRBoolOperator, u"<="));
    case TQREvOperator::opGreater: return TQREvResult::Error(Fmt(SQRBoolOperator, u">"));
    case TQREvOperator::opGreaterOrEqual: return TQREvResult::Error(Fmt(SQRBoolOperator, u">="));
    case TQREvOperator::opEqual: return TQREvResult::Bool(a == b);
    case TQREvOperator::opUnequal: return TQREvResult::Bool(a != b);
    case TQREvOperator::opPlus: return TQREvResult::Error(String(SQRAddBool));
    case TQREvOperator::opMinus: return TQREvResult::Error(String(SQRSubBool));
    case TQREvOperator::opMul: return TQREvResult::Error(String(SQRMulBool));
    case TQREvOperator::opDiv: return TQREvResult::Error(String(SQRDivBool));
    case TQREvOperator::opOr: return TQREvResult::Bool(a || b);
    case TQREvOperator::opAnd: return TQREvResult::Bool(a && b);
    default: return TQREvResult::Error();
  }
}

// AFound tells an exhausted queue from an element that was there but returned an error.
TQREvResult NextValue(TQRFiFo& AFiFo, bool& AFound) {
  TQREvElement* element = AFiFo.Get();
  AFound = element != nullptr;
  if (element == nullptr) return TQREvResult::Error();
  return element->Value(AFiFo);
}

// Plain ASCII letters only; EvalFactor uses this to recognize the start of a name.
bool IsLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

String LowerAscii(StringView AText) {
  String result(AText);
  for (auto& c : result)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return result;
}

// The operator scan: the first operator at depth 0, outside strings and brackets, at a position
// after the first and before the last. AMatch answers the operator and the length of its token
// (0: none here) and the offset of the operator within the match (the word operators start one
// after the blank that introduces them).
struct TOperatorHit {
  // A matcher may write here before it knows whether it matches, so the fields count only after
  // ScanOperator returned true.
  TQREvOperator op = TQREvOperator::opErr;
  std::size_t opPos = 0;     // 0-based position of the operator's first character
  std::size_t rightPos = 0;  // 0-based start of the right part
};

template <typename F>
bool ScanOperator(const String& AText, F&& AMatch, TOperatorHit& AHit) {
  bool inString = false;
  bool inBracket = false;
  int depth = 0;
  // The bounds leave out the first and the last character: a leading sign stays with its operand,
  // and a match has at least one character on either side.
  for (std::size_t i = 0; i + 1 < AText.size(); ++i) {
    const char16_t c = AText[i];
    // An apostrophe inside square brackets belongs to a field name and opens no string; a bracket
    // inside a string is likewise plain text.
    if (c == u'\'' && !inBracket) inString = !inString;
    else if (c == u'[' && !inString) inBracket = true;
    else if (c == u']' && !inString) inBracket = false;
    else if (!inString && !inBracket && c == u'(') ++depth;
    else if (!inString && !inBracket && c == u')') --depth;
    // The state is updated before this test, so an opening parenthesis already counts as depth 1,
    // and the closing one that returns to depth 0 matches no operator.
    if (depth == 0 && !inString && !inBracket && i > 0 && c != u'\'' && c != u'[' && c != u']' &&
        AMatch(AText, i, AHit))
      return true;
  }
  return false;
}

bool WordAfterBlank(const String& AText, std::size_t i, StringView AWord) {
  // The blank in front is checked here, and the one behind is part of AWord, so " or " is found
  // but the start of " order" is not.
  if (AText[i] != u' ' || AText.size() - i - 1 < AWord.size()) return false;
  return LowerAscii(StringView(AText).substr(i + 1, AWord.size())) == AWord;
}

// Makes right recursion give left-to-right results. In 10-3+2 the right part 3+2 becomes 3-2, so
// 10-(3-2) gives 9, as 10-3+2 must. Parts in parentheses or strings keep their signs, because they
// are computed as units.
String SwapOperators(const String& AText, char16_t A, char16_t B) {
  String result = AText;
  bool inString = false;
  int depth = 0;
  for (auto& c : result) {
    if (c == u'\'') inString = !inString;
    else if (!inString && c == u'(') ++depth;
    else if (!inString && c == u')') --depth;
    else if (!inString && depth == 0) {
      if (c == A) c = B;
      else if (c == B) c = A;
    }
  }
  return result;
}

String TrimBlanks(const String& AText) {
  std::size_t first = 0;
  while (first < AText.size() && AText[first] == u' ') ++first;
  std::size_t last = AText.size();
  while (last > first && AText[last - 1] == u' ') --last;
  return AText.substr(first, last - first);
}

// The position of the first argument separator at depth 0 outside strings; npos when none.
std::size_t FindDelimiter(const String& AText) {
  // Parentheses hide the separators of inner calls: in F(a,b),c the first hit is the comma before
  // c.
  bool inString = false;
  int depth = 0;
  for (std::size_t i = 0; i + 1 < AText.size(); ++i) {
    const char16_t c = AText[i];
    if (c == u'\'') inString = !inString;
    else if (!inString && c == u'(') ++depth;
    else if (!inString && c == u')') --depth;
    else if (!inString && depth == 0 && c == ArgSeparator) return i;
  }
  return String::npos;
}

// AName must already be in upper case, since only the data set's own name is converted. Closed
// data sets are passed over, and the first match wins.
TDataSet* ActiveDataSetNamed(const TQRDataSetList& ADataSets, const String& AName) {
  if (!ADataSets) return nullptr;
  for (int i = 0; i < ADataSets->GetCount(); ++i) {
    TDataSet* dataSet = ADataSets->GetItem(i);
    if (dataSet != nullptr && dataSet->Active() && AnsiUpperCase(dataSet->GetName()) == AName) return dataSet;
  }
  return nullptr;
}

bool QRFuncIfErrorAsFalse() {
  auto context = ApplicationContext();
  Ref<IKxKestrelClientACe> client;
  // If any link to the setting is missing, the answer is false and IF reports an error in its
  // condition.
  if (!context || !TryGetExtension(context.get(), client) || !client) return false;
  return client->GetQRFuncIfErrorAsFalse();
}

}  // namespace

// ---- Results

TQREvResult TQREvResult::Int(std::int64_t AValue) {
  TQREvResult r;
  r.Kind = resInt;
  r.intResult = AValue;
  return r;
}
TQREvResult TQREvResult::Double(double AValue) {
  TQREvResult r;
  r.Kind = resDouble;
  r.dblResult = AValue;
  return r;
}
TQREvResult TQREvResult::Str(String AValue) {
  TQREvResult r;
  r.Kind = resString;
  r.strResult = std::move(AValue);
  return r;
}
TQREvResult TQREvResult::Bool(bool AValue) {
  TQREvResult r;
  r.Kind = resBool;
  r.booResult = AValue;
  return r;
}
// The message shares strResult with string results, so Kind has to be checked before the text is
// used.
TQREvResult TQREvResult::Error(String AMessage) {
  TQREvResult r;
  r.Kind = resError;
  r.strResult = std::move(AMessage);
  return r;
}

// ---- Elements

TQREvResult TQREvElement::Value(TQRFiFo&) { return TQREvResult::Error(); }

// Moves the read position on but leaves the element in the queue, which still owns it; that is
// what lets Value run again after Start.
TQREvElement* TQRFiFo::Get() {
  if (fNextItem >= Count()) return nullptr;
  return fItems[static_cast<std::size_t>(fNextItem++)].get();
}

// Takes the head out of the queue for good and gives its ownership to the caller, unlike Get.
std::unique_ptr<TQREvElement> TQRFiFo::GetAndFree() {
  if (fItems.empty()) return nullptr;
  auto first = std::move(fItems.front());
  fItems.erase(fItems.begin());
  return first;
}

// One element serves both meanings of NOT: numbers change sign, booleans are inverted.
TQREvResult TQREvElementNegate::Value(TQRFiFo& AFiFo) {
  bool found = false;
  TQREvResult result = NextValue(AFiFo, found);
  if (!found) return TQREvResult::Error();
  switch (result.Kind) {
    case resInt: return TQREvResult::Int(WrapSub(0, result.intResult));
    case resDouble: return TQREvResult::Double(-result.dblResult);
    case resBool: return TQREvResult::Bool(!result.booResult);
    default: return TQREvResult::Error(result.strResult);
  }
}

TQREvResult TQREvElementOperator::Value(TQRFiFo& AFiFo) {
  bool found = false;
  TQREvResult left = NextValue(AFiFo, found);
  if (!found) left = TQREvResult::Error(String(SQRIncomplete));
  // The right operand is read even when the left one failed. Its elements have to be passed, or
  // whatever follows in the queue would start in the middle of this operand.
  TQREvResult right = NextValue(AFiFo, found);
  if (!found) right = TQREvResult::Error(String(SQRIncomplete));
  if (left.Kind == resError) return left;
  if (right.Kind == resError) return right;
  if (left.Kind != right.Kind) {
    // An integer is widened when it meets a double. Other mixed kinds are both turned into text,
    // so 1 + 'a' gives "1a".
    if (left.Kind == resInt && right.Kind == resDouble) {
      left = TQREvResult::Double(static_cast<double>(left.intResult));
    } else if (left.Kind == resDouble && right.Kind == resInt) {
      right = TQREvResult::Double(static_cast<double>(right.intResult));
    } else {
      left = TQREvResult::Str(ResultAsText(left));
      right = TQREvResult::Str(ResultAsText(right));
    }
  }
  switch (left.Kind) {
    case resInt: return CombineInt(FOpCode, left.intResult, right.intResult);
    case resDouble: return CombineDouble(FOpCode, left.dblResult, right.dblResult);
    case resString: return CombineString(FOpCode, left.strResult, right.strResult);
    // Errors returned above and the kinds are equal by now, so a boolean pair is what is left.
    default: return CombineBool(FOpCode, left.booResult, right.booResult);
  }
}

TQREvElementDataField::TQREvElementDataField(TField* AField)
    : FDataSet(AField->DataSet()), FFieldNo(AField->DataSet()->Fields().IndexOf(AField)), FField(AField) {}

TQREvResult TQREvElementDataField::Value(TQRFiFo&) {
  // Default fields are made anew on every open: the one held may be gone.
  if (FDataSet->DefaultFields()) FField = FDataSet->Fields().Fields(FFieldNo);
  TField* f = FField;
  // The field's class decides the kind of the result, and with it which Combine function an
  // operator will use.
  if (dynamic_cast<TWideStringField*>(f) != nullptr) return TQREvResult::Str(f->AsString());
  if (dynamic_cast<TIntegerField*>(f) != nullptr) return TQREvResult::Int(f->AsLargeInt());
  if (dynamic_cast<TFloatField*>(f) != nullptr || dynamic_cast<TBCDField*>(f) != nullptr)
    return TQREvResult::Double(f->AsFloat());
  if (dynamic_cast<TBooleanField*>(f) != nullptr) return TQREvResult::Bool(f->AsBoolean());
  if (dynamic_cast<TDateTimeField*>(f) != nullptr) {
    const TDateTime value = f->AsDateTime();
    // A zero date shows as an empty text. Dates leave here as formatted text, so operators compare
    // them as strings and not as points in time.
    if (CFxFloat::IsZero6(value)) return TQREvResult::Str(String());
    return TQREvResult::Str(CFxDateTime::FormatDateTime(u"", value));
  }
  if (dynamic_cast<TBlobField*>(f) != nullptr) return TQREvResult::Str(f->AsString());
  return TQREvResult::Error(Fmt(SQRUnknownFieldType, f->FieldName()));
}

TQREvElementMultiPointField::TQREvElementMultiPointField(StringView AExpression, StringView ADataSetName,
                                                         StringView AFieldName, TQRDataSetList ADataSets,
                                                         StringView AReportChannel)
    : fDataSets(std::move(ADataSets)),
      fDataSetName(AnsiUpperCase(ADataSetName)),
      FFieldName(AnsiUpperCase(AFieldName)),
      fExpression(AExpression) {
  ReportChannel = String(AReportChannel);
}

TQREvResult TQREvElementMultiPointField::Value(TQRFiFo&) {
  // Looked up by name on each evaluation, so a data set that was closed or exchanged since Prepare
  // is noticed.
  TDataSet* dataSet = ActiveDataSetNamed(fDataSets, fDataSetName);
  const int second = PosAfterSecondDot(fExpression);
  // With 4 as the position for A.B.C, the link is the first three characters, A.B.
  const String link = second == 0 ? fExpression : fExpression.substr(0, static_cast<std::size_t>(second - 1));
  const TKxReportChannel channel = FindReportChannel(ReportChannel);
  // A channel the service does not know leaves nothing to read the link through.
  if (!channel.Assigned()) return TQREvResult::Error();
  String fieldClass;
  LookupFieldClass(*channel.Data, link, fieldClass, true);
  // The link leads to the row's own object, so the path is rebuilt to start from its ID: DS.F.Name
  // becomes DS.ID.F.Name, and ID is the field to read. The change stays in the element, and later
  // evaluations start from the rewritten path.
  if (!fieldClass.empty() && KRLGuid::Unpack(fieldClass) == kRowObjectClass) {
    const String upperExpression = AnsiUpperCase(fExpression);
    const std::size_t at = upperExpression.find(AnsiUpperCase(link));
    if (at != String::npos) fExpression.replace(at, link.size(), fDataSetName + u".ID." + FFieldName);
    FFieldName = u"ID";
  }
  TField* field = dataSet == nullptr ? nullptr : dataSet->FindField(FFieldName);
  if (field == nullptr) return TQREvResult::Error(Format(SQRMultiPointMissing, {fDataSetName, FFieldName}));
  // The field's text is the identifier of the object from which the rest of the path is read.
  return ReadLinkedObjectValue(*channel.Data, u"", fExpression, field->AsString());
}

TQREvResult TQREvElementFunction::Value(TQRFiFo& AFiFo) {
  GetArguments(AFiFo);
  // Empties the argument list on every way out, also when AggregateStep or Calculate raises;
  // otherwise the next evaluation would append to the old arguments.
  struct TClearArgs {
    std::vector<TQREvResult>& list;
    ~TClearArgs() { list.clear(); }
  } clear{ArgList};
  // The arguments are ready at this point, so in an aggregate pass the step can take them in
  // before the result is calculated.
  if (AFiFo.Aggreg) AggregateStep();
  return Calculate();
}

void TQREvElementFunction::GetArguments(TQRFiFo& AFiFo) {
  // An argument's Value consumes all elements of that argument, including the end marker of a
  // nested call, so a marker met in this loop closes this function. The end of the queue stops it
  // too.
  for (TQREvElement* element = AFiFo.Get(); element != nullptr; element = AFiFo.Get()) {
    if (dynamic_cast<TQREvElementArgumentEnd*>(element) != nullptr) break;
    ArgList.push_back(element->Value(AFiFo));
  }
}

// ---- Report channels

TKxReportChannel FindReportChannel(const String& AName) {
  auto context = ApplicationContext();
  Ref<IKxReportChannels> channels;
  // The caller gets an unassigned channel instead of an exception and has to test Assigned before
  // using its data.
  if (!context || !TryGetExtension(context.get(), channels) || !channels) return TKxReportChannel{};
  return channels->GetChannel(AName);
}

void LookupFieldClass(const TKxReportChannelData& AChannelData, StringView ALink, String& AClass, bool APrefixMatch) {
  AClass.clear();
  TStrings* lines = AChannelData.FieldClasses;
  if (lines == nullptr) return;
  // An exact name, case ignored, wins over a prefix wherever it stands in the list.
  for (int i = 0; i < lines->Count(); ++i)
    if (SameText(lines->GetName(i), ALink)) {
      AClass = lines->GetValueFromIndex(i);
      return;
    }
  if (!APrefixMatch) return;
  const String upperLink = AnsiUpperCase(ALink);
  // Second attempt: the first line that begins with the link. For the link DS.F a line
  // DS.F.NAME={...} supplies its class, and so would DS.FX={...}, so the order of the lines
  // matters here.
  for (int i = 0; i < lines->Count(); ++i) {
    const String line = lines->Get(i);
    if (AnsiUpperCase(line).starts_with(upperLink)) {
      const std::size_t eq = line.find(u'=');
      AClass = eq == String::npos ? String() : line.substr(eq + 1);
      return;
    }
  }
}

TQREvResult ReadLinkedObjectValue(const TKxReportChannelData& AChannelData, StringView ADisplayFormat, StringView APath,
                                  StringView AOID) {
  // An empty text is the answer whenever there is nothing to show: no identifier, no known class,
  // no loadable or valid object, or no such field.
  TQREvResult result = TQREvResult::Str(String());
  if (IsEmptyOID(AOID)) return result;
  const int second = PosAfterSecondDot(APath);
  const String link(second == 0 ? APath : APath.substr(0, static_cast<std::size_t>(second - 1)));
  // Index 4 of A.B.C starts the rest, C; this is the field path inside the loaded object.
  const String rest(second == 0 ? StringView() : APath.substr(static_cast<std::size_t>(second)));
  String fieldClass;
  LookupFieldClass(AChannelData, link, fieldClass, true);
  if (fieldClass.empty()) return result;
  Ref<IKxBusinessObject> object;
  if (fieldClass != KRLGuid::Pack(TGUID{}) && AChannelData.ObjectSpace) {
    try {
      object = AChannelData.ObjectSpace->Load(KRLGuid::Unpack(fieldClass), String(AOID), false, sbocEnable);
    } catch (...) {
      // A failed load is treated like a missing object, so one broken link leaves an empty text
      // and does not stop the report.
      object = nullptr;
    }
  }
  if (!object || object->GetState().Contains(osInvalid) || rest.empty()) return result;
  auto data = As<IKxBusinessData>(object);
  if (!data) return result;
  PKxBusinessFieldDescRecord desc = data->GetFieldDesc(rest);
  if (desc == nullptr) return result;
  TKxParameters params;
  // A single parameter named after the field is put in the set first; GetFieldValues then fills it
  // in place, and param reads the value from there.
  TKxParameter* param = params.NewFromDataType(desc->DataType, rest);
  data->GetFieldValues(&params, false);
  switch (desc->DataType) {
    case dtString: case dtWord: case dtBlob: case dtMemo: case dtGuid:
      return TQREvResult::Str(param->GetAsString());
    case dtSmallint: case dtInteger: return TQREvResult::Int(param->GetAsInteger());
    case dtBoolean: return TQREvResult::Bool(param->GetAsBoolean());
    case dtFloat: case dtCurrency: case dtBCD: return TQREvResult::Double(param->GetAsFloat());
    case dtDate: case dtTime: case dtDateTime: {
      const double value = param->GetAsDateTime();
      // As with data fields, a zero date becomes an empty text.
      return TQREvResult::Str(value == 0 ? String() : CFxDateTime::FormatDateTime(ADisplayFormat, value));
    }
    case dtInt64: return TQREvResult::Int(param->GetAsInt64());
    default: return TQREvResult::Error();
  }
}

// ---- The evaluator

TQREvaluator::TQREvaluator() = default;

TQREvaluator::~TQREvaluator() {
  try {
    if (FPrepared) UnPrepare();
  } catch (...) {
  }
}

void TQREvaluator::Prepare(const String& StrExpr) {
  // Preparing again replaces the earlier expression with its queue, including anything its
  // elements had accumulated.
  if (FPrepared) UnPrepare();
  FiFo.reset();
  BeforePrepare(StrExpr);
  FiFo = std::make_unique<TQRFiFo>();
  // An empty expression is compiled as a string of one blank, so its value is that blank and not
  // an error.
  EvalExpression(StrExpr.empty() ? String(u"' '") : StrExpr);
  // Set last: if the parsing raises, the evaluator stays unprepared and Value refuses to run.
  FPrepared = true;
}

void TQREvaluator::UnPrepare() {
  FiFo.reset();
  FPrepared = false;
}

// Lets elements drop what they have gathered, without parsing the expression again.
void TQREvaluator::Reset() {
  if (!FiFo) return;
  for (int i = 0; i < FiFo->Count(); ++i) FiFo->Item(i)->Reset();
}

TQREvResult TQREvaluator::Value() {
  if (!FPrepared) throw Exception(SQRNotPrepared);
  BeforeValue();
  // Rewinds the read position, so one Prepare can serve many calls of Value, for instance one per
  // row.
  FiFo->Start();
  TQREvElement* first = FiFo->Get();
  // The queue can be empty, because a name that nothing resolves may add no element.
  if (first == nullptr) return TQREvResult::Error();
  return first->Value(*FiFo);
}

// Replaces whatever was prepared before and leaves the evaluator unprepared. If Value raises, the
// queue stays until the next Prepare or the destructor removes it.
TQREvResult TQREvaluator::Calculate(const String& StrExpr) {
  Prepare(StrExpr);
  TQREvResult result = Value();
  UnPrepare();
  return result;
}

// Runs the expression for its side effect: with the flag set, functions take their aggregate step.
// The result is dropped, and a data protection error skips this step without stopping the caller.
void TQREvaluator::DoAggregate() {
  SetAggregate(true);
  try {
    Value();
  } catch (const EDataProtection&) {
  }
  SetAggregate(false);
}

String TQREvaluator::AsString() {
  const TQREvResult result = Value();
  if (result.Kind == resError) throw Exception(Fmt(SQRExprError, result.strResult));
  return ResultAsText(result);
}

std::int32_t TQREvaluator::AsInteger() {
  const TQREvResult result = Value();
  // Keeps the low 32 bits and does not check the range: 4294967297 gives 1.
  if (result.Kind == resInt) return static_cast<std::int32_t>(static_cast<std::uint32_t>(result.intResult));
  if (result.Kind == resDouble) {
    const double rounded = std::nearbyint(result.dblResult);
    // Written as a negated comparison so that a NaN, for which every comparison is false, is
    // refused along with values out of range. In the default rounding mode halves go to the even
    // neighbour, so 2.5 gives 2.
    if (!(std::fabs(rounded) < 2147483648.0)) throw Exception(SQRNotNumeric);
    return static_cast<std::int32_t>(rounded);
  }
  throw Exception(SQRNotNumeric);
}

double TQREvaluator::AsFloat() {
  const TQREvResult result = Value();
  if (result.Kind == resInt) return static_cast<double>(result.intResult);
  if (result.Kind == resDouble) return result.dblResult;
  throw Exception(SQRNotNumeric);
}

bool TQREvaluator::AsBoolean() {
  const TQREvResult result = Value();
  if (result.Kind == resBool) return result.booResult;
  if (result.Kind == resString) {
    // Apart from real booleans, just the words TRUE and FALSE are accepted, in any letter case;
    // numbers raise.
    const String upper = AnsiUpperCase(result.strResult);
    if (upper == u"TRUE") return true;
    if (upper == u"FALSE") return false;
  }
  throw Exception(SQRNotBoolean);
}

Variant TQREvaluator::AsVariant() {
  const TQREvResult result = Value();
  switch (result.Kind) {
    case resInt: return Variant(result.intResult);
    case resDouble: return Variant(result.dblResult);
    case resString: return Variant(result.strResult);
    case resBool: return Variant(result.booResult);
    default: throw Exception(Fmt(SQRExprError, result.strResult));
  }
}

// Appends to the list already held, so replacing it takes a call with nil first. The data sets
// themselves are not copied, only the pointers to them.
void TQREvaluator::SetDataSetsList(const TQRDataSetList& ADataSets) {
  if (!ADataSets) {
    FDataSets = nullptr;
    return;
  }
  if (!FDataSets) FDataSets = CFxCollectionsFactory<TDataSet*>::NewList();
  for (int i = 0; i < ADataSets->GetCount(); ++i) FDataSets->Add(ADataSets->GetItem(i));
}

// Adds to the caller's list and does not clear it. The evaluator creates its own list on the way
// if it has none, which is why Assign needs a const_cast to call this on its source.
void TQREvaluator::FillDataSetsList(const TQRDataSetList& ADataSets) {
  Assert(static_cast<bool>(ADataSets), kQRExprUnit, __LINE__);
  if (!FDataSets) FDataSets = CFxCollectionsFactory<TDataSet*>::NewList();
  for (int i = 0; i < FDataSets->GetCount(); ++i) ADataSets->Add(FDataSets->GetItem(i));
}

// Looks through the prepared elements, so the answer is false before Prepare and after UnPrepare.
bool TQREvaluator::IsAggreg() const {
  if (!FiFo) return false;
  for (int i = 0; i < FiFo->Count(); ++i)
    if (FiFo->Item(i)->IsAggreg) return true;
  return false;
}

bool TQREvaluator::Aggregate() const { return FiFo && FiFo->Aggreg; }

void TQREvaluator::SetAggregate(bool Value) {
  if (FiFo) FiFo->Aggreg = Value;
}

// Takes over the report channel and the data sets, which are appended to those already here. The
// prepared expression is not copied.
void TQREvaluator::Assign(const TQREvaluator& Source) {
  fReportChannel = Source.fReportChannel;
  auto list = CFxCollectionsFactory<TDataSet*>::NewList();
  const_cast<TQREvaluator&>(Source).FillDataSetsList(list);
  SetDataSetsList(list);
}

std::unique_ptr<TQREvaluator> TQREvaluator::Clone() const {
  auto clone = NewInstance();
  clone->Assign(*this);
  return clone;
}

// A parse error takes the place of the operand it concerns, so parsing goes on and the message
// comes out through Value.
void TQREvaluator::PutError(String AMessage) { Put(std::make_unique<TQREvElementError>(std::move(AMessage))); }

void TQREvaluator::EvalExpression(const String& AText) {
  TOperatorHit hit;
  const bool found = ScanOperator(
      AText,
      [](const String& s, std::size_t i, TOperatorHit& h) {
        const char16_t c = s[i];
        const char16_t next = i + 1 < s.size() ? s[i + 1] : 0;
        h.opPos = i;
        if (c == u'<') {
          // A two-character operator is recognized from its first character: in a<=b the match is
          // at index 1 and the right part starts at 3; in a<b it starts at 2.
          h.op = next == u'>' ? TQREvOperator::opUnequal : next == u'=' ? TQREvOperator::opLessOrEqual : TQREvOperator::opLess;
          h.rightPos = i + (h.op == TQREvOperator::opLess ? 1 : 2);
          return true;
        }
        if (c == u'=') {
          h.op = TQREvOperator::opEqual;
          h.rightPos = i + 1;
          return true;
        }
        if (c == u'>') {
          h.op = next == u'=' ? TQREvOperator::opGreaterOrEqual : TQREvOperator::opGreater;
          h.rightPos = i + (h.op == TQREvOperator::opGreater ? 1 : 2);
          return true;
        }
        return false;
      },
      hit);
  if (!found) {
    EvalSimpleExpression(AText);
    return;
  }
  // The operator goes in before both operands, since its Value reads them from the queue in this
  // order: 1+2*3 is stored as +, 1, *, 2, 3.
  Put(std::make_unique<TQREvElementOperator>(hit.op));
  EvalSimpleExpression(AText.substr(0, hit.opPos));
  // Neither part is searched for another comparison. Comparisons also bind weaker than AND and OR,
  // so combining two of them takes parentheses, as in (a=1) and (b=2).
  EvalSimpleExpression(AText.substr(hit.rightPos));
}

void TQREvaluator::EvalSimpleExpression(const String& AText) {
  TOperatorHit hit;
  const bool found = ScanOperator(
      AText,
      [](const String& s, std::size_t i, TOperatorHit& h) {
        const char16_t c = s[i];
        if (c == u'+' || c == u'-' || c == 150) {
          h.op = c == u'+' ? TQREvOperator::opPlus : TQREvOperator::opMinus;
          h.opPos = i;
          h.rightPos = i + 1;
          return true;
        }
        if (WordAfterBlank(s, i, u"or ")) {
          // OR ranks with plus and minus, as in Pascal. The left part keeps the blank in front of
          // the word, which EvalFactor trims.
          h.op = TQREvOperator::opOr;
          h.opPos = i + 1;
          h.rightPos = i + 3;
          return true;
        }
        return false;
      },
      hit);
  if (!found) {
    EvalTerm(AText);
    return;
  }
  Put(std::make_unique<TQREvElementOperator>(hit.op));
  EvalTerm(AText.substr(0, hit.opPos));
  const String right = AText.substr(hit.rightPos);
  // The rest is parsed as one right operand. After a minus its plus and minus signs are swapped,
  // so that the subtraction from outside gives the left-to-right result.
  EvalSimpleExpression(hit.op == TQREvOperator::opMinus ? SwapOperators(right, u'+', u'-') : right);
}

void TQREvaluator::EvalTerm(const String& AText) {
  TOperatorHit hit;
  const bool found = ScanOperator(
      AText,
      [](const String& s, std::size_t i, TOperatorHit& h) {
        const char16_t c = s[i];
        if (c == u'*' || c == u'/') {
          h.op = c == u'*' ? TQREvOperator::opMul : TQREvOperator::opDiv;
          h.opPos = i;
          h.rightPos = i + 1;
          return true;
        }
        if (WordAfterBlank(s, i, u"and ")) {
          // AND ranks with times and division, so it binds tighter than OR.
          h.op = TQREvOperator::opAnd;
          h.opPos = i + 1;
          h.rightPos = i + 4;
          return true;
        }
        return false;
      },
      hit);
  if (!found) {
    EvalFactor(AText);
    return;
  }
  Put(std::make_unique<TQREvElementOperator>(hit.op));
  EvalFactor(AText.substr(0, hit.opPos));
  const String right = AText.substr(hit.rightPos);
  // The same method as for minus: 8/4*2 becomes 8/(4/2), which is 4.
  EvalTerm(hit.op == TQREvOperator::opDiv ? SwapOperators(right, u'*', u'/') : right);
}

void TQREvaluator::EvalFactor(const String& AText) {
  const String text = TrimBlanks(AText);
  // The character after the word must not be able to continue a name, so "note" stays a name while
  // "not(a)" and "not a" are negations. Terms were split before this point, so "not a and b"
  // negates just a.
  if (text.size() > 3 && LowerAscii(StringView(text).substr(0, 3)) == u"not" && text[3] != u'$' && !IsLetter(text[3])) {
    Put(std::make_unique<TQREvElementNegate>());
    EvalFactor(text.substr(3));
    return;
  }
  // Reached when an operand is missing, as behind the plus in "1+ ".
  if (text.empty()) {
    PutError(Fmt(SQRExprError, String()));
    return;
  }
  const char16_t first = text[0];
  const char16_t last = text.back();
  if (first == u'-') {
    // A leading minus is turned into a subtraction from zero, so -x needs no element of its own.
    EvalSimpleExpression(u"0-" + text.substr(1));
  } else if (first == u'+') {
    EvalFactor(text.substr(1));
  } else if (IsDigit(first)) {
    EvalConstant(text);
  } else if (first == u'!' || first == u'@' || IsLetter(first)) {
    EvalFunctionExpr(text);
  } else if (first == u'\'') {
    if (last == u'\'')
      EvalString(text.size() < 2 ? String() : text.substr(1, text.size() - 2));
    else
      PutError(Fmt(SQRMissing, u"'"));
  } else if (first == u'(') {
    // Operators outside parentheses were split off earlier, so in a well-formed text these two
    // belong together and the inside is parsed afresh from the weakest operators.
    if (last == u')')
      EvalExpression(text.size() < 2 ? String() : text.substr(1, text.size() - 2));
    else
      PutError(Fmt(SQRMissing, u")"));
  } else if (first == u'[') {
    if (last == u']')
      EvalVariable(text.size() < 2 ? String() : text.substr(1, text.size() - 2));
    else
      PutError(Fmt(SQRMissing, u"]"));
  } else {
    PutError(Fmt(SQRExprError, text));
  }
}

void TQREvaluator::EvalString(const String& AText) { Put(std::make_unique<TQREvElementString>(AText)); }

void TQREvaluator::EvalConstant(const String& AText) {
  std::size_t pos = 0;
  while (pos < AText.size() && IsDigit(AText[pos])) ++pos;
  bool isDecimal = false;
  while (pos < AText.size()) {
    const char16_t c = AText[pos];
    // Collects whatever may occur in a decimal number; whether the order makes sense is left to
    // TryStrToFloat. Any other character makes the constant bad.
    if (!(c == u'+' || c == u'-' || c == u'.' || IsDigit(c) || c == u'E' || c == u'e')) break;
    isDecimal = true;
    ++pos;
  }
  const String badConstant = Fmt(SQRBadConstant, AText);
  if (pos < AText.size()) {
    PutError(badConstant);
    return;
  }
  if (!isDecimal) {
    std::int64_t value = 0;
    // Digits that do not fit in 64 bits fall through and are read as a double.
    if (TryStrToInt64(AText, value)) {
      Put(std::make_unique<TQREvElementConstant>(TQREvResult::Int(value)));
      return;
    }
  }
  String text = AText;
  // Expressions write the decimal point as a dot whatever the locale, while the conversion expects
  // the local separator, so the dot is exchanged first.
  const char16_t separator = KRLFormatSettings::New().DecimalSeparator;
  if (separator != u'.')
    for (auto& c : text)
      if (c == u'.') c = separator;
  double value = 0;
  if (!TryStrToFloat(text, value, FormatSettings())) {
    PutError(badConstant);
    return;
  }
  Put(std::make_unique<TQREvElementConstant>(TQREvResult::Double(value)));
}

// For F(a,b) the parenthesis is at 1 and the size is 6, so three characters from index 2 are the
// arguments. F and F() both arrive with empty arguments.
void TQREvaluator::EvalFunctionExpr(const String& AText) {
  const std::size_t p = AText.find(u'(');
  if (p == String::npos)
    EvalFunction(AText, String());
  else if (AText.back() == u')')
    EvalFunction(AText.substr(0, p), AText.substr(p + 1, AText.size() - p - 2));
  else
    EvalFunction(String(), String());
}

void TQREvaluator::EvalFunction(const String& AName, const String& AArguments) {
  const String name = AnsiUpperCase(AName);
  const TKxReportChannel channel = FindReportChannel(fReportChannel);
  // Without a channel or a function registry no element is queued; if the name was the whole
  // expression, Value then returns an error result.
  if (!channel.Assigned()) return;
  auto objectSpace = channel.GetObjectSpace();
  auto context = objectSpace ? objectSpace->GetAppContext() : nullptr;
  Ref<IKxExpressionFunctions> functions;
  if (!context || !TryGetExtension(context.get(), functions) || !functions) return;
  std::unique_ptr<TQREvElement> element = functions->CreateFunction(name);
  if (!element) return;
  auto* lazy = dynamic_cast<TQREvLazyFunction*>(element.get());
  if (lazy != nullptr) {
    // A lazy function gets its arguments as text and this evaluator to clone, so that it can
    // decide later which of them to compute.
    lazy->Parameters().Clear();
    lazy->SetEvaluator(this);
  }
  element->ReportChannel = fReportChannel;
  if (dynamic_cast<TQREvElementError*>(element.get()) != nullptr) {
    // An unknown name without arguments may still be a field or an environment function, so it is
    // tried as a variable. With arguments it can only be a wrong function, and the error element
    // is queued in its place.
    if (AArguments.empty()) {
      element.reset();
      EvalVariable(name);
    } else {
      Put(std::move(element));
    }
    return;
  }
  // The queue owns the element from here on, but lazy still points to it and stays valid.
  Put(std::move(element));
  std::vector<String> pieces;
  String rest = AArguments;
  for (std::size_t p = FindDelimiter(rest); p != String::npos; p = FindDelimiter(rest)) {
    pieces.push_back(rest.substr(0, p));
    rest.erase(0, p + 1);
  }
  pieces.push_back(rest);
  if (lazy != nullptr) {
    // Only the texts are handed over: neither argument elements nor an end marker go into the
    // queue for a lazy function.
    for (const auto& piece : pieces) lazy->Parameters().Add(piece);
    return;
  }
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    // F() yields one empty piece, which must not count as an argument. An empty piece in the
    // middle, as in F(a,,b), is parsed and becomes an error argument.
    if (i + 1 == pieces.size() && pieces[i].empty()) continue;
    EvalExpression(pieces[i]);
  }
  // Tells GetArguments where this call ends; without it the function would also take the elements
  // that follow it.
  Put(std::make_unique<TQREvElementArgumentEnd>());
}

void TQREvaluator::EvalVariable(const String& AName) {
  if (!FDataSets) {
    EvalEnvironmentElement(AName);
    return;
  }
  // Three forms are told apart: F, DS.F and DS.F.Name. The last one follows a link from the field
  // F into another object.
  const bool multiPoint = PosAfterSecondDot(AName) > 0;
  const std::size_t dot = AName.find(u'.');
  const String dataSetName = (dot == String::npos || dot == 0) ? String() : AnsiUpperCase(AName.substr(0, dot));
  String fieldName;
  if (dot == String::npos) {
    fieldName = AnsiUpperCase(AName);
  } else {
    const std::size_t next = AName.find(u'.', dot + 1);
    fieldName = AnsiUpperCase(multiPoint ? AName.substr(dot + 1, next - dot - 1) : AName.substr(dot + 1));
  }
  TField* field = nullptr;
  // Without a data set name the first open data set that has the field wins, so the order of the
  // list matters. Data sets have to be open when the expression is prepared, or their fields are
  // not found.
  if (dataSetName.empty()) {
    for (int i = 0; i < FDataSets->GetCount() && field == nullptr; ++i) {
      TDataSet* dataSet = FDataSets->GetItem(i);
      if (dataSet != nullptr && dataSet->Active()) field = dataSet->FindField(fieldName);
    }
  } else if (TDataSet* dataSet = ActiveDataSetNamed(FDataSets, dataSetName)) {
    field = dataSet->FindField(fieldName);
  }
  if (field == nullptr) {
    // Fields go before environment functions: a function named like a field is hidden by it.
    EvalEnvironmentElement(AName);
  } else if (multiPoint) {
    Put(std::make_unique<TQREvElementMultiPointField>(AName, dataSetName, fieldName, FDataSets, fReportChannel));
  } else {
    Put(std::make_unique<TQREvElementDataField>(field));
  }
}

void TQREvaluator::EvalEnvironmentElement(const String& AName) {
  if (FEnvironment == nullptr) return;
  std::unique_ptr<TQREvElement> element = FEnvironment->Element(AName);
  // For an unknown name the environment returns an error element, which is dropped here, so
  // nothing is queued.
  if (dynamic_cast<TQREvElementError*>(element.get()) != nullptr) return;
  Put(std::move(element));
}

String TQREvaluator::NormalizeExpression(const String& AText) {
  String text = AText;
  RemoveBraceComments(text);
  return NormalizeConditionText(text, u';');
}

TKxEvalErrorType EvalErrorTypeOf(const Exception& AError) {
  return dynamic_cast<const EDataProtection*>(&AError) != nullptr ? KxEvETDataProtection : KxEvETException;
}

TKxEvalConditionResult TQREvaluator::EvalCondition(const String& ACondition) {
  TKxEvalConditionResult record;
  const String text = NormalizeExpression(ACondition);
  if (Trim(text).empty()) {
    // A blank condition, also one that held nothing but comments, counts as fulfilled.
    record.Data = true;
    return record;
  }
  try {
    const TQREvResult result = Calculate(text);
    switch (result.Kind) {
      case resInt: record.Data = result.intResult != 0; break;
      case resDouble: record.Data = result.dblResult != 0; break;
      // Any text that is not blank is true, even the text 'FALSE'.
      case resString: record.Data = !Trim(result.strResult).empty(); break;
      case resBool: record.Data = result.booResult; break;
      default:
        record.ExceptionType = KxEvETException;
        record.ExceptionError = result.strResult;
        break;
    }
  } catch (const Exception& e) {
    record.ExceptionType = EvalErrorTypeOf(e);
    record.ExceptionError = e.Message();
    // Errors of these codes stop the caller's whole work; the record is filled for its log first.
    if (auto* error = dynamic_cast<const KxError*>(&e); error != nullptr &&
        (error->ErrorCode() == 15000 || error->ErrorCode() == 15001))
      throw;
  }
  return record;
}

// Failures go into the record and do not leave this method. The mask formats numbers only; DataExt
// keeps the unformatted number beside the text.
TKxEvalDisplayResult TQREvaluator::EvalDisplay(const String& AExpression, const String& AFloatMask) {
  TKxEvalDisplayResult record;
  if (Trim(AExpression).empty()) return record;
  try {
    const TQREvResult result = Calculate(NormalizeExpression(AExpression));
    switch (result.Kind) {
      case resInt:
        record.DataExt = static_cast<double>(result.intResult);
        record.Data = AFloatMask.empty() ? IntToStr(result.intResult)
                                         : KRLFloat::FormatFloat(AFloatMask, static_cast<double>(result.intResult));
        break;
      case resDouble:
        record.DataExt = result.dblResult;
        record.Data = AFloatMask.empty() ? FloatToStr(result.dblResult, FormatSettings())
                                         : KRLFloat::FormatFloat(AFloatMask, result.dblResult);
        break;
      case resString:
        record.Data = result.strResult;
        record.DataIsString = true;
        break;
      case resBool:
        record.DataBool = result.booResult;
        record.Data = BoolToLocalizedText(result.booResult);
        break;
      default:
        record.ExceptionType = KxEvETException;
        record.ExceptionError = result.strResult;
        break;
    }
  } catch (const Exception& e) {
    record.ExceptionType = EvalErrorTypeOf(e);
    record.ExceptionError = e.Message();
    if (auto* error = dynamic_cast<const KxError*>(&e)) record.ExceptionCode = error->ErrorCode();
  }
  return record;
}

// ---- Lazy functions

TQREvResult TQREvIfFunction::Calculate() {
  // The function's own evaluator is in the middle of running its queue, and Calculate would
  // replace that queue, so the parameters are computed in a clone.
  auto clone = fEvaluator->Clone();
  if (fParameters.Count() != 3) return TQREvResult::Error(Fmt(SQRWrongParams, u"IF"));
  const TQREvResult condition = clone->Calculate(fParameters.Get(0));
  if (condition.Kind == resError) {
    // Depending on the setting, a condition that fails counts as false and does not spoil the
    // result.
    if (QRFuncIfErrorAsFalse()) return clone->Calculate(fParameters.Get(2));
    return TQREvResult::Error(condition.strResult);
  }
  // Only a boolean true selects the second parameter; a number does not, so IF(1, a, b) gives b.
  // The branch not chosen is never computed, and its errors do not appear.
  if (condition.Kind == resBool && condition.booResult) return clone->Calculate(fParameters.Get(1));
  return clone->Calculate(fParameters.Get(2));
}

namespace {

bool SameResult(const TQREvResult& A, const TQREvResult& B) {
  // The kinds have to agree, so the integer 1 does not match the double 1.0, and an error matches
  // nothing.
  if (A.Kind != B.Kind || A.Kind == resError) return false;
  switch (A.Kind) {
    case resInt: return A.intResult == B.intResult;
    case resDouble: return KRLFloat::Compare6(A.dblResult, B.dblResult) == 0;
    case resString: return A.strResult == B.strResult;
    default: return A.booResult == B.booResult;
  }
}

}  // namespace

TQREvResult TQREvIfCaseFunction::Calculate() {
  auto clone = fEvaluator->Clone();
  const int count = fParameters.Count();
  // The parameters are a selector, pairs of case and result, and a final default, which makes an
  // even number of at least four.
  if (count < 4 || count % 2 != 0) return TQREvResult::Error(Fmt(SQRWrongParams, u"IfCase"));
  const TQREvResult selector = clone->Calculate(fParameters.Get(0));
  if (selector.Kind == resError) return TQREvResult::Error(selector.strResult);
  int selected = count - 1;
  // With six parameters the cases are at 1 and 3, their results at 2 and 4, and the default at 5.
  // The first match ends the search, so later cases are not computed.
  for (int i = 1; i + 1 < count; i += 2) {
    const TQREvResult caseValue = clone->Calculate(fParameters.Get(i));
    if (caseValue.Kind == resError) return TQREvResult::Error(caseValue.strResult);
    if (SameResult(selector, caseValue)) {
      selected = i + 1;
      break;
    }
  }
  return clone->Calculate(fParameters.Get(selected));
}

TQREvResult TQREvKxDataProtectionCatchFunction::Calculate() {
  auto clone = fEvaluator->Clone();
  if (fParameters.Count() != 2) return TQREvResult::Error(Fmt(SQRWrongParams, u"KxDataProtectionCatch"));
  try {
    return clone->Calculate(fParameters.Get(0));
  } catch (const EDataProtection&) {
  }
  // The clone may still hold the failed expression; Calculate prepares afresh and drops it.
  return clone->Calculate(fParameters.Get(1));
}

// ---- Environments

TQREvEmbeddedFunction::TQREvEmbeddedFunction(String AExpression)
    : Evaluator(std::make_unique<TQREvaluator>()), FExpression(std::move(AExpression)) {}

TQREvResult TQREvEmbeddedFunction::Value(TQRFiFo&) {
  // Reached when the named expression refers to itself, directly or through others; returning an
  // error here ends what would be endless recursion.
  if (FInEvaluate) return TQREvResult::Error(String(SQRRecursion));
  FInEvaluate = true;
  // The flag goes also when the value raises: a later use is no recursion.
  struct TClearFlag {
    bool& flag;
    ~TClearFlag() { flag = false; }
  } clear{FInEvaluate};
  // The function runs on its own queue, so the caller's queue keeps its read position.
  return Evaluator->Value();
}

// Gives a look at a prepared element without moving the read position; null when not prepared or
// out of range. The evaluator keeps ownership.
TQREvElement* TQREvEmbeddedFunction::Peek(int AIndex) const {
  TQRFiFo* fifo = Evaluator->GetFifo();
  if (!Evaluator->Prepared() || fifo == nullptr || AIndex < 0 || AIndex >= fifo->Count()) return nullptr;
  return fifo->Item(AIndex);
}

int TQREvEnvironment::IndexOf(StringView AName) const {
  for (std::size_t i = 0; i < fFunctions.size(); ++i)
    if (AnsiSameText(fFunctions[i].first, AName)) return static_cast<int>(i);
  return -1;
}

void TQREvEnvironment::Clear() {
  while (!fFunctions.empty()) fFunctions.pop_back();
}

void TQREvEnvironment::PrepareFunction(TQREvEmbeddedFunction& AFunction) {
  auto list = CFxCollectionsFactory<TDataSet*>::NewList();
  if (FDatasets)
    for (int i = 0; i < FDatasets->GetCount(); ++i) list->Add(FDatasets->GetItem(i));
  // The evaluator's list is emptied first because SetDataSetsList appends; otherwise each new
  // preparation would add the same data sets again.
  AFunction.Evaluator->SetDataSetsList(nullptr);
  AFunction.Evaluator->SetDataSetsList(list);
  // Gives the function access to the other functions of this environment.
  AFunction.Evaluator->SetEnvironment(this);
  AFunction.Evaluator->Prepare(AFunction.Expression());
}

void TQREvEnvironment::AddFunction(const String& AName, const String& AExpression) {
  const String name = AnsiUpperCase(AName);
  // A name already taken keeps its first expression; the new one is ignored without a message.
  if (IndexOf(name) >= 0) return;
  fFunctions.emplace_back(name, std::make_unique<TQREvEmbeddedFunction>(AExpression));
  // Prepare has already run for the others, so a late function has to be prepared here.
  if (Prepared()) PrepareFunction(*fFunctions.back().second);
}

void TQREvEnvironment::DeleteFunction(const String& AName) {
  const int index = IndexOf(AName);
  if (index >= 0) fFunctions.erase(fFunctions.begin() + index);
}

void TQREvEnvironment::Prepare() {
  // Calls are counted, and only the first one prepares the functions. Each Prepare needs its own
  // Unprepare.
  if (++PrepareCount != 1) return;
  for (auto& function : fFunctions) PrepareFunction(*function.second);
}

void TQREvEnvironment::Unprepare() {
  // A call that arrives while another is running must not lower the count a second time.
  if (fUnpreparing) return;
  fUnpreparing = true;
  struct TClearFlag {
    bool& flag;
    ~TClearFlag() { flag = false; }
  } clear{fUnpreparing};
  if (--PrepareCount != 0) return;
  for (auto& function : fFunctions) function.second->Evaluator->UnPrepare();
}

std::unique_ptr<TQREvElement> TQREvEnvironment::Element(const String& Name) {
  const int index = IndexOf(AnsiUpperCase(Name));
  // The error element is a signal to the caller: EvalEnvironmentElement tests for this class to
  // see that the name is unknown.
  if (index < 0) return std::make_unique<TQREvElementError>(Fmt(SQRUnknownFunction, Name));
  return std::make_unique<TQREvElementWrapper>(Functions(index));
}

TQREvResult TQREvEnvironment::Value(const String& Name) {
  const int index = IndexOf(AnsiUpperCase(Name));
  if (index < 0) return TQREvResult::Error();
  // The function reads from its own evaluator, so an empty queue is enough to satisfy the
  // signature.
  TQRFiFo unused;
  return Functions(index)->Value(unused);
}

TQREvElement* TQREvEnvironment::GetConstant(const String& Name) {
  const int index = IndexOf(AnsiUpperCase(Name));
  // The first element of the function's queue. For an expression that is a single literal this is
  // the literal itself, which the Set methods can overwrite without a new Prepare. Null for an
  // unknown name or before Prepare.
  return index < 0 ? nullptr : Functions(index)->Peek(0);
}

// A number element takes a value of any kind, a string element only a string; other elements stay
// as they are. The value lasts until the function is prepared again, which rebuilds it from the
// expression text.
void TQREvEnvironment::SetConstant(TQREvElement* Constant, const TQREvResult& Value) {
  if (auto* constant = dynamic_cast<TQREvElementConstant*>(Constant)) {
    constant->FValue = Value;
  } else if (auto* text = dynamic_cast<TQREvElementString*>(Constant); text != nullptr && Value.Kind == resString) {
    text->FValue = Value.strResult;
  }
}

void TQREvEnvironment::SetStringConstant(TQREvElement* Constant, const String& Value) {
  if (auto* text = dynamic_cast<TQREvElementString*>(Constant)) text->FValue = Value;
}

// Does nothing when the element is not a constant, for example a string literal or null.
void TQREvEnvironment::SetIntegerConstant(TQREvElement* Constant, std::int64_t Value) {
  if (auto* constant = dynamic_cast<TQREvElementConstant*>(Constant)) constant->FValue = TQREvResult::Int(Value);
}

void TQREvEnvironment::SetFloatConstant(TQREvElement* Constant, double Value) {
  if (auto* constant = dynamic_cast<TQREvElementConstant*>(Constant)) constant->FValue = TQREvResult::Double(Value);
}

void TQREvEnvironment::SetBooleanConstant(TQREvElement* Constant, bool Value) {
  if (auto* constant = dynamic_cast<TQREvElementConstant*>(Constant)) constant->FValue = TQREvResult::Bool(Value);
}

void TQREvEnvironment::SetDataSetsList(const TQRDataSetList& ADataSets) {
  // As in the evaluator, nil drops the list and anything else is appended. Functions already
  // prepared keep their own copy until they are prepared again.
  if (!ADataSets) {
    FDatasets = nullptr;
    return;
  }
  if (!FDatasets) FDatasets = CFxCollectionsFactory<TDataSet*>::NewList();
  for (int i = 0; i < ADataSets->GetCount(); ++i) FDatasets->Add(ADataSets->GetItem(i));
}

void TQREvEnvironment::FillDataSetsList(const TQRDataSetList& ADataSets) {
  Assert(static_cast<bool>(ADataSets), kQRExprUnit, __LINE__);
  if (!FDatasets) return;
  for (int i = 0; i < FDatasets->GetCount(); ++i) ADataSets->Add(FDatasets->GetItem(i));
}

// Stores names and expressions as two lists with the word DATA between them. Position alone pairs
// them, so both loops must run in the same order.
void TQREvEnvironment::WriteData(TKxWriter& AWriter) const {
  AWriter.WriteValue(vaList);
  for (const auto& function : fFunctions) AWriter.WriteString(function.first);
  AWriter.WriteValue(vaNull);
  AWriter.WriteString(u"DATA");
  AWriter.WriteValue(vaList);
  for (const auto& function : fFunctions) AWriter.WriteString(function.second->Expression());
  AWriter.WriteValue(vaNull);
}

void TQREvEnvironment::ReadData(TKxReader& AReader) {
  Clear();
  std::vector<String> names;
  AReader.CheckValue(vaList);
  while (!AReader.EndOfList()) names.push_back(AReader.ReadString());
  // Takes the end mark of the list, so that the next read starts at the DATA word.
  AReader.ReadValue();
  // The old functions are already gone when this raises, so a failed read leaves the environment
  // empty.
  if (AReader.ReadString() != u"DATA") throw EReadError(u"Invalid property value");
  std::vector<String> texts;
  AReader.CheckValue(vaList);
  while (!AReader.EndOfList()) texts.push_back(AReader.ReadString());
  AReader.ReadValue();
  // A text without its name line has nothing to hang on; a name without a text stays empty.
  for (std::size_t i = 0; i < names.size(); ++i)
    fFunctions.emplace_back(names[i], std::make_unique<TQREvEmbeddedFunction>(i < texts.size() ? texts[i] : String()));
}

}  // namespace kx
