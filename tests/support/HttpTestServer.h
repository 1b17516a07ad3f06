#pragma once
// A small HTTP/1.1 server on 127.0.0.1 (port chosen by the system) for the web-service tests and
// benchmarks. It serves from threads of its own, so a test may block on it; every connection
// closes after one reply, every wait and every sending loop is bounded and the destructor stops
// it. It records every request it read and how each reply's sending ended.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testing_support {

struct HttpRequest {
  std::string method, target, path;  // path: the target without its query
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // The value of a header (names without case); empty when missing.
  std::string Header(const std::string& name) const;
  bool HasHeader(const std::string& name) const;
  // A field of a form-encoded body, decoded; empty when missing.
  std::string FormField(const std::string& key) const;
};

struct HttpReply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  uint64_t generatedBytes = 0;  // when set: a body of this many pattern bytes, sent as it is made
  int delayMs = 0;              // pause before each piece of the body (a slow server)
  size_t pieceBytes = 65536;    // bytes of one piece (1 with a delay: a byte at a time)
  // When set: pattern bytes without a length and without an end (an endless server), until the
  // client closes the connection, the server stops or this many milliseconds passed.
  int endlessMs = 0;
  int64_t cutAfter = -1;        // close the connection after this many body bytes
  bool noContentLength = false;
  std::string raw;         // sent as it stands instead of a whole reply (damaged answers)
  uint64_t junkBytes = 0;  // that many bytes of junk without a line end instead of a reply

  static HttpReply Text(std::string body, int status = 200);
  // An endless body of pattern bytes, `pieceBytes` after each `delayMs`.
  static HttpReply Endless(int forMs, int delayMs = 0, size_t pieceBytes = 65536);
  static HttpReply Redirect(const std::string& location, int status = 302);
  // A part of `body` from byte `from` with status 206, as if a range had been asked for.
  static HttpReply PartOf(const std::string& body, size_t from);
  // `body` in chunks whose framing breaks: a first chunk size that is no hexadecimal number
  // (`atStart`), or a chunk that says more bytes than it brings before the connection closes.
  static HttpReply BrokenChunks(const std::string& body, bool atStart);
  // `body` without a length, the connection closed after `bytes` of it (a cut that looks whole).
  static HttpReply CutWithoutLength(const std::string& body, size_t bytes);
};

// How the sending of one reply ended.
struct HttpSent {
  std::string path;
  uint64_t bodyBytes = 0;     // body bytes handed to the connection
  bool clientClosed = false;  // the client closed or reset the connection before the body's end
                              // (a client that only stops reading is not counted)
  double seconds = 0;         // from the first byte of the reply to the end of sending
};

// The byte at `offset` of a generated body.
inline char PatternByte(uint64_t offset) { return static_cast<char>('a' + offset % 26); }

class HttpTestServer {
 public:
  using Handler = std::function<HttpReply(const HttpRequest&)>;
  HttpTestServer();
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  uint16_t Port() const { return port_; }
  std::string Base() const;  // "http://127.0.0.1:<port>"

  // Replies for a path (without query); later calls replace earlier ones. Unknown paths get 404.
  void Route(const std::string& path, HttpReply reply);
  void Handle(const std::string& path, Handler handler);
  // Replies to posts to "/update1/" by their "action" field.
  void Action(const std::string& action, HttpReply reply);
  // The path answers 401 unless the request carries these Basic credentials.
  void RequireBasic(const std::string& path, const std::string& user, const std::string& password);

  std::vector<HttpRequest> Requests() const;
  size_t RequestCount() const;
  // The replies whose sending ended, in the order they ended.
  std::vector<HttpSent> Sent() const;
  // Waits up to `ms` for `count` replies to have ended, with Qt's event loop running (a client
  // closes its connections through it); false when they did not.
  bool WaitSent(size_t count, int ms) const;
  // The body bytes handed to connections so far, of every reply (while they are being sent too).
  uint64_t BodyBytesHanded() const;
  void Stop();

 private:
  void AcceptLoop();
  void Serve(int fd);
  HttpReply Answer(const HttpRequest& request);

  int listenFd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> bodyBytesHanded_{0};
  std::thread acceptThread_;
  mutable std::mutex mutex_;
  std::vector<std::thread> workers_;
  std::map<std::string, Handler> handlers_;
  std::map<std::string, HttpReply> actions_;
  std::map<std::string, std::string> basic_;  // path -> "user:password"
  std::vector<HttpRequest> requests_;
  std::vector<HttpSent> sent_;
};

}  // namespace testing_support
