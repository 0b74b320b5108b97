// The pupil's name: --pupil, or the account's full name, or its login name.
#include "app/pupil_name.h"

#include <pwd.h>
#include <unistd.h>

#include "class/request_checks.h"

namespace app {

// Both functions meet here: pupilName only looks up the account's strings, and this one ranks the
// candidates, each passing the same isValidName check before it is returned.
std::optional<std::string> choosePupilName(const std::optional<std::string>& chosen,
                                           std::string_view fullNameField, std::string_view login) {
  if (chosen) {
    if (class_server::isValidName(*chosen)) return *chosen;
    return std::nullopt;
  }
  // Without a comma find gives npos and the whole field stays; "Ann Lee,Room 3" gives "Ann Lee".
  const std::string_view fullName = fullNameField.substr(0, fullNameField.find(','));
  if (class_server::isValidName(fullName)) return std::string(fullName);
  if (class_server::isValidName(login)) return std::string(login);
  return std::nullopt;
}

std::optional<std::string> pupilName(const std::optional<std::string>& chosen) {
  if (chosen) return choosePupilName(chosen, {}, {});
  const passwd* account = getpwuid(getuid());
  if (account == nullptr) return std::nullopt;
  // A null field becomes "", since a string_view cannot be built from a null pointer.
  return choosePupilName(std::nullopt, account->pw_gecos ? account->pw_gecos : "",
                         account->pw_name ? account->pw_name : "");
}

}  // namespace app
