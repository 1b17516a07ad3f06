#pragma once
// The web service's network layer without windows: the one network manager of the process, the
// requests for a host of the service, the rule for sending credentials and the form encoding.
// Texts are Windows-1250.
#include <QNetworkRequest>
#include <QUrl>
#include <string>
#include <string_view>

class QNetworkAccessManager;

namespace web {

// The network manager of the process (made on first use, on the GUI thread).
QNetworkAccessManager& Network();

// Resolves a host to a fixed address, as a hosts-file line does; the request still names the
// host. Tests point the service's sites at their own server this way.
void MapHost(const std::string& host, const std::string& address);
void ClearHostMap();

// The address of host and path with the scheme and port given (port -1: the scheme's own).
QUrl ServiceUrl(const std::string& scheme, const std::string& host, int port, const std::string& path);
// A request for the URL: a mapped host is reached at its address under its own name.
QNetworkRequest MakeRequest(const QUrl& url);
// Whether credentials may go with a request for the URL: only over HTTPS, or to this machine.
bool CredentialsAllowed(const QUrl& url);
// The "Authorization" value of Basic credentials.
QByteArray BasicAuthorization(const std::string& user, const std::string& password);

// Form encoding of a text: letters, digits and "-_.~" stay, a blank becomes '+', every other
// byte "%XX".
std::string FormEncode(std::string_view text);

}  // namespace web
