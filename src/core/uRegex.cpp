/*
 * Runs regular expressions through a PCRE2 library bound at run time, and expands replacement
 * templates. A search compiles the pattern when needed, matches from a 1-based start and leaves
 * the group offsets in the engine's match data, which the accessors, Replace and ExpandTemplate
 * read. Those need a successful search first, and Replace makes the match unreadable again because
 * it changes the subject. Each compiled pattern remembers the binding that made it, so bindings
 * are kept even after another library becomes current. The KRLRegEx helpers wrap one search or
 * replacement around a temporary object.
 */
#include "core/uRegex.h"

#include <algorithm>
#include <mutex>

#include "core/iKRLDllFunc.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Locale.h"

// Must come before pcre2.h, which needs the code unit width to be defined when it is included; 16
// fits the char16_t strings used here.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

namespace kx {

// ---------------------------------------------------------------------------------------------
// The engine library

namespace regex_internal {

// The entry points the framework drives. Bound all or nothing: a library that lacks one of them
// counts as not loaded.
struct TPcreBinding {
  HMODULE library = nullptr;
  decltype(&pcre2_compile_16) compile = nullptr;
  decltype(&pcre2_code_free_16) codeFree = nullptr;
  decltype(&pcre2_get_error_message_16) errorMessage = nullptr;
  decltype(&pcre2_compile_context_create_16) compileContextCreate = nullptr;
  decltype(&pcre2_compile_context_free_16) compileContextFree = nullptr;
  decltype(&pcre2_set_newline_16) setNewline = nullptr;
  decltype(&pcre2_match_data_create_from_pattern_16) matchDataCreate = nullptr;
  decltype(&pcre2_match_data_free_16) matchDataFree = nullptr;
  decltype(&pcre2_match_16) match = nullptr;
  decltype(&pcre2_get_ovector_pointer_16) ovector = nullptr;
  decltype(&pcre2_substring_number_from_name_16) numberFromName = nullptr;
  // Every pattern is compiled with "any line break" as its newline convention.
  pcre2_compile_context_16* context = nullptr;

  TPcreBinding() = default;
  TPcreBinding(const TPcreBinding&) = delete;
  TPcreBinding& operator=(const TPcreBinding&) = delete;
  // The library itself stays loaded until the process ends.
  ~TPcreBinding() {
    // The pointer to the free function is certainly bound when the context exists, because Bind
    // creates the context after all entries were found.
    if (context != nullptr) compileContextFree(context);
  }

  // The context is the last thing Bind sets up, so its presence also tells that every entry point
  // was bound.
  bool Loaded() const { return context != nullptr; }
};

}  // namespace regex_internal

namespace {

using regex_internal::TPcreBinding;

template <typename F>
bool BindEntry(HMODULE library, StringView name, F& entry) {
  entry = reinterpret_cast<F>(KRLDllFunc::GetProcAddress(library, name));
  return entry != nullptr;
}

// Does not return null: a missing library, a missing entry or a failed context all give a binding
// whose Loaded() is false, and Compile turns that into an exception when a pattern is first
// needed.
std::unique_ptr<TPcreBinding> Bind(StringView AFileName) {
  auto b = std::make_unique<TPcreBinding>();
  HMODULE library = KRLDllFunc::LoadLibrary(AFileName);
  if (library == nullptr) return b;
  const bool all = BindEntry(library, u"pcre2_compile_16", b->compile) &&
                   BindEntry(library, u"pcre2_code_free_16", b->codeFree) &&
                   BindEntry(library, u"pcre2_get_error_message_16", b->errorMessage) &&
                   BindEntry(library, u"pcre2_compile_context_create_16", b->compileContextCreate) &&
                   BindEntry(library, u"pcre2_compile_context_free_16", b->compileContextFree) &&
                   BindEntry(library, u"pcre2_set_newline_16", b->setNewline) &&
                   BindEntry(library, u"pcre2_match_data_create_from_pattern_16", b->matchDataCreate) &&
                   BindEntry(library, u"pcre2_match_data_free_16", b->matchDataFree) &&
                   BindEntry(library, u"pcre2_match_16", b->match) &&
                   BindEntry(library, u"pcre2_get_ovector_pointer_16", b->ovector) &&
                   BindEntry(library, u"pcre2_substring_number_from_name_16", b->numberFromName);
  // A fresh object drops the pointers that were bound before the missing one, so no half-filled
  // binding gets out.
  if (!all) return std::make_unique<TPcreBinding>();
  b->library = library;
  b->context = b->compileContextCreate(nullptr);
  if (b->context != nullptr) b->setNewline(b->context, PCRE2_NEWLINE_ANY);
  return b;
}

// Every binding made stays: compiled patterns hold on to the library that made them.
struct TPcreBindings {
  // Held through pointers so that a binding keeps its address when the vector grows; current and
  // the engines of compiled patterns point to them.
  std::vector<std::unique_ptr<TPcreBinding>> all;
  const TPcreBinding* current = nullptr;
};

// The first call loads the default library, once even when several threads arrive together. After
// that current is not null, though the binding it points to may be unloaded.
TPcreBindings& Bindings() {
  static TPcreBindings bindings;
  static std::once_flag once;
  std::call_once(once, [] {
    bindings.all.push_back(Bind(SPcreLibraryName));
    bindings.current = bindings.all.back().get();
  });
  return bindings;
}

const TPcreBinding& Engine() { return *Bindings().current; }

// Match errors of PCRE2 under the numbers the framework's texts have always had.
int FrameworkErrorNumber(int APcre2Error) {
  switch (APcre2Error) {
    case PCRE2_ERROR_NOMATCH:
      return -1;
    case PCRE2_ERROR_NULL:
      return -2;
    case PCRE2_ERROR_BADOPTION:
      return -3;
    case PCRE2_ERROR_BADMAGIC:
      return -4;
    case PCRE2_ERROR_NOMEMORY:
      return -6;
    case PCRE2_ERROR_NOSUBSTRING:
    case PCRE2_ERROR_NOUNIQUESUBSTRING:
    case PCRE2_ERROR_UNSET:
      return -7;
    case PCRE2_ERROR_MATCHLIMIT:
      return -8;
    case PCRE2_ERROR_CALLOUT:
      return -9;
    case PCRE2_ERROR_UTF16_ERR1:
    case PCRE2_ERROR_UTF16_ERR2:
    case PCRE2_ERROR_UTF16_ERR3:
      return -10;
    case PCRE2_ERROR_BADUTFOFFSET:
      return -11;
    case PCRE2_ERROR_PARTIAL:
      return -12;
    case PCRE2_ERROR_INTERNAL:
      return -14;
    case PCRE2_ERROR_DFA_UITEM:
      return -16;
    case PCRE2_ERROR_DFA_UCOND:
      return -17;
    case PCRE2_ERROR_DFA_WSSIZE:
      return -19;
    case PCRE2_ERROR_DFA_RECURSE:
      return -20;
    // Both limits stand where the old recursion limit stood: the depth of backtracking.
    case PCRE2_ERROR_DEPTHLIMIT:
    case PCRE2_ERROR_HEAPLIMIT:
      return -21;
    case PCRE2_ERROR_BADOFFSET:
      return -24;
    case PCRE2_ERROR_RECURSELOOP:
      return -26;
    case PCRE2_ERROR_JIT_STACKLIMIT:
      return -27;
    case PCRE2_ERROR_BADMODE:
      return -28;
    case PCRE2_ERROR_DFA_BADRESTART:
      return -30;
    default:
      return 0;
  }
}

[[noreturn]] void RaiseSearchError(int APcre2Error) {
  const int number = FrameworkErrorNumber(APcre2Error);
  // For example, PCRE2_ERROR_MATCHLIMIT becomes -8, whose text is "Match limit".
  throw EKxRegex(SKxRegExExecError, {number != 0 ? PcreErrorText(number) : PcreErrorText(APcre2Error)});
}

[[noreturn]] void RaiseNoSubstring() { throw EPCREError(PcreErrorText(-7), -7); }

// Only the pointer type changes, so the length must be passed separately, or the string must end
// in a zero unit where the library expects one.
const PCRE2_UCHAR16* Units(StringView s) { return reinterpret_cast<const PCRE2_UCHAR16*>(s.data()); }

}  // namespace

String PcreErrorText(int AErrorCode) {
  static constexpr StringView kTexts[] = {
      u"No match",          u"Required value is null",
      u"Bad option",        u"Bad magic",
      u"Unknown node",      u"Out of memory",
      u"No substring",      u"Match limit",
      u"Callout",           u"Bad UTF-16",
      u"Bad UTF-16 offset", u"Partial",
      u"Bad partial",       u"Internal",
      u"Bad count",         u"DFA UItem",
      u"DFA UCond",         u"DFA UMLimit",
      u"DFA WSSize",        u"DFA Recurse",
      u"Recursion limit",   u"Null WS limit",
      u"Bad new line",      u"Bad offset",
      u"Short UTF-16",      u"Recurse loop",
      u"JIT stack limit",   u"Bad Mode",
      u"Bad endianness",    u"Bad Restart",
  };
  // The table is in order of the negated number: -1 reads entry 0 and -30 the last one, entry 29.
  // Inserting or removing a text would shift the others.
  if (AErrorCode <= -1 && AErrorCode >= -30) return String(kTexts[-AErrorCode - 1]);
  switch (AErrorCode) {
    case -996:
      return u"No JIT support in this version of PCRE";
    case -997:
      return u"No UTF-16 support in this version of PCRE";
    case -998:
      return u"Unhandled exception in callout";
    case -999:
      return u"Study failed";
    default:
      return u"Unknown error";
  }
}

// Loads the library ahead of the first search; leaving the call out just moves the load to first
// use.
void InitializeKxRegEx() { Bindings(); }

// Affects patterns compiled from now on; those already compiled keep their old binding. A library
// that fails to load still becomes current, and the next compilation then raises.
void regex_internal::BindEngineLibrary(StringView AFileName) {
  TPcreBindings& bindings = Bindings();
  bindings.all.push_back(Bind(AFileName));
  bindings.current = bindings.all.back().get();
}

// ---------------------------------------------------------------------------------------------
// TKxRegEx

struct TKxRegEx::TEngine {
  const TPcreBinding* binding = nullptr;
  pcre2_code_16* code = nullptr;
  pcre2_match_data_16* matchData = nullptr;
  std::uint32_t searchOptions = 0;
  bool found = false;
  // What the last successful search returned: the highest group that took part, plus one.
  int groupsSet = 0;

  TEngine() = default;
  TEngine(const TEngine&) = delete;
  TEngine& operator=(const TEngine&) = delete;
  ~TEngine() { Release(); }

  // Frees through the binding that created the objects, so it must run before binding is changed.
  // Clearing the pointers makes a second call harmless and lets the engine be filled again.
  void Release() {
    if (matchData != nullptr) binding->matchDataFree(matchData);
    if (code != nullptr) binding->codeFree(code);
    matchData = nullptr;
    code = nullptr;
    found = false;
    groupsSet = 0;
  }
  // Pairs of 0-based offsets: group n starts at [2n] and ends before [2n + 1], with group 0 being
  // the whole match. Needs match data, so call it after a compilation.
  const PCRE2_SIZE* Ovector() const { return binding->ovector(matchData); }
};

namespace {

// Position i is both the ordinal of a TKxPerlRegExOptions value and its bit in the set, so this
// order must follow that enumeration.
constexpr std::uint32_t kOptionFlags[] = {
    PCRE2_CASELESS, PCRE2_MULTILINE, PCRE2_DOTALL,          PCRE2_EXTENDED,
    PCRE2_ANCHORED, PCRE2_UNGREEDY,  PCRE2_NO_AUTO_CAPTURE,
};

}  // namespace

TKxRegEx::TKxRegEx() : fRE(std::make_unique<TEngine>()) {}

TKxRegEx::~TKxRegEx() = default;

// The compiled pattern stays usable for the new subject; just the match is dropped, as its offsets
// belong to the old text.
void TKxRegEx::SetSubject(StringView AValue) {
  fSubject = String(AValue);
  fStart = 1;
  fRE->found = false;
}

// Setting the same pattern again keeps the compiled code and the current match. A different one
// gets a new engine, and the old one frees its code and match data.
void TKxRegEx::SetRegEx(StringView AValue) {
  if (fRegEx == AValue) return;
  fRegEx = String(AValue);
  fRE = std::make_unique<TEngine>();
  fCompiled = false;
}

TKxRegEx::TKxPerlRegExOption TKxRegEx::GetOptions() const {
  std::uint8_t bits = 0;
  for (std::size_t i = 0; i < std::size(kOptionFlags); ++i)
    if ((fOptions & kOptionFlags[i]) != 0) bits = static_cast<std::uint8_t>(bits | (1u << i));
  return TKxPerlRegExOption::FromBits(bits);
}

void TKxRegEx::SetOptions(TKxPerlRegExOption AValue) {
  fOptions = 0;
  for (std::size_t i = 0; i < std::size(kOptionFlags); ++i)
    if (AValue.Contains(static_cast<TKxPerlRegExOptions>(i))) fOptions |= kOptionFlags[i];
}

// Search subtracts 1 and converts to an unsigned offset, so a start below 1 would wrap to a huge
// number.
void TKxRegEx::SetStart(int AValue) { fStart = std::max(AValue, 1); }

// Both flags are needed: Replace clears fCompiled but leaves found set, and that must already
// count as no match.
bool TKxRegEx::GetFoundMatch() const { return fCompiled && fRE->found; }

void TKxRegEx::Compile() {
  // Tested before fCompiled, so an empty or blank pattern is refused on every call.
  if (Trim(fRegEx).empty()) throw EKxRegex(SKxRegExEmpty);
  if (fCompiled) return;
  const TPcreBinding& engine = Engine();
  if (!engine.Loaded()) throw EPCREError(SPcreLibraryNotLoaded, 0);
  // Must precede the new binding: code left from before a Replace may come from another library
  // and has to go back to that one.
  fRE->Release();
  fRE->binding = &engine;
  int error = 0;
  PCRE2_SIZE errorOffset = 0;
  // PCRE2_UCP makes classes such as \w and \d go by Unicode properties instead of ASCII alone.
  fRE->code = engine.compile(Units(fRegEx), fRegEx.size(), fOptions | PCRE2_UCP, &error, &errorOffset, engine.context);
  if (fRE->code == nullptr) {
    PCRE2_UCHAR16 buffer[256];
    const int length = engine.errorMessage(error, buffer, std::size(buffer));
    // The library returns a negative number when it cannot give the text; the message is then
    // empty.
    const String message = length > 0 ? String(reinterpret_cast<const char16_t*>(buffer), length) : String();
    throw EKxRegex(SKxRegExExecError, {message});
  }
  fRE->matchData = engine.matchDataCreate(fRE->code, nullptr);
  if (fRE->matchData == nullptr) RaiseSearchError(PCRE2_ERROR_NOMEMORY);
  // Refusing empty matches makes a pattern such as "x*" find nothing where there is no x, instead
  // of stopping a repeated search at the same place.
  fRE->searchOptions = PCRE2_NOTEMPTY | (fOptions & PCRE2_ANCHORED);
  fCompiled = true;
}

void TKxRegEx::Study() { Compile(); }

// AStart is 1-based. In "abcab" the pattern "b" first matches at offsets 1 to 2, so fStart becomes
// 3; MatchAgain then finds 4 to 5 and sets 6, and the next search starts at the end and finds
// nothing. A miss leaves fStart as it was. Errors other than no match are raised, after found is
// cleared so that old offsets cannot be read.
bool TKxRegEx::Search(int AStart) {
  Compile();
  const int rc = fRE->binding->match(fRE->code, Units(fSubject), fSubject.size(), static_cast<PCRE2_SIZE>(AStart - 1),
                                     fRE->searchOptions, fRE->matchData, nullptr);
  if (rc == PCRE2_ERROR_NOMATCH) {
    fRE->found = false;
    return false;
  }
  if (rc < 0) {
    fRE->found = false;
    RaiseSearchError(rc);
  }
  fRE->found = true;
  fRE->groupsSet = rc;
  fStart = static_cast<int>(fRE->Ovector()[1]) + 1;
  return true;
}

bool TKxRegEx::Match() { return Search(1); }

bool TKxRegEx::MatchAgain() { return Search(fStart); }

// Does no checks of its own: the caller must have a match and an Index below groupsSet. A group
// that took no part gives an empty text.
String TKxRegEx::GroupText(int Index) const {
  const PCRE2_SIZE* ov = fRE->Ovector();
  if (ov[2 * Index] == PCRE2_UNSET) return String();
  return fSubject.substr(ov[2 * Index], ov[2 * Index + 1] - ov[2 * Index]);
}

// With "(a)|(b)" on "b", groupsSet is 3 and group 1 gives an empty text. On "a" it is 2, so asking
// for group 2 raises, although the pattern has that group.
String TKxRegEx::GetSubExpressions(int Index) const {
  if (!GetFoundMatch() || Index < 0 || Index >= fRE->groupsSet) RaiseNoSubstring();
  return GroupText(Index);
}

int TKxRegEx::GetSubExpressionOffsets(int Index) const {
  if (!GetFoundMatch() || Index < 0 || Index >= fRE->groupsSet) RaiseNoSubstring();
  const PCRE2_SIZE start = fRE->Ovector()[2 * Index];
  // Positions are 1-based, which leaves 0 free to mean that the group took no part.
  return start == PCRE2_UNSET ? 0 : static_cast<int>(start) + 1;
}

String TKxRegEx::GetMatchedExpression() const { return GetSubExpressions(0); }

int TKxRegEx::GetMatchedOffset() const { return GetSubExpressionOffsets(0); }

int TKxRegEx::GetMatchedLength() const {
  if (!GetFoundMatch()) RaiseNoSubstring();
  const PCRE2_SIZE* ov = fRE->Ovector();
  return static_cast<int>(ov[1] - ov[0]);
}

// Group 0 is not counted, and groups after the last one that took part are missing, so the number
// can vary between matches of one pattern.
int TKxRegEx::GetSubExpressionCount() const {
  if (!GetFoundMatch()) throw EKxRegex(SKxRegExCountWithoutMatch);
  return fRE->groupsSet - 1;
}

String TKxRegEx::Replace() {
  if (!GetFoundMatch()) throw EKxRegex(SKxRegExReplaceWithoutMatch);
  // Template, offset and length must be taken while the subject and the match still belong
  // together, before the erase.
  const String r = ExpandTemplate();
  const int offset = GetMatchedOffset();
  const int length = GetMatchedLength();
  fSubject.erase(static_cast<std::size_t>(offset - 1), static_cast<std::size_t>(length));
  fSubject.insert(static_cast<std::size_t>(offset - 1), r);
  // Moves the next start by the change in length. Replacing "bc" in "abcd" by "X" gives "aXd", and
  // fStart goes from 4 to 4 + 1 - 2 = 3, the "d".
  fStart = fStart + static_cast<int>(r.size()) - length;
  // The offsets no longer fit the changed subject, so this makes GetFoundMatch false; the next
  // search compiles the pattern again.
  fCompiled = false;
  return r;
}

// Each search goes on behind the inserted text, so a replacement that itself contains the pattern
// is not replaced again.
bool TKxRegEx::ReplaceAll() {
  if (!Match()) return false;
  do {
    Replace();
  } while (MatchAgain());
  return true;
}

// ---------------------------------------------------------------------------------------------
// Template expansion

namespace {

bool IsGroupDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsGroupNameStart(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_'; }
bool IsGroupNameChar(char16_t c) { return IsGroupNameStart(c) || IsGroupDigit(c); }

// Where the title-case mode starts a new word.
bool IsWordSeparator(char16_t c) {
  // The apostrophe, 39, is left out, so a letter after one inside a word stays lower case.
  return c <= 38 || c == 40 || (c >= 42 && c <= 46) || c == 60 || c == 63 || c == 91 || c == 123 || c == 183;
}

char16_t UpperChar(char16_t c) { return AnsiUpperCase(StringView(&c, 1))[0]; }

String ApplyCaseMode(const String& text, char16_t mode) {
  switch (mode) {
    case u'L':
    case u'l':
      return AnsiLowerCase(text);
    case u'U':
    case u'u':
      return AnsiUpperCase(text);
    case u'F':
    case u'f': {
      String r = AnsiLowerCase(text);
      if (!r.empty()) r[0] = UpperChar(r[0]);
      return r;
    }
    case u'I':
    case u'i': {
      String r = AnsiLowerCase(text);
      bool afterSeparator = true;
      for (char16_t& c : r) {
        // Leaves afterSeparator set, so the letter behind a leading apostrophe gets the capital:
        // "'tis o'neil" becomes "'Tis O'neil".
        if (afterSeparator && c == u'\'') continue;
        if (afterSeparator) c = UpperChar(c);
        afterSeparator = IsWordSeparator(c);
      }
      return r;
    }
    default:
      return text;
  }
}

bool IsCaseModeLetter(char16_t c) {
  return c == u'F' || c == u'f' || c == u'I' || c == u'i' || c == u'L' || c == u'l' || c == u'U' || c == u'u';
}

}  // namespace

// Edits a copy of the template in place, with i at the next character to look at. Inserted text is
// stepped over, so a "$1" that comes from the subject is not expanded. Forms that are not
// recognised stay as plain text. Needs a current match, as the group count raises without one.
String TKxRegEx::ExpandTemplate() const {
  String s = fReplacement;
  const int count = GetSubExpressionCount();
  const PCRE2_SIZE* ov = fRE->Ovector();
  std::size_t i = 0;

  // Replaces s[i, end) by group n in the given case mode; scanning goes on after what came in.
  auto reference = [&](std::size_t end, long long n, char16_t mode) {
    s.erase(i, end - i);
    // The reference has already been erased, so a number without a group leaves nothing behind.
    if (n < 0 || n > count) return;
    const String text = GroupText(static_cast<int>(n));
    if (text.empty()) return;
    const String cased = ApplyCaseMode(text, mode);
    s.insert(i, cased);
    i += cased.size();
  };
  // One digit at p, or two when the two-digit number is a group of this match.
  auto numbered = [&](std::size_t p, char16_t mode) {
    // With 3 groups "$12" is group 1 followed by the text "2"; with 12 groups it is group 12.
    int n = s[p] - u'0';
    std::size_t end = p + 1;
    if (end < s.size() && IsGroupDigit(s[end]) && n * 10 + (s[end] - u'0') <= count) {
      n = n * 10 + (s[end] - u'0');
      ++end;
    }
    reference(end, n, mode);
  };
  // For the two-character forms. The text must not point into s, which is being changed; the
  // callers pass the subject or parts of it.
  auto splice = [&](StringView text) {
    s.replace(i, 2, text);
    i += text.size();
  };
  // Takes a String rather than a view because the library reads the name up to a zero unit. An
  // unknown or ambiguous name gives a negative result, returned as -1.
  auto named = [&](const String& name) {
    const int n = fRE->binding->numberFromName(fRE->code, Units(name));
    return n > 0 ? n : -1;
  };

  // Every form has at least two characters, so a single last one is left as it is.
  while (i + 1 < s.size()) {
    const char16_t c = s[i];
    const char16_t d = s[i + 1];
    if (c == u'$') {
      if (d == u'$') {
        // Erases one of the two and steps over the other, so "$$1" gives the text "$1" and not
        // group 1.
        s.erase(i, 1);
        ++i;
        continue;
      }
      if (d == u'{') {
        const std::size_t close = s.find(u'}', i + 2);
        if (close != String::npos && close > i + 2) {
          const String inner = s.substr(i + 2, close - i - 2);
          if (std::all_of(inner.begin(), inner.end(), IsGroupDigit)) {
            long long n = 0;
            // The cap keeps a long row of digits from overflowing; 1 << 40 exceeds any int group
            // count, so such a reference simply disappears.
            for (char16_t digit : inner) n = std::min<long long>(n * 10 + (digit - u'0'), 1LL << 40);
            reference(close + 1, n, 0);
            continue;
          }
          if (IsGroupNameStart(inner[0]) && std::all_of(inner.begin(), inner.end(), IsGroupNameChar)) {
            const int n = named(inner);
            if (n > 0) {
              reference(close + 1, n, 0);
              continue;
            }
          }
        }
        // An empty, unclosed, malformed or unknown name stays in the result. Only the "$" is
        // passed, so references inside the braces are still expanded.
        ++i;
        continue;
      }
      if (d == u'_') {
        splice(fSubject);
        continue;
      }
    }
    if (c == u'$' || c == u'\\') {
      if (IsGroupDigit(d)) {
        numbered(i + 1, 0);
        continue;
      }
      if (d == u'&') {
        reference(i + 2, 0, 0);
        continue;
      }
      if (d == u'+') {
        // The last group that took part in this match, which need not be the last one in the
        // pattern. Without groups count is 0 and the whole match is inserted.
        reference(i + 2, count, 0);
        continue;
      }
      if (d == u'`') {
        splice(StringView(fSubject).substr(0, ov[0]));
        continue;
      }
      if (d == u'\'') {
        splice(StringView(fSubject).substr(ov[1]));
        continue;
      }
    }
    if (c == u'\\') {
      if (d == u'$' || d == u'\\') {
        s.erase(i, 1);
        ++i;
        continue;
      }
      if (IsCaseModeLetter(d)) {
        // The letter works on a numbered group directly behind it: "\U1" inserts group 1 in upper
        // case. In "\U$1" the "\U" stays as text and "$1" is expanded normally.
        if (i + 2 < s.size() && IsGroupDigit(s[i + 2]))
          numbered(i + 2, d);
        else
          ++i;
        continue;
      }
      if (d == u'g') {
        if (i + 3 < s.size() && s[i + 2] == u'<' && IsGroupNameStart(s[i + 3])) {
          std::size_t k = i + 3;
          while (k < s.size() && IsGroupNameChar(s[k])) ++k;
          if (k < s.size() && s[k] == u'>') {
            const int n = named(s.substr(i + 3, k - i - 3));
            if (n > 0)
              reference(k + 1, n, 0);
            else
              s.erase(i, k + 1 - i);
          } else {
            i = k;
          }
        } else {
          i += 2;
        }
        continue;
      }
    }
    ++i;
  }
  return s;
}

String TKxRegEx::EscapeRegExChars(StringView S) {
  static constexpr StringView kMeta = u"$()*+.?[\\]^{|}";
  String r;
  // A character becomes at most two, so the result fits without growing: "a.b" gives "a\.b".
  r.reserve(S.size() * 2);
  for (char16_t c : S) {
    if (c == 0) {
      r += u"\\0";
      continue;
    }
    if (kMeta.find(c) != StringView::npos) r += u'\\';
    r += c;
  }
  return r;
}

// ---------------------------------------------------------------------------------------------
// KRLRegEx

bool KRLRegEx::Match(StringView ASubject, StringView ARegExpression) {
  TKxRegEx re;
  re.SetSubject(ASubject);
  re.SetRegEx(ARegExpression);
  return re.Match();
}

// Returns group 1 and not the whole match. A miss and a match in which no group took part both
// give an empty text.
String KRLRegEx::FindFirst(StringView ASubject, StringView ARegEx) {
  TKxRegEx re;
  re.SetSubject(ASubject);
  re.SetRegEx(ARegEx);
  if (!re.Match() || re.GetSubExpressionCount() < 1) return String();
  return re.GetSubExpressions(1);
}

// Collects the groups of the first match and does not search further: "(\w)(\d)" on "a1b2" gives
// "a" and "1". Groups after the last one that took part are left out.
TKxRegExFuncFindResult KRLRegEx::FindAll(StringView ASubject, StringView ARegEx) {
  TKxRegEx re;
  re.SetSubject(ASubject);
  re.SetRegEx(ARegEx);
  TKxRegExFuncFindResult r;
  if (!re.Match()) return r;
  for (int i = 1; i <= re.GetSubExpressionCount(); ++i) r.push_back(re.GetSubExpressions(i));
  return r;
}

// Works on a copy, so ASubject stays unchanged when nothing matches or an exception is raised. An
// empty option set leaves the options of a new TKxRegEx in force.
bool KRLRegEx::Replace(String& ASubject, StringView AFrom, StringView ATo, TKxRegEx::TKxPerlRegExOption AOptions) {
  TKxRegEx re;
  if (!AOptions.Empty()) re.SetOptions(AOptions);
  re.SetSubject(ASubject);
  re.SetRegEx(AFrom);
  re.SetReplacement(ATo);
  if (!re.ReplaceAll()) return false;
  ASubject = re.GetSubject();
  return true;
}

}  // namespace kx
