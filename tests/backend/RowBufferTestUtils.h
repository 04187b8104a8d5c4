// Helpers of the row-buffer tests: fields appended to a buffer's structure, the messages a buffer
// writes through the fake writer, and the texts of the failures the tests expect.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "backend/uData.h"
#include "core/uKxError.h"
#include "fakes/ExceptionText.h"
#include "fakes/FakeTCP.h"

namespace kx::test {

// Appends a field sized by its type and declared length, keeping the record size up to date.
inline int AddField(TKxCustomRowBuffer& ABuffer, StringView AName, TKxDataType AType, std::int32_t ALength = 0) {
  TKxRowBufferStructure* structure = ABuffer.Structure();
  const int index = structure->FieldCount();
  structure->AddNewField().Init(AName, AType, ALength);
  structure->CalculateRecordSize();
  return index;
}

// The message the buffer writes.
template <typename F>
fakes::TTCPItems Written(F&& AWrite) {
  fakes::TTCPItems items;
  auto writer = MakeRef<fakes::TFakeTCPWriter>(items);
  AWrite(writer.get());
  return items;
}

// Reads the message into the buffer and checks that every item was read.
inline void LoadFrom(TKxCustomRowBuffer& ABuffer, const fakes::TTCPItems& AItems) {
  auto reader = MakeRef<fakes::TFakeTCPReader>(AItems);
  ABuffer.NetLoad(reader.get());
  EXPECT_EQ(reader->Left(), 0u);
}

// The message of an assertion without its unit and line.
template <typename F>
String AssertionText(F&& AAction) {
  const String text = MessageOf<EAssertionFailed>(std::forward<F>(AAction));
  const auto cut = text.find(u" (uData, line ");
  return cut == String::npos ? text : text.substr(0, cut);
}

// The code and message of the KxError the action raises; code -1 when it raises none.
struct TRaised {
  std::int32_t Code = -1;
  String Message;
};
template <typename F>
TRaised KxErrorOf(F&& AAction) {
  try {
    std::forward<F>(AAction)();
  } catch (const KxError& e) {
    return {e.ErrorCode(), e.Message()};
  }
  return {};
}

}  // namespace kx::test
