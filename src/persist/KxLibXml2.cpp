#include "persist/KxLibXml2.h"

#include <dlfcn.h>

#include <mutex>

#include "persist/KxAdomXml.h"
#include "platform/rtl/Exceptions.h"
#include "platform/win/Library.h"

namespace kx {

namespace {

const TLibXml2Api* LoadLibXml2() {
  void* handle = dlopen(KxLibXml2FileName, RTLD_NOW | RTLD_LOCAL);
  auto fail = [] { throw DOMException(SUnableToLoad, {Utf8ToString(KxLibXml2FileName)}); };
  // A load that failed for want of memory (the loader could not map the library) is a shortage
  // like any other, not a library that is missing: the caller names what could not be done, and
  // the next call loads it again.
  if (handle == nullptr && LoadFailedForWantOfMemory(dlerror())) throw EOutOfMemory(SOutOfMemory);
  if (handle == nullptr) fail();
  static TLibXml2Api api;
  auto bind = [&](auto& entry, const char* name) {
    void* p = dlsym(handle, name);
    if (p == nullptr) fail();
    entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(p);
  };
  bind(api.InitParser, "xmlInitParser");
  bind(api.NewParserCtxt, "xmlNewParserCtxt");
  bind(api.FreeParserCtxt, "xmlFreeParserCtxt");
  bind(api.CtxtReadMemory, "xmlCtxtReadMemory");
  bind(api.CtxtReadIO, "xmlCtxtReadIO");
  bind(api.FreeDoc, "xmlFreeDoc");
  bind(api.SAX2EntityDecl, "xmlSAX2EntityDecl");
  bind(api.BufferCreate, "xmlBufferCreate");
  bind(api.BufferFree, "xmlBufferFree");
  bind(api.NodeDump, "xmlNodeDump");
  api.InitParser();
  return &api;
}

}  // namespace

const TLibXml2Api& LibXml2() {
  // A failed load is tried again on the next call; a loaded library is kept for the process.
  static std::mutex lock;
  static const TLibXml2Api* api = nullptr;
  std::lock_guard guard(lock);
  if (api == nullptr) api = LoadLibXml2();
  return *api;
}

}  // namespace kx
