#pragma once
// The owned-stock list and the physics grid of the launcher's stock tab, as plain data: one row
// per model of the library index, the sort states of a report list, and the rows a section of a
// physics file shows. Texts are Windows-1250.
#include <string>
#include <utility>
#include <vector>

class SymParam;

struct StockRow {
  std::string caption;             // the model
  std::vector<std::string> items;  // the sub-items: the folder key, ...
  int sequence = 0;                // the stored order
};

// One row per "<folder key>\<model>=<value>" line of the index's [MODELS] section.
std::vector<StockRow> StockRowsOfModels(const std::vector<std::string>& models);

// The sort state after a click on column `column` (from 0) under the state `tag`: the same column
// flips the direction, another keeps it. States: 0 the stored order, k column k ascending, -k
// descending.
int NextSortTag(int tag, int column);
// Compares two rows by a sort state (negative, 0 or positive); the texts by the user's locale,
// with case. States outside -3..3 leave the order.
int CompareStockRows(const StockRow& a, const StockRow& b, int tag);
void SortStockRows(std::vector<StockRow>& rows, int tag);

// The key and value text of every field of a physics file section: whole numbers as decimals, D
// values with three decimals, P values with five, words as they are.
std::vector<std::pair<std::string, std::string>> PhysicsGridRows(SymParam& section);

// The headers of the physics sections the stock tab shows, in the order of its tabs.
const std::vector<std::string>& PhysicsSectionHeaders();
