#include "script/KxScriptStartup.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/ui/Filer.h"
#include "script/fsScript.h"
#include "script/fsTools.h"

namespace kx {
namespace {

TEST(KxScriptStartupTest, AStoredScriptProgramIsMadeByItsClassNameWhileTheEngineRuns) {
  TfsScript script(nullptr);
  script.SetName(u"Rules");
  TMemoryStream stream;
  WriteComponentToStream(stream, &script);

  stream.SetPosition(0);
  EXPECT_THROW(ReadComponentFromStream(stream, nullptr), EReadError);

  InitializeKxScript();
  EXPECT_NE(LanguageList(), nullptr);
  stream.SetPosition(0);
  std::unique_ptr<TComponent> read(ReadComponentFromStream(stream, nullptr));
  ASSERT_NE(dynamic_cast<TfsScript*>(read.get()), nullptr);
  EXPECT_EQ(read->GetName(), u"Rules");
  FinalizeKxScript();

  EXPECT_EQ(LanguageList(), nullptr);
  stream.SetPosition(0);
  EXPECT_THROW(ReadComponentFromStream(stream, nullptr), EReadError);
}

}  // namespace
}  // namespace kx
