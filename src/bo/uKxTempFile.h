// Temporary files and the framework's file and folder helpers. A temporary-file object names a
// file in the system's temporary folder (or a folder of the caller's) and deletes it, with the
// sub folder made for it, when its last reference goes. CFxFile and CFxDirectory wrap file and
// folder operations and raise the last operating-system error (EOSError) when one fails.
//
// Choices of this build:
// - The temporary folder is KRLSystem::GetTempDir; paths use '/'. The read-only attribute of a
//   file is its owner's write bit: Move gives the owner write permission before deleting.
// - NewWithExt creates its file at once, empty, with permission 0600 and exclusively: a name
//   nobody owns in the shared temporary folder could be taken by another process meanwhile.
// - CFxDirectory never follows a symbolic link: a link is deleted as a file, so a delete never
//   reaches outside the folder it was given.
// - NewWithFileNameWithSubdir refuses a name with a ".." level (the invalid-argument text in
//   the creation error), with or without its sub folders: it would reach outside the temporary
//   folder.
// - CFxFile::Rename moves across file systems by copying and deleting, never over an existing
//   target.
// - The calls that create a temporary name, delete a file and remove a folder go through a small
//   seam (IKxFileSystemCalls), so tests can make them fail where permissions cannot (as root).
#pragma once

#include <cstdint>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Strings.h"

namespace kx {

KX_EXCEPTION_CLASS(EKxTempFile, Exception);

inline constexpr StringView SKxTempFileCreateError = u"Nepodarilo sa vytvoriť dočasný súbor:\r\n%s";
inline constexpr StringView SKxTempFileCreateNamedError = u"Nepodarilo sa vytvoriť dočasný súbor %s:\r\n%s";
inline constexpr StringView SKxTempFileMaxAttempts =
    u"Bpl dosiahnutý maximálny počet pokusov o vytvorenie dočasného súboru";
inline constexpr StringView SKxTempFileExists = u"Súbor už existuje";

// The operating-system calls that the temporary files and the helpers make and that may fail.
class IKxFileSystemCalls : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{0C5D8A61-7E2B-4F93-A6D4-19B3E8C27F50}");
  // A new empty file with a unique name in the system's temporary folder, its full path in
  // AFileName; false when it could not be created.
  virtual bool CreateTempFileName(String& AFileName) = 0;
  // False, with the last OS error set, when the call fails.
  virtual bool DeleteFile(const String& AFileName) = 0;
  virtual bool RemoveDirectory(const String& APath) = 0;
};

// The real calls.
class TKxFileSystemCalls : public TInterfacedObject, public IKxFileSystemCalls {
  KX_IMPLEMENTS(TInterfacedObject, IKxFileSystemCalls)
 public:
  String ClassName() const override { return u"TKxFileSystemCalls"; }
  bool CreateTempFileName(String& AFileName) override;
  bool DeleteFile(const String& AFileName) override;
  bool RemoveDirectory(const String& APath) override;
};

// The installed calls; the real ones when none is installed (or after SetFileSystemCalls(nullptr)).
Ref<IKxFileSystemCalls> FileSystemCalls();
void SetFileSystemCalls(Ref<IKxFileSystemCalls> ACalls);

class IKxTempFile : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{42EE3A93-63EF-4B6B-A8B3-023F34E0E176}");
  virtual String Path() = 0;
};

class TKxTempFile : public TInterfacedObject, public IKxTempFile {
  KX_IMPLEMENTS(TInterfacedObject, IKxTempFile)
 public:
  // A new empty file with a unique name in the temporary folder, after at most 101 attempts.
  static Ref<TKxTempFile> Create();
  // A new empty file in the temporary folder whose name ends in AExt ("." put in front when
  // missing; an empty AExt gives a name without extension).
  static Ref<TKxTempFile> CreateWithExt(StringView AExt);
  // AFileName in its own folder when it names one, else in a new GUID-named sub folder of the
  // temporary folder; the file is not created.
  static Ref<TKxTempFile> CreateWithFileName(StringView AFileName, bool ACanOverwrite);
  // AFileName's name in a new GUID-named sub folder of the temporary folder, below which the
  // folder part of AFileName is made too when ACreateSubdir; the file is not created.
  static Ref<TKxTempFile> CreateWithFileNameWithSubdir(StringView AFileName, bool ACreateSubdir, bool ACanOverwrite);

  TKxTempFile(String ABaseDir, String ASubDir, String AFileName);
  // Deletes the file and then the sub folders made for it, innermost first; errors are ignored.
  ~TKxTempFile() override;

  String ClassName() const override { return u"TKxTempFile"; }
  String Path() override;

  static constexpr std::int32_t MaxAttempts = 100;

 private:
  String fBaseDir;
  String fSubDir;
  String fFileName;
  std::int32_t fMaxAttempts = MaxAttempts;
};

struct CFxTempFile {
  CFxTempFile() = delete;
  static Ref<IKxTempFile> New();
  static Ref<IKxTempFile> NewWithExt(StringView AExt);
  static Ref<IKxTempFile> NewWithFileName(StringView AFileName, bool ACanOverwrite);
  static Ref<IKxTempFile> NewWithFileNameWithSubdir(StringView AFileName, bool ACreateSubdir, bool ACanOverwrite);
};

struct CFxFile {
  CFxFile() = delete;
  // An existing target fails unless ACanOverwrite.
  static void Copy(StringView ASourceFile, StringView ATargetFile, bool ACanOverwrite);
  static void Delete(StringView AFileName, bool AIgnoreError);
  // Renames or moves the file; an existing target fails.
  static void Rename(StringView AOldName, StringView ANewName);
  // Deletes an existing destination first, read-only or not.
  static void Move(StringView ASrcFileName, StringView ADestFileName);
  // The file-name part without its last extension.
  static String ExtractFileNameWithoutExt(StringView AName);
  // Each of \ / : * ? " < > | replaced by AReplacement.
  static String ReplaceNotAllowedChars(StringView AFileName, StringView AReplacement);
};

struct CFxDirectory {
  CFxDirectory() = delete;
  // Creates the folder with all missing levels.
  static void Create(StringView APath);
  // Deletes the folder with everything in it.
  static void Delete(StringView APath, bool AIgnoreError);
  // Deletes everything in the folder; the folder stays. A folder that cannot be listed is left alone.
  static void Empty(StringView APath, bool AIgnoreError);
};

}  // namespace kx
