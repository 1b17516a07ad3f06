/*
 * Holds the launcher's shared settings and state, with the small functions that work on them:
 * reading the settings, opening windows, choosing the service's host, the update question,
 * splitting comma-separated text and finding free file names. Windows are reached through the
 * functions stored in Faces(), and an opener whose function is empty does nothing. Uses of
 * ProgramIni here test it for null first, so the readers give the caller's default while no
 * settings are loaded.
 */
#include "shell/Globals.h"
#include "shell/Storelist.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <cmath>

#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/DateTime.h"
#include "platform/Process.h"
#include "platform/RootPath.h"
#include "scenery/Symstatements.h"
#include "shell/Documents.h"
#include "shell/Language.h"
#include "shell/Webservice.h"

std::unique_ptr<plat::IniFile> ProgramIni;

const std::string ProgramVersion = "22.3.157.17266";
const std::string InstallBatchName = "INSTALL.BAT";
// The service's host is no part of this build; a reserved name never reaches anybody else's host.
std::string ServerDomain = "varnolet.example";  // [VARNOLET] "server" may name another
// Must stay below ServerDomain, because globals of one file are initialised in order. It is a copy
// and does not follow a later change of the domain by itself.
std::string ServerHost = ServerDomain;
std::string Purpose = "none";
std::string GisDataFolder = "gisdata\\";
const std::string MapTileFolder = "pl4000px";
std::string OrthoSetFolder = "pl4000px";
const std::string ProgramDataFolder = "varnolet\\";
const std::string VsfDataFolder = "vsfdata\\";
const std::string VsfDataName = "VSFDATA";
std::string SurveyId;
std::string PendingInstallerScript;
int8_t UserMode = 0;
uint32_t ProgramColours[4] = {clBtnFace, clWindow, clInfoBk, clBtnFace};
std::string TextureExtension = "TGA";
// One setting: the library's scan and the vehicles' file look-ups read the scenery model's value.
std::string& PhysicsExtension = DefaultPhysicsExt;
int32_t StandaloneStart = 0;
std::string ExeName;
std::string FileToRun;
bool StockRescanPending = false;
bool SceneryListStale = false;
bool StoreListStale = false;
std::function<void()> CheckProgramVersionHook;

long long IniInt(const char* section, const char* key, long long def) {
  return ProgramIni ? ProgramIni->ReadInteger(section, key, def) : def;
}

std::string IniText(const char* section, const char* key, const std::string& def) {
  return ProgramIni ? ProgramIni->ReadString(section, key, def) : def;
}

// Gives a reference, so assigning to it replaces the opener for later callers. False means refused
// as well as not opened.
DocumentOpener& DocumentOpenerRef() {
  // Documents and web pages only: a program (or an address whose handler might be one) never
  // reaches the desktop.
  static DocumentOpener opener = [](const std::string& url) {
    if (RefusedDocument(url)) return false;
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
  };
  return opener;
}

FaceWindows& Faces() {
  static FaceWindows faces;
  return faces;
}

// Only the key's length of 32 and a user name that is not empty are checked, not whether the
// service accepts them.
bool LauncherLoginComplete() {
  if (!Faces().launcherLogin) return false;
  const auto [user, key] = Faces().launcherLogin();
  return key.size() == 32 && !user.empty();
}

void QuitIfStandalone() {
  if (StandaloneStart == 1 && Faces().closeSplash) Faces().closeSplash();
}

void OpenEditor() {
  if (!Faces().editor) return;
  if (QWidget* w = Faces().editor()) w->show();
}

void OpenInstaller(const std::string& scriptPath, int mode) {
  if (!Faces().installer) return;
  // The window has to be made before installerOpen is called; its pointer is not needed here.
  Faces().installer();
  if (Faces().installerOpen) Faces().installerOpen(scriptPath, mode);
}

void OpenInstallerForSite(const std::string& site) {
  if (!Faces().installer) return;
  Faces().installer();
  // The site is set before the pending work is opened, so that work finds the new ServerHost. No
  // web client is made at this point.
  SetServerSite(false, site);
  if (Faces().installerOpenPending) Faces().installerOpenPending();
}

void OpenServerWindow() {
  if (!Faces().server) return;
  if (QWidget* w = Faces().server()) w->show();
}

void OpenRelayWindow() {
  if (!Faces().relay) return;
  if (QWidget* w = Faces().relay()) {
    w->show();
    w->raise();
  }
}

bool SetServerSite(bool createClient, const std::string& site) {
  ApplyServiceAddress();
  // "." stands for the bare domain, "abc" puts "abc." in front of it, and an empty site skips this
  // step. The host is set before the client is created. The result tells whether the login is
  // complete, not whether a client was made.
  if (!site.empty()) ServerHost = site == "." ? ServerDomain : site + "." + ServerDomain;
  if (createClient) CreateWebClient();
  return LauncherLoginComplete();
}

std::string SplashText(const std::string& key) {
  // Not translated: they are shown before any language is chosen.
  static const std::string_view kTexts[][2] = {
      {"7zip", "Pobrać 7-Zip (7za.exe) z varnolet.example?"_cp},
      {"check", "Sprawdzić, czy jest nowsza?"_cp},
      {"no7", "Nie posiadasz programu 7-Zip"_cp},
      {"ver", "Aktualna wersja to"},
      {"fix", "Sugerowana zmiana w VARNOLET.INI"},
  };
  for (const auto& row : kTexts)
    if (key == row[0]) return std::string(row[1]);
  return {};
}

std::string Find7Zip() { return plat::Find7ZipExecutable(IniText("VARNOLET", "7zip", "")); }

// Works in whole days. With checktime 45007 and a delay of 7, day 45006 passes quietly; day 45007
// asks and stores 45014, even if the user cancels. Without a stored time nothing is asked and only
// the next date is set, 14 days on by default. A delay of 0 runs the check at each call without
// asking.
bool CheckForUpdates(int forcedTime) {
  long long t = forcedTime;
  if (t == 0) t = IniInt("VARNOLET", "checktime", 0);
  long long delay = IniInt("VARNOLET", "checkdelay", t != 0 ? 7 : 14);
  if (delay > 30) delay = 30;
  long long today = static_cast<long long>(std::floor(plat::Now()));
  if (!(today < t && delay != 0)) {
    if (t >= 1) {
      bool run = true;
      if (delay != 0)
        run = plat::Ask(SplashText("check"), SplashText("ver") + " " + ProgramVersion,
                        plat::AskButtons::OkCancel) == plat::AskAnswer::Ok;
      if (run && CheckProgramVersionHook) CheckProgramVersionHook();
    }
    // Unsaved, the question would come back at every start: the user learns why.
    if (ProgramIni && !ProgramIni->WriteInteger("VARNOLET", "checktime", today + delay))
      plat::ShowMessage(LauncherText("checksave") + " " + ProgramIni->LastError(), "Varnolet",
                        plat::AskIcon::Error);
  }
  // Tells whether a file is waiting to be run, not whether a check took place.
  return !FileToRun.empty();
}

// Replaces the first occurrence only: "." by "-" turns "a.b.c" into "a-b.c". False leaves the text
// as it was.
bool ReplaceInText(std::string& text, const std::string& search, const std::string& replacement) {
  if (search.empty()) return false;
  size_t at = text.find(search);
  if (at == std::string::npos) return false;
  text.replace(at, search.size(), replacement);
  return true;
}

void BlankControlChars(std::string& text) {
  // The cast matters where char is signed: Windows-1250 letters from 0x80 up would be negative
  // there and be blanked.
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
}

void NextCsvField(const std::string& text, size_t& cursor, std::string& field) {
  field.clear();
  if (cursor >= text.size() || text[cursor] == '\0') return;
  size_t start = cursor;
  // Steps over quoted stretches so that commas inside them do not end the field. A doubled quote
  // closes one stretch and opens the next: from "a,""b""",c the field is a,"b" and the cursor
  // stops at c.
  while (cursor < text.size() && text[cursor] == '"') {
    size_t close = text.find('"', cursor + 1);
    cursor = close == std::string::npos ? text.size() : close + 1;
  }
  size_t comma = text.find(',', cursor);
  if (comma == std::string::npos) comma = text.size();
  cursor = comma;
  std::string raw = text.substr(start, cursor - start);
  if (cursor < text.size() && text[cursor] == ',') ++cursor;
  if (!raw.empty() && raw[0] == '"') {
    // Text behind the last quote is dropped with it. If the opening quote is the only one, just
    // that is removed.
    size_t last = raw.rfind('"');
    raw = last > 0 ? raw.substr(1, last - 1) : raw.substr(1);
  }
  // Doubled quotes become one, in one pass: a long line of quotes costs no more than its length.
  field.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    field += raw[i];
    if (raw[i] == '"' && i + 1 < raw.size() && raw[i + 1] == '"') ++i;
  }
  BlankControlChars(field);
}

namespace {

bool NumberedNameExists(const std::string& name) {
  std::error_code ec;
  // A failed look-up counts as no such file, which ends the search in NextFreeNumberedName.
  return std::filesystem::exists(plat::Root().ResolveUser(name), ec);
}

}  // namespace

// Takes the number off the name and counts on from it until no such file exists: "wall_3.tga"
// becomes "wall_5.tga" when "wall_4.tga" is there.
std::string NextFreeNumberedName(const std::string& name, int* counter) {
  std::string base = name;
  size_t dot = base.rfind('.');
  size_t underscore = base.rfind('_');
  // A folder's "_" never counts, whichever separator the path uses.
  size_t slash = base.find_last_of("\\/");
  int n = counter ? *counter : 0;
  bool counts = underscore != std::string::npos && (slash == std::string::npos || underscore > slash) &&
                dot != std::string::npos && underscore < dot && underscore + 1 < base.size() &&
                static_cast<unsigned char>(base[underscore + 1]) <= '9';
  if (counts) {
    auto v = plat::IniTextToInteger(base.substr(underscore + 1, dot - underscore - 1));
    // Text that gives no number, or one outside 0 to 999999999, starts from 0; the upper limit
    // keeps the counting below away from int's overflow.
    n = v && *v >= 0 && *v < 1000000000 ? static_cast<int>(*v) : 0;
    base.erase(underscore, dot - underscore);
    // The larger number wins: with 3 in the name and 7 in the counter, the first name tried has 8.
    if (counter && *counter > n) n = *counter;
  }
  std::string candidate;
  size_t insertAt = base.rfind('.');
  if (insertAt == std::string::npos) insertAt = 0;
  do {
    ++n;
    candidate = base;
    candidate.insert(insertAt, "_" + std::to_string(n));
  } while (NumberedNameExists(candidate));
  if (counter) *counter = n;
  return candidate;
}

std::string NextEditName(const std::string& name) {
  int k = static_cast<int>(IniInt("EDITS", name.c_str(), 0));
  size_t underscore = name.rfind('_');
  // A name that already carries a number continues from it and gets no entry in EDITS. Other names
  // store their last number there, so after 4 the next try is 5 even if a lower one has become
  // free.
  if (k == 0 && underscore != std::string::npos && underscore + 1 < name.size() &&
      static_cast<unsigned char>(name[underscore + 1]) <= '9')
    return NextFreeNumberedName(name, nullptr);
  std::string result = NextFreeNumberedName(name, &k);
  if (ProgramIni) ProgramIni->WriteInteger("EDITS", name, k);
  return result;
}

// Runs of commas, spaces and control characters count as one separator, so a,,b gives two words
// and an empty word needs "". Inside quotes separators are kept and a doubled quote gives one; an
// unclosed quote runs to the end of the line.
std::vector<std::string> SplitCommaText(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  auto isSep = [](char c) { return c == ',' || static_cast<unsigned char>(c) <= ' '; };
  while (i < line.size()) {
    while (i < line.size() && isSep(line[i])) ++i;
    if (i >= line.size()) break;
    std::string w;
    if (line[i] == '"') {
      ++i;
      while (i < line.size()) {
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            w += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        w += line[i++];
      }
    } else {
      while (i < line.size() && !isSep(line[i])) w += line[i++];
    }
    words.push_back(w);
  }
  return words;
}
