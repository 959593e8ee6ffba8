#pragma once
// Pictures and projects as documents of layers, for the commands that change the canvas.
#include <memory>
#include <string>
#include <utility>

#include "layers/Document.h"

namespace cli {

// A project with its layers, or a picture as the only (background) layer of its size.
std::unique_ptr<layers::TDocument> ReadDocument(const std::string& path);
// ".qvp" keeps the layers (the background stored over the whole canvas); any other writer gets
// the flattened document. An extension without a writer writes nothing and returns false.
bool WriteDocument(const std::string& path, layers::TDocument& document);
// "W,H": two whole numbers from 1 to 16000.
std::pair<int, int> ParseSize(const std::string& text);

}  // namespace cli
