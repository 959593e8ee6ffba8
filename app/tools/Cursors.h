#pragma once
// The program's own screen cursors, drawn once.
#include <QCursor>

namespace app {

// Shape numbers the tools and the frame use besides the standard ones.
constexpr int crEyedropper = 8;
constexpr int crRotate = 9;
constexpr int crText = 10;
// No cursor: a brush outline stands in for it.
constexpr int crNone = -1;

// The cursor of one of the three shapes above.
const QCursor& ToolCursor(int shape);

}  // namespace app
