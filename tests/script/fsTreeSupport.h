// Programs built by hand, as the program loader builds them: variables, designators over
// resolved steps, expressions fed token by token, and set constructors.
#pragma once

#include <initializer_list>
#include <variant>
#include <vector>

#include "script/fsDesignator.h"
#include "script/fsExpression.h"
#include "script/fsScript.h"

namespace kx::fstree {

inline TfsVariable* AddVariable(TfsScript& AScript, StringView AName, TfsVarType ATyp, StringView ATypeName,
                                const Variant& AValue) {
  TfsVariable* v = ATyp == fvtString ? new TfsStringVariable(AName, ATyp, ATypeName) : new TfsVariable(AName, ATyp, ATypeName);
  v->SetValue(AValue);
  AScript.Add(AName, v);
  return v;
}

// A step of a designator: its item and argument expressions (taken over).
struct TStep {
  TfsCustomVariable* Ref;
  std::vector<TfsCustomExpression*> Args = {};
  StringView Pos = u"";
};

// A designator of the shape Finalize finds, as the loader picks its class.
inline TfsDesignator* MakeDesignator(TfsScript* AProgram, std::initializer_list<TStep> ASteps) {
  TfsDesignator probe(AProgram);
  for (const TStep& s : ASteps) {
    auto* item = new TfsDesignatorItem;
    item->SetRef(s.Ref);
    item->SetSourcePos(s.Pos);
    for (TfsCustomExpression* a : s.Args) item->Add(a);
    probe.Add(item);
  }
  probe.Finalize();
  TfsDesignator* result = nullptr;
  switch (probe.Kind()) {
    case dkVariable: result = new TfsVariableDesignator(AProgram); break;
    case dkStringArray: result = new TfsStringDesignator(AProgram); break;
    case dkArray: result = new TfsArrayDesignator(AProgram); break;
    default: result = new TfsDesignator(AProgram); break;
  }
  result->Borrow(&probe);
  return result;
}

// A token of an expression: an operator text, a constant, a designator or a set.
struct TToken {
  std::variant<StringView, Variant, TfsDesignator*, TfsSetExpression*> Value;
  StringView Pos = u"";
  TToken(const char16_t* AOp) : Value(StringView(AOp)) {}
  TToken(const char16_t* AOp, StringView APos) : Value(StringView(AOp)), Pos(APos) {}
  TToken(int AValue) : Value(Variant(AValue)) {}
  TToken(const Variant& AValue, StringView APos = u"") : Value(AValue), Pos(APos) {}
  TToken(TfsDesignator* ADesignator) : Value(ADesignator) {}
  TToken(TfsSetExpression* ASet) : Value(ASet) {}
};

inline TfsExpression* MakeExpression(TfsScript* AProgram, const std::vector<TToken>& ATokens, String* AError = nullptr) {
  auto* e = new TfsExpression(AProgram);
  for (const TToken& t : ATokens) {
    e->SetSourcePos(t.Pos);
    if (auto* op = std::get_if<StringView>(&t.Value)) {
      e->AddOperator(*op);
    } else if (auto* value = std::get_if<Variant>(&t.Value)) {
      e->AddConst(*value);
    } else if (auto* d = std::get_if<TfsDesignator*>(&t.Value)) {
      e->AddDesignator(*d);
    } else {
      e->AddSet(std::get<TfsSetExpression*>(t.Value));
    }
  }
  const String error = e->Finalize();
  if (AError != nullptr) *AError = error;
  return e;
}

// A designator of a variable inside an expression.
inline TfsExpression* VarExpression(TfsScript* AProgram, TfsCustomVariable* AVariable) {
  return MakeExpression(AProgram, {MakeDesignator(AProgram, {{AVariable}})});
}

inline TfsExpression* ConstExpression(TfsScript* AProgram, const Variant& AValue) {
  return MakeExpression(AProgram, {TToken(AValue)});
}

// Elements of a set constructor; an Unassigned element stands between the two bounds of a range.
inline TfsSetExpression* MakeSet(TfsScript* AProgram, std::initializer_list<Variant> AElements) {
  auto* set = new TfsSetExpression;
  for (const Variant& v : AElements) set->Add(VarIsEmpty(v) ? nullptr : ConstExpression(AProgram, v));
  return set;
}

inline std::vector<Variant> Elements(const Variant& AArray) {
  std::vector<Variant> result;
  for (int i = VarArrayLowBound(AArray, 1); i <= VarArrayHighBound(AArray, 1); ++i) result.push_back(VarArrayGet(AArray, {i}));
  return result;
}

}  // namespace kx::fstree
