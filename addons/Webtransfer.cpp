/*
 * Builds the service's URLs and requests around two process-wide objects, the network manager and
 * the host map. ServiceUrl produces a URL under the service's own host name; MakeRequest then
 * swaps in a mapped address. CredentialsAllowed reads the same map, so it judges the address that
 * will really be contacted. Both should therefore get the unswapped URL, with the map unchanged
 * between the calls.
 */
#include "addons/Webtransfer.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <map>

namespace web {

namespace {

std::map<std::string, std::string>& HostMap() {
  static std::map<std::string, std::string> map;
  return map;
}

}  // namespace

QNetworkAccessManager& Network() {
  // The manager is never deleted, so no destructor of it runs among the static objects at exit,
  // when the application object is already gone.
  static QNetworkAccessManager* manager = new QNetworkAccessManager();
  return *manager;
}

void MapHost(const std::string& host, const std::string& address) { HostMap()[host] = address; }

void ClearHostMap() { HostMap().clear(); }

QUrl ServiceUrl(const std::string& scheme, const std::string& host, int port, const std::string& path) {
  QUrl url;
  url.setScheme(QString::fromStdString(scheme));
  url.setHost(QString::fromStdString(host));
  if (port > 0) url.setPort(port);
  // The path travels as the bytes it holds, percent-encoded where a URL needs it; a query after
  // '?' is kept as it stands.
  size_t mark = path.find('?');
  std::string_view part = std::string_view(path).substr(0, mark);
  QByteArray raw(part.data(), static_cast<qsizetype>(part.size()));
  // Each byte is escaped as it is, without a detour through UTF-8: byte 0xB9 becomes "%B9". "%" is
  // not in the kept list, so in a path, unlike in a query, it is always escaped.
  url.setPath(QString::fromLatin1(raw.toPercentEncoding("/!$&'()*+,;=:@~-._")), QUrl::TolerantMode);
  if (mark != std::string::npos) {
    // A query arrives written for the wire: its escapes ("EPSG%3A2180") stay as they are, and
    // only the bytes a URL cannot carry are escaped (Qt's own encoding would escape the '%').
    static const std::string_view kKept = "!$&'()*+,;=:@/?~-._";
    auto hex = [](char c) {
      return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    };
    auto plain = [](unsigned char c) {
      return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    };
    std::string query;
    for (size_t i = mark + 1; i < path.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(path[i]);
      // A "%" is kept only before two hex digits: "%3A" stays, while a final "%" becomes "%25".
      // The length test keeps both look-aheads inside the text.
      const bool escape = c == '%' && i + 2 < path.size() && hex(path[i + 1]) && hex(path[i + 2]);
      if (plain(c) || kKept.find(static_cast<char>(c)) != std::string_view::npos || escape) {
        query += static_cast<char>(c);
      } else {
        static const char kHex[] = "0123456789ABCDEF";
        query += '%';
        query += kHex[c >> 4];
        query += kHex[c & 15];
      }
    }
    url.setQuery(QString::fromLatin1(query.data(), static_cast<qsizetype>(query.size())), QUrl::TolerantMode);
  }
  return url;
}

QNetworkRequest MakeRequest(const QUrl& url) {
  QUrl target = url;
  auto mapped = HostMap().find(url.host().toStdString());
  QNetworkRequest request;
  if (mapped != HostMap().end()) {
    target.setHost(QString::fromStdString(mapped->second));
    // Once the URL holds the mapped address, Qt would name that address in the Host header; the
    // original name, and a port if one is set, are put there instead.
    QByteArray host = url.host().toUtf8();
    if (url.port() > 0) host += ":" + QByteArray::number(url.port());
    request.setRawHeader("Host", host);
  }
  request.setUrl(target);
  // A redirect comes back to the caller as a reply instead of being followed, so no other host is
  // contacted unnoticed.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  return request;
}

bool CredentialsAllowed(const QUrl& url) {
  if (url.scheme() == "https") return true;
  if (url.scheme() != "http") return false;
  QString host = url.host();
  auto mapped = HostMap().find(host.toStdString());
  // The mapping is applied before the loopback test: over plain HTTP a name mapped to this machine
  // passes, and "localhost" mapped elsewhere does not.
  if (mapped != HostMap().end()) host = QString::fromStdString(mapped->second);
  if (host.compare("localhost", Qt::CaseInsensitive) == 0) return true;
  QHostAddress address;
  // setAddress accepts only a literal IP address, so any other host name is refused without a
  // lookup.
  return address.setAddress(host) && address.isLoopback();
}

QByteArray BasicAuthorization(const std::string& user, const std::string& password) {
  // The receiver splits the pair at the first colon, so a user name must not contain one.
  std::string pair = user + ":" + password;
  return "Basic " + QByteArray(pair.data(), static_cast<qsizetype>(pair.size())).toBase64();
}

std::string FormEncode(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (char ch : text) {
    // Unsigned, so that the shift gives an index from 0 to 15 for bytes above 127 too.
    unsigned char c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out += ch;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace web
