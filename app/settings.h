// The program's settings files: the system-wide /etc/logic-trainer.conf, which a school sets once
// for every pupil of a machine, then the user's own file, each overriding the one before; the
// command line overrides both. Every line is "key = value", a comment ("#" or ";" first) or empty;
// a bad line is named with its file and line number and skipped, the rest of the file still counts.
//
//   look   = fill | whole-factor   the picture filling the screen's height or width, or at whole
//                                  factors only (the command line's --fill, --whole-factor)
//   screen = full | window         start full-screen or in a window (Alt+Enter still toggles;
//                                  the command line's --full-screen, --window)
//   class  = http://HOST[:PORT]/   the class server that the drill's records go to (the
//                                  command line's --class); none by default
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"

namespace app {

// What the drill starts with.
struct Settings {
  bool wholeFactor = false;  // look = whole-factor; fill by default
  bool fullScreen = true;    // screen = full by default
  std::string classAddress;  // class = URL; empty: no class, nothing is sent
};

// The system-wide settings file.
inline constexpr const char* kSystemSettingsFile = "/etc/logic-trainer.conf";

// The files read, in order: the system-wide one, then the user's own: logic-trainer.conf in
// XDG_CONFIG_HOME when that is an absolute path, else in HOME's .config (none without a HOME).
// Either argument may be null (unset).
std::vector<std::string> SettingsFiles(const char* xdgConfigHome, const char* home);

// Applies the lines of `text`, read from `file`, to `settings`; each bad line appends one warning
// "FILE:LINE: what is wrong; the line is skipped" to `warnings`.
void ReadSettingsText(std::string_view text, std::string_view file, Settings& settings,
                      std::vector<std::string>& warnings);

// Reads every file of `files` that exists, in order. A missing file is no error; one that exists
// but cannot be read appends one warning and counts as empty.
void ReadSettingsFiles(const std::vector<std::string>& files, Settings& settings,
                       std::vector<std::string>& warnings);

// The command line's choices over the files' (--whole-factor or --fill, --window or
// --full-screen); what it left open stays as the files have it.
void ApplyCommandLine(const ProgramOptions& options, Settings& settings);

// What the drill starts with: the settings files of this user's environment, then the command
// line; each warning is printed as one line on standard error.
Settings LoadSettings(const ProgramOptions& options);

}  // namespace app
