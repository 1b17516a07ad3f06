// The description list of the chosen vehicle folder on the owned-stock tab's sub-tabs: the list
// itself with its check and saving ("TEXTURES.TXT"), its textures one by one ("Tekstury"), and
// its exchange with the web service and the packing of all lists ("Narzędzia").
#include <QCheckBox>
#include <QDateTime>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "common/Crc.h"
#include "launcher/Fmain.h"
#include "shell/Formbuild.h"
#include "shell/Fpreview.h"
#include "shell/Globals.h"
#include "shell/Webservice.h"
#include "shell/Language.h"
#include "platform/Asker.h"
#include "platform/Checkedfs.h"
#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "platform/Ini.h"
#include "platform/Process.h"
#include "platform/RootPath.h"
#include "platform/Staging.h"
#include "platform/Text1250.h"
#include "stock/Dynamics.h"
#include "stock/Stocktext.h"
#include "stock/Texturelists.h"

namespace fs = std::filesystem;
using launcher_form::Named;
using launcher_form::S;
using launcher_form::T;

namespace {

const char* const kModelNames[11] = {"ChBoModel0", "ChBoModel1", "ChBoModel2", "ChBoModel3",
                                     "ChBoModel4", "ChBoModel5", "ChBoModel6", "ChBoModel7",
                                     "ChBoModel8", "ChBoModel9", "ChBoModelA"};
const char* const kEditNames[11] = {"EdModel0", "EdModel1", "EdModel2", "EdModel3", "EdModel4", "EdModel5",
                                    "EdModel6", "EdModel7", "EdModel8", "EdModel9", "EdModelA"};

// "download\textuall.txt" is fetched again after a week.
constexpr qint64 kTextuallAgeSeconds = 7 * 24 * 3600;
// A larger "download\textuall.txt" is damaged and is not read.
constexpr uintmax_t kMaxTextuallBytes = 64u << 20;

std::vector<std::string> MemoLines(const QPlainTextEdit* memo) {
  std::vector<std::string> lines = stocktext::SplitLines(S(memo->toPlainText()));
  return lines;
}

QString MemoText(const std::vector<std::string>& lines) {
  QStringList out;
  for (const std::string& l : lines) out << T(l);
  return out.join('\n');
}

std::string ListText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) {
    text += l;
    text += "\r\n";
  }
  return text;
}

fs::path RootFile(const std::string& name) {
  return plat::Root().Resolve(name).value_or(plat::Root().ResolveUser(name));
}

std::string DefaultRunPacker(const std::string& program, const std::vector<std::string>& args,
                             const plat::WorkFolder& folder) {
  const plat::ProcessResult r = plat::RunProgram(program, args, folder);
  if (r.Ok()) return {};
  if (!r.error.empty()) return r.error;
  return "7-Zip: " + std::to_string(r.exitCode);
}

}  // namespace

std::function<std::string(const std::string&, const std::vector<std::string>&, const plat::WorkFolder&)>
    TFMain::RunPacker = DefaultRunPacker;

void TFMain::BuildTextureTabs() {
  // "TEXTURES.TXT": the list, the smallest texture size of the check, the check and saving.
  auto* txt = new QVBoxLayout(TabShTxt);
  MeTextures = Named(new QPlainTextEdit(TabShTxt), "MeTextures");
  MeTextures->setLineWrapMode(QPlainTextEdit::NoWrap);
  txt->addWidget(MeTextures, 1);
  auto* txtRow = new QHBoxLayout();
  txtRow->addWidget(Named(new QLabel(T("Min. rozmiar tekstury [kB]:"), TabShTxt), "LaTexMin"));
  EdTexMin = Named(new QLineEdit("384", TabShTxt), "EdTexMin");
  EdTexMin->setMaximumWidth(60);
  txtRow->addWidget(EdTexMin);
  BuTexCheck = Named(new QPushButton(T("Sprawdź"_cp), TabShTxt), "BuTexCheck");
  BuTexSave = Named(new QPushButton(T("Zapisz TEXTURES.TXT"), TabShTxt), "BuTexSave");
  BuTexSave->setEnabled(false);
  txtRow->addWidget(BuTexCheck);
  txtRow->addWidget(BuTexSave);
  txtRow->addStretch(1);
  txt->addLayout(txtRow);

  // "Tekstury": the textures, the chosen one's models and type entries, preview and CRC-32.
  auto* tex = new QHBoxLayout(TabShTex);
  LiBoTex = Named(new QListWidget(TabShTex), "LiBoTex");
  tex->addWidget(LiBoTex, 1);
  auto* texRight = new QVBoxLayout();
  PaTexName = Named(new QLabel(TabShTex), "PaTexName");
  PaTexName->setFrameShape(QFrame::Panel);
  texRight->addWidget(PaTexName);
  auto* models = new QGridLayout();
  for (int i = 0; i < 11; ++i) {
    ChBoModel[i] = Named(new QCheckBox("*", TabShTex), kModelNames[i]);
    EdModel[i] = Named(new QLineEdit(TabShTex), kEditNames[i]);
    ChBoModel[i]->setVisible(false);
    EdModel[i]->setVisible(false);
    models->addWidget(ChBoModel[i], i, 0);
    models->addWidget(EdModel[i], i, 1);
  }
  texRight->addLayout(models);
  auto* texButtons = new QHBoxLayout();
  BuTexShow = Named(new QPushButton(T("Podgląd tekstury"_cp), TabShTex), "BuTexShow");
  BuTexShow->setEnabled(false);
  BuTexCRC = Named(new QPushButton("CRC32", TabShTex), "BuTexCRC");
  texButtons->addWidget(BuTexShow);
  texButtons->addWidget(BuTexCRC);
  texRight->addLayout(texButtons);
  MeTexRem = Named(new QPlainTextEdit(TabShTex), "MeTexRem");
  MeTexRem->setMaximumHeight(60);
  texRight->addWidget(MeTexRem);
  texRight->addStretch(1);
  tex->addLayout(texRight, 1);

  // "Narzędzia": the web service and the packing of the lists.
  auto* tools = new QVBoxLayout(TabShTools);
  ChBoTexOver = Named(new QCheckBox(T("Nadpisuj już ustawione"_cp), TabShTools), "ChBoTexOver");
  ChBoTexOver->setChecked(true);
  ChBoTexAll = Named(new QCheckBox(T("Jednorazowo dla wszystkich katalogów"_cp), TabShTools), "ChBoTexAll");
  BuTexGet = Named(new QPushButton(T("Pobierz opisy tekstur i modeli z serwera"), TabShTools), "BuTexGet");
  BuTexPut =
      Named(new QPushButton(T("Wyślij ustawienia (TEXTURES.TXT) na serwer (wymaga założenia konta)"_cp),
                            TabShTools),
            "BuTexPut");
  BuTexPut->setEnabled(false);
  Button6 =
      Named(new QPushButton(T("Spakuj pliki TEXTURES.TXT, jeśli są problemy z listą taboru"_cp), TabShTools),
            "Button6");
  for (QWidget* w : std::initializer_list<QWidget*>{ChBoTexOver, ChBoTexAll, BuTexGet, BuTexPut, Button6})
    tools->addWidget(w);
  tools->addStretch(1);

  connect(BuTexCheck, &QPushButton::clicked, this, &TFMain::BuTexCheckClick);
  connect(BuTexSave, &QPushButton::clicked, this, &TFMain::BuTexSaveClick);
  connect(MeTextures, &QPlainTextEdit::textChanged, this, &TFMain::MeTexturesChange);
  connect(LiBoTex, &QListWidget::itemClicked, this, [this] { LiBoTexClick(); });
  connect(LiBoTex, &QListWidget::currentRowChanged, this, [this] { LiBoTexClick(); });
  connect(BuTexShow, &QPushButton::clicked, this, &TFMain::BuTexShowClick);
  connect(BuTexCRC, &QPushButton::clicked, this, &TFMain::BuTexCRCClick);
  connect(BuTexPut, &QPushButton::clicked, this, &TFMain::BuTexPutClick);
  connect(BuTexGet, &QPushButton::clicked, this, &TFMain::BuTexGetClick);
  connect(Button6, &QPushButton::clicked, this, &TFMain::Button6Click);
  connect(BuTexSpakuj, &QPushButton::clicked, this, &TFMain::BuTexSpakujClick);
}

void TFMain::BuTexCheckClick() {
  auto* library = dynamic_cast<DynamicInfo*>(CurrentDynamicInfo);
  if (CurrentVehicleFolder.empty() || !library) return;
  BuTexSave->setEnabled(false);
  const TextureCheck check =
      CheckTextureList(*library, CurrentVehicleFolder, TextureMinimumKb(S(EdTexMin->text())));
  if (check.changed) BuTexSave->setEnabled(true);
  const QSignalBlocker quiet(MeTextures);
  MeTextures->setPlainText(MemoText(check.lines));
}

void TFMain::MeTexturesChange() { BuTexSave->setEnabled(true); }

void TFMain::BuTexSaveClick() {
  BuTexSave->setEnabled(false);
  if (CurrentVehicleFolder.empty()) return;
  std::string error;
  if (!SaveTextureList(CurrentVehicleFolder, MemoLines(MeTextures), &error)) {
    plat::ShowMessage(error, "Varnolet", plat::AskIcon::Error);
    BuTexSave->setEnabled(true);
    return;
  }
  if (auto* library = dynamic_cast<DynamicInfo*>(CurrentDynamicInfo)) {
    std::vector<std::string> scratch;
    library->ScanFolder(scratch, CurrentVehicleFolder, true);
  }
}

void TFMain::TabSheTexShow() {
  PaTexName->clear();
  LiBoTex->clear();
  for (int i = 0; i < 11; ++i) {
    ChBoModel[i]->setVisible(false);
    EdModel[i]->setVisible(false);
    ChBoModel[i]->setText("*");
  }
  const TextureTabView view = TextureTabOf(MemoLines(MeTextures), 11);
  for (size_t i = 0; i < view.models.size(); ++i) {
    ChBoModel[i]->setText(T(view.models[i]));
    ChBoModel[i]->setVisible(true);
  }
  {
    const QSignalBlocker quiet(LiBoTex);
    for (const std::string& t : view.textures) LiBoTex->addItem(T(t));
  }
  if (LiBoTex->count() > 0) {
    {
      const QSignalBlocker quiet(LiBoTex);
      LiBoTex->setCurrentRow(0);
    }
    LiBoTexClick();
  }
}

void TFMain::LiBoTexClick() {
  QListWidgetItem* item = LiBoTex->currentItem();
  if (!item) return;
  const std::string name = S(item->text());
  PaTexName->setText(T(name));
  const TextureValue value = TextureValueOf(ListValue(MemoLines(MeTextures), name));
  for (int i = 0; i < 11; ++i) {
    ChBoModel[i]->setChecked(false);
    EdModel[i]->setVisible(false);
  }
  for (const auto& [model, entry] : value.parts)
    for (int i = 0; i < 11; ++i)
      if (S(ChBoModel[i]->text()) == model) {
        ChBoModel[i]->setChecked(true);
        EdModel[i]->setVisible(true);
        EdModel[i]->setText(T(entry));
      }
  BuTexShow->setEnabled(true);
  BuTexCRC->setText("CRC32");
  MeTexRem->setPlainText(T(value.comment));
}

void TFMain::BuTexShowClick() {
  QListWidgetItem* item = LiBoTex->currentItem();
  if (!item || CurrentVehicleFolder.empty()) return;
  ShowPreview("dynamic\\" + CurrentVehicleFolder + "\\" + S(item->text()), true);
}

void TFMain::BuTexCRCClick() {
  QListWidgetItem* item = LiBoTex->currentItem();
  if (!item || CurrentVehicleFolder.empty() || BuTexCRC->text().size() > 5) return;
  const std::string name = "dynamic\\" + CurrentVehicleFolder + "\\" + S(item->text());
  const auto file = plat::Root().Resolve(name);
  uint32_t crc = 0;
  // A sum of nothing would read as the sum of a file: a file that is not there or cannot be
  // read is told instead.
  if (!file || !FileCrc32(*file, crc)) {
    plat::ShowMessage(LauncherText("fileread", name), "Varnolet", plat::AskIcon::Warning);
    return;
  }
  char text[32];
  std::snprintf(text, sizeof text, "CRC32=%08X", crc);
  BuTexCRC->setText(QString::fromLatin1(text));
}

void TFMain::TabShToolsShow() { BuTexPut->setEnabled(SetServerSite(true, "vk45")); }

void TFMain::BuTexPutClick() {
  if (MeTextures->toPlainText().isEmpty() || CurrentVehicleFolder.empty()) return;
  SetServerSite(true, "vk45");
  if (WebServiceClient* client = WebClient())
    client->UploadTextureList(CurrentVehicleFolder, MemoLines(MeTextures));
}

void TFMain::BuTexGetClick() {
  auto* library = dynamic_cast<DynamicInfo*>(CurrentDynamicInfo);
  if (!library) return;
  if (!ChBoTexAll->isChecked()) {
    if (CurrentVehicleFolder.empty()) return;
    auto list = std::make_shared<std::vector<std::string>>();
    library->ScanFolder(*list, CurrentVehicleFolder, true);
    EdTexMin->setText("48");
    BuTexCheckClick();
    if (list->empty()) return;
    SetServerSite(true, "vk45");
    *list = MemoLines(MeTextures);
    // The client keeps the list until its answer has been merged.
    if (WebServiceClient* client = WebClient()) client->RequestTextureList(CurrentVehicleFolder, list);
    return;
  }
  // All folders from the service's collection, fetched again when older than a week.
  const std::string allName = "download\\textuall.txt";
  const fs::path allFile = RootFile(allName);
  const QFileInfo info(QString::fromStdString(allFile.string()));
  const bool fetch =
      !info.exists() || info.lastModified().secsTo(QDateTime::currentDateTime()) > kTextuallAgeSeconds;
  if (fetch) {
    SetServerSite(true, "vk45");
    RequestDownload("/update1/textuall.php", allName, FetchKind::Ini({}));
    if (ShowClientModal() != mrOk) return;
  }
  std::error_code ec;
  if (!fs::is_regular_file(allFile, ec) || fs::file_size(allFile, ec) > kMaxTextuallBytes) return;
  const plat::IniFile all(allFile);
  if (!library->IsScanned()) library->Rescan();
  EdTexMin->setText("48");
  const TextLines errors = AllFolderDescriptions(*library, all, 48, ChBoTexOver->isChecked(),
                                                 [this](const std::string& folder, const TextLines& list) {
                                                   CurrentVehicleFolder = folder;
                                                   const QSignalBlocker quiet(MeTextures);
                                                   MeTextures->setPlainText(MemoText(list));
                                                 });
  BuTexSave->setEnabled(false);
  if (!errors.empty()) {
    std::string text;
    for (const std::string& e : errors) text += (text.empty() ? "" : "\n") + e;
    plat::ShowMessage(text, "Varnolet", plat::AskIcon::Error);
  }
  ChBoTexAll->setChecked(false);
  ChBoTexAll->setEnabled(false);
}

void TFMain::MergeTextureDescriptions(const std::string& folder, std::vector<std::string>& list,
                                      const std::vector<std::string>& downloaded) {
  if (WebServiceClient* client = WebClient()) client->HideWindow();
  if (folder.empty()) return;
  ::MergeTextureDescriptions(SafeDownloadedLines(downloaded), list, ChBoTexOver->isChecked());
  if (plat::EqualNoCase1250(folder, CurrentVehicleFolder)) {
    {
      const QSignalBlocker quiet(MeTextures);
      MeTextures->setPlainText(MemoText(list));
    }
    BuTexSaveClick();
    return;
  }
  // The user went on to another folder while the answer was on its way: it is saved to the folder
  // it was asked for, and the list shown stays the other folder's.
  std::string error;
  if (!SaveTextureList(folder, list, &error)) {
    plat::ShowMessage(error, "Varnolet", plat::AskIcon::Error);
    return;
  }
  if (auto* library = dynamic_cast<DynamicInfo*>(CurrentDynamicInfo)) {
    std::vector<std::string> scratch;
    library->ScanFolder(scratch, folder, true);
  }
}

namespace {

// Runs 7-Zip in the root over a list file of the given '/' paths; what went wrong is told. 7-Zip
// writes the archive into a staging folder of our own in the root (with a copy of the
// "textures.7z" there is, which "a" adds to), and the finished archive is moved over "textures.7z"
// through the checked functions: a "textures.7z" planted as a link is replaced as the link, and
// nothing is written through it. 7-Zip never gets a folder by its name: it enters the root by a
// held descriptor, and the staging folder is handed to it held as well, named by its descriptor.
void PackLists(const std::vector<std::string>& files) {
  const std::string sevenZip = Find7Zip();
  if (sevenZip.empty()) {
    plat::ShowMessage(SplashText("no7"), "Varnolet", plat::AskIcon::Error);
    return;
  }
  if (files.empty()) return;
  const std::string listName = "dynamic\\textures7z.txt";
  std::string error;
  if (!plat::WriteFileAtomic(RootFile(listName), ListText(files), &error)) {
    plat::ShowMessage(listName + ": " + error, "Varnolet", plat::AskIcon::Error);
    return;
  }
  std::error_code ec;
  const fs::path root = plat::Root().Root().empty() ? fs::current_path(ec) : fs::absolute(plat::Root().Root(), ec);
  const fs::path archive = RootFile("textures.7z");
  {
    plat::StagingFolder staging(root, ".varnolet-7z-");
    const fs::path made = staging.Path() / "textures.7z";
    if (!staging.Made()) {
      error = "Nie można utworzyć folderu roboczego w "_cp.data() + plat::ShownPathName(root);
    } else if (fs::is_regular_file(archive, ec) && !plat::CopyFileTo(archive, made, ec)) {
      error = plat::CheckedErrorText(ec);
    } else if (const plat::FolderHandle held(staging.Path()), rootHeld(root); !held.IsOpen() || !rootHeld.IsOpen()) {
      error = held.IsOpen() ? rootHeld.Error() : held.Error();
    } else {
      plat::WorkFolder in(rootHeld);
      in.Hand(held);
      error = TFMain::RunPacker(sevenZip, {"a", held.NameInProgram() + "/textures.7z", "@dynamic/textures7z.txt"},
                                in);
      // The staging folder's name no longer leads to the folder 7-Zip wrote in: what it wrote is
      // removed there, through the descriptor, and nothing is moved.
      if (!held.IsAt(staging.Path())) {
        held.RemoveContents(ec);
        error = "Folder roboczy "_cp.data() + plat::ShownPathName(staging.Path()) +
                " został podmieniony w czasie pakowania"_cp.data();
      }
      if (error.empty() && !fs::is_regular_file(fs::symlink_status(made, ec)))
        error = "7-Zip nie utworzył archiwum"_cp;
      else if (error.empty() && !plat::MovePath(made, archive, ec))
        error = plat::CheckedErrorText(ec);
    }
  }
  if (auto list = plat::Root().Resolve(listName)) plat::RemoveInsideRoot(*list, ec);
  if (!error.empty()) plat::ShowMessage("textures.7z: " + error, "Varnolet", plat::AskIcon::Error);
}

}  // namespace

void TFMain::Button6Click() { PackLists(AllTextureListFiles()); }

void TFMain::BuTexSpakujClick() {
  std::string text;
  const auto tabor = plat::Root().Resolve("dynamic\\tabor.txt");
  if (!tabor || !plat::ReadWholeFile(*tabor, text, nullptr, kMaxTextuallBytes)) return;
  PackLists(PackListOfTabor(stocktext::SplitLines(text)));
}
