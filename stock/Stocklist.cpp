/*
 * Turns the model lines of the library index and the sections of a physics file into plain rows
 * for display. Model rows get their stored order when they are built, and one signed sort tag,
 * updated by column clicks, drives the comparison and the sort. Physics rows come from walking a
 * section's schema, the same field list its parser uses.
 */
#include "stock/Stocklist.h"

#include <QString>
#include <algorithm>

#include "platform/Numbers.h"
#include "platform/QtText.h"
#include "stock/Symdynam.h"

std::vector<StockRow> StockRowsOfModels(const std::vector<std::string>& models) {
  std::vector<StockRow> rows;
  for (const std::string& line : models) {
    // Without a '=' the whole line is the key. "a\b\c=1" gives the caption "c" and the folder
    // "a\b"; a key without a backslash gets an empty folder.
    const std::string key = line.substr(0, line.find('='));
    const size_t slash = key.rfind('\\');
    StockRow row;
    row.caption = slash == std::string::npos ? key : key.substr(slash + 1);
    row.items.push_back(slash == std::string::npos ? std::string() : key.substr(0, slash));
    row.sequence = static_cast<int>(rows.size());
    rows.push_back(std::move(row));
  }
  return rows;
}

// Under tag -2 a click on column 0 gives -1 and one on column 1 gives 2; from 0 the first click
// sorts ascending.
int NextSortTag(int tag, int column) {
  const int c = column + 1;
  if (c == tag || c == -tag) return -tag;
  return tag >= 0 ? c : -c;
}

int CompareStockRows(const StockRow& a, const StockRow& b, int tag) {
  auto text = [](const StockRow& r, int k) -> const std::string* {
    if (k == 1) return &r.caption;
    return k - 2 < static_cast<int>(r.items.size()) ? &r.items[k - 2] : nullptr;
  };
  if (tag == 0) return a.sequence < b.sequence ? -1 : a.sequence > b.sequence ? 1 : 0;
  const int k = tag < 0 ? -tag : tag;
  if (k > 3) return 0;
  // The third column is compared only when the first row of the pair has it.
  if (k == 3 && a.items.size() < 2) return 0;
  const std::string* x = text(a, k);
  const std::string* y = text(b, k);
  // A sub-item the row lacks compares as an empty text.
  const int c = QString::localeAwareCompare(plat::QStringFromCp1250(x ? *x : std::string()),
                                            plat::QStringFromCp1250(y ? *y : std::string()));
  return tag < 0 ? -c : c;
}

// Stable, so rows that compare equal keep the order they had before the call, not the stored one.
void SortStockRows(std::vector<StockRow>& rows, int tag) {
  std::stable_sort(rows.begin(), rows.end(),
                   [tag](const StockRow& a, const StockRow& b) { return CompareStockRows(a, b, tag) < 0; });
}

std::vector<std::pair<std::string, std::string>> PhysicsGridRows(SymParam& section) {
  std::vector<std::pair<std::string, std::string>> rows;
  // The '^' entry ends the walk. A field without a pointer to its value still gets a row, with an
  // empty text.
  for (int i = 1; i < 1000; ++i) {
    const SymParamEntry e = section.Schema(i);
    if (e.code == '^') break;
    std::string value;
    switch (e.code) {
      case 'B':
        value = e.byte ? std::to_string(*e.byte) : std::string();
        break;
      case 'D':
        value = e.real ? plat::FormatFloat("#0.000", *e.real) : std::string();
        break;
      case 'P':
        value = e.real ? plat::FormatFloat("#0.00000", *e.real) : std::string();
        break;
      case 'S':
        value = e.text ? *e.text : std::string();
        break;
      default:
        break;
    }
    rows.emplace_back(std::string(e.key), value);
  }
  return rows;
}

const std::vector<std::string>& PhysicsSectionHeaders() {
  static const std::vector<std::string> headers = {
      "Param.",           "Load:",     "Dimensions:", "Wheels:", "Brake:",  "BuffCoupl.",
      "Cntrl.",           "Security:", "Light:",      "Power:",  "Engine:", "Switches:",
      "MotorParamTable:", "DList:",    "Circuit:",    "Clima:"};
  return headers;
}
