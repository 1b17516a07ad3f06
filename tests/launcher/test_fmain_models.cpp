// The model page: loading a model into the tree, the scale reset, deletion, both saves, the 3DS
// import, the twin deletion and the newer-model search, E3D to OBJ; the picture preview and the
// opening of files by their kind.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <chrono>
#include <cmath>
#include <cstring>

#include "LauncherTest.h"
#include "launcher/Fmain.h"
#include "launcher/Fmainmodels.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "shell/Fpreview.h"
#include "stock/File3ds.h"
#include "stock/Symmodel.h"
#include "stock/Targa.h"
#include "support/WindowText.h"

namespace fs = std::filesystem;

namespace {

using testing_support::S;

// Two submodels in the text form: "body" is scaled 1.5 along x and has one triangle, while "wheel"
// is its child, moved by 2 along x, with no vertices. The numbers are used throughout the tests:
// 1.5 gives the "150.0%" label, and the moved child shows whether a scale reset reaches the
// children. Changing a value here means changing those expectations too.
const char* const kModel =
    "Parent: none\r\nType: Mesh\r\nName: body\r\nAnim: false\r\nAmbient: 255 255 255\r\n"
    "Diffuse: 255 255 255\r\nSpecular: 0 0 0\r\nSelfIllum: false\r\nWire: false\r\nWireSize: 0\r\n"
    "Opacity: 0\r\nMap: box.tga\r\nMaxDistance: 500\r\nMinDistance: 0\r\n"
    "Transform:\r\n\t1.5 0 0 0\r\n\t0 1 0 0\r\n\t0 0 1 0\r\n\t0 0 0 1\r\n"
    "NumVerts: 3\r\n0\r\n1 0 0 0 0\r\n0 1 0 1 0\r\n0 0 1 1 1\r\n"
    "\r\nParent: body\r\nType: Mesh\r\nName: wheel\r\nMap: replecableskin\r\n"
    "Transform:\r\n\t1 0 0 0\r\n\t0 1 0 0\r\n\t0 0 1 0\r\n\t2 0 0 1\r\nNumVerts: 0\r\n";

// Opens the main window on a scratch root and drives its model page by calling the click handlers
// directly. The file dialogs are replaced by functions that answer from the fixture's strings, so
// no test waits for a user.
class ModelPageTest : public RootTest {
 protected:
  // The settings are opened before the window is built. The dialog functions read open_ and save_
  // when called, not now, so a test sets the path just before its click; an empty save_ stands for
  // a cancelled dialog.
  void SetUp() override {
    OpenIni();
    new TFMain();
    page_ = FMain->Models;
    ASSERT_TRUE(page_);
    Write("models/car.t3d", kModel);
    page_->OpenDialogModel = [this](const std::string&) { return open_; };
    page_->SaveDialogModel = [this](const std::string& proposed, const std::string&) {
      proposedSave_ = proposed;
      return save_;
    };
  }
  // The preview window is deleted separately from the main one, and its global pointer is cleared
  // so that the next test in the process does not meet a dangling one.
  void TearDown() override {
    delete FMain;
    delete FPreview;
    FPreview = nullptr;
  }
  // Finds a tree node by its whole label, scale suffix included, so "body" does not match "body
  // 150.0%". The recursive flag is needed to reach children; the result is null when nothing
  // matches and the first node when several do.
  QTreeWidgetItem* Node(const char* text) {
    auto found =
        page_->TreeViewM->findItems(plat::QStringFromCp1250(text), Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found[0];
  }
  // Moves the current item and then calls the click handler, as a user's click would do both. A
  // failed ASSERT leaves only this helper, not the test that called it.
  void Select(const char* text) {
    QTreeWidgetItem* node = Node(text);
    ASSERT_TRUE(node) << text;
    page_->TreeViewM->setCurrentItem(node);
    page_->TreeViewMClick();
  }
  // Leaves the path in open_, and later steps build on that, for instance by saving over the same
  // file.
  void OpenModel() {
    open_ = (root_.path() / "models" / "car.t3d").string();
    page_->BuMLoadT3DClick();
  }

  // Belongs to the main window, so it has to be fetched again whenever a test builds a new one.
  ModelPage* page_ = nullptr;
  // The answers the dialogs give, and the name the page last proposed for saving.
  std::string open_, save_, proposedSave_;
};

TEST_F(ModelPageTest, LoadShowsTheTreeAndTheChosenSubmodel) {
  page_->ChBoModelTest->setChecked(true);
  OpenModel();
  ASSERT_TRUE(page_->Model());
  // The label shows the 1.5 of the first matrix row as a percentage; "wheel" has 1 there and gets
  // no suffix.
  ASSERT_TRUE(Node("body 150.0%"));
  ASSERT_TRUE(Node("wheel"));
  EXPECT_EQ(Node("wheel")->parent(), Node("body 150.0%"));
  // With the test box ticked before loading, each insertion leaves a line naming the parent first
  // and the new node second; "*" takes the parent's place for the root.
  EXPECT_EQ(Read("model.txt"),
            "do * wstawiony body 150.0% w trybie 1\r\ndo body 150.0% wstawiony wheel w trybie 2\r\n");

  Select("body 150.0%");
  EXPECT_EQ(S(page_->MEditTex->text()), "box.tga");
  EXPECT_EQ(S(page_->MEditMaxDist->text()), "500");
  EXPECT_EQ(S(page_->MEditNumV->text()), "3");
  EXPECT_TRUE(page_->MButtonPre->isEnabled());
  EXPECT_EQ(S(page_->StringGridTransform->item(0, 0)->text()), "1.5");
  EXPECT_EQ(S(page_->StringGrid1->item(0, 0)->text()), "1.5");
  Select("wheel");
  // Row 3 of the grid is the translation, so this is the child's shift of 2 along x.
  EXPECT_EQ(S(page_->StringGridTransform->item(3, 0)->text()), "2");
  EXPECT_FALSE(page_->MButtonPre->isEnabled());  // "replecableskin"
}

// The include-loading button goes off once the user picks elsewhere in either tree, also after a
// second model was loaded.
TEST_F(ModelPageTest, TreeChangesDisableTheIncludeButton) {
  auto* inc = FMain->ButtonIncLoad;
  ASSERT_TRUE(inc);
  inc->setEnabled(true);
  auto* a = new QTreeWidgetItem(FMain->TreeViewF, QStringList("a"));
  FMain->TreeViewF->setCurrentItem(a);
  EXPECT_FALSE(inc->isEnabled());

  OpenModel();
  OpenModel();
  // Switched on only after both loads, so that the check below sees the effect of the selection
  // and not of the loading.
  inc->setEnabled(true);
  Select("wheel");
  EXPECT_FALSE(inc->isEnabled());
}

// Follows one model through reset, deletion, saving and import; each step works on what the step
// before left, so the order matters.
TEST_F(ModelPageTest, ScaleResetDeletionAndSaves) {
  OpenModel();
  Select("body 150.0%");
  // The reset moves the scale out of the matrix into the geometry: the first vertex goes from x =
  // 1 to 1.5, the child's shift from 2 to 2 * 1.5 = 3, and the label loses its suffix.
  page_->BuScaleResClick();
  ASSERT_TRUE(Node("body"));
  EXPECT_EQ(page_->TreeViewM->currentItem(), Node("body"));
  EXPECT_EQ(S(page_->StringGrid1->item(0, 0)->text()), "1");
  EXPECT_EQ(page_->Model()->SubmodelNameList()[0]->triangles[0].v[0].p.x, 1.5);
  EXPECT_EQ(page_->Model()->SubmodelNameList()[1]->m[12], 3);  // the child's column 0

  // The child took over the parent's scaling along x.
  Select("wheel 150.0%");
  // Deletion only marks the node in the tree; the submodel is dropped when the model is written,
  // which the search for "wheel" in the saved file checks.
  page_->BuSubmodelDelClick();
  ASSERT_TRUE(Node(std::string("wheel (usunięty) 150.0%"_cp).c_str()));

  // Saving over the open file keeps the old one under the next number.
  save_ = open_;
  page_->BuMSaveT3DClick();
  EXPECT_EQ(proposedSave_, open_);
  EXPECT_EQ(Read("models/car_1.t3d"), kModel);
  const std::string saved = Read("models/car.t3d");
  EXPECT_NE(saved.find("\t1 0 0 0\r\n"), std::string::npos);
  EXPECT_EQ(saved.find("wheel"), std::string::npos);
  // car_1.t3d is taken by the first save, so this one must move on to car_2.t3d and not overwrite
  // the older copy.
  page_->BuMSaveT3DClick();
  EXPECT_TRUE(Exists("models/car_2.t3d"));
  save_.clear();  // cancelled: nothing written
  page_->BuMSaveT3DClick();
  EXPECT_FALSE(Exists("models/car_3.t3d"));

  // The foreign extension is deliberate: the export must still come out as car.3ds.
  save_ = (root_.path() / "models" / "car.xyz").string();
  page_->BuMSave3DSClick();
  EXPECT_EQ(proposedSave_, (root_.path() / "models" / "car.3ds").string());
  ASSERT_TRUE(Exists("models/car.3ds"));
  File3ds drawing;
  ASSERT_TRUE(drawing.LoadFromFile((root_.path() / "models" / "car.3ds").string()));
  // Only the three corners of the body's triangle are there, since the deleted wheel adds nothing.
  EXPECT_EQ(drawing.ItemCount(FindObjectParts(drawing).points), 3);

  // Its faces as roads of "scenery\3DS.SCM".
  MakeDir("scenery");
  // The input is the drawing just exported, so this also shows that the import can read the page's
  // own output.
  open_ = (root_.path() / "models" / "car.3ds").string();
  page_->BuMLoad3DSClick();
  const std::string roads = Read("scenery/3DS.SCM");
  EXPECT_EQ(roads.rfind("node -1 0 none track road", 0), 0u);
  // Asks for a second "endtrack", so for at least two roads. If there were none at all, npos + 1
  // wraps to 0 and the second search fails as well.
  EXPECT_EQ(roads.find("endtrack", roads.find("endtrack") + 1) != std::string::npos, true);
}

TEST_F(ModelPageTest, SavingWithoutAModelDoesNothing) {
  // A usable path is given, so the missing files come from the missing model and not from a
  // cancelled dialog.
  save_ = (root_.path() / "x.t3d").string();
  page_->BuMSaveT3DClick();
  page_->BuMSave3DSClick();
  EXPECT_FALSE(Exists("x.t3d"));
  EXPECT_FALSE(Exists("x.3ds"));
  page_->BuScaleResClick();  // nothing selected
  page_->BuSubmodelDelClick();
}

// Dates a file back; the larger the number, the older the file.
void SetTime(const fs::path& file, int secondsAgo) {
  fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::seconds(secondsAgo));
}

// Each pair covers one case: "new" has a T3D 100 s younger than its E3D and must be listed, "old"
// is the reverse, "y" has no twin, and "z" can be reached only through a link.
TEST_F(ModelPageTest, TwinDeletionAndTheNewerModelSearch) {
  Write("dynamic/pkp/x.t3d", "a");
  Write("dynamic/pkp/x.e3d", "b");
  Write("dynamic/pkp/X.T3D", "c");
  Write("dynamic/pkp/y.t3d", "d");
  Write("models/n/new.t3d", "e");
  Write("models/n/new.e3d", "f");
  Write("models/n/old.t3d", "g");
  Write("models/n/old.e3d", "h");
  Write("outside/z.t3d", "i");
  Write("outside/z.e3d", "j");
  SetTime(root_ / "models/n/new.e3d", 100);
  SetTime(root_ / "models/n/old.t3d", 100);
  SetTime(root_ / "dynamic/pkp/X.T3D", 200);
  std::error_code ec;
  fs::create_directory_symlink(root_ / "outside", root_ / "models" / "link", ec);

  // One name is expected, relative to the root and with backslashes, and it is stored at once
  // under the key "000".
  page_->BuNewT3dSearchClick();
  EXPECT_EQ(S(page_->MeDelE3d->toPlainText()), "models\\n\\new.t3d");
  EXPECT_FALSE(page_->BuNewT3dSearch->isEnabled());
  EXPECT_EQ(ProgramIni->ReadString("T3D", "000", ""), "models\\n\\new.t3d");

  // True deletes the T3D of a pair and keeps the E3D; false does the opposite.
  page_->BuDelT3DClick(true);
  EXPECT_FALSE(Exists("dynamic/pkp/x.t3d"));
  EXPECT_TRUE(Exists("dynamic/pkp/X.T3D"));  // not the exact extension
  EXPECT_TRUE(Exists("dynamic/pkp/y.t3d"));  // no twin
  EXPECT_TRUE(Exists("outside/z.t3d"));      // behind a link
  EXPECT_FALSE(Exists("models/n/new.t3d"));
  EXPECT_TRUE(Exists("models/n/new.e3d"));
  // A fresh pair is needed, because the first pass has already broken up the pairs it reached.
  Write("models/q.t3d", "k");
  Write("models/q.e3d", "l");
  page_->BuDelT3DClick(false);
  EXPECT_FALSE(Exists("models/q.e3d"));
  EXPECT_TRUE(Exists("models/q.t3d"));
}

// A list of thousands of models ("Zapisz") is one rewrite of VARNOLET.INI, not one per line, and
// the next start reads it back line for line.
TEST_F(ModelPageTest, AListOfSixteenThousandModelsSavesAtOnce) {
  QStringList lines;
  for (int i = 0; i < 16000; ++i) lines << QString("models\\m%1\\x.t3d").arg(i);
  page_->MeDelE3d->setPlainText(lines.join('\n') + "\n\n");  // blank lines are not saved
  const auto start = std::chrono::steady_clock::now();
  page_->BuDelE3dSaveClick();
  const auto took = std::chrono::steady_clock::now() - start;
  // About a tenth of a second on a quiet machine; a rewrite for every line would write gigabytes.
  EXPECT_LT(took, std::chrono::seconds(10));
  EXPECT_FALSE(page_->BuDelE3dSave->isEnabled());
  // Exactly 16000 keys shows that the trailing blank lines were skipped; the last key, "15999", is
  // past the three digits of "000".
  EXPECT_EQ(ProgramIni->ReadSection("T3D").size(), 16000u);
  EXPECT_EQ(ProgramIni->ReadString("T3D", "15999", ""), "models\\m15999\\x.t3d");

  // From here until page_ is set again it points to a deleted page, so nothing in between may use
  // it.
  delete FMain;  // (takes the settings with it)
  OpenIni();
  new TFMain();
  FMain->show();
  // Compared inside EXPECT_TRUE so that a failure does not print two texts of 16000 lines.
  EXPECT_TRUE(FMain->MeDelE3d->toPlainText() == lines.join('\n'));
  page_ = FMain->Models;
}

// "dynamic" itself linked to a folder elsewhere: the walk starts there but deletes nothing.
TEST_F(ModelPageTest, TwinDeletionLeavesALinkedStartFolderAlone) {
  testing_support::ScratchDir elsewhere;
  testing_support::WriteFile(elsewhere / "a.t3d", "a");
  testing_support::WriteFile(elsewhere / "a.e3d", "b");
  testing_support::WriteFile(elsewhere / "sub/c.t3d", "c");
  testing_support::WriteFile(elsewhere / "sub/c.e3d", "d");
  std::error_code ec;
  fs::remove_all(root_ / "dynamic", ec);  // the window made its own
  // A link cannot be made over an existing folder, so if the removal above failed, this fails too
  // and the ASSERT stops the test.
  fs::create_directory_symlink(elsewhere.path(), root_ / "dynamic", ec);
  ASSERT_FALSE(ec) << ec.message();
  // Both directions are run, so a loss of either kind of file would show.
  page_->BuDelT3DClick(true);
  page_->BuDelT3DClick(false);
  for (const char* name : {"a.t3d", "a.e3d", "sub/c.t3d", "sub/c.e3d"})
    EXPECT_TRUE(fs::exists(elsewhere / name)) << name;
}

TEST_F(ModelPageTest, TheStartSearchesFirstWhenAlwaysIsTicked) {
  FMain->show();
  FMain->ControlsUpdating = false;
  page_->ChBoE3dAlways->setChecked(true);
  EXPECT_EQ(ProgramIni->ReadString("TORVIDA", "e3dalways", ""), "1");
  // The T3D is 100 s newer than its twin, so a search would pick this pair; with nothing chosen,
  // the E3D must still be there after the click.
  Write("models/a.t3d", "x");
  Write("models/a.e3d", "y");
  SetTime(root_ / "models/a.e3d", 100);
  // Nothing is chosen, so the start stops at once; the search runs only once something is.
  FMain->ButtonStartClick();
  EXPECT_TRUE(Exists("models/a.e3d"));
}

// Builds the smallest useful E3D by hand: three vertices of 32 bytes, which come out as position,
// normal and texture coordinates (3 + 3 + 2 floats).
TEST_F(ModelPageTest, E3dToObjBesideTheInput) {
  std::string e3d = "E3D0";
  // Sizes include the 8-byte headers: the vertex chunk is 8 + 96 = 104 bytes, the whole file 8 +
  // 104 = 112.
  const uint32_t whole = 8 + 8 + 3 * 32;
  e3d.append(reinterpret_cast<const char*>(&whole), 4);
  e3d += "VNT0";
  const uint32_t vnt = 8 + 3 * 32;
  e3d.append(reinterpret_cast<const char*>(&vnt), 4);
  e3d.append(3 * 32, '\0');
  Write("models/m.e3d", e3d);
  open_ = (root_.path() / "models" / "m.e3d").string();
  page_->Button31Click();
  const std::string obj = Read("models/m.obj");
  EXPECT_EQ(obj.rfind("v 0 0 0\r\nvn 0 0 0\r\nvt 0 0\r\n", 0), 0u);
  // Negative OBJ indices count back from the latest vertex, so -1 is the third one here.
  EXPECT_NE(obj.find("f -1/-1/-1 -2/-2/-2 -3/-3/-3\r\n"), std::string::npos);
  EXPECT_NE(S(FMain->windowTitle()).find("m.obj"), std::string::npos);
  EXPECT_NE(FMain->ResultLine().find("m.obj"), std::string::npos) << FMain->ResultLine();
  EXPECT_EQ(FMain->ResultLine().find("Pominięto"_cp), std::string::npos) << FMain->ResultLine();
  // A triangle with a position of no number is left out, and the result line counts it.
  const float nan = std::nanf("");
  // Offset 16 is just past the two 8-byte headers: the x of the first vertex.
  std::memcpy(e3d.data() + 16, &nan, sizeof nan);
  Write("models/n.e3d", e3d);
  open_ = (root_.path() / "models" / "n.e3d").string();
  page_->Button31Click();
  EXPECT_EQ(Read("models/n.obj").find("nan"), std::string::npos);
  EXPECT_NE(FMain->ResultLine().find("n.obj"), std::string::npos) << FMain->ResultLine();
  EXPECT_NE(FMain->ResultLine().find("Pominięto 1"_cp), std::string::npos) << FMain->ResultLine();
  open_ = (root_.path() / "models" / "m.txt").string();
  page_->Button31Click();  // not an E3D name: nothing
  EXPECT_FALSE(Exists("models/m.ob"));
}

TEST_F(ModelPageTest, OpenFileAndThePreview) {
  QImage picture(4, 2, QImage::Format_RGB888);
  picture.fill(qRgb(10, 20, 30));
  // The single yellow pixel matters: yellow is also the colour that see-through PNG pixels get in
  // the next test, and this picture is expected to count as transparent.
  picture.setPixel(0, 0, qRgb(255, 255, 0));
  MakeDir("textures");
  ASSERT_TRUE(SaveToFileX((root_.path() / "textures" / "box.tga").string(), picture, 2));

  FMain->OpenFile((root_.path() / "models" / "car.t3d").string());
  EXPECT_TRUE(page_->Model());
  EXPECT_EQ(FMain->PageControl1->currentWidget(), FMain->TabShModels);
  Select("body 150.0%");
  page_->MButtonPreClick();
  ASSERT_TRUE(FPreview);
  EXPECT_TRUE(FPreview->isVisible());
  EXPECT_EQ(FPreview->Bitmap().size(), QSize(4, 2));
  EXPECT_TRUE(FPreview->Transparent());
  EXPECT_FALSE(FPreview->SaveOffered());
  // The literal is split because a hex escape takes every hex digit after it; unsplit, the 2 would
  // be read as part of \xD7, the CP1250 multiplication sign.
  EXPECT_EQ(S(FPreview->windowTitle()),
            "textures\\box.tga (4\xD7"
            "2)");
  // The timer must run only while the window is visible; the click that hides the window stops it.
  EXPECT_TRUE(FPreview->Timer->isActive());
  FPreview->ImageClick();
  EXPECT_FALSE(FPreview->isVisible());
  EXPECT_FALSE(FPreview->Timer->isActive());

  // Only decoding: the window stays hidden.
  const QImage* bitmap = ShowPreview("textures\\box", false);
  // The mask drops alpha; 0x0A141E is the fill colour 10, 20, 30. The name was given without an
  // extension, so this also covers finding the TGA.
  EXPECT_EQ(bitmap->pixel(1, 1) & 0xFFFFFF, 0x0A141Eu);
  EXPECT_FALSE(FPreview->isVisible());
  // A missing picture hides the window and keeps the previous bitmap.
  FMain->OpenFile((root_.path() / "textures" / "none.png").string());
  EXPECT_FALSE(FPreview->isVisible());
  // Still the size of box.tga, not of the missing picture.
  EXPECT_EQ(FPreview->Bitmap().size(), QSize(4, 2));
}

TEST_F(ModelPageTest, PreviewKindsAndSizes) {
  MakeDir("textures");
  // Makes a TEX image: a 12-byte header of mark, width and height, then filler. The size must be
  // at least 12, or the copies run past the string.
  auto tex = [](uint32_t w, uint32_t h, size_t size) {
    std::string b(size, '\x40');
    std::memcpy(&b[0], "RGBA", 4);
    std::memcpy(&b[4], &w, 4);
    std::memcpy(&b[8], &h, 4);
    return b;
  };
  // 64 * 64 * 4 + 12 = 16396 bytes is the exact size; the next file is one byte longer and must be
  // refused.
  Write("textures/t.tex", tex(64, 64, 16396));
  Write("textures/bad.tex", tex(64, 64, 16397));
  QImage big(1000, 800, QImage::Format_RGB888);
  big.fill(Qt::gray);
  big.save(QString::fromStdString((root_ / "textures/big.jpg").string()), "JPG");
  QImage alpha(2, 1, QImage::Format_ARGB32);
  // Alpha 127 and 128 lie on either side of the cut: the first pixel turns yellow, the second
  // keeps its colour.
  alpha.setPixel(0, 0, qRgba(1, 2, 3, 127));
  alpha.setPixel(1, 0, qRgba(1, 2, 3, 128));
  alpha.save(QString::fromStdString((root_ / "textures/a.png").string()), "PNG");
  Write("textures/only.dds", "not really");

  PreviewPicture p = DecodePreviewPicture("textures\\t.tex");
  EXPECT_EQ(p.outcome, PreviewPicture::Outcome::Shown);
  EXPECT_TRUE(p.savable);
  EXPECT_EQ(DecodePreviewPicture("textures\\bad.tex").outcome, PreviewPicture::Outcome::Kept);
  // Without an extension the decoder looks for an existing file, here only a DDS; when none exists
  // it names the BMP and asks for the window to be hidden.
  EXPECT_EQ(DecodePreviewPicture("textures\\only").file, "textures\\only.dds");
  EXPECT_EQ(DecodePreviewPicture("textures\\nothing").file, "textures\\nothing.bmp");
  EXPECT_EQ(DecodePreviewPicture("textures\\nothing").outcome, PreviewPicture::Outcome::Hide);
  EXPECT_EQ(DecodePreviewPicture("..\\outside.png").outcome, PreviewPicture::Outcome::Hide);
  p = DecodePreviewPicture("textures\\a.png");
  ASSERT_EQ(p.outcome, PreviewPicture::Outcome::Shown);
  EXPECT_TRUE(p.transparent);
  EXPECT_EQ(p.image.pixel(0, 0) & 0xFFFFFF, 0xFFFF00u);
  EXPECT_EQ(p.image.pixel(1, 0) & 0xFFFFFF, 0x010203u);
  EXPECT_FALSE(p.savable);

  ShowPreview("textures\\big.jpg", true);
  // The window stays smaller than the 1000 by 800 picture.
  EXPECT_EQ(FPreview->size(), QSize(792, 573));
  EXPECT_TRUE(FPreview->SaveOffered());
  FPreview->SavePictureDialog = [this](const std::string& proposed) {
    EXPECT_EQ(proposed, "textures\\big.BMP");
    return (root_.path() / "big.bmp").string();
  };
  FPreview->SaveAsBMPClick();
  EXPECT_TRUE(Exists("big.bmp"));
  // A save that fails is told, and a file of that name stays as it was.
  MakeDir("taken.bmp/x");
  // That name is a folder with something in it, so a file can neither be written there nor moved
  // over it.
  FPreview->SavePictureDialog = [this](const std::string&) { return (root_.path() / "taken.bmp").string(); };
  const size_t asked = asker_.Questions().size();
  FPreview->SaveAsBMPClick();
  ASSERT_EQ(asker_.Questions().size(), asked + 1);
  EXPECT_NE(asker_.Questions().back().text.find("taken.bmp"), std::string::npos);
  EXPECT_TRUE(Exists("taken.bmp/x"));
  // A TEX of the wrong size keeps the picture shown before.
  ShowPreview("textures\\bad.tex", true);
  // Still the size of big.jpg, so the refused TEX replaced nothing.
  EXPECT_EQ(FPreview->Bitmap().size(), QSize(1000, 800));
}

}  // namespace
