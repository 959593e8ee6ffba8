/*
 * Shows a picture in a frameless window of the picture's size, cut to shape by a colour mask and
 * centred on the primary screen.
 */
#include "dialogs/frmSplash.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>

namespace dialogs {

TSplashForm::TSplashForm(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("frmSplash"));
  const QImage image(QStringLiteral(":/pictures/splash.png"));
  FPicture = QPixmap::fromImage(image);
  setFixedSize(image.size());
  // The comparison is exact: a blue one step off stays part of the window.
  setMask(QBitmap::fromImage(image.createMaskFromColor(qRgb(0, 0, 255), Qt::MaskInColor)));
  // Without a primary screen the window is not moved.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect bounds(QPoint(), image.size());
    bounds.moveCenter(screen->geometry().center());
    move(bounds.topLeft());
  }
}

void TSplashForm::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawPixmap(0, 0, FPicture);
}

}  // namespace dialogs
