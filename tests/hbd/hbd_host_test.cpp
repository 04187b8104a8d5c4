// The host stand-in from the outside: its commands, exit statuses and files, run as a user runs it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "core/KxCoreStartup.h"
#include "hbd/uHBDPropertiesDialogs.h"
#include "persist/KxPersistStartup.h"
#include "persist/uKxParameters.h"

namespace {

struct TRun {
  int Status;
  std::string Out;
  std::string Err;
};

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

TRun Host(const std::string& AArguments) { return Shell(std::string(KX_HBD_HOST) + " " + AArguments + " 2>/dev/null"); }

std::string Bytes(const std::filesystem::path& AFile) {
  std::ifstream in(AFile, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class HbdHost : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("kx_HbdHost_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "out");
    std::filesystem::create_directories(dir_ / "in");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string P(const char* AName) const { return (dir_ / AName).string(); }
  // Runs hbd-host as Host does, with its stderr kept, in the folder ACwd (the fixture's folder when
  // empty) and with the fixture's "home" as HOME, so that the trash it uses is the test's.
  TRun Run(const std::string& AArguments, const std::string& ACwd = {}) const {
    TRun run = Shell("cd " + (ACwd.empty() ? dir_.string() : ACwd) + " && env -u XDG_DATA_HOME HOME=" + P("home") +
                     " " + KX_HBD_HOST + " " + AArguments + " 2>" + P("stderr"));
    run.Err = Bytes(dir_ / "stderr");
    std::filesystem::remove(dir_ / "stderr");
    return run;
  }
  std::filesystem::path dir_;
};

TEST_F(HbdHost, SendsAndReceivesThroughABlobFile) {
  const std::string blob = "--blob " + P("blob");
  ASSERT_EQ(0, Host("config " + blob + " --export-path " + P("out") + " --import-path " + P("in") +
                    " --run-after-export 'cp %1 %2copy.xml'").Status);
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
  EXPECT_EQ(0, Host("edit " + blob).Status) << "headless: cancelled";
}

TEST_F(HbdHost, UsageErrorsAndHelp) {
  EXPECT_EQ(2, Host("").Status);
  EXPECT_EQ(2, Host("bogus").Status);
  EXPECT_EQ(2, Host("send --blob x").Status);
  EXPECT_EQ(2, Host("send " + P("order.xml")).Status);
  EXPECT_EQ(2, Host("info --frobnicate").Status);
  EXPECT_EQ(0, Host("--help").Status);
  EXPECT_NE(std::string::npos, Host("receive --help").Out.find("ImportFile"));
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
    const std::string command = "ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0 LSAN_OPTIONS=suppressions=" KX_LSAN_SUPPRESSIONS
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

// Whether the process APid has a file of AFolder open: the order it is writing.
bool WritesInto(pid_t APid, const std::string& AFolder) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(APid) + "/fd", ec)) {
    const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), ec);
    if (!ec && target.string().rfind(AFolder + "/", 0) == 0) return true;
  }
  return false;
}

TEST_F(HbdHost, ASendKilledWhileWritingLeavesNoFileButAWholeOrderOrNone) {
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
    std::vector<std::string> arguments = {KX_HBD_HOST, "send", "--blob", P("blob"), "--naming", "7", P("order.xml")};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    ASSERT_EQ(0, posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ));
    posix_spawn_file_actions_destroy(&actions);
    // Killed as soon as it has its order's file open in the export folder.
    bool caught = false;
    int status = 0;
    for (;;) {
      if (WritesInto(child, out)) {
        caught = ::kill(child, signal) == 0;
        ASSERT_EQ(child, ::waitpid(child, &status, 0));
        break;
      }
      const pid_t ended = ::waitpid(child, &status, WNOHANG);
      ASSERT_GE(ended, 0);
      if (ended == child) break;
    }
    ASSERT_TRUE(caught) << signal << ": the send ended before it was seen writing (status " << status << ")";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    for (const std::string& name : VisibleFiles(dir_ / "out")) {
      EXPECT_EQ(name, orderName) << signal << ": a file a bank program would take";
      EXPECT_TRUE(read(dir_ / "out" / name) == whole) << signal << ": " << name << " is not the whole order";
    }
  }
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
  // edit still starts a new blob from empty settings (headless: cancelled, and written as it is).
  EXPECT_EQ(0, Run("edit --blob " + P("new")).Status);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "new"));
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
  for (const char* options : {"--after-process Move --move-to /done", "--after-process remove",
                              "--after-process 1 --move-to /done", "--after-process", "--after-process move",
                              "--after-process move --move-to ' '"}) {
    EXPECT_EQ(2, Host("config --blob " + P("blob") + " " + options).Status) << options;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "blob")) << options;
  }
}

TEST_F(HbdHost, AReceiveKeepsMovesOrDeletesTheStatementItRead) {
  const std::string statement = "<Vypis><Riadok>1</Riadok></Vypis>";
  const std::string stays = "hbd-host: the statement file " + P("in/v.xml") + " stays where it is: ";
  const std::filesystem::path trash = dir_ / "home/.local/share/Trash";
  struct TCase {
    std::string Options;
    // Run before the receive.
    std::function<void()> Prepare;
    // Where the statement is afterwards: empty when it stays.
    std::filesystem::path MovedTo;
    std::string Err;
    // A file the action makes beside it, and one it must not make.
    std::filesystem::path Made = {};
    std::filesystem::path NotMade = {};
  };
  const TCase cases[] = {
      {"--after-process keep", [] {}, {}, ""},
      {"--after-process move --move-to " + P("done"), [&] { std::filesystem::create_directory(dir_ / "done"); },
       dir_ / "done/v.xml", ""},
      {"--after-process move --move-to " + P("done"), [] {}, dir_ / "done/v.xml", ""},
      {"--after-process move --move-to " + P("done"),
       [&] {
         std::filesystem::create_directory(dir_ / "done");
         std::ofstream(dir_ / "done/v.xml") << "earlier";
       },
       {}, stays + "a file of its name is in " + P("done") + " already\n"},
      {"--after-process move --move-to " + P("two/levels"), [] {}, {},
       stays + "it cannot be moved into " + P("two/levels") + "\n", {}, dir_ / "two"},
      {"--after-process move --move-to done", [] {}, {},
       stays + "the folder to move it into, done, is not an absolute path\n", {}, dir_ / "done"},
      {"--after-process delete", [] {}, trash / "files/v.xml", "", trash / "info/v.xml.trashinfo"},
      {"--after-process delete",
       [&] {
         std::filesystem::create_directories(trash.parent_path());
         std::ofstream(trash) << "not a folder";
       },
       {}, stays + "the trash did not take it\n"},
  };
  for (const TCase& c : cases) {
    for (const char* name : {"done", "two", "home"}) std::filesystem::remove_all(dir_ / name);
    std::ofstream(P("in/v.xml")) << statement;
    c.Prepare();
    ASSERT_EQ(0, Host("config --blob " + P("blob") + " --import-path " + P("in") + " " + c.Options).Status);
    const TRun run = Run("receive --blob " + P("blob") + " --import-file " + P("in/v.xml") + " " + P("s.xml"));
    EXPECT_EQ(0, run.Status) << c.Options;
    EXPECT_EQ(c.Err, run.Err) << c.Options;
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
}

// The before-import command brings the default file, so which file was read shows only after the
// receive; the name the earlier receive left in the blob is not it.
TEST_F(HbdHost, ADefaultFileReceiveMovesTheDefaultFileOnly) {
  std::filesystem::create_directories(dir_ / "bank");
  ASSERT_EQ(0, Host("config --blob " + P("blob") + " --import-path " + P("in") + " --default-import-file vypis.xml" +
                    " --run-before-import 'cp " + P("bank/vypis.xml") + " %2vypis.xml'" +
                    " --after-process move --move-to " + P("done")).Status);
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
                    P("done")).Status);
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

}  // namespace
