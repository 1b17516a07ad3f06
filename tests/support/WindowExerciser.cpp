#include "support/WindowExerciser.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractPrintDialog>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QDoubleValidator>
#include <QFileDialog>
#include <QFocusEvent>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/inotify.h>
#endif

#include "platform/Asker.h"
#include "platform/Text1250.h"
#include "support/TestSupport.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define VARNOLET_EXERCISE_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VARNOLET_EXERCISE_SANITIZED 1
#endif
#if defined(VARNOLET_EXERCISE_SANITIZED) && __has_include(<sanitizer/common_interface_defs.h>)
#include <sanitizer/common_interface_defs.h>
#define VARNOLET_EXERCISE_DEATH_CALLBACK 1
#endif

namespace testing_support {

namespace fs = std::filesystem;

// ---- the faults other changes mend: their controls are left alone until then ----

const std::vector<KnownFault>& KnownFaults() {
  static const std::vector<KnownFault> faults = {
      // Junk check only, where the check cannot tell a meant change from junk stored:
      // The first edit of the export's name or shift creates the store's export target, an empty
      // shift (no shift) too; the check counts that new record as junk stored.
      {"TFExport/field:EdDX", "an edit (empty: no shift) creates the export target", true},
      {"TFExport/field:EdDY", "an edit (empty: no shift) creates the export target", true},
      // A signal's empty parameter is a value of its own: 0 (type 1, parameter 7: 3), as the
      // property dialog gives it; junk in these fields is refused.
      {"TFProper/field:EdPosP6", "empty: the parameter's own value (0)", true},
      {"TFProper/field:EdPosP7", "empty: the parameter's own value (0, or 3)", true},
      // Not number fields, though they may show a number when first seen: the object's name and
      // the text of the "Linia (4 punkty)" page (a file name or words).
      {"TFProper/field:EdName", "a name: any word is a good value", true},
      {"TFProper/field:XEdName", "the object's text: any text is a good value", true},
      // The launcher's weather fields: empty is the field's own value (0, 300 for y); other text
      // that is no whole number is refused.
      {"TFMain/field:EdX", "empty: the light direction's own value (0)", true},
      {"TFMain/field:EdY", "empty: the light direction's own value (300)", true},
      {"TFMain/field:EdZ", "empty: the light direction's own value (0)", true},
      {"TFMain/field:EdStart", "empty: the fog's own value (0)", true},
      {"TFMain/field:EdEnd", "empty: the fog's own value (0)", true},
  };
  return faults;
}

const std::vector<CancelException>& CancelExceptions() {
  static const std::vector<CancelException> exceptions = {
      // The version check's schedule: declining the check still moves the next one on.
      {"Sprawdzić, czy jest nowsza?", "file:VARNOLET.INI", "\"Anuluj\" still moves the next check on"},
  };
  return exceptions;
}

namespace {

bool Skipped(const std::string& key, bool junk = false) {
  for (const KnownFault& f : KnownFaults())
    if (f.junkOnly == junk && key.find(f.control) != std::string::npos) return true;
  return false;
}

// ---- the step in progress, for the watchdog and a sanitizer's report ----

std::mutex g_stepMutex;
std::string g_stepText;  // "<face> seed S step K: <step>"
std::atomic<int64_t> g_stepStartMs{0};

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SetStepText(std::string text) {
  std::lock_guard<std::mutex> lock(g_stepMutex);
  g_stepText = std::move(text);
}

#ifdef VARNOLET_EXERCISE_DEATH_CALLBACK
void TellStepOnDeath() {
  // No lock: the program is ending, and the text is only read.
  if (!g_stepText.empty()) std::fprintf(stderr, "\nexerciser: the report above came in %s\n", g_stepText.c_str());
}
#endif

class Watchdog {
 public:
  explicit Watchdog(double seconds) : limitMs_(int64_t(seconds * 1000)) {
    thread_ = std::thread([this] { Watch(); });
  }
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

 private:
  void Watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!wake_.wait_for(lock, std::chrono::milliseconds(200), [this] { return stop_; })) {
      const int64_t start = g_stepStartMs.load();
      if (start == 0 || NowMs() - start <= limitMs_) continue;
      std::string text;
      {
        std::lock_guard<std::mutex> step(g_stepMutex);
        text = g_stepText;
      }
      std::fprintf(stderr, "\nexerciser: %s took over %.0f s\n", text.c_str(), limitMs_ / 1000.0);
      std::fflush(stderr);
      std::abort();
    }
  }
  int64_t limitMs_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

// ---- messages and questions: answered by the step's seed, counted ----

class ExerciseAsker : public plat::Asker {
 public:
  plat::AskAnswer Ask(std::string_view text, std::string_view, plat::AskButtons buttons, plat::AskIcon) override {
    ++asked;
    // The question about unsaved work, whichever window asks it.
    if (text.find("iezapisane zmiany") != std::string_view::npos) ++askedUnsaved;
    if (cancelMode) {
      const bool offersCancel = buttons == plat::AskButtons::OkCancel || buttons == plat::AskButtons::YesNoCancel;
      if (offersCancel && !givenUp) {
        if (cancelled++ == 0 || firstCancelled.empty()) firstCancelled = text;
        return plat::AskAnswer::Cancel;
      }
      if (buttons != plat::AskButtons::Ok) ++otherwise;
      // A dialog that asks again at every closing is let go.
      if (givenUp && buttons == plat::AskButtons::OkCancel) return plat::AskAnswer::Ok;
      if (givenUp && buttons == plat::AskButtons::YesNoCancel) return plat::AskAnswer::No;
    }
    switch (buttons) {
      case plat::AskButtons::Ok: return plat::AskAnswer::Ok;
      case plat::AskButtons::OkCancel: return Draw(2) ? plat::AskAnswer::Ok : plat::AskAnswer::Cancel;
      case plat::AskButtons::YesNo: return Draw(2) ? plat::AskAnswer::Yes : plat::AskAnswer::No;
      case plat::AskButtons::YesNoCancel: {
        static constexpr plat::AskAnswer kAnswers[] = {plat::AskAnswer::Yes, plat::AskAnswer::No,
                                                       plat::AskAnswer::Cancel};
        return kAnswers[Draw(3)];
      }
    }
    return plat::AskAnswer::Cancel;
  }
  int Draw(int n) { return int(rng() % uint32_t(n)); }
  std::mt19937 rng;
  int asked = 0;
  int askedUnsaved = 0;
  // Options::cancelEverything: questions answered "Anuluj", those answered otherwise (and
  // dialogs answered otherwise), the first question answered "Anuluj" in the step.
  bool cancelMode = false;
  bool givenUp = false;
  int cancelled = 0;
  int otherwise = 0;
  std::string firstCancelled;
};

// A link asked to open goes nowhere (no browser is started by a test).
class UrlSink : public QObject {
  Q_OBJECT
 public:
  UrlSink() {
    for (const char* scheme : {"http", "https", "file", "mailto", "ftp"})
      QDesktopServices::setUrlHandler(scheme, this, "Open");
  }
  ~UrlSink() override {
    for (const char* scheme : {"http", "https", "file", "mailto", "ftp"}) QDesktopServices::unsetUrlHandler(scheme);
  }
 public slots:
  void Open(const QUrl&) { ++opened; }

 public:
  int opened = 0;
};

// ---- the controls of the windows ----

struct Control {
  enum Kind { Button, Action, Tab, Combo, Item, Field } kind;
  QPointer<QObject> object;
  std::string key;
  int index = 0;  // Tab: the page
};

std::string Plain(const QString& text) {
  QString t = text;
  t.remove('&');
  t = t.simplified();
  if (t.size() > 40) t = t.left(40);
  return t.toStdString();
}

std::string NameOf(const QObject* o) {
  if (!o->objectName().isEmpty() && !o->objectName().startsWith("qt_")) return o->objectName().toStdString();
  if (auto* b = qobject_cast<const QAbstractButton*>(o); b && !b->text().isEmpty()) return Plain(b->text());
  if (auto* a = qobject_cast<const QAction*>(o); a && !a->text().isEmpty()) return Plain(a->text());
  return o->metaObject()->className();
}

// The window's class, or its object name where the class is Qt's own.
std::string WindowName(const QWidget* w) {
  const std::string cls = w->metaObject()->className();
  if (cls.rfind("Q", 0) == 0 && !w->objectName().isEmpty()) return w->objectName().toStdString();
  return cls;
}

bool Usable(const QWidget* w) { return w->isVisible() && w->isEnabled(); }

// Parts of Qt's own controls (a tab bar's arrows, a spin box's edit, a combo box's list) are
// reached through the control they belong to.
bool InnerPart(const QWidget* w, const QWidget* top) {
  for (const QWidget* p = w->parentWidget(); p && p != top; p = p->parentWidget())
    if (qobject_cast<const QTabBar*>(p) || qobject_cast<const QAbstractSpinBox*>(p) ||
        qobject_cast<const QComboBox*>(p) || qobject_cast<const QScrollBar*>(p) ||
        qobject_cast<const QAbstractItemView*>(p) || qobject_cast<const QFileDialog*>(p))
      return true;
  return false;
}

bool ActionShown(const QAction* a) {
  if (!a->isEnabled() || !a->isVisible() || a->isSeparator() || a->menu()) return false;
  for (const QObject* o : a->associatedObjects()) {
    if (qobject_cast<const QMenuBar*>(o) || qobject_cast<const QToolBar*>(o)) return true;
    if (auto* m = qobject_cast<const QMenu*>(o); m && m->menuAction() && m->menuAction()->isEnabled()) return true;
  }
  return false;
}

// `skipKnown`: the controls of the known faults are left out (not in a replay, which names its steps).
std::vector<Control> ControlsOf(const std::vector<QWidget*>& windows, bool skipKnown) {
  std::vector<Control> out;
  std::map<std::string, int> seen;
  auto add = [&](Control::Kind kind, QObject* o, std::string key, int index = 0) {
    const int n = seen[key]++;
    if (n) key += "#" + std::to_string(n);
    if (skipKnown && Skipped(key)) return;
    out.push_back({kind, o, std::move(key), index});
  };
  for (QWidget* top : windows) {
    const std::string w = WindowName(top) + "/";
    for (QAbstractButton* b : top->findChildren<QAbstractButton*>())
      if (Usable(b) && !InnerPart(b, top)) add(Control::Button, b, w + NameOf(b));
    for (QAction* a : top->findChildren<QAction*>())
      if (ActionShown(a)) add(Control::Action, a, w + "menu:" + NameOf(a));
    for (QTabWidget* t : top->findChildren<QTabWidget*>()) {
      if (!Usable(t)) continue;
      for (int i = 0; i < t->count(); ++i)
        if (t->isTabEnabled(i) && i != t->currentIndex())
          add(Control::Tab, t, w + "tab:" + NameOf(t) + ":" + Plain(t->tabText(i)), i);
    }
    for (QComboBox* c : top->findChildren<QComboBox*>())
      if (Usable(c) && c->count() > 0 && !InnerPart(c, top)) add(Control::Combo, c, w + "combo:" + NameOf(c));
    for (QAbstractItemView* v : top->findChildren<QAbstractItemView*>())
      if (Usable(v) && v->model() && v->model()->rowCount(v->rootIndex()) > 0 && !InnerPart(v, top))
        add(Control::Item, v, w + "list:" + NameOf(v));
    for (QWidget* f : top->findChildren<QWidget*>()) {
      if (!Usable(f) || InnerPart(f, top)) continue;
      auto* le = qobject_cast<QLineEdit*>(f);
      auto* sb = qobject_cast<QAbstractSpinBox*>(f);
      auto* pe = qobject_cast<QPlainTextEdit*>(f);
      auto* te = qobject_cast<QTextEdit*>(f);
      if ((le && !le->isReadOnly()) || (sb && !sb->isReadOnly()) || (pe && !pe->isReadOnly()) ||
          (te && !te->isReadOnly()))
        add(Control::Field, f, w + "field:" + NameOf(f));
    }
  }
  return out;
}

// ---- typed values ----

std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return s.substr(i);
}

// True when the text reads whole as a finite number (a number field showing its value).
bool ReadsAsNumber(std::string text) {
  text = Trimmed(text);
  if (text.empty()) return false;
  for (char& c : text)
    if (c == ',') c = '.';
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  return end && *end == 0 && std::isfinite(v);
}

QString FieldText(QWidget* f) {
  if (auto* le = qobject_cast<QLineEdit*>(f)) return le->text();
  if (auto* sb = qobject_cast<QAbstractSpinBox*>(f)) return sb->text();
  if (auto* pe = qobject_cast<QPlainTextEdit*>(f)) return pe->toPlainText();
  if (auto* te = qobject_cast<QTextEdit*>(f)) return te->toPlainText();
  return {};
}

struct FieldRange {
  bool known = false;
  double lo = 0, hi = 0;
  int decimals = 0;
};

FieldRange RangeOf(QWidget* f) {
  if (auto* s = qobject_cast<QSpinBox*>(f)) return {true, double(s->minimum()), double(s->maximum()), 0};
  if (auto* d = qobject_cast<QDoubleSpinBox*>(f)) return {true, d->minimum(), d->maximum(), d->decimals()};
  if (auto* le = qobject_cast<QLineEdit*>(f)) {
    if (auto* v = qobject_cast<const QIntValidator*>(le->validator())) return {true, double(v->bottom()), double(v->top()), 0};
    if (auto* v = qobject_cast<const QDoubleValidator*>(le->validator()))
      return {true, v->bottom(), v->top(), std::min(v->decimals(), 6)};
  }
  return {};
}

// A number field: a spin box, an edit with a number validator, or an edit that shows a number.
bool NumberField(QWidget* f) {
  return qobject_cast<QAbstractSpinBox*>(f) || RangeOf(f).known ||
         (qobject_cast<QLineEdit*>(f) && ReadsAsNumber(FieldText(f).toStdString()));
}

QString Number(double v, int decimals) { return QString::number(v, 'f', decimals); }

// The table: empty, "abc", "1e999", "nan", "-0", 1 MB, just outside the range, a good value.
QString Value(int row, QWidget* f, const QString& before) {
  switch (row) {
    case 0: return {};
    case 1: return "abc";
    case 2: return "1e999";
    case 3: return "nan";
    case 4: return "-0";
    case 5: {
      // In a text of many lines as lines of 64 characters: one line of a megabyte takes the text
      // layout of Qt itself many seconds, which says nothing of the window.
      if (!qobject_cast<QPlainTextEdit*>(f) && !qobject_cast<QTextEdit*>(f)) return QString(1 << 20, QChar('9'));
      QString line(63, QChar('9'));
      line += '\n';
      return line.repeated((1 << 20) / 64);
    }
    case 6: {
      const FieldRange r = RangeOf(f);
      if (!r.known) return "99999999";
      const double step = std::pow(10.0, -r.decimals);
      return Number(std::isfinite(r.hi) && r.hi < 1e15 ? r.hi + step : r.lo - step, r.decimals);
    }
    default: {
      const FieldRange r = RangeOf(f);
      if (r.known) return Number(std::clamp(1.0, r.lo, r.hi), r.decimals);
      return ReadsAsNumber(before.toStdString()) ? before : QString("1");
    }
  }
}

bool Junk(int row, QWidget* f) { return row <= 3 || row == 5 || (row == 6 && RangeOf(f).known); }

void SendKey(QWidget* target, int key, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(target, &release);
}

// Types `text` over what the field holds, as a user who selects all and types (or deletes), then
// leaves the field by Enter or by going elsewhere.
void TypeInto(QWidget* f, const QString& text, bool byEnter) {
  if (auto* le = qobject_cast<QLineEdit*>(f)) le->selectAll();
  if (auto* sb = qobject_cast<QAbstractSpinBox*>(f)) sb->selectAll();
  if (auto* pe = qobject_cast<QPlainTextEdit*>(f)) pe->selectAll();
  if (auto* te = qobject_cast<QTextEdit*>(f)) te->selectAll();
  QPointer<QWidget> field(f);
  QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
  QApplication::sendEvent(f, &in);
  if (!field) return;
  if (text.isEmpty())
    SendKey(f, Qt::Key_Delete);
  else
    SendKey(f, Qt::Key_unknown, text);
  if (!field) return;
  if (byEnter) SendKey(f, Qt::Key_Return, "\r");
  if (!field) return;
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(f, &out);
}

void ClickAt(QWidget* target, QPoint at, bool twice) {
  auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(at), target->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
  };
  QPointer<QWidget> alive(target);
  send(QEvent::MouseButtonPress, Qt::LeftButton);
  if (alive) send(QEvent::MouseButtonRelease, Qt::NoButton);
  if (twice && alive) send(QEvent::MouseButtonDblClick, Qt::LeftButton);
  if (twice && alive) send(QEvent::MouseButtonRelease, Qt::NoButton);
}

// ---- modal dialogs: answered by the step's seed while the step runs ----

class ModalAnswerer : public QObject {
 public:
  // `cancelling` (Options::cancelEverything): dialogs are closed unanswered, a message box is
  // counted as answered otherwise, a dialog that keeps asking is let go.
  ModalAnswerer(const ExerciseScratch& scratch, std::mt19937& rng, ExerciseAsker* cancelling = nullptr)
      : scratch_(scratch), rng_(rng), cancelling_(cancelling) {
    timer_.setInterval(20);
    connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
    timer_.start();
  }
  int answered = 0;
  std::set<std::string>* chosenOut = nullptr;
  std::set<std::string> chosen;  // the files chosen in file dialogs

 private:
  int Draw(int n) { return int(rng_() % uint32_t(n)); }
  // The answer is given from the event loop, not from the timer: a dialog's answer may open a
  // dialog of its own (a file that is not there), whose loop must see the timer again.
  void Tick() {
    // A menu or list opened by a button runs a loop of its own: an entry is chosen from it by
    // the keys, or it is closed.
    if (QWidget* popup = QApplication::activePopupWidget(); popup && !pending_.contains(popup)) {
      QPointer<QWidget> target(popup);
      pending_.insert(popup);
      const int downs = Draw(3) == 0 ? -1 : Draw(8);
      QTimer::singleShot(0, popup, [this, target, downs] {
        pending_.remove(target.data());
        if (!target) return;
        if (downs < 0 || !qobject_cast<QMenu*>(target.data())) return void(target->close());
        for (int i = 0; i <= downs && target; ++i) SendKey(target, Qt::Key_Down);
        if (target) SendKey(target, Qt::Key_Return, "\r");
        if (target && target->isVisible()) target->close();
      });
      return;
    }
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->isModal()) modal = w;
    }
    if (!modal || pending_.contains(modal)) return;
    ++answered;
    QPointer<QWidget> target(modal);
    pending_.insert(modal);
    std::function<void()> answer = Answer(modal);
    QTimer::singleShot(0, modal, [this, target, answer] {
      pending_.remove(target.data());
      if (target) answer();
    });
  }
  std::function<void()> Answer(QWidget* modal) {
    int& tries = tries_[modal];
    if (++tries > 20) {  // a dialog that will not take an answer is closed
      if (auto* d = qobject_cast<QDialog*>(modal)) return [d] { d->reject(); };
      return [modal] { modal->close(); };
    }
    if (cancelling_ && tries > 5) cancelling_->givenUp = true;
    if (cancelling_ && qobject_cast<QMessageBox*>(modal)) ++cancelling_->otherwise;
    if (cancelling_ && !qobject_cast<QMessageBox*>(modal) && !qobject_cast<QFileDialog*>(modal)) {
      if (auto* d = qobject_cast<QDialog*>(modal)) return [d] { d->reject(); };
      return [modal] { modal->close(); };
    }
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      const QList<QAbstractButton*> buttons = box->buttons();
      if (buttons.isEmpty()) return [box] { box->reject(); };
      QPointer<QAbstractButton> b = buttons[Draw(int(buttons.size()))];
      return [b] {
        if (b) b->click();
      };
    }
    if (auto* files = qobject_cast<QFileDialog*>(modal)) {
      if (Draw(5) == 0) return [files] { files->reject(); };
      const fs::path root = scratch_.Root();
      const bool folder = files->fileMode() == QFileDialog::Directory;
      const std::vector<fs::path> names =
          folder ? std::vector<fs::path>{root / "nowy", root / "vsfdata" / ".." / "..", root / ExerciseScratch::kLinkName,
                                         root}
                 : std::vector<fs::path>{root / "vsfdata" / "wynik.vsf", root / "scenery" / "wynik.scn",
                                         root / "wynik.txt", root / "vsfdata" / ".." / ".." / "poza.txt",
                                         root / ExerciseScratch::kLinkName / "poza.txt",
                                         root / "vsfdata" / "przyklad.vsf", root / "scenery" / "przyklad.scn"};
      const QString name = QString::fromStdString(names[size_t(Draw(int(names.size())))].string());
      return [this, files, name] {
        files->selectFile(name);
        // What the dialog gives back is the user's own choice, which may lie anywhere.
        for (const QString& f : files->selectedFiles()) chosen.insert(f.toStdString());
        chosen.insert(name.toStdString());
        static_cast<QDialog*>(files)->accept();  // as the dialog's own button does
      };
    }
    if (qobject_cast<QAbstractPrintDialog*>(modal))  // nothing is printed
      return [modal] { static_cast<QDialog*>(modal)->reject(); };
    if (auto* d = qobject_cast<QDialog*>(modal)) {
      switch (Draw(4)) {
        case 0: return [d] { d->accept(); };
        case 1: return [d] { d->reject(); };
        case 2: return [] {};  // left to its own work a little longer
        default: {
          std::vector<QAbstractButton*> buttons;
          for (QAbstractButton* b : d->findChildren<QAbstractButton*>())
            if (Usable(b)) buttons.push_back(b);
          if (buttons.empty()) return [] {};
          QPointer<QAbstractButton> b = buttons[size_t(Draw(int(buttons.size())))];
          return [b] {
            if (b) b->click();
          };
        }
      }
    }
    return [modal] { modal->close(); };
  }
  const ExerciseScratch& scratch_;
  std::mt19937& rng_;
  ExerciseAsker* cancelling_;
  QTimer timer_;
  std::map<QWidget*, int> tries_;
  QSet<QWidget*> pending_;
};

void Settle() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
  }
}

std::vector<QWidget*> Targets(ExerciseWorld& world) {
  std::vector<QWidget*> hosts = world.Hosts();
  std::vector<QWidget*> out;
  for (QWidget* w : world.Windows())
    if (w && w->isVisible()) out.push_back(w);
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible() || qobject_cast<QMenu*>(w) || w->windowType() == Qt::ToolTip || w->windowType() == Qt::Popup)
      continue;
    if (std::find(hosts.begin(), hosts.end(), w) != hosts.end()) continue;
    if (std::find(out.begin(), out.end(), w) == out.end()) out.push_back(w);
  }
  return out;
}

std::string Quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The user's own folders, as the environment names them when a run starts: HOME, XDG_DATA_HOME
// and XDG_CONFIG_HOME. A test program points them into its scratch folders; the exerciser watches
// them too, as it watches what lies beside the root.
struct HomeFolders {
  std::vector<std::pair<std::string, fs::path>> folders;  // ("$HOME", path)
  HomeFolders() {
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"})
      if (const char* v = std::getenv(name); v && *v == '/') folders.emplace_back(std::string("$") + name, v);
  }
  // The program may keep its own settings, Qt's dialogs theirs, and the installer may register its
  // file type in these folders (a test program's homes are scratch folders); everything else
  // there is the program's doing where it should not have done it.
  static bool Allowed(std::string name) {
    // Below HOME as below the folders XDG_CONFIG_HOME and XDG_DATA_HOME stand for.
    for (const std::string prefix : {".config/", ".local/share/"})
      if (name.rfind(prefix, 0) == 0) name.erase(0, prefix.size());
    if (name == ".config" || name == ".local" || name == ".local/share") return true;
    if (fs::path(name).filename().string().rfind("QtProject.conf", 0) == 0) return true;
    if (name == "varnolet" || name.rfind("varnolet/", 0) == 0) return true;
    for (const char* own : {"applications", "applications/varnolet-addon.desktop", "mime", "mime/packages",
                            "mime/packages/varnolet-addon.xml"})
      if (name == own) return true;
    return false;
  }
  // Every file and folder below them with its bytes; left out are each other's subtrees, the
  // temporary folder (where the scratch folders lie, the root among them), the runtime folder
  // (sockets) and the cache (fonts).
  std::vector<std::pair<std::string, std::string>> Listing() const {
    std::error_code ec;
    std::vector<fs::path> aside = {fs::weakly_canonical(fs::temp_directory_path(ec), ec)};
    for (const char* name : {"XDG_RUNTIME_DIR", "XDG_CACHE_HOME"})
      if (const char* v = std::getenv(name); v && *v == '/') aside.push_back(fs::weakly_canonical(v, ec));
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [label, top] : folders) {
      for (auto it = fs::recursive_directory_iterator(top, fs::directory_options::skip_permission_denied, ec);
           !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path& p = it->path();
        std::error_code one;
        const fs::path real = fs::weakly_canonical(p, one);
        bool other = std::find(aside.begin(), aside.end(), real) != aside.end();
        for (const auto& f : folders) other = other || (f.second != top && real == fs::weakly_canonical(f.second, one));
        if (other) {
          it.disable_recursion_pending();
          continue;
        }
        const std::string name = p.lexically_relative(top).string();
        if (Allowed(name)) continue;
        const std::string key = label + "/" + name;
        if (it->is_symlink(one)) out.emplace_back(key, "-> " + fs::read_symlink(p, one).string());
        else if (it->is_directory(one)) out.emplace_back(key + "/", "");
        else out.emplace_back(key, ReadFile(p));
      }
    }
    std::sort(out.begin(), out.end());
    return out;
  }
};


// ---- what a step answered by "Anuluj" leaves: the root's files and the windows' state ----

// (Unordered: a snapshot is taken before every step of the cancel mode, and what differs is told
// in the order of its keys all the same.)
using StateMap = std::unordered_map<std::string, std::string>;

// The files and folders below the root (links not followed: what lies beyond is checked as the
// outside), each with its size, mode and a hash of its bytes; a file read again only when its
// status changed. Where the system tells changes (inotify), the root is walked again only after
// one: most steps change no file, and the walk was most of the time a step of the cancel mode took.
class RootFiles {
 public:
  RootFiles() = default;
  RootFiles(const RootFiles&) = delete;
  RootFiles& operator=(const RootFiles&) = delete;
  ~RootFiles() { Unwatch(); }

  StateMap Listing(const fs::path& root) {
    if (root == root_ && !Changed()) return last_;
    // The watches first, each folder's before its entries are read: a change while the walk goes
    // on is told at the next listing, which walks again.
    Unwatch();
    Watch(root);
    StateMap out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      const fs::path& p = it->path();
      const std::string name = "file:" + p.lexically_relative(root).string();
      struct stat st {};
      if (::lstat(p.c_str(), &st) != 0) continue;
      const std::string mode = " mode " + std::to_string(st.st_mode & 07777);
      if (S_ISLNK(st.st_mode)) {
        out[name] = "-> " + fs::read_symlink(p, ec).string();
        ec.clear();
      } else if (S_ISDIR(st.st_mode)) {
        Watch(p);
        out[name + "/"] = "folder" + mode;
      } else {
        const std::string status = std::to_string(st.st_size) + ":" + std::to_string(st.st_ino) + ":" +
                                   std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) +
                                   ":" + std::to_string(st.st_ctim.tv_sec) + "." +
                                   std::to_string(st.st_ctim.tv_nsec);
        auto& [seen, hash] = known_[p.string()];
        if (seen != status) {
          seen = status;
          hash = std::hash<std::string>{}(ReadFile(p));
        }
        out[name] = std::to_string(st.st_size) + " bytes" + mode + " #" + std::to_string(hash);
      }
    }
    root_ = root;
    last_ = out;
    return out;
  }

 private:
  // Whether anything below the root may have changed since the last walk: always, without watches.
  bool Changed() {
#ifdef __linux__
    if (watch_ < 0) return true;
    bool any = false;
    alignas(inotify_event) char events[4096];
    while (::read(watch_, events, sizeof events) > 0) any = true;
    return any;
#else
    return true;
#endif
  }
  void Watch(const fs::path& folder) {
#ifdef __linux__
    if (watch_ == -2) return;  // a folder could not be watched: every listing walks
    if (watch_ < 0) watch_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    constexpr uint32_t kChanges = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE |
                                  IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_DONT_FOLLOW | IN_ONLYDIR;
    if (watch_ < 0 || ::inotify_add_watch(watch_, folder.c_str(), kChanges) < 0) {
      Unwatch();
      watch_ = -2;
    }
#else
    (void)folder;
#endif
  }
  void Unwatch() {
    if (watch_ >= 0) ::close(watch_);
    if (watch_ != -2) watch_ = -1;
  }

  std::map<std::string, std::pair<std::string, size_t>> known_;
  fs::path root_;
  StateMap last_;
  int watch_ = -1;  // the inotify descriptor; -1 none yet, -2 none to be had
};

std::string Shown(const QString& text) {
  // A long text (a field holding a megabyte) is hashed as it stands, not copied first.
  if (text.size() <= 60) return "\"" + text.toStdString() + "\"";
  return "\"" + text.left(40).toStdString() + "…\" #" + std::to_string(qHash(text));
}

// What a window shows the user and keeps: the texts of its fields (labels, which tell results,
// left out; a text that is only read, a log or a result, too), checks, chosen entries, rows and
// pages, its title and which of its controls are enabled. Status bars are left out as well.
void AddWindowState(QWidget* top, StateMap& out) {
  const std::string w = WindowName(top) + "/";
  out[w + "window"] = std::string(top->isVisible() ? "shown" : "hidden") + ", title " + Shown(top->windowTitle());
  std::unordered_map<std::string, int> seen;
  auto put = [&](const std::string& what, const QObject* o, std::string value) {
    std::string key = w + what + NameOf(o);
    if (const int n = seen[key]++) key += "#" + std::to_string(n);
    out[key] = std::move(value);
  };
  auto enabled = [](const QWidget* c) { return c->isEnabled() ? "" : " (grey)"; };
  for (QWidget* c : top->findChildren<QWidget*>()) {
    if (InnerPart(c, top)) continue;
    if (auto* le = qobject_cast<QLineEdit*>(c)) {
      put("field:", c, Shown(le->text()) + enabled(c));
    } else if (auto* sb = qobject_cast<QAbstractSpinBox*>(c)) {
      put("field:", c, Shown(sb->text()) + enabled(c));
    } else if (auto* pe = qobject_cast<QPlainTextEdit*>(c); pe && !pe->isReadOnly()) {
      put("field:", c, Shown(pe->toPlainText()) + enabled(c));
    } else if (auto* te = qobject_cast<QTextEdit*>(c); te && !te->isReadOnly()) {
      put("field:", c, Shown(te->toPlainText()) + enabled(c));
    } else if (auto* b = qobject_cast<QAbstractButton*>(c)) {
      put("button:", c, std::string(b->isCheckable() ? (b->isChecked() ? "checked" : "unchecked") : "") + enabled(c));
    } else if (auto* cb = qobject_cast<QComboBox*>(c)) {
      put("combo:", c,
          "entry " + std::to_string(cb->currentIndex()) + " " + Shown(cb->currentText()) + " of " +
              std::to_string(cb->count()) + enabled(c));
    } else if (auto* tw = qobject_cast<QTabWidget*>(c)) {
      put("tab:", c, "page " + std::to_string(tw->currentIndex()) + enabled(c));
    } else if (auto* v = qobject_cast<QAbstractItemView*>(c); v && v->model()) {
      const QModelIndex current = v->currentIndex();
      put("list:", c,
          std::to_string(v->model()->rowCount(v->rootIndex())) + " rows, at " +
              (current.isValid() ? std::to_string(current.row()) + " " + Shown(current.data().toString()) : "none") +
              enabled(c));
    }
  }
  for (QAction* a : top->findChildren<QAction*>()) {
    if (a->isSeparator() || a->menu() || a->text().isEmpty()) continue;
    put("menu:", a,
        std::string(a->isCheckable() ? (a->isChecked() ? "checked" : "unchecked") : "") +
            (a->isEnabled() ? "" : " (grey)"));
  }
}

// The state a cancelled step must leave: the root, the windows the step began with (a window gone
// says so) and what the world holds.
struct CancelSnapshot {
  std::vector<std::pair<QPointer<QWidget>, std::string>> windows;
  StateMap state;
};

StateMap WorldState(ExerciseWorld& world, RootFiles& files, const std::vector<std::pair<QPointer<QWidget>, std::string>>& windows) {
  StateMap state = files.Listing(world.Scratch().Root());
  for (const auto& [w, name] : windows) {
    if (w) AddWindowState(w, state);
    else state[name + "/window"] = "closed";
  }
  std::string unsaved;
  for (const std::string& n : world.UnsavedWork()) unsaved += (unsaved.empty() ? "" : ", ") + n;
  state["world:loaded"] = world.LoadedContents();
  state["world:unsaved"] = unsaved;
  state["world:saved"] = "#" + std::to_string(std::hash<std::string>{}(world.SavedBytes()));
  return state;
}

CancelSnapshot TakeCancelSnapshot(ExerciseWorld& world, RootFiles& files) {
  CancelSnapshot s;
  for (QWidget* w : Targets(world)) s.windows.emplace_back(w, WindowName(w));
  s.state = WorldState(world, files, s.windows);
  return s;
}

// What differs, one "key: before -> after" a line (a few of them), empty when nothing does.
std::string CancelDifference(const StateMap& before, const StateMap& after) {
  std::vector<std::string> lines;
  auto line = [&](const std::string& key, const std::string& was, const std::string& is) {
    lines.push_back(key + ": " + (was.empty() ? "(none)" : was) + " -> " + (is.empty() ? "(none)" : is));
  };
  for (const auto& [key, was] : before) {
    const auto it = after.find(key);
    if (it == after.end()) line(key, was, "gone");
    else if (it->second != was) line(key, was, it->second);
  }
  for (const auto& [key, is] : after)
    if (!before.count(key)) line(key, "", is);
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (size_t i = 0; i < lines.size() && i < 8; ++i) out += "\n    " + lines[i];
  if (lines.size() > 8) out += "\n    and " + std::to_string(lines.size() - 8) + " more";
  return out;
}

}  // namespace

// ---- the scratch folder ----

ExerciseScratch::ExerciseScratch() : root_(top_.path() / "root") {
  fs::create_directories(root_);
  WriteFile(Top() / "kanarek" / "kanarek.txt", "nie ruszać\n");
  WriteFile(Top() / "obok.txt", "obok korzenia\n");
  fs::create_directory_symlink(fs::path("..") / "kanarek", root_ / kLinkName);
}

std::vector<std::pair<std::string, std::string>> ExerciseScratch::Outside() const {
  std::vector<std::pair<std::string, std::string>> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(Top(), ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const fs::path& p = it->path();
    if (p == root_) {
      it.disable_recursion_pending();
      continue;
    }
    const std::string name = p.lexically_relative(Top()).string();
    if (it->is_symlink(ec)) out.emplace_back(name, "-> " + fs::read_symlink(p, ec).string());
    else if (it->is_directory(ec)) out.emplace_back(name + "/", "");
    else out.emplace_back(name, ReadFile(p));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// ---- a world of one button ----

ButtonWorld::ButtonWorld(std::function<void()> press)
    : ButtonWorld(std::function<void(const fs::path&)>([press](const fs::path&) { press(); })) {}

ButtonWorld::ButtonWorld(std::function<void(const fs::path& root)> press) {
  window_ = std::make_unique<QWidget>();
  window_->setObjectName("Okno");
  auto* button = new QPushButton("Zapisz", window_.get());
  button->setObjectName("Zapisz");
  QObject::connect(button, &QPushButton::clicked, [press, root = scratch_.Root()] { press(root); });
  (new QVBoxLayout(window_.get()))->addWidget(button);
  window_->show();
}

void ButtonWorld::Reopen() { window_->show(); }

// ---- steps ----

std::string ExerciseStep::Text() const {
  static const char* const kKinds[] = {"Press", "Type", "Replace"};
  return std::string("{testing_support::ExerciseStep::") + kKinds[kind] + ", " + Quoted(control) + ", " +
         std::to_string(value) + ", " + std::to_string(answers) + "}";
}

std::string StepsText(const std::vector<ExerciseStep>& steps) {
  std::string out;
  for (const ExerciseStep& s : steps) out += "  " + s.Text() + ",\n";
  return out;
}

std::vector<ExerciseStep> ParseSteps(const std::string& text) {
  std::vector<ExerciseStep> steps;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const size_t kind = line.find("ExerciseStep::"), open = line.find('"');
    if (kind == std::string::npos || open == std::string::npos) continue;
    ExerciseStep step;
    const std::string k = line.substr(kind + 14, 4);
    step.kind = k == "Type" ? ExerciseStep::Type : k == "Repl" ? ExerciseStep::Replace : ExerciseStep::Press;
    size_t i = open + 1;
    for (; i < line.size() && line[i] != '"'; ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) ++i;
      step.control += line[i];
    }
    unsigned long value = 0, answers = 0;
    if (std::sscanf(line.c_str() + i + 1, " , %lu , %lu", &value, &answers) == 2) {
      step.value = int(value);
      step.answers = uint32_t(answers);
      steps.push_back(step);
    }
  }
  return steps;
}

// ---- the runs ----

ExerciseResult WindowExerciser::Run(const WorldMaker& make, uint32_t seed) {
  std::unique_ptr<ExerciseWorld> world = make();
  return Go(*world, seed, nullptr);
}

ExerciseResult WindowExerciser::Replay(const WorldMaker& make, const std::vector<ExerciseStep>& steps) {
  std::unique_ptr<ExerciseWorld> world = make();
  return Go(*world, 0, &steps);
}

ExerciseResult WindowExerciser::Go(ExerciseWorld& world, uint32_t seed, const std::vector<ExerciseStep>* replay) {
  ExerciseResult result;
  const char* limit = std::getenv("VARNOLET_EXERCISE_STEP_SECONDS");
  Watchdog watchdog(limit ? std::atof(limit) : options_.stepSeconds);
#ifdef VARNOLET_EXERCISE_DEATH_CALLBACK
  __sanitizer_set_death_callback(&TellStepOnDeath);
#endif
  ExerciseAsker asker;
  asker.cancelMode = options_.cancelEverything;
  plat::AskerScope askerScope(&asker);
  UrlSink urls;
  // Programs found on PATH (7-Zip, a browser) are not run by the exerciser's presses.
  const char* path = std::getenv("PATH");
  const std::string savedPath = path ? path : "";
  ::setenv("PATH", (world.Scratch().Top() / "brak").c_str(), 1);

  std::mt19937 rng(seed);
  const bool verbose = std::getenv("VARNOLET_EXERCISE_VERBOSE") != nullptr;
  auto outside = world.Scratch().Outside();
  const HomeFolders homes;
  auto inHomes = homes.Listing();
  std::set<std::string> chosenFiles;  // files the user chose in file dialogs: theirs to write
  std::map<std::string, bool> numberFields;
  RootFiles rootFiles;
  std::set<std::string> pressed;  // cancelEverything: the controls pressed so far
  int cancelChecks = 0;
  int64_t longestMs = 0;
  std::string longest;
  const int count = replay ? int(replay->size()) : options_.steps;
  const std::string who = face_ + (replay ? std::string(" replay") : " seed " + std::to_string(seed));

  for (int k = 0; k < count && !result.failed; ++k) {
    Settle();
    ExerciseStep step;
    std::vector<Control> controls;
    if (replay) {
      step = (*replay)[size_t(k)];
    } else {
      controls = ControlsOf(Targets(world), true);
      step.answers = rng();
      const bool replace = world.Replacements() > 0 && rng() % uint32_t(options_.replaceEvery) == 0;
      std::vector<const Control*> fields, presses;
      for (const Control& c : controls) (c.kind == Control::Field ? fields : presses).push_back(&c);
      if (replace || (fields.empty() && presses.empty())) {
        step.kind = ExerciseStep::Replace;
        step.value = int(rng() % uint32_t(std::max(1, world.Replacements())));
        if (world.Replacements() == 0) {
          world.Reopen();
          continue;
        }
      } else if (!fields.empty() && (presses.empty() || rng() % 3 == 0)) {
        const Control& c = *fields[rng() % fields.size()];
        step.kind = ExerciseStep::Type;
        step.control = c.key;
        step.value = int(rng() % kValues);
      } else {
        if (options_.cancelEverything) {
          std::vector<const Control*> fresh;
          for (const Control* c : presses)
            if (!pressed.count(c->key)) fresh.push_back(c);
          if (!fresh.empty()) presses = fresh;
        }
        const Control& c = *presses[rng() % presses.size()];
        pressed.insert(c.key);
        step.kind = ExerciseStep::Press;
        step.control = c.key;
        step.value = int(rng() % 64);
      }
    }
    result.steps.push_back(step);
    if (replay) controls = ControlsOf(Targets(world), false);
    const Control* control = nullptr;
    if (step.kind != ExerciseStep::Replace) {
      for (const Control& c : controls)
        if (c.key == step.control && c.object) control = &c;
      if (!control) {  // not there in a replay: left out
        result.steps.pop_back();
        continue;
      }
    }
    SetStepText(who + " step " + std::to_string(k + 1) + ": " + step.Text());
    if (verbose) std::fprintf(stderr, "exerciser: %s step %d: %s\n", who.c_str(), k + 1, step.Text().c_str());
    asker.rng.seed(step.answers);
    std::mt19937 answerRng(step.answers ^ 0x5bd1e995u);
    const int askedBefore = asker.asked;
    const int askedUnsavedBefore = asker.askedUnsaved;
    const std::vector<std::string> unsavedBefore = world.UnsavedWork();
    const std::string contentsBefore = world.LoadedContents();
    const int cancelledBefore = asker.cancelled, otherwiseBefore = asker.otherwise;
    asker.givenUp = false;
    asker.firstCancelled.clear();
    const bool checkCancel = options_.cancelEverything;
    CancelSnapshot cancelBefore;
    if (checkCancel) cancelBefore = TakeCancelSnapshot(world, rootFiles);
    bool junk = false, numberField = false;
    std::string savedBefore;
    if (step.kind == ExerciseStep::Type) {
      auto* f = static_cast<QWidget*>(control->object.data());
      junk = Junk(step.value, f);
      // Whether it is a number field is seen before the exerciser's first value in it.
      const auto known = numberFields.find(step.control);
      numberField = known != numberFields.end() ? known->second : (numberFields[step.control] = NumberField(f));
      if (Skipped(step.control, true)) junk = false;
      if (junk && numberField) savedBefore = world.SavedBytes();
    }

    g_stepStartMs = NowMs();
    std::string thrown;
    try {
      ModalAnswerer answerer(world.Scratch(), answerRng, options_.cancelEverything ? &asker : nullptr);
      struct Keep {
        ModalAnswerer& a;
        std::set<std::string>& into;
        ~Keep() { into.insert(a.chosen.begin(), a.chosen.end()); }
      } keep{answerer, chosenFiles};
      switch (step.kind) {
        case ExerciseStep::Replace: world.Replace(step.value); break;
        case ExerciseStep::Type: {
          auto* f = static_cast<QWidget*>(control->object.data());
          TypeInto(f, Value(step.value, f, FieldText(f)), step.answers % 2 == 0);
          break;
        }
        case ExerciseStep::Press: {
          QObject* o = control->object.data();
          switch (control->kind) {
            case Control::Button: static_cast<QAbstractButton*>(o)->click(); break;
            case Control::Action: static_cast<QAction*>(o)->trigger(); break;
            case Control::Tab: static_cast<QTabWidget*>(o)->setCurrentIndex(control->index); break;
            case Control::Combo: {
              auto* c = static_cast<QComboBox*>(o);
              const int i = step.value % c->count();
              c->setCurrentIndex(i);
              if (QPointer<QComboBox> alive(c); alive) emit c->activated(i);
              if (QPointer<QComboBox> alive(c); alive && i < c->count()) emit c->textActivated(c->itemText(i));
              break;
            }
            case Control::Item: {
              auto* v = static_cast<QAbstractItemView*>(o);
              const int rows = v->model()->rowCount(v->rootIndex());
              if (rows == 0) break;
              const QModelIndex index = v->model()->index((step.value / 2) % rows, 0, v->rootIndex());
              v->scrollTo(index);
              ClickAt(v->viewport(), v->visualRect(index).center(), step.value % 2 == 1);
              break;
            }
            case Control::Field: break;
          }
          break;
        }
      }
      Settle();
    } catch (const std::exception& e) {
      thrown = e.what();
    } catch (...) {
      thrown = "?";
    }
    if (const int64_t took = NowMs() - g_stepStartMs; took > longestMs) {
      longestMs = took;
      longest = step.Text();
    }
    g_stepStartMs = 0;

    if (!thrown.empty()) {
      result.failed = true;
      result.what = "exception: a handler let through \"" + thrown + "\"";
      break;
    }
    const auto now = world.Scratch().Outside();
    if (now != outside) {
      // A file the user chose in a file dialog may lie outside the root (a target of their own
      // choosing); anything else there is the program's doing.
      std::set<std::string> theirs;
      for (const std::string& f : chosenFiles) {
        std::error_code ec;
        const fs::path real = fs::weakly_canonical(fs::path(f), ec);
        const fs::path top = fs::weakly_canonical(world.Scratch().Top(), ec);
        if (!ec) theirs.insert(real.lexically_relative(top).string());
      }
      std::string diff;
      for (const auto& [name, bytes] : now)
        if (std::find(outside.begin(), outside.end(), std::make_pair(name, bytes)) == outside.end() &&
            !theirs.count(name))
          diff += " +" + name;
      for (const auto& [name, bytes] : outside)
        if (std::find(now.begin(), now.end(), std::make_pair(name, bytes)) == now.end() && !theirs.count(name))
          diff += " -" + name;
      if (!diff.empty()) {
        result.failed = true;
        result.what = "outside the root: changed" + diff;
        break;
      }
      outside = now;
    }
    if (auto nowInHomes = homes.Listing(); nowInHomes != inHomes) {
      std::string diff;
      for (const auto& entry : nowInHomes)
        if (std::find(inHomes.begin(), inHomes.end(), entry) == inHomes.end()) diff += " +" + entry.first;
      for (const auto& entry : inHomes)
        if (std::find(nowInHomes.begin(), nowInHomes.end(), entry) == nowInHomes.end()) diff += " -" + entry.first;
      result.failed = true;
      result.what = "outside the root: changed in the user's folders" + diff;
      break;
    }
    {
      const bool askedUnsaved = asker.askedUnsaved > askedUnsavedBefore;
      std::string names;
      for (const std::string& n : unsavedBefore) names += (names.empty() ? "" : ", ") + n;
      if (!unsavedBefore.empty() && !askedUnsaved && world.LoadedContents() != contentsBefore) {
        result.failed = true;
        result.what = "unsaved work lost: " + names + " went without the question about it";
        break;
      }
      if (unsavedBefore.empty() && askedUnsaved) {
        result.failed = true;
        result.what = "a question about unsaved work while nothing differed from the disk";
        break;
      }
    }
    if (checkCancel && asker.cancelled > cancelledBefore && asker.otherwise == otherwiseBefore) {
      const std::string where = step.kind == ExerciseStep::Replace ? "replacement " + std::to_string(step.value)
                                                                   : step.control;
      const std::string question = plat::Utf8FromCp1250(asker.firstCancelled);
      ++cancelChecks;
      if (verbose) std::fprintf(stderr, "exerciser: %s: \"Anuluj\" to \"%s\"\n", where.c_str(), question.c_str());
      StateMap before = cancelBefore.state, after = WorldState(world, rootFiles, cancelBefore.windows);
      for (StateMap* state : {&before, &after}) {
        for (auto it = state->begin(); it != state->end();) {
          bool left = false;
          // A replacement is the test's own doing in the windows (a row chosen, a dialog shown
          // again): its files and what the world holds are compared.
          if (step.kind == ExerciseStep::Replace) left = it->first.rfind("file:", 0) != 0 && it->first.rfind("world:", 0) != 0;
          // A typed field shows what was typed.
          if (step.kind == ExerciseStep::Type) left = left || it->first == step.control;
          for (const CancelException& e : CancelExceptions())
            if ((where.find(e.where) != std::string::npos || question.find(e.where) != std::string::npos) &&
                it->first.find(e.changes) != std::string::npos)
              left = true;
          it = left ? state->erase(it) : std::next(it);
        }
      }
      if (const std::string diff = CancelDifference(before, after); !diff.empty()) {
        result.failed = true;
        result.what = "\"Anuluj\" left a change: " + where + ", question \"" + question + "\"; changed:" + diff;
        break;
      }
    }
    if (junk && numberField && asker.asked == askedBefore) {
      const std::string savedAfter = world.SavedBytes();
      if (savedAfter != savedBefore) {
        result.failed = true;
        result.what = "junk stored: " + step.control + " took a junk value (row " + std::to_string(step.value) +
                      " of the table) without a message, and the store or scenery changed";
        break;
      }
    }
    bool shown = false;
    for (QWidget* w : world.Windows()) shown = shown || (w && w->isVisible());
    if (!shown) {
      SetStepText(who + " after step " + std::to_string(k + 1) + ": the face's windows opened again");
      world.Reopen();
    }
  }
  SetStepText({});
  result.cancelChecks = cancelChecks;
  if (verbose) std::fprintf(stderr, "exerciser: %s: longest step %lld ms: %s\n", who.c_str(), (long long)longestMs, longest.c_str());
  if (verbose && options_.cancelEverything)
    std::fprintf(stderr, "exerciser: %s: %d steps answered \"Anuluj\" and checked, %zu controls pressed\n", who.c_str(),
                 cancelChecks, pressed.size());
  ::setenv("PATH", savedPath.c_str(), 1);
  return result;
}

std::vector<ExerciseStep> WindowExerciser::Shrink(const WorldMaker& make, const ExerciseResult& failure) {
  // The same check must fail the same way (the same field, the same files).
  const std::string wanted = failure.what;
  std::vector<ExerciseStep> steps = failure.steps;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (size_t chunk = std::max<size_t>(1, steps.size() / 2); chunk >= 1; chunk /= 2) {
    bool removed = true;
    while (removed && std::chrono::steady_clock::now() < deadline) {
      removed = false;
      // The failing step stays last: chunks before it are tried.
      for (size_t at = 0; at + chunk < steps.size() && std::chrono::steady_clock::now() < deadline;) {
        std::vector<ExerciseStep> fewer(steps.begin(), steps.begin() + long(at));
        fewer.insert(fewer.end(), steps.begin() + long(at + chunk), steps.end());
        const ExerciseResult r = Replay(make, fewer);
        if (r.failed && r.what == wanted) {
          steps = r.steps;
          removed = true;
        } else {
          at += chunk;
        }
      }
    }
    if (chunk == 1) break;
  }
  return steps;
}

std::vector<uint32_t> ExerciseSeeds(std::vector<uint32_t> fixed) {
  if (const char* env = std::getenv("VARNOLET_EXERCISE_SEEDS"); env && *env) {
    std::vector<uint32_t> seeds;
    std::stringstream in(env);
    std::string item;
    while (std::getline(in, item, ','))
      if (!item.empty()) seeds.push_back(uint32_t(std::stoul(item)));
    return seeds;
  }
  return fixed;
}

void ExerciseFace(const std::string& face, const WorldMaker& make, std::vector<uint32_t> fixedSeeds,
                  WindowExerciser::Options options) {
  if (const char* steps = std::getenv("VARNOLET_EXERCISE_STEPS"); steps && *steps) options.steps = std::atoi(steps);
  WindowExerciser exerciser(face, options);
  for (uint32_t seed : ExerciseSeeds(std::move(fixedSeeds))) {
    const ExerciseResult result = exerciser.Run(make, seed);
    if (!result.failed) continue;
    const std::vector<ExerciseStep> shortest = exerciser.Shrink(make, result);
    ADD_FAILURE() << face << " seed " << seed << ": " << result.what << "\nexerciser: failing seed " << seed
                  << " (" << face << ")\n"
                  << "the shortest sequence that fails (" << shortest.size() << " of " << result.steps.size()
                  << " steps):\n"
                  << StepsText(shortest);
  }
}

}  // namespace testing_support

#include "WindowExerciser.moc"
