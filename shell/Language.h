#pragma once
// TLanguage: the language of the windows. The windows are designed with Polish texts; other
// languages come from "download\lang-<code>.ini", which replaces captions, hints and list texts
// of a window at run time, keyed by the controls' object names. A window or list control
// remembers the code it shows and hands it to TranslateForm. WriteForm writes what a window
// shows into the language file, which is how a new translation starts.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Ini.h"

class QObject;
class QString;
class QWidget;

class TLanguage {
 public:
  TLanguage() = default;

  // Opens "download\lang-<code>.ini" when the code changes (a language without a file leaves
  // the language with no file); the current code becomes `code` in every case.
  void Select(const std::string& code);
  // Translates a window, a list box, a combo box or a tree's columns shown in `shownCode`;
  // returns the current code, the control's new shown code. A combo box keeps its selection and
  // fires no change signal.
  std::string TranslateForm(QWidget* control, const std::string& shownCode);
  // Sets the texts of the keys of a "key=text" table from the section; keys the section lacks
  // keep their text. Returns the current code.
  std::string ReadSection(const std::string& section, std::vector<std::string>& lines,
                          const std::string& shownCode);
  // "<name>.Caption" and "<name>.Hint" of the section; empty without a file or the key.
  std::string ReadCaption(const std::string& section, const std::string& name) const;
  std::string ReadHint(const std::string& section, const std::string& name) const;
  // Writes the texts a window or list control shows into the open file, or into
  // "download\lang-pl.ini" (kept open) when none is open. False with LastError when the file
  // could not be written.
  bool WriteForm(QWidget* control);
  // Writes "<name>.Caption" (only with a skip list that lacks "<section>.<name>") and
  // "<name>.Hint" when they are not empty.
  bool WriteEntry(const std::string& section, const std::string& name, const std::string& hint,
                  const std::string& caption);

  // The captions the open file lacks for what a window or list control shows now: entries
  // "<section>.<name>" (a window's translatable controls with a caption, skip-list entries apart)
  // or "<name>.<index>" (the columns and items of a list control). Without a file, all of them.
  std::vector<std::string> MissingCaptions(QWidget* control) const;
  // The keys of a "key=text" table that the file's section lacks, as "<section>.<key>".
  std::vector<std::string> MissingKeys(const std::string& section,
                                       const std::vector<std::string>& lines) const;

  const std::string& Code() const { return code; }
  bool HasFile() const { return file != nullptr; }
  const std::string& LastError() const { return error_; }

  std::unique_ptr<plat::IniFile> file;
  std::string code = "pl";
  // Entries "<window>.<control>" whose captions are never written; none until set.
  std::optional<std::vector<std::string>> skipList;

 private:
  std::string error_;
};

// The one language of the process, made before any window.
extern TLanguage CurrentLanguage;

// Brings Qt's own texts and formats to the language of the code: its translations of the
// standard dialogs and the default locale (dates read as the language writes them).
void ApplyLanguageToQt(const std::string& code);
// A date field shows its date as the current language writes it ("16.12.2026" in Polish), also
// before any language was chosen, when Qt would follow the system's (often English) locale.
class QDateEdit;
void ShowDatesInLanguage(QDateEdit* date);

// A control's hint (tool tip) as plain text. Hints come from language files, so one that looks
// like markup is shown escaped; HintOf gives back the text as it was set.
void SetHint(QObject* control, std::string_view hint1250);
std::string HintOf(const QObject* control);
// Why a control is grey: while it is disabled its tool tip gives the reason (after its hint, when
// it has one); enabled, it shows its hint alone. An empty reason drops the note.
void SetGreyReason(QWidget* control, std::string_view reason1250);

// Shows a passing status (a result, a count) where a button's caption stands. The button keeps
// its own caption for the language file and for later translations, which change it unseen.
class QAbstractButton;
void ShowStatusCaption(QAbstractButton* button, const QString& status);

// The text of `key` in a "key=text" table; empty when the key is missing.
std::string TableText(const std::vector<std::string>& table, const std::string& key);
// The launcher's message texts, "key=text", Polish as designed; the launcher window's table takes
// a language file's [LiBoFMain] over them.
std::vector<std::string> DefaultMessageTexts();
// A launcher message in the launcher window's language, Polish while there is no launcher
// window; the first "%s" takes `value`.
std::string LauncherText(const std::string& key);
std::string LauncherText(const std::string& key, const std::string& value);

// ---- the program's other windows in the launcher's language ----
// A window that takes the launcher's language each time it shows, as the launcher's own dialogs
// do; it keeps the language it shows on itself. At its first translation its title (unless
// `title` is false: a window whose title names what it shows) and its unnamed controls that show
// a designed text (named by a kind prefix and the text's plain letters) join the translation.
void TranslateWhenShown(QWidget* window, bool title = true);
// The window's title, as it stands now, becomes a caption of the window's section, keyed by the
// window's own name; a title the window sets later (a file name, a result) is left as it is.
void TranslateTitle(QWidget* window);
// Keeps the texts the window's controls show now as their designed texts, which the language
// file gets whatever the controls show later (a loaded file's name, a result). Windows call it
// once their controls are built; a window's first translation from Polish does it too. Controls
// that already kept theirs keep them.
void RememberDesignedTexts(QWidget* window);
// Brings a window to the current language now, whatever it showed.
void TranslateNow(QWidget* window);

// The windows of the program that take the launcher's language, each with a way to make a new
// one as designed. Each window's own file enters it, so a build has exactly the windows it links.
struct LanguageWindow {
  std::string section;
  // A new window, owned by the caller; the window's global pointer (if any) is left as it was.
  std::function<QWidget*()> make;
  // For a window whose making opens files or changes the program's state: the open one, or none.
  std::function<QWidget*()> live;
};
bool RegisterLanguageWindow(const char* section, std::function<QWidget*()> make,
                            std::function<QWidget*()> live = {});
// A new window of a kind whose constructor sets the global pointer `live`, which is put back.
template <class Window>
QWidget* MadeKeeping(Window*& live) {
  Window* kept = live;
  Window* made = new Window();
  live = kept;
  return made;
}
// The registered windows sorted by section.
std::vector<LanguageWindow> LanguageWindows();
// Runs `use` on every registered window in the current language: a new one as designed (deleted
// after), or the open one of a window that is not made; none (nullptr) when neither is there.
// False as soon as `use` returns false.
bool ForEachLanguageWindow(const std::function<bool(const std::string& section, QWidget* window)>& use);
