/*
 * Checks the reference-counted holder TRc: the last reference to go either frees the wrapped
 * object or runs the dispose procedure given to New. Objects count their own destruction in an int
 * owned by the test, so the count can be read after they are gone.
 */
#include "core/KxRc.h"

#include <gtest/gtest.h>

#include <vector>

namespace kx {
namespace {

struct TRowBuffer {
  explicit TRowBuffer(int& freed) : freed_(freed) {}
  ~TRowBuffer() { ++freed_; }
  int value = 0;

 private:
  int& freed_;
};

TEST(KxRc, LastReferenceFreesTheObjectOnce) {
  int freed = 0;
  auto* buffer = new TRowBuffer(freed);
  Ref<IRc<TRowBuffer>> rc = TRc<TRowBuffer>::New(buffer);
  Ref<IRc<TRowBuffer>> shared = rc;
  rc = nullptr;
  EXPECT_EQ(freed, 0);
  EXPECT_EQ(shared->Get(), buffer);
  shared = nullptr;
  EXPECT_EQ(freed, 1);
}

TEST(KxRc, DisposeProcedureReplacesFreeing) {
  int freed = 0;
  // On the stack, so freeing it as well as calling the procedure would be an error; freed staying
  // 0 rules that out.
  TRowBuffer buffer(freed);  // owned elsewhere: the procedure decides
  std::vector<TRowBuffer*> disposed;
  {
    auto rc = TRc<TRowBuffer>::New(&buffer, [&](TRowBuffer* b) { disposed.push_back(b); });
  }
  EXPECT_EQ(disposed, (std::vector<TRowBuffer*>{&buffer}));
  EXPECT_EQ(freed, 0);
}

TEST(KxRc, UseSeesTheObjectThatGetAnswers) {
  int freed = 0;
  auto rc = TRc<TRowBuffer>::New(new TRowBuffer(freed));
  int calls = 0;
  rc->Use([&](TRowBuffer* b) {
    ++calls;
    EXPECT_EQ(b, rc->Get());
    b->value = 5;
  });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(rc->Get()->value, 5);
}

TEST(KxRc, WrappingNilDoesNothing) {
  auto rc = TRc<TRowBuffer>::New(nullptr);
  EXPECT_EQ(rc->Get(), nullptr);
  EXPECT_NO_THROW(rc = nullptr);
}

TEST(KxRc, AFailingDisposeIsReportedAndTheHolderKept) {
  int freed = 0;
  TRowBuffer buffer(freed);
  // Static because the lambda below captures nothing and so can reach only variables of static
  // duration.
  static std::vector<String> output;
  output.clear();
  SetDebugOutputProc([](StringView text) { output.emplace_back(text); });
  bool fail = true;
  int attempts = 0;
  auto rc = TRc<TRowBuffer>::New(&buffer, [&](TRowBuffer*) {
    ++attempts;
    if (fail) throw EInvalidOperation(u"in use");
  });
  // Remains usable after rc is emptied because the failed dispose keeps the holder; again then
  // retries through it, which makes the second attempt.
  IRc<TRowBuffer>* kept = rc.get();
  EXPECT_NO_THROW(rc = nullptr);
  SetDebugOutputProc(nullptr);
  EXPECT_EQ(attempts, 1);
  ASSERT_EQ(output.size(), 1u);
  EXPECT_EQ(output[0], u"Error in TRc<T>.ObjRelease()\r\nin use");
  EXPECT_EQ(kept->Get(), &buffer);  // still whole
  fail = false;
  Ref<IRc<TRowBuffer>> again(kept);
  again = nullptr;
  EXPECT_EQ(attempts, 2);
}

}  // namespace
}  // namespace kx
