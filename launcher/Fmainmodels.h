#pragma once
// The launcher's "Modele" tab: a workbench for the simulator's 3-D models. It opens a text model
// and shows its submodel tree with the chosen submodel's properties, resets scaling, marks
// submodels deleted, saves as .t3d or 3DS, turns the faces of a 3DS drawing into roads, converts
// E3D to OBJ, deletes duplicate model files and keeps the list of tracked models whose E3D
// files go when their .t3d is newer.
#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class SymMesh;
class SymModel;
class TFMain;

class ModelPage : public QObject {
  Q_OBJECT
 public:
  ModelPage(TFMain* main, QWidget* page);
  ~ModelPage() override;

  QPushButton *BuMLoadT3D, *BuMLoad3DS, *BuMSaveT3D, *BuMSave3DS, *BuList3DS, *Button31;
  QTreeWidget* TreeViewM;
  QLineEdit *MEditMinDist, *MEditMaxDist, *MEditNumV, *MEditTex;
  QTableWidget *StringGridTransform, *StringGrid1;
  QPushButton *MButtonPre, *BuScaleRes, *Button13, *Button14, *BuSubmodelDel;
  QPushButton *BuDelT3D, *BuDelE3D, *BuNewT3dSearch, *BuDelE3dSave;
  QCheckBox *ChBoModelTest, *ChBoE3dAlways;
  QPlainTextEdit* MeDelE3d;

  void BuMLoadT3DClick();
  void BuMSaveT3DClick();
  void BuMSave3DSClick();
  void BuMLoad3DSClick();
  void BuList3DSClick();
  void TreeViewMClick();
  void MButtonPreClick();
  void BuScaleResClick();
  void BuSubmodelDelClick();
  void BuDelT3DClick(bool t3dFiles);
  void BuNewT3dSearchClick();
  void BuDelE3dSaveClick();
  void Button31Click();

  // Loads a .t3d model (a name of the root or a user's path) and fills the tree. False with a
  // message when the file cannot be read.
  bool LoadModel(const std::string& fileName);
  // Adds the chain of submodels from `first` under `node` (the top level when null); the tree
  // node of `wanted`, or null.
  QTreeWidgetItem* FillModelTree(QTreeWidgetItem* node, SymMesh* first, SymMesh* wanted, int mode);
  void RefreshModelTree();
  // Deletes in `folder` and its subfolders the files of extension `ext` that have a twin of
  // extension `twin` beside them.
  void DeleteModelTwins(const std::string& folder, const std::string& ext, const std::string& twin);
  // Adds to `lines` the .t3d files below `folder` that are newer than their .e3d twins.
  void FindNewerT3d(std::vector<std::string>& lines, const std::string& folder);

  SymModel* Model() const { return model_.get(); }
  SymMesh* SelectedSubmodel() const;

  // The file dialogs (tests put their answers here): the chosen name, "" when cancelled.
  std::function<std::string(const std::string& filter)> OpenDialogModel;
  std::function<std::string(const std::string& proposed, const std::string& filter)> SaveDialogModel;
  std::string openDialogFile;  // the open dialog's last choice

 private:
  TFMain* main_;
  std::unique_ptr<SymModel> model_;
};
