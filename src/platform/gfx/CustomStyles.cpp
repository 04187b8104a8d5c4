/*
 * Loads a style file into a parsed INI object plus a list of named source objects, and answers
 * colour and margin questions from them. Loading runs from file to stream to decoded text, and
 * replaces the old contents only once everything has been parsed. Object colours are converted
 * during the load, while the other values are looked up and converted on each request. A request
 * tries the style's own sections first and then falls back to the system style or the base class,
 * so it also works before a load.
 */
#include "platform/gfx/CustomStyles.h"

#include "platform/rtl/Encoding.h"
#include "platform/rtl/NumberText.h"

namespace kx {

namespace {
// The detected preamble is skipped at the front and taken off the length, so it does not end up in
// the text before the first section. Encoding 1250 is passed as the default.
String Decode(const TBytes& ABytes) {
  const TEncoding* encoding = nullptr;
  const int preamble = TEncoding::GetBufferEncoding(ABytes, encoding, &TEncoding::Shared(1250));
  return encoding->GetString(ABytes, preamble, static_cast<int>(ABytes.size()) - preamble);
}
}  // namespace

// Reads from the current position to the end, not from the start. A position past the end counts
// as no data, because the negative difference is raised to 0 before it becomes a size.
void TStyleSource::LoadFromStream(TStream& AStream) {
  const std::int64_t size = AStream.Size() - AStream.Position();
  TBytes bytes(static_cast<std::size_t>(std::max<std::int64_t>(0, size)));
  if (!bytes.empty()) AStream.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  LoadFromText(Decode(bytes));
}

// Builds everything in locals, so an exception leaves the previous style in place. Besides a
// missing [Style], an object's Color that StringToColor cannot read ends the load.
void TStyleSource::LoadFromText(StringView AText) {
  std::unique_ptr<TMemIniFile> values = TMemIniFile::FromText(AText);
  if (!values->SectionExists(u"Style")) throw ECustomStyleException(SStyleFileInvalid);
  std::vector<TStyleSourceObject> objects;
  for (const String& section : values->ReadSections()) {
    // The prefix has seven characters, so a section named just "Object." is skipped and each
    // object has a name: "Object.Button" yields "Button".
    if (section.size() <= 7 || !SameText(StringView(section).substr(0, 7), u"Object.")) continue;
    TStyleSourceObject object;
    object.Name = section.substr(7);
    object.Kind = values->ReadString(section, u"Kind", u"");
    object.TextAlignment = std::clamp(values->ReadInteger(section, u"TextAlignment", 0), 0, 8);
    const String color = values->ReadString(section, u"Color", u"");
    if (!color.empty()) object.Color = StringToColor(color);
    objects.push_back(std::move(object));
  }
  // From here on, pointers obtained earlier from Values or FindObject no longer hold.
  values_ = std::move(values);
  objects_ = std::move(objects);
}

void TStyleSource::Clear() {
  values_.reset();
  objects_.clear();
}

// The first match in section order wins. The pointer leads into the list and is valid only until
// the next load or Clear.
const TStyleSourceObject* TStyleSource::FindObject(StringView AName) const {
  for (const auto& object : objects_)
    if (SameText(object.Name, AName)) return &object;
  return nullptr;
}

String TCustomStyle::Name() const {
  return source_.Values() != nullptr ? source_.Values()->ReadString(u"Style", u"Name", u"") : String();
}

void TCustomStyle::LoadFromFile(StringView AFileName) {
  TFileStream stream(AFileName, fmOpenRead | fmShareDenyNone);
  LoadFromStream(stream);
}

// The change is announced only after a successful load, since an exception skips the call. Loading
// directly through Source() does not announce anything.
void TCustomStyle::LoadFromStream(TStream& AStream) {
  source_.LoadFromStream(AStream);
  OnThemeChange(this);
}

// AColor is written only when the text converts, so the caller's value survives a false result. A
// clNone in the file counts as given.
bool TCustomStyle::ReadColor(StringView ASection, StringView AKey, TColor& AColor) const {
  const TMemIniFile* values = source_.Values();
  if (values == nullptr || !values->ValueExists(ASection, AKey)) return false;
  // A value that is no colour counts as not given: painting never fails on a style file.
  try {
    AColor = StringToColor(values->ReadString(ASection, AKey, u""));
  } catch (const EConvertError&) {
    return false;
  }
  return true;
}

TColor TCustomStyle::GetSystemColor(TColor AColor) const {
  if (AColor >= 0) return AColor;
  String name;
  TColor color = clNone;
  // A colour from the file is returned as written and is not looked up again, so two system
  // colours that name each other cannot loop. It may itself be a system colour.
  if (ColorToIdent(AColor, name) && ReadColor(u"SystemColors", name, color)) return color;
  return ColorToRGB(AColor);
}

TColor TCustomStyle::GetStyleColor(TStyleColor AColor) const {
  TColor color = clNone;
  if (ReadColor(u"StyleColors", StyleColorName(AColor), color)) return color;
  // The system style's answer is passed through this style's [SystemColors] and then resolved,
  // because that step may still yield a system colour.
  return ColorToRGB(GetSystemColor(TStyleManager::SystemStyle().GetStyleColor(AColor)));
}

TColor TCustomStyle::GetStyleFontColor(TStyleFont AFont) const {
  TColor color = clNone;
  if (ReadColor(u"StyleFonts", StyleFontName(AFont), color)) return color;
  return ColorToRGB(GetSystemColor(TStyleManager::SystemStyle().GetStyleFontColor(AFont)));
}

// The search is made per key, from the most specific section to the least. For Button, part 1,
// state 0, FillColor may come from Element.Button.1.0 and TextColor from Element.Button.
bool TCustomStyle::ElementValue(const TThemedElementDetails& ADetails, StringView AKey, String& AValue) const {
  const TMemIniFile* values = source_.Values();
  if (values == nullptr) return false;
  const String base = u"Element." + ThemedElementName(ADetails.Element);
  const String withPart = base + u"." + IntToStr(ADetails.Part);
  for (const String& section : {withPart + u"." + IntToStr(ADetails.State), withPart, base}) {
    if (values->ValueExists(section, AKey)) {
      AValue = values->ReadString(section, AKey, u"");
      return true;
    }
  }
  return false;
}

bool TCustomStyle::DoGetElementColor(const TThemedElementDetails& ADetails, TElementColor AElementColor, TColor& AColor) const {
  String value;
  if (ElementValue(ADetails, ElementColorName(AElementColor), value)) {
    try {
      AColor = StringToColor(value);
      // An explicit clNone reports that there is no colour and stops here, without asking the base
      // class; only a missing or unreadable value goes on to it.
      return AColor != clNone;
    } catch (const EConvertError&) {
      // not a colour: as if the file said nothing
    }
  }
  return TCustomStyleServices::DoGetElementColor(ADetails, AElementColor, AColor);
}

// Margins 3,2,3,2 in a bounding rectangle of (0, 0, 100, 20) give (3, 2, 97, 18). The result is
// true even without margins, with the rectangle left empty.
bool TCustomStyle::DoGetElementContentRect(HDC, const TThemedElementDetails& ADetails, const TRect& ABoundingRect,
                                           TRect& AContentRect) {
  String value;
  AContentRect = TRect{};
  if (!ElementValue(ADetails, u"ContentMargins", value)) return true;
  int margins[4] = {0, 0, 0, 0};
  std::size_t at = 0;
  // Missing or non-numeric parts count as 0 and those after the fourth are ignored, so "4,2" sets
  // only left and top. After a trailing comma the position equals the length, which substr still
  // accepts.
  for (int i = 0; i < 4 && at <= value.size(); ++i) {
    const std::size_t comma = value.find(u',', at);
    margins[i] = StrToIntDef(Trim(StringView(value).substr(at, comma == String::npos ? String::npos : comma - at)), 0);
    if (comma == String::npos) break;
    at = comma + 1;
  }
  AContentRect = {ABoundingRect.Left + margins[0], ABoundingRect.Top + margins[1], ABoundingRect.Right - margins[2],
                  ABoundingRect.Bottom - margins[3]};
  return true;
}

}  // namespace kx
