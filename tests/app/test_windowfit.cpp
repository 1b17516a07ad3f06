// Every window opens inside the screen the user has, and its layout lets it shrink to it: the
// editor, the start dialog and the stand-in windows on a screen as low as 600 pixels.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTabWidget>
#include <QTextEdit>

#include "LauncherTest.h"
#include "editor/Feditor.h"
#include "launcher/Fmain.h"
#include "launcher/Fstart.h"
#include "launcher/Standin.h"

namespace {

class WindowFit : public RootTest {
 protected:
  // The window shown, then checked against the screen's free area.
  static void ExpectInsideScreen(QWidget* window, const char* name) {
    window->show();
    QApplication::processEvents();
    const QRect screen = window->screen()->availableGeometry();
    // The test screen may be higher than the lowest the windows must fit: 1024 x 600 with a
    // panel of 32 pixels and a title bar.
    const int lowest = 600 - 32 - 34;
    EXPECT_LE(window->minimumSizeHint().height(), lowest) << name;
    EXPECT_LE(window->minimumSize().height(), lowest) << name;
    EXPECT_TRUE(screen.contains(window->geometry())) << name;
    // Maximised it takes the screen, not more.
    window->showMaximized();
    QApplication::processEvents();
    EXPECT_LE(window->height(), screen.height()) << name;
    window->hide();
  }
};

}  // namespace

TEST_F(WindowFit, EditorStartDialogAndStandInsFitTheScreen) {
  OpenIni();
  MakeDir("vsfdata");
  ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
  {
    TFEditor editor;
    ExpectInsideScreen(&editor, "editor");
  }
  {
    TFStart start;
    ExpectInsideScreen(&start, "start");
  }
  StandInWindow standIn("FStandIn", "Okno", nullptr);
  ExpectInsideScreen(&standIn, "stand-in");
}

namespace {

// The controls a page shows: buttons, fields, lists, labels; not the parts of a control (a combo
// box's field, a list's scroll bars) nor the boxes that only hold others.
std::vector<QWidget*> ControlsOf(QWidget* page) {
  auto isControl = [](const QWidget* w) {
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QLineEdit*>(w) || qobject_cast<const QLabel*>(w) ||
           qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QSlider*>(w) ||
           qobject_cast<const QTextEdit*>(w);
  };
  std::vector<QWidget*> out;
  for (QWidget* w : page->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(page) || !isControl(w) || w->window() != page->window()) continue;
    bool part = false;
    for (QWidget* up = w->parentWidget(); up && up != page && !part; up = up->parentWidget())
      part = isControl(up);
    if (!part) out.push_back(w);
  }
  return out;
}

std::string NameOf(const QWidget* w) {
  return w->objectName().isEmpty() ? std::string(w->metaObject()->className())
                                   : w->objectName().toStdString();
}

}  // namespace

// On a screen of 1024 x 600 every control of the launcher's settings page, and of the page with
// the triangle tools ("Kod komórki"), lies inside the window in full when scrolled to (the pages
// scroll up and down, never sideways), and no two controls overlap; in both shipped languages.
TEST_F(WindowFit, LauncherPagesFitASmallScreen) {
  std::filesystem::copy(testing_support::SourceDir() / "sample" / "download", root_ / "download",
                        std::filesystem::copy_options::recursive);
  for (const char* language : {"pl", "en"}) {
    SCOPED_TRACE(language);
    Write("VARNOLET.INI", std::string("[VARNOLET]\r\nlang=") + language + "\r\n");
    OpenIni();
    UserMode = 3;  // every group shown
    new TFMain();
    FMain->show();
    FMain->ApplyUserMode(true);
    ASSERT_EQ(FMain->LanguageCode, language);
    // The window's free area on 1024 x 600 with a panel and a title bar.
    FMain->resize(1024, 600 - 32 - 34);
    QApplication::processEvents();
    EXPECT_LE(FMain->width(), 1024);
    EXPECT_LE(FMain->height(), 600 - 32 - 34);
    for (QWidget* page : {FMain->TabShSet, FMain->TabShLFil}) {
      SCOPED_TRACE(page->objectName().toStdString());
      FMain->PageControl1->setCurrentWidget(page);
      QApplication::processEvents();
      auto* scroll = page->findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly);
      // Nothing is cut on the right.
      if (scroll) {
        EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
      }
      const std::vector<QWidget*> controls = ControlsOf(page);
      ASSERT_GT(controls.size(), 10u);
      for (QWidget* c : controls) {
        ASSERT_TRUE(FMain->isAncestorOf(c)) << NameOf(c);
        if (scroll) scroll->ensureWidgetVisible(c, 0, 0);
        const QRect inWindow(c->mapTo(FMain, QPoint(0, 0)), c->size());
        EXPECT_TRUE(FMain->rect().contains(inWindow))
            << NameOf(c) << " at " << inWindow.x() << "," << inWindow.y();
        if (scroll && scroll->widget()->isAncestorOf(c)) {
          const QRect inView(c->mapTo(scroll->viewport(), QPoint(0, 0)), c->size());
          EXPECT_TRUE(scroll->viewport()->rect().contains(inView)) << NameOf(c);
        }
      }
      // No two overlap, in the page's own coordinates.
      std::vector<QRect> rects;
      for (QWidget* c : controls) rects.emplace_back(c->mapTo(page, QPoint(0, 0)), c->size());
      for (size_t i = 0; i < controls.size(); ++i)
        for (size_t j = i + 1; j < controls.size(); ++j)
          EXPECT_FALSE(rects[i].intersects(rects[j]))
              << NameOf(controls[i]) << " and " << NameOf(controls[j]);
    }
    delete FMain;
  }
}
