/*
 * Splits one reply line of the web service into letter, host, path and local file name, and holds
 * the checks that judge those parts. ParseReplyLine turns away only empty and over-long lines;
 * whether a host belongs to the service or a name may be written is decided apart from it, by
 * IsServiceHost and RefusedReplyName. The functions share no state and answer through their return
 * values. An empty text means "accepted" from RefusedReplyName but "not an archive" from
 * VersionArchiveName.
 */
#include "addons/Replylines.h"

#include <algorithm>

#include "platform/Cp1250Literal.h"
#include "platform/Ini.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"

namespace {

// Names a desktop would start or load as a program when opened.
constexpr std::string_view kProgramExtensions[] = {".exe", ".com", ".bat", ".cmd", ".pif", ".scr", ".dll",
                                                   ".msi", ".vbs", ".vbe", ".js",  ".jse", ".wsf", ".wsh",
                                                   ".ps1", ".sh",  ".desktop", ".lnk", ".reg", ".so"};

// An empty result means either no scheme or nothing after it, which is why ParseReplyLine tests
// for the scheme again to set `url`.
std::string AfterScheme(const std::string& argument) {
  for (std::string_view scheme : {"http://", "https://"})
    if (plat::StartsWithNoCase1250(argument, scheme)) return argument.substr(scheme.size());
  return {};
}

}  // namespace

ReplyLine ParseReplyLine(const std::string& line, const std::string& requestHost) {
  ReplyLine r;
  if (line.empty() || line.size() > kMaxReplyLine) return r;
  r.letter = line[0];
  r.argument = line.substr(1);
  const std::string rest = AfterScheme(r.argument);
  r.url = plat::StartsWithNoCase1250(r.argument, "http://") || plat::StartsWithNoCase1250(r.argument, "https://");
  std::string local;
  if (r.url) {
    // With "host/x/b.7z;3" after the scheme, the host is "host", the path "/x/b.7z;3" and the
    // local name ends as "download\b.7z". Without a slash the whole rest is the host and the path
    // stays empty.
    size_t slash = rest.find('/');
    r.host = rest.substr(0, slash);
    r.path = slash == std::string::npos ? std::string() : rest.substr(slash);
    // The scheme itself holds slashes, so this search cannot fail.
    size_t last = r.argument.rfind('/');
    local = "download/" + r.argument.substr(last + 1);
  } else {
    r.host = requestHost;
    r.path = r.argument;
    local = r.argument;
  }
  // Only the local name is cut: a bare "/scn/a.txt;12" gives "scn\a.txt", while `path` keeps the
  // text whole.
  if (size_t semicolon = local.find(';'); semicolon != std::string::npos) local.resize(semicolon);
  std::replace(local.begin(), local.end(), '/', '\\');
  if (!local.empty() && local[0] == '\\') local.erase(0, 1);
  r.localName = local;
  return r;
}

bool IsServiceHost(const std::string& hostPort, const std::string& domain, int port, int schemePort) {
  if (domain.empty()) return false;
  std::string host = plat::LowerCase1250(hostPort);
  int given = -1;
  if (size_t colon = host.find(':'); colon != std::string::npos) {
    // A port that does not convert, or lies outside 1 to 65535, refuses the host. With no colon
    // `given` stays -1 and the port comparison is passed over.
    auto n = plat::IniTextToInteger(host.substr(colon + 1));
    if (!n || *n < 1 || *n > 65535) return false;
    given = static_cast<int>(*n);
    host.resize(colon);
  }
  const int wanted = port > 0 ? port : schemePort;
  // The fetch goes to the service's own port whatever the address says; one naming another is
  // no address of the service.
  if (given != -1 && given != wanted) return false;
  const std::string d = plat::LowerCase1250(domain);
  if (host == d) return true;
  // The dot is part of the comparison: for the domain "abc.pl", "x.abc.pl" passes and "xabc.pl"
  // does not. The size test comes first because the subtraction would wrap on a shorter host; it
  // also demands at least one character before the dot.
  if (host.size() <= d.size() + 1 || host.compare(host.size() - d.size() - 1, std::string::npos, "." + d) != 0)
    return false;
  // A site is one name of letters, digits and '-' in front of the domain.
  const std::string site = host.substr(0, host.size() - d.size() - 1);
  // A dot is not among the accepted characters, so "a.b.abc.pl" is refused.
  return std::all_of(site.begin(), site.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

std::string RefusedReplyName(const std::string& localName) {
  if (localName.empty() || localName.back() == '\\') return "brak nazwy pliku"_cp.data();
  // Without the cast, Windows-1250 letters above 127 would be negative where char is signed and
  // would count as control characters.
  if (std::any_of(localName.begin(), localName.end(), [](char c) { return static_cast<unsigned char>(c) < 32; }))
    return "znaki sterujące w nazwie"_cp.data();
  // No file name holds one: it names a drive, a device or a stream on the simulator's system.
  if (localName.find(':') != std::string::npos) return "nazwa dysku"_cp.data();
  auto normal = plat::NormalizeRelative(localName);
  if (!normal || normal->empty()) return "ścieżka spoza folderu symulatora"_cp.data();
  // The extension and settings-file tests read the normalized name, so they must stay after
  // NormalizeRelative has succeeded.
  for (std::string_view ext : kProgramExtensions)
    if (plat::EndsWithNoCase1250(*normal, ext)) return "plik programu"_cp.data();
  if (plat::EqualNoCase1250(*normal, "VARNOLET.INI")) return "plik ustawień"_cp.data();
  return {};
}

std::string VersionArchiveName(const std::string& localName) {
  size_t last = localName.find_last_of("\\/");
  std::string name = last == std::string::npos ? localName : localName.substr(last + 1);
  // The size tests require something before the extension: "a.7z" passes, a bare ".7z" does not.
  const bool archive = (name.size() > 3 && plat::EndsWithNoCase1250(name, ".7z")) ||
                       (name.size() > 4 && plat::EndsWithNoCase1250(name, ".zip"));
  if (!archive) return {};
  return "download\\" + name;
}
