// The class transport over plain http: cpp-httplib's client, one kept-alive connection to the
// class server, short time-outs so that a server that is gone costs seconds, not minutes.
#pragma once

#include <memory>

#include "app/class_address.h"
#include "app/class_transport.h"

namespace app {

class HttpClassTransport final : public ClassTransport {
 public:
  explicit HttpClassTransport(const ClassAddress& address);
  ~HttpClassTransport() override;

  ClassReply join(std::string_view body) override;
  ClassReply record(std::string_view body, std::int64_t sequence) override;
  void cancel() override;

 private:
  struct Client;
  // POSTs a form to `path`; the reply's outcome by its status, and the body.
  ClassReply post(const char* path, std::string_view body, std::string& replyBody);

  std::unique_ptr<Client> client_;
};

}  // namespace app
