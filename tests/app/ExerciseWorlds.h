#pragma once
// The program's faces as the window exerciser works on them (support/WindowExerciser.h), wired as
// the program wires them, on a copy of the sample in a scratch root: the launcher, the viewer,
// the editor and its dialogs, and the faces of their own.
#include <QApplication>
#include <algorithm>
#include <QListWidget>
#include <QPointer>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "addons/Finstall.h"
#include "app/Faces.h"
#include "convert/ExportTargets.h"
#include "convert/Fexport.h"
#include "editor/Feditor.h"
#include "editor/Ferrors.h"
#include "editor/Fkatalog.h"
#include "editor/Fopisowe.h"
#include "editor/Fpoprzek.h"
#include "editor/Fpost.h"
#include "editor/Fprofile.h"
#include "editor/Fproper.h"
#include "editor/Frozjazd.h"
#include "editor/Fwarstwy.h"
#include "foreign/F_ats.h"
#include "foreign/F_bve.h"
#include "gis/Fgisdata.h"
#include "gis/Newstore.h"
#include "launcher/Fmain.h"
#include "shell/Globals.h"
#include "shell/Unsavedwork.h"
#include "shell/Webservice.h"
#include "common/Mapy.h"
#include "platform/Ini.h"
#include "platform/RootPath.h"
#include "scenery/Symclass.h"
#include "scenery/Symlist.h"
#include "scenery/Structuretree.h"
#include "scenery/Symscenery.h"
#include "store/Binclass.h"
#include "store/Binman.h"
#include "store/Cell.h"
#include "store/Storewatch.h"
#include "store/Storewide.h"
#include "support/TestSupport.h"
#include "support/WindowExerciser.h"
#include "traffic/Fserver.h"
#include "traffic/Srkvk45.h"
#include "viewer/Frozklad.h"
#include "viewer/Fsterow.h"
#include "viewer/Fteren.h"
#include "viewer/Fwpisy.h"
#include "viewer/Terenpick.h"
#include "viewer/Terenview.h"

namespace exercise_worlds {

namespace fs = std::filesystem;
using testing_support::ExerciseScratch;
using testing_support::ExerciseStep;
using testing_support::ExerciseWorld;

// A copy of `from` whose track names all differ: the same statements, other names.
inline std::string Renamed(const std::string& text) {
  std::istringstream in(text);
  std::string out, line;
  while (std::getline(in, line)) {
    if (line.rfind("node ", 0) == 0) {
      std::istringstream words(line);
      std::vector<std::string> w;
      for (std::string word; words >> word;) w.push_back(word);
      if (w.size() > 3) {
        w[3] = "z" + w[3];
        line.clear();
        for (const std::string& word : w) line += (line.empty() ? "" : " ") + word;
        if (!text.empty() && text.find('\r') != std::string::npos) line += '\r';
      }
    }
    out += line + "\n";
  }
  return out;
}

// The program as a user starts it on a copy of the sample, with its faces wired; everything the
// windows made is freed at the end and the process-wide state put back.
class ProgramWorld : public ExerciseWorld {
 public:
  explicit ProgramWorld(int userMode) : cwd_(scratch_.Root()) {
    const fs::path root = scratch_.Root();
    fs::copy(testing_support::SourceDir() / "sample", root, fs::copy_options::recursive);
    testing_support::WriteFile(root / "scenery" / "pusta.scn", "");
    testing_support::WriteFile(root / "scenery" / "stacja_inne.scn",
                               Renamed(testing_support::ReadFile(root / "scenery" / "stacja.scn")));
    gis::WriteEmptyStore(root / "vsfdata" / "pusty.vsf", 500000, 250000, nullptr);
    fs::create_directories(root / "zapis");
    if (const char* config = std::getenv("XDG_CONFIG_HOME")) savedConfig_ = config;
    ::setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
    plat::RootPath::ClearCache();
    ProgramIni = std::make_unique<plat::IniFile>(root / "VARNOLET.INI");
    ProgramIni->WriteString("VSFDATA", "VSFDATA", "przyklad.vsf");
    UserMode = int8_t(userMode);
    StandaloneStart = 0;
    Purpose = "none";
    FileToRun.clear();
    GisDataFolder = "gisdata\\";
    ServerDomain = "varnolet.example";
    ServerHost = ServerDomain;
    WireFaces();
    // Leaving asks about unsaved work, as in the program.
    static const bool editorWork = [] {
      AddEditorUnsavedWork();
      return true;
    }();
    (void)editorWork;
    savedAsk_ = launcher::AskBeforeLeaving;
    launcher::AskBeforeLeaving = true;
    // No transfer leaves the machine: the web client and the version check stay off.
    WebClientFactory() = nullptr;
    CheckProgramVersionHook = nullptr;
  }
  ~ProgramWorld() override {
    launcher::AskBeforeLeaving = savedAsk_;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible()) w->hide();
    // The windows a face opens, those opened from others first; each pointer is cleared here too,
    // for the windows that do not clear theirs.
    Free(FProper);
    Free(FPoprzek);
    Free(FErrors);
    Free(FExport);
    Free(FProfile);
    Free(FOpisowe);
    Free(FWarstwy);
    Free(FRozjazd);
    Free(FPost);
    Free(FKatalog);
    Free(FGisData);
    Free(FWpisy);
    Free(FRozklad);
    Free(FSterow);
    Free(FTeren);
    Free(FEditor);
    Free(F_ATS);
    Free(F_BVE);
    Free(FServer);
    Free(VK45SRK);
    Free(FInstall);
    Free(FMain);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    delete CurrentMapy;
    CurrentMapy = nullptr;
    delete store::CurrentCellFile;
    store::CurrentCellFile = nullptr;
    ProgramIni.reset();
    Faces() = FaceWindows();
    WebClientFactory() = nullptr;
    CheckProgramVersionHook = nullptr;
    TFMain::ImportStoreHook = nullptr;
    TFMain::ImportV2Hook = nullptr;
    TFMain::TriangleStoreHook = nullptr;
    TFMain::TriangleToolHook = nullptr;
    convert::ForeignExportHooks() = convert::ForeignExports();
    std::copy(std::begin(options_), std::end(options_), std::begin(store::OptionWords));
    UserMode = 0;
    store::CurrentStore = nullptr;
    viewer::ViewerSelection.ClearAll();
    if (savedConfig_.empty())
      ::unsetenv("XDG_CONFIG_HOME");
    else
      ::setenv("XDG_CONFIG_HOME", savedConfig_.c_str(), 1);
  }
  const ExerciseScratch& Scratch() const override { return scratch_; }

 protected:
  template <class W>
  static void Free(W*& window) {
    delete window;
    window = nullptr;
  }
  // The launcher, shown.
  TFMain* Launcher() {
    if (!FMain) new TFMain();
    FMain->show();
    QApplication::processEvents();
    return FMain;
  }
  // A scenery chosen in the launcher's list as a click on its row chooses it.
  std::string Choose(const std::string& name) {
    TFMain* launcher = Launcher();
    auto rows = launcher->ListBoxSc->findItems(QString::fromStdString(name), Qt::MatchExactly);
    if (rows.isEmpty()) {
      launcher->ButtonFTClick(0);
      rows = launcher->ListBoxSc->findItems(QString::fromStdString(name), Qt::MatchExactly);
    }
    if (rows.isEmpty()) return "no row " + name;
    launcher->ListBoxSc->setCurrentItem(rows.front());
    launcher->ListBoxScClick();
    return "scenery " + name;
  }
  // The chosen scenery's files that differ from the disk, and which contents are loaded.
  static std::vector<std::string> SceneryUnsaved() {
    std::vector<std::string> names;
    if (CurrentScenery && CurrentScenery->HasLists())
      for (const launcher::ChangedFile& f : launcher::ChangedFiles(*CurrentScenery)) names.push_back(f.name);
    return names;
  }
  static std::string SceneryContents() {
    const SymScenery* s = FMain ? FMain->ListedScenery : nullptr;
    if (!s || !s->HasLists()) return {};
    return s->fileName + " #" + std::to_string(s->Generation());
  }
  static std::string SceneryText() {
    std::string text;
    if (!CurrentScenery || !CurrentScenery->HasLists()) return text;
    for (int type = 0; type <= 38; ++type)
      if (const SymList* list = CurrentScenery->List(type))
        for (int i = 0; i < list->Count(); ++i)
          if (const SymItem* item = list->ObjectAt(i)) text += item->ToText() + "\n";
    return text;
  }
  // The editor, shown on its store.
  TFEditor* Editor() {
    TFEditor* editor = EditorWindow();
    editor->resize(900, 700);
    editor->show();
    QApplication::processEvents();
    return editor;
  }
  // The store's records as saving writes them (the header, which keeps the view, left out).
  static std::string StoreBytes() {
    std::string bytes;
    if (!FEditor) return bytes;
    FEditor->Store.EachCountedSlot([&](const store::VsfRecord* r) {
      bytes.append(reinterpret_cast<const char*>(r), sizeof(store::VsfRecord) * size_t(r->count));
    });
    return bytes;
  }
  static constexpr const char* kStores[] = {"stacja.vsf", "a_mapa_ruchu.vsf", "ruch.vsf", "pusty.vsf", "przyklad.vsf"};
  // Another store opened as the other windows open one in the editor: asking first while the
  // open one holds changes.
  std::string OpenStore(int which) {
    const char* name = kStores[which % std::size(kStores)];
    Editor()->ShowStore(name);
    return std::string("store ") + name;
  }
  static std::vector<std::string> StoreUnsaved() {
    if (!FEditor || !FEditor->StoreChanged()) return {};
    return {FEditor->FileName};
  }
  static std::string StoreContents() {
    if (!FEditor || !FEditor->Store.Header()) return {};
    // A save may give the file another name; only a clearing lets the contents go.
    return "#" + std::to_string(store::StoreGeneration(&FEditor->Store));
  }

  std::string savedConfig_;
  bool savedAsk_ = false;
  ExerciseScratch scratch_;
  testing_support::ScratchDir config_;
  testing_support::WorkingDir cwd_;
  uint32_t options_[4] = {store::OptionWords[0], store::OptionWords[1], store::OptionWords[2],
                          store::OptionWords[3]};
};

inline constexpr const char* kSceneries[] = {"przyklad", "stacja", "stacja_inne", "pusta", "zwrotnice"};

// The launcher's pages.
class LauncherWorld : public ProgramWorld {
 public:
  LauncherWorld() : ProgramWorld(3) { Reopen(); }
  std::vector<QWidget*> Windows() override { return {FMain}; }
  // The other faces it opens have tests of their own.
  std::vector<QWidget*> Hosts() override { return OtherFaces(); }
  void Reopen() override { Launcher(); }
  int Replacements() const override { return int(std::size(kSceneries)); }
  std::string Replace(int which) override { return Choose(kSceneries[which]); }
  std::string SavedBytes() override { return SceneryText(); }
  std::vector<std::string> UnsavedWork() override { return SceneryUnsaved(); }
  std::string LoadedContents() override { return SceneryContents(); }
  static std::vector<QWidget*> OtherFaces() {
    return {FEditor, FTeren, F_ATS, F_BVE, FServer, VK45SRK, FInstall, FRozklad, FSterow, FKatalog};
  }
};

// The viewer opened from the launcher on the sample, the scenery chosen anew in the launcher.
class ViewerWorld : public ProgramWorld {
 public:
  ViewerWorld() : ProgramWorld(2) {
    Choose("przyklad");
    Reopen();
  }
  std::vector<QWidget*> Windows() override { return {FTeren}; }
  std::vector<QWidget*> Hosts() override { return {FMain}; }
  void Reopen() override {
    Launcher()->Button3Click();
    QApplication::processEvents();
  }
  int Replacements() const override { return int(std::size(kSceneries)); }
  std::string Replace(int which) override { return Choose(kSceneries[which]); }
  std::string SavedBytes() override { return SceneryText(); }
  std::vector<std::string> UnsavedWork() override { return SceneryUnsaved(); }
  std::string LoadedContents() override { return SceneryContents(); }
};

// The editor on the sample store, other stores opened through its own opening. With `unsaved`
// the store holds a change from the start (a track's value moved by one), so that every opening
// of another store asks about it: the question a dialog that changes nothing itself never meets.
class EditorWorld : public ProgramWorld {
 public:
  enum Dialog { None, Property, Profile, Sections, Checker, Export, GisData };
  explicit EditorWorld(Dialog dialog, bool unsaved = false) : ProgramWorld(3), dialog_(dialog) {
    Reopen();
    if (unsaved) MakeUnsavedWork();
  }
  std::vector<QWidget*> Windows() override {
    switch (dialog_) {
      case None: return {FEditor};
      case Property: return {FProper};
      case Profile: return {FProfile};
      case Sections: return {FPoprzek};
      case Checker: return {FErrors};
      case Export: return {FExport};
      case GisData: return {FGisData};
    }
    return {};
  }
  std::vector<QWidget*> Hosts() override {
    if (dialog_ == None) return {};
    return {FEditor};
  }
  void Reopen() override {
    TFEditor* editor = Editor();
    switch (dialog_) {
      case None: break;
      case Property:
        if (store::VsfRecord* r = Record()) PropertyWindow()->ShowRecord(r);
        break;
      case Profile:
        if (store::VsfRecord* r = Record()) {
          store::CurrentStore = &editor->Store;
          ProfileWindow(editor)->OpenOn(r);
          FProfile->show();
        }
        break;
      case Sections:
        CrossSectionWindow()->show();
        FPoprzek->LoadTemplates();
        break;
      case Checker: editor->Wyszukiwarkabdw1Click(); break;
      case Export:
        // As the editor's button makes it, shown without a loop of its own.
        if (!FExport) FExport = new TFExport(editor);
        FExport->ExportStore = &editor->Store;
        FExport->ExportVsfName = editor->FileName;
        FExport->ExportSelection = editor->State.Selected;
        FExport->show();
        break;
      case GisData: editor->GisDataClick(); break;
    }
    QApplication::processEvents();
  }
  int Replacements() const override { return int(std::size(kStores)); }
  std::string Replace(int which) override {
    // The export dialog is modal in the program: the store is replaced after it was closed, and
    // the editor's button opens it again on the new store.
    const bool reopen = dialog_ == Export && FExport && FExport->isVisible();
    if (reopen) FExport->hide();
    const std::string what = OpenStore(which);
    if (reopen) Reopen();
    ++turn_;
    return what;
  }
  std::string SavedBytes() override { return StoreBytes(); }
  std::vector<std::string> UnsavedWork() override { return StoreUnsaved(); }
  std::string LoadedContents() override { return StoreContents(); }

 private:
  static void MakeUnsavedWork() {
    store::VsfRecord* changed = nullptr;
    FEditor->Store.EachCountedSlot([&](store::VsfRecord* r) {
      if (!changed && store::IsCurveKind(r)) changed = r;
    });
    if (changed) changed->value = changed->value.Get() + 1;
  }
  // A record of the store, another one on each opening.
  store::VsfRecord* Record() {
    std::vector<store::VsfRecord*> records;
    FEditor->Store.EachCountedSlot([&](store::VsfRecord* r) { records.push_back(r); });
    if (records.empty()) return nullptr;
    return records[size_t(turn_++) * 37 % records.size()];
  }
  Dialog dialog_;
  int turn_ = 0;
};

// A face of its own: the window as the program opens it, nothing to replace but what its own
// lists and buttons open.
class FaceWorld : public ProgramWorld {
 public:
  explicit FaceWorld(std::function<QWidget*()> open) : ProgramWorld(3), open_(std::move(open)) { Reopen(); }
  std::vector<QWidget*> Windows() override { return {window_}; }
  // The other faces it opens (the ATS face opens the editor) have tests of their own.
  std::vector<QWidget*> Hosts() override {
    std::vector<QWidget*> hosts = {FMain, FEditor, FTeren, F_ATS, F_BVE, FServer, VK45SRK, FInstall};
    hosts.erase(std::remove(hosts.begin(), hosts.end(), window_.data()), hosts.end());
    return hosts;
  }
  void Reopen() override {
    window_ = open_();
    if (window_) window_->show();
    QApplication::processEvents();
  }
  int Replacements() const override { return 0; }
  std::string Replace(int) override { return {}; }

 private:
  std::function<QWidget*()> open_;
  QPointer<QWidget> window_;
};

// The add-on installer, each replacement opening a script as a script given to the program opens
// it: the sample's, or one that requires a newer program, which asks whether to look for it.
class InstallerWorld : public ProgramWorld {
 public:
  InstallerWorld() : ProgramWorld(3) {
    std::string script = testing_support::ReadFile(Scratch().Root() / "download" / "przyklad.v_i");
    const size_t at = script.find("requires=22.3");
    if (at != std::string::npos) script.replace(at, 13, "requires=99.0");
    testing_support::WriteFile(Scratch().Root() / "download" / "nowszy.v_i", script);
    Reopen();
  }
  std::vector<QWidget*> Windows() override { return {FInstall}; }
  std::vector<QWidget*> Hosts() override { return {FMain, FEditor, FTeren}; }
  void Reopen() override {
    if (QWidget* w = Faces().installer()) w->show();
    QApplication::processEvents();
  }
  static constexpr const char* kScripts[] = {"download\\przyklad.v_i", "download\\nowszy.v_i"};
  int Replacements() const override { return int(std::size(kScripts)); }
  std::string Replace(int which) override {
    if (Faces().installerOpen) Faces().installerOpen(kScripts[which], 0);
    QApplication::processEvents();
    return std::string("script ") + kScripts[which];
  }
};

template <class World, class... Args>
testing_support::WorldMaker Maker(Args... args) {
  return [=]() -> std::unique_ptr<ExerciseWorld> { return std::make_unique<World>(args...); };
}

}  // namespace exercise_worlds
