// The XML parser library, loaded at run time: the few libxml2 entry points the DOM layer parses with.
// The library is opened by its Debian name on first use and stays loaded until the process ends;
// a library that cannot be loaded or lacks an entry point raises DOMException "Unable to load %s".
#pragma once

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

namespace kx {

inline constexpr const char* KxLibXml2FileName = "libxml2.so.2";

struct TLibXml2Api {
  decltype(&xmlInitParser) InitParser;
  decltype(&xmlNewParserCtxt) NewParserCtxt;
  decltype(&xmlFreeParserCtxt) FreeParserCtxt;
  decltype(&xmlCtxtReadMemory) CtxtReadMemory;
  decltype(&xmlCtxtReadIO) CtxtReadIO;
  decltype(&xmlFreeDoc) FreeDoc;
  decltype(&xmlSAX2EntityDecl) SAX2EntityDecl;
  decltype(&xmlBufferCreate) BufferCreate;
  decltype(&xmlBufferFree) BufferFree;
  decltype(&xmlNodeDump) NodeDump;
};

// The entry points, loaded on the first call.
const TLibXml2Api& LibXml2();

}  // namespace kx
