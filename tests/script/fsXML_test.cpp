/*
 * Exercises the script engine's XML tree and its reader and writer, from attribute text and
 * escaping up to whole files. The item tests work on TfsXMLItem alone, while the document tests
 * pass bytes through Load and Save, which wrap memory streams so that output can be compared byte
 * for byte. BuildSample supplies one tree for the layout, read-back and file tests, and
 * InvalidFormatOf turns a failed load into its message. Tests share no state, but steps within a
 * test often build on earlier ones, so counts and indexes depend on their order.
 */
#include "script/fsXML.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/rtl/Exceptions.h"

namespace kx {
namespace {

// The length comes from Size rather than from a terminator, so the result covers the whole stream
// wherever its position stands.
std::string Bytes(TMemoryStream& AStream) {
  return std::string(static_cast<const char*>(AStream.Memory()), static_cast<std::size_t>(AStream.Size()));
}

void Load(TfsXMLDocument& ADoc, const std::string& AText) {
  TMemoryStream stream;
  stream.WriteBuffer(AText.data(), static_cast<std::int64_t>(AText.size()));
  // Writing leaves the position at the end; without the rewind the loader would find no data and
  // report a format error.
  stream.SetPosition(0);
  ADoc.LoadFromStream(stream);
}

std::string Save(TfsXMLDocument& ADoc) {
  TMemoryStream stream;
  ADoc.SaveToStream(stream);
  return Bytes(stream);
}

// Gives the exception's message, or "loaded" when nothing was raised, so one string comparison
// covers both outcomes. The document is discarded, so a test that needs the tree has to load the
// text again.
std::string InvalidFormatOf(const std::string& AText) {
  TfsXMLDocument doc;
  try {
    Load(doc, AText);
  } catch (const Exception& e) {
    return std::string(e.what());
  }
  return "loaded";
}

TEST(TfsXMLItemTest, GetPropMatchesWholeNamesIgnoringCaseFirstMatchWins) {
  TfsXMLItem item;
  // The second "a" can't be reached by name, because the first match wins. "b" is only the
  // beginning of "ba" and must not match. Since GetProp gives an empty string for a missing name,
  // PropExists is what tells missing from empty.
  item.SetText(u"a=\"1\" ba=\"2\" A=\"3\"");
  EXPECT_EQ(item.GetProp(u"ba"), u"2");
  EXPECT_EQ(item.GetProp(u"a"), u"1");
  EXPECT_EQ(item.GetProp(u"BA"), u"2");
  EXPECT_TRUE(item.PropExists(u"Ba"));
  EXPECT_FALSE(item.PropExists(u"b"));
  EXPECT_EQ(item.GetProp(u"b"), u"");
  // Locale-aware upper-casing: a name with a diacritic matches in the other case.
  item.SetText(u"č=\"x\"");
  EXPECT_EQ(item.GetProp(u"Č"), u"x");
  // A missing closing quote gives an empty value, though the name is there.
  item.SetText(u"text=\"abc");
  EXPECT_EQ(item.GetProp(u"text"), u"");
  EXPECT_TRUE(item.PropExists(u"text"));
}

TEST(TfsXMLItemTest, SetPropReplacesInPlaceAndAppendsOtherwise) {
  TfsXMLItem item;
  item.SetProp(u"pos", u"1:1");
  EXPECT_EQ(item.Text(), u"pos=\"1:1\"");
  item.SetText(u"text=\"x\" pos=\"1:1\" other=\"y\"");
  // The replaced pair keeps its place between its neighbours but takes the caller's spelling of
  // the name, so pos becomes POS.
  item.SetProp(u"POS", u"2:5");
  EXPECT_EQ(item.Text(), u"text=\"x\" POS=\"2:5\" other=\"y\"");
  item.SetProp(u"new", u"z");
  EXPECT_EQ(item.Text(), u"text=\"x\" POS=\"2:5\" other=\"y\" new=\"z\"");
  // A trailing blank already separates the new pair.
  item.SetText(u"a=\"1\" ");
  item.SetProp(u"b", u"2");
  EXPECT_EQ(item.Text(), u"a=\"1\" b=\"2\"");
  // An unterminated value is replaced through the end of the text.
  item.SetText(u"a=\"1\" b=\"2");
  item.SetProp(u"b", u"3");
  EXPECT_EQ(item.Text(), u"a=\"1\" b=\"3\"");
}

// Holds because the ampersand itself is escaped on the way in: the value &#65; is stored as
// &#38;#65; and one decoding pass gives back &#65;, not the letter A.
TEST(TfsXMLItemTest, ValuesComeBackAsTheyWereSet) {
  const String values[] = {u"line\r\nbreak \"quoted\"", u"a<b>c", u"&amp;", u"&#65;", u"&quot;", u"&", u"x&", u"&#", u"ä ř €"};
  for (const String& value : values) {
    TfsXMLItem item;
    item.SetProp(u"v", value);
    EXPECT_EQ(item.GetProp(u"v"), value) << std::string(value.begin(), value.end());
    // Text goes into the tag as it stands, so a raw angle bracket left in a value would make the
    // saved element unreadable.
    EXPECT_EQ(item.Text().find_first_of(u"\r\n<>"), String::npos);
  }
  EXPECT_EQ(EscapeXMLText(u"\r\n\"&<>"), u"&#13;&#10;&#34;&#38;&#60;&#62;");
}

// Decoding is a single pass. Of the two named references here only &quot; is decoded; &amp; stays
// as it is, which does no harm to round trips because EscapeXMLText writes an ampersand as &#38;.
TEST(TfsXMLItemTest, UnescapeDecodesReferencesAndLeavesTheRest) {
  struct Case {
    String in, out;
  } cases[] = {
      {u"&#65;&#66;", u"AB"},
      {u"&quot;x&quot;", u"\"x\""},
      {u"&amp;", u"&amp;"},
      {u"&#38;#65;", u"&#65;"},  // what a replacement produced is not decoded again
      {u"a&#65", u"a&#65"},      // no ';' before the end: left as it is
      {u"&#", u"&#"},
      {u"&", u"&"},
      {u"&quot", u"&quot"},
  };
  for (const Case& c : cases) EXPECT_EQ(UnescapeXMLText(c.in), c.out) << std::string(c.in.begin(), c.in.end());
  // A reference closed by its semicolon but holding no number raises, unlike an unfinished one,
  // which is left as text.
  EXPECT_THROW(UnescapeXMLText(u"&#xy;"), EConvertError);
  TfsXMLItem item;
  // SetText accepts the bad reference unchecked; the error appears only when GetProp decodes the
  // value.
  item.SetText(u"v=\"&#1x;\"");
  EXPECT_THROW(item.GetProp(u"v"), EConvertError);
}

// One tree is changed step by step, so each count follows from the operations before it. The raw
// pointers stay usable only while their items are alive.
TEST(TfsXMLItemTest, TreeOperations) {
  auto root = std::make_unique<TfsXMLItem>();
  EXPECT_EQ(root->Count(), 0);
  EXPECT_EQ(root->IndexOf(root.get()), -1);
  TfsXMLItem* a = root->Add();
  a->SetName(u"Alpha");
  TfsXMLItem* b = root->Add();
  b->SetName(u"beta");
  EXPECT_EQ(root->Find(u"ALPHA"), 0);
  EXPECT_EQ(root->Find(u"gamma"), -1);
  EXPECT_EQ(root->FindItem(u"BETA"), b);

  // FindItem adds a child with the given name when there is none, which takes the count from 2 to
  // 3. Find only searches and gives -1. The second call with the same name returns the item made
  // here.
  TfsXMLItem* types = root->FindItem(u"types");
  EXPECT_EQ(root->Count(), 3);
  EXPECT_EQ(types->Name(), u"types");
  EXPECT_EQ(types->Text(), u"");
  EXPECT_EQ(types->Parent(), root.get());
  EXPECT_EQ(root->FindItem(u"types"), types);

  TfsXMLItem* leaf = b->Add();
  EXPECT_EQ(leaf->Root(), root.get());
  // Moving an item takes it out of its old parent.
  a->AddItem(leaf);
  EXPECT_EQ(b->Count(), 0);
  EXPECT_EQ(a->IndexOf(leaf), 0);
  auto loose = new TfsXMLItem;
  loose->SetName(u"first");
  // Inserting at 0 moves Alpha to index 1. The root now has four children, so 3 is the last valid
  // index and 4 raises.
  root->InsertItem(0, loose);
  EXPECT_EQ(root->GetItems(0), loose);
  EXPECT_EQ(root->IndexOf(a), 1);
  EXPECT_THROW(root->GetItems(4), EListError);

  // A direct parent assignment leaves the old list only; the item is then the caller's.
  loose->SetParent(nullptr);
  EXPECT_EQ(root->IndexOf(loose), -1);
  EXPECT_EQ(root->Count(), 3);
  delete loose;

  // Destroying a child removes it from its parent.
  delete b;
  EXPECT_EQ(root->Count(), 2);
  EXPECT_EQ(root->Find(u"beta"), -1);

  // Data is carried along as a bare pointer: the copy ends up with this same address, so the
  // target has to outlive both items.
  int marker = 0;
  a->SetData(&marker);
  a->SetText(u"k=\"v\"");
  TfsXMLItem copy;
  // This child is there to be replaced: after Assign the count is 1, not 2, so old children are
  // dropped before the source's are copied.
  copy.Add();
  copy.Assign(a);
  EXPECT_EQ(copy.Name(), u"Alpha");
  EXPECT_EQ(copy.GetProp(u"k"), u"v");
  EXPECT_EQ(copy.Data(), &marker);
  ASSERT_EQ(copy.Count(), 1);
  // Children are copied as new items whose parent is the copy; sharing leaf would give one item
  // two parents.
  EXPECT_NE(copy.GetItems(0), leaf);
  EXPECT_EQ(copy.GetItems(0)->Parent(), &copy);
  copy.Assign(nullptr);
  EXPECT_EQ(copy.Count(), 0);

  root->Clear();
  EXPECT_EQ(root->Count(), 0);
}

// Gives one childless element and one with a nested child, so both the short and the paired
// closing form get written. The text value mixes a non-ASCII letter with quotes to bring in both
// encoding and escaping.
TfsXMLDocument* BuildSample(TfsXMLDocument& ADoc) {
  TfsXMLItem* root = ADoc.Root();
  root->SetName(u"program");
  TfsXMLItem* types = root->Add();
  types->SetName(u"types");
  TfsXMLItem* var = root->Add();
  var->SetName(u"var");
  var->SetProp(u"text", u"č\"x\"");
  var->SetProp(u"pos", u"1:1");
  TfsXMLItem* inner = var->Add();
  inner->SetName(u"type");
  inner->SetProp(u"text", u"Integer");
  return &ADoc;
}

TEST(TfsXMLDocumentTest, WritesIndentedOrOnOneLine) {
  TfsXMLDocument doc;
  EXPECT_FALSE(doc.AutoIndent());
  BuildSample(doc);
  EXPECT_EQ(Save(doc),
            "<?xml version=\"1.0\"?><program><types/><var text=\"\xC4\x8D&#34;x&#34;\" pos=\"1:1\"><type "
            "text=\"Integer\"/></var></program>");
  // Saving again from the same tree shows that only the layout depends on the setting: two blanks
  // for each level and CR LF after each line, the last included.
  doc.SetAutoIndent(true);
  EXPECT_EQ(Save(doc),
            "<?xml version=\"1.0\"?>\r\n"
            "<program>\r\n"
            "  <types/>\r\n"
            "  <var text=\"\xC4\x8D&#34;x&#34;\" pos=\"1:1\">\r\n"
            "    <type text=\"Integer\"/>\r\n"
            "  </var>\r\n"
            "</program>\r\n");
}

TEST(TfsXMLDocumentTest, NamesInTheSingleByteCodePageAttributesInUtf8) {
  TfsXMLDocument doc;
  doc.Root()->SetName(u"č");
  doc.Root()->SetText(u" a=\"ř\"");
  const std::string saved = Save(doc);
  // The name becomes the single byte E8, while ř in the attribute takes the two UTF-8 bytes C5 99.
  // The reader has to make the same split, or one of the two would come back garbled. The blank
  // that starts the text isn't doubled after the name.
  EXPECT_EQ(saved, "<?xml version=\"1.0\"?><\xE8 a=\"\xC5\x99\"/>");
  TfsXMLDocument back;
  Load(back, saved);
  EXPECT_EQ(back.Root()->Name(), u"č");
  EXPECT_EQ(back.Root()->GetProp(u"a"), u"ř");
}

TEST(TfsXMLDocumentTest, ReadsBackWhatItWrote) {
  // Both layouts must give the same tree: the line breaks and blanks between indented tags must
  // not turn into items, so the root has two children either way.
  for (const bool indent : {false, true}) {
    TfsXMLDocument doc;
    doc.SetAutoIndent(indent);
    BuildSample(doc);
    TfsXMLDocument back;
    Load(back, Save(doc));
    TfsXMLItem* root = back.Root();
    EXPECT_EQ(root->Name(), u"program");
    ASSERT_EQ(root->Count(), 2);
    EXPECT_EQ(root->GetItems(0)->Name(), u"types");
    EXPECT_EQ(root->GetItems(0)->Count(), 0);
    EXPECT_EQ(root->GetItems(1)->GetProp(u"text"), u"č\"x\"");
    EXPECT_EQ(root->GetItems(1)->GetItems(0)->GetProp(u"text"), u"Integer");
  }
}

TEST(TfsXMLDocumentTest, ElementsCloseInFourWays) {
  TfsXMLDocument doc;
  Load(doc,
       "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
       "<root>text between tags<a/><b /><c x=\"1\"/><d y=\"2\"></d><e></E>"
       "<!-- a comment <with> -- dashes -->"
       "<f><g/></f></root>");
  // Text between tags and the comment produce no items, which leaves exactly six children. The
  // closing tag of e differs in case from its opening tag and is still accepted.
  TfsXMLItem* root = doc.Root();
  ASSERT_EQ(root->Count(), 6);
  const char16_t* names[] = {u"a", u"b", u"c", u"d", u"e", u"f"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(root->GetItems(i)->Name(), names[i]);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(root->GetItems(i)->Count(), 0) << i;
  // The blank before the slash in the second element isn't kept as attribute text.
  EXPECT_EQ(root->GetItems(1)->Text(), u"");
  EXPECT_EQ(root->GetItems(2)->Text(), u"x=\"1\"");
  EXPECT_EQ(root->GetItems(3)->GetProp(u"y"), u"2");
  EXPECT_EQ(root->GetItems(5)->Count(), 1);
}

TEST(TfsXMLDocumentTest, CommentsEndOnlyAtTwoDashesAndAngle) {
  TfsXMLDocument doc;
  // "--->" does not end a comment: the third dash resets the counter.
  Load(doc, "<?xml?><!-- x ---><!-- y --><r/><!---->");
  EXPECT_EQ(doc.Root()->Name(), u"r");
  // An unclosed comment swallows the rest of the data. The root is still open at that point and is
  // closed by the end of the data, so the load succeeds.
  Load(doc, "<?xml?><r><!-- unterminated");
  EXPECT_EQ(doc.Root()->Name(), u"r");
  EXPECT_EQ(doc.Root()->Count(), 0);
}

// The declaration is required and matched with case, unlike closing tag names. Data that ends
// inside a tag is an error, whereas data that ends between tags is not.
TEST(TfsXMLDocumentTest, FormatErrors) {
  const std::string invalid = "Invalid file format";
  EXPECT_EQ(InvalidFormatOf(""), invalid);
  EXPECT_EQ(InvalidFormatOf("<root/>"), invalid);
  EXPECT_EQ(InvalidFormatOf("<?XML?><root/>"), invalid);
  EXPECT_EQ(InvalidFormatOf("<?xml?><root <a/>"), invalid);
  EXPECT_EQ(InvalidFormatOf("<?xml?><root><a x=\"1\""), invalid);
  EXPECT_EQ(InvalidFormatOf("<?xml?><root><a></b></root>"), invalid);
  // Missing closing tags at the end of the data close the open elements.
  EXPECT_EQ(InvalidFormatOf("<?xml?><root><a><b/>"), "loaded");
  TfsXMLDocument doc;
  Load(doc, "<?xml?><root><a><b/>");
  ASSERT_EQ(doc.Root()->Count(), 1);
  EXPECT_EQ(doc.Root()->GetItems(0)->GetItems(0)->Name(), u"b");
}

TEST(TfsXMLDocumentTest, LoadReplacesTheTreeAndLeavesTheStreamAfterTheRoot) {
  TfsXMLDocument doc;
  doc.Root()->Add()->SetName(u"old");
  std::string text = "<?xml version=\"1.0\"?><root><a/></root>";
  // Taken before the trailing data is appended, so it marks the first byte after the root's
  // closing tag.
  const std::size_t end = text.size();
  // Enough trailing data that the reader's read-ahead goes past the root's end.
  text += "<next/>" + std::string(5000, ' ');
  TMemoryStream stream;
  stream.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
  stream.SetPosition(0);
  doc.LoadFromStream(stream);
  // The reader has to move the stream back over what it read ahead, so that a caller can go on
  // reading whatever follows the document.
  EXPECT_EQ(stream.Position(), static_cast<std::int64_t>(end));
  ASSERT_EQ(doc.Root()->Count(), 1);
  EXPECT_EQ(doc.Root()->GetItems(0)->Name(), u"a");
  // Clear keeps the root's own name and text.
  doc.Root()->SetText(u"k=\"1\"");
  doc.Clear();
  EXPECT_EQ(doc.Root()->Count(), 0);
  EXPECT_EQ(doc.Root()->Name(), u"root");
  EXPECT_EQ(doc.Root()->GetProp(u"k"), u"1");
}

TEST(TfsXMLDocumentTest, LargeDocumentsCrossTheBuffers) {
  TfsXMLDocument doc;
  doc.SetAutoIndent(true);
  doc.Root()->SetName(u"list");
  for (int i = 0; i < 2000; ++i) {
    TfsXMLItem* item = doc.Root()->Add();
    item->SetName(u"item");
    // Names cycle through n0 to n6. The last item has i = 1999, and 1999 % 7 is 4, which is why n4
    // is looked up below. The saved text comes to roughly 40 KB.
    item->SetProp(u"n" + IntToStr(i % 7), IntToStr(i));
  }
  TfsXMLDocument back;
  Load(back, Save(doc));
  ASSERT_EQ(back.Root()->Count(), 2000);
  EXPECT_EQ(back.Root()->GetItems(1999)->GetProp(u"n4"), u"1999");
}

TEST(TfsXMLDocumentTest, FilesRoundTripAndParseWithLibxml2) {
  // The process id in the name keeps test runs going on at the same time out of each other's
  // directory.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("fsxml_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path file = dir / "program.xml";
  TfsXMLDocument doc;
  BuildSample(doc);
  doc.Root()->GetItems(0)->SetProp(u"v", u"a & b < c\r\n&#65;");
  for (const bool indent : {false, true}) {
    doc.SetAutoIndent(indent);
    doc.SaveToFile(Utf8ToString(file.string()));
    TfsXMLDocument back;
    back.LoadFromFile(Utf8ToString(file.string()));
    EXPECT_EQ(back.Root()->GetItems(0)->GetProp(u"v"), u"a & b < c\r\n&#65;");
    // The outside check runs only where xmllint is installed; elsewhere the test relies on the
    // read-back alone.
    if (std::system("command -v xmllint >/dev/null 2>&1") == 0) {
      // The names here are ASCII, so the file is plain UTF-8 for libxml2.
      const std::string command = "xmllint --noout '" + file.string() + "' 2>/dev/null";
      EXPECT_EQ(std::system(command.c_str()), 0);
    }
  }
  EXPECT_ANY_THROW(doc.LoadFromFile(Utf8ToString((dir / "missing.xml").string())));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kx
