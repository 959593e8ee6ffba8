/*
 * A small window that shows how far a filter has got and remembers a wish to stop. ShowProgress
 * opens it on demand and moves the bar; Cancel sets a flag and hides the window, but stops no work
 * itself. The flag stays set until Reset.
 */
#include "filters/frmFilterProgress.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace filters {

TFilterProgressForm::TFilterProgressForm(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("ProgressForm"));
  setWindowTitle(QStringLiteral("Progress"));
  lblProgress = new QLabel(this);
  lblProgress->setObjectName(QStringLiteral("lblProgress"));
  lblProgress->setAlignment(Qt::AlignCenter);
  pbProgress = new QProgressBar(this);
  pbProgress->setObjectName(QStringLiteral("pbProgress"));
  pbProgress->setTextVisible(false);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("btnCancel"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lblProgress);
  layout->addWidget(pbProgress);
  layout->addWidget(cancel, 0, Qt::AlignCenter);
  setAutoFillBackground(true);
  connect(cancel, &QPushButton::clicked, this, &TFilterProgressForm::Cancel);
  resize(320, sizeHint().height());
}

void TFilterProgressForm::ShowProgress(const QString& pluginName, int done, int total) {
  // The title and position are set only while the window is hidden, so a different name passed
  // later has no effect until then.
  if (!isVisible()) {
    QString text = QStringLiteral("Applying Filter ") + pluginName;
    if (!pluginName.endsWith(QStringLiteral("..."))) text += QStringLiteral("...");
    lblProgress->setText(text);
    // With the parent's centre at (500, 400) and a form of 320 by 90, the corner goes to (341,
    // 356).
    if (parentWidget()) move(parentWidget()->geometry().center() - rect().center());
    show();
    lblProgress->repaint();
    activateWindow();
    setFocus();
  }
  // The range comes first because QProgressBar ignores a value outside it. A total of 0 shows a
  // busy bar.
  pbProgress->setRange(0, total);
  pbProgress->setValue(done);
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TFilterProgressForm::Cancel() {
  FCancelled = true;
  hide();
}

void TFilterProgressForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    Cancel();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace filters
