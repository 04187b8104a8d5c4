/*
 * Wraps one archive at a time: Open makes the archive object and Connect gives it the error
 * handler and the password, after which entries are listed, read, added or extracted until Close
 * saves it. Almost every operation reaches the archive through ZipFile, which asserts that one is
 * open. Names passed in for lookup or storage are first turned to forward slashes, so both
 * spellings find the same entry. Extraction has two steps: TargetOf turns an entry name into a
 * checked path, then ExtractEntry makes folders and writes the file.
 */
#include "hbd/uZipFile.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "core/iKRLFileUtils.h"

namespace kx {
namespace {

String WithSlashes(StringView AName) {
  String name(AName);
  for (char16_t& c : name)
    if (c == u'\\') c = u'/';
  return name;
}

[[noreturn]] void RaiseExtractError(StringView AName) { throw EExtractZipFile(SZipFileExtractError, {String(AName)}); }

}  // namespace

// Close may throw when the save fails, and an exception leaving a destructor would end the
// program.
TKxZipFile::~TKxZipFile() {
  try {
    Close();
  } catch (...) {
    // Nothing can be told from here; a caller that wants to know closes first.
  }
}

TZipArchive& TKxZipFile::ZipFile(int ALine) {
  if (!fZipFile) AssertionFailure(StringView(), SZipFileUnit, ALine);
  return *fZipFile;
}

// Handler and password belong to the archive object, so both Open overloads must call this after
// making a new one.
void TKxZipFile::Connect() {
  fZipFile->SetItemFailureHandler([](TZipItemOperation AOperation, const String& AItemName, const String&) {
    // EExtractZipFile derives from EZipFile, so a caller catching the latter gets both kinds of
    // failure.
    if (AOperation == TZipItemOperation::Extract) RaiseExtractError(AItemName);
    throw EZipFile(SZipFileError, {AItemName});
  });
  if (!fPassword.empty()) fZipFile->SetPassword(fPassword);
}

void TKxZipFile::SetPassword(StringView AValue) {
  fPassword = AValue;
  if (fZipFile) fZipFile->SetPassword(fPassword);
}

String TKxZipFile::GetFileName(std::int32_t AIndex) { return ZipFile(__LINE__).Name(AIndex); }

std::int32_t TKxZipFile::FileCount() { return ZipFile(__LINE__).Count(); }

std::int32_t TKxZipFile::GetModifiedDateTime(std::int32_t AIndex) {
  TZipArchive& zip = ZipFile(__LINE__);
  // An index out of range answers 0 here, whereas GetFileName hands its index to the archive
  // unchecked.
  return AIndex >= 0 && AIndex < zip.Count() ? zip.PackedDateTime(AIndex) : 0;
}

std::uint64_t TKxZipFile::GetUncompressSize(std::int32_t AIndex) {
  TZipArchive& zip = ZipFile(__LINE__);
  return AIndex >= 0 && AIndex < zip.Count() ? zip.UncompressedSize(AIndex) : 0;
}

void TKxZipFile::Open(StringView AFileName, std::int32_t AOpenMode) {
  TZipOpenMode mode = TZipOpenMode::ReadOnly;
  switch (AOpenMode) {
    case 0:
      mode = TZipOpenMode::ReadOnly;
      break;
    case 1:
      mode = TZipOpenMode::ReadWrite;
      break;
    case 2:
      mode = TZipOpenMode::Create;
      break;
    default:
      AssertionFailure(StringView(), SZipFileUnit, __LINE__);
  }
  // Comes before the existence test, because saving the archive still open may create the very
  // file about to be opened. If the save throws, nothing new is opened.
  Close();
  // A missing archive is a new one, whatever the mode asked.
  if (!KRLFile::Exists(AFileName)) mode = TZipOpenMode::Create;
  fZipFile = std::make_unique<TZipArchive>(AFileName, mode);
  Connect();
}

void TKxZipFile::Open(TStream& AStream) {
  Close();
  fZipFile = std::make_unique<TZipArchive>(AStream);
  Connect();
}

void TKxZipFile::Close() {
  // Released before the save, so that an archive that cannot be written is gone all the same.
  std::unique_ptr<TZipArchive> zip = std::move(fZipFile);
  if (zip) zip->Save();
}

void TKxZipFile::Read(StringView AFileName, TStream& AStream) {
  const std::int32_t index = IndexOf(AFileName);
  if (index < 0) RaiseExtractError(WithSlashes(AFileName));
  // IndexOf has already asserted that an archive is open, so fZipFile can be used directly.
  fZipFile->ExtractToStream(index, AStream);
}

void TKxZipFile::Read(std::int32_t AIndex, TStream& AStream) {
  TZipArchive& zip = ZipFile(__LINE__);
  Read(zip.Name(AIndex), AStream);
}

void TKxZipFile::Add(StringView AFileName, StringView AArchiveFileName) {
  TZipArchive& zip = ZipFile(__LINE__);
  // Opened here so that a file that cannot be read raises the file error, before the archive
  // sees it.
  TFileStream file(AFileName, fmOpenRead | fmShareDenyWrite);
  // A given name keeps its folders, so docs\a.txt is stored as docs/a.txt.
  const String name = AArchiveFileName.empty() ? KRLFile::ExtractFileNameFromWindowsPath(AFileName)
                                               : WithSlashes(AArchiveFileName);
  zip.AddFromFile(AFileName, name);
}

void TKxZipFile::Add(TStream& AStream, StringView AArchiveFileName) {
  ZipFile(__LINE__).AddFromStream(AStream, WithSlashes(AArchiveFileName));
}

std::int32_t TKxZipFile::IndexOf(StringView AFileName) { return ZipFile(__LINE__).IndexOf(WithSlashes(AFileName)); }

String TKxZipFile::TargetOf(const String& AEntryName, StringView APath, bool ACreateSubdirs) {
  const String name = WithSlashes(AEntryName);
  String base(APath);
  if (!base.empty() && base.back() != u'/') base += u'/';
  if (!ACreateSubdirs) {
    // Without subfolders only the part after the last slash counts: docs/a.txt gives a.txt, and
    // the folder entry docs/ gives an empty name and so no target.
    const String file = name.substr(name.rfind(u'/') == String::npos ? 0 : name.rfind(u'/') + 1);
    if (file.empty()) return String();
    if (file == u"..") RaiseExtractError(AEntryName);
    return file == u"." ? String() : base + file;
  }
  if (!name.empty() && name.front() == u'/') RaiseExtractError(AEntryName);
  String relative;
  std::size_t start = 0;
  // The bound includes name.size(), so an empty name or a closing slash yields one last empty
  // part, which is skipped below.
  while (start <= name.size()) {
    std::size_t end = name.find(u'/', start);
    if (end == String::npos) end = name.size();
    const String part = name.substr(start, end - start);
    if (part == u"..") RaiseExtractError(AEntryName);
    // Empty and "." parts are dropped: with APath out, the entry a//./b\c/ becomes out/a/b/c/.
    if (!part.empty() && part != u".") relative += (relative.empty() ? u"" : u"/") + part;
    start = end + 1;
  }
  // Also keeps name.back() below from being called on an empty name.
  if (relative.empty()) return String();
  // A folder entry keeps its closing slash: it makes a folder, not a file.
  return base + relative + (name.back() == u'/' ? u"/" : u"");
}

void TKxZipFile::ExtractEntry(std::int32_t AIndex, const String& ATarget, bool ACreateSubdirs) {
  if (ATarget.empty()) return;
  const std::filesystem::path target(StringToUtf8(ATarget));
  if (ACreateSubdirs) {
    std::error_code error;
    // A folder entry needs itself made, a file only its parent, which is empty for a bare file
    // name.
    const std::filesystem::path folder = ATarget.back() == u'/' ? target : target.parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder, error);
    if (error) RaiseExtractError(fZipFile->Name(AIndex));
  }
  if (ATarget.back() == u'/') return;
  fZipFile->ExtractToFile(AIndex, ATarget);
}

void TKxZipFile::Extract(StringView AFileName, StringView APath, bool ACreateSubdirs) {
  const std::int32_t index = IndexOf(AFileName);
  // A missing entry is passed over silently here, while Read raises for it.
  if (index < 0) return;
  ExtractEntry(index, TargetOf(fZipFile->Name(index), APath, ACreateSubdirs), ACreateSubdirs);
}

void TKxZipFile::ExtractAll(StringView APath, bool ACreateSubdirs) {
  TZipArchive& zip = ZipFile(__LINE__);
  // Every name is checked before the first file is written.
  std::vector<String> targets;
  for (std::int32_t i = 0; i < zip.Count(); ++i) targets.push_back(TargetOf(zip.Name(i), APath, ACreateSubdirs));
  // Entries without a target stay in the list as empty strings, so that position i still matches
  // archive index i.
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(targets.size()); ++i)
    ExtractEntry(i, targets[i], ACreateSubdirs);
}

}  // namespace kx
