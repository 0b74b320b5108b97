// The changed area that the screen reports with each change: it holds every pixel that the
// operation changed, and no more than the operation drew on.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "console/pixels.h"
#include "console/screen.h"

namespace console {
namespace {

// The smallest area that holds every pixel where the two images differ.
Area differences(const Image& before, const Image& after) {
  // Edges are inclusive, so one pixel is {x, y, x, y}. Equal images leave the area as it was
  // constructed, and holds() relies on empty() to recognise that case.
  Area area;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const std::size_t at = static_cast<std::size_t>(y) * kScreenWidth + x;
      if (before[at] != after[at]) area.add({x, y, x, y});
    }
  }
  return area;
}

// An empty inner area fits in any outer one, and its edges are not compared.
bool holds(const Area& outer, const Area& inner) {
  return inner.empty() || (outer.left <= inner.left && outer.top <= inner.top &&
                           outer.right >= inner.right && outer.bottom >= inner.bottom);
}

TEST(ChangedArea, HoldsEveryChangedPixelAndOnlyWhatWasDrawnOn) {
  struct Case {
    std::string name;
    std::function<void(Screen&)> draw;
    Area drawnOn;  // the pixels the operation writes, clipped to the screen
  };
  const Case cases[] = {
      {"one pixel", [](Screen& s) { setPixel(s, 17, 401, 3); }, {17, 401, 17, 401}},
      {"a diagonal line", [](Screen& s) { drawLine(s, 300, 20, 100, 90, 3); }, {100, 20, 300, 90}},
      {"a box", [](Screen& s) { drawBox(s, 220, 410, 250, 436, 3); }, {220, 410, 250, 436}},
      {"a filled box over the edge",
       [](Screen& s) { fillBox(s, 600, -20, 700, 10, 3); },
       {600, 0, 639, 10}},
      {"a circle over the edge",
       [](Screen& s) { drawCircle(s, 5, 240, 20, 3); },
       {0, 220, 25, 260}},
      {"a word in row 26 from column 28",
       [](Screen& s) {
         // Rows and columns count from 1 and a character cell is 8 by 16 pixels. Column 28 starts
         // at x = 27 * 8 = 216 and row 26 at y = 25 * 16 = 400; five letters reach x = 255.
         s.moveCursor(26, 28);
         s.printText("Enter");
       },
       {216, 400, 255, 415}},
      {"a text that wraps to the next row",
       [](Screen& s) {
         // Only columns 79 and 80 are left for three letters, so the whole text moves to row 4: x
         // from 0 to 23, y from 48 to 63. Row 3 is not part of the area.
         s.moveCursor(3, 79);
         s.printText("abc");
       },
       {0, 48, 23, 63}},
      {"a line break that scrolls",
       [](Screen& s) {
         s.image()[5 * kScreenWidth + 9] = 12;
         // Drops what was gathered so far, so that the report covers the scroll alone. Its lower
         // edge is 29 * 16 - 1 = 463, which leaves row 30 out.
         s.takeChanged();
         s.moveCursor(29, 1);
         s.printLine("");
       },
       {0, 0, 639, 463}},
      {"the cleared screen", [](Screen& s) { s.clearScreen(); }, Area::whole()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screen screen;
    screen.enterGraphicsMode();
    screen.image().fill(6);
    screen.setTextColor(3);
    screen.takeChanged();
    // This must be a copy taken before drawing; a reference would compare the image with itself.
    const Image before = screen.image();
    c.draw(screen);
    ASSERT_TRUE(screen.takeChanged());
    const Area reported = screen.lastChange();
    EXPECT_TRUE(holds(reported, differences(before, screen.image())));
    // The check above allows a report that is too large; this one sets the exact bounds.
    EXPECT_EQ(reported, c.drawnOn);
    EXPECT_FALSE(screen.takeChanged());
  }
}

// The reported area is the union of the three drawings: the letter's cell at the top left gives 0,
// 0 and the line's end gives 410, 300. The lone pixel that follows must be reported without them,
// because taking a change starts a new area.
TEST(ChangedArea, GathersEveryChangeUntilItIsTaken) {
  Screen screen;
  screen.enterGraphicsMode();
  screen.takeChanged();
  setPixel(screen, 10, 20, 4);
  drawLine(screen, 400, 300, 410, 300, 4);
  screen.moveCursor(1, 1);
  screen.printText("x");
  ASSERT_TRUE(screen.takeChanged());
  EXPECT_EQ(screen.lastChange(), (Area{0, 0, 410, 300}));
  setPixel(screen, 639, 479, 4);
  ASSERT_TRUE(screen.takeChanged());
  EXPECT_EQ(screen.lastChange(), (Area{639, 479, 639, 479}));
}

TEST(ChangedArea, OffScreenDrawingChangesNothing) {
  Screen screen;
  screen.enterGraphicsMode();
  screen.takeChanged();
  setPixel(screen, -1, 5, 4);
  fillBox(screen, 700, 10, 800, 20, 4);
  drawLine(screen, -50, -10, -5, -40, 4);
  EXPECT_FALSE(screen.takeChanged());
}

}  // namespace
}  // namespace console
