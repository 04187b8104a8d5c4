/*
 * Checks the binary data tree through its node and attribute handles: value conversion, writes
 * with defaults, navigation, deletion, lifetime, extensions and streaming. Each test starts with a
 * fresh tree from NewBinaryDataTree, and the fixture brings the core up before the test body and
 * down after it. The streaming tests pass trees through Saved and LoadInto as plain byte arrays,
 * so that the stored form can be compared exactly and damaged input can be written by hand.
 */
#include "persist/uDataTree.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "core/KxCoreStartup.h"
#include "core/iKRLBuffers.h"
#include "fakes/ExceptionText.h"
#include "fakes/FakePersistent.h"

namespace kx {
namespace {

// The handles are locals of the test bodies, so they are gone before TearDown finalizes the core.
class DataTree : public ::testing::Test {
 protected:
  void SetUp() override { InitializeKxCore(); }
  void TearDown() override { FinalizeKxCore(); }
};

TBytes Saved(const Ref<IKxDataTreeNode>& ANode) {
  TMemoryStream stream;
  ANode->SaveToStream(stream);
  return BytesOf(stream);
}

// Writing leaves the position at the end of the stream, so it must go back to 0 or the load would
// find nothing to read. The node is not emptied first: what is loaded joins what it already holds.
void LoadInto(const Ref<IKxDataTreeNode>& ANode, const TBytes& ABytes) {
  TMemoryStream stream;
  stream.Write(ABytes.data(), static_cast<std::int64_t>(ABytes.size()));
  stream.SetPosition(0);
  ANode->LoadFromStream(stream);
}

constexpr TGUID kGuid = TGUID::FromLiteral("{63E5D01C-A3E4-4B12-954C-E9F9FFA6AB25}");

TEST_F(DataTree, ValuesReadAsOtherTypesFollowTheConversionTable) {
  auto n = NewBinaryDataTree();
  // Text that is not a number as a whole reads as 0; the leading 12 is not picked out.
  n->SetAsString(u"12x");
  EXPECT_EQ(n->GetAsInteger(), 0);
  EXPECT_EQ(n->GetAsInt64(), 0);
  // 4294967297 is 2^32 + 1, so the 32-bit read keeps the low half, 1, while the text shows the
  // full value.
  n->SetAsInt64(4294967297LL);
  EXPECT_EQ(n->GetAsInteger(), 1);
  EXPECT_EQ(n->GetAsString(), u"4294967297");
  n->SetAsBoolean(true);
  EXPECT_EQ(n->GetAsString(), u"A");
  EXPECT_EQ(n->GetAsInteger(), 1);
  // An integer read as data gives its four bytes, lowest first. Read as a GUID it has no meaning
  // and gives the empty one.
  n->SetAsInteger(1);
  EXPECT_EQ(ToHex(n->GetAsData()), "01 00 00 00");
  EXPECT_TRUE(n->GetAsGUID().IsEmpty());
  // The fraction is cut off towards zero: -2.75 gives -2, where rounding down would give -3.
  n->SetAsFloat(-2.75);
  EXPECT_EQ(n->GetAsInteger(), -2);
  EXPECT_EQ(n->GetAsString(), u"-2.75");
  EXPECT_TRUE(n->GetAsBoolean());
  n->SetAsFloat(1e300);  // beyond any integer: 0, never undefined behaviour
  EXPECT_EQ(n->GetAsInteger(), 0);

  // Only the letter that a true boolean is written as counts as true, in either case. The word
  // "true" does not.
  for (const auto& [text, expected] : {std::pair<String, bool>{u"A", true}, {u"a", true}, {u"true", false}}) {
    n->SetAsString(text);
    EXPECT_EQ(n->GetAsBoolean(), expected) << StringToUtf8(text);
  }

  // The text form of a GUID is the packed one of 26 characters, and setting that text must lead
  // back to the same GUID.
  n->SetAsGUID(kGuid);
  const String packed = n->GetAsString();
  EXPECT_EQ(packed.size(), 26u);
  EXPECT_EQ(packed, KRLGuid::Pack(kGuid));
  EXPECT_TRUE(n->GetAsBoolean());
  EXPECT_EQ(n->GetAsInteger(), 0);
  n->SetAsString(packed);
  EXPECT_EQ(n->GetAsGUID(), kGuid);

  // Text and data convert by the raw UTF-16 code units, low byte first: A is 41 00. The other way,
  // the four bytes below become the text 42, which then reads as a number.
  n->SetAsString(u"Ab");
  EXPECT_EQ(ToHex(n->GetAsData()), "41 00 62 00");
  n->SetAsData(TBytes{'4', 0, '2', 0});
  EXPECT_EQ(n->GetAsString(), u"42");
  EXPECT_EQ(n->GetAsInteger(), 42);
  // 200 does not fit a signed byte, where it would come back as -56.
  n->SetAsEnum(200);
  EXPECT_EQ(n->GetAsEnum(), 200);
}

TEST_F(DataTree, WritesWithDefaultsStoreOnlyWhatDiffers) {
  auto n = NewBinaryDataTree();
  n->WriteInteger(u"Count", 0, 0);
  EXPECT_FALSE(n->GetFirstChild());
  n->WriteInteger(u"Count", 5, 0);
  ASSERT_TRUE(n->GetChild(u"Count"));
  EXPECT_EQ(n->ReadInteger(u"count", -1), 5);
  // Writing the default over a stored value removes the child. The next read therefore gives the
  // reader's own default, -1, and not the 0 just written, so reader and writer must agree on the
  // default.
  n->WriteInteger(u"Count", 0, 0);
  EXPECT_FALSE(n->GetChild(u"Count"));
  EXPECT_EQ(n->ReadInteger(u"Count", -1), -1);

  // Names are matched without regard to case, but the value is compared with its default exactly:
  // "a" differs from "A" and is stored.
  n->WriteString(u"S", u"a", u"A");
  EXPECT_EQ(n->ReadString(u"s", u"?"), u"a");
  // NaN is not equal to itself, so it is stored even with NaN as the default. Had it been left
  // out, the read would give 0.
  n->WriteFloat(u"F", std::nan(""), std::nan(""));
  EXPECT_TRUE(std::isnan(n->ReadFloat(u"F", 0)));
  n->WriteBoolean(u"B", true, false);
  EXPECT_TRUE(n->ReadBoolean(u"B", false));
  n->WriteInt64(u"I", 1LL << 40, 0);
  EXPECT_EQ(n->ReadInt64(u"I", 0), 1LL << 40);

  n->WriteGUID(u"G", kGuid);
  EXPECT_EQ(n->ReadGUID(u"G"), kGuid);
  // GUIDs take no default argument; the empty GUID plays that part and removes the child.
  n->WriteGUID(u"G", TGUID());
  EXPECT_FALSE(n->GetChild(u"G"));
  EXPECT_TRUE(n->ReadGUID(u"G").IsEmpty());

  n->WriteData(u"D", TBytes{1, 2});
  EXPECT_EQ(ToHex(n->ReadData(u"D")), "01 02");
  n->WriteData(u"D", TBytes());
  EXPECT_TRUE(n->ReadData(u"D").empty());

  // The number is kept as it is, although 3 lies beyond the two strings passed here and the read
  // passes none.
  n->WriteEnum(u"E", 3, {u"a", u"b"});
  n->WriteSet(u"Z", 0);
  EXPECT_EQ(n->ReadEnum(u"e", {}), 3);
  EXPECT_EQ(n->ReadSet(u"Z"), 0);
  EXPECT_FALSE(n->GetChild(u"Z"));

  // Attributes follow the same rule as children. X was added first, so once its default removes
  // it, T is the first attribute.
  n->WriteIntegerAttribute(u"X", 7, 0);
  n->WriteStringAttribute(u"T", u"v", u"");
  n->WriteGUIDAttribute(u"G", kGuid);
  EXPECT_EQ(n->ReadIntegerAttribute(u"x", 0), 7);
  EXPECT_EQ(n->ReadStringAttribute(u"t", u""), u"v");
  EXPECT_EQ(n->ReadGUIDAttribute(u"G"), kGuid);
  n->WriteIntegerAttribute(u"X", 0, 0);
  EXPECT_FALSE(n->GetAttribute(u"X"));
  EXPECT_EQ(n->GetFirstAttribute()->GetName(), u"T");
}

TEST_F(DataTree, BuildsAndNavigatesNodesAndAttributes) {
  auto root = NewBinaryDataTree();
  root->SetTreeID(u"tree");
  auto a = root->AddChild(u"a");
  // AddNode puts the new node beside the one it is called on, while AddChild puts it below. The
  // root's children are thus a, b, a, and the first a has no children of its own.
  auto b = a->AddNode(u"b");
  auto c = root->AddChild(u"a");
  EXPECT_EQ(root->GetChild(u"A")->GetNext()->GetName(), u"b");
  EXPECT_EQ(c->GetPrev()->GetName(), u"b");
  EXPECT_EQ(b->GetFirst()->GetName(), u"a");
  EXPECT_EQ(b->GetLast()->GetAsString(), c->GetAsString());
  EXPECT_EQ(b->GetParent()->GetTreeID(), u"tree");
  EXPECT_EQ(c->GetRoot()->GetLastChild()->GetPrev()->GetName(), u"b");
  EXPECT_FALSE(root->GetParent());
  EXPECT_FALSE(a->GetPrev());
  EXPECT_FALSE(a->GetFirstChild());

  auto x = b->AddAttribute(u"x");
  // Add on an attribute works like AddNode: y becomes the next attribute of b, after x.
  auto y = x->Add(u"y");
  y->SetAsInteger(2);
  EXPECT_EQ(x->GetNext()->GetAsInteger(), 2);
  EXPECT_EQ(y->GetFirst()->GetName(), u"x");
  EXPECT_EQ(x->GetLast()->GetName(), u"y");
  EXPECT_FALSE(x->GetPrev());

  // The explicit length carries all five characters into the String; the name is then cut at the
  // embedded zero.
  root->SetName(String(u"ab\0cd", 5));
  EXPECT_EQ(root->GetName(), u"ab");

  b->DeleteAttribute(u"X");
  EXPECT_EQ(b->GetFirstAttribute()->GetName(), u"y");
  b->DeleteAttributes();
  EXPECT_FALSE(b->GetFirstAttribute());
  root->DeleteChild(u"a");
  EXPECT_EQ(root->GetFirstChild()->GetName(), u"b");
  root->DeleteChildren();
  EXPECT_FALSE(root->GetFirstChild());
}

TEST_F(DataTree, AHandleOnADeletedRecordRaisesInsteadOfReadingFreedMemory) {
  auto root = NewBinaryDataTree();
  auto child = root->AddChild(u"c");
  auto grandchild = child->AddChild(u"g");
  auto attr = grandchild->AddAttribute(u"a");
  // Deleting a node takes its whole subtree along, so the handles on the grandchild and its
  // attribute go stale too, although neither was deleted directly.
  child->Delete();
  EXPECT_FALSE(root->GetFirstChild());
  const String expected = u"Assertion failure (base/lib/Core/uDataTree, line 2570)";
  EXPECT_EQ(MessageOf<EAssertionFailed>([&] { child->GetName(); }), expected);
  EXPECT_EQ(MessageOf<EAssertionFailed>([&] { grandchild->SetAsInteger(1); }), expected);
  EXPECT_NE(MessageOf<EAssertionFailed>([&] { attr->GetName(); }), u"<no exception>");
}

TEST_F(DataTree, TheTreeLivesUntilItsLastHandle) {
  Ref<IKxDataTreeNode> child;
  {
    auto root = NewBinaryDataTree();
    child = root->AddChild(u"c");
    child->AddAttribute(u"a")->SetAsString(u"kept");
  }
  // The root's own handle is gone here. The child's handle alone must keep the whole tree alive,
  // including the way up to the root.
  EXPECT_EQ(child->GetRoot()->GetFirstChild()->ReadStringAttribute(u"a", u""), u"kept");
}

// A stub that implements an interface the nodes lack, so a positive answer can come only from the
// extension. The name it returns tells the test who answered.
class TExtension : public TInterfacedObject, public IKxDataTreeAttribute {
  KX_IMPLEMENTS(TInterfacedObject, IKxDataTreeAttribute)
 public:
  String GetName() override { return u"extension"; }
  std::int32_t GetAsInteger() override { return 0; }
  std::int64_t GetAsInt64() override { return 0; }
  double GetAsFloat() override { return 0; }
  bool GetAsBoolean() override { return false; }
  String GetAsString() override { return String(); }
  TGUID GetAsGUID() override { return TGUID(); }
  Ref<IKxDataTreeAttribute> GetNext() override { return nullptr; }
  Ref<IKxDataTreeAttribute> GetPrev() override { return nullptr; }
  Ref<IKxDataTreeAttribute> GetFirst() override { return nullptr; }
  Ref<IKxDataTreeAttribute> GetLast() override { return nullptr; }
  void SetName(StringView) override {}
  void SetAsInteger(std::int32_t) override {}
  void SetAsInt64(std::int64_t) override {}
  void SetAsFloat(double) override {}
  void SetAsBoolean(bool) override {}
  void SetAsString(StringView) override {}
  void SetAsGUID(const TGUID&) override {}
  Ref<IKxDataTreeAttribute> Add(StringView) override { return nullptr; }
  void Delete() override {}
};

TEST_F(DataTree, AnExtensionAnswersForEveryNodeUntilRemoved) {
  auto root = NewBinaryDataTree();
  auto child = root->AddChild(u"c");
  const auto extension = MakeRef<TExtension>();
  const Ref<IInterface> ext(static_cast<IKxDataTreeAttribute*>(extension.get()));
  EXPECT_FALSE(Supports<IKxDataTreeAttribute>(child));
  // Extensions belong to the tree, not to one node: this one is added at the root and answers at
  // the child, then is removed through the child and is gone at the root.
  root->AddExtension(ext);
  Ref<IKxDataTreeAttribute> answer;
  ASSERT_TRUE(Supports<IKxDataTreeAttribute>(child, answer));
  EXPECT_EQ(answer->GetName(), u"extension");
  EXPECT_TRUE(Supports<IKxBinaryDataTreeNode>(child));  // its own interfaces come first
  child->RemoveExtension(ext);
  EXPECT_FALSE(Supports<IKxDataTreeAttribute>(root));
}

TEST_F(DataTree, SavesTheStoredByteFormAndLoadsItBack) {
  auto empty = NewBinaryDataTree();
  EXPECT_EQ(ToHex(Saved(empty)), "12 00 00 00 00 02 00 02 00 01 00 01 00");

  auto root = NewBinaryDataTree();
  root->SetName(u"R");
  root->SetAsGUID(kGuid);
  root->AddAttribute(u"i")->SetAsInt64(1LL << 40);
  root->AddAttribute(u"f")->SetAsFloat(0.5);
  auto child = root->AddChild(u"C");
  child->SetAsData(TBytes{0xAB, 0xCD});
  child->AddChild(u"s")->SetAsString(u"žluť");
  root->AddChild(u"b")->SetAsBoolean(true);
  root->AddChild(u"e")->SetAsData(TBytes());

  const TBytes saved = Saved(root);
  auto copy = NewBinaryDataTree();
  LoadInto(copy, saved);
  // Comparing the saved bytes covers the whole tree at once, including the empty data child e,
  // which has no check of its own below.
  EXPECT_EQ(Saved(copy), saved);
  EXPECT_EQ(copy->GetAsGUID(), kGuid);
  EXPECT_EQ(copy->ReadInt64Attribute(u"i", 0), 1LL << 40);
  EXPECT_EQ(copy->ReadFloatAttribute(u"f", 0), 0.5);
  EXPECT_EQ(ToHex(copy->ReadData(u"C")), "AB CD");
  EXPECT_EQ(copy->GetChild(u"C")->ReadString(u"s", u""), u"žluť");
  EXPECT_TRUE(copy->ReadBoolean(u"b", false));

  // A child with data: its value part is the type 6, the count and the raw bytes.
  auto small = NewBinaryDataTree();
  small->SetAsData(TBytes{0xAB});
  EXPECT_EQ(ToHex(Saved(small)), "12 00 00 00 00 02 06 02 01 AB 01 00 01 00");

  // Loading appends: a second load gives every attribute and child twice.
  LoadInto(copy, saved);
  // The root has three children, C, b and e, so two loads give six; s is below C and does not
  // count.
  int children = 0;
  for (auto c = copy->GetFirstChild(); c; c = c->GetNext()) ++children;
  EXPECT_EQ(children, 6);
  EXPECT_EQ(copy->GetLastAttribute()->GetPrev()->GetName(), u"i");
}

TEST_F(DataTree, SavesToAFileAndLoadsItBack) {
  // The process id keeps test processes that run at the same time from sharing one file.
  const auto path = std::filesystem::temp_directory_path() / ("datatree-" + std::to_string(::getpid()) + ".bin");
  const String name = Utf8ToString(path.string());
  auto root = NewBinaryDataTree();
  root->WriteString(u"k", u"v", u"");
  root->SaveToFile(name);
  auto copy = NewBinaryDataTree();
  copy->LoadFromFile(name);
  std::filesystem::remove(path);
  EXPECT_EQ(copy->ReadString(u"K", u""), u"v");
}

TEST_F(DataTree, FaultyStreamsRaiseAndKeepWhatWasRead) {
  struct Case {
    const char* what;
    const char* hex;
    const char* message;
  };
  // The cases are variations of the 13 bytes of an empty tree. "Ends early" lacks the last byte.
  // The large count is 0x10000000, lowest byte first, with a single byte behind it; the negative
  // one is FF, which is -1 as a signed byte.
  const Case cases[] = {
      {"type 7", "12 00 00 00 00 02 07 02 00", "Assertion failure (base/lib/Core/uDataTree, line 3098)"},
      {"no attribute list", "12 00 00 00 00 02 00 02 00 00", "Invalid property value"},
      {"ends early", "12 00 00 00 00 02 00 02 00 01 00 01", "Stream read error"},
      {"data count beyond the end", "12 00 00 00 00 02 06 04 00 00 00 10 AB", "Stream read error"},
      {"negative data count", "12 00 00 00 00 02 06 02 FF", "Stream read error"},
  };
  for (const auto& c : cases) {
    // Each case needs a new node, because a failed load keeps what it had read.
    auto n = NewBinaryDataTree();
    String message = u"<no exception>";
    try {
      LoadInto(n, HexBytes(c.hex));
    } catch (const Exception& e) {
      message = e.Message();
    }
    EXPECT_EQ(StringToUtf8(message), c.message) << c.what;
  }

  // The child read before the failure stays.
  auto n = NewBinaryDataTree();
  // The child's name, 61 for the letter a, is complete, but the stream stops before the child
  // does. The child is already linked to its parent by then.
  EXPECT_THROW(LoadInto(n, HexBytes("12 00 00 00 00 02 00 02 00 01 00 01 06 01 61 02 00 02 00 01")), EReadError);
  ASSERT_TRUE(n->GetFirstChild());
  EXPECT_EQ(n->GetFirstChild()->GetName(), u"a");
}

TEST_F(DataTree, AssignAndPreviewAreNotImplemented) {
  auto n = NewBinaryDataTree();
  // Both calls must raise rather than quietly do nothing. The first message names a source
  // position, the second does not.
  EXPECT_EQ(MessageOf<EAssertionFailed>([&] { n->Assign(n); }),
            u"not implemented (base/lib/Core/uDataTree, line 2290)");
  EXPECT_EQ(MessageOf<Exception>([&] { n->GetPreviewString(); }), u"not implemented");
}

}  // namespace
}  // namespace kx
