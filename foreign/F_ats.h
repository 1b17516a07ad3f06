#pragma once
// The ATS companion window, opened in the folder of the tram simulator ATS. In an ATS 2009 root
// it lists the sceneries of "data\maps"; the one chosen is loaded as a map set, made into a VSF
// file for the editor, set as the folder of the editor's ATS export, and its switches ("Rozjazdy")
// and buildings ("Struktury") are edited and saved. In the folder of the second generation (ATS
// NG, "Serwer_Ruchu.exe") it opens on the page "ATS 2": the routes of "data\maps", a browser of a
// route tile's elements and the VSF file made of a route. Closing the window ends the program.
#include <QImage>
#include <QMainWindow>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foreign/Ats2009.h"
#include "foreign/AtsNg.h"
#include "foreign/AtsTramsList.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableWidget;
class QTreeWidget;

class TF_ATS : public QMainWindow {
  Q_OBJECT
 public:
  explicit TF_ATS(QWidget* parent = nullptr);
  ~TF_ATS() override;

  // --- controls named as the window's texts name them ---
  QTabWidget* PageControl;
  QWidget* TaShSelect;  // "Wybór scenerii"
  QListWidget* ListBoxS;
  QPushButton *Button1, *BuTxt, *BuExport, *Button2, *Button4, *BuVer, *BuFile1, *BitBtnFollow;
  QLineEdit* EdExport;
  QLabel* ImageMag;
  QPushButton* ButtonMini;
  QPushButton *Button6, *BuCityGML;
  QCheckBox* ChBoCityGML;
  QWidget* TaShTrams;  // "Tramwaje na scenerii", shown once a scenery is chosen
  QTreeWidget* LiViTrams;  // "Id", "Kraj", "Miasto", "Rok", "Model"; each row keeps its tram
  QLineEdit *EdTramCount, *EdTramStart;
  QPushButton *BuStart, *Button3;
  QWidget* PanelTram;
  QLabel* ImSklad;  // the consist's pictures
  QTableWidget* StGrTram;  // 3 x 11: captions, bogie 1, bogie 2
  QCheckBox *ChBoLacze1, *ChBoLacze2, *ChBoLacze4, *ChBoLacze8;
  QGroupBox* RaGrTyp;
  QRadioButton* RaBuTyp[2];
  QComboBox *CoBoLinia, *CoBoCountry, *CoBoCity, *CoBoYear, *CoBoModel;
  QLineEdit* EdNumer;
  QCheckBox* ChBoPrzetw;
  QTreeWidget* TrViTram;
  QWidget* TabShSwitch;  // "Rozjazdy"
  QListWidget* LiBoSwitch;
  QGroupBox *RaGrSwitch, *RaGrForced;
  QRadioButton* RaBuSwitch[4];
  QRadioButton* RaBuForced[2];
  QListWidget* ChLiBoDecoder;
  QPushButton* Button15;
  QWidget* TaShStruct;  // "Struktury", shown once a scenery is chosen
  QListWidget *LiBoStruList, *LiBoStruTypes;
  QLineEdit *EdStruX, *EdStruY, *EdStruAngle;
  QPushButton *BuStructLoad, *BuStructSave, *Button5;
  QPlainTextEdit* MeStruct;
  QWidget* TaShNG;  // "ATS 2"
  QListWidget* ListBoxNG;
  QPushButton *Button7, *Button8;
  QGroupBox* GroBoBrowser;  // "Przeglądarka elementów scenerii"
  QLineEdit *EditNr, *EditP, *EditN, *EditR;
  QLabel* LaTyp;
  QPushButton *Button11, *Button12, *Button13, *Button14;

  // The ATS 2009 map set of the scenery chosen last; each choice replaces its content.
  foreign::AtsMap Map;
  // The scenery whose folder the map set was read from: every save goes there, whatever the list
  // shows after a choice that could not be read.
  std::string Scenery;
  // The tram models of the root and their pictures, scanned once with the window.
  std::unique_ptr<foreign::AtsTramsList> Catalogue;
  // The tram the page shows (-1 none) and the grid row being typed into (0 none), which a refresh
  // leaves as typed.
  int ShownTram = -1;
  int EditedRow = 0;
  // The consist picture ImSklad shows.
  QImage ConsistImage;
  // Which of n pictures stands for a model without its own; random by default, tests fix it.
  std::function<int(int n)> PictureChoice;
  // The route tile; each route chosen replaces its content.
  foreign::AtsSector Tile;
  // Bit 0 a map set loaded, bit 1 the tram list filled; exactly 4 while a route tile is loaded.
  uint32_t State = 0;
  // Set while the window fills its controls, so that their change handlers change nothing.
  bool Updating = false;
  // The structure description shown in MeStruct ("data\objects\buil\building\<type>\d0.txt"),
  // empty when none may be written.
  std::string DescriptionFile;
  // The VSF file "Zapisz plik VSF ze scenerią" wrote last, which "Otwórz Edytor VSF" opens.
  std::string WrittenStore;
  // The route the tile was loaded from ("map\route"), which the VSF file is named after.
  std::string TileEntry;
  // What the last import made, and the last message shown.
  foreign::AtsImportReport LastImport;
  std::string LastMessage;
  // The window's result line (its status bar): how the last command ended.
  QLabel* LaResult = nullptr;
  std::string LastResult;
  void ShowResult(const std::string& line);
  // The result line's texts: no scenery chosen; a file of the chosen scenery's folder; a save's end.
  std::string NoScenery() const;
  std::string SceneryFile(const std::string& name) const;
  void SaveResult(bool saved, const std::string& name, const std::string& error);

  // Fetches a file of the web service into the root; the modal result (mrOk on success), and when
  // it fails, the cause in `why`. The web-service client by default; tests put their own here.
  std::function<int(const std::string& url, const std::string& target, std::string* why)> Download;

  void FormShow();
  void FormClose();
  void ApplyColours();
  void ListBoxSClick();
  void Button1Click();
  void BuExportClick();
  void BuTxtClick();
  void Button4Click();
  void BuVerClick();
  void BuFile1Click();
  void BitBtnFollowClick();
  void ImageMagClick();
  void Button6Click() {}
  void TaShStructEnter();
  void BuStructLoadClick();
  void BuStructSaveClick();
  void LiBoStruListClick();
  void EdStruChange();
  void LiBoStruTypesClick();
  void Button5Click();
  void TabShSwitchShow();
  void LiBoSwitchClick();
  void RaGrSwitchClick();
  void RaGrForcedClick();
  void ChLiBoDecoderClick(int item);
  void Button15Click();
  void TaShTramsEnter();
  void LiViTramsSelectItem();
  void ShowTram();
  void ShowTramModel(int tram, const std::vector<std::string>& parts);
  void DrawConsist(int tram, int x);
  void StGrTramSetEditText(int column, int row, const std::string& text);
  void EdTramCountChange();
  void EdTramStartChange();
  void BuStartClick();
  void ChBoLaczeClick();
  void RaGrTypClick();
  void CoBoLiniaChange();
  void EdNumerChange();
  void ChBoPrzetwClick();
  void Button3Click();
  void ListBoxNGClick();
  void Button7Click();
  void Button2Click();
  void ShowElement(int64_t n);
  void Button11Click();
  void Button12Click();
  void Button13Click();
  void Button14Click();
  void ButtonMiniClick();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Tell(const std::string& text);
  // The folder of the loaded scenery, none while no map set of a listed scenery is loaded.
  std::optional<std::filesystem::path> SceneryFolder() const;
  // The building list's entry of building i.
  std::string BuildingEntry(int i) const;
  void PageChanged();
  bool rowChosenByPress_ = false;
  // The structure types as LiBoStruTypes lists them.
  std::vector<std::string> types_;
  void BuildTramPage();
  // The tram of the selected row, -1 without one or beyond the count.
  int SelectedTram() const;
  // Follows a link shown in an edit to the element it names.
  void FollowLink(QLineEdit* edit);
};

extern TF_ATS* F_ATS;
TF_ATS* AtsWindow();

namespace foreign {
// The routes of an ATS NG root: "map\route" for every folder inside a folder of "data\maps" (names
// beginning with '.' left out), sorted without case.
std::vector<std::string> AtsRouteEntries();
// Whether `entry` is such a pair of plain folder names.
bool IsAtsRouteEntry(const std::string& entry);
// A number typed into an edit: a whole number, 0 for any other text.
int64_t EditNumber(const std::string& text);

// The sceneries of an ATS 2009 root: the folders of "data\maps" (names beginning with '.' left
// out), sorted without case.
std::vector<std::string> AtsSceneryEntries();
// Whether `name` is a plain folder name: not empty, no '.' first, no separator or drive.
bool IsAtsSceneryEntry(const std::string& name);
// The lines of the tram line list, the switch decoder's list too.
const std::vector<std::string>& AtsLineNames();
// The structure types of "structures.txt": each line's text before its first blank (a line
// without one gives an empty name), each name once, in the file's order. Names are cut to 255
// characters; a file that cannot be read gives none and the reason.
std::vector<std::string> AtsStructureTypes(const std::filesystem::path& file, std::string* error = nullptr);
// The description file of a structure type, "data\objects\buil\building\<type>\d0.txt"; empty
// for a name that is no plain folder name ("..", a separator, a drive, empty).
std::string AtsStructureDescription(const std::string& type);
// A building's list entry: index, tab, the type's name ("???" when the type has none in the list)
// and the type number in brackets.
std::string AtsBuildingEntry(int index, int type, const std::vector<std::string>& types);
// A switch's list entry: "s: x,y" with x and y cut to whole metres.
std::string AtsSwitchEntry(int s, const AtsSwitch& sw);
// The address of the version notes of a program version on the service: "/pl/Wersja/" and the
// version without its last group.
std::string AtsVersionNotesPath(const std::string& version);
}  // namespace foreign
