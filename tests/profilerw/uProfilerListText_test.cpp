/*
 * Checks the functions that turn a methods list into text and row numbers, without any window.
 * Profiled calls are replayed into a list, which then goes through filtering to row indexes, the
 * search for a row by hash, the texts of a row's cells, and the export as text and file bytes.
 */
#include "profilerw/uProfilerListText.h"

#include <gtest/gtest.h>

#include "ProfilerWindowTest.h"

namespace kx::test {
namespace {

class ProfilerListText : public ProfilerWindowTest {
 protected:
  // The list of all threads, in the order of replay.
  Ref<IKxMethodsList> All(const std::vector<TProfiledCall>& ACalls) {
    const Ref<IKxMethodsList> list = As<IKxMethodsList>(Replay(ACalls));
    // Key 0 selects the statistics of all threads together; the tests index the list after this,
    // so it comes before any GetItem.
    list->SetSelectedKey(0);
    return list;
  }
  static std::vector<std::string> Texts(const Ref<IKxMethodsList>& AList, const std::vector<std::int32_t>& AIndexes) {
    std::vector<std::string> texts;
    for (std::int32_t i : AIndexes) texts.push_back(Text(AList->GetItem(i)->GetMethodText()));
    return texts;
  }
};

TEST_F(ProfilerListText, TheFilterPresetsMatchWithoutRegardToCase) {
  // Near misses stand beside the matches: "Saved" must fail "[.]Save$" because of the end anchor,
  // and SRV.TOrders must fail "^SRV.PA". Upper and lower case are mixed to show that case plays no
  // part.
  const Ref<IKxMethodsList> list = All({
      {u"BO", u"TFoo", u"Load", 0, 1},
      {u"BO", u"TFoo", u"LoadEntityValues", 1, 2},
      {u"BO", u"TBar", u"SAVE", 2, 3},
      {u"BO", u"TBar", u"Saved", 3, 4},
      {u"BO", u"TBar", u"validate", 4, 5},
      {u"TCP", u"SockSender", u"raw", 5, 6},
      {u"PA", u"TFoo", u"Run", 6, 7},
      {u"SRV", u"PAOrders", u"Execute", 7, 8},
      {u"SRV", u"TOrders", u"Execute", 8, 9},
  });
  struct {
    const char16_t* Filter;
    std::vector<std::string> Rows;
  } const cases[] = {
      {u"[.]Load$", {"BO.TFoo.Load"}},
      {u"[.]LoadEntityValues$", {"BO.TFoo.LoadEntityValues"}},
      {u"[.]Load$|[.]LoadEntityValues$", {"BO.TFoo.Load", "BO.TFoo.LoadEntityValues"}},
      {u"[.]Save$", {"BO.TBar.SAVE"}},
      {u"[.]Validate$", {"BO.TBar.validate"}},
      {u"TCP.*(Send|Recv)", {"TCP.SockSender.raw"}},
      {u"^PA|^SRV.PA", {"PA.TFoo.Run", "SRV.PAOrders.Execute"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Text(c.Filter));
    EXPECT_EQ(Texts(list, ProfilerFilterIndexes(list, c.Filter)), c.Rows);
  }
  EXPECT_THROW(ProfilerFilterIndexes(list, u"(unclosed"), Exception);
}

TEST_F(ProfilerListText, TheRowOfAHashAmongAllOrTheVisibleRows) {
  const Ref<IKxMethodsList> list = All({{u"BO", u"A", u"One", 0, 1}, {u"BO", u"B", u"Two", 1, 2},
                                        {u"BO", u"C", u"Three", 2, 3}});
  const std::uint32_t two = list->GetItem(1)->GetHash();
  const std::vector<std::int32_t> visible{0, 1};
  const std::vector<std::int32_t> hidingTwo{2};
  struct {
    std::uint32_t Hash;
    const std::vector<std::int32_t>* Visible;
    // Row 0 is also the answer when the hash is hidden or unknown, as with {2} for the second
    // method. A caller cannot tell that fallback from a real match in the first row.
    std::int32_t Row;
  } const cases[] = {{two, nullptr, 1}, {two, &visible, 1}, {two, &hidingTwo, 0}, {0, nullptr, 0}, {12345, nullptr, 0}};
  for (const auto& c : cases) EXPECT_EQ(ProfilerRowOfHash(list, c.Visible, c.Hash), c.Row);
}

TEST_F(ProfilerListText, RowTextsAreTheColumnsInOrder) {
  const Ref<IKxMethodsList> list = All({{u"BO", u"TFoo", u"Load", 10, 15, 1234}});
  const std::vector<String> texts = ProfilerRowTexts(list->GetItem(0));
  ASSERT_EQ(texts.size(), std::size(ProfilerListColumns));
  EXPECT_EQ(texts[0], u"BO.TFoo.Load");
  EXPECT_EQ(texts[1], list->GetItem(0)->GetSpendTimeText());
  EXPECT_EQ(texts[3], u"1");
  EXPECT_EQ(texts[7], u"1234");
}

TEST_F(ProfilerListText, ExportQuotesOnlyCaptionsAndEndsEveryCellWithATab) {
  // The headers and the first cell of a row are quoted, with inner quotes doubled. Other cells go
  // out as they are, so the "1" that already has quotes gains none.
  const String text = ProfilerExportText({u"method", u"calls"}, {{u"BO.T\"x\".Load", u"3"}, {u"BO.B", u"\"1\""}});
  EXPECT_EQ(text, u"\"method\"\t\"calls\"\t\r\n\"BO.T\"\"x\"\".Load\"\t3\t\r\n\"BO.B\"\t\"1\"\t\r\n");
  // The file is UTF-16 little endian after the mark FF FE: U+010D becomes 0D 01, and each ASCII
  // character is followed by a zero byte.
  EXPECT_EQ(ProfilerExportFileBytes(u"\"\u010d\"\t\r\n"),
            (TBytes{0xFF, 0xFE, '"', 0, 0x0D, 0x01, '"', 0, '\t', 0, '\r', 0, '\n', 0}));
}

}  // namespace
}  // namespace kx::test
