/*
 * Covers exception tracking in a program without the throw hook, the text of single stack frames,
 * and the capture of call stacks into lists. The capture tests go through CaptureHere, which
 * reports its own return address, so that a list can be compared with a known frame. Counts are
 * compared with one another and not with fixed numbers, since the depth of the stack depends on
 * the test runner.
 */
#include "platform/rtl/StackTracking.h"

#include <gtest/gtest.h>

#include <array>
#include <exception>
#include <stdexcept>

namespace kx {
namespace {

class StackTracking : public ::testing::Test {
 protected:
  // The installed text function is process-wide and would otherwise still be in place for the next
  // test.
  void TearDown() override { ResetExceptionTracking(); }
};

TEST_F(StackTracking, AProgramWhoseThrowsAreNotWrappedCannotBeHooked) {
  EXPECT_FALSE(StartExceptionTracking());
  EXPECT_FALSE(ExceptionTrackingActive());
  EXPECT_FALSE(StopExceptionTracking());
  EXPECT_FALSE(AddExceptNotifier({}, npNormal));
  EXPECT_FALSE(RemoveExceptNotifier({}));
  try {
    throw std::runtime_error("x");
  } catch (const std::exception&) {
  }
  EXPECT_EQ(ThreadExceptionStack(), nullptr) << "nothing is recorded without the hook";
}

String FixedText(const void*) { return u"[0000000000000001]\r\n"; }

TEST_F(StackTracking, TheStackTextOfAnExceptionComesFromTheInstalledFunction) {
  const std::runtime_error error("x");
  EXPECT_EQ(ExceptionStackTrace(error), u"");
  SetExceptionStackTextProc(&FixedText);
  EXPECT_EQ(ExceptionStackTrace(error), u"[0000000000000001]\r\n");
  ResetExceptionTracking();
  EXPECT_EQ(ExceptionStackTrace(error), u"");
}

TEST_F(StackTracking, FrameLinesNameModuleSymbolAndOffsetAsAsked) {
  // A function of the C++ library, reached through its dynamic symbol table; as a return
  // address 4 bytes into it.
  const auto* terminate = reinterpret_cast<const char*>(&std::terminate);
  // An address is written as 16 hexadecimal digits in brackets, padded with zeros.
  const String address = u"[" + IntToHex(reinterpret_cast<std::uintptr_t>(terminate + 4), 16) + u"]";
  struct Case {
    bool module, offset;
    String text;
  };
  const Case cases[] = {
      {true, true, address + u" libstdc++.so.6!std::terminate()+0x4"},
      {true, false, address + u" libstdc++.so.6!std::terminate()"},
      {false, true, address + u" std::terminate()+0x4"},
      {false, false, address + u" std::terminate()"},
  };
  for (const Case& c : cases) EXPECT_EQ(StackFrameText(terminate + 4, c.module, c.offset), c.text);
  // With no module found there is neither name nor offset to add, so the line is the bare address
  // whatever the flags say.
  for (const bool module : {false, true})
    EXPECT_EQ(StackFrameText(reinterpret_cast<const void*>(0x10), module, true), u"[0000000000000010]")
        << "an address outside every module";
}

// Captures below a frame of its own, so that the test knows one of the return addresses.
struct TProbeList : TStackInfoList {
  using TStackInfoList::TStackInfoList;
};

// Inlining would remove this function's own frame, and the return address read below would then
// belong to some outer caller instead of the test.
[[gnu::noinline]] std::unique_ptr<TProbeList> CaptureHere(std::int32_t AIgnoreLevels, bool AFromCaller,
                                                         const void** ACaller = nullptr) {
  const void* caller = __builtin_return_address(0);
  if (ACaller != nullptr) *ACaller = caller;
  // Passing the caller makes the list begin at that address; a null pointer leaves the start to
  // AIgnoreLevels alone.
  auto list = TStackInfoList::Create<TProbeList>(false, AIgnoreLevels, AFromCaller ? caller : nullptr, false,
                                                 nullptr, nullptr);
  asm volatile("" ::: "memory");  // keeps the call above from becoming the last instruction
  return list;
}

TEST_F(StackTracking, AListStartsAtItsFirstCallerOrBelowTheIgnoredLevels) {
  const auto whole = CaptureHere(0, false);
  ASSERT_GT(whole->Count(), 3U);
  EXPECT_LE(whole->Count(), TStackInfoList::MaxFrames);
  const void* caller = nullptr;
  const auto fromCaller = CaptureHere(0, true, &caller);
  ASSERT_GT(fromCaller->Count(), 0U);
  EXPECT_EQ(fromCaller->Items(0), caller);
  EXPECT_LT(fromCaller->Count(), whole->Count());
  // This capture runs through the same calls as the first one, so the two counts differ by exactly
  // the ignored levels.
  const auto ignored = CaptureHere(2, false);
  EXPECT_EQ(ignored->Count() + 2, whole->Count());

  TStringList lines;
  fromCaller->AddToStrings(lines, true, true);
  EXPECT_EQ(static_cast<std::size_t>(lines.Count()), fromCaller->Count());
  // The first 18 characters are the bracketed address: 16 digits and two brackets.
  EXPECT_EQ(lines[0].substr(0, 18), u"[" + IntToHex(reinterpret_cast<std::uintptr_t>(fromCaller->Items(0)), 16) + u"]");
}

TEST_F(StackTracking, ACaptureStoresNoMoreThanAskedOrRoomFor) {
  TProbeList list(false, 0, nullptr, false, nullptr, nullptr);
  std::array<void*, 8> frames{};
  struct Case {
    std::uint32_t skip, capture;
    std::size_t room, stored;
  };
  // The capture count includes the skipped frames, so skipping 1 of 3 stores 2, and skipping as
  // many as asked for, or more, stores none. In the last row the room for 3 is the limit.
  const Case cases[] = {{0, 0, 8, 0}, {3, 3, 8, 0}, {4, 3, 8, 0}, {0, 2, 8, 2}, {1, 3, 8, 2}, {0, 8, 3, 3}};
  for (const Case& c : cases) {
    frames.fill(nullptr);
    EXPECT_EQ(list.CaptureBackTrace(c.skip, c.capture, std::span<void*>(frames.data(), c.room), nullptr), c.stored)
        << c.skip << "/" << c.capture << " into " << c.room;
    // The slot behind the last stored frame must still be null. For the last row it lies outside
    // the span but inside the array, so writing past the room would show here.
    EXPECT_EQ(frames[c.stored], nullptr);
  }
}

}  // namespace
}  // namespace kx
