// Pixel drawing: single pixels, lines, boxes and circles, clipping, colours and argument checks.
#include "console/pixels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "expected.h"
#include "screen_test_helpers.h"

namespace console {
namespace {

using testing::expectIllegalFunctionCall;
using testing::GraphicsScreenTest;
using testing::litPixels;
using testing::pixelAt;
using testing::Point;
using testing::radiusFiveOffsets;

using PixelTest = GraphicsScreenTest;

// Both ends are included, so rectangle(299, 149, 299, 190) gives 42 points. Corners must come in
// ascending order: with left above right, or top below bottom, the loops do not run and the set is
// empty. Points off the screen are kept, so callers pass bounds already clipped by hand.
std::set<Point> rectangle(int left, int top, int right, int bottom) {
  std::set<Point> points;
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) points.insert({x, y});
  }
  return points;
}

// Filters the full rectangle down to its border. Corners belong to two sides but count once: for
// (341, 167) to (353, 183), 13 wide and 17 high, that is 2 * 13 + 2 * 17 - 4 = 56 points.
std::set<Point> outline(int left, int top, int right, int bottom) {
  std::set<Point> points;
  for (const Point& p : rectangle(left, top, right, bottom)) {
    if (p.first == left || p.first == right || p.second == top || p.second == bottom) {
      points.insert(p);
    }
  }
  return points;
}

TEST_F(PixelTest, SetPixelRoundsHalvesToEvenAndSkipsPointsOffTheScreen) {
  struct Case {
    float x, y;
    Point expected;
  };
  // The second value is the rounded point, on the screen or not. Halves go to the even neighbour:
  // 10.5 gives 10 but 11.5 gives 12. At the edges this decides visibility: -0.5 rounds to 0 and is
  // drawn, while 479.5 rounds to 480, one row below the screen.
  const Case cases[] = {
      {10.0f, 3.0f, {10, 3}},   {10.5f, 3.5f, {10, 4}},     {11.5f, 2.5f, {12, 2}},
      {7.4f, 7.6f, {7, 8}},     {-0.5f, -0.5f, {0, 0}},     {639.4f, 479.5f, {639, 480}},
      {639.5f, 0.0f, {640, 0}}, {640.0f, 10.0f, {640, 10}}, {-1.0f, 0.0f, {-1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
    screen.clearScreen();
    // The result is dropped on purpose: the change left by clearing must be taken here, or the
    // check after setPixel could pass without setPixel having reported anything.
    screen.takeChanged();
    setPixel(screen, c.x, c.y, 4);
    // Judged on the rounded point, not the argument: 639.5 is less than the width of 640 but
    // rounds to column 640, so nothing may be lit.
    const bool inside = c.expected.first >= 0 && c.expected.first < kScreenWidth &&
                        c.expected.second >= 0 && c.expected.second < kScreenHeight;
    if (inside) {
      EXPECT_EQ(litPixels(screen), std::set<Point>{c.expected});
      EXPECT_EQ(pixelAt(screen, c.expected.first, c.expected.second), 4);
      EXPECT_TRUE(screen.takeChanged());
    } else {
      EXPECT_TRUE(litPixels(screen).empty());
    }
  }
}

TEST_F(PixelTest, ReadPixelAnswersTheColourOrMinusOneOffTheScreen) {
  for (const Point& p : {Point{-1, 0}, Point{640, 0}, Point{0, -1}, Point{0, 480}}) {
    EXPECT_EQ(readPixel(screen, static_cast<float>(p.first), static_cast<float>(p.second)), -1)
        << p.first << "," << p.second;
  }
  // Filling with 6 before clearing makes the zeros below meaningful: they show that clearing
  // reached the corners, not that the image merely started out as zeros.
  screen.image().fill(6);
  screen.clearScreen();
  for (const Point& p : {Point{0, 0}, Point{639, 0}, Point{0, 479}, Point{639, 479}, {320, 240}}) {
    EXPECT_EQ(readPixel(screen, static_cast<float>(p.first), static_cast<float>(p.second)), 0);
  }
  setPixel(screen, 12, 34, 9);
  EXPECT_EQ(readPixel(screen, 12, 34), 9);
  EXPECT_EQ(readPixel(screen, 11.5f, 34.4f), 9);  // rounds to (12, 34)
  SKIP_UNLESS_BUILT_IN_FONT();                    // the rest reads back a printed character
  screen.setTextColor(3);
  screen.printText("0");
  int glyphPixels = 0;
  // Compares the whole 8 by 16 cell, unlit pixels included, so a stray pixel in the background
  // fails as well as a missing one.
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool set = expected::symbolLit('0', x, y);
      EXPECT_EQ(readPixel(screen, static_cast<float>(x), static_cast<float>(y)), set ? 3 : 0);
      glyphPixels += set;
    }
  }
  // Guards against an empty pattern: if no pixel were expected to be lit, the loop above would
  // pass on a blank cell.
  EXPECT_GT(glyphPixels, 0);
}

TEST_F(PixelTest, HorizontalAndVerticalLinesSetExactlyTheirPixelsInEitherOrder) {
  struct Case {
    int x1, y1, x2, y2;
    std::set<Point> expected;
  };
  // Both end points belong to the line, a line from a point to itself is one pixel, and giving the
  // ends in reverse changes nothing. The last case spans the widest accepted coordinates: its
  // length of 65535 does not fit in a signed 16-bit number, yet row 479 must still be filled from
  // edge to edge.
  const Case cases[] = {
      {299, 190, 299, 149, rectangle(299, 149, 299, 190)},
      {299, 149, 299, 190, rectangle(299, 149, 299, 190)},
      {10, 20, 30, 20, rectangle(10, 20, 30, 20)},
      {30, 20, 10, 20, rectangle(10, 20, 30, 20)},
      {5, 5, 5, 5, {{5, 5}}},
      {-10, 5, 700, 5, rectangle(0, 5, 639, 5)},    // clipped at both sides
      {3, 1000, 3, -100, rectangle(3, 0, 3, 479)},  // clipped at top and bottom
      {-5, -5, -5, 100, {}},                        // wholly off the screen
      {-32768, 479, 32767, 479, rectangle(0, 479, 639, 479)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2);
    screen.clearScreen();
    drawLine(screen, static_cast<float>(c.x1), static_cast<float>(c.y1), static_cast<float>(c.x2),
             static_cast<float>(c.y2), 2);
    EXPECT_EQ(litPixels(screen), c.expected);
  }
  screen.clearScreen();
  drawLine(screen, 299, 190, 299, 149, 2);
  EXPECT_EQ(litPixels(screen).size(), 42u);
}

TEST_F(PixelTest, SlantedLinesStepTheLongerAxisOnePixelAtATime) {
  struct Case {
    int x1, y1, x2, y2;
  };
  // These cover both longer axes, an exact diagonal, a line drawn from either end, a slope of one
  // pixel over the full width, and a start off the screen. No case is a single point, which would
  // make the division for the ideal line below a division by zero.
  const Case cases[] = {{0, 0, 5, 5},     {10, 10, 20, 13}, {20, 13, 10, 10},  {50, 50, 47, 90},
                        {100, 5, 90, 30}, {0, 0, 639, 1},   {-20, -20, 30, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2);
    screen.clearScreen();
    drawLine(screen, static_cast<float>(c.x1), static_cast<float>(c.y1), static_cast<float>(c.x2),
             static_cast<float>(c.y2), 7);
    const std::set<Point> lit = litPixels(screen);
    const int dx = std::abs(c.x2 - c.x1);
    const int dy = std::abs(c.y2 - c.y1);
    // A tie counts as x, so the diagonal (0, 0) to (5, 5) is checked column by column.
    const bool alongX = dx >= dy;
    // One pixel per step along the longer axis, within half a pixel of the true line.
    std::set<int> steps;
    for (const auto& [x, y] : lit) {
      steps.insert(alongX ? x : y);
      // Swaps the axes where y is the longer one, so one formula serves both. From (10, 10) to
      // (20, 13) at x = 15 the ideal y is 10 + 3 * 5 / 10 = 11.5, so 11 and 12 both pass. The tiny
      // extra tolerance absorbs floating-point error in such exact halves.
      const double along = alongX ? x : y;
      const double across = alongX ? y : x;
      const double a1 = alongX ? c.x1 : c.y1, a2 = alongX ? c.x2 : c.y2;
      const double b1 = alongX ? c.y1 : c.x1, b2 = alongX ? c.y2 : c.x2;
      const double ideal = b1 + (b2 - b1) * (along - a1) / (a2 - a1);
      EXPECT_LE(std::abs(across - ideal), 0.5 + 1e-9) << x << "," << y;
    }
    // Equal sizes mean that no two pixels share a step, so the line is one pixel thick across its
    // longer axis.
    EXPECT_EQ(steps.size(), lit.size());
    // Counts the steps whose coordinate on the longer axis is on the screen. The other axis is
    // ignored, so this is an upper bound for a clipped line.
    int onScreen = 0;
    for (int i = 0; i <= (alongX ? dx : dy); ++i) {
      const int along = (alongX ? std::min(c.x1, c.x2) : std::min(c.y1, c.y2)) + i;
      const int limit = alongX ? kScreenWidth : kScreenHeight;
      if (along >= 0 && along < limit) ++onScreen;
    }
    EXPECT_LE(static_cast<int>(lit.size()), onScreen);
    // For lines wholly on the screen the two bounds meet, so no step may be missing. The line from
    // (-20, -20) has 31 columns on the screen, x = 0 to 30, but y reaches row 0 at about x = 13,
    // so roughly 18 pixels remain; the allowance of 25 covers that loss.
    EXPECT_GE(static_cast<int>(lit.size()), onScreen - (c.x1 < 0 ? 25 : 0));
    // Both end points on the screen are drawn.
    for (const Point& end : {Point{c.x1, c.y1}, Point{c.x2, c.y2}}) {
      // Testing for negative values is enough here because no case goes past the right or bottom
      // edge.
      if (end.first >= 0 && end.second >= 0) {
        EXPECT_EQ(lit.count(end), 1u);
      }
    }
  }
}

TEST_F(PixelTest, BoxOutlineIsTheSameWhicheverCornersAreGiven) {
  const std::set<Point> expected = outline(341, 167, 353, 183);
  ASSERT_EQ(expected.size(), 56u);
  struct Corners {
    int x1, y1, x2, y2;
  };
  // The same two opposite corners in both orders, then the other diagonal in both orders.
  for (const Corners& c : {Corners{341, 167, 353, 183}, Corners{353, 183, 341, 167},
                           Corners{341, 183, 353, 167}, Corners{353, 167, 341, 183}}) {
    SCOPED_TRACE(::testing::Message() << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2);
    screen.clearScreen();
    drawBox(screen, static_cast<float>(c.x1), static_cast<float>(c.y1), static_cast<float>(c.x2),
            static_cast<float>(c.y2), 10);
    EXPECT_EQ(litPixels(screen), expected);
    EXPECT_EQ(testing::pixelsOfColour(screen, 10), expected);
  }
}

// Sides beyond the edge must vanish, not be pulled onto it. Of the box from (-5, -5) to (10, 10)
// just the right and bottom sides are left, 21 pixels; clamping the corners to 0 would wrongly
// light row 0 and column 0.
TEST_F(PixelTest, BoxesAreClippedToTheScreen) {
  drawBox(screen, -5, -5, 10, 10, 1);
  std::set<Point> expected;
  for (const Point& p : outline(-5, -5, 10, 10)) {
    if (p.first >= 0 && p.second >= 0) expected.insert(p);
  }
  EXPECT_EQ(litPixels(screen), expected);

  screen.clearScreen();
  fillBox(screen, 630, 470, 700, 500, 1);
  EXPECT_EQ(litPixels(screen), rectangle(630, 470, 639, 479));
}

TEST_F(PixelTest, FillBoxInsideAnOutlineLeavesTheOutline) {
  fillBox(screen, 341, 167, 353, 183, 4);
  ASSERT_EQ(testing::pixelsOfColour(screen, 4), rectangle(341, 167, 353, 183));

  // Filling with colour 0 erases, because lit pixels are those that are not 0. The inner box is
  // one pixel smaller on each side, so an error of one in any bound would eat into the outline or
  // leave a rim inside it.
  fillBox(screen, 342, 168, 352, 182, 0);

  EXPECT_EQ(litPixels(screen), outline(341, 167, 353, 183));

  screen.clearScreen();
  fillBox(screen, 352, 182, 342, 168, 12);  // corners the other way round
  EXPECT_EQ(testing::pixelsOfColour(screen, 12), rectangle(342, 168, 352, 182));
  EXPECT_EQ(litPixels(screen).size(), 165u);
}

TEST_F(PixelTest, CircleOfRadiusFiveIsTheTwentyEightPixelsOfTheMidpointWalk) {
  // Marks the centre in another colour, so that a circle drawn filled would overwrite it. It also
  // accounts for the 29th lit pixel below.
  screen.image()[static_cast<std::size_t>(100) * kScreenWidth + 200] = 9;  // the centre

  drawCircle(screen, 200, 100, 5, 14);

  std::set<Point> expected;
  for (const auto& [dx, dy] : radiusFiveOffsets()) expected.insert({200 + dx, 100 + dy});
  ASSERT_EQ(expected.size(), 28u);
  EXPECT_EQ(testing::pixelsOfColour(screen, 14), expected);
  EXPECT_EQ(pixelAt(screen, 200, 100), 9);
  EXPECT_EQ(litPixels(screen).size(), 29u);
}

TEST_F(PixelTest, CircleRadiusIsRoundedHalfToEven) {
  struct Case {
    float radius;
    int rounded;
  };
  for (const Case& c : {Case{0.0f, 0}, Case{0.5f, 0}, Case{-0.4f, 0}, Case{4.5f, 4}, Case{5.5f, 6},
                        Case{5.2f, 5}, Case{4.6f, 5}}) {
    SCOPED_TRACE(c.radius);
    // Draws the circle with the radius already whole on a second screen, then compares entire
    // images. Radius 4.5 must match 4 and 5.5 must match 6. Radius -0.4 rounds to 0 and is
    // accepted, unlike -0.6, which rounds to -1 and is refused in a later test.
    Screen reference;
    reference.enterGraphicsMode();
    drawCircle(reference, 300, 200, static_cast<float>(c.rounded), 5);
    screen.clearScreen();
    drawCircle(screen, 299.5f, 200.4f, c.radius, 5);  // the centre rounds to (300, 200)
    EXPECT_EQ(screen.image(), reference.image());
  }
  screen.clearScreen();
  // Radius 0 is still drawn, as the centre pixel alone.
  drawCircle(screen, 300, 200, 0, 5);
  EXPECT_EQ(litPixels(screen), (std::set<Point>{{300, 200}}));
}

// Points left of or above the screen are dropped one by one. An offset of -5 gives column -3,
// which must not wrap round to the end of the row before.
TEST_F(PixelTest, CircleNearTheCornerSetsOnlyItsPixelsOnTheScreen) {
  drawCircle(screen, 2, 2, 5, 3);
  std::set<Point> expected;
  for (const auto& [dx, dy] : radiusFiveOffsets()) {
    if (2 + dx >= 0 && 2 + dy >= 0) expected.insert({2 + dx, 2 + dy});
  }
  EXPECT_EQ(litPixels(screen), expected);
}

// The points that the midpoint walk visits in its octant, mirrored into all eight.
TEST_F(PixelTest, CircleIsItsOctantWalkMirroredEightWays) {
  struct Case {
    int radius;
    std::vector<Point> walk;  // (x, y) as the walk visits them
  };
  // Walks start at (0, radius) and move one column per point while y stays or drops by one, ending
  // at or just past the diagonal.
  const Case cases[] = {
      {1, {{0, 1}, {1, 0}}},
      {2, {{0, 2}, {1, 2}, {2, 1}}},
      {6, {{0, 6}, {1, 6}, {2, 6}, {3, 5}, {4, 4}}},
      {10, {{0, 10}, {1, 10}, {2, 10}, {3, 10}, {4, 9}, {5, 9}, {6, 8}, {7, 7}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.radius);
    screen.clearScreen();
    drawCircle(screen, 320, 240, static_cast<float>(c.radius), 1);
    std::set<Point> expected;
    for (const auto& [x, y] : c.walk) {
      // Four sign pairs, each with x and y swapped, give the eight mirrors. The set absorbs
      // repeats: for radius 2, (0, 2) yields 4 points, (1, 2) yields 8, and (2, 1) yields the same
      // 8 again, 12 in all.
      for (const int sx : {-1, 1}) {
        for (const int sy : {-1, 1}) {
          expected.insert({320 + sx * x, 240 + sy * y});
          expected.insert({320 + sx * y, 240 + sy * x});
        }
      }
    }
    EXPECT_EQ(litPixels(screen), expected);
  }
}

TEST_F(PixelTest, CirclesOfOtherRadiiAreClosedAndSymmetric) {
  for (const int radius : {3, 37, 200}) {
    SCOPED_TRACE(radius);
    screen.clearScreen();
    drawCircle(screen, 320, 240, static_cast<float>(radius), 1);
    const std::set<Point> lit = litPixels(screen);
    // Mirroring left to right and swapping the axes, required of every lit pixel, together imply
    // all eight symmetries. The distance check then keeps each pixel within 0.75 of the true
    // circle.
    for (const auto& [x, y] : lit) {
      const int dx = x - 320, dy = y - 240;
      EXPECT_EQ(lit.count({320 - dx, 240 + dy}), 1u);
      EXPECT_EQ(lit.count({320 + dy, 240 + dx}), 1u);
      EXPECT_LE(std::abs(std::hypot(dx, dy) - radius), 0.75) << dx << "," << dy;
    }
    for (const Point& p : {Point{320 + radius, 240}, Point{320, 240 - radius}}) {
      EXPECT_EQ(lit.count(p), 1u);
    }
  }
}

TEST_F(PixelTest, ColourArgumentsAboveFifteenDrawInFifteen) {
  // Values above 15 are held at 15, not wrapped: keeping the low four bits would turn 16 into 0
  // and 20 into 4. 255 is the highest colour accepted; 256 is refused in a later test.
  for (const int colour : {16, 20, 255}) {
    SCOPED_TRACE(colour);
    screen.clearScreen();
    setPixel(screen, 1, 1, colour);
    drawLine(screen, 10, 10, 20, 10, colour);
    drawBox(screen, 30, 30, 40, 40, colour);
    fillBox(screen, 50, 50, 60, 60, colour);
    drawCircle(screen, 100, 100, 5, colour);
    EXPECT_EQ(testing::pixelsOfColour(screen, 15), litPixels(screen));
    // The shapes do not overlap, so their sizes add up: a pixel, a line of 11, an outline of 4 *
    // 10, a filled 11 by 11 box and the 28-pixel circle.
    EXPECT_EQ(litPixels(screen).size(), 1u + 11u + 40u + 121u + 28u);
  }
}

TEST_F(PixelTest, CurrentColourFollowsTheTextColourAtTheCall) {
  // The line drawn in 14 must keep its colour when the text colour changes to 6, since the colour
  // is picked up when drawing. The shapes leave the colour argument out; setPixel is given the
  // constant instead.
  screen.setTextColor(14);
  drawLine(screen, 10, 10, 20, 10);
  screen.setTextColor(6);
  drawLine(screen, 10, 20, 20, 20);
  drawBox(screen, 30, 30, 40, 40);
  fillBox(screen, 50, 50, 60, 60);
  drawCircle(screen, 100, 100, 5);
  setPixel(screen, 1, 1, kCurrentColour);

  EXPECT_EQ(testing::pixelsOfColour(screen, 14), rectangle(10, 10, 20, 10));
  EXPECT_EQ(testing::pixelsOfColour(screen, 6).size(), 11u + 40u + 121u + 28u + 1u);
}

TEST_F(PixelTest, DrawingLeavesTheTextColourAndTheCursorAndReplacesPrintedPixels) {
  screen.setTextColor(4);
  screen.moveCursor(1, 1);
  screen.printText("A");
  screen.moveCursor(7, 9);

  // Covers the cell where the "A" was printed. None of the drawing here uses colour 4, so finding
  // no pixel of that colour proves the letter was replaced, not drawn over with gaps.
  fillBox(screen, 0, 0, 7, 15, 2);
  drawLine(screen, 0, 100, 600, 100, 3);
  drawBox(screen, 5, 5, 300, 300, 12);
  drawCircle(screen, 100, 100, 50, 1);
  setPixel(screen, 400, 400, 8);

  EXPECT_EQ(screen.textColor(), 4);
  EXPECT_EQ(screen.cursorRow(), 7);
  EXPECT_EQ(screen.cursorColumn(), 9);
  EXPECT_EQ(testing::pixelsOfColour(screen, 4).size(), 0u);  // the "A" is gone
  EXPECT_EQ(pixelAt(screen, 3, 3), 2);
}

TEST(PixelsOnTheTextScreen, EveryOperationStopsTheProgram) {
  // This screen has not entered graphics mode, which the pixel operations need.
  Screen screen;
  expectIllegalFunctionCall([&] { setPixel(screen, 1, 1, 1); });
  expectIllegalFunctionCall([&] { readPixel(screen, 1, 1); });
  // The mode is checked before the position: in graphics mode this same point would answer -1
  // instead of stopping.
  expectIllegalFunctionCall([&] { readPixel(screen, -1, 0); });
  expectIllegalFunctionCall([&] { drawLine(screen, 1, 1, 5, 5, 1); });
  expectIllegalFunctionCall([&] { drawBox(screen, 1, 1, 5, 5, 1); });
  expectIllegalFunctionCall([&] { fillBox(screen, 1, 1, 5, 5, 1); });
  expectIllegalFunctionCall([&] { drawCircle(screen, 10, 10, 5, 1); });
  EXPECT_TRUE(litPixels(screen).empty());
}

TEST_F(PixelTest, ArgumentsOutOfRangeStopTheProgramBeforeDrawing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Most of these calls start from points on the screen, so one that drew before checking its
  // arguments would leave lit pixels for the final check to find.
  expectIllegalFunctionCall([&] { setPixel(screen, 1, 1, 256); });
  expectIllegalFunctionCall([&] { setPixel(screen, 1, 1, -2); });
  expectIllegalFunctionCall([&] { drawLine(screen, 1, 1, 5, 1, 1000); });
  expectIllegalFunctionCall([&] { fillBox(screen, 1, 1, 5, 5, -7); });
  expectIllegalFunctionCall([&] { drawBox(screen, 1, 1, 5, 5, 300); });
  expectIllegalFunctionCall([&] { drawCircle(screen, 50, 50, 5, 256); });
  // Range is checked after rounding: 32767.5 becomes 32768, one too many, and -32768.6 further
  // down becomes -32769. The accepted counterparts, 32767.4 and -32768.5, are in the next test.
  expectIllegalFunctionCall([&] { setPixel(screen, 32767.5f, 1, 1); });
  expectIllegalFunctionCall([&] { setPixel(screen, 1, -32769, 1); });
  expectIllegalFunctionCall([&] { readPixel(screen, 40000, 0); });
  expectIllegalFunctionCall([&] { readPixel(screen, nan, 0); });
  expectIllegalFunctionCall([&] { drawLine(screen, 1, 1, 1e9f, 1, 1); });
  expectIllegalFunctionCall([&] { drawBox(screen, 1, 1, 5, -1e6f, 1); });
  expectIllegalFunctionCall([&] { fillBox(screen, -32768.6f, 1, 5, 5, 1); });
  expectIllegalFunctionCall([&] { drawCircle(screen, 50, 50, -1, 1); });
  expectIllegalFunctionCall([&] { drawCircle(screen, 50, 50, -0.6f, 1); });
  expectIllegalFunctionCall([&] { drawCircle(screen, 50, 50, 32767.5f, 1); });
  expectIllegalFunctionCall([&] { drawCircle(screen, 50, 50, 40000, 1); });
  expectIllegalFunctionCall([&] { drawCircle(screen, 50, 50, nan, 1); });
  expectIllegalFunctionCall([&] { drawCircle(screen, 50000, 50, 5, 1); });
  EXPECT_TRUE(litPixels(screen).empty());
}

TEST_F(PixelTest, ExtremeArgumentsInsideTheRangeAreAccepted) {
  setPixel(screen, 32767.4f, -32768.5f, 1);  // rounds to (32767, -32768): off the screen
  EXPECT_EQ(readPixel(screen, -32768, 32767), -1);
  drawCircle(screen, 320, 240, 32767, 1);  // every point off the screen
  // The radius rounds to 32767, so the circle's rightmost column is -32768 + 32767 = -1, just
  // short of the screen.
  drawCircle(screen, -32768, -32768, 32767.4f, 1);
  drawLine(screen, -32768, -32768, 32767, 32767, 5);  // passes through the screen diagonally
  const std::set<Point> lit = litPixels(screen);
  // Both coordinates run together from -32768 to 32767, so the visible part is (0, 0) to (479,
  // 479): the height of 480 rows limits it.
  EXPECT_EQ(lit.size(), 480u);
  for (const auto& [x, y] : lit) EXPECT_EQ(x, y);
}

}  // namespace
}  // namespace console
