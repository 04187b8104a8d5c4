/*
 * Turns the argument words of hbd-host into a TInvocation, or answers a help or version request
 * itself and returns nothing to run. ParseCommandLine reads from left to right: an optional
 * --module, the command, then options and files, looked up in the tables Commands and Options.
 * Checks that weigh several options against each other wait until the words have all been read.
 * Wrong input ends in UsageError, which does not return, so the code after a check relies on what
 * it checked. The tables are constant, but PrintHelp picks its shared sections by command name and
 * needs a look when a command is added.
 */
#include "CommandLine.h"

#include <algorithm>
#include <filesystem>
#include <cstdlib>
#include <string_view>

#include "Output.h"

namespace kx::hbdhost {
namespace {

namespace fs = std::filesystem;

// One row of the Commands table. File does two jobs: null means that the command refuses any
// positional argument, while a text means that exactly one is demanded and is the name that the
// error messages give it.
struct TCommand {
  const char* Name;
  // Printed after "Usage: hbd-host [--module PATH] " by PrintHelp and after two blanks by
  // PrintUsage, so a usage that runs over several lines carries the indent of its later lines
  // itself.
  const char* Usage;
  const char* Help;
  // The file it takes, if any.
  const char* File = nullptr;
};

// The help blocks end without a newline, since the printers add one after each. This one goes to
// edit, send and receive, the commands whose row in Options lets them take --png.
constexpr const char* PngHelp =
    "--png IMAGE paints the dialog that opens into the PNG file IMAGE (\"-\": standard output),\n"
    "without any display, and cancels it (it implies --visual). IMAGE is written only when a\n"
    "dialog was painted, whole or not at all; otherwise the exit status is 1 and IMAGE stays.";

// Goes out together with PngHelp, for the same three commands.
constexpr const char* DisplayHelp =
    "The dialog shows on the X display DISPLAY names; KESTREL_DISPLAY=offscreen runs it without\n"
    "any display, where it answers as cancelled unless KESTREL_OFFSCREEN_SCRIPT names steps for it.";

// Printed for config, edit, send and receive, the same four that take --wait and --no-wait in
// Options. The range it states is the one WaitSeconds enforces, so the two change together.
constexpr const char* LockHelp =
    "One run at a time works on a blob: a second one waits until the first has ended. The lock is\n"
    "the blob file's own, taken through any of its names (links too) by any user who may read it;\n"
    "only while no blob exists yet is it the file .NAME.lock beside it, in a folder the user may\n"
    "write. A run that ends, however it ends, lets it go. A command run around a transfer that calls\n"
    "hbd-host on that run's blob is refused at once. Saving the blob (config, edit, receive) puts a\n"
    "new file in its folder, which must therefore be writable. SIGINT, SIGTERM, SIGHUP and SIGQUIT\n"
    "pass on to a command running, which is killed when it has not ended a moment later.\n"
    "--wait SECONDS bounds the wait for a lock another run holds (0 to 1000000000, a fraction as\n"
    "2.5, 0 as --no-wait): when it has passed, the run ends with status 1, naming the holder;\n"
    "--no-wait ends it at once. Without them a run waits as long as the lock is held. A lock held\n"
    "by a process this run runs under (a command around a transfer, flock(1) around hbd-host) is\n"
    "refused at once, the holder named: waiting for it would never end.";

// Words the rule that RequireUtf8 enforces. The exemption of the blob and the image is made in
// ParseCommandLine, which skips --blob and --png in its check of the values.
constexpr const char* Utf8Help =
    "The folders, commands, names and --set values are handed to the driver, which takes them as\n"
    "UTF-8: one that is not valid UTF-8 is refused. The host's own files (the blob, OUTPUT, --png's\n"
    "image) may have any bytes in their names.";

// The one shared block that both printers use: it closes the general usage as well as the help of
// each command.
constexpr const char* StatusHelp =
    "Exit status: 0 done; 1 the driver answered failure, a file could not be read or written, or a\n"
    "lock was not had in time; 2 a usage error; 3 (receive) no statement to receive: a default\n"
    "file is switched on, is not in the import folder, and no other file was named (a poll that\n"
    "found nothing yet, or one whose file went before the driver could read it: one line says what\n"
    "was looked for and where), or the file read was gone, replaced or rewritten once other runs had\n"
    "had its folder (one of them may have received it); a folder or a link to no file under the\n"
    "default name is a failure (1), said as such. -q (--quiet) leaves out every line of a normal\n"
    "outcome, for cron: the lines of success, a poll that found nothing, a wait for another run\n"
    "that ends, a statement another run took; failures and warnings stay. Standard output that\n"
    "cannot take a status line (a full disk, a closed stream) does not stop the work: the receive\n"
    "still moves or deletes the statement it delivered, the send is done, and then the run ends\n"
    "with status 1, the lines on stderr. So status 1 means that nothing was received or sent, or\n"
    "that all was done and the lines say what. A run ended by a signal (a reader gone: SIGPIPE)\n"
    "ends as that signal ends any program (128 + its number in the shell).";

// Printed with Utf8Help for config, which stores the commands, and for send and receive, the
// transfers they run around. The help of edit goes without it.
constexpr const char* CommandsHelp =
    "A command around a transfer runs in a process group of its own (its number is the command's\n"
    "process id) with no descriptor of the host's above 2, and its output reaches stderr through\n"
    "hbd-host, also under 'stty tostop' or with stderr closed. SIGQUIT passes on to it as SIGINT,\n"
    "SIGTERM and SIGHUP do; Ctrl-Z (SIGTSTP) stops it with hbd-host and SIGCONT continues it; it\n"
    "dies with a hbd-host killed by SIGKILL (the rest of its group then runs on). A command that\n"
    "stops itself (SIGTSTP, or to use the terminal) is ended with a warning; one paused by someone's\n"
    "SIGSTOP is waited for, and a few seconds into the pause a line names it and says that SIGCONT\n"
    "continues it. Descendants of a\n"
    "command that leave its process group or session (setsid, a shell's own jobs) are on their own:\n"
    "no signal of hbd-host's reaches them. What any descendant writes to its stdout or stderr once\n"
    "the command has ended (and a quarter of a second more) is not passed on: the write fails\n"
    "(EPIPE, or SIGPIPE ends it); a descendant meant to run on redirects its output.";

// The order of the rows is the order in the general usage. Rows with three texts leave File null;
// send and receive give the fourth and so take a file. The texts promise limits that
// ParseCommandLine checks separately, such as the rules for --default-import-file, so a changed
// rule needs a change in both places.
const TCommand Commands[] = {
    {"info", "info", "Prints the driver's name, GUID, bank info, structure ID and identification answer."},
    {"config",
     "config --blob FILE [-q] [--wait SECONDS|--no-wait] [--export-path DIR] [--import-path DIR] [--run-after-export CMD]\n"
     "       [--run-before-import CMD] [--default-import-file NAME]\n"
     "       [--after-process keep|move|delete] [--move-to DIR]",
     "Writes the given settings into the properties blob FILE: a new blob gets them (the others\n"
     "empty, and the driver adds its own marks); an existing one keeps every setting it is not\n"
     "given. The folders are absolute paths; a relative one is refused, since every run would take\n"
     "it from wherever it starts, and so is one with a control character or longer than 4095\n"
     "bytes (the system's limit for a path).\n"
     "Commands may use %1 (folder + file name), %2 (folder, ending in \"/\"), %3 (file name), %4\n"
     "(name without extension) and %5 (extension, without its dot: %4.%5 is the name). After an export they name the\n"
     "order file written and the export folder; before an import no file is known yet, so %1 and %2\n"
     "are the import folder and %3, %4 and %5 are empty. A command is split into words first, and\n"
     "these are put into their words: a name stays one piece whatever blanks or quotes it holds\n"
     "('cp %1 /archive/'). Blanks separate words and only double quotes group them (\"a b\" is one\n"
     "word; a single quote is an ordinary character; \\\" is a literal double quote). An unquoted\n"
     "word that comes out empty (%3 before an import) is dropped and the later words move up;\n"
     "\"%3\" stays an empty word. A % that is not followed by 1 to 5 is kept as it is (100%, %%),\n"
     "so the command gets a literal % that way; %1 itself cannot be written literally. The command\n"
     "is run without a shell: write sh -c \"...\" for pipes, redirections or variables. A warning\n"
     "about a command shows its words with the values put in, quoted as a command here is written,\n"
     "but for a control character, which shows as \\xNN as in every reason; show gives a command\n"
     "back in a form to paste.\n"
     "--default-import-file NAME switches the default statement file on: receive then reads NAME, a\n"
     "file name without a \"/\", in the import folder whenever it is there, before a file given\n"
     "with --import-file;\n"
     "--default-import-file '' switches it off; a name with a blank or a control character at an\n"
     "end, or with the host's mark .kx-, is refused.\n"
     "--after-process says what receive does with the statement file it read, once the statement\n"
     "is written: keep leaves it in place (the default), move moves it into the folder --move-to\n"
     "names (an absolute path, no file and not the import folder; its last level is made when\n"
     "missing; a file of the same name there is never replaced: the new one gets a number before\n"
     "its extension, as the trash names them, stmt.2.xml), delete moves it to the user's trash\n"
     "($XDG_DATA_HOME/Trash, ~/.local/share/Trash), which is made where missing, but only inside\n"
     "HOME, or the folder XDG_DATA_HOME lies in, which must be there (its name taken byte for byte,\n"
     "text or not): a receive whose HOME names no folder (a system user's /nonexistent), or that\n"
     "knows no home folder at all, is refused before anything is received.\n"
     "show prints the\n"
     "action as StatementFileAfterProcess (0 keep, 1 move, 2 delete) and the folder as\n"
     "StatementFileMoveToDirectory."},
    {"show", "show --blob FILE",
     "Prints the settings held in a properties blob, one NAME=VALUE a line. It does not wait for\n"
     "a run that holds the blob (a dialog open on it); where none does, it first puts right what a\n"
     "run killed while it wrote the blob where it stands left, as the next run would, so that the\n"
     "settings shown are the ones the next run reads."},
    {"edit", "edit --blob FILE [-q] [--wait SECONDS|--no-wait] [--png IMAGE]",
     "Opens the driver's properties dialog and says whether the settings were saved into FILE\n"
     "(after OK, naming the settings OK changed) or left as they were (\"nothing changed\" after\n"
     "OK). OK keeps what the dialog does not show as FILE held it: the default statement file that\n"
     "config switched on, the statement list's place and columns, the last statement's name. With\n"
     "the move action chosen, OK asks first for its folder; then it refuses a filled folder that\n"
     "every transfer would refuse (relative, with a control character, longer than 4095 bytes, a\n"
     "move folder that is the import folder), and saves an empty export or import folder: that\n"
     "direction is not used, and its transfer says so when it runs. \"~/\" typed in a folder is the\n"
     "home folder. FILE must be writable, since the dialog's input would otherwise\n"
     "be lost; it may be missing (the dialog starts empty). Without a display, or when the display\n"
     "goes away during the dialog or a box or chooser over it (the X server ends, or the dialog's\n"
     "connection to it is killed), it fails and FILE stays as it was."},
    {"send", "send --blob FILE [-q] [--wait SECONDS|--no-wait] [--naming DESIGNATION] [--visual] [--png IMAGE] [--set NAME=VALUE]... ORDER.xml",
     "Hands the payment order (\"-\": standard input) to the driver, which writes it into the export\n"
     "folder as <designation>MMDD.XML: the designation is cut to its first four characters and\n"
     "padded with zeros, so a second order of the same designation on the same day replaces the\n"
     "first. --naming sets \"FileNaming\", --visual sets \"RunVisual\" to \"A\" (otherwise \"N\"): the\n"
     "driver asks for the designation in a dialog. The blob FILE must exist and name an export\n"
     "folder (config makes it). When the driver fails, its reasons follow the host's line on\n"
     "stderr; in a dialog (--visual) the driver shows them in a message box instead.\n"
     "--set NAME=VALUE hands the driver the extra property NAME, after --naming and --visual: send\n"
     "takes FileNaming (the designation) and RunVisual (\"A\": a dialog, \"N\": none); any other\n"
     "NAME is refused.",
     "ORDER.xml"},
    {"receive", "receive --blob FILE [-q] [--wait SECONDS|--no-wait] [--import-file PATH] [--visual] [--png IMAGE] [--set NAME=VALUE]... OUTPUT",
     "Receives a bank statement into OUTPUT (UTF-16LE XML; \"-\": standard output, the status line\n"
     "then going to stderr) and writes the blob back, as the host does. --import-file sets\n"
     "\"ImportFile\", a plain file (the driver reads it more than once: no pipe, no \"-\"); a default\n"
     "file switched on (config --default-import-file) is read instead whenever it is there, and said\n"
     "so. With --visual the driver offers the import folder's\n"
     "statements in a dialog, and shows its failures in a message box. The blob FILE must exist\n"
     "and be writable. OUTPUT may be neither the blob nor the statement file read: the receive is\n"
     "refused, nothing written.\n"
     "Once OUTPUT is written, the statement file that was read (the default import file, or the\n"
     "file given or chosen) is kept, moved or sent to the trash as config --after-process set it.\n"
     "What that needs is checked before anything is written: the file's folder writable and the\n"
     "file free to leave it (neither immutable nor append-only, nor in a sticky folder, as /tmp,\n"
     "whose owner and the file's are others), the move folder there or makeable, writable, with\n"
     "room, and not the folder the file is read from, the trash usable; when not, the receive ends\n"
     "with status 1, nothing written, the file in place.\n"
     "The blob is saved before OUTPUT is put in place: a blob that cannot be saved leaves no OUTPUT.\n"
     "Once OUTPUT is in place, SIGINT, SIGTERM, SIGHUP and SIGQUIT wait until the file is moved or\n"
     "deleted; after a SIGKILL between the two the next receive from that folder, of any blob (one\n"
     "that keeps statements too), moves or deletes it as a record the run keeps beside it says\n"
     "(.NAME.PID.kx-deliver: the killed run's action and folder), rather than receive it again. When\n"
     "the move fails all the same, the file stays where it is, a line on stderr says why, and the\n"
     "exit status is still 0: the statement was received; later receives try the move again and\n"
     "do not receive it again meanwhile (status 1). Only the file that was read, as it was read,\n"
     "is moved or deleted, known by the device and inode the driver opened and by the SHA-256\n"
     "digest of the bytes it read: the content decides, not size or times. A newer file that took\n"
     "its name meanwhile, or the file rewritten in place, stays, and a line says so; a change of its\n"
     "mode, owner, links or times alone (chmod, ln, touch) is none. OUTPUT and the blob are written\n"
     "into a file without a name, named once whole: a kill leaves no part of one (where the file\n"
     "system has no such files, a hidden file .NAME.PID.kx-new, which the next run removes once no\n"
     "live run holds it by its lock).\n"
     "While the after-processing moves or deletes, one such receive at a time works on an import\n"
     "folder (a lock on the folder, taken as the blob's is): runs of several blobs that share a\n"
     "folder and a default file take each statement once; a run after the one that took it finds\n"
     "no statement (status 3). Receives that keep the file take no such lock. The lock is not held\n"
    "while the before-import command runs, which may bring the statement or lock the folder itself\n"
    "(flock(1) on it, to keep step with a bank's sync): it is taken shared once the command has\n"
    "ended, before the driver opens the statement (the driver's report of the file's name passes\n"
    "through a FIFO in TMPDIR, which holds it there). Where no FIFO can be made, it is taken before\n"
    "the command runs: a command then locks the folder shared (flock -s), never alone.\n"
     "--set NAME=VALUE hands the driver the extra property NAME (its case does not matter, as the\n"
     "driver's names take none), after --import-file and --visual:\n"
     "receive takes ImportFile (the statement file) and RunVisual (\"A\": a dialog, as --visual,\n"
     "\"N\": none);\n"
     "any other NAME is refused.",
     "OUTPUT"},
};

// One row of the Options table. Name is the long spelling with its dashes, and it is also the key
// under which ParseCommandLine stores the option's value.
struct TOption {
  const char* Name;
  // When false, "--visual=x" is a usage error. When true, the value is the text after "=" or else
  // the whole next word.
  bool TakesValue;
  // The commands it belongs to, as a sentence names them.
  std::vector<std::string_view> Commands;
};

// No row lists info, so info refuses each of these. --module is missing because it is read before
// the command, --help because it is searched for beforehand, and -q because it is turned into
// --quiet before the lookup.
const TOption Options[] = {
    {"--blob", true, {"config", "show", "edit", "send", "receive"}},
    {"--export-path", true, {"config"}},
    {"--import-path", true, {"config"}},
    {"--run-after-export", true, {"config"}},
    {"--run-before-import", true, {"config"}},
    {"--default-import-file", true, {"config"}},
    {"--after-process", true, {"config"}},
    {"--move-to", true, {"config"}},
    {"--naming", true, {"send"}},
    {"--import-file", true, {"receive"}},
    {"--visual", false, {"send", "receive"}},
    {"--png", true, {"edit", "send", "receive"}},
    {"--set", true, {"send", "receive"}},
    {"--wait", true, {"config", "edit", "send", "receive"}},
    {"--no-wait", false, {"config", "edit", "send", "receive"}},
    {"--quiet", false, {"config", "edit", "send", "receive"}},
};

// An option of one command that a user may mean when giving another's.
const std::pair<std::string_view, std::string_view> Near[] = {
    {"--import-file", "--import-path"},
    {"--import-path", "--import-file"},
};

// Whether AText is UTF-8 as the driver takes it: a byte that is none would become U+FFFD.
bool IsUtf8(std::string_view AText) {
  // The loop head has no step: i moves on by a whole sequence at the end of the body, once that
  // sequence has passed. An empty text passes without a round.
  for (std::size_t i = 0; i < AText.size();) {
    const auto lead = static_cast<unsigned char>(AText[i]);
    // The lead byte fixes the length. 0x80 to 0xBF are continuation bytes, 0xC0 and 0xC1 could
    // only start an overlong form, and bytes above 0xF4 would lead past U+10FFFF; all of them get
    // 0, which means invalid.
    std::size_t length = lead < 0x80                    ? 1
                         : lead >= 0xC2 && lead <= 0xDF ? 2
                         : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                        : 0;
    // The second test must come before the inner loop, which reads up to length - 1 bytes further
    // on: a text that ends in a lone 0xC3 has i + 2 > size and is refused here.
    if (length == 0 || i + length > AText.size()) return false;
    // The shift leaves just the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
    // 0x07 for four. For C3 A9 that is 0xC3 & 0x1F = 3, and the loop makes it (3 << 6) | 0x29 =
    // 0xE9.
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(AText[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // The smallest code that needs each length, indexed by the length itself; slot 0 is a filler,
    // since a length of 0 has returned already.
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    // Catches what the lead byte alone cannot show: E0 80 80 decodes to 0, below 0x800, and is
    // overlong; ED A0 80 decodes to 0xD800, a surrogate; F4 90 80 80 decodes to 0x110000, past the
    // last code point.
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

// What the driver is handed as text (folders, commands, names) must be UTF-8, and so must OUTPUT's
// name, which the lines about it and the blob's settings name beside the driver's.
void RequireUtf8(const std::string& AWhat, const std::string& AValue, const std::string& ACommand,
                 const char* AWhy = "which names and settings handed to the driver must be") {
  // Returns quietly for a valid text and does not come back for any other. The message repeats the
  // value with its bytes as given.
  if (!IsUtf8(AValue)) UsageError(AWhat + " '" + AValue + "' is not valid UTF-8, " + AWhy, ACommand);
}

// The extra properties the driver reads, by command; --set hands it no other, since one it never
// reads would be taken without a word and change nothing.
const std::pair<std::string_view, std::vector<std::string_view>> DriverKeys[] = {
    {"send", {"FileNaming", "RunVisual"}},
    {"receive", {"ImportFile", "RunVisual"}},
};

// Names are compared with SameKey, so "--set filenaming=X" passes for send, while "--set
// ImportFile=x" is refused there because that key stands in the row for receive.
void RequireDriverKey(const std::string& AName, const std::string& ACommand) {
  // A command without a row falls through the loop and is accepted. This works because Options
  // gives --set to send and receive alone, and both have a row; a further command that takes --set
  // needs one too.
  for (const auto& [command, keys] : DriverKeys) {
    if (command != ACommand) continue;
    for (const std::string_view key : keys)
      if (SameKey(key, AName)) return;
    // Reached when the command's row held no match. The message indexes two keys directly, so a
    // row must have at least two, and a third would be accepted but not named here.
    UsageError("--set takes " + std::string(keys[0]) + " or " + std::string(keys[1]) + " for " + ACommand +
                   ", the extra properties the driver reads there, not '" + AName + "'",
               ACommand);
  }
}

// The options that name a file: none of them may be empty.
bool NeedsName(std::string_view AName) {
  // ParseCommandLine asks this just for options that take a value. Others may be empty on purpose:
  // --default-import-file '' is how that setting is switched off.
  return AName == "--blob" || AName == "--png" || AName == "--import-file";
}

// The match is exact, so a shortened name such as "--imp" is not found, other than with
// getopt_long. The pointer leads into the constant table and stays valid; null means unknown, and
// callers test for it.
const TOption* FindOption(std::string_view AName) {
  for (const TOption& option : Options)
    if (AName == option.Name) return &option;
  return nullptr;
}

// Tells an option that exists but is given to the wrong command from an unknown one, so that the
// user learns where it does belong.
bool Belongs(const TOption& AOption, std::string_view ACommand) {
  return std::find(AOption.Commands.begin(), AOption.Commands.end(), ACommand) != AOption.Commands.end();
}

// "--import-file belongs to receive; for config, --import-path?"
[[noreturn]] void ElsewhereError(const TOption& AOption, const std::string& ACommand) {
  std::string owners;
  for (std::size_t i = 0; i < AOption.Commands.size(); ++i) {
    // Joins the names as a sentence does. For --png with its three commands, i = 1 gives ", " and
    // i = 2, the last, gives " and ": "edit, send and receive". With two commands the first
    // separator is already " and ".
    if (i > 0) owners += i + 1 == AOption.Commands.size() ? " and " : ", ";
    owners += AOption.Commands[i];
  }
  std::string text = std::string(AOption.Name) + " belongs to " + owners;
  // The hint appears only if the near option fits the command at hand: --import-path given to
  // receive suggests --import-file, but given to send it adds nothing, since send takes neither.
  for (const auto& [given, meant] : Near) {
    const TOption* other = FindOption(meant);
    if (given == AOption.Name && other != nullptr && Belongs(*other, ACommand))
      text += "; for " + ACommand + ", " + std::string(meant) + "?";
  }
  // This function is marked [[noreturn]] and ends in this call, so UsageError must never come
  // back: returning from here would be undefined behaviour.
  UsageError(text, ACommand);
}

// The printers build their text completely first and hand it over in one call; the length goes
// along, so nothing depends on a terminating zero.
void PrintText(const std::string& AText) { WriteStandardOutput(AText.data(), AText.size()); }

// Answers --help or -h when no command stands before it. The command list comes from the table,
// but --version is a line of its own because it is handled outside the table.
void PrintUsage() {
  std::string text =
      "Usage: hbd-host [--module PATH] COMMAND [OPTIONS]\n\n"
      "Loads the home-banking driver module (by default Orvano.hbd beside this program; a PATH without\n"
      "a \"/\" is a file in the current folder) and drives its exports as a host does.\n\nCommands:\n";
  for (const TCommand& c : Commands) text += "  " + std::string(c.Usage) + "\n";
  text += "  --version\n";
  text += "\n'hbd-host COMMAND --help' describes a command. \"--\" ends the options; an option's value\n"
          "follows it as the next word or after \"=\" (--blob=FILE, --set=NAME=VALUE, --module=PATH); a file's\n"
          "name given empty is a usage error.\n\n";
  text += std::string(StatusHelp) + "\n";
  PrintText(text);
}

// Puts the command's own text first, then the shared blocks that concern it, then the exit status.
// For info and show that leaves their own text and the status block.
void PrintHelp(const TCommand& ACommand) {
  const std::string name = ACommand.Name;
  std::string text = "Usage: hbd-host [--module PATH] " + std::string(ACommand.Usage) + "\n\n" + ACommand.Help + "\n";
  // The blocks are chosen by name, not by a field of TCommand, so a new command gets LockHelp from
  // the test below unless it is excluded there, but no dialog or command block until it is added
  // here.
  const bool dialogs = name == "edit" || name == "send" || name == "receive";
  if (dialogs) text += std::string(PngHelp) + "\n" + DisplayHelp + "\n";
  if (name != "info" && name != "show") text += std::string(LockHelp) + "\n";
  if (name == "config" || name == "send" || name == "receive")
    text += std::string(CommandsHelp) + "\n" + Utf8Help + "\n";
  text += std::string(StatusHelp) + "\n";
  PrintText(text);
}

}  // namespace

// Compares property names with ASCII case folded, so "runvisual" equals "RunVisual". Bytes outside
// a to z must match exactly, whatever the locale. The size test comes first because std::equal,
// given no end for B, would otherwise read past a shorter B.
bool SameKey(std::string_view A, std::string_view B) {
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char a, char b) {
           const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
           return upper(a) == upper(b);
         });
}

// Returns nothing for a text that is no plain decimal number from 0 to 1000000000, both ends
// included.
std::optional<double> WaitSeconds(const std::string& AText) {
  // strtod alone would also take leading blanks, signs, exponents, hexadecimal, "inf" and "nan";
  // letting through only digits and points rules them out beforehand.
  if (AText.empty() || AText.find_first_not_of("0123456789.") != std::string::npos) return std::nullopt;
  char* end = nullptr;
  // The point counts as the decimal mark while the numeric locale is one that uses it, as the "C"
  // locale a program starts in does.
  const double seconds = std::strtod(AText.c_str(), &end);
  // The end pointer catches what the character test lets by: "1.2.3" stops at the second point,
  // and "." converts nothing, so neither reaches the end of the text. ".5" and "5." do and are
  // accepted.
  if (end != AText.c_str() + AText.size() || !(seconds >= 0) || seconds > 1e9) return std::nullopt;
  return seconds;
}

// The action's number is its position in AfterProcessWords, so reordering those words would change
// what a number means. The comparison minds case: "Move" gives -1 when the list holds "move".
int AfterProcessAction(const std::string& AWord) {
  for (int i = 0; i < static_cast<int>(std::size(AfterProcessWords)); ++i)
    if (AWord == AfterProcessWords[i]) return i;
  return -1;
}

// Returns nothing after it has printed help or the version, which tells the caller that there is
// nothing to run. A returned invocation has passed the checks below.
std::optional<TInvocation> ParseCommandLine(const std::vector<std::string>& AArgs) {
  // Words after the first "--" are files, so a --help behind it does not count as a request for
  // help.
  const auto optionsEnd = std::find(AArgs.begin(), AArgs.end(), "--");
  // Looks through the words before the options are parsed, so help wins over wrong options: "send
  // --bogus --help" prints the help for send. A --help in the place of an option's value counts as
  // well.
  const bool help =
      std::any_of(AArgs.begin(), optionsEnd, [](const std::string& a) { return a == "--help" || a == "-h"; });
  TInvocation invocation;
  // Takes the folder from the link to the running program, not from the current folder or the name
  // it was called by: a program at /opt/x/hbd-host looks in /opt/x. The error_code overload keeps
  // an unreadable link from throwing, and the bare file name is used then.
  invocation.Module = [] {
    std::error_code error;
    const auto self = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string("Orvano.hbd") : (self.parent_path() / "Orvano.hbd").string();
  }();
  std::size_t i = 0;
  if (i < AArgs.size() && (AArgs[i] == "--module" || AArgs[i].starts_with("--module="))) {
    const bool joined = AArgs[i] != "--module";
    if (!joined && i + 1 >= AArgs.size()) UsageError("--module needs a path");
    // std::size of the literal counts its terminating zero, 10 in all, so the value starts at
    // offset 9. "--module=a.hbd" gives "a.hbd", which becomes "./a.hbd" below.
    invocation.Module = joined ? AArgs[i].substr(std::size("--module=") - 1) : AArgs[i + 1];
    if (invocation.Module.empty()) UsageError("--module needs a path, not an empty one");
    // dlopen would search the library path for a bare name; a user means the file here.
    if (invocation.Module.find('/') == std::string::npos) invocation.Module = "./" + invocation.Module;
    // "--module=PATH" is one word, "--module PATH" two.
    i += joined ? 1 : 2;
  }
  // Recognised only here, in the command's place, and before help is looked at: "--version --help"
  // prints the version.
  if (i < AArgs.size() && AArgs[i] == "--version") {
    PrintText("hbd-host " HBD_HOST_VERSION "\n");
    return std::nullopt;
  }
  // No command stands here: the words are used up, or the next begins with "-". A wanted help is
  // then the general one.
  if (i >= AArgs.size() || AArgs[i].starts_with("-")) {
    if (help) {
      PrintUsage();
      return std::nullopt;
    }
    // The end of the words is tested first, and since UsageError does not return, the lines below
    // may read AArgs[i].
    if (i >= AArgs.size() || AArgs[i] == "--") UsageError("no command given");
    if (AArgs[i] == "--module" || AArgs[i].starts_with("--module=")) UsageError("--module is given twice");
    UsageError("unknown command '" + AArgs[i] + "'");
  }
  // Steps past the command, so that the loop below starts at the first word after it.
  const std::string command = AArgs[i++];
  const TCommand* known = nullptr;
  for (const TCommand& c : Commands)
    if (command == c.Name) known = &c;
  if (known == nullptr) UsageError("unknown command '" + command + "'");
  // Comes after the lookup, so a misspelt command is reported even with --help beside it.
  if (help) {
    PrintHelp(*known);
    return std::nullopt;
  }

  TOptions& options = invocation.Options;
  bool ended = false;
  // Files and options may come in any order; i is also moved on inside the body when a value is a
  // word of its own.
  for (; i < AArgs.size(); ++i) {
    const std::string& arg = AArgs[i];
    // A lone "-" is a file, since it stands for standard input or output, and after "--" so is a
    // word like "-x".
    if (ended || arg == "-" || !arg.starts_with("-")) {
      options.Positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      ended = true;
      continue;
    }
    // "--blob=FILE" as "--blob FILE", as getopt_long takes it; -q is --quiet.
    const std::size_t equals = arg.starts_with("--") ? arg.find('=') : std::string::npos;
    // Without "=", equals is npos and substr keeps the whole word. Only the first "=" splits:
    // "--set=A=b" gives the name --set and leaves "A=b" as the value. "-q=1" is not split and ends
    // as an unknown option.
    const std::string name = arg == "-q" ? std::string("--quiet") : arg.substr(0, equals);
    const TOption* option = FindOption(name);
    if (option == nullptr) {
      // A special case for a real option in the wrong place, which would otherwise be called
      // unknown.
      if (name == "--module") UsageError("--module comes before the command", command);
      UsageError("unknown option '" + name + "'", command);
    }
    if (!Belongs(*option, command)) ElsewhereError(*option, command);
    if (!option->TakesValue) {
      if (equals != std::string::npos) UsageError(name + " takes no value", command);
      if (name == "--visual") options.Visual = true;
      // The subscript alone creates an entry with an empty value, which records that the flag was
      // given; --no-wait is looked up that way below.
      options.Values[name];
      continue;
    }
    if (equals == std::string::npos && i + 1 >= AArgs.size()) UsageError(name + " needs a value", command);
    // A separate word is taken whatever it looks like, even one that begins with "-" or is "--";
    // such a "--" does not end the options.
    const std::string value = equals != std::string::npos ? arg.substr(equals + 1) : AArgs[++i];
    if (name == "--set") {
      // Splits at the first "=", so "FileNaming=a=b" gives the value "a=b". An empty name is
      // refused here, an empty value is not.
      const auto eq = value.find('=');
      if (eq == std::string::npos || eq == 0) UsageError("--set needs NAME=VALUE, not '" + value + "'", command);
      options.Extra.emplace_back(value.substr(0, eq), value.substr(eq + 1));
      continue;
    }
    // Where a file is named, an empty name would be taken for none, or for the current folder.
    if (value.empty() && NeedsName(name)) UsageError(name + " needs a file name, not an empty one", command);
    // An option given twice keeps its last value, while repeated --set entries are all kept, in
    // the order given.
    options.Values[name] = value;
  }
  // This check and those below need the whole line, since the options may come in any order.
  if (options.Has("--wait") && options.Has("--no-wait")) UsageError("--wait and --no-wait exclude each other", command);
  if (options.Has("--wait") && !WaitSeconds(options.Value("--wait")))
    UsageError("--wait takes a number of seconds from 0 to 1000000000, in digits with a point for a fraction "
               "(2.5), not '" +
                   options.Value("--wait") + "'",
               command);
  // The driver shows its dialogs by the last RunVisual it is handed: --set RunVisual=A is --visual.
  for (const auto& [name, value] : options.Extra)
    if (SameKey(name, "RunVisual")) options.Visual = value == "A";
  // Must follow the loop over Extra: there "--visual --set RunVisual=N" ends with Visual false,
  // but an image needs a dialog to paint, so --png turns it on again.
  if (options.Has("--png")) options.Visual = true;
  // The blob and the image are the host's own files, named to the system as they are given.
  for (const auto& [name, value] : options.Values)
    if (name != "--blob" && name != "--png") RequireUtf8(name, value, command);
  // Name and value can be checked in one go: "=" is plain ASCII and cannot complete a sequence cut
  // off at the end of the name, so the joined text is valid just when both parts are.
  for (const auto& [name, value] : options.Extra) RequireUtf8("--set", name + "=" + value, command);
  // info only asks the driver about itself and is the one command that works without a blob.
  if (command != "info" && !options.Has("--blob")) UsageError(command + " needs --blob FILE", command);
  // Must come before the test for an empty name, which reads Positional[0].
  if (known->File != nullptr && options.Positional.size() != 1)
    UsageError(command + " needs one file, " + known->File, command);
  if (known->File != nullptr && options.Positional[0].empty())
    UsageError(command + " needs a file name as " + known->File + ", not an empty one", command);
  // The same rule as NeedsName sets for --import-file, for the other way to name that file;
  // SameKey makes "importfile=" count too.
  for (const auto& [name, value] : options.Extra)
    if (SameKey(name, "ImportFile") && value.empty())
      UsageError("--set ImportFile= needs a file name, not an empty one", command);
  if (known->File == nullptr && !options.Positional.empty())
    UsageError(command + " takes no file, not '" + options.Positional[0] + "'", command);
  for (const auto& [name, value] : options.Extra) RequireDriverKey(name, command);
  // Guards the name stored for later receives. An empty one passes the checks below, since it
  // switches the default file off.
  if (options.Has("--default-import-file")) {
    const std::string& name = options.Value("--default-import-file");
    if (name.find('/') != std::string::npos || name == "." || name == "..")
      UsageError(
          "--default-import-file takes the name of a file in the import folder, without a \"/\", not '" + name + "'",
          command);
    // The name is read trimmed: one with a blank or a control character at an end would be looked
    // for under another name than the file's, by every receive.
    const auto edge = [](char AChar) { return static_cast<unsigned char>(AChar) <= ' ' || AChar == '\x7f'; };
    // The emptiness test protects front() and back(). The cast in edge matters where char is
    // signed: the first byte of "é.xml", 0xC3, would be negative there and pass for a control
    // character.
    if (!name.empty() && (edge(name.front()) || edge(name.back())))
      UsageError("--default-import-file '" + name +
                     "' begins or ends with a blank or a control character, which receive leaves out of the name "
                     "it looks for; give the name without it",
                 command);
    // Files of that mark are the host's own, which runs remove as leftovers unread.
    if (name.find(".kx-") != std::string::npos)
      UsageError("--default-import-file '" + name +
                     "' carries the mark of hbd-host's own files (.kx-), which runs take for their leftovers and "
                     "remove unread; give another name",
                 command);
  }
  // -1 means that the word is not in the list; the number itself is not kept here, and the word
  // stays in Values.
  if (options.Has("--after-process") && AfterProcessAction(options.Value("--after-process")) < 0)
    UsageError("--after-process takes keep, move or delete, not '" + options.Value("--after-process") + "'", command);
  // The options need no copying, since "options" refers to the invocation's own member and the
  // loop has filled it in place.
  invocation.Command = command;
  return invocation;
}

}  // namespace kx::hbdhost
