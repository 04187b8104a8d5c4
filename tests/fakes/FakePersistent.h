// Test helper: small persistent classes registered under ids of their own, a log of the calls
// whose order the object stream promises, and hex helpers for byte vectors.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/KxCoreStartup.h"
#include "core/iKRLBuffers.h"
#include "persist/KxPersistStartup.h"
#include "persist/uHierarchicalPersistent.h"
#include "persist/uKxPersistent.h"

namespace kx {

inline std::vector<String>& PersistentLog() {
  static std::vector<String> log;
  return log;
}

// A node with a name and members; logs Loaded with its name and whether it was still loading.
class TTestNode : public TKxHierarchicalPersistent {
  KX_PERSISTENT_CLASS(TTestNode, TKxHierarchicalPersistent)
 public:
  TTestNode() = default;
  explicit TTestNode(String AName) : Name(std::move(AName)) {}
  String Name;

  void ReadData(TKxReader& AReader) override {
    Name = AReader.ReadString();
    ReadMembers(AReader);
  }
  void WriteData(TKxWriter& AWriter) override {
    AWriter.WriteString(Name);
    WriteMembers(AWriter);
  }
  void Loaded() override {
    PersistentLog().push_back(Name + (State().Contains(TKxPersistentStateItem::Loading) ? u"" : u"?"));
    TKxHierarchicalPersistent::Loaded();
  }
  TTestNode* Member(int AIndex) const { return static_cast<TTestNode*>(fMembers->GetItem(AIndex)); }
};

// A second hierarchical class with the same layout.
class TTestOther : public TTestNode {
  KX_PERSISTENT_CLASS(TTestOther, TTestNode)
 public:
  using TTestNode::TTestNode;
};

// Not hierarchical: one integer.
class TTestPlain : public TKxPersistent {
  KX_PERSISTENT_CLASS(TTestPlain, TKxPersistent)
 public:
  std::int32_t Value = 0;
  void ReadData(TKxReader& AReader) override { Value = AReader.ReadInteger(); }
  void WriteData(TKxWriter& AWriter) override { AWriter.WriteInteger(Value); }
};

// Never registered.
class TTestUnregistered : public TTestNode {
  KX_PERSISTENT_CLASS(TTestUnregistered, TTestNode)
};

// One field of every kind the stream carries, a counted raw block and a marked list, then members.
class TTestRecord : public TKxHierarchicalPersistent {
  KX_PERSISTENT_CLASS(TTestRecord, TKxHierarchicalPersistent)
 public:
  std::int32_t Int = 0;
  std::int64_t Big = 0;
  bool Flag = false;
  double Real = 0;
  TDateTime When = 0;
  String Text;
  TBytes Raw;
  std::vector<String> Items;

  void ReadData(TKxReader& AReader) override {
    Int = AReader.ReadInteger();
    Big = AReader.ReadInt64();
    Flag = AReader.ReadBoolean();
    Real = AReader.ReadFloat();
    When = AReader.ReadDate();
    Text = AReader.ReadString();
    const std::int32_t count = AReader.ReadInteger();
    if (count < 0 || count > AReader.BytesLeft()) throw EReadError(SReadError);
    Raw.assign(static_cast<std::size_t>(count), 0);
    AReader.Read(Raw.data(), count);
    Items.clear();
    AReader.CheckValue(vaList);
    while (!AReader.EndOfList()) Items.push_back(AReader.ReadString());
    AReader.CheckValue(vaNull);
    ReadMembers(AReader);
  }
  void WriteData(TKxWriter& AWriter) override {
    AWriter.WriteInteger(Int);
    AWriter.WriteInteger(Big);
    AWriter.WriteBoolean(Flag);
    AWriter.WriteFloat(Real);
    AWriter.WriteDate(When);
    AWriter.WriteString(Text);
    AWriter.WriteInteger(static_cast<std::int32_t>(Raw.size()));
    AWriter.Write(Raw.data(), static_cast<std::int64_t>(Raw.size()));
    AWriter.WriteValue(vaList);
    for (const String& item : Items) AWriter.WriteString(item);
    AWriter.WriteValue(vaNull);
    WriteMembers(AWriter);
  }
};

inline constexpr std::int32_t TestNodeId = 501;
inline constexpr std::int32_t TestOtherId = 502;
inline constexpr std::int32_t TestPlainId = 503;
inline constexpr std::int32_t TestRecordId = 504;

// Starts the core and the persistence library with the test classes registered, and stops both.
class PersistentFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeKxCore();
    InitializeKxPersist();
    RegisterPersistentClass(TestNodeId, TTestNode::StaticClass());
    RegisterPersistentClass(TestOtherId, TTestOther::StaticClass());
    RegisterPersistentClass(TestPlainId, TTestPlain::StaticClass());
    RegisterPersistentClass(TestRecordId, TTestRecord::StaticClass());
    PersistentLog().clear();
  }
  void TearDown() override {
    FinalizeKxPersist();
    FinalizeKxCore();
  }
};

// "0A FF" -> bytes, and back: the framework's hexadecimal text with a blank between bytes.
inline TBytes HexBytes(std::string_view AHex) {
  String digits;
  for (const char c : AHex) {
    if (c != ' ') digits += static_cast<char16_t>(c);
  }
  TBytes bytes;
  KRLBuffer::HexToBin(digits, bytes);
  return bytes;
}

inline std::string ToHex(const TBytes& ABytes) {
  const std::string digits = StringToUtf8(KRLBuffer::BinToHex(ABytes));
  std::string text;
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    if (i != 0) text += ' ';
    text += digits.substr(i, 2);
  }
  return text;
}

// The bytes of a memory stream, whatever its position.
inline TBytes BytesOf(TMemoryStream& AStream) {
  const auto* p = static_cast<const std::uint8_t*>(AStream.Memory());
  return TBytes(p, p + AStream.Size());
}

}  // namespace kx
