/*
 * Gets both answers through the persistence side of the object space: a persist class comes from
 * the class's dummy object, a record's version from a numbered persist action that takes the table
 * name and the ID as inputs. The lookup by persist class only resolves the table and then hands
 * over to the lookup by table name. The backend reaches the persist-class reader from
 * InitializeObjectSpaceHelpers until FinalizeObjectSpaceHelpers sets it back to nil.
 */
#include "bo/uKxObjectSpaceHelpers.h"

#include "backend/uData.h"
#include "backend/uRepObj.h"
#include "bo/iBusinessServices.h"
#include "core/KxAppServices.h"
#include "platform/rtl/Exceptions.h"

namespace kx {

namespace {
constexpr StringView SObjectSpaceHelpersUnit = u"uKxObjectSpaceHelpers";
}

TGUID ReadPersistClassId(IKxObjectSpace* AObjectSpace, const TGUID& ACLSID) {
  Assert(AObjectSpace != nullptr, SObjectSpaceHelpersUnit, __LINE__);
  Ref<IInterface> dummy = AObjectSpace->GetDummyObject(ACLSID);
  return As<IKxBusinessObjectPersistence>(dummy)->GetPersistClassID();
}

bool CFxDynammicSqlClass::GetObjectVersion(const Ref<IKxObjectSpace>& AObjectSpace, const String& ATableName,
                                           const String& AId, std::int32_t& AObjVersion) {
  Assert(static_cast<bool>(AObjectSpace), SObjectSpaceHelpersUnit, __LINE__);
  Ref<IKxPersistObject> persistObject =
      As<IKxObjectSpacePersistence>(AObjectSpace)->GetPersistObject(CLSID_ObjectVersionPersistence);
  Ref<IKxPersistAction> action = persistObject->GetAction(ObjectVersionAction, true);
  TKxInputRowBuffer* input = action->GetInputParams();
  input->NewStrData(u"@{TableName}", ATableName);
  input->NewStrData(u"ID", AId);
  action->Execute(true);
  if (!action->ReadLine()) return false;
  // The version is taken from column 0 of the first row; further rows are not read.
  AObjVersion = action->GetReadBuffer()->GetIntData(0);
  return true;
}

bool CFxDynammicSqlClass::GetObjectVersion(const Ref<IKxObjectSpace>& AObjectSpace, const TGUID& APersistClsid,
                                           const String& AId, std::int32_t& AObjVersion) {
  const String table = TKxPersistSQLClassIterator::GetTableNameForPersistCLSID(ApplicationContext(), APersistClsid);
  return GetObjectVersion(AObjectSpace, table, AId, AObjVersion);
}

void InitializeObjectSpaceHelpers() { SetPersistClassIdReader(&ReadPersistClassId); }

void FinalizeObjectSpaceHelpers() { SetPersistClassIdReader(nullptr); }

}  // namespace kx
