/*
 * Checks how descriptors open, read, write and close their stored "Data", how an iterator walks
 * them, and how foreign clients change the key that is read. TTestDescriptor and TTestIterator
 * plug small hooks into the base classes, while the fixture supplies the fake key tree and the log
 * of calls that the expectations compare against. Data goes in through a write-only open and the
 * outermost EndUpdate, and comes back through a read-only open. The foreign-client tests change
 * static state, so the order of their calls matters.
 */
#include "backend/uDescriptors.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "DescriptorFixture.h"
#include "app/uLogs.h"
#include "backend/uDescriptorIterators.h"
#include "backend/uNonNativeClient.h"
#include "backend/uBackendContext.h"
#include "core/iKRLKestrelEnv.h"
#include "core/iKRLSystem.h"
#include "core/uKxError.h"
#include "platform/rtl/StringList.h"

namespace kx {
namespace {

using S = std::vector<String>;

// Counts every TTestDescriptor destroyed, the local ones of a test included, so a test sets it to
// zero right before the stretch it measures.
int gFreedDescriptors = 0;

// A descriptor of one text under "\TEST", with hooks into its clearing.
class TTestDescriptor : public TKxVersionStreamedDescriptor {
  KX_DESCRIPTOR_CLASS(TTestDescriptor, TKxVersionStreamedDescriptor)

 public:
  explicit TTestDescriptor(Ref<IKxApplicationContext> AContext) : TKxVersionStreamedDescriptor(std::move(AContext)) {}
  ~TTestDescriptor() override { ++gFreedDescriptors; }

  String GetDescriptorKey() override { return u"\\TEST"; }
  // Off unless a test sets the flag. While it is off, a foreign client still reads the native key.
  bool SupportsNonNativeClient() override { return languages; }
  // The hook runs last, so a hook that throws leaves the clearing counted and the value already
  // empty. Open then sees the exception come out of ClearData.
  void ClearData() override {
    ++clears;
    value.clear();
    if (onClear) onClear();
  }
  // The base part goes first here and in ReadData. The two must keep the same order, because the
  // stream is read back by position.
  void WriteData(TKxWriter& AWriter) override {
    TKxVersionStreamedDescriptor::WriteData(AWriter);
    AWriter.WriteString(value);
  }
  void ReadData(TKxReader& AReader) override {
    TKxVersionStreamedDescriptor::ReadData(AReader);
    value = AReader.ReadString();
  }

  String value;
  int clears = 0;
  bool languages = false;
  std::function<void()> onClear;
};

constexpr std::int32_t TestDescriptorId = 990142;

// A storage that keeps the last array of values written.
class TCapturingStorage : public fakes::TFakeComStorage {
 public:
  using fakes::TFakeComStorage::TFakeComStorage;
  // Keeps the array before passing the call on, so the tree still receives the write and a test
  // can inspect the raw bounds and elements.
  bool WriteValuesEx(StringView AKey, bool ACanCreate, bool AStayIn, StringView ANames, const Variant& AValues) override {
    written = AValues;
    return fakes::TFakeComStorage::WriteValuesEx(AKey, ACanCreate, AStayIn, ANames, AValues);
  }
  Variant written;
};

class Descriptors : public DescriptorFixture {
 protected:
  void SetUp() override {
    DescriptorFixture::SetUp();
    // SetUp runs before each test but the registration outlives a test in the same process. The
    // lookup throws for an unknown id, and only then is the class registered.
    try {
      FindPersistentClass(TestDescriptorId);
    } catch (const KxError&) {
      RegisterPersistentClass(TestDescriptorId, TTestDescriptor::StaticClass());
    }
  }
  // Stores a descriptor of the text under "\TEST\<AId>" through a write-mode open.
  void Store(StringView AId, StringView AValue) {
    // A write-only open succeeds even when the key is not there yet. The ASSERT inside this helper
    // leaves only the helper, not the calling test.
    TTestDescriptor writer(Context());
    ASSERT_TRUE(writer.Open(AId, toWriteOnly));
    writer.value = String(AValue);
    writer.BeginUpdate();
    writer.EndUpdate();
  }
};

TEST_F(Descriptors, OpeningReadsClearsOrClosesByWhatTheKeyHolds) {
  Store(u"A", u"stored");
  // Asking the tree for a path creates the key without any values, which gives a key that exists
  // but has no "Data".
  tree.Key(ROOT, u"\\TEST\\EMPTY");

  // One descriptor serves all the opens below, so each step also shows what the previous open left
  // behind.
  TTestDescriptor descriptor(Context());
  EXPECT_TRUE(descriptor.Open(u"A", toReadOnly));
  EXPECT_EQ(descriptor.value, u"stored");
  EXPECT_EQ(descriptor.ReadVersion(), 1);
  EXPECT_EQ(descriptor.ID(), u"A");
  EXPECT_EQ(descriptor.DefaultKeyPath(), u"\\TEST\\A");

  // A key without "Data" clears and stays open.
  EXPECT_TRUE(descriptor.Open(u"EMPTY", toReadOnly));
  // A count of one also shows that the earlier open of A read its data without clearing first.
  EXPECT_EQ(descriptor.clears, 1);
  EXPECT_EQ(descriptor.value, u"");
  EXPECT_TRUE(descriptor.IsOpen());

  // A missing key closes, and the id is forgotten.
  EXPECT_FALSE(descriptor.Open(u"MISSING", toReadOnly));
  EXPECT_FALSE(descriptor.IsOpen());
  EXPECT_EQ(descriptor.ID(), u"");
  EXPECT_EQ(descriptor.DefaultKeyPath(), u"");

  // An empty key path leaves it closed.
  EXPECT_FALSE(descriptor.OpenParams(toReadOnly, ROOT, u""));
  EXPECT_FALSE(descriptor.IsOpen());

  // The repository of the reads is gone again.
  EXPECT_FALSE(descriptor.HasRepository());
  // Deleting works on a closed descriptor, since the id names the key under the descriptor's own
  // path.
  EXPECT_TRUE(descriptor.Delete(u"A"));
  EXPECT_EQ(tree.Key(ROOT, u"\\TEST").Find(u"A"), nullptr);
}

TEST_F(Descriptors, OpeningFailuresAreWrappedButPassedCodeGoesThrough) {
  tree.Key(ROOT, u"\\TEST\\EMPTY");
  struct Case {
    std::function<void()> raise;
    std::int32_t code;
    String text;
  };
  // An error raised during an open is wrapped as 1805, with the key path, a line break and the
  // inner text. The code 77 is lost that way and only "coded" survives, while 1711 keeps its own
  // code and text.
  const std::vector<Case> cases = {
      {[] { throw Exception(u"broken"); }, 1805, u"Nie je možné otvoriť kľúč \\TEST\\EMPTY.\r\nbroken"},
      {[] { throw KxError(77, u"coded", esSerious); }, 1805, u"Nie je možné otvoriť kľúč \\TEST\\EMPTY.\r\ncoded"},
      {[] { throw KxError(1711, u"passes", esSerious); }, 1711, u"passes"},
  };
  for (const Case& c : cases) {
    TTestDescriptor descriptor(Context());
    // The key EMPTY has no data, so Open goes through ClearData and the hook throws from inside
    // it.
    descriptor.onClear = c.raise;
    try {
      descriptor.Open(u"EMPTY", toReadOnly);
      ADD_FAILURE() << "no error";
    } catch (const KxError& E) {
      EXPECT_EQ(E.ErrorCode(), c.code);
      EXPECT_EQ(E.Message(), c.text);
    }
    // The repository taken for the open has to be given back on the failing path as well.
    EXPECT_FALSE(descriptor.HasRepository());
  }
}

TEST_F(Descriptors, UpdatesAreRefusedReadOnlyAndFlushOnceWhenNested) {
  tree.Key(ROOT, u"\\TEST\\A");
  TTestDescriptor reader(Context());
  ASSERT_TRUE(reader.Open(u"A", toReadOnly));
  try {
    reader.BeginUpdate();
    ADD_FAILURE();
  } catch (const KxError& E) {
    EXPECT_EQ(E.ErrorCode(), 1801);
    EXPECT_EQ(E.Message(), u"TypeOpenInBeginUpdate");
    EXPECT_EQ(E.Severity(), esFatal);
  }
  try {
    // EndUpdate checks the kind of open as BeginUpdate does, with a code of its own, even though
    // no update was ever begun here.
    reader.EndUpdate();
    ADD_FAILURE();
  } catch (const KxError& E) {
    EXPECT_EQ(E.ErrorCode(), 1802);
    EXPECT_EQ(E.Message(), u"TypeOpenInEndUpdate");
  }

  TTestDescriptor writer(Context());
  ASSERT_TRUE(writer.Open(u"A", toWriteOnly));
  // Drops the calls made by the opens, so the pool and write entries below belong to the updates
  // alone.
  log.Clear();
  writer.EndUpdate();  // without BeginUpdate: nothing
  writer.BeginUpdate();
  writer.BeginUpdate();
  writer.value = u"x";
  // Two BeginUpdate calls need two EndUpdate calls. This one only lowers the depth from 2 to 1,
  // and the next one reaches 0 and writes.
  writer.EndUpdate();
  EXPECT_TRUE(CallsStarting(u"WriteValuesEx").empty());
  writer.EndUpdate();
  EXPECT_EQ(CallsStarting(u"WriteValuesEx"), (S{u"WriteValuesEx \\TEST\\A true false Data"}));
  // One repository covers the whole nested update and goes back to the pool after the flush.
  EXPECT_EQ(CallsStarting(u"Pool."), (S{u"Pool.Acquire", u"Pool.Release pooled"}));
  EXPECT_FALSE(writer.HasRepository());
}

TEST_F(Descriptors, RepositoryBracketsShareOneRepository) {
  TTestDescriptor descriptor(Context());
  // The first GetRepository counts as an opening bracket, a repeated one does not. The depth goes
  // 1, 1, then 2 after BeginRepository, and the two EndRepository calls bring it to 1 and 0, where
  // the repository is let go.
  TKxRepository* first = descriptor.GetRepository();
  EXPECT_EQ(descriptor.GetRepository(), first);
  descriptor.BeginRepository();
  descriptor.EndRepository();
  EXPECT_TRUE(descriptor.HasRepository());
  descriptor.EndRepository();
  EXPECT_FALSE(descriptor.HasRepository());
  // If this call took the depth to -1, the BeginRepository that follows would only reach 0 and
  // hold nothing.
  descriptor.EndRepository();  // unmatched: nothing
  descriptor.BeginRepository();
  EXPECT_TRUE(descriptor.HasRepository());
  descriptor.EndRepository();
  EXPECT_FALSE(descriptor.HasRepository());
  // The prefix matches the acquire entries. There were two separate stretches with a repository,
  // hence two entries.
  EXPECT_EQ(CallsStarting(u"Pool.A").size(), 2u);
}

TEST_F(Descriptors, BaseFlushWritesTheParametersWithOneSpareElement) {
  // The local reference stays in the test, so the captured array can be read after the flush.
  auto storage = MakeRef<TCapturingStorage>(tree, log);
  pool->storage = Ref<IKxComStorage>(static_cast<IKxComStorage*>(storage.get()));
  TKxCustomDescriptor descriptor(Context());
  ASSERT_TRUE(descriptor.OpenParams(toWriteOnly, ROOT, u"\\P"));
  // With no parameters the flush makes no storage call at all, not even one with an empty name
  // list.
  descriptor.Flush();  // nothing to write
  EXPECT_TRUE(CallsStarting(u"WriteValuesEx").empty());

  descriptor.Params().NewFromDataType(dtString, u"A")->SetAsString(u"text");
  descriptor.Params().NewFromDataType(dtInteger, u"B")->SetAsInteger(7);
  descriptor.BeginUpdate();
  descriptor.EndUpdate();
  // Each name is followed by a semicolon, the last one too.
  EXPECT_EQ(CallsStarting(u"WriteValuesEx"), (S{u"WriteValuesEx \\P true true A;B;"}));
  ASSERT_TRUE(VarIsArray(storage->written));
  // Two parameters fill elements 0 and 1, yet the upper bound is 2. The spare third element stays
  // empty.
  EXPECT_EQ(VarArrayHighBound(storage->written, 1), 2);
  EXPECT_EQ(VarToStr(VarArrayGet(storage->written, {0})), u"text");
  EXPECT_EQ(VarType(VarArrayGet(storage->written, {1})), varInteger);
  EXPECT_TRUE(VarIsEmpty(VarArrayGet(storage->written, {2})));
  EXPECT_EQ(VarToStr(tree.Key(ROOT, u"\\P").FindValue(u"A")->Data), u"text");

  // Closing also drops the parameters, so they have to be filled again before another write.
  descriptor.Close();
  EXPECT_FALSE(descriptor.IsOpen());
  EXPECT_EQ(descriptor.Params().Count(), 0);
}

TEST_F(Descriptors, ForeignClientsReadLanguageCopiesAndMayNotWrite) {
  Store(u"X", u"native");
  Store(u"Y", u"native only");
  {
    // The copy is stored by opening its full path, while no foreign client is set yet. Once one
    // is, a write-only open is refused.
    TTestDescriptor copy(Context());
    ASSERT_TRUE(copy.OpenParams(toWriteOnly, ROOT, u"\\LANG\\en\\TEST\\X"));
    copy.value = u"english";
    copy.Flush();
  }
  // The switch has to be on as well as the language set. With the language alone, ClientLanguage
  // keeps answering "cs".
  CFxNonNativeClient::SetMultiClient(true);
  CFxNonNativeClient::SetClientLanguage(u"en");
  ASSERT_TRUE(CFxNonNativeClient::IsNonNativeClient());

  TTestDescriptor descriptor(Context());
  descriptor.languages = true;
  ASSERT_TRUE(descriptor.Open(u"X", toReadOnly));
  EXPECT_EQ(descriptor.value, u"english");
  EXPECT_EQ(descriptor.DefaultKeyPath(), u"\\LANG\\en\\TEST\\X");
  // Y has no copy under "\LANG\en", so the open falls back to the native key.
  ASSERT_TRUE(descriptor.Open(u"Y", toReadOnly));
  EXPECT_EQ(descriptor.value, u"native only");

  try {
    // The refusal is raised inside Open and therefore arrives wrapped as 1805, naming the native
    // path and not the language one.
    descriptor.Open(u"X", toWriteOnly);
    ADD_FAILURE();
  } catch (const KxError& E) {
    EXPECT_EQ(E.ErrorCode(), 1805);
    EXPECT_EQ(E.Message(), u"Nie je možné otvoriť kľúč \\TEST\\X.\r\n"
                           u"Descriptor TTestDescriptor nepodporuje zápis v režime cudzojazyčného klienta");
  }

  // A class without language copies reads the native key.
  TTestDescriptor plain(Context());
  ASSERT_TRUE(plain.Open(u"X", toReadOnly));
  EXPECT_EQ(plain.value, u"native");
}

// An iterator over the subkeys of "\TEST".
class TTestIterator : public TKxCustomDescriptorIterator {
 public:
  explicit TTestIterator(Ref<IKxApplicationContext> AContext)
      : TKxCustomDescriptorIterator(std::move(AContext), &TTestDescriptor::CreateDescriptor, nullptr, u"\\TEST") {
    // A virtual call reaches this class's LoadNames only once the base constructor has finished,
    // so CreateFrom has to be called from this body.
    CreateFrom();
  }
  void LoadNames() override { GetRepository()->GetKeyNames(Names()); }
};

TEST_F(Descriptors, IteratorKeepsOneLoadedDescriptor) {
  Store(u"A", u"a");
  Store(u"B", u"b");
  TTestIterator iterator(Context());
  ASSERT_EQ(iterator.Count(), 2);
  // The writers inside Store were destroyed and counted too, so counting starts afresh here.
  gFreedDescriptors = 0;
  TKxCustomDescriptor* first = iterator.Items(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(iterator.Items(0), first);
  EXPECT_EQ(gFreedDescriptors, 0);
  // Asking for another index frees the descriptor held so far, so the pointer in first must not be
  // used from here on.
  TKxCustomDescriptor* second = iterator.Items(1);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(gFreedDescriptors, 1);
  auto* typed = static_cast<TTestDescriptor*>(second);
  ASSERT_TRUE(typed->Open(u"B", toReadOnly));
  EXPECT_EQ(typed->value, u"b");

  EXPECT_EQ(iterator.ItemByName(u"NONE"), nullptr);
  EXPECT_EQ(iterator.LoadByKey(u"NONE"), nullptr);
  EXPECT_NE(iterator.LoadByKey(u"A"), nullptr);

  EXPECT_NE(iterator.NewItem(u"C"), nullptr);
  EXPECT_EQ(iterator.Count(), 3);
  tree.Key(ROOT, u"\\C");  // a key of the same name elsewhere stays
  EXPECT_TRUE(iterator.DeleteItem(u"C"));
  EXPECT_FALSE(iterator.DeleteItem(u"C"));
  EXPECT_NE(tree.Root(ROOT).Find(u"C"), nullptr);
  EXPECT_EQ(tree.Key(ROOT, u"\\TEST").Find(u"C"), nullptr);

  // Rebuilds the names from the tree, where only A and B are left.
  iterator.Refresh();
  EXPECT_EQ(iterator.Count(), 2);
  EXPECT_TRUE(iterator.DeleteAllKey());
  EXPECT_EQ(iterator.Count(), 0);
  // DeleteAllKey removes the iterator's own key as well as the subkeys.
  EXPECT_EQ(tree.Root(ROOT).Find(u"TEST"), nullptr);
}

// A log of the foreign clients that keeps its events.
class TRecordingLog : public TKxCustomLog {
 public:
  TRecordingLog() : TKxCustomLog(u"NonNativeClients", false) {}
  bool GetActive() const override { return true; }
  void WriteEvent(TKxLogLevel ALevel, StringView AText) override { events.push_back({ALevel, String(AText)}); }
  // Formats first and passes through WriteEvent, so plain and formatted events land in one list in
  // the order they came.
  void WriteEventFmt(TKxLogLevel ALevel, StringView AText, FormatArgs AParams) override {
    WriteEvent(ALevel, Format(AText, AParams));
  }
  std::vector<std::pair<TKxLogLevel, String>> events;
};

TEST_F(Descriptors, ForeignClientListRecordsPerThreadAndLogs) {
  TRecordingLog recording;
  // The global pointer must be put back before recording goes out of scope, or it would point at a
  // destroyed log.
  TKxCustomLog* saved = NonNativeClientsLog;
  NonNativeClientsLog = &recording;
  const String id = CFxNonNativeClient::ClientID();

  // The native language makes no record and logs nothing.
  CFxNonNativeClient::SetClientLanguage(u"cs");
  EXPECT_FALSE(CFxNonNativeClient::IsNonNativeClient());
  EXPECT_TRUE(recording.events.empty());

  CFxNonNativeClient::SetClientLanguage(u"en");
  CFxNonNativeClient::SetClientLanguage(u"de");  // the record stays as it is
  EXPECT_TRUE(CFxNonNativeClient::IsNonNativeClient());
  EXPECT_EQ(CFxNonNativeClient::ClientLanguage(), u"cs");  // the multi-client switch is off
  CFxNonNativeClient::SetMultiClient(true);
  EXPECT_EQ(CFxNonNativeClient::ClientLanguage(), u"en");

  bool otherThreadIsForeign = true;
  // The new thread has no record of its own. Joining before the check makes the plain bool safe to
  // read.
  std::thread([&] { otherThreadIsForeign = CFxNonNativeClient::IsNonNativeClient(); }).join();
  EXPECT_FALSE(otherThreadIsForeign);

  CFxNonNativeClient::DeleteClient();
  EXPECT_FALSE(CFxNonNativeClient::IsNonNativeClient());
  NonNativeClientsLog = saved;

  // Setting "de" left no event, because the record of this thread already existed.
  const std::vector<std::pair<TKxLogLevel, String>> expected = {
      {logInfo, u"New client id = " + id},
      {logInfo, u"Client id = " + id + u"; Language = en; IsNonNative = -1"},
      {logNotice, u"Ukončený klient " + id},
  };
  EXPECT_EQ(recording.events, expected);
}

TEST_F(Descriptors, ForeignClientInstrumentsTheLanguageKeyOnce) {
  auto locks = MakeRef<fakes::TFakeComServerLock>();
  // The fake lock is registered under the text of its class id, so the code that asks the factory
  // for the server lock gets this one.
  factory->objects[CLSID_ComServerLock.ToString()] = Ref<IInterface>(static_cast<IKxComServerLock*>(locks.get()));

  // A native client does nothing.
  CFxNonNativeClient::TestInstrumentedStorage(Context());
  EXPECT_TRUE(locks->Calls().empty());
  EXPECT_TRUE(log.Calls().empty());

  CFxNonNativeClient::SetClientLanguage(u"en");
  CFxNonNativeClient::TestInstrumentedStorage(Context());
  CFxNonNativeClient::TestInstrumentedStorage(Context());
  String folder = KRLKestrelEnv::KRLPackagePath();
  // Adds a separator only where the package path lacks one, so the expected file name has exactly
  // one.
  if (folder.empty() || folder.back() != u'/') folder += u'/';
  EXPECT_EQ(CallsStarting(u"LoadKey"), (S{u"LoadKey " + folder + u"Storage.stf"}));
  // The marks are written under the "cs" key although the client's language is "en".
  fakes::TFakeReposKey& key = tree.Key(ROOT, u"\\LANG\\cs");
  ASSERT_NE(key.FindValue(u"InstrumentedAt"), nullptr);
  EXPECT_EQ(VarToStr(key.FindValue(u"InstrumentedBy")->Data), KRLSystem::GetUserName());
  EXPECT_EQ(VarToStr(key.FindValue(u"MachineName")->Data), KRLSystem::GetMachineName());

  // Each call takes the lock and gives it back.
  const std::vector<String> calls = locks->Calls();
  ASSERT_EQ(calls.size(), 4u);
  // Two calls give four entries, with a lock at 0 and 2 and its unlock right after. rfind with
  // position 0 tests for a prefix.
  for (std::size_t i = 0; i < calls.size(); i += 2) {
    EXPECT_EQ(calls[i].rfind(u"Lock ", 0), 0u) << i;
    EXPECT_EQ(calls[i + 1].rfind(u"Unlock ", 0), 0u) << i;
    EXPECT_NE(calls[i].find(KRLSystem::GetMachineName()), String::npos);
    EXPECT_NE(calls[i].find(u" -1"), String::npos);
  }
}

}  // namespace
}  // namespace kx
