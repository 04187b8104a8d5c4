// A zip archive from outside: its directory read, every entry read out into memory (at most a
// few megabytes for the archive, so that a small bomb ends as the framework's own error), then the driver's zip
// helper extracts it into a scratch folder, which nothing may leave.
#include <filesystem>

#include "FuzzSupport.h"
#include "FuzzTargets.h"
#include "hbd/iZipFileFactory.h"
#include "platform/zip/ZipArchive.h"

namespace kx::fuzz {

namespace {

// Takes the entries' bytes and keeps only their count; refuses more than a limit, as a full disk
// would.
class TBoundedStream : public TStream {
 public:
  std::int64_t Read(void*, std::int64_t) override { return 0; }
  std::int64_t Write(const void*, std::int64_t count) override {
    if (fSize + count > Limit) throw EStreamError(u"the entries are larger than the fuzzer allows");
    fSize += count;
    return count;
  }
  std::int64_t Seek(std::int64_t, TSeekOrigin) override { return fSize; }
  static constexpr std::int64_t Limit = 4 * 1024 * 1024;

 private:
  std::int64_t fSize = 0;
};

bool Inside(const std::filesystem::path& AFolder) {
  namespace fs = std::filesystem;
  const fs::path base = fs::weakly_canonical(AFolder);
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(AFolder, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    const fs::path real = fs::weakly_canonical(it->path());
    const auto [end, _] = std::mismatch(base.begin(), base.end(), real.begin(), real.end());
    if (end != base.end()) return false;
  }
  return true;
}

}  // namespace

int FuzzZipArchive(const std::uint8_t* AData, std::size_t ASize) {
  StartFramework();
  TBytesStream source(TBytes(AData, AData + ASize));
  Guarded([&] {
    TZipArchive archive(source);
    archive.SetPassword(u"secret");
    const int count = archive.Count();
    // One stream for all entries: the limit holds for the archive as a whole.
    TBoundedStream target;
    for (int i = 0; i < count && i < 64; ++i) {
      (void)archive.Name(i);
      (void)archive.PackedDateTime(i);
      if (archive.UncompressedSize(i) > TBoundedStream::Limit) continue;
      Guarded([&] { archive.ExtractToStream(i, target); });
    }
  });

  const std::string folder = FreshScratchFolder("zip");
  const std::filesystem::path target = std::filesystem::path(folder) / "target";
  std::filesystem::create_directories(target);
  Guarded([&] {
    TBytesStream stream(TBytes(AData, AData + ASize));
    Ref<IKxZipFile> zip = CfxZipFileFactory::NewZipFile();
    zip->Open(stream);
    std::uint64_t total = 0;
    for (std::int32_t i = 0; i < zip->FileCount(); ++i) total += zip->GetUncompressSize(i);
    if (total <= TBoundedStream::Limit) {
      zip->ExtractAll(Utf8ToString(target.string()), (AData[0] & 1) != 0);
    }
  });
  if (!Inside(folder)) __builtin_trap();
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return 0;
}

}  // namespace kx::fuzz
