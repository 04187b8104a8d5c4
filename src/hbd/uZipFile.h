// The framework's zip-archive helper: the archive stand-in behind IKxZipFile, with the archive's
// item failures raised as the framework's own errors and entry names given with either slash.
//
// Sound behaviour where the plain reading would not be:
// - Extraction refuses an entry whose path would leave the target folder (a ".." part, a name
//   that starts with a slash): it raises EExtractZipFile for it, and ExtractAll checks every
//   entry before it writes any file. Backslashes in stored names count as folder separators.
// - Reading an entry that is not in the archive raises EExtractZipFile instead of leaving the
//   stream untouched as if the read had succeeded.
// Choices where the behaviour is left open:
// - Every operation but Open, Close and the password on a helper with no archive open fails an
//   assertion. The password is kept by the helper and applies to every archive it opens.
// - Open of an archive while another is open closes (saves) the first.
// - Names are compared exactly, letter case included, as the file system compares them.
// - A failure of the save in the destructor is dropped; Close reports it.
#pragma once

#include <memory>

#include "hbd/iZipFile.h"
#include "platform/zip/ZipArchive.h"

namespace kx {

inline constexpr StringView SZipFileUnit = u"kx/hbd/uZipFile";
inline constexpr StringView SZipFileExtractError = u"Nie je možné rozbaliť súbor %s.";
inline constexpr StringView SZipFileError = u"Nastala chyba pri práci so súborom %s.";

KX_EXCEPTION_CLASS(EZipFile, Exception);
KX_EXCEPTION_CLASS(EExtractZipFile, EZipFile);

class TKxZipFile : public TInterfacedObject, public IKxZipFile {
  KX_IMPLEMENTS(TInterfacedObject, IKxZipFile)
 public:
  TKxZipFile() = default;
  ~TKxZipFile() override;
  String ClassName() const override { return u"TKxZipFile"; }

  String GetPassword() override { return fPassword; }
  void SetPassword(StringView AValue) override;
  String GetFileName(std::int32_t AIndex) override;
  std::int32_t FileCount() override;
  std::int32_t GetModifiedDateTime(std::int32_t AIndex) override;
  std::uint64_t GetUncompressSize(std::int32_t AIndex) override;
  void Open(StringView AFileName, std::int32_t AOpenMode) override;
  void Open(TStream& AStream) override;
  void Close() override;
  void Read(StringView AFileName, TStream& AStream) override;
  void Read(std::int32_t AIndex, TStream& AStream) override;
  void Add(StringView AFileName, StringView AArchiveFileName = StringView()) override;
  void Add(TStream& AStream, StringView AArchiveFileName) override;
  std::int32_t IndexOf(StringView AFileName) override;
  void Extract(StringView AFileName, StringView APath, bool ACreateSubdirs) override;
  void ExtractAll(StringView APath, bool ACreateSubdirs) override;

 private:
  TZipArchive& ZipFile(int ALine);
  void Connect();
  // The file an entry is extracted to, or empty for a folder entry that makes none; raises for a
  // name that would leave APath.
  String TargetOf(const String& AEntryName, StringView APath, bool ACreateSubdirs);
  void ExtractEntry(std::int32_t AIndex, const String& ATarget, bool ACreateSubdirs);

  std::unique_ptr<TZipArchive> fZipFile;
  String fPassword;
};

}  // namespace kx
