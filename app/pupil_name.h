// The pupil's name that a lab computer gives the class server: the one the command line names,
// or else the account's full name, or else its login name; checked as the server checks names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace app {

// The name to join with: `chosen` when given (and nothing when it is no valid name); else the
// first comma-separated field of `fullNameField` (the account's GECOS field) when that is a valid
// name; else `login` when that is; else nothing.
std::optional<std::string> choosePupilName(const std::optional<std::string>& chosen,
                                           std::string_view fullNameField, std::string_view login);

// The same for this process's account (its password-database entry); `chosen` from --pupil.
std::optional<std::string> pupilName(const std::optional<std::string>& chosen);

}  // namespace app
