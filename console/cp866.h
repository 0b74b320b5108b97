// CP866, the code page of every text the console shows.
//
// The table gives the Unicode character of each of the 256 codes as the console's font draws it.
// Source files keep their texts readable as UTF-8; the `_cp866` literal converts them to CP866
// bytes at compile time, and a character with no CP866 code is a compile error.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace console {

// Unicode character shown for each CP866 code. Codes 1..31 and 127 are the PC's picture symbols.
inline constexpr std::array<char32_t, 256> kCp866ToUnicode = [] {
  std::array<char32_t, 256> t{};
  constexpr char32_t low[32] = {0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
                                0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
                                0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
                                0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
  for (int i = 0; i < 32; ++i) t[i] = low[i];
  for (int i = 32; i < 127; ++i) t[i] = static_cast<char32_t>(i);
  t[127] = 0x2302;
  for (int i = 0; i < 48; ++i) t[0x80 + i] = 0x0410 + i;  // А..Я, а..п
  constexpr char32_t box[48] = {0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
                                0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
                                0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
                                0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
                                0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
                                0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580};
  for (int i = 0; i < 48; ++i) t[0xB0 + i] = box[i];
  for (int i = 0; i < 16; ++i) t[0xE0 + i] = 0x0440 + i;  // р..я
  constexpr char32_t high[16] = {0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,
                                 0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0};
  for (int i = 0; i < 16; ++i) t[0xF0 + i] = high[i];
  return t;
}();

// The CP866 code of a Unicode character: ASCII maps to itself, every other character through the
// table. Empty when the character has no CP866 code.
constexpr std::optional<std::uint8_t> cp866FromUnicode(char32_t c) {
  if (c < 0x80) return static_cast<std::uint8_t>(c);
  for (int code = 0x80; code < 256; ++code) {
    if (kCp866ToUnicode[code] == c) return static_cast<std::uint8_t>(code);
  }
  return std::nullopt;
}

// Decodes one UTF-8 character at `pos` and advances `pos`. Malformed input yields U+FFFD.
constexpr char32_t decodeUtf8(std::string_view s, std::size_t& pos) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char b = byte(pos);
  int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
  if (extra < 0 || pos + extra >= s.size() + (extra == 0 ? 1 : 0)) {
    ++pos;
    return 0xFFFD;
  }
  char32_t c = extra == 0 ? b : (b & (0x3F >> extra));
  for (int i = 1; i <= extra; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) {
      ++pos;
      return 0xFFFD;
    }
    c = (c << 6) | (byte(pos + i) & 0x3F);
  }
  pos += 1 + extra;
  return c;
}

namespace detail {

template <std::size_t N>
struct Utf8Literal {
  char bytes[N]{};
  consteval Utf8Literal(const char (&s)[N]) {
    for (std::size_t i = 0; i < N; ++i) bytes[i] = s[i];
  }
  constexpr std::string_view view() const { return {bytes, N - 1}; }
};

consteval std::size_t countCharacters(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < s.size(); ++n) decodeUtf8(s, pos);
  return n;
}

template <Utf8Literal S>
struct Cp866Literal {
  static constexpr std::size_t size = countCharacters(S.view());
  static constexpr std::array<char, size + 1> bytes = [] {
    std::array<char, size + 1> out{};
    std::size_t n = 0;
    for (std::size_t pos = 0; pos < S.view().size();) {
      auto code = cp866FromUnicode(decodeUtf8(S.view(), pos));
      if (!code) throw "character without a CP866 code";  // fails the build
      out[n++] = static_cast<char>(*code);
    }
    return out;
  }();
};

}  // namespace detail

// "Текст"_cp866 is the CP866 byte string of a UTF-8 literal, converted at compile time.
template <detail::Utf8Literal S>
constexpr std::string_view operator""_cp866() {
  return {detail::Cp866Literal<S>::bytes.data(), detail::Cp866Literal<S>::size};
}

}  // namespace console
