/*
 * Shows a running filter's progress in a small window. The first report finds it hidden, so it
 * sets the text, centres it on the owner and shows it; later reports move only the bar.
 * FilterDone() hides it, which makes the next filter's report a first one again.
 */
#include "dialogs/frmProgress.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QThread>
#include <QVBoxLayout>

namespace dialogs {

QString ApplyingFilterText(const QString& filterName) {
  QString text = QStringLiteral("Applying Filter ") + filterName;
  if (!filterName.endsWith(QLatin1String("..."))) text += QLatin1String("...");
  return text;
}

TProgressForm::TProgressForm(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::FramelessWindowHint),
      FLabel(new QLabel(this)),
      FBar(new QProgressBar(this)) {
  setObjectName(QStringLiteral("ProgressForm"));
  setWindowTitle(QStringLiteral("Progress"));
  FLabel->setObjectName(QStringLiteral("lblProgress"));
  FLabel->setAlignment(Qt::AlignCenter);
  FBar->setObjectName(QStringLiteral("ProgressBar"));
  FBar->setTextVisible(false);
  auto* column = new QVBoxLayout(this);
  column->addWidget(FLabel);
  column->addStretch(1);
  column->addWidget(FBar);
  setFixedSize(360, 72);
}

void TProgressForm::Progress(const QString& filterName, int done, int total) {
  if (!isVisible()) {
    FLabel->setText(ApplyingFilterText(filterName));
    if (QWidget* owner = parentWidget()) {
      QRect bounds = geometry();
      bounds.moveCenter(owner->window()->geometry().center());
      move(bounds.topLeft());
    }
    show();
    FLabel->repaint();
    activateWindow();
  }
  // A total of 0 makes the range 0 to 0, which Qt draws as a busy bar. User input is held back
  // below so that no click is handled while the filter is at work.
  FBar->setRange(0, total);
  FBar->setValue(done);
  // The filter holds the user thread: paint now, not when it returns.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TProgressForm::FilterDone() {
  if (!isVisible()) return;
  QThread::msleep(200);
  hide();
}

}  // namespace dialogs
