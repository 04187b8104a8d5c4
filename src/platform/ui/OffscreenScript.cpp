/*
 * Turns a text script into steps for the offscreen backend's modal loop, one step for each line
 * that is neither blank nor a comment. A step paints the form to a picture, appends its texts to a
 * file, types text or sends one key stroke. Loading only parses and queues: the steps run later,
 * when RunModalLoop takes them off the queue and passes the form of the loop then running. So a
 * malformed line is reported while loading, but a picture or text file that can't be written only
 * when its step runs.
 */
#include "platform/ui/OffscreenScript.h"

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ShiftState.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Input.h"
#include "platform/ui/Messages.h"

namespace kx {

namespace {

struct TKeyName {
  std::string_view Name;
  std::uint16_t Key;
};

// Matched exactly, case included: "Enter" is a key, "enter" is not.
constexpr TKeyName KeyNames[] = {
    {"Enter", VK_RETURN},  {"Escape", VK_ESCAPE}, {"Tab", VK_TAB},       {"Space", VK_SPACE},
    {"Backspace", VK_BACK}, {"Delete", VK_DELETE}, {"Insert", VK_INSERT}, {"Home", VK_HOME},
    {"End", VK_END},       {"Left", VK_LEFT},     {"Right", VK_RIGHT},   {"Up", VK_UP},
    {"Down", VK_DOWN},     {"PageUp", VK_PRIOR},  {"PageDown", VK_NEXT},
};

struct TKeyStroke {
  std::uint16_t Key = 0;
  TShiftState Shift;
};

// Strips the modifiers, then tries a letter or digit, a named key and F1 to F12; nullopt when none
// fits.
std::optional<TKeyStroke> ParseKey(std::string_view AText) {
  TKeyStroke stroke;
  constexpr std::pair<std::string_view, TShiftStateItem> modifiers[] = {
      {"Shift+", ssShift}, {"Ctrl+", ssCtrl}, {"Alt+", ssAlt}};
  // Repeats until a pass strips nothing, so modifiers may come in any order: "Ctrl+Shift+F5" loses
  // "Ctrl+" in the first pass and "Shift+" in the second. A prefix with nothing after it stays and
  // ends as an unknown key.
  for (bool found = true; found;) {
    found = false;
    for (const auto& [prefix, item] : modifiers)
      if (AText.size() > prefix.size() && AText.starts_with(prefix)) {
        stroke.Shift.Include(item);
        AText.remove_prefix(prefix.size());
        found = true;
      }
  }
  if (AText.size() == 1 && ((AText[0] >= 'A' && AText[0] <= 'Z') || (AText[0] >= '0' && AText[0] <= '9'))) {
    stroke.Key = static_cast<std::uint16_t>(AText[0]);
    return stroke;
  }
  // Virtual key codes of letters are the capitals' ASCII codes; "a" gives the same stroke as "A",
  // without Shift.
  if (AText.size() == 1 && AText[0] >= 'a' && AText[0] <= 'z') {
    stroke.Key = static_cast<std::uint16_t>(AText[0] - 'a' + 'A');
    return stroke;
  }
  for (const TKeyName& name : KeyNames)
    if (AText == name.Name) {
      stroke.Key = name.Key;
      return stroke;
    }
  // A lone "F" was already taken as a letter. "F12" gives 1, then 12, hence VK_F1 + 11; "F0" and
  // "F13" are refused.
  if (AText.size() >= 2 && AText.size() <= 3 && AText[0] == 'F') {
    int number = 0;
    for (char c : AText.substr(1)) {
      if (c < '0' || c > '9') return std::nullopt;
      number = number * 10 + (c - '0');
    }
    if (number < 1 || number > 12) return std::nullopt;
    stroke.Key = static_cast<std::uint16_t>(VK_F1 + number - 1);
    return stroke;
  }
  return std::nullopt;
}

// Walks the visible controls depth first; a hidden one hides its whole subtree.
void AppendTexts(std::ofstream& AOut, const TControl& AControl, int ADepth) {
  const auto* parent = dynamic_cast<const TWinControl*>(&AControl);
  for (int i = 0; parent != nullptr && i < parent->ControlCount(); ++i) {
    const TControl& child = *parent->Controls(i);
    if (!child.Visible()) continue;
    const String text = child.Text();
    const auto* window = dynamic_cast<const TWinControl*>(&child);
    const bool focused = window != nullptr && window->Focused();
    // A child with neither text nor focus writes no line, and its own children take its indent, so
    // bare containers leave no gap.
    int depth = ADepth;
    if (!text.empty() || focused) {
      AOut << std::string(static_cast<std::size_t>(ADepth) * 2, ' ') << (focused ? "*" : "")
           << StringToUtf8(child.ClassName()) << ": " << StringToUtf8(text) << "\n";
      ++depth;
    }
    AppendTexts(AOut, child, depth);
  }
}

void WriteTexts(TCustomForm& AForm, const std::string& AFileName) {
  // Appending lets several steps share one file, in the order they run.
  std::ofstream out(AFileName, std::ios::binary | std::ios::app);
  out << StringToUtf8(AForm.ClassName()) << ": " << StringToUtf8(AForm.Caption()) << "\n";
  AppendTexts(out, AForm, 1);
  // Catches a failed open too: the stream stays in its failed state and the writes above do
  // nothing.
  if (!out) throw EInOutError(Format(SCannotWriteImage, {Utf8ToString(AFileName)}));
}

}  // namespace

void LoadOffscreenScript(TOffscreenBackend& ABackend, const String& AFileName) {
  std::ifstream in(StringToUtf8(AFileName), std::ios::binary);
  if (!in) throw EInOutError(Format(SOffscreenScriptUnreadable, {AFileName}));
  // Collected here first, so a bad line throws before the backend has received a step.
  std::vector<TOffscreenBackend::TModalStep> steps;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    const std::size_t space = line.find(' ', start);
    const std::string command = line.substr(start, space == std::string::npos ? std::string::npos : space - start);
    // All after the first space, further spaces included: "type  a" with two spaces types " a". A
    // tab doesn't end the command.
    const std::string argument = space == std::string::npos ? std::string() : line.substr(space + 1);
    const auto bad = [&](StringView AWhy) {
      return EConvertError(Format(SOffscreenScriptBadLine, {AFileName, number, String(AWhy)}));
    };
    if (command == "png" && !argument.empty()) {
      steps.push_back([file = Utf8ToString(argument)](TCustomForm& AForm) { RenderFormToPng(AForm, file); });
    } else if (command == "texts" && !argument.empty()) {
      steps.push_back([argument](TCustomForm& AForm) { WriteTexts(AForm, argument); });
    } else if (command == "type") {
      steps.push_back([text = Utf8ToString(argument)](TCustomForm&) { TKeyInjector::TypeText(text); });
    } else if (command == "key") {
      const std::optional<TKeyStroke> stroke = ParseKey(argument);
      if (!stroke) throw bad(u"unknown key '" + Utf8ToString(argument) + u"'");
      steps.push_back([stroke = *stroke](TCustomForm&) { TKeyInjector::KeyStroke(stroke.Key, stroke.Shift); });
    } else if (command == "png" || command == "texts") {
      throw bad(u"a file name is missing");
    } else {
      throw bad(u"unknown step '" + Utf8ToString(command) + u"'");
    }
  }
  for (auto& step : steps) ABackend.AddModalStep(std::move(step));
}

}  // namespace kx
