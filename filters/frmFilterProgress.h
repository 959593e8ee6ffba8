#pragma once
// The progress window of a running plug-in: a pop-up without a caption bar, a label at the top
// and a smooth bar at the bottom; Escape or Cancel asks the plug-in to stop.
#include <QWidget>

class QLabel;
class QProgressBar;

namespace filters {

class TFilterProgressForm : public QWidget {
  Q_OBJECT

 public:
  explicit TFilterProgressForm(QWidget* parent);
  // Shows "Applying Filter NAME..." unless it is showing already, then the position.
  void ShowProgress(const QString& pluginName, int done, int total);
  // Whether the user asked to stop since the last Reset.
  bool Cancelled() const { return FCancelled; }
  void Reset() { FCancelled = false; }
  void Cancel();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QLabel* lblProgress;
  QProgressBar* pbProgress;
  bool FCancelled = false;
};

}  // namespace filters
