// The teacher's page: its HTML, script and styles, served by the class server itself (nothing is
// fetched from anywhere else). The script draws every name as text (textContent), never as markup.
#pragma once

#include <string_view>

namespace class_server {

// The page's content security policy: its own script and styles, pictures of its own and no
// other origin; no frames around it.
inline constexpr const char* kTeacherPagePolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
    "connect-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'none'";

extern const std::string_view kTeacherHtml;
extern const std::string_view kTeacherScript;
extern const std::string_view kTeacherStyle;

}  // namespace class_server
