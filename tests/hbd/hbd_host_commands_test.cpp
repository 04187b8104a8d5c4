// The host stand-in and the commands a transfer runs: their streams, their warnings, the names put
// into them, and the statement file that receive after-processes, which is the one the driver read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "HbdHostTestSupport.h"
#include "ProcessWatch.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace kx::test::hbd_host;
using kx::test::Eventually;
using kx::test::WaitBound;
using kx::test::ProcessState;

class HbdHostCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kx_HbdHostCommands_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    for (const char* folder : {"out", "in", "done", "bank", "tmp", "home"}) fs::create_directories(dir_ / folder);
    std::ofstream(P("order.xml")) << "<Order><Row>1</Row></Order>";
    std::ofstream(P("in/st.xml")) << "<Vypis><Riadok>1</Riadok></Vypis>";
    ASSERT_EQ(0, Line("H config --blob b --export-path " + P("out") + "/ --import-path " + P("in") + "/").Status);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string P(const std::string& AName) const { return (dir_ / AName).string(); }

  // The shell line ALine run in the fixture's folder with H standing for hbd-host; stdout kept,
  // stderr in Err.
  TRun Line(const std::string& ALine) const {
    std::string line = ALine;
    for (std::size_t at = line.find("H "); at != std::string::npos; at = line.find("H ", at + 1))
      if (at == 0 || line[at - 1] == ' ' || line[at - 1] == '|' || line[at - 1] == ';' || line[at - 1] == '\'')
        line.replace(at, 1, KX_HBD_HOST);
    const std::string command = "cd " + dir_.string() + " && export KESTREL_DISPLAY=offscreen HOME=" + P("home") +
                                " TMPDIR=" + P("tmp") + "; " + line + " 2>" + P("stderr");
    TRun run{-1, {}, {}};
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.Out.append(buffer, n);
    const int status = ::pclose(pipe);
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.Err = Bytes(dir_ / "stderr");
    fs::remove(dir_ / "stderr");
    return run;
  }

  // hbd-host started with AArguments in the fixture's folder, as Line starts it, its stderr into
  // AErr, in a process group of its own (whose stop the system carries out: its parent, this
  // program, is in another group of the session).
  pid_t StartHost(const std::vector<std::string>& AArguments, const std::string& AErr) const {
    std::vector<std::string> strings = {KX_HBD_HOST};
    strings.insert(strings.end(), AArguments.begin(), AArguments.end());
    std::vector<std::string> environment = {"KESTREL_DISPLAY=offscreen", "HOME=" + P("home"), "TMPDIR=" + P("tmp")};
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      if (!entry.starts_with("KESTREL_DISPLAY=") && !entry.starts_with("HOME=") && !entry.starts_with("TMPDIR="))
        environment.push_back(entry);
    }
    std::vector<char*> argv;
    std::vector<char*> envp;
    for (std::string& a : strings) argv.push_back(a.data());
    for (std::string& e : environment) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    const std::string folder = dir_.string();
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    ::setpgid(0, 0);
    DefaultSignalsSent();
    const int err = ::open(AErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int null = ::open("/dev/null", O_RDONLY);
    if (err < 0 || null < 0 || ::chdir(folder.c_str()) != 0 || ::dup2(err, 2) < 0 || ::dup2(null, 0) < 0) ::_exit(126);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }

  fs::path dir_;
};

// Whether the process group AGroup is stopped: every process of it stopped ('T') or ended, but for a shell
// that started a program by vfork, which waits in the kernel ('D') while its child is stopped
// before the program runs; at least one stopped.
bool GroupStopped(pid_t AGroup) {
  bool stopped = false;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = Bytes(entry.path() / "stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 2));
    char state = 0;
    long parent = 0, group = 0;
    if (!(fields >> state >> parent >> group) || group != AGroup) continue;
    // A child that ended just before the stop stays a zombie until its stopped parent reaps it.
    if (state == 'T')
      stopped = true;
    else if (state != 'D' && state != 'Z')
      return false;
  }
  return stopped;
}

// A command's output goes to stderr and it reads nothing of the host's input: receive's and
// send's standard streams carry their bytes and nothing else, and a script's loop that feeds the
// host's input is not eaten by the command.
TEST_F(HbdHostCommands, ACommandNeverTouchesTheHostsStreams) {
  ASSERT_EQ(0, Line("H receive --blob b --import-file in/st.xml whole.xml").Status);
  const std::string whole = Bytes(dir_ / "whole.xml");
  const std::string size = std::to_string(whole.size());
  struct TCase {
    std::string Config;
    std::string Line;
    std::string Out;
    std::string Err;
  };
  const TCase cases[] = {
      {"--run-before-import 'echo HELLO'", "H receive --blob b --import-file in/st.xml -", whole,
       "HELLO\nreceived " + size + " bytes into -\n"},
      {"--run-before-import 'cat'", "printf 'abc' | H receive --blob b --import-file in/st.xml -", whole,
       "received " + size + " bytes into -\n"},
      {"--run-after-export 'sh -c \"cat; echo HELLO\"'", "H send --blob b --naming 7 - <order.xml", "sent 27 bytes\n",
       "HELLO\n"},
      {"--run-before-import 'head -c 100'",
       "printf 'a\\nb\\nc\\n' | while read x; do echo \"$x\"; H receive --blob b --import-file in/st.xml r.xml "
       ">/dev/null; done",
       "a\nb\nc\n", ""},
  };
  for (const TCase& c : cases) {
    ASSERT_EQ(0, Line("H config --blob b --run-before-import '' --run-after-export '' " + c.Config).Status);
    const TRun run = Line(c.Line);
    EXPECT_EQ(0, run.Status) << c.Line;
    EXPECT_TRUE(run.Out == c.Out) << c.Line << "\n" << run.Out.substr(0, 200);
    EXPECT_EQ(c.Err, run.Err) << c.Line;
  }
}

// A command that could not be started, was killed or failed is one warning line naming it and
// how it ended; the transfer's result and status stay.
TEST_F(HbdHostCommands, ACommandThatWentWrongIsAWarningAndTheStatusStays) {
  const std::string order = P("out/0007" + Today() + ".XML");
  struct TCase {
    std::string Command;
    std::string Warning;
  };
  const TCase cases[] = {
      {"true", ""},
      {"false", "warning: the command false ended with exit status 1"},
      {"sh -c \"exit 3\"", "warning: the command sh -c \"exit 3\" ended with exit status 3"},
      {"/nonexistent/cmd \"%1\"",
       "warning: the command /nonexistent/cmd " + order + " could not be started: No such file or directory"},
      {"sh -c \"kill -TERM $$\"", "warning: the command sh -c \"kill -TERM $$\" was killed by signal 15 (SIGTERM)"},
      // A command that stops itself is not waited for without end.
      {"sh -c \"kill -TSTP $$\"",
       "warning: the command sh -c \"kill -TSTP $$\" was ended: it stopped itself (signal 20, SIGTSTP), and no one "
       "would continue it"},
  };
  for (const TCase& c : cases) {
    ASSERT_EQ(0,
              Line("H config --blob b --run-after-export '" + c.Command + "' --run-before-import '" + c.Command + "'")
                  .Status);
    const std::string expected = c.Warning.empty() ? "" : "Orvano.hbd: " + c.Warning + "\n";
    const TRun sent = Line("H send --blob b --naming 7 order.xml");
    EXPECT_EQ(0, sent.Status) << c.Command;
    EXPECT_EQ("sent 27 bytes\n", sent.Out) << c.Command;
    EXPECT_EQ(expected, sent.Err) << c.Command;
    EXPECT_TRUE(fs::exists(order)) << c.Command;

    // The import's command gets the folder for %1.
    std::string receiveWarning = expected;
    const std::size_t at = receiveWarning.find(order);
    if (at != std::string::npos) receiveWarning.replace(at, order.size(), P("in") + "/");
    const TRun received = Line("H receive --blob b --import-file in/st.xml s.xml");
    EXPECT_EQ(0, received.Status) << c.Command;
    EXPECT_TRUE(received.Out.starts_with("received ")) << c.Command;
    EXPECT_EQ(receiveWarning, received.Err) << c.Command;
  }
}

// The template is split into words before the names are put in: a designation with a quote and
// a blank makes a file whose whole name reaches the command as one argument.
TEST_F(HbdHostCommands, ANameWithQuotesAndBlanksIsOneArgument) {
  std::ofstream(P("args.sh")) << "#!/bin/sh\nfor a; do printf '[%s]\\n' \"$a\"; done >" << P("args") << "\n";
  fs::permissions(dir_ / "args.sh", fs::perms::owner_all);
  ASSERT_EQ(0, Line("H config --blob b --run-after-export '" + P("args.sh") + " \"%1\" %3 %2copy'").Status);
  const TRun sent = Line("H send --blob b --naming 'a\"b c' order.xml");
  EXPECT_EQ(0, sent.Status) << sent.Err;
  const std::string name = "a\"b " + Today() + ".XML";
  EXPECT_TRUE(fs::exists(dir_ / "out" / name));
  EXPECT_EQ("[" + P("out/") + name + "]\n[" + name + "]\n[" + P("out/") + "copy]\n", Bytes(dir_ / "args"));
}

// A large statement given by name is read while the default file arrives in the import folder:
// whichever the driver read, that one and only that one is moved, and the messages name it.
TEST_F(HbdHostCommands, TheFileAfterProcessedIsTheOneTheDriverRead) {
  const std::string big = StatementOfSize(8 * 1024 * 1024);
  std::ofstream(P("bank/today.xml")) << "<Today/>";
  for (const char* delay : {"0", "0.05", "0.3"}) {
    for (const char* file : {"in/big.xml", "in/today.xml", "done/big.xml", "done/today.xml"}) fs::remove(P(file));
    std::ofstream(P("in/big.xml")) << big;
    // The default file is put in place whole, a moment after the command starts.
    const std::string arrive = std::string("sh -c \"(sleep ") + delay + "; cp " + P("bank/today.xml") + " " +
                               P("in/.t") + " && mv " + P("in/.t") + " " + P("in/today.xml") + ") >/dev/null 2>&1 &\"";
    ASSERT_EQ(0, Line("H config --blob b --default-import-file today.xml --after-process move --move-to " + P("done") +
                      " --run-before-import '" + arrive + "'")
                     .Status);
    const TRun run = Line("H receive --blob b --import-file " + P("in/big.xml") + " s.xml");
    EXPECT_EQ(0, run.Status) << delay << run.Err;
    // The default file arrives after the command, whose own child puts it in place.
    EXPECT_TRUE(Eventually([&] { return fs::exists(dir_ / "in/today.xml") || fs::exists(dir_ / "done/today.xml"); }))
        << delay << ": the default file never arrived";
    const bool bigRead = fs::file_size(dir_ / "s.xml") > 1024 * 1024;
    const std::string read = bigRead ? "big.xml" : "today.xml";
    const std::string left = bigRead ? "today.xml" : "big.xml";
    EXPECT_TRUE(fs::exists(dir_ / "done" / read)) << delay;
    EXPECT_FALSE(fs::exists(dir_ / "in" / read)) << delay;
    EXPECT_TRUE(fs::exists(dir_ / "in" / left)) << delay;
    EXPECT_FALSE(fs::exists(dir_ / "done" / left)) << delay;
    EXPECT_NE(std::string::npos, run.Out.find("\nmoved " + P("in/" + read) + " into " + P("done") + "\n"))
        << delay << run.Out;
    if (bigRead)
      EXPECT_EQ("", run.Err) << delay;
    else
      EXPECT_NE(std::string::npos,
                run.Err.find("the default statement file " + P("in/today.xml") + " was read, not " + P("in/big.xml")))
          << delay << run.Err;
  }
}

// Eight blobs share one default file and receive at once: one run delivers and moves it; the others
// deliver nothing (status 3), never saying that it stays, never with an empty name.
TEST_F(HbdHostCommands, RunsSharingTheDefaultFileSayWhatBecameOfIt) {
  // Each run's command waits until all eight have started theirs, so that they look for the file
  // together; the statement is large enough that they all read it before one moves it.
  const std::string barrier = "sh -c \"touch " + P("bank/ready.") + "$$; while [ $(ls " + P("bank") +
                              " | wc -l) -lt 8 ]; do sleep 0.01; done\"";
  for (int i = 1; i <= 8; ++i) {
    const std::string blob = "b" + std::to_string(i);
    ASSERT_EQ(0, Line("H config --blob " + blob + " --import-path " + P("in") +
                      "/ --default-import-file today.xml --after-process move --move-to " + P("done") +
                      " --run-before-import '" + barrier + "'")
                     .Status);
  }
  std::ofstream(P("in/today.xml")) << StatementOfSize(2 * 1024 * 1024);
  const TRun run = Line(
      "printf '%s\\n' 1 2 3 4 5 6 7 8 | xargs -P8 -I{} sh -c 'H receive --blob b{} s{}.xml "
      "2>err{}; echo \"$?\" >status{}'");
  int moved = 0;
  int received = 0;
  for (int i = 1; i <= 8; ++i) {
    const std::string n = std::to_string(i);
    const std::string err = Bytes(dir_ / ("err" + n));
    const std::string status = Bytes(dir_ / ("status" + n));
    EXPECT_EQ(std::string::npos, err.find("stays where it is")) << err;
    EXPECT_EQ(std::string::npos, err.find("file  ")) << err;
    if (status == "0\n") {
      ++received;
      EXPECT_FALSE(Bytes(dir_ / ("s" + n + ".xml")).empty());
      continue;
    }
    // The others deliver nothing, as for a poll that found nothing: the statement is the one run's.
    EXPECT_EQ("3\n", status) << err;
    EXPECT_FALSE(fs::exists(dir_ / ("s" + n + ".xml"))) << err;
  }
  for (std::size_t at = run.Out.find("moved "); at != std::string::npos; at = run.Out.find("moved ", at + 1)) ++moved;
  EXPECT_EQ(1, moved) << run.Out;
  EXPECT_EQ(1, received);
  EXPECT_TRUE(fs::exists(dir_ / "done/today.xml"));
  EXPECT_FALSE(fs::exists(dir_ / "in/today.xml"));
}

// A default file switched on that cannot be read: the failure says that the default file, named,
// was read instead of the file given.
TEST_F(HbdHostCommands, AFailedReadOfTheDefaultFileSaysSo) {
  ASSERT_EQ(0, Line("H config --blob b --default-import-file today.xml").Status);
  std::ofstream(P("in/today.xml")).flush();
  const TRun given = Line("H receive --blob b --import-file in/st.xml s.xml");
  EXPECT_EQ(1, given.Status);
  EXPECT_TRUE(given.Err.starts_with("hbd-host: no statement was received\nOrvano.hbd: ")) << given.Err;
  EXPECT_TRUE(given.Err.ends_with("\nhbd-host: the default statement file " + P("in/today.xml") +
                                  " was read, not in/st.xml: a default file switched on comes first ('hbd-host "
                                  "config --default-import-file \"\"' switches it off)\n"))
      << given.Err;
  const TRun alone = Line("H receive --blob b s.xml");
  EXPECT_EQ(1, alone.Status);
  EXPECT_TRUE(alone.Err.ends_with("\nhbd-host: the statement file read was the default statement file " +
                                  P("in/today.xml") + "\n"))
      << alone.Err;
  EXPECT_FALSE(fs::exists(dir_ / "s.xml"));
}

// The command stays in step with the host: each signal that ends the host reaches the command,
// which records it; a host killed outright takes the command with it; a stopped host (Ctrl-Z)
// stops the command and its SIGCONT continues it, and the command's stop that the host made is
// waited through, with no warning.
TEST_F(HbdHostCommands, ACommandStaysInStepWithTheHost) {
  const std::string script = "#!/bin/sh\nfor s in INT TERM HUP QUIT; do trap \"echo $s >" + P("got") +
                             "; exit 0\" $s; done\necho $$ >" + P("pid.t") + " && mv " + P("pid.t") + " " + P("pid") +
                             "\nwhile [ ! -e " + P("go") + " ]; do sleep 0.02; done\n";
  std::ofstream(P("rec.sh")) << script;
  fs::permissions(dir_ / "rec.sh", fs::perms::owner_all);
  ASSERT_EQ(0, Line("H config --blob b --run-after-export " + P("rec.sh")).Status);
  // The host, once its command runs, and the command's pid.
  const auto start = [&](pid_t& AHost, pid_t& ACommand) {
    for (const char* file : {"pid", "got", "go"}) fs::remove(dir_ / file);
    AHost = StartHost({"send", "--blob", "b", "--naming", "7", "order.xml"}, P("err"));
    ACommand = 0;
    if (!Eventually([&] { return fs::exists(dir_ / "pid"); })) return false;
    ACommand = static_cast<pid_t>(std::atoi(Bytes(dir_ / "pid").c_str()));
    return ACommand > 0;
  };
  struct TCase {
    int Signal;
    const char* Name;
  };
  for (const TCase c : {TCase{SIGINT, "INT"}, TCase{SIGTERM, "TERM"}, TCase{SIGHUP, "HUP"}, TCase{SIGQUIT, "QUIT"}}) {
    pid_t host = 0;
    pid_t command = 0;
    const bool running = start(host, command);
    ::kill(host, c.Signal);
    int status = 0;
    ::waitpid(host, &status, 0);
    ASSERT_TRUE(running) << c.Name;
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.Signal) << c.Name << " " << status;
    EXPECT_EQ(std::string(c.Name) + "\n", Bytes(dir_ / "got")) << c.Name;
    EXPECT_TRUE(Eventually([&] { return ProcessState(command) == 0; })) << c.Name;
  }

  pid_t host = 0;
  pid_t command = 0;
  bool running = start(host, command);
  ::kill(host, SIGKILL);
  ::waitpid(host, nullptr, 0);
  ASSERT_TRUE(running);
  EXPECT_TRUE(Eventually([&] { return ProcessState(command) == 0; })) << "the command outlived a host killed outright";

  running = start(host, command);
  ::kill(host, SIGTSTP);
  EXPECT_TRUE(Eventually([&] { return GroupStopped(command) && ProcessState(host) == 'T'; }));
  ::kill(host, SIGCONT);
  EXPECT_TRUE(Eventually([&] { return ProcessState(command) != 'T' && ProcessState(host) != 'T'; }));
  std::ofstream(P("go")).flush();
  int status = -1;
  ::waitpid(host, &status, 0);
  ASSERT_TRUE(running);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ("", Bytes(dir_ / "err"));
  EXPECT_FALSE(fs::exists(dir_ / "got"));
}

// A command gets no descriptor of the host's above 2 (a lock a script holds through the host is
// not kept by it), writes into a pipe the host reads, never to the terminal (`stty tostop` does
// not stop it), and its writes succeed when the host's stderr is closed.
TEST_F(HbdHostCommands, ACommandGetsOnlyItsStreamsAndItsOutputIsRelayed) {
  ASSERT_EQ(
      0, Line("H config --blob b --run-after-export 'sh -c \"ls /proc/$$/fd; readlink /proc/$$/fd/1 /proc/$$/fd/2\"'")
             .Status);
  const TRun held = Line("H send --blob b --naming 7 order.xml 7>" + P("held"));
  EXPECT_EQ(0, held.Status);
  EXPECT_TRUE(held.Err.starts_with("0\n1\n2\npipe:[")) << held.Err;
  const std::size_t second = held.Err.find("\npipe:[", 6);
  EXPECT_NE(std::string::npos, second) << held.Err;
  EXPECT_EQ(held.Err.substr(6, held.Err.find('\n', 6) - 6),
            held.Err.substr(second + 1, held.Err.find('\n', second + 1) - second - 1))
      << "one pipe for both streams";

  // On a terminal with tostop, where a command of its own group that wrote there would be stopped.
  ASSERT_EQ(0, Line("H config --blob b --run-after-export 'sh -c \"echo to-the-terminal\"'").Status);
  const TRun terminal =
      Line("script -qec \"stty tostop; H send --blob b --naming 7 order.xml; echo status=\\$?\" /dev/null </dev/null");
  EXPECT_NE(std::string::npos, terminal.Out.find("to-the-terminal")) << terminal.Out;
  EXPECT_NE(std::string::npos, terminal.Out.find("status=0")) << terminal.Out;
  EXPECT_EQ(std::string::npos, terminal.Out.find("warning")) << terminal.Out;

  ASSERT_EQ(0,
            Line("H config --blob b --run-after-export 'sh -c \"echo hello; echo $? >" + P("status") + "\"'").Status);
  const TRun closed = Line("( H send --blob b --naming 7 order.xml 2>&- )");
  EXPECT_EQ(0, closed.Status);
  EXPECT_EQ("0\n", Bytes(dir_ / "status")) << "the command's write failed";
  EXPECT_EQ("", closed.Err);
}

// Every option's "--opt=value" is its "--opt value", for every command, --set and --module too:
// both runs answer alike and leave the same settings and files.
TEST_F(HbdHostCommands, AnOptionAfterAnEqualsSignIsTheOptionAsTheNextWord) {
  const std::string module = (fs::path(KX_HBD_HOST).parent_path() / "Orvano.hbd").string();
  struct TCase {
    std::string Spaced;
    std::string Joined;
  };
  const TCase cases[] = {
      {"H --module " + module + " info", "H --module=" + module + " info"},
      {"H config --blob x --export-path " + P("out") + "/ --import-path " + P("in") + "/",
       "H config --blob=x --export-path=" + P("out") + "/ --import-path=" + P("in") + "/"},
      {"H config --blob x --run-after-export 'cp %1 a=b' --run-before-import 'true \"=\"'",
       "H config --blob=x '--run-after-export=cp %1 a=b' '--run-before-import=true \"=\"'"},
      {"H config --blob x --default-import-file st.xml --after-process move --move-to " + P("done"),
       "H config --blob=x --default-import-file=st.xml --after-process=move --move-to=" + P("done")},
      {"H config --blob x --wait 0.5", "H config --blob=x --wait=0.5"},
      {"H send --blob x --naming 11 order.xml", "H send --blob=x --naming=11 order.xml"},
      {"H send --blob x --set FileNaming=22 order.xml", "H send --blob=x --set=FileNaming=22 order.xml"},
      {"H receive --blob x --import-file in/st.xml r.xml", "H receive --blob=x --import-file=in/st.xml r.xml"},
      {"H receive --blob x --set ImportFile=" + P("in/st.xml") + " r.xml",
       "H receive --blob=x --set=ImportFile=" + P("in/st.xml") + " r.xml"},
      {"H receive --blob x --set RunVisual=N --import-file in/st.xml r.xml",
       "H receive --blob=x --set=RunVisual=N --import-file in/st.xml r.xml"},
  };
  const std::string reset = "rm -rf x r.xml out/*; H config --blob x --export-path " + P("out") +
                            "/ --import-path " + P("in") + "/ && ";
  const std::string result = "; echo \"status $?\"; H show --blob x; ls out r.xml 2>&1";
  for (const TCase& c : cases) {
    const TRun spaced = Line(reset + c.Spaced + result);
    const TRun joined = Line(reset + c.Joined + result);
    EXPECT_NE(std::string::npos, spaced.Out.find("status 0\n")) << c.Spaced << "\n" << spaced.Err;
    EXPECT_EQ(spaced.Out, joined.Out) << c.Joined;
    EXPECT_EQ(spaced.Err, joined.Err) << c.Joined;
  }
}

// A name that is needed and given empty, or an extra property the driver never reads, is a usage
// error in either form: nothing is dropped or taken for nothing.
TEST_F(HbdHostCommands, AnEmptyNameOrAnOptionThatWouldBeDroppedIsAUsageError) {
  const char* lines[] = {
      "H show --blob=",
      "H show --blob ''",
      "H send --blob=b --set= order.xml",
      "H send --blob b --set '' order.xml",
      "H send --blob=b --set=Bogus=1 order.xml",
      "H send --blob b --set Bogus=1 order.xml",
      "H send --blob b ''",
      "H receive --blob b ''",
      "H receive --blob b --import-file= r.xml",
      "H receive --blob b --set=ImportFile= r.xml",
      "H receive --blob b --png= --import-file in/st.xml r.xml",
      "H --module= info",
  };
  for (const char* line : lines) {
    const TRun run = Line(line);
    EXPECT_EQ(2, run.Status) << line << "\n" << run.Err;
    EXPECT_NE(std::string::npos, run.Err.find("--help')")) << line << "\n" << run.Err;
    EXPECT_FALSE(fs::exists(dir_ / ("out/0001" + Today() + ".XML"))) << line;
  }
  EXPECT_TRUE(fs::is_empty(dir_ / "out"));
  EXPECT_FALSE(fs::exists(dir_ / "r.xml"));
}

// A command with a quote and a backslash comes back as written: show gives the template that
// config took, show after config of what show gave is the same, and the words a warning shows,
// pasted back as a command, run the same words.
TEST_F(HbdHostCommands, ACommandComesBackAsWritten) {
  std::ofstream(P("args.sh")) << "#!/bin/sh\nfor a; do printf '[%s]' \"$a\"; done >>" << P("args")
                              << "\necho >>" << P("args") << "\nexit 1\n";
  fs::permissions(dir_ / "args.sh", fs::perms::owner_all);
  const std::string command = P("args.sh") + " x\\\"y \"a\\\\\\\" b\" c\\d";
  ASSERT_EQ(0, Line("H config --blob b --run-before-import '" + command + "'").Status);
  const std::string shown = Line("H show --blob b").Out;
  EXPECT_NE(std::string::npos, shown.find("\nRunBeforeImport=" + command + "\n")) << shown;
  ASSERT_EQ(0, Line("H config --blob b --run-before-import '" + command + "'").Status);
  EXPECT_EQ(shown, Line("H show --blob b").Out);

  const TRun first = Line("H receive --blob b --import-file in/st.xml r.xml");
  const std::string prefix = "Orvano.hbd: warning: the command ";
  const std::string suffix = " ended with exit status 1\n";
  ASSERT_TRUE(first.Err.starts_with(prefix) && first.Err.ends_with(suffix)) << first.Err;
  const std::string pasted = first.Err.substr(prefix.size(), first.Err.size() - prefix.size() - suffix.size());
  ASSERT_EQ(0, Line("H config --blob b --run-before-import '" + pasted + "'").Status);
  const TRun again = Line("H receive --blob b --import-file in/st.xml r.xml");
  EXPECT_EQ(first.Err, again.Err);
  EXPECT_EQ("[x\"y][a\\\" b][c\\d]\n[x\"y][a\\\" b][c\\d]\n", Bytes(dir_ / "args"));
}

// A poll that finds nothing is one line, what was looked for and where, and nothing of the
// driver's; -q leaves it out and the success lines too, for cron; a failure is still told.
TEST_F(HbdHostCommands, AnEmptyPollIsOneLineAndQuietLeavesItOut) {
  ASSERT_EQ(0, Line("H config --blob b --default-import-file today.xml").Status);
  const TRun poll = Line("H receive --blob b r.xml");
  EXPECT_EQ(3, poll.Status);
  EXPECT_EQ("", poll.Out);
  EXPECT_EQ("hbd-host: no statement to receive: the default statement file today.xml is not in the import folder " +
                P("in") + "/\n",
            poll.Err);
  for (const char* quiet : {"-q", "--quiet"}) {
    const TRun quietPoll = Line(std::string("H receive ") + quiet + " --blob b r.xml");
    EXPECT_EQ(3, quietPoll.Status) << quiet;
    EXPECT_EQ("", quietPoll.Out + quietPoll.Err) << quiet;
  }
  // The before-import command's warning stays: it tells of a fault.
  ASSERT_EQ(0, Line("H config --blob b --run-before-import false").Status);
  EXPECT_EQ("Orvano.hbd: warning: the command false ended with exit status 1\n", Line("H receive -q --blob b r.xml").Err);
  ASSERT_EQ(0, Line("H config --blob b --run-before-import ''").Status);
  std::ofstream(P("in/today.xml")) << "<Vypis/>";
  const TRun received = Line("H receive -q --blob b r.xml");
  EXPECT_EQ(0, received.Status);
  EXPECT_EQ("", received.Out + received.Err);
  EXPECT_TRUE(fs::exists(dir_ / "r.xml"));
  const TRun sent = Line("H send --quiet --blob b --naming 7 order.xml");
  EXPECT_EQ(0, sent.Status);
  EXPECT_EQ("", sent.Out + sent.Err);
  const TRun failed = Line("H send -q --blob b --naming ../7 order.xml");
  EXPECT_EQ(1, failed.Status);
  EXPECT_NE("", failed.Err);
}

// The before-import command runs with no lock of the host's on the import folder: a command that
// locks the folder itself (a bank's sync keeping step with the import) has it at once, and the
// statement it brings is received and moved.
TEST_F(HbdHostCommands, TheBeforeImportCommandMayLockTheImportFolder) {
  std::ofstream(P("bank/today.xml")) << "<Today/>";
  ASSERT_EQ(0, Line("H config --blob b --default-import-file today.xml --after-process move --move-to " + P("done") +
                    " --run-before-import 'flock -n " + P("in") + " cp " + P("bank/today.xml") + " %2'")
                   .Status);
  const TRun run = Line("H receive --blob b r.xml");
  EXPECT_EQ(0, run.Status) << run.Err;
  EXPECT_EQ("", run.Err);
  EXPECT_TRUE(fs::exists(dir_ / "done/today.xml"));
  EXPECT_FALSE(fs::exists(dir_ / "in/today.xml"));
  EXPECT_TRUE(fs::exists(dir_ / "r.xml"));
  EXPECT_TRUE(fs::is_empty(dir_ / "tmp")) << "the report's FIFO is left behind";
  // While another run has the folder alone, the driver does not read: the receive waits for it,
  // after its command, and --no-wait refuses it with the holder named.
  const TRun held = Line("cp bank/today.xml in/ && flock " + P("in") + " H receive --blob b --no-wait r.xml");
  EXPECT_EQ(1, held.Status);
  EXPECT_NE(std::string::npos, held.Err.find("hbd-host: the statement's folder " + P("in") + "/ is held by ")) << held.Err;
  EXPECT_TRUE(fs::exists(dir_ / "in/today.xml"));
}

// A command paused by someone's SIGSTOP is waited for, and after a few seconds one line names it
// and says that SIGCONT continues it; continued, it ends and the transfer goes on.
TEST_F(HbdHostCommands, APausedCommandIsSaid) {
  ASSERT_EQ(0, Line("H config --blob b --run-after-export 'sh -c \"kill -STOP $$; echo resumed\"'").Status);
  const pid_t host = StartHost({"send", "--blob", "b", "--naming", "7", "order.xml"}, P("err"));
  const std::string said = "is stopped (SIGSTOP) and waited for: SIGCONT continues it (kill -CONT -";
  const bool told = Eventually([&] { return Bytes(dir_ / "err").find(said) != std::string::npos; });
  const std::string err = Bytes(dir_ / "err");
  const std::size_t at = err.find(said);
  const pid_t command = at == std::string::npos ? 0 : static_cast<pid_t>(std::atoi(err.c_str() + at + said.size()));
  if (command > 0) ::kill(command, SIGCONT);
  else ::kill(host, SIGKILL);
  int status = -1;
  ::waitpid(host, &status, 0);
  ASSERT_TRUE(told) << "no line \"" << said << "\" within " << WaitBound.count() << " s; stderr: " << err;
  EXPECT_TRUE(err.starts_with("hbd-host: the command sh -c \"kill -STOP $$; echo resumed\" (process " +
                              std::to_string(command) + ") "))
      << err;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(Bytes(dir_ / "err").ends_with(", its process group)\nresumed\n")) << Bytes(dir_ / "err");
}

// A statement taken by the holder of the import folder while the run waits for it, after its
// before-import command or without one: an empty poll, status 3 and its one line, never the
// driver's failure nor a line that names the file as read.
TEST_F(HbdHostCommands, AStatementGoneBeforeTheDriverReadItIsAnEmptyPoll) {
  for (const char* command : {"true", ""}) {
    ASSERT_EQ(0, Line(std::string("H config --blob b --default-import-file today.xml --after-process move --move-to ") +
                      P("done") + " --run-before-import '" + command + "'")
                     .Status);
    std::ofstream(P("in/today.xml")) << "<Vypis/>";
    TFolderHolder folder(dir_ / "in", LOCK_EX);
    ASSERT_TRUE(folder.Held());
    fs::remove(dir_ / "err");
    const pid_t host = StartHost({"receive", "--blob", "b", "r.xml"}, P("err"));
    const std::string waiting = "; waiting for it to end\n";
    const bool waits = Eventually([&] { return Bytes(dir_ / "err").find(waiting) != std::string::npos; });
    fs::remove(dir_ / "in/today.xml");
    folder.Release();
    int status = -1;
    ::waitpid(host, &status, 0);
    const std::string err = Bytes(dir_ / "err");
    EXPECT_TRUE(waits) << command << ": the run never said it waits for the folder; " << err;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << command << ": " << err;
    EXPECT_TRUE(err.ends_with(waiting + "hbd-host: no statement to receive: the default statement file today.xml is "
                                        "not in the import folder " +
                              P("in") + "/\n"))
        << command << ": " << err;
    // The line that it waits, and the poll's.
    EXPECT_EQ(2, std::count(err.begin(), err.end(), '\n')) << command << ": " << err;
    EXPECT_FALSE(fs::exists(dir_ / "r.xml")) << command;
  }
}

// Whether the process APid holds a flock on the file AFile (the system's lock table).
bool HoldsFlock(pid_t APid, const fs::path& AFile) {
  struct stat info {};
  if (::stat(AFile.c_str(), &info) != 0) return false;
  std::istringstream locks(Bytes("/proc/locks"));
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string number, kind, advice, mode, pid, file;
    if (!(fields >> number >> kind >> advice >> mode >> pid >> file) || kind != "FLOCK") continue;
    if (pid == std::to_string(APid) && file.ends_with(":" + std::to_string(info.st_ino))) return true;
  }
  return false;
}

// Whether the process APid has the file AFile open.
bool HasOpen(pid_t APid, const fs::path& AFile) {
  std::error_code error;
  const fs::path file = fs::weakly_canonical(AFile, error);
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(APid) + "/fd", error))
    if (fs::read_symlink(entry.path(), error) == file) return true;
  return false;
}

// -q leaves out the lines of a normal outcome between runs that share a folder: the wait for the
// folder another run holds, and the statement that another run took meanwhile. Two runs of two
// blobs read the default file while another holds the folder shared, and wait for it alone; the
// statement goes before they have it. The quiet one says nothing, the other says both.
TEST_F(HbdHostCommands, QuietLeavesOutAWaitThatEndsAndAStatementAnotherRunTook) {
  for (const char* blob : {"quiet", "loud"})
    ASSERT_EQ(0, Line(std::string("H config --blob ") + blob + " --import-path " + P("in") +
                      "/ --default-import-file today.xml --after-process move --move-to " + P("done"))
                     .Status);
  std::ofstream(P("in/today.xml")) << "<Vypis/>";
  TFolderHolder folder(dir_ / "in", LOCK_SH);
  ASSERT_TRUE(folder.Held());
  const pid_t quiet = StartHost({"receive", "-q", "--blob", "quiet", "r1.xml"}, P("err1"));
  // Waiting for the folder alone: it holds the statement read, and its shared lock went with the
  // change that was refused.
  const bool waits = Eventually([&] { return HasOpen(quiet, dir_ / "in/today.xml") && !HoldsFlock(quiet, dir_ / "in"); });
  // The loud run, started once the quiet one waits, says so when it has waited the while after
  // which a run says it: the quiet one has waited longer.
  const pid_t loud = StartHost({"receive", "--blob", "loud", "r2.xml"}, P("err2"));
  const bool told = Eventually([&] { return Bytes(dir_ / "err2").find("; waiting for it to end\n") != std::string::npos; });
  fs::remove(dir_ / "in/today.xml");
  folder.Release();
  int quietStatus = -1;
  int loudStatus = -1;
  ::waitpid(quiet, &quietStatus, 0);
  ::waitpid(loud, &loudStatus, 0);
  ASSERT_TRUE(waits) << "the quiet run was not seen waiting; " << Bytes(dir_ / "err1");
  ASSERT_TRUE(told) << Bytes(dir_ / "err2");
  EXPECT_TRUE(WIFEXITED(quietStatus) && WEXITSTATUS(quietStatus) == 3) << quietStatus;
  EXPECT_EQ("", Bytes(dir_ / "err1"));
  EXPECT_TRUE(WIFEXITED(loudStatus) && WEXITSTATUS(loudStatus) == 3) << loudStatus;
  const std::string err = Bytes(dir_ / "err2");
  EXPECT_EQ(2, std::count(err.begin(), err.end(), '\n')) << err;
  EXPECT_TRUE(err.ends_with(": nothing was received, since another run may have received it\n")) << err;
  EXPECT_FALSE(fs::exists(dir_ / "r1.xml"));
  EXPECT_FALSE(fs::exists(dir_ / "r2.xml"));
}

// A process the watcher reads of that ends while it is read fails the read (ESRCH): a transfer's
// command run while every process record fails to read (a fake process table whose records are
// folders) ends as it would, status 0, with no abort and no line; the command that seems stopped
// and cannot be named is taken for gone. The command ends once the last of the records has been
// tried: the stopped one's command line, looked at a few seconds into its pause.
TEST_F(HbdHostCommands, AProcessRecordThatFailsToReadIsAProcessGone) {
  const fs::path proc = dir_ / "proc";
  for (const char* folder : {"self/task/1/children", "424242/stat", "424243/cmdline"})
    fs::create_directories(proc / folder);
  fs::create_directories(proc / "self/task/2");
  std::ofstream(proc / "self/task/2/children") << "424242 424243\n";
  std::ofstream(proc / "424243/stat") << "424243 (cat) T 1 424243 424243 0 -1\n";
  ASSERT_EQ(0, ::mkfifo(P("bank/go").c_str(), 0600));
  const std::string wait = "cat " + P("bank/go");
  ASSERT_EQ(0, Line("H config --blob b --after-process move "
                    "--move-to " + P("done") + " --run-before-import '" + wait + "' --run-after-export '" + wait + "'")
                   .Status);
  struct TCase {
    const char* Line;
    const char* Made;
  };
  const TCase cases[] = {{"H receive --blob b --import-file in/st.xml r.xml", "r.xml"},
                         {"H send --blob b --naming 7 order.xml", "out"}};
  for (const TCase& c : cases) {
    const int notify = ::inotify_init1(IN_CLOEXEC);
    ASSERT_LE(0, ::inotify_add_watch(notify, (proc / "424243").c_str(), IN_OPEN));
    TRun run{};
    std::thread host([&] { run = Line("HBD_HOST_PROC=" + proc.string() + " " + c.Line); });
    // The command line of the process that seems stopped is the last record tried.
    bool tried = false;
    while (!tried) {
      pollfd ready{notify, POLLIN, 0};
      if (::poll(&ready, 1, 60000) <= 0) break;
      alignas(inotify_event) char events[4096];
      const ssize_t length = ::read(notify, events, sizeof events);
      for (ssize_t at = 0; at < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        tried = tried || (event->len > 0 && std::string(event->name) == "cmdline");
      }
    }
    ::close(notify);
    // The command's FIFO opened for writing and closed: its cat ends.
    const int go = ::open(P("bank/go").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (go >= 0) ::close(go);
    host.join();
    EXPECT_TRUE(tried) << c.Line << ": the watcher never tried the stopped command's record; " << run.Err;
    EXPECT_EQ(0, run.Status) << c.Line << "\n" << run.Err;
    EXPECT_EQ("", run.Err) << c.Line;
    EXPECT_FALSE(fs::is_empty(dir_ / c.Made)) << c.Line;
  }
}

// --set RunVisual=A asks for the dialog as --visual does: without a display, both say so.
TEST_F(HbdHostCommands, ADialogAskedForBySetNeedsADisplay) {
  const TRun visual = Line("env -u KESTREL_DISPLAY -u DISPLAY H receive --blob b --visual r.xml");
  const TRun set = Line("env -u KESTREL_DISPLAY -u DISPLAY H receive --blob b --set RunVisual=A r.xml");
  EXPECT_EQ(1, visual.Status);
  EXPECT_TRUE(visual.Err.starts_with("hbd-host: no display to show the dialog on (")) << visual.Err;
  EXPECT_EQ(visual.Status, set.Status);
  EXPECT_EQ(visual.Err, set.Err);
}

}  // namespace
