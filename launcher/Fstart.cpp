/*
 * Shows how to drive the chosen vehicle and which simulator options are on, then waits for the
 * user's decision. The caller sets VehicleName and OptionSignature before the dialog shows, since
 * FormShow reads both to fill the text and mark the buttons. FormShow also translates the window
 * first, because the language code it gets back names the start file. The dialog ends with one of
 * three results: accepted to start, rejected to cancel, or Abort to change the options.
 */
#include "launcher/Fstart.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QTextEdit>
#include <QVBoxLayout>

#include "launcher/Simstart.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "shell/Globals.h"
#include "shell/Language.h"
#include "shell/QtColours.h"
#include "shell/Screenfit.h"

namespace {

QString T(std::string_view text1250) { return plat::QStringFromCp1250(text1250); }

// One display button. The number gives its object name and its place in BitBtn; the tag is the
// position, counted from 1, of its letter in OptionSignature.
struct OptionButton {
  int number;
  std::string_view caption, hint;
  int tag;
  bool shown;
};
// The order here is the order on the panel, not that of the numbers. Rows with shown set to false
// still create a button, so that its slot in BitBtn isn't null.
const OptionButton kOptions[] = {
    {1, "Pełny ekran"_cp, "Czy uruchomić na pełnym ekranie?"_cp, 6, true},
    {2, "Tryb testowy"_cp, "Czy uruchomić w trybie testowym?"_cp, 9, true},
    {3, "Zapis fizyki"_cp, "Czy zapisywać parametry ruchu pojazdów?"_cp, 12, true},
    {4, "Zapis log.txt"_cp, "Czy zapisywać log.txt?"_cp, 13, true},
    {6, "Dźwięki 3D"_cp, "Czy generować dźwięki przestrzene?"_cp, 10, true},
    {7, "Trakcja"_cp, "Czy trakcja ma być wczytana i wyświetlana?"_cp, 17, true},
    {8, "Pantograf łam"_cp, "Czy pantografy mają szukać trakcji?"_cp, 16, true},
    {5, "Przezroczystość"_cp, "Czy tekstury mają być przezroczyste?"_cp, 11, false},
    {9, "", "", 15, false},
};

}  // namespace

// The dialog takes the launcher's language each time it shows (FormShow).
namespace {
// Registered before main starts; the lambda makes a window only when it is called.
[[maybe_unused]] const bool kLanguageWindow = RegisterLanguageWindow("FStart", [] { return new TFStart(); });
}  // namespace

TFStart::TFStart(QWidget* parent) : QDialog(parent) {
  setObjectName("FStart");
  setWindowTitle(T("Informacje startowe"));
  TranslateTitle(this);
  setWindowModality(Qt::ApplicationModal);
  // At most the screen: a minimum taller than a 600-pixel screen would push the buttons off it.
  setMinimumSize(480, 360);
  FitWindowToScreen(this, QSize(792, 584));
  setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
  auto* layout = new QHBoxLayout(this);
  RichEdit = new QTextEdit(this);
  RichEdit->setObjectName("RichEdit");
  RichEdit->setReadOnly(true);
  QFont arial("Arial");
  arial.setPixelSize(16);
  RichEdit->setFont(arial);
  RichEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  layout->addWidget(RichEdit, 1);
  // Never made visible here; FormShow only empties it.
  Memo = new QPlainTextEdit(this);
  Memo->setObjectName("Memo");
  Memo->setVisible(false);
  Panel2 = new QWidget(this);
  Panel2->setObjectName("Panel2");
  Panel2->setFixedWidth(209);
  layout->addWidget(Panel2);
  auto* right = new QVBoxLayout(Panel2);
  Panel1 = new QWidget(Panel2);
  Panel1->setObjectName("Panel1");
  auto* options = new QVBoxLayout(Panel1);
  QFont big = font();
  big.setPixelSize(19);
  for (const OptionButton& o : kOptions) {
    auto* b = new QPushButton(T(o.caption), Panel1);
    b->setObjectName(QString("BitBtn%1").arg(o.number));
    b->setToolTip(T(o.hint));
    b->setProperty("Tag", o.tag);
    b->setFont(big);
    b->setVisible(o.shown);
    options->addWidget(b);
    // The numbers run from 1 to 9, which fits the ten slots; slot 0 stays null, so loops must
    // begin at 1.
    BitBtn[o.number] = b;
  }
  // The option buttons only display.
  Panel1->setEnabled(false);
  right->addWidget(Panel1);
  right->addStretch(1);
  // Takes the member pointer by reference, so the button is stored in the class and added to the
  // column in one step. The calls below set the order from top to bottom.
  auto action = [&](QPushButton*& b, const char* name, std::string_view caption) {
    b = new QPushButton(T(caption), Panel2);
    b->setObjectName(name);
    right->addWidget(b);
  };
  action(Button2, "Button2", "Uruchom symulator"_cp);
  action(Button1, "Button1", "Zmień opcje"_cp);
  action(BuCancel, "BuCancel", "Przerwij"_cp);
  action(Button3, "Button3", "Drukuj opis"_cp);
  QFont bold = Button2->font();
  bold.setBold(true);
  bold.setPixelSize(16);
  Button2->setFont(bold);
  Button2->setDefault(true);
  Button3->setEnabled(false);
  SetGreyReason(Button3, "Drukowanie opisu nie jest jeszcze dostępne w tym programie."_cp);
  connect(Button2, &QPushButton::clicked, this, &TFStart::Button2Click);
  connect(Button1, &QPushButton::clicked, this, &TFStart::Button1Click);
  connect(BuCancel, &QPushButton::clicked, this, &TFStart::BuCancelClick);
}

void TFStart::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous events come from the window system, such as a restore from minimised. Refilling
  // then would throw away added sections and the reading position.
  if (!event->spontaneous()) FormShow();
}

void TFStart::FormShow() {
  SetBackground(this, ProgramColours[0]);
  SetBackground(Panel2, ProgramColours[0]);
  SetBackground(RichEdit, ProgramColours[1]);
  // The returned code is kept for the file name below and for the next translation, so this has to
  // come before the start file is opened.
  LanguageCode = CurrentLanguage.TranslateForm(this, LanguageCode);
  Memo->clear();
  RichEdit->clear();
  plat::IniFile startFile(plat::Root().ResolveUser("download\\start-" + LanguageCode + ".txt"));
  QStringList lines;
  for (const std::string& line : StartDescription(startFile, VehicleName)) lines << T(line);
  RichEdit->setPlainText(lines.join('\n'));
  // Puts the cursor, and with it the view, at the top of the new text.
  RichEdit->moveCursor(QTextCursor::Start);
  // Button 9 is left out: it has no caption and is never shown.
  for (int number : {1, 2, 3, 4, 5, 6, 7, 8}) {
    QPushButton* b = BitBtn[number];
    const int tag = b->property("Tag").toInt();
    // Button 1 has tag 6 and so reads OptionSignature[5]. A signature shorter than the tag counts
    // as off, which also covers an empty one, and only a small 'y' means on.
    const bool on =
        tag >= 1 && tag <= static_cast<int>(OptionSignature.size()) && OptionSignature[tag - 1] == 'y';
    b->setIcon(style()->standardIcon(on ? QStyle::SP_DialogApplyButton : QStyle::SP_DialogCancelButton));
    b->setText(b->text().trimmed());
    b->setEnabled(on);
  }
}

// Appends one named section below the present text. It opens the file again under the current
// LanguageCode, so it belongs after FormShow, which sets that code and clears the text.
void TFStart::AddSection(const std::string& sectionName) {
  plat::IniFile startFile(plat::Root().ResolveUser("download\\start-" + LanguageCode + ".txt"));
  QStringList lines;
  for (const std::string& line : StartSectionLines(startFile, sectionName)) lines << T(line);
  RichEdit->append(lines.join('\n'));
}
