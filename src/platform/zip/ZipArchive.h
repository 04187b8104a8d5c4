// The zip-archive stand-in: one archive in a file or in a stream, its directory, the entries read
// out into streams and files, and entries added from streams and files and written when the
// archive is saved. It is built over libzip (deflate, bzip2 and stored entries; traditional
// password encryption and the AES kinds for reading, traditional encryption for what is added
// under a password). It is not a general archiver: no deleting, renaming or spanning.
//
// What the Linux build answers:
// - Entry names are UTF-8 as libzip gives them (names not flagged as UTF-8 are read in code page
//   437); names are compared exactly, letter case included. Passwords are taken as UTF-8 bytes.
// - A failure of one entry (a damaged entry, a file that cannot be read or written, an addition
//   to a read-only archive) goes to the item-failure handler, which normally raises its own
//   error; with no handler, or when it returns, EZipArchiveError is raised. Every other failure
//   (an archive that is damaged or not an archive, a missing or wrong password, a save that
//   cannot be written) raises EZipArchiveError with libzip's text.
// - An archive saved without entries leaves no file behind (libzip writes no empty archive).
// - A file is extracted into a new file beside its target, which is renamed into place when the
//   whole entry is read: a failed extraction leaves neither a partial file nor a damaged old one.
// - An entry added under a name already present replaces it.
// - Extraction stops where an entry's content would pass the size its directory entry declares,
//   and refuses an entry whose declared size would take the bytes extracted from the archive
//   past its limit (1 GiB unless set): a small archive cannot fill the disk. Either is the
//   entry's failure, with the text below; a file extracted so is not left behind.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"

struct zip;
struct zip_source;

namespace kx {

KX_EXCEPTION_CLASS(EZipArchiveError, Exception);

inline constexpr StringView SZipEntryLargerThanDeclared = u"The entry holds more than the %s bytes it declares";
inline constexpr StringView SZipArchiveLimitReached =
    u"The entry's %s bytes would pass the limit of %s bytes extracted from one archive";

enum class TZipOpenMode { ReadOnly, ReadWrite, Create };
enum class TZipItemOperation { Extract, Add };

class TZipArchive {
 public:
  // AItemName is the entry's name; AReason is libzip's or the system's text.
  using TItemFailureHandler =
      std::function<void(TZipItemOperation AOperation, const String& AItemName, const String& AReason)>;

  // Over a file. ReadOnly and ReadWrite read the directory of an existing archive; Create starts
  // with no entries and Save replaces whatever the file held.
  TZipArchive(StringView AFileName, TZipOpenMode AMode);
  // Over a stream whose bytes from its start are the archive (an empty stream starts an empty
  // one); Save writes the changed archive back into the stream. The stream must outlive this.
  explicit TZipArchive(TStream& AStream);
  // Anything not saved is dropped.
  ~TZipArchive();
  TZipArchive(const TZipArchive&) = delete;
  TZipArchive& operator=(const TZipArchive&) = delete;

  void SetItemFailureHandler(TItemFailureHandler AHandler) { fOnItemFailure = std::move(AHandler); }
  // The password of encrypted entries, and for entries added after it is set; empty for none.
  void SetPassword(StringView APassword);
  // How many bytes all extractions from this archive may write together.
  static constexpr std::uint64_t DefaultExtractLimit = std::uint64_t{1} << 30;
  void SetExtractLimit(std::uint64_t ABytes) { fExtractLimit = ABytes; }

  int Count();
  // The entry's stored name; AIndex from 0 to Count - 1.
  String Name(int AIndex);
  std::uint64_t UncompressedSize(int AIndex);
  // The entry's modification time as the archive stores it: the packed date in the high word and
  // the packed time in the low word, local time.
  std::int32_t PackedDateTime(int AIndex);
  // -1 when no entry has that name.
  int IndexOf(StringView AName);

  // Writes the entry's content at the stream's position.
  void ExtractToStream(int AIndex, TStream& ATarget);
  // Writes the entry into the file AFileName, whose folder must exist.
  void ExtractToFile(int AIndex, StringView AFileName);
  // The stream's whole content, from its start; the entry takes the clock's current time.
  void AddFromStream(TStream& ASource, StringView AName);
  // The file's content, read now; the entry takes the file's modification time.
  void AddFromFile(StringView AFileName, StringView AName);

  // Writes the pending additions and ends the archive: only the destructor may follow.
  void Save();

 private:
  [[noreturn]] void RaiseArchiveError(StringView AReason) const;
  [[noreturn]] void ItemFailed(TZipItemOperation AOperation, StringView AItemName, StringView AReason);
  zip* Archive() const;
  std::uint64_t CheckedIndex(int AIndex);
  void AddBytes(const std::vector<std::uint8_t>& ABytes, StringView AName, std::int64_t AUnixTime);

  zip* fArchive = nullptr;
  zip_source* fSource = nullptr;  // the bytes of a stream archive, kept past the archive's close
  TStream* fStream = nullptr;
  String fFileName;
  std::string fPassword;
  bool fChanged = false;
  TItemFailureHandler fOnItemFailure;
  std::uint64_t fExtractLimit = DefaultExtractLimit;
  std::uint64_t fExtracted = 0;  // bytes written by the extractions so far
};

}  // namespace kx
