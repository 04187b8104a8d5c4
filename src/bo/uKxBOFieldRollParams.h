// The description of how the roll of a business-object field (the list a user picks its value
// from) is filtered before it opens: the named parameters handed to the roll, the codes of the
// fields they depend on, and whether the roll is filtered by the related object and checks that
// the chosen value exists. The record is shared by value (copies share its holders until Clone)
// and serves as a dictionary key through its comparer.
//
// Choices of this build:
// - TDateTime and Extended are both double here, so the date-time forms of Add are AddDateTime.
// - The Integer and Boolean forms of Add take dtInteger and dtBoolean when no data type is given.
// - The comparer's hash is fed with the number of parameters, the dependency codes in ascending
//   order and the identities of the two filter holders. The parameter set's own UpdateHash is
//   left out: it follows the members' order, the case of their names and their kinds, all of
//   which the comparison ignores, so two equal records could hash apart.
#pragma once

#include <cstdint>
#include <vector>

#include "bo/iBusinessObjects.h"
#include "core/KxCollections.h"
#include "core/KxFunctional.h"
#include "core/KxRc.h"
#include "persist/uKxParameters.h"
#include "platform/rtl/Clock.h"

namespace kx {

// How a parameter affects the two flags.
enum TKxBOFieldRollParamKind : std::uint8_t { pkRelated = 0, pkUnrelated = 1, pkNonFilter = 2 };

struct TKxBOFieldRollParams {
  class TEC;
  using TParamsProc = TProcRef<TKxBOFieldRollParams&>;
  using TKindFunc = TFuncRef<TKxBOFieldRollParamKind>;

  Ref<IRc<TKxParameters>> InternalParams;
  Ref<IKxHashSet<int>> InternalDependsOn;
  Ref<IRc<TKxBooleanParameter>> RelatedFilter;
  Ref<IRc<TKxBooleanParameter>> ExistFilter;

  // An unset record, holding nothing; Create or KxBOFieldRollParams.New make usable ones.
  TKxBOFieldRollParams() = default;
  // A new empty record: no parameters, no codes, both flags false.
  explicit TKxBOFieldRollParams(TVoid AParameterlessConstructor);
  // A deep copy: the parameters cloned, the codes copied, new flags of the source's values.
  static TKxBOFieldRollParams Create(const TKxBOFieldRollParams& ASource);
  TKxBOFieldRollParams Clone() const { return Create(*this); }

  // The caller keeps ownership of AInternalParams: the holder never frees them.
  void SetForeignInternalParams(TKxParameters* AInternalParams);
  void SetRelatedFilter() const;
  void SetExistFilter() const;
  static Ref<IEqualityComparer<TKxBOFieldRollParams>> EqualityComparer();

  // Equality as the comparer's, so the record is also a key of the default dictionaries.
  friend bool operator==(const TKxBOFieldRollParams& Left, const TKxBOFieldRollParams& Right);

  TKxParameters* Params() const { return InternalParams->Get(); }
  bool IsRelatedFilter() const { return RelatedFilter->Get()->GetAsBoolean(); }
  bool IsExistFilter() const { return ExistFilter->Get()->GetAsBoolean(); }

  // ---- Parameters of a kind: the kind's flags first, then the parameter of the name (created when
  // missing) takes the value.
  void Add(StringView AParamName, StringView AValue, TKxBOFieldRollParamKind AKind) const;
  // A text literal is a text, never the Boolean its pointer would convert to.
  void Add(StringView AParamName, const char16_t* AValue, TKxBOFieldRollParamKind AKind) const {
    Add(AParamName, StringView(AValue), AKind);
  }
  void Add(StringView AParamName, std::int32_t AValue, TKxBOFieldRollParamKind AKind,
           TKxDataType AParamType = dtInteger) const;
  void Add(StringView AParamName, bool AValue, TKxBOFieldRollParamKind AKind,
           TKxDataType AParamType = dtBoolean) const;
  void AddDateTime(StringView AParamName, TDateTime AValue, TKxBOFieldRollParamKind AKind) const;
  void Add(StringView AParamName, double AValue, TKxBOFieldRollParamKind AKind) const;
  void Add(StringView AParamName, TObject* AValue, TKxBOFieldRollParamKind AKind) const;
  void Add(StringView AParamName, const TGUID& AValue, TKxBOFieldRollParamKind AKind) const;
  // The parameter, for the caller to fill.
  TKxParameter* Add(TKxDataType ADataType, StringView AParamName, TKxBOFieldRollParamKind AKind) const;

  // ---- Parameters that depend on fields: the codes are added, the kind is pkUnrelated.
  void Add(StringView AParamName, StringView AValue, const std::vector<int>& ADependsOn) const;
  void Add(StringView AParamName, const char16_t* AValue, const std::vector<int>& ADependsOn) const {
    Add(AParamName, StringView(AValue), ADependsOn);
  }
  void Add(StringView AParamName, bool AValue, TKxDataType AParamType, const std::vector<int>& ADependsOn) const;
  void Add(StringView AParamName, TObject* AValue, const std::vector<int>& ADependsOn) const;
  void AddDateTime(StringView AParamName, TDateTime AValue, const std::vector<int>& ADependsOn) const;
  void Add(StringView AParamName, std::int32_t AValue, const std::vector<int>& ADependsOn) const;
  void Add(StringView AParamName, double AValue, const std::vector<int>& ADependsOn) const;
  void Add(StringView AParamName, const TGUID& AValue, const std::vector<int>& ADependsOn) const;

  // ---- Parameters that depend on a related object: pkRelated when the moniker is bound to an
  // object that reports a change of one of the fields, else pkUnrelated.
  void Add(StringView AParamName, StringView AValue, const Ref<IKxBusinessMoniker>& ADependOn,
           const std::vector<std::int32_t>& AFields) const;
  void Add(StringView AParamName, const char16_t* AValue, const Ref<IKxBusinessMoniker>& ADependOn,
           const std::vector<std::int32_t>& AFields) const {
    Add(AParamName, StringView(AValue), ADependOn, AFields);
  }
  void Add(StringView AParamName, StringView AValue, const Ref<IKxBusinessMoniker>& ADependOn,
           const std::vector<String>& AFields) const;
  void Add(StringView AParamName, const char16_t* AValue, const Ref<IKxBusinessMoniker>& ADependOn,
           const std::vector<String>& AFields) const {
    Add(AParamName, StringView(AValue), ADependOn, AFields);
  }
  void Add(StringView AParamName, bool AValue, const Ref<IKxBusinessMoniker>& ADependOn,
           const std::vector<String>& AFields) const;
  void Add(StringView AParamName, std::int32_t AValue, const Ref<IKxBusinessMoniker>& ADependOn,
           const std::vector<String>& AFields) const;
  void Add(StringView AParamName, TObject* AValue, const Ref<IKxBusinessMoniker>& ADependOn,
           const std::vector<String>& AFields) const;

  // ---- Parameters that AParams sets on this record.
  // The kind's flags, then AParams.
  void Add(const TParamsProc& AParams, TKxBOFieldRollParamKind AKind);
  // The codes, then AParams; the flags are not touched.
  void Add(const TParamsProc& AParams, const std::vector<int>& ADependsOn);
  // The flags of the kind AFuncKind answers, then AParams.
  void Add(const TParamsProc& AParams, const TKindFunc& AFuncKind);

  // The flags of the kind the moniker gives, then AParams.
  void Add(const TParamsProc& AParams, const Ref<IKxBusinessMoniker>& ADependOn, const std::vector<String>& AFields);
  void Add(const TParamsProc& AParams, const Ref<IKxBusinessMoniker>& ADependOn,
           const std::vector<std::int32_t>& AFields);

  // pkUnrelated for a null or unbound moniker, else pkRelated when its object reports a change of
  // one of the fields.
  static TKxBOFieldRollParamKind KindOf(const Ref<IKxBusinessMoniker>& ADependOn, const std::vector<String>& AFields);
  static TKxBOFieldRollParamKind KindOf(const Ref<IKxBusinessMoniker>& ADependOn,
                                        const std::vector<std::int32_t>& AFields);

  // The flags of a kind: pkRelated sets both, pkUnrelated the existence check only, pkNonFilter
  // neither. Flags are never reset.
  void ApplyKind(TKxBOFieldRollParamKind AKind) const;
  // Each code once.
  void AddDependsOn(const std::vector<int>& ADependsOn) const;

 private:
  TKxParameter* Store(TKxDataType ADataType, StringView AParamName, TKxBOFieldRollParamKind AKind) const;
};

// Equal records: parameter sets the same by TKxParameter.IsSame (ckBasic), the same codes, and the
// very same two filter holders.
class TKxBOFieldRollParams::TEC : public TInterfacedObject, public IEqualityComparer<TKxBOFieldRollParams> {
  KX_IMPLEMENTS(TInterfacedObject, IEqualityComparer<TKxBOFieldRollParams>)
 public:
  String ClassName() const override { return u"TKxBOFieldRollParams.TEC"; }
  bool Equals(const TKxBOFieldRollParams& Left, const TKxBOFieldRollParams& Right) override;
  std::int32_t GetHashCode(const TKxBOFieldRollParams& Value) override;
};

template <>
struct KxDefaultHash<TKxBOFieldRollParams> {
  std::size_t operator()(const TKxBOFieldRollParams& AValue) const;
};

struct KxBOFieldRollParams {
  KxBOFieldRollParams() = delete;
  static TKxBOFieldRollParams New();
  // The empty record over parameters the caller keeps.
  static TKxBOFieldRollParams New(TKxParameters* AInternalParams);
};

}  // namespace kx
