/*
 * Gives dialogs their common parsing, checking, display and button code. ShowModal is the single
 * way to run a dialog: it asks the installed runner if there is one and otherwise lets Qt wait for
 * the user. Errors from parsing are thrown, and Guarded turns them into an error box.
 */
#include "dialogs/DialogSupport.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

#include <exception>
#include <stdexcept>

#include "app/Commons.h"

namespace dialogs {

namespace {

TModalRunner& Runner() {
  static TModalRunner runner;
  return runner;
}

}  // namespace

// Spaces around the number are ignored, but the message quotes the text as typed.
int ToInteger(const QString& text) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok);
  if (!ok) throw std::runtime_error(QStringLiteral("'%1' is not a valid integer value").arg(text).toStdString());
  return value;
}

bool CheckSides(int width, int height) {
  if (width >= 1 && width <= kMaxSide && height >= 1 && height <= kMaxSide) return true;
  app::ShowWarning(QStringLiteral("Width and height must be from 1 to %1 pixels.").arg(kMaxSide));
  return false;
}

// The previous runner is handed back so that a caller can restore it.
TModalRunner SetModalRunner(TModalRunner runner) {
  TModalRunner previous = std::move(Runner());
  Runner() = std::move(runner);
  return previous;
}

bool ShowModal(QDialog& dialog) {
  if (Runner()) return Runner()(dialog);
  return dialog.exec() == QDialog::Accepted;
}

// Only exceptions derived from std::exception are caught.
void Guarded(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    app::ShowError(QString::fromUtf8(e.what()));
  }
}

// The inner QImage merely refers to the bitmap's pixels; copy() gives the result its own, so it
// can outlive the bitmap.
QImage ToQImage(const gr::TBitmap32& bitmap) {
  if (bitmap.Empty()) return QImage();
  return QImage(reinterpret_cast<const uchar*>(bitmap.Bits()), bitmap.Width(), bitmap.Height(), bitmap.Width() * 4,
                QImage::Format_ARGB32)
      .copy();
}

// The buttons belong to the dialog, but the row has no parent until the caller adds it to a
// layout.
TAcceptRejectButtons AcceptRejectRow(QDialog& dialog, const QString& okCaption, const QString& okName,
                                     const QString& cancelName) {
  auto* ok = new QPushButton(okCaption, &dialog);
  ok->setObjectName(okName);
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
  cancel->setObjectName(cancelName);
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  row->addWidget(ok);
  row->addWidget(cancel);
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  return {row, ok, cancel};
}

}  // namespace dialogs
