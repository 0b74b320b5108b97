// The class server's HTTP side: the page's files, the pupils' join and records, and the teacher's
// page, its live updates and the export.
#pragma once

#include <memory>
#include <string>

#include "class/page_files.h"
#include "class/storage.h"

namespace class_server {

class HttpServer {
 public:
  // Serves `page` and the records in `storage`; `teacherKey` opens the teacher's side.
  HttpServer(Storage& storage, const PageFiles& page, std::string teacherKey);
  ~HttpServer();

  // Binds the listening socket (port 0: one the kernel picks); the port bound, or 0 when the port
  // is taken or the address is not local.
  int bind(const std::string& address, int port);
  // The lesson that pupils join, and the address the QR code on the teacher's page shows, once the
  // port is bound; before serve().
  void startLesson(Lesson lesson, std::string pupilsAddress);
  // Serves until stop(); false if it could not.
  bool serve();
  // Ends serve() and every live update; callable from any thread.
  void stop();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace class_server
