/*
 * Drives an XML tree that is read through the expat parser, kept in memory and edited through a
 * cursor on one element and one of its attributes. Documents come in through a stream in various
 * encodings, cursor calls move through the elements and create, delete or reorder them, and the
 * result is written out and compared. Cloned trees share the elements but have their own cursors
 * and bookmark stacks, so a deletion through one has to move the positions of the others. The
 * parser's entry points are bound when a tree is constructed.
 */
#include "persist/uXMLTree.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/KxCoreStartup.h"
#include "fakes/AsciiBytes.h"
#include "fakes/ExceptionText.h"
#include "fakes/StreamContent.h"
#include "fakes/TempFolder.h"
#include "platform/win/Library.h"

namespace kx {
namespace {

class XMLTree : public ::testing::Test {
 protected:
  void SetUp() override { InitializeKxCore(); }
  void TearDown() override {
    // One of the tests switches the library name, so it is put back here and the next tree finds
    // expat again.
    xmltree_internal::UseLibrary(SExpatLibraryName);
    FinalizeKxCore();
  }
};

void Load(TKxXMLTree& ATree, const TBytes& ABytes, StringView AEncoding = {}) {
  TMemoryStream stream;
  stream.Write(ABytes.data(), static_cast<std::int64_t>(ABytes.size()));
  // Writing leaves the position at the end, where there would be nothing left to read.
  stream.SetPosition(0);
  ATree.LoadFromStream(&stream, AEncoding);
}

void Load(TKxXMLTree& ATree, std::string_view AUtf8, StringView AEncoding = {}) {
  Load(ATree, Ascii(AUtf8), AEncoding);
}

TBytes Saved(TKxXMLTree& ATree, StringView AEncoding = {}) {
  TMemoryStream stream;
  ATree.SaveToStream(&stream, AEncoding);
  return ContentOf(stream);
}

std::string SavedText(TKxXMLTree& ATree, StringView AEncoding = {}) {
  const TBytes bytes = Saved(ATree, AEncoding);
  return std::string(bytes.begin(), bytes.end());
}

// Code units with the low byte first and no byte-order mark; tests that want the mark put it in
// front themselves.
TBytes Utf16LE(StringView AText) { return TEncoding::Unicode().GetBytes(AText); }

// The first block is taken by value and extended, so the caller's bytes stay as they were and
// calls can be nested.
TBytes Concat(TBytes A, const TBytes& B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

// The children's names of the current element, in order, and the same read backwards.
String ChildNames(TKxXMLTree& ATree) {
  String forward;
  // Restored at the end, so this check can be used in the middle of a test without moving the
  // cursor or its attribute.
  const TKxXMLTreeBookmark start = ATree.Bookmark();
  if (ATree.GoToFirstChildElement()) {
    do forward += ATree.ElementName();
    while (ATree.GoToNextSiblingElement());
    String backward;
    // Going up and down again, instead of turning round at the last sibling, tests the parent's
    // link to its last child as well.
    ATree.GoToParentElement();
    ATree.GoToLastChildElement();
    // Each name goes in front of the ones before it, which turns the backward walk into forward
    // order; the two texts must then be equal.
    do backward.insert(0, ATree.ElementName());
    while (ATree.GoToPreviousSiblingElement());
    EXPECT_EQ(forward, backward) << "the sibling links disagree";
  }
  ATree.SetBookmark(start);
  return forward;
}

class XMLTreeFiles : public TempFolder {
 protected:
  // The temporary folder is set up first and removed last, around the lifetime of the core.
  void SetUp() override {
    TempFolder::SetUp();
    InitializeKxCore();
  }
  void TearDown() override {
    FinalizeKxCore();
    TempFolder::TearDown();
  }
};

template <typename F>
String AssertionOf(F&& AWork) {
  return MessageOf<EAssertionFailed>(std::forward<F>(AWork));
}

// Assertion texts end in a line number that these tests leave open, so only the beginning is
// compared. substr stops at the end of the text, so one shorter than the prefix is simply unequal.
bool StartsWith(StringView AText, StringView APrefix) { return AText.substr(0, APrefix.size()) == APrefix; }

// ---------------------------------------------------------------------------------------------
// Parsing

TEST_F(XMLTree, ElementTextIsTheTextBeforeTheFirstChild) {
  TKxXMLTree tree;
  Load(tree,
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
       "<!-- dropped --><a>x<b/>y<?pi dropped?></a>");
  // The y after the child, the comment and the processing instruction leave nothing behind.
  EXPECT_EQ(tree.ElementName(), u"a");
  EXPECT_EQ(tree.ElementText(), u"x");
  EXPECT_EQ(ChildNames(tree), u"b");

  Load(tree, "<a>\n  <b>  </b><c><![CDATA[<raw> & ]]>&amp;&#268;</c></a>");
  EXPECT_EQ(tree.ElementText(), u"") << "white text before a first child is dropped";
  EXPECT_EQ(tree.GetChildElementText(u"b"), u"  ") << "white text of an element without children stays";
  // The CDATA section, the entity and the character reference 268, which is Č, are joined into one
  // text.
  EXPECT_EQ(tree.GetChildElementText(u"c"), u"<raw> & &Č");
}

TEST_F(XMLTree, NamesAttributesAndLineBreaksAsTheParserGivesThem) {
  TKxXMLTree tree;
  Load(tree, "<x:a xmlns:x=\"urn:x\" z=\"1\" a=\"&lt;&quot;\">one\ntwo\r\nthree</x:a>");
  // Names stay as written, prefix included. Namespaces are not resolved, and xmlns:x is an
  // attribute like the others.
  EXPECT_EQ(tree.ElementName(), u"x:a");
  EXPECT_EQ(tree.AttributeName(), u"xmlns:x") << "the first attribute is current after loading";
  std::vector<String> attributes;
  do attributes.push_back(tree.AttributeName() + u"=" + tree.AttributeValue());
  while (tree.GoToNextAttribute());
  EXPECT_EQ(attributes, (std::vector<String>{u"xmlns:x=urn:x", u"z=1", u"a=<\""}));
  // The parser reports a line break as a single line feed, whether the document had LF or CR LF.
  // The tree keeps it as CR LF and writes it as a line feed again.
  EXPECT_EQ(tree.ElementText(), u"one\r\ntwo\r\nthree");
  EXPECT_EQ(SavedText(tree, u"UTF-8"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<x:a xmlns:x=\"urn:x\" z=\"1\" a=\"&lt;&quot;\">one\ntwo\nthree</x:a>");
}

TEST_F(XMLTree, ReadsEachSupportedEncoding) {
  // Č and ľ are missing from ISO-8859-1 while ä and ô are in it, so the case for that encoding
  // uses only the last two.
  const String text = u"Čaj ľan äô";
  const TBytes bom{0xFF, 0xFE};
  // ľ is byte BE in windows-1250 but B5 in ISO-8859-2, so the two cases would show a mix-up of the
  // code pages.
  const TBytes cp1250 = Concat(Ascii("<?xml version=\"1.0\" encoding=\"windows-1250\"?><a>"),
                               Concat(TBytes{0xC8, 'a', 'j', ' ', 0xBE, 'a', 'n', ' ', 0xE4, 0xF4}, Ascii("</a>")));
  // There is no declaration, and the bytes are not valid UTF-8 either, so they can be read only
  // because the caller names the encoding.
  const TBytes bare1250 =
      Concat(Ascii("<a>"), Concat(TBytes{0xC8, 'a', 'j', ' ', 0xBE, 'a', 'n', ' ', 0xE4, 0xF4}, Ascii("</a>")));
  const TBytes utf16Body = Utf16LE(u"<a>Čaj ľan äô</a>");
  TBytes utf16BE =
      TEncoding::BigEndianUnicode().GetBytes(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>Čaj ľan äô</a>");
  // GetBytes writes no byte-order mark, so the one for big-endian is put in front by hand.
  utf16BE.insert(utf16BE.begin(), {0xFE, 0xFF});
  struct Case {
    const char* name;
    TBytes bytes;
    String encoding;
    String expectedText;
    // This is the encoding named by the caller or the document. When neither names one it is
    // UTF-16, even if the bytes were UTF-8.
    String expectedDocumentEncoding;
  };
  const std::vector<Case> cases = {
      {"UTF-8 declared", TEncoding::UTF8().GetBytes(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>Čaj ľan äô</a>"),
       u"", text, u"UTF-8"},
      {"UTF-8 without declaration keeps UTF-16", TEncoding::UTF8().GetBytes(u"<a>Čaj ľan äô</a>"), u"", text,
       u"UTF-16"},
      {"declaration without encoding keeps UTF-16",
       TEncoding::UTF8().GetBytes(u"<?xml version=\"1.0\"?><a>Čaj ľan äô</a>"), u"", text, u"UTF-16"},
      {"UTF-16LE with BOM", Concat(bom, utf16Body), u"", text, u"UTF-16"},
      {"UTF-16LE without BOM", utf16Body, u"", text, u"UTF-16"},
      {"UTF-16BE with BOM", utf16BE, u"", text, u"UTF-16"},
      {"windows-1250 through the framework's encodings", cp1250, u"", text, u"windows-1250"},
      {"ISO-8859-2 through the framework's encodings",
       Concat(Ascii("<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?><a>"), Concat(TBytes{0xC8, 0xB5}, Ascii("</a>"))),
       u"", u"Čľ", u"ISO-8859-2"},
      {"ISO-8859-1 known to the parser",
       Concat(Ascii("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>"), Concat(TBytes{0xE4, 0xF4}, Ascii("</a>"))),
       u"", u"äô", u"ISO-8859-1"},
      {"an encoding given overrides what the document says", bare1250, u"windows-1250", text, u"windows-1250"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new tree for each case, so that the encoding of one cannot carry over into the next.
    TKxXMLTree tree;
    Load(tree, c.bytes, c.encoding);
    EXPECT_EQ(tree.ElementText(), c.expectedText);
    EXPECT_EQ(tree.DocumentEncoding(), c.expectedDocumentEncoding);
  }
}

TEST_F(XMLTree, ReadsInBlocksOfTheBufferSize) {
  TKxXMLTree tree;
  EXPECT_EQ(tree.ReadBufferSize(), 524288);
  tree.SetReadBufferSize(0);
  tree.SetReadBufferSize(-5);
  EXPECT_EQ(tree.ReadBufferSize(), 524288) << "0 or less keeps the previous size";
  // Blocks of three bytes cut through tags, names and two-byte letters, so unfinished pieces have
  // to be carried from one block to the next.
  tree.SetReadBufferSize(3);
  Load(tree, TEncoding::UTF8().GetBytes(u"<root a=\"ä\"><child>Čaj ľan</child><child/></root>"));
  EXPECT_EQ(tree.GetAttribute(u"a"), u"ä");
  // Two children have this name; the first one is taken.
  EXPECT_EQ(tree.GetChildElementText(u"child"), u"Čaj ľan");
  EXPECT_EQ(ChildNames(tree), u"childchild");
}

TEST_F(XMLTree, MalformedInputIsRejectedWithTheParsersTextAndPosition) {
  struct Case {
    const char* document;
    String message;
    std::uint64_t line;
    std::uint64_t column;
  };
  const Case cases[] = {
      {"<a><b></a>", u"Chyba XML parsera: mismatched tag", 1, 9},
      {"<a>\n  <b x=1/></a>", u"Chyba XML parsera: not well-formed (invalid token)", 2, 8},
      {"<a/><b/>", u"Chyba XML parsera: junk after document element", 1, 5},
      {"", u"Chyba XML parsera: no element found", 1, 1},
      {"<a>\n<b>", u"Chyba XML parsera: no element found", 2, 4},
      {"<a x=\"1\" x=\"2\"/>", u"Chyba XML parsera: duplicate attribute", 1, 10},
      {"<a>&nosuch;</a>", u"Chyba XML parsera: undefined entity", 1, 4},
      {"<?xml version=\"1.0\" encoding=\"x-no-such-encoding\"?><a/>", u"Chyba XML parsera: unknown encoding", 1, 31},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    TKxXMLTree tree;
    try {
      Load(tree, c.document);
      ADD_FAILURE() << "no exception";
    } catch (const EKxXMLTree& e) {
      EXPECT_EQ(e.Message(), c.message);
      EXPECT_EQ(e.Line, c.line);
      EXPECT_EQ(e.Column, c.column);
    }
  }
}

TEST_F(XMLTree, AParseErrorKeepsWhatWasRead) {
  TKxXMLTree tree;
  // With 8 bytes a block, the beginning of the document is already parsed when the block with the
  // wrong end tag arrives.
  tree.SetReadBufferSize(8);
  EXPECT_THROW(Load(tree, "<a>t<b c=\"1\">u</b><d>v</d><e></a>"), EKxXMLTree);
  // The cursor is set by hand, so the test does not depend on where the failed load left it.
  ASSERT_TRUE(tree.GoToRootElement());
  EXPECT_EQ(tree.ElementText(), u"t");
  // The element e was opened but never closed, and it still counts as a child.
  EXPECT_EQ(ChildNames(tree), u"bde");
  EXPECT_EQ(tree.GetChildElementText(u"d"), u"v");
  // A second load starts from empty.
  Load(tree, "<z/>");
  EXPECT_EQ(tree.ElementName(), u"z");
  EXPECT_FALSE(tree.HasChildren());
}

TEST_F(XMLTreeFiles, ExternalEntitiesAreNeverLoadedAndEntityBombsAreRefused) {
  WriteFile("secret.txt", Ascii("SECRET"));
  const std::string path = StringToUtf8(PathOf("secret.txt"));
  TKxXMLTree tree;
  // The reference to the external file is left out without an error, while the internal entity is
  // expanded as usual.
  Load(tree, "<!DOCTYPE a [<!ENTITY ext SYSTEM \"file://" + path + "\"><!ENTITY in \"inner\">]><a>[&ext;&in;]</a>");
  EXPECT_EQ(tree.ElementText(), u"[inner]");
  Load(tree, "<!DOCTYPE a SYSTEM \"file://" + path + "\"><a>ok</a>");
  EXPECT_EQ(tree.ElementText(), u"ok");

  std::string bomb = "<!DOCTYPE a [<!ENTITY e0 \"0123456789abcdef\">";
  // Each entity holds ten references to the one before it. From the 16 characters of e0, e12 would
  // grow to 16 * 10^12, out of a document of less than a kilobyte.
  for (int i = 1; i <= 12; ++i) {
    const std::string previous = "&e" + std::to_string(i - 1) + ";";
    bomb += "<!ENTITY e" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) bomb += previous;
    bomb += "\">";
  }
  bomb += "]><a>&e12;</a>";
  // The refusal comes from expat's own limit on how far the input may grow, and it surfaces like
  // other parser errors.
  EXPECT_EQ(MessageOf<EKxXMLTree>([&] { Load(tree, bomb); }),
            u"Chyba XML parsera: limit on input amplification factor (from DTD and entities) breached");
}

TEST_F(XMLTree, LoadingWithoutAStreamIsAnAssertion) {
  TKxXMLTree tree;
  EXPECT_TRUE(StartsWith(AssertionOf([&] { tree.LoadFromStream(nullptr); }),
                         u"Assertion failure (base/lib/Core/uXMLTree, line "));
  EXPECT_TRUE(StartsWith(AssertionOf([&] { tree.SaveToStream(nullptr); }),
                         u"Assertion failure (base/lib/Core/uXMLTree, line "));
}

// ---------------------------------------------------------------------------------------------
// Writing

TEST_F(XMLTree, WritesTheTreesOwnForm) {
  TKxXMLTree tree;
  tree.NewRootElement(u"r");
  tree.SetAttribute(u"k", u"a&b<c>\"d'");
  tree.SetElementText(u"top");
  tree.NewChildElement(u"e");
  // Empty text and no children: the element is written as a single self-closing tag.
  tree.SetElementText(u"");
  // The new sibling becomes current, so the two attributes and the child g that follow belong to
  // f.
  tree.NewSiblingElement(u"f");
  tree.SetAttribute(u"x", u"1");
  tree.SetAttribute(u"y", u"2");
  tree.NewChildElement(u"g");
  tree.SetElementText(u"line1\r\nline2");
  tree.GoToRootElement();
  // The characters with a meaning of their own in XML, both kinds of quotes included, are written
  // as entities in the attribute value.
  EXPECT_EQ(SavedText(tree, u"UTF-8"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<r k=\"a&amp;b&lt;c&gt;&quot;d&apos;\">top<e/><f x=\"1\" y=\"2\"><g>line1\nline2</g></f></r>");
  // Indented, each child goes on a line of its own with one tab for each level. The text of g gets
  // no white space added, because in an element without children it would become part of the text.
  tree.SetIndented(true);
  EXPECT_EQ(SavedText(tree, u"UTF-8"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<r k=\"a&amp;b&lt;c&gt;&quot;d&apos;\">top\n"
            "\t<e/>\n"
            "\t<f x=\"1\" y=\"2\">\n"
            "\t\t<g>line1\nline2</g>\n"
            "\t</f>\n"
            "</r>\n");
  // Written and read back, texts and values come back unchanged (line breaks as CR LF).
  TKxXMLTree copy;
  // Still indented here: the white space in front of f's first child is dropped on loading, so it
  // does not turn into a text of f.
  Load(copy, Saved(tree));
  EXPECT_EQ(copy.GetAttribute(u"k"), u"a&b<c>\"d'");
  ASSERT_TRUE(copy.GoToElementPath(u"f/g", u"/"));
  EXPECT_EQ(copy.ElementText(), u"line1\r\nline2");
}

TEST_F(XMLTree, EmptyTreeWritesTheDeclarationOnly) {
  TKxXMLTree tree;
  EXPECT_EQ(SavedText(tree, u"UTF-8"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  tree.SetDocumentEncoding(u"");
  EXPECT_EQ(SavedText(tree), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") << "UTF-8 when nothing names one";
}

TEST_F(XMLTree, WritesInTheNamedEncoding) {
  TKxXMLTree tree;
  Load(tree, "<a>x</a>");
  // windows-1252 lacks Č but has the euro sign, and ISO-8859-1 lacks both. This is why the checks
  // below expect one question mark for the first and two for the second.
  tree.SetElementText(u"Čaj €");
  // A document that named no encoding is UTF-16: little-endian code units and no byte-order mark.
  EXPECT_EQ(Saved(tree), Utf16LE(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<a>Čaj €</a>"));
  // The name goes into the declaration just as the caller gave it, here in lower case.
  EXPECT_EQ(Saved(tree, u"utf-16"), Utf16LE(u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n<a>Čaj €</a>"));
  EXPECT_EQ(Saved(tree, u"windows-1250"), Concat(Ascii("<?xml version=\"1.0\" encoding=\"windows-1250\"?>\n<a>"),
                                                 TBytes{0xC8, 'a', 'j', ' ', 0x80, '<', '/', 'a', '>'}));
  EXPECT_EQ(Saved(tree, u"ISO-8859-1"),
            Concat(Ascii("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<a>"), Ascii("?aj ?</a>")))
      << "a character the encoding lacks becomes '?'";
  // Each written form reads back.
  for (StringView encoding : {u"UTF-8", u"UTF-16", u"windows-1250", u"windows-1252"}) {
    TKxXMLTree copy;
    Load(copy, Saved(tree, encoding));
    EXPECT_EQ(copy.ElementText(), encoding == u"windows-1252" ? u"?aj €" : u"Čaj €");
    EXPECT_EQ(copy.DocumentEncoding(), encoding);
  }
  EXPECT_THROW(Saved(tree, u"x-no-such-encoding"), Exception);
}

TEST_F(XMLTreeFiles, FilesAreReadAndWrittenWhole) {
  // The 200 blanks make the old file longer than the new document, so a remainder would show if
  // the file were not cut. Blanks before the root are allowed only because no declaration follows
  // them.
  WriteFile("doc.xml", Ascii(std::string(200, ' ') + "<a>old</a>"));
  TKxXMLTree tree;
  tree.LoadFromFile(PathOf("doc.xml"));
  EXPECT_EQ(tree.ElementText(), u"old");
  tree.SetElementText(u"new");
  tree.SaveToFile(PathOf("doc.xml"), u"UTF-8");
  EXPECT_EQ(ReadFile("doc.xml"), Ascii("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>new</a>"))
      << "an existing file is cut to what is written";
  tree.SaveToFile(PathOf("fresh.xml"), u"UTF-8");
  EXPECT_EQ(ReadFile("fresh.xml"), ReadFile("doc.xml"));
  // A missing file is reported by the file stream and not as an XML error.
  EXPECT_THROW(tree.LoadFromFile(PathOf("missing.xml")), EFOpenError);
}

TEST_F(XMLTree, PreviewIsTheDocumentElementWithoutDeclaration) {
  TKxXMLTree tree;
  EXPECT_EQ(tree.GetPreviewString(), u"");
  Load(tree, "<?xml version=\"1.0\" encoding=\"windows-1250\"?><a k=\"v\" m=\"w\"><b>x\ny</b><c/></a>");
  tree.GoToChildElement(u"b");
  tree.SetElementText(u"Čaj €ž");
  tree.GoToRootElement();
  // Moves on to the second attribute, so that the check of the attribute name afterwards shows the
  // position is not kept.
  tree.GoToNextAttribute();
  EXPECT_EQ(tree.GetPreviewString(), u"<a k=\"v\" m=\"w\"><b>Čaj €ž</b><c/></a>");
  EXPECT_EQ(tree.AttributeName(), u"k") << "the cursor element comes back with its first attribute";
  tree.SetDocumentEncoding(u"ISO-8859-1");
  // The preview passes through the document's encoding, so Č, the euro sign and ž each become a
  // question mark. The backslash in the literal keeps two question marks and the bracket after
  // them from being read as a trigraph.
  EXPECT_EQ(tree.GetPreviewString(), u"<a k=\"v\" m=\"w\"><b>?aj ?\?</b><c/></a>");
}

TEST_F(XMLTree, DeepDocumentsAreReadWrittenAndFreed) {
  // At this depth, code that called itself once for each level would put a heavy load on the
  // stack. The document therefore goes through loading, saving and, at the end, freeing.
  constexpr int kDepth = 100000;
  std::string document;
  for (int i = 0; i < kDepth; ++i) document += "<e>";
  document += "deep";
  for (int i = 0; i < kDepth; ++i) document += "</e>";
  TKxXMLTree tree;
  Load(tree, document);
  TBytes expected = Ascii("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + document);
  EXPECT_EQ(Saved(tree, u"UTF-8"), expected);
  tree.Clear();
}

// ---------------------------------------------------------------------------------------------
// Cursor

class XMLTreeCursor : public XMLTree {
 protected:
  // A(B(C, D), E)
  void SetUp() override {
    XMLTree::SetUp();
    tree_.NewRootElement(u"A");
    // NewChildElement moves the cursor to the new element while IncludeElement leaves it where it
    // is. C and D therefore both end up below B, and the next call makes E a sibling of B.
    tree_.NewChildElement(u"B");
    tree_.IncludeElement(u"C", u"c");
    tree_.IncludeElement(u"D", u"");
    tree_.NewSiblingElement(u"E");
    tree_.GoToRootElement();
  }
  TKxXMLTree tree_;
};

TEST_F(XMLTreeCursor, PathsStartBelowTheRoot) {
  ASSERT_TRUE(tree_.GoToElementPath(u"B/C", u"/"));
  EXPECT_EQ(tree_.GetElementPath(u"/"), u"/A/B/C");
  EXPECT_FALSE(tree_.GoToElementPath(u"/A/B/C", u"/")) << "the root's name is not part of the path";
  EXPECT_EQ(tree_.ElementName(), u"C") << "a failed walk leaves the cursor where it was";
  tree_.GoToRootElement();
  // Each character of the second argument is a separator and empty steps are skipped, so this path
  // is B, then D.
  EXPECT_TRUE(tree_.GoToElementPath(u"//B\\D", u"/\\"));
  EXPECT_EQ(tree_.ElementName(), u"D");
  // An empty path has no steps to take and so ends on the root.
  EXPECT_TRUE(tree_.GoToElementPath(u"", u"/"));
  EXPECT_EQ(tree_.ElementName(), u"A");

  // X and Y do not exist yet; they are made on the way, and the cursor ends on Y.
  tree_.GoToElementPathEnsureExists(u"B/X/Y", u"/");
  // The separator comes before each name, the first one included.
  EXPECT_EQ(tree_.GetElementPath(u"."), u".A.B.X.Y");
  tree_.GoToRootElement();
  tree_.GoToElementPathEnsureExists(u"B/X/Y", u"/");
  tree_.GoToParentElement();
  EXPECT_EQ(ChildNames(tree_), u"Y") << "existing elements are entered, not made again";
  tree_.GoToParentElement();
  EXPECT_EQ(ChildNames(tree_), u"CDX");

  TKxXMLTree empty;
  // Without a root there is nothing to build below, and the call leaves the tree empty.
  empty.GoToElementPathEnsureExists(u"B", u"/");
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_FALSE(empty.GoToElementPath(u"B", u"/"));
  EXPECT_EQ(empty.GetElementPath(u"/"), u"");
}

TEST_F(XMLTreeCursor, NamesMatchWithoutCaseOfAsciiLettersOnly) {
  EXPECT_TRUE(tree_.GoToChildElement(u"b"));
  tree_.NewChildElement(u"Čaj");
  tree_.SetAttribute(u"Kľúč", u"1");
  // Only the K differs in case here, and it is an ASCII letter. In the next check Ľ, Ú and Č
  // differ too, and those have to match exactly.
  EXPECT_TRUE(tree_.HasAttribute(u"kľúč"));
  EXPECT_FALSE(tree_.HasAttribute(u"KĽÚČ"));
  tree_.GoToParentElement();
  // A and J are ASCII letters, so ČAJ finds Čaj, while čaj fails on its first letter.
  EXPECT_TRUE(tree_.GoToChildElement(u"ČAJ"));
  tree_.GoToParentElement();
  EXPECT_FALSE(tree_.GoToChildElement(u"čaj"));
  EXPECT_EQ(tree_.ElementName(), u"B");
}

TEST_F(XMLTreeCursor, NavigationAnswersFalseAndStays) {
  EXPECT_FALSE(tree_.GoToParentElement());
  EXPECT_FALSE(tree_.GoToNextSiblingElement());
  EXPECT_TRUE(tree_.GoToElementPath(u"B", u"/"));
  EXPECT_FALSE(tree_.GoToParentElement(2)) << "a child of the root has one ancestor";
  EXPECT_EQ(tree_.ElementName(), u"B");
  // Going up zero levels succeeds and stays in place. It still needs a current element, as the
  // same call on the empty tree below answers false.
  EXPECT_TRUE(tree_.GoToParentElement(0));
  EXPECT_EQ(tree_.ElementName(), u"B");
  EXPECT_FALSE(tree_.GoToPreviousSiblingElement());
  EXPECT_TRUE(tree_.GoToSiblingElement(u"e"));
  EXPECT_TRUE(tree_.GoToSiblingElement(u"E")) << "the current element itself counts";
  EXPECT_FALSE(tree_.GoToSiblingElement(u"Z"));
  EXPECT_FALSE(tree_.GoToFirstChildElement());
  EXPECT_EQ(tree_.ElementName(), u"E");
  // Paths are walked from the root, so it does not matter that the cursor stands on E.
  EXPECT_TRUE(tree_.GoToElementPath(u"B/D", u"/"));
  EXPECT_TRUE(tree_.GoToParentElement(2));
  EXPECT_TRUE(tree_.IsRootElement());
  // On the root, looking for a sibling by name is an assertion failure, while
  // GoToNextSiblingElement above just answered false. With no element at all the search by name
  // answers false too.
  EXPECT_TRUE(StartsWith(AssertionOf([&] { tree_.GoToSiblingElement(u"A"); }), u"Assertion failure ("));

  TKxXMLTree empty;
  EXPECT_FALSE(empty.GoToRootElement());
  EXPECT_FALSE(empty.GoToParentElement(0));
  EXPECT_FALSE(empty.GoToSiblingElement(u"A"));
  EXPECT_FALSE(empty.IsRootElement());
  EXPECT_FALSE(empty.HasChildren());
  EXPECT_EQ(empty.ElementName(), u"");
  // Without a current element these two calls are ignored, whereas AddAttribute on an empty tree
  // is an assertion failure.
  empty.SetElementText(u"ignored");
  empty.SetAttribute(u"ignored", u"1");
  EXPECT_EQ(empty.GetAttribute(u"ignored"), u"");
}

TEST_F(XMLTreeCursor, CreatingPlacesTheNewElement) {
  EXPECT_TRUE(StartsWith(AssertionOf([&] { tree_.NewRootElement(u"X"); }),
                         u"Root element exists (base/lib/Core/uXMLTree, line "));
  EXPECT_TRUE(StartsWith(AssertionOf([&] { tree_.NewSiblingElement(u"X"); }),
                         u"Cannot create sibling for root element (base/lib/Core/uXMLTree, line "));
  tree_.GoToChildElement(u"E");
  tree_.NewSiblingElement(u"F");
  tree_.GoToParentElement();
  tree_.GoToLastChildElement();
  EXPECT_EQ(tree_.ElementName(), u"F") << "a sibling after the last child is the last child";
  tree_.GoToPreviousSiblingElement();
  tree_.GoToPreviousSiblingElement();
  // Two steps back from F lead to B, and the new element goes right after it. Its empty name adds
  // nothing to the joined names, so the BEF below stands for four children.
  tree_.NewSiblingElement();
  EXPECT_EQ(tree_.ElementName(), u"") << "no name given";
  tree_.GoToParentElement();
  EXPECT_EQ(ChildNames(tree_), u"BEF");

  // The child to insert before is found without regard to case, b for B. When there is none, as
  // with Missing, the new element goes to the end. Each call makes the new element current, hence
  // the steps back to the parent.
  tree_.NewChildElementBefore(u"b", u"First");
  tree_.GoToParentElement();
  tree_.NewChildElementBefore(u"F", u"BeforeF");
  tree_.GoToParentElement();
  tree_.NewChildElementBefore(u"Missing", u"Last");
  tree_.GoToParentElement();
  EXPECT_EQ(ChildNames(tree_), u"FirstBEBeforeFFLast");

  tree_.GoToChildElement(u"B");
  tree_.GoToNextAttribute();
  // c finds the existing C, so nothing is made and the given text is not used; New does not exist
  // and gets its text.
  tree_.EnsureChildElementExists(u"c", u"ignored");
  tree_.EnsureChildElementExists(u"New", u"n");
  EXPECT_EQ(tree_.ElementName(), u"B") << "the cursor ends on the parent";
  EXPECT_EQ(ChildNames(tree_), u"CDNew");
  EXPECT_EQ(tree_.GetChildElementText(u"C"), u"c");
  EXPECT_EQ(tree_.GetChildElementText(u"New"), u"n");

  TKxXMLTree empty;
  // Lambdas without captures convert to plain function pointers, so calls with different arguments
  // fit into one list. DeleteElement asserts here as well, while DeleteFirstChild on an empty tree
  // only answers false.
  for (auto* work : std::initializer_list<void (*)(TKxXMLTree&)>{
           [](TKxXMLTree& t) { t.NewChildElement(u"X"); }, [](TKxXMLTree& t) { t.NewSiblingElement(u"X"); },
           [](TKxXMLTree& t) { t.NewChildElementBefore(u"X", u"Y"); },
           [](TKxXMLTree& t) { t.IncludeElement(u"X", u"x"); },
           [](TKxXMLTree& t) { t.EnsureChildElementExists(u"X", u"x"); }, [](TKxXMLTree& t) { t.DeleteElement(); },
           [](TKxXMLTree& t) { t.AddAttribute(u"X", u"x"); }})
    EXPECT_TRUE(StartsWith(AssertionOf([&] { work(empty); }), u"No element exists (base/lib/Core/uXMLTree, line "));
}

TEST_F(XMLTreeCursor, DeletingFreesSubtreesAndMovesTheCursor) {
  tree_.GoToChildElement(u"B");
  EXPECT_TRUE(tree_.DeleteFirstChild());
  EXPECT_EQ(tree_.ElementName(), u"B");
  EXPECT_EQ(ChildNames(tree_), u"D");
  EXPECT_TRUE(tree_.DeleteLastChild());
  EXPECT_FALSE(tree_.DeleteLastChild());
  EXPECT_FALSE(tree_.DeletePreviousSibling());
  // Removes E, after which nothing follows B and the next call answers false.
  EXPECT_TRUE(tree_.DeleteNextSibling());
  EXPECT_FALSE(tree_.DeleteNextSibling());
  // S becomes current with B in front of it, so the deletion that follows removes B, and looking
  // for B afterwards finds nothing.
  tree_.NewSiblingElement(u"S");
  EXPECT_TRUE(tree_.DeletePreviousSibling());
  EXPECT_EQ(tree_.ElementName(), u"S");
  tree_.GoToParentElement();
  EXPECT_FALSE(tree_.DeleteChildElement(u"B"));
  EXPECT_TRUE(tree_.DeleteChildElement(u"s"));
  EXPECT_FALSE(tree_.HasChildren());

  tree_.IncludeElement(u"Q", u"");
  tree_.GoToChildElement(u"Q");
  EXPECT_TRUE(tree_.DeleteElement());
  EXPECT_EQ(tree_.ElementName(), u"A") << "the parent becomes current";
  // With the root gone the tree is empty, and a new root can be made, which NewRootElement refuses
  // as long as one exists.
  EXPECT_TRUE(tree_.DeleteElement());
  EXPECT_TRUE(tree_.IsEmpty());
  EXPECT_EQ(tree_.ElementName(), u"");
  EXPECT_FALSE(tree_.DeleteFirstChild());
  tree_.NewRootElement(u"again");
  EXPECT_TRUE(tree_.IsRootElement());
}

TEST_F(XMLTreeCursor, MovingReordersSiblings) {
  tree_.GoToChildElement(u"B");
  tree_.NewChildElement(u"X");
  tree_.GoToParentElement();
  tree_.GoToChildElement(u"C");
  // C D X: back, back, then no further.
  EXPECT_TRUE(tree_.MoveElementBack());
  tree_.GoToParentElement();
  // Back means towards the end and forth towards the beginning: moving C back turns C D X into D C
  // X.
  EXPECT_EQ(ChildNames(tree_), u"DCX");
  tree_.GoToChildElement(u"C");
  EXPECT_TRUE(tree_.MoveElementBack());
  EXPECT_EQ(tree_.ElementName(), u"C") << "the cursor moves with the element";
  EXPECT_FALSE(tree_.MoveElementBack());
  // Already last, so nothing moves and the answer is false, just as for one more step back.
  EXPECT_FALSE(tree_.MoveElementToEnd());
  tree_.GoToParentElement();
  EXPECT_EQ(ChildNames(tree_), u"DXC");

  tree_.GoToChildElement(u"X");
  // From D X C, one step forth gives X D C. X is then first, so the next two calls answer false,
  // and moving it to the end gives D C X.
  EXPECT_TRUE(tree_.MoveElementForth());
  EXPECT_FALSE(tree_.MoveElementForth());
  EXPECT_FALSE(tree_.MoveElementToBeginning());
  EXPECT_TRUE(tree_.MoveElementToEnd());
  tree_.GoToParentElement();
  EXPECT_EQ(ChildNames(tree_), u"DCX");
  // These forms look the child up by name without regard to case and leave the cursor on the
  // parent, so no steps up and down are needed between them.
  EXPECT_TRUE(tree_.MoveChildElementToBeginning(u"x"));
  EXPECT_EQ(ChildNames(tree_), u"XDC");
  EXPECT_TRUE(tree_.MoveChildElementToEnd(u"X"));
  EXPECT_TRUE(tree_.MoveChildElementForth(u"C"));
  EXPECT_EQ(ChildNames(tree_), u"CDX");
  EXPECT_TRUE(tree_.MoveChildElementBack(u"C"));
  EXPECT_EQ(ChildNames(tree_), u"DCX");
  EXPECT_FALSE(tree_.MoveChildElementBack(u"Missing"));
  // D is already first, so nothing moves. The answer is the same false as for the missing child
  // above; the result does not tell the two apart.
  EXPECT_FALSE(tree_.MoveChildElementToBeginning(u"D"));
  EXPECT_EQ(tree_.ElementName(), u"B");

  tree_.GoToRootElement();
  for (auto move : {&TKxXMLTree::MoveElementBack, &TKxXMLTree::MoveElementForth, &TKxXMLTree::MoveElementToBeginning,
                    &TKxXMLTree::MoveElementToEnd})
    EXPECT_FALSE((tree_.*move)()) << "the root never moves";
  tree_.GoToChildElement(u"E");
  EXPECT_FALSE(tree_.MoveChildElementBack(u"X")) << "no children";
}

TEST_F(XMLTreeCursor, ChildTextsAndTheirCursor) {
  tree_.SetAttribute(u"p", u"1");
  tree_.SetAttribute(u"q", u"2");
  tree_.GoToChildElement(u"B");
  tree_.SetAttribute(u"r", u"3");
  // Unlike SetAttribute, this makes s the current attribute, so the lookup below visibly comes
  // back to r, the first one.
  tree_.AddAttribute(u"s", u"4");
  EXPECT_EQ(tree_.GetChildElementText(u"c"), u"c");
  EXPECT_EQ(tree_.AttributeName(), u"r") << "back on the element with its first attribute";
  tree_.SetChildElementText(u"D", u"d");
  EXPECT_EQ(tree_.GetChildElementTextDef(u"D", u"def"), u"d");
  // Stands on s, the last attribute, so that a cursor moved by the next lookup would show.
  tree_.GoToLastAttribute();
  EXPECT_EQ(tree_.GetChildElementTextDef(u"Z", u"def"), u"def");
  EXPECT_EQ(tree_.AttributeName(), u"s") << "the default form leaves the cursor alone";
  // The plain getter and the setter throw with the child's name when it is missing, and neither
  // creates it.
  EXPECT_EQ(MessageOf<EKxXMLTree>([&] { tree_.GetChildElementText(u"Z"); }), u"Vnorený element \"Z\" nebol nájdený");
  EXPECT_EQ(MessageOf<EKxXMLTree>([&] { tree_.SetChildElementText(u"Ž", u"x"); }),
            u"Vnorený element \"Ž\" nebol nájdený");
  // Neither of the two failed calls moved the cursor.
  EXPECT_EQ(tree_.ElementName(), u"B");
  tree_.SetElementName(u"Renamed");
  EXPECT_EQ(tree_.GetElementPath(u"/"), u"/A/Renamed");
}

TEST_F(XMLTreeCursor, AttributesKeepOrderAndTheCurrentOne) {
  tree_.SetAttribute(u"a", u"1");
  tree_.SetAttribute(u"b", u"2");
  EXPECT_EQ(tree_.AttributeName(), u"") << "setting leaves the current attribute as it was";
  EXPECT_TRUE(tree_.GoToFirstAttribute());
  // A finds the existing a, so only the value changes; the name keeps its lower case, as the
  // written form below shows.
  tree_.SetAttribute(u"A", u"one");
  tree_.SetAttribute(u"c", u"3");
  EXPECT_EQ(tree_.AttributeValue(), u"one");
  tree_.AddAttribute(u"a", u"again");
  EXPECT_EQ(tree_.AttributeValue(), u"again") << "an added attribute is current even when the name exists";
  EXPECT_EQ(tree_.GetAttribute(u"a"), u"one") << "lookups take the first of that name";
  // The declaration with its line feed takes 39 characters, so the comparison starts at the tag of
  // the root.
  EXPECT_EQ(SavedText(tree_, u"UTF-8").substr(39),
            "<A a=\"one\" b=\"2\" c=\"3\" a=\"again\"><B><C>c</C><D/></B><E/></A>");

  EXPECT_TRUE(tree_.GoToAttribute(u"B"));
  // A failed search leaves b current.
  EXPECT_FALSE(tree_.GoToAttribute(u"z"));
  EXPECT_EQ(tree_.AttributeName(), u"b");
  tree_.SetAttributeName(u"bb");
  tree_.SetAttributeValue(u"22");
  EXPECT_EQ(tree_.GetAttribute(u"bb"), u"22");
  EXPECT_TRUE(tree_.GoToPreviousAttribute());
  EXPECT_FALSE(tree_.GoToPreviousAttribute());
  EXPECT_TRUE(tree_.GoToLastAttribute());
  EXPECT_FALSE(tree_.GoToNextAttribute());

  // Deleting the current attribute makes the one before it current.
  EXPECT_TRUE(tree_.DeleteAttribute());
  // The attributes were a, bb, c and the second a. That last one is gone, and c stood before it.
  EXPECT_EQ(tree_.AttributeName(), u"c");
  EXPECT_TRUE(tree_.DeleteAttribute(u"C"));
  EXPECT_EQ(tree_.AttributeName(), u"bb") << "by name too, when it was the current one";
  // This a is not the current attribute, so bb stays current.
  EXPECT_TRUE(tree_.DeleteAttribute(u"a"));
  EXPECT_EQ(tree_.AttributeName(), u"bb");
  EXPECT_TRUE(tree_.DeleteAttribute());
  EXPECT_EQ(tree_.AttributeName(), u"") << "none before the first";
  EXPECT_FALSE(tree_.DeleteAttribute());
  EXPECT_FALSE(tree_.DeleteAttribute(u"a"));
  EXPECT_FALSE(tree_.GoToFirstAttribute());
  // Renaming or setting a value needs a current attribute and asserts without one, whereas the
  // deletions above just answer false.
  EXPECT_TRUE(StartsWith(AssertionOf([&] { tree_.SetAttributeValue(u"x"); }), u"Assertion failure ("));
  EXPECT_TRUE(StartsWith(AssertionOf([&] { tree_.SetAttributeName(u"x"); }), u"Assertion failure ("));
}

TEST_F(XMLTreeCursor, BookmarksRestoreElementAndAttribute) {
  tree_.GoToChildElement(u"B");
  tree_.SetAttribute(u"x", u"1");
  tree_.SetAttribute(u"y", u"2");
  tree_.GoToAttribute(u"y");
  tree_.PushBookmark();
  tree_.GoToRootElement();
  // Two positions are stacked now, B with y below and the root on top, and the pops return them in
  // reverse order.
  tree_.PushBookmark();
  tree_.GoToElementPath(u"B/D", u"/");
  tree_.PopBookmark();
  EXPECT_TRUE(tree_.IsRootElement());
  tree_.PopBookmark();
  EXPECT_EQ(tree_.ElementName(), u"B");
  EXPECT_EQ(tree_.AttributeName(), u"y");
  EXPECT_TRUE(StartsWith(AssertionOf([&] { tree_.PopBookmark(); }), u"Assertion failure ("));
  EXPECT_EQ(tree_.ElementName(), u"B") << "an unbalanced pop changes nothing";
  EXPECT_TRUE(StartsWith(AssertionOf([&] { tree_.SetBookmark({}); }), u"Assertion failure ("));

  TKxXMLTree empty;
  // An empty bookmark is refused as long as the tree has elements. In an empty tree it fits, as
  // there is no element to stand on.
  empty.SetBookmark({});
  EXPECT_TRUE(empty.IsEmpty());
}

TEST_F(XMLTreeCursor, ClearEmptiesTheTreeAndResetsTheEncoding) {
  tree_.SetDocumentEncoding(u"UTF-8");
  tree_.Clear();
  EXPECT_TRUE(tree_.IsEmpty());
  // The same value as after loading a document that names no encoding.
  EXPECT_EQ(tree_.DocumentEncoding(), u"UTF-16");
  EXPECT_EQ(tree_.ElementName(), u"");
  EXPECT_FALSE(tree_.HasChildren());
}

// ---------------------------------------------------------------------------------------------
// Clones

TEST_F(XMLTreeCursor, ClonesShareTheElements) {
  // Values other than a new tree's, for instance 64 against a buffer size of 524288, so that a
  // setting the clone does not take over shows.
  tree_.SetIndented(true);
  tree_.SetReadBufferSize(64);
  tree_.SetDocumentEncoding(u"UTF-8");
  tree_.GoToChildElement(u"B");
  {
    std::unique_ptr<TKxXMLTree> clone = tree_.Clone();
    EXPECT_EQ(clone->ElementName(), u"B");
    EXPECT_TRUE(clone->Indented());
    EXPECT_EQ(clone->ReadBufferSize(), 64);
    EXPECT_EQ(clone->DocumentEncoding(), u"UTF-8");
    clone->IncludeElement(u"FromClone", u"");
    EXPECT_TRUE(StartsWith(AssertionOf([&] { clone->PopBookmark(); }), u"Assertion failure (")) << "its own stack";
  }
  EXPECT_EQ(ChildNames(tree_), u"CDFromClone") << "the first tree stays usable after the clone is gone";
  EXPECT_TRUE(tree_.DeleteElement());
  EXPECT_EQ(ChildNames(tree_), u"E");
}

TEST_F(XMLTreeCursor, DeletionsMoveTheCursorsOfEveryTreeSharingTheRoot) {
  ASSERT_TRUE(tree_.GoToElementPath(u"B/C", u"/"));
  tree_.SetAttribute(u"k", u"v");
  tree_.SetAttribute(u"l", u"w");
  tree_.GoToAttribute(u"l");
  // The first tree now holds C with l twice, as its cursor and on its stack. The clone will stand
  // on the same attribute and keep a bookmark of its own on D.
  tree_.PushBookmark();
  std::unique_ptr<TKxXMLTree> clone = tree_.Clone();
  clone->GoToElementPath(u"B/D", u"/");
  clone->PushBookmark();
  clone->GoToElementPath(u"B/C", u"/");
  clone->GoToAttribute(u"l");

  // An attribute deleted through one tree moves the other's cursor and stacked bookmark.
  EXPECT_TRUE(tree_.DeleteAttribute(u"L"));
  EXPECT_EQ(clone->AttributeName(), u"k");
  tree_.PopBookmark();
  EXPECT_EQ(tree_.AttributeName(), u"k");
  // Stacked again, still inside B, so that the deletion of B finds a bookmark in both trees.
  tree_.PushBookmark();

  clone->GoToParentElement();  // B
  // B goes together with C and D. The first tree's cursor and bookmark were on C and the clone's
  // bookmark on D; each has to end on the root.
  EXPECT_TRUE(clone->DeleteElement());
  EXPECT_TRUE(tree_.IsRootElement()) << "a cursor inside the deleted subtree goes to its parent";
  EXPECT_EQ(tree_.AttributeName(), u"");
  tree_.PopBookmark();
  EXPECT_TRUE(tree_.IsRootElement()) << "so does a stacked bookmark";
  clone->PopBookmark();
  EXPECT_TRUE(clone->IsRootElement());

  clone->GoToChildElement(u"E");
  // The root is shared, so clearing one tree empties the other too, and what the clone loads
  // afterwards is seen from the first tree.
  tree_.Clear();
  EXPECT_TRUE(clone->IsEmpty());
  EXPECT_EQ(clone->ElementName(), u"");
  Load(*clone, "<new><child/></new>");
  EXPECT_TRUE(tree_.GoToRootElement());
  EXPECT_EQ(ChildNames(tree_), u"child");
}

// ---------------------------------------------------------------------------------------------
// The library

TEST_F(XMLTree, LibraryFailuresNameTheFileAndTheSystemsReason) {
  const String missing = u"/nonexistent/libkx-no-expat.so";
  TLoadFailure loadFailure;
  // The same failing load is made directly to get the system's reason, so the expected text does
  // not depend on the wording of the platform.
  EXPECT_EQ(LoadLibrary(missing, &loadFailure), nullptr);
  EXPECT_EQ(MessageOf<EKxDynamicLibrary>([&] { TKxDynamicLibrary library(missing); }),
            u"Nepodarilo sa otvoriť zdieľanú knižnicu \"/nonexistent/libkx-no-expat.so\":\r\n" + loadFailure.Message);

  TKxDynamicLibrary expat(SExpatLibraryName);
  EXPECT_NE(expat.GetProcedure(u"XML_ParserCreate"), nullptr);
  // A library that can be opened but has no XML_ParserCreate. It gets a tree past the loading and
  // makes it fail while binding its entry points.
  const String partial = Utf8ToString(KX_TEST_SQLITE3_PARTIAL);
  HMODULE handle = LoadLibrary(partial);
  ASSERT_NE(handle, nullptr);
  TLoadFailure procedureFailure;
  EXPECT_EQ(GetProcAddress(handle, u"XML_ParserCreate", &procedureFailure), nullptr);
  FreeLibrary(handle);

  // A tree binds its entry points at construction and fails at the first one missing.
  xmltree_internal::UseLibrary(partial);
  EXPECT_EQ(MessageOf<EKxDynamicLibrary>([] { TKxXMLTree tree; }),
            u"Nepodarilo sa nájsť procedúru \"XML_ParserCreate\" v knižnici \"" + partial + u"\":\r\n" +
                procedureFailure.Message);
  // TearDown puts the expat name back, even when a fatal assertion ends the test early.
  xmltree_internal::UseLibrary(missing);
  EXPECT_THROW({ TKxXMLTree tree; }, EKxDynamicLibrary);
}

TEST_F(XMLTree, ExpatStaysLoadedAfterTheLastTree) {
  { TKxXMLTree tree; }
  // Loading and freeing the library for every tree cost more than parsing a small document.
  void* loaded = dlopen(StringToUtf8(SExpatLibraryName).c_str(), RTLD_NOW | RTLD_NOLOAD);
  // RTLD_NOLOAD loads nothing: it gives a handle only if the library is already in the process,
  // which is the question here.
  EXPECT_NE(loaded, nullptr);
  // A handle obtained this way counts as one more reference, so it is given back.
  if (loaded != nullptr) dlclose(loaded);
}

}  // namespace
}  // namespace kx
