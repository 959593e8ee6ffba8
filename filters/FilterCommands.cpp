/*
 * Fills the Filters menu from the plug-in list and runs a chosen plug-in on the active layer's
 * pixels. Menu entries, the effects gallery and Execute Last Filter all end in ExecFilter, which
 * describes the run in a job, hands RunPlugin a set of callbacks for progress, waiting and
 * dialogs, and then tells the layer and the paint box about the new pixels. A successful run also
 * stores its index and parameters for the next Execute Last Filter, and confirmed dialog values
 * are kept by plug-in name for as long as this object lives.
 */
#include "filters/FilterCommands.h"

#include <QAction>
#include <QColorDialog>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMenu>
#include <QThread>

#include "app/Commons.h"
#include "app/window/PaintBox.h"
#include "app/window/frmMain.h"
#include "filters/core/FilterRunner.h"
#include "filters/frmFilterParameters.h"
#include "filters/frmFilterProgress.h"
#include "filters/frmLoadPlugin.h"
#include "layers/VantorGlobals.h"

namespace filters {

namespace {

// Plug-in strings are bytes in the local 8-bit encoding; EffectPlugin converts the other way to
// look a name up.
QString Text(const std::string& s) { return QString::fromLocal8Bit(s.data(), qsizetype(s.size())); }

// The same title and controls, whatever their values.
bool SameControls(const TParameterDialog& a, const TParameterDialog& b) {
  // Equal counts are settled first, since the loop indexes both lists by the length of one.
  // ExecFilter relies on the same match to copy values across by position.
  if (a.Title != b.Title || a.Controls.size() != b.Controls.size()) return false;
  for (std::size_t i = 0; i < a.Controls.size(); ++i) {
    const TParameterControl &x = a.Controls[i], &y = b.Controls[i];
    if (x.Kind != y.Kind || x.Label != y.Label || x.Min != y.Min || x.Max != y.Max) return false;
  }
  return true;
}

}  // namespace

TFilterCommands::TFilterCommands(app::TVantor& window) : QObject(&window), FWindow(window) {
  // Of finds the object by this name, so the two must stay the same.
  setObjectName(QStringLiteral("FilterCommands"));
  FProgress = new TFilterProgressForm(&window);
}

TFilterCommands::~TFilterCommands() = default;

TFilterCommands& TFilterCommands::Of(app::TVantor& window) {
  if (auto* own = window.findChild<TFilterCommands*>(QStringLiteral("FilterCommands"), Qt::FindDirectChildrenOnly))
    return *own;
  // The window becomes the parent and deletes the object, so the pointer needs no other owner.
  return *new TFilterCommands(window);
}

QMenu* TFilterCommands::FiltersMenu() const { return FWindow.findChild<QMenu*>(QStringLiteral("mnuFilters")); }

void TFilterCommands::LoadPSPlugins(const QString& folder, bool recurse) {
  FPluginList.LoadFromDir(QDir(folder).absolutePath().toStdString(), recurse);
  QMenu* menu = FiltersMenu();
  // Without the menu the plug-ins are still in the list, so EffectPlugin can run them.
  if (!menu) return;
  for (std::size_t i = 0; i < FPluginList.Count(); ++i) {
    const QString category = Text(FPluginList[i].GetCategory());
    QMenu* item = nullptr;
    // A sub-menu whose title equals the category is shared, so two plug-ins of one category land
    // in the same sub-menu.
    for (QAction* a : menu->actions())
      if (a->menu() && a->menu()->title() == category) item = a->menu();
    if (!item) item = menu->addMenu(category);
    QAction* entry = item->addAction(Text(FPluginList[i].GetName()));
    entry->setData(int(i));
    // The entry keeps a position, not the plug-in itself, so it stays right only while the list
    // keeps its order.
    const int index = int(i);
    connect(entry, &QAction::triggered, this, [this, index] { PSFilterClick(index); });
  }
}

void TFilterCommands::ExecFilter(int index, bool lastFilter) {
  // Also catches the -1 that FLastFilterIndex holds before the first successful run.
  if (index < 0 || std::size_t(index) >= FPluginList.Count()) return;
  layers::TLayer* layer = FWindow.GetActiveLayer();
  if (!layer) return;
  TPIPLManager& plugin = FPluginList[std::size_t(index)];
  const QString name = Text(plugin.GetName());
  gr::TBitmap32& bitmap = layer->Bitmap();
  TFilterJob job;
  job.Program = (app::ApplicationFolder() + QStringLiteral("mugwright-filter")).toStdString();
  job.TimeoutMs = FTimeoutMs;
  // With a window the plug-in shows its dialog; the last filter runs again with what it kept.
  job.Window = std::uintptr_t(FWindow.winId());
  job.ExecuteLast = lastFilter;
  if (lastFilter) job.Parameters = FLastParameters;
  FProgress->Reset();
  // The callbacks capture locals of this call by reference, so they must not be used after it
  // returns.
  TFilterEvents events;
  events.Progress = [&](int done, int total) { FProgress->ShowProgress(name, done, total); };
  events.Idle = [&] {
    // RunPlugin holds this thread until the plug-in ends; handling events here lets a click on the
    // progress window arrive and Cancelled report it.
    QCoreApplication::processEvents();
    return FProgress->Cancelled();
  };
  events.KeepWaiting = [&] {
    return app::AskYesNo(QStringLiteral("The filter plug-in \"%1\" has not responded for %2 seconds. Keep waiting?")
                             .arg(name)
                             .arg(FTimeoutMs / 1000));
  };
  events.PickColor = [&](std::int16_t colors[4]) {
    const QColor chosen = QColorDialog::getColor(QColor(colors[0], colors[1], colors[2]), &FWindow);
    // Cancelling leaves the colours untouched; a choice replaces the first three values and never
    // the fourth.
    if (!chosen.isValid()) return false;
    colors[0] = std::int16_t(chosen.red());
    colors[1] = std::int16_t(chosen.green());
    colors[2] = std::int16_t(chosen.blue());
    return true;
  };
  events.ShowParameterDialog = [&](TParameterDialog& dialog) {
    // An arrow over the dialog, whatever the caller set.
    QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
    // The plug-in starts from its defaults every run (its own memory ends with its process):
    // the values chosen the last time the same dialog was shown come back instead.
    const auto chosen = FChosenValues.find(plugin.GetName());
    // Old values return only if the controls still match, and each goes through ClampControlValue
    // first.
    if (chosen != FChosenValues.end() && SameControls(chosen->second, dialog))
      for (std::size_t i = 0; i < dialog.Controls.size(); ++i)
        dialog.Controls[i].Value = ClampControlValue(dialog.Controls[i], chosen->second.Controls[i].Value);
    TFilterParametersForm form(dialog, &FWindow);
    const bool ok = TFilterParametersForm::Exec(form) == QDialog::Accepted;
    QGuiApplication::restoreOverrideCursor();
    if (ok) {
      // The edited dialog goes back to the caller through the reference, and a copy is kept for
      // the next run; Cancel changes neither.
      dialog = form.Values();
      FChosenValues[plugin.GetName()] = dialog;
    }
    return ok;
  };
  try {
    RunPlugin(plugin, job, {bitmap.Bits(), bitmap.Width(), bitmap.Height()}, events);
  } catch (const std::exception& e) {
    // Returning from here keeps the index and parameters of the last successful run for Execute
    // Last Filter.
    FProgress->hide();
    app::ShowError(Text(FilterFailureMessage(plugin.GetName(), e)));
    return;
  }
  // A stopped run gives none back: Execute Last Filter then runs with the defaults.
  FLastParameters = job.Parameters;
  // The plug-in's result went straight into the bitmap's memory, so the layer has to be told that
  // its pixels changed.
  layer->PixelsChanged(bitmap.BoundsRect());
  if (QAction* last = FWindow.Action(QStringLiteral("_FiltersLastFilter"))) {
    last->setVisible(true);
    last->setEnabled(true);
  }
  FLastFilterIndex = index;
  if (FWindow.PaintBox()) FWindow.PaintBox()->update();
  if (FProgress->isVisible()) {
    // Blocks the window's thread for a fifth of a second, with the progress window still up, and
    // only if it was shown.
    QThread::msleep(200);
    FProgress->hide();
  }
}

void TFilterCommands::EffectPlugin(const QString& name) {
  if (!FWindow.CanEditActiveImage()) return;
  const int index = FPluginList.IndexOfName(name.toLocal8Bit().toStdString());
  if (index < 0) {
    app::ShowWarning(QStringLiteral("Plugin \"%1\" not found.").arg(name));
    return;
  }
  ExecFilter(index, false);
}

void TFilterCommands::_LoadPluginsExecute() {
  TLoadPluginForm form(&FWindow);
  if (TLoadPluginForm::Exec(form) != QDialog::Accepted) return;
  // A folder that does not exist is passed over in silence.
  if (!QDir(form.Folder()).exists() || form.Folder().isEmpty()) return;
  app::TBusyCursor busy;
  LoadPSPlugins(form.Folder(), form.IncludeSubDirectories());
}

void TFilterCommands::_FiltersLastFilterExecute() { ExecFilter(FLastFilterIndex, true); }

}  // namespace filters
