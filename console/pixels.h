// Pixel drawing on the graphics screen: single pixels, lines, box outlines, filled boxes and circle
// outlines, and reading a pixel back.
//
// Coordinates are single-precision numbers rounded to the nearest pixel, halves to even; pixels
// off the screen are skipped. A colour of 16..255 draws as 15; kCurrentColour means the text
// colour. Every operation fails with "Illegal function call" on the text screen, for a colour
// outside 0..255, for a coordinate outside the 16-bit range, and (circles) for a radius that is
// negative or above 32767.
#pragma once

#include "console/screen.h"

namespace console {

inline constexpr int kCurrentColour = -1;

void setPixel(Screen& screen, float x, float y, int colour);
// The colour number of the pixel, or -1 when the point lies off the screen.
int readPixel(const Screen& screen, float x, float y);
void drawLine(Screen& screen, float x1, float y1, float x2, float y2, int colour = kCurrentColour);
void drawBox(Screen& screen, float x1, float y1, float x2, float y2, int colour = kCurrentColour);
void fillBox(Screen& screen, float x1, float y1, float x2, float y2, int colour = kCurrentColour);
void drawCircle(Screen& screen, float x, float y, float radius, int colour = kCurrentColour);

}  // namespace console
