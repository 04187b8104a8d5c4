#include "persist/KxAdomXml.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#define KX_ADOM_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KX_ADOM_ASAN 1
#endif
#endif
#ifdef KX_ADOM_ASAN
#include <sanitizer/asan_interface.h>
#endif

#include "persist/KxLibXml2.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/ThreadLocal.h"

namespace kx {

namespace {

constexpr StringView SWrongDocument = u"Wrong document error.";
constexpr StringView SHierarchyRequest = u"Hierarchy request error.";
constexpr StringView SNotFound = u"Not found error.";
constexpr StringView SInvalidCharacter = u"Invalid character error.";
constexpr StringView SInUseAttribute = u"Attribute in use error.";

[[noreturn]] void NotSupported(StringView request) {
  throw DOMException(SDOMNotSupported, {String(request), String(SKxADOMXmlVendor)});
}

// ---- The tree -------------------------------------------------------------------------------

// Text that costs one pointer while empty: most nodes have no prefix, namespace or local name of
// their own, and a large document holds millions of nodes. A copy shares the text (names repeat
// on every row of a large document, so a load hands the same name to thousands of nodes without
// allocating it again); changing a shared text gives this one a text of its own.
class TSmallText {
 public:
  TSmallText() = default;
  TSmallText(const TSmallText& other) : text_(other.text_) {
    if (text_ != nullptr) text_->refs.fetch_add(1, std::memory_order_relaxed);
  }
  ~TSmallText() { Drop(); }
  TSmallText& operator=(const TSmallText& other) {
    if (other.text_ != text_) {
      if (other.text_ != nullptr) other.text_->refs.fetch_add(1, std::memory_order_relaxed);
      Drop();
      text_ = other.text_;
    }
    return *this;
  }
  TSmallText& operator=(StringView text) {
    if (text.size() > 1 && text[0] == u'#')
      if (const TSmallText* fixed = FixedName(text)) return *this = *fixed;
    if (text.empty()) {
      Drop();
    } else if (text_ != nullptr && text_->refs.load(std::memory_order_acquire) == 1) {
      text_->text.assign(text);
    } else {
      auto* made = new TShared{{1}, String(text)};
      Drop();
      text_ = made;
    }
    return *this;
  }
  TSmallText& operator=(const String& text) { return *this = StringView(text); }
  TSmallText& operator=(const char16_t* text) { return *this = StringView(text); }

  const String& str() const {
    static const String empty;
    return text_ ? text_->text : empty;
  }
  operator const String&() const { return str(); }
  operator StringView() const { return str(); }
  bool empty() const { return text_ == nullptr; }
  std::size_t size() const { return str().size(); }
  bool starts_with(StringView prefix) const { return str().starts_with(prefix); }
  friend bool operator==(const TSmallText& a, StringView b) { return a.str() == b; }
  friend String operator+(const TSmallText& a, char16_t c) { return a.str() + c; }

 private:
  struct TShared {
    std::atomic<int> refs;
    String text;
  };
  // The names of the nodes that have no name of their own, one shared text each.
  static const TSmallText* FixedName(StringView text) {
    static const auto* names = [] {
      auto* made = new TSmallText[4];
      const StringView texts[4] = {u"#text", u"#comment", u"#cdata-section", u"#document"};
      for (int i = 0; i < 4; ++i) made[i].text_ = new TShared{{1}, String(texts[i])};
      return made;
    }();
    for (int i = 0; i < 4; ++i)
      if (names[i].str() == text) return &names[i];
    return nullptr;
  }
  void Drop() {
    if (text_ != nullptr && text_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete text_;
    text_ = nullptr;
  }
  TShared* text_ = nullptr;
};

struct Node {
  explicit Node(int t) : type(t) {}
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  int type;
  TSmallText name;  // qualified name; the target of a processing instruction
  TSmallText prefix, localName, nsURI;
  String value;            // character data, attribute value, instruction data
  Node* parent = nullptr;  // the owner element of an attribute
  Node* first = nullptr;
  Node* last = nullptr;
  Node* prev = nullptr;
  Node* next = nullptr;
  // Attributes, and the identifiers only a document type has, live apart: most nodes of a large
  // document have neither, and a pointer costs a third of what the two would in every node.
  struct TDocTypeIds {
    TSmallText publicId, systemId, internalSubset;
  };
  struct TExtra {
    std::vector<Node*> attrs;
    TDocTypeIds ids;
  };
  std::unique_ptr<TExtra> extra;
  TExtra& Extra() {
    if (!extra) extra = std::make_unique<TExtra>();
    return *extra;
  }
  const std::vector<Node*>& Attrs() const { return extra ? extra->attrs : kNoAttrs; }
  std::vector<Node*>& MutableAttrs() { return Extra().attrs; }
  TDocTypeIds& Ids() { return Extra().ids; }
  const TSmallText& PublicId() const { return extra ? extra->ids.publicId : kNoText; }
  const TSmallText& SystemId() const { return extra ? extra->ids.systemId : kNoText; }
  const TSmallText& InternalSubset() const { return extra ? extra->ids.internalSubset : kNoText; }
  static const std::vector<Node*> kNoAttrs;
  static const TSmallText kNoText;
};
const TSmallText Node::kNoText;
const std::vector<Node*> Node::kNoAttrs;

// The memory nodes live in, in chunks. A chunk of 2 MiB or more asks the kernel for huge pages: one
// fault instead of 512 for every 2 MiB, where a large document spent a third of its load faulting
// in fresh pages.
class TNodeChunk {
 public:
  struct Free {
    void operator()(TNodeChunk* c) const {
      c->Poison(false);
      const std::size_t mapped = c->mapped_;
      c->~TNodeChunk();
      if (mapped != 0)
        ::munmap(c, mapped);
      else
        ::operator delete(c, std::align_val_t{alignof(Node)});
    }
  };
  using Ptr = std::unique_ptr<TNodeChunk, Free>;

  static Ptr Make(std::size_t nodes) {
    const std::size_t bytes = Header() + nodes * sizeof(Node);
    if (bytes >= kHugePage) {
      const std::size_t mapped = (bytes + kHugePage - 1) / kHugePage * kHugePage;
      void* memory = ::mmap(nullptr, mapped + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (memory != MAP_FAILED) {
        // Aligned to a huge page, the rest given back.
        auto* raw = static_cast<std::byte*>(memory);
        const auto address = reinterpret_cast<std::uintptr_t>(raw);
        std::byte* aligned = raw + ((kHugePage - address % kHugePage) % kHugePage);
        if (aligned > raw) ::munmap(raw, static_cast<std::size_t>(aligned - raw));
        std::byte* end = aligned + mapped;
        if (raw + mapped + kHugePage > end) ::munmap(end, static_cast<std::size_t>(raw + mapped + kHugePage - end));
        ::madvise(aligned, mapped, MADV_HUGEPAGE);
        return Ptr(new (aligned) TNodeChunk((mapped - Header()) / sizeof(Node), mapped));
      }
    }
    void* memory = ::operator new(bytes, std::align_val_t{alignof(Node)});
    return Ptr(new (memory) TNodeChunk(nodes, 0));
  }

  Node* New(int type) { return new (storage() + used_++ * sizeof(Node)) Node(type); }
  // Destroys the nodes made in it; the chunk can take new ones.
  void Empty() {
    for (std::size_t i = 0; i < used_; ++i) At(i)->~Node();
    touched_ = std::max(touched_, used_);
    used_ = 0;
  }
  bool Full() const { return used_ == capacity_; }
  // Lets the kernel take back the pages of a chunk of its own mapping past the first huge page,
  // which holds this header and stays whole; the nodes are made anew in whatever it finds there.
  // Only the pages nodes were made in since the last time: the rest are marked already, and a
  // small document in a large kept chunk never reaches past the first huge page (the call over the
  // whole chunk after each one cost a small statement a tenth of its time).
  void MarkFree() {
#ifdef MADV_FREE
    const std::size_t end = std::min(mapped_, (Header() + touched_ * sizeof(Node) + kPage - 1) / kPage * kPage);
    if (end > kHugePage) ::madvise(reinterpret_cast<std::byte*>(this) + kHugePage, end - kHugePage, MADV_FREE);
#endif
    touched_ = 0;
  }
  std::size_t Capacity() const { return capacity_; }
  // While kept for another document its nodes' memory is out of bounds to the address sanitizer,
  // which still catches a node used after its document went.
  void Poison(bool APoisoned) {
#ifdef KX_ADOM_ASAN
    if (APoisoned)
      ASAN_POISON_MEMORY_REGION(storage(), capacity_ * sizeof(Node));
    else
      ASAN_UNPOISON_MEMORY_REGION(storage(), capacity_ * sizeof(Node));
#else
    (void)APoisoned;
#endif
  }
  std::size_t Bytes() const { return Header() + capacity_ * sizeof(Node); }

 private:
  static constexpr std::size_t kHugePage = std::size_t{2} << 20;
  static constexpr std::size_t kPage = 4096;
  TNodeChunk(std::size_t nodes, std::size_t mappedBytes) : capacity_(nodes), mapped_(mappedBytes) {}
  ~TNodeChunk() = default;
  std::byte* storage() { return reinterpret_cast<std::byte*>(this) + Header(); }
  static constexpr std::size_t Header() {
    return (sizeof(TNodeChunk) + alignof(Node) - 1) / alignof(Node) * alignof(Node);
  }
  Node* At(std::size_t i) { return std::launder(reinterpret_cast<Node*>(storage() + i * sizeof(Node))); }

  std::size_t capacity_;
  std::size_t mapped_;  // bytes of its own mapping; 0 when it came from the heap
  std::size_t used_ = 0;
  std::size_t touched_ = 0;  // the most nodes made in it since it was last marked free
};

// The chunks of documents that are gone, kept for the next document's nodes: a host sends and
// receives order after order in one process, and fresh chunks for each (mapped, then faulted in
// page by page) cost a fifth of a 1 MB send. The memory is still the system's to take back: a
// kept chunk of its own mapping is marked free to the kernel past its first huge page (MADV_FREE),
// which reclaims those pages when it needs memory and otherwise leaves them in place for the next
// document without a fault. No thread watches for idleness (a host counts the module's threads),
// at most kKeepBytes are kept, and the library's end gives everything back.
class TChunkCache {
 public:
  static constexpr std::size_t kKeepBytes = std::size_t{128} << 20;

  static TChunkCache& Instance() {
    // Never destroyed: documents may go in exit handlers after the statics.
    static TNoDestructor<TChunkCache> cache;
    return *cache;
  }

  // The largest chunk kept (memory already faulted in serves any size), else a new one of Nodes.
  TNodeChunk::Ptr Take(std::size_t nodes) {
    {
      std::lock_guard guard(lock_);
      if (!kept_.empty()) {
        auto largest = std::max_element(kept_.begin(), kept_.end(),
                                        [](const auto& a, const auto& b) { return a->Capacity() < b->Capacity(); });
        TNodeChunk::Ptr chunk = std::move(*largest);
        *largest = std::move(kept_.back());
        kept_.pop_back();
        keptBytes_ -= chunk->Bytes();
        chunk->Poison(false);
        return chunk;
      }
    }
    return TNodeChunk::Make(nodes);
  }

  // Takes chunks emptied of their nodes.
  void Keep(std::vector<TNodeChunk::Ptr>& chunks) {
    if (chunks.empty()) return;
    std::vector<TNodeChunk::Ptr> surplus;
    {
      std::lock_guard guard(lock_);
      for (auto& chunk : chunks) {
        if (keptBytes_ + chunk->Bytes() <= kKeepBytes) {
          keptBytes_ += chunk->Bytes();
          chunk->Poison(true);
          chunk->MarkFree();
          kept_.push_back(std::move(chunk));
        } else {
          surplus.push_back(std::move(chunk));
        }
      }
    }
    chunks.clear();
  }

  // Gives every kept chunk back (the persistence library's end).
  void Release() {
    std::vector<TNodeChunk::Ptr> freed;
    std::lock_guard guard(lock_);
    freed.swap(kept_);
    keptBytes_ = 0;
  }

 private:
  std::mutex lock_;
  std::vector<TNodeChunk::Ptr> kept_;
  std::size_t keptBytes_ = 0;
};

// Nodes are never freed one by one: all nodes of one content of a document (what one load or
// the edits after it made) live in one arena and go together, their chunks back to the cache.
class TArena {
 public:
  TArena() = default;
  TArena(const TArena&) = delete;
  TArena& operator=(const TArena&) = delete;
  ~TArena() {
    for (auto& chunk : chunks_) chunk->Empty();
    TChunkCache::Instance().Keep(chunks_);
  }

  Node* New(int type) {
    if (chunks_.empty() || chunks_.back()->Full()) {
      // Each chunk twice the last, up to a limit: a large load asks for memory a few dozen times
      // instead of once for every 64 nodes, and a small document stays small.
      const std::size_t nodes =
          chunks_.empty() ? kFirstChunkNodes : std::min(2 * chunks_.back()->Capacity(), kMaxChunkNodes);
      chunks_.push_back(TChunkCache::Instance().Take(nodes));
    }
    return chunks_.back()->New(type);
  }

 private:
  static constexpr std::size_t kFirstChunkNodes = 64;
  static constexpr std::size_t kMaxChunkNodes = 65536;
  std::vector<TNodeChunk::Ptr> chunks_;
};

// One content of a document. A load starts a new one; wrappers of nodes of an earlier content keep
// it alive, so they stay safe to use, but cannot be linked into the new one.
struct Content {
  explicit Content(std::uint64_t& treeVersion) : version(treeVersion) {}
  Node* NewNode(int type) { return arena.New(type); }

  TArena arena;
  std::uint64_t& version;
};

struct ParseErrorRecord {
  int code = 0;
  bool fatal = false;
  String reason, srcText, url;
  int line = 0, linePos = 0, filePos = 0;
};

struct Tree {
  Tree() : doc(DOCUMENT_NODE), content(std::make_shared<Content>(version)) { doc.name = u"#document"; }
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  void Clear() {
    doc.first = doc.last = nullptr;
    content = std::make_shared<Content>(version);
    ++version;
  }

  // Changes on every structural edit; node lists rebuild their snapshot when it moves on.
  std::uint64_t version = 0;
  Node doc;
  std::shared_ptr<Content> content;
  String xmlVersion, xmlEncoding, standalone;
  bool preserveWhiteSpace = true;
  ParseErrorRecord error;
};

bool IsXmlWhite(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

bool IsBlank(StringView s) { return std::all_of(s.begin(), s.end(), IsXmlWhite); }

void SplitQualified(StringView qname, String& prefix, String& local) {
  const auto colon = qname.find(u':');
  if (colon == StringView::npos) {
    prefix.clear();
    local = String(qname);
  } else {
    prefix = String(qname.substr(0, colon));
    local = String(qname.substr(colon + 1));
  }
}

void CheckName(StringView name) {
  if (name.empty()) throw DOMException(SInvalidCharacter);
  for (char16_t c : name)
    if (IsXmlWhite(c) || c == u'<' || c == u'>' || c == u'&' || c == u'"' || c == u'\'' || c == u'=' || c == u'/' ||
        c < 0x20)
      throw DOMException(SInvalidCharacter);
}

// A comment may not hold "--" nor end with "-": written as it stands, the document would not load
// back. Splitting it would change what GetComment reads, so it is refused.
void CheckCommentData(StringView data) {
  if (data.find(u"--") != StringView::npos || (!data.empty() && data.back() == u'-'))
    throw DOMException(SInvalidCharacter);
}

bool IsNamespaceDecl(const Node* a) {
  return a->nsURI == SXmlnsNamespace || a->name == u"xmlns" || a->name.starts_with(u"xmlns:");
}

Node* FindAttr(const Node* el, StringView ns, StringView local) {
  for (Node* a : el->Attrs())
    if (a->nsURI == ns && a->localName == local) return a;
  return nullptr;
}

// The declaration of Prefix in scope at El ("" asks for the default namespace declaration).
std::optional<String> LookupPrefix(const Node* el, StringView prefix) {
  if (prefix == u"xml") return String(u"http://www.w3.org/XML/1998/namespace");
  if (prefix == u"xmlns") return String(SXmlnsNamespace);
  for (const Node* e = el; e != nullptr && e->type == ELEMENT_NODE; e = e->parent) {
    for (const Node* a : e->Attrs()) {
      if (!IsNamespaceDecl(a)) continue;
      if (prefix.empty() ? a->name == u"xmlns" : (a->prefix == u"xmlns" && a->localName == prefix)) return a->value;
    }
    if (!prefix.empty() && e->prefix == prefix) return e->nsURI;
  }
  return std::nullopt;
}

// The default namespace at Parent as the insertion rule computes it.
String DefaultNamespaceAt(const Node* parent) {
  const Node* e = parent;
  while (e != nullptr && e->type == ELEMENT_NODE && !e->prefix.empty()) e = e->parent;
  if (e == nullptr || e->type != ELEMENT_NODE) return String();
  for (const Node* a : e->Attrs())
    if (a->name == u"xmlns" && a->value.empty()) return String();
  return e->nsURI;
}

void LinkAttr(Content& tree, Node* el, Node* a) {
  a->parent = el;
  el->MutableAttrs().push_back(a);
  ++tree.version;
}

// setAttributeNS without the declaration it may need.
Node* PutAttrNS(Content& tree, Node* el, StringView ns, StringView qname, StringView value) {
  String prefix, local;
  SplitQualified(qname, prefix, local);
  if (Node* a = FindAttr(el, ns, local)) {
    if (a->prefix != prefix) {
      a->prefix = prefix;
      a->name = String(qname);
    }
    if (a->value != value) a->value = String(value);
    return a;
  }
  Node* a = tree.NewNode(ATTRIBUTE_NODE);
  a->name = String(qname);
  a->prefix = std::move(prefix);
  a->localName = std::move(local);
  a->nsURI = String(ns);
  a->value = String(value);
  LinkAttr(tree, el, a);
  return a;
}

void DeclarePrefix(Content& tree, Node* el, StringView prefix, StringView uri) {
  if (prefix.empty())
    PutAttrNS(tree, el, SXmlnsNamespace, u"xmlns", uri);
  else
    PutAttrNS(tree, el, SXmlnsNamespace, String(u"xmlns:") + String(prefix), uri);
}

void FixElementNamespace(Content& tree, Node* el, const Node* parent) {
  if (el->prefix.empty()) {
    if (el->nsURI != DefaultNamespaceAt(parent)) DeclarePrefix(tree, el, u"", el->nsURI);
  } else if (!(parent->type == ELEMENT_NODE && LookupPrefix(parent, el->prefix))) {
    DeclarePrefix(tree, el, el->prefix, el->nsURI);
  }
}

// An attribute in a namespace needs a prefix to be declared with.
void CheckAttributeNamespace(StringView ns, StringView prefix, StringView qname) {
  if (!ns.empty() && ns != SXmlnsNamespace && prefix.empty() && qname != u"xmlns") throw DOMException(SNamespaceError);
}

void FixAttributeNamespace(Content& tree, Node* el, const Node* a) {
  if (a->nsURI.empty() || IsNamespaceDecl(a)) return;
  const auto bound = LookupPrefix(el, a->prefix);
  if (!bound || *bound != a->nsURI) DeclarePrefix(tree, el, a->prefix, a->nsURI);
}

void Unlink(Node* n) {
  Node* p = n->parent;
  if (p == nullptr) return;
  if (n->type == ATTRIBUTE_NODE) {
    if (p->extra) std::erase(p->extra->attrs, n);
  } else {
    (n->prev ? n->prev->next : p->first) = n->next;
    (n->next ? n->next->prev : p->last) = n->prev;
  }
  n->parent = n->prev = n->next = nullptr;
}

void LinkChild(Node* parent, Node* n, Node* before) {
  n->parent = parent;
  n->next = before;
  n->prev = before ? before->prev : parent->last;
  (n->prev ? n->prev->next : parent->first) = n;
  (before ? before->prev : parent->last) = n;
}

void Detach(Node* n) { Unlink(n); }

void Release(Content& tree, Node* n) {
  Unlink(n);
  ++tree.version;
}

bool IsAncestorOrSelf(const Node* candidate, const Node* n) {
  for (; n != nullptr; n = n->parent)
    if (n == candidate) return true;
  return false;
}

void CheckChild(const Node* parent, const Node* child, const Node* replaced) {
  const int pt = parent->type;
  if (pt != ELEMENT_NODE && pt != DOCUMENT_NODE && pt != DOCUMENT_FRAGMENT_NODE) throw DOMException(SHierarchyRequest);
  const int ct = child->type;
  if (ct == ATTRIBUTE_NODE || ct == DOCUMENT_NODE || IsAncestorOrSelf(child, parent))
    throw DOMException(SHierarchyRequest);
  if (pt == DOCUMENT_NODE) {
    if (ct == TEXT_NODE || ct == CDATA_SECTION_NODE || ct == ENTITY_REFERENCE_NODE)
      throw DOMException(SHierarchyRequest);
    if (ct == ELEMENT_NODE || ct == DOCUMENT_TYPE_NODE)
      for (const Node* c = parent->first; c != nullptr; c = c->next)
        if (c->type == ct && c != replaced && c != child) throw DOMException(SHierarchyRequest);
  } else if (ct == DOCUMENT_TYPE_NODE) {
    throw DOMException(SHierarchyRequest);
  }
}

void InsertChild(Content& tree, Node* parent, Node* child, Node* before, Node* replaced = nullptr) {
  if (before != nullptr && before->parent != parent) throw DOMException(SNotFound);
  if (child->type == DOCUMENT_FRAGMENT_NODE) {
    for (Node* c = child->first; c != nullptr; c = c->next) CheckChild(parent, c, replaced);
    while (Node* c = child->first) {
      Unlink(c);
      LinkChild(parent, c, before);
      if (c->type == ELEMENT_NODE) FixElementNamespace(tree, c, parent);
    }
  } else {
    CheckChild(parent, child, replaced);
    if (child == before) return;
    Detach(child);
    LinkChild(parent, child, before);
    if (child->type == ELEMENT_NODE) FixElementNamespace(tree, child, parent);
  }
  ++tree.version;
}

Node* CloneTree(Content& tree, const Node* source, bool deep) {
  Node* copy = tree.NewNode(source->type);
  copy->name = source->name;
  copy->prefix = source->prefix;
  copy->localName = source->localName;
  copy->nsURI = source->nsURI;
  copy->value = source->value;
  if (source->extra) copy->Ids() = source->extra->ids;
  for (const Node* a : source->Attrs()) LinkAttr(tree, copy, CloneTree(tree, a, true));
  if (deep || source->type == ATTRIBUTE_NODE)
    for (const Node* c = source->first; c != nullptr; c = c->next) {
      Node* child = CloneTree(tree, c, true);
      LinkChild(copy, child, nullptr);
    }
  return copy;
}

void AppendTextContent(const Node* n, String& out) {
  for (const Node* c = n->first; c != nullptr; c = c->next) {
    if (c->type == TEXT_NODE || c->type == CDATA_SECTION_NODE)
      out += c->value;
    else if (c->type == ELEMENT_NODE || c->type == ENTITY_REFERENCE_NODE || c->type == DOCUMENT_FRAGMENT_NODE)
      AppendTextContent(c, out);
  }
}

// ---- Writing --------------------------------------------------------------------------------

class TOutputEncoding {
 public:
  enum Kind { Utf8, Utf16LE, Utf16BE, SingleByte };

  explicit TOutputEncoding(StringView name) {
    const String upper = UpperCase(Trim(name));
    if (upper == u"UTF-8") return;
    if (upper == u"UTF-16" || upper == u"UTF-16LE") {
      kind_ = Utf16LE;
      return;
    }
    if (upper == u"UTF-16BE") {
      kind_ = Utf16BE;
      return;
    }
    std::unique_ptr<TEncoding> encoding;
    try {
      encoding = TEncoding::GetEncoding(name);
    } catch (const EEncodingError&) {
      throw DOMException(SEncodingNotSupported);
    }
    if (encoding->CodePage() == CP_UTF8) return;
    if (encoding->CodePage() == CP_UTF16LE || encoding->CodePage() == CP_UTF16BE) {
      kind_ = encoding->CodePage() == CP_UTF16LE ? Utf16LE : Utf16BE;
      return;
    }
    if (!encoding->IsSingleByte()) throw DOMException(SEncodingNotSupported);
    kind_ = SingleByte;
    bytes_.assign(0x10000, 0);
    for (int b = 0; b < 256; ++b) {
      const auto byte = static_cast<std::uint8_t>(b);
      const String ch = encoding->GetString(&byte, 1);
      if (ch.size() == 1 && ch[0] != u'\uFFFD' && bytes_[ch[0]] == 0) bytes_[ch[0]] = static_cast<std::uint16_t>(b + 1);
    }
  }

  bool Representable(char16_t c) const { return kind_ != SingleByte || bytes_[c] != 0; }
  bool AllRepresentable() const { return kind_ != SingleByte; }
  bool IsUtf8() const { return kind_ == Utf8; }
  // UTF-16LE on a little-endian machine: the writer's own units are the bytes, after the mark.
  bool IsNativeUtf16() const { return kind_ == Utf16LE && std::endian::native == std::endian::little; }

  TBytes Encode(StringView text) const {
    TBytes out;
    switch (kind_) {
      case Utf8: {
        const std::string utf8 = StringToUtf8(text);
        out.assign(utf8.begin(), utf8.end());
        break;
      }
      case Utf16LE:
      case Utf16BE: {
        const bool le = kind_ == Utf16LE;
        if constexpr (std::endian::native == std::endian::little) {
          if (le) {
            // The string's own units are already the bytes to write.
            out.resize(2 + text.size() * 2);
            out[0] = 0xFF;
            out[1] = 0xFE;
            if (!text.empty()) std::memcpy(out.data() + 2, text.data(), text.size() * 2);
            break;
          }
        }
        out.reserve(2 + text.size() * 2);
        out.push_back(le ? 0xFF : 0xFE);
        out.push_back(le ? 0xFE : 0xFF);
        for (char16_t c : text) {
          const auto lo = static_cast<std::uint8_t>(c & 0xFF), hi = static_cast<std::uint8_t>(c >> 8);
          out.push_back(le ? lo : hi);
          out.push_back(le ? hi : lo);
        }
        break;
      }
      case SingleByte:
        out.reserve(text.size());
        for (char16_t c : text) out.push_back(static_cast<std::uint8_t>(bytes_[c] - 1));
        break;
    }
    return out;
  }

 private:
  Kind kind_ = Utf8;
  std::vector<std::uint16_t> bytes_;  // byte + 1 per UTF-16 unit, 0 where the code page has none
};

// Where the writer's text goes: UTF-16 units, or for a UTF-8 document straight into the UTF-8
// bytes (the saved document is held once, not as UTF-16 text and then as bytes besides). The
// bytes are those StringToUtf8 makes of the same text: a surrogate pair is one character, a lone
// surrogate the replacement character.
class TSink {
 public:
  explicit TSink(bool utf8) : utf8_(utf8) {}
  // UTF-8 bytes (or native UTF-16 units) go on to AStream whenever a good piece has gathered, so
  // that a large document is never held whole in memory besides its tree, nor grown and copied
  // again and again as it gathers (neither can fail to serialise part way).
  void StreamTo(TStream* AStream) { stream_ = AStream; }

  TSink& operator=(StringView s) {
    u16_.clear();
    u8_.clear();
    high_ = 0;
    return *this += s;
  }
  TSink& operator+=(StringView s) {
    append(s.data(), s.size());
    return *this;
  }
  TSink& operator+=(char16_t c) {
    if (!utf8_)
      u16_ += c;
    else if (high_ == 0 && c < 0x80)
      u8_.push_back(static_cast<std::uint8_t>(c));
    else
      Put(c);
    return *this;
  }
  void append(const char16_t* p, std::size_t n) {
    if (!utf8_) {
      if (stream_ != nullptr && u16_.size() >= kStreamPiece) Flush();
      u16_.append(p, n);
      return;
    }
    if (stream_ != nullptr && u8_.size() >= kStreamPiece) Flush();
    for (std::size_t i = 0; i < n;) {
      if (high_ == 0 && p[i] < 0x80) {
        std::size_t end = i + 1;
        while (end < n && p[end] < 0x80) ++end;
        const std::size_t old = u8_.size();
        u8_.resize(old + (end - i));
        std::uint8_t* o = u8_.data() + old;
        for (; i < end; ++i) *o++ = static_cast<std::uint8_t>(p[i]);
        continue;
      }
      Put(p[i++]);
    }
  }

  String& Utf16() { return u16_; }
  TBytes TakeUtf8() {
    if (high_ != 0) Emit(0xFFFD);
    high_ = 0;
    return std::move(u8_);
  }
  // The rest of the bytes to the stream.
  void Finish() {
    if (high_ != 0) Emit(0xFFFD);
    high_ = 0;
    Flush();
  }

 private:
  void Put(char16_t c) {
    if (high_ != 0) {
      if (c >= 0xDC00 && c <= 0xDFFF) {
        Emit(0x10000 + ((static_cast<char32_t>(high_) - 0xD800) << 10) + (c - 0xDC00));
        high_ = 0;
        return;
      }
      Emit(0xFFFD);
      high_ = 0;
    }
    if (c >= 0xD800 && c <= 0xDBFF) {
      high_ = c;
      return;
    }
    Emit(c >= 0xDC00 && c <= 0xDFFF ? char32_t{0xFFFD} : char32_t{c});
  }
  void Emit(char32_t cp) {
    if (cp < 0x80) {
      u8_.push_back(static_cast<std::uint8_t>(cp));
    } else if (cp < 0x800) {
      u8_.push_back(static_cast<std::uint8_t>(0xC0 | (cp >> 6)));
      u8_.push_back(static_cast<std::uint8_t>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      u8_.push_back(static_cast<std::uint8_t>(0xE0 | (cp >> 12)));
      u8_.push_back(static_cast<std::uint8_t>(0x80 | ((cp >> 6) & 0x3F)));
      u8_.push_back(static_cast<std::uint8_t>(0x80 | (cp & 0x3F)));
    } else {
      u8_.push_back(static_cast<std::uint8_t>(0xF0 | (cp >> 18)));
      u8_.push_back(static_cast<std::uint8_t>(0x80 | ((cp >> 12) & 0x3F)));
      u8_.push_back(static_cast<std::uint8_t>(0x80 | ((cp >> 6) & 0x3F)));
      u8_.push_back(static_cast<std::uint8_t>(0x80 | (cp & 0x3F)));
    }
  }

  void Flush() {
    if (!u8_.empty()) stream_->WriteBuffer(u8_.data(), static_cast<std::int64_t>(u8_.size()));
    u8_.clear();
    if (!u16_.empty()) stream_->WriteBuffer(u16_.data(), static_cast<std::int64_t>(u16_.size() * sizeof(char16_t)));
    u16_.clear();
  }

  static constexpr std::size_t kStreamPiece = 1 << 16;
  bool utf8_;
  TStream* stream_ = nullptr;
  String u16_;
  TBytes u8_;
  char16_t high_ = 0;
};

class TWriter {
 public:
  explicit TWriter(const TOutputEncoding* encoding)
      : encoding_(encoding), out_(encoding != nullptr && encoding->IsUtf8()) {}

  TSink& Out() { return out_; }

  void WriteNode(const Node* n, bool topLevel) {
    switch (n->type) {
      case ELEMENT_NODE:
        out_ += u'<';
        Markup(n->name);
        for (const Node* a : n->Attrs()) {
          out_ += u' ';
          Markup(a->name);
          out_ += u"=\"";
          Escaped(a->value, true);
          out_ += u'"';
        }
        if (n->first == nullptr) {
          out_ += u"/>";
        } else {
          out_ += u'>';
          for (const Node* c = n->first; c != nullptr; c = c->next) WriteNode(c, false);
          out_ += u"</";
          Markup(n->name);
          out_ += u'>';
        }
        break;
      case ATTRIBUTE_NODE:
        Markup(n->name);
        out_ += u"=\"";
        Escaped(n->value, true);
        out_ += u'"';
        break;
      case TEXT_NODE:
        Escaped(n->value, false);
        break;
      case CDATA_SECTION_NODE: {
        out_ += u"<![CDATA[";
        // "]]>" cannot stand inside one section: it closes this one and opens the next.
        StringView data = n->value;
        for (auto end = data.find(u"]]>"); end != StringView::npos; end = data.find(u"]]>")) {
          Markup(data.substr(0, end + 2));
          out_ += u"]]><![CDATA[";
          data = data.substr(end + 2);
        }
        Markup(data);
        out_ += u"]]>";
        break;
      }
      case ENTITY_REFERENCE_NODE:
        out_ += u'&';
        Markup(n->name);
        out_ += u';';
        break;
      case PROCESSING_INSTRUCTION_NODE:
        out_ += u"<?";
        Markup(n->name);
        out_ += u' ';
        Markup(n->value);
        out_ += u"?>";
        break;
      case COMMENT_NODE:
        CheckCommentData(n->value);
        out_ += u"<!--";
        Markup(n->value);
        out_ += u"-->";
        break;
      case DOCUMENT_TYPE_NODE:
        out_ += u"<!DOCTYPE ";
        Markup(n->name);
        if (!n->PublicId().empty()) {
          out_ += u" PUBLIC ";
          Quoted(n->PublicId());
          out_ += u' ';
          Quoted(n->SystemId());
        } else if (!n->SystemId().empty()) {
          out_ += u" SYSTEM ";
          Quoted(n->SystemId());
        }
        if (!n->InternalSubset().empty()) {
          out_ += u" [";
          Markup(n->InternalSubset());
          out_ += u']';
        }
        out_ += u" >";
        break;
      case DOCUMENT_NODE:
      case DOCUMENT_FRAGMENT_NODE:
        for (const Node* c = n->first; c != nullptr; c = c->next) WriteNode(c, n->type == DOCUMENT_NODE);
        break;
      default:
        break;
    }
    if (topLevel && (n->type == ELEMENT_NODE || n->type == COMMENT_NODE || n->type == PROCESSING_INSTRUCTION_NODE))
      out_ += u"\r\n";
  }

  // The XML declaration a saved document begins with.
  void WriteDeclaration(StringView version, StringView encodingName, StringView standalone) {
    out_ = u"<?xml version=\"";
    out_ += version.empty() ? StringView(u"1.0") : version;
    out_ += u"\" encoding=\"";
    out_ += encodingName;
    out_ += u'"';
    if (!standalone.empty()) {
      out_ += u" standalone=\"";
      out_ += standalone;
      out_ += u'"';
    }
    out_ += u"?>\r\n";
  }

  void Markup(StringView s) {
    if (encoding_ != nullptr && !encoding_->AllRepresentable())
      for (char16_t c : s)
        if (!encoding_->Representable(c)) throw DOMException(SInvalidCharacter);
    out_ += s;
  }

  void Quoted(StringView s) {
    const char16_t quote = s.find(u'"') == StringView::npos ? u'"' : u'\'';
    out_ += quote;
    Markup(s);
    out_ += quote;
  }

  void CharRef(char32_t code) {
    out_ += u"&#x";
    out_ += IntToHex(code, 1);
    out_ += u';';
  }

  static bool Plain(char16_t c) {
    return c > u'>' || (c >= u' ' && c != u'&' && c != u'<' && c != u'>' && c != u'"' && c != u'\'');
  }

  // A text or an attribute's value.
  void Escaped(StringView s, bool attribute) {
    const bool allRepresentable = encoding_ == nullptr || encoding_->AllRepresentable();
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (allRepresentable && Plain(s[i])) {
        // A run of characters written as they are, appended in one piece.
        std::size_t end = i + 1;
        while (end < s.size() && Plain(s[end])) ++end;
        out_.append(s.data() + i, end - i);
        i = end - 1;
        continue;
      }
      const char16_t c = s[i];
      switch (c) {
        case u'&':
          out_ += u"&amp;";
          continue;
        case u'<':
          out_ += u"&lt;";
          continue;
        case u'>':
          out_ += u"&gt;";
          continue;
        case u'"':
          out_ += u"&quot;";
          continue;
        case u'\'':
          out_ += u"&apos;";
          continue;
        case u'\r':
          out_ += u"&#xD;";
          continue;
        case u'\n':
          if (attribute)
            out_ += u"&#xA;";
          else
            out_ += u"\r\n";
          continue;
        case u'\t':
          if (attribute)
            out_ += u"&#x9;";
          else
            out_ += c;
          continue;
        default:
          break;
      }
      if (encoding_ == nullptr || encoding_->Representable(c)) {
        out_ += c;
      } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
        CharRef(0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (s[i + 1] - 0xDC00));
        ++i;
      } else {
        CharRef(c);
      }
    }
  }

 private:
  const TOutputEncoding* encoding_;
  TSink out_;
};

// ---- Parsing --------------------------------------------------------------------------------

struct TLoadState {
  ParseErrorRecord error;
  // The document's internal general entities and their replacement texts, as declared: the parser
  // says "entity reference loop" for an expansion beyond its limits too, and only they tell the two
  // apart.
  std::unordered_map<std::string, std::string> entities;
};
thread_local TLoadState* tLoad = nullptr;

constexpr StringView SExpansionReason =
    u"Entity expansion exceeds the parser's limits: the entities expand to too much text or nest too deep, "
    u"though none refers to itself";

// Whether an entity of AEntities refers to itself, through others or directly. A reference in a
// replacement text is "&NAME;" (a character reference "&#...;" is none: the declaration has
// already replaced it, and what it gave is read as text of the replacement).
bool HasEntityLoop(const std::unordered_map<std::string, std::string>& AEntities) {
  std::unordered_map<std::string, std::vector<std::string>> references;
  for (const auto& [name, text] : AEntities) {
    std::vector<std::string>& to = references[name];
    for (std::size_t at = text.find('&'); at != std::string::npos; at = text.find('&', at + 1)) {
      const std::size_t end = text.find(';', at + 1);
      if (end == std::string::npos) break;
      if (end > at + 1 && text[at + 1] != '#') to.push_back(text.substr(at + 1, end - at - 1));
    }
  }
  // Depth first, without recursion: 0 unseen, 1 on the path, 2 done.
  std::unordered_map<std::string, int> mark;
  for (const auto& entry : references) {
    if (mark[entry.first] != 0) continue;
    std::vector<std::pair<const std::string*, std::size_t>> path{{&entry.first, 0}};
    mark[entry.first] = 1;
    while (!path.empty()) {
      auto& [name, next] = path.back();
      const auto found = references.find(*name);
      if (found == references.end() || next >= found->second.size()) {
        mark[*name] = 2;
        path.pop_back();
        continue;
      }
      const std::string& to = found->second[next++];
      const int seen = mark[to];
      if (seen == 1) return true;
      if (seen == 0 && references.count(to) != 0) {
        mark[to] = 1;
        path.emplace_back(&references.find(to)->first, 0);
      }
    }
  }
  return false;
}

// The parser's message in words a host can act on: a limit the parser keeps is said with its
// number, not as a parser option no host can set, and an error the parser has no message for is
// named. Other messages are the parser's own.
String ParserReason(int code, String message) {
  struct TWords {
    StringView Start;
    StringView Words;
  };
  static constexpr TWords words[] = {
      {u"Excessive depth in document", u"Excessive depth in document: elements nested more than 256 deep"},
      {u"xmlParseElementChildrenContentDecl : depth",
       u"Excessive depth in document type declaration: a content model nested more than 128 deep"},
      {u"AttValue length too long", u"Attribute value too long: longer than 10000000 bytes"},
      {u"Name too long", u"Name too long: longer than 50000 bytes"},
      {u"Comment too big found", u"Comment too long: longer than 10000000 bytes"},
      {u"CData section too big found", u"CDATA section too long: longer than 10000000 bytes"},
      {u"xmlSAX2Characters: huge text node", u"Text too long: longer than 10000000 bytes"},
      {u"Huge input lookup", u"Markup too long: one piece longer than 10000000 bytes"},
      {u"internal error: Huge input lookup", u"Markup too long: one piece longer than 10000000 bytes"},
  };
  for (const TWords& w : words)
    if (StringView(message).starts_with(w.Start)) return String(w.Words);
  // The parser's function names are no words for a host: the reference, and why it fails.
  constexpr StringView charRef = u"xmlParseCharRef: invalid xmlChar value ";
  if (StringView(message).starts_with(charRef))
    return u"Character reference to character number " + message.substr(charRef.size()) +
           u", which XML does not allow (a NUL, a control character or half of a surrogate pair)";
  constexpr StringView peReference = u"PEReference: ";
  if (StringView(message).starts_with(peReference) && StringView(message).ends_with(u" not found"))
    return u"Parameter entity " +
           message.substr(peReference.size(), message.size() - peReference.size() - StringView(u" not found").size()) +
           u" is not declared in the document (an external declaration is never read)";
  if (StringView(message).starts_with(u"Entity '") && StringView(message).ends_with(u"' not defined"))
    return message.substr(0, message.size() - StringView(u" defined").size()) +
           u" declared in the document: an external entity is never read, and no other is known";
  if (StringView(message).starts_with(u"PI ") && message.find(u"too big found") != String::npos)
    return u"Processing instruction too long: longer than 10000000 bytes";
  if (message.empty() || message == u"Unregistered error message") {
    if (code == XML_ERR_CDATA_NOT_FINISHED)
      return u"CDATA section not finished: it holds a character out of allowed range, or \"]]>\" is missing";
    return u"XML error " + Utf8ToString(std::to_string(code));
  }
  return message;
}

void OnParseError(void* userData, xmlErrorPtr e) {
  if (tLoad == nullptr || e == nullptr || e->level < XML_ERR_ERROR) return;
  ParseErrorRecord& rec = tLoad->error;
  const bool fatal = e->level == XML_ERR_FATAL;
  if (rec.code != 0 && (rec.fatal || !fatal)) return;
  rec.code = e->code;
  rec.fatal = fatal;
  rec.reason = e->code == XML_ERR_ENTITY_LOOP && !HasEntityLoop(tLoad->entities)
                   ? String(SExpansionReason)
                   : ParserReason(e->code, Trim(Utf8ToString(e->message ? e->message : "")));
  rec.line = e->line;
  rec.linePos = e->int2;
  rec.url = Utf8ToString(e->file ? e->file : "");
  rec.srcText.clear();
  rec.filePos = 0;
  auto* ctxt = static_cast<xmlParserCtxtPtr>(userData);
  if (ctxt != nullptr && ctxt->input != nullptr && ctxt->input->base != nullptr && ctxt->input->cur != nullptr) {
    const xmlChar* base = ctxt->input->base;
    const xmlChar* cur = ctxt->input->cur;
    const xmlChar* end = ctxt->input->end ? ctxt->input->end : cur;
    rec.filePos = static_cast<int>(ctxt->input->consumed + static_cast<unsigned long>(cur - base));
    const xmlChar* from = cur;
    while (from > base && from[-1] != '\n' && from[-1] != '\r') --from;
    const xmlChar* to = cur;
    while (to < end && *to != '\n' && *to != '\r') ++to;
    rec.srcText =
        Utf8ToString(std::string_view(reinterpret_cast<const char*>(from), static_cast<std::size_t>(to - from)));
  }
}

// External entities are never read: their declarations are dropped, so a reference to one is a
// reference to an undeclared entity.
void DeclareInternalEntity(void* ctx, const xmlChar* name, int type, const xmlChar* publicId, const xmlChar* systemId,
                           xmlChar* content) {
  if (type == XML_INTERNAL_GENERAL_ENTITY && tLoad != nullptr && name != nullptr && content != nullptr)
    tLoad->entities.emplace(reinterpret_cast<const char*>(name), reinterpret_cast<const char*>(content));
  if (type == XML_INTERNAL_GENERAL_ENTITY || type == XML_INTERNAL_PARAMETER_ENTITY)
    LibXml2().SAX2EntityDecl(ctx, name, type, publicId, systemId, content);
}
xmlParserInputPtr ResolveNothing(void*, const xmlChar*, const xmlChar*) { return nullptr; }

String FromXml(const xmlChar* s) { return s ? Utf8ToString(reinterpret_cast<const char*>(s)) : String(); }

// The texts of one element or attribute name, as the copy of libxml2's tree sets them.
struct TNameTexts {
  TSmallText name, localName, prefixText, nsURI;
};

// The names of the documents loaded so far, by their UTF-8 text: order after order of a host
// repeats the same few dozen names, and making their texts afresh for each document (conversion
// and allocation) cost a fifth of a small statement's load. The texts are shared and never changed
// in place while shared, so nodes of any document may refer to them. Bounded: a document of ever
// new names empties it now and then; the library's end empties it.
class TNameCache {
 public:
  static TNameCache& Instance() {
    // Never destroyed: documents may load in exit handlers after the statics.
    static TNoDestructor<TNameCache> cache;
    return *cache;
  }

  TNameTexts Find(const xmlChar* local, const xmlChar* prefix, const xmlChar* uri) {
    // The three parts and whether a namespace was given at all, which decides the prefix.
    std::string key(Text(local));
    key += '\0';
    key += Text(prefix);
    key += uri == nullptr ? '\0' : '\1';
    key += Text(uri);
    std::lock_guard guard(lock_);
    auto found = names_.find(key);
    if (found != names_.end()) return found->second;
    if (names_.size() >= kMaxNames) names_.clear();
    TNameTexts made;
    made.localName = FromXml(local);
    if (uri != nullptr) {
      made.prefixText = FromXml(prefix);
      made.nsURI = FromXml(uri);
    }
    made.name = made.prefixText.empty() ? made.localName.str() : made.prefixText + u':' + made.localName.str();
    return names_.emplace(std::move(key), std::move(made)).first->second;
  }

  void Clear() {
    std::unordered_map<std::string, TNameTexts> gone;
    std::lock_guard guard(lock_);
    gone.swap(names_);
  }

 private:
  static constexpr std::size_t kMaxNames = 4096;
  static std::string_view Text(const xmlChar* s) {
    return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
  }

  std::mutex lock_;
  std::unordered_map<std::string, TNameTexts> names_;
};

class TConverter {
 public:
  TConverter(Content& content, xmlDocPtr doc, bool preserveWhiteSpace)
      : content_(content), doc_(doc), preserveWhiteSpace_(preserveWhiteSpace) {}

  void Children(Node* parent, xmlNodePtr first, bool inElement) {
    for (xmlNodePtr x = first; x != nullptr; x = x->next) {
      Node* n = Convert(x, inElement);
      if (n != nullptr) LinkChild(parent, n, nullptr);
    }
  }

 private:
  Node* Make(int type) { return content_.NewNode(type); }

  Node* Convert(xmlNodePtr x, bool inElement) {
    switch (x->type) {
      case XML_ELEMENT_NODE: {
        Node* n = Make(ELEMENT_NODE);
        n->localName = FromXml(x->name);
        if (x->ns != nullptr) {
          n->prefix = FromXml(x->ns->prefix);
          n->nsURI = FromXml(x->ns->href);
        }
        n->name = n->prefix.empty() ? n->localName.str() : n->prefix + u':' + n->localName.str();
        for (xmlNsPtr ns = x->nsDef; ns != nullptr; ns = ns->next) {
          Node* a = Make(ATTRIBUTE_NODE);
          a->nsURI = String(SXmlnsNamespace);
          if (ns->prefix == nullptr) {
            a->name = a->localName = u"xmlns";
          } else {
            a->prefix = u"xmlns";
            a->localName = FromXml(ns->prefix);
            a->name = u"xmlns:" + a->localName.str();
          }
          a->value = FromXml(ns->href);
          a->parent = n;
          n->MutableAttrs().push_back(a);
        }
        for (xmlAttrPtr p = x->properties; p != nullptr; p = p->next) {
          Node* a = Make(ATTRIBUTE_NODE);
          a->localName = FromXml(p->name);
          if (p->ns != nullptr) {
            a->prefix = FromXml(p->ns->prefix);
            a->nsURI = FromXml(p->ns->href);
          }
          a->name = a->prefix.empty() ? a->localName.str() : a->prefix + u':' + a->localName.str();
          for (xmlNodePtr t = p->children; t != nullptr; t = t->next)
            if (t->content != nullptr) a->value += FromXml(t->content);
          a->parent = n;
          n->MutableAttrs().push_back(a);
        }
        Children(n, x->children, true);
        return n;
      }
      case XML_TEXT_NODE: {
        String data = FromXml(x->content);
        if (inElement && !preserveWhiteSpace_ && IsBlank(data)) return nullptr;
        Node* n = Make(TEXT_NODE);
        n->name = u"#text";
        n->value = std::move(data);
        return n;
      }
      case XML_CDATA_SECTION_NODE:
        return Data(CDATA_SECTION_NODE, u"#cdata-section", x);
      case XML_COMMENT_NODE:
        return Data(COMMENT_NODE, u"#comment", x);
      case XML_PI_NODE: {
        Node* n = Data(PROCESSING_INSTRUCTION_NODE, FromXml(x->name), x);
        n->localName = n->name;
        return n;
      }
      case XML_ENTITY_REF_NODE: {
        Node* n = Make(ENTITY_REFERENCE_NODE);
        n->name = n->localName = FromXml(x->name);
        return n;
      }
      case XML_DTD_NODE: {
        auto* dtd = reinterpret_cast<xmlDtdPtr>(x);
        Node* n = Make(DOCUMENT_TYPE_NODE);
        n->name = n->localName = FromXml(dtd->name);
        n->Ids().publicId = FromXml(dtd->ExternalID);
        n->Ids().systemId = FromXml(dtd->SystemID);
        n->Ids().internalSubset = InternalSubset(dtd);
        return n;
      }
      default:
        return nullptr;
    }
  }

  Node* Data(int type, StringView name, xmlNodePtr x) {
    Node* n = Make(type);
    n->name = String(name);
    n->value = FromXml(x->content);
    return n;
  }

  String InternalSubset(xmlDtdPtr dtd) {
    String subset;
    const TLibXml2Api& api = LibXml2();
    for (xmlNodePtr d = dtd->children; d != nullptr; d = d->next) {
      xmlBufferPtr buffer = api.BufferCreate();
      if (buffer == nullptr) continue;
      if (api.NodeDump(buffer, doc_, d, 0, 0) > 0 && buffer->content != nullptr) {
        if (!subset.empty()) subset += u"\r\n";
        subset += Utf8ToString(std::string_view(reinterpret_cast<const char*>(buffer->content), buffer->use));
      }
      api.BufferFree(buffer);
    }
    return subset;
  }

  Content& content_;
  xmlDocPtr doc_;
  bool preserveWhiteSpace_;
};

// Whether the text is all XML white space (space, tab, CR, LF). Eight bytes are tested at a time:
// the indentation between the elements of a bank's document is most of the text a load sees, and
// a byte at a time this test cost as much as turning the rest of the text into UTF-16.
bool IsAllXmlBlank(std::string_view text) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kLow7 = 0x7F7F7F7F7F7F7F7FULL, kHigh = 0x8080808080808080ULL;
  // The high bit of each byte of x that is zero, and no other bit.
  const auto zeroBytes = [](std::uint64_t x) { return ~(((x & kLow7) + kLow7) | x | kLow7); };
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, text.data() + i, sizeof w);
    const std::uint64_t blank = zeroBytes(w ^ (kOnes * ' ')) | zeroBytes(w ^ (kOnes * '\t')) |
                                zeroBytes(w ^ (kOnes * '\r')) | zeroBytes(w ^ (kOnes * '\n'));
    if (blank != kHigh) return false;
  }
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  }
  return true;
}

// Builds the tree straight from the parser's events, without libxml2's own tree in between: that
// tree and the pass copying it cost as much time as the parse itself and more memory than the
// document. The events give exactly what the copy of the tree would take from it (a run of
// character events is the one text node the tree would merge them into), so the result is the same
// tree. Only the plain path is taken here: a document type declaration, an entity reference event
// or any parse error gives up (Failed), and the load runs again through libxml2's tree, so that
// entities, defaulted attributes and error records stay exactly as that path makes them.
// The limits the page for integrators states, kept by this layer itself: the parser's own depth
// check lets one element more through than its message says, and its text limit holds only where
// its tree is built.
constexpr int MaxDepth = 256;
// Hands the parser the next piece of the text left (a std::string_view), as much as it asks for.
int ReadPiece(void* AContext, char* ABuffer, int ALength) {
  auto& left = *static_cast<std::string_view*>(AContext);
  const std::size_t count = std::min(left.size(), static_cast<std::size_t>(std::max(ALength, 0)));
  if (count > 0) std::memcpy(ABuffer, left.data(), count);
  left.remove_prefix(count);
  return static_cast<int>(count);
}

constexpr std::size_t MaxTextBytes = 10000000;
constexpr StringView SDepthReason = u"Excessive depth in document: elements nested more than 256 deep";
constexpr StringView STextReason = u"Text too long: longer than 10000000 bytes";

// What the tree's builder and the streaming saver share: the one table of events, the names by the
// parser's addresses, the limits, and how a parse stops. A handler never lets an exception unwind
// through the parser; it stops (Failed), keeping a limit the document went beyond (Refusal) or the
// exception caught (Failure) for after the parse.
template <typename Self>
class TSaxHandler {
 public:
  static void Install(xmlSAXHandler& sax) {
    sax.startElementNs = Self::StartElement;
    sax.endElementNs = Self::EndElement;
    sax.characters = Self::Characters;
    sax.ignorableWhitespace = Self::Characters;
    sax.cdataBlock = Self::CData;
    sax.comment = Self::Comment;
    sax.processingInstruction = Self::Instruction;
    sax.reference = GiveUp<const xmlChar*>;
    sax.internalSubset = GiveUp<const xmlChar*, const xmlChar*, const xmlChar*>;
    sax.externalSubset = GiveUp<const xmlChar*, const xmlChar*, const xmlChar*>;
  }

  bool Failed() const { return failed_; }
  // A limit the document went beyond (the reason, its line in the record); empty when none.
  const ParseErrorRecord& Refusal() const { return refusal_; }
  // An exception a handler caught, raised again after the parse.
  std::exception_ptr Failure() const { return failure_; }

 protected:
  static Self& Of(void* ctx) { return *static_cast<Self*>(static_cast<xmlParserCtxtPtr>(ctx)->_private); }

  template <typename F>
  static void Guarded(void* ctx, F&& AFunction) {
    Self& self = Of(ctx);
    if (self.failed_) return;
    try {
      AFunction(self);
    } catch (const DOMException&) {
      self.failed_ = true;
      if constexpr (!Self::kDomErrorsGiveUp) self.failure_ = std::current_exception();
    } catch (...) {
      self.failed_ = true;
      self.failure_ = std::current_exception();
    }
  }

  template <typename... A>
  static void GiveUp(void* ctx, A...) {
    Of(ctx).failed_ = true;
  }

  // The names of an element or attribute as the copy of libxml2's tree sets them. The parser hands
  // out names from its dictionary, which lives as long as the parse and never frees an entry, so
  // within one parse an address stands for one name; a new address is looked up by its text among
  // the names of earlier documents.
  const TNameTexts& NameOf(const xmlChar* local, const xmlChar* prefix, const xmlChar* uri) {
    auto [entry, added] = names_.try_emplace(TKey{local, prefix, uri});
    if (added) entry->second = TNameCache::Instance().Find(local, prefix, uri);
    return entry->second;
  }

  // Whether an element at ADepth (the root is 1) goes beyond the depth allowed; refused if so.
  bool RefuseDepth(void* ctx, int ADepth) {
    if (ADepth <= MaxDepth) return false;
    Refuse(ctx, SDepthReason);
    return true;
  }

  // Whether ALength bytes more make a text of AHeld bytes too long; refused if so. The text of
  // entities counts as it is put in; a text is measured in UTF-8, as it is read.
  bool RefuseText(void* ctx, std::size_t AHeld, int ALength) {
    if (static_cast<std::size_t>(ALength) <= MaxTextBytes - AHeld) return false;
    Refuse(ctx, STextReason);
    return true;
  }

  bool failed_ = false;
  ParseErrorRecord refusal_;
  std::exception_ptr failure_;

 private:
  struct TKey {
    const xmlChar *local, *prefix, *uri;
    bool operator==(const TKey&) const = default;
  };
  struct THash {
    std::size_t operator()(const TKey& k) const {
      const std::hash<const void*> h;
      return h(k.local) ^ (h(k.prefix) * 31) ^ (h(k.uri) * 131);
    }
  };

  // Stops the parse at a limit: the reason and the line the parser is at are kept for the load's
  // failure, which no other path would give in other words.
  void Refuse(void* ctx, StringView AReason) {
    failed_ = true;
    refusal_ = {};
    refusal_.code = XML_ERR_INTERNAL_ERROR;
    refusal_.fatal = true;
    refusal_.reason = String(AReason);
    const auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    refusal_.line = ctxt->input != nullptr ? ctxt->input->line : 1;
  }

  std::unordered_map<TKey, TNameTexts, THash> names_;
};

class TSaxBuilder final : public TSaxHandler<TSaxBuilder> {
  friend class TSaxHandler<TSaxBuilder>;

 public:
  TSaxBuilder(Content& content, Node* doc, bool preserveWhiteSpace)
      : content_(content), current_(doc), doc_(doc), preserveWhiteSpace_(preserveWhiteSpace) {}

 private:
  using TName = TNameTexts;
  static constexpr bool kDomErrorsGiveUp = false;

  static std::string_view View(const xmlChar* s) {
    return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
  }

  void FlushText() {
    if (!textPending_) return;
    textPending_ = false;
    // The indentation between elements, most text events of a bank's document, is dropped as the
    // bytes it came in: white space is the same four characters in UTF-8 and UTF-16.
    if (!preserveWhiteSpace_ && IsAllXmlBlank(text_)) {
      text_.clear();
      return;
    }
    String data = Utf8ToString(text_);
    text_.clear();
    Node* n = content_.NewNode(TEXT_NODE);
    n->name = u"#text";
    n->value = std::move(data);
    LinkChild(current_, n, nullptr);
  }

  static void StartElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* URI,
                           int nb_namespaces, const xmlChar** namespaces, int nb_attributes, int nb_defaulted,
                           const xmlChar** attributes) {
    Guarded(ctx, [&](TSaxBuilder& b) {
      if (b.RefuseDepth(ctx, ++b.depth_)) return;
      if (nb_defaulted != 0 || (URI == nullptr && prefix != nullptr)) {
        b.failed_ = true;
        return;
      }
      b.FlushText();
      b.lastCData_ = nullptr;
      Node* n = b.content_.NewNode(ELEMENT_NODE);
      const TName& name = b.NameOf(localname, prefix, URI);
      n->localName = name.localName;
      n->prefix = name.prefixText;
      n->nsURI = name.nsURI;
      n->name = name.name;
      if (nb_namespaces + nb_attributes > 0)
        n->MutableAttrs().reserve(static_cast<std::size_t>(nb_namespaces + nb_attributes));
      for (int i = 0; i < nb_namespaces; ++i) {
        const xmlChar* declared = namespaces[2 * i];
        Node* a = b.content_.NewNode(ATTRIBUTE_NODE);
        a->nsURI = b.XmlnsText();
        if (declared == nullptr) {
          a->name = u"xmlns";
          a->localName = a->name;
        } else {
          a->prefix = u"xmlns";
          a->localName = FromXml(declared);
          a->name = u"xmlns:" + a->localName.str();
        }
        a->value = FromXml(namespaces[2 * i + 1]);
        a->parent = n;
        n->MutableAttrs().push_back(a);
      }
      for (int i = 0; i < nb_attributes; ++i) {
        const xmlChar** at = attributes + 5 * i;
        if (at[1] != nullptr && at[2] == nullptr) {
          b.failed_ = true;
          return;
        }
        Node* a = b.content_.NewNode(ATTRIBUTE_NODE);
        const TName& attrName = b.NameOf(at[0], at[1], at[2]);
        a->localName = attrName.localName;
        a->prefix = attrName.prefixText;
        a->nsURI = attrName.nsURI;
        a->name = attrName.name;
        a->value = Utf8ToString(std::string_view(reinterpret_cast<const char*>(at[3]), static_cast<std::size_t>(at[4] - at[3])));
        a->parent = n;
        n->MutableAttrs().push_back(a);
      }
      LinkChild(b.current_, n, nullptr);
      b.current_ = n;
    });
  }

  static void EndElement(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    Guarded(ctx, [&](TSaxBuilder& b) {
      b.FlushText();
      b.lastCData_ = nullptr;
      --b.depth_;
      if (b.current_ != b.doc_) b.current_ = b.current_->parent;
    });
  }

  static void Characters(void* ctx, const xmlChar* ch, int len) {
    Guarded(ctx, [&](TSaxBuilder& b) {
      if (b.current_ == b.doc_) return;  // libxml2's tree keeps no text outside the root either
      if (b.RefuseText(ctx, b.text_.size(), len)) return;
      b.text_.append(reinterpret_cast<const char*>(ch), static_cast<std::size_t>(len));
      b.textPending_ = true;
      b.lastCData_ = nullptr;
    });
  }

  Node* Data(int type, StringView name, String value) {
    FlushText();
    Node* n = content_.NewNode(type);
    n->name = name;
    n->value = std::move(value);
    LinkChild(current_, n, nullptr);
    return n;
  }

  static void CData(void* ctx, const xmlChar* value, int len) {
    Guarded(ctx, [&](TSaxBuilder& b) {
      if (b.current_ == b.doc_) return;
      String data = Utf8ToString(std::string_view(reinterpret_cast<const char*>(value), static_cast<std::size_t>(len)));
      // libxml2's tree merges a CDATA section into the one right before it.
      if (b.lastCData_ != nullptr && !b.textPending_ && b.current_->last == b.lastCData_) {
        b.lastCData_->value += data;
        return;
      }
      b.lastCData_ = b.Data(CDATA_SECTION_NODE, u"#cdata-section", std::move(data));
    });
  }

  static void Comment(void* ctx, const xmlChar* value) {
    Guarded(ctx, [&](TSaxBuilder& b) {
      b.Data(COMMENT_NODE, u"#comment", FromXml(value));
      b.lastCData_ = nullptr;
    });
  }

  static void Instruction(void* ctx, const xmlChar* target, const xmlChar* data) {
    Guarded(ctx, [&](TSaxBuilder& b) {
      Node* n = b.Data(PROCESSING_INSTRUCTION_NODE, FromXml(target), FromXml(data));
      n->localName = n->name;
      b.lastCData_ = nullptr;
    });
  }

  const TSmallText& XmlnsText() {
    if (xmlns_.empty()) xmlns_ = SXmlnsNamespace;
    return xmlns_;
  }

  Content& content_;
  Node* current_;
  Node* doc_;
  bool preserveWhiteSpace_;
  int depth_ = 0;
  std::string text_;
  bool textPending_ = false;
  Node* lastCData_ = nullptr;  // made by the event just before, for the merge of the next one
  TSmallText xmlns_;
};

// The pseudo-attributes of an XML declaration at the start of Text (ASCII-compatible bytes).
struct TDeclaration {
  bool present = false;
  std::string version, encoding, standalone;
};

TDeclaration ReadDeclaration(std::string_view text) {
  TDeclaration decl;
  if (!text.starts_with("<?xml") || text.size() < 6 || !IsXmlWhite(static_cast<char16_t>(text[5]))) return decl;
  const auto end = text.find("?>");
  if (end == std::string_view::npos) return decl;
  decl.present = true;
  std::string_view body = text.substr(5, end - 5);
  auto value = [&](std::string_view key) -> std::string {
    for (auto at = body.find(key); at != std::string_view::npos; at = body.find(key, at + 1)) {
      if (at > 0 && !IsXmlWhite(static_cast<char16_t>(body[at - 1]))) continue;
      auto i = at + key.size();
      while (i < body.size() && IsXmlWhite(static_cast<char16_t>(body[i]))) ++i;
      if (i >= body.size() || body[i] != '=') continue;
      ++i;
      while (i < body.size() && IsXmlWhite(static_cast<char16_t>(body[i]))) ++i;
      if (i >= body.size() || (body[i] != '"' && body[i] != '\'')) continue;
      const auto close = body.find(body[i], i + 1);
      if (close == std::string_view::npos) continue;
      return std::string(body.substr(i + 1, close - i - 1));
    }
    return {};
  };
  decl.version = value("version");
  decl.encoding = value("encoding");
  decl.standalone = value("standalone");
  return decl;
}

void FailLoad(Tree& tree, int code, StringView reason) {
  tree.error = {};
  tree.error.code = code;
  tree.error.fatal = true;
  tree.error.reason = String(reason);
  tree.error.line = 1;
}

// The line of a failure at byte AAt of UTF-8 text, its head and positions, into the error record.
void PlaceFailure(Tree& tree, std::string_view text, std::size_t at, StringView url) {
  const std::string_view before = text.substr(0, at);
  tree.error.line = 1 + static_cast<int>(std::count(before.begin(), before.end(), '\n'));
  const std::size_t lineEnd = before.find_last_of("\r\n");
  const std::size_t from = lineEnd == std::string_view::npos ? 0 : lineEnd + 1;
  // The line's head is what the message shows; a document of one long line is not copied whole.
  const std::size_t to = std::min({text.find_first_of("\r\n", at), text.size(), from + 4096});
  tree.error.linePos = static_cast<int>(std::min<std::size_t>(at - from + 1, INT32_MAX));
  tree.error.filePos = static_cast<int>(std::min<std::size_t>(at, INT32_MAX));
  tree.error.srcText = Utf8ToString(text.substr(from, to - from));
  tree.error.url = String(url);
}

// UTF-16 bytes as the UTF-8 text the parser reads. Every byte counts, as every byte of UTF-8 does:
// half of a surrogate pair (a high one without its low one, a low one alone, a pair reversed) and
// an odd last byte fail the load with the reason and the line, where replacing them (U+FFFD) or
// dropping the byte would hand over other text than the document's and answer success.
bool Utf16BytesToUtf8(Tree& tree, const std::uint8_t* p, std::size_t size, bool littleEndian, std::string& out,
                      StringView url) {
  out.clear();
  out.reserve(size + size / 2);
  const std::size_t units = size / 2;
  const auto unit = [&](std::size_t i) {
    const std::uint8_t a = p[2 * i], b = p[2 * i + 1];
    return static_cast<char32_t>(littleEndian ? (a | (b << 8)) : ((a << 8) | b));
  };
  const auto fail = [&](StringView AReason) {
    FailLoad(tree, XML_ERR_INVALID_CHAR, AReason);
    PlaceFailure(tree, out, out.size(), url);
    return false;
  };
  const auto hex = [](char32_t c) {
    constexpr char16_t digits[] = u"0123456789ABCDEF";
    String text = u"0x";
    for (int shift = 12; shift >= 0; shift -= 4) text += digits[(c >> shift) & 15];
    return text;
  };
  for (std::size_t i = 0; i < units; ++i) {
    char32_t c = unit(i);
    if (c >= 0xD800 && c <= 0xDFFF) {
      const char32_t low = i + 1 < units ? unit(i + 1) : 0;
      if (c >= 0xDC00 || low < 0xDC00 || low > 0xDFFF)
        return fail(u"Half of a UTF-16 surrogate pair (" + hex(c) + u") out of allowed range");
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      ++i;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  if (size % 2 != 0)
    return fail(u"The UTF-16 text ends in half a character (an odd number of bytes)");
  return true;
}

// Parses UTF-8 text into Tree through libxml2's tree; false with the error record filled on failure.
bool ParseUtf8ThroughTree(Tree& tree, std::string_view text, StringView url) {
  const TLibXml2Api& api = LibXml2();
  const TDeclaration decl = ReadDeclaration(text);
  xmlParserCtxtPtr ctxt = api.NewParserCtxt();
  if (ctxt == nullptr) throw EOutOfMemory(SOutOfMemory);
  ctxt->sax->entityDecl = DeclareInternalEntity;
  ctxt->sax->resolveEntity = ResolveNothing;
  ctxt->sax->externalSubset = nullptr;
  ctxt->sax->serror = OnParseError;

  TLoadState state;
  TLoadState* outer = std::exchange(tLoad, &state);
  const std::string urlUtf8 = StringToUtf8(url);
  const int options = XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_BIG_LINES | XML_PARSE_IGNORE_ENC;
  xmlDocPtr doc = text.size() > static_cast<std::size_t>(INT32_MAX)
                      ? nullptr
                      : api.CtxtReadMemory(ctxt, text.data(), static_cast<int>(text.size()),
                                           urlUtf8.empty() ? nullptr : urlUtf8.c_str(), "UTF-8", options);
  tLoad = outer;
  const bool ok = doc != nullptr && state.error.code == 0 && ctxt->wellFormed != 0;
  api.FreeParserCtxt(ctxt);
  if (!ok) {
    if (doc != nullptr) api.FreeDoc(doc);
    // The parser's memory ran out: no fault of the document's, said by the caller as such.
    if (state.error.code == XML_ERR_NO_MEMORY) throw EOutOfMemory(SOutOfMemory);
    tree.error = state.error;
    if (tree.error.code == 0) {
      tree.error.code = XML_ERR_INTERNAL_ERROR;
      tree.error.reason = text.empty() ? String(u"Document is empty") : String(u"The document could not be parsed");
    }
    if (tree.error.url.empty()) tree.error.url = String(url);
    return false;
  }
  // The parser's tree holds one element more than its depth check says, and a text its check
  // passed: refused as the events are.
  int depth = 0;
  for (xmlNodePtr x = doc->children; x != nullptr;) {
    // Adjacent texts are one node in the parser's tree, as in the document's.
    if (x->type == XML_TEXT_NODE && x->content != nullptr &&
        std::strlen(reinterpret_cast<const char*>(x->content)) > MaxTextBytes) {
      FailLoad(tree, XML_ERR_INTERNAL_ERROR, STextReason);
      tree.error.line = static_cast<int>(x->line);
      tree.error.url = String(url);
      api.FreeDoc(doc);
      return false;
    }
    if (x->type == XML_ELEMENT_NODE && ++depth > MaxDepth) {
      FailLoad(tree, XML_ERR_INTERNAL_ERROR, SDepthReason);
      tree.error.line = static_cast<int>(x->line);
      tree.error.url = String(url);
      api.FreeDoc(doc);
      return false;
    }
    if (x->type == XML_ELEMENT_NODE && x->children != nullptr) {
      x = x->children;
      continue;
    }
    if (x->type == XML_ELEMENT_NODE) --depth;
    while (x != nullptr && x->next == nullptr) {
      x = x->parent;
      if (x != nullptr && x->type == XML_ELEMENT_NODE) --depth;
      if (x != nullptr && x->type == XML_DOCUMENT_NODE) x = nullptr;
    }
    if (x != nullptr) x = x->next;
  }
  try {
    TConverter(*tree.content, doc, tree.preserveWhiteSpace).Children(&tree.doc, doc->children, false);
  } catch (...) {
    api.FreeDoc(doc);
    tree.Clear();
    throw;
  }
  api.FreeDoc(doc);
  tree.xmlVersion = Utf8ToString(decl.version);
  tree.xmlEncoding = Utf8ToString(decl.encoding);
  tree.standalone = (decl.standalone == "yes" || decl.standalone == "no") ? Utf8ToString(decl.standalone) : String();
  ++tree.version;
  return true;
}

// Parses UTF-8 text into Tree from the parser's events (TSaxBuilder); nothing when the document
// leaves the plain path, with Tree emptied again for the load through libxml2's tree.
std::optional<bool> ParseUtf8FromEvents(Tree& tree, std::string_view text, StringView url) {
  if (text.size() > static_cast<std::size_t>(INT32_MAX)) return std::nullopt;
  const TLibXml2Api& api = LibXml2();
  xmlParserCtxtPtr ctxt = api.NewParserCtxt();
  if (ctxt == nullptr) throw EOutOfMemory(SOutOfMemory);
  ctxt->sax->entityDecl = DeclareInternalEntity;
  ctxt->sax->resolveEntity = ResolveNothing;
  ctxt->sax->serror = OnParseError;
  TSaxBuilder::Install(*ctxt->sax);
  TSaxBuilder builder(*tree.content, &tree.doc, tree.preserveWhiteSpace);
  ctxt->_private = &builder;

  TLoadState state;
  TLoadState* outer = std::exchange(tLoad, &state);
  const std::string urlUtf8 = StringToUtf8(url);
  const int options = XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_BIG_LINES | XML_PARSE_IGNORE_ENC;
  // No encoding named: the text is UTF-8 already and the declaration is ignored, while naming
  // "UTF-8" would make the parser copy every byte through its UTF-8 to UTF-8 converter. The text
  // is handed over piece by piece as the parser asks for it: given at once, the parser copies all
  // of it into a buffer of its own, fresh memory as large as the document, faulted in page by
  // page; read in pieces, its buffer stays small and is used again.
  std::string_view rest = text;
  xmlDocPtr doc = api.CtxtReadIO(ctxt, ReadPiece, nullptr, &rest, urlUtf8.empty() ? nullptr : urlUtf8.c_str(), nullptr,
                                 options);
  tLoad = outer;
  const bool ok = doc != nullptr && state.error.code == 0 && ctxt->wellFormed != 0 && !builder.Failed();
  api.FreeParserCtxt(ctxt);
  if (doc != nullptr) api.FreeDoc(doc);
  if (builder.Failure()) {
    tree.Clear();
    std::rethrow_exception(builder.Failure());
  }
  if (!ok && state.error.code == XML_ERR_NO_MEMORY) {
    tree.Clear();
    throw EOutOfMemory(SOutOfMemory);
  }
  // A limit is said as such, even where the parser found another fault later in the document.
  if (builder.Refusal().code != 0) {
    tree.Clear();
    tree.error = builder.Refusal();
    tree.error.url = String(url);
    return false;
  }
  if (!ok) {
    tree.Clear();
    return std::nullopt;
  }
  const TDeclaration decl = ReadDeclaration(text);
  tree.xmlVersion = Utf8ToString(decl.version);
  tree.xmlEncoding = Utf8ToString(decl.encoding);
  tree.standalone = (decl.standalone == "yes" || decl.standalone == "no") ? Utf8ToString(decl.standalone) : String();
  ++tree.version;
  return true;
}

// A NUL is no character of XML anywhere in a document, and the parser would take one after the
// root element for the end of the text, dropping what follows: the document is refused as the
// parser refuses one inside the root, with the line that holds it.
bool RefuseNul(Tree& tree, std::string_view text, StringView url) {
  const std::size_t at = text.find('\0');
  if (at == std::string_view::npos) return false;
  FailLoad(tree, XML_ERR_INVALID_CHAR, u"Char 0x0 out of allowed range");
  PlaceFailure(tree, text, at, url);
  return true;
}

// The parser checks each attribute of an element against every one before it, so an element of
// many attributes costs the square of their count (150,000 on one element held a load for
// seconds). No order or statement needs anywhere near MaxAttributes on one element: an element
// with more is refused, with its line, before the parser sees it, so that a load stays about
// linear in the document's size. The count is a linear scan of the start tags: each attribute has
// one "=" outside quotes; comments, CDATA sections, processing instructions and declarations are
// passed over.
constexpr std::size_t MaxAttributes = 1000;

bool RefuseManyAttributes(Tree& tree, std::string_view text, StringView url) {
  const std::size_t size = text.size();
  const auto skipTo = [&](std::size_t from, std::string_view end) {
    const std::size_t at = text.find(end, from);
    return at == std::string_view::npos ? size : at + end.size();
  };
  for (std::size_t i = text.find('<'); i < size; i = text.find('<', i)) {
    const std::string_view rest = text.substr(i);
    if (rest.starts_with("<!--")) {
      i = skipTo(i + 4, "-->");
      continue;
    }
    if (rest.starts_with("<![CDATA[")) {
      i = skipTo(i + 9, "]]>");
      continue;
    }
    if (rest.starts_with("<?")) {
      i = skipTo(i + 2, "?>");
      continue;
    }
    const bool declaration = rest.starts_with("<!");
    std::size_t count = 0;
    char quote = 0;
    std::size_t j = i + 1;
    for (; j < size; ++j) {
      const char c = text[j];
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        break;
      } else if (c == '=' && !declaration) {
        ++count;
      }
    }
    if (count > MaxAttributes) {
      std::size_t nameEnd = i + 1;
      while (nameEnd < size && nameEnd - i < 256 && !IsXmlWhite(static_cast<char16_t>(text[nameEnd])) &&
             text[nameEnd] != '>' && text[nameEnd] != '/')
        ++nameEnd;
      FailLoad(tree, XML_ERR_INTERNAL_ERROR,
               u"Too many attributes on element " + Utf8ToString(text.substr(i + 1, nameEnd - i - 1)) +
                   u": more than " + Utf8ToString(std::to_string(MaxAttributes)));
      PlaceFailure(tree, text, i, url);
      return true;
    }
    i = j;
  }
  return false;
}

// Parses UTF-8 text into Tree; false with the error record filled on failure.
bool ParseUtf8(Tree& tree, std::string_view text, StringView url) {
  if (RefuseNul(tree, text, url)) return false;
  // The text comes here without its byte-order mark: a U+FEFF at its start is a second one, a
  // character before the root that is not well-formed, which the parser would drop unsaid.
  if (text.starts_with("\xEF\xBB\xBF")) {
    FailLoad(tree, XML_ERR_DOCUMENT_START,
             u"A second byte-order mark (U+FEFF) before the root element: the document is not well-formed");
    PlaceFailure(tree, text, 0, url);
    return false;
  }
  if (RefuseManyAttributes(tree, text, url)) return false;
  if (text.find("<!DOCTYPE") == std::string_view::npos)
    if (const std::optional<bool> parsed = ParseUtf8FromEvents(tree, text, url)) return *parsed;
  return ParseUtf8ThroughTree(tree, text, url);
}

// The bytes of a document as UTF-8 text, handed to AParse: a byte-order mark, else UTF-16 known
// from "<?" without one, else the declared encoding, else UTF-8. False with Tree's error record
// filled where they cannot be decoded, else what AParse answers.
template <typename TParse>
bool DecodeBytes(Tree& tree, const std::uint8_t* p, std::size_t size, StringView url, TParse&& AParse) {
  auto starts = [&](std::initializer_list<std::uint8_t> prefix) {
    return size >= prefix.size() && std::equal(prefix.begin(), prefix.end(), p);
  };
  if (starts({0xEF, 0xBB, 0xBF}))
    return AParse(std::string_view(reinterpret_cast<const char*>(p) + 3, size - 3));
  const auto utf16 = [&](std::size_t AMark, bool ALittleEndian) {
    std::string text;
    return Utf16BytesToUtf8(tree, p + AMark, size - AMark, ALittleEndian, text, url) && AParse(std::string_view(text));
  };
  if (starts({0xFF, 0xFE})) return utf16(2, true);
  if (starts({0xFE, 0xFF})) return utf16(2, false);
  if (starts({0x3C, 0x00, 0x3F, 0x00})) return utf16(0, true);
  if (starts({0x00, 0x3C, 0x00, 0x3F})) return utf16(0, false);
  const std::string_view text(reinterpret_cast<const char*>(p), size);
  const TDeclaration decl = ReadDeclaration(text.substr(0, std::min<std::size_t>(text.size(), 512)));
  const String declared = UpperCase(Utf8ToString(decl.encoding));
  if (declared.empty() || declared == u"UTF-8") return AParse(text);
  std::unique_ptr<TEncoding> encoding;
  try {
    encoding = TEncoding::GetEncoding(Utf8ToString(decl.encoding));
  } catch (const EEncodingError&) {
    FailLoad(tree, XML_ERR_UNSUPPORTED_ENCODING, u"Unsupported encoding " + Utf8ToString(decl.encoding));
    return false;
  }
  if (encoding->CodePage() == CP_UTF8 || !encoding->IsSingleByte()) return AParse(text);
  return AParse(std::string_view(StringToUtf8(encoding->GetString(p, static_cast<int>(size)))));
}

bool ParseBytes(Tree& tree, const std::uint8_t* p, std::size_t size, StringView url) {
  return DecodeBytes(tree, p, size, url, [&](std::string_view AText) { return ParseUtf8(tree, AText, url); });
}

// ---- Saving as loaded ---------------------------------------------------------------------

// Writes a document as it is parsed, as TSaxBuilder's tree would be written by TWriter once whole,
// without the tree: a statement the driver only hands on costs its tree, some ten times its bytes,
// for nothing. The same events make the same text: a run of character events is one text (dropped
// where it is white space the load drops), adjacent CDATA sections are one, an element with no
// child is written as an empty one (its start tag stays open until its first child or its end),
// and nothing but comments and instructions is kept outside the root. Whatever would leave the
// plain path of TSaxBuilder, or go beyond a limit, gives up (Failed): the caller then loads the
// document the ordinary way, which says why.
class TSaxSaver final : public TSaxHandler<TSaxSaver> {
  friend class TSaxHandler<TSaxSaver>;

 public:
  TSaxSaver(TWriter& writer, bool preserveWhiteSpace) : writer_(writer), preserveWhiteSpace_(preserveWhiteSpace) {}

  // Whether the root element was written whole.
  bool Complete() const { return rootDone_ && open_.empty(); }

 private:
  // What the writer refuses (a comment it cannot write) the ordinary load and save say.
  static constexpr bool kDomErrorsGiveUp = true;

  // The qualified name, as the tree's node gets it.
  const String& QualifiedName(const xmlChar* local, const xmlChar* prefix, const xmlChar* uri) {
    return NameOf(local, prefix, uri).name.str();
  }

  // The open start tag is closed where its element gets a child.
  void Child() {
    if (!tagOpen_) return;
    writer_.Out() += u'>';
    tagOpen_ = false;
  }

  void FlushText() {
    if (!textPending_) return;
    textPending_ = false;
    if (!preserveWhiteSpace_ && IsAllXmlBlank(text_)) {
      text_.clear();
      return;
    }
    Child();
    writer_.Escaped(Utf8ToString(text_), false);
    text_.clear();
  }

  void FlushCData() {
    if (!cdataPending_) return;
    cdataPending_ = false;
    Child();
    Node n(CDATA_SECTION_NODE);
    n.value = std::move(cdata_);
    writer_.WriteNode(&n, false);
    cdata_.clear();
  }

  // What comes before any other node.
  void Flush() {
    FlushText();
    FlushCData();
  }

  // A comment or an instruction, at the top level too.
  void Data(int type, String name, String value) {
    Flush();
    Child();
    Node n(type);
    n.name = name;
    n.value = std::move(value);
    writer_.WriteNode(&n, open_.empty());
  }

  static void StartElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* URI,
                           int nb_namespaces, const xmlChar** namespaces, int nb_attributes, int nb_defaulted,
                           const xmlChar** attributes) {
    Guarded(ctx, [&](TSaxSaver& s) {
      if (s.RefuseDepth(ctx, static_cast<int>(s.open_.size()) + 1)) return;
      if (nb_defaulted != 0 || (URI == nullptr && prefix != nullptr) || s.rootDone_) {
        s.failed_ = true;
        return;
      }
      for (int i = 0; i < nb_attributes; ++i)
        if (attributes[5 * i + 1] != nullptr && attributes[5 * i + 2] == nullptr) {
          s.failed_ = true;
          return;
        }
      s.Flush();
      s.Child();
      TSink& out = s.writer_.Out();
      const String& name = s.QualifiedName(localname, prefix, URI);
      out += u'<';
      s.writer_.Markup(name);
      for (int i = 0; i < nb_namespaces; ++i) {
        const xmlChar* declared = namespaces[2 * i];
        out += u' ';
        s.writer_.Markup(declared == nullptr ? String(u"xmlns") : u"xmlns:" + FromXml(declared));
        out += u"=\"";
        s.writer_.Escaped(FromXml(namespaces[2 * i + 1]), true);
        out += u'"';
      }
      for (int i = 0; i < nb_attributes; ++i) {
        const xmlChar** at = attributes + 5 * i;
        out += u' ';
        s.writer_.Markup(s.QualifiedName(at[0], at[1], at[2]));
        out += u"=\"";
        s.writer_.Escaped(
            Utf8ToString(std::string_view(reinterpret_cast<const char*>(at[3]), static_cast<std::size_t>(at[4] - at[3]))),
            true);
        out += u'"';
      }
      s.tagOpen_ = true;
      s.open_.push_back(&name);
    });
  }

  static void EndElement(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    Guarded(ctx, [&](TSaxSaver& s) {
      if (s.open_.empty()) {
        s.failed_ = true;
        return;
      }
      s.Flush();
      TSink& out = s.writer_.Out();
      const String& name = *s.open_.back();
      s.open_.pop_back();
      if (s.tagOpen_) {
        out += u"/>";
        s.tagOpen_ = false;
      } else {
        out += u"</";
        s.writer_.Markup(name);
        out += u'>';
      }
      if (s.open_.empty()) {
        out += u"\r\n";
        s.rootDone_ = true;
      }
    });
  }

  static void Characters(void* ctx, const xmlChar* ch, int len) {
    Guarded(ctx, [&](TSaxSaver& s) {
      if (s.open_.empty()) return;
      if (s.RefuseText(ctx, s.text_.size(), len)) return;
      s.FlushCData();
      s.text_.append(reinterpret_cast<const char*>(ch), static_cast<std::size_t>(len));
      s.textPending_ = true;
    });
  }

  static void CData(void* ctx, const xmlChar* value, int len) {
    Guarded(ctx, [&](TSaxSaver& s) {
      if (s.open_.empty()) return;
      const std::string_view data(reinterpret_cast<const char*>(value), static_cast<std::size_t>(len));
      // Sections right after one another are one, as in the tree.
      if (!s.cdataPending_) {
        s.FlushText();
        s.cdataPending_ = true;
      }
      s.cdata_ += Utf8ToString(data);
    });
  }

  static void Comment(void* ctx, const xmlChar* value) {
    Guarded(ctx, [&](TSaxSaver& s) { s.Data(COMMENT_NODE, u"#comment", FromXml(value)); });
  }

  static void Instruction(void* ctx, const xmlChar* target, const xmlChar* data) {
    Guarded(ctx, [&](TSaxSaver& s) { s.Data(PROCESSING_INSTRUCTION_NODE, FromXml(target), FromXml(data)); });
  }

  TWriter& writer_;
  bool preserveWhiteSpace_;
  // The names of the elements open, innermost last (the texts live in names_).
  std::vector<const String*> open_;
  bool tagOpen_ = false;
  bool rootDone_ = false;
  std::string text_;
  bool textPending_ = false;
  String cdata_;
  bool cdataPending_ = false;
};

// Parses UTF-8 text and writes it through TSaxSaver; false where it leaves the plain path.
bool SaveUtf8AsLoaded(std::string_view text, bool preserveWhiteSpace, StringView encodingName, TStream& stream) {
  // What the ordinary load refuses before the parser, or takes through libxml2's tree, is left to it.
  if (text.size() > static_cast<std::size_t>(INT32_MAX) || text.find('\0') != std::string_view::npos ||
      text.starts_with("\xEF\xBB\xBF") || text.find("<!DOCTYPE") != std::string_view::npos)
    return false;
  {
    Tree scratch;
    if (RefuseManyAttributes(scratch, text, u"")) return false;
  }
  const TOutputEncoding encoding(encodingName);
  if (!encoding.IsUtf8() && !encoding.IsNativeUtf16()) return false;
  TWriter writer(&encoding);
  if (encoding.IsNativeUtf16()) {
    static constexpr std::uint8_t kMark[] = {0xFF, 0xFE};
    stream.WriteBuffer(kMark, sizeof kMark);
  }
  writer.Out().StreamTo(&stream);
  const TDeclaration decl = ReadDeclaration(text);
  writer.WriteDeclaration(Utf8ToString(decl.version), encodingName,
                          decl.standalone == "yes" || decl.standalone == "no" ? Utf8ToString(decl.standalone) : String());

  const TLibXml2Api& api = LibXml2();
  xmlParserCtxtPtr ctxt = api.NewParserCtxt();
  if (ctxt == nullptr) throw EOutOfMemory(SOutOfMemory);
  ctxt->sax->entityDecl = DeclareInternalEntity;
  ctxt->sax->resolveEntity = ResolveNothing;
  ctxt->sax->serror = OnParseError;
  TSaxSaver::Install(*ctxt->sax);
  TSaxSaver saver(writer, preserveWhiteSpace);
  ctxt->_private = &saver;
  TLoadState state;
  TLoadState* outer = std::exchange(tLoad, &state);
  const int options = XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_BIG_LINES | XML_PARSE_IGNORE_ENC;
  // Handed over piece by piece, as for the tree (ParseUtf8FromEvents).
  std::string_view rest = text;
  xmlDocPtr doc = api.CtxtReadIO(ctxt, ReadPiece, nullptr, &rest, nullptr, nullptr, options);
  tLoad = outer;
  const bool ok = doc != nullptr && state.error.code == 0 && ctxt->wellFormed != 0 && !saver.Failed() &&
                  saver.Complete();
  api.FreeParserCtxt(ctxt);
  if (doc != nullptr) api.FreeDoc(doc);
  if (saver.Failure()) std::rethrow_exception(saver.Failure());
  if (!ok) return false;
  writer.Out().Finish();
  return true;
}

}  // namespace

bool KxAdomSaveAsLoaded(const void* ABytes, std::size_t ASize, bool APreserveWhiteSpace, StringView AEncoding,
                        TStream& AStream) {
  Tree scratch;
  return DecodeBytes(scratch, static_cast<const std::uint8_t*>(ABytes), ASize, u"", [&](std::string_view AText) {
    return SaveUtf8AsLoaded(AText, APreserveWhiteSpace, AEncoding, AStream);
  });
}

namespace {

// ---- Wrappers -------------------------------------------------------------------------------

class TAdomNode;
Ref<IDOMNode> Wrap(const std::shared_ptr<Tree>& tree, const std::shared_ptr<Content>& content, Node* n);

class TAdomChildList final : public TInterfacedObject, public IDOMNodeList {
  KX_IMPLEMENTS(TInterfacedObject, IDOMNodeList)
 public:
  TAdomChildList(std::shared_ptr<Tree> tree, std::shared_ptr<Content> content, Node* parent)
      : tree_(std::move(tree)), content_(std::move(content)), parent_(parent) {}
  Ref<IDOMNode> item(int index) override {
    Refresh();
    if (index < 0 || index >= static_cast<int>(items_.size())) return nullptr;
    return Wrap(tree_, content_, items_[static_cast<std::size_t>(index)]);
  }
  int length() override {
    Refresh();
    return static_cast<int>(items_.size());
  }

 private:
  void Refresh() {
    if (valid_ && seen_ == tree_->version) return;
    items_.clear();
    for (Node* c = parent_->first; c != nullptr; c = c->next) items_.push_back(c);
    seen_ = tree_->version;
    valid_ = true;
  }
  std::shared_ptr<Tree> tree_;
  std::shared_ptr<Content> content_;
  Node* parent_;
  std::vector<Node*> items_;
  std::uint64_t seen_ = 0;
  bool valid_ = false;
};

class TAdomEmptyMap final : public TInterfacedObject, public IDOMNamedNodeMap {
  KX_IMPLEMENTS(TInterfacedObject, IDOMNamedNodeMap)
 public:
  Ref<IDOMNode> item(int) override { return nullptr; }
  int length() override { return 0; }
  Ref<IDOMNode> getNamedItem(StringView) override { return nullptr; }
  Ref<IDOMNode> setNamedItem(const Ref<IDOMNode>&) override { throw DOMException(SHierarchyRequest); }
  Ref<IDOMNode> removeNamedItem(StringView) override { throw DOMException(SNotFound); }
  Ref<IDOMNode> getNamedItemNS(StringView, StringView) override { return nullptr; }
  Ref<IDOMNode> setNamedItemNS(const Ref<IDOMNode>&) override { throw DOMException(SHierarchyRequest); }
  Ref<IDOMNode> removeNamedItemNS(StringView, StringView) override { throw DOMException(SNotFound); }
};

class TAdomNode final : public TInterfacedObject,
                        public IDOMNodeEx,
                        public IDOMElement,
                        public IDOMAttr,
                        public IDOMCDATASection,
                        public IDOMComment,
                        public IDOMProcessingInstruction,
                        public IDOMEntityReference,
                        public IDOMDocumentFragment,
                        public IDOMDocumentType,
                        public IDOMDocument,
                        public IDOMPersist,
                        public IDOMParseOptions,
                        public IDOMParseError,
                        public IDOMXMLProlog {
 public:
  TAdomNode(std::shared_ptr<Tree> tree, std::shared_ptr<Content> content, Node* node)
      : tree_(std::move(tree)), content_(std::move(content)), node_(node) {}

  HRESULT QueryInterface(const TGUID& iid, void** obj) override { return TInterfacedObject::QueryInterface(iid, obj); }
  std::int32_t _AddRef() override { return TInterfacedObject::_AddRef(); }
  std::int32_t _Release() override { return TInterfacedObject::_Release(); }
  String ClassName() const override { return u"TKxADOMNode"; }

  IDOMNode* AsNode() { return static_cast<IDOMNodeEx*>(this); }
  const std::shared_ptr<Tree>& TreeOf() const { return tree_; }
  Node* NodeOf() const { return node_; }
  // The content the node belongs to; the document node always belongs to the current one.
  Content& ContentRef() { return node_ == &tree_->doc ? *tree_->content : *content_; }
  std::shared_ptr<Content> ContentOf() { return node_ == &tree_->doc ? tree_->content : content_; }

  // IDOMNode
  String nodeName() override {
    switch (node_->type) {
      case TEXT_NODE:
        return u"#text";
      case CDATA_SECTION_NODE:
        return u"#cdata-section";
      case COMMENT_NODE:
        return u"#comment";
      case DOCUMENT_NODE:
        return u"#document";
      case DOCUMENT_FRAGMENT_NODE:
        return u"#document-fragment";
      default:
        return node_->name;
    }
  }
  String nodeValue() override { return HasValue() ? node_->value : String(); }
  void set_nodeValue(StringView value) override {
    if (HasValue()) node_->value = String(value);
  }
  int nodeType() override { return node_->type; }
  Ref<IDOMNode> parentNode() override {
    if (node_->type == ATTRIBUTE_NODE) return nullptr;
    return Wrap(tree_, ContentOf(), node_->parent);
  }
  Ref<IDOMNodeList> childNodes() override { return Ref<IDOMNodeList>(new TAdomChildList(tree_, ContentOf(), node_)); }
  Ref<IDOMNode> firstChild() override { return Wrap(tree_, ContentOf(), node_->first); }
  Ref<IDOMNode> lastChild() override { return Wrap(tree_, ContentOf(), node_->last); }
  Ref<IDOMNode> previousSibling() override { return Wrap(tree_, ContentOf(), node_->prev); }
  Ref<IDOMNode> nextSibling() override { return Wrap(tree_, ContentOf(), node_->next); }
  Ref<IDOMNamedNodeMap> attributes() override;
  Ref<IDOMDocument> ownerDocument() override {
    if (node_->type == DOCUMENT_NODE) return nullptr;
    return Ref<IDOMDocument>(static_cast<IDOMDocument*>(new TAdomNode(tree_, tree_->content, &tree_->doc)));
  }
  String namespaceURI() override { return node_->nsURI; }
  String prefix() override { return node_->prefix; }
  String localName() override { return node_->localName; }
  Ref<IDOMNode> insertBefore(const Ref<IDOMNode>& newChild, const Ref<IDOMNode>& refChild) override {
    Node* child = Own(newChild);
    InsertChild(ContentRef(), node_, child, refChild ? Own(refChild) : nullptr);
    return newChild;
  }
  Ref<IDOMNode> replaceChild(const Ref<IDOMNode>& newChild, const Ref<IDOMNode>& oldChild) override {
    Node* child = Own(newChild);
    Node* old = Own(oldChild);
    if (old->parent != node_ || old->type == ATTRIBUTE_NODE) throw DOMException(SNotFound);
    if (child == old) return oldChild;
    InsertChild(ContentRef(), node_, child, old, old);
    Release(ContentRef(), old);
    return oldChild;
  }
  Ref<IDOMNode> removeChild(const Ref<IDOMNode>& oldChild) override {
    Node* old = Own(oldChild);
    if (old->parent != node_ || old->type == ATTRIBUTE_NODE) throw DOMException(SNotFound);
    Release(ContentRef(), old);
    return oldChild;
  }
  Ref<IDOMNode> appendChild(const Ref<IDOMNode>& newChild) override {
    InsertChild(ContentRef(), node_, Own(newChild), nullptr);
    return newChild;
  }
  bool hasChildNodes() override { return node_->first != nullptr; }
  Ref<IDOMNode> cloneNode(bool deep) override {
    if (node_->type == DOCUMENT_NODE) NotSupported(u"cloneNode");
    return Wrap(tree_, ContentOf(), CloneTree(ContentRef(), node_, deep));
  }
  bool supports(StringView feature, StringView version) override { return hasFeature(feature, version); }
  const void* NativeNode() override { return node_; }

  // IDOMNodeEx
  String text() override {
    if (HasValue()) return node_->value;
    String out;
    AppendTextContent(node_, out);
    return out;
  }
  void set_text(StringView value) override {
    if (HasValue()) {
      node_->value = String(value);
      return;
    }
    if (node_->type == DOCUMENT_NODE || node_->type == DOCUMENT_TYPE_NODE) throw DOMException(SHierarchyRequest);
    while (Node* c = node_->first) Release(ContentRef(), c);
    if (value.empty()) return;
    Node* t = ContentRef().NewNode(TEXT_NODE);
    t->name = u"#text";
    t->value = String(value);
    InsertChild(ContentRef(), node_, t, nullptr);
  }
  String xml() override {
    TWriter writer(nullptr);
    if (node_->type == DOCUMENT_NODE) {
      writer.Out() = u"\r\n";
      writer.WriteNode(node_, false);
    } else {
      writer.Out() = u"\uFEFF";
      writer.WriteNode(node_, true);
    }
    return std::move(writer.Out().Utf16());
  }
  void transformNode(const Ref<IDOMNode>&) override { NotSupported(u"transformNode"); }

  // IDOMCharacterData and IDOMProcessingInstruction
  String data() override { return node_->value; }
  void set_data(StringView value) override { node_->value = String(value); }
  int length() override { return static_cast<int>(node_->value.size()); }
  void appendData(StringView value) override { node_->value += value; }
  String target() override { return node_->name; }

  // IDOMAttr and IDOMDocumentType
  String name() override { return node_->name; }
  bool specified() override { return true; }
  String value() override { return node_->value; }
  void set_value(StringView value) override { node_->value = String(value); }
  Ref<IDOMNode> ownerElement() override {
    return node_->type == ATTRIBUTE_NODE ? Wrap(tree_, ContentOf(), node_->parent) : nullptr;
  }
  Ref<IDOMNamedNodeMap> entities() override { return Ref<IDOMNamedNodeMap>(new TAdomEmptyMap); }
  Ref<IDOMNamedNodeMap> notations() override { return Ref<IDOMNamedNodeMap>(new TAdomEmptyMap); }
  String publicId() override { return node_->PublicId(); }
  String systemId() override { return node_->SystemId(); }
  String internalSubset() override { return node_->InternalSubset(); }

  // IDOMElement
  String tagName() override { return node_->name; }
  String getAttribute(StringView name) override {
    const Node* a = FindAttr(node_, u"", name);
    return a ? a->value : String();
  }
  void setAttribute(StringView name, StringView value) override {
    if (Node* a = FindAttr(node_, u"", name)) {
      a->value = String(value);
      return;
    }
    CheckName(name);
    Node* a = ContentRef().NewNode(ATTRIBUTE_NODE);
    a->name = a->localName = String(name);
    a->value = String(value);
    LinkAttr(ContentRef(), node_, a);
  }
  void removeAttribute(StringView name) override {
    if (Node* a = FindAttr(node_, u"", name)) Release(ContentRef(), a);
  }
  Ref<IDOMAttr> getAttributeNode(StringView name) override { return AttrRef(FindAttr(node_, u"", name)); }
  Ref<IDOMAttr> setAttributeNode(const Ref<IDOMAttr>& newAttr) override { return PutAttrNode(newAttr, false); }
  Ref<IDOMAttr> removeAttributeNode(const Ref<IDOMAttr>& oldAttr) override {
    Node* a = Own(Ref<IDOMNode>(static_cast<IDOMNode*>(oldAttr.get())));
    if (a->parent != node_ || a->type != ATTRIBUTE_NODE) throw DOMException(SNotFound);
    Release(ContentRef(), a);
    return oldAttr;
  }
  String getAttributeNS(StringView namespaceURI, StringView localName) override {
    const Node* a = FindAttr(node_, namespaceURI, localName);
    return a ? a->value : String();
  }
  void setAttributeNS(StringView namespaceURI, StringView qualifiedName, StringView value) override {
    CheckName(qualifiedName);
    String prefix, local;
    SplitQualified(qualifiedName, prefix, local);
    CheckAttributeNamespace(namespaceURI, prefix, qualifiedName);
    Node* a = PutAttrNS(ContentRef(), node_, namespaceURI, qualifiedName, value);
    FixAttributeNamespace(ContentRef(), node_, a);
  }
  void removeAttributeNS(StringView namespaceURI, StringView localName) override {
    if (Node* a = FindAttr(node_, namespaceURI, localName)) Release(ContentRef(), a);
  }
  Ref<IDOMAttr> getAttributeNodeNS(StringView namespaceURI, StringView localName) override {
    return AttrRef(FindAttr(node_, namespaceURI, localName));
  }
  Ref<IDOMAttr> setAttributeNodeNS(const Ref<IDOMAttr>& newAttr) override { return PutAttrNode(newAttr, true); }
  bool hasAttribute(StringView name) override {
    const auto colon = name.find(u':');
    if (colon != StringView::npos) {
      const auto uri = LookupPrefix(node_, name.substr(0, colon));
      if (!uri) return false;
      return FindAttr(node_, *uri, name.substr(colon + 1)) != nullptr;
    }
    return FindAttr(node_, u"", name) != nullptr;
  }
  bool hasAttributeNS(StringView namespaceURI, StringView localName) override {
    return FindAttr(node_, namespaceURI, localName) != nullptr;
  }

  // IDOMDocument
  Ref<IDOMDocumentType> doctype() override {
    for (Node* c = tree_->doc.first; c != nullptr; c = c->next)
      if (c->type == DOCUMENT_TYPE_NODE) return Ref<IDOMDocumentType>(static_cast<IDOMDocumentType*>(New(c)));
    return nullptr;
  }
  Ref<IDOMImplementation> domImplementation() override { return NewKxAdomImplementation(); }
  Ref<IDOMElement> documentElement() override {
    for (Node* c = tree_->doc.first; c != nullptr; c = c->next)
      if (c->type == ELEMENT_NODE) return Ref<IDOMElement>(static_cast<IDOMElement*>(New(c)));
    return nullptr;
  }
  Ref<IDOMElement> createElement(StringView tagName) override {
    CheckName(tagName);
    Node* n = ContentRef().NewNode(ELEMENT_NODE);
    n->name = n->localName = String(tagName);
    return Ref<IDOMElement>(static_cast<IDOMElement*>(New(n)));
  }
  Ref<IDOMDocumentFragment> createDocumentFragment() override {
    return Ref<IDOMDocumentFragment>(
        static_cast<IDOMDocumentFragment*>(New(ContentRef().NewNode(DOCUMENT_FRAGMENT_NODE))));
  }
  Ref<IDOMText> createTextNode(StringView data) override {
    return Ref<IDOMText>(static_cast<IDOMCDATASection*>(New(NewData(TEXT_NODE, u"#text", data))));
  }
  Ref<IDOMComment> createComment(StringView data) override {
    CheckCommentData(data);
    return Ref<IDOMComment>(static_cast<IDOMComment*>(New(NewData(COMMENT_NODE, u"#comment", data))));
  }
  Ref<IDOMCDATASection> createCDATASection(StringView data) override {
    return Ref<IDOMCDATASection>(
        static_cast<IDOMCDATASection*>(New(NewData(CDATA_SECTION_NODE, u"#cdata-section", data))));
  }
  Ref<IDOMProcessingInstruction> createProcessingInstruction(StringView target, StringView data) override {
    CheckName(target);
    Node* n = NewData(PROCESSING_INSTRUCTION_NODE, target, data);
    n->localName = String(target);
    return Ref<IDOMProcessingInstruction>(static_cast<IDOMProcessingInstruction*>(New(n)));
  }
  Ref<IDOMAttr> createAttribute(StringView name) override {
    CheckName(name);
    Node* n = ContentRef().NewNode(ATTRIBUTE_NODE);
    n->name = n->localName = String(name);
    return Ref<IDOMAttr>(static_cast<IDOMAttr*>(New(n)));
  }
  Ref<IDOMEntityReference> createEntityReference(StringView name) override {
    CheckName(name);
    Node* n = ContentRef().NewNode(ENTITY_REFERENCE_NODE);
    n->name = n->localName = String(name);
    return Ref<IDOMEntityReference>(static_cast<IDOMEntityReference*>(New(n)));
  }
  Ref<IDOMElement> createElementNS(StringView namespaceURI, StringView qualifiedName) override {
    return Ref<IDOMElement>(static_cast<IDOMElement*>(New(NewNamed(ELEMENT_NODE, namespaceURI, qualifiedName))));
  }
  Ref<IDOMAttr> createAttributeNS(StringView namespaceURI, StringView qualifiedName) override {
    return Ref<IDOMAttr>(static_cast<IDOMAttr*>(New(NewNamed(ATTRIBUTE_NODE, namespaceURI, qualifiedName))));
  }

  // IDOMPersist
  bool async() override { return false; }
  bool load(StringView source) override {
    if (source.size() >= 7 && SameText(source.substr(0, 7), u"http://"))
      // Bank files are untrusted and the module never reaches the network on their behalf.
      throw DOMException(SErrorDownloadingURL, {String(source)});
    // Read into memory left as it comes (not cleared first, as a memory stream's new size is):
    // every byte of it is overwritten by the file's before the parser sees it.
    TFileStream file(source, fmOpenRead | fmShareDenyWrite);
    const std::int64_t size = file.Size();
    const std::unique_ptr<std::uint8_t, void (*)(void*)> bytes(
        size > 0 ? static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(size))) : nullptr, std::free);
    if (size > 0 && bytes == nullptr) throw EStreamError(SMemoryStreamError);
    if (size > 0) file.ReadBuffer(bytes.get(), size);
    return LoadBytes(bytes.get(), static_cast<std::size_t>(std::max<std::int64_t>(size, 0)), source);
  }
  bool loadxml(StringView value) override {
    BeginLoad();
    if (!value.empty() && value[0] == u'\uFEFF') value.remove_prefix(1);
    return ParseUtf8(*tree_, StringToUtf8(value), u"");
  }
  bool loadFromStream(TStream& stream) override {
    // A memory stream is parsed where it lies instead of through a copy of the whole document.
    if (auto* memory = dynamic_cast<TCustomMemoryStream*>(&stream); memory != nullptr && memory->Size() > 0) {
      stream.SetPosition(memory->Size());  // where reading it whole leaves it
      return LoadBytes(static_cast<const std::uint8_t*>(memory->Memory()), static_cast<std::size_t>(memory->Size()),
                       u"");
    }
    TBytes bytes(static_cast<std::size_t>(std::max<std::int64_t>(stream.Size(), 0)));
    stream.SetPosition(0);
    if (!bytes.empty()) stream.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    return LoadBytes(bytes.data(), bytes.size(), u"");
  }
  void save(StringView destination) override {
    const TBytes bytes = SaveBytes();
    TFileStream file(destination, fmCreate);
    if (!bytes.empty()) file.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  }
  void saveToStream(TStream& stream) override {
    const TBytes bytes = SaveBytes(&stream);
    if (!bytes.empty()) stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  }
  void set_OnAsyncLoad() override { NotSupported(u"set_OnAsyncLoad"); }

  // IDOMParseOptions
  bool preserveWhiteSpace() override { return tree_->preserveWhiteSpace; }
  bool resolveExternals() override { return false; }
  bool validate() override { return false; }
  void set_async(bool value) override {
    if (value) NotSupported(u"set_async(True)");
  }
  void set_preserveWhiteSpace(bool value) override { tree_->preserveWhiteSpace = value; }
  void set_resolveExternals(bool value) override {
    if (value) NotSupported(u"set_resolveExternals(True)");
  }
  void set_validate(bool value) override {
    if (value) NotSupported(u"set_validate(True)");
  }

  // IDOMParseError
  int errorCode() override { return tree_->error.code; }
  String url() override { return tree_->error.url; }
  String reason() override { return tree_->error.reason; }
  String srcText() override { return tree_->error.srcText; }
  int line() override { return tree_->error.line; }
  int linePos() override { return tree_->error.linePos; }
  int filePos() override { return tree_->error.filePos; }

  // IDOMXMLProlog
  String Version() override { return tree_->xmlVersion; }
  void SetVersion(StringView value) override { tree_->xmlVersion = String(value); }
  String Encoding() override { return tree_->xmlEncoding; }
  void SetEncoding(StringView value) override { tree_->xmlEncoding = String(value); }
  String Standalone() override { return tree_->standalone; }
  void SetStandalone(StringView value) override {
    tree_->standalone = (value == u"yes" || value == u"no") ? String(value) : String();
  }

  static bool hasFeature(StringView feature, StringView version) {
    return SameText(feature, u"xml") && (version.empty() || version == u"1.0" || version == u"2.0");
  }

 protected:
  bool GetInterface(const TGUID& iid, void** obj) override {
    using Self = TAdomNode;
    if (FindInterface<Self, IDOMNodeEx>(this, iid, obj)) return true;
    switch (node_->type) {
      case ELEMENT_NODE:
        return FindInterface<Self, IDOMElement>(this, iid, obj);
      case ATTRIBUTE_NODE:
        return FindInterface<Self, IDOMAttr>(this, iid, obj);
      case TEXT_NODE:
        return iid != IDOMCDATASection::IID && FindInterface<Self, IDOMCDATASection>(this, iid, obj);
      case CDATA_SECTION_NODE:
        return FindInterface<Self, IDOMCDATASection>(this, iid, obj);
      case COMMENT_NODE:
        return FindInterface<Self, IDOMComment>(this, iid, obj);
      case PROCESSING_INSTRUCTION_NODE:
        return FindInterface<Self, IDOMProcessingInstruction>(this, iid, obj);
      case ENTITY_REFERENCE_NODE:
        return FindInterface<Self, IDOMEntityReference>(this, iid, obj);
      case DOCUMENT_FRAGMENT_NODE:
        return FindInterface<Self, IDOMDocumentFragment>(this, iid, obj);
      case DOCUMENT_TYPE_NODE:
        return FindInterface<Self, IDOMDocumentType>(this, iid, obj);
      case DOCUMENT_NODE:
        return FindInterface<Self, IDOMDocument, IDOMPersist, IDOMParseOptions, IDOMParseError, IDOMXMLProlog>(
            this, iid, obj);
      default:
        return TInterfacedObject::GetInterface(iid, obj);
    }
  }

 private:
  bool HasValue() const {
    const int t = node_->type;
    return t == TEXT_NODE || t == CDATA_SECTION_NODE || t == COMMENT_NODE || t == ATTRIBUTE_NODE ||
           t == PROCESSING_INSTRUCTION_NODE;
  }

  TAdomNode* New(Node* n) { return new TAdomNode(tree_, ContentOf(), n); }

  Node* NewData(int type, StringView name, StringView data) {
    Node* n = ContentRef().NewNode(type);
    n->name = String(name);
    n->value = String(data);
    return n;
  }

  Node* NewNamed(int type, StringView ns, StringView qname) {
    CheckName(qname);
    Node* n = ContentRef().NewNode(type);
    n->name = String(qname);
    String prefix, local;
    SplitQualified(qname, prefix, local);
    n->prefix = prefix;
    n->localName = local;
    n->nsURI = ns;
    if (!n->prefix.empty() && ns.empty()) throw DOMException(SNamespaceError);
    return n;
  }

  Ref<IDOMAttr> AttrRef(Node* a) { return a ? Ref<IDOMAttr>(static_cast<IDOMAttr*>(New(a))) : nullptr; }

  // The node of this tree that Arg wraps.
  Node* Own(const Ref<IDOMNode>& arg) {
    auto* impl = dynamic_cast<TAdomNode*>(arg.get());
    if (impl == nullptr) throw DOMException(SNativeNodeNull);
    if (impl->tree_ != tree_ || &impl->ContentRef() != &ContentRef()) throw DOMException(SWrongDocument);
    return impl->node_;
  }

  Ref<IDOMAttr> PutAttrNode(const Ref<IDOMAttr>& newAttr, bool byNamespace) {
    Node* a = Own(Ref<IDOMNode>(static_cast<IDOMNode*>(newAttr.get())));
    if (a->type != ATTRIBUTE_NODE) throw DOMException(SHierarchyRequest);
    if (a->parent == node_) return nullptr;
    if (a->parent != nullptr) throw DOMException(SInUseAttribute);
    if (byNamespace) CheckAttributeNamespace(a->nsURI, a->prefix, a->name);
    Node* old = byNamespace ? FindAttr(node_, a->nsURI, a->localName) : FindAttr(node_, u"", a->name);
    Ref<IDOMAttr> result = AttrRef(old);
    if (old != nullptr) Release(ContentRef(), old);
    LinkAttr(ContentRef(), node_, a);
    if (byNamespace) FixAttributeNamespace(ContentRef(), node_, a);
    return result;
  }

  void BeginLoad() {
    tree_->error = {};
    tree_->Clear();
    tree_->xmlVersion.clear();
    tree_->xmlEncoding.clear();
    tree_->standalone.clear();
  }

  bool LoadBytes(const std::uint8_t* p, std::size_t size, StringView url) {
    BeginLoad();
    return ParseBytes(*tree_, p, size, url);
  }

  // The document's bytes; for a UTF-8 or native UTF-16 document with AStream given, written to
  // AStream instead (and nothing answered).
  TBytes SaveBytes(TStream* AStream = nullptr) {
    const String encodingName = tree_->xmlEncoding.empty() ? String(u"UTF-8") : tree_->xmlEncoding;
    const TOutputEncoding encoding(encodingName);
    TWriter writer(&encoding);
    TSink& out = writer.Out();
    // UTF-8 and native UTF-16 go straight on to the stream as they are made; the other encodings
    // are encoded once the whole text is there.
    const bool streamed = AStream != nullptr && (encoding.IsUtf8() || encoding.IsNativeUtf16());
    if (streamed) {
      if (encoding.IsNativeUtf16()) {
        static constexpr std::uint8_t kMark[] = {0xFF, 0xFE};
        AStream->WriteBuffer(kMark, sizeof kMark);
      }
      out.StreamTo(AStream);
    }
    writer.WriteDeclaration(tree_->xmlVersion, encodingName, tree_->standalone);
    writer.WriteNode(&tree_->doc, false);
    if (streamed) {
      out.Finish();
      return TBytes();
    }
    return encoding.IsUtf8() ? out.TakeUtf8() : encoding.Encode(out.Utf16());
  }

  std::shared_ptr<Tree> tree_;
  std::shared_ptr<Content> content_;
  Node* node_;
};

class TAdomAttrMap final : public TInterfacedObject, public IDOMNamedNodeMap {
  KX_IMPLEMENTS(TInterfacedObject, IDOMNamedNodeMap)
 public:
  explicit TAdomAttrMap(Ref<TAdomNode> element) : element_(std::move(element)) {}
  Ref<IDOMNode> item(int index) override {
    const auto& attrs = element_->NodeOf()->Attrs();
    if (index < 0 || index >= static_cast<int>(attrs.size())) return nullptr;
    return Wrap(element_->TreeOf(), element_->ContentOf(), attrs[static_cast<std::size_t>(index)]);
  }
  int length() override { return static_cast<int>(element_->NodeOf()->Attrs().size()); }
  Ref<IDOMNode> getNamedItem(StringView name) override {
    return Wrap(element_->TreeOf(), element_->ContentOf(), FindAttr(element_->NodeOf(), u"", name));
  }
  Ref<IDOMNode> setNamedItem(const Ref<IDOMNode>& arg) override {
    return Ref<IDOMNode>(static_cast<IDOMNode*>(element_->setAttributeNode(As<IDOMAttr>(arg)).get()));
  }
  Ref<IDOMNode> removeNamedItem(StringView name) override { return Remove(FindAttr(element_->NodeOf(), u"", name)); }
  Ref<IDOMNode> getNamedItemNS(StringView ns, StringView local) override {
    return Wrap(element_->TreeOf(), element_->ContentOf(), FindAttr(element_->NodeOf(), ns, local));
  }
  Ref<IDOMNode> setNamedItemNS(const Ref<IDOMNode>& arg) override {
    return Ref<IDOMNode>(static_cast<IDOMNode*>(element_->setAttributeNodeNS(As<IDOMAttr>(arg)).get()));
  }
  Ref<IDOMNode> removeNamedItemNS(StringView ns, StringView local) override {
    return Remove(FindAttr(element_->NodeOf(), ns, local));
  }

 private:
  Ref<IDOMNode> Remove(Node* a) {
    if (a == nullptr) throw DOMException(SNotFound);
    Ref<IDOMNode> result = Wrap(element_->TreeOf(), element_->ContentOf(), a);
    Release(element_->ContentRef(), a);
    return result;
  }
  Ref<TAdomNode> element_;
};

Ref<IDOMNamedNodeMap> TAdomNode::attributes() {
  if (node_->type != ELEMENT_NODE) return nullptr;
  return Ref<IDOMNamedNodeMap>(new TAdomAttrMap(Ref<TAdomNode>(this)));
}

Ref<IDOMNode> Wrap(const std::shared_ptr<Tree>& tree, const std::shared_ptr<Content>& content, Node* n) {
  if (n == nullptr) return nullptr;
  return Ref<IDOMNode>(static_cast<IDOMNodeEx*>(new TAdomNode(tree, content, n)));
}

class TAdomImplementation final : public TInterfacedObject, public IDOMImplementation {
  KX_IMPLEMENTS(TInterfacedObject, IDOMImplementation)
 public:
  bool hasFeature(StringView feature, StringView version) override { return TAdomNode::hasFeature(feature, version); }
  Ref<IDOMDocumentType> createDocumentType(StringView qualifiedName, StringView publicId,
                                           StringView systemId) override {
    CheckName(qualifiedName);
    // A document type made before its document lives in a tree of its own until it is given one.
    auto tree = std::make_shared<Tree>();
    Node* n = tree->content->NewNode(DOCUMENT_TYPE_NODE);
    n->name = n->localName = String(qualifiedName);
    n->Ids().publicId = String(publicId);
    n->Ids().systemId = String(systemId);
    return Ref<IDOMDocumentType>(static_cast<IDOMDocumentType*>(new TAdomNode(tree, tree->content, n)));
  }
  Ref<IDOMDocument> createDocument(StringView namespaceURI, StringView qualifiedName,
                                   const Ref<IDOMDocumentType>& doctype) override {
    auto tree = std::make_shared<Tree>();
    Ref<IDOMDocument> doc(static_cast<IDOMDocument*>(new TAdomNode(tree, tree->content, &tree->doc)));
    if (doctype) {
      auto* impl = dynamic_cast<TAdomNode*>(static_cast<IDOMNode*>(doctype.get()));
      if (impl == nullptr) throw DOMException(SNativeNodeNull);
      Node* copy = CloneTree(*tree->content, impl->NodeOf(), true);
      InsertChild(*tree->content, &tree->doc, copy, nullptr);
    }
    if (!qualifiedName.empty()) doc->appendChild(Ref<IDOMNode>(doc->createElementNS(namespaceURI, qualifiedName)));
    return doc;
  }
};

}  // namespace

Ref<IDOMImplementation> NewKxAdomImplementation() { return Ref<IDOMImplementation>(new TAdomImplementation); }

void InitializeKxAdomXml() { RegisterDOMVendor(SKxADOMXmlVendor, NewKxAdomImplementation); }

void FinalizeKxAdomXml() {
  UnRegisterDOMVendor(SKxADOMXmlVendor);
  TChunkCache::Instance().Release();
  TNameCache::Instance().Clear();
}

}  // namespace kx
