// The standard descriptors made safe before any library opens anything, and the program's one-line
// messages on standard error.
#include "backends/native/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>

namespace native {

namespace {

constexpr std::string_view kProgramName = "logic-trainer: ";

std::mutex streamsMutex;
int nullDescriptor = -1;  // /dev/null, kept open for the quiet guard
int errorDescriptor = 2;  // the standard error found at start (a copy while quieted)
int quietCount = 0;

// Makes sure `descriptor` is open; opens /dev/null on it when it is closed.
bool ensureOpen(int descriptor) {
  if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) return true;
  const int opened = open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY);
  if (opened < 0) return false;
  if (opened == descriptor) return true;
  // A lower descriptor was free after all (it cannot happen when they are filled in order).
  const bool placed = dup2(opened, descriptor) == descriptor;
  close(opened);
  return placed;
}

void writeAll(int descriptor, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = write(descriptor, text.data() + done, text.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    done += static_cast<std::size_t>(written);
  }
}

}  // namespace

bool prepareStandardStreams() {
  // In order, so that each /dev/null lands on the lowest closed descriptor, which is the one.
  bool ok = ensureOpen(0) && ensureOpen(1) && ensureOpen(2);
  std::lock_guard lock(streamsMutex);
  if (nullDescriptor < 0) nullDescriptor = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (errorDescriptor == 2) {
    const int copy = fcntl(2, F_DUPFD_CLOEXEC, 3);
    if (copy >= 0) errorDescriptor = copy;
  }
  return ok && nullDescriptor >= 0 && errorDescriptor != 2;
}

void printMessage(std::string_view text) {
  std::string line(kProgramName);
  line.append(text);
  line.push_back('\n');
  std::lock_guard lock(streamsMutex);
  std::fflush(stderr);
  writeAll(errorDescriptor, line);
}

QuietStandardError::QuietStandardError() {
  std::lock_guard lock(streamsMutex);
  if (quietCount++ > 0 || nullDescriptor < 0 || errorDescriptor == 2) return;
  std::fflush(stderr);
  dup2(nullDescriptor, 2);
}

QuietStandardError::~QuietStandardError() {
  std::lock_guard lock(streamsMutex);
  if (--quietCount > 0 || nullDescriptor < 0 || errorDescriptor == 2) return;
  std::fflush(stderr);
  dup2(errorDescriptor, 2);
}

}  // namespace native
