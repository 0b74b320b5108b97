// The drill's page files, read once at the start into memory. Only these are ever served: a
// request names one of them exactly or gets nothing, so no path can reach outside the folder.
// The pages (.html) carry the class server's mark, by which the page knows where it comes from.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace class_server {

struct PageFile {
  std::string contentType;
  std::string content;
};

class PageFiles {
 public:
  // Reads every regular file under `folder` (symbolic links and other kinds are left out).
  // Throws std::runtime_error with one line when the folder has no index.html.
  explicit PageFiles(const std::string& folder);

  // The file a request's (decoded) path names: "/" is index.html; nullptr for anything else.
  const PageFile* find(std::string_view path) const;
  std::size_t size() const { return files_.size(); }

 private:
  std::map<std::string, PageFile, std::less<>> files_;  // by path relative to the folder
};

// The mark in a page's head that tells the page a class server served it: such a page asks for the
// pupil's name and sends the drill's records back to where it came from. A page from any other
// server lacks it and does neither, with no request made to find out.
inline constexpr std::string_view kClassMark = "<meta name=\"logic-trainer-class\" content=\"\">";

// The page with the mark just after its <head>; a text with no <head> as it is.
std::string markedPage(std::string_view html);

// The content type that a file's name gives.
std::string contentTypeOf(std::string_view name);

// The page folder to use when none is given: the one installed beside the program
// (PREFIX/share/logic-trainer/page for PREFIX/bin/logic-trainer-class), else the build's; a
// package's program has no build's and always names the installed one.
std::string defaultPageFolder();

}  // namespace class_server
