/*
 * Pins down how object trees are written to a byte stream and rebuilt from it, mostly by comparing
 * exact bytes, error texts and the state left after a failure. An object goes out as its
 * registered class id followed by its own data, with hierarchical members nested inside their
 * owner. Loading takes the same path back: the id picks the class, the data fills the object, and
 * the loaded notifications run once the root is complete. Later tests put variants, the variant
 * stream and files around that format, then feed the reader over-deep, mistyped and damaged input.
 */
#include "persist/uKxPersistent.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>

#include "core/uKxError.h"
#include "fakes/ExceptionText.h"
#include "fakes/FakePersistent.h"
#include "fakes/TempFolder.h"

namespace kx {
namespace {

using KxPersistent = PersistentFixture;

// root{a{a1}, b}
std::unique_ptr<TTestNode> SmallTree() {
  // Just the root sits in a unique_ptr. Members are passed to AddMember as raw pointers and belong
  // to the tree from then on.
  auto root = std::make_unique<TTestNode>(u"root");
  auto* a = new TTestNode(u"a");
  a->AddMember(new TTestOther(u"a1"));
  root->AddMember(a);
  root->AddMember(new TTestNode(u"b"));
  return root;
}

TEST_F(KxPersistent, WritesTheClassIdThenTheObjectsData) {
  TTestNode node(u"x");
  node.AddMember(new TTestOther(u"y"));
  // Integers are little-endian behind a tag byte: 03 F5 01 is the 16-bit class id 0x01F5, or 501.
  // Then 06 01 78 is the one-character name "x" and 02 01 a member count of 1. The member follows
  // inline in the same layout and ends with its own count, 02 00.
  EXPECT_EQ(ToHex(node.SaveToBytes()), "03 F5 01 06 01 78 02 01 03 F6 01 06 01 79 02 00");
}

TEST_F(KxPersistent, TheFirstRegistrationWinsBothWays) {
  RegisterPersistentClass(TestNodeId, TTestPlain::StaticClass());  // the id again, another class
  RegisterPersistentClass(700, TTestNode::StaticClass());          // the class again, another id
  EXPECT_EQ(&FindPersistentClass(TestNodeId), &TTestNode::StaticClass());
  EXPECT_EQ(GetPersistentClassId(TTestNode::StaticClass()), TestNodeId);
  // The two directions are kept apart. Id 700 was free, so it now finds TTestNode, while TTestNode
  // still saves under TestNodeId because that was its first id.
  EXPECT_EQ(&FindPersistentClass(700), &TTestNode::StaticClass());
  // An ancestor's entry does not stand for its descendants.
  EXPECT_EQ(MessageOf<KxError>([] { GetPersistentClassId(TTestUnregistered::StaticClass()); }),
            u"Perzistentná trieda nie je registrovaná");
}

TEST_F(KxPersistent, RegistryAndClassErrorsCarryTheirCodesAndTexts) {
  TTestNode node;
  // Holds the 32-bit id 65536, which no class is registered under.
  TBytesStream unknownId(HexBytes("04 00 00 01 00 00"));
  // A well-formed TTestPlain object, so the load fails on the class mismatch and not on the bytes.
  TBytesStream plainStream(HexBytes("03 F7 01 02 07"));
  const struct {
    const char* what;
    std::function<void()> action;
    std::int32_t code;
    StringView message;
  } cases[] = {
      {"unknown id", [&] { node.LoadFromStream(unknownId); }, 1750, u"Perzistentná trieda nie je registrovaná"},
      {"unknown id lookup", [] { FindPersistentClass(-5); }, 1750, u"Perzistentná trieda nie je registrovaná"},
      {"stored class differs", [&] { node.LoadFromStream(plainStream); }, 1751,
       u"Nesprávny dátový stream. Očakávaná trieda: TTestNode, načítaná trieda: TTestPlain"},
      {"assign", [&] { node.Assign(&node); }, 1752, u"Priradenie perzistentného objektu nie je implementované"},
  };
  for (const auto& c : cases) {
    // Starts at 0 so that an action which throws nothing fails the code comparison after the try
    // block.
    int code = 0;
    try {
      c.action();
    } catch (const KxError& e) {
      code = e.ErrorCode();
      EXPECT_EQ(e.Message(), c.message) << c.what;
      EXPECT_EQ(e.Severity(), esFatal) << c.what;
    }
    EXPECT_EQ(code, c.code) << c.what;
  }
}

TEST_F(KxPersistent, AnUnregisteredClassFailsBeforeItsOwnBytesAndKeepsTheEnclosingOnes) {
  TTestNode root(u"r");
  root.AddMember(new TTestUnregistered());
  TMemoryStream stream;
  EXPECT_EQ(MessageOf<KxError>([&] { root.SaveToStream(stream); }), u"Perzistentná trieda nie je registrovaná");
  // The root's id, its name "r" and the member count 1 are already out when the member's id lookup
  // fails. The stream is therefore left promising one member that never follows; a failed save
  // does not roll back.
  EXPECT_EQ(ToHex(BytesOf(stream)), "03 F5 01 06 01 72 02 01");

  TTestUnregistered alone;
  TMemoryStream empty;
  EXPECT_EQ(MessageOf<KxError>([&] { alone.SaveToStream(empty); }), u"Perzistentná trieda nie je registrovaná");
  EXPECT_EQ(empty.Size(), 0);
}

TEST_F(KxPersistent, LoadedRunsAfterTheWholeRootRootFirstInReadingOrder) {
  // The bytes come from a separate tree, so the names checked below can only have come from the
  // stream. The old name and the "stale" member must both be gone afterwards.
  const TBytes bytes = SmallTree()->SaveToBytes();
  TTestNode loaded(u"old");
  loaded.AddMember(new TTestNode(u"stale"));
  loaded.LoadFromBytes(bytes);
  EXPECT_EQ(PersistentLog(), (std::vector<String>{u"root", u"a", u"a1", u"b"}));
  EXPECT_TRUE(loaded.State().Empty());
  ASSERT_EQ(loaded.Count(), 2);
  EXPECT_EQ(loaded.Member(0)->Name, u"a");
  EXPECT_EQ(loaded.Member(0)->Member(0)->ClassName(), u"TTestOther");
  EXPECT_EQ(loaded.Member(0)->Member(0)->Owner(), loaded.Member(0));
  EXPECT_TRUE(loaded.Member(0)->Member(0)->State().Empty());
}

TEST_F(KxPersistent, TheStreamStandsRightAfterTheObjectAfterALoad) {
  for (const int nameLength : {3, 6000}) {  // inside one read-ahead buffer and across two
    TTestNode node(String(static_cast<std::size_t>(nameLength), u'n'));
    TMemoryStream stream;
    node.SaveToStream(stream);
    const std::int64_t end = stream.Size();
    // Six foreign bytes behind the object. The reader buffers ahead and may have consumed them, so
    // it has to move the stream back to the object's end; otherwise whatever is stored next would
    // be skipped.
    stream.WriteBuffer("\x02\x07tail", 6);
    stream.SetPosition(0);
    TTestNode loaded;
    loaded.LoadFromStream(stream);
    EXPECT_EQ(loaded.Name, node.Name);
    EXPECT_EQ(stream.Position(), end) << nameLength;
  }
}

TEST_F(KxPersistent, FewerThanTwoBytesLeftLoadsNothing) {
  const struct {
    const char* hex;
    // Position 7 of 8 leaves one byte and position 8 leaves none. Both count as nothing to load:
    // no error, the object untouched and the position not moved.
    std::int64_t position;
  } cases[] = {{"", 0}, {"00", 0}, {"03 F5 01 06 01 78 02 00", 7}, {"03 F5 01 06 01 78 02 00", 8}};
  for (const auto& c : cases) {
    TBytesStream stream(HexBytes(c.hex));
    stream.SetPosition(c.position);
    TTestNode node(u"kept");
    node.LoadFromStream(stream);
    EXPECT_EQ(node.Name, u"kept") << c.hex;
    EXPECT_EQ(stream.Position(), c.position) << c.hex;
  }
}

TEST_F(KxPersistent, TheReaderCreatesTheRootWhenGivenNone) {
  const TBytes bytes = SmallTree()->SaveToBytes();
  TBytesStream stream(bytes);
  TKxReader reader(stream, 4096);
  // With no root passed in, the class id in the stream decides what is created, and the caller
  // owns the result. The class name is asserted before the static_cast below relies on it.
  std::unique_ptr<TKxPersistent> root(reader.ReadRootObject(nullptr));
  ASSERT_EQ(root->ClassName(), u"TTestNode");
  EXPECT_EQ(static_cast<TTestNode*>(root.get())->Count(), 2);
  EXPECT_FALSE(reader.Perform64IO());
}

TEST_F(KxPersistent, AFailedReadKeepsWhatWasReadAndLeavesNoLoadingObjectBehind) {
  TBytes bytes = SmallTree()->SaveToBytes();
  // The stream ends in 06 01 62 02 00 for "b". Dropping three bytes leaves 06 01, a length of 1
  // with no character behind it.
  bytes.erase(bytes.end() - 3, bytes.end());  // b's name is cut
  TTestNode node(u"old");
  EXPECT_EQ(MessageOf<EReadError>([&] { node.LoadFromBytes(bytes); }), SReadError);
  EXPECT_EQ(node.Name, u"root");
  ASSERT_EQ(node.Count(), 1);  // a was complete; b was freed with its failed read
  EXPECT_EQ(node.Member(0)->Name, u"a");
  // Loading is cleared only by a load that completes, so the flag marks this root as partly read.
  // No loaded notification ran either, not even for "a", which had been read in full.
  EXPECT_TRUE(node.State().Contains(TKxPersistentStateItem::Loading));
  EXPECT_TRUE(PersistentLog().empty());
}

TEST_F(KxPersistent, BytesAndVariantsRoundTrip) {
  TTestRecord record;
  // The values sit outside the easy cases: -70000 does not fit 16 bits, 2^40 does not fit 32, and
  // 0.1 has no exact binary form, so the real has to come back bit for bit. The text is non-ASCII
  // and one list item is empty.
  record.Int = -70000;
  record.Big = std::int64_t{1} << 40;
  record.Flag = true;
  record.Real = 0.1;
  record.When = 46000.25;
  record.Text = u"Účet č. 1";
  record.Raw = {0, 1, 255};
  record.Items = {u"a", u""};
  record.AddMember(new TTestNode(u"m"));

  const auto check = [&](const TTestRecord& copy) {
    EXPECT_EQ(copy.Int, record.Int);
    EXPECT_EQ(copy.Big, record.Big);
    EXPECT_EQ(copy.Flag, record.Flag);
    EXPECT_EQ(copy.Real, record.Real);
    EXPECT_EQ(copy.When, record.When);
    EXPECT_EQ(copy.Text, record.Text);
    EXPECT_EQ(copy.Raw, record.Raw);
    EXPECT_EQ(copy.Items, record.Items);
    EXPECT_EQ(copy.Count(), 1);
  };
  TTestRecord fromBytes;
  fromBytes.LoadFromBytes(record.SaveToBytes());
  check(fromBytes);

  const Variant v = record.SaveToVariant();
  EXPECT_EQ(VarType(v), varArray | varByte);
  EXPECT_EQ(VarArrayLowBound(v, 1), 0);
  // The array is zero-based, so its high bound is the byte count minus one.
  EXPECT_EQ(VarArrayHighBound(v, 1), static_cast<int>(record.SaveToBytes().size()) - 1);
  TTestRecord fromVariant;
  fromVariant.LoadFromVariant(v);
  check(fromVariant);
}

TEST_F(KxPersistent, VariantsWithoutBytesLoadNothing) {
  // The last input is a byte array with bounds 0 to -1, which has no elements.
  const Variant inputs[] = {Variant(), Unassigned(), Variant(5), VarArrayCreate({0, -1}, varByte)};
  for (const Variant& v : inputs) {
    TTestNode node(u"kept");
    node.LoadFromVariant(v);
    EXPECT_EQ(node.Name, u"kept");
  }
  TTestNode node;
  EXPECT_EQ(MessageOf<EVariantTypeCastError>([&] {
              // 3 and 245 would fit into bytes, but the array's element type is Variant and it is
              // not converted element by element.
              node.LoadFromVariant(VarArrayOf({Variant(3), Variant(245)}));
            }),
            u"Could not convert variant of type (Array Variant) into type (Array Byte)");
}

TEST_F(KxPersistent, TheVariantStreamConvertsBothWays) {
  TKxVariantStream stream;
  Variant v = VarArrayCreate({0, 9}, varByte);
  stream.WriteToVariant(v);
  EXPECT_TRUE(VarIsClear(v));  // an empty stream clears the variant

  stream.WriteBuffer("\x01\x02\x03", 3);
  Variant shifted = VarArrayCreate({5, 5}, varByte);  // a low bound other than 0 is replaced
  // The position is at the end after the write, yet all three bytes are copied: the stream is read
  // from its start and left at position 0.
  stream.WriteToVariant(shifted);
  EXPECT_EQ(VarArrayLowBound(shifted, 1), 0);
  EXPECT_EQ(VarArrayHighBound(shifted, 1), 2);
  EXPECT_EQ(stream.Position(), 0);

  // Eight elements are cut down to three, so no old tail survives in a reused variant.
  Variant reused = VarArrayCreate({0, 7}, varByte);
  stream.WriteToVariant(reused);
  EXPECT_EQ(VarArrayHighBound(reused, 1), 2);
  EXPECT_EQ(VarArrayGet(reused, {2}), Variant(std::uint8_t{3}));

  TKxVariantStream back;
  back.WriteBuffer("zzzzzz", 6);
  // Reading replaces the content. Six bytes were there and three remain, so the stream has to be
  // truncated as well as overwritten.
  EXPECT_EQ(back.ReadFromVariant(reused), 3);
  EXPECT_EQ(back.Size(), 3);
  EXPECT_EQ(back.Position(), 0);
  EXPECT_EQ(ToHex(BytesOf(back)), "01 02 03");
  // A variant that is no byte array yields 0 and empties the stream, rather than keeping the
  // earlier bytes.
  EXPECT_EQ(back.ReadFromVariant(Variant(u"text")), 0);
  EXPECT_EQ(back.Size(), 0);
}

class KxVariantStreamFiles : public TempFolder {};

TEST_F(KxVariantStreamFiles, CopiesWholeStreamsFromTheirBeginning) {
  TKxVariantStream source;
  source.WriteBuffer("abcdef", 6);  // the position is at the end; the copy still takes it all
  TMemoryStream target;
  target.WriteBuffer("XY", 2);
  source.SaveToStream(target);
  EXPECT_EQ(ToHex(BytesOf(target)), "58 59 61 62 63 64 65 66");

  TKxVariantStream into;
  into.WriteBuffer("12", 2);
  // The target also stands at its end here, and all 8 of its bytes are still taken, giving 2 + 8 =
  // 10.
  into.LoadFromStream(target);  // appended at this stream's position
  EXPECT_EQ(into.Size(), 10);
  EXPECT_EQ(into.Position(), 10);

  source.SaveToFile(PathOf("object.bin"));
  EXPECT_EQ(ReadFile("object.bin"), (TBytes{'a', 'b', 'c', 'd', 'e', 'f'}));
  TKxVariantStream loaded;
  loaded.LoadFromFile(PathOf("object.bin"));
  EXPECT_EQ(ToHex(BytesOf(loaded)), "61 62 63 64 65 66");
}

// A stream nested object in object, Depth objects deep.
TBytes Nested(int ADepth) {
  TBytes bytes;
  for (int i = 0; i < ADepth; ++i) {
    // One level is a class id, an empty name (06 00) and a member count, which is 1 except on the
    // innermost object. A depth of 2 gives 14 bytes.
    const TBytes level = HexBytes(i + 1 < ADepth ? "03 F5 01 06 00 02 01" : "03 F5 01 06 00 02 00");
    bytes.insert(bytes.end(), level.begin(), level.end());
  }
  return bytes;
}

TEST_F(KxPersistent, RefusesNestingDeeperThanTheLimit) {
  TTestNode node;
  // Exactly the limit must still load, with one log entry per object; one level more must fail.
  node.LoadFromBytes(Nested(TKxReader::MaxObjectDepth));
  EXPECT_EQ(PersistentLog().size(), static_cast<std::size_t>(TKxReader::MaxObjectDepth));
  TTestNode deeper;
  EXPECT_EQ(MessageOf<EReadError>([&] { deeper.LoadFromBytes(Nested(TKxReader::MaxObjectDepth + 1)); }),
            SInvalidPropertyValue);
}

TEST_F(KxPersistent, ANonHierarchicalMemberIsRefusedAndFreed) {
  // root "r" with two members: a node, then a plain object
  TTestNode node;
  EXPECT_EQ(MessageOf<EInvalidCast>([&] {
              // The plain object's id is registered, so it is created and read before the cast to
              // a hierarchical member fails. The node "a" before it stays attached.
              node.LoadFromBytes(HexBytes("03 F5 01 06 01 72 02 02 03 F5 01 06 01 61 02 00 03 F7 01 02 07"));
            }),
            u"Invalid class typecast");
  ASSERT_EQ(node.Count(), 1);
  EXPECT_EQ(node.Member(0)->Name, u"a");
}

// Truncated and randomly damaged streams of a record with every kind of value meet only the
// framework's read errors, never a crash, a hang or a foreign exception.
TEST_F(KxPersistent, CorruptStreamsRaiseOnlyTheFrameworksErrors) {
  TTestRecord record;
  record.Int = 300;
  record.Big = -(std::int64_t{1} << 35);
  record.Real = 2.5;
  record.Text = u"žltý kôň";
  record.Raw = {1, 2, 3, 4};
  record.Items = {u"x", u"Path"};
  auto* member = new TTestRecord();
  member->AddMember(new TTestNode(u"leaf"));
  record.AddMember(member);
  record.AddMember(new TTestNode(u"second"));
  const TBytes valid = record.SaveToBytes();

  std::vector<TBytes> inputs;
  // Takes every proper prefix of the valid stream, from empty up to one byte short.
  for (std::size_t n = 0; n < valid.size(); ++n) inputs.emplace_back(valid.begin(), valid.begin() + n);
  // A fixed seed makes the inputs the same on each run, so a failure can be reproduced.
  std::mt19937 random(4242);
  while (inputs.size() < 1400) {
    TBytes damaged = valid;
    const int changes = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < changes; ++i) damaged[random() % damaged.size()] = static_cast<std::uint8_t>(random());
    inputs.push_back(damaged);
  }
  while (inputs.size() < 2000) {
    // At least 2 bytes, because noise[0] and noise[1] are overwritten below and shorter input
    // would load nothing.
    TBytes noise(2 + random() % 64);
    for (auto& b : noise) b = static_cast<std::uint8_t>(random());
    // Start most of them with a known class id so that the reader gets past the first value.
    if (random() % 4 != 0) noise[0] = 0x03, noise[1] = 0xF8, noise.insert(noise.begin() + 2, 0x01);
    inputs.push_back(noise);
  }

  const std::set<String> allowed = {u"EReadError", u"KxError", u"EInvalidCast"};
  for (const TBytes& input : inputs) {
    TTestRecord target;
    try {
      // A load that succeeds is accepted too, since a changed byte may still form a valid stream.
      target.LoadFromBytes(input);
    } catch (const Exception& e) {
      EXPECT_TRUE(allowed.count(e.ClassName())) << ToHex(input) << ": " << StringToUtf8(e.Message());
    } catch (...) {
      ADD_FAILURE() << "foreign exception for " << ToHex(input);
    }
  }
}

}  // namespace
}  // namespace kx
