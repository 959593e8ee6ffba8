// Linked into every window test: the window is made with the program's panels, as in the editor.
#include "program/Composition.h"

namespace {
const bool composed = (program::ComposeProgram(), true);
}  // namespace
