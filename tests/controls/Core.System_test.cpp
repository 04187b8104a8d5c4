/*
 * Exercises the clipboard helper that retries a busy clipboard, the diagnosis it adds when it
 * gives up, and the disposal of frame controllers. The clipboard fixture makes a set number of
 * opens fail and replaces the helper's pause with a recorder, so attempts and waits can be counted
 * without waiting. The disposal test uses two controllers, one of which denies being disposable,
 * and checks both the variable and the number of disposals.
 */
#include "controls/Core.System.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "ControlsTestSupport.h"
#include "controls/iFrameController.h"
#include "core/KxInterfacedObjects.h"
#include "platform/rtl/Format.h"
#include "platform/ui/Forms.h"
#include "platform/ui/SystemServices.h"

namespace kx::test {
namespace {

class ClipboardUtilityTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    ResetClipboard();
    // Records the requested pauses instead of sleeping.
    Utils::SetPause([this](std::uint32_t AMilliseconds) { pauses.push_back(AMilliseconds); });
  }
  void TearDown() override {
    // The recorder captures this fixture, so it has to be removed before the fixture is destroyed.
    Utils::SetPause(nullptr);
    ResetClipboard();
    ControlsTest::TearDown();
  }
  // Opens and closes the clipboard as the grids' copy does.
  TProcRef<> UseClipboard() {
    return [this] {
      ++attempts;
      Clipboard().Open();
      Clipboard().Close();
    };
  }
  static String ThisProcess() {
    std::string target(4096, '\0');
    // readlink writes no terminating zero, so the buffer is cut to the returned length. A failure
    // returns -1 and ends as an empty string, which the caller asserts against.
    const ssize_t length = readlink("/proc/self/exe", target.data(), target.size());
    target.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return Utf8ToString(target);
  }

  int attempts = 0;
  std::vector<std::uint32_t> pauses;
};

TEST_F(ClipboardUtilityTest, ABusyClipboardIsTriedAgainAfterAPause) {
  // Each failing open costs one attempt and one pause of 100 ms. Two failures give three attempts
  // and two pauses; five failures still succeed on the sixth and last attempt.
  const struct {
    int FailingOpens;
    int Attempts;
  } cases[] = {{0, 1}, {2, 3}, {5, 6}};
  for (const auto& test : cases) {
    SCOPED_TRACE(test.FailingOpens);
    attempts = 0;
    pauses.clear();
    FailClipboardOpens(test.FailingOpens);
    Utils::DoClipboard(UseClipboard());
    EXPECT_EQ(attempts, test.Attempts);
    EXPECT_EQ(pauses, std::vector<std::uint32_t>(static_cast<std::size_t>(test.Attempts - 1), 100u));
  }
}

TEST_F(ClipboardUtilityTest, SixFailuresEndInEClipboardWithTheDiagnosis) {
  // More failures than the helper has attempts. It stops after the sixth without pausing again,
  // hence five pauses.
  FailClipboardOpens(10);
  try {
    Utils::DoClipboard(UseClipboard());
    FAIL() << "no exception";
  } catch (const EClipboard& e) {
    EXPECT_EQ(e.Message(),
              u"Chyba pri prístupe k schránke: \r\nCannot open clipboard\r\nSchránka nie je blokovaná\r\n"
              u"Schránka nemá vlastníka");
  }
  EXPECT_EQ(attempts, 6);
  EXPECT_EQ(pauses.size(), 5u);
}

TEST_F(ClipboardUtilityTest, TheDiagnosisNamesTheBlockingWindowAndTheOwner) {
  TForm form(nullptr);
  const HWND window = form.Handle();
  // Opening the clipboard for the form makes it the blocking window, and emptying it makes the
  // same form the owner. Both parts of the diagnosis therefore show one handle and this process.
  ASSERT_TRUE(OpenClipboard(window));
  ASSERT_TRUE(EmptyClipboard());
  const String process = ThisProcess();
  ASSERT_FALSE(process.empty());
  const String hex = Format(u"%x", {static_cast<std::int64_t>(window)});
  EXPECT_EQ(Utils::ClipboardDiagnosis(), u"\r\nSchránku blokuje okno: TForm (hwnd $" + hex + u", proces " + process +
                                             u")\r\nVlastník schránky: " + process + u" (hwnd $" + hex + u")");
  try {
    Utils::DoClipboard(UseClipboard());
    FAIL() << "no exception";
  } catch (const EClipboard& e) {
    EXPECT_NE(e.Message().find(u"Schránku blokuje okno: TForm"), String::npos);
  }
  CloseClipboard();
}

TEST_F(ClipboardUtilityTest, OtherErrorsPassAtOnceUnchanged) {
  try {
    // Only a clipboard error is worth retrying: another exception leaves after one attempt, with
    // no pause and its message intact.
    Utils::DoClipboard([this] {
      ++attempts;
      throw EConvertError(u"not a number");
    });
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), u"not a number");
  }
  EXPECT_EQ(attempts, 1);
  EXPECT_TRUE(pauses.empty());
}

TEST_F(ClipboardUtilityTest, AWindowThatIsGoneHasNoProcess) {
  // Neither a null handle nor an unknown one raises an error; both give an empty string.
  EXPECT_EQ(Utils::WindowProcessName(0), String());
  EXPECT_EQ(GetClassName(12345678), String());
}

// A controller that counts its disposals; without IKxDisposable when asked.
class TDisposableController : public TInterfacedObject, public IKxFrameController, public IKxDisposable {
  KX_IMPLEMENTS(TInterfacedObject, IKxFrameController, IKxDisposable)
 public:
  explicit TDisposableController(int& ADisposals) : fDisposals(ADisposals) {}
  void Dispose() override { ++fDisposals; }
  Ref<IKxFrameController> New() override { return nullptr; }
  Ref<IKxFrameController> New(const String&) override { return nullptr; }
  void Remove(const Ref<IKxFrameController>&) override {}
  void Remove(const Ref<IKxFrame>&) override {}
  void Add(const Ref<IKxFrame>&) override {}
  Ref<IKxFrame> Add(const String&, const Ref<IKxWinControl>&, const TGUID&, const std::vector<Ref<IInterface>>&,
                    TDataSource*, const TGUID&, const Ref<IKxFrameDataStamp>&) override {
    return nullptr;
  }
  bool GetIsInteractive() override { return false; }
  void SetIsInteractive(bool) override {}
  void FormShow() override {}
  Ref<IKxFrame> FindFrame(const String&) override { return nullptr; }
  Ref<IKxFrame> FrameByName(const String&) override { return nullptr; }

 private:
  // A reference to the test's counter, which can still be read after the controller itself has
  // been released.
  int& fDisposals;
};

class TUndisposableController : public TDisposableController {
 public:
  using TDisposableController::TDisposableController;
  // The class still derives from IKxDisposable, so only this refusal makes a cast to it fail.
  // Other interfaces are answered by the base.
  HRESULT QueryInterface(const TGUID& AIID, void** AObject) override {
    if (AIID == IKxDisposable::IID) {
      *AObject = nullptr;
      return E_NOINTERFACE;
    }
    return TDisposableController::QueryInterface(AIID, AObject);
  }
};

TEST(DisposeFrameController, ClearsTheVariableAndDisposesWhatItHeld) {
  int disposals = 0;
  Ref<IKxFrameController> none;
  // An empty variable is accepted and nothing is disposed.
  Dispose<IKxFrameController>::Now(none);
  EXPECT_EQ(none, nullptr);

  Ref<IKxFrameController> held = MakeRef<TDisposableController>(disposals);
  Dispose<IKxFrameController>::Now(held);
  EXPECT_EQ(held, nullptr);
  EXPECT_EQ(disposals, 1);

  Ref<IKxFrameController> plain = MakeRef<TUndisposableController>(disposals);
  // The cast fails, yet the variable is already cleared when the exception arrives. The count
  // stays at 1 from the controller before.
  EXPECT_THROW(Dispose<IKxFrameController>::Now(plain), EIntfCastError);
  EXPECT_EQ(plain, nullptr);
  EXPECT_EQ(disposals, 1);
}

}  // namespace
}  // namespace kx::test
