// The message boxes of the running program.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "LauncherTest.h"
#include "platform/QtText.h"
#include "shell/Widgetasker.h"

TEST(WidgetAsker, ShowsOutsideTextAsItStands) {
  // A settings fix file's line is shown before it changes anything; markup in it must neither
  // hide nor restyle part of the change.
  WidgetAsker asker;
  Qt::TextFormat format = Qt::RichText;
  QString shown;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_TRUE(box);
    format = box->textFormat();
    shown = box->text();
    box->button(QMessageBox::Ok)->click();
  });
  plat::AskAnswer a = asker.Ask("[VARNOLET] gisdata=x<!-- ukryte -->", "Sugerowana zmiana w VARNOLET.INI",
                                plat::AskButtons::OkCancel, plat::AskIcon::Question);
  EXPECT_EQ(a, plat::AskAnswer::Ok);
  EXPECT_EQ(format, Qt::PlainText);
  EXPECT_EQ(shown.toStdString(), "[VARNOLET] gisdata=x<!-- ukryte -->");
}

TEST(WidgetAsker, ShowsTheWholeTitleAndText) {
  WidgetAsker asker;
  const QString title = QString::fromUtf8("Aktualna wersja programu to 22.3.157.17266 – sprawdzić nowszą?");
  const QString text = QString::fromUtf8("Tak?");
  int width = 0, titleWidth = 0;
  QString shownTitle, shownText;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_TRUE(box);
    width = box->width();
    QFont bold = box->font();  // as a title bar shows it
    bold.setBold(true);
    titleWidth = QFontMetrics(bold).horizontalAdvance(title);
    shownTitle = box->windowTitle();
    shownText = box->text();
    box->button(QMessageBox::Yes)->click();
  });
  EXPECT_EQ(asker.Ask(plat::Cp1250FromQString(text), plat::Cp1250FromQString(title), plat::AskButtons::YesNo,
                      plat::AskIcon::Question),
            plat::AskAnswer::Yes);
  EXPECT_EQ(shownTitle, title);
  EXPECT_EQ(shownText, text);
  EXPECT_GE(width, titleWidth + 100);  // beside the title bar's buttons
}
