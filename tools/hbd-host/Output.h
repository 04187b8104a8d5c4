// What hbd-host says, and how a command ends.
//
// Results go to stdout, diagnostics to stderr, each in one line after "hbd-host: "; the exit status
// is 0 on success, 1 when the driver answers failure or a file cannot be read or written, 2 for a
// usage error, 3 when a receive finds no statement to receive. While stdout carries a file's bytes (OUTPUT or the image named "-", /dev/stdout …),
// the status lines go to stderr too, so that nothing else is mixed into those bytes.
//
// Every line is printed through Printable: file names, the driver's texts and a parser's message
// about a broken input can hold any byte, and none of them may reach the terminal as an escape
// sequence or a raw byte. Control characters and bytes that are no UTF-8 are shown as \xNN (\n, \r
// and \t by their letters), a backslash as two, so that a text "\n" and a new line differ;
// everything else, the driver's Slovak texts too, stays as it is. The driver's lines and show's
// values keep a backslash as one: they give back commands and settings as they were written, to
// be pasted back (a command's \" stays \"), and only a control character in them is shown escaped.
//
// Every write to standard output is checked where it is made: a full disk or a closed stream ends
// the command with the cause and status 1, and a reader that went away (a broken pipe) ends it as
// SIGPIPE ends any program, once the host's files are gone (THostError::BrokenPipe). A status line
// is the exception: it tells of work that is under way (a statement delivered and still to be
// moved, an order written and uploaded), which a failed line must not cut short. Its failure is
// kept until the command ends (EndStatusLines): the work goes on, the lines standard output did not
// take are then said on stderr, and the status is 1, or the broken pipe ends the command as above.
// So status 1 means that nothing was done or that all was done and the lines say what.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kx::hbdhost {

constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;
// receive: no statement to receive, a poll that found nothing yet (CommandLine.cpp's help lists them all).
constexpr int ExitNoStatement = 3;
// Not an exit status: the command ends by SIGPIPE, saying nothing (see the header).
constexpr int EndByBrokenPipe = -1;

// Ends a command with one line on stderr (after "hbd-host: ") and its exit status.
class THostError : public std::runtime_error {
 public:
  explicit THostError(const std::string& AText, int AStatus = ExitFailure)
      : std::runtime_error(AText), fStatus(AStatus) {}
  int Status() const { return fStatus; }

 private:
  int fStatus;
};

[[noreturn]] void Fail(const std::string& AText);
// A usage error of ACommand (of the whole line when empty): the line says where help is.
[[noreturn]] void UsageError(const std::string& AText, const std::string& ACommand = {});

// Standard input, output and error as the host was started with them: one that was closed is
// opened on /dev/null the wrong way round (a read of the output fails), so that no file the host
// opens takes its number and gets written or read as that stream. Once, first thing.
void GuardStandardDescriptors();
// Whether the standard descriptor AFd (0, 1 or 2) was closed when the host started.
bool StandardClosed(int AFd);
// Writes all of ABytes to standard output, or ends the command (see the header).
void WriteStandardOutput(const char* ABytes, std::size_t ASize);

// The system's text for an errno value.
std::string Reason(int AError);
// AKeepBackslashes: a backslash stays one, where a text is given back as it was written (a
// command's words, a setting's value) and must read the same when pasted back.
std::string Printable(std::string_view AText, bool AKeepBackslashes = false);

// A status line (results such as "received N bytes into FILE"), on stdout unless stdout carries
// a file's bytes.
void Say(const std::string& ALine);
// From now on, status lines go to stderr.
void StatusToStderr();
// A command that ended with AResult: where standard output did not take a status line, its lines
// said on stderr, and the status that tells it (see the header); AResult otherwise.
int EndStatusLines(int AResult);
// -q: from now on, the status lines and the notes are left out.
void BeQuiet();
// A line on stderr, after "hbd-host: ", that -q leaves out: it tells of no fault (a poll that found
// nothing).
void Note(const std::string& ALine);
// One line on stderr, after "hbd-host: ".
void Complain(const std::string& ALine, bool AKeepBackslashes = false);
// One line on stderr after ASpeaker's name (the driver's own lines).
void Relay(const std::string& ASpeaker, const std::string& ALine);
// ATEXT as it was written, where it is printable (AKeepBackslashes); else, and where it starts
// with "$'", in the shell's $'…' form (\n, \t, \xNN, \\ and \' escaped), which a shell gives
// back as it was.
std::string AsWritten(std::string_view AText);
// The line of a command that writes its results to stdout (info, show); AKeepBackslashes as
// Printable's.
void Print(const std::string& ALine, bool AKeepBackslashes = false);

}  // namespace kx::hbdhost
