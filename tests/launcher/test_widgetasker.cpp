// The message boxes of the running program.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "LauncherTest.h"
#include "launcher/Widgetasker.h"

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
