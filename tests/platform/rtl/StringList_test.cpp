/*
 * Exercises TStringList through its public calls: ordering, duplicates, error texts, attached
 * objects, name and value lines, delimited and multi-line text, change events, encodings and the
 * adapter link. Settings made on a list, such as the sorted flag, separators or the BOM flag, stay
 * in force for the later steps of the same test, so the order of steps matters. Content is
 * compared as a whole through ToStringArray, which shows a wrong order as well as a lost string.
 * The file tests share a fixture with a directory per test, while the event and adapter tests log
 * the calls they receive and compare the sequence.
 */
#include "platform/rtl/StringList.h"

#include <gtest/gtest.h>

#include "fakes/ExceptionText.h"
#include "fakes/StreamContent.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace kx {
namespace {

using Strings = std::vector<String>;

// The result is a tag, not an address: the tests compare it or cast it back to a number and never
// dereference it.
TStringsObject Obj(std::intptr_t v) {
  return reinterpret_cast<TStringsObject>(v);
}


void Fill(TStrings& list, const Strings& items) {
  for (const String& s : items) list.Add(s);
}

TEST(StringList, SortedListUsesTheLocaleOrderWithoutCase) {
  TStringList list;
  list.SetSorted(true);
  Fill(list, {u"žaba", u"Chlieb", u"hrad", u"čaj", u"Cesta", u"šaty", u"sova", u"ďateľ", u"dom"});
  // The expected order shows which letters stand on their own: čaj follows Cesta although a
  // precedes e, and Chlieb follows hrad because ch sorts after h. ď ranks with d, so ďateľ comes
  // before dom by its second letter.
  EXPECT_EQ(list.ToStringArray(),
            (Strings{u"Cesta", u"čaj", u"ďateľ", u"dom", u"hrad", u"Chlieb", u"sova", u"šaty", u"žaba"}));
  int index = -1;
  EXPECT_TRUE(list.Find(u"CHLIEB", index));
  EXPECT_EQ(index, 5);
  EXPECT_FALSE(list.Find(u"ihla", index));
  EXPECT_EQ(index, 6);  // where it would go: after ch
  EXPECT_EQ(list.IndexOf(u"ŠATY"), 7);
  EXPECT_EQ(list.IndexOf(u"saty"), -1);  // accents are not case
}

TEST(StringList, DuplicatesPolicyOfSortedLists) {
  TStringList list;
  list.SetSorted(true);
  Fill(list, {u"b", u"a"});
  list.SetDuplicates(dupIgnore);
  EXPECT_EQ(list.Add(u"B"), 1);  // the existing index, nothing added
  EXPECT_EQ(list.Count(), 2);

  list.SetDuplicates(dupError);
  // A equals the stored a because this list ignores case; the refused string must leave the
  // content untouched, which the next check confirms.
  EXPECT_EQ(MessageOf<EStringListError>([&] { list.Add(u"A"); }), u"String list does not allow duplicates");
  EXPECT_EQ(list.ToStringArray(), (Strings{u"a", u"b"}));

  list.SetDuplicates(dupAccept);
  list.Add(u"B");
  list.Add(u"b");
  EXPECT_EQ(list.Count(), 4);
  int index = -1;
  EXPECT_TRUE(list.Find(u"b", index));
  EXPECT_EQ(index, 1);  // the first of the equal strings

  // Case sensitivity sorts again and lets case tell strings apart.
  TStringList cs;
  cs.SetSorted(true);
  cs.SetDuplicates(dupError);
  cs.SetCaseSensitive(true);
  // Once case counts, B is no duplicate of b, so dupError admits both, and the lower-case form
  // sorts first.
  Fill(cs, {u"b", u"B", u"a"});
  EXPECT_EQ(cs.ToStringArray(), (Strings{u"a", u"b", u"B"}));
  EXPECT_EQ(cs.IndexOf(u"B"), 2);

  // An unsorted list keeps every string whatever the policy.
  TStringList plain;
  plain.SetDuplicates(dupError);
  Fill(plain, {u"x", u"x"});
  EXPECT_EQ(plain.Count(), 2);
}

TEST(StringList, ErrorTextsOfThePlatform) {
  TStringList list;
  Fill(list, {u"a", u"b"});
  EXPECT_EQ(MessageOf<EStringListError>([&] { list.Get(2); }), u"List index out of bounds (2)");
  EXPECT_EQ(MessageOf<EStringListError>([&] { list.Delete(-1); }), u"List index out of bounds (-1)");
  // Insert accepts 0 to Count, one more than Get or Delete. With two strings, 3 is refused while 2
  // appends.
  EXPECT_EQ(MessageOf<EStringListError>([&] { list.Insert(3, u"x"); }), u"List index out of bounds (3)");
  // The message names the index that is wrong, here the second argument, as 0 is valid.
  EXPECT_EQ(MessageOf<EStringListError>([&] { list.Exchange(0, 5); }), u"List index out of bounds (5)");
  EXPECT_EQ(MessageOf<EStringListError>([&] { list.GetObject(7); }), u"List index out of bounds (7)");
  list.Insert(2, u"c");  // at the end is allowed
  list.SetSorted(true);
  // Index 0 is within range in these calls, so the sorted flag alone must cause the refusal. A
  // caller-chosen position would break the order that Find relies on.
  EXPECT_EQ(MessageOf<EStringListError>([&] { list.Insert(0, u"x"); }), u"Operation not allowed on sorted list");
  EXPECT_EQ(MessageOf<EStringListError>([&] { list.Put(0, u"x"); }), u"Operation not allowed on sorted list");
  EXPECT_EQ(MessageOf<EStringListError>([&] { list.Move(0, 2); }), u"Operation not allowed on sorted list");
  EXPECT_EQ(list.ToStringArray(), (Strings{u"a", u"b", u"c"}));  // the refused move lost nothing
}

TEST(StringList, ObjectsFollowTheirStrings) {
  TStringList list;
  list.AddObject(u"c", Obj(3));
  list.AddObject(u"a", Obj(1));
  list.AddObject(u"b", Obj(2));
  list.Sort();
  EXPECT_EQ(list.ToObjectArray(), (std::vector<TStringsObject>{Obj(1), Obj(2), Obj(3)}));
  // The sorted list a, b, c becomes c, b, a, and the objects have to change places along with the
  // strings.
  list.Exchange(0, 2);
  EXPECT_EQ(list.Get(0), u"c");
  EXPECT_EQ(list.GetObject(0), Obj(3));
  // Taking c out of c, b, a leaves b, a, and index 2 counts in the finished list, so c lands at
  // the end.
  list.Move(0, 2);  // c goes last again
  EXPECT_EQ(list.ToStringArray(), (Strings{u"b", u"a", u"c"}));
  EXPECT_EQ(list.ToObjectArray(), (std::vector<TStringsObject>{Obj(2), Obj(1), Obj(3)}));
  EXPECT_EQ(list.IndexOfObject(Obj(1)), 1);
  // The target of Move must be below Count, unlike that of Insert. The count afterwards proves
  // that the string was not taken out before the target was checked.
  EXPECT_EQ(MessageOf<EStringListError>([&] { list.Move(0, 3); }), u"List index out of bounds (3)");
  EXPECT_EQ(list.Count(), 3);

  // The callback gets two indices rather than strings, so it can order by anything the list holds.
  // Objects 2, 1, 3 become 3, 2, 1, which puts the strings in the order c, b, a.
  list.CustomSort([](TStringList& l, int a, int b) {
    const auto va = reinterpret_cast<std::intptr_t>(l.GetObject(a));
    const auto vb = reinterpret_cast<std::intptr_t>(l.GetObject(b));
    return va < vb ? 1 : (va > vb ? -1 : 0);  // descending by object
  });
  EXPECT_EQ(list.ToStringArray(), (Strings{u"c", u"b", u"a"}));
}

TEST(StringList, NameValueLines) {
  TStringList list;
  // The line flag has no separator and therefore no name, whereas Empty= has a name with an empty
  // value. Reading a value gives empty text in both cases; only the name lookup tells them apart.
  Fill(list, {u"Host=bank.example", u"Port=443", u"flag", u"Empty="});
  EXPECT_EQ(list.GetValue(u"PORT"), u"443");
  EXPECT_EQ(list.GetValue(u"flag"), u"");
  EXPECT_EQ(list.IndexOfName(u"empty"), 3);
  EXPECT_EQ(list.GetName(0), u"Host");
  EXPECT_EQ(list.GetName(2), u"");
  EXPECT_EQ(list.GetValueFromIndex(0), u"bank.example");
  EXPECT_EQ(list.GetValueFromIndex(2), u"");

  // The name is matched without case, but the whole line is rewritten, so it takes the caller's
  // spelling: Port=443 turns into port=8443.
  list.SetValue(u"port", u"8443");
  EXPECT_EQ(list.Get(1), u"port=8443");
  // A name that is not found adds a line at the end.
  list.SetValue(u"User", u"jan");
  EXPECT_EQ(list.Get(4), u"User=jan");
  // An empty value removes the line instead of storing HOST= in it. The port line thereby moves up
  // to index 0, which the next step uses.
  list.SetValue(u"HOST", u"");
  EXPECT_EQ(list.IndexOfName(u"Host"), -1);
  list.SetValueFromIndex(0, u"1");
  EXPECT_EQ(list.Get(0), u"port=1");

  // From here on = is an ordinary character. The line splits at its first colon, so a:b=c has the
  // name a and the value b=c.
  list.SetNameValueSeparator(u':');
  list.Add(u"a:b=c");
  EXPECT_EQ(list.GetValue(u"a"), u"b=c");

  // A sorted list gains the whole new line, never an empty one left behind.
  TStringList sorted;
  sorted.SetSorted(true);
  sorted.SetValue(u"b", u"2");
  sorted.SetValue(u"a", u"1");
  // Index -1 asks for a new line; having no name, it consists of the separator and the value, and
  // it sorts first.
  sorted.SetValueFromIndex(-1, u"0");
  EXPECT_EQ(sorted.ToStringArray(), (Strings{u"=0", u"a=1", u"b=2"}));
}

struct DelimitedCase {
  Strings items;
  String comma;
};

TEST(StringList, CommaTextQuotesWhatItMustAndRoundTrips) {
  // An empty list gives empty text, so a list holding one empty string needs a pair of quotes to
  // read back differently. Between other items an empty string can stay bare, as in a,,b. Blanks,
  // tabs, commas and quotes force quoting, and a quote inside is doubled.
  const DelimitedCase cases[] = {
      {{}, u""},
      {{u""}, u"\"\""},
      {{u"a", u"b"}, u"a,b"},
      {{u"a b", u"c"}, u"\"a b\",c"},
      {{u"x,y"}, u"\"x,y\""},
      {{u"say \"hi\""}, u"\"say \"\"hi\"\"\""},
      {{u"a", u"", u"b"}, u"a,,b"},
      {{u"tab\there"}, u"\"tab\there\""},
      {{u"čaj", u"ľad"}, u"čaj,ľad"},
  };
  for (const DelimitedCase& c : cases) {
    TStringList list;
    Fill(list, c.items);
    EXPECT_EQ(list.GetCommaText(), c.comma);
    TStringList back;
    back.SetCommaText(c.comma);
    EXPECT_EQ(back.ToStringArray(), c.items) << StringToUtf8(c.comma);
  }
}

TEST(StringList, DelimitedTextParsing) {
  struct Case {
    String text;
    bool strict;
    Strings items;
  };
  // A delimiter at either end stands for an empty item, so "a;" yields a and an empty string.
  // Inside quotes the delimiter is plain text and a doubled quote gives one; an unclosed quote
  // takes the rest. The NUL case passes its length of 5, because a bare literal would already end
  // at the NUL.
  const Case cases[] = {
      {u"a b;c", false, {u"a", u"b", u"c"}},  // blanks separate unless strict
      {u"a b;c", true, {u"a b", u"c"}},
      {u"  a ; b  ", false, {u"a", u"b"}},
      {u"  a ; b  ", true, {u"  a ", u" b  "}},
      {u"a;", false, {u"a", u""}},
      {u";a", false, {u"", u"a"}},
      {u"'a;b';c", true, {u"a;b", u"c"}},
      {u"'it''s'", false, {u"it's"}},
      {u"'un;closed", false, {u"un;closed"}},
      {String(u"a;b\0c", 5), false, {u"a", u"b"}},  // the text ends at a NUL
  };
  for (const Case& c : cases) {
    TStringList list;
    list.SetDelimiter(u';');
    list.SetQuoteChar(u'\'');
    list.SetStrictDelimiter(c.strict);
    list.SetDelimitedText(c.text);
    EXPECT_EQ(list.ToStringArray(), c.items) << StringToUtf8(c.text);
  }

  // Writing with a strict delimiter quotes delimiters and quotes but not blanks.
  TStringList list;
  list.SetDelimiter(u';');
  list.SetStrictDelimiter(true);
  Fill(list, {u"a b", u"c;d", u"e\"f"});
  EXPECT_EQ(list.GetDelimitedText(), u"a b;\"c;d\";\"e\"\"f\"");
  // CommaText ignores the list's own delimiter settings and keeps them.
  EXPECT_EQ(list.GetCommaText(), u"\"a b\",c;d,\"e\"\"f\"");
  EXPECT_EQ(list.Delimiter(), u';');
  EXPECT_TRUE(list.StrictDelimiter());
}

TEST(StringList, TextWithLineBreaks) {
  TStringList list;
  // CR LF, a lone LF and a lone CR each end one line, and the break at the very end adds no empty
  // string. Writing uses CR LF throughout, so the text does not come back unit for unit.
  list.SetTextStr(u"a\r\nb\nc\rd\r\n");
  EXPECT_EQ(list.ToStringArray(), (Strings{u"a", u"b", u"c", u"d"}));
  EXPECT_EQ(list.GetTextStr(), u"a\r\nb\r\nc\r\nd\r\n");
  list.SetTextStr(u"\r\n\r\nx");
  EXPECT_EQ(list.ToStringArray(), (Strings{u"", u"", u"x"}));
  list.SetTextStr(u"");
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.GetTextStr(), u"");

  // With a line break of its own, the list treats CR LF as content, so "b\r\nc" stays one string.
  list.SetLineBreak(u"|");
  list.SetTextStr(u"a|b\r\nc|");
  EXPECT_EQ(list.ToStringArray(), (Strings{u"a", u"b\r\nc"}));
  EXPECT_EQ(list.GetTextStr(), u"a|b\r\nc|");
  // Only the break after the last string is dropped; those between strings remain.
  list.SetTrailingLineBreak(false);
  EXPECT_EQ(list.GetTextStr(), u"a|b\r\nc");
}

// Records '-' for the event before a change and '+' for the one after it, so a run of calls can be
// compared as a short text.
struct ChangeLog {
  std::vector<char> events;
  void Changing(void*) { events.push_back('-'); }
  void Changed(void*) { events.push_back('+'); }
};

TEST(StringList, ChangeEventsAndUpdateBrackets) {
  // The log is declared before the list so that it outlives the list, whose handlers hold its
  // address.
  ChangeLog log;
  TStringList list;
  list.OnChanging = TNotifyEvent::Of<&ChangeLog::Changing>(&log);
  list.OnChange = TNotifyEvent::Of<&ChangeLog::Changed>(&log);
  list.Add(u"a");
  list.Put(0, u"b");
  list.Delete(0);
  list.Clear();  // an empty list does not change
  EXPECT_EQ(std::string(log.events.begin(), log.events.end()), "-+-+-+");

  log.events.clear();
  list.BeginUpdate();
  list.BeginUpdate();
  list.Add(u"x");
  list.Add(u"y");
  // The inner EndUpdate stays silent: the brackets are counted, and '+' comes only when the outer
  // one closes, once for both additions.
  list.EndUpdate();
  EXPECT_EQ(std::string(log.events.begin(), log.events.end()), "-");
  list.EndUpdate();
  EXPECT_EQ(std::string(log.events.begin(), log.events.end()), "-+");

  log.events.clear();
  list.SetCommaText(u"p,q,r");  // one bracket for the whole replacement
  EXPECT_EQ(std::string(log.events.begin(), log.events.end()), "-+");

  // A refused change announces nothing.
  log.events.clear();
  EXPECT_THROW(list.Delete(9), EStringListError);
  EXPECT_TRUE(log.events.empty());
}

// Gives each test a directory named after the process and the test, so runs side by side do not
// overwrite each other's files. Removing the directory also removes whatever the test wrote.
class StringListFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("kx_stringlist_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  String PathOf(const char* name) const { return Utf8ToString((dir_ / name).string()); }
  TBytes Read(const char* name) const {
    // Binary mode keeps line breaks and marks exactly as stored, which the byte comparisons depend
    // on.
    std::ifstream in(dir_ / name, std::ios::binary);
    return TBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  void Write(const char* name, const TBytes& bytes) const {
    // The stream closes when the function returns, so the bytes are in the file before a test
    // loads it.
    std::ofstream out(dir_ / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  std::filesystem::path dir_;
};

TEST_F(StringListFiles, LoadDetectsTheByteOrderMarkOrReadsTheDefaultCodePage) {
  struct Case {
    TBytes bytes;
    int codePage;
  };
  // All four inputs spell ľa and b on two lines. ľ is U+013E: C4 BE in UTF-8, 3E 01 or 01 3E in
  // UTF-16, and the single byte BE in code page 1250.
  const Case cases[] = {
      {{0xEF, 0xBB, 0xBF, 0xC4, 0xBE, 0x61, 0x0D, 0x0A, 0x62}, CP_UTF8},
      {{0xFF, 0xFE, 0x3E, 0x01, 0x61, 0x00, 0x0A, 0x00, 0x62, 0x00}, CP_UTF16LE},
      {{0xFE, 0xFF, 0x01, 0x3E, 0x00, 0x61, 0x00, 0x0A, 0x00, 0x62}, CP_UTF16BE},
      {{0xBE, 0x61, 0x0D, 0x0A, 0x62}, 1250},  // no mark: the process default code page
  };
  for (const Case& c : cases) {
    Write("in.txt", c.bytes);
    TStringList list;
    list.LoadFromFile(PathOf("in.txt"));
    EXPECT_EQ(list.ToStringArray(), (Strings{u"ľa", u"b"})) << c.codePage;
    // The pointer is dereferenced next, so a null value has to stop the test here.
    ASSERT_NE(list.Encoding(), nullptr);
    EXPECT_EQ(list.Encoding()->CodePage(), c.codePage);
    // Saved again without naming an encoding, the file keeps its encoding and mark.
    list.SaveToFile(PathOf("out.txt"));
    TBytes expected = c.bytes;
    const TBytes lineBreak = c.codePage == CP_UTF16LE   ? TBytes{0x0D, 0x00, 0x0A, 0x00}
                             : c.codePage == CP_UTF16BE ? TBytes{0x00, 0x0D, 0x00, 0x0A}
                                                        : TBytes{0x0D, 0x0A};
    TStringList reread;
    reread.LoadFromFile(PathOf("out.txt"));
    EXPECT_EQ(reread.ToStringArray(), list.ToStringArray());
    EXPECT_EQ(reread.Encoding()->CodePage(), c.codePage);
    const TBytes saved = Read("out.txt");
    // The inputs end without a line break and the UTF-16 ones use a lone LF, yet the saved file
    // ends in CR LF in its own encoding, for example 0D 00 0A 00 for UTF-16LE.
    EXPECT_TRUE(std::equal(lineBreak.begin(), lineBreak.end(), saved.end() - static_cast<long>(lineBreak.size())));
  }
}

TEST_F(StringListFiles, SaveWithAnEncodingAndWriteBOM) {
  TStringList list;
  Fill(list, {u"čaj"});
  list.SaveToFile(PathOf("utf8.txt"), &TEncoding::UTF8());
  EXPECT_EQ(Read("utf8.txt"), (TBytes{0xEF, 0xBB, 0xBF, 0xC4, 0x8D, 0x61, 0x6A, 0x0D, 0x0A}));
  // The flag belongs to the list and stays off for the saves that follow.
  list.SetWriteBOM(false);
  list.SaveToFile(PathOf("plain.txt"), &TEncoding::UTF8());
  EXPECT_EQ(Read("plain.txt"), (TBytes{0xC4, 0x8D, 0x61, 0x6A, 0x0D, 0x0A}));
  list.SaveToFile(PathOf("ansi.txt"));  // nothing loaded: the default code page
  EXPECT_EQ(Read("ansi.txt"), (TBytes{0xE8, 0x61, 0x6A, 0x0D, 0x0A}));

  // Loading with a named encoding skips only that encoding's own mark.
  TStringList loaded;
  loaded.LoadFromFile(PathOf("utf8.txt"), &TEncoding::UTF8());
  EXPECT_EQ(loaded.ToStringArray(), (Strings{u"čaj"}));
  // Holds the encoding for the rest of the test, so the pointer passed to the load stays valid.
  const auto own = TEncoding::GetEncoding(1250);
  loaded.LoadFromFile(PathOf("ansi.txt"), own.get());
  EXPECT_EQ(loaded.ToStringArray(), (Strings{u"čaj"}));
  EXPECT_EQ(loaded.Encoding()->CodePage(), 1250);

  // A list's default encoding replaces the process default for unmarked input.
  TStringList latin;
  latin.SetDefaultEncoding(TEncoding::GetEncoding(1252).get());  // the list keeps its own copy
  latin.LoadFromFile(PathOf("ansi.txt"));
  // The same byte E8 is č in code page 1250 and è in 1252, so the text reveals which encoding was
  // used.
  EXPECT_EQ(latin.ToStringArray(), (Strings{u"èaj"}));

  EXPECT_THROW(loaded.LoadFromFile(PathOf("missing.txt")), EFOpenError);
}

TEST(StringListStreams, LoadReadsFromThePositionAndSaveWritesAtIt) {
  // A stream with something before the list: loading starts at the position, mark detection too.
  TBytesStream stream({0x01, 0x02, 0xEF, 0xBB, 0xBF, 0xC4, 0xBE, 0x0D, 0x0A, 0x62});
  // Skips the two leading bytes, which puts the mark EF BB BF right at the position.
  stream.SetPosition(2);
  TStringList list;
  list.LoadFromStream(stream);
  EXPECT_EQ(list.ToStringArray(), (Strings{u"ľ", u"b"}));
  EXPECT_EQ(list.Encoding()->CodePage(), CP_UTF8);
  EXPECT_EQ(stream.Position(), stream.Size());

  TMemoryStream out;
  const TBytes head{0x09};
  // Leaves the position at 1, so the list must be written behind this byte and not over it.
  out.WriteBuffer(head.data(), 1);
  list.SetWriteBOM(false);
  list.SaveToStream(out, &TEncoding::Unicode());
  EXPECT_EQ(ContentOf(out),
            (TBytes{0x09, 0x3E, 0x01, 0x0D, 0x00, 0x0A, 0x00, 0x62, 0x00, 0x0D, 0x00, 0x0A, 0x00}));

  // At the end of a stream there is nothing to read: the list becomes empty.
  list.LoadFromStream(out);
  EXPECT_EQ(list.Count(), 0);
}

// Writes each call and the adapter's name into a log held by reference, so the log must outlive
// the adapter.
class RecordingAdapter : public TInterfacedObject, public IStringsAdapter {
  KX_IMPLEMENTS(TInterfacedObject, IStringsAdapter)
 public:
  explicit RecordingAdapter(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}
  void ReferenceStrings(TStrings* S) override {
    log_.push_back(name_ + " reference " + (S != nullptr ? "list" : "nil"));
  }
  void ReleaseStrings() override { log_.push_back(name_ + " release"); }

 private:
  std::vector<std::string>& log_;
  std::string name_;
};

TEST(StringListAdapter, IsReferencedOnAttachAndReleasedOnDetachAndFree) {
  std::vector<std::string> log;
  Ref<IStringsAdapter> first(new RecordingAdapter(log, "first"));
  Ref<IStringsAdapter> second(new RecordingAdapter(log, "second"));
  {
    TStringList list;
    list.SetStringsAdapter(first);
    EXPECT_EQ(list.StringsAdapter().get(), first.get());
    list.SetStringsAdapter(second);
    // Detaching releases the second adapter and references nothing, which is why no "nil" entry is
    // expected.
    list.SetStringsAdapter(nullptr);
    list.SetStringsAdapter(first);
  }
  // The old adapter is released before the new one is referenced. The last release comes from the
  // list's destructor, as first is still attached when the block ends.
  EXPECT_EQ(log, (std::vector<std::string>{"first reference list", "first release", "second reference list",
                                           "second release", "first reference list", "first release"}));
}

}  // namespace
}  // namespace kx
