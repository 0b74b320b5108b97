// The web back-end's keys: a DOM key event's `code`, `key` and modifier bits give the PC's key
// texts, every keypad key among them (a browser's automation may send Enter as NumpadEnter).
// Only the left Alt is Alt; AltGr types the layout's character.
#include "backends/web/web_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using web::WebKeys;

std::string ext(int scan) {
  return std::string(1, '\0') + static_cast<char>(scan);
}

struct WebCase {
  const char* code;
  const char* key;
  int bits;
  std::vector<std::string> typed;
};

constexpr int kShift = WebKeys::kShift;
constexpr int kCtrl = WebKeys::kCtrl;
constexpr int kAlt = WebKeys::kLeftAlt;
constexpr int kNum = WebKeys::kNumLock;

const WebCase kCases[] = {
    // The keys of the drill.
    {"Space", " ", 0, {" "}},
    {"Enter", "Enter", 0, {"\r"}},
    {"Escape", "Escape", 0, {"\x1b"}},
    {"Tab", "Tab", 0, {"\t"}},
    {"Digit0", "0", 0, {"0"}},
    {"Digit1", "1", 0, {"1"}},
    {"Digit2", "2", 0, {"2"}},
    // Every keypad key with Num Lock on.
    {"NumpadEnter", "Enter", kNum, {"\r"}},
    {"Numpad0", "0", kNum, {"0"}},
    {"Numpad1", "1", kNum, {"1"}},
    {"Numpad2", "2", kNum, {"2"}},
    {"Numpad3", "3", kNum, {"3"}},
    {"Numpad4", "4", kNum, {"4"}},
    {"Numpad5", "5", kNum, {"5"}},
    {"Numpad6", "6", kNum, {"6"}},
    {"Numpad7", "7", kNum, {"7"}},
    {"Numpad8", "8", kNum, {"8"}},
    {"Numpad9", "9", kNum, {"9"}},
    {"NumpadDecimal", ".", kNum, {"."}},
    {"NumpadComma", ",", kNum, {","}},
    {"NumpadDivide", "/", kNum, {"/"}},
    {"NumpadMultiply", "*", kNum, {"*"}},
    {"NumpadSubtract", "-", kNum, {"-"}},
    {"NumpadAdd", "+", kNum, {"+"}},
    {"NumpadEqual", "=", kNum, {"="}},
    // With Num Lock off the keypad is the cursor block (keypad 5 gives nothing), Enter is Enter.
    {"NumpadEnter", "Enter", 0, {"\r"}},
    {"Numpad7", "Home", 0, {ext(71)}},
    {"Numpad8", "ArrowUp", 0, {ext(72)}},
    {"Numpad9", "PageUp", 0, {ext(73)}},
    {"Numpad4", "ArrowLeft", 0, {ext(75)}},
    {"Numpad5", "Clear", 0, {}},
    {"Numpad6", "ArrowRight", 0, {ext(77)}},
    {"Numpad1", "End", 0, {ext(79)}},
    {"Numpad2", "ArrowDown", 0, {ext(80)}},
    {"Numpad3", "PageDown", 0, {ext(81)}},
    {"Numpad0", "Insert", 0, {ext(82)}},
    {"NumpadDecimal", "Delete", 0, {ext(83)}},
    {"Numpad1", "End", kShift, {"1"}},  // Shift turns Num Lock round, as on the PC
    {"Numpad1", "1", kShift, {"1"}},
    // The separate cursor block.
    {"Home", "Home", 0, {ext(71)}},
    {"ArrowUp", "ArrowUp", 0, {ext(72)}},
    {"PageUp", "PageUp", 0, {ext(73)}},
    {"ArrowLeft", "ArrowLeft", 0, {ext(75)}},
    {"ArrowRight", "ArrowRight", 0, {ext(77)}},
    {"End", "End", 0, {ext(79)}},
    {"ArrowDown", "ArrowDown", 0, {ext(80)}},
    {"PageDown", "PageDown", 0, {ext(81)}},
    {"Insert", "Insert", 0, {ext(82)}},
    {"Delete", "Delete", 0, {ext(83)}},
    {"ArrowLeft", "ArrowLeft", kCtrl, {ext(115)}},
    {"PageUp", "PageUp", kCtrl, {ext(132)}},
    // Function keys, alone and with Shift, Ctrl and Alt.
    {"F1", "F1", 0, {ext(59)}},
    {"F10", "F10", 0, {ext(68)}},
    {"F11", "F11", 0, {ext(133)}},
    {"F12", "F12", 0, {ext(134)}},
    {"F1", "F1", kShift, {ext(84)}},
    {"F1", "F1", kCtrl, {ext(94)}},
    {"F1", "F1", kAlt, {ext(104)}},
    // Alt with letters and digits; Ctrl's control codes; Shift+Tab; Ctrl+Break.
    {"KeyQ", "q", kAlt, {ext(16)}},
    {"KeyA", "a", kAlt, {ext(30)}},
    {"KeyM", "m", kAlt, {ext(50)}},
    {"Digit1", "1", kAlt, {ext(120)}},
    {"KeyC", "c", kCtrl, {"\x03"}},
    {"KeyM", "m", kCtrl, {"\r"}},
    {"BracketLeft", "[", kCtrl, {"\x1b"}},
    {"Digit2", "2", kCtrl, {ext(3)}},
    {"Tab", "Tab", kShift, {ext(15)}},
    {"Pause", "Cancel", kCtrl, {}},
    // The layout's characters in CP866; AltGr (no left Alt) types its character.
    {"KeyA", "ф", 0, {"\xe4"}},
    {"Backquote", "Ё", kShift, {"\xf0"}},
    {"KeyQ", "@", 0, {"@"}},
    // The other forms of keys: Ctrl or the left Alt (the page sends no Alt bit for AltGr) keep
    // the layout's character back; Shift with Num Lock on makes the keypad the cursor block again;
    // Ctrl gives the cursor combinations whatever Num Lock says; Alt with the keypad gives nothing.
    {"KeyC", "c", kCtrl | kShift, {"\x03"}},
    {"Digit1", "1", kCtrl, {}},
    {"Digit1", "!", kShift, {"!"}},
    {"KeyQ", "q", kCtrl | kAlt, {ext(16)}},
    {"Numpad7", "Home", kShift | kNum, {ext(71)}},
    {"Numpad4", "ArrowLeft", kCtrl | kNum, {ext(115)}},
    {"Numpad4", "ArrowLeft", kCtrl, {ext(115)}},
    {"Numpad9", "PageUp", kCtrl, {ext(132)}},
    {"Numpad1", "1", kAlt | kNum, {}},
    {"Numpad2", "ArrowDown", kShift, {"2"}},
    {"NumpadDecimal", "Delete", kShift, {"."}},
    {"NumpadEnter", "Enter", kCtrl | kNum, {"\n"}},
    {"F1", "F1", kShift | kNum, {ext(84)}},
    // Keys that type nothing.
    {"ShiftLeft", "Shift", kShift, {}},
    {"NumLock", "NumLock", kNum, {}},
};

TEST(WebKeys, DomCodesKeysAndModifiersGiveThePcKeyTexts) {
  for (const WebCase& c : kCases) {
    std::vector<std::string> typed;
    WebKeys keys([&](const console::KeyText& key) { typed.emplace_back(key); });
    keys.keyDown(c.code, c.key, c.bits);
    EXPECT_EQ(typed, c.typed) << c.code << " \"" << c.key << "\" with modifier bits " << c.bits;
  }
}

}  // namespace
