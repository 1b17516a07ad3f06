// Every window opens inside the screen the user has, and its layout lets it shrink to it: the
// editor, the start dialog and the stand-in windows on a screen as low as 600 pixels.
#include <QApplication>
#include <QScreen>

#include "LauncherTest.h"
#include "editor/Feditor.h"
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
