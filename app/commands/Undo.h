#pragma once
// Undo puts the one snapshot back; Restore Image reopens the document's file.
namespace layers {
class TDocument;
}

namespace app {

// Puts the snapshot's layer back as it was; nothing happens when that layer is no longer part
// of the document. The snapshot stays, so a second Undo gives the same result.
void Undo(layers::TDocument& document);

// Reopens the document's file as a new document, or warns "File Not Found " and the name.
void Restore(layers::TDocument& document);

}  // namespace app
