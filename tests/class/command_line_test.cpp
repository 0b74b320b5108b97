// The class server's command line and its pieces that stand alone: the data folder's default, the
// page's files (only theirs, by exact name), the QR code's picture.
#include "class/command_line.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "class/page_files.h"
#include "class/qr_code.h"

namespace class_server {
namespace {

namespace fs = std::filesystem;

// An empty code means that the command line was accepted and the server may go on; otherwise it is
// the exit code to end with.
struct Parsed {
  std::optional<int> code;
  ServerOptions options;
  std::string out, errors;
};

// Runs the command line as main() would, with the program's name put in front, and catches both
// output streams in memory so that the tests can examine the text.
Parsed parse(std::vector<const char*> arguments) {
  arguments.insert(arguments.begin(), "logic-trainer-class");
  Parsed parsed;
  char* outText = nullptr;
  char* errorText = nullptr;
  std::size_t outSize = 0, errorSize = 0;
  std::FILE* out = open_memstream(&outText, &outSize);
  std::FILE* errors = open_memstream(&errorText, &errorSize);
  parsed.code = HandleCommandLine(static_cast<int>(arguments.size()), arguments.data(),
                                  parsed.options, out, errors);
  // The streams must be closed before their text is read: open_memstream() brings the pointer and
  // the size up to date only on a flush or a close. The buffers then belong to the caller, hence
  // the two free() calls after the copies.
  std::fclose(out);
  std::fclose(errors);
  parsed.out = outText;
  parsed.errors = errorText;
  std::free(outText);
  std::free(errorText);
  return parsed;
}

TEST(ClassCommandLine, OptionsInAnyOrder) {
  const Parsed parsed =
      parse({"--data", "/srv/class", "--listen", "192.168.1.10", "--port", "9000"});
  ASSERT_FALSE(parsed.code) << parsed.errors;
  EXPECT_EQ(parsed.options.port, 9000);
  EXPECT_TRUE(parsed.options.portGiven);
  EXPECT_EQ(parsed.options.dataFolder, "/srv/class");
  EXPECT_EQ(parsed.options.listenAddress, "192.168.1.10");

  // Without arguments the port is 8080, and portGiven stays false, which tells the default from a
  // port that the user asked for.
  const Parsed defaults = parse({});
  ASSERT_FALSE(defaults.code);
  EXPECT_EQ(defaults.options.port, 8080);
  EXPECT_FALSE(defaults.options.portGiven);
  EXPECT_EQ(defaults.options.listenAddress, "0.0.0.0");
  EXPECT_EQ(defaults.options.dataFolder, defaultDataFolder());
}

// The cases cover a missing or empty value, a port outside 0 to 65535, a port with trailing
// letters or a leading zero, a host name or an IPv6 address where an IPv4 address is expected, and
// arguments that are not options.
TEST(ClassCommandLine, WrongArgumentsAreOneLineAndExitCodeTwo) {
  const std::vector<std::vector<const char*>> cases = {
      {"--port"},          {"--port", "-1"},     {"--port", "65536"}, {"--port", "80x"},
      {"--port", "08080"}, {"--listen", "host"}, {"--listen", "::1"}, {"--data"},
      {"--data", ""},      {"--page"},           {"--verbose"},       {"8080"},
  };
  for (const auto& arguments : cases) {
    const Parsed parsed = parse(arguments);
    // An empty optional is unequal to 2, so a command line that was wrongly accepted fails here as
    // well.
    EXPECT_EQ(parsed.code, 2) << arguments[0];
    EXPECT_EQ(std::count(parsed.errors.begin(), parsed.errors.end(), '\n'), 1) << parsed.errors;
  }
  // Both ends of the port range are accepted; the cases above hold their neighbours, -1 and 65536.
  EXPECT_EQ(parse({"--port", "0"}).options.port, 0);
  EXPECT_EQ(parse({"--port", "65535"}).options.port, 65535);
}

TEST(ClassCommandLine, HelpAndVersion) {
  // Help is still given after another valid option, and its text goes to the output stream rather
  // than to the errors.
  const Parsed help = parse({"--port", "1", "-h"});
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("--listen ADDRESS"), std::string::npos);
  const Parsed version = parse({"--version"});
  EXPECT_EQ(version.code, 0);
  // Searching backwards from position 0 can only match at the very start, so this checks the
  // prefix.
  EXPECT_EQ(version.out.rfind("logic-trainer-class ", 0), 0u);
}

TEST(ClassCommandLine, TheDataFolderFollowsTheUsersDataHome) {
  const char* savedData = std::getenv("XDG_DATA_HOME");
  const char* savedHome = std::getenv("HOME");
  // The values are copied before the first setenv(), which may invalidate the text that getenv()
  // returned. Afterwards the two saved pointers serve only to tell whether each variable was set.
  const std::string data = savedData ? savedData : "", home = savedHome ? savedHome : "";
  setenv("HOME", "/home/teacher", 1);
  setenv("XDG_DATA_HOME", "/data/teacher", 1);
  EXPECT_EQ(defaultDataFolder(), "/data/teacher/logic-trainer");
  setenv("XDG_DATA_HOME", "relative", 1);  // not absolute: to be ignored
  EXPECT_EQ(defaultDataFolder(), "/home/teacher/.local/share/logic-trainer");
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(defaultDataFolder(), "/home/teacher/.local/share/logic-trainer");
  // The environment belongs to the whole process, so later tests would see these changes. A
  // variable that was not set is removed again rather than left empty. The checks above are
  // EXPECTs, which do not leave the function on failure, so these lines still run.
  savedData ? setenv("XDG_DATA_HOME", data.c_str(), 1) : unsetenv("XDG_DATA_HOME");
  savedHome ? setenv("HOME", home.c_str(), 1) : unsetenv("HOME");
}

TEST(ClassPageFiles, OnlyThePagesOwnFilesByExactName) {
  // The process number in the name keeps test runs that go on at the same time out of each other's
  // folder.
  const fs::path folder = fs::temp_directory_path() / ("class-page-" + std::to_string(getpid()));
  fs::create_directories(folder / "page" / "icons");
  std::ofstream(folder / "page" / "index.html") << "index";
  std::ofstream(folder / "page" / "index.wasm") << "wasm";
  std::ofstream(folder / "page" / "icons" / "icon-32.png") << "png";
  std::ofstream(folder / "secret.txt") << "secret";
  // The link lies inside the page's folder but leads to a file outside it, so it must be neither
  // counted nor found.
  fs::create_symlink(folder / "secret.txt", folder / "page" / "link.txt");
  {
    const PageFiles page((folder / "page").string());
    // The three are index.html, index.wasm and icons/icon-32.png. The path "/" is a second way to
    // reach index.html and does not add to the count.
    EXPECT_EQ(page.size(), 3u);
    ASSERT_TRUE(page.find("/"));
    EXPECT_EQ(page.find("/")->content, "index");
    EXPECT_EQ(page.find("/index.html")->contentType, "text/html; charset=utf-8");
    EXPECT_EQ(page.find("/index.wasm")->contentType, "application/wasm");
    EXPECT_EQ(page.find("/icons/icon-32.png")->content, "png");
    using namespace std::string_view_literals;
    // The sv literals keep the zero bytes: "/index.html\0"sv has 12 characters. Taken as a plain C
    // string it would end after 11 and name a real file, and the case would test nothing.
    for (const std::string_view path :
         {""sv, "index.html"sv, "/link.txt"sv, "/../secret.txt"sv, "/icons/../index.html"sv,
          "//index.html"sv, "/./index.html"sv, "/icons"sv, "/icons/"sv, "/INDEX.HTML"sv,
          "/index.html/"sv, "/index.html\0"sv, "/index.html\0.png"sv}) {
      EXPECT_FALSE(page.find(path)) << path;
    }
  }
  // This folder exists but holds only the icon, with no index.html; the next one does not exist.
  // Both are refused on construction, before any path is looked up.
  EXPECT_THROW(PageFiles((folder / "page" / "icons").string()), std::runtime_error);
  EXPECT_THROW(PageFiles((folder / "missing").string()), std::runtime_error);
  fs::remove_all(folder);
}

// The pages say that a class server served them, in their head, before any script of theirs; other
// files go as they are.
TEST(ClassPageFiles, ThePagesCarryTheClassMark) {
  const fs::path folder = fs::temp_directory_path() / ("class-mark-" + std::to_string(getpid()));
  fs::create_directories(folder);
  // The script contains a second "<head>" inside a string. Only the first may get the mark, or the
  // script's text would change.
  const std::string page =
      "<!doctype html>\n<html lang=\"ru\">\n<head>\n<title>x</title>\n"
      "</head>\n<body><script>var a = \"<head>\";</script></body></html>\n";
  std::ofstream(folder / "index.html") << page;
  std::ofstream(folder / "logic-trainer.html") << page;
  // The same text under a .js name shows that the file's kind, not its content, decides whether
  // the mark is added.
  std::ofstream(folder / "page.js") << page;
  const std::string marked =
      "<!doctype html>\n<html lang=\"ru\">\n<head>\n"
      "<meta name=\"logic-trainer-class\" content=\"\">\n<title>x</title>\n"
      "</head>\n<body><script>var a = \"<head>\";</script></body></html>\n";
  {
    const PageFiles files(folder.string());
    EXPECT_EQ(files.find("/")->content, marked);
    EXPECT_EQ(files.find("/logic-trainer.html")->content, marked);
    EXPECT_EQ(files.find("/page.js")->content, page);
  }
  // Text without a head comes back unchanged.
  EXPECT_EQ(markedPage("no head here"), "no head here");
  fs::remove_all(folder);
}

TEST(ClassQrCode, APictureAndTextOfTheSameSquareCode) {
  const std::string address = "http://192.168.1.10:8080/";
  const std::string svg = qrSvg(address);
  // The smallest code that holds 25 bytes at level M is version 2: 25 modules, and 2 of quiet
  // zone on each side.
  EXPECT_NE(svg.find("viewBox=\"0 0 29 29\""), std::string::npos) << svg.substr(0, 120);
  const std::string text = qrText(address, false);
  std::size_t lines = 0;
  // Counts line ends, so the last line needs one too. The 29 rows make 14 full lines and a
  // fifteenth that holds the last row alone.
  for (char c : text) lines += c == '\n';
  EXPECT_EQ(lines, 15u);  // 29 rows, two to a line
  // The finder pattern's corner: the quiet zone's two modules, then the dark ring's first.
  EXPECT_NE(svg.find("M2 2h1v1h-1z"), std::string::npos);
  // A module drawn at 0, 0 would mean that the quiet zone is missing.
  EXPECT_EQ(svg.find("M0 0h1"), std::string::npos);
}

}  // namespace
}  // namespace class_server
