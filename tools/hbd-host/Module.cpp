/*
 * Binds the driver library to the host and carries data both ways: settings and the blob go in
 * through the exports, and reports come back through files whose paths are handed over as extra
 * properties. Load has to come first, since the other calls into the driver go through the table
 * it fills. Each Ask belongs before the driver's work and the matching Tell, Read, Identity or
 * Digest after it. Report text is parsed strictly, and anything malformed counts as not reported.
 */
#include "Module.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "Output.h"

namespace kx::hbdhost {

void THostModule::Load(const std::string& APath) {
  // RTLD_NOW makes an unresolved symbol fail here, with dlerror's text, and not in the middle of a
  // transfer; RTLD_LOCAL keeps the module's symbols from resolving those of libraries loaded
  // later.
  fModule = dlopen(APath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (fModule == nullptr) Fail(std::string("cannot load the module: ") + dlerror());
  const char* missing = nullptr;
  if (!kx::LoadHBDExports(fModule, Hbd, &missing)) Fail(std::string("the module does not export ") + missing);
}

void THostModule::Start(const std::string& AModule, const kx::TBytes& ABlob, const std::string& APath,
                        const TOptions& AOptions) {
  Load(AModule);
  InitBlob(ABlob, APath);
  SetExtras(AOptions);
}

void THostModule::InitBlob(const kx::TBytes& ABlob, const std::string& APath) {
  // Only an answer of 1 counts as accepted; APath serves the message alone.
  if (Hbd.InitDriverProperties(ABlob.data(), static_cast<std::int32_t>(ABlob.size())) != 1)
    Fail("the driver refused the blob in " + APath);
}

kx::TBytes THostModule::Blob() {
  kx::TBytes blob(static_cast<std::size_t>(Hbd.GetPropertiesSize()));
  // The buffer has the size the driver announced and is then cut to the count it reports as
  // delivered.
  blob.resize(static_cast<std::size_t>(Hbd.GetPropertiesData(blob.data(), static_cast<std::int32_t>(blob.size()))));
  return blob;
}

void THostModule::SetExtra(const std::string& AName, const std::string& AValue) {
  const String name = kx::Utf8ToString(AName);
  const String value = kx::Utf8ToString(AValue);
  Hbd.SetExtraProperty(name.c_str(), value.c_str());
}

void THostModule::SetExtras(const TOptions& AOptions) {
  // RunVisual is sent on each call, as A or N, while the next two go out only when their option
  // was given.
  SetExtra("RunVisual", AOptions.Visual ? "A" : "N");
  if (AOptions.Has("--naming")) SetExtra("FileNaming", AOptions.Value("--naming"));
  if (AOptions.Has("--import-file")) SetExtra("ImportFile", AOptions.Value("--import-file"));
  // These go last, so a pair that repeats a name from above reaches the driver after the host's
  // own value.
  for (const auto& [name, value] : AOptions.Extra) SetExtra(name, value);
}

THostNote::~THostNote() {
  if (fDescriptor >= 0) ::close(fDescriptor);
}

bool THostNote::Make(const std::string& AName) {
  // MFD_CLOEXEC keeps the descriptor from programs the host executes. The driver runs inside this
  // process, so /proc/self in the path means the same descriptor table for it.
  const int memory = ::memfd_create(AName.c_str(), MFD_CLOEXEC);
  if (memory >= 0) {
    const std::string path = "/proc/self/fd/" + std::to_string(memory);
    // The driver opens it by that name: no /proc mounted, and it could not.
    if (::access(path.c_str(), W_OK) == 0) {
      fDescriptor = memory;
      fPath = path;
      return true;
    }
    ::close(memory);
  }
  const int fd = fFile.Make(AName);
  if (fd < 0) return false;
  fDescriptor = fd;
  fPath = fFile.Path();
  return true;
}

// Reads from offset 0 with pread, which leaves the descriptor's own position alone, so each call
// gives the whole content anew. A note that was not made gives no bytes, and a read error other
// than EINTR ends the loop with what was read so far.
kx::TBytes THostNote::Read() const {
  kx::TBytes bytes;
  if (fDescriptor < 0) return bytes;
  unsigned char buffer[4096];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fDescriptor, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
    at += n;
  }
  return bytes;
}

void TDriverReasons::Ask(THostModule& AHost) {
  if (!fNote.Make("hbd-host-reasons")) {
    Complain(std::string("the driver's reasons and warnings cannot be told: no file for them could be made: ") +
             Reason(errno));
    // The note's path stays empty here, which makes Tell return false.
    return;
  }
  AHost.SetExtra("ErrorMessagesFile", fNote.Path());
}

bool TDriverReasons::Tell(const std::string& AModule, bool AWarningsOnly) const {
  if (fNote.Path().empty()) return false;
  std::string speaker = std::filesystem::path(AModule).filename().string();
  // A path that ends in a slash has no file name; the whole path then names the speaker.
  if (speaker.empty()) speaker = AModule;
  bool told = false;
  std::string line;
  for (const unsigned char c : fNote.Read()) {
    if (c != '\n') {
      line += static_cast<char>(c);
      continue;
    }
    // A line is judged once its newline arrives. With AWarningsOnly, "warning: a\nrefused\n"
    // relays the first line alone and the result is true; "refused\n" by itself gives false.
    const bool shown = !line.empty() && (!AWarningsOnly || line.starts_with("warning: "));
    if (shown) Relay(speaker, line);
    told = told || shown;
    line.clear();
  }
  return told;
}

// The four notes stand alone: one that cannot be made is not announced to the driver and later
// reads as empty, and the others still work.
void TStatementReport::Ask(THostModule& AHost) {
  if (fNote.Make("hbd-host-statement")) AHost.SetExtra("StatementFileReport", fNote.Path());
  if (fIdentity.Make("hbd-host-statement-identity")) AHost.SetExtra("StatementFileIdentityReport", fIdentity.Path());
  if (fState.Make("hbd-host-statement-state")) AHost.SetExtra("StatementFileStateReport", fState.Path());
  if (fDigest.Make("hbd-host-statement-digest")) AHost.SetExtra("StatementFileDigestReport", fDigest.Path());
}

namespace {

std::string TextOf(const kx::TBytes& ABytes) { return std::string(ABytes.begin(), ABytes.end()); }

std::optional<unsigned long long> Number(const std::string& AText) {
  // The digit check keeps out signs and blanks, which strtoull would accept ("-1" would wrap to a
  // huge value). Twenty digits are the length of the largest 64-bit value, 18446744073709551615.
  if (AText.empty() || AText.size() > 20 || AText.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  // strtoull leaves errno alone on success, so it is cleared first; a 20-digit number that is too
  // large then shows as ERANGE.
  errno = 0;
  const unsigned long long value = std::strtoull(AText.c_str(), nullptr, 10);
  if (errno != 0) return std::nullopt;
  return value;
}

// "SECONDS.NANOSECONDS", the seconds perhaps below zero.
bool ParseTime(const std::string& AText, long long& ASeconds, long& ANanoseconds) {
  const std::size_t dot = AText.find('.');
  // The fraction must have exactly nine digits, so it is a nanosecond count without scaling:
  // "12.000000005" gives 12 and 5, while "1.5" is refused.
  if (dot == std::string::npos || AText.size() - dot - 1 != 9) return false;
  const bool negative = AText.front() == '-';
  const auto seconds = Number(AText.substr(negative ? 1 : 0, dot - (negative ? 1 : 0)));
  const auto nanoseconds = Number(AText.substr(dot + 1));
  // The bound of 2^62 lets the seconds fit a long long with either sign. The sign applies to the
  // seconds alone: "-3.500000000" gives -3 and 500000000. The outputs are set only after all
  // checks pass.
  if (!seconds || !nanoseconds || *seconds > 1ULL << 62) return false;
  ASeconds = negative ? -static_cast<long long>(*seconds) : static_cast<long long>(*seconds);
  ANanoseconds = static_cast<long>(*nanoseconds);
  return true;
}

// "SIZE MTIME CTIME" (see uOrvano).
std::optional<kx::TFileState> ParseState(const std::string& AText) {
  const std::size_t first = AText.find(' ');
  // A missing first space is carried on as npos, so one test covers both. In "120 5.000000000
  // 6.000000001" the spaces are at 3 and 15, and the middle part is 11 characters from 4.
  const std::size_t second = first == std::string::npos ? first : AText.find(' ', first + 1);
  if (second == std::string::npos) return std::nullopt;
  kx::TFileState state;
  const auto size = Number(AText.substr(0, first));
  if (!size || *size > 1ULL << 62) return std::nullopt;
  state.Size = static_cast<long long>(*size);
  if (!ParseTime(AText.substr(first + 1, second - first - 1), state.ModifiedSeconds, state.ModifiedNanoseconds) ||
      !ParseTime(AText.substr(second + 1), state.ChangedSeconds, state.ChangedNanoseconds))
    return std::nullopt;
  return state;
}

}  // namespace

std::optional<kx::TFileIdentity> TStatementReport::Identity() const {
  const std::string text = TextOf(fIdentity.Read());
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos) return std::nullopt;
  const auto device = Number(text.substr(0, colon));
  // Everything after the first colon must be digits, so a second colon or a trailing newline voids
  // the identity.
  const auto inode = Number(text.substr(colon + 1));
  if (!device || !inode) return std::nullopt;
  // A state that does not parse leaves only that member empty; device and inode still count.
  return kx::TFileIdentity{*device, *inode, ParseState(TextOf(fState.Read())), {}};
}

std::optional<kx::TBytes> TStatementReport::Digest() const {
  const std::string text = TextOf(fDigest.Read());
  // Exactly 64 lowercase hex digits pass; uppercase letters or a trailing newline mean no digest.
  if (text.size() != 64 || text.find_first_not_of("0123456789abcdef") != std::string::npos) return std::nullopt;
  kx::TBytes digest;
  // After the check above, a character up to '9' is a digit and any other is a to f: "a7" becomes
  // 10 * 16 + 7 = 167.
  const auto value = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
  for (std::size_t at = 0; at < text.size(); at += 2)
    digest.push_back(static_cast<std::uint8_t>(value(text[at]) * 16 + value(text[at + 1])));
  return digest;
}

std::string TStatementReport::Read() const {
  const kx::TBytes bytes = fNote.Read();
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace kx::hbdhost
