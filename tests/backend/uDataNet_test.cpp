#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer run time's count of the bytes the program holds (its malloc keeps no other).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

#include "RowBufferTestUtils.h"
#include "backend/uData.h"

namespace kx {
namespace {

using fakes::TTCPItemKind;
using fakes::TTCPItems;
using test::AddField;
using test::AssertionText;
using test::KxErrorOf;
using test::LoadFrom;
using test::Written;

// S text of 5 characters at 0, I integer at 15, B bytes at 20, M memo at 33; 46 bytes.
void MakeStructure(TKxCustomRowBuffer& ABuffer) {
  AddField(ABuffer, u"S", dtString, 5);
  AddField(ABuffer, u"I", dtInteger);
  AddField(ABuffer, u"B", dtVarBytes);
  AddField(ABuffer, u"M", dtMemo);
}

void Fill(TKxCustomRowBuffer& ABuffer, std::int32_t ASeed) {
  ABuffer.SetStrData(0, u"t" + IntToStr(ASeed));
  ABuffer.SetIntDataN(1, TMaybe<std::int32_t>::Create(ASeed % 2 == 0, ASeed));
  const TBytes bytes(static_cast<std::size_t>(ASeed % 3), static_cast<std::uint8_t>(ASeed));
  ABuffer.SetBlobData(2, bytes.data(), static_cast<std::int32_t>(bytes.size()));
  ABuffer.SetMemoData(3, u"memo " + IntToStr(ASeed));
}

void ExpectFilled(TKxCustomRowBuffer& ABuffer, std::int32_t ASeed) {
  EXPECT_EQ(ABuffer.GetStrData(0), u"t" + IntToStr(ASeed));
  EXPECT_EQ(ABuffer.GetIntDataN(1).IsNothing(), ASeed % 2 == 0);
  EXPECT_EQ(ABuffer.GetIntData(1), ASeed);
  EXPECT_EQ(ABuffer.GetBlobData(2), TBytes(static_cast<std::size_t>(ASeed % 3), static_cast<std::uint8_t>(ASeed)));
  EXPECT_EQ(ABuffer.GetMemoData(3), u"memo " + IntToStr(ASeed));
}

// The index of an item of a field in a message that carries the structure.
std::size_t FieldItem(std::size_t AField, std::size_t AItem) { return 3 + 5 * AField + AItem; }

std::vector<String> Kinds(const TTCPItems& AItems) {
  std::vector<String> texts;
  for (const auto& item : AItems) {
    const String text = item.Describe();
    texts.push_back(item.Kind == TTCPItemKind::String ? u"String" : text);
  }
  return texts;
}

TEST(RowBufferNet, SingleRowMessageItemByItem) {
  TKxRowBuffer empty;
  EXPECT_EQ(fakes::Describe(Written([&](IKxTCPWriter* w) { empty.NetSave(w); })),
            (std::vector<String>{u"Integer 0", u"Boolean false", u"String "}));

  TKxRowBuffer buffer;
  MakeStructure(buffer);
  buffer.SetStrData(0, u"ab");
  buffer.SetBlobData(2, TBytes{1, 2, 3}.data(), 3);
  const String check = buffer.Structure()->GetCheckValue();
  const TTCPItems plain = Written([&](IKxTCPWriter* w) { buffer.NetSave(w); });
  EXPECT_EQ(fakes::Describe(plain),
            (std::vector<String>{u"Integer 0", u"Boolean false", u"String " + check, u"Integer 46", u"Binary 46",
                                 u"Boolean true", u"Integer 3", u"Binary 3", u"Integer 0"}));
  EXPECT_EQ(plain[7].Data, (TBytes{1, 2, 3}));

  const TTCPItems full = Written([&](IKxTCPWriter* w) { buffer.NetSaveS(w); });
  EXPECT_EQ(fakes::Describe(full),
            (std::vector<String>{u"Integer 0",  u"Boolean true", u"Integer 4",    u"String S",   u"Integer 1",
                                 u"Integer 15", u"Integer 0",    u"Integer 0",    u"String I",   u"Integer 3",
                                 u"Integer 5",  u"Integer 15",   u"Integer 0",    u"String B",   u"Integer 13",
                                 u"Integer 13", u"Integer 20",   u"Integer 0",    u"String M",   u"Integer 16",
                                 u"Integer 13", u"Integer 33",   u"Integer 0",    u"Integer 46", u"String " + check,
                                 u"Integer 46", u"Binary 46",    u"Boolean true", u"Integer 3",  u"Binary 3",
                                 u"Integer 0"}));

  TKxRowBuffer noRow;
  AddField(noRow, u"I", dtInteger);
  EXPECT_NE(AssertionText([&] { Written([&](IKxTCPWriter* w) { noRow.NetSave(w); }); }), u"<no exception>");
}

TEST(RowBufferNet, SingleRowReadBackEqual) {
  TKxRowBuffer sender;
  MakeStructure(sender);
  AddField(sender, u"F", dtFloat);
  AddField(sender, u"L", dtInt64);
  AddField(sender, u"D", dtDate);
  Fill(sender, 4);
  sender.SetFloatDataN(4, TMaybe<double>::Create(true, -1.5));
  sender.SetIntData(5, std::int64_t{-1} << 50);
  sender.SetFloatData(6, 45000.0);
  const TTCPItems message = Written([&](IKxTCPWriter* w) { sender.NetSaveS(w); });

  TKxParamRowBuffer receiver;
  AddField(receiver, u"OLD", dtMemo);
  receiver.SetMemoData(0, u"replaced");  // its block goes with the old structure
  LoadFrom(receiver, message);
  EXPECT_EQ(receiver.Structure()->GetCheckValue(), sender.Structure()->GetCheckValue());
  EXPECT_EQ(receiver.Structure()->Hash(), sender.Structure()->Hash());
  ExpectFilled(receiver, 4);
  EXPECT_TRUE(receiver.GetFloatDataN(u"F").IsNothing());
  EXPECT_EQ(receiver.GetFloatData(u"F"), -1.5);
  EXPECT_EQ(receiver.GetInt64Data(u"L"), std::int64_t{-1} << 50);
  const void* block = &receiver;
  EXPECT_EQ(receiver.GetBlobData(2, block), 1);
  EXPECT_NE(block, nullptr);

  // A zero-length blob travels as its length alone and arrives without a block.
  sender.SetBlobData(2, nullptr, 0);
  const TTCPItems again = Written([&](IKxTCPWriter* w) { sender.NetSave(w); });
  EXPECT_EQ(fakes::Describe(again)[6], u"Integer 0");
  EXPECT_EQ(fakes::Describe(again)[7], u"Integer 12") << "the memo follows at once";
  LoadFrom(receiver, again);
  EXPECT_EQ(receiver.GetBlobData(2, block), 0);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(receiver.GetMemoData(3), u"memo 4");

  // Without blocks, the image is the whole row: sending it back gives the same message.
  TKxRowBuffer plain;
  AddField(plain, u"S", dtString, 3);
  AddField(plain, u"N", dtInteger);
  plain.SetStrData(0, u"xyz");
  plain.SetIntData(1, 77);
  const TTCPItems first = Written([&](IKxTCPWriter* w) { plain.NetSaveS(w); });
  TKxRowBuffer echo;
  LoadFrom(echo, first);
  const TTCPItems second = Written([&](IKxTCPWriter* w) { echo.NetSaveS(w); });
  ASSERT_EQ(fakes::Describe(second), fakes::Describe(first));
  EXPECT_EQ(second[16].Data, first[16].Data);
}

TEST(RowBufferNet, StructureOmittedUntilItChanges) {
  TKxRowBuffer sender;
  MakeStructure(sender);
  Fill(sender, 1);
  TKxRowBuffer receiver;
  LoadFrom(receiver, Written([&](IKxTCPWriter* w) { sender.NetSaveS(w); }));
  for (std::int32_t seed : {2, 3}) {
    Fill(sender, seed);
    LoadFrom(receiver, Written([&](IKxTCPWriter* w) { sender.NetSave(w); }));
    ExpectFilled(receiver, seed);
  }
  AddField(sender, u"X", dtInteger);
  Fill(sender, 5);
  const TTCPItems changed = Written([&](IKxTCPWriter* w) { sender.NetSave(w); });
  const auto raised = KxErrorOf([&] { LoadFrom(receiver, changed); });
  EXPECT_EQ(raised.Code, 12201);
  EXPECT_EQ(raised.Message, u"Cannot load data because structure is different.");
  LoadFrom(receiver, Written([&](IKxTCPWriter* w) { sender.NetSaveS(w); }));
  ExpectFilled(receiver, 5);
}

TEST(RowBufferNet, RefusedStructureIsNotTaken) {
  TKxRowBuffer sender;
  MakeStructure(sender);
  Fill(sender, 3);
  TKxRowBuffer receiver;
  LoadFrom(receiver, Written([&](IKxTCPWriter* w) { sender.NetSaveS(w); }));
  TKxRowBuffer stranger;
  AddField(stranger, u"A", dtInteger);
  AddField(stranger, u"B", dtInteger);
  stranger.SetIntData(0, 1);
  TTCPItems bad = Written([&](IKxTCPWriter* w) { stranger.NetSaveS(w); });
  bad[FieldItem(1, 3)].Int = 4;  // B would overlap A
  EXPECT_EQ(KxErrorOf([&] { LoadFrom(receiver, bad); }).Code, 12201);
  EXPECT_EQ(receiver.Structure()->FieldCount(), 4);
  EXPECT_EQ(receiver.Structure()->GetCheckValue(), sender.Structure()->GetCheckValue());
  Fill(sender, 6);
  LoadFrom(receiver, Written([&](IKxTCPWriter* w) { sender.NetSave(w); }));
  ExpectFilled(receiver, 6);
}

TEST(RowBufferNet, VersionsMustAgree) {
  TKxMultiRowsBuffer rows;
  MakeStructure(rows);
  TKxRowBuffer single;
  MakeStructure(single);
  Fill(single, 1);
  TKxBatchRowsBuffer batch;
  const struct {
    std::function<TTCPItems()> message;
    TKxCustomRowBuffer* receiver;
  } cases[] = {
      {[&] { return Written([&](IKxTCPWriter* w) { rows.NetSaveS(w); }); }, &single},
      {[&] { return Written([&](IKxTCPWriter* w) { single.NetSaveS(w); }); }, &rows},
      {[&] { return Written([&](IKxTCPWriter* w) { rows.NetSaveS(w); }); }, &batch},
  };
  for (const auto& c : cases) {
    const TTCPItems message = c.message();
    const auto raised = KxErrorOf([&] { LoadFrom(*c.receiver, message); });
    EXPECT_EQ(raised.Code, 12200);
    EXPECT_EQ(raised.Message, u"Cannot load data because of data version.");
  }
  TKxRowBuffer empty;
  TKxRowBuffer target;
  EXPECT_EQ(AssertionText([&] { LoadFrom(target, Written([&](IKxTCPWriter* w) { empty.NetSaveS(w); })); }),
            u"Check structure!");
}

TEST(RowBufferNet, RowsReadBackEqual) {
  TKxMultiRowsBuffer sender;
  MakeStructure(sender);
  for (std::int32_t i = 0; i < 5; ++i) {
    sender.NewRow();
    Fill(sender, i);
  }
  const TTCPItems message = Written([&](IKxTCPWriter* w) { sender.NetSaveS(w); });
  EXPECT_EQ(Kinds(message)[25], u"Integer 5") << "the row count after the check value";
  EXPECT_EQ(Kinds(message)[26], u"Binary 46") << "row images without a record size";

  TKxParamMultiRowsBuffer receiver;
  LoadFrom(receiver, message);
  EXPECT_EQ(receiver.RowCount(), 5);
  EXPECT_EQ(receiver.AvailableRows(), 5);
  receiver.Each([&](TKxMultiRowsBuffer* ABuffer, std::int32_t AIndex) { ExpectFilled(*ABuffer, AIndex); });
  // Loading again replaces the rows and frees their blocks.
  LoadFrom(receiver, Written([&](IKxTCPWriter* w) { sender.NetSave(w); }));
  EXPECT_EQ(receiver.RowCount(), 5);
}

TEST(RowBufferNet, NoRowsAndChangingCounts) {
  TKxMultiRowsBuffer sender;
  AddField(sender, u"N", dtInteger);
  const TTCPItems none = Written([&](IKxTCPWriter* w) { sender.NetSaveS(w); });
  EXPECT_EQ(fakes::Describe(none).back(), u"Integer 0");
  EXPECT_EQ(none[none.size() - 2].Kind, TTCPItemKind::String);

  TKxMultiRowsBuffer receiver;
  LoadFrom(receiver, none);
  EXPECT_EQ(receiver.RowCount(), 0);
  EXPECT_EQ(receiver.AvailableRows(), 0);
  receiver.NewRow();  // room is made although the capacity was 0
  EXPECT_EQ(receiver.AvailableRows(), 100);
  receiver.SetIntData(0, 1);
  EXPECT_EQ(receiver.GetIntData(0), 1);

  for (std::int32_t i = 0; i < 150; ++i) {
    sender.NewRow();
    sender.SetIntData(0, i);
  }
  LoadFrom(receiver, Written([&](IKxTCPWriter* w) { sender.NetSave(w); }));
  EXPECT_EQ(receiver.AvailableRows(), 150);
  sender.Clear();
  for (std::int32_t i = 0; i < 10; ++i) {
    sender.NewRow();
    sender.SetIntData(0, i);
  }
  LoadFrom(receiver, Written([&](IKxTCPWriter* w) { sender.NetSave(w); }));
  EXPECT_EQ(receiver.AvailableRows(), 10);
  EXPECT_EQ(receiver.CurrentRow(), 9) << "the last row read stays current";
  EXPECT_EQ(receiver.GetIntData(0), 9);
  receiver.NewRow();
  EXPECT_EQ(receiver.AvailableRows(), 20);
  EXPECT_EQ(receiver.RowCount(), 11);
}

TEST(RowBufferNet, InputAndBatchRowsTravelWithStructure) {
  TKxInputRowBuffer input;
  input.NewStrData(u"CODE", u"abc");
  input.NewIntData(u"N", 5);
  input.NewMemoData(u"NOTE", u"poznámka");
  TKxInputRowBuffer inputReceiver;
  LoadFrom(inputReceiver, Written([&](IKxTCPWriter* w) { input.NetSaveS(w); }));
  EXPECT_EQ(inputReceiver.GetStrData(u"CODE"), u"abc");
  EXPECT_EQ(inputReceiver.GetIntData(u"N"), 5);
  EXPECT_EQ(inputReceiver.GetMemoData(2), u"poznámka");

  TKxBatchRowsBuffer batch;
  for (const char16_t* text : {u"one", u"", u"three"}) {
    TKxParameters params;
    params.NewFromDataType(dtString, u"TEXT")->SetAsString(text);
    params.NewFromDataType(dtInteger, u"N")->SetAsInteger(static_cast<std::int32_t>(StringView(text).size()));
    batch.NewRowFromParameters(&params);
  }
  batch.UpdateMaxStrSize();
  const TTCPItems message = Written([&](IKxTCPWriter* w) { batch.NetSaveS(w); });
  EXPECT_EQ(Kinds(message)[7], u"Integer 10") << "the measured longest text goes with the field";
  TKxBatchRowsBuffer batchReceiver;
  LoadFrom(batchReceiver, message);
  EXPECT_EQ(batchReceiver.Structure()->Fields(0).MaxStrSize, 10);
  std::vector<String> texts;
  batchReceiver.Each([&](TKxMultiRowsBuffer* ABuffer) { texts.push_back(ABuffer->GetStrData(0)); });
  EXPECT_EQ(texts, (std::vector<String>{u"one", u"", u"three"}));
}

TEST(RowBufferNet, EveryKindItemByItem) {
  TKxMultiRowsBuffer rows;
  AddField(rows, u"N", dtInteger);
  for (std::int32_t i = 1; i <= 2; ++i) {
    rows.NewRow();
    rows.SetIntData(0, i);
  }
  TKxBatchRowsBuffer batch;
  for (const char16_t* text : {u"ab", u""}) {
    TKxParameters params;
    params.NewFromDataType(dtString, u"TEXT")->SetAsString(text);
    batch.NewRowFromParameters(&params);
  }
  TKxInputRowBuffer input;
  input.NewIntData(u"N", 5);

  const String rowsCheck = rows.Structure()->GetCheckValue();
  const String batchCheck = batch.Structure()->GetCheckValue();
  const String inputCheck = input.Structure()->GetCheckValue();
  const TTCPItems rowsPlain = Written([&](IKxTCPWriter* w) { rows.NetSave(w); });
  EXPECT_EQ(fakes::Describe(rowsPlain),
            (std::vector<String>{u"Integer 1", u"Boolean false", u"String " + rowsCheck, u"Integer 2", u"Binary 5",
                                 u"Boolean false", u"Binary 5", u"Boolean false"}));
  EXPECT_EQ(rowsPlain[6].Data, (TBytes{2, 0, 0, 0, 'N'}));
  EXPECT_EQ(fakes::Describe(Written([&](IKxTCPWriter* w) { batch.NetSaveS(w); })),
            (std::vector<String>{u"Integer 2", u"Boolean true", u"Integer 1", u"String TEXT", u"Integer 1",
                                 u"Integer 13", u"Integer 0", u"Integer 0", u"Integer 13", u"String " + batchCheck,
                                 u"Integer 2", u"Binary 13", u"Boolean true", u"Integer 4", u"Binary 4", u"Binary 13",
                                 u"Boolean true", u"Integer 0"}));
  EXPECT_EQ(fakes::Describe(Written([&](IKxTCPWriter* w) { input.NetSaveS(w); })),
            (std::vector<String>{u"Integer 0", u"Boolean true", u"Integer 1", u"String N", u"Integer 3", u"Integer 5",
                                 u"Integer 0", u"Integer 0", u"Integer 5", u"String " + inputCheck, u"Integer 5",
                                 u"Binary 5", u"Boolean false"}));

  // Each read back sends the same message again.
  const struct {
    TKxCustomRowBuffer* sender;
    std::function<std::unique_ptr<TKxCustomRowBuffer>()> receiver;
  } cases[] = {
      {&rows, [] { return std::make_unique<TKxMultiRowsBuffer>(); }},
      {&batch, [] { return std::make_unique<TKxBatchRowsBuffer>(); }},
      {&input, [] { return std::make_unique<TKxInputRowBuffer>(); }},
  };
  for (const auto& c : cases) {
    const TTCPItems sent = Written([&](IKxTCPWriter* w) { c.sender->NetSaveS(w); });
    auto receiver = c.receiver();
    LoadFrom(*receiver, sent);
    EXPECT_EQ(fakes::Describe(Written([&](IKxTCPWriter* w) { receiver->NetSaveS(w); })), fakes::Describe(sent))
        << StringToUtf8(receiver->ClassName());
  }
}

// ---- Declarations the message cannot back

// The bytes the process holds allocated now.
std::size_t AllocatedBytes() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

// Notes the most memory held while the buffer waits for bytes.
class TMeasuringReader : public fakes::TFakeTCPReader {
 public:
  explicit TMeasuringReader(const TTCPItems& AItems) : TFakeTCPReader(AItems), fBaseline(AllocatedBytes()) {}
  void ReadBinary(void* AData, std::int32_t ASize) override {
    const std::size_t now = AllocatedBytes();
    if (now > fBaseline) fMost = std::max(fMost, now - fBaseline);
    TFakeTCPReader::ReadBinary(AData, ASize);
  }
  std::size_t Most() const { return fMost; }

 private:
  std::size_t fBaseline;
  std::size_t fMost = 0;
};

// A blob length or a row count of up to a gigabyte is only a declaration: the message that
// declares it and ends soon after is refused by the reader's read error, without the buffer
// having taken the memory declared first.
TEST(RowBufferNet, DeclaredSizesTakeOnlyWhatTheMessageBrings) {
  TKxRowBuffer blobSender;
  AddField(blobSender, u"B", dtVarBytes);
  blobSender.SetBlobData(0, TBytes(10, 7).data(), 10);
  TKxMultiRowsBuffer rowsSender;
  AddField(rowsSender, u"N", dtInteger);
  rowsSender.NewRow();
  rowsSender.SetIntData(0, 5);

  struct Case {
    const char* name;
    TKxCustomRowBuffer* sender;
    std::function<std::unique_ptr<TKxCustomRowBuffer>()> receiver;
    bool afterImage;  // the declaration follows the row image (a blob length) or precedes it (a row count)
    std::int32_t declared;
  } cases[] = {
      {"a blob of a gigabyte", &blobSender, [] { return std::make_unique<TKxRowBuffer>(); }, true, 0x40000000},
      {"a gigabyte of rows", &rowsSender, [] { return std::make_unique<TKxMultiRowsBuffer>(); }, false,
       0x40000000 / 5},
  };
  for (const Case& c : cases) {
    TTCPItems message = Written([&](IKxTCPWriter* w) { c.sender->NetSaveS(w); });
    std::size_t at = 0;
    while (message[at].Kind != TTCPItemKind::Binary) ++at;
    do at += c.afterImage ? 1 : -1;
    while (message[at].Kind != TTCPItemKind::Integer);
    message[at].Int = c.declared;
    std::unique_ptr<TKxCustomRowBuffer> receiver = c.receiver();
    auto reader = MakeRef<TMeasuringReader>(message);
    EXPECT_THROW(receiver->NetLoad(reader.get()), ETCPError) << c.name;
    EXPECT_LT(reader->Most(), std::size_t{16} * 1024 * 1024) << c.name;
  }
}

// ---- Malformed messages: each refused with 12201, and the buffer stays safe to read.

struct TMessageLayout {
  bool rows = false;          // a multi-row message
  bool withStructure = true;  // the fields are sent
  std::size_t fields = 0;
};

// Reads every field of every row, as a caller would after a failed load.
void ReadEverything(TKxCustomRowBuffer& ABuffer) {
  auto readRow = [](TKxCustomRowBuffer& ARow) {
    for (int i = 0; i < ARow.Structure()->FieldCount(); ++i) {
      try {
        ARow.GetDataAsStringN(i);
      } catch (const Exception&) {
      }
      try {
        if (ARow.Structure()->Fields(i).fDataType == dtVarBytes) ARow.GetBlobData(i);
      } catch (const Exception&) {
      }
    }
  };
  if (auto* rows = dynamic_cast<TKxMultiRowsBuffer*>(&ABuffer)) {
    if (rows->RowCount() > 0) rows->Each([&](TKxMultiRowsBuffer* ARows) { readRow(*ARows); });
  } else if (!ABuffer.IsRowBufferNil()) {
    readRow(ABuffer);
  }
}

TEST(RowBufferNet, MalformedMessagesAreRefused) {
  TKxRowBuffer single;
  MakeStructure(single);
  Fill(single, 7);
  TKxMultiRowsBuffer rows;
  MakeStructure(rows);
  for (std::int32_t i = 0; i < 3; ++i) {
    rows.NewRow();
    Fill(rows, i + 1);
  }
  const TTCPItems singleS = Written([&](IKxTCPWriter* w) { single.NetSaveS(w); });
  const TTCPItems singlePlain = Written([&](IKxTCPWriter* w) { single.NetSave(w); });
  const TTCPItems rowsS = Written([&](IKxTCPWriter* w) { rows.NetSaveS(w); });
  const std::size_t fields = 4;
  const std::size_t checkItem = FieldItem(fields, 1);  // after the record size of the structure

  TKxRowBuffer singleReceiver;
  TKxMultiRowsBuffer rowsReceiver;
  std::mt19937 random(20261212);
  auto pick = [&](std::int32_t ALow, std::int32_t AHigh) {
    return std::uniform_int_distribution<std::int32_t>(ALow, AHigh)(random);
  };
  auto other = [&](std::int32_t AValue) {
    std::int32_t value;
    do value = random() % 4 == 0 ? static_cast<std::int32_t>(random()) : AValue + pick(-40, 40);
    while (value == AValue);
    return value;
  };
  const std::int32_t badTypes[] = {0, 2, 4, 5, 7, 8, 12, 14, 15, 17, 21, 24, 26, 255, -1, 1000};

  for (int round = 0; round < 2000; ++round) {
    const bool useRows = round % 3 == 0;
    const bool plain = !useRows && round % 3 == 1;
    TTCPItems message = useRows ? rowsS : plain ? singlePlain : singleS;
    TKxCustomRowBuffer& receiver = useRows ? static_cast<TKxCustomRowBuffer&>(rowsReceiver) : singleReceiver;
    // The image of the (first) row and the first blob length after it.
    std::size_t image = 0;
    while (message[image].Kind != TTCPItemKind::Binary) ++image;
    const std::size_t blobLength = image + 2;
    String what;
    switch (plain ? pick(7, 9) : pick(0, 8)) {
      case 0:
        message[FieldItem(pick(0, 3), 1)].Int = badTypes[pick(0, 15)];
        what = u"type";
        break;
      case 1: {
        auto& size = message[FieldItem(pick(0, 3), 2)].Int;
        size = other(static_cast<std::int32_t>(size));
        what = u"field size";
        break;
      }
      case 2: {
        auto& offset = message[FieldItem(pick(0, 3), 3)].Int;
        offset = other(static_cast<std::int32_t>(offset));
        what = u"offset";
        break;
      }
      case 3:
        message[FieldItem(fields, 0)].Int = other(46);
        what = u"record size of the structure";
        break;
      case 4:
        message[2].Int = pick(std::numeric_limits<std::int32_t>::min(), -1);
        what = u"field count";
        break;
      case 5:
        message[FieldItem(pick(0, 3), 4)].Int = pick(std::numeric_limits<std::int32_t>::min(), -1);
        what = u"measured text size";
        break;
      case 6:
        if (useRows)
          message[checkItem + 1].Int = pick(std::numeric_limits<std::int32_t>::min(), -1);
        else
          message[image - 1].Int = other(46);
        what = u"row count or record size";
        break;
      case 7: {
        // The text length at the start of the row: negative, odd, or beyond the field's 10 bytes.
        const std::int32_t lengths[] = {-1, -2, std::numeric_limits<std::int32_t>::min(), 1, 3, 9, 12, 1000000};
        const auto length = static_cast<std::uint32_t>(lengths[pick(0, 7)]);
        for (int i = 0; i < 4; ++i)
          message[image].Data[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (8 * i));
        what = u"text length";
        break;
      }
      case 8:
        message[blobLength].Int = pick(std::numeric_limits<std::int32_t>::min(), -1);
        what = u"blob length";
        break;
      default:
        message[plain ? 2 : checkItem].Text = KRLGuid::CreateNewPacked();
        what = u"check value";
        break;
    }
    if (plain && round < 3) LoadFrom(singleReceiver, singleS);  // the receiver knows the structure
    const auto raised = KxErrorOf([&] {
      auto reader = MakeRef<fakes::TFakeTCPReader>(message);
      receiver.NetLoad(reader.get());
    });
    ASSERT_EQ(raised.Code, 12201) << "round " << round << ": " << StringToUtf8(what);
    EXPECT_EQ(raised.Message, u"Cannot load data because structure is different.");
    ReadEverything(receiver);

    if (round % 50 == 49) {
      LoadFrom(singleReceiver, singleS);
      ExpectFilled(singleReceiver, 7);
      LoadFrom(rowsReceiver, rowsS);
      rowsReceiver.Each([&](TKxMultiRowsBuffer* ABuffer, std::int32_t AIndex) { ExpectFilled(*ABuffer, AIndex + 1); });
    }
  }
}

}  // namespace
}  // namespace kx
