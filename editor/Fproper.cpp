#include "editor/Fproper.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <cstdio>

#include "launcher/Language.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "store/Binman.h"
#include "store/Texts.h"

TFProper* FProper = nullptr;

// The window takes the launcher's language; a new one made for the language file leaves FProper as it was.
namespace {
[[maybe_unused]] const bool kLanguageWindow =
    RegisterLanguageWindow("FProper", [] { return MadeKeeping(FProper); });
}  // namespace

TFProper* PropertyWindow() {
  if (!FProper) FProper = new TFProper();
  return FProper;
}

TFProper::TFProper(QWidget* parent) : QDialog(parent) {
  setObjectName("FProper");
  TranslateWhenShown(this);
  setWindowTitle(plat::QStringFromCp1250("Własności"_cp));
  auto* column = new QVBoxLayout(this);
  MeInfo = new QPlainTextEdit(this);
  MeInfo->setObjectName("MeInfo");
  MeInfo->setReadOnly(true);
  column->addWidget(MeInfo);
  resize(420, 260);
}

void TFProper::ShowRecord(store::VsfRecord* r) {
  Record = r;
  if (!r) return;
  char line[160];
  std::snprintf(
      line, sizeof line, "ID=%u kind=0x%04X slots=%d\nname=%u end1=%u end2=%u base=%u file=%u par=%u\n",
      store::IdOfRecord(r), unsigned(r->kind), int(r->count), unsigned(r->nameLink), unsigned(r->end1Link),
      unsigned(r->end2Link), unsigned(r->baseLink), unsigned(r->word84), unsigned(r->word88));
  MeInfo->setPlainText(plat::QStringFromCp1250(store::DescribeObject(r) + "\n" + line));
  show();
  raise();
}
