#pragma once
// The one-step commands of the Effects menu: each takes the undo snapshot of the active layer,
// runs its effect of the catalog (effects/EffectCatalog.h) on the layer's picture and tells the
// layer that it changed.
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

class QAction;

namespace layers {
class IVantorController;
class TDocument;
class TLayer;
}  // namespace layers

namespace app {


class TEffectCommands : public QObject {
  Q_OBJECT

 public:
  TEffectCommands(QObject* parent, layers::TDocument& document, layers::IVantorController& controller);

  // Wires the handlers to the actions the lookup finds or makes, captioned from the catalog.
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

  // Seeds each random Warhol run; unset (or giving none), the clock seeds it.
  std::function<std::optional<std::uint32_t>()> WarholSeed;

 private:
  // Snapshot, the named effect on the active image, change notice; nothing when editing is
  // off. An effect that reads an unchanged copy reads the snapshot, under the busy cursor, and
  // with askAgain runs again from it for as long as the user answers Yes.
  void Run(std::string_view effect, bool askAgain = false);

  layers::TDocument& FDocument;
  layers::IVantorController& FController;
};

}  // namespace app
