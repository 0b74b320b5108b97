// Build-time tool: reads an 8x16 PSF console font (PSF1 or PSF2, optionally gzipped), maps each
// CP866 code to the font's glyph for its Unicode character through the font's Unicode table, and
// writes a C++ source file that defines the 256 glyphs the console embeds.
//
// A character the font lacks is looked up once more under its stand-in, a character of the same
// shape (the right- and left-pointing triangles of codes 16 and 17). The build fails when a code
// that the drill's texts use has no glyph; any other code without one is blank and named.
//
// Usage: fontgen FONT.psf[.gz] OUTPUT.cpp
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "console/cp866.h"

namespace {

std::vector<std::uint8_t> readAll(const char* path) {
  std::vector<std::uint8_t> data;
  gzFile file = gzopen(path, "rb");  // reads plain files too
  if (!file) return data;
  std::uint8_t buffer[8192];
  int n;
  while ((n = gzread(file, buffer, sizeof buffer)) > 0) data.insert(data.end(), buffer, buffer + n);
  gzclose(file);
  return data;
}

std::uint32_t le32(const std::vector<std::uint8_t>& d, std::size_t at) {
  return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | static_cast<std::uint32_t>(d[at + 3]) << 24;
}

struct Font {
  std::size_t glyphCount = 0;
  std::size_t glyphOffset = 0;
  std::map<char32_t, std::size_t> glyphOf;  // Unicode character -> glyph index
};

bool parse(const std::vector<std::uint8_t>& d, Font& font, std::string& error) {
  if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
    const int mode = d[2];
    if (d[3] != 16) return error = "PSF1 font is not 16 pixels high", false;
    font.glyphCount = (mode & 1) ? 512 : 256;
    font.glyphOffset = 4;
    std::size_t at = 4 + font.glyphCount * 16;
    if (at > d.size()) return error = "truncated PSF1 font", false;
    if (!(mode & 6)) return error = "PSF1 font has no Unicode table", false;
    for (std::size_t glyph = 0; glyph < font.glyphCount && at + 1 < d.size(); ++glyph) {
      bool inSequence = false;
      while (at + 1 < d.size()) {
        std::uint16_t u = d[at] | d[at + 1] << 8;
        at += 2;
        if (u == 0xFFFF) break;
        if (u == 0xFFFE) inSequence = true;
        if (!inSequence) font.glyphOf.emplace(u, glyph);
      }
    }
    return true;
  }
  if (d.size() >= 32 && le32(d, 0) == 0x864AB572u) {
    const std::uint32_t headerSize = le32(d, 8), flags = le32(d, 12), length = le32(d, 16),
                        charSize = le32(d, 20), height = le32(d, 24), width = le32(d, 28);
    if (height != 16 || width != 8 || charSize != 16) return error = "PSF2 font is not 8x16", false;
    font.glyphCount = length;
    font.glyphOffset = headerSize;
    std::size_t at = headerSize + static_cast<std::size_t>(length) * charSize;
    if (at > d.size()) return error = "truncated PSF2 font", false;
    if (!(flags & 1)) return error = "PSF2 font has no Unicode table", false;
    std::string_view table(reinterpret_cast<const char*>(d.data()) + at, d.size() - at);
    std::size_t pos = 0;
    for (std::size_t glyph = 0; glyph < length && pos < table.size(); ++glyph) {
      bool inSequence = false;
      while (pos < table.size()) {
        auto b = static_cast<std::uint8_t>(table[pos]);
        if (b == 0xFF) {
          ++pos;
          break;
        }
        if (b == 0xFE) {
          inSequence = true;
          ++pos;
          continue;
        }
        char32_t c = console::decodeUtf8(table, pos);
        if (!inSequence) font.glyphOf.emplace(c, glyph);
      }
    }
    return true;
  }
  return error = "not a PSF font", false;
}

// Characters of the same shape, for fonts that have the one but not the other.
const std::map<char32_t, char32_t> kStandIns = {
    {0x25BA, 0x25B6},  // black right-pointing pointer: black right-pointing triangle
    {0x25C4, 0x25C0},  // black left-pointing pointer: black left-pointing triangle
};

// The codes of the drill's texts: printable ASCII, the Cyrillic letters and the numero sign.
bool usedByTexts(int code) {
  return (code >= 32 && code <= 126) || (code >= 128 && code <= 175) ||
         (code >= 224 && code <= 241) || code == 252;
}

// The glyph index of a character, or of its stand-in; false when the font has neither.
bool findGlyph(const Font& font, char32_t c, std::size_t& glyph) {
  auto it = font.glyphOf.find(c);
  if (it == font.glyphOf.end()) {
    const auto standIn = kStandIns.find(c);
    if (standIn != kStandIns.end()) it = font.glyphOf.find(standIn->second);
  }
  if (it == font.glyphOf.end()) return false;
  glyph = it->second;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fontgen FONT.psf[.gz] OUTPUT.cpp\n");
    return 2;
  }
  const auto data = readAll(argv[1]);
  Font font;
  std::string error = "cannot read the font file";
  if (data.empty() || !parse(data, font, error)) {
    std::fprintf(stderr, "fontgen: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::ofstream out(argv[2]);
  out << "// Generated at build time from " << argv[1] << "; do not edit.\n"
      << "#include \"console/font.h\"\n\nnamespace console {\n\n"
      << "const std::array<Glyph, 256> kFont = {{\n";
  std::string missing;
  for (int code = 0; code < 256; ++code) {
    const char32_t c = console::kCp866ToUnicode[code];
    std::size_t glyph = 0;
    const bool found = code != 0 && findGlyph(font, c, glyph);
    int lit = 0;  // rows with a pixel set
    out << "    {{";
    for (int row = 0; row < 16; ++row) {
      const int bits = found ? data[font.glyphOffset + glyph * 16 + row] : 0;
      lit += bits != 0;
      out << (row ? "," : "") << "0x" << std::hex << bits << std::dec;
    }
    out << "}},\n";
    if (found && lit == 0 && usedByTexts(code) && c != U' ') {
      std::fprintf(stderr,
                   "fontgen: %s has a blank glyph for CP866 code %d (U+%04X), which the "
                   "texts use\n",
                   argv[1], code, static_cast<unsigned>(c));
      return 1;
    }
    if (found || code == 0) continue;
    if (usedByTexts(code)) {
      std::fprintf(stderr,
                   "fontgen: %s has no glyph for CP866 code %d (U+%04X), which the texts use\n",
                   argv[1], code, static_cast<unsigned>(c));
      return 1;
    }
    missing += (missing.empty() ? "" : ", ") + std::to_string(code);
  }
  out << "}};\n\n}  // namespace console\n";
  if (!missing.empty())
    std::fprintf(stderr,
                 "fontgen: %s has no glyph for CP866 codes %s, which the texts never use; "
                 "they stay blank\n",
                 argv[1], missing.c_str());
  if (!out) {
    std::fprintf(stderr, "fontgen: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
