/*
 * Reads and writes single characters of strings and single elements of Variant arrays for index
 * steps in a script. Each helper takes its indices from its own parameters and its container from
 * the step before it, as a value (FParentValue) or as the item holding it (FParentRef), so these
 * must be set before GetValue or SetValue runs. Reading and writing share the free functions in
 * fs_index, which do the range, array and writability checks. The functions at the end register
 * the two named helpers, classify items and create separate helpers for chained steps.
 */
#include "script/fsIndexHelpers.h"

#include <cstdint>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Variants.h"
#include "script/fsScript.h"
#include "script/fsTools.h"

namespace kx {

namespace fs_index {

// The 0-based position of a 1-based string index; outside the text is the range error.
std::size_t CharPosition(const Variant& AIndex, std::size_t ALength) {
  const std::int64_t index = VarToInt64(AIndex);
  // Testing for values below 1 first keeps a negative index from becoming a huge unsigned number
  // in the cast. With length 3, index 3 gives position 2, while 0 and 4 raise the error; an empty
  // text rejects every index.
  if (index < 1 || static_cast<std::uint64_t>(index) > ALength) throw ERangeError(SRangeError);
  return static_cast<std::size_t>(index - 1);
}

Variant CharAt(const Variant& AText, const Variant& AIndex) {
  const String text = VarToStr(AText);
  return Variant(String(1, text[CharPosition(AIndex, text.size())]));
}

// AText with the first character of AValue at the 1-based index.
String WithChar(const Variant& AText, const Variant& AIndex, const Variant& AValue) {
  String text = VarToStr(AText);
  const String value = VarToStr(AValue);
  // Without this check value[0] would stand for no real character. Writing 'xyz' at index 2 of
  // 'abc' gives 'axc': the rest of the value is ignored and the length stays the same.
  if (value.empty()) throw ERangeError(SRangeError);
  text[CharPosition(AIndex, text.size())] = value[0];
  return text;
}

bool Given(const Variant& AValue) { return !VarIsEmpty(AValue) && !VarIsNull(AValue); }

// The indices written: the first always, the optional ones when an argument stood there.
std::vector<int> Indices(const TfsCustomVariable& AHelper) {
  std::vector<int> result;
  for (int i = 0; i < AHelper.Count(); ++i) {
    const Variant value = AHelper.GetParam(i)->Value();
    // Skipped arguments leave no gap: 4, nothing, 7 becomes {4, 7} and is treated as a
    // two-dimensional access.
    if (i > 0 && !Given(value)) continue;
    result.push_back(static_cast<int>(VarToInt64(value)));
  }
  return result;
}

void CheckArray(const Variant& AValue) {
  if (!VarIsArray(AValue)) throw Exception(SArrayRequired);
}

// A count of indices that is not the array's dimension count is the bounds error of the array.
Variant ElementOf(const Variant& AArray, const std::vector<int>& AIndices) {
  CheckArray(AArray);
  // The default branch reads three entries, so the list must never be empty. Indices ensures this
  // by adding the first index unconditionally.
  switch (AIndices.size()) {
    case 1:
      return VarArrayGet(AArray, {AIndices[0]});
    case 2:
      return VarArrayGet(AArray, {AIndices[0], AIndices[1]});
    default:
      return VarArrayGet(AArray, {AIndices[0], AIndices[1], AIndices[2]});
  }
}

void PutElement(Variant& AArray, const std::vector<int>& AIndices, const Variant& AValue) {
  CheckArray(AArray);
  switch (AIndices.size()) {
    case 1:
      VarArrayPut(AArray, AValue, {AIndices[0]});
      break;
    case 2:
      VarArrayPut(AArray, AValue, {AIndices[0], AIndices[1]});
      break;
    default:
      VarArrayPut(AArray, AValue, {AIndices[0], AIndices[1], AIndices[2]});
      break;
  }
}

void CheckWritable(const TfsCustomVariable* AParentRef) {
  // A null parent means there is nowhere to store the changed container.
  if (AParentRef == nullptr || AParentRef->IsReadOnly()) throw Exception(SLeftCantAssigned);
}

String StackLine(StringView AName, StringView ASourcePos) {
  return Format(u"%0:s (%1:s)", {String(AName), String(ASourcePos)});
}

void AddIndexParams(TfsCustomVariable& AHelper) {
  AHelper.Add(new TfsParamItem(u"", fvtInt64, u"", false, false));
  AHelper.Add(new TfsParamItem(u"", fvtInt64, u"", true, false));
  AHelper.Add(new TfsParamItem(u"", fvtInt64, u"", true, false));
}

}  // namespace fs_index

using namespace fs_index;

// ---- TfsStringHelper ----

TfsStringHelper::TfsStringHelper() : TfsCustomHelper(SStringHelperName, fvtChar, u"Char") {
  Add(new TfsParamItem(u"", fvtInt64, u"", false, false));
}

String TfsStringHelper::CallStackText(StringView ASourcePos) const { return StackLine(FName, ASourcePos); }

Variant TfsStringHelper::GetValue() { return CharAt(FParentValue, GetParam(0)->Value()); }

void TfsStringHelper::SetValue(const Variant& AValue) {
  CheckWritable(FParentRef);
  // The new text is complete before the parent is touched, so a bad index or an empty value leaves
  // the variable as it was.
  const String text = WithChar(FParentValue, GetParam(0)->Value(), AValue);
  FParentRef->SetValue(text);
  // Keeps a later GetValue on this helper in step with what was just stored.
  FParentValue = text;
}

// ---- TfsVariantArrayHelper ----

TfsVariantArrayHelper::TfsVariantArrayHelper() : TfsArrayHelper(SArrayHelperName, -1, fvtVariant, u"") {}

String TfsVariantArrayHelper::CallStackText(StringView ASourcePos) const { return StackLine(FName, ASourcePos); }

Variant TfsVariantArrayHelper::GetValue() {
  if (FParentRef == nullptr) throw Exception(SArrayRequired);
  return ElementOf(*FParentRef->PValue(), Indices(*this));
}

void TfsVariantArrayHelper::SetValue(const Variant& AValue) {
  CheckWritable(FParentRef);
  // Changes the array inside the parent's own storage, so the parent's SetValue is not called.
  PutElement(*FParentRef->PValue(), Indices(*this), AValue);
}

// ---- TfsElementHelper ----

TfsElementHelper::TfsElementHelper() : TfsCustomHelper(u"[]", fvtVariant, u"") { AddIndexParams(*this); }

String TfsElementHelper::CallStackText(StringView ASourcePos) const { return StackLine(FName, ASourcePos); }

Variant TfsElementHelper::GetValue() {
  // Whether the container is text or an array is known only now, so the choice is made on each
  // access.
  if (VarIsStr(FParentValue)) {
    const std::vector<int> indices = Indices(*this);
    if (indices.size() != 1) throw ERangeError(SRangeError);
    return CharAt(FParentValue, indices[0]);
  }
  return ElementOf(FParentValue, Indices(*this));
}

void TfsElementHelper::SetValue(const Variant& AValue) {
  CheckWritable(FParentRef);
  Variant changed = FParentValue;
  if (VarIsStr(changed)) {
    const std::vector<int> indices = Indices(*this);
    if (indices.size() != 1) throw ERangeError(SRangeError);
    changed = WithChar(changed, indices[0], AValue);
  } else {
    PutElement(changed, Indices(*this), AValue);
  }
  // The step before holds the value this element came from: writing it puts the change back.
  FParentRef->SetValue(changed);
  // Updated last, so it keeps the old value if the parent's SetValue throws.
  FParentValue = changed;
}

// ---- registration and the loader's questions ----

void RegisterIndexHelpers(TfsScript* AScript) {
  // Looking up the name first makes repeated registration harmless.
  if (AScript->Find(SStringHelperName) == nullptr) AScript->Add(SStringHelperName, new TfsStringHelper);
  if (AScript->Find(SArrayHelperName) == nullptr) AScript->Add(SArrayHelperName, new TfsVariantArrayHelper);
}

TfsCustomVariable* FindIndexHelper(const TfsScript* AScope, StringView AName) {
  TfsCustomVariable* result = AScope->Find(AName);
  if (result == nullptr) throw Exception(String(SIdUndeclared) + u"'" + String(AName) + u"'");
  return result;
}

bool IsIndexableElement(const TfsCustomVariable* AItem) {
  const bool helper = dynamic_cast<const TfsStringHelper*>(AItem) != nullptr ||
                      dynamic_cast<const TfsArrayHelper*>(AItem) != nullptr ||
                      dynamic_cast<const TfsElementHelper*>(AItem) != nullptr;
  // Other items are refused whatever their type; a helper must also yield a Variant, string or
  // char, so an element of an integer array cannot be indexed further.
  if (!helper) return false;
  const TfsVarType typ = AItem->Typ();
  return typ == fvtVariant || typ == fvtString || typ == fvtChar;
}

bool IsRunTimeElement(const TfsCustomVariable* AItem) {
  return dynamic_cast<const TfsVariantArrayHelper*>(AItem) != nullptr ||
         dynamic_cast<const TfsElementHelper*>(AItem) != nullptr;
}

std::unique_ptr<TfsCustomVariable> CloneIndexHelper(const TfsCustomVariable* AItem) {
  if (dynamic_cast<const TfsStringHelper*>(AItem) != nullptr) return std::make_unique<TfsStringHelper>();
  // Must come before the general case at the end: this class is itself a TfsArrayHelper and would
  // otherwise be cloned as a plain one.
  if (dynamic_cast<const TfsVariantArrayHelper*>(AItem) != nullptr) return std::make_unique<TfsVariantArrayHelper>();
  if (dynamic_cast<const TfsElementHelper*>(AItem) != nullptr) return std::make_unique<TfsElementHelper>();
  // Rebuilds the dimension argument from the parameters: three with an optional second give -1,
  // three required ones give 3. The clone gets no parent or index values from AItem.
  const bool optionalTail = AItem->Count() == 3 && AItem->GetParam(1)->IsOptional();
  return std::make_unique<TfsArrayHelper>(AItem->Name(), optionalTail ? -1 : AItem->Count(), AItem->Typ(),
                                          AItem->TypeName());
}

}  // namespace kx
