#pragma once
// The pane of a page that lists names (the missing files of "Struktura"): a short list as lines
// of its text pane, a long one, or one with a name that had to be cut, as rows of one height in
// its list view, which then lays out only the rows it shows; its label tells how many there are.
#include <string>

class QLabel;
class QListWidget;
class QTextEdit;
class QWidget;

namespace launcher {
struct ShownNames;
}

struct NamePane {
  QTextEdit* text = nullptr;
  QListWidget* list = nullptr;
  QLabel* count = nullptr;

  // Shows the names in the text or in the list (the other one hides); `empty` is the text of
  // an empty list.
  void Show(const launcher::ShownNames& names, const std::string& empty) const;
  // A list view as the pane needs it: rows of one height, no wrapping, hidden.
  static QListWidget* MakeList(QWidget* parent);
};
