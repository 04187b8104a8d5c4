// Designators: the access paths of a script (x, s[i], a[i, j], f(1, y), Form.Button1.Caption).
// The loader builds each as a list of steps, each resolved to an item; reading evaluates the
// chain step by step, writing evaluates all steps but the last and writes the last. A step that
// calls something is put on the thread's script call stack, keeps the locals of a recursively
// running procedure, copies arguments in and var arguments back, releases counted references
// afterwards and adds the script call stack to an error once. Set constructors ([1, 3..5]) are
// here too.
//
// Choices of this build: a string index outside 1..length, and an empty text written to a string
// position, raise the range error; the call-stack section of an error is added by the innermost
// step only (the message then holds "scripting callstack:").
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/Variants.h"
#include "script/fsAttributes.h"
#include "script/fsItems.h"
#include "script/fsXML.h"

namespace kx {

class TfsScript;
class TfsClassVariable;

inline constexpr StringView SScriptingCallstack = u"scripting callstack:";
inline constexpr StringView SInvalidClassTypeCast = u"Invalid scripting classes type cast %s to %s.";

enum TfsDesignatorKind { dkOther, dkVariable, dkStringArray, dkArray };

// One step: the item it refers to and its argument or index expressions.
class TfsDesignatorItem : public TfsItemList {
 public:
  String ClassName() const override { return u"TfsDesignatorItem"; }
  TfsCustomExpression* GetItem(int AIndex) const { return static_cast<TfsCustomExpression*>(Get(AIndex)); }

  bool Flag() const { return FFlag; }
  void SetFlag(bool AValue) { FFlag = AValue; }
  TfsCustomVariable* Ref() const { return FRef; }
  void SetRef(TfsCustomVariable* AValue) { FRef = AValue; }
  // A reference made for this step alone (a component found by name); the step frees it.
  void SetOwnedRef(std::unique_ptr<TfsCustomVariable> AValue) {
    FOwnedRef = std::move(AValue);
    FRef = FOwnedRef.get();
  }
  const String& SourcePos() const { return FSourcePos; }
  void SetSourcePos(StringView AValue) { FSourcePos = String(AValue); }

 private:
  bool FFlag = false;
  TfsCustomVariable* FRef = nullptr;
  std::unique_ptr<TfsCustomVariable> FOwnedRef;
  String FSourcePos;
};

class TfsDesignator;

// Builds a designator of the program from a stored designator element (the caller owns it); the
// script compiler installs it, so that a designator bound late can be resolved when it is used.
using TfsLateBinder = std::function<TfsDesignator*(TfsScript* AProgram, TfsXMLItem* AElement)>;
void SetLateBinder(TfsLateBinder ABinder);

class TfsDesignator : public TfsCustomVariable {
 public:
  explicit TfsDesignator(TfsScript* AProgram);
  ~TfsDesignator() override;
  String ClassName() const override { return u"TfsDesignator"; }

  // Takes over the steps and the resolved shape of ADesignator, which gets the old steps.
  void Borrow(TfsDesignator* ADesignator);
  // The type, read-only flag and shape, once the steps are resolved.
  void Finalize();
  TfsDesignatorItem* GetItem(int AIndex) const { return static_cast<TfsDesignatorItem*>(Get(AIndex)); }
  void SetDoNewInstance(TfsClassVariable* AItem);
  Variant GetValue() override;
  void SetValue(const Variant& AValue) override;
  // Evaluates the chain; with AFlag the last step is written with AValue.
  Variant DoCalc(const Variant& AValue, bool AFlag);

  TfsDesignatorKind Kind() const { return FKind; }
  TfsScript* MainProg() const { return FMainProg; }
  TfsScript* Program() const { return FProgram; }
  TfsCustomVariable* Ref1() const { return FRef1; }
  TfsDesignatorItem* Ref2() const { return FRef2; }
  // The stored element of a designator bound late; resolved, and dropped, at its first use.
  TfsXMLItem* LateBindingXmlSource() const { return FLateBindingXmlSource.get(); }
  void SetLateBindingXmlSource(std::unique_ptr<TfsXMLItem> AValue) { FLateBindingXmlSource = std::move(AValue); }

 protected:
  void ResolveLateBinding();

  std::unique_ptr<TfsXMLItem> FLateBindingXmlSource;
  TfsDesignatorKind FKind = dkOther;
  TfsScript* FMainProg;
  TfsScript* FProgram;
  TfsCustomVariable* FRef1 = nullptr;
  TfsDesignatorItem* FRef2 = nullptr;
};

// A single variable: reads and writes go straight to it.
class TfsVariableDesignator : public TfsDesignator {
 public:
  using TfsDesignator::TfsDesignator;
  String ClassName() const override { return u"TfsVariableDesignator"; }
  Variant GetValue() override;
  void SetValue(const Variant& AValue) override;
};

// A string variable indexed once: one character, counted from 1.
class TfsStringDesignator : public TfsDesignator {
 public:
  using TfsDesignator::TfsDesignator;
  String ClassName() const override { return u"TfsStringDesignator"; }
  Variant GetValue() override;
  void SetValue(const Variant& AValue) override;

 private:
  int Index(int ALength);
};

// An array variable indexed: the array helper indexes the variable's array.
class TfsArrayDesignator : public TfsDesignator {
 public:
  using TfsDesignator::TfsDesignator;
  String ClassName() const override { return u"TfsArrayDesignator"; }
  Variant GetValue() override;
  void SetValue(const Variant& AValue) override;

 private:
  void PrepareIndices();
};

// A set constructor: its elements are expressions, an empty element (nil) stands between the
// two bounds of a range.
class TfsSetExpression : public TfsCustomVariable {
 public:
  TfsSetExpression();
  String ClassName() const override { return u"TfsSetExpression"; }
  bool Check(const Variant& AValue);
  TfsCustomExpression* GetItem(int AIndex) const { return static_cast<TfsCustomExpression*>(Get(AIndex)); }
  // The variant array 0..Count-1 of the element values, Null for the range markers.
  Variant GetValue() override;
};

// The steps of a designator's evaluation.
class TfsDesignatorCalc {
 public:
  static void SaveLocalVariables(TfsCustomVariable* AItem, TfsScript* AProgram, TKxTempVariables& ATempVars);
  static void CalculateItemParams(TfsCustomVariable* AItem, TfsDesignator* ADesignator, int AIndex,
                                  TfsScript* AProgram);
  static void CalculateParams(TfsCustomVariable* AItem, std::vector<Variant>& ATemp, TfsDesignator* ADesignator,
                              int AIndex);
  static void CopyCalculated(TfsCustomVariable* AItem, TfsDesignator* ADesignator, int AIndex,
                             const std::vector<Variant>& ATemp, TfsScript* AProgram);
  static void CopyValueAndVarRefence(TfsCustomVariable* AItem, const Variant& AVal, TfsCustomVariable* ARef,
                                     TfsScript* AProgram);
  static void AssignValueToLastDesignatorNode(bool AFlag, int AIndex, int ACount, TfsCustomVariable* AItem,
                                              const Variant& AValue, bool ANeedResult, TfsDesignator* ADesignator,
                                              Variant& AVal);
  static void CopyBackVarParams(TfsCustomVariable* AItem, TfsDesignator* ADesignator, int AIndex);
  static void CleanDispatchVariables(TfsCustomVariable* AItem);
  static void CleanDispatchParams(TfsCustomVariable* AItem);
  // Drops an automation reference or an ARC object; never raises.
  static void ReleaseReferenceValue(Variant& AValue) noexcept;
  static bool IsObjectValue(const Variant& AValue);
  // AMessage with the thread's script call stack appended, newest entry first.
  static String WithCallstack(StringView AMessage);
};

}  // namespace kx
