#pragma once
// "Generator skryptów dla instalatora": writes an add-on script for packages listed on the
// launcher's packages tab. The lists are kept by ScriptGenerator (addons/Scriptgen.h).
#include <QWidget>
#include <functional>
#include <string>

#include "addons/Scriptgen.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

class TFScript : public QWidget {
  Q_OBJECT
 public:
  explicit TFScript(QWidget* parent = nullptr);
  ~TFScript() override;

  QTabWidget* PageControl1;
  QWidget *TabSheet0, *TabSheet1, *TabSheet2, *TabSheet3, *TabSheet4, *TabSheet5;
  QLineEdit *EdOpisPL, *EdOpisEN;
  QPlainTextEdit* MeOpisPL;
  QListWidget *LiBoPaczki, *LiBoLinki, *LiBoPliki, *LiBoTex;
  QPushButton *Button1, *BuSaveAs, *Button2, *Button3, *Button4, *Button5;

  // Reads a listing; false (reported) when it cannot be read.
  bool ScanPackage(const std::string& path);
  void Button1Click(QObject* sender);
  void MeOpisPLChange() {}

  // The save dialog: the chosen file, empty when cancelled. Tests replace it.
  std::function<std::string(const std::string& proposed)> SaveDialog1;
  const ScriptGenerator& Lists() const { return gen_; }

 private:
  void ShowLists();
  ScriptGenerator gen_;
};

extern TFScript* FScript;
TFScript* ScriptWindow();
// The launcher's "Generuj skrypt instalacyjny z PACK.TXT": the window scans "download\pack.txt"
// and shows itself.
void OpenScriptGenerator();
