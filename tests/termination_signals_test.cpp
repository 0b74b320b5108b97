// The termination signals: SIGINT, SIGTERM and SIGHUP become a request to end, noted and looked at
// by the program; a hang-up that the program inherited as ignored (nohup) stays ignored; the
// handlers found at start come back at the end.
#include "backends/native/termination_signals.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>

namespace console {

using native::TerminationSignals;
namespace {

void (*handlerOf(int signal))(int) {
  struct sigaction now {};
  sigaction(signal, nullptr, &now);
  return now.sa_handler;
}

void setHandler(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

TEST(TerminationSignalsTest, AnInheritedIgnoredHangUpStaysIgnored) {
  setHandler(SIGHUP, SIG_IGN);
  {
    TerminationSignals signals;
    EXPECT_EQ(handlerOf(SIGHUP), SIG_IGN);
    // Still ignored: this process goes on (with the default action it would end here).
    raise(SIGHUP);
    EXPECT_NE(handlerOf(SIGTERM), SIG_DFL);
    EXPECT_NE(handlerOf(SIGTERM), SIG_IGN);
  }
  EXPECT_EQ(handlerOf(SIGHUP), SIG_IGN);
  setHandler(SIGHUP, SIG_DFL);
}

TEST(TerminationSignalsTest, EachSignalIsNotedAndTheHandlersFoundAtStartComeBack) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    setHandler(signal, SIG_DFL);
    {
      TerminationSignals signals;
      const auto installed = handlerOf(signal);
      EXPECT_NE(installed, SIG_DFL);
      EXPECT_NE(installed, SIG_IGN);
      // With the default action this would end the test binary; the handler only notes it.
      raise(signal);
      EXPECT_TRUE(TerminationSignals::received());
    }
    EXPECT_EQ(handlerOf(signal), SIG_DFL);
  }
}

bool readable(int fd) {
  pollfd request{.fd = fd, .events = POLLIN, .revents = 0};
  return poll(&request, 1, 0) == 1 && (request.revents & POLLIN) != 0;
}

TEST(TerminationSignalsTest, ASignalMakesTheSelfPipeReadableUntilItIsDrained) {
  setHandler(SIGTERM, SIG_DFL);
  {
    TerminationSignals signals;
    ASSERT_GE(signals.wakeDescriptor(), 0);
    signals.drainWakeups();
    EXPECT_FALSE(readable(signals.wakeDescriptor()));
    raise(SIGTERM);
    EXPECT_TRUE(readable(signals.wakeDescriptor()));
    signals.drainWakeups();
    EXPECT_FALSE(readable(signals.wakeDescriptor()));
  }
  EXPECT_EQ(handlerOf(SIGTERM), SIG_DFL);
}

}  // namespace
}  // namespace console
