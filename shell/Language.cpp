/*
 * Puts window texts into the chosen language and writes the designed texts back into a language
 * file. A window prepared with TranslateWhenShown gets names for its unnamed controls at its first
 * show; TranslateForm then looks each control up under the window's section and replaces the texts
 * the file holds. What a control was designed with, what it shows and which language the window
 * shows are kept as dynamic properties on the objects themselves, while the current code and its
 * open file sit in CurrentLanguage. The order matters: names come first, then the designed texts
 * are remembered, and only then is anything translated. Message tables of "key=text" lines take a
 * parallel path through ReadSection and LauncherText.
 */
#include "shell/Language.h"
#include "shell/Globals.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextDocument>
#include <QTranslator>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/Checkedfs.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"

namespace fs = std::filesystem;

// Shared by the show filter, TranslateNow, ForEachLanguageWindow and the date fields, so a Select
// on it affects each window at its next show.
TLanguage CurrentLanguage;

namespace {

// Shown texts cross between Qt strings and the program's Windows-1250 strings through Q and S.
// Object names and language codes go through toStdString instead, which gives UTF-8, so a control
// name matches its key in the file reliably only while it is plain ASCII.
QString Q(std::string_view text1250) { return plat::QStringFromCp1250(text1250); }
std::string S(const QString& text) { return plat::Cp1250FromQString(text); }

// The designed classes a translation covers, as their Qt counterparts.
enum class Kind { None, Label, Edit, Radio, MenuItem, Button, TabSheet, CheckBox, GroupBox, Title };

// A window's own title, where the window asked for it (TranslateTitle): kept aside, so that a
// title the window sets for a while (a file name, a result) is never taken for the caption.
const char* const kTitle = "designedTitle";

// "Read" means from the language file onto the control, "written" means from the control into the
// file. The two are kept apart because they differ for tab pages.
struct KindRule {
  bool captionRead, hintRead, captionWritten, hintWritten;
};

KindRule RuleOf(Kind k) {
  switch (k) {
    case Kind::Label:
      return {true, false, true, false};
    case Kind::Edit:
      return {false, true, false, true};
    case Kind::Radio:
    case Kind::MenuItem:
    case Kind::Button:
    case Kind::CheckBox:
      return {true, true, true, true};
    // A page's hint is taken from a language file but not saved into one: WriteForm passes an
    // empty hint for it, and WriteEntry skips empty texts.
    case Kind::TabSheet:
      return {true, true, true, false};
    case Kind::GroupBox:
    case Kind::Title:
      return {true, false, true, false};
    case Kind::None:
      break;
  }
  return {false, false, false, false};
}

// Relies on how QTabWidget is built: a page's parent is an inner QStackedWidget, whose parent is
// the tab widget. The indexOf check turns away anything that has such parents without being a
// page. Null means "not a tab page", so callers that use the result unchecked must have seen
// Kind::TabSheet first.
QTabWidget* TabOwner(const QObject* o) {
  auto* w = qobject_cast<const QWidget*>(o);
  if (!w || !qobject_cast<QStackedWidget*>(w->parentWidget())) return nullptr;
  auto* tabs = qobject_cast<QTabWidget*>(w->parentWidget()->parentWidget());
  return tabs && tabs->indexOf(const_cast<QWidget*>(w)) >= 0 ? tabs : nullptr;
}

// The order of the tests decides. A window counts as a title only after TranslateTitle has stored
// its caption, and the page test comes last, so a group box used directly as a tab page is treated
// as a group box and its tab text is not touched.
Kind KindOf(const QObject* o) {
  if (o->isWidgetType() && static_cast<const QWidget*>(o)->isWindow() && o->property(kTitle).isValid())
    return Kind::Title;
  if (auto* a = qobject_cast<const QAction*>(o)) return a->isSeparator() ? Kind::None : Kind::MenuItem;
  if (qobject_cast<const QLabel*>(o)) return Kind::Label;
  if (qobject_cast<const QLineEdit*>(o)) return Kind::Edit;
  if (qobject_cast<const QRadioButton*>(o)) return Kind::Radio;
  if (qobject_cast<const QCheckBox*>(o)) return Kind::CheckBox;
  if (qobject_cast<const QPushButton*>(o)) return Kind::Button;
  if (qobject_cast<const QGroupBox*>(o)) return Kind::GroupBox;
  if (TabOwner(o)) return Kind::TabSheet;
  return Kind::None;
}

// A button showing a status keeps its own caption aside (ShowStatusCaption).
const char* const kOwnCaption = "ownCaption";

QString CaptionOf(const QObject* o, Kind k) {
  // While a button shows a status, its real caption is in the property; reading text() here would
  // let the status be saved or reported as the caption.
  if (QVariant own = o->property(kOwnCaption); own.isValid()) return own.toString();
  switch (k) {
    case Kind::Title:
      return o->property(kTitle).toString();
    case Kind::Label:
      return static_cast<const QLabel*>(o)->text();
    case Kind::Radio:
    case Kind::CheckBox:
    case Kind::Button:
      return static_cast<const QAbstractButton*>(o)->text();
    case Kind::MenuItem:
      return static_cast<const QAction*>(o)->text();
    case Kind::GroupBox:
      return static_cast<const QGroupBox*>(o)->title();
    case Kind::TabSheet: {
      QTabWidget* tabs = TabOwner(o);
      return tabs->tabText(tabs->indexOf(static_cast<QWidget*>(const_cast<QObject*>(o))));
    }
    default:
      return {};
  }
}

// Texts from a language file are shown as they stand: a label never reads them as markup.
void SetCaption(QObject* o, Kind k, const QString& text) {
  // The translation goes to the kept caption only, so the status stays on screen and CaptionOf
  // already answers in the new language.
  if (o->property(kOwnCaption).isValid()) {
    o->setProperty(kOwnCaption, text);
    return;
  }
  switch (k) {
    case Kind::Title: {
      auto* window = static_cast<QWidget*>(o);
      // The comparison has to precede the setProperty below, as it needs the old caption. If the
      // kept caption is "Editor" and the window shows "Editor - a.scn", only the kept caption
      // changes; if it shows plain "Editor", both do.
      if (window->windowTitle() == o->property(kTitle).toString()) window->setWindowTitle(text);
      o->setProperty(kTitle, text);
      break;
    }
    case Kind::Label: {
      auto* label = static_cast<QLabel*>(o);
      label->setTextFormat(Qt::PlainText);
      label->setText(text);
      break;
    }
    case Kind::Radio:
    case Kind::CheckBox:
    case Kind::Button:
      static_cast<QAbstractButton*>(o)->setText(text);
      break;
    case Kind::MenuItem:
      static_cast<QAction*>(o)->setText(text);
      break;
    case Kind::GroupBox:
      static_cast<QGroupBox*>(o)->setTitle(text);
      break;
    case Kind::TabSheet: {
      QTabWidget* tabs = TabOwner(o);
      tabs->setTabText(tabs->indexOf(static_cast<QWidget*>(o)), text);
      break;
    }
    default:
      break;
  }
}

// The texts a control showed as designed, kept aside before the window showed anything live.
const char* const kDesignedCaption = "designedCaption";
const char* const kDesignedHint = "designedHint";

// Everything from the first "_" on is dropped, so "TFPost_2" reads section "TFPost" and several
// instances of a window share one set of texts.
std::string SectionOf(const QObject* control) {
  std::string name = control->objectName().toStdString();
  size_t cut = name.find('_');
  return cut == std::string::npos ? name : name.substr(0, cut);
}

// The window's own controls: named ones, without the parts Qt builds inside its widgets.
std::vector<QObject*> Components(QWidget* window) {
  std::vector<QObject*> out;
  // The window joins its own list under its own object name, so the title of a window "TFPost" is
  // read from [TFPost] TFPost.Caption.
  if (window->property(kTitle).isValid()) out.push_back(window);
  // The search is recursive, so controls inside nested panels and group boxes are found too. A
  // control without a name has no key in the file and is left out, which is why
  // NameDesignedControls has to run earlier.
  for (QObject* o : window->findChildren<QObject*>()) {
    const QString name = o->objectName();
    if (!name.isEmpty() && !name.startsWith("qt_")) out.push_back(o);
  }
  return out;
}

// Every write saves the whole file: a value the file holds already is not written again, so that
// saving the texts of every window again costs only the reads. A value is written as it reads
// back: the reader drops the blanks around it, so a designed text that ends in one ("7=Vmax
// [km/h] ") is already held by the file that lacks the blank, and a new file gets none.
bool WriteChanged(plat::IniFile& file, const std::string& section, const std::string& key,
                  const std::string& value) {
  // For " ab " the first non-blank is at 1 and the last at 2, giving 2 + 1 - 1 = 2 characters,
  // "ab". A text of blanks alone has no first non-blank and becomes empty; without that case
  // substr would throw.
  const size_t from = value.find_first_not_of(" \t");
  const std::string held = from == std::string::npos
                               ? std::string()
                               : value.substr(from, value.find_last_not_of(" \t") + 1 - from);
  // ValueExists is needed beside the comparison: a missing key reads as "" and would otherwise
  // pass for an empty value that is already stored.
  if (file.ValueExists(section, key) && file.ReadString(section, key, "") == held) return true;
  return file.WriteString(section, key, held);
}

// A line without "=" counts as all key. Callers that need a value must check that the result is
// less than the line's size, as TableText does.
size_t KeyEnd(const std::string& line) {
  size_t eq = line.find('=');
  return eq == std::string::npos ? line.size() : eq;
}

}  // namespace

namespace {

constexpr const char* kGreyReason = "greyReason";
constexpr const char* kGreyOwnTip = "greyOwnTip";  // the tip the control has of its own
constexpr const char* kGreyShown = "greyShown";    // the tip this note set last

// The control's own tip, with the reason it is grey while it is disabled. A tip set by anyone else
// (a hint, a language file, a link the button opens) becomes the control's own.
void RenewGreyTip(QWidget* control) {
  // The tip is compared with the one set here last. A difference, or no earlier tip, means someone
  // else set it, and it is adopted as the control's own before the reason is added again.
  const QString now = control->toolTip();
  if (!control->property(kGreyShown).isValid() || now != control->property(kGreyShown).toString())
    control->setProperty(kGreyOwnTip, now);
  QString shown = control->property(kGreyOwnTip).toString();
  const QString reason = control->property(kGreyReason).toString();
  // With the own tip "Save" and the reason "No file open", a disabled control shows both on two
  // lines and an enabled one just "Save". In a rich-text tip a newline would not break the line
  // and the reason could be read as markup, hence the <br> and the escaping.
  if (!control->isEnabled() && !reason.isEmpty()) {
    if (shown.isEmpty())
      shown = reason;
    else if (Qt::mightBeRichText(shown))
      shown += "<br>" + reason.toHtmlEscaped();
    else
      shown += "\n" + reason;
  }
  // Must be stored before setToolTip, which sends ToolTipChange at once and so re-enters this
  // function through the filter. The inner call then finds its own tip and stops; in the other
  // order it would adopt the combined tip as the control's own and append the reason a second
  // time.
  control->setProperty(kGreyShown, shown);
  if (shown != now) control->setToolTip(shown);
}

// Keeps the tip in step without help from the code that enables or disables the control. Qt sends
// EnabledChange to a child as well when its parent is disabled, so that case is covered. The
// filter returns false, leaving the event to the control.
class GreyTipFilter : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::ToolTipChange)
      if (auto* w = qobject_cast<QWidget*>(watched)) RenewGreyTip(w);
    return false;
  }
};

}  // namespace

// Can be called again to change the reason; an empty one takes the note off the tip, while the
// filter stays in place.
void SetGreyReason(QWidget* control, std::string_view reason1250) {
  if (!control) return;
  // One filter serves every control given a reason and belongs to the application object, so it is
  // not deleted here.
  static GreyTipFilter* filter = new GreyTipFilter(QCoreApplication::instance());
  if (!control->property(kGreyReason).isValid()) control->installEventFilter(filter);
  control->setProperty(kGreyReason, Q(reason1250));
  RenewGreyTip(control);
}

void SetHint(QObject* control, std::string_view hint1250) {
  if (!control) return;
  const QString plain = Q(hint1250);
  // The unescaped text is kept because the tip itself may hold an HTML form of it. HintOf returns
  // this one, so a hint with "<" or "&" goes back to the language file as it was read.
  control->setProperty("plainHint", plain);
  const QString shown = Qt::mightBeRichText(plain) ? Qt::convertFromPlainText(plain) : plain;
  if (auto* a = qobject_cast<QAction*>(control))
    a->setToolTip(shown);
  else if (auto* w = qobject_cast<QWidget*>(control))
    w->setToolTip(shown);
  // A tab page is hidden behind its tab, so the hint is put on the tab as well as on the page.
  if (QTabWidget* tabs = TabOwner(control))
    tabs->setTabToolTip(tabs->indexOf(static_cast<QWidget*>(control)), shown);
}

// The sources are tried from the most to the least faithful: the plain text given to SetHint, the
// own tip of a control with a grey reason, and last the visible tip.
std::string HintOf(const QObject* control) {
  if (!control) return {};
  QVariant plain = control->property("plainHint");
  if (plain.isValid()) return S(plain.toString());
  // A grey control's reason is no part of its hint.
  if (QVariant own = control->property(kGreyOwnTip); own.isValid()) return S(own.toString());
  // An action without a tip of its own reports one made from its text, so a tip equal to the text
  // counts as no hint.
  if (auto* a = qobject_cast<const QAction*>(control))
    return S(a->toolTip() == a->text() ? QString() : a->toolTip());
  if (auto* w = qobject_cast<const QWidget*>(control)) return S(w->toolTip());
  return {};
}

void ShowStatusCaption(QAbstractButton* button, const QString& status) {
  if (!button) return;
  // Only the first status saves the caption. With "Check" followed by the statuses "Running" and
  // "Done", the kept caption is still "Check", not "Running".
  if (!button->property(kOwnCaption).isValid()) button->setProperty(kOwnCaption, button->text());
  button->setText(status);
}

// The first line whose key matches wins, ignoring case, and everything after the first "=" is the
// text: "a=b=c" gives "b=c" for "a". A line without "=" is passed over, and an unknown key gives
// an empty string, the same as a key with an empty text.
std::string TableText(const std::vector<std::string>& table, const std::string& key) {
  for (const std::string& line : table) {
    size_t end = KeyEnd(line);
    if (end < line.size() && plat::EqualNoCase1250(std::string_view(line).substr(0, end), key))
      return line.substr(end + 1);
  }
  return {};
}

// Selecting the code already in use keeps the open file and does not look on the disk again. When
// the new language has no file, the code still changes and `file` stays null, so the Read methods
// return empty texts and the controls keep what they show.
void TLanguage::Select(const std::string& newCode) {
  if (newCode != code) {
    file.reset();
    const std::string name = "download\\lang-" + newCode + ".ini";
    std::error_code ec;
    if (auto path = plat::Root().Resolve(name); path && fs::is_regular_file(*path, ec))
      file = std::make_unique<plat::IniFile>(fs::absolute(*path, ec));
  }
  code = newCode;
}

void ApplyLanguageToQt(const std::string& code) {
  // Qt's own dialogs (file, colour, print) and its date fields speak the program's language: its
  // translations and its locale. Without Qt's file for a language they stay English.
  static QTranslator* installed = nullptr;
  // The old translator is taken out of the application before it is deleted, and the pointer is
  // cleared because the new language may install none.
  if (installed) {
    QCoreApplication::removeTranslator(installed);
    delete installed;
    installed = nullptr;
  }
  const QLocale locale(QString::fromStdString(code));
  QLocale::setDefault(locale);
  auto translator = std::make_unique<QTranslator>();
  if (code != "en" &&
      translator->load(locale, "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    // Ownership passes to the static pointer only after a successful load; otherwise the
    // unique_ptr frees the translator and nothing is installed.
    installed = translator.release();
    QCoreApplication::installTranslator(installed);
  }
  // Date fields made before keep the format they were made with: they take the new one.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  // ShowDatesInLanguage takes its locale from CurrentLanguage, not from `code`, so
  // TLanguage::Select has to run before this function or the fields get the previous language's
  // format.
  for (QWidget* w : QApplication::allWidgets())
    if (auto* date = qobject_cast<QDateEdit*>(w)) ShowDatesInLanguage(date);
}

void ShowDatesInLanguage(QDateEdit* date) {
  if (!date) return;
  const QLocale locale(QString::fromStdString(CurrentLanguage.Code()));
  date->setLocale(locale);
  // A display format that was set explicitly does not follow setLocale, so it is derived from the
  // new locale again.
  date->setDisplayFormat(locale.dateFormat(QLocale::ShortFormat));
}

std::string TLanguage::ReadCaption(const std::string& section, const std::string& name) const {
  return file ? file->ReadString(section, name + ".Caption", "") : std::string();
}

std::string TLanguage::ReadHint(const std::string& section, const std::string& name) const {
  return file ? file->ReadString(section, name + ".Hint", "") : std::string();
}

// `shownCode` is the language the control shows now; the result is the language to record for it.
// Texts the file lacks are left as they are shown. Passing "" forces a new pass over a control
// whose state is unknown, since it equals no chosen code. Remembering comes before the early
// return, so a window that stays in Polish keeps its designed texts too.
std::string TLanguage::TranslateForm(QWidget* control, const std::string& shownCode) {
  // A window that still shows its designed texts keeps them for the language file.
  if (control && shownCode == "pl" && !qobject_cast<QTreeWidget*>(control) &&
      !qobject_cast<QListWidget*>(control) && !qobject_cast<QComboBox*>(control))
    RememberDesignedTexts(control);
  if (!control || shownCode == code) return code;
  const std::string section = SectionOf(control);
  if (auto* tree = qobject_cast<QTreeWidget*>(control)) {
    QTreeWidgetItem* header = tree->headerItem();
    // Columns, list rows and combo entries have no names and are keyed by position: the second
    // column reads "1.Caption". Inserting or reordering entries in a designed list therefore
    // shifts the texts of the language files.
    for (int i = 0; header && i < header->columnCount(); ++i) {
      std::string text = ReadCaption(section, std::to_string(i));
      if (!text.empty()) header->setText(i, Q(text));
    }
  } else if (auto* list = qobject_cast<QListWidget*>(control)) {
    for (int i = list->count() - 1; i >= 0; --i) {
      std::string text = ReadCaption(section, std::to_string(i));
      if (!text.empty()) list->item(i)->setText(Q(text));
    }
  } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
    // Changing the current entry's text would make the combo emit change signals, and connected
    // code would act as if the user had picked something.
    const QSignalBlocker quiet(combo);
    const int selected = combo->currentIndex();
    for (int i = combo->count() - 1; i >= 0; --i) {
      std::string text = ReadCaption(section, std::to_string(i));
      if (!text.empty()) combo->setItemText(i, Q(text));
    }
    combo->setCurrentIndex(selected);
  } else {
    for (QObject* o : Components(control)) {
      const Kind k = KindOf(o);
      if (k == Kind::None) continue;
      const KindRule rule = RuleOf(k);
      const std::string name = o->objectName().toStdString();
      if (rule.captionRead) {
        std::string caption = ReadCaption(section, name);
        if (!caption.empty()) SetCaption(o, k, Q(caption));
      }
      if (rule.hintRead) {
        std::string hint = ReadHint(section, name);
        // The hint is passed on as Windows-1250, because SetHint does the conversion itself;
        // captions are converted before SetCaption.
        if (!hint.empty()) SetHint(o, hint);
      }
    }
  }
  return code;
}

// Merges a section of the language file into a table of "key=text" lines. The current code is
// returned even when no file is open, so the caller can record it as shown; the lines then keep
// their earlier texts.
std::string TLanguage::ReadSection(const std::string& section, std::vector<std::string>& lines,
                                   const std::string& shownCode) {
  if (code == shownCode || !file) return code;
  for (const std::string& key : file->ReadSection(section)) {
    std::string value = file->ReadString(section, key, "");
    if (key.empty() || value.empty()) continue;
    bool found = false;
    for (std::string& line : lines)
      if (plat::EqualNoCase1250(std::string_view(line).substr(0, KeyEnd(line)), key)) {
        // The key keeps the table's spelling and only the text changes: "ver=Wersja" with
        // VER=Version in the file becomes "ver=Version". Empty values were skipped above, so an
        // untranslated key does not blank its text.
        line = line.substr(0, KeyEnd(line)) + "=" + value;
        found = true;
        break;
      }
    // Keys the table does not know are added at the end, so a file can supply texts that have no
    // built-in default.
    if (!found) lines.push_back(key + "=" + value);
  }
  return code;
}

// Lists what the current file leaves untranslated as "section.name", the same form the skip list
// uses. With no file open, every control with a visible caption that is not on the skip list is
// reported.
std::vector<std::string> TLanguage::MissingCaptions(QWidget* control) const {
  std::vector<std::string> missing;
  if (!control) return missing;
  auto need = [&](const std::string& section, const std::string& name, const QString& shown) {
    // Blank captions need no translation, so a label that is filled in later is not reported while
    // it is empty.
    if (shown.trimmed().isEmpty() || !ReadCaption(section, name).empty()) return;
    const std::string entry = section + "." + name;
    if (skipList)
      for (const std::string& s : *skipList)
        if (plat::EqualNoCase1250(s, entry)) return;
    missing.push_back(entry);
  };
  const std::string section = SectionOf(control);
  if (auto* tree = qobject_cast<QTreeWidget*>(control)) {
    QTreeWidgetItem* header = tree->headerItem();
    for (int i = 0; header && i < header->columnCount(); ++i)
      need(section, std::to_string(i), header->text(i));
  } else if (auto* list = qobject_cast<QListWidget*>(control)) {
    for (int i = 0; i < list->count(); ++i) need(section, std::to_string(i), list->item(i)->text());
  } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
    for (int i = 0; i < combo->count(); ++i) need(section, std::to_string(i), combo->itemText(i));
  } else {
    for (QObject* o : Components(control)) {
      const Kind k = KindOf(o);
      // CaptionOf gives the kept caption of a button that shows a status, so a passing status is
      // not what gets judged.
      if (k != Kind::None && RuleOf(k).captionRead)
        need(section, o->objectName().toStdString(), CaptionOf(o, k));
    }
  }
  return missing;
}

// Without an open file every line that has a key is missing. Unlike MissingCaptions, this does not
// consult the skip list.
std::vector<std::string> TLanguage::MissingKeys(const std::string& section,
                                                const std::vector<std::string>& lines) const {
  std::vector<std::string> missing;
  for (const std::string& line : lines) {
    const std::string key = line.substr(0, KeyEnd(line));
    if (!key.empty() && (!file || file->ReadString(section, key, "").empty()))
      missing.push_back(section + "." + key);
  }
  return missing;
}

// An empty hint or caption means "do not write", which is how WriteForm applies its KindRule.
// Captions are written only while a skip list is set and does not name the entry; hints do not
// depend on it. A failed caption does not stop the hint from being tried, and the result is false
// if either failed.
bool TLanguage::WriteEntry(const std::string& section, const std::string& name, const std::string& hint,
                           const std::string& caption) {
  if (!file) return true;
  bool ok = true;
  if (skipList && !caption.empty()) {
    const std::string entry = section + "." + name;
    bool skipped = false;
    for (const std::string& s : *skipList) skipped |= plat::EqualNoCase1250(s, entry);
    if (!skipped) ok &= WriteChanged(*file, section, name + ".Caption", caption);
  }
  if (!hint.empty()) ok &= WriteChanged(*file, section, name + ".Hint", hint);
  if (!ok) error_ = file->LastError();
  return ok;
}

bool TLanguage::WriteForm(QWidget* control) {
  // A name with "_" shares its section with the plain-named window (see SectionOf), so it is
  // passed over and counts as success.
  if (!control || control->objectName().contains('_')) return true;
  error_.clear();
  if (!file) {
    // With no language file open, the texts go to download\lang-pl.ini. The folder is made first,
    // and the new file object stays open as the current one after this call.
    std::error_code ec;
    fs::path folder = plat::Root().ResolveUser("download");
    plat::MakeFolders(folder, ec);
    file =
        std::make_unique<plat::IniFile>(fs::absolute(plat::Root().ResolveUser("download\\lang-pl.ini"), ec));
  }
  const std::string name = control->objectName().toStdString();
  bool ok = true;
  if (auto* tree = qobject_cast<QTreeWidget*>(control)) {
    QTreeWidgetItem* header = tree->headerItem();
    for (int i = 0; header && i < header->columnCount() && ok; ++i)
      ok = WriteEntry(name, std::to_string(i), "", S(header->text(i)));
  } else if (auto* list = qobject_cast<QListWidget*>(control)) {
    for (int i = 0; i < list->count() && ok; ++i)
      ok = WriteEntry(name, std::to_string(i), "", S(list->item(i)->text()));
  } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
    for (int i = 0; i < combo->count() && ok; ++i)
      ok = WriteEntry(name, std::to_string(i), "", S(combo->itemText(i)));
  } else {
    // The texts as designed where the window kept them: what it shows now may be a loaded
    // file's name or a result.
    for (QObject* o : Components(control)) {
      const Kind k = KindOf(o);
      if (k == Kind::None) continue;
      const KindRule rule = RuleOf(k);
      // Either property may be absent, when the control was added or named after the texts were
      // remembered; the text shown now is then the fallback.
      const QVariant designedCaption = o->property(kDesignedCaption), designedHint = o->property(kDesignedHint);
      std::string hint = designedHint.isValid() ? S(designedHint.toString()) : HintOf(o);
      std::string caption = designedCaption.isValid() ? S(designedCaption.toString()) : S(CaptionOf(o, k));
      // In another language the designed texts stand as that language's file gives them.
      if (code != "pl") {
        // Without this step the Polish designed text would overwrite the translation. With "en"
        // chosen, the designed "Zapisz" and "Save" in the file, "Save" is used, and WriteChanged
        // finds it already stored and writes nothing.
        const std::string control = o->objectName().toStdString();
        if (std::string t = ReadCaption(name, control); designedCaption.isValid() && !t.empty()) caption = t;
        if (std::string t = ReadHint(name, control); designedHint.isValid() && !t.empty()) hint = t;
      }
      ok = WriteEntry(name, o->objectName().toStdString(), rule.hintWritten ? hint : std::string(),
                      rule.captionWritten ? caption : std::string());
      if (!ok) break;
    }
  }
  return ok;
}

namespace {

// The language a window shows, kept on the window.
const char* const kShownCode = "languageCode";

// A window that was never translated has no code yet and counts as Polish, the language of the
// designed texts.
std::string ShownCode(const QWidget* window) {
  QVariant code = window->property(kShownCode);
  return code.isValid() ? code.toString().toStdString() : std::string("pl");
}

// Gives the window's unnamed controls that show a designed text a name made of a prefix for the
// kind and the text's plain letters, so a language file can hold them. A control whose text is
// still empty (a value filled in later) keeps no name; the buttons of a button box are Qt's own.
void NameDesignedControls(QWidget* window) {
  // Runs once per window, and only after TranslateWhenShown asked for it. Clearing the flag keeps
  // later texts, translated or live, from producing other names, which would no longer match the
  // keys in the files.
  if (!window->property("nameControls").toBool()) return;
  window->setProperty("nameControls", false);
  if (window->property("nameTitle").toBool()) TranslateTitle(window);
  QSet<QString> taken;
  // Existing names are collected first, so a generated name cannot collide with a designed one
  // anywhere in the window.
  for (QObject* o : window->findChildren<QObject*>()) taken.insert(o->objectName());
  for (QObject* o : window->findChildren<QObject*>()) {
    if (!o->objectName().isEmpty()) continue;
    const Kind k = KindOf(o);
    if (k == Kind::None || k == Kind::TabSheet || qobject_cast<QDialogButtonBox*>(o->parent())) continue;
    const char* prefix = k == Kind::Label      ? "La"
                         : k == Kind::Radio    ? "RaBu"
                         : k == Kind::CheckBox ? "ChBo"
                         : k == Kind::GroupBox ? "GrBo"
                         : k == Kind::MenuItem ? "mm"
                         : k == Kind::Button   ? "Bu"
                                               : nullptr;
    if (!prefix) continue;
    QString letters;
    // Only ASCII letters and digits are kept, 24 at most: "Prędkość" gives "Prdko", and so a label
    // gets "LaPrdko". The key follows from the designed text, so rewording that text renames the
    // key and orphans its translation.
    for (QChar c : CaptionOf(o, k))
      if (c.unicode() < 128 && c.isLetterOrNumber() && letters.size() < 24) letters += c;
    // A caption of digits or signs alone needs no translation, so its control stays unnamed.
    if (!std::any_of(letters.begin(), letters.end(), [](QChar c) { return c.isLetter(); })) continue;
    const QString name = prefix + letters;
    QString unique = name;
    // Controls with the same caption become "BuOK", "BuOK2", "BuOK3" in the order of the child
    // search, so swapping two of them in the layout swaps their translations.
    for (int n = 2; taken.contains(unique); ++n) unique = name + QString::number(n);
    o->setObjectName(unique);
    taken.insert(unique);
  }
  // The pages of tab controls, by their tab's text.
  for (QTabWidget* tabs : window->findChildren<QTabWidget*>())
    for (int i = 0; i < tabs->count(); ++i) {
      QWidget* page = tabs->widget(i);
      if (!page->objectName().isEmpty()) continue;
      QString letters;
      for (QChar c : tabs->tabText(i))
        if (c.unicode() < 128 && c.isLetterOrNumber() && letters.size() < 24) letters += c;
      // Here digits alone are enough, unlike above: a tab labelled "2" names its page "TabSh2".
      if (letters.isEmpty()) continue;
      QString unique = "TabSh" + letters;
      for (int n = 2; taken.contains(unique); ++n) unique = "TabSh" + letters + QString::number(n);
      page->setObjectName(unique);
      taken.insert(unique);
    }
}

// Owned by the window it watches, so it goes away with it. It acts at each show, not just the
// first, which is how a window hidden during a language change catches up; TranslateForm returns
// at once when the window already shows the current language.
class TranslateOnShow : public QObject {
 public:
  explicit TranslateOnShow(QWidget* window) : QObject(window) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched == parent()) {
      auto* window = static_cast<QWidget*>(watched);
      NameDesignedControls(window);
      window->setProperty(kShownCode,
                          QString::fromStdString(CurrentLanguage.TranslateForm(window, ShownCode(window))));
    }
    return false;
  }
};

// The list is created on first use, so a registration that runs during static initialisation of
// another source file finds it ready.
std::vector<LanguageWindow>& Registry() {
  static std::vector<LanguageWindow> windows;
  return windows;
}

}  // namespace

// Only sets flags and installs the filter; naming waits for the first show, so controls may still
// be added until then. It is meant to be called once per window, as each call installs another
// filter.
void TranslateWhenShown(QWidget* window, bool title) {
  if (!window) return;
  window->setProperty("nameControls", true);
  window->setProperty("nameTitle", title);
  window->installEventFilter(new TranslateOnShow(window));
}

// The first remembered text wins, so repeated calls do not replace it with live content, while
// controls added since the last call still get theirs. Unnamed controls are not covered, because
// Components leaves them out.
void RememberDesignedTexts(QWidget* window) {
  if (!window) return;
  for (QObject* o : Components(window)) {
    const Kind k = KindOf(o);
    if (k == Kind::None || o->property(kDesignedCaption).isValid()) continue;
    o->setProperty(kDesignedCaption, CaptionOf(o, k));
    o->setProperty(kDesignedHint, Q(HintOf(o)));
  }
}

// Keeps the first title it sees and from then on makes the window count as Kind::Title. It has to
// be called before the window puts a file name or a result into its title.
void TranslateTitle(QWidget* window) {
  if (window && !window->property(kTitle).isValid()) window->setProperty(kTitle, window->windowTitle());
}

// Does the same work as the show filter for a window that is not being shown, and leaves the same
// recorded code, so a later show does not repeat it.
void TranslateNow(QWidget* window) {
  if (!window) return;
  NameDesignedControls(window);
  window->setProperty(kShownCode,
                      QString::fromStdString(CurrentLanguage.TranslateForm(window, ShownCode(window))));
}

bool RegisterLanguageWindow(const char* section, std::function<QWidget*()> make,
                            std::function<QWidget*()> live) {
  Registry().push_back({section, std::move(make), std::move(live)});
  return true;
}

// Returns a sorted copy, so the order does not depend on when each window registered.
std::vector<LanguageWindow> LanguageWindows() {
  std::vector<LanguageWindow> windows = Registry();
  std::sort(windows.begin(), windows.end(),
            [](const LanguageWindow& a, const LanguageWindow& b) { return a.section < b.section; });
  return windows;
}

// An entry with `make` gets a temporary window that is deleted right after `use` returns, so `use`
// must not keep the pointer. Other entries hand over the live window, which is not owned here, or
// null when none is open; `use` has to cope with null. A false from `use` ends the walk.
bool ForEachLanguageWindow(const std::function<bool(const std::string&, QWidget*)>& use) {
  for (const LanguageWindow& entry : LanguageWindows()) {
    if (entry.make) {
      std::unique_ptr<QWidget> window(entry.make());
      TranslateNow(window.get());
      if (!use(entry.section, window.get())) return false;
      continue;
    }
    QWidget* open = entry.live ? entry.live() : nullptr;
    // An open window may still show the language it had when it last showed.
    if (open) open->setProperty(kShownCode, QString::fromStdString(CurrentLanguage.TranslateForm(open, "")));
    if (!use(entry.section, open)) return false;
  }
  return true;
}

// The built-in Polish messages as "key=text" lines, the shape ReadSection and MissingKeys work on.
// Keys must stay unique regardless of case, since TableText stops at the first match. The table is
// built anew on each call.
std::vector<std::string> DefaultMessageTexts() {
  std::vector<std::string> texts;
  for (std::string_view t :
       {"missed=Brakuje następujących plików:"_cp, "train=Nazwa składu:"_cp, "drive=Prowadzimy"_cp,
        "pass=Możemy jechać jako pasażer w wagonie"_cp, "ai=Pojazd prowadzony przez komputer."_cp,
        "bad=Tym chyba nie da się jechać."_cp, "nodesc=[Ten skład nie został opisany.]"_cp,
        "start=Punkt startowy:"_cp, "vstart=Prędkość początkowa:"_cp, "repl=Zamień na:"_cp,
        "langsave=Nie można zapisać pliku językowego"_cp, "mini=Ilość poprawionych plików BMP mini:"_cp,
        "miniok=Wszystkie pliki BMP mini są prawidłowe."_cp,
        "texrnd=Wylosowano tekstury pojazdów: nazwy pojazdów w składzie mogły się zmienić."_cp,
        "fixed=Poprawiono pojazdy scenerii: nazwy pojazdów w składzie mogły się zmienić."_cp,
        "nosets=Ta sceneria nie ma składów, którymi można jechać."_cp, "euini=Ustawienia VK45.INI"_cp,
        "selexe=dla wybranego EXE"_cp,
        // The title and the welcome while no scenery is chosen.
        "title=Wybierz scenerię"_cp, "welcome=Varnolet - starter symulatora Torvida VK45-424"_cp,
        "welcomechoose=Wybierz scenerię z listy po lewej, a potem skład do jazdy."_cp, "version=Wersja"_cp,
        "welcomeset=Ustawienia symulatora są na zakładce \"Ustawienia\"."_cp})
    texts.emplace_back(t);
  // Owned stock: the header row of the physics grid.
  for (std::string_view t : {"param=Parametr"_cp, "value=Wartość"_cp, "served=Z serwera"_cp})
    texts.emplace_back(t);
  // Message boxes and statuses; "%s" takes the file or name the message is about.
  for (
      std::string_view t :
      {"inisave=Nie można zapisać ustawień w VARNOLET.INI:"_cp,
       "indexsave=Nie można zapisać indeksu pojazdów:"_cp,
       "joined=Połączono par końców torów: %s"_cp,
       "noopen=Nie można otworzyć \"%s\": plik nie istnieje, leży poza katalogiem symulatora albo w systemie nie ma programu, który go otwiera."_cp,
       "noentry=W wczytanej scenerii nie ma wpisu o nazwie \"%s\"."_cp,
       "keepold=Nie można zachować poprzedniego pliku:"_cp,
       "savetri=Zapisywanie trójkątów do pliku:"_cp,
       "removed=(usunięty)"_cp,
       "reportsave=Nie można zapisać pliku raport.txt:"_cp,
       "reportok=Zapisano raport plików w pliku raport.txt."_cp,
       "reportunread=Tych plików nie można było odczytać; raport podaje tylko ich rozmiar i czas:"_cp,
       "fileread=Nie można odczytać pliku %s."_cp,
       "filesave=Nie można zapisać pliku %s."_cp,
       "nopicture=Nie można pokazać obrazka %s: plik nie istnieje albo nie jest obrazkiem, który program zna."_cp,
       "langsaved=Zapisano teksty wszystkich okien, takie jak w projekcie, w pliku %s."_cp,
       "simini=Nie można przygotować pliku VK45.INI:"_cp,
       "tempsave=Nie można zapisać scenerii tymczasowej:"_cp,
       "setsave=Nie można zapisać składu w VARNOLET.INI:"_cp,
       "setdel=Nie można usunąć składu z magazynu:"_cp,
       "no7zip=Nie znaleziono programu 7-Zip, potrzebnego do rozpakowania dodatków. Zainstaluj go z pakietów "
       "systemu (7z, 7za lub 7zz) albo podaj jego ścieżkę w VARNOLET.INI: [VARNOLET] 7zip=..."_cp,
       "runfail=Nie można uruchomić programu"_cp,
       "stopped=Przerwano pracę programu"_cp,
       "checksave=Nie można zapisać terminu następnego sprawdzenia wersji:"_cp,
       "logoread=Nie można wczytać obrazka ekranu startowego:"_cp,
       "logosave=Nie można zapisać pliku textures\\logo.bmp"_cp,
       "scnmissing=Nie ma pliku scenerii %s."_cp,
       "scnunread=Nie można odczytać pliku scenerii %s:"_cp,
       "scnerrors=Nieczytelne polecenia: %s, pierwsze z nich:"_cp,
       "scnempty=Plik scenerii nie zawiera żadnego polecenia, które program zna."_cp,
       "scnincmiss=Brakujące pliki włączane (include): %s, pierwsze z nich:"_cp,
       "scnincref=Niewczytane pliki włączane: %s, pierwsze z nich:"_cp,
       "simname=Nieprawidłowa nazwa programu symulatora:"_cp,
       "simmissing=Nie znaleziono programu symulatora:"_cp,
       "runnermissing=Nie znaleziono programu uruchamiającego:"_cp,
       "norunner=Program %s nie jest programem tego systemu. Wskaż w VARNOLET.INI, w sekcji [VARNOLET], pod kluczem \"runner\", program, który go uruchomi (np. warstwę zgodności z Windows)."_cp,
       "simrun=Nie można uruchomić symulatora:"_cp,
       "fixrefused=Tych ustawień plik z poprawkami nie może zmienić, pominięto je:"_cp,
       "fixnow=Obecnie:"_cp,
       "fixnone=Obecnie: brak tego ustawienia"_cp,
       // The simulator's log tools, dropped archives and the debugger page's chores.
       "wavfix=Poprawione pliki dźwięków: %s"_cp,
       "wavsave=Nie można zapisać poprawionych plików dźwięków:"_cp,
       "missedlist=Zapisano missed.txt, brakujących plików: %s"_cp,
       "unpackask=Rozpakować do folderu symulatora archiwum %s? Zawiera:"_cp,
       "unpackno=Archiwum %s nie zostanie rozpakowane:"_cp,
       "poles=Zamienione słupy: %s"_cp,
       "posts=Przenumerowane słupki: %s"_cp,
       "postsbig=Pominięte słupki, których numer przekroczyłby 9999: %s"_cp,
       "postmirror=Numer lustrzany słupków: ustaw w VARNOLET.INI [VARNOLET] slupkim, liczbę od 0 do 9999."_cp,
       "clonefew=Lista plików z klonami musi wskazywać co najmniej dwa pliki."_cp,
       "cloneempty=Plik %s nie będzie zawierał żadnej linii. Zapisać go mimo to?"_cp,
       "clones=Wydzielone wspólne wpisy: %s"_cp,
       "trackask=Zastąpić linie torów w pliku %s ich kluczami?"_cp,
       "trackkeys=Linie torów zastąpione kluczami: %s"_cp,
       "tracksorted=Przeniesione linie torów: %s"_cp})
    texts.emplace_back(t);
  // The page "Struktura": the entry pane, and the faults of unreadable entries by the decimal
  // code of the schema character that failed.
  for (std::string_view t :
       {"expect=Oczekiwano:"_cp, "good=[jest komplet]"_cp, "long=[wpis zbyt długi, by go wyświetlić]"_cp,
        "noform=[dla wpisu tego typu formularz nie jest dostępny]"_cp, "save=Zapisz zmiany"_cp,
        "edit=Edytuj wpis"_cp, "file=Plik:"_cp, "line=Linia:"_cp, "entry=Wpis:"_cp,
        "42=nazwa pliku tekstury"_cp, "43=nazwa pliku modelu"_cp, "45=nazwa pliku dźwiękowego"_cp,
        "49=kolor RGB <0,1>"_cp, "50=kolor RGB <0..255>"_cp, "51=punkt [x,y,z]"_cp,
        "54=punkt [x,y,z,r,s,t]"_cp, "56=punkt [x,y,z,r,s,t,u,v]"_cp, "61=konkretne słowo"_cp,
        "63=słowo kończące albo dodatkowe dane"_cp, "66=liczba - bajt"_cp, "68=liczba - odległość"_cp,
        "69=jeden z ciągów stałych"_cp, "70=parametry dla dynamic"_cp, "73=więcej parametrów w include"_cp,
        "75=długości mniejszej niż 500m"_cp, "76=niezerowej długości"_cp, "77=zawartość komórki pamięci"_cp,
        "79=kod zajętości kabiny"_cp, "80=liczba zmiennoprzecinkowa"_cp,
        "81=punkty kontrolne blizej siebie"_cp, "82=łańcuch tekstowy"_cp, "84=nazwa pliku tekstury"_cp,
        "85=lista punktów lub \"end\""_cp, "86=zakończenie listy punktów"_cp, "87=liczba - 16bit"_cp,
        "88=opis tekstury"_cp, "89=typ toru lub jego otoczenia"_cp, "94=inny element (słowo z listy)"_cp})
    texts.emplace_back(t);
  return texts;
}

// With a launcher its own text is used, in its language; without one the built-in Polish text
// answers. An unknown key gives an empty string in the built-in table.
std::string LauncherText(const std::string& key) {
  if (Faces().launcherText) return Faces().launcherText(key);
  return TableText(DefaultMessageTexts(), key);
}

std::string LauncherText(const std::string& key, const std::string& value) {
  std::string text = LauncherText(key);
  // Only the first "%s" is replaced, and the inserted value is not searched again, so a file name
  // containing "%s" is harmless. A text without "%s" comes back unchanged and the value is
  // dropped. Both strings are Windows-1250.
  if (size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, value);
  return text;
}
