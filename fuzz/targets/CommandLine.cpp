// A command line split into arguments, and the start parameters' switches looked up in it.
#include "FuzzSupport.h"
#include "FuzzTargets.h"
#include "app/uStartParameters.h"
#include "platform/win/Process.h"

namespace kx::fuzz {

int FuzzCommandLine(const std::uint8_t* AData, std::size_t ASize) {
  StartFramework();
  TFuzzInput input(AData, ASize);
  const String name = input.ShortText();
  const TBytes rest = input.Rest();
  const String line = Utf16Of(rest.data(), rest.size());
  return Guarded([&] {
    std::vector<String> arguments = SplitCommandLine(line);
    SetCommandLineArguments(std::move(arguments));
    (void)CmdLineSwitchExists(name);
    (void)CmdLineSwitchValue(name);
    SetCommandLineArguments(std::nullopt);
  });
}

}  // namespace kx::fuzz
