// A row buffer's network form as the application server's reply carries it. The items come from
// the input in the order the buffer asks for them; an input that runs out is a lost connection.
#include <cstring>
#include <memory>

#include "FuzzSupport.h"
#include "FuzzTargets.h"
#include "backend/iTCPComm.h"
#include "backend/uData.h"
#include "core/KxInterfacedObjects.h"
#include "persist/uKxParameters.h"

namespace kx::fuzz {

namespace {

class TFuzzTCPReader : public TKRLInterfacedObject, public IKxTCPReader {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxTCPReader)

 public:
  explicit TFuzzTCPReader(TFuzzInput& AInput) : fInput(AInput) {}
  String ClassName() const override { return u"TFuzzTCPReader"; }

  void BeginRead() override {}
  void EndRead() override {}
  void ReadException() override {}
  // The buffer sizes its blocks and rows by what the peer declares, up to a gigabyte, before the
  // bytes arrive; a transport holds the whole message by then. A number larger than what is left
  // of the message can only be such a declaration, and between that and the gigabyte it only makes
  // the run slow, so it is moved above the gigabyte, where the buffer refuses it.
  std::int32_t ReadInteger() override {
    Need(4);
    std::uint32_t value = fInput.UInt32();
    if (value > fInput.Left() + kSlack && value <= 0x40000000u) value |= 0x40000001u;
    return static_cast<std::int32_t>(value);
  }
  String ReadString() override {
    const std::size_t units = static_cast<std::uint32_t>(ReadInteger());
    Need(units * 2);
    String text;
    for (std::size_t i = 0; i < units; ++i) {
      const std::uint8_t low = fInput.Byte();
      text.push_back(static_cast<char16_t>(low | (fInput.Byte() << 8)));
    }
    return text;
  }
  double ReadFloat() override {
    Need(8);
    const TBytes bytes = fInput.Bytes(8);
    double value;
    std::memcpy(&value, bytes.data(), 8);
    return value;
  }
  void ReadBinary(void* AData, std::int32_t ASize) override {
    if (ASize < 0) throw ETCPError(u"negative binary size");
    Need(static_cast<std::size_t>(ASize));
    const TBytes bytes = fInput.Bytes(static_cast<std::size_t>(ASize));
    if (ASize > 0) std::memcpy(AData, bytes.data(), bytes.size());
  }
  bool ReadBoolean() override {
    Need(1);
    return fInput.Byte() != 0;
  }
  void ReadParameters(TKxParameters* AParams) override {
    const TBytes bytes = ReadBytes();
    if (AParams == nullptr) return;
    TBytesStream stream(bytes);
    AParams->LoadFromSuperStream(stream);
  }
  TGUID ReadGuid() override {
    Need(16);
    TGUID guid{};
    const TBytes bytes = fInput.Bytes(16);
    std::memcpy(&guid, bytes.data(), sizeof(guid) < 16 ? sizeof(guid) : 16);
    return guid;
  }
  Variant ReadOleVariant() override { return Variant(ReadInteger()); }
  std::int64_t ReadInt64() override {
    const std::uint64_t low = static_cast<std::uint32_t>(ReadInteger());
    return static_cast<std::int64_t>(low | (std::uint64_t(static_cast<std::uint32_t>(ReadInteger())) << 32));
  }
  void ReadEndTag() override {}
  TBytes ReadBytes() override {
    const std::size_t count = static_cast<std::uint32_t>(ReadInteger());
    Need(count);
    return fInput.Bytes(count);
  }
  std::int64_t GetBytesRecv() override { return 0; }
  bool CanRead(std::int32_t) override { return fInput.Left() > 0; }

 private:
  void Need(std::size_t ACount) {
    if (fInput.Left() < ACount) throw ETCPDisconnected(u"the message ends early");
  }
  static constexpr std::size_t kSlack = 4096;
  TFuzzInput& fInput;
};

}  // namespace

int FuzzRowBufferNet(const std::uint8_t* AData, std::size_t ASize) {
  StartFramework();
  TFuzzInput input(AData, ASize);
  const std::uint8_t kind = input.Byte();
  return Guarded([&] {
    std::unique_ptr<TKxCustomRowBuffer> buffer;
    switch (kind % 4) {
      case 0: buffer = std::make_unique<TKxRowBuffer>(); break;
      case 1: buffer = std::make_unique<TKxMultiRowsBuffer>(); break;
      case 2: buffer = std::make_unique<TKxParamRowBuffer>(); break;
      default: buffer = std::make_unique<TKxBatchRowsBuffer>(); break;
    }
    auto reader = MakeRef<TFuzzTCPReader>(input);
    buffer->NetLoad(reader.get());
  });
}

}  // namespace kx::fuzz
