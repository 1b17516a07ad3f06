// Every command of the export dialog, the GIS window, the ATS window, the BVE window and the
// launcher's conversion into stores pressed once on a copy of the sample, as a user walks through
// them: each must end with a word of its own in its window (a result line, a message through the
// asker, a changed tool tip or a window it opens), and every file it leaves in the root must be
// named by what it said. A grey command must say why in its tool tip.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "app/Faces.h"
#include "convert/ExportTargets.h"
#include "convert/Fexport.h"
#include "editor/Feditor.h"
#include "foreign/F_ats.h"
#include "foreign/F_bve.h"
#include "gis/Fgisdata.h"
#include "launcher/Fmain.h"
#include "platform/Asker.h"
#include "platform/Ini.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"
#include "scenery/Symscenery.h"
#include "shell/Globals.h"
#include "shell/Webservice.h"
#include "store/Cell.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Commands a walk may not judge by their window, each with its reason.
struct Exception {
  const char* window;
  const char* control;
  const char* reason;
};
const Exception kExceptions[] = {
    {"TF_ATS", "BuVer", "asks the web service for a new version; no transfer leaves a test"},
    {"TF_ATS", "ButtonMini", "fetches an add-on from the web service; no transfer leaves a test"},
    {"TF_ATS", "Button4", "opens the installer's window, which has walks of its own"},
    {"TF_ATS", "Button2", "\"Otwórz Edytor VSF\": brings up the editor, perhaps open already; the editor is its result"},
    {"TF_ATS", "Button8", "\"Otwórz Edytor VSF\" of the page \"ATS 2\", as above"},
    {"TF_ATS", "Button11", "\"Wyświetl\" shows the element whose number is typed: pressed again on the same "
                           "number it shows the same element, which is its result"},
};

const Exception* ExceptionFor(const std::string& window, const std::string& control) {
  for (const Exception& e : kExceptions)
    if (window == e.window && control == e.control) return &e;
  return nullptr;
}

std::string S(const QString& text) { return plat::Cp1250FromQString(text); }

// What a window says: the texts of its labels, status bar, title, read-only memos and the tool
// tips of its controls, each under a key of its own.
std::map<std::string, std::string> Said(QWidget* window) {
  std::map<std::string, std::string> out;
  if (!window) return out;
  out["title"] = S(window->windowTitle());
  if (auto* main = qobject_cast<QMainWindow*>(window))
    if (QStatusBar* bar = main->findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly))
      out["status"] = S(bar->currentMessage());
  int n = 0;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    const std::string key = std::to_string(n++) + ":" + w->objectName().toStdString();
    if (auto* label = qobject_cast<QLabel*>(w)) out["label " + key] = S(label->text());
    if (auto* memo = qobject_cast<QPlainTextEdit*>(w); memo && memo->isReadOnly())
      out["memo " + key] = S(memo->toPlainText());
    out["tip " + key] = S(w->toolTip());
  }
  for (QAction* a : window->findChildren<QAction*>()) out["tip action " + a->objectName().toStdString() + S(a->text())] = S(a->toolTip());
  return out;
}

// The result lines of a window blanked before a press, so that a line repeated is seen as said again.
void BlankResults(QWidget* window) {
  for (QLabel* label : window->findChildren<QLabel*>())
    if (label->objectName() == "LaResult") label->clear();
  if (auto* main = qobject_cast<QMainWindow*>(window))
    if (QStatusBar* bar = main->findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly)) bar->clearMessage();
}

// Every file below the root with its size and time.
std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> Files(const fs::path& root) {
  std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    out[fs::relative(it->path(), root).generic_string()] = {it->file_size(ec), it->last_write_time(ec)};
  }
  return out;
}

std::string Folded(const std::string& s) { return plat::UpperCase1250(s); }

// The control's parents, for a message.
std::string Path(const QObject* o) {
  std::string path;
  for (; o; o = o->parent()) path = o->metaObject()->className() + std::string(":") + o->objectName().toStdString() + "/" + path;
  return path;
}

void Settle() {
  for (int i = 0; i < 5; ++i) {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// Brings the control's tab pages to the front, from the outermost in; false when one of them is
// a page the window does not show (yet).
bool ShowPagesOf(QWidget* control) {
  std::vector<std::pair<QTabWidget*, QWidget*>> chain;
  for (QWidget* w = control; w && w->parentWidget(); w = w->parentWidget())
    if (auto* tabs = qobject_cast<QTabWidget*>(w->parentWidget()->parentWidget()); tabs && tabs->indexOf(w) >= 0)
      chain.emplace_back(tabs, w);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!it->first->isTabVisible(it->first->indexOf(it->second))) return false;
    it->first->setCurrentWidget(it->second);
  }
  Settle();
  return true;
}

// The control that makes `w` grey: itself or the ancestor that was made grey.
QWidget* Greyer(QWidget* w) {
  for (QWidget* g = w; g; g = g->parentWidget())
    if (g->testAttribute(Qt::WA_ForceDisabled)) return g;
  return w;
}

class CommandWalk : public ::testing::Test {
 protected:
  CommandWalk() : cwd_(root_.path()) {
    fs::copy(testing_support::SourceDir() / "sample", root_.path(), fs::copy_options::recursive);
    if (const char* config = std::getenv("XDG_CONFIG_HOME")) savedConfig_ = config;
    ::setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
    plat::RootPath::ClearCache();
    ProgramIni = std::make_unique<plat::IniFile>(root_.path() / "VARNOLET.INI");
    ProgramIni->WriteString("VSFDATA", "VSFDATA", "przyklad.vsf");
    UserMode = 3;
    StandaloneStart = 0;
    Purpose = "none";
    FileToRun.clear();
    GisDataFolder = "gisdata\\";
    ServerDomain = "varnolet.example";
    ServerHost = ServerDomain;
    WireFaces();
    WebClientFactory() = nullptr;
    CheckProgramVersionHook = nullptr;
    opened_ = DocumentOpenerRef();
    DocumentOpenerRef() = [this](const std::string& url) {
      pages_.push_back(url);
      return true;
    };
    // A modal window a command opens (a file dialog, a dialog of its own) is closed unanswered.
    modalCloser_.setInterval(20);
    QObject::connect(&modalCloser_, &QTimer::timeout, [this] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        ++modals_;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
          dialog->reject();
        else
          modal->close();
      }
    });
    modalCloser_.start();
  }
  ~CommandWalk() override {
    modalCloser_.stop();
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible()) w->hide();
    // The windows a face opens, those opened from others first; each pointer is cleared here too,
    // for the windows that do not clear theirs.
    Free(FGisData);
    Free(FMain);
    Free(FExport);
    Free(FEditor);
    Free(F_ATS);
    Free(F_BVE);
    Settle();
    delete store::CurrentCellFile;
    store::CurrentCellFile = nullptr;
    store::CurrentStore = nullptr;
    ProgramIni.reset();
    Faces() = FaceWindows();
    convert::ForeignExportHooks() = convert::ForeignExports();
    DocumentOpenerRef() = opened_;
    UserMode = 0;
    TFMain::ImportStoreHook = nullptr;
    TFMain::ImportV2Hook = nullptr;
    TFMain::TriangleStoreHook = nullptr;
    TFMain::TriangleToolHook = nullptr;
    if (savedConfig_.empty())
      ::unsetenv("XDG_CONFIG_HOME");
    else
      ::setenv("XDG_CONFIG_HOME", savedConfig_.c_str(), 1);
  }

  // Lays a sample root of another simulator (sample/ats, sample/atsng, sample/bve) over the root.
  void Merge(const char* sub) {
    fs::copy(testing_support::SourceDir() / "sample" / sub, root_.path(),
             fs::copy_options::recursive | fs::copy_options::skip_existing);
    plat::RootPath::ClearCache();
  }

  template <class W>
  static void Free(W*& window) {
    delete window;
    window = nullptr;
  }

  TFEditor* Editor() {
    TFEditor* editor = EditorWindow();
    editor->show();
    Settle();
    return editor;
  }

  // Presses every command of the window `open` shows (opening it again when a command closed
  // it) and checks what each said and wrote.
  // `scope` narrows the commands to those of some pages of the window.
  void Walk(const std::string& name, const std::function<QWidget*()>& open,
            const std::function<std::vector<QWidget*>(QWidget*)>& scope = {}) {
    QPointer<QWidget> window = open();
    ASSERT_TRUE(window) << name;
    const std::vector<QWidget*> parts = scope ? scope(window) : std::vector<QWidget*>{window};
    struct Command {
      std::string key;
      std::function<QObject*(QWidget*)> find;
    };
    std::vector<Command> commands;
    for (QWidget* part : parts) {
      QList<QPushButton*> buttons = part->findChildren<QPushButton*>();
      if (auto* b = qobject_cast<QPushButton*>(part)) buttons.prepend(b);
      for (QPushButton* b : buttons) {
        const std::string key = b->objectName().toStdString();
        if (key.empty()) continue;
        commands.push_back(
            {key, [key](QWidget* w) -> QObject* { return w->findChild<QPushButton*>(QString::fromStdString(key)); }});
      }
    }
    if (auto* main = qobject_cast<QMainWindow*>(window.data()); main && !scope)
      for (QMenu* menu : main->menuBar()->findChildren<QMenu*>())
        for (QAction* a : menu->actions()) {
          if (a->isSeparator() || a->menu() || a->isCheckable()) continue;
          const std::string key = "menu:" + S(a->text());
          commands.push_back({key, [key](QWidget* w) -> QObject* {
                                for (QAction* x : w->findChildren<QAction*>())
                                  if ("menu:" + S(x->text()) == key) return x;
                                return nullptr;
                              }});
        }
    ASSERT_FALSE(commands.empty()) << name;
    int pressed = 0;
    for (const Command& c : commands) {
      if (!window || !window->isVisible()) window = open();
      ASSERT_TRUE(window) << name;
      const std::string where = name + "/" + c.key;
      if (ExceptionFor(name, c.key)) continue;
      QObject* control = c.find(window);
      if (!control) continue;
      auto* button = qobject_cast<QPushButton*>(control);
      auto* action = qobject_cast<QAction*>(control);
      if (button) {
        // A command the window does not show (kept for later, or on a page shown later) is none
        // of the user's yet.
        if (!ShowPagesOf(button) || !button->isVisible()) continue;
        if (!button->isEnabled()) {
          EXPECT_FALSE(Greyer(button)->toolTip().isEmpty())
              << where << " is grey without saying why (" << Path(button) << ")";
          continue;
        }
      } else if (!action->isEnabled()) {
        EXPECT_FALSE(action->toolTip().isEmpty() || action->toolTip() == action->text().remove('&'))
            << where << " is grey without saying why";
        continue;
      }
      BlankResults(window);
      const auto before = Said(window);
      const auto filesBefore = Files(root_.path());
      const size_t asked = asker_.Questions().size();
      const int modals = modals_;
      const size_t pages = pages_.size();
      std::set<QWidget*> shown;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) shown.insert(w);

      if (button)
        button->click();
      else
        action->trigger();
      Settle();
      ++pressed;

      std::string words;
      bool answered = false;
      if (window) {
        const auto after = Said(window);
        for (const auto& [key, text] : after) {
          const auto was = before.find(key);
          if (was != before.end() && was->second == text) continue;
          if (text.empty()) continue;
          answered = true;
          words += text + "\n";
        }
      } else {
        answered = true;  // the window went, which the user sees
      }
      for (size_t i = asked; i < asker_.Questions().size(); ++i) {
        answered = true;
        words += asker_.Questions()[i].text + "\n";
      }
      if (modals_ != modals || pages_.size() != pages) answered = true;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !shown.count(w) && !qobject_cast<QMenu*>(w)) answered = true;
      if (window && !window->isVisible()) answered = true;  // closed, as "Zamknij" does
      EXPECT_TRUE(answered) << where << " ended without a word";

      // Every file the command made or changed is named by what it said.
      for (const auto& [file, stamp] : Files(root_.path())) {
        const auto was = filesBefore.find(file);
        if (was != filesBefore.end() && was->second == stamp) continue;
        if (file == "VARNOLET.INI") continue;  // the settings keep the window's choices
        std::string base = fs::path(file).filename().string();
        // A backup beside a file is named by the file and the word of its extension.
        if (base.size() > 4 && Folded(base).ends_with(".BAK") && Folded(words).find(".BAK") != std::string::npos)
          base.resize(base.size() - 4);
        EXPECT_NE(Folded(words).find(Folded(base)), std::string::npos)
            << where << " wrote " << file << " without naming it; it said:\n" << words;
      }
    }
    EXPECT_GT(pressed, 0) << name;
  }

  testing_support::ScratchDir root_, config_;
  testing_support::WorkingDir cwd_;
  plat::ScriptedAsker asker_{plat::AskAnswer::Cancel};
  plat::AskerScope askerScope_{&asker_};
  std::string savedConfig_;
  DocumentOpener opened_;
  std::vector<std::string> pages_;
  QTimer modalCloser_;
  int modals_ = 0;
};

TEST_F(CommandWalk, ExportDialog) {
  Walk("TFExport", [this]() -> QWidget* {
    TFEditor* editor = Editor();
    // As the editor's command makes it, shown without a loop of its own.
    if (!FExport) FExport = new TFExport(editor);
    FExport->ExportStore = &editor->Store;
    FExport->ExportVsfName = editor->FileName;
    FExport->ExportSelection = editor->State.Selected;
    FExport->ChooseFile = [](const std::string&) { return std::string(); };
    FExport->show();
    Settle();
    return FExport;
  });
}

// The conversion of the launcher's scenery into stores: "Eksport scenerii do VSF" v.3 and v.2,
// the store for traffic control, and the triangle stores of "Pliki wg typu", on the sample's
// scenery chosen as a click on its row chooses it.
TEST_F(CommandWalk, LauncherConversion) {
  auto open = []() -> QWidget* {
    if (!FMain) new TFMain();
    FMain->show();
    Settle();
    if (!CurrentScenery) {
      auto rows = FMain->ListBoxSc->findItems("przyklad", Qt::MatchExactly);
      if (rows.isEmpty()) {
        FMain->ButtonFTClick(0);
        rows = FMain->ListBoxSc->findItems("przyklad", Qt::MatchExactly);
      }
      if (!rows.isEmpty()) {
        FMain->ListBoxSc->setCurrentItem(rows.front());
        FMain->ListBoxScClick();
        Settle();
      }
    }
    return FMain;
  };
  Walk("TFMain", open, [](QWidget*) -> std::vector<QWidget*> {
    return {FMain->BuBinSave3, FMain->BuBinSave2, FMain->BuBinMulti, FMain->TabShLFil};
  });
  EXPECT_NE(CurrentScenery, nullptr);
}

TEST_F(CommandWalk, GisWindow) {
  Walk("TFGisData", [this]() -> QWidget* {
    Editor()->GisDataClick();
    Settle();
    return FGisData;
  });
}

// The ATS window shown in the sample's ATS 2009 root: first with nothing chosen, then with the
// scenery "probna" chosen and its first tram marked.
QWidget* OpenAts(bool choose) {
  auto* w = static_cast<TF_ATS*>(Faces().ats());
  w->show();
  Settle();
  if (!choose) return w;
  const auto rows = w->ListBoxS->findItems("probna", Qt::MatchExactly);
  if (rows.isEmpty()) return w;
  w->ListBoxS->setCurrentItem(rows.front());
  w->PageControl->setCurrentWidget(w->TaShTrams);
  Settle();
  if (w->LiViTrams->topLevelItemCount() > 0) w->LiViTrams->topLevelItem(0)->setSelected(true);
  w->PageControl->setCurrentWidget(w->TaShSelect);
  Settle();
  return w;
}

TEST_F(CommandWalk, AtsWindowWithNothingChosen) {
  Merge("ats");
  Walk("TF_ATS", [] { return OpenAts(false); });
}

TEST_F(CommandWalk, AtsWindowOnTheSampleScenery) {
  Merge("ats");
  Walk("TF_ATS", [] { return OpenAts(true); });
  EXPECT_TRUE(fs::exists(root_.path() / "vsfdata" / "probna.VSF"));
}

// The page "ATS 2" in the sample's ATS NG root: with no route chosen its commands say why.
TEST_F(CommandWalk, AtsNgWithNothingChosen) {
  Merge("atsng");
  Walk("TF_ATS", [] { return OpenAts(false); });
}

TEST_F(CommandWalk, AtsNgOnTheSampleRoute) {
  Merge("atsng");
  Walk("TF_ATS", [] {
    auto* w = static_cast<TF_ATS*>(OpenAts(false));
    if (w->ListBoxNG->count() > 0 && !(w->State & 4)) {
      w->ListBoxNG->setCurrentRow(0);
      w->ListBoxNGClick();
      Settle();
    }
    return w;
  });
  bool written = false;
  for (const auto& e : fs::directory_iterator(root_.path() / "vsfdata")) written |= e.path().extension() == ".VSF";
  EXPECT_TRUE(written);
}

TEST_F(CommandWalk, BveWindow) {
  Merge("bve");
  Walk("TF_BVE", [] {
    auto* w = static_cast<TF_BVE*>(Faces().bve());
    w->show();
    Settle();
    return w;
  });
  Walk("TF_BVE", [] {
    auto* w = static_cast<TF_BVE*>(Faces().bve());
    w->show();
    Settle();
    if (w->ListBoxS->count() > 0) w->ListBoxS->item(0)->setSelected(true);
    return w;
  });
}

}  // namespace
