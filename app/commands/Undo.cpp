#include "app/commands/Undo.h"

#include <QFileInfo>

#include "app/Commons.h"
#include "layers/Document.h"

namespace app {

void Undo(layers::TDocument& document) {
  const layers::TUndoInfo& undo = document.UndoInfo();
  layers::TLayer* layer = undo.Layer;
  // A deleted layer's address may have been reused: only a layer of the collection counts.
  if (!layer || !undo.Bitmap || document.Layers().IndexOf(layer) < 0) return;
  if (layer == document.BackgroundLayer()) {
    // The call keeps the snapshot: it takes its own copy.
    document.SetBackgroundBitmap(*undo.Bitmap, 0, 0, 0);
    return;
  }
  layer->ReplaceBitmap(*undo.Bitmap);
  layer->SetLocation(undo.Location);
  document.SetActiveLayer(layer);
}

void Restore(layers::TDocument& document) {
  const QString name = document.FileName();
  if (!name.isEmpty() && QFileInfo::exists(name)) document.OpenImage(name, 0);
  else ShowWarning(QStringLiteral("File Not Found ") + name);
}

}  // namespace app
