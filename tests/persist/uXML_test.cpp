/*
 * Checks the XML document object against exact expected bytes, texts and error messages. A typical
 * case parses a literal into a document, moves the document's cursor to a node, reads or changes
 * something there, then saves and compares the output. Most operations act on the node under the
 * cursor, so the order of calls within a test matters: a successful open, find or create usually
 * changes what the next line sees. The tests run in a fixture that starts the core and persistence
 * libraries around each one and offers a temporary folder. The last tests reduce whole documents
 * to a text of their element tree, so that different encodings of the same content can be
 * compared.
 */
#include "persist/uXML.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/KxCoreStartup.h"
#include "core/uKxError.h"
#include "fakes/ExceptionText.h"
#include "fakes/TempFolder.h"
#include "persist/KxPersistStartup.h"
#include "platform/rtl/DateTime.h"

namespace kx {
namespace {

// Copies the characters unchanged, with no conversion, so a literal can hold bytes of another
// encoding, such as the single byte E8 for č in windows-1250.
TBytes Bytes(std::string_view text) { return TBytes(text.begin(), text.end()); }
std::string Text(const TBytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The line number is part of the message compared, so these tests pass only while the assertion
// reports exactly this number. When the asserting code moves, the numbers passed here have to move
// with it.
String AssertText(StringView message, int line) {
  return String(message) + u" (base/lib/Core/uXML, line " + IntToStr(line) + u")";
}

// KX_PERSIST_TEST_DATA is a macro that the build must define as the folder of the XML examples;
// without it this file does not compile.
std::filesystem::path DataFile(const char* name) { return std::filesystem::path(KX_PERSIST_TEST_DATA) / name; }

class XMLDOMDocument : public TempFolder {
 protected:
  // The folder comes first, then the core, then the persistence library; TearDown undoes them in
  // the reverse order. Keep the two in mirror order when another start-up call is added.
  void SetUp() override {
    TempFolder::SetUp();
    InitializeKxCore();
    InitializeKxPersist();
  }
  void TearDown() override {
    FinalizeKxPersist();
    FinalizeKxCore();
    TempFolder::TearDown();
  }

  // A load that returns false is reported but does not stop the test, and the document is returned
  // all the same, so later failures in that test may merely follow from this one. White space
  // between elements is dropped unless the caller passes false.
  static Ref<IKxXMLDOMDocument> Loaded(std::string_view xml, bool skipWhiteSpace = true) {
    Ref<IKxXMLDOMDocument> doc = NewXMLDOMDocument();
    EXPECT_TRUE(doc->LoadFromBytes(Bytes(xml), skipWhiteSpace));
    return doc;
  }
  // Names no code page, so the document's own declaration decides the encoding. One loaded without
  // a declaration, such as <a/>, still comes out with a UTF-8 declaration, which is why the
  // expected strings begin with one.
  static std::string Saved(const Ref<IKxXMLDOMDocument>& doc) {
    TBytes bytes;
    doc->SaveToBytes(bytes);
    return Text(bytes);
  }
};

// ---- Encodings

TEST_F(XMLDOMDocument, EncodingTableBothWays) {
  Ref<IKxXMLDOMDocument> doc = NewXMLDOMDocument();
  struct Case {
    StringView name;
    int codePage;
  } names[] = {{u"UTF-8", 65001},       {u"utf-8", 65001},       {u"UTF-16LE", 1200},    {u"utf-16le", 1200},
               {u"windows-1250", 1250}, {u"WINDOWS-1250", 1250}, {u"windows-1252", 1252}};
  // Names are matched without regard to case, while the way back from a code page gives one fixed
  // spelling: both UTF-8 and utf-8 lead to 65001, and 65001 leads to UTF-8.
  for (const auto& c : names) EXPECT_EQ(doc->GetXMLEncodingCodePage(c.name), c.codePage) << StringToUtf8(c.name);
  EXPECT_EQ(doc->GetXMLEncodingName(65001), u"UTF-8");
  EXPECT_EQ(doc->GetXMLEncodingName(1200), u"UTF-16LE");
  EXPECT_EQ(doc->GetXMLEncodingName(1250), u"windows-1250");
  EXPECT_EQ(doc->GetXMLEncodingName(1252), u"windows-1252");

  // A name has to match as a whole. UTF-16 without its LE and UTF8 without its hyphen raise
  // instead of falling back to a near match.
  for (StringView name : {u"ISO-8859-2", u"", u"UTF-16", u"UTF8"})
    EXPECT_EQ(MessageOf<EAssertionFailed>([&] { doc->GetXMLEncodingCodePage(name); }),
              AssertText(u"Not supported encoding encoding name by TKxXMLDOMDocument.", 616));
  // Unknown numbers raise as well; 0 is not taken as a request for some default code page.
  for (int codePage : {65000, 1201, 0, 28592})
    EXPECT_EQ(MessageOf<EAssertionFailed>([&] { doc->GetXMLEncodingName(codePage); }),
              AssertText(u"Not supported encoding code page by TKxXMLDOMDocument.", 631));
}

// ---- An object without a document

TEST_F(XMLDOMDocument, EveryOperationOnAnObjectWithoutDocumentRaisesTheFrameworkError) {
  Ref<IKxXMLDOMDocument> doc = NewXMLDOMDocument();
  // Cloning an object that has no document is allowed and gives another one without a document, as
  // the last operation in the list below shows.
  Ref<IKxXMLDOMDocument> clone = doc->Clone();
  EXPECT_EQ(doc->GetLastErrors(), u"");
  TBytes bytes{1, 2};
  TMemoryStream stream;
  String text;
  // Each call is wrapped so that the loop can run it alone and catch its error. AppendDocument
  // appears twice because either side may lack a document: the one that receives and the one
  // passed in.
  const std::function<void()> operations[] = {
      [&] { doc->SaveToBytes(bytes); },
      [&] { doc->SaveToBytes(bytes, 65001); },
      [&] { doc->SaveToStream(stream); },
      [&] { doc->SaveToFile(PathOf("out.xml"), 65001); },
      [&] { doc->GetPreviewString(); },
      [&] { doc->GetElementName(); },
      [&] { doc->GetElementData(); },
      [&] { doc->OpenRoot(); },
      [&] { doc->OpenFirstChild(); },
      [&] { doc->FindElement(u"a", true, 1); },
      [&] { doc->ReadElement(u"a", text); },
      [&] { doc->ReadAsInteger(u"a", 5); },
      [&] { doc->CreateChildElement(u"a"); },
      [&] { doc->SetAttributeValue(u"a", u"b"); },
      [&] { doc->GetEncoding(); },
      [&] { doc->GetPath(); },
      [&] { doc->GetFileName(); },
      [&] { doc->AppendDocument(Loaded("<a/>")); },
      [&] { Loaded("<a/>")->AppendDocument(doc); },
      [&] { clone->GetElementCount(); },
  };
  for (const auto& operation : operations) {
    // The typed reads raise here too: ReadAsInteger does not return its default 5, since that
    // default is meant for an element missing from a document that exists.
    EXPECT_EQ(MessageOf<KxError>(operation), u"No XML document is loaded by TKxXMLDOMDocument.");
  }
  // The error has to come before any output is touched: the caller's two bytes are still there and
  // no file has been created.
  EXPECT_EQ(bytes, (TBytes{1, 2}));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out.xml"));
  // The loop has already proved that OpenRoot raises with this message. It is called again because
  // the severity can be read only from the exception object itself.
  try {
    doc->OpenRoot();
  } catch (const KxError& e) {
    EXPECT_EQ(e.Severity(), esFatal);
  }
}

// A loaded document can still have no current node, and that state has a message of its own. To
// reach it the test must remove the document element: OpenParent refuses to leave that element, so
// the cursor steps sideways to the comment, goes up from there to the document node and clears
// everything below it. OpenRoot then finds no element to stand on.
TEST_F(XMLDOMDocument, ADocumentWithoutElementHasNoCurrentNode) {
  Ref<IKxXMLDOMDocument> doc = Loaded("<!--c--><a/>");
  doc->OpenParent();  // not from the element itself
  ASSERT_TRUE(doc->PreviousElement());
  ASSERT_TRUE(doc->OpenParent());  // the document node
  doc->ClearChildElements();
  doc->OpenRoot();
  EXPECT_EQ(MessageOf<KxError>([&] { doc->GetElementName(); }), u"TKxXMLDOMDocument has no current node.");
}

// ---- Loading, creating and saving

TEST_F(XMLDOMDocument, PaymentOrderIsWrittenAsUtf8WithoutWhiteSpaceOrByteOrderMark) {
  // One input covers three rules. The byte E8 is read as č by the declared windows-1250 and
  // written as the UTF-8 bytes C4 8D. The blanks around the 1 survive because that text is not
  // blank as a whole, whereas the text of C is nothing but blanks and is dropped, leaving <C/>.
  // The file declares UTF-8, yet the document in memory keeps windows-1250 as its encoding.
  Ref<IKxXMLDOMDocument> doc = NewXMLDOMDocument();
  ASSERT_TRUE(doc->LoadFromBytes(Bytes("<?xml version=\"1.0\" encoding=\"windows-1250\"?>\n"
                                       "<Document xmlns=\"urn:x\">\n  <A Ccy=\"EUR\"> 1 </A>\n  <B>\xe8</B>\n"
                                       "  <C>  </C>\n</Document>\n"),
                                 true));
  EXPECT_EQ(doc->GetElementType(), xeRootElement);
  EXPECT_EQ(doc->GetElementName(), u"Document");
  doc->SaveToFile(PathOf("order.xml"), 65001);
  EXPECT_EQ(Text(ReadFile("order.xml")),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
            "<Document xmlns=\"urn:x\"><A Ccy=\"EUR\"> 1 </A><B>\xc4\x8d</B><C/></Document>\r\n");
  EXPECT_EQ(doc->GetEncoding(), u"windows-1250");

  // With white space kept, the line breaks before and after b are text nodes of their own: text, b
  // and text make 3 children.
  Ref<IKxXMLDOMDocument> kept = Loaded("<a>\n  <b/>\n</a>", false);
  EXPECT_EQ(kept->GetElementCount(), 3);
}

TEST_F(XMLDOMDocument, StatementIsReturnedAsUtf16LittleEndianWithByteOrderMark) {
  Ref<IKxXMLDOMDocument> doc = NewXMLDOMDocument();
  // The object already holds a document when the file is loaded, so the name checked below also
  // shows that loading replaces the old content.
  doc->CreateEmpty(u"Empty", u"");
  ASSERT_TRUE(doc->LoadFromFile(Utf8ToString(DataFile("camt053-statement.xml").string()), true));
  EXPECT_EQ(doc->GetElementName(), u"Document");
  TBytes bytes;
  // SaveToBytes with a code page leaves the document itself declaring that encoding, as the next
  // line checks. SaveToStream further down does not.
  doc->SaveToBytes(bytes, 1200);
  EXPECT_EQ(doc->GetEncoding(), u"UTF-16LE");
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0xFE);
  // Decoding starts at index 2 to leave out the byte order mark, and the count is reduced by the
  // same 2.
  const String text = TEncoding::GetEncoding(1200)->GetString(bytes, 2, static_cast<int>(bytes.size()) - 2);
  // The declaration is 41 characters long, 30 up to the encoding name, 8 for the name and 3 to
  // close, and the line break brings it to 43.
  EXPECT_EQ(text.substr(0, 43), u"<?xml version=\"1.0\" encoding=\"UTF-16LE\"?>\r\n");
  EXPECT_NE(text.find(u"<AddtlNtryInf>Čiastková úhrada</AddtlNtryInf></Ntry></Stmt>"), String::npos);
  EXPECT_TRUE(text.ends_with(u"</Document>\r\n"));

  // Saving to a stream with a code page leaves the declared name as it was.
  TMemoryStream stream;
  doc->SetEncoding(u"windows-1250");
  doc->SaveToStream(stream, 1200);
  EXPECT_EQ(doc->GetEncoding(), u"windows-1250");
  // Equal sizes show that the stream declares UTF-16LE too. Had it declared windows-1250, a name
  // of 12 characters instead of 8, it would be 4 characters and so 8 bytes longer.
  EXPECT_EQ(stream.Size(), static_cast<std::int64_t>(bytes.size()));
}

// A statement larger than the pieces the writer hands on to a stream comes out the same as saved
// whole, after what the stream held before.
TEST_F(XMLDOMDocument, LargeStatementSavedToAStreamAsUtf16IsTheSameAsItsBytes) {
  std::string xml = "<Document>";
  // The texts mix characters of one, two and four UTF-8 bytes with an escaped ampersand, so that a
  // split between two pieces may fall inside any of them.
  for (int i = 0; i < 6000; ++i) xml += "<Ntry Ref=\"\xC4\x8D" + std::to_string(i) + "\">\xC3\xBAhrada \xF0\x9F\x98\x80 &amp;</Ntry>";
  xml += "</Document>";
  Ref<IKxXMLDOMDocument> doc = Loaded(xml);
  TBytes utf8;
  doc->SaveToBytes(utf8, 65001);
  String text = Utf8ToString(Text(utf8));
  // The encoding name starts at index 30 of the declaration. The expected UTF-16 text is the UTF-8
  // one with this name replaced, because the declared name is the one difference between the two
  // texts.
  ASSERT_EQ(text.substr(30, 5), u"UTF-8");
  text.replace(30, 5, u"UTF-16LE");
  TBytes expected{0xFF, 0xFE};
  // Works on 16-bit units, not on characters, low byte first. The emoji U+1F600 is the pair D83D
  // DE00 and so becomes the four bytes 3D D8 00 DE.
  for (const char16_t unit : text) {
    expected.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    expected.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  TBytes bytes;
  doc->SaveToBytes(bytes, 1200);
  // Guards the point of the test: if the input were made small, it would no longer span several
  // pieces. An entry takes at least 37 units, so 6000 of them come to at least 444000 bytes.
  ASSERT_GT(bytes.size(), 300000u);
  EXPECT_EQ(bytes, expected);
  TMemoryStream stream;
  // Leaves the stream positioned after two bytes of its own. The save has to start at that point
  // and keep them, hence the offset of 2 in the comparisons below.
  stream.WriteBuffer("ab", 2);
  doc->SaveToStream(stream, 1200);
  // Must stop the test when it fails, because the pointer arithmetic that follows relies on this
  // size.
  ASSERT_EQ(stream.Size(), static_cast<std::int64_t>(bytes.size()) + 2);
  const auto* written = static_cast<const std::uint8_t*>(stream.Memory());
  EXPECT_EQ(TBytes(written + 2, written + stream.Size()), bytes);
  EXPECT_EQ(TBytes(written, written + 2), (TBytes{'a', 'b'}));
}

// A document written into a stream as it loads (SaveOnLoad, without its tree) is byte for byte
// what its load and a save right after write, after what the stream held: for every kind of node,
// white space kept or dropped, every input encoding and both output encodings. A document the
// plain path does not take (a document type, an entity, an error, a limit) is loaded as ever, the
// stream left as it stood, and fails with the same reason.
TEST_F(XMLDOMDocument, ADocumentSavedAsItLoadsIsWhatItsLoadAndSaveWrite) {
  // Builds little-endian UTF-16 with its mark as a byte string, so that it fits in the same table
  // as the other inputs.
  const auto utf16 = [](std::u16string_view AText) {
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : AText) {
      bytes += static_cast<char>(unit & 0xFF);
      bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
  };
  std::string large = "<Document>";
  // The line breaks inside the entries make the output differ between white space kept and
  // dropped, so both settings are exercised on large input.
  for (int i = 0; i < 6000; ++i)
    large += "<Ntry Ref=\"\xC4\x8D" + std::to_string(i) + "\">\n  <A>\xC3\xBAhrada \xF0\x9F\x98\x80 &amp;</A><B/>\n</Ntry>";
  large += "</Document>";
  // Opens and closes ADepth elements, one inside the other, so the depth is exactly the number
  // passed.
  const auto nested = [](int ADepth) {
    std::string xml;
    for (int i = 0; i < ADepth; ++i) xml += "<d>";
    for (int i = 0; i < ADepth; ++i) xml += "</d>";
    return xml;
  };
  struct TCase {
    const char* What;
    std::string Xml;
    bool Plain;  // taken by the plain path, so written as it loads
  };
  // Limits are tried on both sides: depths 256 and 257, text lengths 10000000 and 10000001. If a
  // limit moves either way, one of its pair fails. The NUL case states its length of 10, because a
  // plain literal would end at the NUL. A false flag does not mean that the load fails: the
  // document type with an entity loads normally and is saved afterwards.
  const TCase cases[] = {
      {"an empty root", "<a/>", true},
      {"a declaration with standalone", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><a>t</a>", true},
      {"namespaces, prefixes and attributes to escape",
       "<p:r xmlns:p=\"urn:x\" xmlns=\"urn:d\" a=\"1&amp;2&lt;&quot;'&gt;\" p:b=\"&#9;&#10;&#13;x\"><c/><p:d q=\"\">x</p:d>"
       "</p:r>",
       true},
      {"white space between elements and in empty ones",
       "<a>\n  <b>  </b>\n  <c>\n </c> <d> x </d>\n<e></e></a>\n\n", true},
      {"texts to escape, line breaks and tabs", "<a>1 &lt; 2 &gt; 0 &amp; \"q\" 'a' line\r\nbreak\ttab&#13;</a>", true},
      {"CDATA sections next to each other, apart and with \"]]>\" across",
       "<a><![CDATA[x]]]><![CDATA[]>y]]> <![CDATA[z]]>t<![CDATA[]]><b/><![CDATA[ ]]></a>", true},
      {"comments and instructions at the top and inside",
       "<?pi data?><!--top--><a><!--in--><?p?>x<!--c--><?q  d ?></a><!--after--><?end?>", true},
      {"characters beyond the basic plane", "<a b=\"\xC4\x8D\xF0\x9F\x98\x80\">\xC3\xBA\xF0\x9F\x98\x80</a>", true},
      {"UTF-16 with its mark", utf16(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>\u010D</a>"), true},
      {"UTF-8 with its mark", "\xEF\xBB\xBF<a>\xC4\x8D</a>", true},
      {"windows-1250", "<?xml version=\"1.0\" encoding=\"windows-1250\"?><a b=\"\xE8\">\xE8</a>", true},
      {"larger than the pieces handed to the stream", large, true},
      {"a document type with an entity", "<!DOCTYPE a [<!ENTITY e \"v&amp;\">]><a>&e;</a>", false},
      {"a character reference only", "<a>&#x10D;&#60;</a>", true},
      {"an element not closed", "<a><b></a>", false},
      {"nested as deep as allowed", nested(256), true},
      {"nested too deep", nested(257), false},
      {"a text as long as allowed", "<a>" + std::string(10000000, 'x') + "</a>", true},
      {"a text too long", "<a>" + std::string(10000001, 'x') + "</a>", false},
      {"a NUL", std::string("<a>x\0y</a>", 10), false},
      {"no XML", "no XML", false},
      {"nothing", "", false},
  };
  // The stream's bytes after "ab", or the load's failure; ASaved: whether it went in as it loaded.
  const auto run = [](const std::string& AXml, bool ASkip, int ACodePage, bool ASaveOnLoad, bool& ASaved) {
    // A fresh object for each run keeps one case from affecting the next. It gets an empty
    // document first, so the load also has something to replace.
    Ref<TKxXMLDOMDocument> doc(new TKxXMLDOMDocument);
    doc->CreateEmpty(u"Empty", u"");
    TMemoryStream out;
    out.WriteBuffer("ab", 2);
    TBytesStream in(Bytes(AXml));
    // Has to come before the load, since it only prepares what the coming load will do.
    if (ASaveOnLoad) doc->SaveOnLoad(&out, ACodePage);
    try {
      doc->LoadFromStream(in, ASkip);
    } catch (const Exception& e) {
      ASaved = doc->SavedOnLoad();
      // The stream size goes into the compared text. An untouched stream gives 2, so a direct save
      // that failed after writing part of its output would differ from the ordinary run.
      return "failed: " + StringToUtf8(e.Message()) + ", stream " + std::to_string(out.Size());
    }
    ASaved = doc->SavedOnLoad();
    // When the load did not write the output, the usual save does it here. Both kinds of run
    // therefore end with a complete output, and their results can be compared without knowing
    // which path was taken.
    if (!ASaved) doc->SaveToStream(out, ACodePage);
    // The size is passed explicitly because UTF-16 output is full of zero bytes, at which a plain
    // C string would end.
    return std::string(static_cast<const char*>(out.Memory()), static_cast<std::size_t>(out.Size()));
  };
  for (const TCase& c : cases)
    for (const bool skip : {true, false})
      for (const int codePage : {1200, 65001}) {
        const std::string what =
            std::string(c.What) + (skip ? "" : ", white space kept") + (codePage == 1200 ? ", UTF-16" : ", UTF-8");
        bool saved = false;
        // The ordinary load and save supply the expected result, so the table needs no
        // hand-written output. The check after it makes sure that this run really did not take the
        // direct path.
        const std::string expected = run(c.Xml, skip, codePage, false, saved);
        EXPECT_FALSE(saved) << what;
        const std::string got = run(c.Xml, skip, codePage, true, saved);
        // Equal output alone would not show that the direct path ran, because run falls back to
        // the usual save. The flag has to match the table for all four combinations of white space
        // and code page.
        EXPECT_EQ(saved, c.Plain) << what;
        EXPECT_EQ(got, expected) << what;
      }
  // A document saved as it loaded holds none afterwards.
  Ref<TKxXMLDOMDocument> doc(new TKxXMLDOMDocument);
  TMemoryStream out;
  doc->SaveOnLoad(&out, 1200);
  TBytesStream in(Bytes("<a/>"));
  ASSERT_TRUE(doc->LoadFromStream(in, true));
  EXPECT_TRUE(doc->SavedOnLoad());
  // SXMLNoDocument is the same error as for an object that never loaded anything: the content went
  // to the stream and no tree was built to stand on.
  EXPECT_EQ(MessageOf<KxError>([&] { doc->GetElementName(); }), SXMLNoDocument);
  // The next load is an ordinary one again.
  TBytesStream again(Bytes("<b/>"));
  ASSERT_TRUE(doc->LoadFromStream(again, true));
  EXPECT_FALSE(doc->SavedOnLoad());
  EXPECT_EQ(doc->GetElementName(), u"b");
}

TEST_F(XMLDOMDocument, UnsupportedCodePageWritesNothing) {
  Ref<IKxXMLDOMDocument> doc = Loaded("<a/>");
  doc->SetEncoding(u"UTF-8");
  // The single 7 is a marker: it would vanish if the buffer were cleared or filled before the code
  // page had been checked.
  TBytes bytes{7};
  EXPECT_EQ(MessageOf<EAssertionFailed>([&] { doc->SaveToBytes(bytes, 65000); }),
            AssertText(u"Not supported encoding code page by TKxXMLDOMDocument.", 631));
  EXPECT_EQ(bytes, TBytes{7});
  TMemoryStream stream;
  EXPECT_THROW(doc->SaveToStream(stream, 65000), EAssertionFailed);
  EXPECT_EQ(stream.Size(), 0);
  // The refused saves must not alter the declaration either, although a successful SaveToBytes
  // with a code page does.
  EXPECT_EQ(doc->GetEncoding(), u"UTF-8");

  // An existing file keeps its content and a new one is not even created, so the code page has to
  // be checked before the target is opened.
  WriteFile("kept.xml", Bytes("<old/>"));
  EXPECT_THROW(doc->SaveToFile(PathOf("kept.xml"), 65000), EAssertionFailed);
  EXPECT_EQ(Text(ReadFile("kept.xml")), "<old/>");
  EXPECT_THROW(doc->SaveToFile(PathOf("new.xml"), 65000), EAssertionFailed);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "new.xml"));
}

TEST_F(XMLDOMDocument, SaveToFileReplacesTheFileWholeAndLeavesNothingBehindOnFailure) {
  Ref<IKxXMLDOMDocument> doc = Loaded("<a>x</a>");
  // The old content is longer than the new, so writing over it without shortening the file would
  // leave a visible tail.
  WriteFile("out.xml", Bytes("<previous content that is longer than the new one/>"));
  // Sets permissions narrower than those new files commonly get, so that a replacement which did
  // not carry over the old file's mode would show.
  std::filesystem::permissions(dir_ / "out.xml",
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  doc->SaveToFile(PathOf("out.xml"));
  EXPECT_EQ(Text(ReadFile("out.xml")), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a>x</a>\r\n");
  EXPECT_EQ(std::filesystem::status(dir_ / "out.xml").permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  // A declared encoding the serialiser cannot write fails while writing: the old file stays.
  doc->SetEncoding(u"no-such-encoding");
  EXPECT_THROW(doc->SaveToFile(PathOf("out.xml")), Exception);
  EXPECT_EQ(Text(ReadFile("out.xml")), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a>x</a>\r\n");
  // Counts what is left in the folder after one successful and one failed save. One entry means
  // out.xml alone, with no half-written helper file beside it.
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_)) ++entries;
  EXPECT_EQ(entries, 1);

  // The folder does not exist, so the target cannot be created. The message ends with the system's
  // own reason, in its POSIX wording.
  const String missing = PathOf("no-folder/out.xml");
  EXPECT_EQ(MessageOf<EFCreateError>([&] { doc->SaveToFile(missing, 65001); }),
            u"Cannot create file \"" + missing + u"\". No such file or directory");
}

TEST_F(XMLDOMDocument, CreateEmptyDeclaresVersionAndUtf8) {
  Ref<IKxXMLDOMDocument> doc = Loaded("<old><x/></old>");
  // Moves the cursor away from the document element first, to show that CreateEmpty also puts it
  // on the new root.
  doc->OpenFirstChild();
  doc->CreateEmpty(u"Root", u"");
  EXPECT_EQ(doc->GetElementType(), xeRootElement);
  EXPECT_EQ(doc->GetElementName(), u"Root");
  EXPECT_EQ(Saved(doc), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Root/>\r\n");
  doc->CreateEmpty(u"Document", u"urn:x");
  EXPECT_EQ(Saved(doc), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Document xmlns=\"urn:x\"/>\r\n");
  // The preview is the element alone, without the declaration and the closing line break that a
  // save adds.
  EXPECT_EQ(doc->GetPreviewString(), u"<Document xmlns=\"urn:x\"/>");
}

TEST_F(XMLDOMDocument, LoadFromStreamReadsFromTheBeginningAndParseErrorsPassThrough) {
  TBytesStream stream(Bytes("<a><b/></a>"));
  // Puts the position behind the last byte. A load that started from the current position would
  // find nothing to parse.
  stream.Seek(0, soEnd);
  Ref<IKxXMLDOMDocument> doc = NewXMLDOMDocument();
  EXPECT_TRUE(doc->LoadFromStream(stream, true));
  EXPECT_EQ(doc->GetElementName(), u"a");
  // Malformed XML reaches the caller as an exception and not as a false result, so callers have to
  // catch it even when they check the return value.
  EXPECT_THROW(doc->LoadFromBytes(Bytes("<a><b></a>"), true), EDOMParseError);
}

TEST_F(XMLDOMDocument, StandAloneMode) {
  Ref<IKxXMLDOMDocument> doc = Loaded("<?xml version=\"1.0\" standalone=\"yes\"?><a/>");
  EXPECT_EQ(doc->GetStandAloneMode(), xsaYes);
  doc->SetStandAloneMode(xsaNo);
  EXPECT_EQ(doc->GetStandAloneMode(), xsaNo);
  EXPECT_EQ(Saved(doc), "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\r\n<a/>\r\n");
  // Unspecified is a state of its own and differs from no: the attribute disappears from the
  // declaration instead of being written.
  doc->SetStandAloneMode(xsaUnspecified);
  EXPECT_EQ(doc->GetStandAloneMode(), xsaUnspecified);
  EXPECT_EQ(Saved(doc), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a/>\r\n");
}

// ---- Sharing and copies

TEST_F(XMLDOMDocument, ClonesShareTheContentButNotTheCursor) {
  Ref<IKxXMLDOMDocument> doc = Loaded("<a><b/></a>");
  Ref<IKxXMLDOMDocument> clone = doc->Clone();
  // The new child is seen by both objects, because they share one tree. Creating it moves only the
  // cursor of doc; clone still stands on a and now counts two children, b and c.
  doc->CreateChildElement(u"c");
  EXPECT_EQ(doc->GetElementName(), u"c");
  EXPECT_EQ(clone->GetElementName(), u"a");
  EXPECT_EQ(clone->GetElementCount(), 2);
  ASSERT_TRUE(clone->OpenElement(0));
  EXPECT_EQ(clone->GetElementName(), u"b");
  EXPECT_EQ(doc->GetElementName(), u"c");
  // A clone starts where its source stands, and keeps the document when the source loads anew.
  Ref<IKxXMLDOMDocument> second = doc->Clone();
  doc->LoadFromBytes(Bytes("<z/>"), true);
  EXPECT_EQ(second->GetElementName(), u"c");
  EXPECT_EQ(Saved(second), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a><b/><c/></a>\r\n");
}

TEST_F(XMLDOMDocument, AppendDocumentCopiesTheOtherRootUnderTheCurrentNode) {
  Ref<IKxXMLDOMDocument> doc = Loaded("<a><b/></a>");
  Ref<IKxXMLDOMDocument> other = Loaded("<r k=\"v\"><!--c--><s>t<![CDATA[<d>]]></s><?pi data?></r>");
  // AppendDocument takes the root of the other document, in contrast to LoadFromDocument, which
  // takes the node its cursor stands on.
  ASSERT_TRUE(other->OpenElement(u"s"));  // the other's cursor does not matter
  doc->AppendDocument(other);
  // The cursor ends on the copy. Its path is \r[1], since the document element a is not part of a
  // path.
  EXPECT_EQ(doc->GetElementName(), u"r");
  EXPECT_EQ(doc->GetPath(), u"\\r[1]");
  EXPECT_EQ(Saved(doc),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a><b/><r k=\"v\"><!--c--><s>t<![CDATA[<d>]]></s><?pi "
            "data?></r></a>\r\n");
  // The other document is unchanged, so its nodes were copied and not moved.
  EXPECT_EQ(
      Saved(other),
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<r k=\"v\"><!--c--><s>t<![CDATA[<d>]]></s><?pi data?></r>\r\n");
}

TEST_F(XMLDOMDocument, LoadFromDocumentCopiesTheOtherCurrentNode) {
  Ref<IKxXMLDOMDocument> source = Loaded("<r><s k=\"1\"><t>x</t></s></r>");
  // The cursor decides what is copied: with it on s, the element r around it is left behind.
  ASSERT_TRUE(source->OpenElement(u"s"));

  Ref<IKxXMLDOMDocument> under = Loaded("<a><b/></a>");
  ASSERT_TRUE(under->OpenElement(u"b"));
  // With false the copy is added below the current node, which stays current.
  under->LoadFromDocument(source, false);
  EXPECT_EQ(under->GetElementName(), u"b");
  EXPECT_EQ(Saved(under), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a><b><s k=\"1\"><t>x</t></s></b></a>\r\n");

  Ref<IKxXMLDOMDocument> into = Loaded("<?xml version=\"1.0\" encoding=\"windows-1250\"?><a/>");
  // With true the copy becomes the whole document. The old content goes, and so does its
  // windows-1250 declaration: the result declares UTF-8 and the cursor stands on the new root.
  into->LoadFromDocument(source, true);
  EXPECT_EQ(into->GetElementType(), xeRootElement);
  EXPECT_EQ(into->GetElementName(), u"s");
  EXPECT_EQ(Saved(into), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<s k=\"1\"><t>x</t></s>\r\n");

  // A document copies its own current node into itself.
  source->LoadFromDocument(source, true);
  // Source and target are the same object here, so the node has to be copied before the old tree
  // is given up.
  EXPECT_EQ(Saved(source), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<s k=\"1\"><t>x</t></s>\r\n");
}

TEST_F(XMLDOMDocument, CopiesKeepTheNamespacesOfTheirElements) {
  // Hdr and p:Id rely on declarations made on Document, while Plain cancels the default namespace
  // for itself. The copy has to keep all three situations without repeating declarations further
  // down.
  Ref<IKxXMLDOMDocument> source = Loaded(
      "<Document xmlns=\"urn:d\" xmlns:p=\"urn:p\"><Hdr p:at=\"1\"><p:Id>7</p:Id><Plain xmlns=\"\"/></Hdr></Document>");
  Ref<IKxXMLDOMDocument> copy = NewXMLDOMDocument();
  copy->LoadFromDocument(source, true);
  const std::string expected =
      "<Document xmlns=\"urn:d\" xmlns:p=\"urn:p\"><Hdr p:at=\"1\"><p:Id>7</p:Id><Plain "
      "xmlns=\"\"/></Hdr></Document>\r\n";
  EXPECT_EQ(Saved(copy), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + expected);
  ASSERT_TRUE(copy->OpenElement(u"Hdr"));
  // Hdr carries no declaration of its own; the answer comes from the one on Document above it.
  EXPECT_TRUE(copy->IsInDefaultNamespace(nullptr));
}

TEST_F(XMLDOMDocument, NodeKindsWithoutCopyAreRefused) {
  // The document type is a node before the root, which is how the cursor can reach it with one
  // step back. It can be stood on but not copied.
  Ref<IKxXMLDOMDocument> source = Loaded("<!DOCTYPE r SYSTEM \"r.dtd\"><r/>");
  ASSERT_TRUE(source->PreviousElement());  // the document type
  Ref<IKxXMLDOMDocument> doc = Loaded("<a/>");
  EXPECT_EQ(MessageOf<EAssertionFailed>([&] { doc->LoadFromDocument(source, false); }),
            AssertText(u"Not supported node type.", 1080));
}

// ---- Navigation

TEST_F(XMLDOMDocument, Navigation) {
  // The tree has two elements, b and B, that differ in case alone, and c mixes a text with an
  // element. The steps below depend on both.
  Ref<IKxXMLDOMDocument> doc = Loaded("<a><b/><c>t<d/></c><B>u</B></a>");
  EXPECT_FALSE(doc->OpenParent());
  EXPECT_EQ(doc->GetElementType(), xeRootElement);
  EXPECT_EQ(doc->GetPath(), u"");

  // Indexes start at 0 and count all child nodes, so 1 is c. Inside it, t is 0 and d is 1; index 2
  // fails and leaves the cursor on c, as failed moves do in general here.
  EXPECT_TRUE(doc->OpenElement(1));
  EXPECT_EQ(doc->GetElementName(), u"c");
  EXPECT_EQ(doc->GetElementType(), xeSubElement);
  EXPECT_FALSE(doc->OpenElement(2));
  EXPECT_EQ(doc->GetElementName(), u"c");
  EXPECT_TRUE(doc->OpenElement(0));
  EXPECT_EQ(doc->GetElementType(), xeText);
  EXPECT_EQ(doc->GetElementText(), u"t");
  // A path starts below the document element, and a text node appears in it as #text. The numbers
  // in brackets start at 1, unlike the indexes of OpenElement.
  EXPECT_EQ(doc->GetPath(), u"\\c[1]\\#text[1]");
  EXPECT_TRUE(doc->NextElement());
  EXPECT_EQ(doc->GetElementName(), u"d");
  EXPECT_FALSE(doc->NextElement());
  EXPECT_TRUE(doc->PreviousElement());
  EXPECT_FALSE(doc->PreviousElement());
  EXPECT_TRUE(doc->OpenParent());
  EXPECT_TRUE(doc->OpenParent());
  EXPECT_EQ(doc->GetElementType(), xeRootElement);

  EXPECT_TRUE(doc->OpenElement(u"b"));  // the first of that name, case aside
  EXPECT_FALSE(doc->OpenElement(u"x"));
  EXPECT_EQ(doc->GetElementName(), u"b");
  doc->OpenFirstChild();  // no children: back to the document element
  EXPECT_EQ(doc->GetElementType(), xeRootElement);
  doc->OpenLastChild();
  EXPECT_EQ(doc->GetElementName(), u"B");
  // OpenElement ignores case, but the count in a path does not: B is number 1 of its name although
  // b stands before it.
  EXPECT_EQ(doc->GetPath(), u"\\B[1]");
  doc->OpenRoot();
  doc->OpenFirstChild();
  EXPECT_EQ(doc->GetElementName(), u"b");
  EXPECT_FALSE(doc->HasSubElements());
}

TEST_F(XMLDOMDocument, FindElementCountsMatchesInDocumentOrder) {
  // Without recursion the matches are the texts 1 and 3; with recursion they are 1, 2 and 3,
  // because g is entered before the walk moves on. Position 2 therefore gives 3 in one case and 2
  // in the other. Names are compared without regard to case.
  const std::string xml = "<a><x/><Rows>1</Rows><g><rows>2</rows></g><rows>3</rows></a>";
  struct Case {
    StringView name;
    bool recursive;
    int position;
    bool found;
    StringView text;  // of the node found
  } cases[] = {
      {u"Rows", false, 1, true, u"1"},  {u"Rows", false, 2, true, u"3"}, {u"Rows", true, 2, true, u"2"},
      {u"Rows", true, 3, true, u"3"},   {u"Rows", true, 4, false, u""},  {u"Rows", false, 0, true, u""},
      {u"Rows", false, -1, false, u""}, {u"none", true, 1, false, u""},
  };
  for (const auto& c : cases) {
    // Loads afresh for each case, because a successful search moves the cursor and the next search
    // starts from wherever it stands.
    Ref<IKxXMLDOMDocument> doc = Loaded(xml);
    EXPECT_EQ(doc->FindElement(c.name, c.recursive, c.position), c.found) << c.position;
    if (c.found) {
      EXPECT_EQ(doc->GetElementText(), c.text) << c.position;
    } else {
      EXPECT_EQ(doc->GetElementType(), xeRootElement);
    }
  }
  Ref<IKxXMLDOMDocument> doc = Loaded(xml);
  // Position 0 means the first child whatever its name, so the search for rows ends on x.
  ASSERT_TRUE(doc->FindElement(u"rows", false, 0));
  EXPECT_EQ(doc->GetElementName(), u"x");

  // Position 0 takes the first child also when it bears the searched name; a node without
  // children finds nothing and stays current.
  struct FirstCase {
    std::string xml;
    bool recursive;
    bool found;
    StringView name;  // of the current node afterwards
  } firsts[] = {
      {"<a><Rows>1</Rows><x/></a>", false, true, u"Rows"},
      {"<a><rows><Rows/></rows></a>", true, true, u"rows"},
      {"<a><x/><Rows/></a>", true, true, u"x"},
      {"<a/>", true, false, u"a"},
  };
  for (const auto& c : firsts) {
    Ref<IKxXMLDOMDocument> first = Loaded(c.xml);
    first->OpenRoot();
    EXPECT_EQ(first->FindElement(u"Rows", c.recursive, 0), c.found) << c.xml;
    EXPECT_EQ(first->GetElementName(), c.name) << c.xml;
  }
}

TEST_F(XMLDOMDocument, GetPathCountsPrecedingElementsOfTheSameName) {
  Ref<IKxXMLDOMDocument> doc = Loaded("<a><b/><c/><b><d/><d/></b></a>");
  // Index 2 is the second b, as c sits between the two. In the path that element is b[2], because
  // c bears another name and is not counted.
  ASSERT_TRUE(doc->OpenElement(2));
  ASSERT_TRUE(doc->OpenElement(1));
  EXPECT_EQ(doc->GetPath(), u"\\b[2]\\d[2]");
}

// ---- Reading

TEST_F(XMLDOMDocument, ReadingElementsAttributesAndComments) {
  Ref<IKxXMLDOMDocument> doc =
      Loaded("<a xmlns:p=\"urn:p\" k=\"1\" p:q=\"2\">x<!--c1--><b>in<i>deep</i>side<![CDATA[!]]></b><!--c2-->y</a>");
  // Joins the direct texts alone: the content of b is left out. Comments are joined in the same
  // way, and the 5 children are x, the first comment, b, the second comment and y.
  EXPECT_EQ(doc->GetElementText(), u"xy");
  EXPECT_EQ(doc->GetComment(), u"c1c2");
  EXPECT_EQ(doc->GetElementCount(), 5);
  EXPECT_EQ(doc->GetElement(0), u"x");
  EXPECT_EQ(doc->GetElement(2), u"b");
  // An index past the end is answered without an error, whereas a negative one raises.
  EXPECT_EQ(doc->GetElement(5), u"");
  EXPECT_THROW(doc->GetElement(-1), EListError);  // the node list's own error
  // The namespace declaration counts as an attribute and is number 0 here, which puts k at 1.
  EXPECT_EQ(doc->GetAttributeCount(), 3);
  EXPECT_EQ(doc->GetAttribute(1), u"k");
  EXPECT_EQ(doc->GetAttribute(3), u"");
  EXPECT_EQ(doc->GetAttributeValue(u"k"), u"1");
  EXPECT_EQ(doc->GetAttributeValue(u"p:q"), u"2");
  // A prefixed attribute is found by its full name and also by the part after the prefix. Case
  // matters in this lookup: K does not find k, although element names are matched without regard
  // to case.
  EXPECT_EQ(doc->GetAttributeValue(u"q"), u"2");
  EXPECT_EQ(doc->GetAttributeValue(u"K"), u"");

  // The old value shows that the output is overwritten even when the element is not found, so a
  // caller must check the result before using the text.
  String text = u"stale";
  EXPECT_TRUE(doc->ReadElement(u"B", text));
  // Joins in, side and the CDATA content, all direct children of b. The word inside the nested i
  // is not included.
  EXPECT_EQ(text, u"inside!");
  EXPECT_FALSE(doc->ReadElement(u"none", text));
  EXPECT_EQ(text, u"");
  EXPECT_EQ(doc->GetElementName(), u"a");

  ASSERT_TRUE(doc->OpenElement(0));
  EXPECT_EQ(doc->GetAttributeCount(), 0);
  EXPECT_EQ(doc->GetAttributeValue(u"k"), u"");
}

TEST_F(XMLDOMDocument, ElementDataIsTheNodeInTheDeclaredEncoding) {
  Ref<IKxXMLDOMDocument> doc = Loaded("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a><b k=\"v\">č</b></a>");
  ASSERT_TRUE(doc->OpenElement(0));
  EXPECT_EQ(Text(doc->GetElementData()), "<b k=\"v\">\xc4\x8d</b>");
  doc->SetEncoding(u"windows-1250");
  // The same element is encoded anew after the declaration changes: č is C4 8D in UTF-8 and the
  // single byte E8 in windows-1250.
  EXPECT_EQ(Text(doc->GetElementData()), "<b k=\"v\">\xe8</b>");
  doc->SetEncoding(u"UTF-16LE");
  const TBytes utf16 = doc->GetElementData();
  // In UTF-16LE the data ends with a line break that the other two encodings do not have. Callers
  // that compare or join these bytes have to allow for it.
  EXPECT_EQ(TEncoding::GetEncoding(1200)->GetString(utf16), u"<b k=\"v\">č</b>\r\n");

  // Element data needs a declared encoding and raises without one. This is unlike a save, which
  // falls back to UTF-8.
  Ref<IKxXMLDOMDocument> undeclared = Loaded("<a/>");
  EXPECT_EQ(MessageOf<EAssertionFailed>([&] { undeclared->GetElementData(); }),
            AssertText(u"Not supported encoding encoding name by TKxXMLDOMDocument.", 616));
}

TEST_F(XMLDOMDocument, FileNameFromTheDocumentType) {
  struct Case {
    const char* doctype;
    StringView fileName;
  } cases[] = {
      {"<!DOCTYPE a SYSTEM \"file:///C:/data/x.dtd\">", u"C:\\data\\x.dtd"},
      {"<!DOCTYPE a SYSTEM \"local.dtd\">", u""},
      {"<!DOCTYPE a SYSTEM \"dtd/sub/x.dtd\">", u"sub\\x.dtd"},
      {"", u""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Loaded(std::string(c.doctype) + "<a/>")->GetFileName(), c.fileName) << c.doctype;
}

// ---- Writing

TEST_F(XMLDOMDocument, CreateChildElementTakesTheNamespaceInScope) {
  Ref<IKxXMLDOMDocument> doc = Loaded("<a xmlns=\"urn:d\" xmlns:p=\"urn:p\"><n xmlns=\"\"/></a>");
  doc->CreateChildElement(u"b");
  EXPECT_EQ(doc->GetElementName(), u"b");
  // The prefix is looked up from the current node upwards: p is declared on a, two levels above
  // the new element. For this reason the saved text needs no further declaration on b or p:c.
  doc->CreateChildElement(u"p:c");
  EXPECT_EQ(doc->GetElementName(), u"p:c");
  doc->OpenRoot();
  ASSERT_TRUE(doc->OpenElement(u"n"));
  EXPECT_TRUE(doc->IsInDefaultNamespace(nullptr));  // an empty declaration is a declaration
  // Inside n the default namespace is cancelled, so e must not take urn:d from a. It is saved as
  // plain <e/>.
  doc->CreateChildElement(u"e");
  EXPECT_EQ(Saved(doc),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a xmlns=\"urn:d\" xmlns:p=\"urn:p\"><n "
            "xmlns=\"\"><e/></n><b><p:c/></b></a>\r\n");

  Ref<IKxXMLDOMDocument> plain = Loaded("<a/>");
  EXPECT_FALSE(plain->IsInDefaultNamespace(nullptr));
  EXPECT_EQ(MessageOf<EAssertionFailed>([&] { plain->CreateChildElement(u"p:x"); }),
            AssertText(u"Undeclared namespace prefix \"p\" while creating child element by TKxXMLDOMDocument.", 917));
  // The prefix is checked before anything is inserted, so the refused call leaves no half-made
  // child behind.
  EXPECT_EQ(plain->GetElementCount(), 0);
}

TEST_F(XMLDOMDocument, TextNodesCommentsAndCData) {
  Ref<IKxXMLDOMDocument> doc = Loaded("<a><m>x<i/></m></a>");
  doc->AddChildElementWithText(u"b", u"1 < 2");
  // AddChildElementWithText, AddComment and AddCData leave the cursor where it was.
  // CreateChildElement and CreateChildTextNode move it to the new node, which is why the text
  // lands in c.
  EXPECT_EQ(doc->GetElementName(), u"a");
  doc->AddComment(u"note");
  doc->AddCData(u"<raw>");
  doc->CreateChildElement(u"c");
  doc->CreateChildTextNode(u"t");
  EXPECT_EQ(doc->GetElementType(), xeText);
  // The cursor is now on the text node just created, and a text node cannot take a text child.
  EXPECT_EQ(MessageOf<EAssertionFailed>([&] { doc->CreateChildTextNode(u"u"); }),
            AssertText(u"Assertion failure", 983));
  doc->OpenRoot();
  ASSERT_TRUE(doc->OpenElement(u"m"));
  // Here m holds a text and an element, so there is no single text to set and the call is refused.
  // Adding a child element with text is still allowed in the same place, as the next check shows.
  EXPECT_EQ(MessageOf<EXMLDocError>([&] { doc->CreateChildTextNode(u"u"); }),
            u"Element \"m\" does not contain a single text node");
  // MessageOf returns <no exception> when nothing was raised, which makes this a check for
  // success.
  EXPECT_EQ(MessageOf<EXMLDocError>([&] { doc->AddChildElementWithText(u"m", u"u"); }), u"<no exception>");
  doc->OpenRoot();
  EXPECT_EQ(Saved(doc),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a><m>x<i/><m>u</m></m><b>1 &lt; "
            "2</b><!--note--><![CDATA[<raw>]]><c>t</c></a>\r\n");

  Ref<IKxXMLDOMDocument> cdata = Loaded("<a><![CDATA[x]]></a>");
  EXPECT_EQ(MessageOf<EAssertionFailed>([&] { cdata->CreateChildTextNode(u"y"); }),
            AssertText(u"Assertion failure", 979));

  doc->ClearChildElements();
  EXPECT_FALSE(doc->HasSubElements());
  EXPECT_EQ(Saved(doc), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a/>\r\n");
}

// What AddComment accepts is saved so that it loads back as it was; what could not be is refused.
TEST_F(XMLDOMDocument, CommentsThatCouldNotLoadBackAreRefused) {
  // XML allows no double hyphen inside a comment and no hyphen at its end: the text a- would be
  // written as <!--a---> and could not be read back. A leading hyphen is fine, as in <!---a-->.
  struct Case {
    StringView comment;
    bool accepted;
  } cases[] = {
      {u"a-b", true}, {u"-a", true},  {u"", true},    {u"a--b", false},
      {u"--", false}, {u"a-", false}, {u"-", false},  {u"a---b", false},
  };
  for (const auto& c : cases) {
    Ref<IKxXMLDOMDocument> doc = Loaded("<a/>");
    if (!c.accepted) {
      EXPECT_EQ(MessageOf<DOMException>([&] { doc->AddComment(c.comment); }), u"Invalid character error.")
          << StringToUtf8(c.comment);
      // The document has to be as it was before, so the text must be checked before the node is
      // inserted.
      EXPECT_EQ(Saved(doc), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a/>\r\n") << StringToUtf8(c.comment);
      continue;
    }
    doc->AddComment(c.comment);
    Ref<IKxXMLDOMDocument> again = Loaded(Saved(doc));
    again->OpenRoot();
    EXPECT_EQ(again->GetComment(), c.comment) << StringToUtf8(c.comment);
  }
}

TEST_F(XMLDOMDocument, SetAttributeValueReplacesTheLastOfThatNameAndRoundTrips) {
  Ref<IKxXMLDOMDocument> doc = Loaded("<a K=\"1\" x=\"2\"/>");
  // Writing ignores case although reading does not: k finds the existing K, changes its value and
  // keeps the name as it was. The count of 3 below, for K, x and n, confirms that no second
  // attribute was added.
  doc->SetAttributeValue(u"k", u"one");
  doc->SetAttributeValue(u"n", u"1&2 <\"'>");
  EXPECT_EQ(doc->GetAttributeValue(u"K"), u"one");
  EXPECT_EQ(doc->GetAttributeValue(u"n"), u"1&2 <\"'>");
  Ref<IKxXMLDOMDocument> again = Loaded(Saved(doc));
  EXPECT_EQ(again->GetAttributeValue(u"n"), u"1&2 <\"'>");
  EXPECT_EQ(again->GetAttributeValue(u"K"), u"one");
  EXPECT_EQ(again->GetAttributeCount(), 3);

  Ref<IKxXMLDOMDocument> text = Loaded("<a>t</a>");
  ASSERT_TRUE(text->OpenElement(0));
  text->SetAttributeValue(u"k", u"v");  // not an element: nothing happens
  text->OpenRoot();
  EXPECT_EQ(text->GetAttributeCount(), 0);
}

TEST_F(XMLDOMDocument, TypedValues) {
  Ref<IKxXMLDOMDocument> doc = Loaded("<a><s>old</s><i>x</i><f>0</f><d>0</d><e/><b>N</b><m>1<x/>2</m></a>");
  // Typed writes find the element without regard to case and replace the text it already has. They
  // do not create missing elements, and the cursor stays on a.
  doc->WriteAsString(u"S", u"new");
  doc->WriteAsInteger(u"i", -42);
  // Numbers are written with a decimal comma and dates as eight digits: 1.5 becomes 1,5 and 7
  // March 2026 becomes 20260307.
  doc->WriteAsFloat(u"f", 1.5);
  doc->WriteAsDate(u"d", EncodeDate(2026, 3, 7));
  doc->WriteAsString(u"e", u"ignored");  // no text child to set
  doc->WriteAsString(u"m", u"both");     // every direct text child
  // WriteElement is called on the class itself. The interface is asked for its object first, and
  // the cast gives null if that object is of another class.
  auto* object = dynamic_cast<TKxXMLDOMDocument*>(As<IKxInstance>(doc)->GetInstance());
  ASSERT_NE(object, nullptr);
  EXPECT_FALSE(object->WriteElement(u"absent", u"x"));
  EXPECT_TRUE(object->WriteElement(u"b", u"a"));
  EXPECT_EQ(doc->GetElementName(), u"a");
  EXPECT_EQ(Saved(doc),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a><s>new</s><i>-42</i><f>1,5</f><d>20260307</d><e/><b>a</b>"
            "<m>both<x/>both</m></a>\r\n");
  EXPECT_EQ(doc->ReadAsString(u"s", u"def"), u"new");
  // The default stands in for a missing element only. Here e exists, so def is not returned.
  EXPECT_EQ(doc->ReadAsString(u"e", u"def"), u"");
  EXPECT_EQ(doc->ReadAsString(u"absent", u"def"), u"def");
  EXPECT_EQ(doc->ReadAsInteger(u"i", 5), -42);
  EXPECT_EQ(doc->ReadAsInteger(u"absent", 5), 5);
  EXPECT_DOUBLE_EQ(doc->ReadAsFloat(u"f", 9), 1.5);
  EXPECT_DOUBLE_EQ(doc->ReadAsFloat(u"absent", 9), 9);
  EXPECT_DOUBLE_EQ(doc->ReadAsDateTime(u"d", 1), EncodeDate(2026, 3, 7));
  EXPECT_DOUBLE_EQ(doc->ReadAsDateTime(u"absent", 1), 1);
  EXPECT_TRUE(doc->ReadAsBoolean(u"b", false));
  EXPECT_TRUE(doc->ReadAsBoolean(u"absent", true));
  doc->WriteAsDate(u"d", 0);
  EXPECT_EQ(doc->ReadAsString(u"d", u"def"), u"");

  // Texts that are no value of the type.
  struct Case {
    const char* text;
    std::int32_t integer;
    double number;
    TDateTime date;
    bool boolean;
  } cases[] = {
      {"abc", 0, 0, 0, false},
      {"12", 12, 12, 0, false},
      {"1.25", 0, 1.25, 0, false},
      {"1,25", 0, 1.25, 0, false},
      {"  ", 0, 0, 0, false},
      {"a", 0, 0, 0, true},
      {"A", 0, 0, 0, true},
      {"true", 0, 0, 0, false},
      {"1", 1, 1, 0, false},
      {"20261301", 20261301, 20261301, 0, false},
      {"2026037", 2026037, 2026037, 0, false},
      {"19991231", 19991231, 19991231, EncodeDate(1999, 12, 31), false},
  };
  for (const auto& c : cases) {
    // Keeps white space on loading; otherwise the text made of two blanks would be gone before it
    // could be read.
    Ref<IKxXMLDOMDocument> one = Loaded(std::string("<a><v>") + c.text + "</v></a>", false);
    EXPECT_EQ(one->ReadAsInteger(u"v", 5), c.integer) << c.text;
    EXPECT_DOUBLE_EQ(one->ReadAsFloat(u"v", 5), c.number) << c.text;
    EXPECT_DOUBLE_EQ(one->ReadAsDateTime(u"v", 5), c.date) << c.text;
    EXPECT_EQ(one->ReadAsBoolean(u"v", true), c.boolean) << c.text;
  }
}

// ---- CFxXML

TEST_F(XMLDOMDocument, EscapeDelimiters) {
  // Escaping does not recognise text that is already escaped, so &amp; becomes &amp;amp; and must
  // not be passed through twice. Letters beyond ASCII are left alone.
  struct Case {
    StringView text, escaped;
  } cases[] = {
      {u"<a href='x'>", u"&lt;a href=&apos;x&apos;&gt;"},
      {u"\"1&2\"", u"&quot;1&amp;2&quot;"},
      {u"&amp;", u"&amp;amp;"},
      {u"plain čšž", u"plain čšž"},
      {u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(CFxXML::EscapeDelimiters(c.text), c.escaped) << StringToUtf8(c.text);
}

TEST_F(XMLDOMDocument, PathHelpers) {
  Ref<IKxXMLDOMDocument> doc = Loaded("<r><a k=\"v\"><b> </b><c>t</c></a></r>", false);
  // A path starts below the current node, and a path that leads nowhere gives null. Even a/x,
  // whose first part exists, must leave the cursor of doc on r.
  for (StringView path : {u"", u"  ", u"/", u"a/x", u"x"}) {
    EXPECT_FALSE(CFxXML::GetXMLFromPath(doc, path)) << StringToUtf8(path);
    EXPECT_EQ(doc->GetElementName(), u"r");
  }
  // Leading and doubled slashes are skipped and case is ignored, so this is the same path as a/c.
  // The result is a document object with a cursor of its own.
  Ref<IKxXMLDOMDocument> found = CFxXML::GetXMLFromPath(doc, u"/A//c");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->GetElementText(), u"t");
  EXPECT_EQ(doc->GetElementName(), u"r");

  // A missing element gives the default whatever the flags say, as a/x shows. The flag matters for
  // values that exist but are blank, such as the single space in b, and for attributes that are
  // absent.
  struct Case {
    StringView path;
    bool defaultWhenEmpty, attribute;
    StringView attributeName, result;
  } cases[] = {
      {u"a/c", false, false, u"", u"t"},   {u"a/b", false, false, u"", u" "},   {u"a/b", true, false, u"", u"def"},
      {u"a", false, true, u"k", u"v"},     {u"a", true, true, u"none", u"def"}, {u"a", false, true, u"none", u""},
      {u"a/x", false, false, u"", u"def"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CFxXML::GetStringFromPath(doc, c.path, u"def", c.defaultWhenEmpty, c.attribute, c.attributeName),
              c.result)
        << StringToUtf8(c.path);
}

// ---- Real payment orders and statements

// Element names, attributes (in name order: their order carries no meaning) and texts in document order.
void Describe(const Ref<IKxXMLDOMDocument>& doc, String& out) {
  // Expects the cursor on an element. For <a k="1">t<b/></a> the result is <a k=1>t<b></></>; the
  // closing mark needs no name, because the nesting already tells which element ends.
  out += u"<" + doc->GetElementName();
  std::vector<String> attributes;
  for (int i = 0; i < doc->GetAttributeCount(); ++i)
    attributes.push_back(doc->GetAttribute(i) + u"=" + doc->GetAttributeValue(doc->GetAttribute(i)));
  std::sort(attributes.begin(), attributes.end());
  for (const String& attribute : attributes) out += u" " + attribute;
  out += u">";
  for (int i = 0; i < doc->GetElementCount(); ++i) {
    // Each child is visited through its own clone. Opening it on doc would move the cursor down,
    // and the next index would then be counted in the wrong element.
    Ref<IKxXMLDOMDocument> child = doc->Clone();
    child->OpenElement(i);
    // Nodes that are neither text nor element are left out, so two trees that differ only in such
    // nodes compare as equal.
    if (child->GetElementType() == xeText)
      out += child->GetElementText();
    else if (child->GetElementType() == xeSubElement)
      Describe(child, out);
  }
  out += u"</>";
}

// Starts at the current node, so the caller must still stand on the root to get the whole
// document.
String TreeOf(const Ref<IKxXMLDOMDocument>& doc) {
  String out;
  Describe(doc, out);
  return out;
}

TEST_F(XMLDOMDocument, OwnExamplesRoundTrip) {
  Ref<IKxXMLDOMDocument> order = NewXMLDOMDocument();
  order->LoadFromFile(Utf8ToString(DataFile("pain001-order.xml").string()), true);
  const String tree = TreeOf(order);
  EXPECT_NE(tree.find(u"<InstdAmt Ccy=EUR>100.00</>"), String::npos);
  EXPECT_NE(tree.find(u"<Ustrd>Faktúra 17 & 18</>"), String::npos);
  order->SaveToFile(PathOf("order.xml"), 65001);
  const TBytes written = ReadFile("order.xml");
  // The first 40 bytes are the declaration, 38 characters with UTF-8 as its name, and the line
  // break.
  EXPECT_EQ(Text(TBytes(written.begin(), written.begin() + 40)), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");
  // The example was loaded without its white space and the writer adds no indentation, so no
  // indented line may appear.
  EXPECT_EQ(Text(written).find("\n  "), std::string::npos);
  EXPECT_EQ(TreeOf(Loaded(Text(written))), tree);

  // The payment-type check of the driver.
  Ref<IKxXMLDOMDocument> check = order->Clone();
  // Searches at any depth through a clone. The last check of the test relies on this: the cursor
  // of order is still on its root.
  ASSERT_TRUE(check->FindElement(u"CtgyPurp", true, 1));
  ASSERT_TRUE(check->HasSubElements());
  check->OpenFirstChild();
  EXPECT_EQ(check->ReadAsString(u"Cd", u""), u"");  // Cd is current, not a child
  EXPECT_EQ(check->GetElementText(), u"SALA");
  EXPECT_FALSE(check->NextElement());
  EXPECT_EQ(order->GetElementType(), xeRootElement);
}

TEST_F(XMLDOMDocument, PublicSamplesKeepTheirElementTrees) {
  const char* folder = std::getenv("KX_SAMPLES_DIR");
  // The samples are optional: without the variable or the folder, the test is skipped and does not
  // count as a failure.
  if (folder == nullptr || !std::filesystem::is_directory(folder)) GTEST_SKIP() << "no samples folder";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".xml") continue;
    ++files;
    const String name = Utf8ToString(entry.path().string());
    Ref<IKxXMLDOMDocument> doc = NewXMLDOMDocument();
    doc->CreateEmpty(u"Empty", u"");
    doc->LoadFromFile(name, true);
    const String tree = TreeOf(doc);

    // The same name is used for every sample, so each save also replaces the file of the one
    // before.
    doc->SaveToFile(PathOf("utf8.xml"), 65001);
    Ref<IKxXMLDOMDocument> utf8 = NewXMLDOMDocument();
    utf8->LoadFromFile(PathOf("utf8.xml"), true);
    EXPECT_EQ(TreeOf(utf8), tree) << entry.path();

    TBytes bytes;
    doc->SaveToBytes(bytes, 1200);
    EXPECT_EQ(TreeOf(Loaded(Text(bytes))), tree) << entry.path();
    // Written as it loads, the bank's file is what its tree saves.
    Ref<TKxXMLDOMDocument> direct(new TKxXMLDOMDocument);
    TMemoryStream written;
    // The file is loaded a second time, now writing into the stream as it is read. The bytes must
    // equal those saved from the tree, and the flag below requires that no sample fell back to the
    // ordinary load.
    direct->SaveOnLoad(&written, 1200);
    TFileStream file(name, fmOpenRead);
    ASSERT_TRUE(direct->LoadFromStream(file, true)) << entry.path();
    EXPECT_TRUE(direct->SavedOnLoad()) << entry.path();
    const auto* at = static_cast<const std::uint8_t*>(written.Memory());
    EXPECT_EQ(TBytes(at, at + written.Size()), bytes) << entry.path();

    Ref<IKxXMLDOMDocument> copy = NewXMLDOMDocument();
    copy->LoadFromDocument(doc, true);
    EXPECT_EQ(TreeOf(Loaded(Saved(copy))), tree) << entry.path();
  }
  // A folder without XML files would otherwise pass without having tested anything.
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace kx
