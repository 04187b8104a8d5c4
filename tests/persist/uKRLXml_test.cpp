/*
 * Parses short XML literals, reads or edits them through nodes, and compares the result with the
 * exact text or bytes the document gives back. The tests on the two fixtures run between
 * InitializeKxPersist and FinalizeKxPersist; the vendor test at the end uses plain TEST and relies
 * on that start-up being undone. Expected strings spell out line ends, byte-order marks and
 * generated prefixes, so a change of output format shows up as a text difference.
 */
#include "persist/uKRLXml.h"

#include <gtest/gtest.h>

#include "fakes/ExceptionText.h"
#include "fakes/TempFolder.h"
#include "persist/KxPersistStartup.h"
#include "persist/iKRLXmlFunc.h"
#include "platform/rtl/Streams.h"

namespace kx {
namespace {

// Start-up and shutdown surround each test, because creating a document needs the DOM vendor that
// start-up makes available. Shutdown has to withdraw it again, or the vendor test below would find
// it still registered.
class KRLXml : public ::testing::Test {
 protected:
  void SetUp() override { InitializeKxPersist(); }
  void TearDown() override { FinalizeKxPersist(); }

  static Ref<IKRLXMLDocument> Loaded(StringView xml) {
    Ref<IKRLXMLDocument> doc = KRLXmlFunc::NewXmlDocument(u"1.0");
    doc->LoadFromXML(xml);
    return doc;
  }
};

TEST_F(KRLXml, NameHelpers) {
  // The first colon splits the name, so "a:b:c" gives "a" and "b:c". A colon at either end still
  // counts as a prefix, even when one half is empty.
  struct Case {
    StringView name;
    bool prefixed;
    StringView prefix, local;
  } cases[] = {
      {u"a:b:c", true, u"a", u"b:c"}, {u":x", true, u"", u"x"},         {u"x:", true, u"x", u""},
      {u"", false, u"", u""},         {u"plain", false, u"", u"plain"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KRLXmlFunc::IsPrefixed(c.name), c.prefixed) << StringToUtf8(c.name);
    EXPECT_EQ(KRLXmlFunc::ExtractPrefix(c.name), c.prefix) << StringToUtf8(c.name);
    EXPECT_EQ(KRLXmlFunc::ExtractLocalName(c.name), c.local) << StringToUtf8(c.name);
  }
}

TEST_F(KRLXml, NewDocumentsCarryTheFrameworkSettings) {
  Ref<IKRLXMLDocument> doc = KRLXmlFunc::NewXmlDocument(u"1.0");
  EXPECT_TRUE(doc->Active());
  EXPECT_EQ(doc->Version(), u"1.0");
  EXPECT_EQ(KRLXmlFunc::NewXmlDocument(u"")->Version(), u"");
  EXPECT_EQ(doc->Options(), Flag(doNodeAutoCreate) | Flag(doAttrNull) | Flag(doAutoPrefix) | Flag(doNamespaceDecl));
  EXPECT_EQ(doc->ParseOptions(), 0u);
  EXPECT_EQ(doc->NSPrefixBase(), u"NS");
  EXPECT_EQ(doc->NodeIndentStr(), u"  ");

  doc->SetParseOptions(Flag(poValidateOnParse));
  doc->SetPreserveWhiteSpace(true);
  // Preserving white space is one bit of the parse options: switching it on adds the bit to what
  // was set before, and switching it off leaves poValidateOnParse in place.
  EXPECT_EQ(doc->ParseOptions(), Flag(poValidateOnParse) | Flag(poPreserveWhiteSpace));
  doc->SetPreserveWhiteSpace(false);
  EXPECT_EQ(doc->ParseOptions(), Flag(poValidateOnParse));
}

TEST_F(KRLXml, WhiteSpaceOptionGovernsTheNextLoad) {
  Ref<IKRLXMLDocument> doc = KRLXmlFunc::NewXmlDocument(u"1.0");
  doc->LoadFromXML(u"<a> <b/> </a>");
  // The blanks around b are dropped by default, leaving one child. With the option on, the same
  // text gives three: text, b, text. Changing the option does not touch a document already loaded.
  EXPECT_EQ(doc->DocumentElement()->ChildNodes()->Count(), 1);
  doc->SetPreserveWhiteSpace(true);
  doc->LoadFromXML(u"<a> <b/> </a>");
  EXPECT_EQ(doc->DocumentElement()->ChildNodes()->Count(), 3);
}

TEST_F(KRLXml, ExtraOperations) {
  EXPECT_EQ(Loaded(u"<a/>")->GetDocTypeSystemId(), u"");
  EXPECT_EQ(Loaded(u"<!DOCTYPE a SYSTEM \"file:///C:/data/x.dtd\"><a/>")->GetDocTypeSystemId(),
            u"file:///C:/data/x.dtd");
  EXPECT_EQ(Loaded(u"<!DOCTYPE a PUBLIC \"-//P\" \"p.dtd\"><a/>")->GetDocTypeSystemId(), u"p.dtd");

  Ref<IKRLXMLDocument> doc = Loaded(u"<!--c--><a><b>t</b></a>");
  // The trimmed form has a line break between top-level nodes but none at the end, while
  // GetNodeXML keeps a leading byte-order mark and a trailing line break.
  EXPECT_EQ(doc->GetTrimmedXML(), u"<!--c-->\r\n<a><b>t</b></a>");
  Ref<IXMLNode> b = doc->DocumentElement()->ChildNodes()->Nodes(0);
  EXPECT_EQ(doc->GetNodeXML(b), u"\uFEFF<b>t</b>\r\n");

  // The new root takes the old one's place, and the comment before it stays.
  doc->ReplaceDocumentElement(doc->CreateElement(u"z", u""));
  EXPECT_EQ(doc->GetTrimmedXML(), u"<!--c-->\r\n<z/>");
}

TEST_F(KRLXml, AParseErrorNamesTheReasonLineAndSource) {
  Ref<IKRLXMLDocument> doc = KRLXmlFunc::NewXmlDocument(u"1.0");
  const String message = MessageOf<EDOMParseError>(
      [&] { doc->LoadFromXML(u"<a>\r\n<b>\r\n<c>0123456789012345678901234567890123456789tail</b></a>"); });
  // The quoted source line is cut to 40 characters: "<c>" and the first 37 digits.
  const String tail = u"\r\nLine: 3\r\n<c>0123456789012345678901234567890123456";
  // This must stop the test on failure, since the size subtraction below would wrap round for a
  // shorter message.
  ASSERT_GT(message.size(), tail.size());
  EXPECT_TRUE(message.ends_with(tail)) << StringToUtf8(message);
  EXPECT_EQ(message.substr(0, message.size() - tail.size()), As<IDOMParseError>(doc->DOMDocument())->reason());
}

class KRLXmlFile : public TempFolder {
 protected:
  // The folder exists before start-up and is removed after shutdown, so the framework runs
  // entirely within its lifetime.
  void SetUp() override {
    TempFolder::SetUp();
    InitializeKxPersist();
  }
  void TearDown() override {
    FinalizeKxPersist();
    TempFolder::TearDown();
  }
};

TEST_F(KRLXmlFile, LoadsFilesAndStreamsAndSavesThem) {
  // FF FE marks little-endian UTF-16. The file has no XML declaration, so after loading Version is
  // empty although the document was created with "1.0".
  WriteFile("in.xml", TBytes{0xFF, 0xFE, '<', 0, 'a', 0, '/', 0, '>', 0});
  Ref<IKRLXMLDocument> doc = KRLXmlFunc::NewXmlDocument(u"1.0");
  doc->LoadFromFile(PathOf("in.xml"));
  EXPECT_EQ(doc->DocumentElement()->NodeName(), u"a");
  EXPECT_EQ(doc->Version(), u"");

  TBytesStream in(TBytes{'<', 'b', '/', '>'});
  // Standing at the end, the stream would yield nothing if loading began at the current position.
  in.Seek(0, soEnd);
  doc->LoadFromStream(in);
  doc->SetVersion(u"1.0");
  doc->SetEncoding(u"UTF-8");
  doc->SetStandAlone(u"yes");
  TBytesStream out;
  doc->SaveToStream(out);
  const std::string expected = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<b/>\r\n";
  EXPECT_EQ(std::string(out.Bytes().begin(), out.Bytes().begin() + out.Size()), expected);
}

TEST_F(KRLXml, NodesAddChildrenInTheirNamespace) {
  Ref<IKRLXMLDocument> doc = Loaded(u"<p:a xmlns:p=\"urn:p\" xmlns:q=\"urn:q\"/>");
  Ref<IXMLNode> root = doc->DocumentElement();
  EXPECT_EQ(root->FindNamespaceURI(u"q"), u"urn:q");
  EXPECT_EQ(root->FindNamespaceURI(u"r"), u"");

  // Without a namespace argument the child takes over its parent's namespace and prefix. A prefix
  // in the name is instead looked up among the declarations in scope.
  Ref<IXMLNode> plain = root->AddChild(u"b");
  EXPECT_EQ(plain->NodeName(), u"p:b");
  EXPECT_EQ(plain->NamespaceURI(), u"urn:p");
  Ref<IXMLNode> prefixed = root->AddChild(u"q:c", 0);
  EXPECT_EQ(prefixed->NamespaceURI(), u"urn:q");
  EXPECT_EQ(root->ChildNodes()->IndexOf(prefixed), 0);
  // No prefix is bound to urn:new, so one is made from the base "NS" and a number and declared on
  // the child. For urn:q below, the declared prefix q is reused.
  Ref<IXMLNode> generated = root->AddChild(u"d", u"urn:new", true);
  EXPECT_EQ(generated->NodeName(), u"NS1:d");
  Ref<IXMLNode> reused = root->AddChild(u"e", u"urn:q", true);
  EXPECT_EQ(reused->NodeName(), u"q:e");
  EXPECT_EQ(doc->GetTrimmedXML(),
            u"<p:a xmlns:p=\"urn:p\" xmlns:q=\"urn:q\"><q:c/><p:b/><NS1:d xmlns:NS1=\"urn:new\"/><q:e/></p:a>");
}

TEST_F(KRLXml, NodeTextValuesAndAttributes) {
  Ref<IKRLXMLDocument> doc = Loaded(u"<a x=\"1\"><b/><c>t</c><d><e/></d><f>1<g/></f></a>");
  Ref<IXMLNodeList> children = doc->DocumentElement()->ChildNodes();
  // An empty element receives a new text node and a single text node is replaced. Element d holds
  // an element and f holds text plus an element, so both are refused.
  children->FindNode(u"b")->SetText(u"new");
  children->FindNode(u"c")->SetText(u"changed");
  EXPECT_EQ(children->FindNode(u"c")->Text(), u"changed");
  EXPECT_EQ(MessageOf<EXMLDocError>([&] { children->FindNode(u"d")->SetText(u"x"); }),
            u"Element \"d\" does not contain a single text node");
  EXPECT_EQ(MessageOf<EXMLDocError>([&] { children->FindNode(u"f")->SetText(u"x"); }),
            u"Element \"f\" does not contain a single text node");
  EXPECT_EQ(MessageOf<EListError>([&] { children->Nodes(9); }), u"List index out of bounds (9)");

  Ref<IXMLNode> root = doc->DocumentElement();
  EXPECT_TRUE(VarIsNull(root->NodeValue()));
  EXPECT_EQ(VarToStr(children->FindNode(u"b")->ChildNodes()->Nodes(0)->NodeValue()), u"new");
  EXPECT_EQ(VarToStr(root->GetAttribute(u"x")), u"1");
  EXPECT_TRUE(VarIsNull(root->GetAttribute(u"missing")));

  Ref<IXMLNode> attr = doc->CreateNode(u"y", ntAttribute, u"2");
  root->AttributeNodes()->Add(attr);
  root->AttributeNodes()->Remove(root->AttributeNodes()->FindNode(u"x"));
  children->Remove(children->FindNode(u"d"));
  // With d removed the list is b, c, f, so the last index, 2, deletes f.
  children->Delete(children->Count() - 1);
  EXPECT_EQ(doc->GetTrimmedXML(), u"<a y=\"2\"><b>new</b><c>changed</c></a>");
}

TEST_F(KRLXml, FormatXMLDataIndentsNestedNodes) {
  // The declaration is left out but its line break stays in front. Nesting indents by two spaces,
  // and an element holding just text stays on one line.
  EXPECT_EQ(KRLXmlFunc::FormatXMLData(u"<?xml version=\"1.0\"?><a><b><c>t</c></b><d/></a>"),
            u"\r\n<a>\r\n  <b>\r\n    <c>t</c>\r\n  </b>\r\n  <d/>\r\n</a>\r\n");
}

TEST(KRLXmlVendor, ADocumentNeedsTheRegisteredVendor) {
  EXPECT_EQ(MessageOf<DOMException>([] { TKRLXmlDocument doc; }), u"No DOM Vendor selected");
  // The factory returns no implementation, which does not matter here: the name fails to match
  // first. The vendor is unregistered at the end because the registration is global.
  RegisterDOMVendor(u"Other", [] { return Ref<IDOMImplementation>(); });
  EXPECT_EQ(MessageOf<DOMException>([] { TKRLXmlDocument doc; }), u"No matching DOM Vendor: \"KxADOM XML v4\"");
  UnRegisterDOMVendor(u"Other");
}

}  // namespace
}  // namespace kx
