/*
 * Reads and writes zip archives through libzip, in a named file or in a caller's stream. A stream
 * is copied whole into memory, libzip works on that copy, and Save writes the result back. Added
 * entries keep their content in memory until Save, which closes the archive whether or not it
 * succeeds; later calls then fail in Archive. Extraction adds up the bytes of all entries in
 * fExtracted and holds them against fExtractLimit. Failures leave as exceptions, through
 * RaiseArchiveError for the archive as a whole or through ItemFailed, which tells the callback
 * first, for one entry.
 */
#include "platform/zip/ZipArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/rtl/Clock.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

namespace kx {
namespace {

// The message belongs to the error object, so it is converted before zip_error_fini releases it.
String LibzipText(int ACode) {
  zip_error_t error;
  zip_error_init_with_code(&error, ACode);
  String text = Utf8ToString(zip_error_strerror(&error));
  zip_error_fini(&error);
  return text;
}

String ErrorText(zip_error_t* AError) { return Utf8ToString(zip_error_strerror(AError)); }

String SystemText(int AErrno) { return Utf8ToString(std::strerror(AErrno)); }

// The packed date and time of the archive format: years from 1980, seconds halved.
std::int32_t PackDateTime(std::time_t ATime) {
  std::tm tm{};
  if (::localtime_r(&ATime, &tm) == nullptr || tm.tm_year < 80) return (1 << 5 | 1) << 16;  // 1 January 1980
  // Local time, in two 16-bit halves: 15 March 2024, 13:45:31 gives the date 0x586f and the time
  // 0x6daf, so 0x586f6daf, with the odd second lost. From 2044 on the top bit is set and the
  // result is negative.
  const std::uint32_t date = static_cast<std::uint32_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  const std::uint32_t time = static_cast<std::uint32_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
  return static_cast<std::int32_t>(date << 16 | time);
}

std::time_t UnixTime(TDateTime AValue) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
  DecodeDateTime(AValue, year, month, day, hour, minute, second, millisecond);
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // Lets mktime work out whether daylight saving applies to this local time.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

// Starts at position 0 wherever the caller had left the stream, and does not put that position
// back.
std::vector<std::uint8_t> ReadWhole(TStream& AStream) {
  const std::int64_t size = AStream.Size();
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size > 0 ? size : 0));
  AStream.SetPosition(0);
  if (!bytes.empty()) AStream.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  return bytes;
}

// A buffer libzip frees itself.
void* MallocCopy(const std::vector<std::uint8_t>& ABytes) {
  // It has to be malloc, since libzip releases the buffer with free. For a length of 0 malloc may
  // return null, which would look like a lack of memory, so callers keep empty content away.
  void* data = std::malloc(ABytes.size());
  if (data == nullptr) throw EOutOfMemory(SOutOfMemory);
  std::memcpy(data, ABytes.data(), ABytes.size());
  return data;
}

// Shared by all archives of the process; being atomic, it gives extractions running at once
// different part names.
std::atomic<unsigned> PartCounter{0};

// The content of an added entry with the time it is to carry. The entry's time comes from its
// source, not from setting it afterwards: libzip derives the password check of a traditionally
// encrypted entry from the source's time, so a time set later makes the right password fail.
struct TAddedContent {
  std::vector<std::uint8_t> Bytes;
  std::time_t Modified;
  std::size_t Position;
};

// libzip drives this callback, mostly during Save: STAT tells size and time, OPEN rewinds so that
// the content can be read again, READ hands out the bytes, and FREE ends the life of the content,
// which belongs to the source from its creation on.
zip_int64_t AddedContentSource(void* AUserData, void* AData, zip_uint64_t ALength, zip_source_cmd_t ACommand) {
  auto* content = static_cast<TAddedContent*>(AUserData);
  switch (ACommand) {
    case ZIP_SOURCE_OPEN:
      content->Position = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      // Limited to what is left; once Position reaches the end the result is 0, which libzip takes
      // as the end of the content.
      const std::size_t n = std::min<std::size_t>(ALength, content->Bytes.size() - content->Position);
      if (n > 0) std::memcpy(AData, content->Bytes.data() + content->Position, n);
      content->Position += n;
      return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* st = static_cast<zip_stat_t*>(AData);
      zip_stat_init(st);
      st->size = content->Bytes.size();
      st->mtime = content->Modified;
      // libzip heeds just the fields flagged here; without the time flag the entry would not get
      // its Modified time.
      st->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR: {
      // None of the supported commands fails, so a blank error is all there is to report.
      zip_error_t error;
      zip_error_init(&error);
      const zip_int64_t n = zip_error_to_data(&error, AData, ALength);
      zip_error_fini(&error);
      return n;
    }
    case ZIP_SOURCE_FREE:
      delete content;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      // The list ends with -1. It names no seek command, so libzip reads the content from front to
      // back.
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      return -1;
  }
}

}  // namespace

TZipArchive::TZipArchive(StringView AFileName, TZipOpenMode AMode) : fFileName(AFileName) {
  int flags = 0;
  switch (AMode) {
    case TZipOpenMode::ReadOnly:
      flags = ZIP_RDONLY;
      break;
    case TZipOpenMode::ReadWrite:
      // Keeps the entries of an existing file and treats a missing one as an empty archive.
      flags = ZIP_CREATE;
      break;
    case TZipOpenMode::Create:
      flags = ZIP_CREATE | ZIP_TRUNCATE;
      break;
  }
  int code = 0;
  fArchive = zip_open(StringToUtf8(AFileName).c_str(), flags, &code);
  // There is no archive handle to ask after a failed open, so the reason comes from the code.
  if (fArchive == nullptr) RaiseArchiveError(LibzipText(code));
}

TZipArchive::TZipArchive(TStream& AStream) : fStream(&AStream) {
  const std::vector<std::uint8_t> bytes = ReadWhole(AStream);
  zip_error_t error;
  zip_error_init(&error);
  // libzip takes no buffer of length 0.
  void* data = bytes.empty() ? nullptr : MallocCopy(bytes);
  // The 1 hands the buffer over to the source. If creation fails it is still ours, hence the free
  // below.
  fSource = zip_source_buffer_create(data, bytes.size(), data != nullptr ? 1 : 0, &error);
  if (fSource == nullptr) {
    std::free(data);
    const String text = ErrorText(&error);
    zip_error_fini(&error);
    RaiseArchiveError(text);
  }
  // An empty stream is no valid archive; ZIP_CREATE makes libzip start a new one in it.
  fArchive = zip_open_from_source(fSource, bytes.empty() ? ZIP_CREATE : 0, &error);
  if (fArchive == nullptr) {
    const String text = ErrorText(&error);
    zip_error_fini(&error);
    // The destructor does not run when a constructor throws, and a failed open leaves the source
    // with us, so it is released here.
    zip_source_free(fSource);
    fSource = nullptr;
    RaiseArchiveError(text);
  }
  zip_error_fini(&error);
  // The source outlives the archive's close, so that the written archive can be read back.
  zip_source_keep(fSource);
}

TZipArchive::~TZipArchive() {
  // Discards additions that were not saved: an archive given up without Save leaves its file or
  // stream as it was.
  if (fArchive != nullptr) zip_discard(fArchive);
  if (fSource != nullptr) zip_source_free(fSource);
}

void TZipArchive::RaiseArchiveError(StringView AReason) const {
  const String where = fStream != nullptr ? String(u"stream") : fFileName;
  throw EZipArchiveError(u"Zip archive error (%s): %s", {where, String(AReason)});
}

// Does not return: with or without a callback it ends in an exception. Callers therefore close and
// free what they hold before they call it.
void TZipArchive::ItemFailed(TZipItemOperation AOperation, StringView AItemName, StringView AReason) {
  if (fOnItemFailure) fOnItemFailure(AOperation, String(AItemName), String(AReason));
  throw EZipArchiveError(u"Zip archive error (%s): %s", {String(AItemName), String(AReason)});
}

zip* TZipArchive::Archive() const {
  if (fArchive == nullptr) throw EZipArchiveError(u"The zip archive is closed.");
  return fArchive;
}

void TZipArchive::SetPassword(StringView APassword) {
  // Kept besides libzip's default, which serves reading: AddBytes encrypts with it the entries
  // added from now on. An empty password clears the default and leaves new entries unencrypted.
  fPassword = StringToUtf8(APassword);
  zip_set_default_password(Archive(), fPassword.empty() ? nullptr : fPassword.c_str());
}

int TZipArchive::Count() {
  const zip_int64_t count = zip_get_num_entries(Archive(), 0);
  return count < 0 ? 0 : static_cast<int>(count);
}

std::uint64_t TZipArchive::CheckedIndex(int AIndex) {
  // Checked while still signed: -1 would otherwise become a huge unsigned index.
  if (AIndex < 0 || AIndex >= Count()) throw EZipArchiveError(SListIndexError, {AIndex});
  return static_cast<std::uint64_t>(AIndex);
}

String TZipArchive::Name(int AIndex) {
  const char* name = zip_get_name(Archive(), CheckedIndex(AIndex), 0);
  if (name == nullptr) RaiseArchiveError(ErrorText(zip_get_error(fArchive)));
  return Utf8ToString(name);
}

std::uint64_t TZipArchive::UncompressedSize(int AIndex) {
  zip_stat_t st;
  if (zip_stat_index(Archive(), CheckedIndex(AIndex), 0, &st) != 0) RaiseArchiveError(ErrorText(zip_get_error(fArchive)));
  // An unknown size counts as 0, and ExtractToStream then refuses the entry at its first byte.
  return (st.valid & ZIP_STAT_SIZE) != 0 ? st.size : 0;
}

std::int32_t TZipArchive::PackedDateTime(int AIndex) {
  zip_stat_t st;
  if (zip_stat_index(Archive(), CheckedIndex(AIndex), 0, &st) != 0) RaiseArchiveError(ErrorText(zip_get_error(fArchive)));
  return (st.valid & ZIP_STAT_MTIME) != 0 ? PackDateTime(st.mtime) : 0;
}

int TZipArchive::IndexOf(StringView AName) {
  const zip_int64_t index = zip_name_locate(Archive(), StringToUtf8(AName).c_str(), 0);
  return index < 0 ? -1 : static_cast<int>(index);
}

void TZipArchive::ExtractToStream(int AIndex, TStream& ATarget) {
  const String name = Name(AIndex);
  // The content is the peer's: what the directory declares bounds it, and the archive's limit
  // bounds the declarations.
  const std::uint64_t declared = UncompressedSize(AIndex);
  // Compares with the room left instead of adding up, which could overflow: with a limit of 100
  // and 70 extracted, a declared 40 exceeds the 30 left. The min keeps the room at 0 should
  // fExtracted ever be above the limit.
  if (declared > fExtractLimit - std::min(fExtracted, fExtractLimit))
    ItemFailed(TZipItemOperation::Extract, name,
               Format(SZipArchiveLimitReached, {UIntToStr(declared), UIntToStr(fExtractLimit)}));
  // An entry under an encryption method libzip does not offer is refused before libzip opens it:
  // with a password set, libzip loses the memory of the entry's readers when it fails on one.
  zip_stat_t stat;
  // From here on fArchive and the index are used directly, as Name and UncompressedSize have
  // checked both.
  zip_stat_init(&stat);
  if (zip_stat_index(fArchive, static_cast<std::uint64_t>(AIndex), 0, &stat) == 0 &&
      (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && stat.encryption_method != ZIP_EM_NONE &&
      !zip_encryption_method_supported(stat.encryption_method, 0))
    RaiseArchiveError(LibzipText(ZIP_ER_ENCRNOTSUPP));
  zip_file_t* file = zip_fopen_index(fArchive, static_cast<std::uint64_t>(AIndex), 0);
  if (file == nullptr) {
    // Code and text are taken before zip_error_clear wipes them.
    const int code = zip_error_code_zip(zip_get_error(fArchive));
    const String text = ErrorText(zip_get_error(fArchive));
    zip_error_clear(fArchive);
    // A password that is missing or wrong is the archive's matter, not the entry's.
    if (code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_ENCRNOTSUPP) RaiseArchiveError(text);
    ItemFailed(TZipItemOperation::Extract, name, text);
  }
  std::vector<char> buffer(64 * 1024);
  std::uint64_t written = 0;
  for (;;) {
    const zip_int64_t n = zip_fread(file, buffer.data(), buffer.size());
    if (n < 0) {
      const String text = ErrorText(zip_file_get_error(file));
      zip_fclose(file);
      ItemFailed(TZipItemOperation::Extract, name, text);
    }
    if (n == 0) break;
    // Tested before writing, so the target gets no more than the declared size: with 80 of 100
    // bytes written, a block of 30 is refused. It also keeps written at or below declared, so the
    // subtraction cannot wrap.
    if (static_cast<std::uint64_t>(n) > declared - written) {
      zip_fclose(file);
      ItemFailed(TZipItemOperation::Extract, name, Format(SZipEntryLargerThanDeclared, {UIntToStr(declared)}));
    }
    written += static_cast<std::uint64_t>(n);
    // Counted over all extractions of this object and not taken back if the entry fails later.
    fExtracted += static_cast<std::uint64_t>(n);
    try {
      ATarget.WriteBuffer(buffer.data(), n);
    } catch (const Exception& e) {
      zip_fclose(file);
      ItemFailed(TZipItemOperation::Extract, name, e.Message());
    }
  }
  zip_fclose(file);
}

// The content goes to a part file that takes the target's name only when complete, so a failed
// extraction leaves an existing target untouched.
void TZipArchive::ExtractToFile(int AIndex, StringView AFileName) {
  const String name = Name(AIndex);
  const std::string target = StringToUtf8(AFileName);
  // A short name of its own in the target's folder: the target's name may be as long as a name can be.
  const std::size_t slash = target.rfind('/');
  // It must be the target's folder, as rename does not work across file systems. The process
  // number and the counter keep part names apart.
  const std::string part = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + ".zip-part-" +
                           std::to_string(::getpid()) + "-" + std::to_string(++PartCounter);
  // O_EXCL makes the open fail if the name exists already, instead of writing into that file.
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) ItemFailed(TZipItemOperation::Extract, name, SystemText(errno));
  {
    // On success the stream's life ends with this block, before its descriptor is closed.
    THandleStream out(fd);
    try {
      ExtractToStream(AIndex, out);
    } catch (...) {
      ::close(fd);
      ::unlink(part.c_str());
      // Passed on as it is: another ItemFailed would call the callback twice for one failure.
      throw;
    }
  }
  // Some file systems report a failed write only on close, so the part is renamed only after a
  // close that succeeded.
  const bool closed = ::close(fd) == 0;
  const int closeErrno = errno;
  if (!closed || ::rename(part.c_str(), target.c_str()) != 0) {
    // Picks the error of the step that failed, before unlink can overwrite errno.
    const int error = closed ? errno : closeErrno;
    ::unlink(part.c_str());
    ItemFailed(TZipItemOperation::Extract, name, SystemText(error));
  }
}

void TZipArchive::AddBytes(const std::vector<std::uint8_t>& ABytes, StringView AName, std::int64_t AUnixTime) {
  zip* archive = Archive();
  const std::string name = StringToUtf8(AName);
  auto* content = new TAddedContent{ABytes, static_cast<std::time_t>(AUnixTime), 0};
  zip_source_t* source = zip_source_function(archive, AddedContentSource, content);
  if (source == nullptr) {
    // Without a source nobody else would free the content; afterwards the FREE command does it.
    delete content;
    ItemFailed(TZipItemOperation::Add, AName, ErrorText(zip_get_error(archive)));
  }
  // An entry of the same name is replaced. On success the archive owns the source; on failure it
  // is still ours, and freeing it deletes the content too.
  const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
  if (index < 0) {
    zip_source_free(source);
    const String text = ErrorText(zip_get_error(archive));
    zip_error_clear(archive);
    ItemFailed(TZipItemOperation::Add, AName, text);
  }
  fChanged = true;
  const auto entry = static_cast<std::uint64_t>(index);
  if (!fPassword.empty() && zip_file_set_encryption(archive, entry, ZIP_EM_TRAD_PKWARE, fPassword.c_str()) != 0) {
    const String text = ErrorText(zip_get_error(archive));
    // Otherwise Save would write the entry without the encryption asked for.
    zip_delete(archive, entry);
    zip_error_clear(archive);
    ItemFailed(TZipItemOperation::Add, AName, text);
  }
}

void TZipArchive::AddFromStream(TStream& ASource, StringView AName) {
  // Called for its check alone: a closed archive is reported before the source is read.
  Archive();
  std::vector<std::uint8_t> bytes;
  try {
    bytes = ReadWhole(ASource);
  } catch (const Exception& e) {
    ItemFailed(TZipItemOperation::Add, AName, e.Message());
  }
  AddBytes(bytes, AName, UnixTime(Now()));
}

void TZipArchive::AddFromFile(StringView AFileName, StringView AName) {
  Archive();
  std::vector<std::uint8_t> bytes;
  std::time_t modified = 0;
  try {
    TFileStream file(AFileName, fmOpenRead | fmShareDenyWrite);
    struct stat st {};
    // Asked of the open handle, not of the name, so the time belongs to the very file whose bytes
    // are read. If that fails, the current time stands in.
    modified = ::fstat(file.Handle(), &st) == 0 ? st.st_mtime : std::time(nullptr);
    bytes = ReadWhole(file);
  } catch (const Exception& e) {
    ItemFailed(TZipItemOperation::Add, AName, e.Message());
  }
  AddBytes(bytes, AName, modified);
}

void TZipArchive::Save() {
  zip* archive = Archive();
  // Nothing was added, so the stream is not rewritten. An archive in a file goes on to zip_close
  // in either case.
  if (fSource != nullptr && !fChanged) {
    zip_discard(archive);
    fArchive = nullptr;
    return;
  }
  // A failed close leaves the archive open, and the error text lives in it: first the text is
  // taken, then the archive is discarded.
  if (zip_close(archive) != 0) {
    const String text = ErrorText(zip_get_error(archive));
    zip_discard(archive);
    fArchive = nullptr;
    RaiseArchiveError(text);
  }
  fArchive = nullptr;
  if (fSource == nullptr) return;
  // Back into the stream: the archive libzip wrote into the kept buffer.
  std::vector<std::uint8_t> bytes;
  // libzip deletes an archive that ends up without entries; bytes then stays empty and the stream
  // is cut to length 0.
  if (!zip_source_is_deleted(fSource)) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(fSource, &st) != 0 || zip_source_open(fSource) != 0)
      RaiseArchiveError(ErrorText(zip_source_error(fSource)));
    bytes.resize(static_cast<std::size_t>(st.size));
    const zip_int64_t n = bytes.empty() ? 0 : zip_source_read(fSource, bytes.data(), bytes.size());
    zip_source_close(fSource);
    // A short read counts as a failure. The caller's stream has not been touched up to this point,
    // so it keeps its old content.
    if (n < 0 || static_cast<std::uint64_t>(n) != bytes.size()) RaiseArchiveError(ErrorText(zip_source_error(fSource)));
  }
  fStream->SetPosition(0);
  if (!bytes.empty()) fStream->WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  // Cuts off the rest of a longer old archive: after 600 new bytes over 900 old ones, the last 300
  // would otherwise remain.
  fStream->SetSize(static_cast<std::int64_t>(bytes.size()));
}

}  // namespace kx
