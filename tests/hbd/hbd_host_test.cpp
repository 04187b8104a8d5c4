// The host stand-in from the outside: its commands, exit statuses and files, run as a user runs it.
#include <fcntl.h>
#include <linux/fs.h>
#include <pwd.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "HbdHostTestSupport.h"
#include "Rights.h"
#include "core/KxCoreStartup.h"
#include "hbd/uHBDPropertiesDialogs.h"
#include "persist/KxPersistStartup.h"
#include "persist/uKxParameters.h"
#include "platform/win/FileMoves.h"

namespace {

using namespace kx::test::hbd_host;

// Runs the shell command ACommand, its stdout kept.
TRun Shell(const std::string& ACommand) {
  FILE* pipe = popen(ACommand.c_str(), "r");
  TRun run{-1, {}, {}};
  if (pipe == nullptr) return run;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.Out.append(buffer, n);
  const int status = pclose(pipe);
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

using kx::test::ChangeFlags;

TRun Host(const std::string& AArguments) { return Shell(std::string(KX_HBD_HOST) + " " + AArguments + " 2>/dev/null"); }

class HbdHost : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("kx_HbdHost_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "out");
    std::filesystem::create_directories(dir_ / "in");
    // A home folder is there, as a user's is: the trash is made inside it, never the folder itself.
    std::filesystem::create_directories(dir_ / "home");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string P(const char* AName) const { return (dir_ / AName).string(); }
  // Runs hbd-host as Host does, with its stderr kept, in the folder ACwd (the fixture's folder when
  // empty) and with the fixture's "home" as HOME, so that the trash it uses is the test's.
  // AEnvironment goes to env(1) before the program: "-u DISPLAY", "NAME=VALUE".
  TRun Run(const std::string& AArguments, const std::string& ACwd = {}, const std::string& AEnvironment = {}) const {
    TRun run = Shell("cd " + (ACwd.empty() ? dir_.string() : ACwd) + " && env -u XDG_DATA_HOME " + AEnvironment +
                     " HOME=" + P("home") + " " + KX_HBD_HOST + " " + AArguments + " 2>" + P("stderr"));
    run.Err = Bytes(dir_ / "stderr");
    std::filesystem::remove(dir_ / "stderr");
    return run;
  }
  std::filesystem::path dir_;
};

TEST_F(HbdHost, SendsAndReceivesThroughABlobFile) {
  const std::string blob = "--blob " + P("blob");
  ASSERT_EQ(0, Host("config " + blob + " --export-path " + P("out") + " --import-path " + P("in") +
                    " --run-after-export 'cp %1 %2copy.xml'")
                   .Status);
  const TRun shown = Host("show " + blob);
  EXPECT_EQ(0, shown.Status);
  EXPECT_NE(std::string::npos, shown.Out.find("ExportPath=" + P("out") + "\n"));
  EXPECT_NE(std::string::npos, shown.Out.find("SupportNonVisualExecution=11\n"));

  std::ofstream(P("order.xml")) << "<Order><Row>1</Row></Order>";
  EXPECT_EQ(0, Host("send " + blob + " --naming 7 " + P("order.xml")).Status);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "out" / "copy.xml"));
  EXPECT_EQ(1, Host("send " + blob + " --naming ../7 " + P("order.xml")).Status);

  std::ofstream(P("in/v.xml")) << "<S/>";
  EXPECT_EQ(0, Host("receive " + blob + " --import-file " + P("in/v.xml") + " " + P("s.xml")).Status);
  EXPECT_GT(std::filesystem::file_size(dir_ / "s.xml"), 0u);
  EXPECT_NE(std::string::npos, Host("show " + blob).Out.find("StatementFileName=" + P("in/v.xml") + "\n"));
  EXPECT_EQ(1, Host("receive " + blob + " " + P("none.xml")).Status);
}

TEST_F(HbdHost, UsageErrorsAndHelp) {
  EXPECT_EQ(2, Host("").Status);
  EXPECT_EQ(2, Host("bogus").Status);
  EXPECT_EQ(2, Host("send --blob x").Status);
  EXPECT_EQ(2, Host("send " + P("order.xml")).Status);
  EXPECT_EQ(2, Host("info --frobnicate").Status);
  EXPECT_EQ(0, Host("--help").Status);
  // Help wherever it stands; a usage error is one line that says where help is.
  EXPECT_NE(std::string::npos, Host("--module " + P("missing.hbd") + " --help").Out.find("Usage: hbd-host"));
  EXPECT_NE(std::string::npos, Host("send --blob x --naming 7 --help").Out.find("ORDER.xml"));
  EXPECT_EQ("hbd-host: unknown command 'bogus' (see 'hbd-host --help')\n", Run("bogus").Err);
  EXPECT_EQ("hbd-host: unknown option '--frobnicate' (see 'hbd-host info --help')\n", Run("info --frobnicate").Err);
  EXPECT_NE(std::string::npos, Host("receive --help").Out.find("ImportFile"));
  // --set says which extra properties it takes, and takes no other: one the driver never reads
  // would change nothing; the default file is a name in the import folder.
  for (const char* command : {"send", "receive"})
    EXPECT_NE(std::string::npos, Host(std::string(command) + " --help").Out.find("--set NAME=VALUE hands the driver"))
        << command;
  const std::pair<std::string, std::string> refused[] = {
      {"send --blob x --set ExportPath=/x order.xml",
       "--set takes FileNaming or RunVisual for send, the extra properties the driver reads there, not 'ExportPath' "
       "(see 'hbd-host send --help')"},
      {"receive --blob x --set FileNaming=7 s.xml",
       "--set takes ImportFile or RunVisual for receive, the extra properties the driver reads there, not "
       "'FileNaming' (see 'hbd-host receive --help')"},
      {"config --blob x --default-import-file ../../etc/passwd",
       "--default-import-file takes the name of a file in the import folder, without a \"/\", not "
       "'../../etc/passwd' (see 'hbd-host config --help')"},
      {"config --blob x --default-import-file ..",
       "--default-import-file takes the name of a file in the import folder, without a \"/\", not '..' (see "
       "'hbd-host config --help')"},
      // Read trimmed, such a name would be looked for as another by every receive.
      {"config --blob x --default-import-file 'stmt.xml '",
       "--default-import-file 'stmt.xml ' begins or ends with a blank or a control character, which receive leaves "
       "out of the name it looks for; give the name without it (see 'hbd-host config --help')"},
      {"config --blob x --default-import-file ' stmt.xml'",
       "--default-import-file ' stmt.xml' begins or ends with a blank or a control character, which receive leaves "
       "out of the name it looks for; give the name without it (see 'hbd-host config --help')"},
      {"config --blob x --default-import-file \"$(printf 'stmt.xml\\r')\"",
       "--default-import-file 'stmt.xml\\r' begins or ends with a blank or a control character, which receive "
       "leaves out of the name it looks for; give the name without it (see 'hbd-host config --help')"},
      // The host's own mark: runs would remove it unread.
      {"config --blob x --default-import-file .stmt.xml.999999.kx-deliver",
       "--default-import-file '.stmt.xml.999999.kx-deliver' carries the mark of hbd-host's own files (.kx-), which "
       "runs take for their leftovers and remove unread; give another name (see 'hbd-host config --help')"},
  };
  for (const auto& [arguments, err] : refused) {
    const TRun run = Run(arguments);
    EXPECT_EQ(2, run.Status) << arguments;
    EXPECT_EQ("hbd-host: " + err + "\n", run.Err) << arguments;
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "x"));
  EXPECT_NE(std::string::npos, Host("config --help").Out.find("[--after-process keep|move|delete] [--move-to DIR]"));
  EXPECT_EQ(1, Host("--module " + P("missing.hbd") + " info").Status);
  const TRun info = Host("info");
  EXPECT_EQ(0, info.Status);
  EXPECT_NE(std::string::npos, info.Out.find("GUID: {83ECF320-8A92-11D5-8308-0020AFF92537}"));
}

// The PNG's width and height from its header; zeros when the file is no PNG.
std::pair<unsigned, unsigned> PngSize(const std::filesystem::path& AFile) {
  std::ifstream file(AFile, std::ios::binary);
  unsigned char header[24] = {};
  file.read(reinterpret_cast<char*>(header), sizeof header);
  if (!file || std::string(reinterpret_cast<char*>(header) + 1, 3) != "PNG") return {0, 0};
  const auto word = [&](int AAt) {
    return (unsigned{header[AAt]} << 24) | (unsigned{header[AAt + 1]} << 16) | (unsigned{header[AAt + 2]} << 8) |
           header[AAt + 3];
  };
  return {word(16), word(20)};
}

TEST_F(HbdHost, ThePngOptionPaintsTheDialogThatOpensAndCancelsIt) {
  const std::string blob = "--blob " + P("blob");
  ASSERT_EQ(0, Host("config " + blob + " --export-path " + P("out")).Status);
  const std::string before = Host("show " + blob).Out;
  const TRun edit = Host("edit " + blob + " --png " + P("edit.png"));
  EXPECT_EQ(0, edit.Status);
  EXPECT_EQ("dialog rendered to " + P("edit.png") + "\n", edit.Out);
  const auto [width, height] = PngSize(dir_ / "edit.png");
  EXPECT_GT(width, 300u) << "the properties dialog, frame and caption included";
  EXPECT_GT(height, 300u);
  EXPECT_EQ(before, Host("show " + blob).Out) << "cancelled";

  std::ofstream(P("order.xml")) << "<Order/>";
  EXPECT_EQ(0, Host("send " + blob + " --png " + P("send.png") + " " + P("order.xml")).Status);
  EXPECT_GT(PngSize(dir_ / "send.png").first, 0u) << "the input dialog";
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "out")) << "cancelled: no order written";
  EXPECT_EQ(2, Host("info --png " + P("info.png")).Status);
}

// The module started and ended by the host, once without a window and once with its dialog
// painted, under the leak checker with full stacks and only the narrow fontconfig rules of
// tests/lsan-full-stacks.supp: its end frees what its start and the dialog made, so nothing is
// reported.
TEST_F(HbdHost, TheModulesStartAndEndLeaveNoLeak) {
  const std::string blob = "--blob " + P("blob");
  ASSERT_EQ(0, Host("config " + blob + " --export-path " + P("out")).Status);
  for (const std::string& arguments : {std::string("info"), "edit " + blob + " --png " + P("edit.png")}) {
    const std::string command =
        "ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0 LSAN_OPTIONS=suppressions=" KX_LSAN_SUPPRESSIONS
        ":print_suppressions=0 " +
        std::string(KX_HBD_HOST) + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    const int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << arguments << "\n" << out;
    EXPECT_EQ(std::string::npos, out.find("LeakSanitizer")) << arguments << "\n" << out;
  }
}

// The entries of AFolder's listing that a program taking the folder's files would take: all but
// hidden ones.
std::vector<std::string> VisibleFiles(const std::filesystem::path& AFolder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(AFolder)) {
    const std::string name = entry.path().filename().string();
    if (name.front() != '.') names.push_back(name);
  }
  return names;
}

// The hidden files of AFolder whose names end with AEnding (".kx-gone"); none where it cannot be
// listed.
std::vector<std::string> HiddenFiles(const std::filesystem::path& AFolder, const std::string& AEnding) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(AFolder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.front() == '.' && name.ends_with(AEnding)) names.push_back(name);
  }
  return names;
}

// Whether the process APid has a file of AFolder open: the order it is writing.
bool WritesInto(pid_t APid, const std::string& AFolder) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(APid) + "/fd", ec)) {
    const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), ec);
    if (!ec && target.string().rfind(AFolder + "/", 0) == 0) return true;
  }
  return false;
}

// A mistyped blob name: without the check the order went into the current folder with empty
// settings, answered as sent, and receive made a new blob.
TEST_F(HbdHost, SendAndReceiveRefuseABlobFileThatDoesNotExist) {
  ASSERT_EQ(0, Host("config --blob " + P("blob") + " --export-path " + P("out") + " --import-path " + P("in")).Status);
  std::ofstream(P("order.xml")) << "<Order/>";
  std::ofstream(P("in/v.xml")) << "<S/>";
  std::filesystem::create_directories(dir_ / "cwd");
  struct TCase {
    std::string Blob;
    std::string Arguments;
  };
  const TCase cases[] = {
      {P("blbo"), "send --blob " + P("blbo") + " --naming 7 " + P("order.xml")},
      {"blbo", "send --blob blbo --naming 7 " + P("order.xml")},
      {P("blbo"), "receive --blob " + P("blbo") + " --import-file " + P("in/v.xml") + " s.xml"},
      {"blbo", "receive --blob blbo --import-file " + P("in/v.xml") + " s.xml"},
  };
  for (const TCase& c : cases) {
    const TRun run = Run(c.Arguments, P("cwd"));
    EXPECT_EQ(1, run.Status) << c.Arguments;
    EXPECT_EQ("hbd-host: the blob file " + c.Blob + " does not exist; make it with 'hbd-host config --blob " + c.Blob +
                  " ...' (see 'hbd-host config --help')\n",
              run.Err);
    EXPECT_EQ("", run.Out);
    EXPECT_TRUE(std::filesystem::is_empty(dir_ / "out")) << c.Arguments;
    EXPECT_TRUE(std::filesystem::is_empty(dir_ / "cwd")) << c.Arguments << ": no order, no blob, no statement";
    EXPECT_FALSE(std::filesystem::exists(dir_ / "blbo")) << c.Arguments;
    EXPECT_EQ("<S/>", Bytes(dir_ / "in/v.xml")) << c.Arguments;
  }
}

TEST_F(HbdHost, ConfigStoresTheAfterProcessingActionAsTheDialogReadsIt) {
  struct TCase {
    std::string Options;
    std::int32_t Action;
    kx::String Folder;
  };
  const TCase cases[] = {
      {"", 0, u""},
      {"--after-process keep", 0, u""},
      {"--after-process move --move-to ' /done '", 1, u"/done"},
      {"--after-process delete --move-to /done", 2, u"/done"},
  };
  kx::InitializeKxCore();
  kx::InitializeKxPersist();
  for (const TCase& c : cases) {
    ASSERT_EQ(0, Host("config --blob " + P("blob") + " " + c.Options).Status) << c.Options;
    const std::string shown = Host("show --blob " + P("blob")).Out;
    EXPECT_NE(std::string::npos, shown.find("\nStatementFileAfterProcess=" + std::to_string(c.Action) + "\n")) << shown;
    EXPECT_NE(std::string::npos, shown.find("\nStatementFileMoveToDirectory=" + kx::StringToUtf8(c.Folder) + "\n"))
        << shown;
    // The dialog takes only an integer for the action; a text of the same name it would not see.
    const std::string blob = Bytes(dir_ / "blob");
    kx::TKxParameters params;
    params.LoadFromBytes(kx::TBytes(blob.begin(), blob.end()));
    kx::TKxOrvanoPropertiesDialogSettings dialog;
    dialog.LoadingProperties(params);
    EXPECT_EQ(c.Action, dialog.StatementFileAfterProcess) << c.Options;
    EXPECT_EQ(c.Folder, dialog.StatementFileMoveToDirectory) << c.Options;
  }
  kx::FinalizeKxPersist();
  kx::FinalizeKxCore();

  std::filesystem::remove(dir_ / "blob");
  for (const char* options :
       {"--after-process Move --move-to /done", "--after-process remove", "--after-process 1 --move-to /done",
        "--after-process", "--after-process move", "--after-process move --move-to ' '"}) {
    EXPECT_EQ(2, Host("config --blob " + P("blob") + " " + options).Status) << options;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "blob")) << options;
  }
}

// What the move or delete needs is checked before anything is delivered: where it is missing, the
// receive fails (status 1), writes nothing and leaves the statement, which would otherwise be
// delivered again by every poll.
TEST_F(HbdHost, AReceiveKeepsMovesOrDeletesTheStatementItRead) {
  const std::string statement = "<Vypis><Riadok>1</Riadok></Vypis>";
  const std::string stays =
      "hbd-host: the statement file " + P("in/v.xml") + " stays where it is, and nothing was received: ";
  const std::filesystem::path trash = dir_ / "home/.local/share/Trash";
  struct TCase {
    std::string Options;
    // Run before the receive.
    std::function<void()> Prepare;
    // Where the statement is afterwards: empty when it stays (and nothing is received).
    std::filesystem::path MovedTo;
    std::string Err;
    // A file the action makes beside it, and one it must not make.
    std::filesystem::path Made = {};
    std::filesystem::path NotMade = {};
    // Inode flags (chattr) set on a file or folder before the receive.
    std::filesystem::path Flagged = {};
    int Flags = 0;
  };
  const std::string immutable = ": it is immutable (chattr +i): nobody may rename or remove it\n";
  const TCase cases[] = {
      {"--after-process keep", [] {}, {}, ""},
      {"--after-process move --move-to " + P("done"), [&] { std::filesystem::create_directory(dir_ / "done"); },
       dir_ / "done/v.xml", ""},
      {"--after-process move --move-to " + P("done"), [] {}, dir_ / "done/v.xml", ""},
      // A file of its name there already stays; the statement goes in under the next free name.
      {"--after-process move --move-to " + P("done"),
       [&] {
         std::filesystem::create_directory(dir_ / "done");
         std::ofstream(dir_ / "done/v.xml") << "earlier";
       },
       dir_ / "done/v.2.xml", "", dir_ / "done/v.xml"},
      {"--after-process move --move-to " + P("two/levels"),
       [] {},
       {},
       stays + "it cannot be moved into " + P("two/levels") + ": " + P("two") + ": No such file or directory\n",
       {},
       dir_ / "two"},
      // The folder it is read from: each receive would rename it beside itself.
      // (config refuses the import folder itself; a blob another program saved may still name it.)
      {"--after-process move --move-to " + P("in") + " --import-path " + P("done"),
       [&] { std::filesystem::create_directory(dir_ / "done"); }, {},
       stays + "it cannot be moved into " + P("in") +
           ": that is the folder it is read from; name another with 'hbd-host config --move-to DIR'\n"},
      {"--after-process move --move-to " + P("in") + "/ --import-path " + P("done"),
       [&] { std::filesystem::create_directory(dir_ / "done"); }, {},
       stays + "it cannot be moved into " + P("in") +
           "/: that is the folder it is read from; name another with 'hbd-host config --move-to DIR'\n"},
      {"--after-process delete", [] {}, trash / "files/v.xml", "", trash / "info/v.xml.trashinfo"},
      {"--after-process delete",
       [&] {
         std::filesystem::create_directories(trash.parent_path());
         std::ofstream(trash) << "not a folder";
       },
       {},
       stays + "the trash " + trash.string() + " cannot take it: " + trash.string() + ": Not a directory\n"},
      // What keeps the file in its folder though the folder is writable: the file immutable or
      // append-only, the folder append-only (or immutable, which makes it not writable).
      {"--after-process move --move-to " + P("done"), [] {}, {},
       stays + "it cannot be moved into " + P("done") + ": " + P("in/v.xml") + immutable, {}, dir_ / "done",
       dir_ / "in/v.xml", FS_IMMUTABLE_FL},
      {"--after-process delete", [] {}, {},
       stays + "the trash " + trash.string() + " cannot take it: " + P("in/v.xml") +
           ": it is append-only (chattr +a): nobody may rename or remove it\n",
       {}, trash / "files/v.xml", dir_ / "in/v.xml", FS_APPEND_FL},
      {"--after-process move --move-to " + P("done"), [] {}, {},
       stays + "it cannot be moved into " + P("done") + ": " + P("in") +
           ": it is append-only (chattr +a): no file may be renamed out of it or removed\n",
       {}, dir_ / "done", dir_ / "in", FS_APPEND_FL},
      {"--after-process delete", [] {}, {},
       stays + "the trash " + trash.string() + " cannot take it: " + P("in") + ": Operation not permitted\n", {},
       trash / "files/v.xml", dir_ / "in", FS_IMMUTABLE_FL},
      // Folders it goes into take it when append-only: it comes in under a new name.
      {"--after-process move --move-to " + P("done"), [&] { std::filesystem::create_directory(dir_ / "done"); },
       dir_ / "done/v.xml", "", {}, {}, dir_ / "done", FS_APPEND_FL},
      {"--after-process delete",
       [&] {
         std::filesystem::create_directories(trash / "files");
         std::filesystem::create_directories(trash / "info");
         EXPECT_EQ("", ChangeFlags(trash / "info", FS_APPEND_FL));
       },
       trash / "files/v.xml", "", trash / "info/v.xml.trashinfo", {}, trash / "files", FS_APPEND_FL},
  };
  // The flags set, cleared before a folder is removed or the statement written again.
  const auto unflag = [&] {
    for (const std::filesystem::path& path :
         {dir_ / "in", dir_ / "in/v.xml", dir_ / "done", trash / "files", trash / "info"})
      if (std::filesystem::exists(path)) ChangeFlags(path, 0, FS_IMMUTABLE_FL | FS_APPEND_FL);
  };
  std::string unflagged;
  for (const TCase& c : cases) {
    unflag();
    for (const char* name : {"done", "two", "home", "s.xml"}) std::filesystem::remove_all(dir_ / name);
    std::filesystem::create_directory(dir_ / "home");
    std::ofstream(P("in/v.xml")) << statement;
    if (c.Flags != 0) {
      // Tried on the folder the row flags: where it takes no flags, the row tells nothing.
      std::filesystem::create_directories(dir_ / "done");
      const std::string why = ChangeFlags(dir_ / "done", c.Flags);
      unflag();
      std::filesystem::remove_all(dir_ / "done");
      if (!why.empty()) {
        unflagged = why;
        continue;
      }
    }
    c.Prepare();
    if (c.Flags != 0) ASSERT_EQ("", ChangeFlags(c.Flagged, c.Flags)) << c.Options;
    ASSERT_EQ(0, Host("config --blob " + P("blob") + " --import-path " + P("in") + " " + c.Options).Status);
    const std::string blob = Bytes(dir_ / "blob");
    const TRun run = Run("receive --blob " + P("blob") + " --import-file " + P("in/v.xml") + " " + P("s.xml"));
    EXPECT_EQ(c.Err.empty() ? 0 : 1, run.Status) << c.Options;
    EXPECT_EQ(c.Err, run.Err) << c.Options;
    EXPECT_EQ(c.Err.empty(), std::filesystem::exists(dir_ / "s.xml")) << c.Options;
    if (!c.Err.empty()) EXPECT_EQ(blob, Bytes(dir_ / "blob")) << c.Options << ": the blob was saved";
    if (c.MovedTo.empty()) {
      EXPECT_EQ(statement, Bytes(dir_ / "in/v.xml")) << c.Options;
    } else {
      EXPECT_FALSE(std::filesystem::exists(dir_ / "in/v.xml")) << c.Options;
      EXPECT_EQ(statement, Bytes(c.MovedTo)) << c.Options;
    }
    if (!c.Made.empty()) {
      EXPECT_TRUE(std::filesystem::exists(c.Made)) << c.Options;
    }
    if (!c.NotMade.empty()) {
      EXPECT_FALSE(std::filesystem::exists(c.NotMade)) << c.Options;
    }
  }
  unflag();
  if (!unflagged.empty()) GTEST_SKIP() << "the rows of immutable and append-only files were left out: " << unflagged;
}

// The before-import command brings the default file, so which file was read shows only after the
// receive; the name the earlier receive left in the blob is not it.
TEST_F(HbdHost, ADefaultFileReceiveMovesTheDefaultFileOnly) {
  std::filesystem::create_directories(dir_ / "bank");
  ASSERT_EQ(0, Host("config --blob " + P("blob") + " --import-path " + P("in") + " --default-import-file vypis.xml" +
                    " --run-before-import 'cp " + P("bank/vypis.xml") + " %2vypis.xml'" +
                    " --after-process move --move-to " + P("done"))
                   .Status);
  std::ofstream(P("in/a.xml")) << "<A/>";
  ASSERT_EQ(0, Run("receive --blob " + P("blob") + " --import-file " + P("in/a.xml") + " " + P("s.xml")).Status);
  ASSERT_EQ("<A/>", Bytes(dir_ / "done/a.xml"));

  std::ofstream(P("in/a.xml")) << "<A2/>";
  std::ofstream(P("bank/vypis.xml")) << "<Default/>";
  const TRun run = Run("receive --blob " + P("blob") + " " + P("s.xml"));
  EXPECT_EQ(0, run.Status);
  EXPECT_EQ("", run.Err);
  EXPECT_EQ("<Default/>", Bytes(dir_ / "done/vypis.xml"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "in/vypis.xml"));
  EXPECT_EQ("<A2/>", Bytes(dir_ / "in/a.xml"));
  EXPECT_EQ("<A/>", Bytes(dir_ / "done/a.xml"));
  EXPECT_NE(std::string::npos, Host("show --blob " + P("blob")).Out.find("StatementFileName=" + P("in/a.xml") + "\n"))
      << "kept as it was";
}

TEST_F(HbdHost, AReceiveThatHandsNothingOverLeavesTheStatement) {
  ASSERT_EQ(0, Host("config --blob " + P("blob") + " --import-path " + P("in") + " --after-process move --move-to " +
                    P("done"))
                   .Status);
  struct TCase {
    std::string Statement;
    std::string Output;
  };
  const TCase cases[] = {
      {"<Vypis><Riadok>", P("s.xml")},
      {"<Vypis/>", P("missing/s.xml")},
  };
  for (const TCase& c : cases) {
    std::ofstream(P("in/v.xml")) << c.Statement;
    EXPECT_EQ(1, Run("receive --blob " + P("blob") + " --import-file " + P("in/v.xml") + " " + c.Output).Status);
    EXPECT_EQ(c.Statement, Bytes(dir_ / "in/v.xml"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "done")) << c.Statement;
  }
}

// Every file under AFolder with its bytes (folders as empty entries): what a run wrote, moved or
// removed shows as a difference.
std::map<std::string, std::string> Snapshot(const std::filesystem::path& AFolder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(AFolder)) {
    const std::string name = entry.path().lexically_relative(AFolder).string();
    files[name] = entry.is_symlink()        ? "-> " + std::filesystem::read_symlink(entry.path()).string()
                  : entry.is_regular_file() ? Bytes(entry.path())
                                            : std::string();
  }
  return files;
}

// A case of hbd-host run in the fixture's folder that ends with Status and exactly Err on stderr
// (or Err as its start, when it ends in "*"), nothing on stdout, and no file changed.
struct TRefusal {
  std::string Arguments;
  int Status;
  std::string Err;
  std::string Environment = {};
  std::string Cwd = {};
};

class HbdHostRefusals : public HbdHost {
 protected:
  // Changes the settings the blob file AName holds as AChange says, as the driver saves them: for
  // settings config refuses to write, or does not write.
  void ChangeBlob(const char* AName, const std::function<void(kx::TKxParameters&)>& AChange) const {
    kx::InitializeKxCore();
    kx::InitializeKxPersist();
    {
      const std::string bytes = Bytes(dir_ / AName);
      kx::TKxParameters params;
      params.LoadFromBytes(kx::TBytes(bytes.begin(), bytes.end()));
      AChange(params);
      const kx::TBytes saved = params.SaveToBytes();
      std::ofstream(P(AName), std::ios::binary | std::ios::trunc)
          .write(reinterpret_cast<const char*>(saved.data()), static_cast<std::streamsize>(saved.size()));
    }
    kx::FinalizeKxPersist();
    kx::FinalizeKxCore();
  }
  // AFilesStay: no file changed either (a failed receive stores in the blob which file it was to read).
  void Expect(const TRefusal& c, bool AFilesStay = true) {
    const auto before = Snapshot(dir_);
    const TRun run = Run(c.Arguments, c.Cwd.empty() ? std::string() : P(c.Cwd.c_str()), c.Environment);
    EXPECT_EQ(c.Status, run.Status) << c.Arguments << "\n" << run.Err;
    if (c.Err.ends_with("*")) {
      EXPECT_TRUE(run.Err.starts_with(c.Err.substr(0, c.Err.size() - 1))) << c.Arguments << "\n" << run.Err;
      EXPECT_EQ(1, std::count(run.Err.begin(), run.Err.end(), '\n')) << c.Arguments << "\n" << run.Err;
    } else {
      EXPECT_EQ(c.Err, run.Err) << c.Arguments;
    }
    EXPECT_EQ("", run.Out) << c.Arguments;
    if (AFilesStay) {
      EXPECT_TRUE(before == Snapshot(dir_)) << c.Arguments << ": a file was written, moved or removed";
    }
  }
};

// Paths of the wrong kind: a folder, a missing file, a missing folder, a file that is no blob.
TEST_F(HbdHostRefusals, AWrongPathEndsInOneLineAndWritesNothing) {
  ASSERT_EQ(0, Run("config --blob blob --export-path " + P("out") + " --import-path " + P("in")).Status);
  std::filesystem::create_directory(dir_ / "d");
  std::ofstream(P("order.xml")) << "<Order/>";
  std::ofstream(P("in/v.xml")) << "<S/>";
  const std::string folder = "Is a directory";
  const std::string missing = "No such file or directory";
  const TRefusal cases[] = {
      {"send --blob d --naming 7 order.xml", 1, "hbd-host: cannot read d: " + folder + "\n"},
      {"receive --blob d --import-file in/v.xml s.xml", 1, "hbd-host: cannot read d: " + folder + "\n"},
      {"show --blob d", 1, "hbd-host: cannot read d: " + folder + "\n"},
      {"edit --blob d --png p.png", 1, "hbd-host: cannot read d: " + folder + "\n"},
      {"config --blob d --export-path " + P("out"), 1, "hbd-host: cannot write d: " + folder + "\n"},
      {"send --blob blob d", 1, "hbd-host: cannot read d: " + folder + "\n"},
      {"receive --blob blob --import-file in/v.xml d", 1, "hbd-host: cannot write d: " + folder + "\n"},
      {"edit --blob blob --png d", 1, "hbd-host: cannot write d: " + folder + "\n"},
      {"show --blob none", 1, "hbd-host: cannot read none: " + missing + "\n"},
      {"send --blob blob none.xml", 1, "hbd-host: cannot read none.xml: " + missing + "\n"},
      {"receive --blob blob --import-file in/v.xml nowhere/s.xml", 1,
       "hbd-host: cannot write nowhere/s.xml: " + missing + "\n"},
      {"config --blob nowhere/blob", 1, "hbd-host: cannot write nowhere/blob: " + missing + "\n"},
      {"edit --blob blob --png nowhere/p.png", 1, "hbd-host: cannot write nowhere/p.png: " + missing + "\n"},
      {"show --blob order.xml", 1, "hbd-host: order.xml is not a properties blob: *"},
      {"config --blob order.xml --export-path " + P("out"), 1, "hbd-host: order.xml is not a properties blob: *"},
      {"--module d info", 1, "hbd-host: cannot load the module: *"},
  };
  for (const TRefusal& c : cases) Expect(c);
}

// A blob whose settings are followed by other bytes (a shorter write over a longer blob, torn; any
// junk) or cut short is damaged: every command refuses it in one line that says so, and writes
// nothing, not even over it.
TEST_F(HbdHostRefusals, ABlobWithBytesAfterItsEndOrCutShortIsRefusedAsDamaged) {
  ASSERT_EQ(0, Run("config --blob blob --export-path " + P("out") + "/ --import-path " + P("in") + "/").Status);
  ASSERT_EQ(0, Run("config --blob longer --export-path " + P("out") + "/a/much/longer/folder/ --import-path " +
                   P("in") + "/").Status);
  const std::string blob = Bytes(dir_ / "blob");
  const std::string longer = Bytes(dir_ / "longer");
  ASSERT_LT(blob.size(), longer.size());
  std::ofstream(P("order.xml")) << "<Order/>";
  std::ofstream(P("in/v.xml")) << "<S/>";
  const std::string after = " bytes follow the end of its settings (at byte " + std::to_string(blob.size()) +
                            "); no setting of it is used\n";
  const struct {
    const char* Name;
    std::string Bytes;
    std::string Why;
  } blobs[] = {
      {"a byte of junk after its end", blob + "x", "1" + after},
      {"a torn write: its start over a longer blob", blob + longer.substr(blob.size()),
       std::to_string(longer.size() - blob.size()) + after},
      {"twice over", blob + blob, std::to_string(blob.size()) + after},
      {"its last byte cut", blob.substr(0, blob.size() - 1),
       "its settings are cut short after " + std::to_string(blob.size() - 1) + " bytes; no setting of it is used\n"},
      {"half of it", blob.substr(0, blob.size() / 2),
       "its settings are cut short after " + std::to_string(blob.size() / 2) + " bytes; no setting of it is used\n"},
  };
  for (const auto& b : blobs) {
    SCOPED_TRACE(b.Name);
    std::ofstream(P("damaged"), std::ios::binary | std::ios::trunc) << b.Bytes;
    const std::string damaged = "hbd-host: damaged is damaged: " + b.Why;
    const TRefusal cases[] = {
        {"show --blob damaged", 1, damaged},
        {"send --blob damaged --naming 7 order.xml", 1, damaged},
        {"config --blob damaged --export-path " + P("out"), 1, damaged},
        {"receive --blob damaged --import-file in/v.xml s.xml", 1, damaged},
    };
    for (const TRefusal& c : cases) Expect(c);
  }
}

// OUTPUT, or the image, naming a file the command reads: refused before anything is written, the
// statement and the blob as they were (the statement would otherwise go to the trash after).
TEST_F(HbdHostRefusals, NothingIsWrittenOverWhatWasRead) {
  ASSERT_EQ(0, Run("config --blob blob --import-path " + P("in") + " --after-process delete").Status);
  ASSERT_EQ(0, Run("config --blob default --import-path " + P("in") + " --default-import-file st.xml").Status);
  std::ofstream(P("in/st.xml")) << "<Vypis/>";
  std::ofstream(P("order.xml")) << "<Order/>";
  std::filesystem::create_symlink("st.xml", dir_ / "in/link.xml");
  const std::string over = ": it would be written over; name another file\n";
  const TRefusal cases[] = {
      {"receive --blob ../blob --import-file st.xml st.xml",
       1,
       "hbd-host: OUTPUT st.xml is the statement file st.xml" + over,
       {},
       "in"},
      {"receive --blob blob --import-file in/st.xml in/link.xml", 1,
       "hbd-host: OUTPUT in/link.xml is the statement file in/st.xml" + over},
      {"receive --blob blob --import-file in/st.xml ./blob", 1, "hbd-host: OUTPUT ./blob is the blob file blob" + over},
      // Named where hbd-host does not look: refused once the driver says which file it read.
      {"receive --blob blob --set ImportFile=in/st.xml in/../in/st.xml", 1,
       "hbd-host: OUTPUT in/../in/st.xml is the statement file in/st.xml" + over},
      {"receive --blob default in/st.xml", 1,
       "hbd-host: OUTPUT in/st.xml is the default statement file " + P("in/st.xml") + over},
      {"receive --blob blob --import-file in/st.xml --png blob s.xml", 1,
       "hbd-host: --png blob is the blob file blob" + over},
      {"receive --blob blob --import-file in/st.xml --png in/link.xml s.xml", 1,
       "hbd-host: --png in/link.xml is the statement file in/st.xml" + over},
      {"send --blob blob --png order.xml order.xml", 1, "hbd-host: --png order.xml is the order file order.xml" + over},
  };
  for (const TRefusal& c : cases) Expect(c);
}

// The driver's reasons for a failed transfer follow the host's line, one line each; where the
// driver names no cause, the host adds the setting that stands in the way.
TEST_F(HbdHostRefusals, AFailedTransferSaysWhy) {
  ASSERT_EQ(0, Run("config --blob blob --export-path " + P("out") + "/ --import-path " + P("in")).Status);
  ASSERT_EQ(0, Run("config --blob gone.blob --export-path " + P("gone") + "/ --import-path " + P("gone")).Status);
  ASSERT_EQ(0, Run("config --blob file.blob --export-path " + P("order.xml") + "/").Status);
  std::ofstream(P("order.xml")) << "<Order/>";
  std::ofstream(P("in/bad.xml")) << "<Vypis><Riadok></Vypis>";
  const std::string today = Today();
  const std::string notSent = "hbd-host: the driver did not write the payment order\n";
  const std::string notReceived = "hbd-host: no statement was received\n";
  const TRefusal cases[] = {
      {"send --blob file.blob --naming 7 order.xml", 1,
       notSent + "Orvano.hbd: Súbor '" + P("order.xml") + "/0007" + today + ".XML' sa nedá vytvoriť: Not a directory\n" +
           "hbd-host: the export folder " + P("order.xml") + "/ cannot be written into: " + P("order.xml") +
           ": Not a directory\n"},
      {"send --blob gone.blob --naming 7 order.xml", 1,
       notSent + "Orvano.hbd: Súbor '" + P("gone") + "/0007" + today +
           ".XML' sa nedá vytvoriť: No such file or directory\n" +
           "hbd-host: the export folder " + P("gone") +
           "/ does not exist: make it, or name another with 'hbd-host config --export-path DIR'\n"},
      {"send --blob blob --naming ../7 order.xml", 1,
       notSent + "Orvano.hbd: Označenie súboru '../7' obsahuje nepovolený znak.\n"},
      {"send --blob blob --naming 7 in/bad.xml", 1, notSent + "Orvano.hbd: *"},
      {"receive --blob gone.blob --import-file " + P("gone/v.xml") + " s.xml", 1,
       notReceived + "Orvano.hbd: Adresár " + P("gone") +
           "/ neexistuje, preto sa nedá v operácii pokračovať: No such file or directory\n"},
      {"receive --blob blob --import-file in/none.xml s.xml", 1,
       notReceived + "Orvano.hbd: Univerzálny XML export: Súbor 'in/none.xml' neexistuje: No such file or directory\n"},
      {"receive --blob blob --import-file in/bad.xml s.xml", 1, notReceived + "Orvano.hbd: *"},
      {"receive --blob blob s.xml", 1,
       notReceived + "Orvano.hbd: Univerzálny XML export: Súbor výpisu nie je zadaný.\n" +
           "hbd-host: no statement file was named: give --import-file PATH, or switch a default file on "
           "with 'hbd-host config --default-import-file NAME'\n"},
  };
  for (const TRefusal& c : cases) {
    if (c.Err.ends_with("*")) {
      const TRun run = Run(c.Arguments);
      EXPECT_EQ(c.Status, run.Status) << c.Arguments;
      const std::string start = c.Err.substr(0, c.Err.size() - 1);
      EXPECT_TRUE(run.Err.starts_with(start)) << c.Arguments << "\n" << run.Err;
      EXPECT_EQ(1, std::count(run.Err.begin() + static_cast<std::ptrdiff_t>(std::min(start.size(), run.Err.size())),
                              run.Err.end(), '\n'))
          << c.Arguments << "\n"
          << run.Err;
      continue;
    }
    Expect(c, false);
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "out"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "s.xml"));
}

// Without a display the dialog would be painted offscreen and answer as cancelled: refused before
// the module is loaded, nothing made. Asked for by name, offscreen answers as cancelled.
TEST_F(HbdHostRefusals, ADialogWithoutADisplayIsRefused) {
  ASSERT_EQ(0, Run("config --blob blob --export-path " + P("out")).Status);
  std::ofstream(P("order.xml")) << "<Order/>";
  const std::string refused = "hbd-host: no display to show the dialog on (";
  const std::string todo = "): run it on an X desktop, or paint the dialog into a file with --png IMAGE\n";
  const std::string headless = "-u DISPLAY -u KESTREL_DISPLAY";
  const TRefusal cases[] = {
      {"edit --blob new", 1, refused + "DISPLAY is not set" + todo, headless},
      {"edit --blob blob", 1, refused + "DISPLAY is not set" + todo, headless},
      {"edit --blob blob", 1, refused + "the X server DISPLAY=:29999 does not answer" + todo,
       "-u KESTREL_DISPLAY DISPLAY=:29999"},
      {"edit --blob blob", 1, refused + "KESTREL_DISPLAY is 'wayland', neither x11 nor offscreen" + todo,
       "KESTREL_DISPLAY=wayland"},
      {"send --blob blob --visual order.xml", 1, refused + "DISPLAY is not set" + todo, headless},
      {"receive --blob blob --visual s.xml", 1, refused + "DISPLAY is not set" + todo, headless},
  };
  for (const TRefusal& c : cases) Expect(c);

  // Offscreen by name: cancelled, said so, and a missing blob is not made.
  const TRun cancelled = Run("edit --blob new", {}, "-u DISPLAY KESTREL_DISPLAY=offscreen");
  EXPECT_EQ(0, cancelled.Status) << cancelled.Err;
  EXPECT_EQ("the settings were left as they were; new is unchanged\n", cancelled.Out);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "new"));
  // OK by the keyboard on the empty settings, with the move action chosen on the statements' page
  // and the export folder typed relative on the orders' page: the move folder the action needs is
  // asked for first, in its own words; then each
  // filled folder that every transfer refuses (relative) is refused in a box naming its field, which
  // has the keyboard once the box is closed. Typed there, "~" standing for the home folder, OK saves
  // them with the import folder left empty (statements are not received), and says what it changed.
  std::ofstream(P("ok.script")) << "key Tab\nkey Tab\nkey Tab\nkey Down\nkey Alt+P\ntype orvano/out\nkey Enter\ntexts "
                                << P("t1") << "\nkey Enter\ntexts " << P("t2") << "\ntype done\nkey Enter\ntexts "
                                << P("t3") << "\nkey Enter\ntexts " << P("t4")
                                << "\nkey End\nkey Shift+Home\ntype ~/out/\nkey Enter\ntexts " << P("t5")
                                << "\nkey Enter\ntexts " << P("t6") << "\nkey Home\ntype ~/\nkey Enter\n";
  const TRun saved =
      Run("edit --blob new", {}, "-u DISPLAY KESTREL_DISPLAY=offscreen KESTREL_OFFSCREEN_SCRIPT=" + P("ok.script"));
  EXPECT_EQ(0, saved.Status) << saved.Err;
  EXPECT_EQ("OK changed ExportPath, RunAfterExport, ImportPath, RunBeforeImport, StatementFileAfterProcess, "
            "StatementFileMoveToDirectory; the settings were saved into new\n",
            saved.Out);
  const std::string home = P("home");
  const struct {
    const char* File;
    // A line the form's texts hold: the box's, or the focused field with its text.
    std::string Line;
  } shown[] = {
      {"t1", "Nie je vyplnená zložka na presunutie súboru výpisu po spracovaní."},
      {"t2", "*TKxDirectoryEdit: \n"},
      {"t3", "Zložka \"Cesta na ukladanie vygenerovaného platobného príkazu\" nie je úplná cesta: orvano/out"},
      {"t4", "*TKxDirectoryEdit: orvano/out\n"},
      {"t5", "Zložka \"Zložka na presunutie súboru výpisu po spracovaní\" nie je úplná cesta: done"},
      {"t6", "*TKxDirectoryEdit: done\n"},
  };
  for (const auto& s : shown)
    EXPECT_NE(std::string::npos, Bytes(dir_ / s.File).find(s.Line)) << s.File << ":\n" << Bytes(dir_ / s.File);
  const std::string settings = Run("show --blob new").Out;
  for (const std::string& line : {"ExportPath=" + home + "/out/\n", std::string("ImportPath=\n"),
                                  "StatementFileMoveToDirectory=" + home + "/done\n", std::string("StatementFileAfterProcess=1\n")})
    EXPECT_NE(std::string::npos, settings.find(line)) << settings;
  // OK again with nothing changed: nothing is written, and the line says so.
  const std::string first = Bytes(dir_ / "new");
  std::ofstream(P("again.script")) << "key Enter\n";
  const TRun again =
      Run("edit --blob new", {}, "-u DISPLAY KESTREL_DISPLAY=offscreen KESTREL_OFFSCREEN_SCRIPT=" + P("again.script"));
  EXPECT_EQ("OK: nothing changed; new is unchanged\n", again.Out);
  EXPECT_TRUE(first == Bytes(dir_ / "new"));
}

// OK in the dialog keeps what it does not show as the blob held it: the default statement file
// config switched on, the statement list's kept place and columns, the last statement's name.
// Only what OK changed changes, and the line names it.
TEST_F(HbdHostRefusals, EditKeepsWhatTheDialogDoesNotShow) {
  ASSERT_EQ(0, Run("config --blob blob --export-path " + P("out") + "/ --import-path " + P("in") +
                   "/ --default-import-file v.xml")
                   .Status);
  ChangeBlob("blob", [&](kx::TKxParameters& params) {
    auto* place = static_cast<kx::TKxParameters*>(params.GetOrCreateParam(kx::dtList, u"FileSelDialogForm"));
    for (const auto& [name, value] :
         {std::pair{u"Left", 40}, {u"Top", 30}, {u"Width", 900}, {u"Height", 700}, {u"PixelsPerInch", 144}})
      place->GetOrCreateParam(kx::dtInteger, name)->SetAsInteger(value);
    place->GetOrCreateParam(kx::dtString, u"GridColumns")->SetAsString(u"300;120;");
    params.GetOrCreateParam(kx::dtString, u"StatementFileName")->SetAsString(kx::Utf8ToString(P("in") + "/w.xml"));
  });
  const std::string before = Run("show --blob blob").Out;
  ASSERT_NE(std::string::npos, before.find("SupportDefaultImportFileName=")) << before;
  const std::string offscreen = "-u DISPLAY KESTREL_DISPLAY=offscreen KESTREL_OFFSCREEN_SCRIPT=";
  std::ofstream(P("ok.script")) << "key Enter\n";
  const TRun same = Run("edit --blob blob", {}, offscreen + P("ok.script"));
  EXPECT_EQ("OK: nothing changed; blob is unchanged\n", same.Out) << same.Err;
  EXPECT_EQ(before, Run("show --blob blob").Out);
  // The command run before an import typed in (the statements' folder, then the command).
  std::ofstream(P("command.script")) << "key Tab\nkey Tab\ntype true\nkey Enter\n";
  const TRun changed = Run("edit --blob blob", {}, offscreen + P("command.script"));
  EXPECT_EQ("OK changed RunBeforeImport; the settings were saved into blob\n", changed.Out) << changed.Err;
  std::string expected = before;
  const std::size_t at = expected.find("RunBeforeImport=\n");
  ASSERT_NE(std::string::npos, at) << before;
  expected.insert(at + std::string("RunBeforeImport=").size(), "true");
  EXPECT_EQ(expected, Run("show --blob blob").Out);
  // The default file is still what a receive without --import-file takes.
  std::ofstream(P("in/v.xml")) << "<S/>";
  EXPECT_EQ(0, Run("receive --blob blob " + P("s.xml")).Status);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "s.xml"));
}

// config on an existing blob changes what it is given and keeps the rest, the driver's marks too;
// a folder to move into that would fail at the next receive is refused now.
TEST_F(HbdHostRefusals, ConfigChangesOnlyWhatItIsGiven) {
  ASSERT_EQ(0, Run("config --blob blob --export-path /out/ --import-path /in/ --run-after-export 'cp %1 /x'"
                   " --run-before-import 'true' --default-import-file v.xml --after-process move --move-to /done")
                   .Status);
  const std::string all = Run("show --blob blob").Out;
  ASSERT_NE(std::string::npos, all.find("StatementFileAfterProcess=1\n")) << all;
  ASSERT_NE(std::string::npos, all.find("SupportNonVisualExecution=11\n")) << all;
  struct TChange {
    std::string Options;
    std::string From;
    std::string To;
  };
  const TChange changes[] = {
      {"--after-process delete", "StatementFileAfterProcess=1\n", "StatementFileAfterProcess=2\n"},
      {"--export-path /elsewhere/", "ExportPath=/out/\n", "ExportPath=/elsewhere/\n"},
      // The folder is in the blob already.
      {"--after-process move", "StatementFileAfterProcess=2\n", "StatementFileAfterProcess=1\n"},
  };
  std::string expected = all;
  for (const TChange& c : changes) {
    ASSERT_EQ(0, Run("config --blob blob " + c.Options).Status) << c.Options;
    expected.replace(expected.find(c.From), c.From.size(), c.To);
    EXPECT_EQ(expected, Run("show --blob blob").Out) << c.Options;
  }
  std::ofstream(P("file")) << "x";
  const std::string help = " (see 'hbd-host config --help')\n";
  const TRefusal cases[] = {
      {"config --blob blob --move-to done", 2, "hbd-host: --move-to needs an absolute folder, not 'done'" + help},
      {"config --blob blob --move-to '~/done'", 2,
       "hbd-host: --move-to needs an absolute folder, not '~/done' (the shell expands ~ only at the start of an "
       "unquoted word)" +
           help},
      {"config --blob blob --move-to " + P("file"), 2,
       "hbd-host: --move-to names " + P("file") + ", which is not a folder" + help},
      {"config --blob blob --after-process move --move-to ' '", 2,
       "hbd-host: --after-process move needs --move-to DIR" + help},
      {"config --blob new --move-to done", 2, "hbd-host: --move-to needs an absolute folder, not 'done'" + help},
      // A control character no transfer trims (DEL, a C1 as U+0085), or one inside the name.
      {"config --blob blob --move-to '/done\x7f'", 2,
       "hbd-host: --move-to names a folder with a control character (U+007F), which no transfer takes" + help},
      {"config --blob blob --import-path '/in\xc2\x85'", 2,
       "hbd-host: --import-path names a folder with a control character (U+0085), which no transfer takes" + help},
      {"config --blob blob --export-path '/o\tut'", 2,
       "hbd-host: --export-path names a folder with a control character (U+0009), which no transfer takes" + help},
      // Longer than the system takes for a path (PATH_MAX holds the terminating zero).
      {"config --blob blob --export-path /" + std::string(PATH_MAX - 1, 'o'), 2,
       "hbd-host: --export-path names a folder of " + std::to_string(PATH_MAX) +
           " bytes, longer than the system takes for a path (at most " + std::to_string(PATH_MAX - 1) + " bytes)" +
           help},
      // Moved into the folder it is read from, a statement would be received again by the next run.
      {"config --blob blob --move-to /in", 2,
       "hbd-host: --move-to /in is the import folder: a statement moved there would be received again; give another "
       "folder" +
           help},
      {"config --blob blob --import-path /done/", 2,
       "hbd-host: --move-to /done is the import folder: a statement moved there would be received again; give "
       "another folder" +
           help},
  };
  for (const TRefusal& c : cases) Expect(c);
}

}  // namespace

namespace hbdhost_unix {

namespace fs = std::filesystem;

// A small file system of its own (tmpfs) at AFolder for as long as it lives: a full disk, or one
// made read-only. Mounting needs a privilege that a test machine may not give: Why says why not.
class TSmallDisk {
 public:
  TSmallDisk(const fs::path& AFolder, const std::string& ASize) : fFolder(AFolder) {
    fs::create_directories(AFolder);
    fWhy = kx::test::MountSmallDisk(AFolder, ASize);
  }
  ~TSmallDisk() {
    if (Mounted()) ::umount2(fFolder.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return fWhy.empty(); }
  const std::string& Why() const { return fWhy; }
  bool ReadOnly() { return ::mount(nullptr, fFolder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0; }

 private:
  fs::path fFolder;
  std::string fWhy;
};

// hbd-host started as a process of its own, in AFolder, with TMPDIR and HOME as given and its
// stderr into AErr, its stdout into the descriptor AOut (none: /dev/null); its pid.
pid_t Start(const std::vector<std::string>& AArguments, const fs::path& AFolder, const fs::path& AErr, int AOut = -1) {
  std::vector<std::string> line = {"/usr/bin/env", "TMPDIR=" + (AFolder / "tmp").string(),
                                   "HOME=" + (AFolder / "home").string(), KX_HBD_HOST};
  line.insert(line.end(), AArguments.begin(), AArguments.end());
  std::vector<char*> argv;
  for (std::string& argument : line) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (AOut >= 0)
    posix_spawn_file_actions_adddup2(&actions, AOut, 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, AErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : SignalsSent) sigaddset(&signals, signal);
  posix_spawnattr_setsigdefault(&attributes, &signals);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  // It runs in the test's own working folder: every path given is absolute.
  pid_t pid = -1;
  posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return pid;
}

// Waits up to a minute and a half for ACondition (a loaded, sanitized run).
bool WaitFor(const std::function<bool()>& ACondition) {
  for (int i = 0; i < 9000; ++i) {
    if (ACondition()) return true;
    ::usleep(10000);
  }
  return false;
}

// Lets the command waiting on the FIFO AFifo go on (it has opened it, or does within ten seconds).
bool Release(const fs::path& AFifo) {
  int fd = -1;
  WaitFor([&] {
    fd = ::open(AFifo.c_str(), O_WRONLY | O_NONBLOCK);
    return fd >= 0;
  });
  if (fd < 0) return false;
  const bool written = ::write(fd, "go\n", 3) == 3;
  ::close(fd);
  return written;
}

int Ended(pid_t APid) {
  int status = 0;
  ::waitpid(APid, &status, 0);
  return status;
}

// The wait status of APid once it has ended, or -1 when it did not end within WaitFor's ninety
// seconds (it is killed then): a run that would wait for good fails the test instead of holding it.
int EndedWithin(pid_t APid) {
  int status = 0;
  if (WaitFor([&] { return ::waitpid(APid, &status, WNOHANG) == APid; })) return status;
  ::kill(APid, SIGKILL);
  ::waitpid(APid, &status, 0);
  return -1;
}

// The state letter of the process APid (/proc's stat), or 0 when it is gone.
char StateOf(pid_t APid) {
  const std::string stat = Bytes("/proc/" + std::to_string(APid) + "/stat");
  const std::size_t name = stat.rfind(')');
  return name != std::string::npos && name + 2 < stat.size() ? stat[name + 2] : 0;
}

// Whether the process APid has ended: gone, or a zombie that nobody has reaped yet.
bool Gone(pid_t APid) {
  if (::kill(APid, 0) != 0) return errno == ESRCH;
  return StateOf(APid) == 'Z';
}

// The process number a command wrote into AFile, or 0.
pid_t PidIn(const fs::path& AFile) {
  const std::string text = Bytes(AFile);
  return text.empty() ? 0 : static_cast<pid_t>(std::stol(text));
}

// This user's name, as the host names a lock's holder.
std::string UserName() {
  const passwd* entry = ::getpwuid(::getuid());
  return entry != nullptr ? entry->pw_name : "user " + std::to_string(::getuid());
}

class HbdHostUnix : public HbdHostRefusals {
 protected:
  void SetUp() override {
    HbdHostRefusals::SetUp();
    fs::create_directories(dir_ / "tmp");
    std::ofstream(P("order.xml")) << "<Order><Row>1</Row></Order>";
    std::ofstream(P("in/st.xml")) << "<Vypis><Riadok>1</Riadok></Vypis>";
    ASSERT_EQ(0, Run("config --blob blob --export-path " + P("out") + "/ --import-path " + P("in") + "/").Status);
  }
  // A blob whose before-import command writes its process into the file "started" and waits until
  // the test writes into the FIFO "gate".
  void Gated(const std::string& ABlob, const std::string& AOptions = {}) {
    ::mkfifo(P("gate").c_str(), 0600);
    std::ofstream(P("gate.sh")) << "#!/bin/sh\necho $$ >" << P("started") << "\nexec head -n 1 " << P("gate") << "\n";
    fs::permissions(dir_ / "gate.sh", fs::perms::owner_all);
    ASSERT_EQ(0, Run("config --blob " + ABlob + " --import-path " + P("in") + "/ --run-before-import " + P("gate.sh") +
                     " " + AOptions)
                     .Status);
  }
  // The shell line ALine run in the fixture's folder with H standing for hbd-host; stdout kept,
  // stderr in Err.
  // AHost: another copy of the program.
  TRun Line(const std::string& ALine, const std::string& AHost = KX_HBD_HOST) const {
    std::string line = ALine;
    for (std::size_t at = line.find("H "); at != std::string::npos; at = line.find("H ", at + 1))
      if (at == 0 || line[at - 1] == ' ' || line[at - 1] == '|' || line[at - 1] == ';') line.replace(at, 1, AHost);
    TRun run = Shell("cd " + dir_.string() + " && export KESTREL_DISPLAY=offscreen TMPDIR=" + P("tmp") + "; " + line +
                     " 2>" + P("stderr"));
    run.Err = Bytes(dir_ / "stderr");
    fs::remove(dir_ / "stderr");
    return run;
  }
};

// "-" and descriptors as a Unix tool has them: written through as they stand, the status line
// then on stderr; "--" ends the options.
TEST_F(HbdHostUnix, StandardStreamsAndOddNames) {
  ASSERT_EQ(0, Run("receive --blob blob --import-file " + P("in/st.xml") + " " + P("whole.xml")).Status);
  const std::string whole = Bytes(dir_ / "whole.xml");
  const std::string size = std::to_string(whole.size());
  const std::string longName(246, 'n');
  fs::create_symlink("made-later.xml", dir_ / "link.xml");
  const std::string today = Today();
  struct TCase {
    std::string Line;
    std::string Out;
    std::string Err;
    // A file and the bytes it must then hold.
    std::string File = {};
    std::string Bytes = {};
  };
  const TCase cases[] = {
      {"H receive --blob blob --import-file in/st.xml -", whole, "received " + size + " bytes into -\n"},
      {"echo old >log; H receive --blob blob --import-file in/st.xml /dev/stdout >>log", "",
       "received " + size + " bytes into /dev/stdout\n", "log", "old\n" + whole},
      {"H receive --blob blob --import-file in/st.xml /dev/fd/3 3>fd3.xml",
       "received " + size + " bytes into /dev/fd/3\n", "", "fd3.xml", whole},
      {"H receive --blob blob --import-file in/st.xml link.xml", "received " + size + " bytes into link.xml\n", "",
       "made-later.xml", whole},
      {"H receive --blob blob --import-file in/st.xml " + longName + ".xml",
       "received " + size + " bytes into " + longName + ".xml\n", "", longName + ".xml", whole},
      {"cat order.xml | H send --blob blob --naming 8 -", "sent 27 bytes\n", "", "out/0008" + today + ".XML", ""},
      {"cp order.xml ./-o.xml; H send --blob blob --naming 9 -- -o.xml", "sent 27 bytes\n", "",
       "out/0009" + today + ".XML", ""},
      {"H send --blob blob -o.xml", "", "hbd-host: unknown option '-o.xml' (see 'hbd-host send --help')\n"},
  };
  for (const TCase& c : cases) {
    const TRun run = Line(c.Line);
    EXPECT_TRUE(run.Out == c.Out) << c.Line << "\n" << run.Out.size() << " bytes on stdout";
    EXPECT_EQ(c.Err, run.Err) << c.Line;
    if (c.File.empty()) continue;
    EXPECT_TRUE(fs::exists(dir_ / c.File)) << c.Line;
    if (!c.Bytes.empty()) {
      EXPECT_TRUE(Bytes(dir_ / c.File) == c.Bytes) << c.Line;
    }
  }
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.xml")) << "followed, as a shell's > does";
  for (const auto& entry : fs::directory_iterator(dir_))
    EXPECT_FALSE(entry.path().filename().string().ends_with(".new")) << entry.path();
}

// The image only when a picture was painted; a rewritten file keeps its owner and group.
TEST_F(HbdHostUnix, NothingThatIsNotItsOwnIsDestroyed) {
  std::ofstream(P("keep.txt")) << "keep";
  const TRun noDialog = Line("H send --blob blob --naming 7 --png keep.txt --set RunVisual=N order.xml");
  EXPECT_EQ(1, noDialog.Status);
  EXPECT_EQ("sent 27 bytes\n", noDialog.Out);
  EXPECT_EQ("hbd-host: no dialog opened, so " + P("keep.txt") + " was not written\n", noDialog.Err);
  EXPECT_EQ("keep", Bytes(dir_ / "keep.txt"));

  // Another user's files, where this user may give files away.
  const std::string noChown = kx::test::WhyNoChown(dir_);
  if (noChown.empty()) {
    std::ofstream(P("theirs.xml")) << "old";
    for (const char* file : {"blob", "theirs.xml"}) ASSERT_EQ(0, ::chown(P(file).c_str(), 65534, 65534));
    ASSERT_EQ(0, Run("receive --blob blob --import-file " + P("in/st.xml") + " " + P("theirs.xml")).Status);
    ASSERT_EQ(0, Run("config --blob blob --run-after-export true").Status);
    for (const char* file : {"blob", "theirs.xml"}) {
      struct stat info {};
      ASSERT_EQ(0, ::stat(P(file).c_str(), &info));
      EXPECT_EQ(65534u, info.st_uid) << file;
      EXPECT_EQ(65534u, info.st_gid) << file;
    }
  }

  const std::string notTheirs = noChown.empty() ? "" : "; " + noChown + ": another user's files are not tried";
  TSmallDisk disk(dir_ / "full", "64k");
  if (!disk.Mounted()) GTEST_SKIP() << disk.Why() << ": the full disk is not tried" << notTheirs;
  std::ofstream(P("full/old.png")) << "old";
  std::ofstream(P("full/filler"), std::ios::binary) << std::string(56 * 1024, 'x');
  const TRun full = Line("H edit --blob blob --png full/old.png");
  EXPECT_EQ(1, full.Status);
  EXPECT_EQ("hbd-host: cannot write " + P("full/old.png") + ": No space left on device\n", full.Err);
  EXPECT_EQ("old", Bytes(dir_ / "full/old.png"));
  EXPECT_EQ(2, std::distance(fs::directory_iterator(dir_ / "full"), fs::directory_iterator()));
  if (!noChown.empty()) GTEST_SKIP() << noChown << ": another user's files are not tried";
}

// SIGINT, SIGTERM and SIGHUP while the before-import command runs: the reasons file and the image's
// files go, the command with them, and the signal ends the host as it would end any program.
TEST_F(HbdHostUnix, AnInterruptLeavesNoFileOfTheHosts) {
  Gated("gated");
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    const pid_t host =
        Start({"receive", "--blob", P("gated"), "--import-file", P("in/st.xml"), "--png", P("r.png"), P("s.xml")}, dir_,
              dir_ / "err");
    ASSERT_GT(host, 0);
    // The command runs: the receive is inside the driver.
    ASSERT_TRUE(WaitFor([&] { return PidIn(dir_ / "started") > 0; }));
    ASSERT_FALSE(fs::is_empty(dir_ / "tmp"));
    ::kill(host, signal);
    const int status = Ended(host);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << signal << ": " << status;
    EXPECT_TRUE(fs::is_empty(dir_ / "tmp")) << signal;
    EXPECT_FALSE(fs::exists(dir_ / ".gated.lock")) << signal;
    EXPECT_FALSE(fs::exists(dir_ / "s.xml")) << signal;
    EXPECT_FALSE(fs::exists(dir_ / "r.png")) << signal;
    const pid_t command = PidIn(dir_ / "started");
    EXPECT_TRUE(command > 0 && WaitFor([&] { return Gone(command); })) << signal << ": the command outlived the host";
    if (command > 0 && !Gone(command)) ::kill(command, SIGKILL);
    fs::remove(dir_ / "started");
  }
}

// A second run on a blob waits for the first: a config during a receive is not undone, and two
// receives never both take the one statement.
TEST_F(HbdHostUnix, OneRunAtATimePerBlob) {
  Gated("gated", "--default-import-file st.xml --after-process move --move-to " + P("done"));
  const pid_t receive = Start({"receive", "--blob", P("gated"), P("s1.xml")}, dir_, dir_ / "err1");
  ASSERT_TRUE(WaitFor([&] { return fs::exists(dir_ / "started"); }));
  fs::remove(dir_ / "started");
  const pid_t config = Start({"config", "--blob", P("gated"), "--export-path", P("out") + "/"}, dir_, dir_ / "err2");
  const pid_t second = Start({"receive", "--blob", P("gated"), P("s2.xml")}, dir_, dir_ / "err3");
  ASSERT_TRUE(WaitFor([&] { return Bytes(dir_ / "err2").find("waiting") != std::string::npos; }));
  EXPECT_EQ("hbd-host: " + P("gated") + " is in use by another run (process " + std::to_string(receive) +
                " (hbd-host, user " + UserName() + ")); waiting for it to end\n",
            Bytes(dir_ / "err2"));
  EXPECT_FALSE(fs::exists(dir_ / ".gated.lock")) << "the lock is the blob's own";
  // Each receive's command in turn, as the lock lets it run.
  ASSERT_TRUE(Release(dir_ / "gate"));
  const int first = Ended(receive);
  EXPECT_TRUE(WIFEXITED(first) && WEXITSTATUS(first) == 0) << Bytes(dir_ / "err1");
  ASSERT_TRUE(Release(dir_ / "gate"));
  const int configured = Ended(config);
  const int other = Ended(second);
  EXPECT_TRUE(WIFEXITED(configured) && WEXITSTATUS(configured) == 0) << Bytes(dir_ / "err2");
  EXPECT_TRUE(WIFEXITED(other) && WEXITSTATUS(other) == 3) << "the statement was taken: " << Bytes(dir_ / "err3");
  EXPECT_TRUE(fs::exists(dir_ / "done/st.xml"));
  EXPECT_NE(fs::exists(dir_ / "s1.xml"), fs::exists(dir_ / "s2.xml"));
  EXPECT_NE(std::string::npos, Run("show --blob gated").Out.find("ExportPath=" + P("out") + "/\n"))
      << "the config was undone";
  EXPECT_FALSE(fs::exists(dir_ / ".gated.lock"));
}

// Every name of a blob file takes its one lock: a config through a hard link in another folder, or
// through a symbolic link, waits for a receive through the file's other name, and its change
// stays.
TEST_F(HbdHostUnix, OneLockPerBlobFileWhateverItsNames) {
  struct TCase {
    const char* Name;
    std::function<void(const fs::path&, const fs::path&)> Make;
  };
  const TCase cases[] = {
      {"a hard link", [](const fs::path& AFile, const fs::path& AName) { fs::create_hard_link(AFile, AName); }},
      {"a symbolic link", [](const fs::path& AFile, const fs::path& AName) { fs::create_symlink(AFile, AName); }},
  };
  fs::create_directory(dir_ / "real");
  fs::create_directory(dir_ / "other");
  int round = 0;
  for (const TCase& c : cases) {
    const std::string file = "real/g" + std::to_string(round);
    const std::string name = "other/g" + std::to_string(round);
    const std::string folder = P("out") + "/" + std::to_string(round++) + "/";
    Gated(file);
    c.Make(dir_ / file, dir_ / name);
    const pid_t receive =
        Start({"receive", "--blob", P(file.c_str()), "--import-file", P("in/st.xml"), P("s.xml")}, dir_, dir_ / "err1");
    ASSERT_TRUE(WaitFor([&] { return fs::exists(dir_ / "started"); })) << c.Name;
    fs::remove(dir_ / "started");
    const pid_t config = Start({"config", "--blob", P(name.c_str()), "--export-path", folder}, dir_, dir_ / "err2");
    EXPECT_TRUE(WaitFor([&] { return Bytes(dir_ / "err2").find("waiting") != std::string::npos; })) << c.Name;
    ASSERT_TRUE(Release(dir_ / "gate")) << c.Name;
    EXPECT_EQ(0, EndedWithin(receive)) << c.Name << ": " << Bytes(dir_ / "err1");
    EXPECT_EQ(0, EndedWithin(config)) << c.Name << ": " << Bytes(dir_ / "err2");
    EXPECT_NE(std::string::npos, Run("show --blob " + file).Out.find("ExportPath=" + folder + "\n"))
        << c.Name << ": the config was undone";
    EXPECT_TRUE(fs::equivalent(dir_ / file, dir_ / name)) << c.Name << ": the names were parted";
  }
  for (const char* folder : {"real", "other"})
    for (const auto& entry : fs::directory_iterator(dir_ / folder))
      EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path() << " left";
}

// A command run around a transfer that calls hbd-host on that run's blob, by any of its names, is
// refused at once: the run above holds the lock and waits for the command. The transfer goes on.
TEST_F(HbdHostUnix, ACommandThatCallsTheHostOnItsRunsBlobIsRefusedAtOnce) {
  fs::create_symlink("blob", dir_ / "link.blob");
  ASSERT_EQ(0, Run("config --blob blob --run-before-import '" + std::string(KX_HBD_HOST) + " config --blob " +
                   P("link.blob") + " --export-path " + P("in") + "/'")
                   .Status);
  const pid_t receive =
      Start({"receive", "--blob", P("blob"), "--import-file", P("in/st.xml"), P("s.xml")}, dir_, dir_ / "err");
  const int status = EndedWithin(receive);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << ": " << Bytes(dir_ / "err");
  const std::string err = Bytes(dir_ / "err");
  EXPECT_NE(std::string::npos,
            err.find("hbd-host: " + P("link.blob") +
                     " is held by the hbd-host run that started this command (process " + std::to_string(receive) +
                     "), which waits for the command to end; a command run around a "
                     "transfer cannot use that run's blob\n"))
      << err;
  EXPECT_EQ(std::string::npos, err.find("waiting")) << err;
  EXPECT_TRUE(fs::exists(dir_ / "s.xml"));
  EXPECT_NE(std::string::npos, Run("show --blob blob").Out.find("ExportPath=" + P("out") + "/\n"));
  // Another run, not started by the holder, waits as ever.
  EXPECT_EQ(0, Run("config --blob link.blob --export-path " + P("out") + "/", {}, "HBD_HOST_HELD=1:2:1").Status);
}

// SIGINT, SIGTERM and SIGHUP reach the command running, which a terminal's Ctrl-C does not reach
// in a process group of its own: it ends as it chooses, or is killed after a moment when it does
// not; none outlives the host, which ends by the signal. Under timeout(1) too.
TEST_F(HbdHostUnix, AnInterruptIsPassedToTheCommandsRunning) {
  const std::string mark = "echo $$ >" + P("pid") + "\n: >" + P("started") + "\nwhile :; do sleep 0.05; done\n";
  std::ofstream(P("records.sh")) << "#!/bin/sh\nfor s in INT TERM HUP; do trap \"echo $s >" << P("got")
                                 << "; exit 0\" $s; done\n"
                                 << mark;
  std::ofstream(P("ignores.sh")) << "#!/bin/sh\ntrap '' INT TERM HUP\n" << mark;
  for (const char* script : {"records.sh", "ignores.sh"}) fs::permissions(dir_ / script, fs::perms::owner_all);
  struct TCase {
    const char* Script;
    int Signal;
    std::string Got;
  };
  const TCase cases[] = {
      {"records.sh", SIGINT, "INT\n"},
      {"records.sh", SIGTERM, "TERM\n"},
      {"records.sh", SIGHUP, "HUP\n"},
      {"ignores.sh", SIGTERM, ""},
  };
  const auto reset = [&] {
    for (const char* file : {"pid", "started", "got"}) fs::remove(dir_ / file);
  };
  for (const TCase& c : cases) {
    reset();
    ASSERT_EQ(0, Run("config --blob blob --run-before-import " + P(c.Script)).Status);
    const pid_t host =
        Start({"receive", "--blob", P("blob"), "--import-file", P("in/st.xml"), P("s.xml")}, dir_, dir_ / "err");
    ASSERT_TRUE(WaitFor([&] { return fs::exists(dir_ / "started"); })) << c.Script;
    const pid_t command = PidIn(dir_ / "pid");
    ::kill(host, c.Signal);
    const int status = EndedWithin(host);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.Signal) << c.Script << " " << c.Signal << ": " << status;
    EXPECT_TRUE(WaitFor([&] { return Gone(command); })) << c.Script << " " << c.Signal << ": the command outlived it";
    if (!Gone(command)) ::kill(command, SIGKILL);
    EXPECT_EQ(c.Got, Bytes(dir_ / "got")) << c.Script << " " << c.Signal;
    EXPECT_FALSE(fs::exists(dir_ / "s.xml")) << c.Script;
  }
  reset();
  ASSERT_EQ(0, Run("config --blob blob --run-before-import " + P("records.sh")).Status);
  // timeout(1) passes the TERM it gets on to the host, as it sends its own when the time is up.
  std::vector<std::string> line = {"timeout", "120", KX_HBD_HOST, "receive", "--blob", P("blob"),
                                   "--import-file", P("in/st.xml"), P("s.xml")};
  std::vector<char*> argv;
  for (std::string& argument : line) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t timeout = -1;
  ASSERT_EQ(0, posix_spawnp(&timeout, "timeout", nullptr, nullptr, argv.data(), environ));
  ASSERT_TRUE(WaitFor([&] { return fs::exists(dir_ / "started"); })) << "under timeout";
  ::kill(timeout, SIGTERM);
  const int timed = EndedWithin(timeout);
  EXPECT_TRUE((WIFSIGNALED(timed) && WTERMSIG(timed) == SIGTERM) || (WIFEXITED(timed) && WEXITSTATUS(timed) == 143))
      << timed;
  EXPECT_TRUE(WaitFor([&] { return fs::exists(dir_ / "got"); }));
  EXPECT_EQ("TERM\n", Bytes(dir_ / "got"));
  const pid_t command = PidIn(dir_ / "pid");
  EXPECT_TRUE(command > 0 && WaitFor([&] { return Gone(command); })) << "the command outlived the host";
  if (command > 0 && !Gone(command)) ::kill(command, SIGKILL);
}

// hbd-host with AArguments run under strace, which holds each of the calls AEvents ("fsync,linkat")
// AMicroseconds as it enters it; stdout to /dev/null, stderr into AErr. The tracer's pid; AHost gets
// the traced hbd-host's once it runs (0 when it was not seen within ten seconds).
// AMicroseconds 0: AWhen is the whole action ("signal=SIGSTOP"). AEnvironment: more VAR=VALUE words
// for its environment. APath: only the calls on that file (by its name or a descriptor of it).
pid_t StartTraced(const std::string& AEvents, const std::vector<std::string>& AArguments, const fs::path& AErr,
                  pid_t& AHost, int AMicroseconds = 700000, const std::string& AWhen = "delay_enter",
                  const std::vector<std::string>& AEnvironment = {}, const fs::path& APath = {}) {
  const std::string action = AMicroseconds > 0 ? AWhen + "=" + std::to_string(AMicroseconds) : AWhen;
  std::vector<std::string> line = {"/usr/bin/strace", "-f", "-o", "/dev/null"};
  if (!APath.empty()) line.insert(line.end(), {"-P", APath.string()});
  line.insert(line.end(), {"-e", "trace=" + AEvents, "-e", "inject=" + AEvents + ":" + action, "/usr/bin/env",
                           // The leak checker cannot work under a tracer.
                           "ASAN_OPTIONS=detect_leaks=0"});
  line.insert(line.end(), AEnvironment.begin(), AEnvironment.end());
  line.push_back(KX_HBD_HOST);
  line.insert(line.end(), AArguments.begin(), AArguments.end());
  std::vector<char*> argv;
  for (std::string& argument : line) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, AErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t tracer = -1;
  const int spawned = posix_spawn(&tracer, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  AHost = 0;
  if (spawned != 0) return -1;
  // The tracer's child that runs hbd-host: strace starts others of its own to try what it can do.
  WaitFor([&] {
    std::istringstream children(
        Bytes("/proc/" + std::to_string(tracer) + "/task/" + std::to_string(tracer) + "/children"));
    for (pid_t child = 0; children >> child;) {
      std::error_code error;
      if (fs::read_symlink("/proc/" + std::to_string(child) + "/exe", error).filename() == "hbd-host") AHost = child;
    }
    return AHost > 0;
  });
  return tracer;
}

// The number of times the process APid has left the processor, or -1 when it is gone.
long SwitchesOf(pid_t APid) {
  std::istringstream status(Bytes("/proc/" + std::to_string(APid) + "/status"));
  long switches = -1;
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("voluntary_ctxt_switches:") || line.starts_with("nonvoluntary_ctxt_switches:"))
      switches = std::max(switches, 0L) + std::stol(line.substr(line.find(':') + 1));
  return switches;
}

// The process tracing APid, or 0.
pid_t TracerOf(pid_t APid) {
  std::istringstream status(Bytes("/proc/" + std::to_string(APid) + "/status"));
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("TracerPid:")) return std::stoi(line.substr(line.find(':') + 1));
  return 0;
}

// The host AHost run by StartTraced(..., 0, "signal=SIGSTOP"), which stops it after each traced
// call, until ASeen holds while it stands still; every other stop is lifted (SIGCONT). So the test
// acts where ASeen first holds, however slow the machine: the host does not move while the test
// looks. Only a stop the tracer has done with is lifted (the tracer asleep while the host stood
// still): at a call's entry or exit the tracer may have sent the stop it injects, which a SIGCONT
// then would cancel, and the host would run past the point it was to stop at.
bool HeldWhere(pid_t AHost, const std::function<bool()>& ASeen) {
  const pid_t tracer = TracerOf(AHost);
  return WaitFor([&] {
    const auto stopped = [&] {
      const char state = StateOf(AHost);
      return state == 't' || state == 'T';
    };
    const long switches = SwitchesOf(AHost);
    if (!stopped()) return false;
    // Seen on its way into the stop: looked at again once it stands there.
    if (ASeen()) return stopped() && SwitchesOf(AHost) == switches;
    if (tracer > 0 && StateOf(tracer) == 'S' && stopped() && SwitchesOf(AHost) == switches) ::kill(AHost, SIGCONT);
    return false;
  });
}

// The status of ATracer once the host AHost it traces has ended, every stop of the host's let go
// on the way (a signal the host handles, or its last writes, may stop it again).
int EndedLetGo(pid_t AHost, pid_t ATracer) {
  int status = 0;
  if (!WaitFor([&] {
        ::kill(AHost, SIGCONT);
        return ::waitpid(ATracer, &status, WNOHANG) == ATracer;
      }))
    status = Ended(ATracer);
  return status;
}

TEST_F(HbdHost, ASendKilledWhileWritingLeavesNoFileButAWholeOrderOrNone) {
  if (const std::string why = kx::test::WhyNoTrace(); !why.empty()) GTEST_SKIP() << why;
  const std::string blob = "--blob " + P("blob");
  ASSERT_EQ(0, Host("config " + blob + " --export-path " + P("out")).Status);
  {
    std::ofstream order(P("order.xml"));
    order << "<Order>";
    for (int i = 0; i < 150000; ++i) order << "<Row><Id>" << i << "</Id><Amount>1234.56</Amount></Row>";
    order << "</Order>";
  }
  // The order a send that is not interrupted writes.
  ASSERT_EQ(0, Host("send " + blob + " --naming 7 " + P("order.xml")).Status);
  const std::vector<std::string> written = VisibleFiles(dir_ / "out");
  ASSERT_EQ(written.size(), 1u);
  const std::string orderName = written[0];
  std::filesystem::rename(dir_ / "out" / orderName, dir_ / "whole.xml");
  auto read = [](const std::filesystem::path& AFile) {
    std::ifstream in(AFile, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  const std::string whole = read(dir_ / "whole.xml");
  const std::string out = std::filesystem::canonical(dir_ / "out").string();

  for (const int signal : {SIGTERM, SIGKILL}) {
    std::filesystem::remove(dir_ / "out" / orderName);
    // Stopped after each write; killed after the first that went into its order's file in the
    // export folder, while the rest is still to come.
    pid_t host = 0;
    const pid_t tracer = StartTraced("write", {"send", "--blob", P("blob"), "--naming", "7", P("order.xml")},
                                     P("err"), host, 0, "signal=SIGSTOP");
    ASSERT_GT(tracer, 0);
    ASSERT_GT(host, 0);
    const bool caught = HeldWhere(host, [&] { return WritesInto(host, out); });
    ::kill(host, signal);
    // A SIGTERM waits for the stop to be lifted; so does every write of its way out.
    const int status = EndedLetGo(host, tracer);
    ASSERT_TRUE(caught) << signal << ": the send was not seen writing (status " << status << ")";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status << ": " << Bytes(dir_ / "err");
    for (const std::string& name : VisibleFiles(dir_ / "out")) {
      EXPECT_EQ(name, orderName) << signal << ": a file a bank program would take";
      EXPECT_TRUE(read(dir_ / "out" / name) == whole) << signal << ": " << name << " is not the whole order";
    }
  }
}

// A statement of a megabyte, in/big.xml, to be moved into other/done on a file system of its own;
// strace stops the host where a case needs to catch it in the middle of the move.
class HbdHostAcrossFileSystems : public HbdHostUnix {
 protected:
  void SetUp() override {
    HbdHostUnix::SetUp();
    if (const std::string why = kx::test::WhyNoTrace(); !why.empty()) GTEST_SKIP() << why;
    disk_.emplace(dir_ / "other", "16m");
    if (!disk_->Mounted()) GTEST_SKIP() << disk_->Why() << ": a move across file systems is not tried";
    fs::create_directory(dir_ / "other/done");
    std::ofstream(P("in/big.xml")) << statement;
  }
  void TearDown() override {
    disk_.reset();
    HbdHostUnix::TearDown();
  }
  const std::string statement = StatementOfSize(1024 * 1024);
  std::optional<TSmallDisk> disk_;
};

// SIGKILL during a move to another file system leaves nothing in the target folder: the copy has
// no name until it is whole. strace holds every flush to the disk and every link back a while, so
// that the kill comes once the bytes are copied and before the copy is named.
TEST_F(HbdHostAcrossFileSystems, AKillDuringAMoveLeavesNoPartOfTheCopy) {
  ASSERT_EQ(0, Run("config --blob blob --after-process move --move-to " + P("other/done")).Status);
  pid_t host = 0;
  const pid_t tracer = StartTraced(
      "fsync", {"receive", "--blob", P("blob"), "--import-file", P("in/big.xml"), P("s.xml")}, P("err"), host, 0,
      "signal=SIGSTOP");
  ASSERT_GT(tracer, 0);
  ASSERT_GT(host, 0);
  // The copy has begun: a file of the host's is open in the target folder.
  const bool caught = HeldWhere(host, [&] { return WritesInto(host, P("other/done")); });
  ::kill(host, SIGKILL);
  Ended(tracer);
  ASSERT_TRUE(caught) << "the copy was not seen";
  EXPECT_TRUE(fs::is_empty(dir_ / "other/done")) << "a part of the copy was left";
  EXPECT_TRUE(statement == Bytes(dir_ / "in/big.xml"));
  // The next run moves it whole, as the killed run's record says, and does not receive it again:
  // the file named is no longer there.
  const TRun next = Run("receive --blob blob --import-file " + P("in/big.xml") + " " + P("s2.xml"));
  EXPECT_EQ(1, next.Status) << next.Err;
  EXPECT_NE(std::string::npos, next.Out.find("(received by an earlier run, which ended before it could move it)"))
      << next.Out;
  EXPECT_FALSE(fs::exists(dir_ / "s2.xml"));
  EXPECT_TRUE(statement == Bytes(dir_ / "other/done/big.xml"));
  EXPECT_FALSE(fs::exists(dir_ / "in/big.xml"));
}

// SIGKILL at each step of a move to another file system, once the statement is delivered: during
// the copy (nothing named in the move folder, the statement where it was), once the statement is
// taken aside (".NAME.PID.kx-gone", no copy named yet) and once the copy is named beside the aside
// file. strace stops the host on its way back from each call of the step's kind, and the test lets
// it go on until the step's effect is seen on disk, then kills it: however slow the machine, the
// host stands still while the test looks. The next run, of another statement, finishes the move:
// the statement ends in exactly one place, the move folder, once (during the copy, by the record of
// the delivery).
TEST_F(HbdHostAcrossFileSystems, AMoveKilledAtAnyStepIsFinishedByTheNextRun) {
  ASSERT_EQ(0, Run("config --blob blob --after-process move --move-to " + P("other/done")).Status);
  const auto asides = [&] { return HiddenFiles(dir_ / "in", ".kx-gone"); };
  struct TStep {
    const char* Call;
    const char* Seen;
    // What the kill leaves: the statement still in its folder, taken aside, named in the move folder.
    bool InPlace;
    bool Aside;
    bool Moved;
  };
  const TStep steps[] = {
      {"fsync", "the copy begun", true, false, false},
      {"renameat2", "the statement taken aside", false, true, false},
      {"linkat", "the copy named beside the aside file", false, true, true},
  };
  for (const TStep& step : steps) {
    std::ofstream(P("in/big.xml")) << statement;
    pid_t host = 0;
    const pid_t tracer = StartTraced(step.Call, {"receive", "--blob", P("blob"), "--import-file", P("in/big.xml"), P("s.xml")},
                                     P("err"), host, 0, "signal=SIGSTOP");
    ASSERT_GT(tracer, 0);
    ASSERT_GT(host, 0);
    const auto seen = [&] {
      std::error_code error;
      const bool named = fs::exists(dir_ / "other/done/big.xml", error);
      if (step.InPlace) return WritesInto(host, P("other/done"));
      return !asides().empty() && named == step.Moved;
    };
    const bool caught = HeldWhere(host, seen);
    ::kill(host, SIGKILL);
    Ended(tracer);
    ASSERT_TRUE(caught) << step.Call << ": " << step.Seen << " was not seen";
    EXPECT_EQ(step.InPlace, fs::exists(dir_ / "in/big.xml")) << step.Call;
    EXPECT_EQ(step.Aside, !asides().empty()) << step.Call;
    EXPECT_EQ(step.Moved, fs::exists(dir_ / "other/done/big.xml")) << step.Call;
    // The next poll, of another statement, finishes what was left. Its OUTPUT is the killed run's,
    // which holds that run's statement: it receives nothing more into it (status 0, the caller
    // imports it), and the poll after receives the other statement.
    std::ofstream(P("in/next.xml")) << StatementOfSize(2048);
    const TRun next = Run("receive --blob blob --import-file " + P("in/next.xml") + " " + P("s.xml"));
    EXPECT_EQ(0, next.Status) << step.Call << ": " << next.Err;
    EXPECT_NE(std::string::npos, next.Err.find(P("s.xml") + " holds the statement")) << step.Call << ": " << next.Err;
    EXPECT_TRUE(fs::exists(dir_ / "in/next.xml")) << step.Call;
    const TRun after = Run("receive --blob blob --import-file " + P("in/next.xml") + " " + P("s.xml"));
    EXPECT_EQ(0, after.Status) << step.Call << ": " << after.Err;
    EXPECT_EQ(std::vector<std::string>{}, asides()) << step.Call;
    std::vector<std::string> done = VisibleFiles(dir_ / "other/done");
    std::sort(done.begin(), done.end());
    EXPECT_FALSE(fs::exists(dir_ / "in/big.xml")) << step.Call;
    EXPECT_EQ((std::vector<std::string>{"big.xml", "next.xml"}), done) << step.Call;
    EXPECT_TRUE(statement == Bytes(dir_ / "other/done/big.xml")) << step.Call;
    for (const auto& entry : fs::directory_iterator(dir_ / "in"))
      EXPECT_NE('.', entry.path().filename().string().front()) << step.Call << ": " << entry.path();
    std::vector<std::string> hidden;
    for (const auto& entry : fs::directory_iterator(dir_ / "other/done")) hidden.push_back(entry.path().filename());
    EXPECT_EQ(done.size(), hidden.size()) << step.Call << ": a hidden file was left in the move folder";
    for (const auto& entry : fs::directory_iterator(dir_ / "other/done")) fs::remove(entry.path());
    fs::remove(dir_ / "in/big.xml");
  }
}

// A receive killed by SIGKILL at each point of its delivery, as a table over the after-processing
// (a move on one file system, a move to another, the trash): before the record of the delivery is
// made, once it is made and before OUTPUT is named, once OUTPUT is named and before the record says
// so (OUTPUT itself then tells), once both are done and before the move, and during a move to
// another file system. strace stops the host after the calls around each point, and the kill comes
// when the point is seen on disk while the host stands there. After the next poll the statement was delivered exactly
// once in all, lies in exactly one place, where the settings put it, and nothing hidden is left. The same where the
// file system renames nothing without replacing and has no files without names (a FUSE mount, NFS, CIFS: each move a
// link and an unlink), forced on this one by the test build's seam, with one more point: between a move's link and its
// unlink.
// The rows that move to another file system need a tmpfs mounted (root); the others run for anyone.
class HbdHostDeliveryKills : public HbdHostUnix {
 protected:
  void SetUp() override {
    HbdHostUnix::SetUp();
    if (const std::string why = kx::test::WhyNoTrace(); !why.empty()) GTEST_SKIP() << why;
    disk_.emplace(dir_ / "other", "16m");
    fs::create_directories(dir_ / "other/done");
  }
  void TearDown() override {
    disk_.reset();
    HbdHostUnix::TearDown();
  }
  std::optional<TSmallDisk> disk_;
  struct TAction {
    const char* Name;
    std::string Config;
    fs::path Folder;
    bool Across;
    // Moves by a link and an unlink (the forced seam, a FUSE mount).
    bool Linked = false;
    std::vector<std::string> Environment = {};
  };
  // Each row of AActions killed at each point, the statement read from AIn.
  void KillAtEachPoint(const std::vector<TAction>& AActions, const fs::path& AIn) {
    const std::string small = StatementOfSize(32 * 1024);
    const fs::path trash = dir_ / "home/.local/share/Trash";
    const std::string big = (AIn / "big.xml").string();
    fs::create_directories(dir_ / "o");
    std::ofstream(big) << small;
    ASSERT_EQ(0, Run("receive --blob blob --import-file " + big + " " + P("ref.xml")).Status);
    const std::string delivered = Bytes(dir_ / "ref.xml");
    ASSERT_FALSE(delivered.empty());
    const auto records = [&] { return HiddenFiles(AIn, ".kx-deliver"); };
    // Whether the record says that OUTPUT is named.
    const auto marked = [&] {
      const std::vector<std::string> names = records();
      return names.size() == 1 && Bytes(AIn / names[0]).ends_with("end\ndelivered\n");
    };
    const auto named = [&] { return fs::exists(dir_ / "o/killed.xml"); };
    const auto inPlace = [&] { return fs::exists(big); };
    // Each point follows a call the host is stopped after (HeldWhere): OUTPUT's bytes put on the
    // disk, the record named (written whole before), OUTPUT named, the record's mark written, the statement taken
    // aside, the statement linked into the move folder, the statement moved and its record not yet removed. Moves by
    // links are stopped after every call that writes, links or removes a name.
    struct TPoint {
      const char* Name;
      const char* Calls;
      std::function<bool(pid_t, const TAction&)> Seen;
      bool Named;
      bool AcrossOnly;
      bool LinkedOnly = false;
    };
    const char* linkedCalls = "fsync,write,link,linkat,unlink,rename,renameat,renameat2";
    const TPoint points[] = {
        {"before the record", "fsync",
         [&](pid_t AHost, const TAction&) { return WritesInto(AHost, P("o")) && records().empty(); }, false, false},
        {"after the record, before OUTPUT is named", "write,linkat",
         [&](pid_t, const TAction&) { return !records().empty() && !named(); }, false, false},
        {"once OUTPUT is named, before the record says so", "linkat",
         [&](pid_t, const TAction&) { return named() && !records().empty() && !marked(); }, true, false},
        {"once OUTPUT is named and recorded, before the move", "write",
         [&](pid_t, const TAction&) { return named() && marked() && inPlace(); }, true, false},
        {"once the statement is moved, before the record goes", "renameat2,linkat,unlink",
         [&](pid_t, const TAction&) {
           return named() && marked() && !inPlace() && HiddenFiles(AIn, ".kx-gone").empty();
         },
         true, false},
        {"during the move, the statement taken aside", "renameat2",
         [&](pid_t, const TAction&) { return !HiddenFiles(AIn, ".kx-gone").empty(); }, true, true},
        {"between the move's link and its unlink", "link",
         [&](pid_t, const TAction& AAction) {
           std::error_code error;
           return inPlace() && fs::equivalent(big, AAction.Folder / "big.xml", error);
         },
         true, false, true},
    };
    for (const TAction& action : AActions) {
      struct stat in {};
      struct stat folder {};
      fs::create_directories(action.Folder);
      if (action.Across && ::stat(AIn.c_str(), &in) == 0 && ::stat(action.Folder.c_str(), &folder) == 0 &&
          in.st_dev == folder.st_dev) {
        std::printf("[ SKIPPED  ] %s: no tmpfs can be mounted here, the move would not leave the file system\n",
                    action.Name);
        continue;
      }
      ASSERT_EQ(0, Run("config --blob blob --import-path " + AIn.string() + "/ --default-import-file big.xml " +
                       action.Config)
                       .Status);
      std::vector<std::string> environment = {"HOME=" + P("home")};
      environment.insert(environment.end(), action.Environment.begin(), action.Environment.end());
      std::string env;
      for (const std::string& word : action.Environment) env += word + " ";
      for (const TPoint& point : points) {
        if ((point.AcrossOnly && !action.Across) || (point.LinkedOnly && (!action.Linked || action.Across))) continue;
        const std::string what = std::string(action.Name) + ", killed " + point.Name;
        std::ofstream(big) << small;
        pid_t host = 0;
        const pid_t tracer =
            StartTraced(action.Linked ? linkedCalls : point.Calls, {"receive", "--blob", P("blob"), P("o/killed.xml")},
                        P("err"), host, 0, "signal=SIGSTOP", environment);
        ASSERT_GT(tracer, 0) << what;
        ASSERT_GT(host, 0) << what;
        const bool caught = HeldWhere(host, [&] { return point.Seen(host, action); });
        ::kill(host, SIGKILL);
        Ended(tracer);
        ASSERT_TRUE(caught) << what << ": not seen";
        EXPECT_EQ(point.Named, named()) << what;
        // A trash record left by the kill is another program's for a few seconds: this one is older.
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(trash / "info", error)) {
          const timespec past[2] = {{std::time(nullptr) - 60, 0}, {std::time(nullptr) - 60, 0}};
          ::utimensat(AT_FDCWD, entry.path().c_str(), past, 0);
        }
        const TRun next = Run("receive --blob blob " + P("o/next.xml"), {}, env);
        EXPECT_TRUE(next.Status == 0 || next.Status == 3) << what << ": " << next.Status << " " << next.Err;
        // The killed run's caller never learnt of its OUTPUT: the next run names it, also once the
        // statement was moved.
        if (point.Named) EXPECT_NE(std::string::npos, next.Err.find(P("o/killed.xml"))) << what << ": " << next.Err;
        int deliveries = 0;
        for (const char* output : {"o/killed.xml", "o/next.xml"})
          if (fs::exists(dir_ / output)) {
            EXPECT_EQ(delivered, Bytes(dir_ / output)) << what << ": " << output;
            ++deliveries;
          }
        EXPECT_EQ(1, deliveries) << what << ": " << next.Err;
        EXPECT_FALSE(inPlace()) << what << ": " << next.Err;
        std::vector<std::string> there = VisibleFiles(action.Folder);
        EXPECT_EQ(std::vector<std::string>{"big.xml"}, there) << what << ": " << next.Err;
        if (there.size() == 1) EXPECT_TRUE(small == Bytes(action.Folder / there[0])) << what;
        for (const fs::path& folder : {AIn, dir_ / "o", action.Folder})
          EXPECT_EQ(std::vector<std::string>{}, HiddenFiles(folder, "")) << what << ": in " << folder;
        for (const auto& entry : fs::directory_iterator(trash / "info", error)) {
          const std::string name = entry.path().filename().string();
          EXPECT_TRUE(fs::exists(trash / "files" / name.substr(0, name.size() - std::string(".trashinfo").size())))
              << what << ": " << name;
        }
        for (const fs::path& folder : {dir_ / "o", action.Folder, trash / "info"})
          for (const auto& entry : fs::directory_iterator(folder, error)) fs::remove(entry.path());
        fs::remove(big);
      }
    }
  }
};

// Each way the statement leaves (a move, a move across file systems, a delete) is a case of its own:
// the sweeps are long, and the shards share them out only as cases.
class HbdHostDeliveryKillsEach : public HbdHostDeliveryKills, public ::testing::WithParamInterface<int> {
 protected:
  // The way of the case, moving by a rename and a link where the system has them, or (AForced) by a
  // link and an unlink.
  TAction Way(bool AForced) {
    const fs::path trash = dir_ / "home/.local/share/Trash";
    fs::create_directories(dir_ / "done");
    const std::vector<std::string> forced = {"HBD_HOST_FORCE_FALLBACKS=1"};
    const std::vector<TAction> ways =
        AForced
            ? std::vector<TAction>{{"move by a link", "--after-process move --move-to " + P("done"), dir_ / "done",
                                    false, true, forced},
                                   {"move across file systems, aside by a link",
                                    "--after-process move --move-to " + P("other/done"), dir_ / "other/done", true,
                                    true, forced},
                                   {"delete by a link", "--after-process delete", trash / "files", false, true, forced}}
            : std::vector<TAction>{{"move", "--after-process move --move-to " + P("done"), dir_ / "done", false},
                                   {"move across file systems", "--after-process move --move-to " + P("other/done"),
                                    dir_ / "other/done", true},
                                   {"delete", "--after-process delete", trash / "files", false}};
    return ways.at(static_cast<std::size_t>(GetParam()));
  }
};

TEST_P(HbdHostDeliveryKillsEach, AStatementKilledAtAnyPointOfItsDeliveryIsDeliveredOnce) {
  KillAtEachPoint({Way(false)}, dir_ / "in");
}

TEST_P(HbdHostDeliveryKillsEach, ALinkAndUnlinkMoveKilledAtAnyPointIsDeliveredOnce) {
  KillAtEachPoint({Way(true)}, dir_ / "in");
}

INSTANTIATE_TEST_SUITE_P(EachWay, HbdHostDeliveryKillsEach, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& AInfo) {
                           return std::string(AInfo.param == 0 ? "Move" : AInfo.param == 1 ? "MoveAcross" : "Delete");
                         });

// The same on a FUSE mount (bindfs), which has neither renames that never replace nor files without
// names: the import folder and the move folder on it, the trash off it.
class HbdHostOnFuse : public HbdHostDeliveryKills {
 protected:
  void SetUp() override {
    HbdHostDeliveryKills::SetUp();
    if (IsSkipped()) return;
    if (::access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/fuse to use here: no FUSE mount is made";
    if (Shell("command -v bindfs >/dev/null").Status != 0) GTEST_SKIP() << "bindfs is not installed";
    fs::create_directories(dir_ / "fuse-under");
    fs::create_directories(dir_ / "fuse");
    mounted_ = Shell("bindfs " + P("fuse-under") + " " + P("fuse") + " 2>&1").Status == 0;
    if (!mounted_) GTEST_SKIP() << "bindfs cannot mount here";
    fs::create_directories(dir_ / "fuse/in");
    fs::create_directories(dir_ / "fuse/done");
  }
  void TearDown() override {
    if (mounted_) Shell("fusermount -u " + P("fuse") + " 2>/dev/null || umount -l " + P("fuse"));
    HbdHostDeliveryKills::TearDown();
  }
  bool mounted_ = false;
};

TEST_F(HbdHostOnFuse, AMoveKilledAtAnyPointOnAFuseMountIsDeliveredOnce) {
  const fs::path trash = dir_ / "home/.local/share/Trash";
  KillAtEachPoint(
      {{"move on the mount", "--after-process move --move-to " + P("fuse/done"), dir_ / "fuse/done", false, true},
       {"move off the mount", "--after-process move --move-to " + P("other/done"), dir_ / "other/done", true, true},
       {"delete into a trash off the mount", "--after-process delete", trash / "files", true, true}},
      dir_ / "fuse/in");
}

// A move to another file system killed at each of its steps (the copy written, the copy put on the
// disk, the statement taken aside, the copy named, the aside file removed and the record still
// there), and the next run from that folder is one of another blob: one that moves elsewhere, one
// that deletes, one that keeps. Each finishes the move as the killed run's record says: the
// statement lands once, in the killed run's move folder, and nowhere else; the next run's own
// statement goes where its blob says; the record is left for the killed run's blob, whose next run
// tells its OUTPUT.
TEST_F(HbdHostAcrossFileSystems, AKilledMoveIsFinishedAsItsRecordSaysByARunOfAnyBlob) {
  ASSERT_EQ(0, Run("config --blob blob --after-process move --move-to " + P("other/done")).Status);
  const fs::path trash = dir_ / "home/.local/share/Trash";
  const auto asides = [&] { return HiddenFiles(dir_ / "in", ".kx-gone"); };
  const auto records = [&] { return HiddenFiles(dir_ / "in", ".kx-deliver"); };
  const auto named = [&] { return fs::exists(dir_ / "other/done/big.xml"); };
  struct TStep {
    const char* Name;
    const char* Calls;
    std::function<bool(pid_t)> Seen;
  };
  const TStep steps[] = {
      {"the copy written", "write", [&](pid_t AHost) { return WritesInto(AHost, P("other/done")); }},
      {"the copy put on the disk", "fsync", [&](pid_t AHost) { return WritesInto(AHost, P("other/done")); }},
      {"the statement taken aside", "renameat2", [&](pid_t) { return !asides().empty() && !named(); }},
      {"the copy named, before the first unlink", "linkat", [&](pid_t) { return !asides().empty() && named(); }},
      {"the aside file removed, before the record's removal", "unlink,unlinkat",
       [&](pid_t) { return asides().empty() && named() && !records().empty(); }},
  };
  struct TNext {
    const char* Name;
    std::string Config;
    // Where the next run's own statement goes (the import folder: it stays).
    fs::path Folder;
  };
  const TNext nexts[] = {
      {"a blob that moves elsewhere", "--after-process move --move-to " + P("elsewhere"), dir_ / "elsewhere"},
      {"a blob that deletes", "--after-process delete", trash / "files"},
      {"a blob that keeps", "--after-process keep", dir_ / "in"},
  };
  for (const TNext& next : nexts) {
    ASSERT_EQ(0, Run("config --blob next --import-path " + P("in") + "/ " + next.Config).Status) << next.Name;
    for (const TStep& step : steps) {
      const std::string what = std::string(step.Name) + ", then " + next.Name;
      std::ofstream(P("in/big.xml")) << statement;
      pid_t host = 0;
      const pid_t tracer =
          StartTraced(step.Calls, {"receive", "--blob", P("blob"), "--import-file", P("in/big.xml"), P("s.xml")},
                      P("err"), host, 0, "signal=SIGSTOP", {"HOME=" + P("home")});
      ASSERT_GT(tracer, 0) << what;
      ASSERT_GT(host, 0) << what;
      const bool caught = HeldWhere(host, [&] { return step.Seen(host); });
      ::kill(host, SIGKILL);
      Ended(tracer);
      ASSERT_TRUE(caught) << what << ": not seen";
      ASSERT_EQ(1u, records().size()) << what;

      std::ofstream(P("in/next.xml")) << StatementOfSize(2048);
      const TRun run = Run("receive --blob next --import-file " + P("in/next.xml") + " " + P("s2.xml"));
      EXPECT_EQ(0, run.Status) << what << ": " << run.Err;
      EXPECT_TRUE(fs::exists(dir_ / "s2.xml")) << what;
      // The killed run's statement: once, where its record said.
      EXPECT_EQ(std::vector<std::string>{"big.xml"}, VisibleFiles(dir_ / "other/done")) << what << ": " << run.Err;
      EXPECT_TRUE(statement == Bytes(dir_ / "other/done/big.xml")) << what;
      EXPECT_FALSE(fs::exists(dir_ / "in/big.xml")) << what;
      std::error_code error;
      for (const fs::path& folder : {dir_ / "elsewhere", trash / "files"})
        for (const auto& entry : fs::directory_iterator(folder, error))
          EXPECT_TRUE(entry.path().filename().string().starts_with("next")) << what << ": " << entry.path();
      // The next run's own statement, where its blob put it.
      EXPECT_TRUE(fs::exists(next.Folder / "next.xml")) << what << ": " << run.Err;
      EXPECT_EQ(std::vector<std::string>{}, HiddenFiles(dir_ / "other/done", "")) << what;
      // The record is left to the blob that made it, whose run alone tells its caller: with its
      // OUTPUT, that run receives nothing more and ends with status 0.
      EXPECT_EQ(1u, HiddenFiles(dir_ / "in", ".kx-delivered").size()) << what << ": " << run.Err;
      const TRun own = Run("receive --blob blob " + P("s.xml"));
      EXPECT_EQ(0, own.Status) << what << ": " << own.Err;
      EXPECT_EQ(std::vector<std::string>{}, HiddenFiles(dir_ / "in", "")) << what << ": " << own.Err;

      for (const fs::path& folder : {dir_ / "other/done", dir_ / "elsewhere", trash / "files", trash / "info"})
        for (const auto& entry : fs::directory_iterator(folder, error)) fs::remove(entry.path());
      for (const char* file : {"in/next.xml", "s.xml", "s2.xml"}) fs::remove(dir_ / file);
    }
  }
}

// A move or delete that fails once the statement is delivered (the system's error, made by strace)
// keeps the record of the delivery: the next run tries the move again, and while it fails receives
// nothing of that statement (status 1); once it works the statement lies in one place, delivered once.
TEST_F(HbdHostUnix, AStatementWhoseMoveFailedAfterItsDeliveryIsMovedLaterAndNotReceivedAgain) {
  if (const std::string why = kx::test::WhyNoTrace(); !why.empty()) GTEST_SKIP() << why;
  const fs::path trash = dir_ / "home/.local/share/Trash";
  struct TCase {
    const char* Action;
    fs::path Folder;
  };
  const TCase cases[] = {{"move --move-to " /* + done */, dir_ / "done"}, {"delete", trash / "files"}};
  for (const TCase& c : cases) {
    const std::string action = std::string(c.Action) + (c.Folder == dir_ / "done" ? P("done") : "");
    ASSERT_EQ(0, Run("config --blob blob --default-import-file st.xml --after-process " + action).Status);
    std::ofstream(P("in/st.xml")) << "<Vypis><Riadok>7</Riadok></Vypis>";
    const std::vector<std::string> receive = {"receive", "--blob", P("blob"), P("first.xml")};
    // Each rename of the move fails with EIO.
    pid_t host = 0;
    const int firstStatus = Ended(StartTraced("renameat2", receive, P("err"), host, EIO, "error", {"HOME=" + P("home")}));
    const std::string first = Bytes(dir_ / "err");
    EXPECT_TRUE(WIFEXITED(firstStatus) && WEXITSTATUS(firstStatus) == 0) << action << ": " << first;
    EXPECT_TRUE(fs::exists(dir_ / "first.xml")) << action << ": " << first;
    EXPECT_NE(std::string::npos, first.find("stays where it is")) << action << ": " << first;
    EXPECT_TRUE(fs::exists(dir_ / "in/st.xml")) << action;
    // Again failing: the statement is not received again.
    const int secondStatus = Ended(StartTraced("renameat2", {"receive", "--blob", P("blob"), P("second.xml")}, P("err"),
                                               host, EIO, "error", {"HOME=" + P("home")}));
    const std::string second = Bytes(dir_ / "err");
    EXPECT_TRUE(WIFEXITED(secondStatus) && WEXITSTATUS(secondStatus) == 1) << action << ": " << second;
    EXPECT_FALSE(fs::exists(dir_ / "second.xml")) << action << ": " << second;
    EXPECT_NE(std::string::npos, second.find("was received by an earlier run")) << action << ": " << second;
    // That run tried and failed; it did not end early.
    EXPECT_NE(std::string::npos, second.find("which could not")) << action << ": " << second;
    EXPECT_EQ(std::string::npos, second.find("ended before")) << action << ": " << second;
    EXPECT_TRUE(fs::exists(dir_ / "in/st.xml")) << action;
    // Working again: moved, and nothing more received; the OUTPUT that holds it named.
    const TRun third = Run("receive --blob blob " + P("third.xml"));
    EXPECT_EQ(3, third.Status) << action << ": " << third.Err;
    EXPECT_NE(std::string::npos, third.Err.find("received into " + P("first.xml"))) << action << ": " << third.Err;
    EXPECT_EQ(std::string::npos, third.Out.find("ended before")) << action << ": " << third.Out;
    EXPECT_FALSE(fs::exists(dir_ / "third.xml")) << action;
    EXPECT_FALSE(fs::exists(dir_ / "in/st.xml")) << action;
    EXPECT_EQ(std::vector<std::string>{"st.xml"}, VisibleFiles(c.Folder)) << action;
    for (const auto& entry : fs::directory_iterator(dir_ / "in"))
      EXPECT_NE('.', entry.path().filename().string().front()) << action << ": " << entry.path();
    fs::remove(dir_ / "first.xml");
    for (const auto& entry : fs::directory_iterator(c.Folder)) fs::remove(entry.path());
  }
}

// A move folder and a trash that hold a statement's name ten thousand times over (st.xml, st.2.xml
// … st.9999.xml, as a default file moved every few minutes leaves within weeks): the next
// statements go in as st.10000.xml and st.10001.xml, and no line blames an earlier run.
TEST_F(HbdHostUnix, TheMoveFolderAndTheTrashNeverRunOutOfNames) {
  const fs::path trash = dir_ / "home/.local/share/Trash";
  struct TCase {
    std::string Action;
    fs::path Folder;
  };
  const TCase cases[] = {{"move --move-to " + P("done"), dir_ / "done"}, {"delete", trash / "files"}};
  for (const TCase& c : cases) {
    fs::create_directories(c.Folder);
    for (int number = 1; number < 10000; ++number) std::ofstream(c.Folder / kx::NumberedName("st.xml", number));
    ASSERT_EQ(0, Run("config --blob blob --default-import-file st.xml --after-process " + c.Action).Status);
    for (const int number : {10000, 10001}) {
      const std::string name = "st." + std::to_string(number) + ".xml";
      const std::string statement = "<Vypis><Riadok>" + std::to_string(number) + "</Riadok></Vypis>";
      std::ofstream(P("in/st.xml")) << statement;
      const TRun run = Run("receive --blob blob " + P("got.xml"));
      EXPECT_EQ(0, run.Status) << c.Action << ": " << run.Err;
      EXPECT_NE(std::string::npos, run.Out.find(" as " + name)) << c.Action << ": " << run.Out;
      EXPECT_EQ(std::string::npos, (run.Out + run.Err).find("earlier run")) << c.Action << ": " << run.Err;
      EXPECT_FALSE(fs::exists(dir_ / "in/st.xml")) << c.Action;
      EXPECT_EQ(statement, Bytes(c.Folder / name)) << c.Action;
    }
    fs::remove_all(c.Folder);
  }
}

// A receive killed once it has delivered its statement, at the move, then a poll with -q, as a
// cron line runs it: it names the OUTPUT the killed run wrote on stderr (its caller never learnt of
// it). Where that is its own OUTPUT (a cron line with one name), it receives nothing more into it
// and ends with status 0, so that its caller imports it; where it is another, it receives the next
// statement as usual.
TEST_F(HbdHostUnix, AQuietRunThatFinishesAKilledDeliveryNamesTheOutputItWasDeliveredInto) {
  if (const std::string why = kx::test::WhyNoTrace(); !why.empty()) GTEST_SKIP() << why;
  const fs::path trash = dir_ / "home/.local/share/Trash";
  struct TCase {
    std::string Action;
    fs::path Folder;
    // The next poll's OUTPUT: the killed run's, or another.
    const char* Output;
    bool NextReceived;
  };
  const TCase cases[] = {
      {"move --move-to " + P("done"), dir_ / "done", "today.xml", false},
      {"move --move-to " + P("done"), dir_ / "done", "other.xml", true},
      {"delete", trash / "files", "today.xml", false},
      {"delete", trash / "files", "other.xml", true},
  };
  for (const TCase& c : cases) {
    const std::string what = c.Action + ", then into " + c.Output;
    ASSERT_EQ(0, Run("config --blob blob --default-import-file st.xml --after-process " + c.Action).Status);
    std::ofstream(P("in/st.xml")) << "<Vypis><Riadok>1</Riadok></Vypis>";
    std::ofstream(P("in/next.xml")) << "<Vypis><Riadok>2</Riadok></Vypis>";
    pid_t host = 0;
    Ended(StartTraced("renameat2", {"receive", "-q", "--blob", P("blob"), P("today.xml")}, P("err"), host, 0,
                      "signal=SIGKILL", {"HOME=" + P("home")}));
    const std::string delivered = Bytes(dir_ / "today.xml");
    ASSERT_FALSE(delivered.empty()) << what << ": " << Bytes(dir_ / "err");
    ASSERT_EQ(1u, HiddenFiles(dir_ / "in", ".kx-deliver").size()) << what;
    const TRun next = Run("receive -q --blob blob --import-file " + P("in/next.xml") + " " + P(c.Output));
    EXPECT_EQ(0, next.Status) << what << ": " << next.Err;
    EXPECT_EQ("", next.Out) << what;
    EXPECT_NE(std::string::npos, next.Err.find(P("today.xml"))) << what << ": " << next.Err;
    EXPECT_EQ(delivered, Bytes(dir_ / "today.xml")) << what;
    EXPECT_FALSE(fs::exists(dir_ / "in/st.xml")) << what;
    EXPECT_EQ(!c.NextReceived, fs::exists(dir_ / "in/next.xml")) << what;
    EXPECT_EQ(c.NextReceived, fs::exists(dir_ / "other.xml")) << what;
    EXPECT_EQ(std::vector<std::string>{}, HiddenFiles(dir_ / "in", "")) << what;
    for (const char* file : {"today.xml", "other.xml", "in/next.xml"}) fs::remove(dir_ / file);
    std::error_code error;
    fs::remove_all(c.Folder, error);
    fs::remove_all(trash / "info", error);
  }
}

// The write that wakes the watch of a before-import command fails: the run ends, within a bounded
// time rather than waiting for good, with status 1 and nothing received.
TEST_F(HbdHostUnix, AWakeUpOfTheWatchThatFailsEndsTheRun) {
  if (const std::string why = kx::test::WhyNoTrace(); !why.empty()) GTEST_SKIP() << why;
  ASSERT_EQ(0, Run("config --blob blob --run-before-import true").Status);
  pid_t host = 0;
  const pid_t tracer =
      StartTraced("write", {"receive", "--blob", P("blob"), "--import-file", P("in/st.xml"), P("got.xml")}, P("err"),
                  host, EIO, "error", {}, "anon_inode:[eventfd]");
  ASSERT_GT(tracer, 0);
  const int status = EndedWithin(tracer);
  const std::string err = Bytes(dir_ / "err");
  ASSERT_NE(-1, status) << "the run did not end: " << err;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << " " << err;
  EXPECT_NE(std::string::npos, err.find("could not be woken")) << err;
  EXPECT_FALSE(fs::exists(dir_ / "got.xml"));
  EXPECT_TRUE(fs::exists(dir_ / "in/st.xml"));
}

// A record of a delivery that its run still holds is that run's: the next run leaves it as it is,
// and finishes it once the run is gone (here, with the statement no longer there, by removing it).
TEST_F(HbdHostUnix, ARecordOfADeliveryHeldByItsRunIsLeftAlone) {
  ASSERT_EQ(0, Run("config --blob blob --default-import-file st.xml --after-process move --move-to " + P("done")).Status);
  std::string path;
  const int fd = kx::MakeLeftover(dir_ / "in", "st.xml", "deliver", 0, 0644, path);
  ASSERT_GE(fd, 0);
  struct stat info {};
  ASSERT_EQ(0, ::stat(P("in/st.xml").c_str(), &info));
  const std::string record = "statement=st.xml\nstatement-file=" + std::to_string(info.st_dev) + ":" +
                             std::to_string(info.st_ino) + "\nstatement-state=" + std::to_string(info.st_size) + ":" +
                             std::to_string(info.st_mtim.tv_sec) + ":" + std::to_string(info.st_mtim.tv_nsec) +
                             "\naction=1\nmove-to=" + P("elsewhere") + "\nend\ndelivered\n";
  ASSERT_EQ(static_cast<ssize_t>(record.size()), ::write(fd, record.data(), record.size()));
  const TRun held = Run("receive --blob blob " + P("s.xml"));
  EXPECT_EQ(0, held.Status) << held.Err;
  EXPECT_TRUE(fs::exists(dir_ / "done/st.xml")) << held.Err;
  EXPECT_FALSE(fs::exists(dir_ / "elsewhere")) << held.Err;
  EXPECT_EQ(record, Bytes(path));
  ::close(fd);
  const TRun gone = Run("receive --blob blob " + P("s.xml"));
  EXPECT_EQ(3, gone.Status) << gone.Err;
  EXPECT_FALSE(fs::exists(path)) << gone.Err;
  EXPECT_FALSE(fs::exists(dir_ / "elsewhere")) << gone.Err;
}

// A statement rewritten in place at its move, between the run's last look and the move's first
// call on it (strace holds the run at the entry of the rename that takes it: into the move folder
// on one file system, aside across two; the test writes once it sees the run there), then let go:
// what went into the move folder holds the bytes received,
// never the new ones, and the file with the new bytes stays under its name in the import folder,
// for the next run to receive.
TEST_F(HbdHostAcrossFileSystems, AStatementRewrittenAtItsMoveStaysInTheImportFolder) {
  const std::string received = "<Vypis><Riadok>1</Riadok></Vypis>";
  const std::string rewritten = "<Vypis><Riadok>2</Riadok></Vypis>";
  for (const char* folder : {"done", "other/done"}) {
    SCOPED_TRACE(folder);
    fs::create_directories(dir_ / folder);
    ASSERT_EQ(0, Run("config --blob blob --default-import-file st.xml --after-process move --move-to " + P(folder)).Status);
    std::ofstream(P("in/st.xml")) << received;
    pid_t host = 0;
    const pid_t tracer = StartTraced("renameat2", {"receive", "--blob", P("blob"), P("s.xml")}, P("err"), host,
                                     3000000, "when=1:delay_enter", {"HOME=" + P("home")}, dir_ / "in/st.xml");
    ASSERT_GT(host, 0);
    const std::string renaming = std::to_string(SYS_renameat2) + " ";
    ASSERT_TRUE(WaitFor([&] { return Bytes("/proc/" + std::to_string(host) + "/syscall").starts_with(renaming); }))
        << Bytes(dir_ / "err");
    // In place: the same file, other bytes of the same size.
    std::ofstream(P("in/st.xml"), std::ios::in | std::ios::out | std::ios::binary) << rewritten;
    const int status = Ended(tracer);
    const std::string err = Bytes(dir_ / "err");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << " " << err;
    EXPECT_EQ(rewritten, Bytes(dir_ / "in/st.xml")) << err;
    for (const std::string& name : VisibleFiles(dir_ / folder)) EXPECT_EQ(received, Bytes(dir_ / folder / name)) << err;
    EXPECT_EQ(std::vector<std::string>{}, HiddenFiles(dir_ / "in", "")) << err;
    const TRun next = Run("receive --blob blob " + P("s2.xml"));
    EXPECT_EQ(0, next.Status) << next.Err;
    EXPECT_NE(std::string::npos, Bytes(dir_ / "s2.xml").find(std::string("2\0<", 3))) << next.Err;
    EXPECT_FALSE(fs::exists(dir_ / "in/st.xml"));
    for (const char* file : {"s.xml", "s2.xml"}) fs::remove(dir_ / file);
    fs::remove_all(dir_ / folder);
  }
}

// A run killed as it names the copy of its statement in a move folder on another file system,
// where a file of the statement's size that this user cannot read stands under its name (a
// statement moved while at mode 000, another user's umask-077 file): the next run cannot prove a
// whole copy there, and moves the statement taken aside there again under a free name, saying so
// under -q too, rather than refuse that statement and every later one. So with a move folder this
// user may not list.
std::string HostForOthers(const fs::path& AFolder);

TEST_F(HbdHostAcrossFileSystems, AnUnreadableTwinInTheMoveFolderNeverStallsTheImportFolder) {
  // Root reads a file of any mode: its runs are another user's, in a folder of that user's.
  constexpr uid_t Runner = 4205;
  const bool root = ::geteuid() == 0;
  std::string as;
  std::string host = KX_HBD_HOST;
  if (root) {
    host = HostForOthers(dir_);
    for (const std::string& why : {kx::test::WhyNoOtherUser(Runner, Runner), WhyNotReached(dir_, Runner)})
      if (!why.empty()) GTEST_SKIP() << why;
    as = AsOther(dir_) + "setpriv --reuid=" + std::to_string(Runner) + " --regid=" + std::to_string(Runner) +
         " --clear-groups ";
  }
  ASSERT_EQ(0, Run("config --blob blob --default-import-file st.xml --after-process move --move-to " + P("other/done"))
                   .Status);
  const std::string received = "<Vypis><Riadok>1</Riadok></Vypis>";
  std::ofstream(P("in/st.xml")) << received;
  if (root)
    for (const auto& entry : fs::recursive_directory_iterator(dir_))
      ASSERT_EQ(0, ::lchown(entry.path().c_str(), Runner, Runner)) << entry.path();
  if (root) ASSERT_EQ(0, ::chown(dir_.c_str(), Runner, Runner));
  const auto receive = [&](const std::string& AOutput, const std::string& AStop) {
    TRun run = Shell("cd " + dir_.string() + " && " + as + "env HOME=" + P("home") + " ASAN_OPTIONS=detect_leaks=0 " +
                     AStop + host + " receive -q --blob blob " + P(AOutput.c_str()) + " 2>" + P("err"));
    run.Err = Bytes(dir_ / "err");
    return run;
  };
  // The twin a file of the statement's size this user cannot read, or the move folder one this
  // user may put files into but not list (mode 300), whatever it holds.
  for (const bool unlisted : {false, true}) {
    SCOPED_TRACE(unlisted ? "a move folder this user cannot list" : "a twin this user cannot read");
    for (const auto& entry : fs::directory_iterator(dir_ / "other/done")) fs::remove(entry.path());
    for (const char* output : {"s.xml", "s2.xml"}) fs::remove(dir_ / output);
    std::ofstream(P("in/st.xml")) << received;
    if (root) ASSERT_EQ(0, ::chown(P("in/st.xml").c_str(), Runner, Runner));
    receive("s.xml", "strace -f -qq -o /dev/null -P " + P("other/done/st.xml") +
                         " -e trace=linkat -e inject=linkat:signal=KILL ");
    ASSERT_TRUE(fs::exists(dir_ / "s.xml")) << Bytes(dir_ / "err");
    ASSERT_FALSE(fs::exists(dir_ / "in/st.xml")) << "not taken aside: " << Bytes(dir_ / "err");
    std::ofstream(P("other/done/st.xml")) << std::string(received.size(), 'x');
    if (root) ASSERT_EQ(0, ::chown(P("other/done/st.xml").c_str(), unlisted ? Runner : 0, unlisted ? Runner : 0));
    if (unlisted)
      fs::permissions(dir_ / "other/done", fs::perms::owner_write | fs::perms::owner_exec);
    else
      fs::permissions(dir_ / "other/done/st.xml", fs::perms::none);
    const TRun next = receive("s.xml", "");
    EXPECT_EQ(0, next.Status) << next.Err;
    // Said under -q: the archive holds an extra copy.
    EXPECT_NE(std::string::npos, next.Err.find("again as st.2.xml")) << next.Err;
    EXPECT_EQ(std::vector<std::string>{}, HiddenFiles(dir_ / "in", "")) << next.Err;
    // A new statement is received as usual.
    std::ofstream(P("in/st.xml")) << "<Vypis><Riadok>2</Riadok></Vypis>";
    if (root) ASSERT_EQ(0, ::chown(P("in/st.xml").c_str(), Runner, Runner));
    const TRun newer = receive("s2.xml", "");
    fs::permissions(dir_ / "other/done", fs::perms::owner_all);
    EXPECT_EQ(received, Bytes(dir_ / "other/done/st.2.xml")) << next.Err;
    EXPECT_EQ(0, newer.Status) << newer.Err;
    EXPECT_FALSE(fs::exists(dir_ / "in/st.xml"));
    fs::permissions(dir_ / "other/done/st.xml", fs::perms::owner_all);
  }
}

// SIGTERM once the statement is delivered, during its move to another file system: the move is
// finished first, then the signal ends the host as it would any program. Without the wait, the
// statement would stay beside a delivered OUTPUT, to be delivered again.
TEST_F(HbdHostAcrossFileSystems, AnInterruptDuringTheMoveLetsItFinish) {
  ASSERT_EQ(0, Run("receive --blob blob --import-file " + P("in/big.xml") + " " + P("whole.xml")).Status);
  ASSERT_EQ(0, Run("config --blob blob --after-process move --move-to " + P("other/done")).Status);
  pid_t host = 0;
  const pid_t tracer =
      StartTraced("fsync", {"receive", "--blob", P("blob"), "--import-file", P("in/big.xml"), P("s.xml")}, P("err"), host,
                  0, "signal=SIGSTOP");
  ASSERT_GT(tracer, 0);
  ASSERT_GT(host, 0);
  const bool caught = HeldWhere(host, [&] { return WritesInto(host, P("other/done")); });
  ::kill(host, SIGTERM);
  const int status = EndedLetGo(host, tracer);
  ASSERT_TRUE(caught) << "the copy was not seen";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status << ": " << Bytes(dir_ / "err");
  EXPECT_TRUE(Bytes(dir_ / "whole.xml") == Bytes(dir_ / "s.xml")) << "OUTPUT is not whole";
  EXPECT_TRUE(statement == Bytes(dir_ / "other/done/big.xml"));
  EXPECT_FALSE(fs::exists(dir_ / "in/big.xml")) << "a delivered statement stayed";
}

// A sync client or a backup that touches the statement, changes its mode or links it while its copy
// to another file system is written, at every write of every copy: the statement is the one read
// all the same (its device, inode and bytes), and is moved or sent to the trash once, as read. A
// table over the change, the move folder or the trash on the other file system, and the moves of
// this file system or those of one without renames that never replace and without files without
// names (the forced seam: the copy a hidden file, every rename a link and an unlink). The run is
// bound by the files' modes as a user's is, where one can be started so: the mode left is group
// read alone, which keeps its owner from opening it again, and the copy reads the file it holds.
TEST_F(HbdHostAcrossFileSystems, AChangeOfTimesModeOrLinksDuringTheCopyIsNone) {
  std::string unbound;
  const std::vector<std::string> bound = kx::test::ModeBound(unbound);
  const std::string small = StatementOfSize(200 * 1024);
  const fs::path home = dir_ / "other/home";
  const fs::path trash = home / ".local/share/Trash/files";
  struct TChange {
    const char* How;
    std::function<void()> Make;
  };
  bool linked = false;
  const TChange changes[] = {
      {"touched", [&] { ::utimensat(AT_FDCWD, P("in/st.xml").c_str(), nullptr, 0); }},
      {"its mode changed",
       [&] { fs::permissions(dir_ / "in/st.xml", fs::perms::group_read, fs::perm_options::replace | fs::perm_options::nofollow); }},
      {"linked and unlinked by a backup",
       [&] {
         std::error_code error;
         if (linked)
           fs::remove(dir_ / "backup.xml", error);
         else
           fs::create_hard_link(dir_ / "in/st.xml", dir_ / "backup.xml", error);
         linked = !linked;
       }},
  };
  struct TWhere {
    const char* Name;
    std::string Config;
    fs::path Folder;
  };
  const TWhere wheres[] = {{"moved", "--after-process move --move-to " + P("other/done"), dir_ / "other/done"},
                           {"sent to the trash", "--after-process delete", trash}};
  for (const bool forced : {false, true})
    for (const TWhere& where : wheres) {
      ASSERT_EQ(0, Run("config --blob blob " + where.Config).Status);
      for (const TChange& change : changes) {
        const std::string what = std::string(change.How) + " during the copy, " + where.Name +
                                 (forced ? ", the moves of a FUSE mount" : "");
        fs::create_directories(home);
        std::ofstream(P("in/st.xml")) << small;
        ::chmod(P("in/st.xml").c_str(), 0644);
        pid_t host = 0;
        std::vector<std::string> environment = {"HOME=" + home.string()};
        if (forced) environment.push_back("HBD_HOST_FORCE_FALLBACKS=1");
        environment.insert(environment.end(), bound.begin(), bound.end());
        const pid_t tracer =
            StartTraced("read", {"receive", "--blob", P("blob"), "--import-file", P("in/st.xml"), P("s.xml")}, P("err"),
                        host, 0, "signal=SIGSTOP", environment, dir_ / "in/st.xml");
        ASSERT_GT(tracer, 0) << what;
        ASSERT_GT(host, 0) << what;
        // Each stop after a read of the statement while a file of the host's in the target's folder is
        // open (the copy's reads, the last of them at its end): the change is made there; every stop
        // is then let go, as HeldWhere lets one go.
        int made = 0;
        WaitFor([&] {
          if (Gone(host)) return true;
          const char state = StateOf(host);
          const long switches = SwitchesOf(host);
          if ((state != 't' && state != 'T') || StateOf(tracer) != 'S' || SwitchesOf(host) != switches) return false;
          if (WritesInto(host, where.Folder.string())) {
            change.Make();
            ++made;
          }
          ::kill(host, SIGCONT);
          return false;
        });
        const int status = EndedLetGo(host, tracer);
        const std::string err = Bytes(dir_ / "err");
        EXPECT_GT(made, 0) << what << ": the copy was not seen";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << what << ": " << status << " " << err;
        EXPECT_EQ(std::string::npos, err.find("stays")) << what << ": " << err;
        EXPECT_FALSE(fs::exists(dir_ / "in/st.xml")) << what << ": " << err;
        EXPECT_EQ(std::vector<std::string>{"st.xml"}, VisibleFiles(where.Folder)) << what << ": " << err;
        EXPECT_TRUE(small == Bytes(where.Folder / "st.xml")) << what;
        for (const fs::path& folder : {dir_ / "in", where.Folder})
          EXPECT_EQ(std::vector<std::string>{}, HiddenFiles(folder, "")) << what << ": in " << folder;
        std::error_code error;
        fs::remove_all(home, error);
        for (const auto& entry : fs::directory_iterator(dir_ / "other/done", error)) fs::remove(entry.path());
        for (const char* left : {"s.xml", "backup.xml"}) fs::remove(dir_ / left, error);
        linked = false;
      }
    }
}

// OUTPUT and the blob are written into a file without a name: SIGKILL while OUTPUT is being put on
// the disk leaves the old OUTPUT as it was and no other file. Hidden files of the unmarked shape
// earlier runs left (".NAME.PID.new") may be another program's: they stay, whoever's number they
// bear (the marked ones a run leaves are finished as WhatARunLeftIsFinishedOnceItsRunIsGone shows).
TEST_F(HbdHostUnix, AKillWhileWritingLeavesNoNamedFile) {
  fs::create_directory(dir_ / "o");
  std::ofstream(P("o/s.xml")) << "old";
  const std::string noTrace = kx::test::WhyNoTrace();
  if (noTrace.empty()) {
    pid_t host = 0;
    const pid_t tracer =
        StartTraced("fsync", {"receive", "--blob", P("blob"), "--import-file", P("in/st.xml"), P("o/s.xml")}, P("err"),
                    host, 0, "signal=SIGSTOP");
    ASSERT_GT(tracer, 0);
    ASSERT_GT(host, 0);
    const bool caught = HeldWhere(host, [&] { return WritesInto(host, P("o")); });
    ::kill(host, SIGKILL);
    Ended(tracer);
    EXPECT_TRUE(caught) << "the write was not seen";
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_ / "o")) names.push_back(entry.path().filename().string());
    EXPECT_EQ(std::vector<std::string>{"s.xml"}, names);
    EXPECT_EQ("old", Bytes(dir_ / "o/s.xml"));
  }
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  Ended(gone);
  const std::string dead = std::to_string(gone);
  const std::string live = std::to_string(::getpid());
  for (const std::string& name : {".s.xml." + dead + ".new", ".s.xml-2." + dead + ".new", ".s.xml." + live + ".new",
                                  ".t.xml." + dead + ".new"})
    std::ofstream(dir_ / "o" / name) << "part";
  ASSERT_EQ(0, Run("receive --blob blob --import-file " + P("in/st.xml") + " " + P("o/s.xml")).Status);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_ / "o")) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  std::vector<std::string> stay{".s.xml-2." + dead + ".new", ".s.xml." + dead + ".new", ".s.xml." + live + ".new",
                                ".t.xml." + dead + ".new", "s.xml"};
  std::sort(stay.begin(), stay.end());
  EXPECT_EQ(stay, names);
  EXPECT_NE("old", Bytes(dir_ / "o/s.xml"));
  if (!noTrace.empty()) GTEST_SKIP() << noTrace << ": the kill while writing is not tried";
}

// The blob's folder full: the blob cannot be saved, so nothing is delivered and the statement stays.
TEST_F(HbdHostUnix, ABlobThatCannotBeSavedLeavesNoOutput) {
  TSmallDisk disk(dir_ / "small", "256k");
  if (!disk.Mounted()) GTEST_SKIP() << disk.Why() << ": a full folder is not tried";
  ASSERT_EQ(0, Run("config --blob small/blob --import-path " + P("in") + "/ --after-process move --move-to " +
                   P("done"))
                   .Status);
  {
    std::ofstream filler(P("small/filler"), std::ios::binary);
    const std::string block(4096, 'x');
    for (int i = 0; i < 1024 && filler.write(block.data(), block.size()).flush(); ++i) {
    }
  }
  const std::string blob = Bytes(dir_ / "small/blob");
  for (int run = 0; run < 2; ++run) {
    const TRun receive = Run("receive --blob small/blob --import-file " + P("in/st.xml") + " " + P("s.xml"));
    EXPECT_EQ(1, receive.Status);
    EXPECT_EQ("hbd-host: cannot write small/blob: No space left on device\nhbd-host: nothing was received, and the "
              "statement file " +
                  P("in/st.xml") + " stays where it is, since the blob was not saved\n",
              receive.Err);
    EXPECT_FALSE(fs::exists(dir_ / "s.xml"));
    EXPECT_FALSE(fs::exists(dir_ / "done"));
    EXPECT_TRUE(fs::exists(dir_ / "in/st.xml"));
    EXPECT_EQ(blob, Bytes(dir_ / "small/blob"));
    EXPECT_EQ(2, std::distance(fs::directory_iterator(dir_ / "small"), fs::directory_iterator())) << "a file was left";
  }
}

// A move that would run out of room is found before anything is delivered: nothing is received,
// the folder stays empty and the statement where it is, poll after poll.
TEST_F(HbdHostUnix, AMoveIsDoneWholeOrNotAtAll) {
  TSmallDisk disk(dir_ / "small", "64k");
  if (!disk.Mounted()) GTEST_SKIP() << disk.Why() << ": a move across file systems is not tried";
  fs::create_directory(dir_ / "small/done");
  const std::string statement = StatementOfSize(100 * 1024);
  std::ofstream(P("in/st.xml")) << statement;
  ASSERT_EQ(0, Run("config --blob blob --after-process move --move-to " + P("small/done")).Status);
  const std::string receive = "receive --blob blob --import-file " + P("in/st.xml") + " " + P("s.xml");
  for (int run = 0; run < 2; ++run) {
    const TRun moved = Run(receive);
    EXPECT_EQ(1, moved.Status);
    EXPECT_EQ("hbd-host: the statement file " + P("in/st.xml") +
                  " stays where it is, and nothing was received: it cannot be moved into " + P("small/done") + ": " +
                  P("small/done") + ": No space left on device\n",
              moved.Err);
    EXPECT_TRUE(fs::is_empty(dir_ / "small/done"));
    EXPECT_FALSE(fs::exists(dir_ / "s.xml"));
    EXPECT_EQ(statement, Bytes(dir_ / "in/st.xml"));
  }
  // An order that does not fit: the export folder's cause is said.
  std::ofstream(P("big.xml")) << "<Order>" << statement << "</Order>";
  ASSERT_EQ(0, Run("config --blob blob --export-path " + P("small/done") + "/").Status);
  const TRun sent = Run("send --blob blob --naming 7 big.xml");
  EXPECT_EQ(1, sent.Status);
  EXPECT_TRUE(sent.Err.ends_with("hbd-host: the export folder " + P("small/done") +
                                 "/ cannot be written into: " + P("small/done") + ": No space left on device\n"))
      << sent.Err;
  EXPECT_TRUE(fs::is_empty(dir_ / "small/done"));
}

// Refused before anything is read, received or shown: what could not be saved afterwards, an
// empty blob, an option of another command, a relative folder.
TEST_F(HbdHostUnix, ChecksComeBeforeTheWork) {
  std::ofstream(P("empty.blob")).flush();
  ASSERT_EQ(0, Run("config --blob noexport.blob --import-path " + P("in")).Status);
  ASSERT_EQ(0, Run("config --blob default.blob --import-path " + P("in") + "/ --default-import-file none.xml").Status);
  ASSERT_EQ(0, Run("config --blob move.blob --after-process move --move-to " + P("done")).Status);
  // Move folders no config writes: one longer than a path, one relative.
  for (const auto& [blob, folder] :
       {std::pair{"long.blob", u"/" + kx::String(PATH_MAX - 1, u'd')}, {"relative.blob", kx::String(u"done")}}) {
    const std::string config = std::string("config --blob ") + blob + " --import-path " + P("in");
    ASSERT_EQ(0, Run(config + " --after-process move --move-to " + P("done")).Status);
    ChangeBlob(blob, [&moveTo = folder](kx::TKxParameters& params) {
      params.GetOrCreateParam(kx::dtString, u"StatementFileMoveToDirectory")->SetAsString(moveTo);
    });
  }
  std::ofstream(P("in/v.xml")) << "<S/>";
  const std::string help = " (see 'hbd-host config --help')\n";
  const std::string make = " ...' (see 'hbd-host config --help')\n";
  const TRefusal cases[] = {
      {"edit --blob nodir/x.blob", 1, "hbd-host: cannot write nodir/x.blob: No such file or directory\n",
       "KESTREL_DISPLAY=offscreen"},
      {"send --blob empty.blob order.xml", 1,
       "hbd-host: the blob file empty.blob is empty; make it with 'hbd-host config --blob empty.blob" + make},
      {"receive --blob empty.blob s.xml", 1,
       "hbd-host: the blob file empty.blob is empty; make it with 'hbd-host config --blob empty.blob" + make},
      {"send --blob noexport.blob order.xml", 1,
       "hbd-host: the blob file noexport.blob names no export folder; name one with 'hbd-host config --blob "
       "noexport.blob --export-path DIR'\n"},
      {"config --blob blob --export-path out", 2, "hbd-host: --export-path needs an absolute folder, not 'out'" + help},
      {"config --blob blob --import-file /x", 2,
       "hbd-host: --import-file belongs to receive; for config, --import-path?" + help},
      {"config --blob blob --naming 5", 2, "hbd-host: --naming belongs to send" + help},
      {"config --blob blob --visual", 2, "hbd-host: --visual belongs to send and receive" + help},
      {"show --blob blob --export-path /x", 2,
       "hbd-host: --export-path belongs to config (see 'hbd-host show --help')\n"},
      {"config --blob move.blob --move-to ''", 2,
       "hbd-host: move.blob moves statements after a receive (--after-process move), which needs a folder: give "
       "--move-to DIR, or --after-process keep" +
           help},
      // The move folder judged as the import folder is, before the driver reads: the one too long
      // by its length alone.
      {"receive --blob long.blob --import-file " + P("in/v.xml") + " s.xml", 1,
       "hbd-host: the move folder in long.blob is of " + std::to_string(PATH_MAX) +
           " bytes, longer than the system takes for a path (at most " + std::to_string(PATH_MAX - 1) +
           " bytes); name one with 'hbd-host config --blob long.blob --move-to DIR'\n"},
      {"receive --blob relative.blob --import-file " + P("in/v.xml") + " s.xml", 1,
       "hbd-host: the move folder done in relative.blob is not an absolute path; name one with 'hbd-host config "
       "--blob relative.blob --move-to DIR'\n"},
      // Input shown with its control characters escaped.
      {"receive --blob blob \"$(printf 'no\\n\\033]0;x\\007')/s.xml\"", 1,
       "hbd-host: cannot write no\\n\\x1b]0;x\\x07/s.xml: No such file or directory\n"},
  };
  for (const TRefusal& c : cases) Expect(c);
}

}  // namespace hbdhost_unix

namespace hbdhost_unix {

// A default file switched on: said when it was looked for in vain, and when it was read instead
// of the file given.
TEST_F(HbdHostUnix, WhatTheDefaultFileDidIsSaid) {
  ASSERT_EQ(0, Run("config --blob default.blob --import-path " + P("in") + "/ --default-import-file d.xml").Status);
  const TRun absent = Run("receive --blob default.blob " + P("s.xml"));
  // Nothing there yet: a status of its own, which a poll tells from a failure.
  EXPECT_EQ(3, absent.Status);
  EXPECT_EQ("hbd-host: no statement to receive: the default statement file d.xml is not in the import folder " +
                P("in") + "/\n",
            absent.Err);
  // Something under the name that is no statement is there, and said: a failure, which no later
  // poll mends, rather than a poll that found nothing yet.
  const struct {
    const char* What;
    std::function<void()> Make;
  } others[] = {
      {"a folder", [&] { fs::create_directory(dir_ / "in/d.xml"); }},
      {"a link to a folder", [&] { fs::create_directory_symlink(dir_ / "in", dir_ / "in/d.xml"); }},
      {"a link to nothing: its target gone.xml is not there",
       [&] { fs::create_symlink("gone.xml", dir_ / "in/d.xml"); }},
      {"a link that loops", [&] { fs::create_symlink("d.xml", dir_ / "in/d.xml"); }},
  };
  for (const auto& c : others) {
    c.Make();
    const TRun run = Run("receive --blob default.blob " + P("s.xml"));
    EXPECT_EQ(1, run.Status) << c.What;
    EXPECT_EQ("hbd-host: no statement was received: the default statement file " + P("in/d.xml") +
                  " is not a plain file, but " + c.What + "\n",
              run.Err);
    EXPECT_FALSE(fs::exists(dir_ / "s.xml")) << c.What;
    fs::remove(dir_ / "in/d.xml");
  }
  std::ofstream(P("in/d.xml")) << "<Default/>";
  const TRun taken = Run("receive --blob default.blob --import-file " + P("in/st.xml") + " " + P("s.xml"));
  EXPECT_EQ(0, taken.Status);
  EXPECT_EQ("hbd-host: the default statement file " + P("in/d.xml") + " was read, not " + P("in/st.xml") +
                ": a default file switched on comes first ('hbd-host config --default-import-file \"\"' switches it "
                "off)\n",
            taken.Err);
  ASSERT_EQ(0, Run("config --blob default.blob --default-import-file ''").Status);
  const std::string shown = Run("show --blob default.blob").Out;
  EXPECT_NE(std::string::npos, shown.find("DefaultImportFileName=\n")) << shown;
  EXPECT_NE(std::string::npos, shown.find("SupportDefaultImportFileName=N\n")) << shown;
}

// A read-only file system: edit and receive refuse the blob before the dialog or the receive, and
// a failed send names the cause.
TEST_F(HbdHostUnix, AReadOnlyFolderIsToldBeforeTheWork) {
  TSmallDisk disk(dir_ / "ro", "1m");
  if (!disk.Mounted()) GTEST_SKIP() << disk.Why() << ": a read-only folder is not tried";
  fs::create_directory(dir_ / "ro/out");
  ASSERT_EQ(0, Run("config --blob ro/blob --export-path " + P("ro/out") + "/").Status);
  ASSERT_TRUE(disk.ReadOnly()) << std::strerror(errno);
  const std::string cannot = "hbd-host: cannot write ro/blob: Read-only file system\n";
  const TRefusal cases[] = {
      {"edit --blob ro/blob", 1, cannot, "KESTREL_DISPLAY=offscreen"},
      {"receive --blob ro/blob --import-file " + P("in/st.xml") + " s.xml", 1, cannot},
      {"config --blob ro/blob --export-path " + P("out"), 1, cannot},
      {"receive --blob blob --import-file " + P("in/st.xml") + " ro/s.xml", 1,
       "hbd-host: cannot write ro/s.xml: Read-only file system\n"},
  };
  for (const TRefusal& c : cases) Expect(c);
  const std::string today = Today();
  const TRun send = Run("send --blob ro/blob --naming 7 order.xml");
  EXPECT_EQ(1, send.Status);
  EXPECT_EQ("hbd-host: the driver did not write the payment order\nOrvano.hbd: Súbor '" + P("ro/out") + "/0007" +
                today + ".XML' sa nedá vytvoriť: Read-only file system\nhbd-host: the export folder " + P("ro/out") +
                "/ cannot be written into: " + P("ro/out") + ": Read-only file system\n",
            send.Err);
}

}  // namespace hbdhost_unix

namespace hbdhost_unix {

// Closed standard streams and full or vanished readers, as a script meets them: a closed stream
// is never taken for a file the host opens, "-" naming one is refused before any work, and a
// write to standard output that fails says why and ends with 1.
TEST_F(HbdHostUnix, ClosedAndFailingStandardStreams) {
  ASSERT_EQ(0, Run("config --blob blob --after-process delete --run-before-import 'touch " + P("ran") + "'").Status);
  const std::string full = "hbd-host: cannot write standard output: No space left on device\n";
  struct TCase {
    std::string Line;
    int Status;
    std::string Err;
  };
  const TCase cases[] = {
      {"H receive --blob blob --import-file in/st.xml - >&-", 1,
       "hbd-host: cannot write -: standard output is closed\n"},
      {"H receive --blob blob --import-file in/st.xml /dev/stdout >&-", 1,
       "hbd-host: cannot write /dev/stdout: standard output is closed\n"},
      {"H receive --blob blob --import-file in/st.xml /dev/fd/7", 1,
       "hbd-host: cannot write /dev/fd/7: Bad file descriptor\n"},
      {"H send --blob blob - <&-", 1, "hbd-host: cannot read -: standard input is closed\n"},
      {"H edit --blob blob --png - >&-", 1, "hbd-host: cannot write -: standard output is closed\n"},
      {"H show --blob blob >/dev/full", 1, full},
      {"H info >/dev/full", 1, full},
      {"H --help >/dev/full", 1, full},
      {"H config --help >/dev/full", 1, full},
      {"H info >&-", 1, "hbd-host: cannot write standard output: Bad file descriptor\n"},
  };
  for (const TCase& c : cases) {
    const TRun run = Line(c.Line);
    EXPECT_EQ(c.Status, run.Status) << c.Line;
    EXPECT_EQ(c.Err, run.Err) << c.Line;
    EXPECT_EQ("<Vypis><Riadok>1</Riadok></Vypis>", Bytes(dir_ / "in/st.xml")) << c.Line << ": the statement was taken";
    EXPECT_FALSE(fs::exists(dir_ / "ran")) << c.Line << ": the before-import command ran";
    EXPECT_FALSE(fs::exists(dir_ / ".blob.lock")) << c.Line;
    EXPECT_TRUE(fs::is_empty(dir_ / "tmp")) << c.Line;
  }
  // The image written to standard output by another name: the status line keeps out of it.
  const TRun png = Line("H edit --blob blob --png /proc/self/fd/1 >p.png");
  EXPECT_EQ(0, png.Status);
  EXPECT_EQ("dialog rendered to /proc/self/fd/1\n", png.Err);
  const std::string picture = Bytes(dir_ / "p.png");
  EXPECT_TRUE(picture.size() > 12 && picture.compare(picture.size() - 8, 4, "IEND") == 0) << "a PNG to its end";
}

// Standard output that cannot take a status line (full, or closed) once the work is under way: the
// receive still moves the statement it delivered and the send's upload still runs; the run then
// ends with status 1, its lines on stderr saying what was written. A following poll neither
// receives the statement again nor loses it.
TEST_F(HbdHostUnix, AStatusLineThatCannotBeWrittenLeavesTheWorkDone) {
  ASSERT_EQ(0, Run("config --blob blob --after-process move --move-to " + P("done") + " --run-after-export 'touch " +
                   P("uploaded") + "'")
                   .Status);
  const std::string statement = Bytes(dir_ / "in/st.xml");
  struct TCase {
    const char* Redirection;
    const char* Why;
  };
  const TCase cases[] = {{">/dev/full", "No space left on device"}, {">&-", "Bad file descriptor"}};
  for (const TCase& c : cases) {
    const std::string first = std::string("hbd-host: cannot write standard output: ") + c.Why + "; its lines follow here\n";
    std::ofstream(P("in/st.xml")) << statement;
    const TRun received = Line("H receive --blob blob --import-file in/st.xml o.xml " + std::string(c.Redirection));
    EXPECT_EQ(1, received.Status) << c.Redirection << ": " << received.Err;
    EXPECT_TRUE(received.Err.starts_with(first + "hbd-host: received ")) << c.Redirection << ": " << received.Err;
    EXPECT_TRUE(received.Err.ends_with(" into " + P("done") + "\n")) << c.Redirection << ": " << received.Err;
    EXPECT_EQ(3, std::count(received.Err.begin(), received.Err.end(), '\n')) << received.Err;
    EXPECT_TRUE(fs::exists(dir_ / "o.xml")) << c.Redirection;
    EXPECT_EQ(statement, Bytes(dir_ / "done/st.xml")) << c.Redirection;
    EXPECT_FALSE(fs::exists(dir_ / "in/st.xml")) << c.Redirection;
    // A run that did not end with status 0 leaves the record of its delivery: a caller that imports
    // on 0 alone learns of o.xml from the next run.
    EXPECT_EQ(1u, HiddenFiles(dir_ / "in", ".kx-deliver").size()) << c.Redirection;
    // The poll after it: the statement is in the move folder, once, nothing is received, and the
    // OUTPUT that holds it is named.
    const TRun poll = Line("H receive --blob blob --import-file in/st.xml o2.xml");
    EXPECT_EQ(1, poll.Status) << c.Redirection << ": " << poll.Err;
    EXPECT_NE(std::string::npos, poll.Err.find(P("o.xml") + " holds it, to be imported")) << poll.Err;
    EXPECT_EQ(std::vector<std::string>{}, HiddenFiles(dir_ / "in", "")) << c.Redirection;
    EXPECT_FALSE(fs::exists(dir_ / "o2.xml")) << c.Redirection;
    EXPECT_EQ(std::vector<std::string>{"st.xml"}, VisibleFiles(dir_ / "done")) << c.Redirection;

    const TRun sent = Line("H send --blob blob --naming 7 order.xml " + std::string(c.Redirection));
    EXPECT_EQ(1, sent.Status) << c.Redirection << ": " << sent.Err;
    EXPECT_EQ(first + "hbd-host: sent " + std::to_string(Bytes(dir_ / "order.xml").size()) + " bytes\n", sent.Err)
        << c.Redirection;
    EXPECT_EQ(1u, VisibleFiles(dir_ / "out").size()) << c.Redirection;
    EXPECT_TRUE(fs::exists(dir_ / "uploaded")) << c.Redirection << ": the after-export command did not run";
    for (const char* file : {"o.xml", "done/st.xml", "uploaded"}) fs::remove(dir_ / file);
    for (const auto& entry : fs::directory_iterator(dir_ / "out")) fs::remove(entry.path());
  }
}

// The trash is made inside a folder that is there, never in its place: a HOME that names no folder
// (a system user's /nonexistent), or an XDG_DATA_HOME in a folder that is not there, refuses the
// delete before anything is received, for root too, and makes nothing; a home folder without its
// data folder yet, or a data folder not there yet in a folder that is, gets the trash made in it.
TEST_F(HbdHostUnix, NoTrashIsMadeWhereTheHomeFolderIsNotThere) {
  ASSERT_EQ(0, Run("config --blob blob --after-process delete").Status);
  const std::string statement = Bytes(dir_ / "in/st.xml");
  const std::string refused = "hbd-host: the statement file " + P("in/st.xml") +
                              " stays where it is, and nothing was received: the trash ";
  fs::create_directories(dir_ / "fresh");
  fs::create_directories(dir_ / "V\xfdpisy");
  struct TCase {
    std::string Environment;
    int Status;
    std::string Err;
    // Where the trash is made; empty when nothing may be.
    fs::path Trash;
  };
  const TCase cases[] = {
      {"env -u XDG_DATA_HOME HOME=" + P("nohome"), 1,
       refused + P("nohome") + "/.local/share/Trash cannot take it: it would be made in " + P("nohome") +
           " (HOME), which is not there; that folder is the system's to make\n",
       {}},
      {"env HOME=" + P("fresh") + " XDG_DATA_HOME=" + P("nodata") + "/share", 1,
       refused + P("nodata") + "/share/Trash cannot take it: it would be made in " + P("nodata") +
           " (the folder XDG_DATA_HOME lies in), which is not there; that folder is the system's to make\n",
       {}},
      {"env -u XDG_DATA_HOME HOME=" + P("fresh"), 0, "", dir_ / "fresh/.local/share/Trash"},
      {"env HOME=" + P("nohome") + " XDG_DATA_HOME=" + P("fresh") + "/data", 0, "", dir_ / "fresh/data/Trash"},
      // A home folder made under an 8-bit code page: its name is no UTF-8 text, and is there.
      {"env -u XDG_DATA_HOME HOME=" + P("V\xfdpisy"), 0, "", dir_ / "V\xfdpisy/.local/share/Trash"},
  };
  std::vector<TCase> rows(std::begin(cases), std::end(cases));
  // No home folder known at all: no HOME, and a user the user database does not know, played in a
  // user namespace where the system lets one be made.
  constexpr uid_t unknown = 4242;
  const std::string stranger = "unshare --user --map-user=" + std::to_string(unknown) +
                               " --map-group=" + std::to_string(unknown) + " env -u HOME -u XDG_DATA_HOME";
  const std::string noStranger =
      ::getpwuid(unknown) != nullptr                      ? "user " + std::to_string(unknown) + " is known here"
      : Shell(stranger + " true 2>/dev/null").Status != 0 ? "no user namespace can be made here"
                                                          : "";
  if (noStranger.empty())
    rows.push_back({stranger, 1,
                    "hbd-host: the statement file " + P("in/st.xml") +
                        " stays where it is, and nothing was received: it cannot go to the trash: no home folder is "
                        "known to hold one (HOME is not set, the user database names none for this user, and "
                        "XDG_DATA_HOME is not an absolute path)\n",
                    {}});
  for (const TCase& c : rows) {
    std::ofstream(P("in/st.xml")) << statement;
    const TRun run = Line(c.Environment + " H receive --blob blob --import-file " + P("in/st.xml") + " o.xml");
    EXPECT_EQ(c.Status, run.Status) << c.Environment << ": " << run.Err;
    EXPECT_EQ(c.Err, run.Err) << c.Environment;
    EXPECT_EQ(c.Status == 0, fs::exists(dir_ / "o.xml")) << c.Environment;
    EXPECT_EQ(c.Status != 0, fs::exists(dir_ / "in/st.xml")) << c.Environment;
    for (const char* folder : {"nohome", "nodata"}) EXPECT_FALSE(fs::exists(dir_ / folder)) << c.Environment;
    if (!c.Trash.empty()) EXPECT_EQ(statement, Bytes(c.Trash / "files/st.xml")) << c.Environment;
    fs::remove(dir_ / "o.xml");
  }
  if (!noStranger.empty()) GTEST_SKIP() << noStranger << ": the user without a home folder is not tried";
}

// A reader that goes away (| head): the host ends as SIGPIPE ends any program, its files gone
// and the statement where it was.
TEST_F(HbdHostUnix, ABrokenPipeLeavesNothingOfTheHosts) {
  ASSERT_EQ(0, Run("config --blob blob --after-process delete").Status);
  const std::vector<std::vector<std::string>> commands = {
      {"receive", "--blob", P("blob"), "--import-file", P("in/st.xml"), "-"}, {"show", "--blob", P("blob")}};
  for (const std::vector<std::string>& command : commands) {
    // A pipe whose reader has gone before the first byte.
    int ends[2];
    ASSERT_EQ(0, ::pipe(ends));
    ::close(ends[0]);
    const pid_t pid = Start(command, dir_, dir_ / "err", ends[1]);
    ASSERT_GT(pid, 0);
    ::close(ends[1]);
    const int status = Ended(pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << command[0] << ": " << status;
    EXPECT_EQ("", Bytes(dir_ / "err")) << command[0];
    EXPECT_TRUE(fs::is_empty(dir_ / "tmp")) << command[0];
    EXPECT_FALSE(fs::exists(dir_ / ".blob.lock")) << command[0];
    EXPECT_TRUE(fs::exists(dir_ / "in/st.xml")) << command[0];
  }
}

// Names and inputs refused where they are given, with their cause; odd environments that the run
// gets past.
TEST_F(HbdHostUnix, NamesAndInputsAreRefusedWhereGiven) {
  const std::string bad = "exp\xfd";
  fs::create_directory(dir_ / bad);
  std::ofstream(P("notes.txt")) << "\n";
  std::ofstream(P("afile")) << "x";
  ::mkfifo(P("fifo").c_str(), 0600);
  ASSERT_EQ(0, Run("config --blob noimport.blob --export-path " + P("out") + "/").Status);
  const std::string utf8 = " is not valid UTF-8, which names and settings handed to the driver must be";
  const std::string plain = "is not a plain file (";
  const std::string reads =
      "): the driver reads a statement from a file more than once; save it into one and name that\n";
  const TRefusal cases[] = {
      {"config --blob blob --export-path " + P(bad.c_str()) + "/", 2,
       "hbd-host: --export-path '" + P("exp") + "\\xfd/'" + utf8 + " (see 'hbd-host config --help')\n"},
      {"receive --blob blob --import-file v\xfdpis.xml s.xml", 2,
       "hbd-host: --import-file 'v\\xfdpis.xml'" + utf8 + " (see 'hbd-host receive --help')\n"},
      // The driver's names without case: every check of ImportFile takes them so.
      {"receive --blob blob --set importfile=fifo s.xml", 1,
       "hbd-host: the statement file fifo " + plain + "a pipe" + reads},
      {"receive --blob blob --set importFILE=/dev/fd/0 s.xml", 1,
       "hbd-host: the statement file /dev/fd/0 " + plain + "a stream" + reads},
      {"receive --blob blob --set IMPORTFILE=afile afile", 1,
       "hbd-host: OUTPUT afile is the statement file afile: it would be written over; name another file\n"},
      {"receive --blob blob --import-file - s.xml", 1,
       "hbd-host: the statement file - " + plain + "standard input" + reads},
      {"receive --blob blob --import-file fifo s.xml", 1,
       "hbd-host: the statement file fifo " + plain + "a pipe" + reads},
      {"receive --blob blob --import-file /dev/stdin s.xml", 1,
       "hbd-host: the statement file /dev/stdin " + plain + "a stream" + reads},
      {"config --blob notes.txt --export-path " + P("out"), 1,
       "hbd-host: notes.txt is not a properties blob: it holds a single byte\n"},
      {"show --blob notes.txt", 1, "hbd-host: notes.txt is not a properties blob: it holds a single byte\n"},
      {"config --blob fifo --export-path " + P("out"), 1,
       "hbd-host: the blob file fifo is not a plain file (a pipe): settings are kept in a file\n"},
      {"show --blob /dev/zero", 1,
       "hbd-host: cannot read /dev/zero: it holds more than 8 MB, which no such file does\n"},
      {"config --blob blob --export-path " + P("afile/sub") + "/", 2,
       "hbd-host: --export-path names " + P("afile/sub") + "/, below " + P("afile") +
           ": Not a directory (see 'hbd-host config --help')\n"},
      {"receive --blob noimport.blob --import-file " + P("in/st.xml") + " s.xml", 1,
       "hbd-host: the blob file noimport.blob names no import folder; name one with 'hbd-host config --blob "
       "noimport.blob --import-path DIR'\n"},
  };
  for (const TRefusal& c : cases) Expect(c);

  // A current folder removed meanwhile is said as such, not as a blob to make.
  const TRun removed = Line("mkdir gone && cd gone && rmdir ../gone && H send --blob blob order.xml");
  EXPECT_EQ(1, removed.Status);
  EXPECT_EQ(
      "hbd-host: cannot use blob: the current folder was removed, so a relative name finds nothing in it; "
      "change into a folder that exists\n",
      removed.Err);
  EXPECT_EQ(
      0, Line("mkdir gone && cd gone && rmdir ../gone && H send --blob " + P("blob") + " --naming 6 " + P("order.xml"))
             .Status)
      << "absolute names find their files";

  // What a run gets past: a TMPDIR that is gone, a bare module name, a blob through a link to a
  // file not made yet.
  const std::string module = fs::path(KX_HBD_HOST).parent_path().string();
  EXPECT_EQ(0, Run("send --blob blob --naming 7 order.xml", {}, "TMPDIR=" + P("gone")).Status);
  EXPECT_EQ(0, Run("--module Orvano.hbd info", module).Status);
  fs::create_symlink("real.blob", dir_ / "link.blob");
  const TRun linked = Run("config --blob link.blob --export-path " + P("out"));
  EXPECT_EQ(0, linked.Status) << linked.Err;
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.blob"));
  EXPECT_GT(fs::file_size(dir_ / "real.blob"), 1u);
  // A text "\n" and a new line show apart.
  ASSERT_EQ(0, Run("config --blob blob --run-after-export 'a\\nb' --run-before-import \"$(printf 'a\\nb')\"").Status);
  const std::string shown = Run("show --blob blob").Out;
  EXPECT_NE(std::string::npos, shown.find("RunAfterExport=a\\nb\n")) << shown;
  EXPECT_NE(std::string::npos, shown.find("RunBeforeImport=$'a\\nb'\n")) << shown;
}

// The user ids of another member of a group, for files shared by the group.
constexpr uid_t Other = kx::test::OtherUser;
constexpr gid_t Group = 100;

// The program, its module and what they load beside them, copied into the fixture's folder, which
// another user can enter (AsOther reaches it wherever the build lies); the leak checker's
// suppressions too, when the environment names a file of them. The copy's path, to run with the
// environment EnvironmentForOthers gives.
std::string HostForOthers(const fs::path& AFolder) {
  const fs::path built = fs::path(KX_HBD_HOST).parent_path();
  const fs::path bin = AFolder / "bin";
  fs::create_directories(bin);
  for (const char* name : kHostFolderFiles)
    if (fs::exists(built / name)) fs::copy(built / name, bin / name, fs::copy_options::recursive);
  for (fs::path up = bin; up != AFolder.parent_path(); up = up.parent_path())
    fs::permissions(up, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                            fs::perms::others_exec);
  return (bin / "hbd-host").string();
}

// Why another user cannot be played here, given files of this user's and the group's and reaching
// ADir (setpriv and chown, as root, and a mount namespace where a folder above is closed), or
// nothing.
std::string WhyNoOtherUserIn(const fs::path& ADir) {
  if (std::string why = kx::test::WhyNoOtherUser(Other, Other); !why.empty()) return why;
  if (std::string why = kx::test::WhyNoChown(ADir, Other, Group); !why.empty()) return why;
  return WhyNotReached(ADir, Other);
}

// LSAN_OPTIONS with its suppressions file copied beside the program AHost, as "LSAN_OPTIONS=..."
// for a shell line; empty when there is none.
std::string EnvironmentForOthers(const std::string& AHost) {
  const char* options = std::getenv("LSAN_OPTIONS");
  if (options == nullptr) return {};
  std::string text = options;
  const std::string key = "suppressions=";
  const std::size_t at = text.find(key);
  if (at == std::string::npos) return {};
  const std::size_t end = text.find(':', at);
  const std::string file = text.substr(at + key.size(), end == std::string::npos ? end : end - at - key.size());
  const fs::path copy = fs::path(AHost).parent_path() / "lsan.supp";
  std::error_code error;
  fs::copy_file(file, copy, fs::copy_options::overwrite_existing, error);
  text.replace(at + key.size(), file.size(), copy.string());
  return "LSAN_OPTIONS='" + text + "' ";
}

// A blob and an OUTPUT that a group shares, used by another member of the group: written where
// they stand, owner and group kept; the lock is one every member can take.
TEST_F(HbdHostUnix, FilesAGroupSharesAreWrittenWhereTheyStand) {
  if (const std::string why = WhyNoOtherUserIn(dir_); !why.empty()) GTEST_SKIP() << why;
  fs::create_directory(dir_ / "shared");
  ASSERT_EQ(0, ::chown(P("shared").c_str(), 0, Group));
  ASSERT_EQ(0, ::chmod(P("shared").c_str(), 02775));
  ASSERT_EQ(0, Run("config --blob shared/b --export-path " + P("out") + "/ --import-path " + P("in") + "/").Status);
  std::ofstream(P("shared/s.xml")) << "old";
  for (const char* file : {"shared/b", "shared/s.xml"}) {
    ASSERT_EQ(0, ::chown(P(file).c_str(), 0, Group));
    ASSERT_EQ(0, ::chmod(P(file).c_str(), 0664));
  }
  ASSERT_EQ(0, ::setxattr(P("shared/b").c_str(), "user.kept", "1", 1, 0)) << "the file system takes no user attributes";
  fs::permissions(dir_ / "in", fs::perms::all);
  fs::permissions(dir_ / "tmp", fs::perms::all);
  // Whatever the umask the tests run under: the other member reads the statement.
  fs::permissions(dir_ / "in/st.xml", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                          fs::perms::others_read);
  const std::string host = HostForOthers(dir_);
  const std::string as = EnvironmentForOthers(host) + AsOther(dir_) + "setpriv --reuid=" + std::to_string(Other) +
                         " --regid=" + std::to_string(Other) + " --groups=" + std::to_string(Group) + " ";
  const TRun config = Line("umask 077; " + as + "H config --blob shared/b --run-after-export true", host);
  EXPECT_EQ(0, config.Status) << config.Err;
  const TRun receive = Line(as + "H receive --blob shared/b --import-file " + P("in/st.xml") + " shared/s.xml", host);
  EXPECT_EQ(0, receive.Status) << receive.Err;
  for (const char* file : {"shared/b", "shared/s.xml"}) {
    struct stat info {};
    ASSERT_EQ(0, ::stat(P(file).c_str(), &info));
    EXPECT_EQ(0u, info.st_uid) << file;
    EXPECT_EQ(Group, info.st_gid) << file;
    EXPECT_EQ(0664u, info.st_mode & 07777) << file;
  }
  EXPECT_NE(std::string::npos, Run("show --blob shared/b").Out.find("RunAfterExport=true\n"));
  EXPECT_GT(fs::file_size(dir_ / "shared/s.xml"), 3u);
  char value[4] = {};
  EXPECT_EQ(1, ::getxattr(P("shared/b").c_str(), "user.kept", value, sizeof value)) << "a replace keeps attributes";
  // Root's own save replaces the file: the attribute goes with it.
  ASSERT_EQ(0, Run("config --blob shared/b --run-after-export false").Status);
  EXPECT_EQ(1, ::getxattr(P("shared/b").c_str(), "user.kept", value, sizeof value));
  EXPECT_EQ(2, std::distance(fs::directory_iterator(dir_ / "shared"), fs::directory_iterator()))
      << "no copy of old bytes, no new file, no lock left";

  // The blob's own lock, which the other member, who may read the blob, takes once the run that
  // holds it has ended: no lock file is made beside an existing blob.
  Gated("shared/g");
  ASSERT_EQ(0, ::chown(P("shared/g").c_str(), 0, Group));
  ASSERT_EQ(0, ::chmod(P("shared/g").c_str(), 0664));
  const pid_t holder =
      Start({"receive", "--blob", P("shared/g"), "--import-file", P("in/st.xml"), P("s1.xml")}, dir_, dir_ / "err1");
  ASSERT_TRUE(WaitFor([&] { return fs::exists(dir_ / "started"); }));
  EXPECT_FALSE(fs::exists(dir_ / "shared/.g.lock"));
  TRun waited{};
  std::thread other([&] { waited = Line(as + "H config --blob shared/g --export-path " + P("out") + "/g/", host); });
  const bool waits = WaitFor([&] { return Bytes(dir_ / "stderr").find("waiting") != std::string::npos; });
  ASSERT_TRUE(Release(dir_ / "gate"));
  other.join();
  EXPECT_TRUE(waits) << waited.Err;
  EXPECT_EQ(0, Ended(holder));
  EXPECT_EQ(0, waited.Status) << waited.Err;
  EXPECT_NE(std::string::npos, Run("show --blob shared/g").Out.find("ExportPath=" + P("out") + "/g/\n"));
  // A blob the member may write in a folder they may not: the lock is theirs, the save is refused
  // with the folder named. A lock file beside a blob not made yet that the member cannot open is
  // named with its owner.
  fs::create_directory(dir_ / "closed");
  // One the member may enter and read, whatever the umask.
  fs::permissions(dir_ / "closed", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
  ASSERT_EQ(0, Run("config --blob closed/b --export-path " + P("out") + "/").Status);
  ASSERT_EQ(0, ::chown(P("closed/b").c_str(), 0, Group));
  ASSERT_EQ(0, ::chmod(P("closed/b").c_str(), 0664));
  std::ofstream(P("shared/.n.lock")).flush();
  ASSERT_EQ(0, ::chmod(P("shared/.n.lock").c_str(), 0600));
  const TRefusal refusals[] = {
      {"config --blob closed/b --export-path " + P("out"), 1,
       "hbd-host: cannot write closed/b: it is replaced through its folder closed, which this user cannot write "
       "into: Permission denied\n"},
      {"config --blob shared/n --export-path " + P("out"), 1,
       "hbd-host: cannot open the lock file shared/.n.lock, which root owns: Permission denied\n"},
  };
  for (const TRefusal& c : refusals) {
    const TRun run = Line(as + "H " + c.Arguments, host);
    EXPECT_EQ(c.Status, run.Status) << c.Arguments;
    EXPECT_EQ(c.Err, run.Err) << c.Arguments;
  }

  // A file this user may write in a folder they may not: the folder is named.
  std::ofstream(P("theirs.xml")) << "old";
  fs::permissions(dir_ / "theirs.xml", fs::perms::all);
  const TRun folder = Line(as + "H receive --blob shared/b --import-file " + P("in/st.xml") + " theirs.xml", host);
  EXPECT_EQ(1, folder.Status);
  EXPECT_EQ(
      "hbd-host: cannot write theirs.xml: it is replaced through its folder ., which this user cannot write "
      "into: Permission denied\n",
      folder.Err);
}


// Each statement taken once, the file read and no other, no run waiting on its own ancestor.
class HbdHostOnce : public HbdHostUnix {
 protected:
  // Statement No. ANumber, of about AKilobytes: its number in an element of its own.
  static std::string Numbered(int ANumber, std::size_t AKilobytes = 1) {
    return "<Vypis><Cislo>" + std::to_string(ANumber) + "</Cislo>" +
           StatementOfSize(AKilobytes * 1024).substr(7);
  }
  // Whether the received statement AOutput (UTF-16LE) is No. ANumber.
  static bool IsNumber(const std::string& AOutput, int ANumber) {
    std::string wide;
    for (const char c : "<Cislo>" + std::to_string(ANumber) + "</Cislo>") wide += std::string{c, '\0'};
    return AOutput.find(wide) != std::string::npos;
  }
  // A file arriving under AName as a bank's sync brings it: written beside, renamed into place.
  void Arrive(const std::string& AName, const std::string& ABytes) {
    std::ofstream(P("in/.t")) << ABytes;
    fs::rename(dir_ / "in/.t", dir_ / "in" / AName);
  }
  fs::path Trash() const { return dir_ / "home/.local/share/Trash"; }

  // Counts AWhat in AText.
  static int Count(const std::string& AText, const std::string& AWhat) {
    int count = 0;
    for (std::size_t at = AText.find(AWhat); at != std::string::npos; at = AText.find(AWhat, at + 1)) ++count;
    return count;
  }
};

// A receive into a slow reader: while No. 27 is being delivered, statement No. 28 takes its name,
// renamed into place (a new file) or written over it (cp, curl -o and a shell's ">" keep the file,
// and No. 28 is as long as No. 27: only the content tells). No. 27 is received, No. 28 stays where
// it arrived, neither moved nor trashed, and one line says what changed. A change of the file's
// attributes or names alone (chmod, a hard-link backup, touch) is no change: No. 27 is moved or
// trashed as read, and the next poll finds nothing.
TEST_F(HbdHostOnce, OnlyAnotherFileOrOtherContentUnderTheNameOfTheOneReadStays) {
  fs::create_directory(dir_ / "done");
  const std::string file = "hbd-host: the statement file " + P("in") + "/stmt.xml";
  struct TCase {
    const char* How;
    std::function<void()> Bring;
    // The line that says the file stays; empty: it is taken.
    std::string Line;
  };
  const TCase cases[] = {
      {"renamed into place", [&] { Arrive("stmt.xml", Numbered(28, 350)); },
       file + " is no longer the file that was read: a newer file of that name arrived meanwhile and stays where it "
              "is\n"},
      {"written over it", [&] { std::ofstream(P("in/stmt.xml"), std::ios::trunc) << Numbered(28, 350); },
       file + " was written to since it was read (its content is other, its size the same), so it is not the "
              "statement received, and stays where it is\n"},
      {"its mode changed", [&] { fs::permissions(dir_ / "in/stmt.xml", fs::perms::owner_read | fs::perms::owner_write); },
       ""},
      {"linked by a backup", [&] { fs::create_hard_link(dir_ / "in/stmt.xml", dir_ / "backup.xml"); }, ""},
      {"touched", [&] { ::utimensat(AT_FDCWD, P("in/stmt.xml").c_str(), nullptr, 0); }, ""},
  };
  for (const TCase& c : cases) {
    for (const std::string& action : {"move --move-to " + P("done"), std::string("delete")}) {
      const std::string what = std::string(c.How) + ", " + action;
      fs::remove(dir_ / "backup.xml");
      std::ofstream(P("in/stmt.xml")) << Numbered(27, 350);
      ASSERT_EQ(Numbered(27, 350).size(), Numbered(28, 350).size());
      ASSERT_EQ(0, Run("config --blob blob --default-import-file stmt.xml --after-process " + action).Status);
      int pipe[2];
      ASSERT_EQ(0, ::pipe2(pipe, O_CLOEXEC));
      const pid_t host = Start({"receive", "--blob", P("blob"), "-"}, dir_, dir_ / "err", pipe[1]);
      ::close(pipe[1]);
      // The host waits for the reader with the pipe full: the statement is being delivered.
      EXPECT_TRUE(WaitFor([&] {
        int queued = 0;
        return ::ioctl(pipe[0], FIONREAD, &queued) == 0 && queued >= 65536;
      })) << what;
      c.Bring();
      std::string received;
      char buffer[65536];
      for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) received.append(buffer, static_cast<std::size_t>(n));
      ::close(pipe[0]);
      const int status = EndedWithin(host);
      const std::string err = Bytes(dir_ / "err");
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << what << ": " << err;
      EXPECT_TRUE(IsNumber(received, 27)) << what;
      const bool trashed = fs::exists(Trash() / "files") && !fs::is_empty(Trash() / "files");
      const std::string said = "received " + std::to_string(received.size()) + " bytes into -\n";
      if (c.Line.empty()) {
        EXPECT_FALSE(fs::exists(dir_ / "in/stmt.xml")) << what;
        EXPECT_TRUE(action == "delete" ? trashed : Numbered(27, 350) == Bytes(dir_ / "done/stmt.xml")) << what;
        EXPECT_TRUE(err.starts_with(said + "moved " + P("in") + "/stmt.xml ")) << what << ": " << err;
        EXPECT_EQ(std::string::npos, err.find("stays")) << what << ": " << err;
        // The next poll finds nothing: No. 27 is not received again.
        const TRun next = Run("receive --blob blob " + P("s.xml"));
        EXPECT_EQ(3, next.Status) << what << ": " << next.Err;
      } else {
        EXPECT_TRUE(Numbered(28, 350) == Bytes(dir_ / "in/stmt.xml")) << what;
        EXPECT_TRUE(fs::is_empty(dir_ / "done")) << what;
        EXPECT_FALSE(trashed) << what;
        EXPECT_EQ(said + c.Line, err) << what;
        // The next poll receives No. 28 and takes it.
        const TRun next = Run("receive --blob blob " + P("s.xml"));
        EXPECT_EQ(0, next.Status) << what << ": " << next.Err;
        EXPECT_TRUE(IsNumber(Bytes(dir_ / "s.xml"), 28)) << what;
        EXPECT_FALSE(fs::exists(dir_ / "in/stmt.xml")) << what;
      }
      fs::remove_all(dir_ / "done");
      fs::create_directory(dir_ / "done");
      fs::remove_all(dir_ / "home");
      fs::create_directory(dir_ / "home");
    }
  }
}

// The host holds the file read only once the driver has answered, and a run that must wait for the
// folder looks at it again only once it has it: a change of the file's mode, links or times made
// after the driver opened it and before the host holds it (a chmod, a backup's hard link, a touch)
// is no change, for a run alone and for one that waited: No. 31 is delivered and moved, and no
// later poll finds it; so is a chmod 000 of a user's own statement, which the run holds open from
// before the driver reads it (the run bound by the files' modes, as a user's is). The control, No. 31 rewritten in place there as No. 32 of its size, stays for
// the next poll: a run alone delivers what it read and says so, one that waited delivers nothing
// (status 3).
// The change is made once, at the driver's first read of the file, and its own event is awaited
// before the host's opening of the file to hold it, so that the case is known to be the one meant;
// a run alone is stopped after that read (strace) until the change is made, however slow the test.
TEST_F(HbdHostOnce, AModeLinkOrTimeChangedBeforeTheHostHoldsTheFileIsNoChange) {
  if (const std::string why = kx::test::WhyNoTrace(); !why.empty()) GTEST_SKIP() << why;
  fs::create_directory(dir_ / "done");
  ASSERT_EQ(0, Run("config --blob blob --default-import-file stmt.xml --after-process move --move-to " + P("done"))
                   .Status);
  const std::string file = "hbd-host: the statement file " + P("in") + "/stmt.xml ";
  // Open for writing from before the receive, so that the rewrite opens nothing during it.
  int writer = -1;
  struct TCase {
    const char* How;
    std::function<void()> Change;
    // The line of a run alone, and of one that waited, that says the file stays; empty: no change.
    std::string Alone;
    std::string Waited;
    // Made unreadable: only a run bound by the files' modes shows it, and only the run alone is one.
    bool Unreadable = false;
  };
  std::string unbound;
  const std::vector<std::string> bound = kx::test::ModeBound(unbound);
  const TCase cases[] = {
      {"its mode changed",
       [&] { fs::permissions(dir_ / "in/stmt.xml", fs::perms::group_read, fs::perm_options::remove); }, "", ""},
      {"linked by a backup", [&] { fs::create_hard_link(dir_ / "in/stmt.xml", dir_ / "backup.xml"); }, "", ""},
      {"touched", [&] { ::utimensat(AT_FDCWD, P("in/stmt.xml").c_str(), nullptr, 0); }, "", ""},
      {"made unreadable", [&] { ::chmod(P("in/stmt.xml").c_str(), 0); }, "", "", true},
      // Only the number differs: the driver, past its first bytes, reads No. 31 whole all the same.
      {"rewritten in place, its size the same",
       [&] {
         const std::string bytes = Numbered(32, 256);
         if (::pwrite(writer, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
           ADD_FAILURE() << "the rewrite failed";
       },
       file + "was written to since it was read (its content is other, its size the same), so it is not the "
              "statement received, and stays where it is\n",
       file + "is no longer as it was read (its content is other, its size the same)"},
  };
  for (const TCase& c : cases) {
    if (c.Unreadable && !unbound.empty()) continue;
    for (const bool waits : {false, true}) {
      if (c.Unreadable && waits) continue;
      const std::string what = std::string(c.How) + (waits ? ", the run waiting for the folder" : ", the run alone");
      for (const char* left : {"done", "backup.xml", "s.xml", "err"}) fs::remove_all(dir_ / left);
      fs::create_directory(dir_ / "done");
      ASSERT_EQ(Numbered(31, 256).size(), Numbered(32, 256).size());
      std::ofstream(P("in/stmt.xml")) << Numbered(31, 256);
      writer = ::open(P("in/stmt.xml").c_str(), O_WRONLY | O_CLOEXEC);
      const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
      ASSERT_GE(writer, 0);
      ASSERT_GE(watch, 0);
      ASSERT_GE(::inotify_add_watch(watch, P("in/stmt.xml").c_str(), IN_OPEN | IN_ACCESS | IN_ATTRIB | IN_MODIFY), 0);
      bool changed = false;
      // Whether the change's event came before the run could hold the file.
      std::optional<bool> beforeHold;
      // Set once beforeHold is known: the folder waited for is let go only then.
      std::atomic<bool> decided{false};
      int opened = 0;
      // The file's events so far; the change made at the driver's first read.
      const auto drain = [&](int AWait) {
        alignas(inotify_event) char events[4096];
        pollfd ready{watch, POLLIN, 0};
        const ssize_t n = ::poll(&ready, 1, AWait) > 0 ? ::read(watch, events, sizeof events) : 0;
        for (ssize_t at = 0; at < n;) {
          const auto* event = reinterpret_cast<const inotify_event*>(events + at);
          at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
          if (event->mask & IN_OPEN) ++opened;
          if (changed && !beforeHold && (event->mask & (IN_ATTRIB | IN_MODIFY))) {
            // A run waiting for the folder cannot hold the file before the folder goes, which is
            // only after this event; its other opens of the file (read in one batch with the
            // driver's, on a slow machine) say nothing of the hold. A run alone opens the file
            // once before the driver does, to hold it, and is stopped at the driver's read: an open
            // past the driver's would be one by name (two opens in a row may come as one event).
            beforeHold = waits || opened <= 2;
            decided = true;
          }
          if (!changed && (event->mask & IN_ACCESS)) {
            changed = true;
            c.Change();
          }
        }
        return n > 0;
      };
      int status = -1;
      std::string err;
      if (waits) {
        // The folder held meanwhile: the run opens the file to hold it only once it has the folder.
        std::atomic<bool> done{false};
        std::thread changer([&] {
          while (drain(100) || !done) {
          }
        });
        // Another holder of the folder, shared: the run reads beside it, then waits to have it alone.
        TFolderHolder folder(dir_ / "in", LOCK_SH);
        EXPECT_TRUE(folder.Held()) << what;
        const pid_t host = Start({"receive", "--blob", P("blob"), P("s.xml")}, dir_, dir_ / "err");
        const bool said =
            WaitFor([&] { return Bytes(dir_ / "err").find("waiting for it to end") != std::string::npos; });
        // The driver has read the file by now; the change's own event is awaited before the folder
        // goes, or a slow changer would come after the run had the folder and the file held.
        const bool seen = WaitFor([&] { return decided.load(); });
        folder.Release();
        const int ended = EndedWithin(host);
        err = Bytes(dir_ / "err");
        EXPECT_TRUE(said) << what << ": the run never said it waits for the folder; " << err;
        EXPECT_TRUE(seen) << what << ": the change's event never came while the run waited; " << err;
        if (WIFEXITED(ended)) status = WEXITSTATUS(ended);
        done = true;
        changer.join();
      } else {
        // Alone, the run opens the file to hold it as soon as the driver has answered: strace stops
        // it after each read of the file, and the change is made at the stop after the driver's first.
        pid_t host = 0;
        const pid_t tracer = StartTraced("read,pread64", {"receive", "--blob", P("blob"), P("s.xml")}, P("err"), host,
                                         0, "signal=SIGSTOP", c.Unreadable ? bound : std::vector<std::string>{},
                                         dir_ / "in/stmt.xml");
        ASSERT_GT(tracer, 0) << what;
        ASSERT_GT(host, 0) << what;
        const bool read = HeldWhere(host, [&] {
          drain(0);
          return changed;
        });
        const int ended = EndedLetGo(host, tracer);
        while (drain(0)) {
        }
        err = Bytes(dir_ / "err");
        EXPECT_TRUE(read) << what << ": the driver's read was not seen; " << err;
        if (WIFEXITED(ended)) status = WEXITSTATUS(ended);
      }
      ::close(watch);
      ::close(writer);
      EXPECT_TRUE(changed && beforeHold.value_or(false))
          << what << ": the change was "
          << (!changed ? "not made: the driver did not read the file"
              : beforeHold ? "made only once the host had opened the file to hold it"
                           : "made, and its event never came");
      if (c.Alone.empty()) {
        // Moved as it is, mode and all: the test, an ordinary user's too, reads it back.
        if (c.Unreadable && fs::exists(dir_ / "done/stmt.xml"))
          fs::permissions(dir_ / "done/stmt.xml", fs::perms::owner_read, fs::perm_options::add);
        EXPECT_EQ(0, status) << what << ": " << err;
        EXPECT_TRUE(IsNumber(Bytes(dir_ / "s.xml"), 31)) << what;
        EXPECT_FALSE(fs::exists(dir_ / "in/stmt.xml")) << what;
        EXPECT_TRUE(Numbered(31, 256) == Bytes(dir_ / "done/stmt.xml")) << what;
        EXPECT_EQ(std::string::npos, err.find("stays")) << what << ": " << err;
      } else {
        EXPECT_EQ(waits ? 3 : 0, status) << what << ": " << err;
        EXPECT_EQ(!waits, fs::exists(dir_ / "s.xml") && IsNumber(Bytes(dir_ / "s.xml"), 31)) << what;
        EXPECT_NE(std::string::npos, err.find(waits ? c.Waited : c.Alone)) << what << ": " << err;
        EXPECT_TRUE(Numbered(32, 256) == Bytes(dir_ / "in/stmt.xml")) << what;
        EXPECT_FALSE(fs::exists(dir_ / "done/stmt.xml")) << what;
      }
      fs::remove(dir_ / "in/stmt.xml");
    }
  }
  if (!unbound.empty()) GTEST_SKIP() << "the row of a statement made unreadable was left out: " << unbound;
}

// A run that waited for the statement's folder (another run had it) finds under the name either
// the file it read, with the content it read, or nothing it may deliver: statement No. 1 taken
// meanwhile and No. 2 renamed in (on ext4 it would get No. 1's freed inode number at once), or
// No. 1 rewritten in place with other content, leave the file there and deliver nothing (status 3);
// a change of the file's mode, links or times alone is none, and No. 1 is delivered and moved.
TEST_F(HbdHostOnce, ARunThatWaitedForTheFolderDeliversOnlyTheContentItRead) {
  ASSERT_EQ(0, Run("config --blob blob --default-import-file stmt.xml --after-process move --move-to " + P("done"))
                   .Status);
  const std::string file = "hbd-host: the statement file " + P("in") + "/stmt.xml ";
  struct TCase {
    const char* How;
    std::function<void()> Change;
    // What stays under the name; nothing: No. 1 is delivered and moved.
    std::optional<int> Stays;
    std::string Said;
  };
  const TCase cases[] = {
      {"taken, the next renamed in",
       [&] {
         fs::copy_file(dir_ / "in/stmt.xml", dir_ / "taken.xml");
         fs::remove(dir_ / "in/stmt.xml");
         Arrive("stmt.xml", Numbered(2));
       },
       2, file + "is no longer where it was read (a newer file of that name is there, and stays)"},
      {"rewritten in place", [&] { std::ofstream(P("in/stmt.xml"), std::ios::trunc) << Numbered(3); }, 3,
       file + "is no longer as it was read (its content is other, its size the same)"},
      {"its mode changed", [&] { fs::permissions(dir_ / "in/stmt.xml", fs::perms::owner_read | fs::perms::owner_write); },
       std::nullopt, ""},
      {"linked and touched",
       [&] {
         fs::create_hard_link(dir_ / "in/stmt.xml", dir_ / "backup.xml");
         ::utimensat(AT_FDCWD, P("in/stmt.xml").c_str(), nullptr, 0);
       },
       std::nullopt, ""},
  };
  for (const TCase& c : cases) {
    for (const char* left : {"done", "taken.xml", "backup.xml", "s.xml"}) fs::remove_all(dir_ / left);
    Arrive("stmt.xml", Numbered(1));
    // Another holder of the folder, shared: the run reads beside it and then waits to have it alone.
    TFolderHolder folder(dir_ / "in", LOCK_SH);
    ASSERT_TRUE(folder.Held());
    fs::remove(dir_ / "err");
    const pid_t host = Start({"receive", "--blob", P("blob"), P("s.xml")}, dir_, dir_ / "err");
    const bool waits = WaitFor([&] { return Bytes(dir_ / "err").find("waiting for it to end") != std::string::npos; });
    c.Change();
    folder.Release();
    const int status = EndedWithin(host);
    const std::string err = Bytes(dir_ / "err");
    EXPECT_TRUE(waits) << c.How << ": the run never said it waits for the folder; " << err;
    if (c.Stays) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << c.How << ": " << err;
      EXPECT_FALSE(fs::exists(dir_ / "s.xml")) << c.How;
      EXPECT_EQ(Numbered(*c.Stays), Bytes(dir_ / "in/stmt.xml")) << c.How;
      EXPECT_FALSE(fs::exists(dir_ / "done/stmt.xml")) << c.How;
      EXPECT_NE(std::string::npos, err.find(c.Said)) << c.How << ": " << err;
      EXPECT_TRUE(err.ends_with(": nothing was received, since another run may have received it\n") ||
                  err.ends_with("; it stays where it is\n"))
          << c.How << ": " << err;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.How << ": " << err;
      EXPECT_TRUE(IsNumber(Bytes(dir_ / "s.xml"), 1)) << c.How;
      EXPECT_FALSE(fs::exists(dir_ / "in/stmt.xml")) << c.How;
      EXPECT_EQ(Numbered(1), Bytes(dir_ / "done/stmt.xml")) << c.How;
      EXPECT_EQ(std::string::npos, err.find("stays")) << c.How << ": " << err;
    }
    fs::remove(dir_ / "in/stmt.xml");
  }
}

// What a run killed (SIGKILL) while it took a statement or wrote a file left is finished by the
// next run: a statement taken off its name whose copy is whole in the move folder
// (".NAME.gone.PID") is removed, one whose copy is nowhere stays; a trash record without its file
// goes; the FIFO of a before-import command's gate goes. Only a run that no longer lives left them.
// The unmarked names of earlier runs may be another program's hidden files: a ".NAME.PID.new" stays,
// and so does a ".NAME.PID.old" beside a blob, whatever either holds.
TEST_F(HbdHostOnce, WhatAKilledRunLeftIsFinishedByTheNext) {
  ASSERT_EQ(0, Run("config --blob blob --default-import-file stmt.xml --after-process delete").Status);
  const std::string blob = Bytes(dir_ / "blob");
  // A process that has ended: its number names no run.
  const pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ASSERT_LT(0, dead);
  ::waitpid(dead, nullptr, 0);
  const std::string pid = std::to_string(dead);
  const std::string live = std::to_string(::getpid());
  fs::create_directories(dir_ / "done");
  fs::create_directories(Trash() / "files");
  fs::create_directories(Trash() / "info");
  std::ofstream(dir_ / "done/old.xml") << Numbered(7);
  std::ofstream(Trash() / "files/kept.xml") << Numbered(8);
  std::ofstream(dir_ / ("in/.old.xml.gone." + pid)) << Numbered(7);
  std::ofstream(dir_ / ("in/.kept.xml.gone." + pid)) << Numbered(8);
  std::ofstream(dir_ / ("in/.lost.xml.gone." + pid)) << Numbered(9);
  std::ofstream(dir_ / ("in/.busy.xml.gone." + live)) << Numbered(8);
  // A record without its file from before, a fresh one (a run between the two), one with its file.
  for (const char* name : {"orphan.xml", "fresh.xml", "kept.xml"})
    std::ofstream(Trash() / "info" / (std::string(name) + ".trashinfo")) << "[Trash Info]\nPath=/x\n";
  const timespec past[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
  for (const char* name : {"orphan.xml.trashinfo", "kept.xml.trashinfo"})
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, (Trash() / "info" / name).c_str(), past, 0));
  // A new OUTPUT not named yet.
  std::ofstream(dir_ / (".s.xml." + pid + ".new")) << "half";
  std::ofstream(dir_ / (".s.xml." + live + ".new")) << "another run's";

  // The trash's run: the copy of old.xml is in the move folder, not the trash's.
  const TRun poll = Run("receive --blob blob " + P("s.xml"));
  EXPECT_EQ(3, poll.Status) << poll.Err;
  EXPECT_EQ("hbd-host: no statement to receive: the default statement file stmt.xml is not in the import folder " +
                P("in") + "/\n",
            poll.Err);
  EXPECT_FALSE(fs::exists(dir_ / ("in/.kept.xml.gone." + pid)));
  EXPECT_TRUE(fs::exists(dir_ / ("in/.old.xml.gone." + pid)));
  EXPECT_TRUE(fs::exists(dir_ / ("in/.lost.xml.gone." + pid)));
  EXPECT_TRUE(fs::exists(dir_ / ("in/.busy.xml.gone." + live)));
  EXPECT_FALSE(fs::exists(Trash() / "info/orphan.xml.trashinfo"));
  EXPECT_TRUE(fs::exists(Trash() / "info/fresh.xml.trashinfo"));
  EXPECT_TRUE(fs::exists(Trash() / "info/kept.xml.trashinfo"));
  // The move folder's run, which writes OUTPUT; its before-import command makes a gate, whose FIFO a
  // killed run left in the temporary folder.
  ASSERT_EQ(0, Run("config --blob blob --after-process move --move-to " + P("done") + " --run-before-import true")
                   .Status);
  const fs::path fifo = fs::temp_directory_path() / ("hbd-host-report-" + pid + "-1");
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
  Arrive("stmt.xml", Numbered(1));
  const TRun received = Run("receive --blob blob " + P("s.xml"));
  EXPECT_EQ(0, received.Status) << received.Err;
  EXPECT_FALSE(fs::exists(dir_ / ("in/.old.xml.gone." + pid)));
  EXPECT_TRUE(fs::exists(dir_ / ("in/.lost.xml.gone." + pid)));
  EXPECT_TRUE(fs::exists(dir_ / (".s.xml." + pid + ".new")));
  EXPECT_TRUE(fs::exists(dir_ / (".s.xml." + live + ".new")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(fifo)));
  fs::remove(fifo);

  // A hidden file of the unmarked shape of a blob's old bytes (".NAME.PID.old", of a run gone) proves
  // nothing, whatever it holds: it is never written over the blob, nor removed, even where the blob
  // is half-written and the file holds settings that load. The blob cut short stops the run, as damaged.
  const std::string settings = Bytes(dir_ / "blob");
  const std::string half = settings.substr(0, settings.size() / 2);
  struct TCase {
    const char* What;
    std::string Blob;
    std::string Hidden;
  };
  const TCase cases[] = {
      {"another program's file beside a blob that loads", settings, "FOREIGN"},
      {"another program's file beside a blob that does not load", half, "FOREIGN"},
      {"old settings that load beside a blob that does not", half, blob},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    std::ofstream(dir_ / "blob", std::ios::binary | std::ios::trunc) << c.Blob;
    std::ofstream(dir_ / (".blob." + pid + ".old"), std::ios::binary | std::ios::trunc) << c.Hidden;
    const TRun run = Run("receive --blob blob " + P("s.xml"));
    EXPECT_EQ(c.Blob, Bytes(dir_ / "blob"));
    EXPECT_EQ(c.Hidden, Bytes(dir_ / (".blob." + pid + ".old")));
    if (c.Blob == half) {
      EXPECT_EQ(1, run.Status) << run.Err;
      EXPECT_NE(std::string::npos, run.Err.find("blob is damaged: its settings are cut short")) << run.Err;
    }
  }
}

// A process that holds files as a run holds its leftovers while it lives (a lock on one byte far
// beyond their content, as the host takes it), until it is killed.
class TLeftoverHolder {
 public:
  explicit TLeftoverHolder(const std::vector<fs::path>& APaths) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    fPid = ::fork();
    if (fPid == 0) {
      bool all = true;
      for (const fs::path& path : APaths) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = off_t{1} << 62;
        lock.l_len = 1;
        all = all && fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
      }
      const char answer = all ? 'y' : 'n';
      if (::write(ready[1], &answer, 1) != 1) ::_exit(1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char answer = 0;
    fHolds = fPid > 0 && ::read(ready[0], &answer, 1) == 1 && answer == 'y';
    ::close(ready[0]);
  }
  ~TLeftoverHolder() {
    if (fPid <= 0) return;
    ::kill(fPid, SIGKILL);
    ::waitpid(fPid, nullptr, 0);
  }
  bool Holds() const { return fHolds; }
  pid_t Pid() const { return fPid; }

 private:
  pid_t fPid = -1;
  bool fHolds = false;
};

// What a run killed outright leaves, by its owner. A run that no longer lives (its number names no
// process, or another process now) left it: the next run finishes it, beside any name of the
// folder (a cron job writing a new OUTPUT name each day): a new file not named yet goes, old bytes
// kept beside a file written where it stands go back over it, a statement taken aside during a
// move goes where its copy is whole and is moved on where not, a copy not named yet goes, a trash
// record without its file goes. A live run holds them, whatever its number says (a run in another
// PID namespace sharing the folder has a number this one cannot see): nothing of it is touched,
// however long it has been stopped. Another program's hidden file of the unmarked shape beside an
// older name stays in every case.
TEST_F(HbdHostOnce, WhatARunLeftIsFinishedOnceItsRunIsGone) {
  ASSERT_EQ(0, Run("config --blob blob --after-process delete").Status);
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  Ended(gone);
  fs::create_directories(dir_ / "o");
  fs::create_directories(Trash() / "files");
  fs::create_directories(Trash() / "info");
  enum class TOwner { Dead, ReusedNumber, Live, LiveUnseen };
  const struct {
    TOwner Owner;
    const char* What;
  } owners[] = {
      {TOwner::Dead, "a run that ended"},
      {TOwner::ReusedNumber, "a run whose number another process has now"},
      {TOwner::Live, "a live run"},
      {TOwner::LiveUnseen, "a live run whose number is not seen here"},
  };
  const std::string foreign = ".out-14.xml." + std::to_string(gone) + ".new";
  for (const auto& owner : owners) {
    for (const fs::path& folder : {dir_ / "o", dir_ / "in", Trash() / "files", Trash() / "info"})
      for (const auto& entry : fs::directory_iterator(folder)) fs::remove(entry.path());
    // The number in the names: the run's own for a live run of this namespace, else one that names
    // no run of this namespace (a process that ended; this test's own process).
    const bool live = owner.Owner == TOwner::Live || owner.Owner == TOwner::LiveUnseen;
    std::string number = owner.Owner == TOwner::ReusedNumber ? std::to_string(::getpid()) : std::to_string(gone);
    // A live run of this namespace names its files with its number: the holder's, known once it runs,
    // so its files are made under a number first and renamed.
    const auto made = [&](const fs::path& AFolder, const std::string& AName, const std::string& AKind,
                          const std::string& ABytes) {
      const fs::path path = AFolder / ("." + AName + "." + number + ".kx-" + AKind);
      std::ofstream(path) << ABytes;
      return path;
    };
    // Torn: the new bytes' start over the old ones.
    std::ofstream(P("o/old.xml")) << "newle old";
    std::ofstream(dir_ / "o" / foreign) << "another program's";
    std::ofstream(Trash() / "files/b.xml") << Numbered(6);
    std::ofstream(Trash() / "info/r.xml.trashinfo") << "[Trash Info]\nPath=/x/r.xml\n";
    const timespec past[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, (Trash() / "info/r.xml.trashinfo").c_str(), past, 0));
    std::vector<fs::path> leftovers = {
        made(dir_ / "o", "out-14.xml", "new", "part"),
        made(dir_ / "o", "old.xml", "old", JournalCopy(dir_ / "o/old.xml", "whole old", "new")),
        made(dir_ / "in", "a.xml", "gone", Numbered(5)),
        made(dir_ / "in", "b.xml", "gone", Numbered(6)),
        made(Trash() / "files", "c.xml", "copy", "part"),
        Trash() / "info/r.xml.trashinfo",
    };
    std::optional<TLeftoverHolder> holder;
    if (live) {
      holder.emplace(leftovers);
      ASSERT_TRUE(holder->Holds()) << owner.What;
      if (owner.Owner == TOwner::Live) {
        // Its own number in the names.
        const std::string own = std::to_string(holder->Pid());
        for (fs::path& path : leftovers) {
          std::string name = path.filename().string();
          const std::size_t at = name.find("." + number + ".kx-");
          if (at == std::string::npos) continue;
          name.replace(at + 1, number.size(), own);
          const fs::path renamed = path.parent_path() / name;
          fs::rename(path, renamed);
          path = renamed;
        }
        number = own;
      }
    }
    std::ofstream(P("in/stmt.xml")) << Numbered(1);
    const TRun run = Run("receive --blob blob --import-file " + P("in/stmt.xml") + " " + P("o/out-15.xml"));
    EXPECT_EQ(0, run.Status) << owner.What << ": " << run.Err;
    EXPECT_TRUE(fs::exists(dir_ / "o/out-15.xml")) << owner.What;
    EXPECT_EQ("another program's", Bytes(dir_ / "o" / foreign)) << owner.What;
    if (live) {
      for (const fs::path& path : leftovers) EXPECT_TRUE(fs::exists(path)) << owner.What << ": " << path;
      EXPECT_EQ("newle old", Bytes(dir_ / "o/old.xml")) << owner.What;
      EXPECT_FALSE(fs::exists(Trash() / "files/a.xml")) << owner.What;
      continue;
    }
    for (const fs::path& path : leftovers) EXPECT_FALSE(fs::exists(path)) << owner.What << ": " << path;
    EXPECT_EQ("whole old", Bytes(dir_ / "o/old.xml")) << owner.What;
    // The statement taken aside with no copy is moved on, under its name and with its record.
    EXPECT_EQ(Numbered(5), Bytes(Trash() / "files/a.xml")) << owner.What;
    EXPECT_NE(std::string::npos, Bytes(Trash() / "info/a.xml.trashinfo").find("Path=" + P("in") + "/a.xml\n"))
        << owner.What;
    // The one whose copy is whole there is not trashed twice.
    EXPECT_FALSE(fs::exists(Trash() / "files/b.2.xml")) << owner.What;
  }
}

// The gate's FIFO a run leaves in the temporary folder is known by the lock on its companion, never
// by the number in its name: one whose companion nobody holds goes with it, whatever process has that
// number now; one whose companion a live run holds stays, whatever its number says; a companion
// left alone (a run killed before its FIFO was made) goes too. The next run of any blob finishes
// them, whether it runs a before-import command or not.
TEST_F(HbdHostOnce, AGatesFifoIsKnownByTheLockOnItsCompanion) {
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  Ended(gone);
  const fs::path temp = fs::temp_directory_path();
  const struct {
    const char* What;
    std::string Number;
    bool Fifo;
    bool Held;
  } cases[] = {
      {"a run that ended", std::to_string(gone), true, false},
      {"a run whose number another process has now", std::to_string(::getpid()), true, false},
      {"a live run whose number is not seen here", std::to_string(gone), true, true},
      {"a run killed before its FIFO was made", std::to_string(gone), false, false},
  };
  for (const std::string command : {"", "true"})
    for (const auto& c : cases) {
      ASSERT_EQ(0, Run("config --blob blob --after-process delete --run-before-import '" + command + "'").Status);
      SCOPED_TRACE("before-import command '" + command + "'");
      const std::string name = "hbd-host-report-" + c.Number + "-7";
      const fs::path fifo = temp / name;
      const fs::path companion = temp / ("." + name + "." + c.Number + ".kx-gate");
      if (c.Fifo) ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600)) << c.What;
      std::ofstream(companion).flush();
      std::optional<TLeftoverHolder> holder;
      if (c.Held) {
        holder.emplace(std::vector<fs::path>{companion});
        ASSERT_TRUE(holder->Holds()) << c.What;
      }
      std::ofstream(P("in/stmt.xml")) << Numbered(1);
      const TRun run = Run("receive --blob blob --import-file " + P("in/stmt.xml") + " " + P("s.xml"));
      EXPECT_EQ(0, run.Status) << c.What << ": " << run.Err;
      EXPECT_EQ(c.Held, fs::exists(fs::symlink_status(fifo))) << c.What;
      EXPECT_EQ(c.Held, fs::exists(companion)) << c.What;
      fs::remove(fifo);
      fs::remove(companion);
      fs::remove(dir_ / "s.xml");
    }
  // Nothing of the runs' own gates is left.
  for (const auto& entry : fs::directory_iterator(temp))
    EXPECT_EQ(std::string::npos, entry.path().filename().string().find("hbd-host-report-")) << entry.path();
}

// A record of a delivery that another user's run left in a folder shared by a group (here put in by
// hand): followed only where it moves as this run's settings do, so that no record sends a
// statement elsewhere; one that proves a delivery and is not followed keeps its statement from
// being received again (status 1, the line names it); one cut short proves nothing, is left to its
// user, and the statement is received as any.
TEST_F(HbdHostOnce, ARecordOfAnotherUserIsFollowedOnlyWhereItIsSound) {
  if (const std::string why = kx::test::WhyNoChown(dir_ / "in", Other, Other); !why.empty()) GTEST_SKIP() << why;
  ASSERT_EQ(0, Run("config --blob blob --default-import-file stmt.xml --after-process move --move-to " + P("done"))
                   .Status);
  const std::string record = P("in/.stmt.xml.999999.kx-deliver");
  struct TCase {
    const char* Name;
    std::string MoveTo;
    bool Whole;
    int Status;
    // Where the statement ends: the import folder, the move folder, the record's folder.
    const char* Lands;
    bool RecordStays;
  };
  const TCase cases[] = {
      {"elsewhere", P("elsewhere"), true, 1, "in", true},
      {"this run's folder", P("done"), true, 3, "done", false},
      {"cut short", P("elsewhere"), false, 0, "done", true},
  };
  for (const TCase& c : cases) {
    std::ofstream(P("in/stmt.xml")) << Numbered(5);
    struct stat info {};
    ASSERT_EQ(0, ::stat(P("in/stmt.xml").c_str(), &info));
    const std::string digest = Shell("sha256sum " + P("in/stmt.xml")).Out.substr(0, 64);
    std::ofstream(record) << "statement=stmt.xml\nstatement-file=" << info.st_dev << ":" << info.st_ino
                          << "\nstatement-digest=" << digest << "\naction=1\nmove-to=" << c.MoveTo << "\n"
                          << (c.Whole ? "end\ndelivered\n" : "");
    ASSERT_EQ(0, ::chown(record.c_str(), Other, Other));
    const TRun run = Run("receive --blob blob " + P("s.xml"));
    EXPECT_EQ(c.Status, run.Status) << c.Name << ": " << run.Err;
    EXPECT_EQ(c.Status == 0, fs::exists(dir_ / "s.xml")) << c.Name;
    if (c.Status == 1)
      EXPECT_NE(std::string::npos, run.Err.find("whose record " + record + " says to move it into " + P("elsewhere")))
          << c.Name << ": " << run.Err;
    EXPECT_TRUE(fs::exists(dir_ / c.Lands / "stmt.xml")) << c.Name << ": " << run.Err;
    EXPECT_FALSE(fs::exists(dir_ / "elsewhere")) << c.Name;
    EXPECT_EQ(c.RecordStays, fs::exists(record)) << c.Name;
    for (const char* file : {"in/stmt.xml", "done/stmt.xml", "s.xml"}) fs::remove(dir_ / file);
    fs::remove(record);
  }
}

// A statement in a folder this user may read but not write: moving or deleting it cannot be done,
// which is found before anything is delivered. Each poll ends with status 1 and writes nothing, so
// that a loop does not deliver the statement again and again.
TEST_F(HbdHostOnce, AFolderTheStatementCannotBeTakenFromIsFoundBeforeTheDelivery) {
  if (const std::string why = WhyNoOtherUserIn(dir_); !why.empty()) GTEST_SKIP() << why;
  fs::create_directories(dir_ / "theirs/home");
  ASSERT_EQ(0, ::chown(P("theirs/home").c_str(), Other, Other));
  std::ofstream(P("in/stmt.xml")) << Numbered(1);
  // Whatever the umask the tests run under: the other user may read the statement, not take it.
  fs::permissions(dir_ / "in/stmt.xml", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                            fs::perms::others_read);
  const std::string host = HostForOthers(dir_);
  const std::string as = "env -u XDG_DATA_HOME " + EnvironmentForOthers(host) + "HOME=" + P("theirs/home") + " " +
                         AsOther(dir_) + "setpriv --reuid=" +
                         std::to_string(Other) + " --regid=" + std::to_string(Other) + " --clear-groups ";
  // The folder not writable for this user; or writable by all but sticky (as /tmp), with neither it
  // nor the file this user's: only their owners may take the file out.
  const struct {
    fs::perms Mode;
    std::string Why;
  } folders[] = {
      {fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
           fs::perms::others_exec,
       P("in") + ": Permission denied"},
      {fs::perms::all | fs::perms::sticky_bit,
       P("in") + ": it is sticky (chmod +t, as /tmp) and neither it nor stmt.xml is this user's: only their owners "
                 "may rename or remove the file"},
  };
  for (const auto& folder : folders) {
    fs::permissions(dir_ / "in", folder.Mode);
    for (const std::string& action : {"move --move-to " + P("theirs/done"), std::string("delete")}) {
      ASSERT_EQ(0, Run("config --blob theirs/blob --import-path " + P("in") +
                       "/ --default-import-file stmt.xml --after-process " + action)
                       .Status);
      ASSERT_EQ(0, ::chown(P("theirs").c_str(), Other, Other));
      ASSERT_EQ(0, ::chown(P("theirs/blob").c_str(), Other, Other));
      fs::permissions(dir_ / "tmp", fs::perms::all);
      const std::string why = action == "delete"
                                  ? "the trash " + P("theirs/home") + "/.local/share/Trash cannot take it"
                                  : "it cannot be moved into " + P("theirs/done");
      for (int poll = 0; poll < 2; ++poll) {
        const TRun run = Line(as + "H receive --blob theirs/blob theirs/s.xml", host);
        EXPECT_EQ(1, run.Status) << action;
        EXPECT_EQ("hbd-host: the statement file " + P("in") +
                      "/stmt.xml stays where it is, and nothing was received: " + why + ": " + folder.Why + "\n",
                  run.Err)
            << action;
        EXPECT_FALSE(fs::exists(dir_ / "theirs/s.xml")) << action;
        EXPECT_EQ(Numbered(1), Bytes(dir_ / "in/stmt.xml")) << action;
      }
      EXPECT_FALSE(fs::exists(dir_ / "theirs/done")) << action;
    }
  }
}

// The statement read is replaced under its name just as the move takes the name (a bank's sync
// renaming statement No. 2 in), and No. 3 takes the name while No. 2, taken by mistake, is on its
// way back: No. 2 was never received, so it ends neither where the move goes nor as a hidden file
// a later run would finish as moved, but beside its name in the import folder, said so; No. 3
// stays under the name. strace holds each rename of the move at its start, so that the test acts
// while the host waits there.
TEST_F(HbdHostOnce, AFileTakenByMistakeDuringAMoveStaysInTheImportFolder) {
#if !defined(__x86_64__)
  GTEST_SKIP() << "the rename is known by its x86-64 number";
#endif
  if (const std::string why = kx::test::WhyNoTrace(); !why.empty()) GTEST_SKIP() << why;
  const struct {
    std::string Settings;
    fs::path Goes;
  } cases[] = {{"--after-process move --move-to " + P("done"), dir_ / "done"},
               {"--after-process delete", Trash() / "files"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Settings);
    for (const fs::path& folder : {dir_ / "in", c.Goes}) fs::remove_all(folder);
    fs::create_directories(dir_ / "in");
    ASSERT_EQ(0, Run("config --blob blob --default-import-file stmt.xml " + c.Settings).Status);
    Arrive("stmt.xml", Numbered(1));
    pid_t host = 0;
    const pid_t tracer = StartTraced("renameat2", {"receive", "--blob", P("blob"), P("s.xml")}, P("err"), host, 6000000);
    ASSERT_GT(tracer, 0);
    ASSERT_GT(host, 0);
    // The host at the start of a rename (x86-64's renameat2), held there by the tracer.
    const auto renaming = [&] { return Bytes("/proc/" + std::to_string(host) + "/syscall").starts_with("316 "); };
    const bool first = WaitFor(renaming);
    Arrive("stmt.xml", Numbered(2));
    // No. 2 taken where the move goes, or aside: the name free, the host at its next rename.
    const bool second = WaitFor([&] { return !fs::exists(dir_ / "in/stmt.xml") && renaming(); });
    Arrive("stmt.xml", Numbered(3));
    Ended(tracer);
    ASSERT_TRUE(first) << "the move's rename was not seen";
    ASSERT_TRUE(second) << "No. 2 was not seen taken";
    EXPECT_TRUE(IsNumber(Bytes(dir_ / "s.xml"), 1));
    EXPECT_EQ(Numbered(2), Bytes(dir_ / "in/stmt.2.xml"));
    EXPECT_EQ(Numbered(3), Bytes(dir_ / "in/stmt.xml"));
    EXPECT_TRUE(!fs::exists(c.Goes) || fs::is_empty(c.Goes)) << "nothing was moved";
    EXPECT_TRUE(!fs::exists(Trash() / "info") || fs::is_empty(Trash() / "info")) << "no record without its file";
    for (const auto& entry : fs::directory_iterator(dir_ / "in"))
      EXPECT_NE('.', entry.path().filename().string().front()) << entry.path();
    EXPECT_NE(std::string::npos, Bytes(P("err")).find("stays beside it as " + P("in") + "/stmt.2.xml\n"))
        << Bytes(P("err"));
  }
}

// A default file of one name, day after day, moved into one folder: each day's goes in under a name
// of its own and is received once; a run with nothing there ends with a status of its own.
TEST_F(HbdHostOnce, EachDaysStatementOfOneNameIsMovedAndReceivedOnce) {
  ASSERT_EQ(0, Run("config --blob blob --default-import-file stmt.xml --after-process move --move-to=" + P("done"))
                   .Status);
  struct TDay {
    int Number;
    const char* MovedAs;
    const char* Said;
  };
  const TDay days[] = {{1, "stmt.xml", ""}, {2, "stmt.2.xml", " as stmt.2.xml, a file of its name being there already"},
                       {3, "stmt.3.xml", " as stmt.3.xml, a file of its name being there already"}};
  for (const TDay& day : days) {
    Arrive("stmt.xml", Numbered(day.Number));
    const TRun run = Run("receive --blob blob s" + std::to_string(day.Number) + ".xml");
    EXPECT_EQ(0, run.Status) << day.Number << ": " << run.Err;
    EXPECT_EQ("received ", run.Out.substr(0, 9));
    EXPECT_NE(std::string::npos, run.Out.find("moved " + P("in") + "/stmt.xml into " + P("done") + day.Said + "\n"))
        << run.Out;
    EXPECT_EQ(Numbered(day.Number), Bytes(dir_ / "done" / day.MovedAs));
    EXPECT_FALSE(fs::exists(dir_ / "in/stmt.xml"));
  }
  // The next poll finds nothing: not a failure, and nothing received again.
  const TRun empty = Run("receive --blob blob s4.xml");
  EXPECT_EQ(3, empty.Status) << empty.Err;
  EXPECT_FALSE(fs::exists(dir_ / "s4.xml"));
  EXPECT_EQ(3, std::distance(fs::directory_iterator(dir_ / "done"), fs::directory_iterator()));
}

// Blobs that share an import folder and a default file, run at once, their commands holding them
// until all have started so that all read the one statement: with move or delete one run delivers
// it and the others deliver nothing (status 3) and say so; runs that keep it all deliver it.
TEST_F(HbdHostOnce, RunsOfSeveralBlobsOnOneFolderTakeAStatementOnce) {
  fs::create_directory(dir_ / "bank");
  const std::string barrier = "sh -c \"touch " + P("bank/ready.") + "$$; while [ $(ls " + P("bank") +
                              " | wc -l) -lt 4 ]; do sleep 0.01; done\"";
  struct TCase {
    std::string Action;
    int Delivered;
  };
  // Which run takes it does not depend on where it goes: move stands for delete too.
  const TCase cases[] = {{"move --move-to " + P("done"), 1}, {"keep", 4}};
  for (const TCase& c : cases) {
    for (const char* folder : {"bank", "done", "home"}) fs::remove_all(dir_ / folder);
    fs::create_directory(dir_ / "bank");
    fs::create_directory(dir_ / "home");
    for (int i = 1; i <= 4; ++i) {
      fs::remove(dir_ / ("s" + std::to_string(i) + ".xml"));
      ASSERT_EQ(0, Line("H config --blob b" + std::to_string(i) + " --import-path " + P("in") +
                        "/ --default-import-file today.xml --after-process " + c.Action + " --run-before-import '" +
                        barrier + "'")
                       .Status);
    }
    std::ofstream(P("in/today.xml")) << Numbered(5, 200);
    Line("printf '%s\\n' 1 2 3 4 | xargs -P4 -I{} sh -c '" + std::string(KX_HBD_HOST) +
         " receive --blob b{} s{}.xml 2>err{}; echo \"$?\" >status{}'");
    int delivered = 0;
    for (int i = 1; i <= 4; ++i) {
      const std::string n = std::to_string(i);
      const std::string status = Bytes(dir_ / ("status" + n));
      const std::string err = Bytes(dir_ / ("err" + n));
      if (status == "0\n") {
        ++delivered;
        EXPECT_TRUE(IsNumber(Bytes(dir_ / ("s" + n + ".xml")), 5)) << c.Action;
        continue;
      }
      EXPECT_EQ("3\n", status) << c.Action << ": " << err;
      EXPECT_FALSE(fs::exists(dir_ / ("s" + n + ".xml"))) << c.Action;
      // After a line that it waits for the folder, when it waited a moment.
      EXPECT_NE(std::string::npos,
                err.find("hbd-host: the statement file " + P("in") + "/today.xml is no longer where it was read"))
          << err;
      EXPECT_TRUE(err.ends_with(": nothing was received, since another run may have received it\n")) << err;
    }
    EXPECT_EQ(c.Delivered, delivered) << c.Action;
    EXPECT_EQ(c.Delivered == 4, fs::exists(dir_ / "in/today.xml")) << c.Action;
    fs::remove(dir_ / "in/today.xml");
  }
}

// A lock held by a process the run runs under is refused at once, the holder named, whatever the
// environment: a command around a transfer under env -i, flock(1) around hbd-host.
TEST_F(HbdHostOnce, ALockHeldByTheRunsOwnAncestorIsRefusedAtOnce) {
  ASSERT_EQ(0, Run("config --blob blob --run-after-export 'env -i " + std::string(KX_HBD_HOST) + " config --blob " +
                   P("blob") + " --export-path " + P("in") + "/'")
                   .Status);
  const pid_t send = Start({"send", "--blob", P("blob"), "--naming", "7", P("order.xml")}, dir_, dir_ / "err");
  const int sent = EndedWithin(send);
  const std::string err = Bytes(dir_ / "err");
  EXPECT_TRUE(WIFEXITED(sent) && WEXITSTATUS(sent) == 0) << err;
  EXPECT_NE(std::string::npos, err.find("hbd-host: " + P("blob") +
                                        " is held by the hbd-host run that started this command (process " +
                                        std::to_string(send) + ")"))
      << err;
  EXPECT_EQ(std::string::npos, err.find("waiting")) << err;

  const TRun flocked = Line("timeout 90 flock blob H config --blob blob --export-path " + P("out") + "/");
  EXPECT_EQ(1, flocked.Status) << flocked.Err;
  EXPECT_TRUE(flocked.Err.starts_with("hbd-host: blob is held by process ")) << flocked.Err;
  EXPECT_TRUE(flocked.Err.ends_with(" (flock, user " + UserName() +
                                    "), which this run runs under: waiting for it would never end; run hbd-host "
                                    "outside it\n"))
      << flocked.Err;
  EXPECT_NE(std::string::npos, Run("show --blob blob").Out.find("ExportPath=" + P("out") + "/\n"));
}

// A lock another process holds, shared too, is named with its program and user; --wait bounds
// the wait and --no-wait ends it at once, status 1.
TEST_F(HbdHostOnce, TheWaitForALockIsBoundedAndItsHolderNamed) {
  if (Shell("command -v flock").Status != 0) GTEST_SKIP() << "no flock(1) here";
  std::vector<std::string> line = {"/usr/bin/env", "flock", "-s", P("blob"), "sleep", "infinity"};
  std::vector<char*> argv;
  for (std::string& argument : line) argv.push_back(argument.data());
  argv.push_back(nullptr);
  // In a group of its own, which ends whole: sleep holds the lock flock took.
  posix_spawnattr_t group;
  posix_spawnattr_init(&group);
  posix_spawnattr_setflags(&group, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&group, 0);
  pid_t holder = -1;
  const int spawned = posix_spawn(&holder, argv[0], nullptr, &group, argv.data(), environ);
  posix_spawnattr_destroy(&group);
  ASSERT_EQ(0, spawned);
  // The holder sleeps until it is ended, however slow the cases are; ended whatever they assert.
  std::unique_ptr<pid_t, void (*)(pid_t*)> ender(&holder, [](pid_t* AHolder) {
    if (::kill(-*AHolder, SIGTERM) == 0) Ended(*AHolder);
  });
  ASSERT_TRUE(WaitFor([&] { return Run("config --blob blob --no-wait").Status == 1; }));
  const std::string named =
      " (a shared lock of process " + std::to_string(holder) + " (flock, user " + UserName() + "))";
  struct TCase {
    std::string Options;
    std::string Err;
  };
  const TCase cases[] = {
      {"--no-wait", "hbd-host: blob is locked" + named + "; not waiting (--no-wait)\n"},
      {"--wait 0", "hbd-host: blob is locked" + named + "; not waiting (--no-wait)\n"},
      // After the line that it waits, once it has waited a moment.
      {"--wait=0.6", "hbd-host: blob is still locked" + named + " after 0.6 seconds (--wait); giving up\n"},
  };
  for (const TCase& c : cases) {
    const TRun run = Run("config --blob blob --export-path " + P("in") + "/ " + c.Options);
    EXPECT_EQ(1, run.Status) << c.Options;
    EXPECT_TRUE(run.Err.ends_with(c.Err)) << c.Options << ": " << run.Err;
    EXPECT_EQ(1, std::count(run.Err.begin(), run.Err.end(), '\n') - (run.Err.find("waiting for it") != std::string::npos))
        << run.Err;
  }
  ender.reset();
  EXPECT_EQ(0, Run("config --blob blob --wait 90 --export-path " + P("in") + "/").Status);
  for (const char* wrong : {"--wait x", "--wait -1", "--wait 1 --no-wait", "--no-wait=1", "--wait"})
    EXPECT_EQ(2, Run(std::string("config --blob blob ") + wrong).Status) << wrong;
  // What the bound is, said where a value is beyond it or not written as it takes them.
  for (const char* wrong : {"1e308", "1000000001", "1e3"}) {
    const TRun run = Run(std::string("config --blob blob --wait ") + wrong);
    EXPECT_EQ(2, run.Status) << wrong;
    EXPECT_EQ(std::string("hbd-host: --wait takes a number of seconds from 0 to 1000000000, in digits with a point for "
                          "a fraction (2.5), not '") +
                  wrong + "' (see 'hbd-host config --help')\n",
              run.Err);
  }
  EXPECT_EQ(0, Run("config --blob blob --wait 1000000000 --export-path " + P("in") + "/").Status);
}

// A SIGKILL while a statement is copied into a trash on another file system leaves no record
// without its file, and the statement where it was; a name too long to have its record beside it
// is trashed under a shortened name, two of them under two.
TEST_F(HbdHostOnce, TheTrashHoldsNoRecordWithoutItsFile) {
  const std::string longName = std::string(250, 'v') + ".xml";
  ASSERT_EQ(0, Run("config --blob blob --after-process delete").Status);
  for (int round = 1; round <= 2; ++round) {
    std::ofstream(dir_ / "in" / longName) << Numbered(round);
    const TRun run = Run("receive --blob blob --import-file " + (dir_ / "in" / longName).string() + " s.xml");
    EXPECT_EQ(0, run.Status) << run.Err;
    EXPECT_NE(std::string::npos, run.Out.find(" to the trash " + Trash().string() + " as ")) << run.Out;
    EXPECT_FALSE(fs::exists(dir_ / "in" / longName));
  }
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(Trash() / "files")) files.push_back(entry.path().filename());
  ASSERT_EQ(2u, files.size());
  for (const std::string& file : files) {
    EXPECT_LE(file.size() + std::string(".trashinfo").size(), 255u) << file;
    EXPECT_TRUE(fs::exists(Trash() / "info" / (file + ".trashinfo"))) << file;
  }

  if (const std::string why = kx::test::WhyNoTrace(); !why.empty()) GTEST_SKIP() << why;
  TSmallDisk disk(dir_ / "home", "16m");
  if (!disk.Mounted()) GTEST_SKIP() << disk.Why() << ": a move across file systems is not tried";
  const std::string statement = Numbered(9, 1024);
  std::ofstream(P("in/big.xml")) << statement;
  pid_t host = 0;
  const pid_t tracer = StartTraced("fsync", {"receive", "--blob", P("blob"), "--import-file", P("in/big.xml"), P("s.xml")},
                                   P("err"), host, 0, "signal=SIGSTOP", {"HOME=" + P("home")});
  ASSERT_GT(tracer, 0);
  ASSERT_GT(host, 0);
  // The copy into the trash has begun: a file of the host's is open in the trash's files folder.
  const bool caught = HeldWhere(host, [&] { return WritesInto(host, (Trash() / "files").string()); });
  ::kill(host, SIGKILL);
  Ended(tracer);
  ASSERT_TRUE(caught) << "the copy was not seen";
  EXPECT_TRUE(!fs::exists(Trash() / "info") || fs::is_empty(Trash() / "info")) << "a record without its file";
  EXPECT_TRUE(!fs::exists(Trash() / "files") || fs::is_empty(Trash() / "files"));
  EXPECT_EQ(statement, Bytes(dir_ / "in/big.xml"));
  // The next run trashes it whole, with its record, as the killed run's record of the delivery says,
  // and does not receive it again: the file named is no longer there.
  const TRun next = Run("receive --blob blob --import-file " + P("in/big.xml") + " s2.xml");
  EXPECT_EQ(1, next.Status) << next.Err;
  EXPECT_NE(std::string::npos, next.Out.find("(received by an earlier run, which ended before it could delete it)"))
      << next.Out;
  EXPECT_FALSE(fs::exists(dir_ / "s2.xml"));
  EXPECT_EQ(statement, Bytes(Trash() / "files/big.xml"));
  EXPECT_TRUE(fs::exists(Trash() / "info/big.xml.trashinfo"));
}

// A symbolic link to a statement, moved to another file system, goes as a link, as mv moves it.
TEST_F(HbdHostOnce, ALinkMovedToAnotherFileSystemStaysALink) {
  TSmallDisk disk(dir_ / "other", "1m");
  if (!disk.Mounted()) GTEST_SKIP() << disk.Why() << ": a move across file systems is not tried";
  std::ofstream(P("real.xml")) << Numbered(3);
  fs::create_symlink(dir_ / "real.xml", dir_ / "in/link.xml");
  ASSERT_EQ(0, Run("config --blob blob --after-process move --move-to " + P("other/done")).Status);
  const TRun run = Run("receive --blob blob --import-file " + P("in/link.xml") + " s.xml");
  EXPECT_EQ(0, run.Status);
  EXPECT_EQ("", run.Err);
  EXPECT_TRUE(fs::is_symlink(dir_ / "other/done/link.xml"));
  EXPECT_EQ(dir_ / "real.xml", fs::read_symlink(dir_ / "other/done/link.xml"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "in/link.xml")));
  EXPECT_EQ(Numbered(3), Bytes(dir_ / "real.xml"));
}

// What a cron job relies on: --opt=value, --version, the statuses in --help; OUTPUT of any bytes.
TEST_F(HbdHostOnce, ConventionsOfAUnixTool) {
  const TRun version = Run("--version");
  EXPECT_EQ(0, version.Status);
  EXPECT_EQ("hbd-host 1.0\n", version.Out);
  for (const char* help : {"--help", "receive --help", "config --help"})
    EXPECT_NE(std::string::npos, Run(help).Out.find("3 (receive) no statement to receive")) << help;
  EXPECT_EQ(0, Run("config --blob=b2 --export-path=" + P("out") + "/ --import-path=" + P("in") + "/").Status);
  EXPECT_NE(std::string::npos, Run("show --blob=b2").Out.find("ImportPath=" + P("in") + "/\n"));
  EXPECT_EQ(2, Run("send --blob=b2 --visual=A order.xml").Status);
  const TRun odd = Run("receive --blob b2 --import-file " + P("in/st.xml") + " s\xfd.xml");
  EXPECT_EQ(0, odd.Status) << odd.Err;
  EXPECT_TRUE(fs::exists(dir_ / "s\xfd.xml"));
}

}  // namespace hbdhost_unix
