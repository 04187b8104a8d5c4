/*
 * Checks an XML DOM from end to end: input is parsed into a tree, the tree is read or edited
 * through its interfaces, and the result is compared as text or saved bytes. One document object
 * answers several interfaces, reached with As: loading and saving, parse options, the last parse
 * error, and the prolog. A failed load returns false and leaves its reason in the error interface,
 * while refused edits, saves and options raise DOMException with a fixed message. The small
 * helpers at the top carry input from bytes through a stream into a document and back, and the
 * test groups for loading, saving and tree edits build on them.
 */
#include "persist/KxAdomXml.h"

#include <gtest/gtest.h>

#include <string>

#include "fakes/ExceptionText.h"
#include "fakes/TempFolder.h"
#include "platform/rtl/Streams.h"

namespace kx {
namespace {

// Empty names and no document type give a document without a root element, so a test may load into
// it or append a root of its own. With a name, as in createDocument(u"urn:r", u"r", nullptr), the
// root is there at once.
Ref<IDOMDocument> NewDoc() { return NewKxAdomImplementation()->createDocument(u"", u"", nullptr); }

TBytes BytesOf(std::string_view s) { return TBytes(s.begin(), s.end()); }

// A false result is the parser's refusal; the cause is then read from the same document through
// IDOMParseError. The document may have been loaded before: its earlier tree is replaced.
bool LoadBytes(const Ref<IDOMDocument>& doc, const TBytes& bytes) {
  TBytesStream stream(bytes);
  return As<IDOMPersist>(doc)->loadFromStream(stream);
}

// The white space option has to be set before the load, as blank text is dropped while the tree is
// built. A failed load is reported with the parser's reason, but the document is still returned,
// then without a root, so callers pass well-formed text.
Ref<IDOMDocument> Parsed(std::string_view utf8, bool preserveWhiteSpace = true) {
  Ref<IDOMDocument> doc = NewDoc();
  As<IDOMParseOptions>(doc)->set_preserveWhiteSpace(preserveWhiteSpace);
  EXPECT_TRUE(LoadBytes(doc, BytesOf(utf8))) << StringToUtf8(As<IDOMParseError>(doc)->reason());
  return doc;
}

// The copy ends at Size(), the length written, and does not rely on the buffer behind Bytes()
// having just that length.
TBytes SavedBytes(const Ref<IDOMDocument>& doc) {
  TBytesStream stream;
  As<IDOMPersist>(doc)->saveToStream(stream);
  return TBytes(stream.Bytes().begin(), stream.Bytes().begin() + stream.Size());
}

std::string Saved(const Ref<IDOMDocument>& doc) {
  const TBytes bytes = SavedBytes(doc);
  return std::string(bytes.begin(), bytes.end());
}

String RootText(const Ref<IDOMDocument>& doc) { return As<IDOMNodeEx>(doc->documentElement())->text(); }

// Works on single UTF-16 units and checks nothing, so half of a surrogate pair passes through as
// it is; the tests of malformed UTF-16 need that. The low byte goes first: U+010D becomes 0D 01.
TBytes Utf16LE(StringView s, bool bom) {
  TBytes out;
  if (bom) out = {0xFF, 0xFE};
  for (char16_t c : s) {
    out.push_back(static_cast<std::uint8_t>(c & 0xFF));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return out;
}

TEST(KxAdomXmlLoad, RecognisesTheEncodingOfTheInput) {
  const String body = u"<a>Žluťoučký kůň</a>";
  // Without a byte-order mark the parser has only the first bytes to go by: a declaration in
  // UTF-16LE starts 3C 00 3F 00, which shows the width and the order.
  const String decl16 = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>";
  TBytes utf16be = {0xFE, 0xFF};
  for (char16_t c : body) {
    utf16be.push_back(static_cast<std::uint8_t>(c >> 8));
    utf16be.push_back(static_cast<std::uint8_t>(c & 0xFF));
  }
  // The declaration and tags are plain ASCII, the same in both encodings, so just the text between
  // them goes through the 1250 converter.
  TBytes cp1250 = BytesOf("<?xml version=\"1.0\" encoding=\"windows-1250\"?><a>");
  const TBytes text1250 = TEncoding::GetEncoding(1250)->GetBytes(u"Žluťoučký kůň");
  cp1250.insert(cp1250.end(), text1250.begin(), text1250.end());
  for (std::uint8_t b : BytesOf("</a>")) cp1250.push_back(b);
  struct Case {
    const char* name;
    TBytes bytes;
    // What Encoding() must give after the load: the name as the declaration spells it. A
    // byte-order mark guides the decoding but is not reported, so input without a declaration
    // reads back an empty name.
    String encoding;
  } cases[] = {
      {"UTF-8 without declaration", BytesOf(StringToUtf8(body)), u""},
      {"UTF-8 with BOM", BytesOf("\xEF\xBB\xBF" + StringToUtf8(body)), u""},
      {"UTF-16LE with BOM", Utf16LE(body, true), u""},
      {"UTF-16LE without BOM", Utf16LE(decl16 + body, false), u"UTF-16"},
      {"UTF-16BE with BOM", utf16be, u""},
      {"windows-1250", cp1250, u"windows-1250"},
  };
  for (const auto& c : cases) {
    Ref<IDOMDocument> doc = NewDoc();
    ASSERT_TRUE(LoadBytes(doc, c.bytes)) << c.name << ": " << StringToUtf8(As<IDOMParseError>(doc)->reason());
    EXPECT_EQ(RootText(doc), u"Žluťoučký kůň") << c.name;
    EXPECT_EQ(As<IDOMXMLProlog>(doc)->Encoding(), c.encoding) << c.name;
  }
}

TEST(KxAdomXmlLoad, ReadsTextAndFilesAndAStreamFromItsBeginning) {
  Ref<IDOMDocument> doc = NewDoc();
  // The string is already decoded, so the encoding in its declaration does not affect how it is
  // read, but the name is still kept for the prolog.
  ASSERT_TRUE(As<IDOMPersist>(doc)->loadxml(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>ä</a>"));
  EXPECT_EQ(RootText(doc), u"ä");
  EXPECT_EQ(As<IDOMXMLProlog>(doc)->Encoding(), u"UTF-16");

  TBytesStream stream(BytesOf("<b>x</b>"));
  // Leaves the stream at its end, where reading on would yield nothing and an empty input fails to
  // load. The load succeeds because it goes back to the beginning first.
  stream.Seek(0, soEnd);
  ASSERT_TRUE(As<IDOMPersist>(doc)->loadFromStream(stream));
  EXPECT_EQ(doc->documentElement()->nodeName(), u"b");
}

// Gives the file tests their own suite name; WriteFile, ReadFile and PathOf come from the base.
class KxAdomXmlFile : public TempFolder {};

TEST_F(KxAdomXmlFile, LoadsAndSavesFiles) {
  // Byte E8 is č in windows-1250 and would be malformed as UTF-8 here, so reading it rightly
  // proves that the declared encoding was used.
  WriteFile("in.xml", BytesOf("<?xml version=\"1.0\" encoding=\"windows-1250\"?><a>\xE8</a>"));
  Ref<IDOMDocument> doc = NewDoc();
  ASSERT_TRUE(As<IDOMPersist>(doc)->load(PathOf("in.xml")));
  EXPECT_EQ(RootText(doc), u"č");
  As<IDOMPersist>(doc)->save(PathOf("out.xml"));
  // The save keeps the encoding of the load, so č is again the one byte E8. The line ends after
  // the declaration and after the root are the writer's own; the input had none.
  EXPECT_EQ(ReadFile("out.xml"), BytesOf("<?xml version=\"1.0\" encoding=\"windows-1250\"?>\r\n<a>\xE8</a>\r\n"));
}

TEST_F(KxAdomXmlFile, NeverReadsExternalEntitiesOrTheNetwork) {
  WriteFile("secret.txt", BytesOf("SECRET"));
  // The entity points at a file that exists and can be read, so the load cannot fail merely
  // because the target is missing.
  const std::string doc =
      "<!DOCTYPE a [<!ENTITY s SYSTEM \"file://" + StringToUtf8(PathOf("secret.txt")) + "\">]><a>&s;</a>";
  WriteFile("in.xml", BytesOf(doc));
  Ref<IDOMDocument> d = NewDoc();
  EXPECT_FALSE(As<IDOMPersist>(d)->load(PathOf("in.xml")));
  EXPECT_NE(As<IDOMParseError>(d)->errorCode(), 0);
  // A refused document leaves no partial tree behind: there is no root to read.
  EXPECT_FALSE(d->documentElement());

  // Nor an external parameter entity that would declare one.
  WriteFile("decl.ent", BytesOf("<!ENTITY s \"SECRET\">"));
  const std::string viaParameter =
      "<!DOCTYPE a [<!ENTITY % p SYSTEM \"file://" + StringToUtf8(PathOf("decl.ent")) + "\"> %p;]><a>&s;</a>";
  WriteFile("in2.xml", BytesOf(viaParameter));
  // Both outcomes are accepted: the load may fail, or it may succeed with the reference left
  // empty. What must not happen is that the text from decl.ent reaches the tree.
  if (As<IDOMPersist>(d)->load(PathOf("in2.xml"))) {
    EXPECT_EQ(RootText(d), u"");
  }

  // A web address raises an exception instead of returning false, and it is recognised with its
  // scheme in capitals too.
  EXPECT_EQ(MessageOf<DOMException>([&] { As<IDOMPersist>(d)->load(u"HTTP://bank.example/s.xml"); }),
            u"Error downloading URL: HTTP://bank.example/s.xml");
}

TEST(KxAdomXmlLoad, ExpandsInternalEntitiesButRefusesAnEntityBomb) {
  // The entity's value holds a reference of its own, so two steps are needed: &e; gives x&amp;y,
  // and that gives x&y. Text and attribute values must agree.
  Ref<IDOMDocument> doc = Parsed("<!DOCTYPE a [<!ENTITY e \"x&amp;y\">]><a t=\"&e;\">&e;</a>");
  EXPECT_EQ(RootText(doc), u"x&y");
  EXPECT_EQ(doc->documentElement()->getAttribute(u"t"), u"x&y");

  // Each level refers ten times to the one below, so &l12; stands for 10^12 copies of the 15
  // characters of l0. The source stays under a few kilobytes, and the load has to fail before it
  // expands that far.
  std::string bomb = "<!DOCTYPE a [<!ENTITY l0 \"lollollollollol\">";
  for (int i = 1; i <= 12; ++i) {
    bomb += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) bomb += "&l" + std::to_string(i - 1) + ";";
    bomb += "\">";
  }
  bomb += "]><a>&l12;</a>";
  Ref<IDOMDocument> bombed = NewDoc();
  EXPECT_FALSE(LoadBytes(bombed, BytesOf(bomb)));
  EXPECT_FALSE(bombed->documentElement());
}

TEST(KxAdomXmlLoad, KeepsTheDocumentTypeDeclaration) {
  Ref<IDOMDocument> doc = Parsed("<!DOCTYPE a PUBLIC \"-//P\" \"a.dtd\"><a/>");
  Ref<IDOMDocumentType> type = doc->doctype();
  ASSERT_TRUE(type);
  EXPECT_EQ(type->name(), u"a");
  EXPECT_EQ(type->publicId(), u"-//P");
  EXPECT_EQ(type->systemId(), u"a.dtd");
  // The writer puts a space before the closing bracket and no line end after the declaration, so
  // the root follows on the same line. Comments and processing instructions before the root do get
  // a line end.
  EXPECT_EQ(Saved(doc),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!DOCTYPE a PUBLIC \"-//P\" \"a.dtd\" ><a/>\r\n");
}

TEST(KxAdomXmlLoad, DropsWhiteSpaceOnlyTextUnlessPreserved) {
  // Preserved, the root has five children: blank text, b, blank text, c, blank text. Dropped, just
  // b and c remain. The blanks around x stay because that text is not all blank, and a CDATA
  // section stays even when it holds nothing else.
  const char* text = "<a>\r\n  <b> x </b>\n\t<c><![CDATA[  ]]></c> </a>";
  Ref<IDOMDocument> skipped = Parsed(text, false);
  Ref<IDOMNodeList> children = skipped->documentElement()->childNodes();
  ASSERT_EQ(children->length(), 2);
  EXPECT_EQ(children->item(0)->nodeName(), u"b");
  EXPECT_EQ(As<IDOMNodeEx>(children->item(0))->text(), u" x ");
  EXPECT_EQ(children->item(1)->firstChild()->nodeType(), CDATA_SECTION_NODE);
  EXPECT_EQ(children->item(1)->firstChild()->nodeValue(), u"  ");

  Ref<IDOMDocument> kept = Parsed(text, true);
  EXPECT_EQ(kept->documentElement()->childNodes()->length(), 5);

  // Runs of every length around the eight bytes tested at once: all blank is dropped, and one
  // other character anywhere in the run (a no-break space among them) keeps it, line ends as the
  // parser gives them.
  const std::string blanks = " \t\r\n \n  \t\r \n   \r\n \t";
  // The 19 characters give runs from 1 to 19, so they end before, on and after the first two
  // eight-byte steps.
  for (std::size_t length = 1; length <= blanks.size(); ++length) {
    const std::string run = blanks.substr(0, length);
    EXPECT_EQ(Parsed("<a><b/>" + run + "<b/></a>", false)->documentElement()->childNodes()->length(), 2) << length;
    // Puts the other character at each position in turn. The no-break space takes two bytes in
    // UTF-8, so it also shifts the rest of the run by one against the eight-byte steps.
    for (std::size_t at = 0; at < length; ++at)
      for (const std::string other : {"x", "\xC2\xA0"}) {
        const std::string text = run.substr(0, at) + other + run.substr(at + 1);
        Ref<IDOMNodeList> nodes = Parsed("<a><b/>" + text + "<b/></a>", false)->documentElement()->childNodes();
        ASSERT_EQ(nodes->length(), 3) << length << " " << at;
        std::string value;
        // Builds the expected value by XML's line-end rule: \r\n becomes \n, and so does a \r that
        // stands alone. Replacing the \n of " \t\r\n" by x splits a pair, and " \t\rx" must come
        // back as " \t\nx".
        for (std::size_t i = 0; i < text.size(); ++i)
          if (text[i] != '\r')
            value += text[i];
          else if (i + 1 == text.size() || text[i + 1] != '\n')
            value += '\n';
        EXPECT_EQ(StringToUtf8(nodes->item(1)->nodeValue()), value);
      }
  }
}

// Every node below ANode, one line each: kind, names, namespace, value, and the attributes.
std::string Dump(const Ref<IDOMNode>& ANode, int ADepth = 0) {
  std::string out;
  for (Ref<IDOMNode> n = ANode->firstChild(); n; n = n->nextSibling()) {
    // Leaves out the one node that differs by design between a document with a declaration and one
    // without, so that the two dumps can be compared.
    if (n->nodeType() == DOCUMENT_TYPE_NODE) continue;
    out += std::string(static_cast<std::size_t>(ADepth), ' ') + std::to_string(n->nodeType()) + " " +
           StringToUtf8(n->nodeName()) + " [" + StringToUtf8(n->prefix()) + "|" + StringToUtf8(n->localName()) + "|" +
           StringToUtf8(n->namespaceURI()) + "] \"" + StringToUtf8(n->nodeValue()) + "\"";
    // Nodes without attributes give no map. Attributes are listed in the map's order, so two trees
    // must agree in that order as well to compare equal.
    if (Ref<IDOMNamedNodeMap> attrs = n->attributes())
      for (int i = 0; i < attrs->length(); ++i) {
        Ref<IDOMNode> a = attrs->item(i);
        out += " @" + StringToUtf8(a->nodeName()) + "[" + StringToUtf8(a->prefix()) + "|" +
               StringToUtf8(a->localName()) + "|" + StringToUtf8(a->namespaceURI()) + "]=" +
               StringToUtf8(a->nodeValue());
      }
    // The children come right after their parent's line, one space further in, so a node at the
    // wrong level changes the text even if its own line is the same.
    out += "\n" + Dump(n, ADepth + 1);
  }
  return out;
}

// A document without a document type is built from the parser's events; with one it goes through
// libxml2's tree. Both must give the same tree.
TEST(KxAdomXmlLoad, PlainDocumentsLoadAsThroughLibxml2sTree) {
  // The bodies gather places where two builders could part ways: references within text, CDATA
  // sections side by side or parted by a blank, a default namespace taken back with xmlns="",
  // nodes before and after the root, and \r\n line ends.
  const char* bodies[] = {
      ("<r a=\"1 &amp; 2\" b='&#x9;x'><x:e xmlns:x=\"urn:x\" x:k=\"v\">t&lt;u</x:e>  <!--c-->  <?pi data?><?pi2?>"
       "<![CDATA[c]]>tail &#233; <e/>\n</r>"),
      "<r xmlns=\"urn:d\"><a xmlns=\"\"><b/></a>text<![CDATA[1]]><![CDATA[2]]>more&#x10000;end</r>",
      "<!--top--><?top x?><r>\r\n  <a> </a>\n\t<b>x<!--i-->y</b></r><!--end--><?tail?>",
      "<r><![CDATA[a]]> <![CDATA[b]]><![CDATA[c]]><!--x--><![CDATA[d]]></r>",
      "<p:r xmlns:p=\"urn:p\" xml:lang=\"sk\"><p:s p:t=\"\" u=\"&lt;&gt;&quot;\">\u017dlt\u00e1</p:s></p:r>",
  };
  for (const char* body : bodies)
    for (bool preserve : {true, false}) {
      // The declaration names r even for the body whose root is p:r. That is a matter of validity,
      // which loading does not check, so it still loads.
      const std::string withType = std::string("<!DOCTYPE r>") + body;
      EXPECT_EQ(Dump(Parsed(body, preserve)), Dump(Parsed(withType, preserve))) << body << " " << preserve;
    }
}

TEST(KxAdomXmlLoad, KeepsNamespacesAndTheirDeclarations) {
  Ref<IDOMDocument> doc = Parsed("<p:a xmlns:p=\"urn:p\" xmlns=\"urn:d\" p:x=\"1\"><b/></p:a>");
  Ref<IDOMElement> root = doc->documentElement();
  EXPECT_EQ(root->prefix(), u"p");
  EXPECT_EQ(root->localName(), u"a");
  EXPECT_EQ(root->namespaceURI(), u"urn:p");
  // Namespace declarations count as attributes: xmlns:p, xmlns and p:x make three. They are found
  // in the xmlns namespace, by the prefix as local name.
  EXPECT_EQ(root->attributes()->length(), 3);
  EXPECT_EQ(root->getAttributeNS(SXmlnsNamespace, u"p"), u"urn:p");
  EXPECT_EQ(root->getAttributeNS(u"urn:p", u"x"), u"1");
  EXPECT_TRUE(root->hasAttribute(u"p:x"));
  EXPECT_FALSE(root->hasAttribute(u"q:x"));
  // An element without a prefix takes the default namespace in scope, although the root that
  // declares it is itself in urn:p.
  EXPECT_EQ(root->firstChild()->namespaceURI(), u"urn:d");
}

TEST(KxAdomXmlLoad, AParseErrorIsRecordedWithItsPlace) {
  // Starts from a document that has loaded, so that the missing root further down shows that a
  // failed load also removes the earlier tree.
  Ref<IDOMDocument> doc = Parsed("<a><b/></a>");
  EXPECT_FALSE(LoadBytes(doc, BytesOf("<a>\n  <b>text</c>\n</a>")));
  // Taken once and read after each later load: the interface shows the document's current error,
  // so a good load sets the code back to 0.
  Ref<IDOMParseError> error = As<IDOMParseError>(doc);
  EXPECT_NE(error->errorCode(), 0);
  EXPECT_FALSE(error->reason().empty());
  // Lines count from 1, and srcText is the whole offending line with its indent but without its
  // line end.
  EXPECT_EQ(error->line(), 2);
  EXPECT_EQ(error->srcText(), u"  <b>text</c>");
  EXPECT_FALSE(doc->documentElement());

  EXPECT_TRUE(LoadBytes(doc, BytesOf("<a/>")));
  EXPECT_EQ(error->errorCode(), 0);

  EXPECT_FALSE(LoadBytes(doc, BytesOf("<?xml version=\"1.0\" encoding=\"no-such\"?><a/>")));
  EXPECT_EQ(error->reason(), u"Unsupported encoding no-such");
  // No bytes at all is an error like any other, not an empty document.
  EXPECT_FALSE(LoadBytes(doc, TBytes{}));
  EXPECT_NE(error->errorCode(), 0);
}

// Every byte of UTF-16 is decoded: half of a surrogate pair, a reversed pair and an odd last byte
// fail the load with the reason and the line up to them, in both byte orders, as a malformed UTF-8
// sequence does; a whole pair is one character.
TEST(KxAdomXmlLoad, EveryByteOfUtf16IsDecoded) {
  // Turns a little-endian input with a mark into big-endian by setting the mark and swapping each
  // pair after it. An odd last byte has no partner and stays where it is: the 19 bytes of the odd
  // case end at index 18, which the loop does not reach.
  const auto be = [](const TBytes& ALittle) {
    TBytes big = ALittle;
    big[0] = 0xFE;
    big[1] = 0xFF;
    for (std::size_t i = 2; i + 1 < big.size(); i += 2) std::swap(big[i], big[i + 1]);
    return big;
  };
  const String half = u"Half of a UTF-16 surrogate pair ";
  struct TCase {
    const char* What;
    TBytes Bytes;
    String Reason;
    // The expected srcText. It stops just before the bad unit, so it is empty for the reversed
    // pair, which stands directly after a line end.
    String Line;
  };
  TBytes odd = Utf16LE(u"<a>x</a>", true);
  // One byte more than the whole characters need. The document is complete before it, yet the load
  // must fail.
  odd.push_back(0x20);
  const TCase cases[] = {
      {"a high half in text", Utf16LE(String(u"<a>x") + char16_t(0xD800) + u"</a>", true),
       half + u"(0xD800) out of allowed range", u"<a>x"},
      {"a low half in an attribute", Utf16LE(String(u"<a b=\"") + char16_t(0xDC00) + u"\"/>", true),
       half + u"(0xDC00) out of allowed range", u"<a b=\""},
      {"a reversed pair", Utf16LE(String(u"<a>\n") + char16_t(0xDE00) + char16_t(0xD83D) + u"</a>", true),
       half + u"(0xDE00) out of allowed range", u""},
      {"a high half at the very end", Utf16LE(String(u"<a/>") + char16_t(0xD83D), true),
       half + u"(0xD83D) out of allowed range", u"<a/>"},
      {"an odd last byte", odd, u"The UTF-16 text ends in half a character (an odd number of bytes)", u"<a>x</a>"},
      // A mark, then U+FEFF again (a second mark): a character before the root, not dropped.
      {"a second byte-order mark", Utf16LE(String(u"\uFEFF<a>x</a>"), true),
       u"A second byte-order mark (U+FEFF) before the root element: the document is not well-formed",
       u"\uFEFF<a>x</a>"},
  };
  // One document serves all cases, so each load must replace the reason and line left by the one
  // before.
  Ref<IDOMDocument> doc = NewDoc();
  for (const TCase& c : cases) {
    for (const bool little : {true, false}) {
      const TBytes bytes = little ? c.Bytes : be(c.Bytes);
      EXPECT_FALSE(LoadBytes(doc, bytes)) << c.What << little;
      Ref<IDOMParseError> error = As<IDOMParseError>(doc);
      EXPECT_EQ(c.Reason, error->reason()) << c.What << little;
      EXPECT_EQ(c.Line, error->srcText()) << c.What << little;
    }
  }
  EXPECT_FALSE(LoadBytes(doc, BytesOf("\xEF\xBB\xBF\xEF\xBB\xBF<a>x</a>"))) << "a second UTF-8 mark";
  EXPECT_EQ(u"A second byte-order mark (U+FEFF) before the root element: the document is not well-formed",
            As<IDOMParseError>(doc)->reason());
  // D83D DE00 is the one character U+1F600, which comes back as the same two units.
  ASSERT_TRUE(LoadBytes(doc, Utf16LE(String(u"<a>") + char16_t(0xD83D) + char16_t(0xDE00) + u"</a>", true)));
  EXPECT_EQ(String(u"") + char16_t(0xD83D) + char16_t(0xDE00), RootText(doc));
}

// The parser's limits and the errors it has no message for are said in words a host can act on,
// with the limit's number; an element with more attributes than any document needs is refused
// before the parser's check of each against the others.
TEST(KxAdomXmlLoad, LimitsAndErrorsAreSaidInWords) {
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "<a>";
  for (int i = 0; i < 300; ++i) deep += "</a>";
  std::string many = "<r><e";
  for (int i = 0; i < 1001; ++i) many += " a" + std::to_string(i) + "=\"1\"";
  many += "/></r>";
  std::string enough = "<r><e";
  // Exactly 1000 attributes, the most allowed. Each value holds an "=" as well, so counting those
  // signs instead of attributes would give 2000 and refuse the element.
  for (int i = 0; i < 1000; ++i) enough += " a" + std::to_string(i) + "=\"x=y\"";
  // A comment, a CDATA section, a value and a declaration with "=" in them count for nothing.
  enough += "/><!-- a=1 a=2 --><![CDATA[ b=1 ]]><?pi c=1?></r>";
  const std::string longValue = "<a b=\"" + std::string(10000001, 'x') + "\"/>";
  // Makes ADepth elements, each inside the one before, after an optional head. 256 must load and
  // 257 must not.
  const auto nested = [](int ADepth, const std::string& AHead) {
    std::string text = AHead;
    for (int i = 0; i < ADepth; ++i) text += "<a>";
    for (int i = 0; i < ADepth; ++i) text += "</a>";
    return text;
  };
  // Has no entities to offer; it is there to send the same content through libxml2's tree, so that
  // each limit is tried on both ways of loading.
  const std::string doctype = "<!DOCTYPE a []>";
  const std::string longText = "<a>" + std::string(10000001, 'x') + "</a>";
  // One copy stays below the limit on text, and two copies make 10000002 bytes, so the text passes
  // the limit only once the references are expanded.
  const std::string half(5000001, 'x');
  const std::string entityText = "<!DOCTYPE a [<!ENTITY e \"" + half + "\">]><a>&e;&e;</a>";
  String utf16Text = u"<a>";
  // Each x takes two bytes here, so the input is about 20 MB, but the refusal is worded as for
  // UTF-8.
  utf16Text.append(10000001, u'x');
  utf16Text += u"</a>";
  const TBytes longUtf16 = Utf16LE(utf16Text, true);
  // Entities ten deep, each of ten references to the one below: no loop, but 10^10 "lol"s.
  std::string laughs = "<!DOCTYPE a [<!ENTITY l0 \"lol\">";
  for (int i = 1; i <= 10; ++i) {
    laughs += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) laughs += "&l" + std::to_string(i - 1) + ";";
    laughs += "\">";
  }
  laughs += "]><a>&l10;</a>";
  // A chain of single references, deeper than the parser follows.
  std::string chain = "<!DOCTYPE a [<!ENTITY c0 \"x\">";
  // The whole chain expands to a single x, so its size can never be the cause: what is refused is
  // the nesting of 60 references.
  for (int i = 1; i <= 60; ++i) chain += "<!ENTITY c" + std::to_string(i) + " \"&c" + std::to_string(i - 1) + ";\">";
  chain += "]><a>&c60;</a>";
  const String expansion =
      u"Entity expansion exceeds the parser's limits: the entities expand to too much text or nest too deep, though "
      u"none refers to itself";
  // Kept apart from the expansion message, because the cause differs: here an entity comes back to
  // itself, directly or through others, and no larger limit would help.
  const String loop = u"Detected an entity reference loop";
  const String text = u"Text too long: longer than 10000000 bytes";
  const String depth = u"Excessive depth in document: elements nested more than 256 deep";
  struct TCase {
    const char* What;
    std::string Text;
    String Reason;
  };
  // The limit on one piece covers the whole start tag: 6 bytes up to the opening quote and 3 from
  // the closing one. A value of 9999992 gives 10000001 and is refused, while 9999991, among the
  // documents that load below, gives exactly 10000000. In the last case &#38; turns into & when b
  // is declared, so the loop back to a appears only on expansion.
  const TCase cases[] = {
      {"nested 300 deep", deep, depth},
      {"nested 257 deep", nested(257, ""), depth},
      {"nested 257 deep under a declaration", nested(257, doctype), depth},
      {"a text beyond 10 MB", longText, text},
      // Under a declaration the parser reads the text in one piece, which its own limit refuses.
      {"a text beyond 10 MB under a declaration", doctype + longText,
       u"Markup too long: one piece longer than 10000000 bytes"},
      {"a text beyond 10 MB from entities", entityText, text},
      {"a reference to half of a surrogate pair", "<a>&#xD800;</a>",
       u"Character reference to character number 55296, which XML does not allow (a NUL, a control character or "
       u"half of a surrogate pair)"},
      {"a reference to a NUL", "<a>&#0;</a>",
       u"Character reference to character number 0, which XML does not allow (a NUL, a control character or half "
       u"of a surrogate pair)"},
      {"an undeclared parameter entity", "<!DOCTYPE a [%p;]><a/>",
       u"Parameter entity %p; is not declared in the document (an external declaration is never read)"},
      {"a declared external entity", "<!DOCTYPE a [<!ENTITY e SYSTEM \"/etc/hostname\">]><a>&e;</a>",
       u"Entity 'e' not declared in the document: an external entity is never read, and no other is known"},
      {"a control character in CDATA", "<a><![CDATA[x\x01y]]></a>",
       u"CDATA section not finished: it holds a character out of allowed range, or \"]]>\" is missing"},
      {"1001 attributes", many, u"Too many attributes on element e: more than 1000"},
      {"an attribute value beyond 10 MB", longValue, u"Attribute value too long: longer than 10000000 bytes"},
      // The start tag is one piece to the parser: its limit on a piece comes first (docs/host-api.md).
      {"an attribute value of 10 MB, its start tag one piece beyond the parser's",
       "<a b=\"" + std::string(10000000, 'x') + "\"/>", u"Markup too long: one piece longer than 10000000 bytes"},
      {"a start tag of one byte beyond the piece", "<a b=\"" + std::string(9999992, 'x') + "\"/>",
       u"Markup too long: one piece longer than 10000000 bytes"},
      // 10 MB of text all the same, but the copies pass ten times the document read so far.
      {"10 MB of text from 100 references to 100,000 bytes",
       "<!DOCTYPE a [<!ENTITY e \"" + std::string(100000, 'x') + "\">]><a>" + [] {
         std::string references;
         // 100 references to 100,000 bytes make exactly 10000000, which the limit on text would
         // allow, but the source is only a little over 100,000 bytes long. Ten references to
         // 1,000,000 bytes make the same text from a source ten times as long, and that loads.
         for (int i = 0; i < 100; ++i) references += "&e;";
         return references;
       }() + "</a>",
       expansion},
      {"entities ten deep of ten each", laughs, expansion},
      {"entities ten deep of ten each, in an attribute", laughs.substr(0, laughs.find("<a>")) + "<a t=\"&l10;\"/>",
       expansion},
      {"a chain of 60 entities", chain, expansion},
      {"two entities that refer to each other", "<!DOCTYPE a [<!ENTITY a \"&b;\"><!ENTITY b \"&a;\">]><a>&a;</a>",
       loop},
      {"an entity that refers to itself", "<!DOCTYPE a [<!ENTITY a \"x&a;\">]><a>&a;</a>", loop},
      {"an entity loop below a harmless one",
       "<!DOCTYPE a [<!ENTITY t \"&a;\"><!ENTITY a \"&b;\"><!ENTITY b \"&#38;a;\">]><a t=\"&t;\"/>", loop},
  };
  Ref<IDOMDocument> doc = NewDoc();
  for (const TCase& c : cases) {
    EXPECT_FALSE(LoadBytes(doc, BytesOf(c.Text))) << c.What;
    EXPECT_EQ(c.Reason, As<IDOMParseError>(doc)->reason()) << c.What;
  }
  EXPECT_FALSE(LoadBytes(doc, longUtf16)) << "a UTF-16 text beyond 10 MB";
  EXPECT_EQ(text, As<IDOMParseError>(doc)->reason());
  // At the limits themselves the document loads.
  for (const std::string& atLimit : {nested(256, ""), nested(256, doctype), "<a>" + std::string(10000000, 'x') + "</a>",
                                     "<!DOCTYPE a [<!ENTITY e \"" + std::string(5000000, 'x') + "\">]><a>&e;&e;</a>",
                                     "<!DOCTYPE a [<!ENTITY e \"" + std::string(1000000, 'x') +
                                         "\">]><a>&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;</a>",
                                     "<a b=\"" + std::string(9999991, 'x') + "\"/>"})
    EXPECT_TRUE(LoadBytes(doc, BytesOf(atLimit))) << atLimit.substr(0, 40) << ": "
                                                  << StringToUtf8(As<IDOMParseError>(doc)->reason());
  // The element is found on its line.
  EXPECT_FALSE(LoadBytes(doc, BytesOf("<r>\n" + many.substr(3))));
  EXPECT_EQ(2, As<IDOMParseError>(doc)->line());
  EXPECT_TRUE(LoadBytes(doc, BytesOf(enough))) << StringToUtf8(As<IDOMParseError>(doc)->reason());
}

TEST(KxAdomXmlSave, WritesTheExactSerialisation) {
  // The output is given without the declaration, which is added when comparing. Characters that a
  // parser would change are written as references: a bare \r would come back as \n, and a tab or
  // line end in an attribute as a space. A \n in text is written as \r\n, which loads as \n again.
  struct Case {
    const char* input;
    const char* output;
  } cases[] = {
      {"<a><b></b>t &amp; &lt; &gt; &quot; &apos;</a>", "<a><b/>t &amp; &lt; &gt; &quot; &apos;</a>\r\n"},
      {"<a x='say \"hi\"' y=\"&lt;&gt;&apos;\"/>", "<a x=\"say &quot;hi&quot;\" y=\"&lt;&gt;&apos;\"/>\r\n"},
      // What is saved loads back equal: a literal "&amp;lt;" and white space in values survive.
      {"<a x=\"&amp;lt; &amp;\" y=\"&#9;&#10;&#13;\"/>", "<a x=\"&amp;lt; &amp;\" y=\"&#x9;&#xA;&#xD;\"/>\r\n"},
      {"<a>1&#13;2\n3</a>", "<a>1&#xD;2\r\n3</a>\r\n"},
      {"<!--c--><?pi d?><a><!--i--><?j k?></a><!--e-->",
       "<!--c-->\r\n<?pi d?>\r\n<a><!--i--><?j k?></a>\r\n<!--e-->\r\n"},
      {"<a><![CDATA[x<&y]]></a>", "<a><![CDATA[x<&y]]></a>\r\n"},
      {"<a>\xC5\xBE\xF0\x9F\x98\x80</a>", "<a>\xC5\xBE\xF0\x9F\x98\x80</a>\r\n"},
  };
  // Written even if the input had no declaration, with UTF-8 as the encoding when none was named.
  const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
  for (const auto& c : cases) EXPECT_EQ(Saved(Parsed(c.input)), declaration + c.output) << c.input;

  EXPECT_EQ(Saved(Parsed("<?xml version=\"1.1\" standalone=\"no\"?><a/>")),
            "<?xml version=\"1.1\" encoding=\"UTF-8\" standalone=\"no\"?>\r\n<a/>\r\n");
}

TEST(KxAdomXmlSave, SavedDocumentsLoadBackEqual) {
  Ref<IDOMDocument> doc = NewDoc();
  Ref<IDOMElement> root = doc->createElement(u"a");
  doc->appendChild(Ref<IDOMNode>(root));
  // Starts with the four characters of a literal "&lt;", which must be saved as "&amp;lt;" to come
  // back unchanged. The \n\r in it is saved as \r\n followed by &#xD; and so loads as \n\r.
  const String value = u"&lt; & \"'<>\t\n\r  end";
  root->setAttribute(u"v", value);
  root->appendChild(Ref<IDOMNode>(doc->createTextNode(value)));
  // A CDATA section cannot contain its own end mark, so this cannot be written as one plain
  // section. The test asks just that the text reads the same after loading.
  root->appendChild(Ref<IDOMNode>(doc->createCDATASection(u"a]]>b")));

  Ref<IDOMDocument> back = NewDoc();
  ASSERT_TRUE(LoadBytes(back, SavedBytes(doc)));
  Ref<IDOMElement> again = back->documentElement();
  EXPECT_EQ(again->getAttribute(u"v"), value);
  EXPECT_EQ(again->firstChild()->nodeValue(), value);
  EXPECT_EQ(As<IDOMNodeEx>(again)->text(), value + u"a]]>b");
}

TEST(KxAdomXmlSave, EncodesInTheDeclaredEncoding) {
  Ref<IDOMDocument> doc = Parsed("<a n=\"\xE4\xB8\xAD\">\xC4\x8D\xE4\xB8\xAD\xF0\x9F\x98\x80</a>");
  Ref<IDOMXMLProlog> prolog = As<IDOMXMLProlog>(doc);

  // The name set on the prolog decides both the declaration and the bytes of the next save. It is
  // not checked here: an unknown name raises its error when the document is saved.
  prolog->SetEncoding(u"UTF-16LE");
  const TBytes utf16 = SavedBytes(doc);
  ASSERT_GE(utf16.size(), 4u);
  EXPECT_EQ(TBytes(utf16.begin(), utf16.begin() + 4), (TBytes{0xFF, 0xFE, '<', 0}));
  // Skips the two bytes of the mark before decoding; 1200 is the code page of UTF-16LE.
  EXPECT_EQ(TEncoding::GetEncoding(1200)->GetString(utf16, 2, static_cast<int>(utf16.size()) - 2),
            u"<?xml version=\"1.0\" encoding=\"UTF-16LE\"?>\r\n<a n=\"中\">č中😀</a>\r\n");

  // Windows-1250 has č, written as E8, but neither of the other two characters, which become
  // references. The emoji takes one reference to the whole character, not one for each half of its
  // pair.
  prolog->SetEncoding(u"windows-1250");
  EXPECT_EQ(Saved(doc),
            "<?xml version=\"1.0\" encoding=\"windows-1250\"?>\r\n<a n=\"&#x4E2D;\">\xE8&#x4E2D;&#x1F600;</a>\r\n");

  prolog->SetEncoding(u"no-such");
  EXPECT_EQ(MessageOf<DOMException>([&] { Saved(doc); }), u"Encoding not supported error.");

  prolog->SetEncoding(u"windows-1252");
  // References are not recognised inside a comment, so a character that the encoding lacks, as č
  // in windows-1252, cannot be written there at all and the save fails.
  doc->documentElement()->appendChild(Ref<IDOMNode>(doc->createComment(u"č")));
  EXPECT_EQ(MessageOf<DOMException>([&] { Saved(doc); }), u"Invalid character error.");
}

TEST(KxAdomXmlSave, NodeTextsAndStandalone) {
  Ref<IDOMDocument> doc = Parsed("<a><b x=\"1\">t</b></a>");
  // The text of a single node starts with U+FEFF, and an element's ends with a line end while a
  // text node's does not. The document's own xml() has no such mark and no declaration, but starts
  // with a line end.
  EXPECT_EQ(As<IDOMNodeEx>(doc->documentElement()->firstChild())->xml(), u"\uFEFF<b x=\"1\">t</b>\r\n");
  EXPECT_EQ(As<IDOMNodeEx>(doc->documentElement()->firstChild()->firstChild())->xml(), u"\uFEFFt");
  EXPECT_EQ(As<IDOMPersist>(doc)->xml(), u"\r\n<a><b x=\"1\">t</b></a>\r\n");

  Ref<IDOMXMLProlog> prolog = As<IDOMXMLProlog>(doc);
  struct Case {
    StringView set, read;
  } cases[] = {{u"yes", u"yes"}, {u"no", u"no"}, {u"Yes", u""}, {u"NO", u""}, {u"", u""}};
  // Only the exact lower-case yes and no are kept. Anything else clears the value, even one set
  // before: "Yes" after "no" reads back empty. The last case leaves it empty, so the save below
  // has no standalone part.
  for (const auto& c : cases) {
    prolog->SetStandalone(c.set);
    EXPECT_EQ(prolog->Standalone(), c.read);
  }
  EXPECT_EQ(Saved(doc), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a><b x=\"1\">t</b></a>\r\n");
}

TEST(KxAdomXmlTree, InsertionAddsTheNamespaceDeclarationsANodeLacks) {
  struct Case {
    const char* parent;
    StringView ns, name;
    // Null means that the insertion must add nothing, because what the element needs is already in
    // scope. An empty namespace under a default one needs xmlns="", or the saved element would
    // load back into the parent's namespace.
    const char* declaration;  // attribute the new element carries, or none
    StringView value;
  } cases[] = {
      {"<a xmlns=\"urn:n\"/>", u"urn:n", u"x", nullptr, u""},
      {"<a xmlns=\"urn:n\"/>", u"urn:m", u"x", "xmlns", u"urn:m"},
      {"<a xmlns=\"urn:n\"/>", u"", u"x", "xmlns", u""},
      {"<a/>", u"", u"x", nullptr, u""},
      // The default namespace is looked up at the nearest unprefixed element, here none.
      {"<p:a xmlns:p=\"urn:p\" xmlns=\"urn:n\"/>", u"urn:n", u"x", "xmlns", u"urn:n"},
      {"<a xmlns=\"urn:n\"><p:b xmlns:p=\"urn:p\"/></a>", u"urn:n", u"x", nullptr, u""},
      {"<p:a xmlns:p=\"urn:p\"/>", u"urn:p", u"p:x", nullptr, u""},
      {"<a/>", u"urn:q", u"q:x", "q", u"urn:q"},
  };
  for (const auto& c : cases) {
    Ref<IDOMDocument> doc = Parsed(c.parent);
    Ref<IDOMNode> parent(doc->documentElement());
    while (parent->firstChild()) parent = parent->firstChild();
    // Creating the element does not declare its namespace; the declaration is added on insertion,
    // when the surrounding scope is known.
    Ref<IDOMElement> child = doc->createElementNS(c.ns, c.name);
    parent->appendChild(Ref<IDOMNode>(child));
    EXPECT_EQ(child->attributes()->length(), c.declaration ? 1 : 0) << c.parent << " " << StringToUtf8(c.name);
    if (c.declaration) {
      // In the xmlns namespace the default declaration has the local name xmlns, and xmlns:q has
      // the local name q, so one lookup serves both forms.
      const String local = Utf8ToString(c.declaration);
      EXPECT_EQ(child->getAttributeNS(SXmlnsNamespace, local), c.value) << c.parent;
    }
  }

  Ref<IDOMDocument> doc = NewKxAdomImplementation()->createDocument(u"urn:r", u"r", nullptr);
  EXPECT_EQ(Saved(doc), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<r xmlns=\"urn:r\"/>\r\n");
}

TEST(KxAdomXmlTree, SetAttributeNSRules) {
  Ref<IDOMDocument> doc = Parsed("<a/>");
  Ref<IDOMElement> a = doc->documentElement();
  a->setAttributeNS(u"urn:q", u"q:v", u"1");
  EXPECT_EQ(a->getAttributeNS(SXmlnsNamespace, u"q"), u"urn:q");
  // Setting the same name and namespace again changes the value in place and adds no second
  // declaration, so the count stays at two: q:v and xmlns:q.
  a->setAttributeNS(u"urn:q", u"q:v", u"1");
  a->setAttributeNS(u"urn:q", u"q:v", u"2");
  EXPECT_EQ(a->attributes()->length(), 2);
  EXPECT_EQ(a->getAttributeNS(u"urn:q", u"v"), u"2");
  // An attribute without a prefix is in no namespace, whatever the default is, so a namespace with
  // a bare name cannot be expressed and is refused.
  EXPECT_EQ(MessageOf<DOMException>([&] { a->setAttributeNS(u"urn:q", u"v", u"1"); }), u"Namespace error.");
  EXPECT_EQ(Saved(doc), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a q:v=\"2\" xmlns:q=\"urn:q\"/>\r\n");
}

// The texts of names are kept from one load for the next: a name edited in one document stays as
// it was in every other, and the same prefix and local name in another namespace is another name.
TEST(KxAdomXmlTree, NamesKeptForTheNextLoadBelongToEachDocumentAlone) {
  const char* xml = "<p:r xmlns:p=\"urn:p\" xmlns:q=\"urn:q\" q:v=\"1\"><p:e/></p:r>";
  Ref<IDOMDocument> first = Parsed(xml);
  Ref<IDOMDocument> second = Parsed(xml);
  // The attribute is found by namespace and local name, so this gives the existing q:v the new
  // prefix z instead of adding another one.
  first->documentElement()->setAttributeNS(u"urn:q", u"z:v", u"2");
  EXPECT_EQ(first->documentElement()->getAttributeNodeNS(u"urn:q", u"v")->name(), u"z:v");
  EXPECT_EQ(second->documentElement()->getAttributeNodeNS(u"urn:q", u"v")->name(), u"q:v");
  EXPECT_EQ(Saved(second), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + std::string(xml) + "\r\n");

  Ref<IDOMDocument> other = Parsed("<p:r xmlns:p=\"urn:other\"><e/></p:r>");
  EXPECT_EQ(other->documentElement()->namespaceURI(), u"urn:other");
  // The root declares just the prefix p, so e is in no namespace; a name kept from the earlier
  // loads must not bring urn:p along.
  EXPECT_EQ(other->documentElement()->firstChild()->namespaceURI(), u"");
  EXPECT_EQ(other->documentElement()->firstChild()->nodeName(), u"e");
  EXPECT_EQ(second->documentElement()->namespaceURI(), u"urn:p");
  EXPECT_EQ(second->documentElement()->firstChild()->nodeName(), u"p:e");
}

TEST(KxAdomXmlTree, EditsNodesThroughWrappers) {
  Ref<IDOMDocument> doc = Parsed("<a><b/><c/></a>");
  Ref<IDOMElement> root = doc->documentElement();
  Ref<IDOMNode> b = root->firstChild();
  // Two requests for the same node may give different wrappers, so identity is compared through
  // NativeNode.
  EXPECT_EQ(b->NativeNode(), root->childNodes()->item(0)->NativeNode());
  EXPECT_NE(b->NativeNode(), b->nextSibling()->NativeNode());

  Ref<IDOMNode> removed = root->removeChild(b);
  EXPECT_FALSE(removed->parentNode());
  root->appendChild(removed);
  root->insertBefore(Ref<IDOMNode>(doc->createTextNode(u"t")), root->firstChild());
  // The copy is taken when the children are t, c, b. The replacement that follows changes b into a
  // comment in the original alone, which the two texts below show.
  Ref<IDOMNode> clone = root->cloneNode(true);
  root->replaceChild(Ref<IDOMNode>(doc->createComment(u"x")), root->lastChild());
  EXPECT_EQ(As<IDOMPersist>(doc)->xml(), u"\r\n<a>t<c/><!--x--></a>\r\n");
  EXPECT_EQ(As<IDOMNodeEx>(clone)->xml(), u"\uFEFF<a>t<c/><b/></a>\r\n");

  // Replaces all children, elements included, with one text node.
  As<IDOMNodeEx>(root)->set_text(u"only");
  EXPECT_EQ(root->childNodes()->length(), 1);
  EXPECT_EQ(As<IDOMNodeEx>(root)->text(), u"only");

  Ref<IDOMDocument> other = Parsed("<z/>");
  // A node has to belong to the tree it goes into. The next two refusals concern structure: a
  // document cannot be a child, and a document has just one root element.
  EXPECT_EQ(MessageOf<DOMException>([&] { root->appendChild(Ref<IDOMNode>(other->documentElement())); }),
            u"Wrong document error.");
  EXPECT_EQ(MessageOf<DOMException>([&] { root->appendChild(Ref<IDOMNode>(doc)); }), u"Hierarchy request error.");
  EXPECT_EQ(MessageOf<DOMException>([&] { doc->appendChild(Ref<IDOMNode>(doc->createElement(u"second"))); }),
            u"Hierarchy request error.");

  // A node keeps its tree alive after the document's wrapper is gone.
  Ref<IDOMNode> survivor = root->firstChild();
  // Drops the references to the document and the root, leaving the text node as the one reference
  // into the tree. Its parent must still be reachable from it.
  doc = nullptr;
  root = nullptr;
  EXPECT_EQ(survivor->nodeValue(), u"only");
  EXPECT_EQ(survivor->parentNode()->nodeName(), u"a");
}

TEST(KxAdomXmlTree, NodesOfAnEarlierLoadStaySafe) {
  Ref<IDOMDocument> doc = Parsed("<a><b>old</b></a>");
  // Belongs to the tree that the next load replaces. It stays readable and can be edited, but it
  // now counts as a node of another document, so the new tree refuses it.
  Ref<IDOMNode> old = doc->documentElement()->firstChild();
  ASSERT_TRUE(LoadBytes(doc, BytesOf("<n/>")));
  EXPECT_EQ(As<IDOMNodeEx>(old)->text(), u"old");
  As<IDOMElement>(old)->setAttribute(u"x", u"1");
  EXPECT_EQ(As<IDOMNodeEx>(old)->xml(), u"\uFEFF<b x=\"1\">old</b>\r\n");
  EXPECT_EQ(MessageOf<DOMException>([&] { doc->documentElement()->appendChild(old); }), u"Wrong document error.");
  EXPECT_EQ(As<IDOMPersist>(doc)->xml(), u"\r\n<n/>\r\n");
}

// Tens of thousands of nodes take the tree's large blocks, which come from their own mappings:
// every node stays readable, a deep copy and an attribute removed from one of them included.
TEST(KxAdomXmlTree, ALargeDocumentKeepsEveryNode) {
  // Rows are numbered from 0, so the last one carries 19999 in both its attribute and its text.
  constexpr int kRows = 20000;
  std::string xml = "<r>";
  for (int i = 0; i < kRows; ++i) xml += "<e i=\"" + std::to_string(i) + "\">t" + std::to_string(i) + "</e>";
  xml += "</r>";
  Ref<IDOMDocument> doc = Parsed(xml);
  Ref<IDOMElement> root = doc->documentElement();
  ASSERT_EQ(root->childNodes()->length(), kRows);
  const Ref<IDOMElement> last = As<IDOMElement>(root->lastChild());
  EXPECT_EQ(last->getAttribute(u"i"), u"19999");
  EXPECT_EQ(As<IDOMNodeEx>(last)->text(), u"t19999");

  Ref<IDOMNode> copy = root->cloneNode(true);
  ASSERT_EQ(copy->childNodes()->length(), kRows);
  EXPECT_EQ(As<IDOMElement>(copy->lastChild())->getAttribute(u"i"), u"19999");
  last->removeAttribute(u"i");
  EXPECT_EQ(last->attributes()->length(), 0);
  // The deep copy has attributes of its own: removing one from the original's last row must not
  // touch the copy.
  EXPECT_EQ(As<IDOMElement>(copy->lastChild())->attributes()->length(), 1);
}

// A node from some other implementation, with just enough behaviour to be handed to appendChild.
// It calls itself an element, so it cannot be refused for its kind.
class TForeignNode final : public TInterfacedObject, public IDOMNode {
  KX_IMPLEMENTS(TInterfacedObject, IDOMNode)
 public:
  String nodeName() override { return u"f"; }
  String nodeValue() override { return u""; }
  void set_nodeValue(StringView) override {}
  int nodeType() override { return ELEMENT_NODE; }
  Ref<IDOMNode> parentNode() override { return nullptr; }
  Ref<IDOMNodeList> childNodes() override { return nullptr; }
  Ref<IDOMNode> firstChild() override { return nullptr; }
  Ref<IDOMNode> lastChild() override { return nullptr; }
  Ref<IDOMNode> previousSibling() override { return nullptr; }
  Ref<IDOMNode> nextSibling() override { return nullptr; }
  Ref<IDOMNamedNodeMap> attributes() override { return nullptr; }
  Ref<IDOMDocument> ownerDocument() override { return nullptr; }
  String namespaceURI() override { return u""; }
  String prefix() override { return u""; }
  String localName() override { return u"f"; }
  Ref<IDOMNode> insertBefore(const Ref<IDOMNode>&, const Ref<IDOMNode>&) override { return nullptr; }
  Ref<IDOMNode> replaceChild(const Ref<IDOMNode>&, const Ref<IDOMNode>&) override { return nullptr; }
  Ref<IDOMNode> removeChild(const Ref<IDOMNode>&) override { return nullptr; }
  Ref<IDOMNode> appendChild(const Ref<IDOMNode>&) override { return nullptr; }
  bool hasChildNodes() override { return false; }
  Ref<IDOMNode> cloneNode(bool) override { return nullptr; }
  bool supports(StringView, StringView) override { return false; }
  // Deliberately not null. The tree still refuses the node with "NativeNode cannot be null", so
  // the refusal depends on the node not being one of its own, not on this result.
  const void* NativeNode() override { return this; }
};

TEST(KxAdomXmlTree, RefusesWhatItDoesNotSupport) {
  Ref<IDOMDocument> doc = Parsed("<a/>");
  Ref<IDOMParseOptions> options = As<IDOMParseOptions>(doc);
  Ref<IDOMPersist> persist = As<IDOMPersist>(doc);
  const String vendor = u" is not supported by DOM Vendor \"KxADOM XML v4\"";
  // Only switching these options on is refused, and the message repeats the call with its
  // argument. Setting async to false below is accepted, since that is how the document already
  // works.
  EXPECT_EQ(MessageOf<DOMException>([&] { options->set_async(true); }),
            u"Property or method \"set_async(True)\"" + vendor);
  EXPECT_EQ(MessageOf<DOMException>([&] { options->set_resolveExternals(true); }),
            u"Property or method \"set_resolveExternals(True)\"" + vendor);
  EXPECT_EQ(MessageOf<DOMException>([&] { options->set_validate(true); }),
            u"Property or method \"set_validate(True)\"" + vendor);
  EXPECT_EQ(MessageOf<DOMException>([&] { persist->set_OnAsyncLoad(); }),
            u"Property or method \"set_OnAsyncLoad\"" + vendor);
  EXPECT_EQ(MessageOf<DOMException>([&] { As<IDOMNodeEx>(doc)->transformNode(nullptr); }),
            u"Property or method \"transformNode\"" + vendor);
  options->set_async(false);
  EXPECT_FALSE(options->async());

  EXPECT_EQ(MessageOf<DOMException>([&] { doc->documentElement()->appendChild(Ref<IDOMNode>(new TForeignNode)); }),
            u"NativeNode cannot be null");

  // The feature name is matched without regard to case, and an empty version is accepted like 1.0
  // and 2.0. Core is denied even though the DOM calls themselves work.
  struct Case {
    StringView feature, version;
    bool answer;
  } cases[] = {{u"XML", u"", true},
               {u"xml", u"1.0", true},
               {u"Xml", u"2.0", true},
               {u"xml", u"3.0", false},
               {u"Core", u"2.0", false}};
  for (const auto& c : cases) EXPECT_EQ(doc->supports(c.feature, c.version), c.answer) << StringToUtf8(c.feature);
}

TEST(KxAdomXmlTree, AnswersTheInterfaceOfEachNodeKind) {
  Ref<IDOMDocument> doc = Parsed("<!DOCTYPE a><a x=\"1\">t<![CDATA[c]]><!--m--><?p d?></a>");
  Ref<IDOMElement> root = doc->documentElement();
  Ref<IDOMNode> text = root->firstChild();
  // Which interfaces a node answers follows from its kind, so Supports can be used to tell kinds
  // apart: plain text does not answer as a CDATA section.
  EXPECT_TRUE(Supports<IDOMText>(text));
  EXPECT_FALSE(Supports<IDOMCDATASection>(text));
  EXPECT_FALSE(Supports<IDOMElement>(text));
  EXPECT_TRUE(Supports<IDOMCDATASection>(text->nextSibling()));
  EXPECT_TRUE(Supports<IDOMComment>(text->nextSibling()->nextSibling()));
  Ref<IDOMProcessingInstruction> pi = As<IDOMProcessingInstruction>(root->lastChild());
  EXPECT_EQ(pi->target(), u"p");
  EXPECT_EQ(pi->data(), u"d");
  EXPECT_EQ(As<IDOMAttr>(root->attributes()->item(0))->ownerElement()->nodeName(), u"a");
  EXPECT_TRUE(Supports<IDOMDocumentType>(Ref<IDOMNode>(doc->doctype())));
  EXPECT_FALSE(Supports<IDOMPersist>(Ref<IDOMNode>(root)));
  // As raises an exception for an interface the node lacks, where Supports just returns false;
  // code that is unsure of the kind should ask Supports first.
  EXPECT_EQ(MessageOf<EIntfCastError>([&] { As<IDOMAttr>(Ref<IDOMNode>(root)); }), u"Interface not supported");
}

}  // namespace
}  // namespace kx
