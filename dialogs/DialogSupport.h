#pragma once
// What the dialogs of this folder share: integer edits, the size limits, modal showing that
// tests can answer, and exceptions kept out of Qt's signal handlers.
#include <QImage>
#include <QString>

class QDialog;
class QHBoxLayout;
class QPushButton;

#include <functional>

#include "gr/Bitmap32.h"

class QDialog;

namespace dialogs {

// The edit's text as an integer; other text raises "'<text>' is not a valid integer value".
int ToInteger(const QString& text);

// The largest canvas side a size dialog accepts.
inline constexpr int kMaxSide = 16000;
// Whether both sides are within 1 … kMaxSide; if not, warns and returns false.
bool CheckSides(int width, int height);

// Shows a dialog modally and tells whether it was accepted. Tests install a runner that fills
// the dialog in and answers; an empty runner means QDialog::exec.
using TModalRunner = std::function<bool(QDialog&)>;
// Returns the previous runner.
TModalRunner SetModalRunner(TModalRunner runner);
bool ShowModal(QDialog& dialog);

// Runs f; an exception it raises is shown in the program's error box instead of leaving a
// Qt signal handler.
void Guarded(const std::function<void()>& f);

// A copy of the bitmap as a Qt image (straight alpha).
QImage ToQImage(const gr::TBitmap32& bitmap);

// The OK and Cancel buttons of a dialog, right-aligned, OK the default, wired to accept and
// reject; the buttons get the given captions and object names.
struct TAcceptRejectButtons {
  QHBoxLayout* Row;
  QPushButton* Ok;
  QPushButton* Cancel;
};
TAcceptRejectButtons AcceptRejectRow(QDialog& dialog, const QString& okCaption, const QString& okName,
                                     const QString& cancelName);

}  // namespace dialogs
