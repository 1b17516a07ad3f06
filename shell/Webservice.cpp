/*
 * Passes requests for downloads, posts and version checks to one client window held in a
 * file-level pointer; while it is null, posts and requests are dropped and the modal call answers
 * as a cancel. The address is parsed from the settings at each use, while ServerDomain and
 * ServerHost follow it when ApplyServiceAddress runs. A package goes through that call,
 * DownloadFile and UnpackWith7Zip in this order and stops at the first failure. Poll answers come
 * from the registry, or from the settings file when the registry has no Q0.
 */
#include "shell/Webservice.h"

#include <algorithm>
#include <climits>
#include <optional>

#include "platform/Cp1250Literal.h"
#include "platform/Ini.h"
#include "platform/Registry.h"
#include "platform/Text1250.h"
#include "shell/Globals.h"
#include "shell/Unpack7z.h"

int32_t SurveyAnswers[30] = {};
int32_t SurveyNextDay = 0;
int32_t CurrentSurvey = 0;
int32_t SurveyPendingMessage = 0;

namespace {

// Not owned here: CreateWebClient sets it, ForgetWebClient clears it, and nothing in this layer
// deletes the window.
WebServiceClient* client = nullptr;

// A stored poll value outside the whole numbers the answers use reads as 0 (ask at once): a
// damaged store must not turn into an answer nobody gave.
int32_t SurveyValue(std::optional<long long> v) {
  // The range is tested before the cast, so 3000000000 reads as 0 and does not wrap to a negative
  // number.
  return v && *v >= INT32_MIN && *v <= INT32_MAX ? static_cast<int32_t>(*v) : 0;
}

// Plain ASCII ranges keep the test independent of the C locale and refuse Windows-1250 letters.
bool IsHostChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

}  // namespace

// The static lives inside the function, so it exists at the first call, whatever order the
// program's globals are built in.
std::function<WebServiceClient*()>& WebClientFactory() {
  static std::function<WebServiceClient*()> factory;
  return factory;
}

WebServiceClient* WebClient() { return client; }

void CreateWebClient() {
  if (!client && WebClientFactory()) client = WebClientFactory()();
}

void ForgetWebClient(WebServiceClient* gone) {
  // Another instance being destroyed must not clear the pointer to the current one.
  if (client == gone) client = nullptr;
}

// The setting counts as a whole or not at all: a good domain with port 70000 gives the default
// scheme, domain and port, never a mix.
ServiceAddress ReadServiceAddress() {
  ServiceAddress def;
  std::string text = IniText("VARNOLET", "server", "");
  if (text.empty()) return def;
  ServiceAddress a;
  size_t sep = text.find("://");
  if (sep == std::string::npos) return def;
  a.scheme = plat::LowerCase1250(text.substr(0, sep));
  if (a.scheme != "http" && a.scheme != "https") return def;
  std::string rest = text.substr(sep + 3);
  while (!rest.empty() && rest.back() == '/') rest.pop_back();
  // The trailing slashes are gone by now, so they cannot end up in the port text.
  size_t colon = rest.find(':');
  a.domain = plat::LowerCase1250(rest.substr(0, colon));
  if (a.domain.empty() || !std::all_of(a.domain.begin(), a.domain.end(), IsHostChar)) return def;
  if (colon != std::string::npos) {
    auto port = plat::IniTextToInteger(rest.substr(colon + 1));
    if (!port || *port < 1 || *port > 65535) return def;
    a.port = static_cast<int>(*port);
  }
  return a;
}

std::string WebServicePage(const std::string& path) {
  const ServiceAddress a = ReadServiceAddress();
  return a.scheme + "://" + a.domain + (a.port > 0 ? ":" + std::to_string(a.port) : std::string()) + path;
}

void ApplyServiceAddress() {
  std::string domain = ReadServiceAddress().domain;
  if (domain == ServerDomain) return;
  // The current site stays selected on the new domain.
  if (ServerHost == ServerDomain) {
    ServerHost = domain;
  } else if (ServerHost.size() > ServerDomain.size() &&
             ServerHost.compare(ServerHost.size() - ServerDomain.size() - 1, std::string::npos,
                                "." + ServerDomain) == 0) {
    // With domain "old", host "sub.old" and new domain "new", this keeps "sub." and gives
    // "sub.new". The dot in the comparison keeps "xold" from matching.
    ServerHost = ServerHost.substr(0, ServerHost.size() - ServerDomain.size()) + domain;
  }
  // Set last, because the tests above need the former domain.
  ServerDomain = domain;
}

bool PostListToServer(const std::vector<std::string>& lines, const std::string& action) {
  if (client) client->PostFileList(lines, action);
  return true;
}

bool SendPackInfo(const std::vector<std::string>& lines) { return PostListToServer(lines, "packinfo"); }

void RequestDownload(const std::string& url, const std::string& targetFile, const FetchKind& kind) {
  if (client) client->QueueDownload(url, targetFile, kind);
}

// Without a window the answer is mrCancel, so a caller that compares with mrOk sees a failure.
int ShowClientModal() { return client ? client->ShowModalWindow() : mrCancel; }

int DownloadFile(const std::string& url, const std::string& targetFile, const FetchKind& kind,
                 std::string* why) {
  SetServerSite(true, "");
  RequestDownload(url, targetFile, kind);
  const int result = ShowClientModal();
  if (why) {
    // Cleared first, so a text left from an earlier call does not survive a success.
    why->clear();
    if (result != mrOk) {
      if (!client)
        *why = "Okno komunikacji z serwerem nie jest dostępne."_cp;
      else if ((*why = client->LastDownloadFailure()).empty())
        // The window was closed before its transfer ran.
        *why = "Pobieranie przerwane przez użytkownika."_cp;
    }
  }
  return result;
}

void CheckProgramVersion() {
  SetServerSite(true, ".");
  if (!client) return;
  client->CheckVersion();
  client->HideWindow();
}

// The name becomes part of both a URL and a local path, so separators and dots are refused:
// "PL-1992" passes, "a.b" does not.
bool ValidGisSystemName(const std::string& name) {
  return !name.empty() && name.size() <= 8 && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

namespace {

// A package of the service's own domain into "download\", unpacked into the GIS data folder only
// when the whole file arrived.
bool DownloadPackage(const std::string& file, std::string* why) {
  // Must come before the URL is built, which takes the domain from ServerDomain but the scheme and
  // port from the setting.
  ApplyServiceAddress();
  ServiceAddress a = ReadServiceAddress();
  std::string url =
      a.scheme + "://" + ServerDomain + (a.port > 0 ? ":" + std::to_string(a.port) : "") + "/gisdata/" + file;
  std::string local = "download\\" + file;
  if (DownloadFile(url, local, FetchKind::Archive(), why) != mrOk) return false;
  if (UnpackWith7Zip(local, GisDataFolder, "")) return true;
  // DownloadFile has filled `why` for a failed transfer; this covers a failed unpacking.
  if (why) *why = LastUnpackResult().error;
  return false;
}

}  // namespace

bool DownloadGisData(const std::string& coordinateSystemName, std::string* why) {
  if (!ValidGisSystemName(coordinateSystemName)) {
    if (why) *why = "Nazwa układu współrzędnych nie nazywa pakietu danych GIS: "_cp.data() + coordinateSystemName;
    return false;
  }
  return DownloadPackage(plat::LowerCase1250(coordinateSystemName) + ".7z", why);
}

bool DownloadPlkProfiles(std::string* why) { return DownloadPackage("pl-plk.7z", why); }

void LoadSurveyState() {
  plat::Registry reg;
  if (!reg.OpenKey("Software\\Varnolet\\Surveys", true)) return;
  // Q0 alone decides the source: when it exists, the settings file is not read.
  if (reg.ValueExists("Q0")) {
    for (int i = 0; i < 30; ++i)
      SurveyAnswers[i] = SurveyValue(reg.ReadInteger("Q" + std::to_string(i)));
    if (auto next = reg.ReadInteger("NEXT")) SurveyNextDay = SurveyValue(next);
    if (reg.ValueExists("X")) {
      SurveyId = reg.ReadString("X");
      if (ProgramIni) ProgramIni->WriteString("SURVEY", "X", SurveyId);
    }
    return;
  }
  SurveyNextDay = SurveyValue(IniInt("SURVEY", "NEXT", 0));
  reg.WriteInteger("NEXT", SurveyNextDay);
  SurveyId = IniText("SURVEY", "X", "");
  reg.WriteString("X", SurveyId);
  for (int i = 0; i < 30; ++i) {
    std::string key = "Q" + std::to_string(i);
    SurveyAnswers[i] = SurveyValue(IniInt("SURVEY", key.c_str(), 0));
    if (SurveyAnswers[i] != 0) reg.WriteInteger(key, SurveyAnswers[i]);
  }
}

// The value must fit an int, since the cast is undefined beyond that range.
int TruncToInt(double& value) { return static_cast<int>(value); }
