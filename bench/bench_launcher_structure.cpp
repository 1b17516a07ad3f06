// The data of the launcher's structure tree (job 3) for a generated scenery of a million entries,
// beside its yardstick: a walk of the same chains that only reads each entry's type id. The tree
// may take at most four times the walk, and its memory at most 64 bytes per entry at its peak
// ("bytes/entry", the heap's growth while the data is built, once per run).
//
// The scenery: origin blocks of 99 memory cells each, a remark before every block.
//
// The missing-file pane of "Struktura" filled and painted (offscreen) for a damaged scenery: the
// sample's przyklad.scn with one more track whose texture name is 1 MiB long, beside its yardstick,
// the same pane for przyklad.scn itself. The damaged one may take at most twice the sample's time.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QTextEdit>
#include <QVBoxLayout>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "launcher/Namepane.h"
#include "platform/FileIo.h"
#include "scenery/Structuretree.h"
#include "scenery/Symlist.h"
#include "scenery/Symparser.h"
#include "scenery/Symscenery.h"

namespace fs = std::filesystem;

namespace {

constexpr int kEntries = 1000000;
constexpr int kBlock = 100;  // a block and its cells

std::string Text() {
  std::string out;
  out.reserve(static_cast<size_t>(kEntries) * 60);
  for (int b = 0; b < kEntries / kBlock; ++b) {
    out += "// blok " + std::to_string(b) + "\r\norigin " + std::to_string(b) + " 0 0\r\n";
    for (int i = 0; i < kBlock - 2; ++i)
      out += "node -1 0 m" + std::to_string(b * kBlock + i) + " memcell 1 2 3 * 0 * none endmemcell\r\n";
    out += "endorigin\r\n";
  }
  return out;
}

SymScenery& Loaded() {
  static std::unique_ptr<SymScenery> s;
  if (!s) {
    InstallStatementParser();
    const fs::path root = bench_support::BenchDir() / "structure";
    fs::create_directories(root / "scenery");
    plat::WriteFileAtomic(root / "scenery" / "drzewo.scn", Text());
    fs::current_path(root);
    s = std::make_unique<SymScenery>(nullptr, "scenery\\drzewo.scn");
    CurrentScenery = s.get();
    s->Load(true);
  }
  CurrentScenery = s.get();
  return *s;
}

void BM_StructureTree(benchmark::State& state) {
  SymScenery& s = Loaded();
  std::atomic<int32_t> added{0};
  // The launcher keeps one tree and clears it before each job 3, so a refill finds its memory
  // warm, as the yardstick finds the scenery. The first fill, on fresh memory, gives the peak
  // growth (nothing is given back while the data is built: its growth at the end is its peak).
  launcher::StructureTree tree;
  // Large blocks come from their own mappings, which the arena's count leaves out.
  const struct mallinfo2 start = mallinfo2();
  tree.Fill(-1, &s, 0, &added);
  const struct mallinfo2 end = mallinfo2();
  const size_t entries = tree.nodes.size();
  const double bytesPerEntry = static_cast<double>(end.uordblks + end.hblkhd - start.uordblks - start.hblkhd) /
                               static_cast<double>(entries);
  for (auto _ : state) {
    state.PauseTiming();
    tree.Clear();
    state.ResumeTiming();
    tree.Fill(-1, &s, 0, &added);
  }
  state.counters["entries"] = static_cast<double>(entries);
  state.counters["bytes/entry"] = bytesPerEntry;
}

void BM_Yardstick_ChainWalk(benchmark::State& state) {
  SymScenery& s = Loaded();
  size_t entries = 0;
  for (auto _ : state) {
    uint64_t types = 0;
    entries = 0;
    std::vector<SymItem*> open{&s};
    while (!open.empty()) {
      SymItem* item = open.back();
      open.pop_back();
      for (; item; item = item->Next()) {
        types += item->TypeId();
        ++entries;
        if (SymItem* inner = item->FirstChild()) open.push_back(inner);
      }
    }
    benchmark::DoNotOptimize(types);
  }
  state.counters["entries"] = static_cast<double>(entries);
}

BENCHMARK(BM_StructureTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Yardstick_ChainWalk)->Unit(benchmark::kMillisecond);

// A copy of the sample root with przyklad.scn and its damaged twin, each loaded once.
SymScenery& PaneScenery(bool damaged) {
  static std::unique_ptr<SymScenery> sample, broken;
  static fs::path root;
  if (root.empty()) {
    InstallStatementParser();
    const char* env = std::getenv("VARNOLET_SOURCE_DIR");
    const fs::path source = env ? fs::path(env) : fs::path(__FILE__).parent_path().parent_path();
    root = bench_support::BenchDir() / "sample";
    fs::copy(source / "sample", root, fs::copy_options::recursive);
    std::string text;
    plat::ReadWholeFile(root / "scenery" / "przyklad.scn", text);
    text += "\r\nnode -1 0 zly track normal 100 1.435 0.25 20 25 0 flat vis " + std::string(1 << 20, 'x') +
            " 4 none 1 0.2 1.5 0 0 0 0 0 0 0 0 0 0 5 0 0 0 0 endtrack\r\n";
    plat::WriteFileAtomic(root / "scenery" / "zepsuta.scn", text);
  }
  fs::current_path(root);
  std::unique_ptr<SymScenery>& s = damaged ? broken : sample;
  if (!s) {
    s = std::make_unique<SymScenery>(nullptr, damaged ? "scenery\\zepsuta.scn" : "scenery\\przyklad.scn");
    CurrentScenery = s.get();
    s->Load(true);
  }
  CurrentScenery = s.get();
  return *s;
}

// The pane as the page holds it: the label with the count, the text pane and the list view.
struct Pane {
  QWidget page;
  NamePane pane;
  Pane() {
    auto* layout = new QVBoxLayout(&page);
    auto* row = new QHBoxLayout();
    row->addWidget(new QLabel("Brakujące pliki:", &page));
    pane.count = new QLabel(&page);
    row->addWidget(pane.count);
    layout->addLayout(row);
    pane.text = new QTextEdit(&page);
    pane.text->setReadOnly(true);
    pane.text->setAcceptRichText(false);
    layout->addWidget(pane.text, 1);
    pane.list = NamePane::MakeList(&page);
    layout->addWidget(pane.list, 1);
    page.resize(800, 600);
    page.show();
  }
};

void FillPane(benchmark::State& state, bool damaged) {
  SymScenery& s = PaneScenery(damaged);
  Pane pane;
  size_t names = 0, longest = 0;
  for (auto _ : state) {
    const launcher::ShownNames shown = launcher::ShownListTexts(s.List(2));
    pane.pane.Show(shown, "[jest komplet]");
    QApplication::processEvents();
    benchmark::DoNotOptimize(pane.page.grab());  // laid out and painted
    names = shown.names.size();
  }
  const SymList* missing = s.List(2);
  for (int i = 0; missing && i < missing->Count(); ++i)
    longest = std::max(longest, missing->TextAt(i).size());
  state.counters["names"] = static_cast<double>(names);
  state.counters["longest"] = static_cast<double>(longest);
}

void BM_MissingPane_Damaged(benchmark::State& state) { FillPane(state, true); }
void BM_Yardstick_MissingPane_Sample(benchmark::State& state) { FillPane(state, false); }

BENCHMARK(BM_MissingPane_Damaged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Yardstick_MissingPane_Sample)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
