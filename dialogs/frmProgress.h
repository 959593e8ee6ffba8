#pragma once
// The progress window of a running filter plug-in: no caption bar, a centred label at the top
// and a smooth progress bar below it. Made once and shown again for every filter.
#include <QString>
#include <QWidget>

class QLabel;
class QProgressBar;

namespace dialogs {

// "Applying Filter NAME...", the dots added unless the name already ends with them.
QString ApplyingFilterText(const QString& filterName);

class TProgressForm : public QWidget {
 public:
  explicit TProgressForm(QWidget* parent = nullptr);

  // A progress report of the filter: a hidden window first gets the filter's name and is shown
  // and focused; then the bar shows done of total and the window is repainted at once.
  void Progress(const QString& filterName, int done, int total);
  // After the filter: a window still showing stays for 200 ms, then hides.
  void FilterDone();

  QLabel* Label() const { return FLabel; }
  QProgressBar* ProgressBar() const { return FBar; }

 private:
  QLabel* FLabel;
  QProgressBar* FBar;
};

}  // namespace dialogs
