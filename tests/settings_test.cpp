// The settings files: their lines (good, comments, bad ones named and skipped), where they are,
// the order in which they override one another, and the command line over them.
#include "app/settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace app {
namespace {

// Checks how lines of settings text become a Settings value and a list of warnings, which files
// are looked for, and how files and command line are layered. Most tests walk a table, starting
// every row from a fresh Settings and comparing the resulting fields. Where warnings or errors are
// expected, their exact text is compared. The readers change the Settings they are given instead
// of building a new one, so the order of calls is the order of precedence: earlier file, later
// file, then ApplyCommandLine. Tests that need real files get a temporary folder from a fixture.
struct TextCase {
  const char* name;
  std::string text;
  bool wholeFactor;  // what the text leaves, from the defaults (fill, full screen)
  bool fullScreen;
  // Complete texts in the order of the lines; an empty list demands that nothing is reported.
  std::vector<std::string> warnings;
};

// For ReadSettingsText this is only the label put before the line number in a warning, since the
// text itself is passed in. For SettingsFiles it is the path expected first in every list.
const std::string kFile = "/etc/logic-trainer.conf";

std::vector<TextCase> TextCases() {
  // A hex escape in a literal runs on through every following hex digit. "\xBFlook" works because
  // l is not one; a key starting with a to f would need the literal split after the escape.
  return {
      {"empty", "", false, true, {}},
      {"comments and blank lines",
       "# look = whole-factor\n; screen = window\n\n   \n\t# indented\n",
       false,
       true,
       {}},
      {"whole factor", "look = whole-factor\n", true, true, {}},
      {"fill, no blanks, no last line end", "look=fill", false, true, {}},
      {"the later line wins", "look = whole-factor\nlook = fill\n", false, true, {}},
      {"window", "screen = window\n", false, false, {}},
      {"full screen after window", "screen = window\nscreen = full\n", false, true, {}},
      {"both, with tabs and Windows line ends",
       "\tlook\t=\twhole-factor  \r\nscreen = window\r\n",
       true,
       false,
       {}},
      {"a byte-order mark first", "\xEF\xBB\xBFlook = whole-factor\n", true, true, {}},
      {"no equals sign",
       "look whole-factor\n",
       false,
       true,
       {kFile + ":1: not a \"key = value\" line; the line is skipped"}},
      {"no key",
       "= fill\n",
       false,
       true,
       {kFile + ":1: not a \"key = value\" line; the line is skipped"}},
      {"unknown key",
       "lok = fill\n",
       false,
       true,
       {kFile + ":1: unknown key \"lok\" (look, screen, class); the line is skipped"}},
      {"values are lower case",
       "look = Fill\n",
       false,
       true,
       {kFile + ":1: \"Fill\" is not a value of look (fill, whole-factor); the line is skipped"}},
      {"no comment after a value",
       "screen = window # for the lab\n",
       false,
       true,
       {kFile + ":1: \"window # for the lab\" is not a value of screen (full, window); the line is "
                "skipped"}},
      {"an empty value",
       "look =\n",
       false,
       true,
       {kFile + ":1: \"\" is not a value of look (fill, whole-factor); the line is skipped"}},
      {"line numbers count blank and comment lines, and the good lines still count",
       "# the lab\n\nscreen = window\nlook = wide\nlook = whole-factor\nsize = 2\n",
       true,
       false,
       {kFile + ":4: \"wide\" is not a value of look (fill, whole-factor); the line is skipped",
        kFile + ":6: unknown key \"size\" (look, screen, class); the line is skipped"}},
      {"control bytes shown as question marks",
       std::string("\x01\x02 = \x7f\nlook = whole-factor\n"),
       true,
       true,
       {kFile + ":1: unknown key \"??\" (look, screen, class); the line is skipped"}},
      {"a long key cut short",
       std::string(50, 'k') + " = fill\n",
       false,
       true,
       {kFile + ":1: unknown key \"" + std::string(40, 'k') +
        "...\" (look, screen, class); the line is skipped"}},
  };
}

TEST(SettingsTest, LinesOfAFile) {
  // The loop keeps the returned vector itself alive until it ends, so the reference to each row
  // stays valid.
  for (const TextCase& test : TextCases()) {
    // The checks below do not end the loop, so the row's name is needed to tell which text failed.
    SCOPED_TRACE(test.name);
    Settings settings;
    std::vector<std::string> warnings;
    ReadSettingsText(test.text, kFile, settings, warnings);
    EXPECT_EQ(settings.wholeFactor, test.wholeFactor);
    EXPECT_EQ(settings.fullScreen, test.fullScreen);
    EXPECT_EQ(warnings, test.warnings);
  }
}

TEST(SettingsTest, TheLinesOverrideWhatCameBeforeOnly) {
  // A file that names one key leaves the other as the file before it set it.
  Settings settings{.wholeFactor = true, .fullScreen = false, .classAddress = {}};
  std::vector<std::string> warnings;
  ReadSettingsText("screen = full\n", kFile, settings, warnings);
  // True is not the default, so this would fail if reading a text first reset the settings.
  EXPECT_TRUE(settings.wholeFactor);
  EXPECT_TRUE(settings.fullScreen);
  EXPECT_TRUE(warnings.empty());
}

// The two environment values are passed as arguments, so the rows need not touch the environment
// of the test process.
TEST(SettingsTest, WhereTheFilesAre) {
  struct Case {
    // A null pointer stands for a variable that is not set, as distinct from one set to an empty
    // string.
    const char* xdgConfigHome;
    const char* home;
    std::vector<std::string> files;
  };
  const std::vector<Case> cases = {
      {nullptr, nullptr, {kFile}},
      {nullptr, "", {kFile}},
      {nullptr, "/home/pupil", {kFile, "/home/pupil/.config/logic-trainer.conf"}},
      {"/srv/config", "/home/pupil", {kFile, "/srv/config/logic-trainer.conf"}},
      {"/srv/config", nullptr, {kFile, "/srv/config/logic-trainer.conf"}},
      // A relative or empty XDG_CONFIG_HOME counts as unset.
      {"config", "/home/pupil", {kFile, "/home/pupil/.config/logic-trainer.conf"}},
      {"", "/home/pupil", {kFile, "/home/pupil/.config/logic-trainer.conf"}},
  };
  for (const Case& test : cases) {
    // A std::string must not be built from a null pointer, hence the replacement text for unset
    // values.
    SCOPED_TRACE(std::string(test.xdgConfigHome ? test.xdgConfigHome : "(unset)") + " " +
                 (test.home ? test.home : "(unset)"));
    // The order counts as well: the system's file comes first so that the user's, read later,
    // overrides it.
    EXPECT_EQ(SettingsFiles(test.xdgConfigHome, test.home), test.files);
  }
}

class SettingsFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A modifiable string is needed because mkdtemp writes the folder's real name over the six X
    // characters.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "settings-test.XXXXXX").string();
    // On failure this leaves SetUp before folder_ is set, and GoogleTest then does not run the
    // test's body.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  // Returns the full path, which the tests both hand to the reader and expect at the front of the
  // warnings.
  std::string write(const std::string& name, const std::string& text) {
    const std::string path = (folder_ / name).string();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    // ASSERT_NE cannot be used in a function that returns a value, so the failure is only recorded
    // and the next line guards against the null file.
    EXPECT_NE(file, nullptr);
    if (file != nullptr) {
      std::fwrite(text.data(), 1, text.size(), file);
      std::fclose(file);
    }
    return path;
  }
  // Creates nothing, so it can also name files that are meant to be missing.
  std::string path(const std::string& name) const { return (folder_ / name).string(); }

  std::filesystem::path folder_;
};

TEST_F(SettingsFilesTest, MissingFilesSetNothing) {
  Settings settings;
  std::vector<std::string> warnings;
  // Two ways to be missing: no such file in an existing folder, and no such folder. Both must pass
  // without a warning, unlike a path that exists but cannot be read.
  ReadSettingsFiles({path("none.conf"), path("no-folder/logic-trainer.conf")}, settings, warnings);
  EXPECT_FALSE(settings.wholeFactor);
  EXPECT_TRUE(settings.fullScreen);
  EXPECT_TRUE(warnings.empty());
}

TEST_F(SettingsFilesTest, TheUsersFileOverridesTheSystemsAndEachNamesItsOwnBadLines) {
  const std::string system = write("system.conf", "look = whole-factor\nscreen = window\nbad\n");
  const std::string user = write("user.conf", "# mine\nscreen = full\nlook = huge\n");
  Settings settings;
  std::vector<std::string> warnings;
  ReadSettingsFiles({system, user}, settings, warnings);
  EXPECT_TRUE(settings.wholeFactor);  // the user's bad line leaves the system's look
  EXPECT_TRUE(settings.fullScreen);   // the user's own choice
  const std::vector<std::string> expected = {
      system + ":3: not a \"key = value\" line; the line is skipped",
      user + ":3: \"huge\" is not a value of look (fill, whole-factor); the line is skipped"};
  EXPECT_EQ(warnings, expected);
}

TEST_F(SettingsFilesTest, AFileThatCannotBeReadIsNamedAndTheNextStillCounts) {
  // A folder under a file's name cannot be read whoever runs the test, whereas removed permissions
  // would not stop root.
  std::filesystem::create_directory(path("folder.conf"));
  const std::string user = write("user.conf", "screen = window\n");
  Settings settings;
  std::vector<std::string> warnings;
  ReadSettingsFiles({path("folder.conf"), user}, settings, warnings);
  EXPECT_FALSE(settings.fullScreen);
  const std::vector<std::string> expected = {
      path("folder.conf") + ": cannot be read (Is a directory); its settings are skipped"};
  EXPECT_EQ(warnings, expected);
}

TEST(SettingsTest, TheCommandLineOverridesTheFiles) {
  struct Case {
    std::vector<const char*> arguments;
    bool fileWholeFactor, fileFullScreen;  // what the files chose
    bool wholeFactor, fullScreen;          // what the drill starts with
  };
  const std::vector<Case> cases = {
      {{}, false, true, false, true},
      {{}, true, false, true, false},
      {{"--whole-factor"}, false, true, true, true},
      {{"--fill"}, true, true, false, true},
      {{"--window"}, false, true, false, false},
      {{"--full-screen"}, true, false, true, true},
      {{"--window", "--whole-factor"}, false, true, true, false},
      // Of two opposite options the later counts.
      {{"--whole-factor", "--fill"}, false, true, false, true},
      {{"--fill", "--whole-factor"}, false, true, true, true},
      {{"--window", "--full-screen"}, true, false, true, true},
      {{"--full-screen", "--window"}, true, true, true, false},
  };
  for (const Case& test : cases) {
    // Parsing starts after the program's name, so it has to be there. Unlike main's argv this list
    // has no closing null pointer; only the count marks its end.
    std::vector<const char*> argv = {"logic-trainer"};
    std::string name;
    for (const char* argument : test.arguments) {
      argv.push_back(argument);
      name += std::string(argument) + " ";
    }
    // The two flags print as 0 or 1: "over files 01" means fill and full screen.
    SCOPED_TRACE(name + "over files " + std::to_string(test.fileWholeFactor) +
                 std::to_string(test.fileFullScreen));
    ProgramOptions options;
    // No exit code means that the program goes on. Any other result ends the test, since the
    // options would not be worth applying.
    ASSERT_EQ(HandleCommandLine(static_cast<int>(argv.size()), argv.data(), options), std::nullopt);
    Settings settings{
        .wholeFactor = test.fileWholeFactor, .fullScreen = test.fileFullScreen, .classAddress = {}};
    // Only what an option named may change: "--window" over fill and full screen gives fill and
    // window.
    ApplyCommandLine(options, settings);
    EXPECT_EQ(settings.wholeFactor, test.wholeFactor);
    EXPECT_EQ(settings.fullScreen, test.fullScreen);
  }
}

TEST(SettingsTest, TheClassKeyAndTheClassOptions) {
  struct FileCase {
    std::string text;
    std::string classAddress;
    std::vector<std::string> warnings;
  };
  const FileCase files[] = {
      {"class = http://teacher-pc:8080/\n", "http://teacher-pc:8080/", {}},
      {"class = http://a/\nclass=http://10.0.0.2:81\n", "http://10.0.0.2:81", {}},
      {"class = https://teacher-pc/\n",
       "",
       {kFile + ":1: \"https://teacher-pc/\" is not a class server's address "
                "(http://HOST[:PORT]/); the line is skipped"}},
      {"class = http://a/\nclass =\n",
       "http://a/",
       {kFile + ":2: \"\" is not a class server's address (http://HOST[:PORT]/); the line is "
                "skipped"}},
  };
  for (const FileCase& file : files) {
    SCOPED_TRACE(file.text);
    Settings settings;
    std::vector<std::string> warnings;
    ReadSettingsText(file.text, kFile, settings, warnings);
    EXPECT_EQ(settings.classAddress, file.classAddress);
    EXPECT_EQ(warnings, file.warnings);
  }

  struct OptionCase {
    std::vector<const char*> arguments;
    std::optional<int> exitCode;
    std::string classAddress;  // over a file's "http://file/"
    // Without a value, no name was accepted, either because --pupil was absent or because its
    // value was refused.
    std::optional<std::string> pupil;
    std::string error;
  };
  const OptionCase options[] = {
      {{}, std::nullopt, "http://file/", std::nullopt, ""},
      {{"--class", "http://127.0.0.1:8080/"},
       std::nullopt,
       "http://127.0.0.1:8080/",
       std::nullopt,
       ""},
      {{"--pupil", "Маша", "--class", "http://t/"}, std::nullopt, "http://t/", "Маша", ""},
      {{"--class", "ftp://t/"},
       2,
       "http://file/",
       std::nullopt,
       "logic-trainer: --class takes http://HOST[:PORT]/, not 'ftp://t/'\n"},
      {{"--pupil", "a_b"},
       2,
       "http://file/",
       std::nullopt,
       "logic-trainer: --pupil takes a name of 1 to 40 letters, digits, spaces, hyphens and dots, "
       "not 'a_b'\n"},
      {{"--whole-factor", "--pupil"},
       2,
       "http://file/",
       std::nullopt,
       "logic-trainer: --pupil needs a value (try --help)\n"},
  };
  for (const OptionCase& test : options) {
    std::vector<const char*> argv = {"logic-trainer"};
    argv.insert(argv.end(), test.arguments.begin(), test.arguments.end());
    // Calling back() on an empty list is undefined, so the row without arguments is handled first.
    SCOPED_TRACE(test.arguments.empty() ? "no arguments" : test.arguments.back());
    // An unnamed temporary file catches the error text, and closing it also removes it.
    std::FILE* errors = std::tmpfile();
    ASSERT_NE(errors, nullptr);
    ProgramOptions chosen;
    // A plain expectation, so that a wrong exit code still lets the file be read and closed below.
    EXPECT_EQ(HandleCommandLine(static_cast<int>(argv.size()), argv.data(), chosen, stdout, errors),
              test.exitCode);
    // The stream was just written to; it must be repositioned before it may be read, and the
    // reading has to begin at the start.
    std::rewind(errors);
    char buffer[512] = {};
    // Takes at most 511 bytes, so a longer expected message would need a larger buffer.
    const std::size_t length = std::fread(buffer, 1, sizeof buffer - 1, errors);
    std::fclose(errors);
    EXPECT_EQ(std::string(buffer, length), test.error);
    Settings settings;
    settings.classAddress = "http://file/";
    // Applied even after a refusal, to show that a rejected command line leaves the file's address
    // in place.
    ApplyCommandLine(chosen, settings);
    EXPECT_EQ(settings.classAddress, test.classAddress);
    EXPECT_EQ(chosen.pupil, test.pupil);
  }
}

}  // namespace
}  // namespace app
