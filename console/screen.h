// The graphics screen: a 640x480 image of colour numbers shown through the 16-colour palette,
// with an 80x30 grid of 8x16 text cells, a text colour and a cursor.
//
// Printing a character replaces all 128 pixels of its cell. Rows 1..29 form the text window,
// which scrolls on a line break from its last row; row 30 is never scrolled. No text cursor is
// ever drawn. Out-of-range arguments stop the program with "Illegal function call".
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "console/text.h"

namespace console {

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 480;
inline constexpr int kTextRows = 30;
inline constexpr int kTextColumns = 80;
inline constexpr int kTextWindowRows = 29;
inline constexpr int kCellWidth = 8;
inline constexpr int kCellHeight = 16;

struct Rgb {
  std::uint8_t red, green, blue;  // 8-bit intensities (6-bit 21, 42, 63 shown as 85, 170, 255)
};

// The standard 16-colour palette.
extern const std::array<Rgb, 16> kPalette;

// Colour numbers 0..15, row by row from the top-left pixel.
using Image = std::array<std::uint8_t, kScreenWidth * kScreenHeight>;

enum class ScreenMode { text, graphics };

// A rectangle of pixels, bounds included; empty when right < left.
struct Area {
  int left = 0, top = 0, right = -1, bottom = -1;

  bool empty() const { return right < left || bottom < top; }
  int width() const { return empty() ? 0 : right - left + 1; }
  int height() const { return empty() ? 0 : bottom - top + 1; }
  // Grows to hold `other` too.
  void add(const Area& other);
  static Area whole() { return {0, 0, kScreenWidth - 1, kScreenHeight - 1}; }
  bool operator==(const Area&) const = default;
};

class Screen {
 public:
  // --- State, as the display and the pixel operations see it -------------------------------------
  ScreenMode mode() const { return mode_; }
  const Image& image() const { return image_; }
  Image& image() { return image_; }
  int textColor() const { return textColor_; }
  int cursorRow() const { return cursorRow_; }
  int cursorColumn() const { return cursorColumn_; }  // 81 when the row is full
  bool cursorVisible() const { return cursorVisible_; }
  // True once anything changed the image since the last call of takeChanged(); the area that
  // held every change is then lastChange() (a display sends only that part).
  bool takeChanged();
  const Area& lastChange() const { return lastChange_; }
  // Notes a change of the whole image, or of the pixels of `area` (already clipped to the screen).
  void markChanged() { changed_ = Area::whole(); }
  void markChanged(const Area& area) { changed_.add(area); }

  // --- Operations --------------------------------------------------------------------------------
  // Shows the graphics screen: all pixels 0, cursor (1,1), text colour 15. No effect when it is
  // already showing.
  void enterGraphicsMode();
  // Every pixel to colour 0, cursor to (1,1); the colour and the cursor flag stay.
  void clearScreen();
  // Fails outside 0..15.
  void setTextColor(int colour);
  // Fails for a row outside 1..30 or a column outside 1..80.
  void moveCursor(int row, int column);
  void hideCursor();
  // Prints at the cursor; a text longer than the room left on the row starts on the next row.
  void printText(std::string_view text);
  // printText, then a line break.
  void printLine(std::string_view text);
  // Prints the number as its text: sign position, up to 7 significant digits, trailing space.
  void printNumber(float value);

  // The text printNumber prints for a value.
  static Text numberText(float value);

 private:
  void lineBreak();
  void drawCharacter(std::uint8_t code);

  ScreenMode mode_ = ScreenMode::text;
  Image image_{};
  int textColor_ = 15;
  int cursorRow_ = 1;
  int cursorColumn_ = 1;  // 1..81
  bool cursorVisible_ = true;
  Area changed_;     // changed since the last takeChanged()
  Area lastChange_;  // what the last takeChanged() took
};

}  // namespace console
