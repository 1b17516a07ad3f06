/*
 * Connects the program's callback tables and hooks to the functions that open windows, run imports
 * and export to other simulators. The wiring itself opens no window: a callback fetches or creates
 * its window only when it is called. Callers thus depend on the tables rather than on the window
 * classes, but the wiring has to be done before the first of them is used. Repeating it merely
 * assigns the same targets again.
 */
#include "Faces.h"

#include "addons/Fclient.h"
#include "addons/Finstall.h"
#include "addons/Fscript.h"
#include "addons/Fsurvey.h"
#include "addons/Installer.h"
#include "convert/ExportTargets.h"
#include "convert/Fexport.h"
#include "convert/Importer.h"
#include "convert/ImporterV2.h"
#include "convert/Trianglestores.h"
#include "editor/Feditor.h"
#include "editor/Fkatalog.h"
#include "editor/Fpost.h"
#include "foreign/F_ats.h"
#include "foreign/F_bve.h"
#include "foreign/Export.h"
#include "foreign/Vbus.h"
#include "gis/Fgisdata.h"
#include "launcher/Fmain.h"
#include "shell/Globals.h"
#include "shell/Webservice.h"
#include "traffic/Fserver.h"
#include "traffic/Srkvk45.h"
#include "viewer/Frozklad.h"
#include "viewer/Fsterow.h"
#include "viewer/Fteren.h"
#include "viewer/Terenpick.h"
#include "viewer/Fwpisy.h"
#include "viewer/Tritools.h"

void WireEditorDialogs() {
  Faces().gisData = [](store::BinManager* store) {
    // The window is created on first use and then reused; ShowFor hands it the store anew at every
    // call.
    if (!FGisData) new TFGisData();
    FGisData->ShowFor(store);
  };
  Faces().closeGisData = [] {
    if (FGisData) FGisData->close();
  };
  Faces().exportStore = [](QWidget* parent, const StoreExport& request) -> std::string {
    // Only the call that creates the dialog sets its parent; later calls reuse it whatever parent
    // they pass.
    if (!FExport) {
      // The dialog is the editor's child and goes with it.
      FExport = new TFExport(parent);
      // When the editor is destroyed its child dialog goes too, and FExport would be left dangling
      // for the next call. The captured pointer makes sure that only this dialog's own end clears
      // the global, not a successor's.
      QObject::connect(FExport, &QObject::destroyed, [dialog = FExport] {
        if (FExport == dialog) FExport = nullptr;
      });
    }
    // Since the dialog is reused, every field of the request is set again; one left out would
    // still describe the previous export.
    FExport->ExportStore = request.store;
    FExport->ExportVsfName = request.vsfName;
    FExport->ExportSelection = request.selection;
    FExport->ExportOriginEastM = request.originEastM;
    FExport->ExportOriginNorthM = request.originNorthM;
    FExport->CellMap = request.cellMap;
    // A result of an earlier opening spoke of that store, perhaps another one.
    FExport->ShowResult("");
    FExport->setModal(true);
    FExport->show();
    // exec runs its own event loop and returns only when the dialog closes, so LastResult is read
    // after the user has finished.
    FExport->exec();
    // The parent may be destroyed while exec runs, taking the dialog with it. FExport is then null
    // and the caller gets an empty text.
    return FExport ? FExport->LastResult : std::string();
  };
}

void WireFaces() {
  FaceWindows& faces = Faces();
  faces.editor = [] { return static_cast<QWidget*>(EditorWindow()); };
  faces.editorOpenStore = [](const std::string& name) { return EditorWindow()->ShowStore(name); };
  faces.installer = [] { return static_cast<QWidget*>(InstallerWindow()); };
  faces.installerOpenPending = [] { InstallerWindow()->OpenPending(); };
  faces.installerVerify = [] { InstallerWindow()->VerifyOnce(); };
  faces.installerOpen = [](const std::string& path, int mode) {
    InstallerWindow()->OpenInstaller(path, mode);
  };
  faces.scriptGenerator = [] { OpenScriptGenerator(); };
  faces.unpackAddon = [](const std::string& archive) { return InstallAddonArchive(archive); };
  faces.ats = [] { return static_cast<QWidget*>(AtsWindow()); };
  faces.bve = [] { return static_cast<QWidget*>(BveWindow()); };
  faces.server = [] { return static_cast<QWidget*>(ServerWindow()); };
  faces.relay = [] { return static_cast<QWidget*>(RelayWindow()); };
  faces.catalogue = [] { return static_cast<QWidget*>(CatalogueWindow()); };
  faces.viewer = [] { return static_cast<QWidget*>(TerenWindow()); };
  faces.viewerSelection = []() -> SymItem* {
    // An entry is handed out only while the viewer's selection belongs to the current scenery;
    // otherwise the caller would act on an entry of another one.
    return viewer::ViewerSelection.Scenery() == CurrentScenery ? viewer::ViewerSelection.Entry() : nullptr;
  };
  faces.timetable = [] { return static_cast<QWidget*>(RozkladWindow()); };
  faces.editEntry = [](SymItem* entry) {
    TFWpisy* form = WpisyWindow();
    form->EditEntry(entry);
    // The form is modal, so the callback returns only after editing has ended.
    form->exec();
  };
  faces.showTreeItem = [](SymItem* entry) {
    // Without a launcher window the request is silently dropped.
    if (FMain) FMain->ShowTreeItem(entry);
  };
  faces.trafficGenerator = [](int mode) {
    if (!FSterow) new TFSterow();
    FSterow->Run(mode);
  };
  faces.chooseCatalogueObject = [](const std::string& name) {
    TFKatalog* catalogue = CatalogueWindow();
    // Selecting before exec lets the catalogue open on the given object. An empty result means
    // that the choice was not accepted.
    catalogue->SelectObject(name);
    return catalogue->exec() == QDialog::Accepted ? catalogue->ChosenFile : std::string();
  };
  faces.survey = [] { return static_cast<QWidget*>(SurveyWindow()); };
  faces.chooseSurvey = [] { return SurveyWindow()->ChooseSurvey(); };
  faces.poleConfig = [] { return static_cast<QWidget*>(PoleWindow()); };
  WireEditorDialogs();
  // What is stored is a factory, so the client window is not fetched until a client is asked for.
  // The cast gives the caller the WebServiceClient side of that window.
  WebClientFactory() = [] { return static_cast<WebServiceClient*>(ClientWindow()); };
  CheckProgramVersionHook = CheckProgramVersion;
  // The hooks from here on hold one function each, so a later assignment replaces the earlier one.
  TFMain::ImportStoreHook = convert::ImportForLauncher;
  // Grouped import v.2 and the triangle stores.
  TFMain::ImportV2Hook = convert::ImportV2ForLauncher;
  TFMain::TriangleStoreHook = convert::TrianglesForLauncher;
  TFMain::TriangleToolHook = viewer::TriangleToolForLauncher;
  // The editor's exports to other simulators.
  convert::ForeignExportHooks().ats2009 = foreign::ExportAts2009;
  convert::ForeignExportHooks().atsRtm = foreign::ExportAtsRtm;
  convert::ForeignExportHooks().mm2Psdl = foreign::ExportMm2Psdl;
  convert::ForeignExportHooks().vbusLamps = foreign::ExportVBusLamps;
  convert::ForeignExportHooks().vbusRoads = foreign::ExportVBusRoads;
  convert::ForeignExportHooks().utr = foreign::ExportEmptyUtr;
}

