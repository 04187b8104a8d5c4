// The stream writer and reader that carry backend commands, replies and row buffers between the
// client and the application server, and the errors of that connection. The executing side of the
// ERP supplies both objects; nothing in this module implements them. Every Read returns what the
// matching Write wrote, in the same order; how the items are framed on the wire is the
// transport's own matter.
#pragma once

#include <cstdint>

#include "platform/rtl/Encoding.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variants.h"

namespace kx {

class TKxParameters;

// A failure of the connection to the application server.
KX_EXCEPTION_CLASS(ETCPError, Exception);
// The connection to the application server is lost; callers that swallow other errors let this
// one pass.
KX_EXCEPTION_CLASS(ETCPDisconnected, ETCPError);

class IKxTCPWriter : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{B32AA3FE-73CF-4403-9FD0-FFDACD4045CE}");
  virtual void BeginWrite() = 0;
  virtual void EndWrite() = 0;
  virtual void Send() = 0;
  virtual void WriteInteger(std::int32_t AValue) = 0;
  virtual void WriteString(StringView AValue) = 0;
  virtual void WriteFloat(double AValue) = 0;
  // ASize raw bytes from AData.
  virtual void WriteBinary(const void* AData, std::int32_t ASize) = 0;
  virtual void WriteBoolean(bool AValue) = 0;
  virtual void WriteParameters(TKxParameters* AParams) = 0;
  virtual void WriteGuid(const TGUID& AValue) = 0;
  virtual void WriteOleVariant(const Variant& AValue) = 0;
  virtual void WriteInt64(std::int64_t AValue) = 0;
  virtual void WriteBytes(const TBytes& AValue) = 0;
  // Writes the failure in place of the reply, for the reader's ReadException.
  virtual void HandleException(const Exception& AException) = 0;
  virtual std::int64_t GetBytesSent() = 0;
};

class IKxTCPReader : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{48C734C0-97EF-453B-B36B-7846AAD2BEC7}");
  virtual void BeginRead() = 0;
  virtual void EndRead() = 0;
  // Raises the failure the peer wrote with HandleException, when one follows.
  virtual void ReadException() = 0;
  virtual std::int32_t ReadInteger() = 0;
  virtual String ReadString() = 0;
  virtual double ReadFloat() = 0;
  // Exactly ASize raw bytes into AData.
  virtual void ReadBinary(void* AData, std::int32_t ASize) = 0;
  virtual bool ReadBoolean() = 0;
  virtual void ReadParameters(TKxParameters* AParams) = 0;
  virtual TGUID ReadGuid() = 0;
  virtual Variant ReadOleVariant() = 0;
  virtual std::int64_t ReadInt64() = 0;
  virtual void ReadEndTag() = 0;
  virtual TBytes ReadBytes() = 0;
  virtual std::int64_t GetBytesRecv() = 0;
  // Whether data arrive within ATimeOut milliseconds.
  virtual bool CanRead(std::int32_t ATimeOut) = 0;
};

}  // namespace kx
