/*
 * Checks how a row buffer lays out, converts, copies and serialises typed field values, using byte
 * counts and messages worked out by hand. Fields are appended to a structure, which gives each one
 * an offset; values are then written and read by field index, and each field's last byte is its
 * null flag. Text and numbers lie inside the row, while memo and blob contents live in separate
 * blocks that the row refers to. Most tests therefore add every field before setting a value.
 * Failures are checked through helpers that turn a raised error into its code or text.
 */
#include "backend/uData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "RowBufferTestUtils.h"
#include "core/iKRLStreams.h"

namespace kx {
namespace {

using test::AddField;
using test::AssertionText;
using test::KxErrorOf;
using test::Written;

// The row image as the buffer sends it.
TBytes RowImage(TKxCustomRowBuffer& ABuffer) {
  // The buffer is saved into a recording writer and the first binary item is taken as the row, so
  // the tests compare raw bytes without a connection.
  const auto items = Written([&](IKxTCPWriter* w) { ABuffer.NetSave(w); });
  for (const auto& item : items)
    if (item.Kind == fakes::TTCPItemKind::Binary) return item.Data;
  // An empty result means that nothing binary was written; it then fails any comparison with
  // expected bytes.
  return {};
}

// A string takes 4 bytes of length, 2 bytes per character and 1 null flag, so ADDRESS with 50
// characters gives 4 + 100 + 1 = 105. FIRM_ID shows that some names get room for at least 10
// characters: 3 is raised to 10, giving 25, while OBJID keeps its larger 12 and gives 29. Plain ID
// is not widened. For the other types the length passed in has no effect on the size.
TEST(RowBufferField, SizesByTypeAndName) {
  const struct {
    const char16_t* name;
    TKxDataType type;
    std::int32_t length;
    std::int32_t size;
  } cases[] = {
      {u"ADDRESS", dtString, 50, 105},
      {u"FIRM_ID", dtString, 3, 25},
      {u"objid", dtString, 10, 25},
      {u"ID", dtString, 3, 11},
      {u"NAME", dtString, 0, 5},
      {u"OBJID", dtString, 12, 29},
      {u"N", dtInteger, -1, 5},
      {u"F", dtFloat, -1, 9},
      {u"D", dtDate, 7, 9},
      {u"T", dtTime, 0, 9},
      {u"DT", dtDateTime, 0, 9},
      {u"I", dtInt64, 0, 9},
      {u"B", dtVarBytes, 0, 13},
      {u"M", dtMemo, 100, 13},
  };
  for (const auto& c : cases) {
    TKxRowBufferField field;
    // Values that Init would not produce by itself, so that a reset of either member would show
    // up.
    field.fFieldOffset = 7;
    field.MaxStrSize = 3;
    field.Init(c.name, c.type, c.length);
    EXPECT_EQ(field.fBufferSize, c.size) << StringToUtf8(c.name);
    EXPECT_EQ(field.fFieldName, c.name);
    EXPECT_EQ(field.fFieldOffset, 7) << "Init leaves the offset";
    EXPECT_EQ(field.MaxStrSize, 3) << "Init leaves the measured text size";
  }
}

// A name that is too long is cut to 30 characters, whereas an unsupported type or an impossible
// length raises an assertion.
TEST(RowBufferField, InitRefusesWhatARowCannotHold) {
  TKxRowBufferField field;
  field.Init(String(40, u'x'), dtInteger, 0);
  EXPECT_EQ(field.fFieldName, String(30, u'x'));
  EXPECT_EQ(AssertionText([&] { field.Init(u"B", dtBoolean, 1); }), u"5");
  EXPECT_EQ(AssertionText([&] { field.Init(u"C", dtCurrency, 1); }), u"7");
  // By the size rule a length of -3 would give 4 - 6 + 1 = -1 bytes. A length of -1 still gives a
  // positive 3 and is accepted, which the next test makes use of.
  EXPECT_NE(AssertionText([&] { field.Init(u"S", dtString, -3); }), u"<no exception>");
}

TEST(RowBufferField, DataSizeAndCharacterLength) {
  TKxRowBufferField field;
  field.Init(u"S", dtString, 5);
  // The field takes 15 bytes. Without the 4 length bytes and the flag 10 remain for text, which is
  // 5 characters; the value size of 14 leaves out just the flag.
  EXPECT_EQ(field.GetDataSize(), 10);
  EXPECT_EQ(field.GetCharLength(), 5);
  EXPECT_EQ(field.GetValueSize(), 14);
  field.fFieldOffset = 10;
  // The flag follows the value directly: offset 10 plus value size 14 gives 24.
  EXPECT_EQ(field.GetNullFlagPos(), 24);
  const struct {
    TKxDataType type;
    std::int32_t dataSize;
  } sizes[] = {{dtInteger, 4}, {dtFloat, 8}, {dtInt64, 8}, {dtVarBytes, 0}, {dtMemo, 0}};
  // The same field object is initialised again for each type, so nothing of the previous type may
  // survive. Types kept in a block report 0, because the row itself holds none of their contents.
  for (const auto& c : sizes) {
    field.Init(u"X", c.type, 0);
    EXPECT_EQ(field.GetDataSize(), c.dataSize) << c.type;
    const auto raised = KxErrorOf([&] { field.GetCharLength(); });
    EXPECT_EQ(raised.Code, 12203);
    EXPECT_EQ(raised.Message, u"Cannot return character length for not string data.");
  }
  field.Init(u"D", dtDate, 0);
  // Init accepts a date field, but asking for its data size raises. Date fields can be part of a
  // structure without every operation supporting them.
  EXPECT_EQ(AssertionText([&] { field.GetDataSize(); }), u"9");

  field.Init(u"S", dtString, -1);  // three bytes: no room even for the length
  // Taking the length and flag bytes from 3 gives -2, which must be reported as an error of its
  // own rather than returned as a character count.
  const auto raised = KxErrorOf([&] { field.GetCharLength(); });
  EXPECT_EQ(raised.Code, 12204);
  EXPECT_EQ(raised.Message, u"Problem with data - minus length beeing returned.");
}

TEST(RowBufferStructure, OffsetsFollowOneAnother) {
  TKxRowBuffer buffer;
  AddField(buffer, u"CODE", dtString, 5);
  AddField(buffer, u"COUNT", dtInteger);
  AddField(buffer, u"NOTE", dtMemo);
  const TKxRowBufferStructure* s = buffer.Structure();
  // Each offset is the sum of the sizes before it: the string takes 15 bytes, the integer 5 more,
  // and the memo 13, so the record ends at 33.
  EXPECT_EQ(s->Fields(0).fFieldOffset, 0);
  EXPECT_EQ(s->Fields(1).fFieldOffset, 15);
  EXPECT_EQ(s->Fields(2).fFieldOffset, 20);
  EXPECT_EQ(s->RecordSize(), 33);
  EXPECT_TRUE(s->HasBlobs());
  EXPECT_EQ(buffer.GetDataSize(), 33);
  buffer.SetMemoData(2, u"hello");
  // The data size counts block contents on top of the record: "hello" is 5 characters of 2 bytes,
  // so 33 becomes 43.
  EXPECT_EQ(buffer.GetDataSize(), 43);
  // A memo's 13 bytes in the row without the flag are 12, and 10 bytes of text make 22. The string
  // field has no block and reports its fixed 14, whether or not text has been set.
  EXPECT_EQ(buffer.GetAllocatedSize(2), 22);
  EXPECT_EQ(buffer.GetAllocatedSize(0), 14);
}

TEST(RowBufferStructure, FindFieldIgnoresLetterCase) {
  TKxRowBuffer buffer;
  AddField(buffer, u"Firm_Id", dtString, 3);
  AddField(buffer, u"Amount", dtFloat);
  EXPECT_EQ(buffer.Structure()->FindField(u"FIRM_ID"), 0);
  EXPECT_EQ(buffer.Structure()->FindField(u"amount"), 1);
  // A longer name that starts with a field's name must not match; -1 stands for not found.
  EXPECT_EQ(buffer.Structure()->FindField(u"amounts"), -1);
}

// The hash depends on content alone, so two separately built structures with the same name and
// type agree. Because the length is left out, equal hashes do not prove equal row layouts.
TEST(RowBufferStructure, HashOfNamesAndTypes) {
  TKxRowBuffer buffer;
  EXPECT_EQ(buffer.Structure()->Hash(), u"00000000");
  AddField(buffer, u"CODE", dtString, 5);
  EXPECT_EQ(buffer.Structure()->Hash(), u"53E3E498");
  TKxRowBuffer other;
  AddField(other, u"CODE", dtString, 50);  // the length is not part of the hash
  EXPECT_EQ(other.Structure()->Hash(), u"53E3E498");
}

// The check value identifies one state of a structure. It stays the same between calls, travels
// with AssignFrom, and is replaced after a change, so two structures that share it have not
// diverged since the copy.
TEST(RowBufferStructure, CheckValuesAdoptedByCopiesAndRenewedByChanges) {
  TKxRowBuffer source;
  EXPECT_EQ(source.Structure()->GetCheckValue(), u"") << "a new structure has none";
  AddField(source, u"CODE", dtString, 5);
  const String first = source.Structure()->GetCheckValue();
  EXPECT_EQ(first.size(), 26u);
  EXPECT_EQ(source.Structure()->GetCheckValue(), first) << "unchanged, the same value";

  TKxRowBuffer copy;
  copy.Structure()->AssignFrom(source.Structure());
  EXPECT_EQ(copy.Structure()->GetCheckValue(), first);
  EXPECT_EQ(copy.Structure()->Hash(), source.Structure()->Hash());
  EXPECT_EQ(copy.Structure()->RecordSize(), 15);

  AddField(copy, u"N", dtInteger);
  const String changed = copy.Structure()->GetCheckValue();
  EXPECT_NE(changed, first);
  // The copy has its own identity after the assignment, so changing it must leave the source's
  // value alone.
  EXPECT_EQ(source.Structure()->GetCheckValue(), first);
  AddField(copy, u"M", dtInteger);
  // A second change must renew the value again, not just the first one after copying.
  EXPECT_NE(copy.Structure()->GetCheckValue(), changed);

  copy.Structure()->Clear();
  EXPECT_EQ(copy.Structure()->FieldCount(), 0);
  EXPECT_EQ(copy.Structure()->RecordSize(), 0);
  EXPECT_EQ(copy.Structure()->GetCheckValue().size(), 26u) << "the cleared structure is a change too";
}

TEST(RowBufferStructure, ReplacementFields) {
  TKxRowBuffer buffer;
  AddField(buffer, u"CODE", dtString, 5);
  EXPECT_FALSE(buffer.Structure()->HasReplacements());
  // The leading blanks must not hide the marker in the name.
  AddField(buffer, u"  @{WHERE}", dtString, 5);
  EXPECT_TRUE(buffer.Structure()->HasReplacements());
}

// No row memory exists until the first access, and even a read allocates it. The new row reads as
// not null, with empty text and zero numbers, instead of raising or returning nulls.
TEST(RowBuffer, FreshRowReadsValues) {
  TKxRowBuffer buffer;
  AddField(buffer, u"S", dtString, 4);
  AddField(buffer, u"I", dtInteger);
  AddField(buffer, u"F", dtFloat);
  AddField(buffer, u"M", dtMemo);
  EXPECT_TRUE(buffer.IsRowBufferNil());
  EXPECT_TRUE(buffer.GetStrDataN(0).IsJust());
  EXPECT_FALSE(buffer.IsRowBufferNil());
  EXPECT_EQ(buffer.GetStrData(0), u"");
  EXPECT_TRUE(buffer.GetIntDataN(1).IsJust());
  EXPECT_EQ(buffer.GetIntData(1), 0);
  EXPECT_TRUE(buffer.GetFloatDataN(2).IsJust());
  EXPECT_EQ(buffer.GetFloatData(2), 0.0);
  EXPECT_TRUE(buffer.GetMemoDataN(3).IsJust());
  EXPECT_EQ(buffer.GetMemoData(3), u"");
}

TEST(RowBuffer, ValueBytesAndNullFlags) {
  TKxRowBuffer buffer;
  AddField(buffer, u"S", dtString, 3);  // 0..10
  AddField(buffer, u"I", dtInteger);    // 11..15
  AddField(buffer, u"F", dtFloat);      // 16..24
  AddField(buffer, u"L", dtInt64);      // 25..33
  // The length prefix counts bytes, not characters: "ab" is stored as 4, followed by the two
  // characters and 2 unused zero bytes, because the field has room for 3.
  buffer.SetStrData(0, u"ab");
  buffer.SetIntDataN(1, Maybe::Nothing<std::int32_t>());
  // The first argument true marks the value as null while 7 is still stored. In the image, 'A' is
  // the flag of a null field and 'N' of one that is not null.
  buffer.SetIntDataN(1, TMaybe<std::int32_t>::Create(true, 7));
  buffer.SetFloatData(2, 1.5);
  buffer.SetIntDataN(3, TMaybe<std::int64_t>::Create(true, std::int64_t{-2}));
  // Numbers are stored with the low byte first and without padding between fields, so they start
  // at odd offsets such as 11 and 25. The image is 11 + 5 + 9 + 9 = 34 bytes long.
  const TBytes expected = {4, 0, 0, 0, 'a', 0,    'b',  0,   0,    0,    'N',  7,    0,    0,    0,    'A',  0,
                           0, 0, 0, 0, 0,   0xF8, 0x3F, 'N', 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'A'};
  EXPECT_EQ(RowImage(buffer), expected);

  EXPECT_TRUE(buffer.GetIntDataN(1).IsNothing());
  EXPECT_EQ(buffer.GetIntData(1), 7) << "the value bytes of a null field";
  EXPECT_TRUE(buffer.GetInt64DataN(3).IsNothing());
  EXPECT_EQ(buffer.GetInt64Data(3), -2);
  EXPECT_TRUE(buffer.GetFloatDataN(2).IsJust());
}

// A boolean is stored as text in a one-character string field, 'A' for true and 'N' for false.
// These letters are the value and are separate from the null flag, which uses the same two
// letters.
TEST(RowBuffer, BooleansAsOneLetter) {
  TKxRowBuffer buffer;
  AddField(buffer, u"B", dtString, 1);
  buffer.SetBoolData(0, true);
  EXPECT_EQ(buffer.GetStrData(0), u"A");
  EXPECT_TRUE(buffer.GetBoolData(0));
  buffer.SetBoolData(0, false);
  EXPECT_EQ(buffer.GetStrData(0), u"N");
  EXPECT_FALSE(buffer.GetBoolData(0));
  // Reading accepts the small letter as well, though writing produces the capital.
  buffer.SetStrData(0, u"a");
  EXPECT_TRUE(buffer.GetBoolData(0));
  buffer.SetBoolDataN(0, Maybe::Nothing<bool>());
  EXPECT_TRUE(buffer.GetBoolDataN(0).IsNothing());
}

TEST(RowBuffer, TextLongerThanItsFieldWritesNothing) {
  TKxRowBuffer buffer;
  AddField(buffer, u"S", dtString, 3);
  AddField(buffer, u"I", dtInteger);
  buffer.SetIntData(1, 99);
  // Text that fills the field exactly is accepted; one character more must raise before any byte
  // is written. The neighbouring integer is checked too, since an overrun would land there.
  buffer.SetStrData(0, u"abc");
  EXPECT_NE(AssertionText([&] { buffer.SetStrData(0, u"abcd"); }), u"<no exception>");
  EXPECT_EQ(buffer.GetStrData(0), u"abc");
  EXPECT_EQ(buffer.GetIntData(1), 99);
  // A value of another width than the field's never reaches past its area either.
  EXPECT_NE(AssertionText([&] { buffer.SetFloatData(1, 2.0); }), u"<no exception>");
  EXPECT_EQ(buffer.GetIntData(1), 99);
}

TEST(RowBuffer, ConversionsBetweenNumbers) {
  TKxRowBuffer buffer;
  AddField(buffer, u"I", dtInteger);
  AddField(buffer, u"L", dtInt64);
  AddField(buffer, u"F", dtFloat);
  AddField(buffer, u"D", dtDateTime);
  buffer.SetIntData(0, -5);
  // The lowest value that still fits in 32 bits; an Int64 field is range checked when it is read
  // as an integer.
  buffer.SetIntData(1, std::int64_t{-2147483648LL});
  // Fractions are dropped towards zero, so -2.7 reads as -2 and not -3.
  buffer.SetFloatData(2, -2.7);
  // This is 2^32 + 2 and a fraction. Read as 64 bits it gives 4294967298; read as 32 bits it wraps
  // to 2 without an error, unlike an Int64 field whose value is too large.
  buffer.SetFloatData(3, 4294967298.75);
  EXPECT_EQ(buffer.GetIntData(1), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(buffer.GetIntData(2), -2);
  EXPECT_EQ(buffer.GetIntData(3), 2) << "the low 32 bits of the truncated value";
  EXPECT_EQ(buffer.GetInt64Data(0), -5);
  EXPECT_EQ(buffer.GetInt64Data(2), -2);
  EXPECT_EQ(buffer.GetInt64Data(3), 4294967298);
  EXPECT_EQ(buffer.GetFloatData(0), -5.0);
  EXPECT_EQ(buffer.GetFloatData(1), -2147483648.0);
  EXPECT_EQ(buffer.GetFloatData(3), 4294967298.75);
}

TEST(RowBuffer, ConversionFailuresNameMethodFieldAndTypes) {
  TKxRowBuffer buffer;
  AddField(buffer, u"BIG", dtInt64);
  AddField(buffer, u"NAME", dtString, 5);
  AddField(buffer, u"  ", dtVarBytes);
  AddField(buffer, u"F", dtFloat);
  // One more than the largest 32-bit integer, so the read must raise instead of wrapping.
  buffer.SetIntData(0, std::int64_t{2147483648LL});
  const String overflowText =
      u"Metóda TKxCustomRowBuffer.GetIntData:\r\nDáta stĺpca \"BIG\" nie je možné čítať ako typ \"dtInteger\", dáta "
      u"načítané z databázy sú typu \"dtInt64\" a obsahujú väčšiu hodnotu, ako sa vojde do typu Integer.";
  const struct {
    std::function<void()> read;
    String message;
  } cases[] = {
      {[&] { buffer.GetIntData(0); }, overflowText},
      {[&] { buffer.GetFloatData(1); },
       u"Metóda TKxCustomRowBuffer.GetFloatData:\r\nDáta stĺpca \"NAME\" nie je možné čítať ako typ \"dtFloat\", dáta "
       u"načítané z databázy sú typu \"dtString\"."},
      {[&] { buffer.GetIntDataN(2); },
       u"Metóda TKxCustomRowBuffer.GetIntData:\r\nDáta stĺpca \"<neznámy názov>\" nie je možné čítať ako typ "
       u"\"dtInteger\", dáta načítané z databázy sú typu \"dtVarBytes\"."},
      {[&] { buffer.GetInt64Data(1); },
       u"Metóda TKxCustomRowBuffer.GetInt64Data:\r\nDáta stĺpca \"NAME\" nie je možné čítať ako typ \"dtInt64\", dáta "
       u"načítané z databázy sú typu \"dtString\"."},
  };
  // The messages are compared in full because they carry the details: the reading method, the
  // column, the requested type and the stored type. GetIntDataN reports itself as GetIntData, and
  // a column name made of blanks is replaced by a placeholder.
  for (const auto& c : cases) {
    const auto raised = KxErrorOf(c.read);
    EXPECT_EQ(raised.Code, 12200);
    EXPECT_EQ(raised.Message, c.message);
  }
  // The severity is read from the exception object itself; the loop above has already shown that
  // this call raises.
  try {
    buffer.GetIntData(0);
  } catch (const KxError& e) {
    EXPECT_EQ(e.Severity(), esFatal);
  }

  // A float that is no number or beyond 64 bits has no integer value.
  for (double value : {std::nan(""), 1e30, -1e19, std::numeric_limits<double>::infinity()}) {
    // Storing such a value is allowed; the error comes when it is read as an integer. -1e19 lies
    // just below the 64-bit range, which ends near -9.22e18.
    buffer.SetFloatData(3, value);
    const auto asInteger = KxErrorOf([&] { buffer.GetIntData(3); });
    EXPECT_EQ(asInteger.Code, 12200) << value;
    EXPECT_NE(asInteger.Message.find(u"\"dtInteger\", dáta načítané z databázy sú typu \"dtFloat\" a obsahujú"),
              String::npos);
    const auto asInt64 = KxErrorOf([&] { buffer.GetInt64Data(3); });
    EXPECT_EQ(asInt64.Code, 12200) << value;
    EXPECT_NE(asInt64.Message.find(u"GetInt64Data"), String::npos);
  }
}

// Text and memo fields can be read through each other's getters, although one keeps its characters
// in the row and the other in a block.
TEST(RowBuffer, MemoAndTextReadEachOther) {
  TKxRowBuffer buffer;
  AddField(buffer, u"S", dtString, 10);
  AddField(buffer, u"M", dtMemo);
  buffer.SetStrData(0, u"krátky");
  buffer.SetMemoData(1, u"dlhý text");
  EXPECT_EQ(buffer.GetStrData(1), u"dlhý text");
  EXPECT_EQ(buffer.GetMemoData(0), u"krátky");
  EXPECT_EQ(buffer.GetDataAsString(1), u"dlhý text");
  buffer.SetMemoData(1, u"");
  // Starts as a non-null pointer, so the null seen afterwards must have been written by the call.
  const void* block = &buffer;
  EXPECT_EQ(buffer.GetMemoData(1, block), 0);
  EXPECT_EQ(block, nullptr) << "an empty text frees the block";
}

TEST(RowBuffer, BlobsThroughStreamsPointersAndBytes) {
  TKxRowBuffer buffer;
  AddField(buffer, u"B", dtVarBytes);
  const TBytes bytes = {1, 2, 3, 4, 5};
  TKRLMemoryStream source(bytes);
  source.SetPosition(3);  // the whole stream counts, from its start
  buffer.SetBlobData(0, source);
  EXPECT_EQ(buffer.GetBlobData(0), bytes);

  // The target is longer than the blob on purpose: its old contents must be replaced and cut to 5
  // bytes, not just overwritten at the front. The position ends up after the last byte.
  TKRLMemoryStream target(TBytes{9, 9, 9, 9, 9, 9, 9, 9});
  buffer.GetBlobData(0, target);
  EXPECT_EQ(target.ToBytes(), bytes);
  EXPECT_EQ(target.Position(), 5);

  buffer.SetBlobDataN(0, TMaybe<const void*>::Create(true, bytes.data()), 2);
  // The stream travels inside the maybe. For a null field the maybe comes back as nothing, yet the
  // stream has still received the stored bytes.
  TMaybe<TStream*> maybe = Maybe::Just<TStream*>(&target);
  buffer.GetBlobDataN(0, maybe);
  EXPECT_TRUE(maybe.IsNothing());
  EXPECT_EQ(target.ToBytes(), (TBytes{1, 2}));
  EXPECT_EQ(buffer.GetBlobDataN(0).fValue, (TBytes{1, 2})) << "the bytes of a null field still come";

  const void* block = nullptr;
  EXPECT_EQ(buffer.GetBlobData(0, block), 2);
  // The source pointer refers to the block being replaced, so the setter has to copy the byte out
  // before it frees the old block.
  buffer.SetBlobData(0, block, 1);  // from the buffer's own block
  EXPECT_EQ(buffer.GetBlobData(0), (TBytes{1}));
  TKRLMemoryStream empty;
  buffer.SetBlobData(0, empty);
  EXPECT_EQ(buffer.GetBlobData(0, block), 0);
  EXPECT_EQ(block, nullptr);
  // Blob access to a field without a block slot would read a reference out of text bytes.
  AddField(buffer, u"S", dtString, 10);
  EXPECT_NE(AssertionText([&] { buffer.GetBlobData(1); }), u"<no exception>");
}

TEST(RowBuffer, ValueAsText) {
  TKxRowBuffer buffer;
  AddField(buffer, u"S", dtString, 5);
  AddField(buffer, u"I", dtInteger);
  AddField(buffer, u"F", dtFloat);
  AddField(buffer, u"L", dtInt64);
  AddField(buffer, u"M", dtMemo);
  AddField(buffer, u"B", dtVarBytes);
  AddField(buffer, u"D", dtDate);
  buffer.SetStrData(0, u"abc");
  // Null flag set and value 0: the variant with N reports nothing, while the plain one ignores the
  // flag and formats the stored value.
  buffer.SetIntDataN(1, TMaybe<std::int32_t>::Create(true, 0));
  buffer.SetFloatData(2, 2.5);
  buffer.SetIntData(3, std::int64_t{1} << 40);
  buffer.SetMemoData(4, u"memo");
  const TBytes bytes = {0xAB, 0x01};
  buffer.SetBlobData(5, bytes.data(), 2);
  EXPECT_EQ(buffer.GetDataAsString(0), u"abc");
  EXPECT_TRUE(buffer.GetDataAsStringN(1).IsNothing());
  EXPECT_EQ(buffer.GetDataAsString(1), u"0");
  EXPECT_EQ(buffer.GetDataAsString(3), u"1099511627776");
  EXPECT_EQ(buffer.GetDataAsString(4), u"memo");
  // A blob has no single-value text and raises, yet the dump of the whole row further down writes
  // it as hexadecimal digits.
  const auto raised = KxErrorOf([&] { buffer.GetDataAsString(5); });
  EXPECT_EQ(raised.Code, 12202);
  EXPECT_EQ(raised.Message, u"Dáta typu BLOB nie je možné vrátiť ako text");
  EXPECT_EQ(AssertionText([&] { buffer.GetDataAsString(6); }), u"9");

  EXPECT_EQ(AssertionText([&] { buffer.Text(false); }), u"9") << "a date field has no text form";
  // The date field has to go before the whole row can be dumped, so the structure is rebuilt and
  // the values are set again.
  buffer.Structure()->Clear();
  AddField(buffer, u"S", dtString, 5);
  AddField(buffer, u"I", dtInteger);
  AddField(buffer, u"B", dtVarBytes);
  AddField(buffer, u"L", dtInt64);
  buffer.SetStrData(0, u"x");
  buffer.SetIntData(1, -3);
  buffer.SetBlobData(2, bytes.data(), 2);
  buffer.SetIntData(3, std::int64_t{-1} << 40);
  // Each field is written as name, equals sign, value and semicolon. With true, line breaks come
  // between fields and none follows the last.
  EXPECT_EQ(buffer.Text(false), u"S=x;I=-3;B=AB01;L=-1099511627776;");
  EXPECT_EQ(buffer.Text(true), u"S=x;\r\nI=-3;\r\nB=AB01;\r\nL=-1099511627776;");
}

TEST(RowBuffer, CopiesOwnTheirBlocks) {
  auto source = std::make_unique<TKxRowBuffer>();
  AddField(*source, u"CODE", dtString, 5);
  AddField(*source, u"DATA", dtVarBytes);
  AddField(*source, u"NOTE", dtMemo);
  source->SetStrData(0, u"X1");
  // The temporary byte array is gone after this statement, so the buffer must copy the bytes
  // during the call.
  source->SetBlobData(1, TBytes{1, 2, 3}.data(), 3);
  source->SetMemoDataN(2, TMaybe<String>::Create(true, u"note"));

  TKxRowBuffer copy;
  // Assignment takes over the structure with its check value as well as the row, and gives every
  // block a new copy. Sharing blocks would leave the copy with freed memory once the source
  // changes or is destroyed.
  copy.AssignFrom(source.get());
  EXPECT_EQ(copy.Structure()->GetCheckValue(), source->Structure()->GetCheckValue());
  const void* sourceBlock = nullptr;
  const void* copyBlock = nullptr;
  source->GetBlobData(1, sourceBlock);
  copy.GetBlobData(1, copyBlock);
  EXPECT_NE(sourceBlock, copyBlock);

  source->SetBlobData(1, TBytes{7}.data(), 1);
  // Destroying the source frees its blocks; the reads below work only if the copy has its own.
  source.reset();
  EXPECT_EQ(copy.GetStrData(0), u"X1");
  EXPECT_EQ(copy.GetBlobData(1), (TBytes{1, 2, 3}));
  EXPECT_TRUE(copy.GetMemoDataN(2).IsNothing());
  EXPECT_EQ(copy.GetMemoData(2), u"note");

  // Copying again over a row with blocks frees them first (the sanitizer sees any leak).
  TKxRowBuffer again;
  again.AssignFrom(&copy);
  again.AssignFrom(&copy);
  EXPECT_EQ(again.GetBlobData(1), (TBytes{1, 2, 3}));
}

// A row cannot be allocated without fields, and an input buffer that already holds a value refuses
// new fields unless the update hack is switched on.
TEST(RowBuffer, StructureRules) {
  TKxRowBuffer empty;
  EXPECT_EQ(AssertionText([&] { empty.AllocRowBuffer(10, true); }), u"Check structure!");

  TKxInputRowBuffer input;
  input.NewIntData(u"A", 1);
  EXPECT_EQ(AssertionText([&] { AddField(input, u"B", dtInteger); }), u"Cannot change structure!");
  input.Structure()->SetUpdateHack(true);
  AddField(input, u"B", dtInteger);
  EXPECT_EQ(input.Structure()->FieldCount(), 2);
  EXPECT_EQ(input.GetIntData(0), 1) << "an input buffer keeps its values when its structure grows";
}

// CreateParameters makes one parameter per field, in field order and with the field's name, and
// carries over the value but not the null flag. The buffer itself keeps its flags and can still be
// read by name.
TEST(BufferFunc, RowIntoParametersAndBack) {
  TKxParamRowBuffer buffer;
  AddField(buffer, u"S", dtString, 5);
  AddField(buffer, u"I", dtInteger);
  AddField(buffer, u"F", dtFloat);
  AddField(buffer, u"D", dtDateTime);
  AddField(buffer, u"L", dtInt64);
  AddField(buffer, u"B", dtVarBytes);
  AddField(buffer, u"M", dtMemo);
  buffer.SetStrData(0, u"abc");
  buffer.SetIntDataN(1, TMaybe<std::int32_t>::Create(true, 12));
  buffer.SetFloatData(2, 1.25);
  buffer.SetFloatData(3, 45000.5);
  buffer.SetIntData(4, std::int64_t{1} << 35);
  buffer.SetBlobData(5, TBytes{5, 6}.data(), 2);
  buffer.SetMemoData(6, u"memo");

  TKxParameters params;
  // A leftover parameter, there to show that the list is emptied first: 7 fields give 7
  // parameters, not 8.
  params.NewFromDataType(dtString, u"OLD");
  buffer.CreateParameters(&params);
  ASSERT_EQ(params.Count(), 7);
  EXPECT_EQ(params.ParamByName(u"OLD"), nullptr);
  EXPECT_EQ(params.Params(0)->Name(), u"S");
  EXPECT_EQ(params.Params(0)->GetAsString(), u"abc");
  EXPECT_EQ(params.Params(1)->GetAsInteger(), 12) << "null flags stay behind";
  EXPECT_EQ(params.Params(2)->GetAsFloat(), 1.25);
  EXPECT_EQ(params.Params(3)->DataType(), dtDateTime);
  EXPECT_EQ(params.Params(3)->GetAsDateTime(), 45000.5);
  EXPECT_EQ(params.Params(4)->GetAsInt64(), std::int64_t{1} << 35);
  EXPECT_EQ(params.Params(5)->GetAsBytes(), (TBytes{5, 6}));
  EXPECT_EQ(params.Params(6)->GetAsString(), u"memo");

  EXPECT_EQ(buffer.GetStrData(u"s"), u"abc");
  EXPECT_TRUE(buffer.GetIntDataN(u"I").IsNothing());
  EXPECT_EQ(buffer.GetInt64Data(u"L"), std::int64_t{1} << 35);
  EXPECT_EQ(buffer.GetDataAsString(u"I"), u"12");
  // An unknown name and a missing parameter list both raise; neither is quietly skipped.
  EXPECT_NE(AssertionText([&] { buffer.GetStrData(u"MISSING"); }), u"<no exception>");
  EXPECT_NE(AssertionText([&] { buffer.CreateParameters(nullptr); }), u"<no exception>");
  TKxParameters wrong;
  TKxParameter* boolean = wrong.NewFromDataType(dtBoolean, u"X");
  // Going back, the parameter's own type decides: a boolean is refused with the same assertion
  // text that Init gives for that type.
  EXPECT_EQ(AssertionText([&] { buffer.GetParamData(0, boolean); }), u"5");
}

}  // namespace
}  // namespace kx
