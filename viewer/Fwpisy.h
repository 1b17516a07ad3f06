#pragma once
// The entry form "Wpis": the parameters of one scenery entry's first line as titled rows of
// fields, built from the entry's parameter schema, so every statement class gets a form. Display
// only: nothing typed here goes back to the entry.
#include <QDialog>
#include <cstdint>
#include <string>
#include <vector>

class SymItem;
class QGroupBox;
class QScrollArea;

namespace viewer {

// One row of the form: its title, its field texts, and for a colour the packed colour shown
// beside the fields.
struct EntryRow {
  std::string title;
  std::vector<std::string> fields;
  bool colour = false;
  uint32_t packed = 0;
};

struct EntryRows {
  std::vector<EntryRow> rows;
  bool lineEnded = false;  // the walk met the end of the first line (else the end of the schema)
};

// The rows of the entry's first statement line.
EntryRows EntryFormRows(SymItem& entry);

}  // namespace viewer

class TFWpisy : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kRowHeight = 49;
  static constexpr int kMaxClientHeight = 580;

  explicit TFWpisy(QWidget* owner = nullptr);
  ~TFWpisy() override;
  // Rebuilds the rows for the entry; the caller then shows the window modally.
  void EditEntry(SymItem* entry);
  // One row at the running height; adds its height to RowsHeight.
  QGroupBox* AddRow(const QString& title, int height);

  int RowsHeight = 0;
  QScrollArea* Rows = nullptr;

 private:
  void resizeEvent(QResizeEvent* event) override;
  QWidget* content_ = nullptr;
  std::vector<QGroupBox*> rows_;
};

// The entry form, made on first use; it lives until the program ends.
TFWpisy* WpisyWindow();
extern TFWpisy* FWpisy;
