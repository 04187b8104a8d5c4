/*
 * Tests the store that keeps profiling records as bytes in a stream, either in memory or in a
 * temporary file. A store is initialised and its stream prepared, a method is registered to obtain
 * an id, and enter and exit records then refer to that id. The export reads the stream back in
 * order, looks up each id in the registry, feeds the output and leaves both stream and registry
 * empty, even after an error. Ids are therefore good only until the next export or clear, and
 * callers must register again.
 */
#include "profiler/uProfilerDataStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "ProfilerTestOutput.h"
#include "ProfilerTestStore.h"
#include "profiler/uKRLWriteBufferedStream.h"

namespace kx {
namespace {

using test::TRecordingOutput;

using test::TMemoryDataStore;

// Gives a store ready to record. PrepareStream opens the record stream that several tests reach
// into directly, so it has to follow Initialize here.
Ref<TKxProfilerDataStore> NewStore(bool AInMemory) {
  Ref<TKxProfilerDataStore> store =
      AInMemory ? Ref<TKxProfilerDataStore>(MakeRef<TMemoryDataStore>()) : MakeRef<TKxProfilerDataStore>();
  store->Initialize();
  store->PrepareStream();
  return store;
}

// Copies the raw records out for comparison. It works for in-memory stores only: with the file
// stream the reference cast throws std::bad_cast.
std::vector<std::uint8_t> StoreContent(TKxProfilerDataStore& AStore) {
  auto& s = dynamic_cast<TMemoryStream&>(*AStore.RecordStream());
  const auto* p = static_cast<const std::uint8_t*>(s.Memory());
  return std::vector<std::uint8_t>(p, p + s.Size());
}

// Demands the complete message of an EProfiler; exceptions of other types pass through and fail
// the test.
void ExpectProfilerError(const std::function<void()>& ACall, StringView AMessage) {
  try {
    ACall();
    ADD_FAILURE() << "no error";
  } catch (const EProfiler& e) {
    EXPECT_EQ(e.Message(), String(AMessage));
  }
}

TEST(ProfilerDataStore, RegistryGivesOneIdAMethodAndThread) {
  Ref<TKxProfilerDataStore> store = NewStore(true);
  const std::uint32_t id = store->RegisterMethod(u"BO", u"TFoo", u"Load", 1234);
  // The id is computed from the area, class, method and thread, not counted up, so it can be
  // written here as a constant. RecordBytes below relies on the same value.
  EXPECT_EQ(id, 0x581A2FD9u);
  EXPECT_EQ(store->RegisterMethod(u"BO", u"TFoo", u"Load", 1234), id);
  // The thread belongs to the key, so the same method on thread 1235 is a second entry with its
  // own id.
  const std::uint32_t other = store->RegisterMethod(u"BO", u"TFoo", u"Load", 1235);
  EXPECT_NE(other, id);
  // This interface is fetched once and still used after ClearData, which empties the list without
  // replacing it.
  auto internals = As<IKxHashListInternals>(store->MethodsList());
  EXPECT_EQ(internals->GetCount(), 2);
  EXPECT_EQ(store->MethodsList()->GetMethodByID(other)->GetThreadID(), 1235u);
  ExpectProfilerError([&] { store->MethodsList()->GetMethodByID(12345); }, u"Cannot find method!");
  // After a clear the same method is registered anew with the same id.
  store->ClearData();
  EXPECT_EQ(internals->GetCount(), 0);
  ExpectProfilerError([&] { store->MethodsList()->GetMethodByID(id); }, u"Cannot find method!");
  EXPECT_EQ(store->RegisterMethod(u"BO", u"TFoo", u"Load", 1234), id);
  EXPECT_EQ(store->MethodsList()->GetMethodByID(id)->GetMethod(), u"Load");
}

TEST(ProfilerDataStore, RecordBytes) {
  Ref<TKxProfilerDataStore> store = NewStore(true);
  const std::uint32_t id = store->RegisterMethod(u"BO", u"TFoo", u"Load", 1234);
  store->EnterProc(id, 1234, 0x0102030405060708LL, nullptr);
  Ref<IKxMethodData> md = MakeRef<TKxMethodData>(std::vector<String>{u"a"}, std::vector<TVarRec>{TVarRec(true)});
  store->ExitProc(id, 1234, 9, md);
  // A record is one tag byte, four bytes of id, eight bytes of counter and one byte telling
  // whether method data follow, 14 bytes in all. Numbers have their low byte first, so id
  // 0x581A2FD9 appears as D9 2F 1A 58. The thread is not stored, because the id already implies
  // it.
  const std::vector<std::uint8_t> expected = {
      2, 0xD9, 0x2F, 0x1A, 0x58, 8, 7, 6, 5, 4, 3, 2, 1, 4,                              // enter, no data
      3, 0xD9, 0x2F, 0x1A, 0x58, 9, 0, 0, 0, 0, 0, 0, 0, 5,                              // exit with data
      1, 1, 0, 0, 0, 1, 0, 0, 0, 'a', 0, 1, 0, 0, 0, '1', 0};                             // its stream form
  EXPECT_EQ(StoreContent(*store), expected);
}

TEST(ProfilerDataStore, ExportReplaysInOrderAndLeavesStreamAndRegistryEmpty) {
  for (bool inMemory : {true, false}) {
    Ref<TKxProfilerDataStore> store = NewStore(inMemory);
    EXPECT_EQ(store->TempFileName().empty(), inMemory);
    const std::uint32_t a = store->RegisterMethod(u"BO", u"TFoo", u"A", 1);
    const std::uint32_t b = store->RegisterMethod(u"BO", u"TFoo", u"B", 1);
    Ref<IKxMethodData> md = MakeRef<TKxMethodData>(std::vector<String>{u"n"}, std::vector<TVarRec>{TVarRec(std::int32_t{3})});
    // A runs from 10 to 30 and B from 12 to 20 inside it. B completes first with 8 ticks and
    // caller A, then A with 20 and no caller, and only A carries method data.
    store->EnterProc(a, 1, 10, md);
    store->EnterProc(b, 1, 12, nullptr);
    store->ExitProc(b, 1, 20, nullptr);
    store->ExitProc(a, 1, 30, md);
    Ref<TRecordingOutput> out = MakeRef<TRecordingOutput>();
    store->ExportStatistics(out, ogbAreaClassMethod);
    EXPECT_EQ(out->completed, (std::vector<std::string>{"B 8 A", "A 20 -"}));
    EXPECT_EQ(out->withEnterMD, 1);
    EXPECT_EQ(out->withExitMD, 1);
    EXPECT_EQ(out->finished, 1);
    EXPECT_EQ(store->RecordStream()->Size(), 0);
    EXPECT_EQ(As<IKxHashListInternals>(store->MethodsList())->GetCount(), 0);
    // A second export replays nothing and only finishes.
    Ref<TRecordingOutput> again = MakeRef<TRecordingOutput>();
    store->ExportStatistics(again, ogbArea);
    EXPECT_TRUE(again->completed.empty());
    EXPECT_TRUE(again->entered.empty());
    EXPECT_EQ(again->finished, 1);
    EXPECT_EQ(store->RecordStream()->Size(), 0);
    // Recording goes on into the same stream.
    store->EnterProc(store->RegisterMethod(u"BO", u"TFoo", u"A", 1), 1, 5, nullptr);
    EXPECT_GT(store->RecordStream()->Size(), 0);
  }
}

TEST(ProfilerDataStore, BrokenStreamsStopTheExportWithoutFinishAndAreStillCleared) {
  struct TCase {
    const char* name;
    std::function<void(TKxProfilerDataStore&)> prepare;
    String message;
  };
  // Writes past EnterProc and ExitProc straight into the stream, to plant records the store itself
  // would not produce.
  auto writeBytes = [](TKxProfilerDataStore& s, std::vector<std::uint8_t> bytes) {
    s.RecordStream()->WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  };
  const std::vector<TCase> cases = {
      {"unexpected record tag", [&](TKxProfilerDataStore& s) { writeBytes(s, {9}); },
       u"Profiler stream: Unexpected TransmitTag 9 Position: 1 Data size: 2"},
      {"method-data tag 6",
       [&](TKxProfilerDataStore& s) {
         const std::uint32_t id = s.RegisterMethod(u"BO", u"TFoo", u"A", 1);
         s.EnterProc(id, 1, 10, nullptr);
         // Offset 13 is the method-data tag: 1 byte of record tag, 4 of id and 8 of counter
         // precede it.
         static_cast<std::uint8_t*>(dynamic_cast<TMemoryStream&>(*s.RecordStream()).Memory())[13] = 6;
       },
       u"Dáta nie sú konzistentné."},
      {"unknown method id",
       [&](TKxProfilerDataStore& s) {
         // The registry is not empty, so the failure comes from id 77 being unknown, not from a
         // missing list.
         s.RegisterMethod(u"BO", u"TFoo", u"A", 1);
         writeBytes(s, {2, 77, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 4});
       },
       u"Cannot find method!"},
  };
  for (const TCase& c : cases) {
    Ref<TKxProfilerDataStore> store = NewStore(true);
    c.prepare(*store);
    Ref<TRecordingOutput> out = MakeRef<TRecordingOutput>();
    ExpectProfilerError([&] { store->ExportStatistics(out, ogbAreaClassMethod); }, c.message);
    // Finish is withheld, so the output can tell a broken replay from a complete one. The store is
    // emptied all the same, otherwise the damaged bytes would spoil each later export.
    EXPECT_EQ(out->finished, 0) << c.name;
    EXPECT_EQ(store->RecordStream()->Size(), 0) << c.name;
    EXPECT_EQ(As<IKxHashListInternals>(store->MethodsList())->GetCount(), 0) << c.name;
  }
  // A stream that ends inside a record gives the stream read error.
  Ref<TKxProfilerDataStore> store = NewStore(true);
  // An enter tag followed by two of the four id bytes.
  writeBytes(*store, {2, 0, 0});
  Ref<TRecordingOutput> out = MakeRef<TRecordingOutput>();
  EXPECT_THROW(store->ExportStatistics(out, ogbAreaClassMethod), EReadError);
  EXPECT_EQ(store->RecordStream()->Size(), 0);
  EXPECT_THROW(store->ExportStatistics(nullptr, ogbArea), EAssertionFailed);
}

TEST(ProfilerDataStore, RecordOfAMethodClearedByAnExportIsDropped) {
  Ref<TKxProfilerDataStore> store = NewStore(true);
  // Registered, then an export takes the recording before the record is written.
  const std::uint32_t late = store->RegisterMethod(u"BO", u"TFoo", u"Late", 1);
  store->ExportStatistics(MakeRef<TRecordingOutput>(), ogbAreaClassMethod);
  store->EnterProc(late, 1, 10, nullptr);
  EXPECT_EQ(store->RecordStream()->Size(), 0);
  const std::uint32_t next = store->RegisterMethod(u"BO", u"TFoo", u"Next", 1);
  store->EnterProc(next, 1, 20, nullptr);
  // Late's enter was lost, so its exit at 30 meets Next, open since 20, and closes that call with
  // 10 ticks.
  store->ExitProc(store->RegisterMethod(u"BO", u"TFoo", u"Late", 1), 1, 30, nullptr);
  Ref<TRecordingOutput> out = MakeRef<TRecordingOutput>();
  store->ExportStatistics(out, ogbAreaClassMethod);
  EXPECT_EQ(out->completed, (std::vector<std::string>{"Next 10 -"}));  // the exit closes the open call
}

TEST(ProfilerDataStore, ExportBeforeAnyRecordingOnlyFinishes) {
  Ref<TKxProfilerDataStore> store = MakeRef<TMemoryDataStore>();
  // PrepareStream is deliberately left out: clearing and exporting must cope with a store that has
  // never recorded.
  store->Initialize();
  store->ClearData();
  Ref<TRecordingOutput> out = MakeRef<TRecordingOutput>();
  store->ExportStatistics(out, ogbAreaClassMethod);
  EXPECT_EQ(out->finished, 1);
  EXPECT_EQ(store->RecordStream()->Size(), 0);
}

TEST(ProfilerDataStore, TemporaryFileIsPrivateAndDeletedAtDispose) {
  Ref<TKxProfilerDataStore> store = NewStore(false);
  const std::string name = StringToUtf8(store->TempFileName());
  ASSERT_FALSE(name.empty());
  struct stat info {};
  ASSERT_EQ(::stat(name.c_str(), &info), 0);
  // The mask covers the permission bits of group and others, so only the owner may have access to
  // the file.
  EXPECT_EQ(info.st_mode & 0077, 0u);
  // A record is written first, so the deletion is checked on a file in use and not merely on an
  // untouched one.
  store->EnterProc(store->RegisterMethod(u"BO", u"T", u"M", 1), 1, 1, nullptr);
  store->Dispose();
  EXPECT_NE(::stat(name.c_str(), &info), 0);
  store->Dispose();  // a second run does nothing
}

TEST(ProfilerDataStoreThreads, ManyThreadsRecordingAtOnceAreAllReplayed) {
  Ref<TKxProfilerDataStore> store = NewStore(false);
  constexpr int kThreads = 8;
  constexpr int kCalls = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // The thread numbers are made up, 100 to 107. The replay builds its stacks from these
      // numbers, so the interleaved records of the eight writers must still nest correctly.
      const auto thread = static_cast<std::uint32_t>(100 + t);
      Ref<IKxMethodData> md = MakeRef<TKxMethodData>(std::vector<String>{u"t"}, std::vector<TVarRec>{TVarRec(std::int32_t{t})});
      for (int i = 0; i < kCalls; ++i) {
        const std::uint32_t outer = store->RegisterMethod(u"BO", u"TFoo", u"Outer", thread);
        const std::uint32_t inner = store->RegisterMethod(u"BO", u"TFoo", u"Inner", thread);
        // In each round Inner lasts from 10i+1 to 10i+3, which is 2, and Outer from 10i to 10i+7,
        // which is 7. The exact texts below can therefore be counted, 4000 of each.
        store->EnterProc(outer, thread, 10 * i, md);
        store->EnterProc(inner, thread, 10 * i + 1, nullptr);
        store->ExitProc(inner, thread, 10 * i + 3, nullptr);
        store->ExitProc(outer, thread, 10 * i + 7, md);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  Ref<TRecordingOutput> out = MakeRef<TRecordingOutput>();
  store->ExportStatistics(out, ogbAreaClassMethod);
  int inner = 0, outer = 0;
  for (const std::string& call : out->completed) {
    if (call == "Inner 2 Outer") ++inner;
    if (call == "Outer 7 -") ++outer;
  }
  EXPECT_EQ(inner, kThreads * kCalls);
  EXPECT_EQ(outer, kThreads * kCalls);
  // The total of 8000 rules out extra calls with a wrong duration or caller beside the expected
  // ones.
  EXPECT_EQ(out->completed.size(), static_cast<std::size_t>(2 * kThreads * kCalls));
  EXPECT_EQ(out->withEnterMD, kThreads * kCalls);
}

}  // namespace
}  // namespace kx
