// The program speaks Polish: the texts a user reads are Polish. A text is English when a word of it
// is a common English word of user interfaces that is no Polish word; the texts looked at are file
// dialogs' filters wherever they stand, and every literal given to a call that shows text: window
// and message-box titles, file-dialog captions, labels, buttons, tool tips, tabs, menus. The few
// English ones the program's design gives word for word ("CityGML files", "Server ruchu") are
// listed here; any other English one in the sources is a fault.
// The sources are read through the shared lexer (SourceScan.h), a call over its whole statement.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <cctype>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "SourceScan.h"

namespace text_check {
namespace {

using source_scan::Source;
using source_scan::Statement;

// Common English words of user interfaces. None of them is a Polish word too: "data", "program",
// "import", "format", "start", "stop", "menu", "status", "test", "model", "list", "most", "pole",
// "to", "on", "no", "one" and "ten" are, and stand nowhere here.
const std::set<std::string> kEnglishWords = {
    "about",       "account",       "action",      "actions",   "add",       "added",
    "address",     "advanced",      "all",         "already",   "and",       "angle",
    "any",         "application",   "apply",       "archive",   "archives",  "are",
    "author",      "back",          "backup",      "be",        "bitmap",    "bitmaps",
    "bottom",      "bridge",        "browse",      "build",     "button",    "cancel",
    "cannot",      "cell",          "cells",       "change",    "changed",   "changes",
    "check",       "checked",       "choose",      "clear",     "close",     "color",
    "colour",      "column",        "command",     "commands",  "comment",   "complete",
    "completed",   "configuration", "configure",   "confirm",   "connect",   "connected",
    "connection",  "contents",      "convert",     "copy",      "could",     "count",
    "create",      "created",       "current",     "date",      "default",   "delete",
    "description", "destination",   "details",     "directory", "disable",   "disabled",
    "discard",     "document",      "documents",   "done",      "download",  "downloads",
    "edit",        "editor",        "empty",       "enable",    "enabled",   "enter",
    "error",       "errors",        "exists",      "exit",      "export",    "exported",
    "extractor",   "failed",        "file",        "files",     "filter",    "filters",
    "find",        "finished",      "first",       "folder",    "folders",   "for",
    "found",       "from",          "general",     "generate",  "generated", "grid",
    "height",      "help",          "hidden",      "hide",      "image",     "images",
    "include",     "information",   "input",       "insert",    "install",   "invalid",
    "item",        "items",         "keep",        "language",  "last",      "latest",
    "layer",       "layers",        "left",        "length",    "line",      "lines",
    "load",        "loaded",        "loading",     "location",  "missing",   "modified",
    "more",        "name",          "network",     "new",       "next",      "none",
    "not",         "number",        "object",      "objects",   "of",        "only",
    "open",        "options",       "other",       "output",    "overwrite", "page",
    "password",    "paste",         "path",        "picture",   "pictures",  "please",
    "point",       "points",        "preferences", "preview",   "previous",  "print",
    "progress",    "properties",    "property",    "question",  "quit",      "read",
    "ready",       "recent",        "redo",        "refresh",   "reload",    "remove",
    "rename",      "replace",       "report",      "reset",     "restore",   "right",
    "road",        "roads",         "route",       "running",   "save",      "saved",
    "scenery",     "search",        "select",      "selected",  "server",    "setting",
    "settings",    "show",          "signal",      "signals",   "simulator", "size",
    "source",      "speed",         "station",     "stations",  "success",   "summary",
    "switch",      "switches",      "target",      "text",      "texts",     "texture",
    "textures",    "the",           "this",        "time",      "tool",      "tools",
    "track",       "tracks",        "train",       "trains",    "triangles", "type",
    "undo",        "unknown",       "unsaved",     "update",    "upload",    "user",
    "value",       "values",        "vehicle",     "vehicles",  "version",   "view",
    "wait",        "warning",       "welcome",     "when",      "where",     "width",
    "window",      "with",          "write",       "written",   "yes",       "your"};

// The English texts the program has always shown word for word (window titles and filters users know).
const std::set<std::string> kDesignedFilterNames = {
    "CityGML files",           "Text",          "RAR archive", "ZIP archive",
    "self extractor",          "7-Zip archive", "Bitmaps",     "Include files",
    "Include files with mask", "Model files",   "FIZ files",   "Texture files"};
const std::set<std::string> kDesignedTitles = {"Server ruchu", "Advanced Tram Simulator :: Varnolet ",
                                               "Train Driver 2"};
// The BVE face's own texts, English as the window has always had them.
const std::set<std::string> kDesignedTexts = {"Convert route to VSF", "Quit", "Under construction"};

// Whether a text is English: it holds no Polish letter, and at least half of its words, and one
// at least, are English words of the list. Names are no words: a word in capitals ("VSF", "ADD"),
// one joined to a digit or '_', one after a path's separator or a dot, one before a file's
// extension ("errors.txt"); and a text that is one word in small letters is a key ("export",
// "none"), not a text shown as it stands.
bool IsEnglish(const std::string& text) {
  auto byte = [&](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
  auto letter = [&](size_t i) { return byte(i) < 128 && std::isalpha(int(byte(i))); };
  auto nameChar = [&](size_t i) { return byte(i) == '_' || (byte(i) < 128 && std::isdigit(int(byte(i)))); };
  // Polish letters are Latin-1 Supplement and Latin Extended-A: UTF-8 sequences led by C3..C5.
  for (size_t i = 0; i < text.size(); ++i)
    if (byte(i) >= 0xC3 && byte(i) <= 0xC5) return false;
  size_t words = 0, english = 0;
  std::string only;
  for (size_t i = 0; i < text.size();) {
    if (!letter(i)) {
      i += text[i] == '\\' ? 2 : 1;  // an escape parts words as its character would
      continue;
    }
    const size_t from = i;
    while (letter(i)) ++i;
    const std::string word = text.substr(from, i - from);
    const char before = from > 0 ? text[from - 1] : ' ';
    const bool capitals = word.size() > 1 && std::none_of(word.begin(), word.end(), [](char c) {
                            return std::islower(static_cast<unsigned char>(c));
                          });
    if (capitals || (from > 0 && nameChar(from - 1)) || nameChar(i) || before == '/' || before == '.' ||
        (before == '\\' && from > 1 && text[from - 2] == '\\') || (byte(i) == '.' && letter(i + 1)))
      continue;
    std::string lower = word;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    ++words;
    only = word;
    if (kEnglishWords.count(lower)) ++english;
  }
  if (words == 1 && std::none_of(only.begin(), only.end(),
                                 [](char c) { return std::isupper(static_cast<unsigned char>(c)); }))
    return false;
  return english > 0 && 2 * english >= words;
}

// The names a file dialog's filter gives its kinds of file: "Opis (*.x);;Inne (*)" in Qt's form,
// "Opis|*.x|Inne|*.*" in the other; none for a text that is no filter.
std::vector<std::string> FilterNames(const std::string& literal) {
  std::vector<std::string> names;
  auto trimmed = [](std::string s) {
    s.erase(0, s.find_first_not_of(' '));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  };
  auto add = [&](const std::string& name) {
    if (!name.empty() && name[0] != '*') names.push_back(name);
  };
  if (literal.find("|*") != std::string::npos) {
    std::istringstream parts(literal);
    std::string part;
    for (int i = 0; std::getline(parts, part, '|'); ++i)
      if (i % 2 == 0) add(trimmed(part.substr(0, part.find(" ("))));
  } else if (literal.find("(*") != std::string::npos) {
    size_t from = 0;
    while (from <= literal.size()) {
      size_t end = literal.find(";;", from);
      if (end == std::string::npos) end = literal.size();
      const std::string item = literal.substr(from, end - from);
      add(trimmed(item.substr(0, item.find(" ("))));
      from = end + 2;
    }
  }
  return names;
}

// A call that shows text, and which of its arguments do (-1: every one).
struct ShowingCall {
  const char* name;
  int argument;
  bool title;  // a title, compared with the designed ones
};

const std::vector<ShowingCall>& ShowingCalls() {
  static const std::vector<ShowingCall> calls = {
      {"setWindowTitle", 0, true},
      {"setText", -1, false},
      {"setToolTip", -1, false},
      {"setStatusTip", -1, false},
      {"setWhatsThis", -1, false},
      {"setPlaceholderText", -1, false},
      {"setTitle", -1, true},
      {"setTabText", 1, false},
      {"addTab", -1, false},
      {"insertTab", -1, false},
      {"addItem", -1, false},
      {"addItems", -1, false},
      {"addAction", -1, false},
      {"addMenu", -1, false},
      {"setHeaderLabels", -1, false},
      {"setHorizontalHeaderLabels", -1, false},
      {"setLabelText", -1, false},
      {"setInformativeText", -1, false},
      {"showMessage", -1, false},
      {"QFileDialog::getOpenFileName", 1, true},
      {"QFileDialog::getOpenFileNames", 1, true},
      {"QFileDialog::getSaveFileName", 1, true},
      {"QFileDialog::getExistingDirectory", 1, true},
      {"QMessageBox::warning", 1, true},
      {"QMessageBox::information", 1, true},
      {"QMessageBox::critical", 1, true},
      {"QMessageBox::question", 1, true},
      {"QMessageBox::about", 1, true},
      {"QMessageBox::warning", 2, false},
      {"QMessageBox::information", 2, false},
      {"QMessageBox::critical", 2, false},
      {"QMessageBox::question", 2, false},
      {"QMessageBox::about", 2, false},
      {"QInputDialog::getText", 1, true},
      {"QInputDialog::getInt", 1, true},
      {"QInputDialog::getDouble", 1, true},
      {"QInputDialog::getItem", 1, true},
      {"QInputDialog::getText", 2, false},
      {"QInputDialog::getInt", 2, false},
      {"QInputDialog::getDouble", 2, false},
      {"QInputDialog::getItem", 2, false},
      {"Ask", 0, false},
      {"Ask", 1, true},
      {"ShowMessage", 0, false},
      {"ShowMessage", 1, true},
      {"QPushButton", 0, false},
      {"QLabel", 0, false},
      {"QCheckBox", 0, false},
      {"QRadioButton", 0, false},
      {"QGroupBox", 0, true},
      {"QAction", 0, false},
      {"QMenu", 0, false},
      {"QToolButton", 0, false},
  };
  return calls;
}

// [begin, end) of each argument of the call whose '(' stands at `open` in `code`.
std::vector<std::pair<size_t, size_t>> ArgumentRanges(const std::string& code, size_t open) {
  std::vector<std::pair<size_t, size_t>> ranges;
  int depth = 0;
  size_t from = open + 1;
  for (size_t i = open; i < code.size(); ++i) {
    const char c = code[i];
    if (c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if (c == ')' || c == ']' || c == '}') {
      if (--depth == 0) {
        ranges.emplace_back(from, i);
        return ranges;
      }
    } else if (c == ',' && depth == 1) {
      ranges.emplace_back(from, i);
      from = i + 1;
    }
  }
  ranges.emplace_back(from, code.size());
  return ranges;
}

// The faults of one source: English filter names and English texts given to calls that show them.
// The calls are looked for in the source read with its aliases, usings and macros resolved (a
// macro or a type alias naming QMessageBox shows text as it does), and in what a variable holds
// that is set to one of them ("auto warn = &QMessageBox::warning;").
std::vector<std::string> EnglishTexts(const Source& source, const source_scan::Resolved& resolved) {
  std::vector<std::string> faults;
  auto where = [&](const source_scan::Literal& l) { return ":" + std::to_string(l.line) + " "; };
  for (const source_scan::Literal& l : source.Literals()) {
    if (l.character || l.directive) continue;
    for (const std::string& name : FilterNames(l.body))
      if (IsEnglish(name) && !kDesignedFilterNames.count(name))
        faults.push_back(where(l) + "filter \"" + name + "\"");
  }
  // Variables that hold a showing call: they show as it does.
  std::vector<ShowingCall> calls = ShowingCalls();
  static const std::regex held(R"(\b(?:auto|const auto)\s*[*&]?\s*([A-Za-z_]\w*)\s*=\s*&?\s*([A-Za-z_][\w:]*)\s*$)");
  std::deque<std::string> heldNames;  // stays where it is while it grows: the calls point into it
  for (const Statement& s : source.Statements()) {
    if (s.directive) continue;
    const size_t begin = resolved.Forward(s.begin), end = resolved.Forward(s.end);
    std::string code = resolved.Code().substr(begin, end - begin);
    if (code.find("auto") == std::string::npos || code.find('=') == std::string::npos) continue;
    for (char& c : code)
      if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    std::smatch m;
    if (!std::regex_search(code, m, held)) continue;
    std::string named = m[2];
    for (const ShowingCall& call : ShowingCalls())
      if (named == call.name || (named.size() > std::strlen(call.name) + 2 &&
                                 named.compare(named.size() - std::strlen(call.name), std::string::npos, call.name) == 0 &&
                                 named.compare(named.size() - std::strlen(call.name) - 2, 2, "::") == 0)) {
        heldNames.push_back(m[1]);
        calls.push_back({heldNames.back().c_str(), call.argument, call.title});
      }
  }
  for (const Statement& s : source.Statements()) {
    if (s.directive) continue;
    const size_t begin = resolved.Forward(s.begin), end = resolved.Forward(s.end);
    std::string code = resolved.Code().substr(begin, end - begin);
    for (char& c : code)
      if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    bool any = false;
    for (const ShowingCall& call : calls) any = any || code.find(call.name) != std::string::npos;
    if (!any) continue;
    std::set<size_t> told;
    for (const ShowingCall& call : calls) {
      const std::string name = call.name;
      for (size_t at = code.find(name); at != std::string::npos; at = code.find(name, at + 1)) {
        if (at > 0 && source_scan::WordChar(code[at - 1])) continue;
        size_t open = at + name.size();
        if (open < code.size() && source_scan::WordChar(code[open])) continue;
        // A declared object: QLabel label("…").
        while (open < code.size() && (code[open] == ' ' || source_scan::WordChar(code[open]))) ++open;
        if (open >= code.size() || (code[open] != '(' && code[open] != '{')) continue;
        const auto args = ArgumentRanges(code, open);
        for (size_t k = 0; k < args.size(); ++k) {
          if (call.argument >= 0 && size_t(call.argument) != k) continue;
          // The argument's place in the source itself.
          const size_t from = resolved.Original(begin + args[k].first);
          const size_t to = std::max(from, resolved.Original(begin + args[k].second));
          for (const source_scan::Literal* l : source.LiteralsIn(from, to)) {
            if (l->character || told.count(l->begin) || !IsEnglish(l->body)) continue;
            if ((call.title && kDesignedTitles.count(l->body)) || kDesignedTexts.count(l->body)) continue;
            if (!FilterNames(l->body).empty()) continue;  // a filter: its names are judged above
            told.insert(l->begin);
            faults.push_back(where(*l) + name + " \"" + l->body + "\"");
          }
        }
      }
    }
  }
  return faults;
}

std::vector<std::string> EnglishTexts(const std::string& text) {
  const Source source(text);
  return EnglishTexts(source, source_scan::Resolved(source, source_scan::DeclarationsOf(source)));
}

}  // namespace

TEST(SourceTexts, EnglishFilterNamesAndTitlesAreFound) {
  const struct {
    const char* source;
    size_t faults;
  } cases[] = {
      {R"src(QFileDialog::getOpenFileName(this, QString(), start, "Text files (*.txt);;All files (*)");)src",
       2},
      {R"src(x = T("Programy (*.exe *.EXE);;Wszystkie pliki (*)"_cp);)src", 0},
      {R"src(return "Texture files|*.tga;*.bmp";)src", 0},  // as designed
      {R"src(return "Picture files|*.png|Obrazy|*.jpg";)src", 1},
      {R"src(f = "Text (*.txt);;* (*)";)src", 0},
      {R"src(f = "OBJ (*.obj);;*.*";)src", 0},
      {R"src(  // "All files (*)" in a comment is no text of the program)src", 0},
      {R"src(/* setWindowTitle("Server settings"); */)src", 0},
      {R"src(setWindowTitle("Server settings");)src", 1},
      {R"src(setWindowTitle(Q("Edytor scenerii"_cp));)src", 0},
      {R"src(setWindowTitle(Q("Advanced Tram Simulator :: Varnolet " + ProgramVersion));)src", 0},
      {R"src(setWindowTitle("Zapis pliku języków");)src", 0},
      // Every form a literal takes, and a title on the next line.
      {R"src(setWindowTitle(QString::fromUtf8("Export"));)src", 1},
      {R"src(setWindowTitle(u"Options"_s);)src", 1},
      {R"src(setWindowTitle(QStringLiteral("Help"));)src", 1},
      {"setWindowTitle(\n    tr(\"Print preview\"));", 1},
      {"w->setWindowTitle(\n    Q(\"Podgląd wydruku\"_cp));", 0},
      // Message boxes and file dialogs.
      {R"src(QMessageBox::warning(this, "Error", Q("Nie można zapisać pliku"_cp));)src", 1},
      {R"src(QMessageBox::information(this, "Varnolet", "File saved");)src", 1},
      {R"src(plat::ShowMessage("Zapisano plik"_cp.data(), "Save");)src", 1},
      {R"src(plat::Ask("Plik istnieje. Zastąpić go?"_cp, "Zapis", plat::AskButtons::YesNo);)src", 0},
      {R"src(plat::Ask("Overwrite the file?", "Zapis", plat::AskButtons::YesNo);)src", 1},
      {"const QString chosen = QFileDialog::getSaveFileName(this,\n    \"Choose a file\", start, \"*.txt\");",
       1},
      {R"src(QFileDialog::getExistingDirectory(this, Q("Wskaż katalog"_cp), "textures");)src", 0},
      // Controls.
      {R"src(auto* b = new QPushButton("Browse...", this);)src", 1},
      {R"src(auto* b = new QPushButton(Q("Przeglądaj..."_cp), this);)src", 0},
      {R"src(QCheckBox box("Show hidden tracks");)src", 1},
      {R"src(label->setText(QString::fromUtf8("Loading…"));)src", 1},
      {R"src(button->setToolTip("Szczegóły w pliku log.txt"_cp);)src", 0},
      {R"src(tabs->addTab(page, "Options");)src", 1},
      {R"src(menu->addAction(Q("Otwórz"_cp), this, &W::Open);)src", 0},
      // What is no English text.
      {R"src(label->setText("OK");)src", 0},
      {R"src(edit->setText("VSF");)src", 0},
      {R"src(edit->setText("data_file_2");)src", 0},
      {R"src(edit->setText(Q(folder + "\\textures"));)src", 0},
      {R"src(setObjectName("SaveButton");)src", 0},
      {R"src(Log("file not found");)src", 0},
      {R"src(button->setText(Q(T("export")));)src", 0},
      {R"src(box->addItem("[none]");)src", 0},
      {R"src(new QPushButton(Q("Wczytaj to include"_cp), this);)src", 0},
      {R"src(new QGroupBox(Q("Operacje na errors.txt"), this);)src", 0},
      {R"src(plat::ShowMessage("Brak pliku download\pack.txt z opisem paczki.", "Paczki");)src", 0},
      {R"src(new QPushButton("Dodaj plik ADD", this);)src", 0},
      {R"src(new QPushButton("Choose a file", this);)src", 1},
      {R"src(new QPushButton("Quit", this);)src", 0},  // as designed (the BVE face)
      // The same calls through a type alias, a macro or a variable that holds one.
      {"using Box = QMessageBox;\nvoid F() { Box::warning(this, \"Error\", Q(\"Nie zapisano\"_cp)); }", 1},
      {"#define TITLE setWindowTitle\nvoid F() { TITLE(\"Server settings\"); }", 1},
      {"void F() {\n  auto warn = &QMessageBox::warning;\n  warn(this, \"Error\", text);\n}", 1},
      {"void F() {\n  const auto show = &plat::ShowMessage;\n  show(\"File saved\", \"Zapis\");\n}", 1},
      {"using Box = QMessageBox;\nvoid F() { Box::warning(this, Q(\"Błąd\"_cp), Q(\"Nie zapisano\"_cp)); }", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(EnglishTexts(c.source).size(), c.faults) << c.source;
}

TEST(SourceTexts, FileFiltersAndTitlesInTheSourcesArePolish) {
  std::vector<std::string> faults;
  size_t scanned = 0;
  for (const source_scan::SourceFile& f : source_scan::ProgramSources()) {
    ++scanned;
    for (const std::string& fault : EnglishTexts(f.source, source_scan::ResolvedSource(f)))
      faults.push_back(f.name + fault);
  }
  EXPECT_GT(scanned, 300u);
  EXPECT_TRUE(faults.empty()) << [&] {
    std::string all;
    for (const std::string& f : faults) all += f + "\n";
    return all;
  }();
}

}  // namespace text_check
