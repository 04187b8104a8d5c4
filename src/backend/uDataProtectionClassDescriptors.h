// The descriptor of a data-protection class: its name, kept under the class's packed id below
// "\CLASSES_ROOT\DataProtection" or a key format the caller gives.
#pragma once

#include "backend/uDescriptors.h"

namespace kx {

inline constexpr std::int32_t KxDataProtectionClassDescriptorId = 199700;
inline constexpr StringView SDataProtectionKeyFormat = u"\\CLASSES_ROOT\\DataProtection\\%s";

class TKxDataProtectionClassDescriptor : public TKxVersionStreamedDescriptor {
  KX_DESCRIPTOR_CLASS(TKxDataProtectionClassDescriptor, TKxVersionStreamedDescriptor)

 public:
  static const TClassInfo& StaticClassInfo();
  TClass ClassInfo() const override { return &StaticClassInfo(); }

  using TKxVersionStreamedDescriptor::TKxVersionStreamedDescriptor;
  String GetDescriptorKey() override { return u"\\CLASSES_ROOT\\DataProtection"; }
  bool SupportsNonNativeClient() override { return true; }
  // AKeyFormat formatted with the packed class id.
  bool Open(const TGUID& AClassID, TKxTypeOpen ATypeOpen, StringView AKeyFormat = SDataProtectionKeyFormat);
  bool Delete(const TGUID& AClassID, StringView AKeyFormat = SDataProtectionKeyFormat);
  void ClearData() override;
  void ReadData(TKxReader& AReader) override;
  void WriteData(TKxWriter& AWriter) override;

  String GetName() const { return Name; }
  void SetName(String AValue) { Name = std::move(AValue); }

  String Name;
};

void InitializeDataProtectionClassDescriptors();

}  // namespace kx
