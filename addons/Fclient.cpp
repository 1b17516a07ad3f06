#include "addons/Fclient.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <set>
#include <tuple>

#include "addons/Installer.h"
#include "addons/Webtransfer.h"
#include "platform/Asker.h"
#include "platform/Checkedfs.h"
#include "platform/Cp1250Literal.h"
#include "platform/DateTime.h"
#include "platform/FileIo.h"
#include "platform/Numbers.h"
#include "platform/Process.h"
#include "platform/QtText.h"
#include "platform/Registry.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"
#include "scenery/Symbuffer.h"
#include "scenery/Symclass.h"
#include "shell/Fetchkind.h"
#include "shell/Formbuild.h"
#include "shell/Globals.h"
#include "shell/Language.h"
#include "shell/Unpack7z.h"
#include "shell/Usermode.h"

namespace fs = std::filesystem;

TFClient* FClient = nullptr;

// The window takes the launcher's language; a new one made for the language file leaves FClient as it was.
namespace {
[[maybe_unused]] const bool kLanguageWindow =
    RegisterLanguageWindow("FClient", [] { return MadeKeeping(FClient); });
}  // namespace

namespace {

constexpr size_t kLongPost = 7000;  // bodies of this length or more do not block the caller
// Command lines of one reply that the client acts on; the rest are only shown.
constexpr int kMaxReplyCommands = 50;
// 7-Zip's listing and test of a new version's archive.
constexpr int kArchiveTestMs = 120000;
constexpr int kMaxRedirects = 5;
// What a download holds in memory between the network and the file; larger buffers measured
// slower, as the network thread then waits on the window's thread in bigger steps.
constexpr qint64 kReadBuffer = 256 << 10;

// The message table: key, text.
const std::pair<const char*, std::string_view> kMessages[] = {
    {"verinfo", "Jest nowa wersja programu"_cp},
    {"keychg", "Klucz został zmieniony."_cp},
    {"iq", "Zainstalować?"_cp},
    {"daiq", "Pobrać i zainstalować?"_cp},
    {"file", "Plik"_cp},
    {"already", "został już pobrany wcześniej."_cp},
    {"over", "Nadpisać plik?"_cp},
    {"have", "Pobrany plik"_cp},
    {"dial", "Łączenie z serwerem"_cp},
    {"down", "Pobieranie pliku"_cp},
    {"recent", "Masz najnowszą wersję"_cp},
    {"geoportal", "Geoportal: zamawianie pliku"_cp},
    {"done", "Operacja wykonana"_cp},
};

QString Q(std::string_view text1250) { return plat::QStringFromCp1250(std::string(text1250)); }

// The national map service of the settings when it is an address of a host, else our default.
std::string MapServiceOfSettings() {
  const std::string text = IniText("VARNOLET", "wms", kMapServiceBase);
  QUrl url(QString::fromStdString(text), QUrl::StrictMode);
  const bool plain = url.isValid() && (url.scheme() == "http" || url.scheme() == "https") &&
                     !url.host().isEmpty() && url.userInfo().isEmpty() && !url.hasQuery() &&
                     !url.hasFragment() && (url.path().isEmpty() || url.path() == "/");
  if (!plain) return kMapServiceBase;
  std::string base = url.scheme().toStdString() + "://" + url.host().toStdString();
  if (url.port() > 0) base += ":" + std::to_string(url.port());
  return base;
}

int SchemePort(const std::string& scheme) { return scheme == "https" ? 443 : 80; }

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    size_t stop = end > start && text[end - 1] == '\r' ? end - 1 : end;
    lines.push_back(text.substr(start, stop - start));
    start = end + 1;
  }
  return lines;
}

std::string NumberedFiles(const std::vector<std::string>& names, bool skipQueried) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (skipQueried && names[i].find('?') != std::string::npos) continue;
    out += "&file[" + std::to_string(i) + "]=" + web::FormEncode(names[i]);
  }
  return out;
}

// Why a transfer ended before its reply did.
enum class Stop { None, TooLong, Deadline, Stalled, Cancelled };
// The reply's property that holds its Stop once one was decided.
constexpr const char* kStopProperty = "transferStop";

// Ends a transfer for a reason, the first one given counting. The abort also drops the reply's
// connection, so that nothing more is read from it.
void StopTransfer(QNetworkReply* reply, Stop why) {
  if (!reply->property(kStopProperty).isValid()) reply->setProperty(kStopProperty, static_cast<int>(why));
  if (reply->isRunning()) reply->abort();
}

// Why the reply ended early; None when it ran to its end or failed on its own.
Stop StopOf(const QNetworkReply* reply) {
  const QVariant why = reply->property(kStopProperty);
  if (why.isValid()) return static_cast<Stop>(why.toInt());
  // Qt aborts a reply by itself only when nothing came for its transfer time-out.
  if (reply->error() == QNetworkReply::OperationCanceledError) return Stop::Stalled;
  return Stop::None;
}

// Binds a started reply to its limits: it is stopped when `ms` have passed, or at once when the
// server announces more bytes than the limit (what it sends is counted by the reader).
void GuardTransfer(QNetworkReply* reply, qint64 bytes, int ms) {
  if (ms > 0) QTimer::singleShot(ms, reply, [reply] { StopTransfer(reply, Stop::Deadline); });
  QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, bytes] {
    bool known = false;
    const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (known && announced > bytes && (status < 300 || status >= 400)) StopTransfer(reply, Stop::TooLong);
  });
}

// Why an archive staged whole is refused by 7-Zip's test; empty when it passes (or when no 7-Zip
// is found: its structure was read whole as it came, and the unpacking tells the rest).
std::string StagedArchiveFault(const std::string& file) {
  const std::string program = Find7Zip();
  if (program.empty()) return {};
  const UnpackResult test = TestArchive(
      program, fs::path(file),
      [](const std::string& exe, const std::vector<std::string>& args, const std::string& output) {
        return plat::RunProgram(exe, args, {}, kArchiveTestMs, output);
      });
  return test.ok ? std::string() : "Pobrane archiwum nie przeszło testu 7-Zip: "_cp.data() + test.error;
}

std::string MiB(qint64 bytes) {
  return bytes >= (1 << 20) ? std::to_string(bytes >> 20) + " MiB" : std::to_string(bytes) + " B";
}

// Whole seconds of a limit, rounded up: a limit below a second is not "0 s".
std::string Seconds(int ms) { return std::to_string(std::max(1, (ms + 999) / 1000)); }

// What the user is told of a stopped transfer: which limit ended it.
std::string StopText(Stop why, qint64 bytes, int totalMs, int idleMs) {
  switch (why) {
    case Stop::TooLong:
      return "Odpowiedź serwera jest zbyt długa (ponad "_cp.data() + MiB(bytes) + ").";
    case Stop::Deadline:
      return "Przesyłanie przerwane: minął jego limit czasu ("_cp.data() + Seconds(totalMs) + " s).";
    case Stop::Stalled:
      return "Przesyłanie przerwane: serwer nie przysłał niczego przez "_cp.data() + Seconds(idleMs) + " s.";
    case Stop::Cancelled:
      return "Przesyłanie przerwane przez użytkownika."_cp.data();
    case Stop::None:
      break;
  }
  return {};
}

// A file to download as every text names it: with the simulator's separator.
std::string ShownTarget(std::string name) {
  std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

}  // namespace

std::string TransferFailureText(QNetworkReply::NetworkError error, int status, const std::string& server) {
  if (status >= 300) {
    std::string meaning;
    if (status == 404 || status == 410)
      meaning = " (nie ma tam takiego pliku)";
    else if (status == 401 || status == 403 || status == 407)
      meaning = " (brak dostępu)"_cp;
    else if (status >= 500)
      meaning = " (błąd po stronie serwera)"_cp;
    return "Serwer "_cp.data() + server + std::string(" odpowiedział kodem HTTP "_cp) + std::to_string(status) +
           meaning + ".";
  }
  switch (error) {
    case QNetworkReply::NoError:
      return {};
    case QNetworkReply::ConnectionRefusedError:
      return "Serwer "_cp.data() + server + std::string(" odmówił połączenia (nie przyjmuje połączeń na tym porcie)."_cp);
    case QNetworkReply::HostNotFoundError:
      return "Nie znaleziono serwera "_cp.data() + server +
             std::string(": brak połączenia z siecią albo błędny adres serwera."_cp);
    case QNetworkReply::TimeoutError:
      return "Serwer "_cp.data() + server + std::string(" nie odpowiedział w wyznaczonym czasie."_cp);
    case QNetworkReply::RemoteHostClosedError:
      return "Serwer "_cp.data() + server + std::string(" zamknął połączenie przed końcem odpowiedzi."_cp);
    case QNetworkReply::OperationCanceledError:
      return "Przesyłanie przerwane."_cp.data();
    case QNetworkReply::SslHandshakeFailedError:
      return "Nie udało się nawiązać bezpiecznego połączenia z serwerem "_cp.data() + server + ".";
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
      return "Brak połączenia z siecią."_cp.data();
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
      return "Brak połączenia z siecią: serwer pośredniczący (proxy) nie działa."_cp.data();
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
      return "Serwer "_cp.data() + server + std::string(" przekierowuje pobieranie w niedozwolony sposób."_cp);
    case QNetworkReply::AuthenticationRequiredError:
      return "Serwer "_cp.data() + server + std::string(" wymaga zalogowania (brak dostępu)."_cp);
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProtocolFailure:
      return "Serwer "_cp.data() + server + std::string(" przysłał odpowiedź, której nie da się odczytać."_cp);
    default:
      break;
  }
  return "Serwer "_cp.data() + server + std::string(" nie przysłał pliku (błąd sieci nr "_cp) +
         std::to_string(static_cast<int>(error)) + ").";
}

namespace {

// What a transfer brought back.
struct Collected {
  bool ok = false;
  int status = 0;
  std::string body;
  std::string error;
};

// Gathers a reply's body in memory, up to `limit.bytes`, within `limit.totalMs`, and calls `done`
// once it finished. The reply is deleted afterwards.
void Collect(QNetworkReply* reply, TFClient::TransferLimit limit, int idleMs, QObject* context,
             std::function<void(Collected)> done) {
  auto data = std::make_shared<QByteArray>();
  const qint64 cap = limit.bytes;
  // Qt holds no more than this of a reply that waits to be read; the rest stays in the network.
  // The size reaches Qt's network thread only once the request is under way there: a reply with
  // a body to send (a post) starts on the next turn of the event loop, and a size given before
  // that is never passed on, so that the network thread would read the whole reply ahead of us,
  // however long it is. It is given again on that turn, right after the start and before the
  // network thread can have read anything of the answer.
  reply->setReadBufferSize(kReadBuffer);
  QMetaObject::invokeMethod(
      reply, [reply] { reply->setReadBufferSize(kReadBuffer); }, Qt::QueuedConnection);
  GuardTransfer(reply, cap, limit.totalMs);
  QObject::connect(reply, &QNetworkReply::readyRead, context, [reply, data, cap] {
    if (StopOf(reply) != Stop::None) return;
    *data += reply->read(cap + 1 - data->size());
    if (data->size() > cap) StopTransfer(reply, Stop::TooLong);
  });
  QObject::connect(reply, &QNetworkReply::finished, context, [reply, data, limit, idleMs, context, done] {
    if (StopOf(reply) == Stop::None) *data += reply->read(limit.bytes + 1 - data->size());
    if (data->size() > limit.bytes) StopTransfer(reply, Stop::TooLong);
    Collected c;
    c.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (const Stop why = StopOf(reply); why != Stop::None) {
      c.error = StopText(why, limit.bytes, limit.totalMs, idleMs);
    } else if (reply->error() != QNetworkReply::NoError) {
      c.error = plat::Cp1250FromQString(reply->errorString());
    } else if (c.status < 200 || c.status >= 300) {
      c.error = "Serwer odpowiedział kodem "_cp.data() + std::to_string(c.status);
    } else {
      c.ok = true;
      c.body.assign(data->constData(), static_cast<size_t>(data->size()));
    }
    // Only our own connections go: the reply's abort reaches the network thread through one of
    // its own, and without it the connection would go on being read.
    QObject::disconnect(reply, nullptr, context, nullptr);
    reply->deleteLater();
    done(std::move(c));
  });
}

}  // namespace

TFClient::TFClient(QWidget* parent) : QDialog(parent) {
  FClient = this;
  setObjectName("FClient");
  // The answer to "packinfo" goes to the launcher's tab "Paczki".
  AddFilesText = [](const std::string& reply) {
    if (Faces().packInfo) Faces().packInfo(reply);
  };
  setWindowTitle(Q("Komunikacja z serwerem"_cp));
  TranslateTitle(this);
  resize(640, 420);

  Panel = new QLabel(this);
  Panel->setObjectName("Panel");
  QFont bold = Panel->font();
  bold.setBold(true);
  Panel->setFont(bold);
  PaDown = new QWidget(this);
  PaDown->setObjectName("PaDown");
  LaDown = new QLabel(Q("Pobieranie pliku"_cp), PaDown);
  LaDown->setObjectName("LaDown");
  PrBaDown = new QProgressBar(PaDown);
  PrBaDown->setObjectName("PrBaDown");
  PrBaDown->setRange(0, 1);
  PrBaDown->setValue(0);
  auto* downRow = new QHBoxLayout(PaDown);
  downRow->setContentsMargins(0, 0, 0, 0);
  downRow->addWidget(LaDown);
  downRow->addWidget(PrBaDown, 1);

  Label1 = new QLabel(Q("Kliknij nazwę pliku poniżej, aby wysłać zapytanie."_cp), this);
  Label2 = new QLabel(Q("Zapytania o pliki są jeszcze w fazie prób."_cp), this);
  Label3 = new QLabel(Q("Pliki z katalogu DYNAMIC/ nie pobierają się!"_cp), this);
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName("ListBox1");
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  Button1 = new QPushButton(Q("Zmiana klucza"_cp), this);
  Button1->setToolTip(Q("Wymagany jest ostatni poprawny klucz."_cp));
  ButtonGG = new QPushButton(Q("Wysłanie klucza na GG"_cp), this);
  ButtonGG->setToolTip(Q("Wpisz w Ustawienia klucz z forum."_cp));
  BuVersion = new QPushButton(Q("Sprawdź, czy jest nowsza wersja"_cp), this);
  Button2 = new QPushButton(Q("Zamknij okno"_cp), this);
  LiBoFClient = new QListWidget(this);
  LiBoFClient->setObjectName("LiBoFClient");
  LiBoFClient->hide();
  for (const auto& [key, text] : kMessages)
    LiBoFClient->addItem(Q(std::string(key) + "=" + std::string(text)));
  LiBoFClient->addItem(" ");
  Timer1 = new QTimer(this);
  Timer1->setInterval(100);
  // The language file finds the controls by these names.
  Label1->setObjectName("Label1");
  Label2->setObjectName("Label2");
  Label3->setObjectName("Label3");
  Button1->setObjectName("Button1");
  ButtonGG->setObjectName("ButtonGG");
  BuVersion->setObjectName("BuVersion");
  Button2->setObjectName("Button2");

  auto* left = new QVBoxLayout;
  for (QWidget* w :
       {static_cast<QWidget*>(Label1), static_cast<QWidget*>(Label2), static_cast<QWidget*>(Label3)})
    left->addWidget(w);
  left->addWidget(ListBox1, 1);
  for (QPushButton* b : {Button1, ButtonGG, BuVersion, Button2}) left->addWidget(b);
  auto* body = new QHBoxLayout;
  body->addLayout(left, 1);
  body->addWidget(Memo1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Panel);
  layout->addWidget(PaDown);
  layout->addLayout(body, 1);

  connect(Timer1, &QTimer::timeout, this, &TFClient::Timer1Timer);
  connect(Button1, &QPushButton::clicked, this, &TFClient::Button1Click);
  connect(ButtonGG, &QPushButton::clicked, this, &TFClient::ButtonGGClick);
  connect(BuVersion, &QPushButton::clicked, this, &TFClient::BuVersionClick);
  connect(Button2, &QPushButton::clicked, this, &TFClient::Button2Click);
  connect(ListBox1, &QListWidget::itemClicked, this, [this] { ListBox1Click(); });

  geocache = IniText("VARNOLET", "geocache", "1") == "1";
  std::string proxy = IniText("VARNOLET", "proxy", "");
  if (!proxy.empty()) {
    long long port = IniInt("VARNOLET", "proxyport", 0);
    web::Network().setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QString::fromStdString(proxy),
                                          static_cast<quint16>(port > 0 && port < 65536 ? port : 0)));
  }
  MapServiceBase = MapServiceOfSettings();
  infoHost_ = ServerHost;
  // Enter in a field presses no button (Qt would press the first one).
  launcher_form::NoButtonOnEnter(this);
}

TFClient::~TFClient() {
  // Replies still on their way are dropped unhandled: their handlers would reach a window that goes.
  for (QPointer<QNetworkReply>* r : {&infoReply_, &longReply_, &downloadReply_})
    if (*r) QObject::disconnect(*r, nullptr, this, nullptr);
  AbortTransfers();
  ForgetWebClient(this);
  if (FClient == this) FClient = nullptr;
}

TFClient* ClientWindow() {
  if (!FClient) new TFClient();
  return FClient;
}

std::string TFClient::LocalText(const std::string& key) const {
  for (int i = 0; i < LiBoFClient->count(); ++i) {
    std::string row = plat::Cp1250FromQString(LiBoFClient->item(i)->text());
    size_t eq = row.find('=');
    if (eq != std::string::npos && row.compare(0, eq, key) == 0) return row.substr(eq + 1);
  }
  return {};
}

std::vector<std::string> TFClient::MemoLines() const {
  std::vector<std::string> lines;
  for (QTextBlock b = Memo1->document()->begin(); b.isValid(); b = b.next())
    lines.push_back(plat::Cp1250FromQString(b.text()));
  if (lines.size() == 1 && lines[0].empty()) lines.clear();
  return lines;
}

void TFClient::MemoAdd(const std::string& text) {
  // What the service sends is shown, not trusted: a line is cut and the lines counted, so that
  // laying out the window never takes longer than reading the reply did.
  constexpr size_t kMaxLine = 2000;
  constexpr size_t kMaxLines = 5000;
  std::vector<std::string> lines = SplitLines(text);
  const bool tooMany = lines.size() > kMaxLines;
  if (tooMany) lines.resize(kMaxLines);
  for (std::string& line : lines)
    if (line.size() > kMaxLine) {
      line.resize(kMaxLine);
      line += "...";
    }
  if (tooMany) lines.push_back("...");
  for (const std::string& line : lines) Memo1->appendPlainText(Q(line));
}

// --- posts ---------------------------------------------------------------------------------

void TFClient::SetAuthorization(bool withLogin) {
  if (withLogin && Faces().launcherLogin) {
    std::tie(user_, password_) = Faces().launcherLogin();
    infoHost_ = ServerHost;
  } else {
    user_.clear();
    password_.clear();
  }
}

QNetworkReply* TFClient::StartPost(const std::string& path, const std::string& body) {
  ServiceAddress a = ReadServiceAddress();
  QUrl url = web::ServiceUrl(a.scheme, infoHost_, a.port, path);
  QNetworkRequest request = web::MakeRequest(url);
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
  request.setHeader(QNetworkRequest::UserAgentHeader, QString::fromStdString(ExeName + " " + ProgramVersion));
  request.setTransferTimeout(transferTimeoutMs);
  // The key travels only where nobody between can read it; a redirect is not followed.
  if (!password_.empty() && web::CredentialsAllowed(url))
    request.setRawHeader("Authorization", web::BasicAuthorization(user_, password_));
  return web::Network().post(request, QByteArray(body.data(), static_cast<qsizetype>(body.size())));
}

void TFClient::Post(const std::string& path, const std::string& body, int tag) {
  tag_ = tag;
  infoBusy_ = true;
  QNetworkReply* reply = StartPost(path, body);
  infoReply_ = reply;
  Collected result;
  bool finished = false;
  QEventLoop loop;
  Collect(reply, postLimit, transferTimeoutMs, this, [&](Collected c) {
    result = std::move(c);
    finished = true;
    loop.quit();
  });
  if (!finished) loop.exec();
  infoBusy_ = false;
  if (result.ok) {
    HttpInfoSuccess(result.body);
  } else {
    MemoAdd(result.error);
    HttpInfoFailure();
  }
}

void TFClient::PostLong(const std::string& path, const std::string& body) {
  if (longReply_) {
    QObject::disconnect(longReply_, nullptr, this, nullptr);
    longReply_->abort();
    longReply_->deleteLater();
  }
  Memo1->clear();
  int tag = tag_;
  auto target = replyTarget_;
  std::string folder = replyFolder_;
  longReply_ = StartPost(path, body);
  Collect(longReply_, postLimit, transferTimeoutMs, this, [this, tag, target, folder](Collected c) {
    ListBox1->setEnabled(true);
    if (!c.ok) {
      MemoAdd(c.error);
      return;
    }
    auto kept = replyTarget_;
    std::string keptFolder = replyFolder_;
    replyTarget_ = target;
    replyFolder_ = folder;
    int current = tag_;
    tag_ = tag;
    HttpInfoSuccess(c.body);
    tag_ = current;
    replyTarget_ = kept;
    replyFolder_ = keptFolder;
  });
}

void TFClient::PostRequest(const std::string& path, const std::string& body) {
  Panel->setText(Q(LocalText("dial")));
  if (body.size() >= kLongPost) {
    PostLong(path, body);
  } else {
    Post(path, body, tag_);
  }
}

void TFClient::CheckVersion() {
  if (infoBusy_) return;
  if (!isVisible()) show();
  infoHost_ = ServerDomain;
  SetAuthorization(false);
  tag_ = 0;
  // The user's own mode: the editor or the server raises `UserMode` while it shows.
  const int chosen = ChosenUserMode();
  int mode = chosen < 0 ? 3 : chosen;
  PostRequest("/update1/", "action=version&mode=" + std::to_string(mode));
}

void TFClient::PostFileList(const std::vector<std::string>& lines, const std::string& action) {
  if (infoBusy_) return;
  infoHost_ = ServerHost;
  SetAuthorization(true);
  tag_ = action == "packinfo" ? 3 : -1;
  std::string body = "action=" + action + "&file=";
  for (const std::string& line : lines) body += web::FormEncode(line + "\r\n");
  PostRequest("/update1/", body);
}

void TFClient::UploadTextureList(const std::string& dir, const std::vector<std::string>& lines) {
  if (infoBusy_) return;
  infoHost_ = ServerHost;
  SetAuthorization(true);
  tag_ = 4;
  PostRequest("/update1/", "action=texput&dir=" + dir + NumberedFiles(lines, true));
}

void TFClient::RequestTextureList(const std::string& dir, std::shared_ptr<std::vector<std::string>> names) {
  if (infoBusy_ || !names) return;
  replyTarget_ = names;
  replyFolder_ = dir;
  SetAuthorization(false);
  tag_ = 5;
  PostRequest("/update1/", "action=texget&dir=" + dir + NumberedFiles(*names, false));
}

void TFClient::SendSurveyAnswer(int question, int answer, const std::string& text) {
  if (infoBusy_) return;
  infoHost_ = ServerDomain;
  Post("/update1/",
       "action=survey&q=" + std::to_string(question) + "&a=" + std::to_string(answer) +
           "&t=" + web::FormEncode(text) + "&x=" + web::FormEncode(SurveyId),
       0);
}

void TFClient::RequestSolve(const std::vector<std::string>& names) {
  if (infoBusy_) return;
  infoHost_ = ServerHost;
  Post("/update1/", "action=solve" + NumberedFiles(names, false), 0);
}

void TFClient::Button1Click() {
  if (infoBusy_) return;
  infoHost_ = ServerHost;
  SetAuthorization(true);
  Post("/update1/", "action=newpass", 1);
}

void TFClient::ButtonGGClick() {
  if (infoBusy_) return;
  infoHost_ = ServerHost;
  SetAuthorization(true);
  Post("/update1/", "action=ggpass", 2);
}

void TFClient::BuVersionClick() {
  noNewerVersion = 1;
  offerAccepted_ = false;
  versionReplied_ = false;
  CheckVersion();
  // Nothing fetched is started: the program goes on, and the user learns where the new version
  // waits and what to do with it.
  if (offerAccepted_ && !FileToRun.empty())
    plat::ShowMessage("Nowa wersja programu czeka w pliku "_cp.data() + FileToRun +
                          ". Zamknij program i rozpakuj to archiwum w jego folderze."_cp.data(),
                      LocalText("verinfo"), plat::AskIcon::Information);
  BuVersion->setEnabled(false);
  // "The newest version" only when the service said so: a request that failed says nothing.
  if (noNewerVersion && versionReplied_) Panel->setText(Q(LocalText("recent")));
}

void TFClient::VersionButtonClick() {
  ListBox1->clear();
  listItems_.clear();
  if (!isVisible()) show();
  BuVersionClick();
}

// --- replies --------------------------------------------------------------------------------

void TFClient::HttpInfoSuccess(const std::string& reply) { HandleReply(tag_, reply); }

void TFClient::HttpInfoFailure() { ListBox1->setEnabled(true); }

void TFClient::HandleReply(int tag, const std::string& reply) {
  switch (tag) {
    case 0: {
      ListBox1->setEnabled(true);
      versionReplied_ = true;
      commandsThisReply_ = 0;
      offeredThisReply_ = false;
      MemoAdd(reply);
      bool acted = false;
      // Lines that a handler appends are handled too: the count is read again for every line.
      for (int i = 0; i < Memo1->document()->blockCount(); ++i) {
        std::string line = plat::Cp1250FromQString(Memo1->document()->findBlockByNumber(i).text());
        if (HandleReplyLine(line)) acted = true;
      }
      if (acted && ListBox1->count() > 5 && ListBox1->currentRow() >= 0) {
        int row = ListBox1->currentRow();
        delete ListBox1->takeItem(row);
        if (row < static_cast<int>(listItems_.size())) listItems_.erase(listItems_.begin() + row);
      }
      break;
    }
    case 1:
      // The new key goes to the key field only; the window shows that it changed, never the key.
      if (reply.size() == 32) {
        // The old key is void now: the launcher stores the new one when it closes.
        if (Faces().newLoginKey) Faces().newLoginKey(reply);
        MemoAdd(LocalText("keychg"));
      } else {
        MemoAdd(reply);
      }
      break;
    case 3:
      if (Faces().packInfo && AddFilesText) AddFilesText(reply);
      break;
    case 5:
      fetchedFiles = SplitLines(reply);
      std::sort(fetchedFiles.begin(), fetchedFiles.end());
      if (!fetchedFiles.empty() && !fetchedFiles[0].empty() && fetchedFiles[0][0] == '!' &&
          Faces().mergeTextureDescriptions &&
          replyTarget_) {
        hide();
        // The launcher merges the answer into the list, shows it and saves it.
        Faces().mergeTextureDescriptions(replyFolder_, *replyTarget_, fetchedFiles);
      }
      break;
    default:
      Panel->setText(Q(LocalText("done")));
      if (!isVisible()) show();
      MemoAdd(reply);
      break;
  }
}

// --- reply lines ----------------------------------------------------------------------------

bool TFClient::HandleReplyLine(const std::string& line) {
  if (line.empty()) return false;
  const char letter = line[0];
  if (letter != 'G' && letter != 'V' && letter != 'X') return false;
  ReplyLine r = ParseReplyLine(line, ServerHost);
  if (++commandsThisReply_ > kMaxReplyCommands) {
    if (commandsThisReply_ == kMaxReplyCommands + 1)
      MemoAdd("Pominięto dalsze polecenia w odpowiedzi serwera."_cp.data());
    return false;
  }
  if (r.letter == 0) {
    MemoAdd("Odrzucony zbyt długi wiersz odpowiedzi serwera."_cp.data());
    return false;
  }
  switch (letter) {
    case 'G':
      return FetchReplyFile(r);
    case 'V':
      return OfferNewVersion(r);
    default:
      return StoreSurveyIdentity(r.argument);
  }
}

bool TFClient::ServiceHostAllowed(const ReplyLine& line) {
  const ServiceAddress a = ReadServiceAddress();
  if (!line.url) return true;
  const bool sameScheme = plat::StartsWithNoCase1250(line.argument, a.scheme + "://") ||
                          (a.scheme == "https" && plat::StartsWithNoCase1250(line.argument, "http://"));
  if (sameScheme && IsServiceHost(line.host, ServerDomain, a.port, SchemePort(a.scheme))) return true;
  MemoAdd("Odrzucony adres spoza serwera: "_cp.data() + line.argument);
  return false;
}

bool TFClient::FetchReplyFile(const ReplyLine& line) {
  const std::string& local = line.localName;
  if (std::find(fetchedFiles.begin(), fetchedFiles.end(), local) != fetchedFiles.end()) {
    MemoAdd(LocalText("file") + " " + local + " " + LocalText("already"));
    return true;
  }
  if (line.path.empty()) return false;
  if (!ServiceHostAllowed(line)) return false;
  std::optional<fs::path> disk;
  std::string why = RefusedReplyName(local);
  if (why.empty()) {
    disk = plat::Root().Resolve(local);
    std::error_code ec;
    if (!disk)
      why = "ścieżka spoza folderu symulatora"_cp.data();
    else if (ProtectedFile(*disk))
      why = "plik programu lub ustawień"_cp.data();
    else if (fs::is_directory(*disk, ec))
      why = "to jest folder"_cp.data();
    else if (fs::exists(*disk, ec) &&
             (fs::status(*disk, ec).permissions() & (fs::perms::owner_exec | fs::perms::group_exec |
                                                      fs::perms::others_exec)) != fs::perms::none)
      why = "plik programu"_cp.data();
  }
  if (!why.empty()) {
    MemoAdd("Odrzucona nazwa pliku ("_cp.data() + why + "): " + local);
    return false;
  }
  std::string path = line.path;
  if (path[0] != '/') path.insert(0, "/");

  // The fetch borrows the download component: a download queued for the next showing stays.
  const ServiceAddress a = ReadServiceAddress();
  const std::string keptScheme = downloadScheme_, keptHost = downloadHost_, keptTarget = targetFile_;
  const int keptPort = downloadPort_;
  const bool keptRefused = targetRefused_;
  const DownloadCheck keptCheck = check_;
  downloadScheme_ = a.scheme;
  downloadHost_ = line.host.substr(0, line.host.find(':'));
  downloadPort_ = a.port;
  targetFile_ = local;
  targetRefused_ = false;
  check_ = DownloadCheck();
  check_.makeFolders = false;
  check_.serviceHostsOnly = true;
  check_.limit = replyFileLimit;
  // The line names the file and nothing more: its name is all the program knows of its kind (a
  // scenery text, a picture, an archive, else a file of the service's).
  const int status = RunDownload(path, FetchKindOfName(local));
  downloadScheme_ = keptScheme;
  downloadHost_ = keptHost;
  downloadPort_ = keptPort;
  targetFile_ = keptTarget;
  targetRefused_ = keptRefused;
  check_ = keptCheck;
  std::error_code ec;
  if (status != 200 || !fs::is_regular_file(*disk, ec)) return false;
  fetchedFiles.push_back(local);
  MemoAdd(LocalText("have") + " " + local);
  return true;
}

bool TFClient::OfferNewVersion(const ReplyLine& line) {
  noNewerVersion = 0;
  const long long today = static_cast<long long>(std::floor(plat::Now()));
  // An automatic check offers again only after its days of rest; the button always asks.
  if (!BuVersion->isEnabled() && IniInt("VARNOLET", "checktime", 0) > today) return false;
  if (offeredThisReply_) return false;
  const std::string archive = VersionArchiveName(line.localName);
  if (archive.empty() || !RefusedReplyName(archive).empty()) {
    MemoAdd("Odrzucona nowa wersja: to nie jest archiwum .7z ani .zip: "_cp.data() + line.argument);
    return false;
  }
  if (line.path.empty() || !ServiceHostAllowed(line)) return false;
  offeredThisReply_ = true;
  if (ProgramIni) ProgramIni->WriteInteger("VARNOLET", "checktime", today + 14);
  const plat::RootPath& root = plat::Root();
  std::optional<fs::path> disk = root.Resolve(archive);
  std::error_code ec;
  if (!disk || ProtectedFile(*disk)) return false;
  const bool present = fs::is_regular_file(*disk, ec);
  Panel->setText(Q(LocalText(present ? "iq" : "daiq")));
  if (plat::Ask(plat::Cp1250FromQString(Panel->text()), LocalText("verinfo"), plat::AskButtons::OkCancel) !=
      plat::AskAnswer::Ok)
    return false;
  if (!present) {
    QueueDownload(line.path, archive, FetchKind::Archive());
    downloadHost_ = ServerDomain;
    check_.serviceHostsOnly = true;
    check_.limit = versionLimit;
    const int status = RunDownload(pendingPath_, FetchKind::Archive());
    lastStatus_ = status;
    // The fetch is done either way: nothing is left to fetch again at the next showing.
    pendingPath_.clear();
    check_ = DownloadCheck();
    if (status != 200) return false;
  }
  // The archive carries no signature, so it is never unpacked over the program nor run from
  // here: it is checked, kept and pointed to, and the user installs it.
  UnpackResult test = TestArchive(Find7Zip(), *disk, [](const std::string& program,
                                                         const std::vector<std::string>& args,
                                                         const std::string& output) {
    return plat::RunProgram(program, args, {}, kArchiveTestMs, output);
  });
  if (!test.ok) {
    MemoAdd("Archiwum nowej wersji odrzucone: "_cp.data() + test.error);
    if (!Find7Zip().empty()) plat::RemoveInsideRoot(*disk, ec);
    return false;
  }
  plat::SetFileMode(*disk, 0111, ec, plat::ModeChange::kRemove);
  FileToRun = archive;
  offerAccepted_ = true;
  MemoAdd("Nowa wersja programu czeka w pliku "_cp.data() + archive +
          ". Zamknij program i rozpakuj to archiwum w jego folderze."_cp.data());
  return false;
}

bool TFClient::StoreSurveyIdentity(const std::string& argument) {
  // An empty identity would wipe the one stored: the poll answers would lose their sender.
  if (argument.empty()) return false;
  SurveyId = argument.substr(0, 32);
  if (ProgramIni) ProgramIni->WriteString("SURVEY", "X", SurveyId);
  plat::Registry reg;
  if (reg.OpenKey("Software\\Varnolet\\Surveys", true)) reg.WriteString("X", SurveyId);
  return false;
}

// --- downloads ------------------------------------------------------------------------------

void TFClient::QueueDownload(const std::string& url, const std::string& targetFile, const FetchKind& kind) {
  // A download queued before waits its turn: a list queued one by one is fetched whole.
  if (!pendingPath_.empty())
    queued_.push_back({pendingPath_, downloadHost_, downloadScheme_, targetFile_, downloadPort_, targetRefused_, check_});
  // One file is fetched once, by the last order for it: a name queued again (in another case, with
  // other or doubled slashes, or with "." in it: the same file for the simulator) replaces the
  // earlier order.
  auto sameFile = [](std::string name) {
    if (std::optional<std::string> normal = plat::NormalizeRelative(name)) name = *normal;
    std::replace(name.begin(), name.end(), '/', '\\');
    return plat::UpperCase1250(name);
  };
  const std::string again = sameFile(targetFile);
  std::erase_if(queued_, [&](const QueuedDownload& d) { return sameFile(d.target) == again; });
  lastFailure_.clear();
  Panel->setText(Q(LocalText("down") + " " + targetFile));
  targetFile_ = targetFile;
  ServiceAddress a = ReadServiceAddress();
  std::string path;
  std::string lower = plat::LowerCase1250(url);
  size_t schemeEnd = lower.rfind("://", 8);
  if (lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0) {
    downloadScheme_ = lower.substr(0, schemeEnd);
    std::string rest = url.substr(schemeEnd + 3);
    size_t slash = rest.find('/');
    std::string hostPort = rest.substr(0, slash);
    path = slash == std::string::npos ? "" : rest.substr(slash);
    size_t colon = hostPort.find(':');
    downloadHost_ = hostPort.substr(0, colon);
    downloadPort_ = -1;
    if (colon != std::string::npos) {
      auto port = plat::IniTextToInteger(hostPort.substr(colon + 1));
      downloadPort_ = port && *port > 0 && *port < 65536 ? static_cast<int>(*port) : -1;
    }
  } else {
    downloadScheme_ = a.scheme;
    downloadHost_ = ServerHost;
    downloadPort_ = a.port;
    path = lower;
  }
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path.empty() || path[0] != '/') path.insert(0, "/");
  pendingPath_ = path;
  progressPrefix_.clear();
  check_ = DownloadCheck();
  check_.kind = kind;
  // The target is a name inside the simulator's folder; one that leaves it is refused.
  targetRefused_ = !plat::Root().Resolve(targetFile).has_value();
}

std::string MapTileAddress(int64_t first, int64_t second, int size, int pixels, const std::string& layer,
                           bool geocache, const std::string& mapSet, const std::string& mirrorBase,
                           const std::string& wmsBase) {
  const bool ortho = layer == "ORTOFOTOMAPA";
  if (geocache) {
    auto fourDigits = [](int64_t v) {
      std::string t = std::to_string(v / 100);
      if (t.size() < 4 && v >= 0) t.insert(0, 4 - t.size(), '0');
      return t;
    };
    std::string folder = "pl1topo/";
    if (ortho && size > 0) {
      const double perKm = 1000.0 / size * pixels;
      folder = "pl" + plat::FloatToStr(perKm) + "px/";
    }
    return mirrorBase + "/gisdata/" + folder + fourDigits(first) + fourDigits(second) + ".jpg";
  }
  static const std::string kTimed =
      "/wss/service/img/guest/ORTO_TIME/MapServer/"
      "WMSServer?SERVICE=WMS&REQUEST=GetMap&version=1.3.0&CRS=EPSG:2180&TIME=";
  static const struct {
    const char* set;
    const char* year;
  } kYears[] = {{"pl4k'96", "2000"}, {"pl4k'03", "2003"}, {"pl4k'09", "2010"}, {"pl4k'13", "2013"},
                {"pl4k'15", "2015"}, {"pl4k'18", "2018"}, {"pl4k'19", "2019"}};
  const bool relief = mapSet == "pl4kcien";
  std::string query;
  if (!ortho) {
    query =
        "/wss/service/img/guest/TOPO/MapServer/"
        "WMSServer?SERVICE=WMS&REQUEST=GetMap&version=1.3.0&CRS=EPSG:2180";
  } else if (relief) {
    query =
        "/wss/service/PZGIK/NMT/GRID1/WMS/"
        "ShadedRelief?SERVICE=WMS&REQUEST=GetMap&version=1.1.1&SRS=EPSG%3A2180";
  } else {
    query =
        "/wss/service/PZGIK/ORTO/WMS/"
        "StandardResolution?SERVICE=WMS&REQUEST=GetMap&version=1.3.0&CRS=EPSG:2180";
    for (const auto& y : kYears)
      if (mapSet == y.set) query = kTimed + y.year;
  }
  const std::string px = std::to_string(pixels);
  query += "&width=" + px + "&height=" + px + "&layers=Raster&format=image/jpeg&TRANSPARENT=FALSE&styles=";
  auto n = [](int64_t v) { return std::to_string(v); };
  // WMS 1.3.0 in EPSG:2180 takes the northing first; the relief service's 1.1.1 the easting.
  if (relief)
    query += "&bbox=" + n(first) + "," + n(second) + "," + n(first + size) + "," + n(second + size);
  else
    query += "&bbox=" + n(second) + "," + n(first) + "," + n(second + size) + "," + n(first + size);
  return wmsBase + query;
}

bool TFClient::OrderMapTile(int64_t first, int64_t second, int size, int pixels, const std::string& file,
                            const std::string& layer) {
  if (first == 0 || second == 0) return false;
  ApplyServiceAddress();
  const ServiceAddress a = ReadServiceAddress();
  const std::string mirror =
      a.scheme + "://" + ServerDomain + (a.port > 0 ? ":" + std::to_string(a.port) : "");
  // The map service answers a request it cannot serve with a text or a page, and status 200; a
  // tile cut short by a server that told no length ends like a whole one, and the decoder fills
  // what is missing: only a picture that reaches its end marker replaces the cached one.
  // The picture asked for has its size: the map service draws it so, and the mirror's folder of an
  // orthophoto is named by it. The mirror's topographic tiles are of their own size.
  const bool sized = !geocache || layer == "ORTOFOTOMAPA";
  QueueDownload(MapTileAddress(first, second, size, pixels, layer, geocache,
                               IniText("VARNOLET", "map4k", "pl4k'21"), mirror, MapServiceBase),
                file, FetchKind::Jpeg(sized ? pixels : 0, sized ? pixels : 0));
  check_.limit = tileLimit;
  return true;
}

int TFClient::ShowModalWindow() {
  if (isVisible()) hide();
  return exec();
}

int TFClient::ShowListedDownloads() {
  keepOpen_ = true;
  const int result = ShowModalWindow();
  keepOpen_ = false;
  return result;
}

void TFClient::HideWindow() { hide(); }

void TFClient::AbortTransfers() {
  for (QPointer<QNetworkReply>* r : {&infoReply_, &longReply_, &downloadReply_})
    if (*r && (*r)->isRunning()) StopTransfer(*r, Stop::Cancelled);
}

void TFClient::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) FormShow();
}

void TFClient::FormShow() {
  // The window speaks the launcher's language: its captions and its text list, each time it shows.
  std::vector<std::string> texts;
  for (int i = 0; i < LiBoFClient->count(); ++i)
    texts.push_back(plat::Cp1250FromQString(LiBoFClient->item(i)->text()));
  CurrentLanguage.ReadSection("LiBoFClient", texts, textLanguage);
  for (size_t i = 0; i < texts.size(); ++i) {
    if (static_cast<int>(i) < LiBoFClient->count())
      LiBoFClient->item(static_cast<int>(i))->setText(Q(texts[i]));
    else
      LiBoFClient->addItem(Q(texts[i]));
  }
  textLanguage = CurrentLanguage.TranslateForm(this, textLanguage);
  Memo1->clear();
  bool idle = QueuedDownloads() == 0;
  for (QWidget* w : {static_cast<QWidget*>(BuVersion), static_cast<QWidget*>(Button1),
                     static_cast<QWidget*>(ButtonGG), static_cast<QWidget*>(ListBox1)})
    w->setEnabled(idle);
  if (!idle) Timer1->start();
}

void TFClient::closeEvent(QCloseEvent* event) {
  FormClose();
  QDialog::closeEvent(event);
}

void TFClient::FormClose() {
  AbortTransfers();
  PrBaDown->setValue(0);
  // Downloads the user closed the window on are not run at a later showing for another caller;
  // the command that asked for them is told why nothing came.
  if (!queued_.empty() || !pendingPath_.empty())
    lastFailure_ = std::string("Pobieranie przerwane przez użytkownika."_cp);
  queued_.clear();
  pendingPath_.clear();
}

void TFClient::reject() {
  FormClose();
  EndModal(mrCancel);
  hide();
}

void TFClient::Button2Click() {
  if (downloadReply_ && downloadReply_->isRunning()) StopTransfer(downloadReply_, Stop::Cancelled);
  reject();
}

void TFClient::EndModal(int result) {
  if (isModal() && isVisible()) {
    done(result);
  } else {
    setResult(result);
  }
}

void TFClient::ShowProgress(qint64 received, qint64 total) {
  if (progressPrefix_.empty()) progressPrefix_ = plat::Cp1250FromQString(Panel->text()) + ": ";
  // Packets come thousands a second: the display follows a few times a second and at the end.
  if (received != total && progressClock_.isValid() && progressClock_.elapsed() < 100) return;
  progressClock_.start();
  Panel->setText(Q(progressPrefix_ + std::to_string(received)));
  // The bar counts kilobytes once the size would not fit its range.
  int shift = total > std::numeric_limits<int>::max() ? 10 : 0;
  PrBaDown->setMaximum(total > 0 ? static_cast<int>(total >> shift) : 1);
  PrBaDown->setValue(static_cast<int>(std::min(received, total > 0 ? total : received) >> shift));
}

void TFClient::Timer1Timer() {
  Timer1->stop();
  if (QueuedDownloads() == 0) return;
  const bool single = QueuedDownloads() == 1 && !keepOpen_;
  const bool all = RunQueuedDownloads();
  if (single && all) Panel->setText("plik pobrany");
  for (QWidget* w : {static_cast<QWidget*>(BuVersion), static_cast<QWidget*>(Button1),
                     static_cast<QWidget*>(ButtonGG), static_cast<QWidget*>(ListBox1)})
    w->setEnabled(true);
  // A list's result stays in the window until the user has read it and closes it.
  if (keepOpen_) return setResult(all ? mrOk : mrCancel);
  EndModal(all ? mrOk : mrCancel);
}

bool TFClient::RunQueuedDownloads() {
  std::vector<QueuedDownload> runs = std::move(queued_);
  queued_.clear();
  if (!pendingPath_.empty())
    runs.push_back({pendingPath_, downloadHost_, downloadScheme_, targetFile_, downloadPort_, targetRefused_, check_});
  pendingPath_.clear();
  const bool summed = keepOpen_ || runs.size() > 1;
  summing_ = summed;
  std::vector<std::string> came, missed;
  // A command's download is the last one queued: its outcome is the window's result for it.
  bool lastArrived = false;
  std::string lastWhy;
  for (size_t i = 0; i < runs.size(); ++i) {
    const QueuedDownload& d = runs[i];
    // The user closed the window: what was not fetched yet is not fetched.
    if (i > 0 && !isVisible()) {
      missed.push_back(ShownTarget(d.target) + ": " + std::string("pobieranie przerwane przez użytkownika."_cp));
      continue;
    }
    downloadHost_ = d.host;
    downloadScheme_ = d.scheme;
    downloadPort_ = d.port;
    targetFile_ = d.target;
    targetRefused_ = d.refused;
    check_ = d.check;
    progressPrefix_.clear();
    if (summed) Panel->setText(Q(LocalText("down") + " " + ShownTarget(d.target)));
    // Each with the kind its caller queued it with.
    lastStatus_ = d.check.kind ? RunDownload(d.path, *d.check.kind)
                               : DownloadFailed("Nie podano, czym ma być pobierany plik."_cp.data());
    lastArrived = lastStatus_ == 200;
    lastWhy = lastFailure_;
    if (lastArrived)
      came.push_back(ShownTarget(d.target));
    else
      missed.push_back(ShownTarget(d.target) + ": " + lastFailure_);
  }
  check_ = DownloadCheck();
  summing_ = false;
  if (!summed) return missed.empty();
  const std::string count = std::to_string(came.size()) + " z " + std::to_string(runs.size());
  for (const std::string& name : came) MemoAdd("Pobrano: " + name);
  for (const std::string& line : missed) MemoAdd("Nie pobrano: " + line);
  std::string summary = "Pobrano plików: "_cp.data() + count + ".";
  if (!missed.empty()) summary += " Nie pobrano: " + std::to_string(missed.size()) + ".";
  MemoAdd(summary);
  Panel->setText(Q(summary));
  if (!keepOpen_) {
    // Downloads queued earlier and never shown ran too, but the command asked for the last one.
    lastFailure_ = lastArrived ? std::string() : lastWhy;
    return lastArrived;
  }
  lastFailure_.clear();
  if (!missed.empty()) {
    lastFailure_ = "Nie pobrano " + std::to_string(missed.size()) + " z " + std::to_string(runs.size()) +
                   std::string(" plików: "_cp);
    for (size_t i = 0; i < missed.size(); ++i) lastFailure_ += (i ? "; " : "") + missed[i];
  }
  return missed.empty();
}

int TFClient::RunDownload(const std::string& path, const FetchKind& kind) {
  lastFailure_.clear();
  std::optional<fs::path> target = plat::Root().Resolve(targetFile_);
  if (targetRefused_ || !target) return DownloadFailed("Niedozwolona nazwa pliku docelowego: "_cp.data() + targetFile_);
  // Checked before any folder is made: a linked folder of the root gets nothing made behind it.
  // Told by the name the command gave, with the simulator's separator as every text has it.
  const std::string shown = ShownTarget(targetFile_);
  if (!plat::WriteStaysInsideRoot(*target)) {
    return DownloadFailed("Nie można zapisać pliku "_cp.data() + shown +
                          std::string(": odnośnik prowadzi poza folder symulatora."_cp));
  }
  std::error_code ec;
  if (check_.makeFolders) plat::MakeFolders(target->parent_path(), ec);
  const DownloadCheck check = check_;
  // A body that is no file of its kind replaces nothing; the user learns what came and that the
  // file stayed.
  const bool existed = fs::exists(*target, ec);
  auto refuse = [&](std::string what) {
    if (!what.empty() && what.back() == '.') what.pop_back();
    return DownloadFailed(
        what + "; " +
        (existed ? shown + std::string(" pozostaje bez zmian."_cp) : std::string("nic nie zapisano.")));
  };
  // The kind's limits hold for the whole download, its redirects included.
  const TransferLimit limit = check.limit.bytes > 0 ? check.limit : downloadLimit;
  QDeadlineTimer deadline(limit.totalMs);
  const ServiceAddress service = ReadServiceAddress();
  QUrl url = web::ServiceUrl(downloadScheme_, downloadHost_, downloadPort_, path);
  for (int hop = 0; hop <= kMaxRedirects; ++hop) {
    // The body's one way to the disk: staged under the program's own name beside the target,
    // proven as it comes, and that very file moved over the target.
    BodyDoor door(*target, kind);
    if (!door.IsOpen()) return DownloadFailed(door.Error());
    QNetworkRequest request = web::MakeRequest(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, "Torvida.exe");
    // The file as it is: a packed body unpacked on the way cannot tell whether its packed stream
    // came whole, so none is asked for (and none is then unpacked by the network layer).
    request.setRawHeader("Accept-Encoding", "identity");
    request.setTransferTimeout(transferTimeoutMs);
    QNetworkReply* reply = web::Network().get(request);
    reply->setReadBufferSize(kReadBuffer);
    // Only a piece of the body is held: the rest is on its way or in the staged file.
    const qint64 maxBytes = limit.bytes;
    GuardTransfer(reply, maxBytes, static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
    downloadReply_ = reply;
    progressClock_.invalidate();
    bool writeFailed = false;
    qint64 received = 0;
    std::string chunk(kReadBuffer, '\0');
    auto drain = [&] {
      if (!reply->isOpen()) return;
      qint64 n;
      while (!writeFailed && StopOf(reply) == Stop::None &&
             (n = reply->read(chunk.data(), kReadBuffer)) > 0) {
        received += n;
        if (received > maxBytes) {
          StopTransfer(reply, Stop::TooLong);
        } else if (!door.Add(chunk.data(), static_cast<size_t>(n))) {
          writeFailed = true;
          StopTransfer(reply, Stop::Cancelled);
        }
      }
    };
    QEventLoop loop;
    connect(reply, &QNetworkReply::readyRead, &loop, drain);
    connect(reply, &QNetworkReply::downloadProgress, &loop,
            [this](qint64 r, qint64 t) { ShowProgress(r, t); });
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished()) loop.exec();
    drain();
    int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QUrl location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    QNetworkReply::NetworkError error = reply->error();
    std::string errorText = plat::Cp1250FromQString(reply->errorString());
    bool lengthKnown = false;
    const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&lengthKnown);
    QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    // Told as a word of the server's: printable, and not long.
    encoding.truncate(40);
    for (char& c : encoding)
      if (c < 0x20 || c > 0x7E) c = '?';
    const bool encoded = !encoding.isEmpty() && encoding != "identity";
    const bool chunked = reply->rawHeader("Transfer-Encoding").toLower().contains("chunked");
    const Stop stop = writeFailed ? Stop::None : StopOf(reply);
    QObject::disconnect(reply, nullptr, &loop, nullptr);
    reply->deleteLater();
    if (stop != Stop::None) {
      door.Abort();
      return refuse(StopText(stop, maxBytes, limit.totalMs, transferTimeoutMs));
    }
    std::string server = url.host().toStdString();
    if (url.port() > 0) server += ":" + std::to_string(url.port());
    if (status >= 300 && status < 400 && location.isValid()) {
      door.Abort();
      Panel->setText("Redirect");
      url = url.resolved(location);
      // Only the web's own schemes are fetched: a file of this machine or an FTP server is not.
      if (url.scheme() != "http" && url.scheme() != "https")
        return refuse("Odrzucone przekierowanie do adresu "_cp.data() + plat::Cp1250FromQString(url.toString()) +
                      std::string(" (pobierać można tylko przez http i https)."_cp));
      // What the service names is fetched from the service only, a redirect included.
      if (check.serviceHostsOnly &&
          (url.scheme().toStdString() != service.scheme ||
           !IsServiceHost(url.host().toStdString() + (url.port() > 0 ? ":" + std::to_string(url.port()) : ""),
                          ServerDomain, service.port, SchemePort(service.scheme)))) {
        return refuse("Odrzucone przekierowanie poza serwer: "_cp.data() + plat::Cp1250FromQString(url.toString()));
      }
      continue;
    }
    if (error == QNetworkReply::NoError && status >= 200 && status < 300 && !writeFailed) {
      // A part of a file is never the file: no download asks for a range.
      if (status != 200) {
        door.Abort();
        return refuse("Serwer "_cp.data() + server + std::string(" odpowiedział kodem HTTP "_cp) +
                      std::to_string(status) +
                      (status == 206 ? std::string(" (część pliku, o którą nie proszono)"_cp)
                                     : std::string(" zamiast 200")));
      }
      // A packed body never asked for is no file of its kind as it stands.
      if (encoded) {
        door.Abort();
        return refuse("Serwer "_cp.data() + server +
                      std::string(" przysłał plik spakowany (Content-Encoding: "_cp) + encoding.toStdString() +
                      std::string("), o co nie proszono"_cp));
      }
      if (lengthKnown && received != announced) {
        door.Abort();
        return refuse("Odpowiedź serwera jest krótsza niż zapowiedziana (bajtów: "_cp.data() +
                      std::to_string(received) + " z " + std::to_string(announced) + ")");
      }
      // A success with no body at all is a server's fault, not the file asked for, whatever its
      // kind; a body sent in parts whose framing broke ends so too.
      if (received == 0) {
        door.Abort();
        if (chunked)
          return refuse("Serwer "_cp.data() + server +
                        std::string(" przysłał odpowiedź w częściach (chunked) z uszkodzonym podziałem"_cp));
        return refuse("Serwer "_cp.data() + server + " przysłał pusty plik"_cp.data());
      }
      if (std::string why = door.Verdict(StagedArchiveFault); !why.empty()) {
        const bool written = door.Error().empty();
        door.Abort();
        if (!written) return DownloadFailed(why);
        // 7-Zip's words stand by themselves; the proof's follow "Odpowiedź serwera".
        return refuse(why.rfind("Pobrane archiwum", 0) == 0 ? why : "Odpowiedź serwera "_cp.data() + why);
      }
      if (!door.Commit()) return DownloadFailed(door.Error());
      return 200;
    }
    door.Abort();
    const int result = status == 401 || error == QNetworkReply::AuthenticationRequiredError ? 401 : 404;
    if (writeFailed) return DownloadFailed(door.Error(), result);
    std::string why = TransferFailureText(error, status, server);
    if (why.empty()) why = "Serwer "_cp.data() + server + std::string(" nie przysłał pliku: "_cp) + errorText;
    // What stayed is told with the cause.
    if (!why.empty() && why.back() == '.') why.pop_back();
    why += "; " + (existed ? shown + std::string(" pozostaje bez zmian."_cp) : std::string("nic nie zapisano."));
    // Told after a word of ours: the memo's lines are read as the service's commands.
    if (!summing_) MemoAdd("Błąd pobierania: "_cp.data() + why);
    lastFailure_ = why;
    return result;
  }
  return refuse("Zbyt wiele przekierowań: "_cp.data() + plat::Cp1250FromQString(url.toString()));
}

int TFClient::DownloadFailed(const std::string& why, int status) {
  // A list's run tells each file's cause once, in its "Nie pobrano" line.
  if (!summing_) MemoAdd(why);
  lastFailure_ = why;
  return status;
}

// --- solve query ----------------------------------------------------------------------------

void TFClient::AddListFile(const std::string& name, SymItem* item) {
  ListBox1->addItem(Q(name));
  listItems_.push_back(item);
}

void TFClient::ListBox1Click() {
  int row = ListBox1->currentRow();
  // While a post waits the query would be dropped, and the list, disabled for its reply, would
  // never be enabled again.
  if (row < 0 || infoBusy_) return;
  Memo1->clear();
  solveNames.clear();
  SymItem* item = row < static_cast<int>(listItems_.size()) ? listItems_[row] : nullptr;
  std::set<const SymItem*> seen;
  // The clicked file, then each file that includes it, up to the scenery file.
  while (item && seen.insert(item).second) {
    solveNames.push_back(plat::LowerCase1250(item->FileName()));
    SymPack* owner = item->Owner();
    SymBuffer* source = owner ? owner->Source() : nullptr;
    if (!source || (source->TypeId() != symtype::File && source->TypeId() != symtype::Scenery)) break;
    item = source;
  }
  if (solveNames.empty()) return;
  ListBox1->setEnabled(false);
  RequestSolve(solveNames);
}
