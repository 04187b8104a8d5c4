// The zip archive as the drivers see it: one archive opened from a file or a stream, its entries
// listed, read, extracted and added, and the additions written when it is closed.
#pragma once

#include <cstdint>

#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Streams.h"

namespace kx {

class IKxZipFile : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{92413AAB-9C85-48DC-ADBD-B94D357A5FD0}");
  virtual String GetPassword() = 0;
  virtual void SetPassword(StringView AValue) = 0;
  virtual String GetFileName(std::int32_t AIndex) = 0;
  virtual std::int32_t FileCount() = 0;
  // The packed date (high word) and time (low word); 0 for an index out of range.
  virtual std::int32_t GetModifiedDateTime(std::int32_t AIndex) = 0;
  // 0 for an index out of range.
  virtual std::uint64_t GetUncompressSize(std::int32_t AIndex) = 0;
  // AOpenMode: 0 read, 1 read and write, 2 create.
  virtual void Open(StringView AFileName, std::int32_t AOpenMode) = 0;
  virtual void Open(TStream& AStream) = 0;
  virtual void Close() = 0;
  virtual void Read(StringView AFileName, TStream& AStream) = 0;
  virtual void Read(std::int32_t AIndex, TStream& AStream) = 0;
  virtual void Add(StringView AFileName, StringView AArchiveFileName = StringView()) = 0;
  virtual void Add(TStream& AStream, StringView AArchiveFileName) = 0;
  // -1 when absent.
  virtual std::int32_t IndexOf(StringView AFileName) = 0;
  virtual void Extract(StringView AFileName, StringView APath, bool ACreateSubdirs) = 0;
  virtual void ExtractAll(StringView APath, bool ACreateSubdirs) = 0;

 protected:
  ~IKxZipFile() = default;
};

}  // namespace kx
