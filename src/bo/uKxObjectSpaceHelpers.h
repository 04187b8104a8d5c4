// Facts about a business class or a stored record that the object space answers without loading
// a business object: the persist class of a business class (the reader behind the backend's
// GetPersistClassId, installed with the layer) and the stored version number of a record.
#pragma once

#include <cstdint>

#include "backend/uBackendContext.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Strings.h"

namespace kx {

// The persist class of ACLSID through the persistence interface of the class's dummy object.
// A nil object space is an assertion failure; a dummy object without that interface raises the
// interface-cast error.
TGUID ReadPersistClassId(IKxObjectSpace* AObjectSpace, const TGUID& ACLSID);

// The number of the persist action that reads a record's version by table name and ID.
inline constexpr std::int32_t ObjectVersionAction = 13;

class CFxDynammicSqlClass {
 public:
  CFxDynammicSqlClass() = delete;
  // True and the stored version of the record; false, with AObjVersion left as it was, when the
  // record does not exist.
  static bool GetObjectVersion(const Ref<IKxObjectSpace>& AObjectSpace, const String& ATableName, const String& AId,
                               std::int32_t& AObjVersion);
  // The same by persist class: its table comes from the root application context's repository.
  static bool GetObjectVersion(const Ref<IKxObjectSpace>& AObjectSpace, const TGUID& APersistClsid,
                               const String& AId, std::int32_t& AObjVersion);
};

// Installs ReadPersistClassId as the backend's persist-class reader, and takes it back.
void InitializeObjectSpaceHelpers();
void FinalizeObjectSpaceHelpers();

}  // namespace kx
