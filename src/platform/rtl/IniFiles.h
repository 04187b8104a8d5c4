// The platform's in-memory INI file: the one reader of INI text in the tree (log configuration,
// the framework configuration file, the registry store, style files). The file is read whole
// when the object is made; reads answer from memory and never touch the file again.
//
// Rules: a UTF-8 or UTF-16 byte-order mark selects that encoding, no mark means code page 1250;
// sections and keys compare without regard to case; keys and values are trimmed of blanks; the
// first of duplicate keys in a section wins (duplicate sections are merged); lines starting with
// ';' are comments. A missing file is an empty file.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/rtl/Strings.h"

namespace kx {

class TMemIniFile {
 public:
  explicit TMemIniFile(StringView AFileName);
  // An INI file over text already in memory (no file name behind it).
  static std::unique_ptr<TMemIniFile> FromText(StringView AText);

  const String& FileName() const { return fileName_; }

  bool SectionExists(StringView ASection) const;
  bool ValueExists(StringView ASection, StringView AIdent) const;
  // The section names in the order of their first appearance.
  std::vector<String> ReadSections() const;
  // The key names of a section in file order; empty for a missing section.
  std::vector<String> ReadSection(StringView ASection) const;
  String ReadString(StringView ASection, StringView AIdent, StringView ADefault) const;
  // A value that is not a decimal or "$"-hexadecimal integer gives the default.
  std::int32_t ReadInteger(StringView ASection, StringView AIdent, std::int32_t ADefault) const;
  // "0" is false, any other integer true; a value that is not an integer gives the default.
  bool ReadBool(StringView ASection, StringView AIdent, bool ADefault) const;

 private:
  struct Section {
    String name;
    std::vector<std::pair<String, String>> values;
  };
  TMemIniFile() = default;
  void Parse(StringView AText);
  const Section* Find(StringView ASection) const;
  const String* Value(StringView ASection, StringView AIdent) const;

  String fileName_;
  std::vector<Section> sections_;
};

}  // namespace kx
