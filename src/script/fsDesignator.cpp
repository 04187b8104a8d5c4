/*
 * Evaluates and assigns script access paths as chains of steps, the value of one step becoming the
 * parent of the next. Reads and writes of a general designator go through DoCalc, which runs the
 * static helpers of TfsDesignatorCalc in a fixed order for a step. Finalize recognises three short
 * shapes and fills FRefItem, FRef1 and FRef2; the specialised designators work straight from those
 * fields, so it has to run once the steps are in place. A late-bound designator gets its steps
 * through Borrow at first use. Set constructors stand apart and share none of this state.
 */
#include "script/fsDesignator.h"

#include <vector>

#include "core/uKRLScripting.h"
#include "platform/rtl/Dispatch.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "script/fsClasses.h"
#include "script/fsExpression.h"
#include "script/fsScript.h"
#include "script/fsTools.h"

namespace kx {

namespace fs_designator {

// Takes from the front, so the vector keeps the list order and PutAll can restore it unchanged.
std::vector<void*> TakeAll(TList& AList) {
  std::vector<void*> items;
  while (AList.Count() > 0) {
    items.push_back(AList.Get(0));
    AList.Delete(0);
  }
  return items;
}

void PutAll(TList& AList, const std::vector<void*>& AItems) {
  for (void* item : AItems) AList.Add(item);
}

// A method member of a script class: a call, never a type cast.
bool IsMethodMember(const TfsCustomVariable* AItem) { return dynamic_cast<const TfsMethodHelper*>(AItem) != nullptr; }

}  // namespace fs_designator

using namespace fs_designator;

// ---- TfsDesignator ----

TfsDesignator::TfsDesignator(TfsScript* AProgram)
    : TfsCustomVariable(u"", fvtInt64, u""), FMainProg(AProgram), FProgram(AProgram) {
  // The nearest script marked as main program wins, starting with AProgram itself. If none is
  // marked, FMainProg stays AProgram from the initialiser.
  for (TfsScript* p = AProgram; p != nullptr; p = p->Parent()) {
    if (p->MainProg()) {
      FMainProg = p;
      break;
    }
  }
  // FMainProg is not null here, because it starts as the same pointer as FProgram.
  if (FProgram != nullptr) FProgram->SetUseClassLateBinding(FMainProg->UseClassLateBinding());
}

TfsDesignator::~TfsDesignator() = default;

namespace {
// The binder is a function-local static, constructed on first use, so SetLateBinder works even
// from another file's static initialisation.
TfsLateBinder& LateBinder() {
  static TfsLateBinder binder;
  return binder;
}
}  // namespace

void SetLateBinder(TfsLateBinder ABinder) { LateBinder() = std::move(ABinder); }

// The stored element goes whether or not it resolves, so a failed resolution is not tried again.
void TfsDesignator::ResolveLateBinding() {
  if (!FLateBindingXmlSource) return;
  // Moving the element out first empties the member even if the binder throws; the local owner
  // then frees it on leaving.
  const std::unique_ptr<TfsXMLItem> source = std::move(FLateBindingXmlSource);
  if (!LateBinder()) return;
  const std::unique_ptr<TfsDesignator> resolved(LateBinder()(FProgram, source.get()));
  Borrow(resolved.get());
}

void TfsDesignator::Borrow(TfsDesignator* ADesignator) {
  // Both lists are emptied before either is refilled, otherwise the two sets of steps would mix.
  // FRefItem, FRef1 and FRef2 may point into the steps that move, so they have to be copied along
  // with them.
  const std::vector<void*> mine = TakeAll(FItems);
  PutAll(FItems, TakeAll(ADesignator->FItems));
  PutAll(ADesignator->FItems, mine);
  FKind = ADesignator->FKind;
  FRef1 = ADesignator->FRef1;
  FRef2 = ADesignator->FRef2;
  FTyp = ADesignator->FTyp;
  FTypeName = ADesignator->FTypeName;
  FIsReadOnly = ADesignator->FIsReadOnly;
  FRefItem = ADesignator->FRefItem;
}

void TfsDesignator::Finalize() {
  if (Count() == 0) return;
  TfsCustomVariable* last = GetItem(Count() - 1)->Ref();
  FTyp = last->Typ();
  FTypeName = last->TypeName();
  // A constructor yields an object, so T.Create gets type fvtClass and the type name of the step
  // before it, T. A lone constructor step keeps its own type name.
  if (FTyp == fvtConstructor) {
    FTyp = fvtClass;
    if (Count() > 1) FTypeName = GetItem(Count() - 2)->Ref()->TypeName();
  }
  FIsReadOnly = last->IsReadOnly();

  // Null when the path starts with something other than a plain variable; the shape then stays
  // dkOther.
  auto* first = dynamic_cast<TfsVariable*>(GetItem(0)->Ref());
  FKind = dkOther;
  if (Count() == 1 && first != nullptr) {
    FKind = dkVariable;
    FRefItem = first;
  } else if (Count() == 2 && dynamic_cast<TfsStringVariable*>(first) != nullptr && GetItem(1)->Count() > 0) {
    // For s[i], FRef1 is the index expression i itself.
    FKind = dkStringArray;
    FRefItem = first;
    FRef1 = GetItem(1)->GetItem(0);
  } else if (Count() == 2 && first != nullptr && first->Typ() == fvtArray) {
    // For arrays FRef1 is the helper that does the indexing and FRef2 the step holding the index
    // expressions: a[2, 5] leaves 2 and 5 as items 0 and 1 of FRef2.
    FKind = dkArray;
    FRefItem = first;
    FRef1 = first->RefItem();
    FRef2 = GetItem(1);
  }
}

void TfsDesignator::SetDoNewInstance(TfsClassVariable* AItem) {
  // Sets the flag but does not clear it; AssignValueToLastDesignatorNode clears it before the next
  // read of the class.
  if (AItem->NewInstanceBeforeConstructor()) AItem->SetDoNewInstance(true);
}

Variant TfsDesignator::GetValue() {
  // Has to come before DoCalc, which takes the step count once and walks the steps present at that
  // moment.
  ResolveLateBinding();
  return DoCalc(Null(), false);
}

void TfsDesignator::SetValue(const Variant& AValue) {
  ResolveLateBinding();
  DoCalc(AValue, true);
}

// val carries the value from step to step and lastRef the item that produced it. For
// Form.Button1.Caption := 'x' steps 0 and 1 are read, step 2 is written, and the returned value is
// still that of step 1.
Variant TfsDesignator::DoCalc(const Variant& AValue, bool AFlag) {
  Variant val = Null();
  TfsCustomVariable* lastRef = nullptr;
  const int count = Count();
  for (int i = 0; i < count; ++i) {
    TfsDesignatorItem* step = GetItem(i);
    TfsCustomVariable* item = step->Ref();
    // A nested designator evaluates through its own GetValue, so no call-stack entry, argument
    // passing or cleanup is added for it here.
    if (dynamic_cast<TfsDesignator*>(item) != nullptr) {
      lastRef = item;
      val = item->GetValue();
      continue;
    }
    TScriptingContext& context = ScriptingContext();
    const String pos = step->SourcePos();
    // From here on, the ways out of the step go through cleanUp, which pops this entry again.
    context.PushCallstack([item, pos] { return item->CallStackText(pos); });
    TKxTempVariables temp;
    // Whatever happened: references released, the locals of a re-entered procedure back, the
    // call-stack entry gone.
    auto cleanUp = [&] {
      // References are dropped before the saved locals come back, so the release cannot touch a
      // value that RestoreProcLocals puts back.
      TfsDesignatorCalc::CleanDispatchVariables(item);
      TfsDesignatorCalc::CleanDispatchParams(item);
      auto* proc = dynamic_cast<TfsProcVariable*>(item);
      if (proc != nullptr && proc->Executing()) FProgram->RestoreProcLocals(proc, temp);
      context.PopCallstack();
    };
    try {
      // Comes first because a recursive f(n - 1) writes its argument into the parameter objects
      // the running f is still using.
      TfsDesignatorCalc::SaveLocalVariables(item, FProgram, temp);
      TfsDesignatorCalc::CalculateItemParams(item, this, i, FProgram);
      // The parent is handed over after the arguments are evaluated, since an argument may run
      // this same item and leave another parent in it.
      TfsDesignatorCalc::CopyValueAndVarRefence(item, val, lastRef, FProgram);
      lastRef = item;
      TfsDesignatorCalc::AssignValueToLastDesignatorNode(AFlag, i, count, item, AValue, FNeedResult, this, val);
      // Has to precede cleanUp, which may clear the parameter values that are copied back here.
      TfsDesignatorCalc::CopyBackVarParams(item, this, i);
    } catch (Exception& e) {
      if (e.Message().find(SScriptingCallstack) == String::npos) {
        // The text is built while this step's entry is still on the call stack; cleanUp removes
        // it.
        e.SetMessage(TfsDesignatorCalc::WithCallstack(e.Message()));
      }
      if (ARCScriptingSwitch()) {
        try {
          item->ClearARCVariables(pos);
        } catch (...) {  // the step's own error is the one that goes on
        }
      }
      cleanUp();
      // Rethrows the same object, so the extended message travels on and outer steps find the
      // marker in it.
      throw;
    } catch (...) {
      cleanUp();
      throw;
    }
    // Kept out of the first try, whose handler would call ClearARCVariables a second time.
    try {
      if (ARCScriptingSwitch()) item->ClearARCVariables(pos);
    } catch (...) {
      cleanUp();
      throw;
    }
    cleanUp();
  }
  return val;
}

// ---- the specialised designators ----

Variant TfsVariableDesignator::GetValue() { return FRefItem->GetValue(); }

// Relies on FRefItem, which Finalize sets for the dkVariable shape; the call stack and cleanup of
// DoCalc are bypassed.
void TfsVariableDesignator::SetValue(const Variant& AValue) { FRefItem->SetValue(AValue); }

// Evaluates the index expression on each access. With length 3, 1 to 3 pass and 0 or 4 raise; an
// empty text rejects every index.
int TfsStringDesignator::Index(int ALength) {
  const int index = VarToInteger(FRef1->GetValue());
  if (index < 1 || index > ALength) throw ERangeError(SRangeError);
  return index;
}

Variant TfsStringDesignator::GetValue() {
  const String text = VarToStr(FRefItem->GetValue());
  const int index = Index(static_cast<int>(text.size()));
  // Script positions count from 1: index 2 of 'abc' reads text[1], 'b'.
  return Variant(String(1, text[static_cast<std::size_t>(index - 1)]));
}

void TfsStringDesignator::SetValue(const Variant& AValue) {
  // A reference to the variable's own text, so the change is made in place. The cast holds because
  // Finalize picks this shape after checking for TfsStringVariable.
  String& text = static_cast<TfsStringVariable*>(FRefItem)->Str();
  const String value = VarToStr(AValue);
  // Just the first character is stored: writing 'xyz' to position 2 of 'abc' gives 'axc'.
  if (value.empty()) throw ERangeError(SRangeError);
  const int index = Index(static_cast<int>(text.size()));
  text[static_cast<std::size_t>(index - 1)] = value[0];
}

// The helper belongs to the variable and keeps its parameters between accesses, so each read or
// write has to set the indices again first.
void TfsArrayDesignator::PrepareIndices() {
  auto* helper = static_cast<TfsCustomHelper*>(FRef1);
  helper->SetParentRef(FRefItem);
  for (int i = 0; i < FRef2->Count(); ++i) helper->GetParam(i)->SetValue(FRef2->GetItem(i)->GetValue());
}

Variant TfsArrayDesignator::GetValue() {
  PrepareIndices();
  return FRef1->GetValue();
}

void TfsArrayDesignator::SetValue(const Variant& AValue) {
  PrepareIndices();
  FRef1->SetValue(AValue);
}

// ---- TfsSetExpression ----

TfsSetExpression::TfsSetExpression() : TfsCustomVariable(u"", fvtVariant, u"") {}

// Walks the elements until one matches; later ones are not evaluated. [1, 3..5] is stored as 1, 3,
// nil, 5: for 4, the 1 fails, then the nil after 3 makes a range test 3 <= 4 <= 5 and it succeeds.
// Bounds are inclusive, a range such as 5..3 matches nothing, and an empty set gives false.
bool TfsSetExpression::Check(const Variant& AValue) {
  int i = 0;
  while (i < Count()) {
    bool result = false;
    if (i + 2 < Count() && GetItem(i + 1) == nullptr) {
      result = AValue >= GetItem(i)->GetValue() && AValue <= GetItem(i + 2)->GetValue();
      // Skips the low bound, the marker and the high bound together.
      i += 3;
    } else {
      result = AValue == GetItem(i)->GetValue();
      ++i;
    }
    if (result) return true;
  }
  return false;
}

// [1, 3..5] gives bounds 0..3 with 1, 3, Null, 5; an empty constructor asks for 0..-1.
Variant TfsSetExpression::GetValue() {
  Variant result = VarArrayCreate({0, Count() - 1}, varVariant);
  for (int i = 0; i < Count(); ++i) {
    TfsCustomExpression* element = GetItem(i);
    VarArrayPut(result, element != nullptr ? element->GetValue() : Null(), {i});
  }
  return result;
}

// ---- TfsDesignatorCalc ----

void TfsDesignatorCalc::SaveLocalVariables(TfsCustomVariable* AItem, TfsScript* AProgram,
                                           TKxTempVariables& ATempVars) {
  auto* proc = dynamic_cast<TfsProcVariable*>(AItem);
  if (proc != nullptr && proc->Executing()) AProgram->SaveProcLocals(proc, ATempVars);
}

void TfsDesignatorCalc::CalculateItemParams(TfsCustomVariable* AItem, TfsDesignator* ADesignator, int AIndex,
                                            TfsScript* AProgram) {
  // Counts the item's parameters, not the arguments given: without parameters the arguments are
  // not even evaluated.
  if (AItem->Count() == 0) return;
  std::vector<Variant> temp;
  // All arguments are evaluated before one is stored. In f(1, f(2, 3)) the inner call overwrites
  // the parameters of f, so the outer 1 has to wait in temp.
  CalculateParams(AItem, temp, ADesignator, AIndex);
  CopyCalculated(AItem, ADesignator, AIndex, temp, AProgram);
}

void TfsDesignatorCalc::CalculateParams(TfsCustomVariable* AItem, std::vector<Variant>& ATemp,
                                        TfsDesignator* ADesignator, int AIndex) {
  TfsDesignatorItem* step = ADesignator->GetItem(AIndex);
  ATemp.clear();
  for (int j = 0; j < step->Count(); ++j) {
    TfsCustomExpression* argument = step->GetItem(j);
    // A macro receives the source text of its argument, unevaluated; an argument that is not a
    // TfsExpression becomes an empty text.
    if (AItem->IsMacro()) {
      auto* expression = dynamic_cast<TfsExpression*>(argument);
      ATemp.emplace_back(expression != nullptr ? expression->Source() : String());
    } else {
      ATemp.push_back(argument->GetValue());
    }
  }
}

void TfsDesignatorCalc::CopyCalculated(TfsCustomVariable* AItem, TfsDesignator* ADesignator, int AIndex,
                                       const std::vector<Variant>& ATemp, TfsScript* AProgram) {
  TfsDesignatorItem* step = ADesignator->GetItem(AIndex);
  // Surplus arguments are ignored, and parameters without an argument keep the value they had.
  const int count = std::min(static_cast<int>(ATemp.size()), AItem->Count());
  for (int j = 0; j < count; ++j) {
    TfsCustomExpression* argument = step->GetItem(j);
    const Variant& value = ATemp[static_cast<std::size_t>(j)];
    // Singles out casts such as T(x): a class item that is neither a method member nor backed by a
    // RefItem. Values that IsObjectValue rejects, such as a plain text, pass unchecked.
    if (argument->Typ() == fvtClass && IsObjectValue(value) && AItem->Typ() == fvtClass && !IsMethodMember(AItem) &&
        AItem->RefItem() == nullptr && !ValueTypeCompatible(value, argument, AItem, AProgram, TfsOperatorType::opNone)) {
      const String target = AItem->TypeName().empty() ? AItem->Name() : AItem->TypeName();
      throw Exception(SInvalidClassTypeCast, {argument->GetAliasName(AProgram), target});
    }
    AItem->GetParam(j)->SetValue(value);
  }
}

void TfsDesignatorCalc::CopyValueAndVarRefence(TfsCustomVariable* AItem, const Variant& AVal,
                                               TfsCustomVariable* ARef, TfsScript* AProgram) {
  auto* member = dynamic_cast<TfsCustomHelper*>(AItem);
  if (member == nullptr) return;
  member->SetParentRef(ARef);
  if (dynamic_cast<TfsArrayHelper*>(member) != nullptr) {
    // The helper indexes the array just read.
    if (ARef != nullptr) *ARef->PValue() = AVal;
  } else {
    // The parent value stays in the member until CleanDispatchVariables drops its reference at the
    // end of the step.
    member->SetParentValue(AVal);
  }
  member->SetProg(AProgram);
}

void TfsDesignatorCalc::AssignValueToLastDesignatorNode(bool AFlag, int AIndex, int ACount, TfsCustomVariable* AItem,
                                                        const Variant& AValue, bool ANeedResult,
                                                        TfsDesignator* ADesignator, Variant& AVal) {
  const bool last = AIndex == ACount - 1;
  // Returns with AVal untouched, so a write leaves the value of the step before.
  if (AFlag && last) {
    AItem->SetValue(AValue);
    return;
  }
  // An inner step has to deliver a result because the next step builds on it; only the last may go
  // without.
  AItem->SetNeedResult(last ? ANeedResult : true);
  if (auto* cls = dynamic_cast<TfsClassVariable*>(AItem)) cls->SetDoNewInstance(false);
  // In T.Create the class step is read before the constructor runs, so it looks one step ahead to
  // learn that an instance is wanted.
  if (AItem->Typ() == fvtClass && !last) {
    TfsCustomVariable* next = ADesignator->GetItem(AIndex + 1)->Ref();
    auto* cls = dynamic_cast<TfsClassVariable*>(AItem);
    if (cls != nullptr && next != nullptr && next->Typ() == fvtConstructor) ADesignator->SetDoNewInstance(cls);
  }
  AVal = AItem->GetValue();
}

void TfsDesignatorCalc::CopyBackVarParams(TfsCustomVariable* AItem, TfsDesignator* ADesignator, int AIndex) {
  TfsDesignatorItem* step = ADesignator->GetItem(AIndex);
  for (int j = 0; j < AItem->Count() && j < step->Count(); ++j) {
    TfsParamItem* param = AItem->GetParam(j);
    if (param->IsVarParam()) step->GetItem(j)->SetValue(param->GetValue());
  }
}

void TfsDesignatorCalc::CleanDispatchVariables(TfsCustomVariable* AItem) {
  auto* member = dynamic_cast<TfsCustomHelper*>(AItem);
  if (member == nullptr) return;
  // The release works on a copy; storing it back is what makes the member let go of its own
  // reference.
  Variant value = member->ParentValue();
  ReleaseReferenceValue(value);
  try {
    member->SetParentValue(value);
  } catch (...) {  // releasing never raises
  }
}

void TfsDesignatorCalc::CleanDispatchParams(TfsCustomVariable* AItem) {
  auto* proc = dynamic_cast<TfsProcVariable*>(AItem);
  if (proc == nullptr) return;
  for (int j = 0; j < proc->Count(); ++j) ReleaseReferenceValue(*proc->GetParam(j)->PValue());
  // On a read the function result has already been handed to AVal, so its holder can be cleared.
  if (proc->IsFunc() && proc->RefItem() != nullptr) ReleaseReferenceValue(*proc->RefItem()->PValue());
}

// Values of other types stay as they are. VarARC() is tested against 0 because an empty variant
// also has type 0 and would otherwise match.
void TfsDesignatorCalc::ReleaseReferenceValue(Variant& AValue) noexcept {
  try {
    if (VarIsDispatch(AValue)) {
      AValue = Null();
    } else if (VarARC() != 0 && VarType(AValue) == VarARC()) {
      AValue = Unassigned();
    }
  } catch (...) {  // a failed release drops the reference without releasing it
    AValue.Release();
    AValue = Unassigned();
  }
}

// Objects travel as 64-bit integers or ARC values. Any nonzero 64-bit number counts as an object,
// while an ARC value has to yield one; a 32-bit 5 is rejected by its type.
bool TfsDesignatorCalc::IsObjectValue(const Variant& AValue) {
  const TVarType type = VarType(AValue);
  const bool arc = VarARC() != 0 && type == VarARC();
  if (type != varInt64 && type != varUInt64 && !arc) return false;
  return fsObjectOfValue(AValue) != nullptr || (!arc && VarToInt64(AValue) != 0);
}

String TfsDesignatorCalc::WithCallstack(StringView AMessage) {
  return String(AMessage) + u"\r\n\r\n" + String(SScriptingCallstack) + u"\r\n" + ScriptingContext().Callstack();
}

}  // namespace kx
