// The settings files: where they are, their lines, and the command line over them.
#include "app/settings.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/class_address.h"
#include "backends/native/standard_streams.h"

namespace app {

namespace {

// One key's name, the values it takes, and what each value sets.
struct Choice {
  std::string_view value;
  // A plain function pointer is enough because the lambdas capture nothing, and it lets the whole
  // table be constexpr.
  void (*apply)(Settings&);
};
struct Key {
  std::string_view name;
  // Exactly two values for each key: the bad-value warning in ReadSettingsText spells out
  // choices[0] and choices[1], so a third value needs that text changed too.
  std::array<Choice, 2> choices;
};
// "class" is not in this table because its value is free text; ReadSettingsText handles it before
// the lookup. A key added here also belongs in the list of names in the unknown-key warning.
constexpr std::array<Key, 2> kKeys = {{
    {"look",
     {{{"fill", [](Settings& settings) { settings.wholeFactor = false; }},
       {"whole-factor", [](Settings& settings) { settings.wholeFactor = true; }}}}},
    {"screen",
     {{{"full", [](Settings& settings) { settings.fullScreen = true; }},
       {"window", [](Settings& settings) { settings.fullScreen = false; }}}}},
}};

constexpr std::string_view kFileName = "logic-trainer.conf";
constexpr std::string_view kBlanks = " \t";

// The result is a view into `text`, not a copy. For " a b " first is 1 and the last non-blank is
// at 3, so 3 characters stay: "a b". The early return matters because an all-blank text has no
// first position to cut from.
std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// A file's own text inside a warning: at most 40 bytes, a control character as "?", so that a
// file of any bytes gives a readable line.
std::string Quoted(std::string_view text) {
  constexpr std::size_t kLongest = 40;
  std::string quoted = "\"";
  for (const char byte : text.substr(0, kLongest)) {
    const auto code = static_cast<unsigned char>(byte);
    // The test is on the unsigned code: where char is signed, a byte from 0x80 up would be
    // negative, fall below 0x20 and turn every accented letter into "?".
    quoted += code < 0x20 || code == 0x7F ? '?' : byte;
  }
  // The limit counts bytes of the original text: 40 bytes are quoted whole, 41 lose the last one
  // and get the dots.
  if (text.size() > kLongest) quoted += "...";
  quoted += '"';
  return quoted;
}

std::string LinePrefix(std::string_view file, std::size_t line) {
  std::string prefix(file);
  prefix += ':';
  prefix += std::to_string(line);
  prefix += ": ";
  return prefix;
}

}  // namespace

// The order is what gives the user's file the last word, because ReadSettingsFiles applies the
// files one after the other to the same Settings.
std::vector<std::string> SettingsFiles(const char* xdgConfigHome, const char* home) {
  std::vector<std::string> files = {kSystemSettingsFile};
  // The XDG base directory rules count a relative XDG_CONFIG_HOME as unset.
  if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/') {
    files.push_back(std::string(xdgConfigHome) + "/" + std::string(kFileName));
  } else if (home != nullptr && home[0] != '\0') {
    files.push_back(std::string(home) + "/.config/" + std::string(kFileName));
  }
  return files;
}

void ReadSettingsText(std::string_view text, std::string_view file, Settings& settings,
                      std::vector<std::string>& warnings) {
  // A byte-order mark that an editor put first is no part of the first line.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  // substr stops at the end of the text, so a file shorter than the mark just compares unequal.
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark)
    text.remove_prefix(kByteOrderMark.size());
  std::size_t number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line may lack its newline. Then end is npos, and end + 1 would wrap to 0 and give
    // the same text again for ever, so the rest is emptied instead.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    // Counted before any line is skipped, so that empty lines and comments keep the number equal
    // to the one an editor shows.
    ++number;
    // Line ends written on another system.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // This comes after the carriage return is removed, as kBlanks does not hold it and blanks
    // before it would otherwise stay.
    line = Trim(line);
    // A comment mark counts only at the start of a line: "look = fill # note" has the value "fill
    // # note" and gets a warning.
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;

    // The first "=" splits the line; later ones belong to the value.
    const std::size_t equals = line.find('=');
    const std::string_view name = Trim(line.substr(0, equals));
    if (equals == std::string_view::npos || name.empty()) {
      warnings.push_back(LinePrefix(file, number) +
                         "not a \"key = value\" line; the line is skipped");
      continue;
    }
    const std::string_view value = Trim(line.substr(equals + 1));
    if (name == "class") {
      // The parsed address serves only as a check here; the setting keeps the text as the file has
      // it.
      if (!parseClassAddress(value)) {
        warnings.push_back(LinePrefix(file, number) + Quoted(value) +
                           " is not a class server's address (http://HOST[:PORT]/); the line is "
                           "skipped");
        continue;
      }
      settings.classAddress = std::string(value);
      continue;
    }
    // Names and values must match exactly, upper and lower case included. The pointer goes into
    // the constant table, so it stays valid after the loop.
    const Key* key = nullptr;
    for (const Key& candidate : kKeys) {
      if (candidate.name == name) key = &candidate;
    }
    if (key == nullptr) {
      warnings.push_back(LinePrefix(file, number) + "unknown key " + Quoted(name) +
                         " (look, screen, class); the line is skipped");
      continue;
    }
    const Choice* choice = nullptr;
    for (const Choice& candidate : key->choices) {
      if (candidate.value == value) choice = &candidate;
    }
    if (choice == nullptr) {
      warnings.push_back(LinePrefix(file, number) + Quoted(value) + " is not a value of " +
                         std::string(name) + " (" + std::string(key->choices[0].value) + ", " +
                         std::string(key->choices[1].value) + "); the line is skipped");
      continue;
    }
    // Applied at once, so when a key is repeated its last valid line counts, without a warning.
    choice->apply(settings);
  }
}

void ReadSettingsFiles(const std::vector<std::string>& files, Settings& settings,
                       std::vector<std::string>& warnings) {
  for (const std::string& file : files) {
    std::FILE* stream = std::fopen(file.c_str(), "rb");
    if (stream == nullptr) {
      // No such file, or no such folder on the way: nothing is set there.
      if (errno == ENOENT || errno == ENOTDIR) continue;
      warnings.push_back(file + ": cannot be read (" + std::strerror(errno) +
                         "); its settings are skipped");
      continue;
    }
    std::string text;
    std::array<char, 4096> buffer;
    std::size_t count = 0;
    while ((count = std::fread(buffer.data(), 1, buffer.size(), stream)) > 0)
      text.append(buffer.data(), count);
    // errno is saved before fclose, which may change it, and is used only when the stream reports
    // an error.
    const bool failed = std::ferror(stream) != 0;
    const int error = errno;
    std::fclose(stream);
    // A file that fails part way is dropped whole, so the lines already read from it set nothing.
    if (failed) {
      warnings.push_back(file + ": cannot be read (" + std::strerror(error) +
                         "); its settings are skipped");
      continue;
    }
    ReadSettingsText(text, file, settings, warnings);
  }
}

void ApplyCommandLine(const ProgramOptions& options, Settings& settings) {
  // The test asks whether the option was given, not whether it is true: a given false still
  // replaces a true from the files.
  if (options.wholeFactor) settings.wholeFactor = *options.wholeFactor;
  if (options.fullScreen) settings.fullScreen = *options.fullScreen;
  if (options.classAddress) settings.classAddress = *options.classAddress;
}

Settings LoadSettings(const ProgramOptions& options) {
  Settings settings;
  std::vector<std::string> warnings;
  // getenv may return null for either variable, which SettingsFiles accepts. The command line must
  // be applied after this call, or the files would override it.
  ReadSettingsFiles(SettingsFiles(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")), settings,
                    warnings);
  for (const std::string& warning : warnings) native::printMessage(warning);
  ApplyCommandLine(options, settings);
  return settings;
}

}  // namespace app
