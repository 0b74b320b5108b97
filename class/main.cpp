// logic-trainer-class: the class server. Serves the drill's page to the school's network, keeps
// every pupil's records and shows them to the teacher live.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "class/command_line.h"
#include "class/http_server.h"
#include "class/network_addresses.h"
#include "class/page_files.h"
#include "class/qr_code.h"
#include "class/storage.h"

namespace {

int fail(const std::string& line) {
  std::fprintf(stderr, "logic-trainer-class: %s\n", line.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace class_server;
  ServerOptions options;
  if (const std::optional<int> code = HandleCommandLine(argc, argv, options)) return *code;

  // Ctrl+C and SIGTERM end the lesson: blocked here, before any thread starts, and taken by one
  // thread that stops the server.
  sigset_t endSignals;
  sigemptyset(&endSignals);
  sigaddset(&endSignals, SIGINT);
  sigaddset(&endSignals, SIGTERM);
  sigaddset(&endSignals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  std::unique_ptr<Storage> storage;
  std::string key;
  try {
    storage = std::make_unique<Storage>(options.dataFolder);
    key = storage->teacherKey();
  } catch (const StorageError& error) {
    return fail(error.what());
  }
  std::unique_ptr<PageFiles> page;
  try {
    page = std::make_unique<PageFiles>(options.pageFolder.empty() ? defaultPageFolder()
                                                                  : options.pageFolder);
  } catch (const std::exception& error) {
    return fail(error.what());
  }

  const std::vector<std::string> addresses = reachableAddresses(options.listenAddress);
  int port = options.port;
  const auto pupilsUrl = [&](const std::string& address, int at) {
    return "http://" + address + ":" + std::to_string(at) + "/";
  };
  if (!canListenOn(options.listenAddress)) {
    return fail("cannot listen on " + options.listenAddress + ": not an address of this machine");
  }
  HttpServer server(*storage, *page, key);
  int bound = server.bind(options.listenAddress, port);
  if (!bound && port != 0) {
    const int free = freePortAfter(options.listenAddress, port);
    if (options.portGiven || free == 0) {
      return fail("port " + std::to_string(port) + " on " + options.listenAddress + " is taken" +
                  (free ? "; port " + std::to_string(free) + " is free (--port " +
                              std::to_string(free) + ")"
                        : std::string()));
    }
    std::printf("port %d is taken; serving on port %d instead\n", port, free);
    bound = server.bind(options.listenAddress, free);
  }
  if (!bound)
    return fail("cannot listen on " + options.listenAddress + " port " + std::to_string(port));
  port = bound;
  // A lesson is one start of the server that serves: it begins once the port is bound. The QR
  // codes and the teacher's address name the first address.
  Lesson lesson;
  try {
    lesson = storage->startLesson();
  } catch (const StorageError& error) {
    return fail(error.what());
  }
  server.startLesson(lesson, pupilsUrl(addresses.front(), port));

  std::printf("lesson %lld, records in %s\n", static_cast<long long>(lesson.id),
              storage->path().c_str());
  for (const std::string& address : addresses) {
    std::printf("pupils: %s\n", pupilsUrl(address, port).c_str());
  }
  std::printf("teacher: %steacher?key=%s\n", pupilsUrl(addresses.front(), port).c_str(),
              key.c_str());
  std::fputs(qrText(pupilsUrl(addresses.front(), port), isatty(STDOUT_FILENO)).c_str(), stdout);
  std::fflush(stdout);

  std::atomic<bool> serving{true};
  std::thread signalWaiter([&] {
    int signalNumber = 0;
    sigwait(&endSignals, &signalNumber);
    // A stop that comes before the server's loop has begun is lost (the library only stops a
    // loop that runs): it is asked for again until serve() has returned.
    while (serving.load()) {
      server.stop();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  const bool served = server.serve();
  serving.store(false);
  // However serve() ended, the waiter is woken to leave.
  pthread_kill(signalWaiter.native_handle(), SIGTERM);
  signalWaiter.join();
  std::printf("lesson %lld ended; its records are kept in %s\n", static_cast<long long>(lesson.id),
              storage->path().c_str());
  return served ? 0 : 1;
}
