// Expressions of a script program: a tree of operand and operator nodes that the program loader
// builds by feeding operands and operators in source order, placing each operator by its
// priority. Finalize infers the static type of every node, finds the first type error and marks
// the and/or nodes that may short-circuit; reading the expression evaluates the tree again each
// time. Operators on sets and enumeration sets compute with 32-bit masks (CFxSetOperations).
//
// Choices of this build: an `is` whose left operand is no designator raises the operator's
// message with an empty name. A set element outside 0..31 raises the conversion error, and the
// elements of a set value are ORed into the mask, so that a repeated element counts once.
#pragma once

#include <cstdint>

#include "platform/rtl/Variants.h"
#include "script/fsDesignator.h"
#include "script/fsItems.h"
#include "script/fsTools.h"

namespace kx {

class TfsScript;

inline constexpr StringView SIsOperatorBefore = u"Cannot use the \"is\" operator for variable named \"";
inline constexpr StringView SIsOperatorAfter = u"\", which is not a class-type.";

class TfsExpressionNode : public TfsCustomVariable {
 public:
  TfsExpressionNode();
  ~TfsExpressionNode() override;
  String ClassName() const override { return u"TfsExpressionNode"; }

  virtual int Priority() const = 0;
  // Fills the left link when it is empty, else the right one.
  void AddNode(TfsExpressionNode* ANode);
  // Clears whichever link points to ANode (without freeing it).
  void RemoveNode(TfsExpressionNode* ANode);

  TfsExpressionNode* Left() const { return FLeft; }
  TfsExpressionNode* Right() const { return FRight; }
  TfsExpressionNode* Parent() const { return FParent; }
  void SetParent(TfsExpressionNode* AValue) { FParent = AValue; }
  TfsScript* Script() const { return FScript; }
  void SetScript(TfsScript* AValue) { FScript = AValue; }

 protected:
  TfsExpressionNode* FLeft = nullptr;
  TfsExpressionNode* FRight = nullptr;
  TfsExpressionNode* FParent = nullptr;
  TfsScript* FScript = nullptr;
};

// A constant; its type comes from the Variant type.
class TfsOperandNode : public TfsExpressionNode {
 public:
  explicit TfsOperandNode(const Variant& AValue);
  String ClassName() const override { return u"TfsOperandNode"; }
  int Priority() const override { return 0; }
};

class TfsDesignatorNode : public TfsOperandNode {
 public:
  explicit TfsDesignatorNode(TfsDesignator* ADesignator);
  ~TfsDesignatorNode() override;
  String ClassName() const override { return u"TfsDesignatorNode"; }
  Variant GetValue() override;
  TfsDesignator* Designator() const { return FDesignator; }
  // The item read: the variable of a variable designator, else the designator.
  TfsCustomVariable* Var() const { return FVar; }

 private:
  TfsDesignator* FDesignator;
  TfsCustomVariable* FVar;
};

class TfsSetNode : public TfsOperandNode {
 public:
  explicit TfsSetNode(TfsSetExpression* ASet);
  ~TfsSetNode() override;
  String ClassName() const override { return u"TfsSetNode"; }
  Variant GetValue() override;
  TfsSetExpression* SetExpression() const { return FSetExpression; }

 private:
  TfsSetExpression* FSetExpression;
};

class TfsOperatorNode : public TfsExpressionNode {
 public:
  explicit TfsOperatorNode(TfsOperatorType AOp);
  String ClassName() const override { return u"TfsOperatorNode"; }
  int Priority() const override;
  TfsOperatorType Op() const { return FOp; }
  bool OptimizeBool() const { return FOptimizeBool; }
  void SetOptimizeBool(bool AValue) { FOptimizeBool = AValue; }

 protected:
  TfsOperatorType FOp;
  bool FOptimizeBool = false;
};

#define KX_FS_OPERATOR_NODE(Name)                                           \
  class Name : public TfsOperatorNode {                                     \
   public:                                                                  \
    using TfsOperatorNode::TfsOperatorNode;                                 \
    String ClassName() const override { return u"" #Name; }                 \
    Variant GetValue() override;                                            \
  }

KX_FS_OPERATOR_NODE(TNoneNode);
KX_FS_OPERATOR_NODE(TGreatNode);
KX_FS_OPERATOR_NODE(TLessNode);
KX_FS_OPERATOR_NODE(TLessEqNode);
KX_FS_OPERATOR_NODE(TGreatEqNode);
KX_FS_OPERATOR_NODE(TNonEqNode);
KX_FS_OPERATOR_NODE(TEqNode);
KX_FS_OPERATOR_NODE(TPlusNode);
KX_FS_OPERATOR_NODE(TStrCatNode);
KX_FS_OPERATOR_NODE(TMinusNode);
KX_FS_OPERATOR_NODE(TOrNode);
KX_FS_OPERATOR_NODE(TXorNode);
KX_FS_OPERATOR_NODE(TMulNode);
KX_FS_OPERATOR_NODE(TDivFloatNode);
KX_FS_OPERATOR_NODE(TDivIntNode);
KX_FS_OPERATOR_NODE(TModNode);
KX_FS_OPERATOR_NODE(TAndNode);
KX_FS_OPERATOR_NODE(TShlNode);
KX_FS_OPERATOR_NODE(TShrNode);
KX_FS_OPERATOR_NODE(TLeftBracketNode);
KX_FS_OPERATOR_NODE(TRightBracketNode);
KX_FS_OPERATOR_NODE(TNotNode);
KX_FS_OPERATOR_NODE(TUnMinusNode);
KX_FS_OPERATOR_NODE(TInNode);
KX_FS_OPERATOR_NODE(TIsNode);

#undef KX_FS_OPERATOR_NODE

class TfsExpression : public TfsCustomExpression {
 public:
  explicit TfsExpression(TfsScript* AScript);
  ~TfsExpression() override;
  String ClassName() const override { return u"TfsExpression"; }

  // Op is one of the operator texts (compared without case to pick the node); another text
  // adds nothing.
  void AddOperator(StringView AOp);
  void AddConst(const Variant& AValue);
  // The expression takes the designator (or set) over.
  void AddDesignator(TfsDesignator* ADesignator);
  void AddSet(TfsSetExpression* ASet);
  // Ends the building: the static types, and the source position of the first incompatible
  // node (empty when there is none).
  String Finalize();
  // " " when nothing changed, else "+", "-", "*" or "/" with the expression reduced to the
  // operand that is combined with the assignment's target.
  String Optimize(TfsDesignator* ADesignator);
  TfsCustomVariable* SingleItem() const;
  Variant GetValue() override;
  void SetValue(const Variant& AValue) override;

  const String& Source() const { return FSource; }
  void SetSource(StringView AValue) { FSource = String(AValue); }
  TfsExpressionNode* Root() const { return FNode; }

 private:
  void AddOperand(TfsExpressionNode* ANode);

  TfsExpressionNode* FCurNode;
  TfsExpressionNode* FNode;
  TfsScript* FScript;
  String FSource;
};

// Sets as 32-bit masks: element n is bit n.
class CFxSetOperations {
 public:
  static bool CanProcess(const TfsExpressionNode* ALeft, const TfsExpressionNode* ARight);
  static Variant Union(const Variant& ALeft, const Variant& ARight);
  static Variant Intersection(const Variant& ALeft, const Variant& ARight);
  static Variant Difference(const Variant& ALeft, const Variant& ARight);
  static Variant Same(const Variant& ALeft, const Variant& ARight);
  static std::uint32_t SetValueToBits(const Variant& AValue);
  static Variant BitsToSetValue(std::uint32_t ABits);
};

}  // namespace kx
