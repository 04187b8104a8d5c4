/*
 * Converts between UTF-16 text and bytes of a code page. The public TEncoding calls check sizes,
 * ask a core method how much room is needed, allocate, let a second core method fill the buffer
 * and cut the result to what was written. TMBCSEncoding works from 256-entry tables for
 * single-byte pages and calls ICU for the others; UTF-8 goes through the string helpers and UTF-16
 * is split into bytes directly. ICU's aliases and a small table link code page numbers to
 * converters. Shared instances and loaded tables are cached for the process, each cache behind its
 * own mutex.
 */
#include "platform/rtl/Encoding.h"

#include <strings.h>
#include <unicode/ucnv.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

namespace kx {

namespace rtl_encoding {

// A function-local static is ready on first use, even from another file's static initialiser; the
// atomic lets one thread change the default while others read it.
std::atomic<int>& DefaultCodePageSlot() {
  static std::atomic<int> slot{1250};
  return slot;
}

// The core methods and ICU take int counts, so a larger size raises here instead of turning
// negative in the cast.
int CheckedCount(std::size_t n) {
  if (n > static_cast<std::size_t>(INT_MAX)) throw EArgumentOutOfRangeException(SArgumentOutOfRange);
  return static_cast<int>(n);
}

// The names Windows gives its code pages: the number left-aligned in five places, a blank, the
// description. Files and logs show them, so the common ones read as they always did.
String NameOfCodePage(int codePage, const std::string& icuName) {
  static const std::map<int, const char16_t*> known = {
      {437, u"(OEM - United States)"},     {852, u"(OEM - Latin II)"},
      {866, u"(OEM - Russian)"},           {1250, u"(ANSI - Central Europe)"},
      {1251, u"(ANSI - Cyrillic)"},        {1252, u"(ANSI - Latin I)"},
      {1253, u"(ANSI - Greek)"},           {1254, u"(ANSI - Turkish)"},
      {1257, u"(ANSI - Baltic)"},          {20127, u"(US-ASCII)"},
      {28591, u"(ISO 8859-1 Latin I)"},    {28592, u"(ISO 8859-2 Central Europe)"},
      {65001, u"(UTF-8)"},                 {1200, u"(Unicode)"},
      {1201, u"(Unicode - Big-Endian)"},
  };
  // 852 is padded to five places and then gets the separating blank, three blanks in all; 28592
  // already fills the five and gets one. A page outside the table shows ICU's converter name in
  // the parentheses.
  String number = IntToStr(codePage);
  while (number.size() < 5) number += u' ';
  number += u' ';
  auto it = known.find(codePage);
  if (it != known.end()) return number + it->second;
  return number + u"(" + Utf8ToString(icuName) + u")";
}

// Bytes that ICU's tables leave undefined but the Windows code page maps.
struct ByteCorrection {
  int codePage;
  std::uint8_t byte;
  char16_t ch;
};
// Load consults this table only where ICU answered U+FFFD, so an entry cannot override a character
// that ICU does map.
constexpr ByteCorrection kByteCorrections[] = {
    {852, 0xAA, u'\u00AC'},
};

// Windows code pages whose ICU converter carries no "windows-<n>" or "cp<n>" alias, by the
// converter's own ICU name.
struct CodePageName {
  int codePage;
  const char* icuName;
};
constexpr CodePageName kCodePagesByIcuName[] = {
    {28591, "ISO-8859-1"},
};

// Owns one ICU converter. The constructor does not throw: a name ICU cannot open leaves handle
// null, and callers have to test for that. Copying is disabled because two owners would close the
// same handle twice.
struct IcuConverter {
  UConverter* handle = nullptr;
  explicit IcuConverter(const std::string& name) {
    UErrorCode status = U_ZERO_ERROR;
    handle = ucnv_open(name.c_str(), &status);
    if (U_FAILURE(status)) {
      if (handle) ucnv_close(handle);
      handle = nullptr;
      return;
    }
    // One replacement for every character a code page cannot hold.
    status = U_ZERO_ERROR;
    ucnv_setSubstChars(handle, "?", 1, &status);
  }
  ~IcuConverter() {
    if (handle) ucnv_close(handle);
  }
  IcuConverter(const IcuConverter&) = delete;
  IcuConverter& operator=(const IcuConverter&) = delete;
};

// ICU's canonical name of the converter that a name or alias opens; empty when ICU knows none.
std::string CanonicalIcuName(const std::string& name) {
  // Different aliases of one converter come out as the same string here, which is what lets the
  // functions below compare converters by name.
  IcuConverter converter(name);
  if (converter.handle == nullptr) return std::string();
  UErrorCode status = U_ZERO_ERROR;
  const char* canonical = ucnv_getName(converter.handle, &status);
  return U_SUCCESS(status) && canonical ? std::string(canonical) : std::string();
}

// The ICU name under which a Windows code page is found: its "windows-<n>" alias, else the
// "cp<n>" alias that the IBM code pages of the same number carry, else the converter named in
// the table above. Empty when ICU has none of them.
std::string IcuNameOfCodePage(int codePage) {
  if (codePage <= 0) return std::string();
  // The order decides when both aliases exist but open different converters: the "windows-" one
  // wins. What is returned is the canonical name, not the alias that matched, so CodePageOfIcuName
  // can compare it directly.
  for (const std::string& alias : {"windows-" + std::to_string(codePage), "cp" + std::to_string(codePage)}) {
    std::string canonical = CanonicalIcuName(alias);
    if (!canonical.empty()) return canonical;
  }
  for (const CodePageName& entry : kCodePagesByIcuName)
    if (entry.codePage == codePage) return CanonicalIcuName(entry.icuName);
  return std::string();
}

// The Windows code page of a converter name or alias as ICU knows it; 0 when it has none.
int CodePageOfIcuName(const std::string& name) {
  const std::string canonical = CanonicalIcuName(name);
  if (canonical.empty()) return 0;
  UErrorCode status = U_ZERO_ERROR;
  const int aliases = ucnv_countAliases(canonical.c_str(), &status);
  int ibmNumber = 0;
  for (int i = 0; U_SUCCESS(status) && i < aliases; ++i) {
    const char* alias = ucnv_getAlias(canonical.c_str(), static_cast<std::uint16_t>(i), &status);
    if (U_FAILURE(status) || alias == nullptr) break;
    // A "windows-" alias settles the answer at once, while a "cp" number is only remembered,
    // because a "windows-" alias may still follow in ICU's list.
    if (strncasecmp(alias, "windows-", 8) == 0 && std::atoi(alias + 8) > 0) return std::atoi(alias + 8);
    // The "cp" number counts only if it leads back to this same converter. If "windows-<n>" opens
    // another converter, page n belongs to that one and the alias is passed over. The atoi test
    // drops aliases with no number after "cp".
    if (ibmNumber == 0 && strncasecmp(alias, "cp", 2) == 0 && std::atoi(alias + 2) > 0 &&
        IcuNameOfCodePage(std::atoi(alias + 2)) == canonical)
      ibmNumber = std::atoi(alias + 2);
  }
  // The table comes before the remembered "cp" number, so ISO-8859-1 reports 28591 even when ICU
  // also lists a "cp" alias for it.
  for (const CodePageName& entry : kCodePagesByIcuName)
    if (CanonicalIcuName(entry.icuName) == canonical) return entry.codePage;
  return ibmNumber;
}

}  // namespace rtl_encoding

int DefaultSystemCodePage() { return rtl_encoding::DefaultCodePageSlot().load(); }

// Affects later look-ups of CP_ACP only; encodings that already exist keep the page they were made
// with.
void SetDefaultSystemCodePage(int codePage) { rtl_encoding::DefaultCodePageSlot().store(codePage); }

// ---------------------------------------------------------------------------------------------
// TEncoding

TBytes TEncoding::GetBytes(StringView chars) const {
  const int charCount = rtl_encoding::CheckedCount(chars.size());
  // Empty text ends here, so the core methods are not called from here with a zero count or with
  // the data pointer of an empty view.
  if (charCount == 0) return {};
  const int byteCount = GetByteCountCore(chars.data(), charCount);
  TBytes bytes(static_cast<std::size_t>(byteCount));
  const int written = GetBytesCore(chars.data(), charCount, bytes.data(), byteCount);
  // The count only sizes the buffer; the number really written decides the final length, so no
  // unused zero bytes remain at the end.
  bytes.resize(static_cast<std::size_t>(written));
  return bytes;
}

int TEncoding::GetByteCount(StringView chars) const {
  const int charCount = rtl_encoding::CheckedCount(chars.size());
  return charCount == 0 ? 0 : GetByteCountCore(chars.data(), charCount);
}

String TEncoding::GetString(const std::uint8_t* bytes, int count) const {
  // A null pointer or a count of zero or less yields empty text, not an error; the range check is
  // left to the overload that takes an index.
  if (count <= 0 || bytes == nullptr) return {};
  const int charCount = GetCharCountCore(bytes, count);
  String text(static_cast<std::size_t>(charCount), u'\0');
  const int written = GetCharsCore(bytes, count, text.data(), charCount);
  text.resize(static_cast<std::size_t>(written));
  return text;
}

String TEncoding::GetString(const TBytes& bytes) const {
  return GetString(bytes.data(), rtl_encoding::CheckedCount(bytes.size()));
}

String TEncoding::GetString(const TBytes& bytes, int index, int count) const {
  const int size = rtl_encoding::CheckedCount(bytes.size());
  // Written as a subtraction because index + count could overflow an int. With size 10, index 8
  // and count 3 the test is 8 > 7 and raises; index 10 with count 0 passes and gives empty text.
  if (index < 0 || count < 0 || index > size - count) throw EArgumentOutOfRangeException(SArgumentOutOfRange);
  return GetString(bytes.data() + index, count);
}

int TEncoding::GetCharCount(const TBytes& bytes) const {
  const int size = rtl_encoding::CheckedCount(bytes.size());
  return size == 0 ? 0 : GetCharCountCore(bytes.data(), size);
}

TBytes TEncoding::Convert(const TEncoding& source, const TEncoding& destination, const TBytes& bytes) {
  // The text passes through UTF-16, so whatever the source cannot decode or the destination cannot
  // hold is already replaced in the result.
  return destination.GetBytes(source.GetString(bytes));
}

std::unique_ptr<TEncoding> TEncoding::GetEncoding(int codePage) {
  // Resolved before the switch, so a default of UTF-8 or UTF-16 gets its own class too. A page ICU
  // does not know raises from the TMBCSEncoding constructor.
  if (codePage == CP_ACP) codePage = DefaultSystemCodePage();
  switch (codePage) {
    case CP_UTF8:
      return std::make_unique<TUTF8Encoding>();
    case CP_UTF16LE:
      return std::make_unique<TUnicodeEncoding>();
    case CP_UTF16BE:
      return std::make_unique<TBigEndianUnicodeEncoding>();
    default:
      return std::make_unique<TMBCSEncoding>(codePage);
  }
}

std::unique_ptr<TEncoding> TEncoding::GetEncoding(StringView encodingName) {
  const std::string name = StringToUtf8(Trim(encodingName));
  if (!name.empty()) {
    // A bare "UTF-16" has no Windows alias; Windows reads it as the little-endian form.
    if (rtl_encoding::CanonicalIcuName(name) == "UTF-16") return GetEncoding(CP_UTF16LE);
    // The number found goes through the other overload, so an alias and its code page number
    // produce the same kind of object. A blank name, an unknown one and one without a code page
    // all end in the error below.
    const int codePage = rtl_encoding::CodePageOfIcuName(name);
    if (codePage > 0) return GetEncoding(codePage);
  }
  throw EEncodingError(SInvalidEncodingName);
}

namespace rtl_encoding {

// Entries are added but not erased, and each encoding sits behind its own pointer, so the
// references that TEncoding::Shared returns stay valid while the map grows.
struct SharedInstances {
  std::mutex lock;
  std::map<int, std::unique_ptr<TEncoding>> byCodePage;
};

SharedInstances& Shared() {
  static SharedInstances instances;
  return instances;
}

}  // namespace rtl_encoding

const TEncoding& TEncoding::Shared(int codePage) {
  if (codePage == CP_ACP) codePage = DefaultSystemCodePage();
  rtl_encoding::SharedInstances& shared = rtl_encoding::Shared();
  std::lock_guard<std::mutex> guard(shared.lock);
  auto it = shared.byCodePage.find(codePage);
  // GetEncoding runs with the lock held, so nothing it calls may come back to Shared: the mutex is
  // not recursive. If it throws, the map is left without an entry and the next call tries again.
  if (it == shared.byCodePage.end()) it = shared.byCodePage.emplace(codePage, GetEncoding(codePage)).first;
  return *it->second;
}

const TEncoding& TEncoding::UTF8() { return Shared(CP_UTF8); }
const TEncoding& TEncoding::Unicode() { return Shared(CP_UTF16LE); }
const TEncoding& TEncoding::BigEndianUnicode() { return Shared(CP_UTF16BE); }
const TEncoding& TEncoding::ASCII() { return Shared(CP_USASCII); }
// The default page is read at every call, so after SetDefaultSystemCodePage this may return
// another instance; references handed out earlier remain valid.
const TEncoding& TEncoding::Default() { return Shared(CP_ACP); }
const TEncoding& TEncoding::ANSI() { return Shared(CP_ACP); }

// Compares addresses, not code pages: an object from GetEncoding or Clone is not standard even
// when a shared one exists for the same page. A non-null pointer is dereferenced, so it must point
// to a live encoding.
bool TEncoding::IsStandardEncoding(const TEncoding* encoding) {
  if (encoding == nullptr) return false;
  rtl_encoding::SharedInstances& shared = rtl_encoding::Shared();
  std::lock_guard<std::mutex> guard(shared.lock);
  auto it = shared.byCodePage.find(encoding->CodePage());
  return it != shared.byCodePage.end() && it->second.get() == encoding;
}

// Returns how many bytes to skip before decoding. A null encoding asks for detection and is set to
// the first candidate whose preamble opens the buffer, else to the fallback with 0. An encoding
// passed in is kept, even if the buffer starts with the preamble of another.
int TEncoding::GetBufferEncoding(const TBytes& buffer, const TEncoding*& encoding,
                                 const TEncoding* defaultEncoding) {
  auto startsWith = [&buffer](const TBytes& preamble) {
    // An empty preamble would match every buffer, so it counts as no match.
    return !preamble.empty() && buffer.size() >= preamble.size() &&
           std::equal(preamble.begin(), preamble.end(), buffer.begin());
  };
  if (encoding == nullptr) {
    for (const TEncoding* candidate : {&UTF8(), &Unicode(), &BigEndianUnicode()}) {
      const TBytes preamble = candidate->GetPreamble();
      if (startsWith(preamble)) {
        encoding = candidate;
        return static_cast<int>(preamble.size());
      }
    }
    encoding = defaultEncoding ? defaultEncoding : &Default();
    return 0;
  }
  const TBytes preamble = encoding->GetPreamble();
  return startsWith(preamble) ? static_cast<int>(preamble.size()) : 0;
}

// ---------------------------------------------------------------------------------------------
// TMBCSEncoding

struct TMBCSEncoding::Impl {
  int codePage = 0;
  std::string icuName;
  bool singleByte = false;
  int maxCharSize = 1;
  // Both tables are filled for single-byte pages only. U+FFFD in decode marks a byte without a
  // character, and encode leaves such bytes out.
  std::array<char16_t, 256> decode{};
  std::unordered_map<char16_t, std::uint8_t> encode;
};

std::shared_ptr<const TMBCSEncoding::Impl> TMBCSEncoding::Load(int codePage) {
  static std::mutex lock;
  static std::map<int, std::shared_ptr<const TMBCSEncoding::Impl>> loaded;
  // Held through the whole build, so two threads cannot load the same page twice. Once published,
  // an Impl is const and is read without a lock. A page that fails throws before it is stored.
  std::lock_guard<std::mutex> guard(lock);
  if (auto it = loaded.find(codePage); it != loaded.end()) return it->second;

  const std::string icuName = rtl_encoding::IcuNameOfCodePage(codePage);
  if (icuName.empty()) throw EEncodingError(SInvalidCodePage);
  rtl_encoding::IcuConverter converter(icuName);
  if (converter.handle == nullptr) throw EEncodingError(SInvalidCodePage);

  auto impl = std::make_shared<TMBCSEncoding::Impl>();
  impl->codePage = codePage;
  UErrorCode status = U_ZERO_ERROR;
  impl->icuName = ucnv_getName(converter.handle, &status);
  impl->maxCharSize = ucnv_getMaxCharSize(converter.handle);
  impl->singleByte = impl->maxCharSize == 1 && ucnv_getMinCharSize(converter.handle) == 1;
  if (impl->singleByte) {
    for (int b = 0; b < 256; ++b) {
      char16_t ch = static_cast<char16_t>(b);
      // Bytes below 0x80 stand for themselves without asking ICU; the upper half alone comes from
      // its tables.
      if (b >= 0x80) {
        const char in = static_cast<char>(b);
        UChar out[4];
        status = U_ZERO_ERROR;
        // Each byte starts from a clean converter state, so its answer does not depend on the byte
        // before it.
        ucnv_resetToUnicode(converter.handle);
        const int32_t n = ucnv_toUChars(converter.handle, out, 4, &in, 1, &status);
        // One byte must give exactly one UTF-16 unit to fit the table; an error or any other
        // length is stored as undefined.
        ch = (U_SUCCESS(status) && n == 1) ? static_cast<char16_t>(out[0]) : u'\uFFFD';
        for (const rtl_encoding::ByteCorrection& c : rtl_encoding::kByteCorrections)
          if (c.codePage == codePage && c.byte == b && ch == u'\uFFFD') ch = c.ch;
      }
      impl->decode[static_cast<std::size_t>(b)] = ch;
      // emplace keeps the first entry, so if two bytes decode to the same character, encoding
      // writes the lower byte.
      if (ch != u'\uFFFD') impl->encode.emplace(ch, static_cast<std::uint8_t>(b));
    }
  }
  loaded.emplace(codePage, impl);
  return impl;
}

// CP_ACP is turned into a real number first; otherwise the cache in Load would tie page 0 to
// whatever the default was at the first call.
TMBCSEncoding::TMBCSEncoding(int codePage)
    : TMBCSEncoding(Load(codePage == CP_ACP ? DefaultSystemCodePage() : codePage)) {}

TMBCSEncoding::TMBCSEncoding(std::shared_ptr<const Impl> impl)
    : TEncoding(impl->codePage, rtl_encoding::NameOfCodePage(impl->codePage, impl->icuName), impl->singleByte),
      impl_(std::move(impl)) {}

TMBCSEncoding::~TMBCSEncoding() = default;

// Built again from the number, but Load finds the page in its cache, so the clone shares the same
// tables.
std::unique_ptr<TEncoding> TMBCSEncoding::Clone() const { return std::make_unique<TMBCSEncoding>(CodePage()); }

// Allows for one character more than asked: 10 characters at 2 bytes each give 22.
int TMBCSEncoding::GetMaxByteCount(int charCount) const { return (charCount + 1) * impl_->maxCharSize; }

int TMBCSEncoding::GetMaxCharCount(int byteCount) const { return byteCount; }

int TMBCSEncoding::GetByteCountCore(const char16_t* chars, int charCount) const {
  if (impl_->singleByte) return charCount;
  // A converter is opened per call because ICU converters carry state and must not be used by
  // several threads at once.
  rtl_encoding::IcuConverter converter(impl_->icuName);
  if (converter.handle == nullptr) throw EEncodingError(SInvalidCodePage);
  UErrorCode status = U_ZERO_ERROR;
  // With no buffer ICU only measures: it returns the length needed and sets an overflow status,
  // which is expected here and therefore not tested.
  const int32_t n = ucnv_fromUChars(converter.handle, nullptr, 0, chars, charCount, &status);
  return n;
}

int TMBCSEncoding::GetBytesCore(const char16_t* chars, int charCount, std::uint8_t* bytes, int byteCount) const {
  if (impl_->singleByte) {
    const int n = std::min(charCount, byteCount);
    for (int i = 0; i < n; ++i) {
      auto it = impl_->encode.find(chars[i]);
      // Each UTF-16 unit is looked up by itself, so a character outside the basic plane, being a
      // surrogate pair, becomes two question marks. That matches the count of one byte per unit
      // above.
      bytes[i] = it != impl_->encode.end() ? it->second : static_cast<std::uint8_t>('?');
    }
    return n;
  }
  rtl_encoding::IcuConverter converter(impl_->icuName);
  if (converter.handle == nullptr) throw EEncodingError(SInvalidCodePage);
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = ucnv_fromUChars(converter.handle, reinterpret_cast<char*>(bytes), byteCount, chars,
                                    charCount, &status);
  // ICU returns the full length needed even when the buffer is too short, so the result is capped
  // at what the buffer can hold.
  return std::min<int>(n, byteCount);
}

int TMBCSEncoding::GetCharCountCore(const std::uint8_t* bytes, int byteCount) const {
  if (impl_->singleByte) return byteCount;
  rtl_encoding::IcuConverter converter(impl_->icuName);
  if (converter.handle == nullptr) throw EEncodingError(SInvalidCodePage);
  UErrorCode status = U_ZERO_ERROR;
  // Measures in the same way as GetByteCountCore, here in UTF-16 units.
  return ucnv_toUChars(converter.handle, nullptr, 0, reinterpret_cast<const char*>(bytes), byteCount, &status);
}

int TMBCSEncoding::GetCharsCore(const std::uint8_t* bytes, int byteCount, char16_t* chars, int charCount) const {
  if (impl_->singleByte) {
    const int n = std::min(charCount, byteCount);
    // A byte cannot exceed 255, so the index always lies within the table.
    for (int i = 0; i < n; ++i) chars[i] = impl_->decode[bytes[i]];
    return n;
  }
  rtl_encoding::IcuConverter converter(impl_->icuName);
  if (converter.handle == nullptr) throw EEncodingError(SInvalidCodePage);
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = ucnv_toUChars(converter.handle, chars, charCount, reinterpret_cast<const char*>(bytes),
                                  byteCount, &status);
  return std::min<int>(n, charCount);
}

// ---------------------------------------------------------------------------------------------
// UTF-8 and UTF-16

TUTF8Encoding::TUTF8Encoding() : TEncoding(CP_UTF8, rtl_encoding::NameOfCodePage(CP_UTF8, "UTF-8"), false) {}

int TUTF8Encoding::GetByteCountCore(const char16_t* chars, int charCount) const {
  // The text is converted in full just to be measured, so GetBytes on this class converts it
  // twice.
  return rtl_encoding::CheckedCount(StringToUtf8(StringView(chars, static_cast<std::size_t>(charCount))).size());
}

int TUTF8Encoding::GetBytesCore(const char16_t* chars, int charCount, std::uint8_t* bytes, int byteCount) const {
  const std::string utf8 = StringToUtf8(StringView(chars, static_cast<std::size_t>(charCount)));
  // A buffer shorter than the converted text cuts it at a byte, which can fall inside a multi-byte
  // character; a buffer sized by GetByteCountCore avoids that.
  const int n = std::min(rtl_encoding::CheckedCount(utf8.size()), byteCount);
  std::memcpy(bytes, utf8.data(), static_cast<std::size_t>(n));
  return n;
}

int TUTF8Encoding::GetCharCountCore(const std::uint8_t* bytes, int byteCount) const {
  const std::string_view utf8(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(byteCount));
  // Counts UTF-16 units, not characters: a four-byte sequence takes two.
  return rtl_encoding::CheckedCount(Utf8ToString(utf8).size());
}

int TUTF8Encoding::GetCharsCore(const std::uint8_t* bytes, int byteCount, char16_t* chars, int charCount) const {
  const std::string_view utf8(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(byteCount));
  const String text = Utf8ToString(utf8);
  const int n = std::min(rtl_encoding::CheckedCount(text.size()), charCount);
  std::copy_n(text.data(), n, chars);
  return n;
}

TUnicodeEncoding::TUnicodeEncoding()
    : TEncoding(CP_UTF16LE, rtl_encoding::NameOfCodePage(CP_UTF16LE, "UTF-16LE"), false) {}

// Inherits the core methods of TUnicodeEncoding; the answer of BigEndian() is what swaps the bytes
// there.
TBigEndianUnicodeEncoding::TBigEndianUnicodeEncoding()
    : TUnicodeEncoding(CP_UTF16BE, rtl_encoding::NameOfCodePage(CP_UTF16BE, "UTF-16BE")) {}

int TUnicodeEncoding::GetByteCountCore(const char16_t*, int charCount) const { return charCount * 2; }

int TUnicodeEncoding::GetBytesCore(const char16_t* chars, int charCount, std::uint8_t* bytes, int byteCount) const {
  // Only whole units are written: a 5-byte buffer takes two and leaves its last byte untouched.
  const int n = std::min(charCount, byteCount / 2);
  const bool big = BigEndian();
  for (int i = 0; i < n; ++i) {
    const auto lo = static_cast<std::uint8_t>(chars[i] & 0xFF);
    const auto hi = static_cast<std::uint8_t>(chars[i] >> 8);
    // U+010D is written as 0D 01 in little-endian order and as 01 0D in big-endian order.
    bytes[2 * i] = big ? hi : lo;
    bytes[2 * i + 1] = big ? lo : hi;
  }
  return n * 2;
}

// An odd byte at the end is dropped: 5 bytes count as 2 characters, and GetCharsCore reads no
// further than that.
int TUnicodeEncoding::GetCharCountCore(const std::uint8_t*, int byteCount) const { return byteCount / 2; }

int TUnicodeEncoding::GetCharsCore(const std::uint8_t* bytes, int byteCount, char16_t* chars, int charCount) const {
  const int n = std::min(byteCount / 2, charCount);
  const bool big = BigEndian();
  for (int i = 0; i < n; ++i) {
    const unsigned first = bytes[2 * i];
    const unsigned second = bytes[2 * i + 1];
    // Little-endian 0D 01 gives 01 << 8 | 0D, which is U+010D. Units are copied without pairing
    // surrogates, so a lone one passes through unchanged.
    chars[i] = static_cast<char16_t>(big ? (first << 8 | second) : (second << 8 | first));
  }
  return n;
}

}  // namespace kx
