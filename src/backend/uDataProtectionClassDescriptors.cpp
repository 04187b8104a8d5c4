/*
 * Keeps the name of a data-protection class in the repository under a key built from the class's
 * packed GUID. Open and Delete build that key the same way, so both need the same key format to
 * reach one entry. Streaming handles the base class's part first and the name after it.
 */
#include "backend/uDataProtectionClassDescriptors.h"

#include "core/iKRLBuffers.h"
#include "platform/rtl/Format.h"

namespace kx {

const TClassInfo& TKxDataProtectionClassDescriptor::StaticClassInfo() {
  static const TClassInfo info(
      u"TKxDataProtectionClassDescriptor", &TKxVersionStreamedDescriptor::StaticClassInfo(),
      {Published(u"Name", &TKxDataProtectionClassDescriptor::GetName, &TKxDataProtectionClassDescriptor::SetName)});
  return info;
}

bool TKxDataProtectionClassDescriptor::Open(const TGUID& AClassID, TKxTypeOpen ATypeOpen, StringView AKeyFormat) {
  const String id = KRLGuid::Pack(AClassID);
  return OpenID(id, Format(AKeyFormat, {id}), ATypeOpen);
}

bool TKxDataProtectionClassDescriptor::Delete(const TGUID& AClassID, StringView AKeyFormat) {
  TKxRepositoryBracket bracket(*this);
  TKxRepository* repository = GetRepository();
  repository->SetRootKey(ROOT);
  return repository->DeleteKey(Format(AKeyFormat, {KRLGuid::Pack(AClassID)}));
}

void TKxDataProtectionClassDescriptor::ClearData() {
  TKxVersionStreamedDescriptor::ClearData();
  Name.clear();
}

void TKxDataProtectionClassDescriptor::WriteData(TKxWriter& AWriter) {
  TKxVersionStreamedDescriptor::WriteData(AWriter);
  AWriter.WriteString(Name);
}

void TKxDataProtectionClassDescriptor::ReadData(TKxReader& AReader) {
  // The order must match WriteData, or the name would be read from the wrong place in the stream.
  TKxVersionStreamedDescriptor::ReadData(AReader);
  Name = AReader.ReadString();
}

void InitializeDataProtectionClassDescriptors() {
  // The lookup throws while the class has no id; only then is it registered, so calling this again
  // does no harm.
  try {
    GetPersistentClassId(TKxDataProtectionClassDescriptor::StaticClass());
  } catch (const Exception&) {
    RegisterPersistentClass(KxDataProtectionClassDescriptorId, TKxDataProtectionClassDescriptor::StaticClass());
  }
}

}  // namespace kx
