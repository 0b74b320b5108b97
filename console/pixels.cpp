// Pixel drawing on the graphics screen. Every operation checks all its arguments before it draws
// anything, rounds its coordinates to whole pixels and skips the pixels that lie off the screen.
#include "console/pixels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "console/program_end.h"

namespace console {

namespace {

constexpr int kMinimumCoordinate = -32768;
constexpr int kMaximumCoordinate = 32767;

void requireGraphics(const Screen& screen) {
  if (screen.mode() != ScreenMode::graphics) illegalFunctionCall();
}

// A coordinate or radius rounded to the nearest whole number, halves to even; it must lie in the
// 16-bit range, which also keeps every drawing loop short.
int wholeNumber(float value) {
  if (std::isnan(value)) illegalFunctionCall();
  const long long whole = roundHalfEven(value);
  if (whole < kMinimumCoordinate || whole > kMaximumCoordinate) illegalFunctionCall();
  return static_cast<int>(whole);
}

// The colour number a pixel operation draws in: the text colour for kCurrentColour, 15 for 16..255.
std::uint8_t drawingColour(const Screen& screen, int colour) {
  if (colour == kCurrentColour) return static_cast<std::uint8_t>(screen.textColor());
  if (colour < 0 || colour > 255) illegalFunctionCall();
  return static_cast<std::uint8_t>(std::min(colour, 15));
}

bool onScreen(int x, int y) {
  return x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight;
}

void plot(Screen& screen, int x, int y, std::uint8_t colour) {
  if (!onScreen(x, y)) return;
  screen.image()[static_cast<std::size_t>(y) * kScreenWidth + x] = colour;
  screen.markChanged({x, y, x, y});
}

// Every pixel of the rectangle x left..right, y top..bottom (bounds included) that is on the
// screen. Corners may come in any order.
void fillRectangle(Screen& screen, int x1, int y1, int x2, int y2, std::uint8_t colour) {
  const int left = std::max(std::min(x1, x2), 0);
  const int right = std::min(std::max(x1, x2), kScreenWidth - 1);
  const int top = std::max(std::min(y1, y2), 0);
  const int bottom = std::min(std::max(y1, y2), kScreenHeight - 1);
  if (left > right || top > bottom) return;
  const auto width = static_cast<std::size_t>(right - left + 1);
  for (int y = top; y <= bottom; ++y) {
    std::memset(screen.image().data() + static_cast<std::size_t>(y) * kScreenWidth + left, colour,
                width);
  }
  screen.markChanged({left, top, right, bottom});
}

// A straight line with both end points. Horizontal and vertical lines are one-pixel rectangles;
// any other line steps its longer axis one pixel at a time and its shorter axis by an error term.
void line(Screen& screen, int x1, int y1, int x2, int y2, std::uint8_t colour) {
  if (x1 == x2 || y1 == y2) {
    fillRectangle(screen, x1, y1, x2, y2, colour);
    return;
  }
  const int dx = std::abs(x2 - x1);
  const int dy = std::abs(y2 - y1);
  const int stepX = x2 > x1 ? 1 : -1;
  const int stepY = y2 > y1 ? 1 : -1;
  int x = x1;
  int y = y1;
  if (dx >= dy) {
    int error = 2 * dy - dx;
    for (int i = 0; i <= dx; ++i) {
      plot(screen, x, y, colour);
      if (error > 0) {
        y += stepY;
        error -= 2 * dx;
      }
      error += 2 * dy;
      x += stepX;
    }
  } else {
    int error = 2 * dx - dy;
    for (int i = 0; i <= dy; ++i) {
      plot(screen, x, y, colour);
      if (error > 0) {
        x += stepX;
        error -= 2 * dy;
      }
      error += 2 * dx;
      y += stepY;
    }
  }
}

}  // namespace

void setPixel(Screen& screen, float x, float y, int colour) {
  requireGraphics(screen);
  const int px = wholeNumber(x);
  const int py = wholeNumber(y);
  plot(screen, px, py, drawingColour(screen, colour));
}

int readPixel(const Screen& screen, float x, float y) {
  requireGraphics(screen);
  const int px = wholeNumber(x);
  const int py = wholeNumber(y);
  if (!onScreen(px, py)) return -1;
  return screen.image()[static_cast<std::size_t>(py) * kScreenWidth + px];
}

void drawLine(Screen& screen, float x1, float y1, float x2, float y2, int colour) {
  requireGraphics(screen);
  const int ax = wholeNumber(x1);
  const int ay = wholeNumber(y1);
  const int bx = wholeNumber(x2);
  const int by = wholeNumber(y2);
  line(screen, ax, ay, bx, by, drawingColour(screen, colour));
}

void drawBox(Screen& screen, float x1, float y1, float x2, float y2, int colour) {
  requireGraphics(screen);
  const int ax = wholeNumber(x1);
  const int ay = wholeNumber(y1);
  const int bx = wholeNumber(x2);
  const int by = wholeNumber(y2);
  const std::uint8_t drawn = drawingColour(screen, colour);
  fillRectangle(screen, ax, by, bx, by, drawn);
  fillRectangle(screen, ax, ay, bx, ay, drawn);
  fillRectangle(screen, bx, ay, bx, by, drawn);
  fillRectangle(screen, ax, ay, ax, by, drawn);
}

void fillBox(Screen& screen, float x1, float y1, float x2, float y2, int colour) {
  requireGraphics(screen);
  const int ax = wholeNumber(x1);
  const int ay = wholeNumber(y1);
  const int bx = wholeNumber(x2);
  const int by = wholeNumber(y2);
  fillRectangle(screen, ax, ay, bx, by, drawingColour(screen, colour));
}

// The midpoint circle: one octant is walked from the top and mirrored into the other seven.
void drawCircle(Screen& screen, float x, float y, float radius, int colour) {
  requireGraphics(screen);
  const int cx = wholeNumber(x);
  const int cy = wholeNumber(y);
  if (std::isnan(radius)) illegalFunctionCall();
  const long long r = roundHalfEven(radius);
  if (r < 0 || r > kMaximumCoordinate) illegalFunctionCall();
  const std::uint8_t drawn = drawingColour(screen, colour);

  int px = 0;
  int py = static_cast<int>(r);
  int decision = 1 - py;
  while (true) {
    plot(screen, cx + px, cy + py, drawn);
    plot(screen, cx - px, cy + py, drawn);
    plot(screen, cx + px, cy - py, drawn);
    plot(screen, cx - px, cy - py, drawn);
    plot(screen, cx + py, cy + px, drawn);
    plot(screen, cx - py, cy + px, drawn);
    plot(screen, cx + py, cy - px, drawn);
    plot(screen, cx - py, cy - px, drawn);
    if (px >= py) break;
    if (decision >= 0) {
      decision -= 2 * py - 2;
      --py;
    }
    decision += 2 * px + 3;
    ++px;
  }
}

}  // namespace console
