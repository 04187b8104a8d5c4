// The report-expression evaluator put to work on business data: every bracketed name or bare
// identifier that is no function is a variable, resolved when the value is computed by a chain of
// resolvers over the data bound for one call (a parameter set, then a business object or dataset
// row; or a field list with object links). The evaluation operations report into result records
// or typed values, or raise an evaluation error that carries the expression.
// Choices: a per-call operation on a field-list evaluator that owns its list frees that list
// when it binds the caller's, and the caller's list stays the caller's; an integer parameter
// used as an object reference is refused with the evaluation error, since no number can be
// proved to be a live object's address; FieldsMultiChange reports a text that is no day-first
// date instead of clearing the field.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "bo/iBusinessObjects.h"
#include "bo/iDataSet.h"
#include "core/KxInterfacedObjects.h"
#include "core/uClasses.h"
#include "persist/uKxParameters.h"
#include "script/qrexpr.h"

namespace kx {

// These texts are templates: a %s stands for a value that has to be formatted in before the
// message is shown, so a translation must keep the number and order of the placeholders.
inline constexpr StringView SKxEvalError = u"Chyba";
inline constexpr StringView SKxUnknownVariable = u"Neznáma premenná: %s";
inline constexpr StringView SKxUnknownDataType = u"Neznámy dátový typ: %s";
inline constexpr StringView SKxNotANumber = u"Výsledok výrazu \"%s\" nie je číslo.";
inline constexpr StringView SKxFieldExpressionError = u"Chyba vo výraze položky %s";
// The reason goes into the first placeholder and the expression into the second.
// RaiseEvaluationError takes its arguments the other way round, expression first, and both are
// strings, so a swap compiles without a warning.
inline constexpr StringView SKxEvaluationError = u"Pri vyhodnocovaní výrazu došlo k chybe:\r\n%s\r\n\r\nVýraz:\r\n%s";
inline constexpr StringView SKxObjectAsInteger = u"Try evaluate object as integer on 64b. platform";
inline constexpr StringView SKxInvalidDateTime = u"'%s' is not a valid date and time";
inline constexpr StringView SKxInvalidFloat = u"'%s' is not a valid floating point value";
inline constexpr StringView SKxInvalidInteger = u"'%s' is not a valid integer value";
// The number carried by the error of RaiseEvaluationError; a handler can recognise an evaluation
// failure by it without comparing message texts.
inline constexpr std::int32_t KxEvaluationErrorCode = 15600;

// Common base of the object and field-list evaluators. The value of a variable is asked by
// TKxQREvaluatorVariable::Value, which calls EvalVariableValue on the evaluator; derived classes
// differ in the data they bind and in the adapters and resolvers that reach it. Expression
// handling itself comes from TQREvaluator.
class TKxQREvaluator : public TQREvaluator {
 public:
  // The resolvers' view of an evaluator. A resolver holds this interface instead of the evaluator
  // class, so one resolver can work with different evaluators; derived adapters add the getters
  // for the bound data.
  class IKxAdapter : public IInterface {
   public:
    KX_INTERFACE(IInterface, "{49C7FDAE-55B8-4E6F-83F5-96A81AFBCA3D}");
    virtual bool GetDateAsString() = 0;
  };

  // One link of the resolver chain. Whether the name was found is told by the return value and not
  // by AResult, because an empty or odd value can still be the proper answer for a known name.
  class IKxCalculateVariable : public IInterface {
   public:
    KX_INTERFACE(IInterface, "{CD14C44F-6B34-415C-B372-A99C6A0044A7}");
    // True when this resolver knows the name.
    virtual bool CalculateVariable(const String& AName, TQREvResult& AResult) = 0;
  };

  // Shared part of the resolvers: it keeps the adapter and the conversions to TQREvResult, but
  // leaves CalculateVariable open, so only a derived class that implements the lookup can be
  // created.
  class TKxCalculateVariable : public TKxInterfacedObject, public IKxCalculateVariable {
    KX_IMPLEMENTS(TKxInterfacedObject, IKxCalculateVariable)
   public:
    explicit TKxCalculateVariable(Ref<IKxAdapter> AAdapter) : fAdapter(std::move(AAdapter)) {}
    String ClassName() const override { return u"TKxCalculateVariable"; }
    // The conversions live in the base so that derived resolvers turn the same kind of source into
    // the same kind of result. A change here affects the variables of the evaluators that use
    // them.
    TQREvResult ParameterToResult(const TKxParameter& AParam);
    TQREvResult FieldDataToResult(const TFieldToEvaluatorData& AData);

   protected:
    // Held as the base interface, so a resolver that needs GetVariables, GetBusinessObject or
    // GetDataSet must first get the derived interface from it.
    Ref<IKxAdapter> fAdapter;
  };

  // The resolver chain starts empty; AddResolver is protected, so filling it is the task of
  // derived classes.
  TKxQREvaluator() = default;
  String ClassName() const override { return u"TKxQREvaluator"; }
  // Source is typed as the base class and may be another kind of evaluator, so an override has to
  // check the kind before it reads fields of its own class. A class that adds state must extend
  // this too.
  void Assign(const TQREvaluator& Source) override;
  // Virtual, so a derived evaluator can answer a name itself. It runs during computation, once for
  // each Value call of a variable, so a name used twice in an expression can be looked up twice.
  virtual TQREvResult EvalVariableValue(const String& AName);

  bool DateAsString() const { return fDateAsString; }
  void SetDateAsString(bool AValue) { fDateAsString = AValue; }

  // ---- Evaluation operations
  TQREvResult Eval(const String& AExpr);
  TQREvResult EvalExcept(const String& AExpr);
  // Failure is reported in the record's ExceptionType. Its Result method gives 0 for a failed
  // evaluation, so Status has to be asked to tell that from a real amount of 0.
  TKxEvalAmountResult EvalAmount(const String& AExpression);
  TKxEvalQRAExecutiveResult EvalQRAExecutive(const String& AExpression, TKxParameter* AOutParams);
  void FieldsMultiChange(const String& AExpression, PKxBusinessFieldDescRecord AFieldDef, TKxParameter* APar,
                         TStrings* AErrList);

  // The Try operations split the outcome into the returned flag, the value and the error text.
  // Test the flag first; AResult is meaningful only after success.
  bool TryEvalAsString(const String& AExpr, String& AResult, String& AError, const String& AFloatMask = String());
  bool TryEvalAsInteger(const String& AExpr, std::int64_t& AResult, String& AError);
  bool TryEvalAsFloat(const String& AExpr, double& AResult, String& AError);
  bool TryEvalAsBoolean(const String& AExpr, bool& AResult, String& AError);
  bool TryEvalAsDateTime(const String& AExpr, TDateTime& AResult, String& AError);

  String EvalAsString(const String& AExpr, const String& AFloatMask = String());
  std::int64_t EvalAsInteger(const String& AExpr);
  double EvalAsFloat(const String& AExpr);
  bool EvalAsBoolean(const String& AExpr);
  TDateTime EvalAsDateTime(const String& AExpr);
  String EvalAsStringDef(const String& AExpr, const String& ADefault, const String& AFloatMask = String());
  std::int64_t EvalAsIntegerDef(const String& AExpr, std::int64_t ADefault);
  double EvalAsFloatDef(const String& AExpr, double ADefault);
  bool EvalAsBooleanDef(const String& AExpr, bool ADefault);
  TDateTime EvalAsDateTimeDef(const String& AExpr, TDateTime ADefault);

  // KxError 15600, serious, naming the reason and the expression.
  [[noreturn]] static void RaiseEvaluationError(const String& AExpr, const String& AError);

 protected:
  void EvalVariable(const String& AName) override;
  // Gives a fresh evaluator of the same class with nothing bound. Each further derived class has
  // to override it, or code that works through the base would receive an instance of the parent
  // class, without the derived data.
  std::unique_ptr<TQREvaluator> NewInstance() const override { return std::make_unique<TKxQREvaluator>(); }
  // Appends, so the order of the calls is the order of the chain. The reference is taken by value
  // and moved in, and the evaluator then shares ownership of the resolver.
  void AddResolver(Ref<IKxCalculateVariable> AResolver) { fVariableEvaluators.push_back(std::move(AResolver)); }

 private:
  TQREvResult EvalCatching(const String& AExpr, bool APassDataProtection);

  // Resolvers in the order they were added. When two of them know the same name, this order is
  // what decides between them, so keep it when changing the setup.
  std::vector<Ref<IKxCalculateVariable>> fVariableEvaluators;
  bool fDateAsString = false;
};

// A variable of an expression: its value is asked from the evaluator when computed.
class TKxQREvaluatorVariable : public TQREvElement {
 public:
  // The evaluator is only borrowed: the element keeps a plain pointer and must not be used after
  // the evaluator is destroyed.
  TKxQREvaluatorVariable(TKxQREvaluator* AEvaluator, String AName) : fEvaluator(AEvaluator), fName(std::move(AName)) {}
  String ClassName() const override { return u"TKxQREvaluatorVariable"; }
  // Nothing is cached and the argument stack is not touched. The name is looked up at each
  // computation, so an already parsed expression sees the data bound at that moment.
  TQREvResult Value(TQRFiFo&) override { return fEvaluator->EvalVariableValue(fName); }

 private:
  TKxQREvaluator* fEvaluator;
  String fName;
};

// Not an evaluator despite its base-less form beside the others: it has no state or operations and
// serves as a scope for the adapter and resolver of parameter sets.
class TKxParametersEvaluator {
 public:
  class IKxParametersAdapter : public TKxQREvaluator::IKxAdapter {
   public:
    KX_INTERFACE(TKxQREvaluator::IKxAdapter, "{0DF27880-E282-4051-B835-02EAF330D80F}");
    // A plain pointer, so ownership is not handed over and the receiver must not free the set.
    virtual TKxParameters* GetVariables() = 0;
  };

  // Resolver over a parameter set. CalculateVariable is the entry from the chain; FindParam and
  // FindFieldInObject are its lookups, the latter virtual so that a derived resolver can change
  // how a field of an object is reached.
  class TKxParametersCalculateVariable : public TKxQREvaluator::TKxCalculateVariable {
   public:
    using TKxCalculateVariable::TKxCalculateVariable;
    String ClassName() const override { return u"TKxParametersCalculateVariable"; }
    bool CalculateVariable(const String& AName, TQREvResult& AResult) override;
    // The field of the business object AObject (an object with interfaces), filled; AOwned keeps it.
    virtual TKxParameter* FindFieldInObject(TObject* AObject, const String& AName, std::unique_ptr<TKxParameter>& AOwned);
    // The result is a plain pointer that may refer to a parameter held by AOwned. Keep AOwned
    // alive, and do not reuse it for another lookup, as long as the result is in use.
    TKxParameter* FindParam(TKxParameter* AParams, const String& AName, std::unique_ptr<TKxParameter>& AOwned);
  };
};

// Evaluator over a parameter set combined with either a business object or a dataset row. The
// operations taking these as arguments are overloads on the kind of source; the bound source is
// visible through the getters below.
class TKxObjectEvaluator : public TKxQREvaluator {
 public:
  // Adds both possible sources to the adapter. A resolver asks for them at lookup time and must
  // cope with one that is not bound.
  class IKxObjectAdapter : public IKxAdapter {
   public:
    KX_INTERFACE(IKxAdapter, "{A99328C4-3910-4056-A99A-E42C997BE750}");
    virtual Ref<IKxBusinessObject> GetBusinessObject() = 0;
    virtual Ref<IKxDataSetToEvaluator> GetDataSet() = 0;
  };

  TKxObjectEvaluator();
  String ClassName() const override { return u"TKxObjectEvaluator"; }
  void Assign(const TQREvaluator& Source) override;

  const Ref<IKxBusinessObject>& BusinessObject() const { return fBusinessObject; }
  const Ref<IKxDataSetToEvaluator>& DataSet() const { return fDataSet; }
  // Borrowed, like the field behind it: the caller of this getter must not free the set.
  TKxParameters* Variables() const { return fVariables; }

  // ---- Per-call operations: the bindings, the expression, then the mask.
  TKxEvalConditionResult EvalCondition(TKxParameters* AParams, const String& ACondition);
  TKxEvalConditionResult EvalCondition(const Ref<IKxBusinessObject>& AObject, TKxParameters* AParams,
                                       const String& ACondition);
  TKxEvalConditionResult EvalCondition(const Ref<IKxDataSetToEvaluator>& ADataSet, TKxParameters* AParams,
                                       const String& ACondition);
  TKxEvalDisplayResult EvalDisplay(const Ref<IKxBusinessObject>& AObject, TKxParameters* AParams,
                                   const String& AExpression, const String& AFloatMask);
  TKxEvalDisplayResult EvalDisplay(const Ref<IKxDataSetToEvaluator>& ADataSet, TKxParameters* AParams,
                                   const String& AExpression, const String& AFloatMask);
  TKxEvalDisplayResult EvalDisplayWithDateTimeOption(const Ref<IKxBusinessObject>& AObject, TKxParameters* AParams,
                                                     const String& AExpression, const String& AFloatMask);
  TKxEvalDisplayResult EvalDisplayWithDateTimeOption(const Ref<IKxDataSetToEvaluator>& ADataSet,
                                                     TKxParameters* AParams, const String& AExpression,
                                                     const String& AFloatMask);
  // Declaring this name here hides the one-source form of TKxQREvaluator, and the same holds for
  // EvalAmount and FieldsMultiChange. To call the inherited form on this class, qualify it with
  // TKxQREvaluator.
  TKxEvalQRAExecutiveResult EvalQRAExecutive(const Ref<IKxBusinessObject>& AObject, TKxParameters* AParams,
                                             const String& AExpression, TKxParameter* AOutParams);
  TKxEvalAmountResult EvalAmount(const Ref<IKxBusinessObject>& AObject, TKxParameters* AParams,
                                 const String& AExpression);
  void FieldsMultiChange(const Ref<IKxBusinessObject>& AObject, TKxParameters* AParams, const String& AExpression,
                         PKxBusinessFieldDescRecord AFieldDef, TKxParameter* APar, TStrings* AErrList);
  // The EvalObject family has names of its own, so unlike EvalAmount it leaves the inherited Eval
  // operations callable. Forms without AParams evaluate against the object alone.
  TQREvResult EvalObject(const Ref<IKxBusinessObject>& AObject, const String& AExpr);
  TQREvResult EvalObjectExcept(const Ref<IKxBusinessObject>& AObject, const String& AExpr);
  String EvalObjectAsString(const Ref<IKxBusinessObject>& AObject, const String& AExpr, const String& AFloatMask = String());
  String EvalObjectAsString(const Ref<IKxBusinessObject>& AObject, TKxParameters* AParams, const String& AExpr,
                            const String& AFloatMask = String());
  String EvalObjectAsStringDef(const Ref<IKxBusinessObject>& AObject, const String& AExpr, const String& ADefault,
                               const String& AFloatMask = String());
  std::int64_t EvalObjectAsInteger(const Ref<IKxBusinessObject>& AObject, const String& AExpr);
  std::int64_t EvalObjectAsIntegerDef(const Ref<IKxBusinessObject>& AObject, const String& AExpr, std::int64_t ADefault);
  double EvalObjectAsFloat(const Ref<IKxBusinessObject>& AObject, const String& AExpr);
  double EvalObjectAsFloatDef(const Ref<IKxBusinessObject>& AObject, const String& AExpr, double ADefault);
  TDateTime EvalObjectAsDateTime(const Ref<IKxBusinessObject>& AObject, const String& AExpr);
  TDateTime EvalObjectAsDateTimeDef(const Ref<IKxBusinessObject>& AObject, const String& AExpr, TDateTime ADefault);
  bool EvalObjectAsBoolean(const Ref<IKxBusinessObject>& AObject, const String& AExpr);
  bool EvalObjectAsBoolean(const Ref<IKxBusinessObject>& AObject, TKxParameters* AParams, const String& AExpr);
  bool EvalObjectAsBooleanDef(const Ref<IKxBusinessObject>& AObject, const String& AExpr, bool ADefault);
  bool TryEvalObjectAsString(const Ref<IKxBusinessObject>& AObject, TKxParameters* AParams, const String& AExpr,
                             String& AResult, String& AError, const String& AFloatMask = String());
  bool TryEvalObjectAsBoolean(const Ref<IKxBusinessObject>& AObject, TKxParameters* AParams, const String& AExpr,
                              bool& AResult, String& AError);
  bool TryEvalObjectAsFloat(const Ref<IKxBusinessObject>& AObject, TKxParameters* AParams, const String& AExpr,
                            double& AResult, String& AError);
  bool TryEvalObjectAsInteger(const Ref<IKxBusinessObject>& AObject, const String& AExpr, std::int64_t& AResult,
                              String& AError);
  bool TryEvalObjectAsDateTime(const Ref<IKxBusinessObject>& AObject, const String& AExpr, TDateTime& AResult,
                               String& AError);

 protected:
  std::unique_ptr<TQREvaluator> NewInstance() const override { return std::make_unique<TKxObjectEvaluator>(); }

 private:
  // Only declared here, which keeps their definitions out of the header. As nested classes they
  // may reach the private bindings below directly.
  class TKxObjectAdapter;
  class TKxParametersAdapter;
  class TKxObjectCalculateVariable;
  class TBinding;

  // The object and the dataset are held by reference-counted references and so stay alive while
  // bound.
  Ref<IKxBusinessObject> fBusinessObject;
  Ref<IKxDataSetToEvaluator> fDataSet;
  // Unlike the two references above, this is a plain pointer that the class does not own. Whoever
  // binds a parameter set has to keep it alive for as long as it is bound.
  TKxParameters* fVariables = nullptr;
};

// Description and value of one entry in a TKxFieldList. Name, type and link data have no setters
// and are fixed at construction; only the parameter behind Value can be changed.
class TKxFieldListItem : public TObject {
 public:
  TKxFieldListItem(const String& AName, const String& ADescription, TKxDataType ADataType, bool AObjectLink,
                   const TGUID& AClassID);
  String ClassName() const override { return u"TKxFieldListItem"; }
  const String& Name() const { return fName; }
  const String& Description() const { return fDescription; }
  TKxDataType DataType() const { return fDataType; }
  bool ObjectLink() const { return fObjectLink; }
  const TGUID& ClassID() const { return fClassID; }
  // Stays owned by the item, so the pointer is valid only until the item is destroyed.
  TKxParameter* Value() const { return fValue.get(); }

 private:
  // Members are initialised in this declared order, not in the order of the constructor's
  // arguments; an initialiser must not read a member declared further down.
  TKxDataType fDataType;
  bool fObjectLink;
  TGUID fClassID;
  String fDescription;
  String fName;
  std::unique_ptr<TKxParameter> fValue;
};

// Named values of one row, some of them identifiers of linked business objects.
class TKxFieldList : public TObject {
 public:
  TKxFieldList();
  // Goes through Clear so that emptying and destroying the list release the entries in the same
  // way.
  ~TKxFieldList() override { Clear(); }
  String ClassName() const override { return u"TKxFieldList"; }

  TKxParameter* Add(const String& AName, const String& ADescription, TKxDataType ADataType);
  // Takes a class identifier where Add takes a data type, as the value identifies a linked object
  // of that class. The item's constructor needs both, so each of the two methods has to supply the
  // missing one.
  TKxParameter* AddObjectLink(const String& AName, const String& ADescription, const TGUID& AClassID);
  void Assign(const TKxFieldList* AList);
  void Clear();
  int GetCount() const { return fItems.Count(); }
  int Count() const { return GetCount(); }
  // The cast is unchecked: it relies on fItems holding nothing but TKxFieldListItem objects.
  // AIndex must lie between 0 and Count() - 1.
  TKxFieldListItem* GetItems(int AIndex) const { return static_cast<TKxFieldListItem*>(fItems.GetObject(AIndex)); }
  // Gives -1 for an unknown name, which must be tested before the index goes to GetItems.
  int IndexOfName(const String& AName) const { return fItems.IndexOf(AName); }

 private:
  // The point where an entry passes from a unique_ptr to the list, which stores it as a plain
  // object pointer. Adding through this method keeps the cast in GetItems valid.
  TKxParameter* AddItem(std::unique_ptr<TKxFieldListItem> AItem);
  TStringList fItems;
};

// Evaluator over a TKxFieldList. Besides the list it keeps business objects and an object space
// accessor, needed because some fields hold only the identifier of a linked object.
class TKxFieldListEvaluator : public TKxQREvaluator {
 public:
  class IKxFieldListAdapter : public IKxAdapter {
   public:
    KX_INTERFACE(IKxAdapter, "{1C157821-3AEE-4D3F-94E4-1EB030B47F29}");
    virtual TKxFieldList* GetVariables() = 0;
    virtual TKxSortedInterfaceList* GetObjects() = 0;
    virtual Ref<IKxObjectSpace> ObjectSpace() = 0;
    virtual bool LoadCaching() = 0;
  };

  TKxFieldListEvaluator();
  // Needed because fVariables is a plain pointer whose ownership is decided at run time by
  // fOwnsVariables, which no member destructor can take care of.
  ~TKxFieldListEvaluator() override;
  String ClassName() const override { return u"TKxFieldListEvaluator"; }
  void Assign(const TQREvaluator& Source) override;

  TKxFieldList* Variables() const { return fVariables; }
  void SetVariables(TKxFieldList* Value);
  bool OwnsVariables() const { return fOwnsVariables; }
  // Changes only the flag; no list is freed or copied. Set it to true only for a heap-allocated
  // list that nobody else deletes.
  void SetOwnsVariables(bool AValue) { fOwnsVariables = AValue; }
  TKxSortedInterfaceList& Objects() { return fObjects; }
  bool LoadCaching() const { return fLoadCaching; }
  void SetLoadCaching(bool AValue) { fLoadCaching = AValue; }

  // ---- Per-call operations: the field list, the expression, then the mask.
  TKxEvalConditionResult EvalCondition(TKxFieldList* AFields, const String& ACondition);
  TKxEvalDisplayResult EvalDisplay(TKxFieldList* AFields, const String& AExpression, const String& AFloatMask);
  TKxEvalDisplayResult EvalDisplayWithDateTimeOption(TKxFieldList* AFields, const String& AExpression,
                                                     const String& AFloatMask);
  TQREvResult EvalFields(TKxFieldList* AFields, const String& AExpr);
  TQREvResult EvalFieldsExcept(TKxFieldList* AFields, const String& AExpr);
  String EvalFieldsAsString(TKxFieldList* AFields, const String& AExpr, const String& AFloatMask = String());
  String EvalFieldsAsStringDef(TKxFieldList* AFields, const String& AExpr, const String& ADefault,
                               const String& AFloatMask = String());
  std::int64_t EvalFieldsAsInteger(TKxFieldList* AFields, const String& AExpr);
  std::int64_t EvalFieldsAsIntegerDef(TKxFieldList* AFields, const String& AExpr, std::int64_t ADefault);
  double EvalFieldsAsFloat(TKxFieldList* AFields, const String& AExpr);
  double EvalFieldsAsFloatDef(TKxFieldList* AFields, const String& AExpr, double ADefault);
  bool EvalFieldsAsBoolean(TKxFieldList* AFields, const String& AExpr);
  bool EvalFieldsAsBooleanDef(TKxFieldList* AFields, const String& AExpr, bool ADefault);
  TDateTime EvalFieldsAsDateTime(TKxFieldList* AFields, const String& AExpr);
  TDateTime EvalFieldsAsDateTimeDef(TKxFieldList* AFields, const String& AExpr, TDateTime ADefault);
  bool TryEvalFieldsAsString(TKxFieldList* AFields, const String& AExpr, String& AResult, String& AError,
                             const String& AFloatMask = String());
  bool TryEvalFieldsAsInteger(TKxFieldList* AFields, const String& AExpr, std::int64_t& AResult, String& AError);
  bool TryEvalFieldsAsFloat(TKxFieldList* AFields, const String& AExpr, double& AResult, String& AError);
  bool TryEvalFieldsAsBoolean(TKxFieldList* AFields, const String& AExpr, bool& AResult, String& AError);
  bool TryEvalFieldsAsDateTime(TKxFieldList* AFields, const String& AExpr, TDateTime& AResult, String& AError);

 protected:
  std::unique_ptr<TQREvaluator> NewInstance() const override { return std::make_unique<TKxFieldListEvaluator>(); }

 private:
  class TKxFieldListAdapter;
  class TKxFieldListCalculateVariable;
  // The return type is deduced from the body, so this can be called only after its definition, and
  // callers have to stay in the source file that contains it.
  template <typename F>
  auto WithFields(TKxFieldList* AFields, F&& AWork);
  Ref<IKxObjectSpace> GetChannelObjectSpace();

  // Owned or borrowed according to fOwnsVariables; the two must be changed together, or a list
  // would be leaked or freed twice.
  TKxFieldList* fVariables = nullptr;
  bool fOwnsVariables = false;
  // Created with dupError, so adding an entry that is already present is an error and not silently
  // ignored; look it up before adding.
  TKxSortedInterfaceList fObjects{dupError};
  bool fLoadCaching = false;
};

}  // namespace kx
