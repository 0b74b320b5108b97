// PNG pictures of the screen, through libpng.
#include "backends/headless/png_writer.h"

#include <png.h>

#include <cstdio>
#include <vector>

namespace headless {

using console::Image;
using console::kPalette;
using console::kScreenHeight;
using console::kScreenWidth;
using console::Rgb;

bool writePng(const Screen& screen, const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  // Each step tolerates the failure of the one before, so that all paths reach the clean-up at the
  // end.
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = false;
  std::vector<png_byte> row(kScreenWidth * 3);
  // libpng reports an error by jumping back to this setjmp, which then returns non-zero and skips
  // the block; `ok` is still false, as it is set only after the last libpng call in it.
  if (png && info && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, kScreenWidth, kScreenHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const Image& image = screen.image();
    for (int y = 0; y < kScreenHeight; ++y) {
      for (int x = 0; x < kScreenWidth; ++x) {
        // The mask keeps the palette index within 0 to 15.
        const Rgb& colour = kPalette[image[y * kScreenWidth + x] & 15];
        // Three bytes a pixel: x = 2 fills bytes 6, 7 and 8.
        row[x * 3] = colour.red;
        row[x * 3 + 1] = colour.green;
        row[x * 3 + 2] = colour.blue;
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  // fclose stands first so that the file is closed even when `ok` is false; its own failure, such
  // as a full disk at the last flush, also counts.
  return std::fclose(file) == 0 && ok;
}

}  // namespace headless
