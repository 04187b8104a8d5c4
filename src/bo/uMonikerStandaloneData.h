// The moniker data item that holds its business moniker itself, outside any moniker package: one
// per business object of an object dataset's moniker collection, rebound when the row's object
// changes. Its sort key, group key and additional keys come from the moniker's OID and from the
// business keys of the moniker's key service.
// The lookups by key name and by key expression go through the keys definition the key service
// was last given; without one, no key answers.
#pragma once

#include "bo/iBusinessObjects.h"
#include "bo/uMonikerData.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Strings.h"

namespace kx {

class TKxMonikerStandaloneData : public TKxMonikerData {
 public:
  explicit TKxMonikerStandaloneData(const Ref<IKxBusinessMoniker>& AMoniker);
  String ClassName() const override { return u"TKxMonikerStandaloneData"; }

  // Another moniker is kept (the old one let go) and the collection told of the change of key and
  // of group key; the same moniker changes nothing.
  void SetMoniker(const Ref<IKxBusinessMoniker>& Value);

  // Empty without a collection; the OID while the collection has no ordering key; otherwise the
  // value of the ordering key.
  String GetKey() override;
  // The value of the collection's group key while the collection is grouped; empty otherwise.
  String GetGroupKey() override;
  // The key service's value at AIndex (the interface-cast error without a key service).
  String GetAdditionalKey(std::int32_t AIndex) override;
  String GetAdditionalKeyByName(const String& AName) override;
  // The first key whose expression matches without regard to case; empty without a key service
  // or a match.
  String GetAdditionalKeyByExpression(const String& AExpression) override;
  Ref<IKxBusinessMoniker> GetMoniker() override { return fMoniker; }
  String GetMonikerOID() override { return fMoniker->GetOID(); }
  bool HasMoniker() override { return static_cast<bool>(fMoniker); }
  // Tells the collection deChangeKey, then deChangeGroupKey.
  void DataChanged() override;

 private:
  Ref<IKxBusinessMoniker> fMoniker;
};

}  // namespace kx
