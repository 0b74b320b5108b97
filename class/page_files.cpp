// The drill's page files in memory.
#include "class/page_files.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace class_server {

namespace {

bool endsWith(std::string_view text, std::string_view end) {
  // The sizes are compared first because the subtraction would wrap around for a text shorter than
  // the ending.
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

std::string contentTypeOf(std::string_view name) {
  struct Type {
    std::string_view extension, contentType;
  };
  static constexpr Type kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".wasm", "application/wasm"},
      {".webmanifest", "application/manifest+json"},
      {".json", "application/json"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".txt", "text/plain; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
  };
  for (const Type& type : kTypes) {
    // The endings all start with a dot and none is the end of another, so the order of the table
    // does not matter. Case counts: a name in .HTML gets the fallback type.
    if (endsWith(name, type.extension)) return std::string(type.contentType);
  }
  return "application/octet-stream";
}

std::string markedPage(std::string_view html) {
  constexpr std::string_view kHead = "<head>";
  const std::size_t head = html.find(kHead);
  // Only the exact tag counts; a head with attributes is not found and leaves the page unmarked.
  if (head == std::string_view::npos) return std::string(html);
  std::string marked(html.substr(0, head + kHead.size()));
  marked += '\n';
  marked += kClassMark;
  marked += html.substr(head + kHead.size());
  return marked;
}

PageFiles::PageFiles(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  // A folder that is missing or cannot be opened sets the error and ends the loop, and the check
  // for index.html below then reports it.
  for (fs::recursive_directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    // is_regular_file follows a link to its target, so links have to be ruled out first.
    if (entry->is_symlink() || !entry->is_regular_file()) continue;
    std::ifstream in(entry->path(), std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    // The key uses forward slashes and has no leading one, such as icons/a.png, the form that
    // find() looks up once it has removed the request's first slash.
    const std::string name = entry->path().lexically_relative(folder).generic_string();
    files_[name] = PageFile{contentTypeOf(name),
                            endsWith(name, ".html") ? markedPage(content.str()) : content.str()};
  }
  if (!files_.count("index.html")) {
    throw std::runtime_error(
        "no page in " + folder +
        " (build it with scripts/web.sh --build-only, or name it with --page)");
  }
}

const PageFile* PageFiles::find(std::string_view path) const {
  if (path.empty() || path.front() != '/') return nullptr;
  path.remove_prefix(1);
  if (path.empty()) path = "index.html";
  // The map's std::less<> compares a string_view with the keys directly, without building a
  // string.
  const auto found = files_.find(path);
  return found == files_.end() ? nullptr : &found->second;
}

std::string defaultPageFolder() {
  namespace fs = std::filesystem;
  constexpr std::string_view kBuildPageFolder = TRAINER_BUILD_PAGE_FOLDER;  // empty: a package's
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (!error) {
    // The first parent_path drops the program's name and the second its folder: /usr/bin/x leads
    // to /usr/share/logic-trainer/page.
    const fs::path installed = program.parent_path().parent_path() / "share/logic-trainer/page";
    // With no build folder to fall back on, the installed path is returned unchecked, so that the
    // error from PageFiles can name it.
    if (kBuildPageFolder.empty() || fs::exists(installed / "index.html", error)) {
      return installed.string();
    }
  }
  return std::string(kBuildPageFolder);
}

}  // namespace class_server
