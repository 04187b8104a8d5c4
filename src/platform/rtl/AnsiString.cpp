/*
 * Converts between UTF-16 text and bytes of a code page through shared encodings, and packs bytes
 * into the length-prefixed short string.
 */
#include "platform/rtl/AnsiString.h"

#include <algorithm>
#include <cstring>

namespace kx {

ShortString::ShortString(std::string_view bytes) {
  // Cut first so that the length fits its single byte: 300 bytes store 255.
  const std::size_t n = std::min<std::size_t>(bytes.size(), MaxLength);
  data_[0] = static_cast<std::uint8_t>(n);
  if (n > 0) std::memcpy(data_.data() + 1, bytes.data(), n);
}

AnsiString StringToAnsi(StringView text, int codePage) {
  // Resolved once, so the encoding used and the page stamped on the result agree.
  if (codePage == CP_ACP) codePage = DefaultSystemCodePage();
  const TBytes bytes = TEncoding::Shared(codePage).GetBytes(text);
  return AnsiString(std::string(bytes.begin(), bytes.end()), codePage);
}

String AnsiToString(const AnsiString& text) { return AnsiBytesToString(text.Bytes(), text.CodePage()); }

String AnsiBytesToString(std::string_view bytes, int codePage) {
  if (bytes.empty()) return {};
  return TEncoding::Shared(codePage).GetString(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                               static_cast<int>(bytes.size()));
}

}  // namespace kx
