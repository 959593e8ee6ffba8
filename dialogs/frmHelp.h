#pragma once
// The tool help window: a borderless picture of instructions that fades in beside the panel
// column, floats above every window, dims while the user works elsewhere and closes at the
// next tool change. At most one exists.
#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>

class QLabel;

namespace app {
class TVantor;
}

namespace dialogs {

// Whether a compositor draws the desktop's windows, so that a window's own transparent
// pixels show what lies behind it.
bool DesktopComposites();

class THelpForm : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 242;
  static constexpr int kHeight = 545;

  // translucent: the window's see-through pixels are transparent (a compositor draws them);
  // otherwise they are painted in the window colour.
  explicit THelpForm(bool translucent);

  // Loads the picture file; raises the picture reader's error.
  void LoadHint(const QString& fileName);
  // The picture as shown: pure blue made transparent (or the window colour when opaque).
  const QImage& Hint() const { return FHint; }
  bool Translucent() const { return FTranslucent; }

  // The window-wide opacity, 0 (invisible) to 255 (opaque).
  int AlphaBlendValue() const { return FAlphaBlendValue; }
  bool Dimmed() const { return sh; }

  QLabel* Image24 = nullptr;
  QWidget* Panel1 = nullptr;
  QLabel* Label1 = nullptr;
  QTimer Timer1;  // the fade-in

  void FormActivate();
  void FormDeactivate();
  void Image161MouseEnter();
  void Image161MouseLeave();
  void Label1Click();
  void Label1MouseEnter();
  void Timer1Timer();

 protected:
  bool event(QEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetAlphaBlendValue(int value);

  bool FTranslucent;
  int FAlphaBlendValue = 0;
  bool sh = false;
  QImage FHint;
};

// The help window, or nullptr when there is none.
THelpForm* HelpForm();
// The picture of a tool code, relative to the program's folder; empty for a code without one.
QString HelpPicture(int toolCode);
// Shows the help of a tool code beside the window's panel column, making the window if there
// is none; a code without a picture keeps the one shown.
void HelpFormShow(app::TVantor& window, int toolIndex);
// Closes the help window if there is one.
void CloseHelpForm();

}  // namespace dialogs
