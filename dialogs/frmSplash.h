#pragma once
// The splash window shown while the main window is being made.
#include <QPixmap>
#include <QWidget>

namespace dialogs {

// Borderless, centred on the screen and exactly the size of its picture; the picture's pure
// blue shows what lies behind the window.
class TSplashForm : public QWidget {
 public:
  explicit TSplashForm(QWidget* parent = nullptr);

  const QPixmap& Picture() const { return FPicture; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap FPicture;
};

}  // namespace dialogs
