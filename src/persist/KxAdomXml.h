// The framework's DOM vendor "KxADOM XML v4": a W3C DOM tree of its own with the parser, the
// serialiser and the namespace declarations on insertion that the XML document object relies on.
// The parser is libxml2 (loaded at run time); every node handed out is a light counted wrapper
// over a node of the tree, and a tree lives as long as any wrapper of it.
//
// Choices where the behaviour is left open:
// - Input bytes are decoded here: a byte-order mark, else UTF-16 recognised from "<?" without one,
//   else the declared encoding (any code page the run time knows), else UTF-8. libxml2 then parses
//   UTF-8 text; parse-error columns and byte positions count bytes of that UTF-8 text. Every byte
//   of UTF-16 is decoded: half of a surrogate pair, a reversed pair and an odd last byte fail the
//   load with the reason, as a malformed UTF-8 sequence does (nothing is replaced with U+FFFD).
// - The parser's limits are said in words with their numbers (elements nested more than 256 deep;
//   an attribute value, text, comment, CDATA section or processing instruction longer than
//   10000000 bytes; a name longer than 50000), never as a parser option to set, and an error the
//   parser has no message for gets one. An element with more than 1000 attributes is refused
//   before the parser sees it: the parser's check of each attribute against the others costs the
//   square of their count.
// - Parsing never touches the network and never reads an external entity or DTD: a reference to an
//   external entity is reported as an undeclared one, "http://" names are refused by load, and
//   entity expansion that amplifies the input beyond the parser's limits fails the load, said as
//   such ("Entity expansion exceeds the parser's limits: ..."); only entities that refer to
//   themselves are said as a loop (the parser's "Detected an entity reference loop", which it
//   gives for both).
// - What is saved loads back equal: '&' in attribute values is always written as "&amp;", tab,
//   line feed and carriage return in attribute values as character references, and "]]>" inside
//   a CDATA section splits it in two. A comment holding "--" or ending with "-" cannot be
//   written so: it is refused with the invalid-character error, when created and when saved.
// - An attribute set by setAttributeNS with the namespace and local name of an existing one
//   replaces that one's prefix and value, so an element never holds one attribute twice.
// - XPath selection is not offered (nothing in the system selects).
// How loads and saves are made fast (a 10 MB order or statement must cost little more than
// libxml2's own parse and save):
// - A document without a document type declaration is built straight from libxml2's parser
//   events, without libxml2's tree in between; one with a declaration, or one the parser reports
//   any error in, is loaded through libxml2's tree, so entities, defaulted attributes and error
//   records come from the one path that handles them. Both give the same tree.
// - Names are shared: every element or attribute of the same name refers to one text, and the
//   texts are kept from one load for the next (up to 4096 names; the library's end drops them), so
//   order after order of the same names does not make them again. A shared text is never changed
//   in place: a name edited in one document gets a text of its own.
// - The parser is handed the text piece by piece as it asks, not all at once: given at once it
//   copies the whole document into fresh memory of its own first.
// - The memory of a document's nodes is kept for the next document when it goes (a host sends
//   order after order in one process; fresh memory for each was mapped and faulted in page by
//   page), up to 128 MiB; the kernel may take back what lies past a kept chunk's first huge page
//   whenever it needs memory, and the library's end gives it all back.
// - White space between elements that the load drops is dropped before it is decoded.
// - A UTF-8 document is serialised straight into UTF-8 bytes, which saveToStream hands to the
//   stream in pieces of 64 KiB (UTF-8 cannot fail part way, so the stream receives exactly what
//   one write of the whole would have given it); a memory stream is parsed where it lies.
#pragma once

#include <cstddef>

#include "platform/rtl/Streams.h"
#include "platform/rtl/XmlDom.h"

namespace kx {

inline constexpr StringView SKxADOMXmlVendor = u"KxADOM XML v4";
inline constexpr StringView SNativeNodeNull = u"NativeNode cannot be null";
inline constexpr StringView SEncodingNotSupported = u"Encoding not supported error.";
inline constexpr StringView SNamespaceError = u"Namespace error.";
inline constexpr StringView SUnableToLoad = u"Unable to load %s";
inline constexpr StringView SErrorDownloadingURL = u"Error downloading URL: %s";
inline constexpr StringView SXmlnsNamespace = u"http://www.w3.org/2000/xmlns/";

// A new DOM implementation of this vendor.
Ref<IDOMImplementation> NewKxAdomImplementation();

// Writes the document of ABytes to AStream as a load of it (the white space between elements
// dropped unless APreserveWhiteSpace) and a save in AEncoding right after would write it, byte for
// byte, but without its tree: the tree of a document costs some ten times its bytes, which a
// caller that only hands the document on has no use for. UTF-8 and UTF-16LE only. False where the
// document leaves the plain path (a document type declaration, an entity reference, a defaulted
// attribute, any error or limit): what it wrote to AStream is then to be dropped, and the ordinary
// load says why, or loads it through libxml2's tree.
bool KxAdomSaveAsLoaded(const void* ABytes, std::size_t ASize, bool APreserveWhiteSpace, StringView AEncoding,
                        TStream& AStream);

// Registers the vendor under "KxADOM XML v4" / removes it.
void InitializeKxAdomXml();
void FinalizeKxAdomXml();

}  // namespace kx
