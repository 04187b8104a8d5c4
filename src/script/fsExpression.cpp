/*
 * Turns a stream of operands and operators into a tree, types it and evaluates it by recursion.
 * TfsExpression starts with a sentinel root whose priority is above that of the other nodes, and
 * FCurNode marks where the next piece is attached. Operands go below FCurNode, while a binary
 * operator climbs from it through the parent links until its priority fits. Finalize must follow
 * the last Add call: it drops the sentinel and fixes the types. Only then are Optimize, GetValue
 * and SetValue meaningful. Each node owns its children, so a subtree is unlinked before the node
 * above it is deleted.
 */
#include "script/fsExpression.h"

#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/VariantOps.h"
#include "script/fsScript.h"

namespace kx {

namespace fs_expression {

// Types not listed, Null and arrays among them, come out as fvtInt. Nodes that pass Null() to the
// operand constructor therefore set FTyp themselves afterwards.
TfsVarType TypeOfVariant(const Variant& AValue) {
  switch (VarType(AValue)) {
    case varBoolean: return fvtBool;
    case varSingle:
    case varDouble:
    case varCurrency: return fvtFloat;
    case varInt64: return fvtInt64;
    case varOleStr:
    case varString:
    case varUString: return fvtString;
    default: return fvtInt;
  }
}

// A range test on the enumeration: the comparison operators must stay contiguous, from opGreat to
// opEq.
bool IsComparison(TfsOperatorType AOp) {
  return AOp >= TfsOperatorType::opGreat && AOp <= TfsOperatorType::opEq;
}

// Looks at the left operand's type only; whether the right one fits it is left to TypeRecsMatch in
// StaticType.
bool OperatorAllowed(TfsVarType ALeft, TfsOperatorType AOp) {
  using enum TfsOperatorType;
  switch (ALeft) {
    case fvtBool:
      return AOp == opNonEq || AOp == opEq || AOp == opOr || AOp == opXor || AOp == opAnd || AOp == opNot;
    case fvtChar:
    case fvtString:
      return IsComparison(AOp) || AOp == opPlus || AOp == opIn;
    case fvtClass:
    case fvtArray:
      return AOp == opNonEq || AOp == opEq;
    default:
      return true;
  }
}

bool IsIntType(TfsVarType ATyp) { return ATyp == fvtInt || ATyp == fvtInt64; }

// The static type of a node (children first, left before right); the first incompatible node
// leaves its position in AErrorPos.
TfsTypeRec StaticType(TfsExpressionNode* ANode, TfsScript* AScript, String& AErrorPos) {
  // A missing child counts as a variant. This is the normal case for the right side of a unary
  // operator such as not.
  if (ANode == nullptr) return {fvtVariant, String()};
  auto* op = dynamic_cast<TfsOperatorNode*>(ANode);
  if (op == nullptr) return {ANode->Typ(), ANode->TypeName()};
  const TfsTypeRec l = StaticType(ANode->Left(), AScript, AErrorPos);
  const TfsTypeRec r = StaticType(ANode->Right(), AScript, AErrorPos);
  // With two boolean operands the left value can decide the result alone. The flag is set whatever
  // the operator is, but only TOrNode and TAndNode read it.
  if (l.Typ == fvtBool && r.Typ == fvtBool) op->SetOptimizeBool(true);
  const TfsOperatorType o = op->Op();
  bool compatible = false;
  // Class operands of `is` are accepted here because OperatorAllowed grants classes nothing but =
  // and <>.
  if (o == TfsOperatorType::opIs && l.Typ == fvtClass && r.Typ == fvtClass) {
    compatible = true;
  } else {
    compatible = TypeRecsMatch(l, r, AScript, o) && OperatorAllowed(l.Typ, o);
  }
  // The left type is the starting point and the tests below correct it: 1 + 2.5 becomes float, 3 /
  // 2 becomes float although both sides are integers, and 1 < 2 becomes bool. Without a correction
  // the left type stands, so an fvtInt plus an fvtInt64 stays fvtInt.
  TfsTypeRec result = l;
  if ((l.Typ == fvtInt && r.Typ == fvtFloat) || (l.Typ == fvtFloat && r.Typ == fvtInt)) result.Typ = fvtFloat;
  if (l.Typ == fvtInt && r.Typ == fvtInt && o == TfsOperatorType::opDivFloat) result.Typ = fvtFloat;
  if ((l.Typ == fvtFloat && r.Typ == fvtInt64) || (l.Typ == fvtInt64 && r.Typ == fvtFloat)) result.Typ = fvtFloat;
  if (IsIntType(l.Typ) && IsIntType(r.Typ) && o == TfsOperatorType::opDivFloat) result.Typ = fvtFloat;
  if (IsComparison(o) || o == TfsOperatorType::opIn || o == TfsOperatorType::opIs) result.Typ = fvtBool;
  // The children have already run, so the deepest leftmost error is kept and later ones don't
  // overwrite it. Typing goes on after an error, so the whole tree still gets its types.
  if (!compatible && AErrorPos.empty()) AErrorPos = ANode->SourcePos();
  ANode->SetTyp(result.Typ);
  ANode->SetTypeName(result.TypeName);
  return result;
}

// Compares item pointers, not names: the node must read this very variable directly, with no
// operator around it.
bool IsVariableOf(const TfsExpressionNode* ANode, const TfsCustomVariable* AVariable) {
  auto* node = dynamic_cast<const TfsDesignatorNode*>(ANode);
  if (node == nullptr) return false;
  auto* designator = dynamic_cast<const TfsVariableDesignator*>(node->Designator());
  return designator != nullptr && designator->RefItem() == AVariable;
}

// The default stands for opDivFloat, since Optimize lets only the four arithmetic operators get
// this far.
String OperatorText(TfsOperatorType AOp) {
  switch (AOp) {
    case TfsOperatorType::opPlus: return u"+";
    case TfsOperatorType::opMinus: return u"-";
    case TfsOperatorType::opMul: return u"*";
    default: return u"/";
  }
}

// Expects upper-case text and returns a new node owned by the caller, or null for unknown text.
// STRCAT carries opPlus, so it shares the priority and type rules of + and differs only in
// evaluation.
TfsOperatorNode* NewOperatorNode(const String& AUpper) {
  using enum TfsOperatorType;
  if (AUpper == u" ") return new TNoneNode(opNone);
  if (AUpper == u">") return new TGreatNode(opGreat);
  if (AUpper == u"<") return new TLessNode(opLess);
  if (AUpper == u"<=") return new TLessEqNode(opLessEq);
  if (AUpper == u">=") return new TGreatEqNode(opGreatEq);
  if (AUpper == u"<>") return new TNonEqNode(opNonEq);
  if (AUpper == u"=") return new TEqNode(opEq);
  if (AUpper == u"+") return new TPlusNode(opPlus);
  if (AUpper == u"STRCAT") return new TStrCatNode(opPlus);
  if (AUpper == u"-") return new TMinusNode(opMinus);
  if (AUpper == u"OR") return new TOrNode(opOr);
  if (AUpper == u"XOR") return new TXorNode(opXor);
  if (AUpper == u"*") return new TMulNode(opMul);
  if (AUpper == u"/") return new TDivFloatNode(opDivFloat);
  if (AUpper == u"DIV") return new TDivIntNode(opDivInt);
  if (AUpper == u"MOD") return new TModNode(opMod);
  if (AUpper == u"AND") return new TAndNode(opAnd);
  if (AUpper == u"SHL") return new TShlNode(opShl);
  if (AUpper == u"SHR") return new TShrNode(opShr);
  if (AUpper == u"(") return new TLeftBracketNode(opLeftBracket);
  if (AUpper == u")") return new TRightBracketNode(opRightBracket);
  if (AUpper == u"NOT") return new TNotNode(opNot);
  if (AUpper == u"UNMINUS") return new TUnMinusNode(opUnMinus);
  if (AUpper == u"IN") return new TInNode(opIn);
  if (AUpper == u"IS") return new TIsNode(opIs);
  return nullptr;
}

// The binary nodes store this result in a local before they read the right side, because C++
// doesn't fix the order in which call arguments are evaluated and script operands may have side
// effects.
Variant LeftValue(TfsExpressionNode* ANode) { return ANode->Left()->GetValue(); }
Variant RightValue(TfsExpressionNode* ANode) { return ANode->Right()->GetValue(); }

void SetBit(std::uint32_t& ABits, const Variant& AElement) {
  const int element = VarToInteger(AElement);
  // The mask has 32 bits, and a shift by a negative count or by 32 and more would be undefined.
  if (element < 0 || element > 31) throw EVariantTypeCastError(SInvalidVarCast);
  ABits |= std::uint32_t{1} << element;
}

}  // namespace fs_expression

using namespace fs_expression;

// ---- nodes ----

TfsExpressionNode::TfsExpressionNode() : TfsCustomVariable(u"", fvtVariant, u"") {}

// Frees the whole subtree. A child that is to survive has to be taken out with RemoveNode first.
TfsExpressionNode::~TfsExpressionNode() {
  delete FLeft;
  delete FRight;
}

void TfsExpressionNode::AddNode(TfsExpressionNode* ANode) {
  // AddOperator relies on this when an operator has no left operand to take over.
  if (ANode == nullptr) return;
  if (FLeft == nullptr) {
    FLeft = ANode;
  } else if (FRight == nullptr) {
    FRight = ANode;
  }
  ANode->FParent = this;
}

// The removed node keeps its old parent link until AddNode or SetParent replaces it.
void TfsExpressionNode::RemoveNode(TfsExpressionNode* ANode) {
  if (FLeft == ANode) FLeft = nullptr;
  if (FRight == ANode) FRight = nullptr;
}

TfsOperandNode::TfsOperandNode(const Variant& AValue) {
  FValue = AValue;
  FTyp = TypeOfVariant(AValue);
}

// The type is copied once, here, so the designator must already have its final type. FVar skips
// the designator for a plain variable, which saves a step at each read.
TfsDesignatorNode::TfsDesignatorNode(TfsDesignator* ADesignator) : TfsOperandNode(Null()), FDesignator(ADesignator) {
  FTyp = ADesignator->Typ();
  FTypeName = ADesignator->TypeName();
  auto* variable = dynamic_cast<TfsVariableDesignator*>(ADesignator);
  FVar = variable != nullptr ? variable->RefItem() : static_cast<TfsCustomVariable*>(ADesignator);
}

// FVar is not freed: it is either the designator itself or the variable the designator refers to.
TfsDesignatorNode::~TfsDesignatorNode() { delete FDesignator; }

Variant TfsDesignatorNode::GetValue() { return FVar->GetValue(); }

TfsSetNode::TfsSetNode(TfsSetExpression* ASet) : TfsOperandNode(Null()), FSetExpression(ASet) { FTyp = fvtVariant; }

TfsSetNode::~TfsSetNode() { delete FSetExpression; }

Variant TfsSetNode::GetValue() { return FSetExpression->GetValue(); }

TfsOperatorNode::TfsOperatorNode(TfsOperatorType AOp) : FOp(AOp) {}

// A smaller number binds tighter, and operands have 0. The opening bracket (6) and the sentinel
// (7) lie above the binary operators, so the climb in AddOperator can't leave a bracket or run
// past the root.
int TfsOperatorNode::Priority() const {
  using enum TfsOperatorType;
  switch (FOp) {
    case opNot:
    case opUnMinus: return 1;
    case opMul:
    case opDivFloat:
    case opDivInt:
    case opMod:
    case opAnd:
    case opShl:
    case opShr: return 2;
    case opPlus:
    case opMinus:
    case opOr:
    case opXor: return 3;
    case opRightBracket: return 5;
    case opLeftBracket: return 6;
    case opNone: return 7;
    default: return 4;  // comparisons, in, is
  }
}

Variant TNoneNode::GetValue() { return LeftValue(this); }

Variant TGreatNode::GetValue() {
  const Variant l = LeftValue(this);
  return Variant(VarCompareOp(l, RightValue(this), opCmpGT));
}

Variant TLessNode::GetValue() {
  const Variant l = LeftValue(this);
  return Variant(VarCompareOp(l, RightValue(this), opCmpLT));
}

Variant TLessEqNode::GetValue() {
  const Variant l = LeftValue(this);
  return Variant(VarCompareOp(l, RightValue(this), opCmpLE));
}

Variant TGreatEqNode::GetValue() {
  const Variant l = LeftValue(this);
  return Variant(VarCompareOp(l, RightValue(this), opCmpGE));
}

Variant TNonEqNode::GetValue() {
  const Variant l = LeftValue(this);
  const Variant r = RightValue(this);
  // The choice between set and plain comparison depends on the node types, not on the values just
  // read.
  if (CFxSetOperations::CanProcess(FLeft, FRight)) return Variant(!VarToBoolean(CFxSetOperations::Same(l, r)));
  return Variant(VarCompareOp(l, r, opCmpNE));
}

Variant TEqNode::GetValue() {
  const Variant l = LeftValue(this);
  const Variant r = RightValue(this);
  if (CFxSetOperations::CanProcess(FLeft, FRight)) return CFxSetOperations::Same(l, r);
  return Variant(VarCompareOp(l, r, opCmpEQ));
}

Variant TPlusNode::GetValue() {
  const Variant l = LeftValue(this);
  const Variant r = RightValue(this);
  if (CFxSetOperations::CanProcess(FLeft, FRight)) return CFxSetOperations::Union(l, r);
  return VarAdd(l, r);
}

Variant TStrCatNode::GetValue() {
  const Variant l = LeftValue(this);
  const Variant r = RightValue(this);
  // Only the left value decides: 'a' with 1 gives 'a1', whereas a left value of another type goes
  // through the ordinary addition.
  if (VarType(l) == varString || VarType(l) == varUString) return Variant(VarToStr(l) + VarToStr(r));
  return VarAdd(l, r);
}

Variant TMinusNode::GetValue() {
  const Variant l = LeftValue(this);
  const Variant r = RightValue(this);
  if (CFxSetOperations::CanProcess(FLeft, FRight)) return CFxSetOperations::Difference(l, r);
  return VarSub(l, r);
}

Variant TOrNode::GetValue() {
  const Variant l = LeftValue(this);
  // When short-circuiting, a true left value is returned as it is and the right side is never
  // evaluated, so its side effects don't happen.
  if (FOptimizeBool) return VarToBoolean(l) ? l : RightValue(this);
  return VarOr(l, RightValue(this));
}

Variant TXorNode::GetValue() {
  const Variant l = LeftValue(this);
  return VarXor(l, RightValue(this));
}

Variant TMulNode::GetValue() {
  const Variant l = LeftValue(this);
  const Variant r = RightValue(this);
  if (CFxSetOperations::CanProcess(FLeft, FRight)) return CFxSetOperations::Intersection(l, r);
  return VarMul(l, r);
}

Variant TDivFloatNode::GetValue() {
  const Variant l = LeftValue(this);
  return VarFDiv(l, RightValue(this));
}

Variant TDivIntNode::GetValue() {
  const Variant l = LeftValue(this);
  return VarIntDiv(l, RightValue(this));
}

Variant TModNode::GetValue() {
  const Variant l = LeftValue(this);
  return VarMod(l, RightValue(this));
}

Variant TAndNode::GetValue() {
  const Variant l = LeftValue(this);
  // The mirror of TOrNode: a false left value is the result and the right side stays unread.
  if (FOptimizeBool) return !VarToBoolean(l) ? l : RightValue(this);
  return VarAnd(l, RightValue(this));
}

Variant TShlNode::GetValue() {
  const Variant l = LeftValue(this);
  return VarShl(l, RightValue(this));
}

Variant TShrNode::GetValue() {
  const Variant l = LeftValue(this);
  return VarShr(l, RightValue(this));
}

// Brackets are gone once the tree is built.
Variant TLeftBracketNode::GetValue() { return Null(); }
Variant TRightBracketNode::GetValue() { return Null(); }

Variant TNotNode::GetValue() { return VarNot(LeftValue(this)); }

Variant TUnMinusNode::GetValue() { return VarNeg(LeftValue(this)); }

Variant TInNode::GetValue() {
  // A set constructor on the right does its own membership test, without first being turned into
  // an array.
  if (auto* set = dynamic_cast<TfsSetNode*>(FRight)) return Variant(set->SetExpression()->Check(LeftValue(this)));
  // Here the right side is read before the left, unlike in the other binary operators.
  const Variant r = RightValue(this);
  const Variant l = LeftValue(this);
  const int high = VarArrayHighBound(r, 1);
  int i = 0;
  // A Null after an element marks a range up to the element behind it. With [1, Null, 5, 9] and 3,
  // the first element differs, the Null follows and 1 <= 3 <= 5 holds. With 9 the range fails, i
  // jumps to 3 and the single element matches. An empty array has a high bound of -1 and gives
  // false.
  while (i <= high) {
    const Variant element = VarArrayGet(r, {i});
    bool result = l == element;
    if (!result && i + 1 < high && VarIsNull(VarArrayGet(r, {i + 1}))) {
      result = l >= element && l <= VarArrayGet(r, {i + 2});
      i += 3;
    } else {
      ++i;
    }
    if (result) return Variant(true);
  }
  return Variant(false);
}

Variant TIsNode::GetValue() {
  // Checked at evaluation as well as in StaticType. The message names the first item of the
  // designator, so for a.b it would show a.
  if (FLeft->Typ() != fvtClass) {
    String name;
    auto* node = dynamic_cast<TfsDesignatorNode*>(FLeft);
    if (node != nullptr && node->Designator()->Count() > 0 && node->Designator()->GetItem(0)->Ref() != nullptr) {
      name = node->Designator()->GetItem(0)->Ref()->Name();
    }
    throw Exception(String(SIsOperatorBefore) + name + String(SIsOperatorAfter));
  }
  // Works on the nodes and their types; this method reads neither operand's value itself.
  return Variant(ValueTypeCompatible(Null(), FLeft, FRight, FScript, TfsOperatorType::opNone));
}

// ---- TfsExpression ----

TfsExpression::TfsExpression(TfsScript* AScript)
    : TfsCustomExpression(u"", fvtInt64, u""), FCurNode(nullptr), FNode(nullptr), FScript(AScript) {
  // The sentinel gives the first operand a parent and ends each climb, which spares the loops a
  // null test.
  FNode = new TNoneNode(TfsOperatorType::opNone);
  FNode->SetScript(AScript);
  FCurNode = FNode;
}

TfsExpression::~TfsExpression() { delete FNode; }

// The source position is stamped on the node now, because Finalize later reports it for a type
// error. FSourcePos must be up to date before each Add call.
void TfsExpression::AddOperand(TfsExpressionNode* ANode) {
  ANode->SetSourcePos(FSourcePos);
  ANode->SetScript(FScript);
  FCurNode->AddNode(ANode);
  FCurNode = ANode;
}

void TfsExpression::AddConst(const Variant& AValue) { AddOperand(new TfsOperandNode(AValue)); }

void TfsExpression::AddDesignator(TfsDesignator* ADesignator) { AddOperand(new TfsDesignatorNode(ADesignator)); }

void TfsExpression::AddSet(TfsSetExpression* ASet) { AddOperand(new TfsSetNode(ASet)); }

void TfsExpression::AddOperator(StringView AOp) {
  TfsOperatorNode* node = NewOperatorNode(UpperCase(AOp));
  if (node == nullptr) return;
  node->SetSourcePos(FSourcePos);
  node->SetScript(FScript);
  // Prefix operators and the opening bracket have no left operand, so they go straight below the
  // current node without a climb, and the next operand becomes their left child.
  if (AOp == u"(" || AOp == u"unminus" || AOp == u"not") {
    FCurNode->AddNode(node);
    FCurNode = node;
    return;
  }
  if (AOp == u")") {
    delete node;
    // Climbs to the nearest opening bracket and puts its content in its place. For (a + b) * c the
    // climb goes from b over + to the bracket, and + becomes current. The following * starts its
    // climb at the parent of +, so it lands above + and the grouping survives.
    TfsExpressionNode* bracket = FCurNode;
    while (bracket->Priority() <= 5) bracket = bracket->Parent();
    TfsExpressionNode* parent = bracket->Parent();
    if (parent == nullptr) return;  // no opening bracket: the loader never passes one
    TfsExpressionNode* inner = bracket->Left();
    parent->RemoveNode(bracket);
    // Without this the bracket's destructor would free the content that has just been moved.
    bracket->RemoveNode(inner);
    parent->AddNode(inner);
    delete bracket;
    FCurNode = inner;
    return;
  }
  if (FCurNode == FNode) {
    FNode->AddNode(node);
  } else {
    TfsExpressionNode* previous = FCurNode;
    TfsExpressionNode* current = FCurNode->Parent();
    // An operator right after an opening bracket has no left operand. It goes inside the bracket,
    // and the climb doesn't start.
    if (FCurNode->Priority() == 6) {
      previous = nullptr;
      current = FCurNode;
    }
    // Equal priorities are passed too, which makes operators left-associative: in a - b - c the
    // second minus climbs over the first and takes it as its left child. In a + b * c the climb
    // stops at once, since 3 is above 2, and * takes only b.
    while (current->Priority() <= node->Priority()) {
      previous = current;
      current = current->Parent();
    }
    // The old subtree must leave its slot first, so that AddNode puts the operator into that same
    // slot.
    if (previous != nullptr) current->RemoveNode(previous);
    current->AddNode(node);
    node->AddNode(previous);
  }
  FCurNode = node;
}

// To be called once: a second call would strip the real root as if it were the sentinel. An empty
// expression ends with a null root, type variant, read-only, and evaluates to Null.
String TfsExpression::Finalize() {
  TfsExpressionNode* root = FNode->Left();
  FNode->RemoveNode(root);
  delete FNode;
  FNode = root;
  FCurNode = nullptr;
  if (root != nullptr) root->SetParent(nullptr);
  String errorPos;
  const TfsTypeRec type = StaticType(FNode, FScript, errorPos);
  FTyp = type.Typ;
  FTypeName = type.TypeName;
  auto* node = dynamic_cast<TfsDesignatorNode*>(FNode);
  // Only a lone designator can be assigned to; SetValue depends on this for its cast.
  FIsReadOnly = node == nullptr || node->Designator()->IsReadOnly();
  return errorPos;
}

// Lets an assignment work in place: for x := x - 1 it returns "-" and leaves 1 as the expression.
// Only the root operator is examined, so x := x + 1 + y is unchanged, its left side being x + 1.
// The type and the read-only flag found by Finalize are kept.
String TfsExpression::Optimize(TfsDesignator* ADesignator) {
  auto* target = dynamic_cast<TfsVariableDesignator*>(ADesignator);
  auto* root = dynamic_cast<TfsOperatorNode*>(FNode);
  if (target == nullptr || root == nullptr) return u" ";
  const TfsOperatorType op = root->Op();
  using enum TfsOperatorType;
  if (op != opPlus && op != opMinus && op != opMul && op != opDivFloat) return u" ";
  TfsCustomVariable* variable = target->RefItem();
  TfsExpressionNode* keep = nullptr;
  if (IsVariableOf(root->Left(), variable)) {
    keep = root->Right();
  } else if ((op == opPlus || op == opMul) && IsVariableOf(root->Right(), variable)) {
    // Joining strings isn't commutative, as 'a' + s differs from s + 'a', and a variant may hold a
    // string at run time.
    if (variable->Typ() == fvtString || variable->Typ() == fvtVariant) return u" ";
    keep = root->Left();
  } else {
    return u" ";
  }
  // Unlinked first, because deleting the root frees its remaining child, the node that read the
  // target.
  root->RemoveNode(keep);
  keep->SetParent(nullptr);
  delete root;
  FNode = keep;
  return OperatorText(op);
}

// The result still belongs to the tree or the script; the caller must not free it. Operators and
// set constructors give null, and sets need their own test because they derive from the operand
// node.
TfsCustomVariable* TfsExpression::SingleItem() const {
  if (auto* node = dynamic_cast<TfsDesignatorNode*>(FNode)) {
    auto* variable = dynamic_cast<TfsVariableDesignator*>(node->Designator());
    return variable != nullptr ? variable->RefItem() : static_cast<TfsCustomVariable*>(node->Designator());
  }
  if (dynamic_cast<TfsOperandNode*>(FNode) != nullptr && dynamic_cast<TfsSetNode*>(FNode) == nullptr) return FNode;
  return nullptr;
}

Variant TfsExpression::GetValue() { return FNode != nullptr ? FNode->GetValue() : Null(); }

void TfsExpression::SetValue(const Variant& AValue) {
  // Assigning to a read-only expression is silently ignored. Past this point the root is known to
  // be a designator node.
  if (FIsReadOnly) return;
  static_cast<TfsDesignatorNode*>(FNode)->Designator()->SetValue(AValue);
}

// ---- CFxSetOperations ----

bool CFxSetOperations::CanProcess(const TfsExpressionNode* ALeft, const TfsExpressionNode* ARight) {
  if (ALeft == nullptr || ARight == nullptr) return false;
  const bool leftSet = dynamic_cast<const TfsSetNode*>(ALeft) != nullptr;
  const bool rightSet = dynamic_cast<const TfsSetNode*>(ARight) != nullptr;
  if (leftSet && rightSet) return true;
  if ((leftSet && ARight->Typ() == fvtEnum) || (rightSet && ALeft->Typ() == fvtEnum)) return true;
  // Without a set constructor on either side, both operands must be of the same enumeration type
  // by name.
  return ALeft->Typ() == fvtEnum && ARight->Typ() == fvtEnum && ALeft->TypeName() == ARight->TypeName();
}

// Accepts an array of elements and ranges, or a number that is already a mask; other values count
// as the empty set. [1, Null, 3, 5] sets bits 1, 2, 3 and 5, which is 46.
std::uint32_t CFxSetOperations::SetValueToBits(const Variant& AValue) {
  if (VarIsArray(AValue)) {
    std::uint32_t bits = 0;
    const int low = VarArrayLowBound(AValue, 1);
    const int high = VarArrayHighBound(AValue, 1);
    int i = low;
    while (i <= high) {
      // A Null between two elements marks a range, as a set constructor writes it.
      if (i + 2 <= high && VarIsNull(VarArrayGet(AValue, {i + 1}))) {
        const int from = VarToInteger(VarArrayGet(AValue, {i}));
        const int to = VarToInteger(VarArrayGet(AValue, {i + 2}));
        // A range whose start lies above its end adds nothing.
        for (int e = from; e <= to; ++e) SetBit(bits, Variant(e));
        i += 3;
      } else {
        SetBit(bits, VarArrayGet(AValue, {i}));
        ++i;
      }
    }
    return bits;
  }
  // The low 32 bits are taken as they are, so 5 means the elements 0 and 2.
  if (VarIsNumeric(AValue)) return static_cast<std::uint32_t>(VarToInt64(AValue));
  return 0;
}

// Lists the elements in ascending order with ranges written out: 46 gives [1, 2, 3, 5]. A zero
// mask gives bounds 0 to -1, an empty array.
Variant CFxSetOperations::BitsToSetValue(std::uint32_t ABits) {
  std::vector<int> elements;
  for (int i = 0; i < 32; ++i) {
    if ((ABits & (std::uint32_t{1} << i)) != 0) elements.push_back(i);
  }
  Variant result = VarArrayCreate({0, static_cast<int>(elements.size()) - 1}, varInteger);
  for (int i = 0; i < static_cast<int>(elements.size()); ++i) {
    VarArrayPut(result, Variant(elements[static_cast<std::size_t>(i)]), {i});
  }
  return result;
}

Variant CFxSetOperations::Union(const Variant& ALeft, const Variant& ARight) {
  return BitsToSetValue(SetValueToBits(ALeft) | SetValueToBits(ARight));
}

Variant CFxSetOperations::Intersection(const Variant& ALeft, const Variant& ARight) {
  return BitsToSetValue(SetValueToBits(ALeft) & SetValueToBits(ARight));
}

Variant CFxSetOperations::Difference(const Variant& ALeft, const Variant& ARight) {
  // [1, 2, 3] minus [2] is 14 & ~4 = 10, hence [1, 3]. Elements found only on the right have no
  // effect.
  return BitsToSetValue(SetValueToBits(ALeft) & ~SetValueToBits(ARight));
}

Variant CFxSetOperations::Same(const Variant& ALeft, const Variant& ARight) {
  // Comparing masks ignores order, repetition and notation: [1, Null, 3] equals [3, 2, 1].
  return Variant(SetValueToBits(ALeft) == SetValueToBits(ARight));
}

}  // namespace kx
