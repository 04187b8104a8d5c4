/*
 * Fills a file record from one stat call; the text form converts its path to UTF-8, delegates,
 * then sets the name again.
 */
#include "platform/rtl/SearchRec.h"

#include <sys/stat.h>

#include "platform/rtl/DateTime.h"

namespace kx {

bool GetSearchRec(StringView AFileName, TSearchRec& ARec) {
  if (!GetSearchRecOfBytes(StringToUtf8(AFileName), ARec)) return false;
  const std::size_t slash = AFileName.find_last_of(u'/');
  // Cut from the caller's own text, so the name does not go through UTF-8 and back.
  ARec.Name = String(slash == StringView::npos ? AFileName : AFileName.substr(slash + 1));
  return true;
}

bool GetSearchRecOfBytes(const std::string& APath, TSearchRec& ARec) {
  struct stat info {};
  // Follows symbolic links, and a failure leaves ARec untouched.
  if (::stat(APath.c_str(), &info) != 0) return false;
  const std::size_t slash = APath.find_last_of('/');
  ARec.Name = Utf8ToString(slash == std::string::npos ? APath : APath.substr(slash + 1));
  ARec.Size = static_cast<std::int64_t>(info.st_size);
  // Days since 30 December 1899 in UTC, then local time.
  const double seconds = static_cast<double>(info.st_mtim.tv_sec) + info.st_mtim.tv_nsec / 1e9;
  // 25569 is the day number of 1 January 1970, so 43200 seconds after it gives 25569.5.
  ARec.Time = UniversalTimeToLocal(25569.0 + seconds / 86400.0);
  ARec.Attr = 0;
  if ((info.st_mode & S_IWUSR) == 0) ARec.Attr |= faReadOnly;
  if (S_ISDIR(info.st_mode)) ARec.Attr |= faDirectory;
  return true;
}

}  // namespace kx
