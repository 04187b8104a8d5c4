/*
 * Reads search records from real files in a temporary folder. The time zone is fixed because the
 * modification time is set in UTC but reported as local time.
 */
#include "platform/rtl/SearchRec.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "fakes/ScopedTimeZone.h"
#include "fakes/TempFolder.h"
#include "platform/rtl/DateTime.h"

namespace kx {
namespace {

class SearchRec : public TempFolder {};

TEST_F(SearchRec, RecordHoldsNameSizeLocalModificationTimeAndAttributes) {
  ScopedTimeZone zone("Europe/Bratislava");
  WriteFile("statement.xml", TBytes(7, 'x'));
  const std::string path = (dir_ / "statement.xml").string();
  // 12 December 2026 07:05:03 UTC is 08:05:03 in Bratislava.
  const timespec times[2] = {{1797059103, 0}, {1797059103, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

  TSearchRec rec;
  ASSERT_TRUE(GetSearchRec(Utf8ToString(path), rec));
  EXPECT_EQ(rec.Name, u"statement.xml");
  EXPECT_EQ(rec.Size, 7);
  EXPECT_EQ(FormatDateTime(u"dd.mm.yyyy hh:nn:ss", rec.Time), u"12.12.2026 08:05:03");
  EXPECT_EQ(rec.Attr, 0);

  // Without write permission for anyone, the attributes change from 0 to faReadOnly. The record is
  // filled again to pick that up.
  chmod(path.c_str(), 0444);
  ASSERT_TRUE(GetSearchRec(Utf8ToString(path), rec));
  EXPECT_EQ(rec.Attr, faReadOnly);
  ASSERT_TRUE(GetSearchRec(Utf8ToString(dir_.string()), rec));
  // Only the directory bit is tested, so the folder may carry other attributes too.
  EXPECT_NE(rec.Attr & faDirectory, 0);
  EXPECT_FALSE(GetSearchRec(Utf8ToString((dir_ / "missing").string()), rec));
}

}  // namespace
}  // namespace kx
