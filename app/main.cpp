// VARNOLET: program entry. Until the start-up window exists this opens an empty main window
// titled "Varnolet" in the working folder (the simulator's root).
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Varnolet");
  QMainWindow window;
  window.setWindowTitle("Varnolet");
  window.setCentralWidget(new QLabel("Varnolet"));
  window.resize(640, 480);
  window.show();
  return app.exec();
}
