/*
 * Checks that a stored script can be read back only between InitializeKxScript and
 * FinalizeKxScript, and that the display texts stand at the indexes of their values.
 */
#include "script/KxScriptStartup.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/ui/Filer.h"
#include "script/KxScriptKinds.h"
#include "script/fsScript.h"
#include "script/fsTools.h"

namespace kx {
namespace {

TEST(KxScriptStartupTest, AStoredScriptProgramIsMadeByItsClassNameWhileTheEngineRuns) {
  TfsScript script(nullptr);
  script.SetName(u"Rules");
  TMemoryStream stream;
  WriteComponentToStream(stream, &script);

  // Writing leaves the position at the end, so the stream is rewound before each read. Writing
  // worked without the engine, but reading has to find the class by its stored name.
  stream.SetPosition(0);
  EXPECT_THROW(ReadComponentFromStream(stream, nullptr), EReadError);

  InitializeKxScript();
  EXPECT_NE(LanguageList(), nullptr);
  stream.SetPosition(0);
  // With no instance passed in, the reader creates the component itself, and the unique_ptr takes
  // ownership.
  std::unique_ptr<TComponent> read(ReadComponentFromStream(stream, nullptr));
  ASSERT_NE(dynamic_cast<TfsScript*>(read.get()), nullptr);
  EXPECT_EQ(read->GetName(), u"Rules");
  FinalizeKxScript();

  EXPECT_EQ(LanguageList(), nullptr);
  stream.SetPosition(0);
  EXPECT_THROW(ReadComponentFromStream(stream, nullptr), EReadError);
}

TEST(KxScriptKindsTest, DisplayTextsInTheOrderOfTheValues) {
  EXPECT_EQ(KxScriptKindName(skLibrary), u"Knižnica");
  EXPECT_EQ(KxScriptKindName(skRoll), u"Číselník");
  EXPECT_EQ(KxScriptKindName(skShell), u"Okno agend");
  EXPECT_EQ(KxScriptUsageNames[1], u"Ladiť");
  EXPECT_EQ(KxScriptUsageNamesWithProduction[0], u"Rovnaký ako v produkcii");
  // The index is not the code here: index 0 holds "3" and index 3 holds "2".
  EXPECT_EQ(KxScriptUsageCodesWithProduction[0], u"3");
  EXPECT_EQ(KxScriptUsageCodesWithProduction[3], u"2");
  EXPECT_EQ(fsDebuggerStateNames[4], u"Zastavený");
  EXPECT_EQ(fsDebuggerStateNames[9], u"Čaká");
  EXPECT_EQ(fsDebuggerStateNames[14], u"Vytvorenie výnimky");
}

}  // namespace
}  // namespace kx
