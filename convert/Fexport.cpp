#include "convert/Fexport.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "convert/Exporter.h"
#include "launcher/Globals.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/Numbers.h"
#include "platform/QtText.h"
#include "store/Binman.h"
#include "store/Texts.h"

TFExport* FExport = nullptr;

namespace {

using plat::QStringFromCp1250;
using store::VsfRecord;

QString Q(std::string_view text) { return QStringFromCp1250(text); }

constexpr int kTrackMaskWord = 4;

// A new export-file record exports every layer but the last one of tracks, poles and signals.
void SetDefaultMasks(VsfRecord* r) {
  for (int g = 0; g < 16; ++g) r->SetU16At(20 + 2 * g, g == 4 || g == 8 || g == 9 ? 0x7FFF : 0xFFFF);
}

int ShiftOf(const QLineEdit* edit) {
  bool ok = false;
  int v = edit->text().trimmed().toInt(&ok);
  return ok ? std::clamp(v, -128, 127) : 0;
}

}  // namespace

TFExport::TFExport(QWidget* parent) : QDialog(parent) {
  setObjectName("FExport");
  setWindowTitle(Q("Parametry eksportowania scenerii"_cp));
  auto* layout = new QVBoxLayout(this);

  ChLiBoFiles = new QListWidget(this);
  ChLiBoFiles->setObjectName("ChLiBoFiles");
  layout->addWidget(ChLiBoFiles);

  auto* files = new QGridLayout;
  files->addWidget(new QLabel(Q("Eksport do:"_cp)), 0, 0);
  EdExportTo = new QLineEdit(this);
  EdExportTo->setObjectName("EdExportTo");
  files->addWidget(EdExportTo, 0, 1, 1, 3);
  files->addWidget(new QLabel(Q("Dołącz:"_cp)), 1, 0);
  EdExportAdd = new QLineEdit(Q("scenery\\EXPORT.INC"), this);
  EdExportAdd->setObjectName("EdExportAdd");
  files->addWidget(EdExportAdd, 1, 1, 1, 3);
  files->addWidget(new QLabel(Q("Przesunięcie km:"_cp)), 2, 0);
  EdDX = new QLineEdit("0", this);
  EdDX->setObjectName("EdDX");
  EdDY = new QLineEdit("0", this);
  EdDY->setObjectName("EdDY");
  files->addWidget(EdDX, 2, 1);
  files->addWidget(EdDY, 2, 2);
  layout->addLayout(files);

  auto* box = new QGroupBox(Q("Opcje"_cp), this);
  auto* grid = new QGridLayout(box);
  struct Row {
    int code;
    const char* name;
    std::string_view caption;
  };
  const Row rows[] = {
      {1, "ChBoFirstInit", "Dodaj pogodę, FirstInit i pojazdy"_cp},
      {2, "ChBoCell", "Dodaj kody komórek"_cp},
      {3, "ChBoEnds", "Kozły na Point2"_cp},
      {4, "ChBoDekle", "Dekle do peronów"_cp},
      {5, "MChBoPodsyp", "Podsypki torów"_cp},
      {6, "MChBoZwrot", "Podsypki zwrotnic"_cp},
      {7, "ChBoOgranicz", "Ograniczenie prędkości na łukach"_cp},
      {8, "MChBoPost", "Słupy trakcyjne"_cp},
      {9, "MChBoVis", "Wszystkie tory jako widoczne"_cp},
      {19, "MChBoTri", "Trójkąty terenu"_cp},
      {21, "MChBoDrogi", "Drogi bez niwelet"_cp},
      {22, "MChBoRzeki", "Rzeki bez niwelet"_cp},
      {24, "MChBoTra", "Przewody trakcyjne"_cp},
      {25, "MChBoSign", "Semafory i znaki"_cp},
      {26, "MChBoDecor", "Budowle przytorowe"_cp},
      {113, "MChBoPath", "Trójkąty przekroju poprz."_cp},
      {114, "MChBoHekt", "Słupki hektometrowe"_cp},
      {115, "MChBoStitch", "Szycia niwelet"_cp},
      {121, "MChBoWall", "Ściany lasu i płoty"_cp},
  };
  int n = 0;
  for (const Row& row : rows) {
    AddOption(grid, row.code, row.name, row.caption, n % 10, n / 10);
    ++n;
  }
  ChBoPopr = new QCheckBox(Q("Poprawianie tekstur szyny"_cp), box);
  ChBoPopr->setObjectName("ChBoPopr");
  ChBoPopr->setToolTip(Q("Ustawianie tekstury szyn i podsypek tam, gdzie brakuje."_cp));
  grid->addWidget(ChBoPopr, 10, 0);
  ChBoKmRound = new QCheckBox(Q("Zaokrąglaj kilometraż"_cp), box);
  ChBoKmRound->setObjectName("ChBoKmRound");
  grid->addWidget(ChBoKmRound, 10, 1);
  ChBoGroup = new QCheckBox(Q("Tylko dodane do grupy"_cp), box);
  ChBoGroup->setObjectName("ChBoGroup");
  grid->addWidget(ChBoGroup, 11, 0);
  layout->addWidget(box);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  BuExportSCN = new QPushButton("v1", this);
  BuExportSCN->setObjectName("BuExportSCN");
  BuExportSCN->setToolTip(Q("Eksport scenerii do pliku EXPORT.SCN."_cp));
  BuExportSCNv2 = new QPushButton("v2", this);
  BuExportSCNv2->setObjectName("BuExportSCNv2");
  buttons->addWidget(BuExportSCN);
  buttons->addWidget(BuExportSCNv2);
  layout->addLayout(buttons);

  connect(ChLiBoFiles, &QListWidget::currentRowChanged, this, [this] { ChLiBoFilesClick(); });
  connect(EdExportTo, &QLineEdit::textEdited, this, [this] { EdExportToChange(); });
  connect(EdDX, &QLineEdit::textEdited, this, [this] { EdExportToChange(); });
  connect(EdDY, &QLineEdit::textEdited, this, [this] { EdExportToChange(); });
  connect(BuExportSCN, &QPushButton::clicked, this, [this] { BuExportSCNClick(); });
  connect(BuExportSCNv2, &QPushButton::clicked, this, [this] { BuExportSCNv2Click(); });
}

QCheckBox* TFExport::AddOption(QGridLayout* grid, int code, const char* name, std::string_view caption,
                               int row, int column) {
  auto* box = new QCheckBox(Q(caption), grid->parentWidget());
  box->setObjectName(name);
  box->setProperty("Tag", code);
  grid->addWidget(box, row, column);
  OptionBoxes.push_back(box);
  connect(box, &QCheckBox::toggled, this, [this, box] { MChBo(box); });
  return box;
}

void TFExport::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void TFExport::FormShow() {
  if (!Store) return;
  store::CurrentStoreScope scope;
  store::CurrentStore = Store;
  updating_ = true;
  ChLiBoFiles->clear();
  for (int i = 1; i < Store->SlotCount(); ++i) {
    VsfRecord* r = Store->SlotAt(i);
    if (!r || r->kind != store::kKindSceneryName) continue;
    auto* item = new QListWidgetItem(Q(store::GetObjectText(r)), ChLiBoFiles);
    item->setData(Qt::UserRole, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(r)));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(r->Bytes()[8] & 1 ? Qt::Checked : Qt::Unchecked);
  }
  updating_ = false;
  if (ChLiBoFiles->count() > 0) ChLiBoFiles->setCurrentRow(0);
  ChLiBoFilesClick();
}

void TFExport::ChLiBoFilesClick() {
  if (updating_) return;
  ExportFileRecord = nullptr;
  if (QListWidgetItem* item = ChLiBoFiles->currentItem()) {
    auto* r = reinterpret_cast<VsfRecord*>(item->data(Qt::UserRole).value<quintptr>());
    if (r && store::IsNameRecord(r)) ExportFileRecord = r;
  }
  ShowRecord(ExportFileRecord);
}

void TFExport::ShowRecord(VsfRecord* r) {
  updating_ = true;
  std::string path;
  if (r) {
    store::CurrentStoreScope scope;
    store::CurrentStore = Store;
    path = store::ReadNameText(r);
  }
  EdExportTo->setText(Q(path.empty() ? "scenery\\EXPORT.SCN" : path));
  EdExportAdd->setText(Q("scenery\\EXPORT.INC"));
  EdDX->setText(QString::number(r ? int(int8_t(r->Bytes()[126])) : 0));
  EdDY->setText(QString::number(r ? int(int8_t(r->Bytes()[127])) : 0));
  for (QCheckBox* box : OptionBoxes) {
    int code = box->property("Tag").toInt();
    box->setChecked(r && (r->U16At(20 + 2 * (code >> 4)) >> (code & 15) & 1));
  }
  updating_ = false;
}

void TFExport::MChBo(QCheckBox* sender) {
  if (updating_ || !sender || !ExportFileRecord || ExportFileRecord->kind != store::kKindSceneryName) return;
  int code = sender->property("Tag").toInt();
  int offset = 20 + 2 * (code >> 4);
  uint16_t word = ExportFileRecord->U16At(offset);
  uint16_t bit = uint16_t(1u << (code & 15));
  ExportFileRecord->SetU16At(offset, sender->isChecked() ? uint16_t(word | bit) : uint16_t(word & ~bit));
}

void TFExport::EdExportToChange() {
  if (updating_ || !Store) return;
  store::CurrentStoreScope scope;
  store::CurrentStore = Store;
  if (!ExportFileRecord) {
    ExportFileRecord = Store->Allocate(store::kKindSceneryName, 1, false);
    SetDefaultMasks(ExportFileRecord);
    auto* item = new QListWidgetItem(ChLiBoFiles);
    item->setData(Qt::UserRole, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(ExportFileRecord)));
    updating_ = true;
    ChLiBoFiles->setCurrentItem(item);
    updating_ = false;
  }
  std::string text = plat::Cp1250FromQString(EdExportTo->text());
  store::SetRecordText(ExportFileRecord, text);
  ExportFileRecord->Bytes()[126] = uint8_t(int8_t(ShiftOf(EdDX)));
  ExportFileRecord->Bytes()[127] = uint8_t(int8_t(ShiftOf(EdDY)));
  if (QListWidgetItem* item = ChLiBoFiles->currentItem())
    item->setText(Q(store::ReadNameText(ExportFileRecord)));
}

void TFExport::BuExportSCNClick() {
  LastError.clear();
  if (!Store) return;
  // Without a record of its own the export takes the name the dialog proposes, as typed there.
  if (!ExportFileRecord) {
    EdExportToChange();
    // The new record keeps the options the boxes show, which are the ones exported.
    for (QCheckBox* box : OptionBoxes) MChBo(box);
  }
  QListWidgetItem* item = ChLiBoFiles->currentItem();
  if (!item) return;
  auto* fileRecord = reinterpret_cast<VsfRecord*>(item->data(Qt::UserRole).value<quintptr>());
  if (!fileRecord || !store::IsNameRecord(fileRecord)) return;

  convert::SceneryExporter exporter(*Store);
  for (QCheckBox* box : OptionBoxes) {
    int code = box->property("Tag").toInt();
    for (const convert::ExportOptionCode& option : convert::kExportOptionCodes)
      if (option.code == code) exporter.options.*option.flag = box->isChecked();
  }
  exporter.options.fixTextures = ChBoPopr->isChecked();
  exporter.options.roundChainage = ChBoKmRound->isChecked();
  exporter.options.groupOnly = ChBoGroup->isChecked();
  exporter.storeFileName = StoreFileName;
  exporter.programVersion = ProgramVersion;
  exporter.date = ExportDate;
  exporter.originEastMetres = StoreOriginMetres[0];
  exporter.originNorthMetres = StoreOriginMetres[1];
  exporter.cellIdAt = CellIdAt;
  exporter.randomBelow = RandomBelow;
  std::string target = plat::Cp1250FromQString(EdExportTo->text());
  std::string add = plat::Cp1250FromQString(EdExportAdd->text());
  if (!exporter.Export(fileRecord, target, add, &LastError)) {
    // The dialog stays open so the user can choose another name.
    plat::ShowMessage(LastError, "Eksport scenerii"_cp, plat::AskIcon::Error);
    return;
  }
  if (exporter.recordsWritten == 0) {
    // An empty export is no success: the dialog stays open so the options can be changed.
    LastError =
        "Nic nie wyeksportowano: żaden obiekt magazynu nie przeszedł przez wybrane opcje, "
        "warstwy i komórki eksportu."_cp;
    plat::ShowMessage(LastError, "Eksport scenerii"_cp, plat::AskIcon::Warning);
    return;
  }
  // The launcher lists the new scenery file when it is next activated.
  SceneryListStale = true;
  close();
}

void TFExport::BuExportSCNv2Click() {
  if (!Store || !ExportFileRecord) return BuExportSCNClick();
  int dx = int8_t(ExportFileRecord->Bytes()[126]), dy = int8_t(ExportFileRecord->Bytes()[127]);
  const store::VsfHeader* header = Store->Header();
  if ((dx == 0 && dy == 0) || !header) return BuExportSCNClick();

  // A copy of the store behind a boundary holding the old origin, under a header with the moved
  // one: loading it shifts every copied record to the new origin.
  store::CurrentStoreScope scope;
  double savedX = store::StoreOriginX, savedY = store::StoreOriginY;
  store::BinManager* original = Store;
  store::BinManager shifted(original->SlotCount() + 1);
  store::VsfRecord* boundary = shifted.Allocate(store::kKindBoundary, 1, false);
  std::memcpy(static_cast<void*>(shifted.SlotAt(0)), header, store::kSlotBytes);
  std::memcpy(static_cast<void*>(boundary), header, store::kSlotBytes);
  boundary->kind = store::kKindBoundary;
  store::VsfHeader* moved = shifted.Header();
  moved->SetOriginKm(header->OriginEastKm() + dx, header->OriginNorthKm() + dy);
  shifted.CopyShiftedFrom(*original);
  store::UpgradeVsf(shifted);
  int savedOrigin[2] = {StoreOriginMetres[0], StoreOriginMetres[1]};
  StoreOriginMetres[0] = moved->OriginEastKm() * 1000;
  StoreOriginMetres[1] = moved->OriginNorthKm() * 1000;
  Store = &shifted;
  BuExportSCNClick();
  Store = original;
  StoreOriginMetres[0] = savedOrigin[0];
  StoreOriginMetres[1] = savedOrigin[1];
  store::StoreOriginX = savedX;
  store::StoreOriginY = savedY;
}
