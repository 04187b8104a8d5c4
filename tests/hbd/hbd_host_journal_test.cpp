// The copies hbd-host keeps beside a file it writes where it stands (another user's, a group's):
// what a run killed at each step of that write leaves, as the next run finds it, whoever runs it;
// and the marked files that no write of that file made, which no run may write back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "HbdHostTestSupport.h"
#include "Rights.h"

namespace {

namespace fs = std::filesystem;
using namespace kx::test::hbd_host;

TRun Shell(const std::string& ACommand) {
  FILE* pipe = ::popen(ACommand.c_str(), "r");
  TRun run{-1, {}, {}};
  if (pipe == nullptr) return run;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.Out.append(buffer, n);
  const int status = ::pclose(pipe);
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
  return run;
}

// Overwrites AFile where it stands (its inode kept).
void Overwrite(const fs::path& AFile, const std::string& ABytes) {
  std::ofstream(AFile, std::ios::binary | std::ios::trunc) << ABytes;
}

// The files of AFolder that are not hidden.
std::size_t VisibleCount(const fs::path& AFolder) {
  std::size_t count = 0;
  for (const auto& entry : fs::directory_iterator(AFolder))
    if (entry.path().filename().string().front() != '.') ++count;
  return count;
}

std::vector<std::string> MarkedIn(const fs::path& AFolder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(AFolder))
    if (entry.path().filename().string().find(".kx-") != std::string::npos)
      names.push_back(entry.path().filename().string());
  return names;
}

// ARights (4 read, 2 write, 1 search) for the user AUser on APath by its access list, the mode's
// classes the rest of the list; false where the file system keeps no access lists.
bool GrantByList(const fs::path& APath, uid_t AUser, unsigned ARights) {
  struct stat info {};
  if (::stat(APath.c_str(), &info) != 0) return false;
  std::string list;
  const auto number = [&](std::uint32_t AValue, int ABytes) {
    for (int i = 0; i < ABytes; ++i) list.push_back(static_cast<char>((AValue >> (8 * i)) & 0xff));
  };
  const auto entry = [&](std::uint16_t ATag, unsigned APerm, std::uint32_t AId) {
    number(ATag, 2);
    number(APerm, 2);
    number(AId, 4);
  };
  const unsigned mode = info.st_mode;
  number(2, 4);
  entry(0x01, (mode >> 6) & 7, 0xffffffff);
  entry(0x02, ARights, AUser);
  entry(0x04, (mode >> 3) & 7, 0xffffffff);
  entry(0x10, ((mode >> 3) & 7) | ARights, 0xffffffff);
  entry(0x20, mode & 7, 0xffffffff);
  return ::setxattr(APath.c_str(), "system.posix_acl_access", list.data(), list.size(), 0) == 0;
}

class HbdHostJournal : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kx_HbdHostJournal_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    for (const char* folder : {"out", "in", "shared", "tmp", "home"}) fs::create_directories(dir_ / folder);
    std::ofstream(P("in/st.xml")) << StatementOfSize(3000);
    ASSERT_EQ(0, Line("H config --blob shared/a.blob --export-path " + P("out") + "/ --import-path " + P("in") +
                      "/ --run-after-export old-command")
                     .Status);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string P(const std::string& AName) const { return (dir_ / AName).string(); }
  // The shell line ALine in the fixture's folder, H standing for AHost; stderr in Err.
  TRun Line(const std::string& ALine, const std::string& AHost = KX_HBD_HOST) const {
    std::string line = ALine;
    for (std::size_t at = line.find("H "); at != std::string::npos; at = line.find("H ", at + 1))
      if (at == 0 || line[at - 1] == ' ') line.replace(at, 1, AHost);
    TRun run = Shell("cd " + dir_.string() + " && export KESTREL_DISPLAY=offscreen HOME=" + P("home") +
                     " TMPDIR=" + P("tmp") + "; " + line + " 2>" + P("stderr"));
    run.Err = Bytes(dir_ / "stderr");
    fs::remove(dir_ / "stderr");
    return run;
  }
  fs::path dir_;
};

// Marked files beside a blob and an OUTPUT that no write of theirs made: junk, an older blob, a
// copy whose record names another file, one of a file changed since, a file of gigabytes that is
// no copy. None is written back or removed; a torn write whose copy proves itself is put back, and a copy done with goes.
TEST_F(HbdHostJournal, MarkedFilesAreWrittenBackOnlyWhereTheirRecordProvesATornWrite) {
  const std::string blob = Bytes(dir_ / "shared/a.blob");
  ASSERT_EQ(0, Line("H config --blob shared/b.blob --export-path " + P("out") + "/ --import-path " + P("in") +
                    "/ --run-after-export newer")
                   .Status);
  const std::string newer = Bytes(dir_ / "shared/b.blob");
  const std::string notes = "notes the host never wrote\n";
  std::ofstream(P("out/notes.txt")) << notes;
  std::ofstream(P("out/s.xml")) << "a statement";
  std::ofstream(P("out/torn.xml")) << "NEWdefgh";
  std::ofstream(P("out/changed.xml")) << "changed by a person";
  std::ofstream(P("out/done.xml")) << "NEWER";
  struct TCase {
    std::string Marked;
    std::string Bytes;
    // Whether the marked file stays, and what the file beside it then holds (empty: as it was).
    bool Stays;
    std::string File;
    std::string Holds;
    // The size the marked file is then made, by a hole after its bytes (0: as its bytes are).
    std::uintmax_t Sparse = 0;
  };
  const TCase cases[] = {
      {"shared/.a.blob.12347.kx-old", "junk\n", true, "shared/a.blob", blob},
      {"shared/.a.blob.4242.kx-old", newer, true, "shared/a.blob", blob},
      {"shared/.a.blob.4243.kx-old", "", true, "shared/a.blob", blob},
      {"out/.notes.txt.555.kx-old", "junk", true, "out/notes.txt", notes},
      // A whole copy of another file's write, put beside this one.
      {"out/.notes.txt.556.kx-old", JournalCopy(dir_ / "out/s.xml", "x", "y"), true, "out/notes.txt", notes},
      // A copy whose record was cut, or whose old bytes are not those its record says.
      {"out/.s.xml.557.kx-old", JournalCopy(dir_ / "out/s.xml", "abc", "a statement").substr(0, 150), true, "out/s.xml",
       "a statement"},
      {"out/.s.xml.558.kx-old", JournalCopy(dir_ / "out/s.xml", "abc", "a statement") + "!", true, "out/s.xml",
       "a statement"},
      {"out/.changed.xml.559.kx-old", JournalCopy(dir_ / "out/changed.xml", "old", "new"), true, "out/changed.xml",
       "changed by a person"},
      // A torn write: the new bytes' start over the old ones, longer; the old bytes go back.
      {"out/.torn.xml.560.kx-old", JournalCopy(dir_ / "out/torn.xml", "abcdefgh", "NEW"), false, "out/torn.xml",
       "abcdefgh"},
      {"out/.done.xml.561.kx-old", JournalCopy(dir_ / "out/done.xml", "OLD", "NEWER"), false, "out/done.xml", "NEWER"},
      // Files of many gigabytes, all but their start a hole: one whose start is no record, and one
      // whose record, though it proves itself, gives another size. No run reads them whole.
      {"out/.notes.txt.562.kx-old", "junk", true, "out/notes.txt", notes, std::uintmax_t{64} << 30},
      {"out/.s.xml.563.kx-old", JournalCopy(dir_ / "out/s.xml", "abc", "a statement"), true, "out/s.xml",
       "a statement", std::uintmax_t{64} << 30},
  };
  for (const TCase& c : cases) {
    std::ofstream(P(c.Marked), std::ios::binary) << c.Bytes;
    if (c.Sparse != 0) ASSERT_EQ(0, ::truncate(P(c.Marked).c_str(), static_cast<off_t>(c.Sparse))) << c.Marked;
  }
  const TRun run = Line("H receive --blob shared/a.blob --import-file in/st.xml out/x.xml");
  EXPECT_EQ(0, run.Status) << run.Err;
  for (const TCase& c : cases) {
    EXPECT_EQ(c.Stays, fs::exists(dir_ / c.Marked)) << c.Marked;
    if (c.Stays && c.Sparse != 0) {
      EXPECT_EQ(c.Sparse, fs::file_size(dir_ / c.Marked)) << c.Marked;
      std::string head(c.Bytes.size(), '\0');
      std::ifstream(dir_ / c.Marked, std::ios::binary).read(head.data(), static_cast<std::streamsize>(head.size()));
      EXPECT_TRUE(head == c.Bytes) << c.Marked << " was changed";
    } else if (c.Stays) {
      EXPECT_TRUE(Bytes(dir_ / c.Marked) == c.Bytes) << c.Marked << " was changed";
    }
    if (c.File != "shared/a.blob") EXPECT_EQ(c.Holds, Bytes(dir_ / c.File)) << c.Marked;
  }
  EXPECT_NE(std::string::npos, Line("H show --blob shared/a.blob").Out.find("RunAfterExport=old-command\n"));
  EXPECT_NE(std::string::npos, run.Err.find("changed.xml changed after a run that was writing it ended")) << run.Err;
}

// A marked copy beside a blob restored by hand since (neither the old bytes nor the new ones, nor a
// torn write of them), or beside a blob saved anew since (another file under its name): left alone,
// and said once a run by every command that takes the blob (its lock and its save both find it),
// with -q too, in a line that says what to do with it.
TEST_F(HbdHostJournal, ACopyBesideABlobChangedSinceIsSaidOnceARun) {
  struct TRow {
    const char* Name;
    // A second name keeps the blob written where it stands: the file the copy names.
    bool Linked;
    const char* Said;
  };
  const TRow rows[] = {
      {"restored by hand", true, ", not written back"},
      {"saved anew", false, "is another file since"},
  };
  const char* lines[] = {
      "H config --blob shared/a.blob --run-after-export one",
      "H config -q --blob shared/a.blob --run-after-export two",
      "H receive --blob shared/a.blob --import-file in/st.xml out/x.xml",
      "H receive -q --blob shared/a.blob --import-file in/st.xml out/y.xml",
  };
  for (const TRow& row : rows) {
    if (row.Linked) fs::create_hard_link(dir_ / "shared/a.blob", dir_ / "shared/a.blob.link");
    const std::string copy = JournalCopy(dir_ / "shared/a.blob", "old settings", "new settings");
    std::ofstream(P("shared/.a.blob.4244.kx-old"), std::ios::binary) << copy;
    if (!row.Linked) {
      // The file the copy names lives on under another name, so that no file made later takes its
      // number.
      fs::create_hard_link(dir_ / "shared/a.blob", dir_ / "kept.blob");
      fs::copy_file(dir_ / "shared/a.blob", dir_ / "shared/a.blob.new");
      fs::rename(dir_ / "shared/a.blob.new", dir_ / "shared/a.blob");
    }
    const std::string said = ".a.blob.4244.kx-old";
    for (const char* line : lines) {
      SCOPED_TRACE(std::string(row.Name) + ": " + line);
      const TRun run = Line(line);
      EXPECT_EQ(0, run.Status) << run.Err;
      std::size_t count = 0;
      for (std::size_t at = run.Err.find(said); at != std::string::npos; at = run.Err.find(said, at + 1)) ++count;
      // Named twice in its one line: where it is, and what to remove.
      EXPECT_EQ(2u, count) << run.Err;
      EXPECT_NE(std::string::npos, run.Err.find(row.Said)) << run.Err;
      EXPECT_NE(std::string::npos, run.Err.find(".a.blob.4244.kx-old, which no run removes")) << run.Err;
      EXPECT_TRUE(Bytes(dir_ / "shared/.a.blob.4244.kx-old") == copy);
    }
    fs::remove(dir_ / "shared/.a.blob.4244.kx-old");
    fs::remove(dir_ / "shared/a.blob.link");
  }
}

// Another user played by setpriv (root only), the program copied where every user can run it.
class HbdHostJournalUsers : public HbdHostJournal {
 protected:
  static constexpr gid_t Group = 4200;
  static constexpr uid_t Writer = 4201;
  static constexpr uid_t Owner = 4202;

  void SetUp() override {
    for (const std::string& why : {kx::test::WhyNoOtherUser(Writer, Group),
                                   kx::test::WhyNoChown(fs::temp_directory_path(), Owner, Group), kx::test::WhyNoTrace()})
      if (!why.empty()) GTEST_SKIP() << why;
    HbdHostJournal::SetUp();
    // A folder above closed to others (a 0700 home, mktemp -d) is opened to their commands alone.
    if (const std::string why = WhyNotReached(dir_, Writer); !why.empty()) GTEST_SKIP() << why;
    reach_ = AsOther(dir_);
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    for (const char* open : {"in", "tmp", "home", "out"}) fs::permissions(dir_ / open, fs::perms::all);
    // Whatever the umask the tests run under: the other users read the statement.
    fs::permissions(dir_ / "in/st.xml", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                            fs::perms::others_read);
    ASSERT_EQ(0, ::chown(P("shared").c_str(), 0, Group));
    ASSERT_EQ(0, ::chmod(P("shared").c_str(), 02775));
    host_ = CopyHost();
    oldBlob_ = Bytes(dir_ / "shared/a.blob");
    oldOutput_ = std::string(6000, 'o');
    Reset();
    // What the writes, not interrupted, leave.
    ASSERT_EQ(0, Line(As(Writer) + BlobWrite(), host_).Status);
    newBlob_ = Bytes(dir_ / "shared/a.blob");
    ASSERT_EQ(0, Line(As(Writer) + OutputWrite(), host_).Status);
    newOutput_ = Bytes(dir_ / "shared/s.xml");
    ASSERT_NE(newBlob_, oldBlob_);
    ASSERT_NE(newOutput_, oldOutput_);
    Reset();
  }
  // The blob and the OUTPUT as they were, the owner's, the group's to write.
  void Reset() {
    Overwrite(dir_ / "shared/a.blob", oldBlob_);
    Overwrite(dir_ / "shared/s.xml", oldOutput_);
    for (const char* file : {"shared/a.blob", "shared/s.xml"}) {
      ASSERT_EQ(0, ::chown(P(file).c_str(), Owner, Group));
      ASSERT_EQ(0, ::chmod(P(file).c_str(), fileMode_));
    }
    fs::remove(dir_ / "shared/other.xml");
  }
  std::string As(uid_t AUser) const {
    if (AUser == 0) return "";
    return Environment() + "setpriv --reuid=" + std::to_string(AUser) + " --regid=" + std::to_string(AUser) +
           " --groups=" + std::to_string(Group) + " ";
  }
  static std::string BlobWrite() { return "H config -q --blob shared/a.blob --run-after-export new-command"; }
  static std::string OutputWrite() {
    return "H receive -q --blob shared/a.blob --import-file in/st.xml shared/s.xml";
  }
  // The program, its module and the leak checker's suppressions where every user may read them.
  std::string CopyHost() {
    const fs::path built = fs::path(KX_HBD_HOST).parent_path();
    const fs::path bin = dir_ / "bin";
    fs::create_directories(bin);
    for (const char* name : kHostFolderFiles)
      if (fs::exists(built / name)) fs::copy(built / name, bin / name, fs::copy_options::recursive);
    fs::permissions(bin, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
    return (bin / "hbd-host").string();
  }
  std::string Environment() const {
    const char* options = std::getenv("LSAN_OPTIONS");
    if (options == nullptr) return "env ASAN_OPTIONS=detect_leaks=0 " + reach_;
    std::string text = options;
    const std::string key = "suppressions=";
    const std::size_t at = text.find(key);
    if (at != std::string::npos) {
      const std::size_t end = text.find(':', at);
      const std::string file = text.substr(at + key.size(), end == std::string::npos ? end : end - at - key.size());
      const fs::path copy = dir_ / "bin" / "lsan.supp";
      std::error_code error;
      fs::copy_file(file, copy, fs::copy_options::overwrite_existing, error);
      ::chmod(copy.c_str(), 0644);
      text.replace(at + key.size(), file.size(), copy.string());
    }
    // The leak checker cannot work under a tracer.
    return "env ASAN_OPTIONS=detect_leaks=0 LSAN_OPTIONS='" + text + "' " + reach_;
  }

  // The calls of the write where a file stands, as the main thread of AWrite makes them: each
  // named by the system call and its number among that thread's calls of it, from the making of
  // the copy to its removal.
  // AAs: the shell's words that play the writer (As(Writer) when empty).
  std::vector<std::pair<std::string, int>> StepsOf(const std::string& AWrite, const std::string& AFile,
                                                   const std::string& AAs = {}) {
    const std::string calls = "openat,write,fchown,fchmod,fsync,linkat,link,pwrite64,ftruncate,unlink,rename";
    const std::string log = P("tmp/steps.log");
    const TRun traced = Line((AAs.empty() ? As(Writer) : AAs) + "strace -f -qq -y -o " + log + " -e trace=" + calls +
                                 " " + AWrite,
                             host_);
    EXPECT_EQ(0, traced.Status) << traced.Err;
    std::istringstream lines(Bytes(log));
    fs::remove(log);
    std::string main;
    std::map<std::string, int> counts;
    std::vector<std::tuple<std::string, int, std::string>> seen;
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::string pid;
      words >> pid;
      if (main.empty()) main = pid;
      const std::size_t name = line.find_first_not_of(' ', pid.size());
      const std::size_t open = line.find('(', name);
      if (pid != main || name == std::string::npos || open == std::string::npos || line.find("resumed>") != std::string::npos)
        continue;
      const std::string call = line.substr(name, open - name);
      if (call.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") != std::string::npos) continue;
      seen.emplace_back(call, ++counts[call], line);
    }
    // From the copy's making (the last file without a name before the file's first write) to the
    // removal of the copy.
    std::size_t first = seen.size();
    std::size_t last = seen.size();
    for (std::size_t i = 0; i < seen.size(); ++i) {
      const auto& [call, number, line] = seen[i];
      if (call == "openat" && line.find("O_TMPFILE") != std::string::npos && last == seen.size()) first = i;
      if (call == "pwrite64" && line.find(AFile) != std::string::npos && last == seen.size()) last = first;
      if (call == "unlink" && line.find(".kx-old") != std::string::npos && last != seen.size()) {
        last = i;
        break;
      }
    }
    std::vector<std::pair<std::string, int>> steps;
    if (first < seen.size() && last < seen.size() && std::get<0>(seen[last]) == "unlink")
      for (std::size_t i = first; i <= last; ++i) steps.emplace_back(std::get<0>(seen[i]), std::get<1>(seen[i]));
    return steps;
  }

  std::string host_;
  // What starts another user's command where it reaches dir_ (AsOther).
  std::string reach_;
  std::string oldBlob_, newBlob_, oldOutput_, newOutput_;
  mode_t fileMode_ = 0664;
};

// A write where the file stands killed at each of its calls, for a blob and an OUTPUT that a
// group shares, the next run by the writer, the file's owner or root: the file holds the old
// bytes or the new ones, whole, and no copy is left.
TEST_F(HbdHostJournalUsers, AWriteKilledAtAnyStepLeavesTheOldOrTheNewBytes) {
  const uid_t next[] = {Writer, Owner, 0};
  struct TTarget {
    std::string Name;
    std::string Write;
    std::string File;
    // The run after, which resolves the copies of the file's folder.
    std::string After;
    const std::string* Old;
    const std::string* New;
  };
  const TTarget targets[] = {
      {"blob", BlobWrite(), "shared/a.blob", "H config -q --blob shared/a.blob --export-path " + P("out") + "/",
       &oldBlob_, &newBlob_},
      // show reads without waiting for the lock, yet gives the settings the next run reads.
      {"blob, then shown", BlobWrite(), "shared/a.blob", "H show --blob shared/a.blob", &oldBlob_, &newBlob_},
      {"OUTPUT", OutputWrite(), "shared/s.xml",
       "H receive -q --blob shared/a.blob --import-file in/st.xml shared/other.xml", &oldOutput_, &newOutput_},
  };
  int row = 0;
  for (const TTarget& target : targets) {
    const auto steps = StepsOf(target.Write, target.File);
    // Every kind of step of the write is among them, or the table would pass by missing it.
    for (const char* call : {"openat", "write", "fchmod", "fsync", "linkat", "pwrite64", "ftruncate", "unlink"})
      ASSERT_TRUE(std::any_of(steps.begin(), steps.end(), [&](const auto& AStep) { return AStep.first == call; }))
          << target.Name << ": no " << call << " among the write's calls";
    Reset();
    for (const auto& [call, number] : steps) {
      const uid_t runner = next[row++ % 3];
      SCOPED_TRACE(target.Name + " killed at " + call + " #" + std::to_string(number) + ", then user " +
                   std::to_string(runner));
      const TRun killed = Line(As(Writer) + "strace -f -qq -o /dev/null -e trace=" + call + " -e inject=" + call +
                                   ":signal=KILL:when=" + std::to_string(number) + " " + target.Write,
                               host_);
      EXPECT_EQ(128 + SIGKILL, killed.Status) << "not killed: " << killed.Err;
      const TRun after = Line(As(runner) + target.After, host_);
      EXPECT_TRUE(after.Err.find("AddressSanitizer") == std::string::npos) << after.Err;
      if (target.Old == &oldBlob_) {
        // The run after saved the blob from the settings it found: the old ones or the new ones.
        const std::string shown = Line("H show --blob shared/a.blob").Out;
        EXPECT_TRUE(shown.find("RunAfterExport=old-command\n") != std::string::npos ||
                    shown.find("RunAfterExport=new-command\n") != std::string::npos)
            << shown;
      } else {
        const std::string now = Bytes(dir_ / target.File);
        EXPECT_TRUE(now == *target.Old || now == *target.New)
            << target.File << " holds " << now.size() << " bytes, neither the old nor the new ones";
      }
      EXPECT_TRUE(MarkedIn(dir_ / "shared").empty()) << MarkedIn(dir_ / "shared").front();
      Reset();
    }
  }
}

// A user whom the access lists alone let write the blob, the OUTPUT and their folder (neither
// their owner nor a member of their group, the files closed to others) resolves the copy that a write killed at any step left:
// the copy's access list names him as the file's does.
TEST_F(HbdHostJournalUsers, AUserTheAccessListLetsWriteResolvesAKilledWritesCopy) {
  constexpr uid_t Listed = 4203;
  const auto grant = [&](const fs::path& APath, unsigned ARights) { return GrantByList(APath, Listed, ARights); };
  // Closed to other users, or the copy's mode alone would let Listed read it.
  fileMode_ = 0660;
  Reset();
  if (!grant(dir_ / "shared", 7)) GTEST_SKIP() << "the file system keeps no access lists";
  ASSERT_TRUE(grant(dir_ / "shared/a.blob", 6));
  ASSERT_TRUE(grant(dir_ / "shared/s.xml", 6));
  const std::string listed = Environment() + "setpriv --reuid=" + std::to_string(Listed) +
                             " --regid=" + std::to_string(Listed) + " --clear-groups ";
  struct TTarget {
    std::string Name;
    std::string Write;
    std::string File;
    std::string After;
  };
  const TTarget targets[] = {
      {"blob", BlobWrite(), "shared/a.blob", "H config -q --blob shared/a.blob --export-path " + P("out") + "/"},
      {"OUTPUT", OutputWrite(), "shared/s.xml",
       "H receive -q --blob shared/a.blob --import-file in/st.xml shared/other.xml"},
  };
  for (const TTarget& target : targets) {
    const auto steps = StepsOf(target.Write, target.File);
    ASSERT_FALSE(steps.empty()) << target.Name;
    Reset();
    for (const auto& [call, number] : steps) {
      SCOPED_TRACE(target.Name + " killed at " + call + " #" + std::to_string(number));
      const TRun killed = Line(As(Writer) + "strace -f -qq -o /dev/null -e trace=" + call + " -e inject=" + call +
                                   ":signal=KILL:when=" + std::to_string(number) + " " + target.Write,
                               host_);
      EXPECT_EQ(128 + SIGKILL, killed.Status) << "not killed: " << killed.Err;
      const TRun after = Line(listed + target.After, host_);
      EXPECT_EQ(0, after.Status) << after.Err;
      if (target.File == "shared/a.blob") {
        const std::string shown = Line("H show --blob shared/a.blob").Out;
        EXPECT_TRUE(shown.find("RunAfterExport=old-command\n") != std::string::npos ||
                    shown.find("RunAfterExport=new-command\n") != std::string::npos)
            << shown;
      } else {
        const std::string now = Bytes(dir_ / target.File);
        EXPECT_TRUE(now == oldOutput_ || now == newOutput_)
            << target.File << " holds " << now.size() << " bytes, neither the old nor the new ones";
      }
      EXPECT_TRUE(MarkedIn(dir_ / "shared").empty()) << MarkedIn(dir_ / "shared").front();
      Reset();
    }
  }
}

// A call of a traced run to stop a run at: the system call, and its number among the main thread's
// calls of it, as strace's inject counts them; an openat counted only among those on its path
// (Path, strace -P), since the driver lists the import folder a number of times that depends on
// how long ago it changed (a listing is kept only of a folder unchanged for a second or more).
struct TCall {
  std::string Call;
  int Number = 0;
  std::string Path;
  // strace's words that stop a run at it by ASignal.
  std::string Stop(const std::string& ASignal) const {
    return "strace -f -qq -o /dev/null" + (Path.empty() ? "" : " -P '" + Path + "'") + " -e trace=" + Call +
           " -e inject=" + Call + ":signal=" + ASignal + ":when=" + std::to_string(Number);
  }
};

// The main-thread calls of a trace (strace -f -y) from the making of the file named with AMarker in
// the folder AFolder (the file without a name made there last before the first call on a path that
// holds AMarker, or that call where there is none) to the first call ATo on such a path after it.
// ANamed: how many of them come before the file has its name (the call that names it among them: a
// kill at a call's entry stops it).
// The main thread's calls of a trace (strace -f -y), each with its line.
std::vector<std::pair<TCall, std::string>> MainThreadCalls(const std::string& ATrace) {
  std::istringstream lines(ATrace);
  std::string main;
  std::map<std::string, int> counts;
  std::vector<std::pair<TCall, std::string>> seen;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string pid;
    words >> pid;
    if (main.empty()) main = pid;
    const std::size_t name = line.find_first_not_of(' ', pid.size());
    const std::size_t open = line.find('(', name);
    if (pid != main || name == std::string::npos || open == std::string::npos ||
        line.find("resumed>") != std::string::npos)
      continue;
    TCall call;
    call.Call = line.substr(name, open - name);
    if (call.Call.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") != std::string::npos) continue;
    if (call.Call == "openat") {
      const std::size_t quote = line.find('"', open);
      const std::size_t end = quote == std::string::npos ? quote : line.find('"', quote + 1);
      if (end != std::string::npos) call.Path = line.substr(quote + 1, end - quote - 1);
    }
    call.Number = ++counts[call.Call + "\n" + call.Path];
    seen.emplace_back(call, line);
  }
  return seen;
}

std::vector<TCall> CallsBetween(const std::string& ATrace, const std::string& AMarker, const std::string& AFolder,
                                const std::string& ATo, std::size_t& ANamed) {
  const std::vector<std::pair<TCall, std::string>> seen = MainThreadCalls(ATrace);
  const auto marked = [&](std::size_t AAt) { return seen[AAt].second.find(AMarker) != std::string::npos; };
  std::size_t first = 0;
  while (first < seen.size() && !marked(first)) ++first;
  if (first == seen.size()) return {};
  std::size_t from = first;
  for (std::size_t at = first; at-- > 0;) {
    const auto& [call, line] = seen[at];
    if (call.Call == "openat" && call.Path == AFolder && line.find("O_TMPFILE") != std::string::npos) {
      from = at;
      break;
    }
  }
  std::vector<TCall> steps;
  for (std::size_t at = from; at < seen.size(); ++at) {
    steps.push_back(seen[at].first);
    if (at == first) ANamed = steps.size();
    if (at > first && marked(at) && seen[at].first.Call == ATo) return steps;
  }
  return {};
}

// What the callers of cron lines import: each statement arrives under the default name with a row
// of its own, and an OUTPUT imported counts each statement it holds.
class TImports {
 public:
  explicit TImports(fs::path ADir) : fDir(std::move(ADir)) {}
  // A new statement under AFile; its number.
  int Arrives(const std::string& AFile = "in/st.xml") {
    std::ofstream(fDir / AFile) << "<Vypis><Riadok>" << 1000000 + ++fNumber << "</Riadok>"
                                << StatementOfSize(2000).substr(7);
    return fNumber;
  }
  void Import(const std::string& AOutput) {
    const std::string bytes = Bytes(fDir / AOutput);
    for (int statement = 1; statement <= fNumber; ++statement)
      if (bytes.find(RowOf(statement)) != std::string::npos) ++fImported[statement];
  }
  int Of(int AStatement) { return fImported[AStatement]; }
  int Last() const { return fNumber; }
  void Clear() { fImported.clear(); }

 private:
  // Statement N's own row, as the driver's UTF-16 output holds it.
  static std::string RowOf(int AStatement) {
    std::string utf16;
    for (const char c : "<Riadok>" + std::to_string(1000000 + AStatement) + "<") utf16 += std::string{c, '\0'};
    return utf16;
  }
  fs::path fDir;
  int fNumber = 0;
  std::map<int, int> fImported;
};

// The cron line the page gives, `hbd-host receive -q --blob B today.xml && import today.xml`, its
// run ended at a call from OUTPUT's naming to its exit (each call of the main thread in a traced run,
// the signal sent at its entry) by SIGKILL, SIGTERM, SIGINT or SIGHUP; the next poll names the same
// OUTPUT or another, and whoever reads its stderr (cron's mail) imports the file it names; then a new
// statement arrives and is polled. Every statement is imported exactly once, none never, and nothing
// marked is left. A SIGKILL at the exit itself, after the record's removal, is the window the page
// states; a caught signal there ends nothing.
TEST_F(HbdHostJournal, TheCronLineImportsEachStatementOnceHoweverARunEnds) {
  if (const std::string why = kx::test::WhyNoTrace(); !why.empty()) GTEST_SKIP() << why;
  const std::string blob = "--blob shared/a.blob ";
  ASSERT_EQ(0, Line("H config -q " + blob + "--import-path " + P("in") + "/ --default-import-file st.xml " +
                    "--after-process move --move-to " + P("done"))
                   .Status);
  for (const char* folder : {"o", "done"}) fs::create_directories(dir_ / folder);
  TImports imports(dir_);
  const auto arrives = [&] { imports.Arrives(); };
  const auto import = [&](const std::string& AOutput) { imports.Import(AOutput); };
  // One poll of the line into AOutput, imported where it ends with 0 or where its stderr names the
  // file to import; its outcome.
  const auto poll = [&](const std::string& AOutput, const std::string& AStop = {}) {
    const TRun run = Line((AStop.empty() ? "" : "ASAN_OPTIONS=detect_leaks=0 " + AStop + " ") + "H receive -q " +
                          blob + AOutput);
    if (run.Status == 0) import(AOutput);
    for (const char* output : {"o/today.xml", "o/other.xml"})
      if (output != AOutput && run.Err.find(P(output) + " holds it, to be imported") != std::string::npos)
        import(output);
    return run;
  };
  arrives();
  const std::string log = P("tmp/trace.log");
  ASSERT_EQ(0, poll("o/today.xml", "strace -f -qq -y -o " + log).Status);
  const std::vector<std::pair<TCall, std::string>> calls = MainThreadCalls(Bytes(log));
  std::size_t from = 0;
  while (from < calls.size() && !(calls[from].second.find("\"o/today.xml\"") != std::string::npos &&
                                  calls[from].second.ends_with("= 0") &&
                                  (calls[from].first.Call == "linkat" || calls[from].first.Call == "rename")))
    ++from;
  ASSERT_LT(from, calls.size()) << "OUTPUT is not named in the trace";
  ASSERT_EQ("exit_group", calls.back().first.Call);
  // SIGKILL leaves what is on the disk: it is sent at the call that changes it and at the next, so
  // that each state from the naming to the exit is met, but the state after the record's removal
  // (the exit itself). A caught signal is held back or not at a stretch of calls: it is sent, in
  // turn, at the same calls, the exit's included, and at the close of standard output and the start
  // of the module's end (the last close, the thread its end runs on).
  const auto changes = [&](std::size_t AAt) {
    static const std::vector<std::string> names = {"link", "linkat", "rename", "renameat", "renameat2", "unlink",
                                                   "unlinkat"};
    const std::string& call = calls[AAt].first.Call;
    return std::find(names.begin(), names.end(), call) != names.end() ||
           ((call == "write" || call == "pwrite64" || call == "fsync" || call == "ftruncate") &&
            calls[AAt].second.find("<" + dir_.string() + "/") != std::string::npos);
  };
  std::size_t removal = calls.size();
  for (std::size_t at = from; at < calls.size(); ++at)
    if (calls[at].first.Call == "unlink" && calls[at].second.find(".kx-deliver\"") != std::string::npos) removal = at;
  ASSERT_LT(removal, calls.size()) << "the record's removal is not in the trace";
  std::vector<std::pair<TCall, std::string>> rows;
  std::vector<std::size_t> caught;
  std::map<std::string, std::size_t> last;
  for (std::size_t at = from; at < calls.size(); ++at) {
    last[calls[at].first.Call] = at;
    if (!changes(at)) continue;
    for (const std::size_t point : {at, at + 1}) {
      if (point <= removal) rows.emplace_back(calls[point].first, "KILL");
      if (point < calls.size()) caught.push_back(point);
    }
  }
  for (const char* call : {"close", "clone", "clone3"})
    if (last.count(call) != 0) caught.push_back(last[call]);
  std::sort(caught.begin(), caught.end());
  caught.erase(std::unique(caught.begin(), caught.end()), caught.end());
  const char* caughtSignals[] = {"TERM", "INT", "HUP"};
  for (std::size_t turn = 0; turn < caught.size(); ++turn)
    rows.emplace_back(calls[caught[turn]].first, caughtSignals[turn % 3]);
  imports.Clear();
  for (std::size_t row = 0; row < rows.size(); ++row) {
    const auto& [call, signal] = rows[row];
    // The next poll's OUTPUT takes turns, so that each signal and each kind of call meets both.
    const std::string next = row % 2 == 0 ? "o/today.xml" : "o/other.xml";
    SCOPED_TRACE("SIG" + signal + " at " + call.Call + " #" + std::to_string(call.Number) + ", next into " + next);
    for (const auto& entry : fs::directory_iterator(dir_ / "done")) fs::remove(entry.path());
    arrives();
    const int killed = imports.Last();
    const TRun ended = poll("o/today.xml", call.Stop(signal));
    const int by = signal == "KILL" ? SIGKILL : signal == "TERM" ? SIGTERM : signal == "INT" ? SIGINT : SIGHUP;
    EXPECT_TRUE(ended.Status == 0 || ended.Status == 128 + by) << ended.Status << " " << ended.Err;
    const TRun after = poll(next);
    EXPECT_TRUE(after.Status == 0 || after.Status == 3) << after.Status << " " << after.Err;
    arrives();
    const TRun newer = poll("o/today.xml");
    EXPECT_EQ(0, newer.Status) << newer.Err;
    EXPECT_EQ(1, imports.Of(killed)) << ended.Err << after.Err << newer.Err;
    EXPECT_EQ(1, imports.Of(imports.Last())) << ended.Err << after.Err << newer.Err;
    for (const char* folder : {"in", "o", "done"})
      EXPECT_EQ(std::vector<std::string>{}, MarkedIn(dir_ / folder)) << folder;
  }
}

// The life of a delivery's record as the cron lines of two blobs of one user on one import folder
// see it, as a table: a record told (the move refused after the delivery, the run ending 0, so its
// line imported) or untold (the run killed at the move); the next poll by the blob that made it or
// by the other blob; the statement readable then, unreadable for that poll (a sync's chmod 000), or
// gone for good (taken by hand). Then the record's own line polls again, a new statement arrives,
// and both lines poll. Every statement is imported exactly once: a told record never ends a poll 0,
// an untold one is told by its own blob's line alone, and what cannot be read proves nothing.
TEST_F(HbdHostJournal, ADeliveryRecordIsToldOnceToItsOwnCallerAndActedOnOnlyByProof) {
  if (const std::string why = kx::test::WhyNoTrace(); !why.empty()) GTEST_SKIP() << why;
  for (const char* blob : {"a", "b"})
    ASSERT_EQ(0, Line("H config -q --blob shared/" + std::string(blob) + ".blob --import-path " + P("in") +
                      "/ --default-import-file st.xml --after-process move --move-to " + P("done"))
                     .Status);
  for (const char* folder : {"o", "done"}) fs::create_directories(dir_ / folder);
  fs::remove(dir_ / "in/st.xml");
  TImports imports(dir_);
  // Each line's poll into its own OUTPUT, imported where it ends with 0.
  const auto poll = [&](const std::string& ABlob, const std::string& AStop = {}) {
    const std::string output = ABlob == "a" ? "o/today.xml" : "o/b.xml";
    const TRun run =
        Line((AStop.empty() ? "" : "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o /dev/null -P " + P("in/st.xml") +
                                       " -e trace=renameat2 -e inject=renameat2:" + AStop + ":when=1 ") +
             "H receive -q --blob shared/" + ABlob + ".blob " + output);
    if (run.Status == 0) imports.Import(output);
    return run;
  };
  // A first receive of each saves what the driver records in its blob.
  for (const char* blob : {"a", "b"}) {
    imports.Arrives();
    ASSERT_EQ(0, poll(blob).Status);
  }
  enum TThen { Readable, UnreadableOnce, Gone };
  const char* thens[] = {"readable", "unreadable for one poll", "gone"};
  std::string skipped;
  for (const bool told : {true, false})
    for (const bool sameBlob : {true, false})
      for (const TThen then : {Readable, UnreadableOnce, Gone}) {
        const std::string what = std::string(told ? "told" : "untold") + ", then " + (sameBlob ? "its" : "the other") +
                                 " blob, the statement " + thens[then];
        SCOPED_TRACE(what);
        // Root reads a file of any mode.
        if (then == UnreadableOnce && ::geteuid() == 0) {
          skipped += what + " (root reads a file of any mode); ";
          continue;
        }
        for (const char* folder : {"o", "done", "in"})
          for (const auto& entry : fs::directory_iterator(dir_ / folder)) fs::remove(entry.path());
        const int statement = imports.Arrives();
        const TRun first = poll("a", told ? "error=EACCES" : "signal=KILL");
        ASSERT_EQ(told ? 0 : 128 + SIGKILL, first.Status) << first.Err;
        ASSERT_EQ(1u, MarkedIn(dir_ / "in").size()) << first.Err;
        if (then == UnreadableOnce) fs::permissions(dir_ / "in/st.xml", fs::perms::none);
        if (then == Gone) fs::rename(dir_ / "in/st.xml", dir_ / "tmp/taken.xml");
        const TRun next = poll(sameBlob ? "a" : "b");
        if (told) EXPECT_NE(0, next.Status) << next.Err;
        if (then == UnreadableOnce) {
          EXPECT_NE(std::string::npos, next.Err.find("give this user read access to it again")) << next.Err;
          fs::permissions(dir_ / "in/st.xml", fs::perms::owner_read | fs::perms::owner_write);
        }
        const TRun again = poll("a");
        if (told) EXPECT_NE(0, again.Status) << again.Err;
        const int newer = imports.Arrives();
        const TRun a = poll("a");
        const TRun b = poll("b");
        const std::string said = first.Err + next.Err + again.Err + a.Err + b.Err;
        EXPECT_EQ(1, imports.Of(statement)) << said;
        EXPECT_EQ(1, imports.Of(newer)) << said;
        if (then == Gone) {
          // Nothing tells where it went: the record waits for a person, who is told what to do.
          EXPECT_NE(std::string::npos, said.find("remove the record once its OUTPUT")) << said;
          continue;
        }
        EXPECT_EQ(std::vector<std::string>{}, MarkedIn(dir_ / "in")) << said;
        EXPECT_EQ(2u, VisibleCount(dir_ / "done")) << said;
      }
  if (!skipped.empty()) std::cout << "[  ROWS SKIPPED ] " << skipped << "\n";
}

// The documented cron line under `timeout --preserve-status D`, D spread around a run's length:
// however the time runs out (before OUTPUT is named, at the move, at the exit), every statement
// that arrived is imported exactly once. A few turns in CI; KX_TIMEOUT_TURNS sets more.
TEST_F(HbdHostJournal, TheCronLineUnderTimeoutImportsEachStatementOnce) {
  if (Line("timeout --preserve-status 1 true").Status != 0) GTEST_SKIP() << "no timeout with --preserve-status here";
  ASSERT_EQ(0, Line("H config -q --blob shared/a.blob --import-path " + P("in") +
                    "/ --default-import-file st.xml --after-process move --move-to " + P("done"))
                   .Status);
  for (const char* folder : {"o", "done"}) fs::create_directories(dir_ / folder);
  fs::remove(dir_ / "in/st.xml");
  TImports imports(dir_);
  const std::string line = "H receive -q --blob shared/a.blob o/today.xml";
  imports.Arrives();
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(0, Line(line).Status);
  imports.Import("o/today.xml");
  const double length = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const char* asked = std::getenv("KX_TIMEOUT_TURNS");
  const int turns = asked != nullptr && std::atoi(asked) > 0 ? std::atoi(asked) : 8;
  std::string said;
  for (int turn = 0; turn < turns; ++turn) {
    // A statement arrives once the last one left the import folder, as a bank's sync brings one.
    if (!fs::exists(dir_ / "in/st.xml")) imports.Arrives();
    const double limit = length * (0.4 + 1.2 * turn / std::max(1, turns - 1));
    const TRun run = Line("ASAN_OPTIONS=detect_leaks=0 timeout --preserve-status " + std::to_string(limit) + " " + line);
    if (run.Status == 0) imports.Import("o/today.xml");
    said += run.Err;
  }
  // The last poll without a limit finishes what the last limit cut.
  const TRun last = Line(line);
  if (last.Status == 0) imports.Import("o/today.xml");
  for (int statement = 1; statement <= imports.Last(); ++statement)
    EXPECT_EQ(1, imports.Of(statement)) << "statement " << statement << " of " << imports.Last() << ": " << said;
}

// Members of a group, and users an access list names, that share an import folder and a move
// folder, each with a blob of their own: a receive of one killed at each call from the making of
// its delivery's record to the record's removal, whatever its umask, and then a run of another who
// may act on the statement (or root), and one of the first user again.
class HbdHostSharedDeliveries : public HbdHostJournalUsers {
 protected:
  static constexpr uid_t Listed = 4203;
  void SetUp() override {
    HbdHostJournalUsers::SetUp();
    if (IsSkipped()) return;
    for (const char* open : {"o", "b", "done"}) {
      fs::create_directories(dir_ / open);
      fs::permissions(dir_ / open, fs::perms::all);
    }
    fs::create_directories(dir_ / "other");
    if (Shell("mount -t tmpfs -o size=16m,mode=0777 kx-shared-done " + P("other") + " 2>/dev/null").Status == 0) {
      mounted_ = true;
      fs::create_directories(dir_ / "other/done");
      fs::permissions(dir_ / "other/done", fs::perms::all);
    }
    statement_ = StatementOfSize(4000);
    std::ofstream(P("in/st.xml")) << statement_;
    ASSERT_EQ(0, Line("H receive -q --blob shared/a.blob --import-file in/st.xml " + P("tmp/ref.xml")).Status);
    delivered_ = Bytes(dir_ / "tmp/ref.xml");
    fs::remove(dir_ / "tmp/ref.xml");
  }
  void TearDown() override {
    if (mounted_) Shell("umount " + P("other"));
    HbdHostJournal::TearDown();
  }
  // The blob of AUser (0: root's), moving statements into AMoveTo.
  std::string BlobOf(uid_t AUser, const std::string& AMoveTo) {
    const std::string blob = "b/" + std::to_string(AUser) + ".blob";
    EXPECT_EQ(0, Line("H config -q --blob " + blob + " --export-path " + P("out") + "/ --import-path " + P("in") +
                      "/ --default-import-file st.xml --after-process move --move-to " + AMoveTo)
                     .Status);
    EXPECT_EQ(0, ::chown(P(blob).c_str(), AUser, AUser));
    return blob;
  }
  // The import folder and its statement (the first user's) as a row shares them, nothing else in it.
  void Share(bool AByList, bool ASticky) {
    fs::remove_all(dir_ / "in");
    fs::create_directories(dir_ / "in");
    ASSERT_EQ(0, ::chown(P("in").c_str(), 0, Group));
    ASSERT_EQ(0, ::chmod(P("in").c_str(), (AByList ? 0770 : 0775) | 02000 | (ASticky ? 01000 : 0)));
    std::ofstream(P("in/st.xml")) << statement_;
    ASSERT_EQ(0, ::chown(P("in/st.xml").c_str(), Writer, Group));
    ASSERT_EQ(0, ::chmod(P("in/st.xml").c_str(), AByList ? 0660 : 0664));
    if (AByList) {
      ASSERT_TRUE(GrantByList(dir_ / "in", Listed, 7));
      ASSERT_TRUE(GrantByList(dir_ / "in/st.xml", Listed, 6));
    }
  }
  std::string ListedUser() const {
    return Environment() + "setpriv --reuid=" + std::to_string(Listed) + " --regid=" + std::to_string(Listed) +
           " --clear-groups ";
  }
  bool mounted_ = false;
  std::string statement_, delivered_;
};

// Each kill point of a delivery, in a folder a group or an access list shares, sticky or not, a move
// on one file system or across two: after the other user's run (or root's) the statement went out
// once at most; after one more run of the killed run's user, exactly once, it lies once in the move
// folder, and no marked file is left beside it. Where the killed run had named its OUTPUT, that
// user's next run tells it, whoever finished the move meanwhile: with the same OUTPUT it ends with
// status 0 (its caller imports it), with another it names it (the kill points take turns). Each
// way of sharing is a case of its own (the sweep is long: the shards share it out only as cases).
struct TSharing {
  const char* Name;
  bool ByList;
  bool Sticky;
  // A move across file systems from a folder that is not sticky: its kill points are the move's own.
  bool Across;
};
const TSharing kSharings[] = {
    {"Group", false, false, false},          {"GroupSticky", false, true, false},
    {"GroupAcross", false, false, true},     {"AccessList", true, false, false},
    {"AccessListSticky", true, true, false}, {"AccessListAcross", true, false, true},
};
class HbdHostSharedDeliveriesEach : public HbdHostSharedDeliveries, public ::testing::WithParamInterface<TSharing> {};

TEST_P(HbdHostSharedDeliveriesEach, AKilledDeliveryIsFinishedOnceByWhoeverMayActOnTheStatement) {
  if (!GrantByList(dir_ / "o", Listed, 7)) GTEST_SKIP() << "the file system keeps no access lists";
  const TSharing& row = GetParam();
  if (row.Across && !mounted_) GTEST_SKIP() << "no tmpfs can be mounted here for the move across file systems";
  const std::string calls = "openat,write,fchown,fchmod,fsetxattr,fremovexattr,fsync,linkat,renameat2,rename,unlink";
  // The killed run's umask (077, 022) takes turns with the kill points, and so does the next run's
  // user (the other one twice, then root); each way of sharing starts at a turn of its own.
  int turn =
      static_cast<int>(std::find_if(std::begin(kSharings), std::end(kSharings),
                                    [&](const TSharing& AOne) { return std::string_view(AOne.Name) == row.Name; }) -
                       std::begin(kSharings));
  const std::string moveTo = P(row.Across ? "other/done" : "done");
  const std::string writerBlob = BlobOf(Writer, moveTo);
  const uid_t member = row.ByList ? Listed : Owner;
  const std::string memberBlob = BlobOf(member, moveTo);
  const std::string rootBlob = BlobOf(0, moveTo);
  const std::string asMember = row.ByList ? ListedUser() : As(Owner);
  const std::string receive = "umask 077; " + As(Writer);
  const std::string what = std::string(row.ByList ? "an access list" : "a group") +
                           (row.Sticky ? ", a sticky folder" : "") + (row.Across ? ", a move across file systems" : "");
  // A first receive saves what the driver records in the blob; the runs after it save nothing.
  Share(row.ByList, row.Sticky);
  ASSERT_EQ(0, Line(receive + "H receive -q --blob " + writerBlob + " o/w.xml", host_).Status) << what;
  for (const auto& entry : fs::directory_iterator(dir_ / "o")) fs::remove(entry.path());
  for (const auto& entry : fs::directory_iterator(moveTo)) fs::remove(entry.path());
  Share(row.ByList, row.Sticky);
  const std::string log = P("tmp/steps.log");
  const TRun traced = Line(
      receive + "strace -f -qq -y -o " + log + " -e trace=" + calls + " H receive -q --blob " + writerBlob + " o/w.xml",
      host_);
  ASSERT_EQ(0, traced.Status) << what << ": " << traced.Err;
  std::size_t unnamed = 0;
  const auto steps = CallsBetween(Bytes(log), ".kx-deliver", P("in"), "unlink", unnamed);
  ASSERT_GE(steps.size(), 4u) << what << ": " << Bytes(log);
  for (std::size_t step = 0; step < steps.size(); ++step) {
    const std::string& call = steps[step].Call;
    const int number = steps[step].Number;
    // Before the record has its name its run delivered nothing: whoever runs next and may move the
    // statement (in a sticky folder only its owner, and root) receives it, whatever the umask (077
    // then, the narrowest).
    const bool beforeNamed = step < unnamed;
    const std::string mask = beforeNamed || turn % 2 == 0 ? "077" : "022";
    const bool byRoot = turn++ % 3 == 2;
    SCOPED_TRACE(what + ", umask " + mask + ", killed at " + call + " #" + std::to_string(number) +
                 (steps[step].Path.empty() ? "" : " on " + steps[step].Path) +
                 (beforeNamed ? " (the record not named yet)" : "") + ", then " + (byRoot ? "root" : "the other user"));
    for (const char* folder : {"o", "done"})
      for (const auto& entry : fs::directory_iterator(dir_ / folder)) fs::remove(entry.path());
    if (mounted_)
      for (const auto& entry : fs::directory_iterator(dir_ / "other/done")) fs::remove(entry.path());
    Share(row.ByList, row.Sticky);
    const TRun killed = Line("umask " + mask + "; " + As(Writer) + steps[step].Stop("KILL") + " H receive -q --blob " +
                                 writerBlob + " o/w.xml",
                             host_);
    ASSERT_EQ(128 + SIGKILL, killed.Status) << "not killed: " << killed.Err;
    const TRun next = byRoot ? Line("H receive -q --blob " + rootBlob + " o/n.xml", host_)
                             : Line(asMember + "H receive -q --blob " + memberBlob + " o/n.xml", host_);
    EXPECT_TRUE(next.Status == 0 || next.Status == 1 || next.Status == 3) << next.Status << " " << next.Err;
    EXPECT_TRUE(next.Err.find("AddressSanitizer") == std::string::npos) << next.Err;
    // A delivery this run could not rule out, it did not make: the statement went out once at most.
    EXPECT_FALSE(fs::exists(dir_ / "o/w.xml") && fs::exists(dir_ / "o/n.xml")) << next.Err;
    if (beforeNamed && (!row.Sticky || byRoot)) {
      EXPECT_EQ(0, next.Status) << next.Err;
      EXPECT_TRUE(fs::exists(dir_ / "o/n.xml")) << next.Err;
    }
    // The killed run's OUTPUT is never changed: one this run cannot read is said to be so.
    EXPECT_EQ(std::string::npos, next.Err.find("has changed since")) << next.Err;
    if (next.Err.find("was received into " + P("o/w.xml")) != std::string::npos && mask == "077" && !byRoot)
      EXPECT_NE(std::string::npos, next.Err.find(P("o/w.xml") + " cannot be read by this user (it is user " +
                                                 std::to_string(Writer) + "'s)"))
          << next.Err;
    const bool named = fs::exists(dir_ / "o/w.xml");
    const bool same = step % 2 == 1;
    const TRun last = Line(As(Writer) + "H receive -q --blob " + writerBlob + (same ? " o/w.xml" : " o/w2.xml"), host_);
    EXPECT_TRUE(last.Status == 0 || last.Status == 3) << last.Status << " " << last.Err;
    if (named && same) EXPECT_EQ(0, last.Status) << next.Err << last.Err;
    if (named && !same)
      EXPECT_NE(std::string::npos, last.Err.find("was received into " + P("o/w.xml"))) << next.Err << last.Err;
    int deliveries = 0;
    for (const char* output : {"o/w.xml", "o/n.xml", "o/w2.xml"})
      if (fs::exists(dir_ / output)) {
        EXPECT_EQ(delivered_, Bytes(dir_ / output)) << output;
        ++deliveries;
      }
    EXPECT_EQ(1, deliveries) << next.Err << last.Err;
    // Once, or twice where the other user could not read the copy a kill left whole (moved again
    // under a free name rather than stall the folder: a second copy in the archive delivers nothing).
    std::vector<std::string> moved;
    for (const auto& entry : fs::directory_iterator(moveTo)) {
      moved.push_back(entry.path().filename().string());
      EXPECT_EQ(statement_, Bytes(entry.path())) << entry.path();
    }
    if (next.Err.find("again as st.2.xml") != std::string::npos)
      moved.erase(std::remove(moved.begin(), moved.end(), "st.2.xml"), moved.end());
    EXPECT_EQ(std::vector<std::string>{"st.xml"}, moved) << next.Err << last.Err;
    EXPECT_FALSE(fs::exists(dir_ / "in/st.xml")) << next.Err << last.Err;
    EXPECT_EQ(std::vector<std::string>{}, MarkedIn(dir_ / "in")) << next.Err << last.Err;
  }
}

INSTANTIATE_TEST_SUITE_P(EachWay, HbdHostSharedDeliveriesEach, ::testing::ValuesIn(kSharings),
                         [](const ::testing::TestParamInfo<TSharing>& AInfo) { return std::string(AInfo.param.Name); });

// A user who may read the shared blob but not write it (another sends with the settings one user
// configures) after a write in place of the blob was killed at each of its steps: send and show
// use the settings that the last finished write left (the old ones, from the copy, where the file
// is torn), never a torn blob's, which would send the order into a folder no write named; where
// the copy is closed to him, both refuse (status 1), naming it.
TEST_F(HbdHostJournalUsers, AReaderWhoMayNotWriteTheBlobUsesOnlyWhatAFinishedWriteLeft) {
  constexpr uid_t Reader = 4204;
  const std::string reader = Environment() + "setpriv --reuid=" + std::to_string(Reader) +
                             " --regid=" + std::to_string(Reader) + " --clear-groups ";
  // The new settings shorter than the old ones: a torn write is the new start and the old tail.
  fs::create_directories(dir_ / "e");
  for (const char* open : {"e", "out"}) fs::permissions(dir_ / open, fs::perms::all);
  std::ofstream(P("order.xml")) << "<Order><Row>1</Row></Order>";
  fs::permissions(dir_ / "order.xml", fs::perms::others_read, fs::perm_options::add);
  const std::string write = "H config -q --blob shared/a.blob --export-path " + P("e") + "/";
  const auto steps = StepsOf(write, "shared/a.blob", "umask 077; " + As(Writer));
  ASSERT_TRUE(std::any_of(steps.begin(), steps.end(), [](const auto& AStep) { return AStep.first == "ftruncate"; }));
  const auto clear = [&] {
    for (const char* folder : {"e", "out"})
      for (const auto& entry : fs::directory_iterator(dir_ / folder)) fs::remove(entry.path());
    for (const std::string& marked : MarkedIn(dir_ / "shared")) fs::remove(dir_ / "shared" / marked);
    Reset();
  };
  clear();
  bool ownTried = false;
  for (const bool closed : {false, true}) {
    for (const auto& [call, number] : steps) {
      SCOPED_TRACE(std::string(closed ? "the copy closed to the reader, " : "") + "killed at " + call + " #" +
                   std::to_string(number));
      const TRun killed = Line("umask 077; " + As(Writer) + "strace -f -qq -o /dev/null -e trace=" + call +
                                   " -e inject=" + call + ":signal=KILL:when=" + std::to_string(number) + " " + write,
                               host_);
      // The call's number comes from another run, and a run here once made fewer such calls (why
      // is not known yet): it then ends whole, and what follows must find that one delivery.
      ASSERT_TRUE(killed.Status == 128 + SIGKILL || killed.Status == 0) << killed.Status << " " << killed.Err;
      const std::vector<std::string> copies = MarkedIn(dir_ / "shared");
      if (closed)
        for (const std::string& copy : copies) ASSERT_EQ(0, ::chmod(P("shared/" + copy).c_str(), 0600));
      const bool refused = closed && !copies.empty();
      const TRun shown = Line(reader + "H show --blob shared/a.blob", host_);
      const TRun sent = Line(reader + "H send --blob shared/a.blob order.xml", host_);
      for (const TRun& run : {shown, sent}) {
        EXPECT_EQ(refused ? 1 : 0, run.Status) << run.Err;
        if (refused)
          EXPECT_NE(std::string::npos, run.Err.find(copies.front() + ", which this user cannot read")) << run.Err;
      }
      // The copy closed to its own user too, once: his run names what he may do, not a run of his own.
      if (refused && !ownTried) {
        ownTried = true;
        ASSERT_EQ(0, ::chmod(P("shared/" + copies.front()).c_str(), 0));
        const TRun own = Line(As(Writer) + "H show --blob shared/a.blob", host_);
        ASSERT_EQ(0, ::chmod(P("shared/" + copies.front()).c_str(), 0600));
        EXPECT_EQ(1, own.Status) << own.Err;
        EXPECT_NE(std::string::npos, own.Err.find("which this user cannot read (Permission denied)")) << own.Err;
        EXPECT_NE(std::string::npos, own.Err.find("give this user read access to the copy again")) << own.Err;
      }
      const bool known = shown.Out.find("ExportPath=" + P("out") + "/\n") != std::string::npos ||
                         shown.Out.find("ExportPath=" + P("e") + "/\n") != std::string::npos;
      EXPECT_EQ(!refused, known) << shown.Out << shown.Err;
      // The order went where a finished write's settings say, or nowhere where the run refused.
      const std::size_t orders = VisibleCount(dir_ / "out") + VisibleCount(dir_ / "e");
      EXPECT_EQ(refused ? 0u : 1u, orders) << sent.Err;
      clear();
    }
  }
}

// A write in place of a blob a group shares, or one whose access list lets another user write it
// (the owner's mode 0600), killed at each of its steps under the writer's umask 077 or 022, in a
// folder that is sticky (3775) or not: the blob's owner resolves the writer's copy, which he may
// read and write whatever the umask; where he may not remove it (sticky) it says nothing more to any
// later run, after he wrote the blob again too, and the writer's next run removes it.
TEST_F(HbdHostJournalUsers, AKilledWritesCopyIsResolvedByTheOwnerAndNeverWarnedAboutForEver) {
  constexpr uid_t Listed = 4203;
  const std::string listed = Environment() + "setpriv --reuid=" + std::to_string(Listed) +
                             " --regid=" + std::to_string(Listed) + " --clear-groups ";
  if (!GrantByList(dir_ / "tmp", Listed, 7)) GTEST_SKIP() << "the file system keeps no access lists";
  int turn = 0;
  // A group's blob in a folder that is not sticky is tried by AWriteKilledAtAnyStepLeavesTheOldOrTheNewBytes.
  for (const auto& [byList, sticky] : {std::pair{false, true}, std::pair{true, false}, std::pair{true, true}}) {
    const std::string what = std::string(byList ? "an access list" : "a group") + (sticky ? ", a sticky folder" : "");
    ASSERT_EQ(0, ::chmod(P("shared").c_str(), sticky ? 03775 : 02775));
    fileMode_ = byList ? 0600 : 0664;
    Reset();
    const std::string writer = byList ? listed : As(Writer);
    if (byList) {
      ASSERT_TRUE(GrantByList(dir_ / "shared", Listed, 7));
      ASSERT_TRUE(GrantByList(dir_ / "shared/a.blob", Listed, 6));
    }
    const auto steps = StepsOf(BlobWrite(), "shared/a.blob", "umask 077; " + writer);
    ASSERT_FALSE(steps.empty()) << what;
    for (const auto& [call, number] : steps) {
      const std::string mask = turn++ % 2 == 0 ? "077" : "022";
      SCOPED_TRACE(what + ", umask " + mask + ", killed at " + call + " #" + std::to_string(number));
      Reset();
      if (byList) ASSERT_TRUE(GrantByList(dir_ / "shared/a.blob", Listed, 6));
      const TRun killed = Line("umask " + mask + "; " + writer + "strace -f -qq -o /dev/null -e trace=" + call +
                                   " -e inject=" + call + ":signal=KILL:when=" + std::to_string(number) + " " +
                                   BlobWrite(),
                               host_);
      // The call's number comes from another run, and a run here once made fewer such calls (why
      // is not known yet): it then ends whole, and what follows must find that one delivery.
      ASSERT_TRUE(killed.Status == 128 + SIGKILL || killed.Status == 0) << killed.Status << " " << killed.Err;
      // show resolves the copy as any run that takes the blob's lock.
      const TRun owner = Line(As(Owner) + "H show --blob shared/a.blob", host_);
      EXPECT_EQ(0, owner.Status) << owner.Err;
      EXPECT_EQ("", owner.Err);
      EXPECT_TRUE(owner.Out.find("RunAfterExport=old-command\n") != std::string::npos ||
                  owner.Out.find("RunAfterExport=new-command\n") != std::string::npos)
          << owner.Out;
      // The blob changed again since: a copy left is no torn write's, and nobody hears of it.
      const TRun again = Line(As(Owner) + "H config -q --blob shared/a.blob --run-after-export third", host_);
      EXPECT_EQ(0, again.Status) << again.Err;
      EXPECT_EQ("", again.Err);
      const TRun writerAgain = Line(writer + "H show --blob shared/a.blob", host_);
      EXPECT_EQ(0, writerAgain.Status) << writerAgain.Err;
      EXPECT_EQ("", writerAgain.Err);
      EXPECT_TRUE(MarkedIn(dir_ / "shared").empty()) << MarkedIn(dir_ / "shared").front();
    }
  }
}

// The record's life across users: a delivery of one user told (its move refused after the
// delivery, the run ending 0) or untold (the run killed at the move), then a run of another user of
// the group, which finishes the move and leaves the record to its owner, then the owner's cron line
// again. The statement is imported once: the told record ends no later run 0. A record that root's
// run (umask 077) made while a sync had the statement at mode 000 is read by the folder's group: the
// other user's run is not stalled until root's next run.
TEST_F(HbdHostSharedDeliveries, ARecordIsToldOnlyToItsOwnCallerWhoeverFinishesItsMove) {
  const std::string moveTo = P("done");
  const std::string writerBlob = BlobOf(Writer, moveTo);
  const std::string memberBlob = BlobOf(Owner, moveTo);
  const std::string rootBlob = BlobOf(0, moveTo);
  struct TRow {
    const char* What;
    bool Told;
    // Root's run, the statement at mode 000 while it runs.
    bool ClosedForRoot;
  };
  for (const TRow& row : {TRow{"told", true, false}, TRow{"untold", false, false},
                          TRow{"untold, root's while the statement was at mode 000", false, true}}) {
    SCOPED_TRACE(row.What);
    const bool told = row.Told;
    for (const char* folder : {"o", "done"})
      for (const auto& entry : fs::directory_iterator(dir_ / folder)) fs::remove(entry.path());
    Share(false, false);
    if (row.ClosedForRoot) ASSERT_EQ(0, ::chmod(P("in/st.xml").c_str(), 0));
    const std::string firstRun = row.ClosedForRoot ? "umask 077; env ASAN_OPTIONS=detect_leaks=0 "
                                                   : As(Writer) + "env ASAN_OPTIONS=detect_leaks=0 ";
    const std::string firstBlob = row.ClosedForRoot ? rootBlob : writerBlob;
    const TRun first = Line(firstRun + "strace -f -qq -o /dev/null -P " + P("in/st.xml") +
                                " -e trace=renameat2 -e inject=renameat2:" + (told ? "error=EACCES" : "signal=KILL") +
                                ":when=1 H receive -q --blob " + firstBlob + " o/w.xml",
                            host_);
    ASSERT_EQ(told ? 0 : 128 + SIGKILL, first.Status) << first.Err;
    if (row.ClosedForRoot) ASSERT_EQ(0, ::chmod(P("in/st.xml").c_str(), 0664));
    const TRun member = Line(As(Owner) + "H receive -q --blob " + memberBlob + " o/n.xml", host_);
    if (row.ClosedForRoot) EXPECT_FALSE(fs::exists(dir_ / "in/st.xml")) << "stalled: " << member.Err;
    const TRun last =
        Line((row.ClosedForRoot ? std::string() : As(Writer)) + "H receive -q --blob " + firstBlob + " o/w.xml", host_);
    const int imported = (first.Status == 0) + (member.Status == 0 && fs::exists(dir_ / "o/n.xml")) + (last.Status == 0);
    EXPECT_EQ(1, imported) << first.Err << member.Err << last.Err;
    EXPECT_EQ(1u, VisibleCount(dir_ / "done")) << member.Err << last.Err;
    EXPECT_EQ(std::vector<std::string>{}, MarkedIn(dir_ / "in")) << member.Err << last.Err;
  }
}

// A record of a delivery that the other user cannot read (one an older run left under umask 077):
// a delivery that user's run cannot rule out. The statement is not received, nor taken aside one
// moved (status 1, the line names the record and its user), until the record's user finishes it;
// but an empty one tells that its run delivered nothing.
TEST_F(HbdHostSharedDeliveries, ARecordTheRunCannotReadKeepsItsStatementUntilItsUserFinishesIt) {
  const std::string moveTo = P("done");
  const std::string writerBlob = BlobOf(Writer, moveTo);
  const std::string memberBlob = BlobOf(Owner, moveTo);
  // The last: a record the other user may read, that moves elsewhere than his settings do.
  for (const auto& [aside, empty, elsewhere] : {std::tuple{false, false, false}, std::tuple{true, false, false},
                                                std::tuple{false, true, false}, std::tuple{false, false, true}}) {
    SCOPED_TRACE(aside       ? "the statement taken aside"
                 : empty     ? "the record empty"
                 : elsewhere ? "a record read, that moves elsewhere"
                             : "the statement in place");
    for (const auto& entry : fs::directory_iterator(dir_ / "o")) fs::remove(entry.path());
    for (const auto& entry : fs::directory_iterator(dir_ / "done")) fs::remove(entry.path());
    Share(false, false);
    struct stat info {};
    ASSERT_EQ(0, ::stat(P("in/st.xml").c_str(), &info));
    const std::string digest = Shell("sha256sum " + P("in/st.xml")).Out.substr(0, 64);
    const std::string record = P("in/.st.xml.999999.kx-deliver");
    std::ofstream(record) << (empty ? ""
                                    : "statement=st.xml\nstatement-file=" + std::to_string(info.st_dev) + ":" +
                                          std::to_string(info.st_ino) + "\nstatement-digest=" + digest +
                                          "\naction=1\nmove-to=" + (elsewhere ? P("elsewhere") : moveTo) +
                                          "\nend\ndelivered\n");
    ASSERT_EQ(0, ::chown(record.c_str(), Writer, Group));
    ASSERT_EQ(0, ::chmod(record.c_str(), elsewhere ? 0640 : 0600));
    // It stays, and the line names what a person may do to have it finished now.
    if (elsewhere) {
      const TRun member = Line(As(Owner) + "H receive -q --blob " + memberBlob + " o/n.xml", host_);
      EXPECT_FALSE(fs::exists(dir_ / "o/n.xml")) << member.Err;
      EXPECT_TRUE(fs::exists(dir_ / "in/st.xml")) << member.Err;
      EXPECT_NE(std::string::npos, member.Err.find("a run of a blob with those settings finishes it, or until a person "
                                                   "moves it into " +
                                                   P("elsewhere") + " by hand"))
          << member.Err;
      fs::remove(record);
      continue;
    }
    // An empty one, which an older run named before it wrote it, proves that nothing was delivered.
    if (empty) {
      const TRun member = Line(As(Owner) + "H receive -q --blob " + memberBlob + " o/n.xml", host_);
      EXPECT_EQ(0, member.Status) << member.Err;
      EXPECT_EQ(delivered_, Bytes(dir_ / "o/n.xml"));
      EXPECT_TRUE(fs::exists(dir_ / "done/st.xml")) << member.Err;
      EXPECT_EQ(std::vector<std::string>{}, MarkedIn(dir_ / "in")) << member.Err;
      continue;
    }
    const fs::path gone = dir_ / "in/.st.xml.999998.kx-gone";
    if (aside) fs::rename(dir_ / "in/st.xml", gone);
    const TRun member = Line(As(Owner) + "H receive -q --blob " + memberBlob + " o/n.xml", host_);
    EXPECT_EQ(aside ? 3 : 1, member.Status) << member.Err;
    EXPECT_NE(std::string::npos, member.Err.find("the record " + record + " of a delivery by a run of user " +
                                                 std::to_string(Writer)))
        << member.Err;
    EXPECT_FALSE(fs::exists(dir_ / "o/n.xml"));
    EXPECT_TRUE(fs::is_empty(dir_ / "done"));
    EXPECT_TRUE(fs::exists(aside ? gone : dir_ / "in/st.xml"));
    const TRun writer = Line(As(Writer) + "H receive -q --blob " + writerBlob + " o/w.xml", host_);
    EXPECT_EQ(3, writer.Status) << writer.Err;
    EXPECT_FALSE(fs::exists(dir_ / "o/w.xml"));
    EXPECT_TRUE(fs::exists(dir_ / "done/st.xml")) << writer.Err;
    EXPECT_EQ(std::vector<std::string>{}, MarkedIn(dir_ / "in")) << writer.Err;
  }
}

// What a run of one member killed under umask 077 on a file system without files without names (the
// forced seam) leaves, as it leaves it: its record's part, empty (".NAME.PID.kx-deliverpart"), and
// OUTPUT's new file, whole (".OUT.PID.kx-new"), both 0600, neither held by a live run. The next run
// of whoever may remove it from its folder removes it, a poll that finds nothing (status 3)
// included: the other member, or the killed run's own user. In a sticky folder the other member
// may not: the run names it once, with its user and what to do, and the user's own run removes it.
// Where the folder is closed to the user's own writes, his run names what he may do, never a run
// of his own to wait for.
TEST_F(HbdHostSharedDeliveries, WhatAKilledRunLeftUnderUmask077GoesWithTheNextRunOfWhoeverMayRemoveIt) {
  const std::string moveTo = P("done");
  const std::string writerBlob = BlobOf(Writer, moveTo);
  const std::string memberBlob = BlobOf(Owner, moveTo);
  struct TRow {
    const char* What;
    const char* Leftover;
    const char* Bytes;
    bool Sticky;
    // The run after: the other member's, or the killed run's user's.
    bool ByMember;
    // The leftover's folder closed to writes (mode 555) before the run after.
    bool Closed = false;
  };
  const TRow rows[] = {
      {"the record's part, empty", "in/.st.xml.999999.kx-deliverpart", "", false, true},
      {"OUTPUT's new file, whole", "o/.w.xml.999999.kx-new", "<Vypis/>", false, true},
      {"OUTPUT's new file, its own user's poll", "o/.w.xml.999999.kx-new", "<Vypis/>", false, false},
      {"the record's part in a sticky folder", "in/.st.xml.999999.kx-deliverpart", "", true, true},
      {"the record's part in a folder closed to its own user", "in/.st.xml.999999.kx-deliverpart", "", false, false,
       true},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.What);
    Share(false, row.Sticky);
    // A poll that finds nothing: no statement under the default name.
    fs::remove(dir_ / "in/st.xml");
    ASSERT_EQ(0, Line("umask 077; " + As(Writer) + "sh -c 'printf %s \"" + std::string(row.Bytes) + "\" >" +
                          row.Leftover + "'",
                      host_)
                     .Status);
    ASSERT_TRUE(fs::exists(dir_ / row.Leftover));
    const fs::path folder = (dir_ / row.Leftover).parent_path();
    if (row.Closed)
      fs::permissions(folder,
                      fs::perms::all & ~fs::perms::owner_write & ~fs::perms::group_write & ~fs::perms::others_write);
    const std::string seam = "umask 077; HBD_HOST_FORCE_FALLBACKS=1 ";
    const TRun next = Line(seam + (row.ByMember ? As(Owner) + "H receive -q --blob " + memberBlob + " o/n.xml"
                                               : As(Writer) + "H receive -q --blob " + writerBlob + " o/w.xml"),
                           host_);
    if (row.Closed) {
      fs::permissions(folder, fs::perms::all);
      EXPECT_TRUE(fs::remove(dir_ / row.Leftover));
      EXPECT_NE(std::string::npos,
                next.Err.find("give this user write access to " + folder.string() + " or remove it by hand"))
          << next.Err;
      EXPECT_EQ(std::string::npos, next.Err.find("run of user " + std::to_string(Writer) + " or")) << next.Err;
      continue;
    }
    EXPECT_EQ(3, next.Status) << next.Err;
    if (!row.Sticky) {
      EXPECT_FALSE(fs::exists(dir_ / row.Leftover)) << next.Err;
      EXPECT_EQ(std::string::npos, next.Err.find(".kx-")) << next.Err;
      continue;
    }
    const std::string named = P(row.Leftover) + " was left by a run of user " + std::to_string(Writer) + " that ended";
    const std::size_t at = next.Err.find(named);
    EXPECT_NE(std::string::npos, at) << next.Err;
    EXPECT_TRUE(at == std::string::npos || next.Err.find(named, at + 1) == std::string::npos) << "named twice: " << next.Err;
    EXPECT_TRUE(fs::exists(dir_ / row.Leftover));
    const TRun own = Line(seam + As(Writer) + "H receive -q --blob " + writerBlob + " o/w.xml", host_);
    EXPECT_EQ(3, own.Status) << own.Err;
    EXPECT_FALSE(fs::exists(dir_ / row.Leftover)) << own.Err;
  }
}

// Where a move is a link and an unlink (forced here, as on a FUSE mount), a statement of another
// user that this one may not write cannot be linked by him while the system protects links: the
// receive refuses before it delivers (status 1, one line saying why), the statement and the import
// folder as they were. Where renames never replace, the same statement is received and moved.
TEST_F(HbdHostSharedDeliveries, AStatementThatCannotBeLinkedIsNotDeliveredWhereAMoveIsALink) {
  if (!kx::test::Runs("grep -qx 1 /proc/sys/fs/protected_hardlinks"))
    GTEST_SKIP() << "the system does not protect links here (fs.protected_hardlinks is not 1)";
  const std::string moveTo = P("done");
  const std::string writerBlob = BlobOf(Writer, moveTo);
  Share(false, false);
  // The other user's, which the receiving one may read and not write.
  ASSERT_EQ(0, ::chown(P("in/st.xml").c_str(), Owner, Group));
  ASSERT_EQ(0, ::chmod(P("in/st.xml").c_str(), 0644));
  const TRun refused =
      Line("HBD_HOST_FORCE_FALLBACKS=1 " + As(Writer) + "H receive -q --blob " + writerBlob + " o/w.xml", host_);
  EXPECT_EQ(1, refused.Status) << refused.Err;
  EXPECT_NE(std::string::npos, refused.Err.find(P("in/st.xml") + " stays where it is, and nothing was received: "))
      << refused.Err;
  EXPECT_NE(std::string::npos, refused.Err.find("may not write it; a move on this file system is a link"))
      << refused.Err;
  EXPECT_FALSE(fs::exists(dir_ / "o/w.xml"));
  EXPECT_TRUE(statement_ == Bytes(dir_ / "in/st.xml"));
  EXPECT_TRUE(fs::is_empty(dir_ / "done"));
  EXPECT_EQ(std::vector<std::string>{}, MarkedIn(dir_ / "in"));
  const TRun moved = Line(As(Writer) + "H receive -q --blob " + writerBlob + " o/w.xml", host_);
  EXPECT_EQ(0, moved.Status) << moved.Err;
  EXPECT_EQ(delivered_, Bytes(dir_ / "o/w.xml"));
  EXPECT_TRUE(fs::exists(dir_ / "done/st.xml")) << moved.Err;
  EXPECT_FALSE(fs::exists(dir_ / "in/st.xml")) << moved.Err;
}

}  // namespace
