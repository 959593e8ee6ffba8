/*
 * Changes the size of the canvas alone or of the whole image, each through its own form. The two
 * Execute functions check for a document, show the form and hand the chosen size to the matching
 * Apply function, which works on the document only. The busy cursor covers an inner block, so it
 * is restored before the view is adjusted to the new size.
 */
#include "dialogs/SizeCommands.h"

#include <QAction>
#include <QGuiApplication>

#include "layers/Document.h"
#include "app/window/frmMain.h"
#include "dialogs/DialogSupport.h"
#include "dialogs/frmSetCanvasSize.h"
#include "dialogs/frmSetImageSize.h"
#include "layers/DocumentResize.h"
#include "layers/VantorController.h"

namespace dialogs {

namespace {

// Busy cursor for the whole command, restored whatever happens.
class TBusy {
 public:
  explicit TBusy(app::TVantor& w) : w_(w) { w_.ExecuteCommand(layers::cmdBusyCursor, 0); }
  ~TBusy() { w_.ExecuteCommand(layers::cmdRestoreCursor, 0); }

 private:
  app::TVantor& w_;
};

}  // namespace

void ApplyCanvasSize(layers::TDocument& d, int width, int height, int anchor) {
  layers::TLayer* background = d.BackgroundLayer();
  if (!background) return;
  // This comes before ResizeCanvas because it needs the old canvas size, which is still read from
  // the document here.
  layers::MoveBackgroundForCanvas(*background, d.CanvasWidth(), d.CanvasHeight(), width, height, anchor);
  d.ResizeCanvas(width, height);
}

void ApplyImageSize(layers::TDocument& d, int width, int height) {
  if (!d.BackgroundLayer() || d.CanvasWidth() <= 0) return;
  // The frame and the other decorations are placed again from the layers, not scaled with them.
  layers::TLayer* active = d.ActiveLayer();
  d.SetActiveLayer(nullptr);
  // The factor comes from the old width, so the layers are scaled before the canvas is resized;
  // the height plays no part in it.
  layers::ScaleLayerLocations(d.Layers(), layers::ImageSizeFactor(d.CanvasWidth(), width));
  d.ResizeCanvas(width, height);
  d.SetActiveLayer(active);
}

void SetCanvasSizeExecute(app::TVantor& window) {
  layers::TDocument& d = window.Document();
  if (!d.HasDocument()) return;
  int w = 0, h = 0, anchor = 1;
  {
    // The destructor runs at the end of this block and also on the early return after Cancel.
    TBusy busy(window);
    // Declared before the form, so the picture is destroyed after it.
    const std::unique_ptr<gr::TBitmap32> picture = d.GetFlattenedImage();
    TSetCanvasSizeForm form(*picture, &window);
    form.SetCurrentSize(d.CanvasWidth(), d.CanvasHeight());
    // The dialog wants the ordinary pointer while it is up.
    QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    const bool ok = ShowModal(form);
    QGuiApplication::restoreOverrideCursor();
    if (!ok) return;
    w = form.CX();
    h = form.CY();
    anchor = form.Anchors_int();
    ApplyCanvasSize(d, w, h, anchor);
  }
  window.FitToWindow();
}

void SetImageSizeExecute(app::TVantor& window) {
  layers::TDocument& d = window.Document();
  if (!d.HasDocument()) return;
  {
    TBusy busy(window);
    TSetImageSizeForm form(&window);
    form.SetCurrentSize(d.CanvasWidth(), d.CanvasHeight());
    QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    const bool ok = ShowModal(form);
    QGuiApplication::restoreOverrideCursor();
    if (!ok) return;
    ApplyImageSize(d, form.CX(), form.CY());
  }
  if (QAction* original = window.Action(QStringLiteral("_ViewOriginalSize"))) original->trigger();
}

}  // namespace dialogs
