// hbd-host's command line: "hbd-host [--module PATH] COMMAND [OPTIONS] [FILE]".
//
// "--opt=value" is "--opt value". --version alone prints the host's version.
// Options are those of the command; one that belongs to another command is a usage error that
// names where it belongs. "--" ends the options (a file may then start with "-"); "-" alone is a
// file, standard input or output. --help (or -h) anywhere before "--" prints the help of the
// command named, or of the whole program.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kx::hbdhost {

struct TOptions {
  std::map<std::string, std::string> Values;
  std::vector<std::pair<std::string, std::string>> Extra;
  std::vector<std::string> Positional;
  bool Visual = false;

  bool Has(const char* AName) const { return Values.count(AName) != 0; }
  std::string Value(const char* AName) const {
    const auto found = Values.find(AName);
    return found == Values.end() ? std::string() : found->second;
  }
};

struct TInvocation {
  std::string Module;
  std::string Command;
  TOptions Options;
};

// The parsed line, or nothing when help was printed; a usage error ends the command.
std::optional<TInvocation> ParseCommandLine(const std::vector<std::string>& AArgs);

// The words of --after-process, at the values of "StatementFileAfterProcess".
constexpr const char* AfterProcessWords[] = {"keep", "move", "delete"};
constexpr int MoveAction = 1;
constexpr int DeleteAction = 2;
// Whether two of the driver's names are one: they compare as its parameters do, ASCII letters
// without regard to case. Every check of an extra property's name goes through it.
bool SameKey(std::string_view A, std::string_view B);

// The seconds --wait SECONDS gives, or nothing when ATEXT is no number of seconds.
std::optional<double> WaitSeconds(const std::string& AText);

// The value of AWord, or -1 when it is none of the words.
int AfterProcessAction(const std::string& AWord);

}  // namespace kx::hbdhost
