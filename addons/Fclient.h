#pragma once
// The web-service client window "Komunikacja z serwerem": form posts under "/update1/" whose
// replies are handled by request tag, and downloads of single files that run while the window is
// shown modally. One instance, FClient, made on first use. Texts are Windows-1250.
//
// Short posts block (the event loop keeps running) until their reply was handled; posts of 7000
// characters or more return at once and are handled when their reply arrives. A download writes a
// temporary file beside its target that replaces the target only when the server answered 200
// with a whole body that reads as the kind its caller named (shell/Fetchkind.h); a failure leaves
// what was there and nothing beside it. Every transfer has a size and a total time by its
// kind, besides the time without data; the limit that ended one, or the user's cancel, is told in
// the memo, and its connection is closed.
#include <QDialog>
#include <QElapsedTimer>
#include <QNetworkReply>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "addons/Replylines.h"
#include "shell/Webservice.h"
#include "stock/Texturelists.h"

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class SymItem;

class TFClient : public QDialog, public WebServiceClient {
  Q_OBJECT
 public:
  explicit TFClient(QWidget* parent = nullptr);
  ~TFClient() override;

  QLabel* Panel;
  QWidget* PaDown;
  QLabel* LaDown;
  QProgressBar* PrBaDown;
  QPlainTextEdit* Memo1;
  QListWidget* ListBox1;
  QLabel *Label1, *Label2, *Label3;
  QPushButton *Button1, *ButtonGG, *BuVersion, *Button2;
  QListWidget* LiBoFClient;
  QTimer* Timer1;

  // The text of a key of the message table; empty for a key that is not there.
  std::string LocalText(const std::string& key) const;

  // Posts; each does nothing while a post is still waiting for its reply.
  void CheckVersion() override;
  void PostFileList(const std::vector<std::string>& lines, const std::string& action) override;
  void UploadTextureList(const std::string& dir, const std::vector<std::string>& lines) override;
  // The reply (tag 5) is merged into `names` by the launcher, and the client keeps the list until
  // the reply arrived.
  void RequestTextureList(const std::string& dir, std::shared_ptr<std::vector<std::string>> names) override;
  void SendSurveyAnswer(int question, int answer, const std::string& text);
  void RequestSolve(const std::vector<std::string>& names);
  void Button1Click();
  void ButtonGGClick();
  // The version button: the request, then either the offer of a new version (the reply's V
  // line) or "Masz najnowszą wersję"; an accepted version is only fetched and pointed to.
  void BuVersionClick();
  // The launcher's update button: the window shown with an empty file list, then BuVersionClick.
  void VersionButtonClick() override;
  void Button2Click();
  void SetAuthorization(bool withLogin);
  void PostRequest(const std::string& path, const std::string& body);
  bool InfoBusy() const { return infoBusy_; }

  // Downloads.
  void QueueDownload(const std::string& url, const std::string& targetFile, const FetchKind& kind) override;
  // Queues the download of one map tile: the square of `size` metres whose south-west corner is
  // the PUWG 1992 point (first, second), as a picture of `pixels` square, into `file`. With
  // `geocache` a pre-cut tile of the service's mirror, else a picture of MapServiceBase for the
  // layer. False (nothing queued) when a coordinate is 0. A reply that is no JPEG picture (an
  // error text of the map service, a web page) fails the download and keeps the old tile.
  bool OrderMapTile(int64_t first, int64_t second, int size, int pixels, const std::string& file,
                    const std::string& layer) override;
  void SetTileMirror(bool on) override { geocache = on; }
  int ShowModalWindow() override;
  // The launcher's list of missing files: every queued download runs, and the window stays open
  // with what came and what did not (each with its cause) until the user closes it.
  int ShowListedDownloads() override;
  void HideWindow() override;
  void AbortTransfers() override;
  void Timer1Timer();

  // A row of ListBox1 with the scenery file item it asks about.
  void AddListFile(const std::string& name, SymItem* item);
  void ListBox1Click();

  // Reply handling by the tag of the request.
  void HttpInfoSuccess(const std::string& reply);
  void HttpInfoFailure();

  // A reply line of tag 0 (version check, solve, survey): true when a G line found its file
  // fetched before or fetched it now. G, V and X lines act; every other line is only shown.
  bool HandleReplyLine(const std::string& line);
  // G: one file of the service's hosts into the simulator's folder, once a run.
  bool FetchReplyFile(const ReplyLine& line);
  // V: the offer of a new version; an accepted archive is fetched into "download\", checked
  // and named in FileToRun, never unpacked or started. Always false.
  bool OfferNewVersion(const ReplyLine& line);
  // X: the survey identity (its first 32 characters), kept in the settings and the registry
  // store. Always false.
  bool StoreSurveyIdentity(const std::string& argument);
  // The package information reply (tag 3), for the launcher's packages memo.
  std::function<void(const std::string& reply)> AddFilesText;

  // State, readable by callers and tests.
  int Tag() const { return tag_; }
  int LastDownloadStatus() const { return lastStatus_; }
  std::string LastDownloadFailure() const override { return lastFailure_; }
  const std::string& PendingDownloadPath() const { return pendingPath_; }
  // Downloads waiting for the window to show, the last queued one included.
  size_t QueuedDownloads() const { return queued_.size() + (pendingPath_.empty() ? 0 : 1); }
  const std::string& DownloadHost() const { return downloadHost_; }
  const std::string& InfoHost() const { return infoHost_; }
  const std::string& InfoUser() const { return user_; }
  bool HasPassword() const { return !password_.empty(); }
  std::vector<std::string> MemoLines() const;

  std::vector<std::string> solveNames;
  std::vector<std::string> fetchedFiles;
  std::string textLanguage = "pl";  // the language the window's texts are in
  uint8_t noNewerVersion = 0;
  bool geocache = true;
  // The national map service's address ("scheme://host[:port]"), [VARNOLET] "wms".
  std::string MapServiceBase;
  // A transfer that receives nothing for this long fails.
  int transferTimeoutMs = 30000;
  // What one kind of transfer may take: its bytes and its whole time from the request to the
  // last byte, chosen from the largest thing it can legitimately bring at a slow line's speed.
  struct TransferLimit {
    qint64 bytes;
    int totalMs;
  };
  TransferLimit postLimit{8ll << 20, 120000};           // a post's reply: lines and lists, held in memory
  TransferLimit replyFileLimit{128ll << 20, 900000};    // a file a G line names (texture, model, include)
  TransferLimit versionLimit{32ll << 20, 600000};       // the archive of a new version of the program
  TransferLimit tileLimit{8ll << 20, 120000};           // one map tile, a JPEG of at most 1000 px square
  TransferLimit downloadLimit{4ll << 30, 4 * 3600000};  // a download a window asked for (GIS data, add-ons)

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void FormShow();
  void FormClose();
  void Post(const std::string& path, const std::string& body, int tag);
  void PostLong(const std::string& path, const std::string& body);
  QNetworkReply* StartPost(const std::string& path, const std::string& body);
  void HandleReply(int tag, const std::string& reply);
  // The download from downloadScheme_/Host_/Port_ into targetFile_ under check_'s limits; the HTTP
  // status (200, 401 or 404). The body goes to the disk through the one door (BodyDoor), proven as
  // `kind`, which its caller names.
  int RunDownload(const std::string& path, const FetchKind& kind);
  // A download that failed: the cause goes to the memo and stays as LastDownloadFailure.
  int DownloadFailed(const std::string& why, int status = 404);
  // Whether a fetch named by a reply line may go to this host, with a memo line when not.
  bool ServiceHostAllowed(const ReplyLine& line);
  void ShowProgress(qint64 received, qint64 total);
  void MemoAdd(const std::string& text);
  void EndModal(int result);
  // Runs every queued download in the order queued; true when all of them arrived. A run of more
  // than one, or one shown by ShowListedDownloads, is summed up in the panel and the memo.
  bool RunQueuedDownloads();

  std::string infoHost_, user_, password_;
  int tag_ = 0;
  bool infoBusy_ = false;
  QPointer<QNetworkReply> infoReply_, longReply_, downloadReply_;
  std::shared_ptr<std::vector<std::string>> replyTarget_;
  // The vehicle folder replyTarget_ was asked for: the answer is merged and saved there, whatever
  // folder the launcher shows when it comes.
  std::string replyFolder_;
  std::vector<SymItem*> listItems_;

  std::string pendingPath_, downloadHost_, downloadScheme_, targetFile_, progressPrefix_;
  int downloadPort_ = -1;
  bool targetRefused_ = false;
  // Shown by ShowListedDownloads: the window stays open with the result of its downloads.
  bool keepOpen_ = false;
  // A run of several downloads, summed up at its end: a failure's cause is told in its line there.
  bool summing_ = false;
  // What a download must look like before it replaces its target.
  struct DownloadCheck {
    bool makeFolders = true;        // the target's missing folders are created
    bool serviceHostsOnly = false;  // a redirect leaves neither the service's hosts nor its scheme
    TransferLimit limit{0, 0};      // the kind's limit; none set: the limit of a window's download
    // What the whole body must read as before it replaces the target: every download names one.
    std::optional<FetchKind> kind;
  } check_;
  // A download queued before the last one: the fields above as they were for it.
  struct QueuedDownload {
    std::string path, host, scheme, target;
    int port = -1;
    bool refused = false;
    DownloadCheck check;
  };
  std::vector<QueuedDownload> queued_;
  // Command lines acted on in the reply being handled: a reply cannot make the client work
  // without end, nor ask more than once.
  int commandsThisReply_ = 0;
  bool offeredThisReply_ = false, offerAccepted_ = false, versionReplied_ = false;
  int lastStatus_ = 0;
  std::string lastFailure_;
  QElapsedTimer progressClock_;
};

// The address of a map tile: the mirror's "/gisdata/<folder>/<name>.jpg" below `mirrorBase`
// with `geocache`, else a WMS GetMap request below `wmsBase` for the layer and the tile set
// `mapSet` (the folder of "map4k").
std::string MapTileAddress(int64_t first, int64_t second, int size, int pixels, const std::string& layer,
                           bool geocache, const std::string& mapSet, const std::string& mirrorBase,
                           const std::string& wmsBase);
// Why a transfer failed, in words, for the server "host[:port]": the HTTP status when the server
// answered with one of 300 or more, else the network error (no connection, refused, time-out, ...);
// empty for NoError.
std::string TransferFailureText(QNetworkReply::NetworkError error, int status, const std::string& server);

// The national map service that answers the WMS requests.
inline constexpr const char* kMapServiceBase = "https://mapy.geoportal.gov.pl";

extern TFClient* FClient;
// The client window, made hidden on first use.
TFClient* ClientWindow();
