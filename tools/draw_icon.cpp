// Draws the program's icon: the trainer's own AND element, drawn by DrawGate on the headless
// back-end as in an exercise, cut out of the screen in a 128x128 square on the screen's black and
// written as a PNG in each of the freedesktop icon sizes, with rounded corners left transparent.
//
// Usage: draw-icon OUTPUT_DIRECTORY
//   writes OUTPUT_DIRECTORY/NxN/apps/logic-trainer.png for N = 16, 22, 24, 32, 48, 64, 128, 256
#include <png.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "backends/headless/headless_backend.h"
#include "console/console.h"
#include "trainer/trainer.h"

namespace {

constexpr std::array<int, 8> kSizes = {16, 22, 24, 32, 48, 64, 128, 256};
constexpr int kGateKindAnd = 2;  // the GateKind code of the AND element, labelled "&"
// The element's origin; its symbol (leads included) covers 100 x 60 pixels from there.
constexpr int kOriginX = 270, kOriginY = 210;
// The square cut out of the screen, centred on the symbol.
constexpr int kSide = 128;
constexpr int kCutX = kOriginX + 50 - kSide / 2, kCutY = kOriginY + 30 - kSide / 2;

struct Rgba {
  png_byte red, green, blue, alpha;
};

// The icon of one size. Each icon pixel stands for a block of screen pixels and takes the colour
// of a lit one when the block has any, so that the one-pixel lines stay whole when scaled down;
// scaled up, a block is a single screen pixel. Corners outside a rounded square are transparent.
std::vector<Rgba> scaleIcon(const console::Image& image, int size) {
  std::vector<Rgba> icon(static_cast<std::size_t>(size) * size);
  const double radius = size / 8.0;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const int fromX = x * kSide / size, fromY = y * kSide / size;
      const int toX = std::max((x + 1) * kSide / size, fromX + 1);
      const int toY = std::max((y + 1) * kSide / size, fromY + 1);
      int colour = 0;
      for (int sourceY = fromY; sourceY < toY && colour == 0; ++sourceY) {
        for (int sourceX = fromX; sourceX < toX && colour == 0; ++sourceX) {
          colour = image[(kCutY + sourceY) * console::kScreenWidth + kCutX + sourceX] & 15;
        }
      }
      // Distance of the pixel's centre from the nearest corner circle's centre, if outside it.
      const double centreX = x + 0.5, centreY = y + 0.5;
      const double dx = std::max({radius - centreX, centreX - (size - radius), 0.0});
      const double dy = std::max({radius - centreY, centreY - (size - radius), 0.0});
      const bool inside = dx * dx + dy * dy <= radius * radius;
      const console::Rgb& rgb = console::kPalette[colour];
      icon[static_cast<std::size_t>(y) * size + x] = {rgb.red, rgb.green, rgb.blue,
                                                      static_cast<png_byte>(inside ? 255 : 0)};
    }
  }
  return icon;
}

bool writeRgbaPng(const std::vector<Rgba>& pixels, int size, const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = false;
  if (png && info && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < size; ++y) {
      png_write_row(png,
                    reinterpret_cast<png_const_bytep>(&pixels[static_cast<std::size_t>(y) * size]));
    }
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: draw-icon OUTPUT_DIRECTORY\n");
    return 2;
  }
  headless::HeadlessBackend backend;
  console::Console console(backend);
  trainer::Trainer trainer(console);
  // The program's own start: the graphics screen and the glyphs captured from the font.
  console.enterGraphicsMode();
  console.clearScreen();
  trainer.CaptureGlyphs();
  console.clearScreen();
  trainer::TrainingState& state = trainer.state();
  state.symbolCodeToDraw = kGateKindAnd;
  state.inversionFlag = 0;
  state.elementOriginX = kOriginX;
  state.elementOriginY = kOriginY;
  trainer.DrawGate();

  const console::Image& image = console.screen().image();
  for (const int size : kSizes) {
    const std::string folder =
        std::string(argv[1]) + "/" + std::to_string(size) + "x" + std::to_string(size) + "/apps";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::string path = folder + "/logic-trainer.png";
    if (error || !writeRgbaPng(scaleIcon(image, size), size, path)) {
      std::fprintf(stderr, "draw-icon: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
