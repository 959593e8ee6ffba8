/*
 * Ties the program's actions to the image effects of the catalog. Connect gives each action in its
 * table a caption and a handler, and each handler only calls Run with a catalog name. Run checks
 * that editing is allowed, takes the undo snapshot, applies the effect to the active layer's
 * bitmap and reports the changed pixels.
 */
#include "app/commands/EffectCommands.h"

#include <QAction>

#include "app/Commons.h"
#include "effects/EffectCatalog.h"
#include "layers/Document.h"
#include "layers/VantorController.h"
#include "layers/VantorGlobals.h"

using gr::TBitmap32;
using layers::TLayer;

namespace app {

TEffectCommands::TEffectCommands(QObject* parent, layers::TDocument& document, layers::IVantorController& controller)
    : QObject(parent), FDocument(document), FController(controller) {
  setObjectName(QStringLiteral("EffectCommands"));
}

// Meant to be called once: connect adds a connection each time, so after a second call one trigger
// would run the effect twice.
void TEffectCommands::Connect(const std::function<QAction*(const QString&)>& action) {
  const std::pair<const char*, void (TEffectCommands::*)()> handlers[] = {
      {"emboss", &TEffectCommands::_EffectEmbossExecute},
      {"invert", &TEffectCommands::_EffectInvertExecute},
      {"antialias", &TEffectCommands::_EffectAntiAliasExecute},
      {"textshadow", &TEffectCommands::_EffectTextShadowExecute},
      {"sepia", &TEffectCommands::_EffectSepiaExecute},
      {"bw", &TEffectCommands::_EffectBWExecute},
      {"halftone", &TEffectCommands::_EffectHalftoneExecute},
      {"posterize", &TEffectCommands::_EffectWarholPExecute},
      {"warhol-classic", &TEffectCommands::_EffectWarholCExecute},
      {"warhol-random", &TEffectCommands::_EffectWarholRExecute},
  };
  for (const auto& [name, handler] : handlers) {
    // Every name in the table must be in the catalog, and action must supply an object for the
    // entry's Action, since both results are used directly.
    const fx::TEffectEntry& effect = *fx::FindEffect(name);
    QAction* a = action(QString::fromUtf8(effect.Action.data(), qsizetype(effect.Action.size())));
    a->setText(QString::fromUtf8(effect.Caption.data(), qsizetype(effect.Caption.size())));
    connect(a, &QAction::triggered, this, handler);
  }
}

void TEffectCommands::Run(std::string_view name, bool askAgain) {
  if (!FController.CanEditActiveImage()) return;
  TLayer* layer = FDocument.ActiveLayer();
  if (!layer) return;
  const fx::TEffectEntry& effect = *fx::FindEffect(name);
  // Taken after the checks, so a refused command leaves the earlier snapshot alone, and before the
  // first pixel changes.
  FDocument.TakeUndoSnapshot(layer);
  // Effects that need no source work in place on the layer's bitmap, once; askAgain has no
  // influence here.
  if (!effect.NeedsSource) {
    effect.Run(layer->Bitmap(), effect.Defaults());
    layer->PixelsChanged(layer->Bitmap().BoundsRect());
    return;
  }
  TBusyCursor busy;
  // The snapshot stays untouched: every run starts from the picture as it was.
  const TBitmap32& source = *FDocument.UndoInfo().Bitmap;
  // One snapshot serves all rounds, so undo leads back to the picture before the first round, not
  // to the previous one.
  do {
    // Arguments are rebuilt in each round. The seed is replaced only if the effect has that
    // parameter, WarholSeed is set and it returns a value; otherwise the default stays.
    fx::TEffectArgs args = effect.Defaults();
    if (effect.Param("seed") && WarholSeed)
      if (const std::optional<std::uint32_t> seed = WarholSeed()) args.Set("seed", *seed);
    effect.Run(layer->Bitmap(), args, &source);
    layer->PixelsChanged(layer->Bitmap().BoundsRect());
  } while (askAgain && ShowMessageBox(QStringLiteral("Warhol effect"), QStringLiteral("Generate once again?"),
                                      MB_YESNO | MB_ICONQUESTION) == IDYES);
}

void TEffectCommands::_EffectEmbossExecute() { Run("emboss"); }

void TEffectCommands::_EffectInvertExecute() { Run("invert"); }

void TEffectCommands::_EffectAntiAliasExecute() { Run("antialias"); }

void TEffectCommands::_EffectTextShadowExecute() { Run("textshadow"); }

void TEffectCommands::_EffectSepiaExecute() { Run("sepia"); }

void TEffectCommands::_EffectBWExecute() { Run("bw"); }

void TEffectCommands::_EffectHalftoneExecute() { Run("halftone"); }

void TEffectCommands::_EffectWarholPExecute() { Run("posterize"); }

void TEffectCommands::_EffectWarholCExecute() { Run("warhol-classic"); }

// The only handler that offers another round after each result.
void TEffectCommands::_EffectWarholRExecute() { Run("warhol-random", true); }

}  // namespace app
