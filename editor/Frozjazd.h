#pragma once
// "Edytor szablonów rozjazdów": the turnout templates a turnout can use, one shown in grids and
// drawn, copied, saved as a template record of the store, written to an ".ADD" file, generated
// from tangents, radius and skew, or bent onto a curve. The work is done by the plain functions
// of namespace editor below; the window holds the controls.
#include <QDialog>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "store/Binclass.h"
#include "store/Storewatch.h"

class QComboBox;
class QImage;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace canvas {
class MapCanvas;
}  // namespace canvas
namespace store {
class BinManager;
}  // namespace store

namespace editor {

// A line of the template list: its text (Windows-1250, without the count), its value (a built-in
// code, negative, or the ID of a store template) and the number of turnouts using it.
struct TemplateLine {
  std::string name;
  int32_t value = 0;
  int uses = 0;
  std::string Text() const { return name + " (" + std::to_string(uses) + ")"; }
};
// Built-ins first, then the store's templates of scale 1001 and more, with the usage counts.
std::vector<TemplateLine> ListTurnoutTemplates(store::BinManager& store);
// Turnouts of the store whose template word names `value` (for IDs the end bits are ignored).
int CountTemplateUses(store::BinManager& store, int32_t value);
// The template a line's value names: a built-in record or a store record; none otherwise.
const store::VsfRecord* TemplateOfValue(store::BinManager& store, int32_t value);

// The grids' texts of one template.
struct TemplateCells {
  std::string points[6][4];  // rows T1:X, T1:Y, T1:Z, T2:X, T2:Y, T2:Z; columns P[0]..P[3]
  std::string tracks[2][7];  // radius, skew (ctg), skew XY, V.max, centre, crossing, skew
  std::string scale;
};
TemplateCells DescribeTemplate(const store::VsfRecord* t);

// "Dubluj": a store copy of the template named "k." + the first 17 characters of `name`.
store::VsfRecord* CopyTemplate(const store::VsfRecord* t, const std::string& name);
// "Zapisz w VSF": the grids written into a store template. A cell that is no number of its range
// (named by its row and column) stores nothing: the message is given back, empty when saved.
std::string SaveTemplate(store::VsfRecord* t, const std::string& name, const TemplateCells& cells);
// "Łukowanie": the radius cell of track 1 (0: straight), metres; nothing with `refusal` for junk.
std::optional<double> BendRadius(const std::string& text, std::string* refusal = nullptr);
// The ".ADD" file's name for a template name: letters, digits, '-' and '_' kept, the rest '_'.
std::string TemplateAddFileName(const std::string& name);
// Writes the template's slots to `folder` / its file name; the name, or none when not written.
std::optional<std::string> WriteTemplateAdd(const store::VsfRecord* t, const std::string& name,
                                            const std::filesystem::path& folder);
// "Wylicz współrzędne": lengths in millimetres, radius in metres, skew as a cotangent. The
// reason when it refused (a radius that is not positive gives no arc).
struct GeneratorInput {
  double preBladeMm = 1248, tangent1Mm = 14312, tangent2Mm = 10910, tangent4Mm = 14312;
  double radiusM = 190, skew = 6.6;
};
std::string GenerateTemplate(store::VsfRecord* t, const GeneratorInput& in);
// "Łukowanie" of a built-in or self-based template: the bent copy's name.
std::string BentCopyName(const std::string& name);
// "Łukowanie" of a store template with a built-in base: track 1 bent to radius r (metres,
// signed); the name after the rule of the radius.
std::string BentName(const std::string& name, double r);
// Bends the template on its base; false when the base has no built-in record.
bool BendTemplate(store::VsfRecord* t, double r);
// Draws a template as the window does: zoom item (0..3) chosen for its length.
int DrawTemplate(canvas::MapCanvas& c, const store::VsfRecord* t, uint32_t background);

}  // namespace editor

class TFRozjazd : public QDialog {
  Q_OBJECT
 public:
  explicit TFRozjazd(QWidget* parent = nullptr);

  QListWidget* LiBoSzablony;
  QTableWidget* StGrP;
  QTableWidget* StGrTory;
  QLineEdit *EdSkala, *EdNazwa;
  QComboBox *CoBoPow, *CoBoBazowy;
  QLabel *LaBazowy, *Image1;
  QPushButton *BuKopiuj, *BuZapisz, *BuUsun, *Button1, *Button2, *BuLukowanie;
  QLineEdit *EdStyczna1, *EdStyczna2, *EdStyczna4, *EdPromien, *EdSkos, *EdPrzediglicowy;
  QTabWidget* PageControl1;
  QWidget *TabWspolrzedne, *TabGenerator;

  // The store whose templates are shown (the editor's).
  store::BinManager* Bin = nullptr;
  std::vector<editor::TemplateLine> Lines;
  store::VsfRecord* Shown = nullptr;  // a store template, or a built-in (outside the store)
  int32_t ShownValue = 0;
  // The folder the ".ADD" files go to ("vsfdata\" of the simulator root).
  std::filesystem::path DataFolder;
  // Messages of the generator; a test puts its own in place of the message box.
  std::function<void(const std::string&)> Report;

  void FillTemplates();
  // Another file opened in the store: the templates listed and shown go, and the window closes.
  void StoreContentsGone();
  store::StoreWatch StoreContents{[this] { StoreContentsGone(); }};
  void LiBoSzablonyClick();
  void BuKopiujClick();
  void BuZapiszClick(bool removing = false);
  void Button1Click();
  void Button2Click();
  void BuLukowanieClick();

 private:
  void ShowValue(int32_t value);
  bool filling_ = false;
  QImage* picture_ = nullptr;
};

// The window (made on first use) filled for the store, on the turnout in LocateTarget.
TFRozjazd* TurnoutTemplateWindow(store::BinManager& bin);
extern TFRozjazd* FRozjazd;
