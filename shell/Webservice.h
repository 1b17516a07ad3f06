#pragma once
// The process-wide layer over the web-service client window: the service's address, the server
// site, downloads run in the modal client window, posts of lists, the version check behind
// CheckForUpdates, the GIS packages and the stored poll answers. Texts are Windows-1250.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/Fetchkind.h"

// Modal results of the client window, as its callers compare them.
enum ModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2 };

// What the faces need of the web-service client window (it lives with the add-ons and is made
// through WebClientFactory, so this library does not depend on it).
class WebServiceClient {
 public:
  virtual ~WebServiceClient() = default;
  // Queues the download of `url` into `targetFile`; the body replaces the file only when it reads
  // whole as `kind`.
  virtual void QueueDownload(const std::string& url, const std::string& targetFile,
                             const FetchKind& kind) = 0;
  // Hides the window when visible and shows it modally; the modal result when it closes.
  virtual int ShowModalWindow() = 0;
  // Shows the window modally for the queued downloads of a list (the launcher's missing files):
  // every one of them runs, and the window tells what came and what did not until it is closed.
  virtual int ShowListedDownloads() { return ShowModalWindow(); }
  virtual void HideWindow() = 0;
  virtual void PostFileList(const std::vector<std::string>& lines, const std::string& action) = 0;
  virtual void CheckVersion() = 0;
  // The launcher's update button: the version check with the window shown and its answer told.
  virtual void VersionButtonClick() { CheckVersion(); }
  virtual void AbortTransfers() = 0;
  // The description list of a vehicle folder sent to the service (lines holding "?" stay home).
  virtual void UploadTextureList(const std::string& folderKey, const std::vector<std::string>& lines) = 0;
  // Asks the service for descriptions of the listed names of one vehicle folder; the answer is
  // merged into `list` and saved to that folder (TFMain::MergeTextureDescriptions), which the
  // client keeps until then with the folder.
  virtual void RequestTextureList(const std::string& folderKey,
                                  std::shared_ptr<std::vector<std::string>> list) = 0;
  // Queues one square map tile: corner (x, y) in PUWG 1992 metres, `size` metres on the ground,
  // `pixels` square, into `targetFile` (a name in the root), of the map layer. False, nothing
  // queued, when a coordinate is 0. The transfer runs in the modal window.
  virtual bool OrderMapTile(int64_t x, int64_t y, int size, int pixels, const std::string& targetFile,
                            const std::string& layer) = 0;
  // The tile-mirror switch: tiles from the service's pre-cut mirror instead of the map service.
  virtual void SetTileMirror(bool on) = 0;
  // Why the last download failed, in words (no connection, refused, time-out, the server's
  // HTTP status, a size limit, the user's cancel); empty after a download that arrived.
  virtual std::string LastDownloadFailure() const { return {}; }
};

// Makes the client window; the program entry sets it.
std::function<WebServiceClient*()>& WebClientFactory();
// The client window once made, else null.
WebServiceClient* WebClient();
// Makes the client window when it does not exist (SetServerSite with client creation).
void CreateWebClient();
// The client window's destructor tells the layer that it is gone.
void ForgetWebClient(WebServiceClient* gone);

// The web service's address, [VARNOLET] "server" = "scheme://domain[:port]"; http and https only.
struct ServiceAddress {
  std::string scheme = "https";
  std::string domain = "varnolet.example";
  int port = -1;  // the scheme's own port
};
ServiceAddress ReadServiceAddress();
// A page of the service's site: scheme, domain, the port when set, then `path` ("/f/").
std::string WebServicePage(const std::string& path);
// Takes the domain of the setting into ServerDomain, moving ServerHost's site along with it.
void ApplyServiceAddress();

// Poll answers (Q0..Q29) and the next day from which polls may be offered.
extern int32_t SurveyAnswers[30];
extern int32_t SurveyNextDay;
// The poll the poll window shows; 0 is the message to the author.
extern int32_t CurrentSurvey;
// The poll window's pending message (0: none); the launcher's message panel clears it.
extern int32_t SurveyPendingMessage;

bool PostListToServer(const std::vector<std::string>& lines, const std::string& action);
bool SendPackInfo(const std::vector<std::string>& lines);
void RequestDownload(const std::string& url, const std::string& targetFile, const FetchKind& kind);
int ShowClientModal();
// Downloads into the file; mrOk only when the server answered 200 with a whole body that reads as
// `kind` (a failed download leaves the file as it was, and nothing beside it). When it fails,
// `why` (when given) gets the cause as a sentence of its own: no connection, the server refused,
// a time-out, the server's HTTP status, a size limit, a body of another kind, a target refused,
// the user's cancel.
int DownloadFile(const std::string& url, const std::string& targetFile, const FetchKind& kind,
                 std::string* why = nullptr);
void CheckProgramVersion();
// A coordinate-system name that may name a GIS package: 1-8 letters, digits, '_' or '-'.
bool ValidGisSystemName(const std::string& name);
// Downloads "<system>.7z" from "/gisdata/" into "download\" and, after a successful download,
// unpacks it into GisDataFolder. False when the name is refused, the download fails or the
// unpacking fails, with the cause in `why` (when given).
bool DownloadGisData(const std::string& coordinateSystemName, std::string* why = nullptr);
bool DownloadPlkProfiles(std::string* why = nullptr);
void LoadSurveyState();

// The whole part of a double, truncated toward zero; with the current date, today's day number.
int TruncToInt(double& value);
