// The program's locale after its start-up: Polish, in Qt's own dialogs too (their words, sizes and
// dates), while the numbers the program writes keep '.' whatever the locale.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocale>
#include <cstdio>

#include "platform/Numbers.h"
#include "shell/Language.h"
#include "shell/Varnoletapp.h"

TEST(StartUp, TheLocaleIsPolishAndNumbersStayLocaleFree) {
  const QLocale before;
  QLocale::setDefault(QLocale::c());
  UsePolishLocale();
  EXPECT_EQ(QLocale().language(), QLocale::Polish);
  EXPECT_EQ(QLocale().territory(), QLocale::Poland);
  // Qt's translations of its dialogs are loaded: the file dialog's column is Polish.
  EXPECT_EQ(QCoreApplication::translate("QFileSystemModel", "Size").toStdString(), "Rozmiar");
  EXPECT_EQ(QLocale().toString(1.5).toStdString(), "1,5");
  // What the program writes: its own formatter and the C library both keep '.'.
  EXPECT_EQ(plat::FloatToStr(1.5), "1.5");
  EXPECT_EQ(plat::FormatFloat("0.###", 2.25), "2.25");
  char text[16];
  std::snprintf(text, sizeof text, "%.1f", 1.5);
  EXPECT_STREQ(text, "1.5");
  ApplyLanguageToQt("en");
  QLocale::setDefault(before);
}
