// QR codes through libqrencode.
#include "class/qr_code.h"

#include <qrencode.h>

#include <memory>
#include <vector>

namespace class_server {

namespace {

constexpr int kQuietZone = 2;  // modules of light border on each side

// The code's modules, true for dark, with the quiet zone around it; empty on failure.
std::vector<std::vector<bool>> modules(const std::string& text) {
  std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
  if (!code) return {};
  const int width = code->width, size = width + 2 * kQuietZone;
  std::vector<std::vector<bool>> grid(static_cast<std::size_t>(size),
                                      std::vector<bool>(static_cast<std::size_t>(size)));
  for (int y = 0; y < width; ++y) {
    for (int x = 0; x < width; ++x) {
      grid[static_cast<std::size_t>(y + kQuietZone)][static_cast<std::size_t>(x + kQuietZone)] =
          (code->data[y * width + x] & 1) != 0;
    }
  }
  return grid;
}

}  // namespace

std::string qrText(const std::string& text, bool colours) {
  const auto grid = modules(text);
  std::string out;
  const std::size_t size = grid.size();
  for (std::size_t y = 0; y < size; y += 2) {
    if (colours) out += "\x1b[30;47m";  // black on white
    for (std::size_t x = 0; x < size; ++x) {
      const bool top = grid[y][x], bottom = y + 1 < size && grid[y + 1][x];
      // In colour, a block is drawn in the dark foreground; without, in the terminal's light one.
      const bool topInk = colours ? top : !top;
      const bool bottomInk = colours ? bottom : (y + 1 < size ? !bottom : false);
      out += topInk && bottomInk ? "\u2588" : topInk ? "\u2580" : bottomInk ? "\u2584" : " ";
    }
    if (colours) out += "\x1b[0m";
    out += '\n';
  }
  return out;
}

std::string qrSvg(const std::string& text) {
  const auto grid = modules(text);
  const std::string size = std::to_string(grid.size());
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + size + " " + size +
                    "\" shape-rendering=\"crispEdges\"><rect width=\"" + size + "\" height=\"" +
                    size + "\" fill=\"#fff\"/><path fill=\"#000\" d=\"";
  for (std::size_t y = 0; y < grid.size(); ++y) {
    for (std::size_t x = 0; x < grid.size(); ++x) {
      if (!grid[y][x]) continue;
      // Piece by piece: GCC 12 with Debian's flags for arm64 warns of an overlap that is not
      // there in `"M" + std::to_string(x)` once it is inlined.
      svg += 'M';
      svg += std::to_string(x);
      svg += ' ';
      svg += std::to_string(y);
      svg += "h1v1h-1z";
    }
  }
  return svg + "\"/></svg>\n";
}

}  // namespace class_server
