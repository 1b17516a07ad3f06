// The download rule: every body from the network reaches the disk through one door (BodyDoor,
// shell/Fetchkind.h) that proves the kind its caller named. Two checks read the program's sources:
// - the door's inner parts: a transfer started (the network manager's get/post, another manager
//   made), a transfer run (RunDownload), a received body read off its reply, and the door or the
//   proof made, each only where kDoorParts allows it: a transfer of its own around the door fails
//   here whatever the functions it calls are named;
// - the kind: a fetch (DownloadFile, QueueDownload, RequestDownload) or a download's check whose
//   kind proves little: a file the service names by itself (FetchKind::ServiceFile, only "no web
//   page"), a kind chosen by the file's name (FetchKindOfName), or one handed on through a
//   variable, a parameter of a lambda or a template. Each such place stands in kAllowed.
// Each allowance has its reason and number of statements, or the check fails and names the place.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "SourceScan.h"

namespace fetch_kind_check {
namespace {

using source_scan::Allowance;
using source_scan::Source;
using Finding = source_scan::Use;

// The calls that start or run a download, and which of their arguments is the kind.
const std::pair<const char*, size_t> kFetches[] = {
    {"DownloadFile", 2}, {"QueueDownload", 2}, {"RequestDownload", 2}, {"RunDownload", 1}};

const std::vector<Allowance> kAllowed = {
    {"shell/Webservice.cpp", "RequestDownload", 1, "hands its caller's kind on to the client window"},
    {"shell/Webservice.cpp", "DownloadFile", 1, "hands its caller's kind on to RequestDownload"},
    {"launcher/Fmainsettings.cpp", "BuPobierzClick", 1,
     "the missing files of a scenery are any of its files: texts, pictures and archives are proven as "
     "their names say, other names (textures, models) are files of the service, only no web page"},
    {"editor/Fkatalog.cpp", "TFKatalog", 1,
     "the window's hook hands on the kind its fetches name: a table with the fields the window reads, "
     "the picture package an add-on script"},
    {"addons/Installer.cpp", "AddonSession", 1,
     "hands on the kind its callers name: a script, a preview picture, an archive by the script's length "
     "and CRC, the index an INI of its categories"},
    {"addons/Fclient.cpp", "QueueDownload", 1, "keeps its caller's kind for the download it queues"},
    {"addons/Fclient.cpp", "RunQueuedDownloads", 1, "runs each queued download with the kind it was queued with"},
    {"addons/Fclient.cpp", "FetchReplyFile", 1,
     "a reply line names its file and nothing more: the name is all the program knows of its kind"},
};

// The door's inner parts and the places they belong to.
const std::vector<Allowance> kDoorParts = {
    {"addons/Webtransfer.cpp", "Network", 1, "the one network manager of the process"},
    {"addons/Fclient.cpp", "StartPost", 1, "every post of the client; its reply is read into memory by Collect"},
    {"addons/Fclient.cpp", "Collect", 2,
     "a post's reply, held in memory up to the post's limit and handled by its tag, never written as a file"},
    {"addons/Fclient.cpp", "RunDownload", 3,
     "the door: the one transfer whose body reaches the disk, each piece through BodyDoor"},
    {"addons/Fclient.cpp", "RunQueuedDownloads", 1, "runs the downloads QueueDownload prepared with their kinds"},
    {"addons/Fclient.cpp", "FetchReplyFile", 1, "runs a reply line's file with the kind set just before"},
    {"addons/Fclient.cpp", "OfferNewVersion", 1, "runs the archive QueueDownload prepared as an archive"},
};

// Whether the word at `at` (of length `n`) stands alone and is no qualifier or qualified member.
bool BareWord(const std::string& text, size_t at, size_t n) {
  if (at > 0 && source_scan::WordChar(text[at - 1])) return false;
  if (at + n < text.size() && source_scan::WordChar(text[at + n])) return false;
  if (at >= 2 && text.compare(at - 2, 2, "::") == 0) return false;
  size_t after = at + n;
  while (after < text.size() && text[after] == ' ') ++after;
  return text.compare(after, 2, "::") != 0;
}

// Whether a type name ending at `end` is only pointed to or referred to (no object of it made).
bool PointerOrReference(const std::string& text, size_t end) {
  while (end < text.size() && text[end] == ' ') ++end;
  return end < text.size() && (text[end] == '*' || text[end] == '&');
}

// The door's inner parts in a source: where a transfer starts or runs, a received body is read, or
// the door or its proof is made.
std::vector<Finding> FindDoorParts(const std::string& name, const Source& source) {
  std::vector<Finding> out;
  const std::string& code = source.Code();
  const bool header = name.size() > 2 && name.compare(name.size() - 2, 2, ".h") == 0;
  static const std::regex kStart(
      R"((Network\s*\(\s*\)\s*\.\s*(get|post|put|head|sendCustomRequest|deleteResource)\s*\()|)"
      R"((new\s+QNetworkAccessManager\b)|(\bQNetworkAccessManager\s+[A-Za-z_]\w*\s*([;({=]|$))|)"
      R"(((\.|->)\s*(get|post|put|head|sendCustomRequest)\s*\(\s*(QNetworkRequest\b|(web::)?MakeRequest\s*\(|request\b)))");
  static const std::regex kRun(R"(\bRunDownload\s*\()");
  static const std::regex kRead(R"((\.|->)\s*(read|readAll|readLine|peek)\s*\()");
  static const std::regex kWrite(
      R"(\b(AtomicFileWriter|WriteFileAtomic|QSaveFile|ofstream|fwrite|fputs|AppendToFile)\b|(\.|->|::)\s*write\s*\()");
  // The functions that hold a network reply: what they read is a received body.
  std::vector<std::pair<size_t, size_t>> replyFunctions;
  for (const source_scan::Function& f : source.Functions())
    if (code.substr(f.begin, f.end - f.begin).find("QNetworkReply") != std::string::npos)
      replyFunctions.emplace_back(f.begin, f.end);
  for (const source_scan::Statement& s : source.Statements()) {
    if (s.directive) continue;
    const std::string text = code.substr(s.begin, s.end - s.begin);
    std::vector<std::string> what;
    if (std::regex_search(text, kStart)) what.push_back("a transfer started");
    // A definition or declaration of the run is none.
    if (std::regex_search(text, kRun) && text.find("int TFClient::RunDownload") == std::string::npos &&
        text.find("int RunDownload(const") == std::string::npos)
      what.push_back("a transfer run");
    const bool inReply = std::any_of(replyFunctions.begin(), replyFunctions.end(),
                                     [&](const auto& f) { return s.begin >= f.first && s.begin < f.second; });
    if (inReply && std::regex_search(text, kRead)) what.push_back("a received body read");
    // Only the door writes a body: a function holding a reply writes no file.
    if (inReply && std::regex_search(text, kWrite)) what.push_back("a received body written");
    if (!header)
      for (const char* part : {"BodyDoor", "BodyProof"}) {
        const std::string word = part;
        for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
          if (BareWord(text, at, word.size()) && !PointerOrReference(text, at + word.size())) {
            what.push_back(std::string("the door's part ") + part + " made");
            break;
          }
      }
    for (const std::string& w : what)
      out.push_back({name, source.FunctionAt(s.begin), s.begin, source.LineOf(s.begin), w, source.Flat(s)});
  }
  return out;
}

std::vector<Finding> FindDoorParts(const std::string& text) { return FindDoorParts("planted.cpp", Source(text)); }

// Calls of a fetch in the source whose kind is no named kind of its own.
std::vector<Finding> FindLooseFetches(const std::string& name, const Source& source) {
  std::vector<Finding> out;
  const std::string& code = source.Code();
  for (const source_scan::Statement& s : source.Statements()) {
    if (s.directive) continue;
    const std::string text = code.substr(s.begin, s.end - s.begin);
    for (const auto& [fetch, kindAt] : kFetches) {
      const std::string word = fetch;
      for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        if (at > 0 && source_scan::WordChar(text[at - 1])) continue;
        size_t open = at + word.size();
        while (open < text.size() && text[open] == ' ') ++open;
        if (open >= text.size() || text[open] != '(') continue;
        const std::vector<std::string> args = source_scan::SplitArguments(source_scan::Arguments(text, open));
        // A declaration or definition: its parameters have types.
        bool declared = false;
        for (const std::string& a : args)
          declared = declared || a.find("std::string&") != std::string::npos || a.rfind("const ", 0) == 0;
        if (declared) continue;
        const std::string kind = args.size() > kindAt ? args[kindAt] : std::string();
        // FetchKind::Of takes any kind, the file of the service too: it names none of its own.
        const bool named = kind.rfind("FetchKind::", 0) == 0 &&
                           kind.rfind("FetchKind::ServiceFile", 0) != 0 &&
                           kind.rfind("FetchKind::Of", 0) != 0;
        if (named) continue;
        out.push_back(
            {name, source.FunctionAt(s.begin), s.begin, source.LineOf(s.begin + at),
             kind.empty() ? std::string("a fetch that names no kind") : "a fetch of the kind " + kind,
             source.Flat(s)});
      }
    }
    // A download's check given its kind ("check_.kind = ...", "check.kind.emplace(...)").
    static const std::regex kSet(R"(\bcheck_?\s*\.\s*kind\s*(=(?!=)|\.\s*emplace\s*\()\s*([^;]*))");
    std::smatch m;
    if (std::regex_search(text, m, kSet)) {
      std::string kind = m[2].str();
      while (!kind.empty() && (kind.back() == ' ' || kind.back() == ')' || kind.back() == ';')) kind.pop_back();
      const bool named = kind.rfind("FetchKind::", 0) == 0 && kind.rfind("FetchKind::ServiceFile", 0) != 0 &&
                         kind.rfind("FetchKind::Of", 0) != 0;
      if (!named)
        out.push_back({name, source.FunctionAt(s.begin), s.begin, source.LineOf(s.begin),
                       "a download's check of the kind " + kind, source.Flat(s)});
    }
  }
  return out;
}

std::vector<Finding> FindLooseFetches(const std::string& text) {
  return FindLooseFetches("planted.cpp", Source(text));
}

TEST(FetchKindRule, EveryBodyFromTheNetworkGoesThroughTheDoor) {
  std::vector<Finding> found;
  for (const source_scan::SourceFile& file : source_scan::ProgramSources()) {
    auto more = FindDoorParts(file.name, file.source);
    found.insert(found.end(), more.begin(), more.end());
  }
  for (const std::string& fault : source_scan::Unallowed(found, kDoorParts)) ADD_FAILURE() << fault;
}

TEST(FetchKindRule, TheCheckFindsATransferAroundTheDoor) {
  struct Row {
    const char* what;
    const char* code;
    size_t found;
  };
  const std::vector<Row> rows = {
      {"a reply line's fetch of its own: a transfer, its body read and written",
       "bool TFClient::FetchReplyFile(const ReplyLine& line) {\n"
       "  QNetworkReply* reply = web::Network().get(web::MakeRequest(url));\n"
       "  loop.exec();\n"
       "  const QByteArray body = reply->readAll();\n"
       "  if (!body.startsWith('<')) plat::WriteFileAtomic(*disk, body.toStdString());\n"
       "}",
       3},
      {"a download of its own that stages a body beside its target",
       "int TFClient::RunDownload(const std::string& path) {\n"
       "  plat::AtomicFileWriter writer(writeTo);\n"
       "  QNetworkReply* reply = web::Network().get(request);\n"
       "  while ((n = reply->read(chunk.data(), kReadBuffer)) > 0) writer.Write(chunk.data(), n);\n"
       "}",
       3},
      {"a reply line's fetch through the run with a check of its own and no kind",
       "bool TFClient::FetchReplyFile(const ReplyLine& line) {\n"
       "  check_ = DownloadCheck();\n"
       "  check_.test = [](const QByteArray& head) { return head.startsWith('<') ? \"web\" : \"\"; };\n"
       "  const int status = RunDownload(path);\n"
       "}",
       1},
      {"a post's reply read in pieces",
       "void F() { QNetworkReply* r = web::Network().post(request, body);\n while (r->bytesAvailable()) out += r->read(4096); }",
       2},
      {"a manager of its own", "void F() { QNetworkAccessManager manager; auto* r = manager.get(request); }", 2},
      {"a manager made", "void F() { auto* m = new QNetworkAccessManager(this); m->get(QNetworkRequest(url)); }", 2},
      {"a lambda that starts a transfer", "void F() { auto go = [&] { return web::Network().get(request); }; go(); }",
       1},
      {"the door made elsewhere", "void F() { BodyDoor door(path, FetchKind::Jpeg()); door.Add(p, n); }", 1},
      {"the door made in a template",
       "template <class T> void Stage(const T& t) { auto door = std::make_unique<BodyDoor>(t.path, t.kind); }", 1},
      {"the proof of a body used by itself", "void F() { BodyProof proof(FetchKind::Ini({})); proof.Add(p, n); }",
       1},
      // Definitions, qualified names, comments and texts are no parts.
      {"definitions", "bool BodyDoor::Commit() { return writer_.Commit(); }\nint TFClient::RunDownload(const std::string& path) {}",
       0},
      {"a comment and a text", "void F() { // web::Network().get(request)\n Say(\"RunDownload(x) reply->read(1)\"); }", 0},
      {"a file read where no reply is", "void F() { QFile f(n); f.open(QIODevice::ReadOnly); d = f.readAll(); }", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(FindDoorParts(row.code).size(), row.found);
  }
}

TEST(FetchKindRule, EveryFetchNamesTheKindOfItsBody) {
  std::vector<Finding> found;
  for (const source_scan::SourceFile& file : source_scan::ProgramSources()) {
    auto more = FindLooseFetches(file.name, file.source);
    found.insert(found.end(), more.begin(), more.end());
  }
  // A fetch that names no kind at all is allowed nowhere: no download has a kind by default.
  std::erase_if(found, [](const Finding& f) {
    if (f.what != "a fetch that names no kind") return false;
    ADD_FAILURE() << f.file << ":" << f.line << " (" << f.what << "): " << f.text;
    return true;
  });
  for (const std::string& fault : source_scan::Unallowed(found, kAllowed)) ADD_FAILURE() << fault;
}

TEST(FetchKindRule, TheCheckFindsAFetchWithoutAKindOfItsOwn) {
  struct Row {
    const char* code;
    size_t found;
  };
  const std::vector<Row> rows = {
      {"void F() { DownloadFile(url, \"download\\\\a.jpg\", FetchKind::Jpeg(), &why); }", 0},
      {"void F() { client->QueueDownload(url,\n  name, FetchKind::Ini({\"A\", \"B\"})); }", 0},
      {"void F() { DownloadFile(url, target, &why); }", 1},
      {"void F() { RequestDownload(\"/x.php\", \"download\\\\x.txt\"); }", 1},
      {"void F() { DownloadFile(url, f, FetchKind::ServiceFile(), &why); }", 1},
      {"void F() { DownloadFile(url, f, FetchKind::Of(BodyKind::ServiceFile), &why); }", 1},
      {"void F() { client->QueueDownload(n, n, FetchKindOfName(n)); }", 1},
      {"void F(const FetchKind& k) { if (DownloadFile(u, t, k) != mrOk) return; }", 1},
      // A kind handed through a variable, a lambda's parameter or a template's.
      {"void F() { FetchKind k = FetchKind::Jpeg();\n client->QueueDownload(u, n, k); }", 1},
      {"void F() { auto get = [&](const FetchKind& kind) { return DownloadFile(u, t, kind, &why); }; }", 1},
      {"template <class Kind> int Fetch(const std::string& u, Kind kind) { return DownloadFile(u, \"a.txt\", kind); }",
       1},
      // The reply line's form: the check of a transfer given a kind by the name, or none named.
      {"void F() { check_ = DownloadCheck();\n check_.kind = FetchKindOfName(local);\n RunDownload(path, FetchKind::Jpeg()); }",
       1},
      {"void F() { check_ = DownloadCheck();\n check_.test = Head;\n const int status = RunDownload(path); }", 1},
      {"void F() { const int status = RunDownload(path, FetchKindOfName(local)); }", 1},
      {"void F() { check_.kind = kind; }", 1},
      {"void F() { check.kind.emplace(FetchKind::Of(BodyKind::ServiceFile)); }", 1},
      {"void F() { check_.kind = FetchKind::SceneryText(); }", 0},
      // Declarations, comments and longer names are no fetches.
      {"int DownloadFile(const std::string& url, const std::string& targetFile, const FetchKind& kind);", 0},
      {"void F() { RunDownloadFile(a, b); }  // DownloadFile(a, b)", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    EXPECT_EQ(FindLooseFetches(row.code).size(), row.found);
  }
}

}  // namespace
}  // namespace fetch_kind_check
