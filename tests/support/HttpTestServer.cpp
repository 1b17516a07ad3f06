/*
 * Serves HTTP replies on a loopback port to a client under test, including broken, slow, cut and
 * endless ones, and logs what it received and sent. One accept thread starts a worker thread for
 * each connection; the worker reads a single request, has the reply chosen from the registered
 * credentials, actions and handlers, writes it and closes. One mutex guards those registrations,
 * both logs and the worker list, so tests may register replies or read logs while requests run.
 * The waiting loops check a shared stop flag, which lets shutdown join the accept thread first and
 * then the workers.
 */
#include "support/HttpTestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "support/TestSupport.h"

namespace testing_support {

namespace {

// Longest single poll, and so about how long a waiting thread takes to notice that the server is
// stopping.
constexpr int kPollMs = 50;
// A client that takes or sends nothing for this long is dropped: far beyond what a client under
// test pauses on a busy machine (the server stops at once when the test ends).
constexpr auto kIdleLimit = std::chrono::seconds(60);
// A head or a declared body above these limits ends the connection without a reply and without an
// entry in the request log.
constexpr size_t kMaxHead = 1 << 20;
constexpr size_t kMaxBody = 64u << 20;

// The casts to unsigned char are needed because std::tolower is undefined for negative values,
// which a plain char above 127 can have.
bool SameNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Packs three bytes into 24 bits and emits them as four 6-bit digits. One or two bytes left over
// are padded with '=': "ab" gives 0x616200, digits 24, 22 and 8, so "YWI=", and "a" gives "YQ==".
std::string Base64(const std::string& in) {
  static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    uint32_t v = uint8_t(in[i]) << 16 | uint8_t(in[i + 1]) << 8 | uint8_t(in[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out += abc[(v >> s) & 63];
  }
  if (i < in.size()) {
    uint32_t v = uint8_t(in[i]) << 16 | (i + 1 < in.size() ? uint8_t(in[i + 1]) << 8 : 0);
    out += abc[(v >> 18) & 63];
    out += abc[(v >> 12) & 63];
    out += i + 1 < in.size() ? abc[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Decodes form encoding: "a+b%26c" becomes "a b&c". A '%' with fewer than two characters behind it
// is kept as it stands.
std::string UrlDecode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size()) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Waits until the socket can be read (or written); false when the server stops or the wait runs
// past the idle limit.
bool WaitFor(int fd, short events, const std::atomic<bool>& stop) {
  auto until = std::chrono::steady_clock::now() + kIdleLimit;
  while (!stop && std::chrono::steady_clock::now() < until) {
    pollfd p{fd, events, 0};
    int r = ::poll(&p, 1, kPollMs);
    // An error or a hangup also makes poll return above zero, so true means only that the next
    // recv or send has something to report, possibly a failure.
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return false;
  }
  return false;
}

// Sends all bytes; false when the server stops, the client takes nothing for the idle limit or
// the connection fails (then `closed`: the client closed or reset it).
bool SendAll(int fd, const char* data, size_t size, const std::atomic<bool>& stop, bool* closed = nullptr) {
  while (size > 0) {
    if (!WaitFor(fd, POLLOUT, stop)) return false;
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it SIGPIPE
    // would end the whole test process. A send may take only part of the data, hence the loop.
    ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      if (closed) *closed = true;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

// Gives the first header of that name, whatever its case. A missing header and one with an empty
// value both give an empty string; HasHeader tells them apart.
std::string HttpRequest::Header(const std::string& name) const {
  for (const auto& [k, v] : headers)
    if (SameNoCase(k, name)) return v;
  return {};
}

bool HttpRequest::HasHeader(const std::string& name) const {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& h) { return SameNoCase(h.first, name); });
}

// Splits the body at '&' and decodes only the value; the key is compared as sent. For "a=1&b=2"
// and key "b", the first pair ends at 3, the second starts at 4 and "2" is returned. A pair
// without '=' is skipped, and the first match wins.
std::string HttpRequest::FormField(const std::string& key) const {
  size_t start = 0;
  while (start <= body.size()) {
    size_t amp = body.find('&', start);
    if (amp == std::string::npos) amp = body.size();
    std::string pair = body.substr(start, amp - start);
    size_t eq = pair.find('=');
    if (eq != std::string::npos && pair.substr(0, eq) == key) return UrlDecode(pair.substr(eq + 1));
    start = amp + 1;
  }
  return {};
}

HttpReply HttpReply::Text(std::string body, int status) {
  HttpReply r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

// Without a Content-Length the client can't tell how much is coming; the reply ends when the time
// is up and the connection closes.
HttpReply HttpReply::Endless(int forMs, int delayMs, size_t pieceBytes) {
  HttpReply r;
  r.endlessMs = forMs;
  r.delayMs = delayMs;
  r.pieceBytes = pieceBytes;
  r.noContentLength = true;
  return r;
}

HttpReply HttpReply::Redirect(const std::string& location, int status) {
  HttpReply r;
  r.status = status;
  r.headers.emplace_back("Location", location);
  return r;
}

// A resumed download: ten bytes from offset 4 give status 206, the last six bytes and "bytes
// 4-9/10". An offset past the end gives an empty body, since it is clamped before substr, which
// would throw.
HttpReply HttpReply::PartOf(const std::string& body, size_t from) {
  HttpReply r = Text(body.substr(std::min(from, body.size())), 206);
  r.headers.emplace_back("Content-Range", "bytes " + std::to_string(from) + "-" +
                                              std::to_string(body.empty() ? 0 : body.size() - 1) + "/" +
                                              std::to_string(body.size()));
  return r;
}

HttpReply HttpReply::BrokenChunks(const std::string& body, bool atStart) {
  auto hex = [](size_t n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%zx", n);
    return std::string(buf);
  };
  HttpReply r;
  r.raw =
      "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nTransfer-Encoding: chunked\r\n"
      "Connection: close\r\n\r\n";
  // With ten bytes of body the first chunk is "5" and whole, while the second announces hex 14 (20
  // bytes) and delivers five before the connection ends. At the start, "zz" stands where a
  // hexadecimal size is required.
  const size_t half = body.size() / 2;
  if (atStart) {
    r.raw += "zz\r\n" + body + "\r\n0\r\n\r\n";
  } else {
    // The first half whole, then a chunk that promises the rest and more and ends early.
    r.raw += hex(half) + "\r\n" + body.substr(0, half) + "\r\n" + hex(body.size() * 2) + "\r\n" +
             body.substr(half);
  }
  return r;
}

// With no length announced, the client sees only an ordinary end of the connection after the given
// number of bytes.
HttpReply HttpReply::CutWithoutLength(const std::string& body, size_t bytes) {
  HttpReply r = Text(body);
  r.noContentLength = true;
  r.cutAfter = static_cast<int64_t>(bytes);
  return r;
}

HttpTestServer::HttpTestServer() {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) throw std::runtime_error("socket");
  int one = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port, so test runs side by side don't collide; getsockname
  // then reads which one it was.
  addr.sin_port = 0;
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 64) != 0)
    throw std::runtime_error("bind");
  socklen_t len = sizeof addr;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // Started last, because the thread uses the listening socket as soon as it runs.
  acceptThread_ = std::thread([this] { AcceptLoop(); });
}

HttpTestServer::~HttpTestServer() { Stop(); }

void HttpTestServer::Stop() {
  // Only the first call does the work, so an explicit stop followed by the destructor is harmless.
  if (stop_.exchange(true)) return;
  // Joined before the workers are collected: once the accept thread has ended, no new worker can
  // join the list.
  if (acceptThread_.joinable()) acceptThread_.join();
  ::close(listenFd_);
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mutex_);
    // The threads are moved out under the lock but joined without it, since a worker still
    // finishing needs the same mutex to choose its reply or log it.
    workers.swap(workers_);
  }
  for (auto& t : workers) t.join();
}

std::string HttpTestServer::Base() const { return "http://127.0.0.1:" + std::to_string(port_); }

void HttpTestServer::Route(const std::string& path, HttpReply reply) {
  Handle(path, [reply](const HttpRequest&) { return reply; });
}

void HttpTestServer::Handle(const std::string& path, Handler handler) {
  std::lock_guard lock(mutex_);
  handlers_[path] = std::move(handler);
}

void HttpTestServer::Action(const std::string& action, HttpReply reply) {
  std::lock_guard lock(mutex_);
  actions_[action] = std::move(reply);
}

void HttpTestServer::RequireBasic(const std::string& path, const std::string& user,
                                  const std::string& password) {
  std::lock_guard lock(mutex_);
  // Encoded once here, then compared with the whole Authorization header, so the scheme must match
  // exactly too. The check comes before actions and handlers for that path.
  basic_[path] = "Basic " + Base64(user + ":" + password);
}

std::vector<HttpRequest> HttpTestServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

size_t HttpTestServer::RequestCount() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

std::vector<HttpSent> HttpTestServer::Sent() const {
  std::lock_guard lock(mutex_);
  return sent_;
}

bool HttpTestServer::WaitSent(size_t count, int ms) const {
  // The client under test closes a connection through Qt's event loop: it runs while this waits.
  return WaitUntil(
      [&] {
        std::lock_guard lock(mutex_);
        return sent_.size() >= count;
      },
      ms);
}

// Grows with each body piece while a reply is still going out, whereas the sent log gets its entry
// when the reply ends. Raw and junk replies count in neither.
uint64_t HttpTestServer::BodyBytesHanded() const { return bodyBytesHanded_; }

void HttpTestServer::AcceptLoop() {
  while (!stop_) {
    pollfd p{listenFd_, POLLIN, 0};
    // The timeout brings the loop back to the stop flag even when no client connects.
    if (::poll(&p, 1, kPollMs) <= 0) continue;
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    workers_.emplace_back([this, fd] {
      Serve(fd);
      ::close(fd);
    });
  }
}

HttpReply HttpTestServer::Answer(const HttpRequest& request) {
  std::lock_guard lock(mutex_);
  // Logged before the credentials are checked, so refused and unknown requests appear in the log
  // too.
  requests_.push_back(request);
  auto auth = basic_.find(request.path);
  if (auth != basic_.end() && request.Header("Authorization") != auth->second) {
    HttpReply r = HttpReply::Text("login required", 401);
    r.headers.emplace_back("WWW-Authenticate", "Basic realm=\"varnolet\"");
    return r;
  }
  if (request.path == "/update1/" && request.method == "POST") {
    // An action that isn't registered falls through to the handler for the path, if there is one.
    auto a = actions_.find(request.FormField("action"));
    if (a != actions_.end()) return a->second;
  }
  auto h = handlers_.find(request.path);
  if (h != handlers_.end()) {
    // Copied because the map may change while the mutex is released for the call. The mutex is
    // taken again afterwards since the lock guard releases it on return.
    Handler handler = h->second;
    mutex_.unlock();  // a handler may look at the recorded requests
    HttpReply r = handler(request);
    mutex_.lock();
    return r;
  }
  return HttpReply::Text("not found", 404);
}

void HttpTestServer::Serve(int fd) {
  std::string in;
  char buf[65536];
  size_t headEnd;
  while ((headEnd = in.find("\r\n\r\n")) == std::string::npos) {
    if (in.size() > kMaxHead || !WaitFor(fd, POLLIN, stop_)) return;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return;
    in.append(buf, static_cast<size_t>(n));
  }
  HttpRequest request;
  std::string head = in.substr(0, headEnd);
  size_t lineEnd = head.find("\r\n");
  std::string first = head.substr(0, lineEnd);
  // For "GET /a?x=1 HTTP/1.1" the spaces are at 3 and 10, giving the target "/a?x=1" and the path
  // "/a". A line without two separate spaces drops the connection.
  size_t sp1 = first.find(' '), sp2 = first.rfind(' ');
  if (sp1 == std::string::npos || sp2 <= sp1) return;
  request.method = first.substr(0, sp1);
  request.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
  request.path = request.target.substr(0, request.target.find('?'));
  size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
  while (pos < head.size()) {
    size_t e = head.find("\r\n", pos);
    if (e == std::string::npos) e = head.size();
    std::string line = head.substr(pos, e - pos);
    size_t colon = line.find(':');
    if (colon != std::string::npos) {
      std::string value = line.substr(colon + 1);
      value.erase(0, value.find_first_not_of(' '));
      request.headers.emplace_back(line.substr(0, colon), value);
    }
    pos = e + 2;
  }
  size_t length = 0;
  if (std::string cl = request.Header("Content-Length"); !cl.empty()) length = std::stoull(cl);
  if (length > kMaxBody) return;
  // The reads for the head may already have brought part or all of the body.
  request.body = in.substr(headEnd + 4);
  while (request.body.size() < length) {
    if (!WaitFor(fd, POLLIN, stop_)) return;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return;
    request.body.append(buf, static_cast<size_t>(n));
  }
  // Anything beyond the declared length is dropped; without a Content-Length the body is empty.
  request.body.resize(std::min(request.body.size(), length));

  HttpReply reply = Answer(request);
  if (!reply.raw.empty()) {
    SendAll(fd, reply.raw.data(), reply.raw.size(), stop_);
  } else if (reply.junkBytes > 0) {
    // Sent with no status line or headers at all. For 100000 bytes one full block goes out, then
    // 34464 bytes.
    std::string junk(65536, 'J');
    for (uint64_t sent = 0; sent < reply.junkBytes && !stop_; sent += junk.size())
      if (!SendAll(fd, junk.data(), std::min<uint64_t>(junk.size(), reply.junkBytes - sent), stop_)) break;
  } else {
    const bool endless = reply.endlessMs > 0;
    uint64_t total = reply.generatedBytes ? reply.generatedBytes : reply.body.size();
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " Status\r\n";
    for (const auto& [k, v] : reply.headers) out += k + ": " + v + "\r\n";
    // Announces the full size even when the reply is to be cut: a 100-byte body cut after 40 still
    // promises 100, so the client can notice the loss.
    if (!reply.noContentLength && !endless) out += "Content-Length: " + std::to_string(total) + "\r\n";
    out += "Connection: close\r\n\r\n";
    const auto start = std::chrono::steady_clock::now();
    HttpSent sent{request.path};
    // Called on each way out of this branch, so a reply broken off early is logged as well, with
    // the whole pieces handed over until then.
    auto record = [&] {
      sent.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      std::lock_guard lock(mutex_);
      sent_.push_back(sent);
    };
    if (!SendAll(fd, out.data(), out.size(), stop_, &sent.clientClosed)) {
      record();
      return;
    }
    const auto until = start + std::chrono::milliseconds(reply.endlessMs);
    // A negative cut means none. An endless reply ignores this limit and ends by the clock.
    uint64_t limit = reply.cutAfter >= 0 ? std::min<uint64_t>(total, reply.cutAfter) : total;
    const size_t pieceBytes = std::max<size_t>(1, reply.pieceBytes);
    std::string piece;
    for (uint64_t bodySent = 0; (endless || bodySent < limit) && !stop_;) {
      if (endless && std::chrono::steady_clock::now() >= until) break;
      // The pause is cut short when the server stops.
      for (int waited = 0; waited < reply.delayMs && !stop_; waited += 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(5, reply.delayMs - waited)));
      size_t n = endless ? pieceBytes : static_cast<size_t>(std::min<uint64_t>(pieceBytes, limit - bodySent));
      if (reply.generatedBytes || endless) {
        piece.resize(n);
        // The offset within the whole body is passed, not the one within the piece, so the content
        // doesn't depend on the piece size.
        for (size_t i = 0; i < n; ++i) piece[i] = PatternByte(bodySent + i);
      } else {
        piece = reply.body.substr(bodySent, n);
      }
      if (!SendAll(fd, piece.data(), n, stop_, &sent.clientClosed)) {
        record();
        return;
      }
      bodySent += n;
      bodyBytesHanded_ += n;
      sent.bodyBytes = bodySent;
    }
    record();
  }
  ::shutdown(fd, SHUT_WR);
  // Let the client read everything before the socket closes (a close with unread input resets).
  while (WaitFor(fd, POLLIN, stop_) && ::recv(fd, buf, sizeof buf, 0) > 0) {
  }
}

}  // namespace testing_support
