// The SDL back-end's keys: a scancode with its modifiers, and the text the layout types after it,
// give the PC's key texts; Right Alt is AltGr, which types characters, and only the left Alt with
// Enter asks for full screen. Run on made-up events, without a window.
#include "backends/sdl/sdl_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using sdl::SdlKeys;

std::string ext(int scan) {
  return std::string(1, '\0') + static_cast<char>(scan);
}

struct SdlCase {
  const char* name;
  SDL_Scancode code;
  Uint16 mod;
  const char* text;  // the text input event that follows the key press, if any
  std::vector<std::string> typed;
  bool toggles = false;
  Uint8 repeat = 0;
};

constexpr Uint16 kNum = KMOD_NUM;
constexpr Uint16 kShift = KMOD_LSHIFT;
constexpr Uint16 kCtrl = KMOD_LCTRL;
constexpr Uint16 kAlt = KMOD_LALT;
constexpr Uint16 kAltGr = KMOD_RALT;

const SdlCase kCases[] = {
    // The keys of the drill.
    {"Space", SDL_SCANCODE_SPACE, 0, " ", {" "}},
    {"Enter", SDL_SCANCODE_RETURN, 0, nullptr, {"\r"}},
    {"keypad Enter", SDL_SCANCODE_KP_ENTER, kNum, nullptr, {"\r"}},
    {"keypad Enter, Num Lock off", SDL_SCANCODE_KP_ENTER, 0, nullptr, {"\r"}},
    {"Esc", SDL_SCANCODE_ESCAPE, 0, nullptr, {"\x1b"}},
    {"Tab", SDL_SCANCODE_TAB, 0, nullptr, {"\t"}},
    {"0", SDL_SCANCODE_0, 0, "0", {"0"}},
    {"1", SDL_SCANCODE_1, 0, "1", {"1"}},
    {"2", SDL_SCANCODE_2, 0, "2", {"2"}},
    // The keypad with Num Lock on types its digits and point.
    {"keypad 0", SDL_SCANCODE_KP_0, kNum, "0", {"0"}},
    {"keypad 1", SDL_SCANCODE_KP_1, kNum, "1", {"1"}},
    {"keypad 2", SDL_SCANCODE_KP_2, kNum, "2", {"2"}},
    {"keypad 3", SDL_SCANCODE_KP_3, kNum, "3", {"3"}},
    {"keypad 4", SDL_SCANCODE_KP_4, kNum, "4", {"4"}},
    {"keypad 5", SDL_SCANCODE_KP_5, kNum, "5", {"5"}},
    {"keypad 6", SDL_SCANCODE_KP_6, kNum, "6", {"6"}},
    {"keypad 7", SDL_SCANCODE_KP_7, kNum, "7", {"7"}},
    {"keypad 8", SDL_SCANCODE_KP_8, kNum, "8", {"8"}},
    {"keypad 9", SDL_SCANCODE_KP_9, kNum, "9", {"9"}},
    {"keypad point", SDL_SCANCODE_KP_PERIOD, kNum, ".", {"."}},
    {"keypad plus", SDL_SCANCODE_KP_PLUS, kNum, "+", {"+"}},
    // With Num Lock off it is the cursor block; keypad 5 gives nothing.
    {"keypad 7 as Home", SDL_SCANCODE_KP_7, 0, nullptr, {ext(71)}},
    {"keypad 8 as Up", SDL_SCANCODE_KP_8, 0, nullptr, {ext(72)}},
    {"keypad 9 as PgUp", SDL_SCANCODE_KP_9, 0, nullptr, {ext(73)}},
    {"keypad 4 as Left", SDL_SCANCODE_KP_4, 0, nullptr, {ext(75)}},
    {"keypad 5", SDL_SCANCODE_KP_5, 0, nullptr, {}},
    {"keypad 6 as Right", SDL_SCANCODE_KP_6, 0, nullptr, {ext(77)}},
    {"keypad 1 as End", SDL_SCANCODE_KP_1, 0, nullptr, {ext(79)}},
    {"keypad 2 as Down", SDL_SCANCODE_KP_2, 0, nullptr, {ext(80)}},
    {"keypad 3 as PgDn", SDL_SCANCODE_KP_3, 0, nullptr, {ext(81)}},
    {"keypad 0 as Ins", SDL_SCANCODE_KP_0, 0, nullptr, {ext(82)}},
    {"keypad point as Del", SDL_SCANCODE_KP_PERIOD, 0, nullptr, {ext(83)}},
    {"Shift+keypad 1 with no text types 1", SDL_SCANCODE_KP_1, kShift, nullptr, {"1"}},
    {"Shift+keypad 1 with its text types it once", SDL_SCANCODE_KP_1, kShift, "1", {"1"}},
    // The separate cursor block.
    {"Home", SDL_SCANCODE_HOME, 0, nullptr, {ext(71)}},
    {"Up", SDL_SCANCODE_UP, 0, nullptr, {ext(72)}},
    {"PgUp", SDL_SCANCODE_PAGEUP, 0, nullptr, {ext(73)}},
    {"Left", SDL_SCANCODE_LEFT, 0, nullptr, {ext(75)}},
    {"Right", SDL_SCANCODE_RIGHT, 0, nullptr, {ext(77)}},
    {"End", SDL_SCANCODE_END, 0, nullptr, {ext(79)}},
    {"Down", SDL_SCANCODE_DOWN, 0, nullptr, {ext(80)}},
    {"PgDn", SDL_SCANCODE_PAGEDOWN, 0, nullptr, {ext(81)}},
    {"Ins", SDL_SCANCODE_INSERT, 0, nullptr, {ext(82)}},
    {"Del", SDL_SCANCODE_DELETE, 0, nullptr, {ext(83)}},
    {"Ctrl+Left", SDL_SCANCODE_LEFT, kCtrl, nullptr, {ext(115)}},
    {"Ctrl+Right", SDL_SCANCODE_RIGHT, kCtrl, nullptr, {ext(116)}},
    {"Ctrl+End", SDL_SCANCODE_END, kCtrl, nullptr, {ext(117)}},
    {"Ctrl+PgDn", SDL_SCANCODE_PAGEDOWN, kCtrl, nullptr, {ext(118)}},
    {"Ctrl+Home", SDL_SCANCODE_HOME, kCtrl, nullptr, {ext(119)}},
    {"Ctrl+PgUp", SDL_SCANCODE_PAGEUP, kCtrl, nullptr, {ext(132)}},
    {"Ctrl+PrtSc", SDL_SCANCODE_PRINTSCREEN, kCtrl, nullptr, {ext(114)}},
    // Function keys, alone and with Shift, Ctrl and Alt.
    {"F1", SDL_SCANCODE_F1, 0, nullptr, {ext(59)}},
    {"F10", SDL_SCANCODE_F10, 0, nullptr, {ext(68)}},
    {"F11", SDL_SCANCODE_F11, 0, nullptr, {ext(133)}},
    {"F12", SDL_SCANCODE_F12, 0, nullptr, {ext(134)}},
    {"Shift+F1", SDL_SCANCODE_F1, kShift, nullptr, {ext(84)}},
    {"Ctrl+F1", SDL_SCANCODE_F1, kCtrl, nullptr, {ext(94)}},
    {"Alt+F1", SDL_SCANCODE_F1, kAlt, nullptr, {ext(104)}},
    {"Shift+F11", SDL_SCANCODE_F11, kShift, nullptr, {ext(135)}},
    {"Alt+F12", SDL_SCANCODE_F12, kAlt, nullptr, {ext(140)}},
    // Alt with letters and digits; Ctrl's control codes; Shift+Tab.
    {"Alt+Q", SDL_SCANCODE_Q, kAlt, "q", {ext(16)}},
    {"Alt+A", SDL_SCANCODE_A, kAlt, "a", {ext(30)}},
    {"Alt+M", SDL_SCANCODE_M, kAlt, "m", {ext(50)}},
    {"Alt+1", SDL_SCANCODE_1, kAlt, "1", {ext(120)}},
    {"Alt+0", SDL_SCANCODE_0, kAlt, "0", {ext(129)}},
    {"Alt+-", SDL_SCANCODE_MINUS, kAlt, "-", {ext(130)}},
    {"Alt+=", SDL_SCANCODE_EQUALS, kAlt, "=", {ext(131)}},
    {"Ctrl+C", SDL_SCANCODE_C, kCtrl, nullptr, {"\x03"}},
    {"Ctrl+M", SDL_SCANCODE_M, kCtrl, nullptr, {"\r"}},
    {"Ctrl+I", SDL_SCANCODE_I, kCtrl, nullptr, {"\t"}},
    {"Ctrl+[", SDL_SCANCODE_LEFTBRACKET, kCtrl, nullptr, {"\x1b"}},
    {"Ctrl+2", SDL_SCANCODE_2, kCtrl, nullptr, {ext(3)}},
    {"Shift+Tab", SDL_SCANCODE_TAB, kShift, nullptr, {ext(15)}},
    {"Ctrl+Break", SDL_SCANCODE_PAUSE, kCtrl, nullptr, {}},
    // The layout's characters, in CP866.
    {"a Cyrillic letter", SDL_SCANCODE_A, 0, "ф", {"\xe4"}},
    {"a capital Cyrillic letter", SDL_SCANCODE_GRAVE, kShift, "Ё", {"\xf0"}},
    // Alt+Enter asks for full screen, once per press; Right Alt is AltGr, not Alt.
    {"Alt+Enter", SDL_SCANCODE_RETURN, kAlt, nullptr, {}, true},
    {"Alt+keypad Enter", SDL_SCANCODE_KP_ENTER, kAlt | kNum, nullptr, {}, true},
    {"Alt+Enter held", SDL_SCANCODE_RETURN, kAlt, nullptr, {}, false, 1},
    {"AltGr+Enter", SDL_SCANCODE_RETURN, kAltGr, nullptr, {"\r"}},
    {"AltGr+keypad Enter", SDL_SCANCODE_KP_ENTER, kAltGr, nullptr, {"\r"}},
    {"AltGr types its character", SDL_SCANCODE_Q, kAltGr, "@", {"@"}},
    {"AltGr+Esc", SDL_SCANCODE_ESCAPE, kAltGr, nullptr, {"\x1b"}},
    // The right Shift and the right Ctrl are Shift and Ctrl; with Ctrl or the left Alt the
    // layout's text that follows is not typed.
    {"right Shift+F1", SDL_SCANCODE_F1, KMOD_RSHIFT, nullptr, {ext(84)}},
    {"right Shift+Tab", SDL_SCANCODE_TAB, KMOD_RSHIFT, nullptr, {ext(15)}},
    {"right Shift types the capital", SDL_SCANCODE_Q, KMOD_RSHIFT, "Q", {"Q"}},
    {"right Ctrl+C", SDL_SCANCODE_C, KMOD_RCTRL, "c", {"\x03"}},
    {"left Ctrl+C with its text", SDL_SCANCODE_C, kCtrl, "c", {"\x03"}},
    {"right Ctrl+F1", SDL_SCANCODE_F1, KMOD_RCTRL, nullptr, {ext(94)}},
    {"right Ctrl+Left", SDL_SCANCODE_LEFT, KMOD_RCTRL, nullptr, {ext(115)}},
    {"Ctrl+1 types nothing", SDL_SCANCODE_1, kCtrl, "1", {}},
    {"AltGr+Ctrl+Q is Ctrl+Q", SDL_SCANCODE_Q, kAltGr | kCtrl, "@", {"\x11"}},
    {"AltGr+F1 is F1", SDL_SCANCODE_F1, kAltGr, nullptr, {ext(59)}},
    {"AltGr+1 types its character", SDL_SCANCODE_1, kAltGr, "!", {"!"}},
    // The keypad's other forms: Shift with Num Lock on is the cursor block, Ctrl gives the cursor
    // combinations whatever Num Lock says, Alt gives nothing; either Shift types the digit.
    {"Shift+keypad 7, Num Lock on", SDL_SCANCODE_KP_7, kShift | kNum, nullptr, {ext(71)}},
    {"Ctrl+keypad 4, Num Lock on", SDL_SCANCODE_KP_4, kCtrl | kNum, nullptr, {ext(115)}},
    {"Ctrl+keypad 4, Num Lock off", SDL_SCANCODE_KP_4, kCtrl, nullptr, {ext(115)}},
    {"right Ctrl+keypad 9", SDL_SCANCODE_KP_9, KMOD_RCTRL, nullptr, {ext(132)}},
    {"Alt+keypad 1", SDL_SCANCODE_KP_1, kAlt | kNum, "1", {}},
    {"right Shift+keypad 2 with no text", SDL_SCANCODE_KP_2, KMOD_RSHIFT, nullptr, {"2"}},
    {"Shift+keypad point with no text", SDL_SCANCODE_KP_PERIOD, kShift, nullptr, {"."}},
    {"keypad 1 with Num Lock and no text", SDL_SCANCODE_KP_1, kNum, nullptr, {}},
    {"Shift+1 with no text", SDL_SCANCODE_1, kShift, nullptr, {}},
    // Keys that type nothing.
    {"left Shift alone", SDL_SCANCODE_LSHIFT, kShift, nullptr, {}},
    {"Num Lock", SDL_SCANCODE_NUMLOCKCLEAR, kNum, nullptr, {}},
};

TEST(SdlKeys, ScancodesAndModifiersGiveThePcKeyTexts) {
  for (const SdlCase& c : kCases) {
    std::vector<std::string> typed;
    SdlKeys keys([&](const console::KeyText& key) { typed.emplace_back(key); });
    SDL_KeyboardEvent event{};
    event.type = SDL_KEYDOWN;
    event.state = SDL_PRESSED;
    event.repeat = c.repeat;
    event.keysym.scancode = c.code;
    event.keysym.mod = c.mod;
    // As the back-end's event pump calls them: flush before every event but text, and at the end.
    keys.flush();
    const SdlKeys::WindowRequest request = keys.keyDown(event);
    if (c.text != nullptr) keys.textInput(c.text);
    keys.flush();
    EXPECT_EQ(typed, c.typed) << c.name;
    EXPECT_EQ(request == SdlKeys::WindowRequest::toggleFullScreen, c.toggles) << c.name;
  }
}

// One SdlKeys for a run of events, as the back-end keeps it: what a key press leaves behind (its
// text blocked, its keypad digit pending) holds for that press only.
TEST(SdlKeys, EachPressDecidesItsOwnTextOnTheSameObject) {
  std::vector<std::string> typed;
  SdlKeys keys([&](const console::KeyText& key) { typed.emplace_back(key); });
  const auto press = [&](SDL_Scancode code, Uint16 mod, const char* text) {
    SDL_KeyboardEvent event{};
    event.type = SDL_KEYDOWN;
    event.state = SDL_PRESSED;
    event.keysym.scancode = code;
    event.keysym.mod = mod;
    keys.flush();
    keys.keyDown(event);
    if (text != nullptr) keys.textInput(text);
  };
  press(SDL_SCANCODE_Q, kAlt, "q");           // Alt+Q, its text blocked
  press(SDL_SCANCODE_Q, 0, "q");              // then Q alone types q
  press(SDL_SCANCODE_KP_1, kShift, nullptr);  // Shift+keypad 1 with no text: 1 is pending
  press(SDL_SCANCODE_KP_2, kShift, "2");      // the 1 typed first; this one's text comes
  press(SDL_SCANCODE_C, KMOD_RCTRL, "c");     // right Ctrl+C, its text blocked
  keys.textInput("x");                        // text with no new press stays blocked
  press(SDL_SCANCODE_KP_3, kShift, nullptr);  // pending again
  keys.flush();                               // typed once at the end of the events
  keys.flush();
  press(SDL_SCANCODE_A, 0, "a");
  EXPECT_EQ(typed, (std::vector<std::string>{ext(16), "q", "1", "2", "\x03", "3", "a"}));
}

}  // namespace
