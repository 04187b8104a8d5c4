#include "Output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "Signals.h"

namespace kx::hbdhost {
namespace {

bool gStatusToStderr = false;
bool gQuiet = false;
bool gClosed[3] = {false, false, false};
// Why standard output did not take a status line (0: it took each), and the lines it did not take.
int gStatusError = 0;
std::vector<std::string> gUnsaid;

// Writes all of ABytes to standard output; 0, or the cause of the failure.
int WriteOutWhole(const char* ABytes, std::size_t ASize) {
  for (std::size_t done = 0; done < ASize;) {
    const ssize_t n = ::write(1, ABytes + done, ASize - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n == 0 ? EIO : StandardClosed(1) ? EBADF : errno;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// The length of the UTF-8 sequence of a printable character at AText[AAt], or 0.
std::size_t PrintableLength(std::string_view AText, std::size_t AAt, bool AKeepBackslashes) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(AText[i]); };
  const unsigned char lead = byte(AAt);
  if (lead >= 0x20 && lead < 0x7F) return lead == '\\' && !AKeepBackslashes ? 0 : 1;
  std::size_t length = 0;
  char32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return 0;
  }
  if (AAt + length > AText.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(AAt + i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(AAt + i) & 0x3F);
  }
  const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  // The C1 controls: some terminals take U+009B as the start of a sequence.
  if (code >= 0x80 && code <= 0x9F) return 0;
  return length;
}

}  // namespace

void GuardStandardDescriptors() {
  for (int fd = 0; fd < 3; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    gClosed[fd] = true;
    // open takes the lowest free number: this one.
    const int reserved = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    if (reserved >= 0 && reserved != fd) ::close(reserved);
  }
}

bool StandardClosed(int AFd) { return AFd >= 0 && AFd < 3 && gClosed[AFd]; }

void WriteStandardOutput(const char* ABytes, std::size_t ASize) {
  const int error = WriteOutWhole(ABytes, ASize);
  if (error == 0) return;
  if (error == EPIPE && !BrokenPipeIgnored()) throw THostError("standard output: " + Reason(error), EndByBrokenPipe);
  Fail("cannot write standard output: " + Reason(error));
}

void Fail(const std::string& AText) { throw THostError(AText); }

void UsageError(const std::string& AText, const std::string& ACommand) {
  throw THostError(AText + " (see 'hbd-host " + (ACommand.empty() ? "" : ACommand + " ") + "--help')", ExitUsage);
}

std::string Reason(int AError) { return std::strerror(AError); }

std::string Printable(std::string_view AText, bool AKeepBackslashes) {
  std::string text;
  text.reserve(AText.size());
  for (std::size_t i = 0; i < AText.size();) {
    const std::size_t length = PrintableLength(AText, i, AKeepBackslashes);
    if (length > 0) {
      text.append(AText.substr(i, length));
      i += length;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(AText[i++]);
    if (c == '\\') {
      text += "\\\\";
    } else if (c == '\n') {
      text += "\\n";
    } else if (c == '\r') {
      text += "\\r";
    } else if (c == '\t') {
      text += "\\t";
    } else {
      static const char* const hex = "0123456789abcdef";
      text += "\\x";
      text += hex[c >> 4];
      text += hex[c & 15];
    }
  }
  return text;
}

std::string AsWritten(std::string_view AText) {
  if (!AText.starts_with("$'") && Printable(AText, true) == AText) return std::string(AText);
  std::string text = "$'";
  for (std::size_t i = 0; i < AText.size();) {
    const std::size_t length = PrintableLength(AText, i, true);
    if (length > 0) {
      const std::string_view piece = AText.substr(i, length);
      text += piece == "\\" ? "\\\\" : piece == "'" ? "\\'" : std::string(piece);
      i += length;
      continue;
    }
    // Escaped as Printable escapes it, which $'…' reads back.
    text += Printable(AText.substr(i++, 1));
  }
  return text + "'";
}

void Say(const std::string& ALine) {
  if (gQuiet) return;
  if (gStatusToStderr) {
    std::cerr << Printable(ALine) + "\n";
    return;
  }
  // Once one line failed the later ones wait with it, in their order.
  if (gStatusError == 0) {
    const std::string line = Printable(ALine) + "\n";
    gStatusError = WriteOutWhole(line.data(), line.size());
    if (gStatusError == 0) return;
  }
  gUnsaid.push_back(ALine);
}

void StatusToStderr() { gStatusToStderr = true; }

int EndStatusLines(int AResult) {
  if (gStatusError == 0) return AResult;
  const bool pipe = gStatusError == EPIPE && !BrokenPipeIgnored();
  if (!pipe) {
    Complain("cannot write standard output: " + Reason(gStatusError) + "; its lines follow here");
    for (const std::string& line : gUnsaid) Complain(line);
  }
  gStatusError = 0;
  gUnsaid.clear();
  if (AResult != 0) return AResult;
  return pipe ? EndByBrokenPipe : ExitFailure;
}

void BeQuiet() { gQuiet = true; }

void Note(const std::string& ALine) {
  if (!gQuiet) Complain(ALine);
}

// Each line goes to stderr in one piece: the commands the host runs write to the same stderr, and
// their output would otherwise land between a line's parts (std::cerr writes each part at once).
void Complain(const std::string& ALine, bool AKeepBackslashes) {
  std::cerr << "hbd-host: " + Printable(ALine, AKeepBackslashes) + "\n";
}

void Relay(const std::string& ASpeaker, const std::string& ALine) {
  std::cerr << Printable(ASpeaker) + ": " + Printable(ALine, true) + "\n";
}

void Print(const std::string& ALine, bool AKeepBackslashes) {
  const std::string line = Printable(ALine, AKeepBackslashes) + "\n";
  WriteStandardOutput(line.data(), line.size());
}

}  // namespace kx::hbdhost
