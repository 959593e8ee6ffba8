#pragma once
// The one-step commands of the Effects menu: each takes the undo snapshot of the active layer,
// runs one effect routine on its picture and tells the layer that it changed.
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class QAction;

namespace layers {
class IVantorController;
class TDocument;
class TLayer;
}  // namespace layers

namespace app {

// The tint of the Sepia command.
inline constexpr int kSepiaDepth = 21;
// Colours of the Warhol tiles.
inline constexpr int kWarholInks = 5;

class TEffectCommands : public QObject {
  Q_OBJECT

 public:
  TEffectCommands(QObject* parent, layers::TDocument& document, layers::IVantorController& controller);

  // Wires the handlers to the actions the lookup finds or makes.
  void Connect(const std::function<QAction*(const QString&)>& action);

  void _EffectEmbossExecute();
  void _EffectInvertExecute();
  void _EffectAntiAliasExecute();
  void _EffectTextShadowExecute();
  void _EffectSepiaExecute();
  void _EffectBWExecute();
  void _EffectHalftoneExecute();
  void _EffectWarholPExecute();
  void _EffectWarholCExecute();
  // Repaints from the snapshot for as long as the user answers Yes to "Generate once again?".
  void _EffectWarholRExecute();

  // Seeds each random Warhol run; unset, the clock seeds it.
  std::function<std::optional<std::uint32_t>()> WarholSeed;

  // What the window does after an effect changed a layer's pixels: a turned layer renders
  // its cache again, and the view repaints.
  static void LayerPixelsChanged(layers::TLayer& layer);

 private:
  // Snapshot, the routine on the active image, change notice; nothing when editing is off.
  template <class Routine>
  void RunInPlace(Routine routine);
  // Snapshot, busy cursor, routine (snapshot bitmap, active image), change notice.
  template <class Routine>
  void RunFromSnapshot(Routine routine);

  layers::TDocument& FDocument;
  layers::IVantorController& FController;
};

}  // namespace app
