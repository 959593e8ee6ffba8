#pragma once
// Undo puts the one snapshot back; Restore Image reopens the document's file.
namespace app {

class TDocument;

// Puts the snapshot's layer back as it was; nothing happens when that layer is no longer part
// of the document. The snapshot stays, so a second Undo gives the same result.
void Undo(TDocument& document);

// Reopens the document's file as a new document, or warns "File Not Found " and the name.
void Restore(TDocument& document);

}  // namespace app
