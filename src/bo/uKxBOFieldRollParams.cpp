/*
 * Collects named, typed parameter values together with a set of integer dependency codes and two
 * flags, related filter and exist filter. The value overloads reach Store, which raises the flags
 * for the given kind, then finds or creates the parameter so that the overload can write its
 * value. A kind is passed in, fixed by the overload, returned by a function, or worked out from a
 * business moniker. The procedure overloads set flags or codes first and then let the callback add
 * to the same object. Equality and hashing cover all four parts of the state.
 */
#include "bo/uKxBOFieldRollParams.h"

#include <algorithm>

#include "platform/rtl/Hash.h"

namespace kx {

namespace {

// The flag sits in a shared holder, not in a plain bool, so the const setters can change it: they
// alter the object behind the handle, never the handle.
Ref<IRc<TKxBooleanParameter>> NewFlag(bool AValue) {
  auto* flag = new TKxBooleanParameter();
  flag->SetAsBoolean(AValue);
  return TRc<TKxBooleanParameter>::New(flag);
}

}  // namespace

// Builds all four holders at once, because the setters, Store and AddDependsOn use them without a
// null check.
TKxBOFieldRollParams::TKxBOFieldRollParams(TVoid)
    : InternalParams(TRc<TKxParameters>::New(new TKxParameters())),
      InternalDependsOn(CFxHashSetFactory<int>::New(0)),
      RelatedFilter(NewFlag(false)),
      ExistFilter(NewFlag(false)) {}

// Gives the result holders of its own, so adding to it later does not reach ASource. The
// parameters are cloned, which also makes the result independent of a foreign list that ASource
// may only refer to.
TKxBOFieldRollParams TKxBOFieldRollParams::Create(const TKxBOFieldRollParams& ASource) {
  TKxBOFieldRollParams copy;
  copy.InternalParams = TRc<TKxParameters>::New(ASource.Params()->Clone());
  copy.InternalDependsOn = CFxHashSetFactory<int>::New(0);
  ASource.InternalDependsOn->Each([&](const int& ACode) { copy.InternalDependsOn->Add(ACode); });
  copy.RelatedFilter = NewFlag(ASource.IsRelatedFilter());
  copy.ExistFilter = NewFlag(ASource.IsExistFilter());
  return copy;
}

void TKxBOFieldRollParams::SetForeignInternalParams(TKxParameters* AInternalParams) {
  // The empty deleter leaves AInternalParams with the caller, who must keep it alive as long as
  // this holder is in use. Values collected in the previous list are not carried over.
  InternalParams = TRc<TKxParameters>::New(AInternalParams, [](TKxParameters*) {});
}

void TKxBOFieldRollParams::SetRelatedFilter() const { RelatedFilter->Get()->SetAsBoolean(true); }

void TKxBOFieldRollParams::SetExistFilter() const { ExistFilter->Get()->SetAsBoolean(true); }

Ref<IEqualityComparer<TKxBOFieldRollParams>> TKxBOFieldRollParams::EqualityComparer() { return MakeRef<TEC>(); }

// Kinds add up over the whole object, since a flag is only ever raised here. After one pkRelated
// parameter both flags are true, and a later pkUnrelated or pkNonFilter one leaves them so.
void TKxBOFieldRollParams::ApplyKind(TKxBOFieldRollParamKind AKind) const {
  switch (AKind) {
    case pkRelated:
      SetRelatedFilter();
      SetExistFilter();
      break;
    case pkUnrelated:
      SetExistFilter();
      break;
    case pkNonFilter:
      break;
  }
}

// The codes gather in one set for the whole object, not per parameter: adding 3, 5 and then 5, 7
// leaves 3, 5, 7.
void TKxBOFieldRollParams::AddDependsOn(const std::vector<int>& ADependsOn) const {
  for (int code : ADependsOn) InternalDependsOn->Add(code);
}

TKxParameter* TKxBOFieldRollParams::Store(TKxDataType ADataType, StringView AParamName,
                                          TKxBOFieldRollParamKind AKind) const {
  // The kind takes effect before the parameter is looked up, so the flags are already raised when
  // the caller gets the parameter to write to.
  ApplyKind(AKind);
  return Params()->GetOrCreateParam(ADataType, AParamName);
}

// ---- Of a kind

void TKxBOFieldRollParams::Add(StringView AParamName, StringView AValue, TKxBOFieldRollParamKind AKind) const {
  Store(dtString, AParamName, AKind)->SetAsString(AValue);
}

void TKxBOFieldRollParams::Add(StringView AParamName, std::int32_t AValue, TKxBOFieldRollParamKind AKind,
                               TKxDataType AParamType) const {
  // AParamType sets the type asked for the parameter, while the value is written through the
  // integer setter whatever that type is.
  Store(AParamType, AParamName, AKind)->SetAsInteger(AValue);
}

void TKxBOFieldRollParams::Add(StringView AParamName, bool AValue, TKxBOFieldRollParamKind AKind,
                               TKxDataType AParamType) const {
  Store(AParamType, AParamName, AKind)->SetAsBoolean(AValue);
}

void TKxBOFieldRollParams::AddDateTime(StringView AParamName, TDateTime AValue, TKxBOFieldRollParamKind AKind) const {
  Store(dtDateTime, AParamName, AKind)->SetAsDateTime(AValue);
}

void TKxBOFieldRollParams::Add(StringView AParamName, double AValue, TKxBOFieldRollParamKind AKind) const {
  Store(dtFloat, AParamName, AKind)->SetAsFloat(AValue);
}

void TKxBOFieldRollParams::Add(StringView AParamName, TObject* AValue, TKxBOFieldRollParamKind AKind) const {
  Store(dtObject, AParamName, AKind)->SetAsObject(AValue);
}

void TKxBOFieldRollParams::Add(StringView AParamName, const TGUID& AValue, TKxBOFieldRollParamKind AKind) const {
  Store(dtGuid, AParamName, AKind)->SetAsGuid(AValue);
}

TKxParameter* TKxBOFieldRollParams::Add(TKxDataType ADataType, StringView AParamName,
                                        TKxBOFieldRollParamKind AKind) const {
  // No value is written here; the caller sets it through the returned parameter.
  return Store(ADataType, AParamName, AKind);
}

// ---- Depending on fields

void TKxBOFieldRollParams::Add(StringView AParamName, StringView AValue, const std::vector<int>& ADependsOn) const {
  // Passing pkUnrelated raises the exist filter even when ADependsOn is empty; the overloads of
  // this group never raise the related filter.
  AddDependsOn(ADependsOn);
  Add(AParamName, AValue, pkUnrelated);
}

void TKxBOFieldRollParams::Add(StringView AParamName, bool AValue, TKxDataType AParamType,
                               const std::vector<int>& ADependsOn) const {
  AddDependsOn(ADependsOn);
  Add(AParamName, AValue, pkUnrelated, AParamType);
}

void TKxBOFieldRollParams::Add(StringView AParamName, TObject* AValue, const std::vector<int>& ADependsOn) const {
  AddDependsOn(ADependsOn);
  Add(AParamName, AValue, pkUnrelated);
}

void TKxBOFieldRollParams::AddDateTime(StringView AParamName, TDateTime AValue,
                                       const std::vector<int>& ADependsOn) const {
  AddDependsOn(ADependsOn);
  AddDateTime(AParamName, AValue, pkUnrelated);
}

void TKxBOFieldRollParams::Add(StringView AParamName, std::int32_t AValue, const std::vector<int>& ADependsOn) const {
  AddDependsOn(ADependsOn);
  Add(AParamName, AValue, pkUnrelated, dtInteger);
}

void TKxBOFieldRollParams::Add(StringView AParamName, double AValue, const std::vector<int>& ADependsOn) const {
  AddDependsOn(ADependsOn);
  Add(AParamName, AValue, pkUnrelated);
}

void TKxBOFieldRollParams::Add(StringView AParamName, const TGUID& AValue, const std::vector<int>& ADependsOn) const {
  AddDependsOn(ADependsOn);
  Add(AParamName, AValue, pkUnrelated);
}

// ---- Depending on a related object

namespace {

template <typename TFields>
TKxBOFieldRollParamKind MonikerKind(const Ref<IKxBusinessMoniker>& ADependOn, const TFields& AFields) {
  // The order of the tests matters: the business object is asked for only once the moniker is
  // known to be present, not null and bound. Each of the other cases counts as pkUnrelated, so a
  // moniker never leads to pkNonFilter.
  if (!ADependOn || ADependOn->GetIsNull() || !ADependOn->GetBinded()) return pkUnrelated;
  // A reported change in the given fields yields pkRelated, which raises both flags; without one
  // only the exist filter is raised.
  return ADependOn->GetBusinessObject()->IsFieldChange(AFields) ? pkRelated : pkUnrelated;
}

}  // namespace

TKxBOFieldRollParamKind TKxBOFieldRollParams::KindOf(const Ref<IKxBusinessMoniker>& ADependOn,
                                                     const std::vector<String>& AFields) {
  return MonikerKind(ADependOn, AFields);
}

TKxBOFieldRollParamKind TKxBOFieldRollParams::KindOf(const Ref<IKxBusinessMoniker>& ADependOn,
                                                     const std::vector<std::int32_t>& AFields) {
  return MonikerKind(ADependOn, AFields);
}

void TKxBOFieldRollParams::Add(StringView AParamName, StringView AValue, const Ref<IKxBusinessMoniker>& ADependOn,
                               const std::vector<std::int32_t>& AFields) const {
  Add(AParamName, AValue, KindOf(ADependOn, AFields));
}

void TKxBOFieldRollParams::Add(StringView AParamName, StringView AValue, const Ref<IKxBusinessMoniker>& ADependOn,
                               const std::vector<String>& AFields) const {
  Add(AParamName, AValue, KindOf(ADependOn, AFields));
}

void TKxBOFieldRollParams::Add(StringView AParamName, bool AValue, const Ref<IKxBusinessMoniker>& ADependOn,
                               const std::vector<String>& AFields) const {
  Add(AParamName, AValue, KindOf(ADependOn, AFields), dtBoolean);
}

void TKxBOFieldRollParams::Add(StringView AParamName, std::int32_t AValue, const Ref<IKxBusinessMoniker>& ADependOn,
                               const std::vector<String>& AFields) const {
  Add(AParamName, AValue, KindOf(ADependOn, AFields), dtInteger);
}

void TKxBOFieldRollParams::Add(StringView AParamName, TObject* AValue, const Ref<IKxBusinessMoniker>& ADependOn,
                               const std::vector<String>& AFields) const {
  Add(AParamName, AValue, KindOf(ADependOn, AFields));
}

// ---- Set by a procedure

void TKxBOFieldRollParams::Add(const TParamsProc& AParams, TKxBOFieldRollParamKind AKind) {
  // The kind counts even if AParams adds nothing. Parameters added inside the callback bring their
  // own kinds, so pkNonFilter here does not stop an inner pkRelated from raising both flags.
  ApplyKind(AKind);
  AParams(*this);
}

void TKxBOFieldRollParams::Add(const TParamsProc& AParams, const std::vector<int>& ADependsOn) {
  // Only the codes are recorded here. Unlike the value overloads that take codes, this one applies
  // no kind, so the flags depend on what AParams adds.
  AddDependsOn(ADependsOn);
  AParams(*this);
}

void TKxBOFieldRollParams::Add(const TParamsProc& AParams, const TKindFunc& AFuncKind) {
  // The function is asked once, before AParams runs, so its answer cannot depend on parameters the
  // callback is about to add.
  ApplyKind(AFuncKind());
  AParams(*this);
}

void TKxBOFieldRollParams::Add(const TParamsProc& AParams, const Ref<IKxBusinessMoniker>& ADependOn,
                               const std::vector<String>& AFields) {
  Add(AParams, KindOf(ADependOn, AFields));
}

void TKxBOFieldRollParams::Add(const TParamsProc& AParams, const Ref<IKxBusinessMoniker>& ADependOn,
                               const std::vector<std::int32_t>& AFields) {
  Add(AParams, KindOf(ADependOn, AFields));
}

// ---- Comparer

bool TKxBOFieldRollParams::TEC::Equals(const TKxBOFieldRollParams& Left, const TKxBOFieldRollParams& Right) {
  if (!Left.Params()->IsSame(Right.Params(), ckBasic)) return false;
  // Equal counts make the one-way containment test below sufficient. Without this check 1 would
  // equal 1, 2, because each code on the left is also found on the right.
  if (Left.InternalDependsOn->GetCount() != Right.InternalDependsOn->GetCount()) return false;
  for (int code : Left.InternalDependsOn->ToArray())
    if (!Right.InternalDependsOn->Contains(code)) return false;
  // Compares the flag holders by identity, not the booleans inside: two values whose flags read
  // alike but sit in separate holders are unequal.
  return Left.RelatedFilter.get() == Right.RelatedFilter.get() && Left.ExistFilter.get() == Right.ExistFilter.get();
}

// Must agree with Equals, so it hashes the same holder addresses. Of the parameters only the count
// goes in; values that differ just in parameter contents share a hash and are told apart by
// Equals. Adding a parameter or a new code changes the hash input, so leave a value unchanged
// while it serves as a key in a hashed container.
std::int32_t TKxBOFieldRollParams::TEC::GetHashCode(const TKxBOFieldRollParams& Value) {
  THashBobJenkins hash;
  const std::int32_t count = Value.Params()->Count();
  hash.Update(&count, sizeof count);
  auto codes = Value.InternalDependsOn->ToArray();
  // A hash set promises no order, so the codes are sorted first: 7, 3 and 3, 7 then feed the same
  // bytes to the hash.
  std::sort(codes.begin(), codes.end());
  for (std::int32_t code : codes) hash.Update(&code, sizeof code);
  const void* holders[2] = {Value.RelatedFilter.get(), Value.ExistFilter.get()};
  hash.Update(holders, sizeof holders);
  return static_cast<std::int32_t>(hash.HashValue());
}

bool operator==(const TKxBOFieldRollParams& Left, const TKxBOFieldRollParams& Right) {
  return TKxBOFieldRollParams::TEC().Equals(Left, Right);
}

std::size_t KxDefaultHash<TKxBOFieldRollParams>::operator()(const TKxBOFieldRollParams& AValue) const {
  // Going through the unsigned type prevents sign extension where size_t is wider: -1 becomes
  // 4294967295 instead of a value with all upper bits set.
  return static_cast<std::uint32_t>(TKxBOFieldRollParams::TEC().GetHashCode(AValue));
}

// ---- KxBOFieldRollParams

TKxBOFieldRollParams KxBOFieldRollParams::New() { return TKxBOFieldRollParams(TVoid{}); }

TKxBOFieldRollParams KxBOFieldRollParams::New(TKxParameters* AInternalParams) {
  TKxBOFieldRollParams result(TVoid{});
  // Replaces the list the constructor has just made; the dependency set and both flags stay this
  // object's own.
  result.SetForeignInternalParams(AInternalParams);
  return result;
}

}  // namespace kx
