#include "dialogs/Register.h"

#include <QApplication>
#include <QPointer>

#include "app/window/frmMain.h"
#include "dialogs/SizeCommands.h"
#include "dialogs/dlgNewProject.h"
#include "dialogs/DialogSupport.h"
#include "dialogs/dlgLayerOpacity.h"
#include "dialogs/frmCaricatureWizard.h"
#include "dialogs/frmCaricatureWizardSelector.h"
#include "dialogs/frmHelp.h"
#include "dialogs/frmOptions.h"
#include "dialogs/frmPrint.h"

namespace dialogs {

namespace {

// Made on first use and kept for the next (freed with the application).
template <class T>
T& Reused(QPointer<T>& dialog, QWidget* parent) {
  if (!dialog) dialog = new T(parent);
  return *dialog;
}

QPointer<TCaricatureWizardSelector> selector;
QPointer<TCaricatureWizard> wizard;

}  // namespace

bool RunCaricatureWizard(QWidget* parent, gr::TBitmap32& bitmap, const gr::TRect& face) {
  gr::TRect rect = face;
  bool useFeatures = false;
  effects::TFaceFeaturePoints points{};
  if (!Reused(selector, parent).Run(bitmap, rect, useFeatures, points)) return false;
  return Reused(wizard, parent).Execute(bitmap, rect, points, useFeatures);
}

void Register(app::TCommandRegistry& registry) {
  registry.Add({"_SetCanvasSize", SetCanvasSizeExecute});
  registry.Add({"_SetImageSize", SetImageSizeExecute});
  registry.Add({"_FilePrint", FilePrintExecute});
  registry.Add({"_ToolsOptions", ToolsOptionsExecute});
  registry.Add({"_LayerOpacity", [](app::TVantor& w) {
                  // The background counts: the active layer is the background when nothing is selected.
                  ShowLayerOpacityDialog(&w, w.Document().ActiveLayer());
                }});
  registry.MakeNewImageDialog = [](QWidget* window) -> app::INewImageDialog* { return new TNewProjectDialog(window); };
  app::CaricatureWizardRunner() = RunCaricatureWizard;
  // A help picture that cannot be read is reported; the tool is chosen all the same.
  app::ToolHelp().Show = [](app::TVantor& window, int code) { Guarded([&] { HelpFormShow(window, code); }); };
  app::ToolHelp().Close = CloseHelpForm;
}

}  // namespace dialogs
