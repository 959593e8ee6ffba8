/*
 * Runs one-step picture effects on the active layer when their menu actions are triggered. Connect
 * ties action names to handlers, and each handler passes a small lambda to one of two templates.
 * Both templates check that editing is allowed and take the undo snapshot before any pixel
 * changes. RunInPlace lets the effect overwrite the layer's picture and then sends the change
 * notice itself; RunFromSnapshot reads from the undo copy, writes to the layer and leaves the
 * notice to the lambda.
 */
#include "app/EffectCommands.h"

#include <QAction>
#include <QCursor>
#include <QGuiApplication>

#include "app/Commons.h"
#include "effects/grText.h"
#include "effects/xImageEffects.h"
#include "effects/xWarhol.h"
#include "layers/Document.h"
#include "layers/VantorController.h"
#include "layers/VantorGlobals.h"

using gr::TBitmap32;
using layers::TLayer;

namespace app {

namespace {

// The wait cursor for as long as it lives, so that an effect that throws still gives it back.
class TBusyCursor {
 public:
  TBusyCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
  ~TBusyCursor() { QGuiApplication::restoreOverrideCursor(); }
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;
};

}  // namespace

TEffectCommands::TEffectCommands(QObject* parent, layers::TDocument& document, layers::IVantorController& controller)
    : QObject(parent), FDocument(document), FController(controller) {
  setObjectName(QStringLiteral("EffectCommands"));
}

// Call this once: a second call with the same actions would connect each handler again, and one
// trigger would then run the effect twice. The lookup has to supply an action for every name in
// the table.
void TEffectCommands::Connect(const std::function<QAction*(const QString&)>& action) {
  const std::pair<const char*, void (TEffectCommands::*)()> handlers[] = {
      {"_EffectEmboss", &TEffectCommands::_EffectEmbossExecute},
      {"_EffectInvert", &TEffectCommands::_EffectInvertExecute},
      {"_EffectAntiAlias", &TEffectCommands::_EffectAntiAliasExecute},
      {"_EffectTextShadow", &TEffectCommands::_EffectTextShadowExecute},
      {"_EffectSepia", &TEffectCommands::_EffectSepiaExecute},
      {"_EffectBW", &TEffectCommands::_EffectBWExecute},
      {"_EffectHalftone", &TEffectCommands::_EffectHalftoneExecute},
      {"_EffectWarholP", &TEffectCommands::_EffectWarholPExecute},
      {"_EffectWarholC", &TEffectCommands::_EffectWarholCExecute},
      {"_EffectWarholR", &TEffectCommands::_EffectWarholRExecute},
  };
  for (const auto& [name, handler] : handlers)
    connect(action(QString::fromLatin1(name)), &QAction::triggered, this, handler);
}

void TEffectCommands::LayerPixelsChanged(TLayer& layer) {
  // A turned layer draws a cache rendered from its picture: render it again.
  if (layer.Cached()) layer.InvalidateCache();
  else layer.Bitmap().Changed();
  // Needed in both cases, since the branches above deal only with the cache or the bitmap and not
  // with the layer itself.
  layer.Changed();
}

template <class Routine>
void TEffectCommands::RunInPlace(Routine routine) {
  // Both checks come before the snapshot, so a refused command leaves the previous undo state
  // untouched.
  if (!FController.CanEditActiveImage()) return;
  TLayer* layer = FDocument.ActiveLayer();
  if (!layer) return;
  FDocument.TakeUndoSnapshot(layer);
  routine(layer->Bitmap());
  LayerPixelsChanged(*layer);
}

template <class Routine>
void TEffectCommands::RunFromSnapshot(Routine routine) {
  if (!FController.CanEditActiveImage()) return;
  TLayer* layer = FDocument.ActiveLayer();
  if (!layer) return;
  // This must precede the routine, which reads the copy made here. The source reference below
  // points into the document's undo record, so a routine must not clear or retake the snapshot
  // while it runs.
  FDocument.TakeUndoSnapshot(layer);
  TBusyCursor busy;
  // The snapshot stays untouched: every run starts from the picture as it was.
  const TBitmap32& source = *FDocument.UndoInfo().Bitmap;
  routine(source, layer->Bitmap(), *layer);
}

void TEffectCommands::_EffectEmbossExecute() { RunInPlace([](TBitmap32& b) { fx::EmbossImage(b); }); }

void TEffectCommands::_EffectInvertExecute() { RunInPlace([](TBitmap32& b) { fx::InvertImage(b); }); }

void TEffectCommands::_EffectAntiAliasExecute() { RunInPlace([](TBitmap32& b) { fx::SmoothImage(b); }); }

void TEffectCommands::_EffectTextShadowExecute() { RunInPlace([](TBitmap32& b) { fx::ApplyTextShadow(b); }); }

void TEffectCommands::_EffectSepiaExecute() { RunInPlace([](TBitmap32& b) { fx::SepiaTone(b, kSepiaDepth); }); }

void TEffectCommands::_EffectBWExecute() { RunInPlace([](TBitmap32& b) { fx::GrayscaleImage(b); }); }

void TEffectCommands::_EffectHalftoneExecute() { RunInPlace([](TBitmap32& b) { fx::DitherHalftone(b); }); }

void TEffectCommands::_EffectWarholPExecute() {
  // The target is written from a separate source, so no pixel is read after it has been
  // overwritten.
  RunFromSnapshot([](const TBitmap32& source, TBitmap32& target, TLayer& layer) {
    fx::PosterizeImage(source, target);
    LayerPixelsChanged(layer);
  });
}

void TEffectCommands::_EffectWarholCExecute() {
  RunFromSnapshot([](const TBitmap32& source, TBitmap32& target, TLayer& layer) {
    fx::PaintWarhol(source, target, 0, kWarholInks);
    LayerPixelsChanged(layer);
  });
}

void TEffectCommands::_EffectWarholRExecute() {
  // Captures this for WarholSeed, which is asked again before each painting; when it is unset, an
  // empty optional is passed.
  RunFromSnapshot([this](const TBitmap32& source, TBitmap32& target, TLayer& layer) {
    // The notice comes before the question so that the layer is up to date while the user decides.
    // Any answer but IDYES, including IDCANCEL from a closed box, keeps the last painting. Answers
    // of Yes then No paint twice, both times from the original picture, and the one snapshot still
    // holds the picture from before the first run.
    do {
      fx::PaintWarhol(source, target, 2, kWarholInks, WarholSeed ? WarholSeed() : std::nullopt);
      LayerPixelsChanged(layer);
    } while (ShowMessageBox(QStringLiteral("Warhol effect"), QStringLiteral("Generate once again?"),
                            MB_YESNO | MB_ICONQUESTION) == IDYES);
  });
}

}  // namespace app
