// Facts about the machine, the user and this process that the original asked the operating
// system for: names, version, memory and processor figures, folders, and the file of a
// loaded module.
//
// What the Linux build answers:
// - The user name is the effective user's login name from the password database; the computer
//   name is the host name (gethostname) as it stands.
// - The version is the kernel's release from uname ("6.1.0-18-amd64" reads 6.1, build 0, no
//   service pack); the system's name is PRETTY_NAME of /etc/os-release, else uname's sysname.
// - Memory figures come from /proc/<pid>/status: the working set is VmRSS, its peak VmHWM, the
//   page-file usage (private committed memory) VmData.
// - Special folders, by the shell's folder numbers: 0 desktop → $HOME/Desktop, 5 personal
//   (documents) → $HOME, 26 application data → $XDG_CONFIG_HOME (~/.config), 28 local
//   application data → $XDG_DATA_HOME (~/.local/share). Any other number is unknown.
// - The temporary folder is $TMPDIR, else /tmp.
// - A module handle is the load address of an ELF object; the main program's file is
//   /proc/self/exe. A shared object's full name is resolved once per load (the loader's name,
//   made absolute and free of links) and then kept: the module asks for its own file on many
//   steps of its start, and a name the loader took relative to the folder current at loading
//   would resolve elsewhere after the process changed folder.
#pragma once

#include <string>

#include <cstdint>

#include "platform/rtl/Strings.h"

namespace kx {

// Empty when the system cannot tell.
String GetLocalUserName();
String GetComputerName();

struct TOSVersionInfo {
  int Major = 0;
  int Minor = 0;
  int Build = 0;
  int ServicePackMajor = 0;
  int ServicePackMinor = 0;
  String Name;
};
TOSVersionInfo GetOSVersion();

int GetProcessorCount();

struct TProcessMemory {
  std::uint64_t WorkingSet = 0;  // bytes
  std::uint64_t PeakWorkingSet = 0;
  std::uint64_t PageFileUsage = 0;
  std::uint32_t ThreadCount = 0;
};
// False when the process does not exist or cannot be read.
bool GetProcessMemory(std::int64_t APid, TProcessMemory& AMemory);
// Processor time the process has used so far, in milliseconds.
bool GetProcessTimes(std::int64_t APid, std::uint64_t& AProcessorTimeMs);
// The machine's processor time since boot, busy and all, in clock ticks of all processors.
bool GetSystemTimes(std::uint64_t& ABusy, std::uint64_t& ATotal);

// The temporary folder, ending with '/'.
String GetTempPath();
// The folder of a shell folder number; false when the number is unknown. Path is empty when
// the folder has no place (no home folder).
bool GetSpecialFolderPath(int AFolder, String& APath);
// The user's data folder (XDG_DATA_HOME, else ~/.local/share) and home folder as the file system
// names them, byte for byte: a folder made under an 8-bit code page need not be UTF-8 text, and
// text would name another folder. Empty when no home folder is known.
std::string DataFolderPath();
std::string HomeFolderPath();

using HMODULE = void*;
// The module that holds the address, 0 when none does.
HMODULE ModuleOfAddress(const void* AAddress);
// The module that holds this code: the shared object the framework is linked into, or the program.
HMODULE HInstance();
// The module's full file name; empty for an unknown handle.
String GetModuleFileName(HMODULE AModule);

}  // namespace kx
