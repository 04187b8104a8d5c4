// The report-expression evaluator: an expression text is parsed once into a flat, prefix-ordered
// FIFO of elements, whose value is computed on demand (once per report row or grid cell). Parse
// faults never raise: they travel as error elements and give an error result with a Slovak text.
// Functions come from the host's expression-function service through a report channel; IF, IfCase
// and KxDataProtectionCatch evaluate their arguments lazily; an environment holds named
// sub-expressions that identifiers may refer to.
// Choices: an error result for a multi-point field whose report channel is unknown (empty
// message); an environment re-entry guard per environment; AddFunction on a name already present
// keeps the present function and prepares nothing again; an embedded function's evaluator is
// attached to the environment that prepares it, whatever it was attached to before.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "backend/uBackendContext.h"
#include "core/KxCollections.h"
#include "platform/db/DB.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variants.h"
#include "script/uEvalObjResultTypes.h"

namespace kx {

// ---- Results

enum TQREvResultType : std::uint8_t { resInt = 0, resDouble = 1, resString = 2, resBool = 3, resError = 4 };

struct TQREvResult {
  TQREvResultType Kind = resError;
  std::int64_t intResult = 0;
  double dblResult = 0;
  String strResult;  // the message of an error result
  bool booResult = false;

  static TQREvResult Int(std::int64_t AValue);
  static TQREvResult Double(double AValue);
  static TQREvResult Str(String AValue);
  static TQREvResult Bool(bool AValue);
  static TQREvResult Error(String AMessage = String());
};

// How a result record files what an evaluation raised: data protection apart from any other error.
TKxEvalErrorType EvalErrorTypeOf(const Exception& AError);

// Scoped: the variant operators of the run-time library already use these names.
enum class TQREvOperator : std::uint8_t {
  opLess, opLessOrEqual, opGreater, opGreaterOrEqual, opEqual, opUnequal,
  opPlus, opMinus, opOr, opMul, opDiv, opAnd, opErr
};

// Messages of the evaluator.
inline constexpr StringView SQRExprError = u"Chyba vo výraze: %s";
inline constexpr StringView SQRMissing = u"Chýbajúci %s";
inline constexpr StringView SQRBadConstant = u"Nedovolený znak v numerickej konštante \"%s\"";
inline constexpr StringView SQRNotPrepared = u"Evaluátor nie je pripravený";
inline constexpr StringView SQRIncomplete =
    u"Neúplný príkaz. (Vo funkcii alebo vo výraze chýba nejaký parameter (položka) alebo ho nie je možné dohľadať.)";
inline constexpr StringView SQRBoolOperator = u"Operátor %s nie je kompatibilný s boolovským výrazom";
inline constexpr StringView SQRNumOperator = u"Operátor %s nie je kompatibilný s numerickým výrazom";
inline constexpr StringView SQRStrOperator = u"Operátor %s nie je kompatibilný so znakovým výrazom";
inline constexpr StringView SQRAddBool = u"Nie je možné pričítať boolovský výraz";
inline constexpr StringView SQRSubStr = u"Nie je možné odčítať znakový výraz";
inline constexpr StringView SQRSubBool = u"Nie je možné odčítať boolovský výraz";
inline constexpr StringView SQRMulStr = u"Nie je možné násobiť znakový výraz";
inline constexpr StringView SQRMulBool = u"Nie je možné násobiť boolovský výraz";
inline constexpr StringView SQRDivZero = u"Nie je možné deliť nulou";
inline constexpr StringView SQRDivStr = u"Nie je možné deliť znakový výraz";
inline constexpr StringView SQRDivBool = u"Nie je možné deliť boolovský výraz";
inline constexpr StringView SQRUnknownFieldType = u"Neznámy typ položky: %s";
inline constexpr StringView SQRMultiPointMissing =
    u"Pre vyhodnotenie výrazu musí byť na tlačovej zostave použitý výraz \"%s.%s\".";
inline constexpr StringView SQRNotNumeric = u"Nie je numerická hodnota";
inline constexpr StringView SQRNotBoolean = u"Nie je boolovská hodnota";
inline constexpr StringView SQRWrongParams = u"Zlé parametre pre %s";
inline constexpr StringView SQRRecursion = u"Rekurzívne volanie nie je dovolené";
inline constexpr StringView SQRUnknownFunction = u"Neznáma funkcia: %s";

// The separator of function arguments; start-up sets it to ",".
extern char16_t ArgSeparator;
void InitializeQRExpr();

class TQRFiFo;
class TQREvaluator;

// ---- Elements

class TQREvElement : public TObject {
 public:
  TQREvElement() = default;
  String ClassName() const override { return u"TQREvElement"; }
  virtual TQREvResult Value(TQRFiFo& AFiFo);
  virtual void Reset() {}

  String ReportChannel;
  bool IsAggreg = false;
};

// The elements of a prepared expression in order, and the position of the next one to hand out.
class TQRFiFo : public TObject {
 public:
  String ClassName() const override { return u"TQRFiFo"; }
  void Put(std::unique_ptr<TQREvElement> AValue) { fItems.push_back(std::move(AValue)); }
  void Start() { fNextItem = 0; }
  // Nil when every element was handed out.
  TQREvElement* Get();
  // Removes the first element; the caller owns it (nil when empty).
  std::unique_ptr<TQREvElement> GetAndFree();
  int Count() const { return static_cast<int>(fItems.size()); }
  TQREvElement* Item(int AIndex) const { return fItems[static_cast<std::size_t>(AIndex)].get(); }

  bool Aggreg = false;

 private:
  std::vector<std::unique_ptr<TQREvElement>> fItems;
  int fNextItem = 0;
};

class TQREvElementConstant : public TQREvElement {
 public:
  explicit TQREvElementConstant(TQREvResult AValue) : FValue(std::move(AValue)) {}
  String ClassName() const override { return u"TQREvElementConstant"; }
  TQREvResult Value(TQRFiFo&) override { return FValue; }
  TQREvResult FValue;
};

class TQREvElementString : public TQREvElement {
 public:
  explicit TQREvElementString(String AValue) : FValue(std::move(AValue)) {}
  String ClassName() const override { return u"TQREvElementString"; }
  TQREvResult Value(TQRFiFo&) override { return TQREvResult::Str(FValue); }
  String FValue;
};

class TQREvElementError : public TQREvElement {
 public:
  explicit TQREvElementError(String AErrorMessage) : FErrorMessage(std::move(AErrorMessage)) {}
  String ClassName() const override { return u"TQREvElementError"; }
  TQREvResult Value(TQRFiFo&) override { return TQREvResult::Error(FErrorMessage); }
  String FErrorMessage;
};

class TQREvElementNegate : public TQREvElement {
 public:
  String ClassName() const override { return u"TQREvElementNegate"; }
  TQREvResult Value(TQRFiFo& AFiFo) override;
};

class TQREvElementOperator : public TQREvElement {
 public:
  explicit TQREvElementOperator(TQREvOperator AOpCode) : FOpCode(AOpCode) {}
  String ClassName() const override { return u"TQREvElementOperator"; }
  TQREvResult Value(TQRFiFo& AFiFo) override;
  TQREvOperator FOpCode;
};

class TQREvElementDataField : public TQREvElement {
 public:
  explicit TQREvElementDataField(TField* AField);
  String ClassName() const override { return u"TQREvElementDataField"; }
  TQREvResult Value(TQRFiFo& AFiFo) override;

 private:
  TDataSet* FDataSet;
  int FFieldNo;
  TField* FField;
};

using TQRDataSetList = Ref<IKxList<TDataSet*>>;

class TQREvElementMultiPointField : public TQREvElement {
 public:
  TQREvElementMultiPointField(StringView AExpression, StringView ADataSetName, StringView AFieldName,
                              TQRDataSetList ADataSets, StringView AReportChannel);
  String ClassName() const override { return u"TQREvElementMultiPointField"; }
  TQREvResult Value(TQRFiFo& AFiFo) override;
  const String& Expression() const { return fExpression; }
  const String& FieldName() const { return FFieldName; }

 private:
  TQRDataSetList fDataSets;
  String fDataSetName;
  String FFieldName;
  String fExpression;
};

class TQREvElementArgumentEnd : public TQREvElement {
 public:
  String ClassName() const override { return u"TQREvElementArgumentEnd"; }
};

// A function: its arguments are computed left to right into ArgList, then Calculate runs.
class TQREvElementFunction : public TQREvElement {
 public:
  String ClassName() const override { return u"TQREvElementFunction"; }
  TQREvResult Value(TQRFiFo& AFiFo) override;
  virtual void GetArguments(TQRFiFo& AFiFo);
  virtual void AggregateStep() {}
  virtual TQREvResult Calculate() { return TQREvResult::Error(); }
  std::vector<TQREvResult>& AccessArgList() { return ArgList; }

 protected:
  std::vector<TQREvResult> ArgList;
};

// ---- Report channels and the function service of the host

// What a report channel gives the evaluators: LINK=class lines (LINK a DATASET.FIELD text, class
// the packed business class identifier) and the object space of the channel.
struct TKxReportChannelData {
  TStrings* FieldClasses = nullptr;
  Ref<IKxObjectSpace> ObjectSpace;
};

// An open channel; Data is nil for a name the service does not know.
struct TKxReportChannel {
  TKxReportChannelData* Data = nullptr;
  bool Assigned() const { return Data != nullptr; }
  Ref<IKxObjectSpace> GetObjectSpace() const { return Data == nullptr ? nullptr : Data->ObjectSpace; }
};

// The host's report channels, one per object space a grid or label evaluates in.
class IKxReportChannels : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{2619DAC3-5BB9-4F20-B0EE-BC2EF87BA9EE}");
  virtual String CreateChannel(const Ref<IKxObjectSpace>& AObjectSpace) = 0;
  virtual void DropChannel(const String& AName) = 0;
  virtual TKxReportChannel GetChannel(const String& AName) = 0;
};

// The functions available to expressions, asked from the channel's object space's context.
class IKxExpressionFunctions : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{120AC491-D462-4414-A2E2-CE5C1FBEC010}");
  // A function element for the upper-cased name, or a TQREvElementError for a name it does not know.
  virtual std::unique_ptr<TQREvElement> CreateFunction(const String& AName) = 0;
};

// The channel of that name from the application context's service; unassigned without either.
TKxReportChannel FindReportChannel(const String& AName);

// The class of a link by LINK=class line, whole name first, then (APrefixMatch) by prefix.
void LookupFieldClass(const TKxReportChannelData& AChannelData, StringView ALink, String& AClass, bool APrefixMatch);
// The value APath (DATASET.LINK.PATH) leads to from the linked object AOID.
TQREvResult ReadLinkedObjectValue(const TKxReportChannelData& AChannelData, StringView ADisplayFormat, StringView APath,
                                  StringView AOID);

class TQREvEnvironment;

// ---- The evaluator

class TQREvaluator : public TObject {
 public:
  TQREvaluator();
  ~TQREvaluator() override;
  String ClassName() const override { return u"TQREvaluator"; }

  void Prepare(const String& StrExpr);
  void UnPrepare();
  void Reset();
  TQREvResult Value();
  // Prepare, Value, UnPrepare; when Value raises, the evaluator stays prepared.
  TQREvResult Calculate(const String& StrExpr);
  void DoAggregate();

  String AsString();
  std::int32_t AsInteger();
  double AsFloat();
  bool AsBoolean();
  Variant AsVariant();

  void SetDataSetsList(const TQRDataSetList& ADataSets);
  void FillDataSetsList(const TQRDataSetList& ADataSets);
  const TQRDataSetList& DataSets() const { return FDataSets; }

  const String& ReportChannel() const { return fReportChannel; }
  void SetReportChannel(const String& Value) { fReportChannel = Value; }
  TQREvEnvironment* Environment() const { return FEnvironment; }
  void SetEnvironment(TQREvEnvironment* AValue) { FEnvironment = AValue; }
  bool Prepared() const { return FPrepared; }
  TQRFiFo* GetFifo() const { return FiFo.get(); }
  bool IsAggreg() const;
  bool Aggregate() const;
  void SetAggregate(bool Value);

  virtual void Assign(const TQREvaluator& Source);
  std::unique_ptr<TQREvaluator> Clone() const;

  // Evaluates a condition or a display text after normalizing it; results instead of exceptions.
  TKxEvalConditionResult EvalCondition(const String& ACondition);
  TKxEvalDisplayResult EvalDisplay(const String& AExpression, const String& AFloatMask);

 protected:
  virtual void EvalFunction(const String& AName, const String& AArguments);
  virtual void EvalVariable(const String& AName);
  virtual void BeforeValue() {}
  virtual void BeforePrepare(const String&) {}
  // The virtual constructor: a new evaluator of this object's class.
  virtual std::unique_ptr<TQREvaluator> NewInstance() const { return std::make_unique<TQREvaluator>(); }
  void Put(std::unique_ptr<TQREvElement> AElement) { FiFo->Put(std::move(AElement)); }
  void PutError(String AMessage);
  void EvalEnvironmentElement(const String& AName);
  // The normalized first statement of a condition or display text.
  static String NormalizeExpression(const String& AText);

 private:
  void EvalExpression(const String& AText);
  void EvalSimpleExpression(const String& AText);
  void EvalTerm(const String& AText);
  void EvalFactor(const String& AText);
  void EvalString(const String& AText);
  void EvalConstant(const String& AText);
  void EvalFunctionExpr(const String& AText);

  String fReportChannel;
  TQRDataSetList FDataSets;
  std::unique_ptr<TQRFiFo> FiFo;
  bool FPrepared = false;
  TQREvEnvironment* FEnvironment = nullptr;
};

// ---- Lazy functions: each argument text is computed only when needed, in a clone of the evaluator

class TQREvLazyFunction : public TQREvElementFunction {
 public:
  void GetArguments(TQRFiFo&) override {}
  TStringList& Parameters() { return fParameters; }
  TQREvaluator* Evaluator() const { return fEvaluator; }
  void SetEvaluator(TQREvaluator* AValue) { fEvaluator = AValue; }

 protected:
  TStringList fParameters;
  TQREvaluator* fEvaluator = nullptr;
};

class TQREvIfFunction : public TQREvLazyFunction {
 public:
  String ClassName() const override { return u"TQREvIfFunction"; }
  TQREvResult Calculate() override;
};

class TQREvIfCaseFunction : public TQREvLazyFunction {
 public:
  String ClassName() const override { return u"TQREvIfCaseFunction"; }
  TQREvResult Calculate() override;
};

class TQREvKxDataProtectionCatchFunction : public TQREvLazyFunction {
 public:
  String ClassName() const override { return u"TQREvKxDataProtectionCatchFunction"; }
  TQREvResult Calculate() override;
};

// ---- Environments of named sub-expressions

class TQREvEmbeddedFunction : public TQREvElement {
 public:
  explicit TQREvEmbeddedFunction(String AExpression);
  String ClassName() const override { return u"TQREvEmbeddedFunction"; }
  TQREvResult Value(TQRFiFo& AFiFo) override;
  void Reset() override { Evaluator->Reset(); }
  const String& Expression() const { return FExpression; }
  // The element at AIndex of the prepared expression; nil when unprepared or out of range.
  TQREvElement* Peek(int AIndex) const;

  std::unique_ptr<TQREvaluator> Evaluator;

 private:
  String FExpression;
  bool FInEvaluate = false;
};

class TQREvElementWrapper : public TQREvElement {
 public:
  explicit TQREvElementWrapper(TQREvElement* AEmbeddedFunction) : FEmbeddedFunction(AEmbeddedFunction) {}
  String ClassName() const override { return u"TQREvElementWrapper"; }
  TQREvResult Value(TQRFiFo& AFiFo) override { return FEmbeddedFunction->Value(AFiFo); }
  TQREvElement* EmbeddedFunction() const { return FEmbeddedFunction; }

 private:
  TQREvElement* FEmbeddedFunction;
};

class TKxWriter;
class TKxReader;

class TQREvEnvironment : public TObject {
 public:
  TQREvEnvironment() = default;
  ~TQREvEnvironment() override { Clear(); }
  String ClassName() const override { return u"TQREvEnvironment"; }

  int Count() const { return static_cast<int>(fFunctions.size()); }
  const String& Names(int AIndex) const { return fFunctions[static_cast<std::size_t>(AIndex)].first; }
  TQREvEmbeddedFunction* Functions(int AIndex) const { return fFunctions[static_cast<std::size_t>(AIndex)].second.get(); }
  int IndexOf(StringView AName) const;

  void Clear();
  void AddFunction(const String& AName, const String& AExpression);
  void DeleteFunction(const String& AName);
  void Update() {}
  void Prepare();
  void Unprepare();
  bool Prepared() const { return PrepareCount > 0; }
  std::unique_ptr<TQREvElement> Element(const String& Name);
  TQREvResult Value(const String& Name);
  TQREvElement* GetConstant(const String& Name);
  void UpdateConstant(const String& Name, const TQREvResult& Value) { SetConstant(GetConstant(Name), Value); }
  static void SetConstant(TQREvElement* Constant, const TQREvResult& Value);
  static void SetStringConstant(TQREvElement* Constant, const String& Value);
  static void SetIntegerConstant(TQREvElement* Constant, std::int64_t Value);
  static void SetFloatConstant(TQREvElement* Constant, double Value);
  static void SetBooleanConstant(TQREvElement* Constant, bool Value);
  void SetDataSetsList(const TQRDataSetList& ADataSets);
  void FillDataSetsList(const TQRDataSetList& ADataSets);

  // The names as lines, then the property "DATA": the function texts in line order.
  void WriteData(TKxWriter& AWriter) const;
  // Replaces the functions by those read; they come back unprepared.
  void ReadData(TKxReader& AReader);

 private:
  void PrepareFunction(TQREvEmbeddedFunction& AFunction);

  int PrepareCount = 0;
  TQRDataSetList FDatasets;
  bool fUnpreparing = false;
  std::vector<std::pair<String, std::unique_ptr<TQREvEmbeddedFunction>>> fFunctions;
};

}  // namespace kx
