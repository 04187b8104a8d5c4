/*
 * Loads INI text into an ordered vector of sections, each holding an ordered vector of key and
 * value pairs, and answers reads from it. Both ways of making the object lead to Parse, which
 * alone fills sections_. The reads build on each other: ReadBool goes through ReadInteger, which
 * like ReadString and ValueExists goes through Value and Find, and these scan from the front.
 */
#include "platform/rtl/IniFiles.h"

#include <fstream>
#include <iterator>

#include "platform/rtl/Encoding.h"
#include "platform/rtl/NumberText.h"

namespace kx {

namespace {
constexpr int kNoMarkCodePage = 1250;
}

TMemIniFile::TMemIniFile(StringView AFileName) : fileName_(AFileName) {
  std::ifstream in(StringToUtf8(AFileName), std::ios::binary);
  // A file that cannot be opened leaves no sections, so reads give their defaults, while FileName
  // still returns the name asked for.
  if (!in) return;
  const TBytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const TEncoding* encoding = nullptr;
  const int preamble = TEncoding::GetBufferEncoding(bytes, encoding, &TEncoding::Shared(kNoMarkCodePage));
  // The mark is skipped because it would otherwise stand before the first line's text and hide a
  // leading '['.
  Parse(encoding->GetString(bytes, preamble, static_cast<int>(bytes.size()) - preamble));
}

std::unique_ptr<TMemIniFile> TMemIniFile::FromText(StringView AText) {
  // The default constructor is private, so std::make_unique could not call it.
  std::unique_ptr<TMemIniFile> ini(new TMemIniFile());
  ini->Parse(AText);
  return ini;
}

void TMemIniFile::Parse(StringView AText) {
  Section* current = nullptr;
  std::size_t start = 0;
  while (start <= AText.size()) {
    std::size_t end = AText.find_first_of(u"\r\n", start);
    if (end == StringView::npos) end = AText.size();
    const String line = Trim(AText.substr(start, end - start));
    start = end + 1;
    // A CR LF pair counts as one break: in "a\r\nb" end is 1, and start goes from 2 to 3.
    if (end < AText.size() && AText[end] == u'\r' && end + 1 < AText.size() && AText[end + 1] == u'\n') ++start;
    if (line.empty() || line[0] == u';') continue;
    if (line[0] == u'[') {
      const std::size_t close = line.find(u']');
      // For "[ab] x" close is 3, so two characters are taken and the rest is dropped; without a
      // ']' the name runs to the end of the line.
      const String name = Trim(StringView(line).substr(1, close == String::npos ? String::npos : close - 1));
      current = const_cast<Section*>(Find(name));
      if (current == nullptr) {
        sections_.push_back({name, {}});
        // Taken again after each push_back, which may move the sections in memory.
        current = &sections_.back();
      }
      continue;
    }
    // Keys ahead of the first section header have no section to go to and are dropped.
    if (current == nullptr) continue;
    // The first '=' splits the line, so "a=b=c" gives key a and value b=c.
    const std::size_t eq = line.find(u'=');
    if (eq == String::npos) continue;
    const String key = Trim(StringView(line).substr(0, eq));
    bool known = false;
    for (const auto& kv : current->values) known = known || SameText(kv.first, key);
    if (!known) current->values.emplace_back(key, Trim(StringView(line).substr(eq + 1)));
  }
}

const TMemIniFile::Section* TMemIniFile::Find(StringView ASection) const {
  for (const Section& s : sections_)
    if (SameText(s.name, ASection)) return &s;
  return nullptr;
}

const String* TMemIniFile::Value(StringView ASection, StringView AIdent) const {
  const Section* section = Find(ASection);
  if (section == nullptr) return nullptr;
  for (const auto& kv : section->values)
    if (SameText(kv.first, AIdent)) return &kv.second;
  return nullptr;
}

bool TMemIniFile::SectionExists(StringView ASection) const { return Find(ASection) != nullptr; }

bool TMemIniFile::ValueExists(StringView ASection, StringView AIdent) const {
  return Value(ASection, AIdent) != nullptr;
}

std::vector<String> TMemIniFile::ReadSections() const {
  std::vector<String> names;
  for (const Section& s : sections_) names.push_back(s.name);
  return names;
}

std::vector<String> TMemIniFile::ReadSection(StringView ASection) const {
  std::vector<String> names;
  if (const Section* section = Find(ASection))
    for (const auto& kv : section->values) names.push_back(kv.first);
  return names;
}

String TMemIniFile::ReadString(StringView ASection, StringView AIdent, StringView ADefault) const {
  const String* value = Value(ASection, AIdent);
  return value != nullptr ? *value : String(ADefault);
}

std::int32_t TMemIniFile::ReadInteger(StringView ASection, StringView AIdent, std::int32_t ADefault) const {
  const String* value = Value(ASection, AIdent);
  int result = 0;
  if (value == nullptr || !TryStrToInt(*value, result)) return ADefault;
  return result;
}

bool TMemIniFile::ReadBool(StringView ASection, StringView AIdent, bool ADefault) const {
  return ReadInteger(ASection, AIdent, ADefault ? 1 : 0) != 0;
}

}  // namespace kx
