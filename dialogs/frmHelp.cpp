/*
 * Shows a tool's instruction picture in one small frameless window whose opacity follows what the
 * user does. HelpFormShow makes the window when there is none, loads the picture, places it and
 * starts Timer1, which raises the opacity step by step; entering, leaving, activating or
 * deactivating the window sets it directly. The window deletes itself after closing, so closeEvent
 * clears the shared helpForm pointer and the next call makes a new window.
 */
#include "dialogs/frmHelp.h"

#include <QCloseEvent>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

#include "app/Commons.h"
#include "app/panels/FeaturesUI.h"
#include "app/window/frmMain.h"
#include "dialogs/DialogSupport.h"
#include "storage/_GR32.h"

namespace dialogs {

namespace {

// A QPointer, since the window deletes itself: it turns null when the form is destroyed, by
// whatever path.
QPointer<THelpForm> helpForm;

constexpr int kFadeStep = 15;
constexpr int kDeactivated = 150;
constexpr int kMouseLeft = 155;

// A compositing manager owns the selection _NET_WM_CM_S<n> of the screen it draws.
bool X11Composites(xcb_connection_t* connection) {
  const xcb_setup_t* setup = xcb_get_setup(connection);
  const int screens = xcb_setup_roots_length(setup);
  for (int n = 0; n < screens; ++n) {
    const std::string name = "_NET_WM_CM_S" + std::to_string(n);
    // The 1 asks for the atom only if it exists, so probing creates none on the server. The caller
    // has to free xcb's replies, hence the deleter; a failed request gives a null reply and counts
    // as no owner.
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, uint16_t(name.size()), name.c_str()),
                              nullptr),
        &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE) continue;
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr),
        &std::free);
    if (owner && owner->owner != XCB_NONE) return true;
  }
  return false;
}

}  // namespace

bool DesktopComposites() {
  const QString platform = QGuiApplication::platformName();
  // A Wayland compositor draws every window, so there is nothing to query. On a platform that is
  // neither Wayland nor X11 nativeInterface gives null and the answer is false.
  if (platform.startsWith(QLatin1String("wayland"))) return true;
  if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
    return x11->connection() && X11Composites(x11->connection());
  return false;
}

THelpForm::THelpForm(bool translucent)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), FTranslucent(translucent) {
  setObjectName(QStringLiteral("HelpForm"));
  setAttribute(Qt::WA_DeleteOnClose);
  // A floating hint, not a window the program lives in.
  setAttribute(Qt::WA_QuitOnClose, false);
  // Has to be set before the native window is created, so it cannot wait until the picture is
  // loaded.
  if (FTranslucent) setAttribute(Qt::WA_TranslucentBackground);
  setFixedSize(kWidth, kHeight);
  setWindowOpacity(0.0);

  Image24 = new QLabel(this);
  Image24->setObjectName(QStringLiteral("Image24"));
  Image24->setGeometry(0, 0, kWidth, kHeight);
  Image24->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  Panel1 = new QWidget(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setGeometry(202, 22, 12, 20);
  Panel1->setAutoFillBackground(true);
  QPalette white = Panel1->palette();
  white.setColor(QPalette::Window, Qt::white);
  white.setColor(QPalette::WindowText, Qt::black);
  Panel1->setPalette(white);

  Label1 = new QLabel(QStringLiteral("X"), Panel1);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setGeometry(0, 0, 12, 20);
  QFont font(QStringLiteral("Arial Black"));
  font.setPixelSize(16);
  font.setBold(true);
  Label1->setFont(font);
  Label1->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
  Label1->setCursor(Qt::PointingHandCursor);
  // A QLabel has no click signal, so its mouse events are picked up in eventFilter.
  Label1->installEventFilter(this);

  Timer1.setInterval(1);
  connect(&Timer1, &QTimer::timeout, this, &THelpForm::Timer1Timer);
}

void THelpForm::LoadHint(const QString& fileName) {
  const std::unique_ptr<gr::TBitmap32> picture = storage::CreateFromImageFile(fileName.toStdString());
  // This format gives four bytes a pixel with colours not multiplied by alpha, so the test below
  // sees the true colour: 0xFF0000FF becomes 0, while 0xFF0000FE stays.
  QImage image = ToQImage(*picture).convertToFormat(QImage::Format_ARGB32);
  // Pure blue is the window's see-through colour, whatever the pixel's own alpha.
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x)
      if ((row[x] & 0x00FFFFFFu) == 0x0000FFu) row[x] = 0;
  }
  if (!FTranslucent) {
    QImage opaque(image.size(), QImage::Format_RGB32);
    opaque.fill(palette().color(QPalette::Window));
    QPainter(&opaque).drawImage(0, 0, image);
    image = opaque;
  }
  FHint = image;
  Image24->setPixmap(QPixmap::fromImage(FHint));
}

void THelpForm::SetAlphaBlendValue(int value) {
  FAlphaBlendValue = value;
  setWindowOpacity(value / 255.0);
}

void THelpForm::FormActivate() {
  // The activation that comes with the first showing must not cut the fade-in short, so nothing
  // happens until the window has been dimmed once. From then on sh stays true and each activation
  // restores full opacity.
  if (!sh) return;
  SetAlphaBlendValue(255);
  Timer1.stop();
}

void THelpForm::FormDeactivate() {
  // Losing the focus during the fade-in is ignored and does not count as a dimming.
  if (Timer1.isActive()) return;
  sh = true;
  SetAlphaBlendValue(kDeactivated);
}

void THelpForm::Image161MouseEnter() {
  SetAlphaBlendValue(255);
  Timer1.stop();
}

// Stopping the timer matters here: its next tick would lift 155 to 170 and later ones on to 255,
// undoing the dimming.
void THelpForm::Image161MouseLeave() {
  SetAlphaBlendValue(kMouseLeft);
  Timer1.stop();
}

void THelpForm::Label1Click() { close(); }

void THelpForm::Label1MouseEnter() {
  SetAlphaBlendValue(255);
  Timer1.stop();
}

// From 0 the fade takes 17 ticks of 15; a dimmed window shown again starts at 150 and needs 7. The
// cap gives the exact 255 that stops the timer.
void THelpForm::Timer1Timer() {
  SetAlphaBlendValue(std::min(255, FAlphaBlendValue + kFadeStep));
  if (FAlphaBlendValue == 255) Timer1.stop();
}

bool THelpForm::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) FormActivate();
  else if (event->type() == QEvent::WindowDeactivate) FormDeactivate();
  return QWidget::event(event);
}

void THelpForm::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  Image161MouseEnter();
}

void THelpForm::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  Image161MouseLeave();
}

void THelpForm::closeEvent(QCloseEvent* event) {
  Timer1.stop();
  // Deletion after a close is deferred, so without this HelpFormShow could still find the closing
  // window and reuse it just before it goes.
  if (helpForm == this) helpForm = nullptr;
  event->accept();
}

bool THelpForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Label1) {
    if (event->type() == QEvent::Enter) Label1MouseEnter();
    else if (event->type() == QEvent::MouseButtonRelease) Label1Click();
  }
  return QWidget::eventFilter(watched, event);
}

THelpForm* HelpForm() { return helpForm; }

QString HelpPicture(int toolCode) {
  switch (toolCode) {
    case layers::tcPutty: return QStringLiteral("Help/putty.png");
    case layers::tcWarp: return QStringLiteral("Help/warp.png");
    case layers::tcTwirl: return QStringLiteral("Help/twirl.png");
    case layers::tcFaceRectangle: return QStringLiteral("Help/WZ.Picture.png");
    case layers::tcFaceSwap: return QStringLiteral("Help/faceswap.png");
    case layers::tcHeadOnBody: return QStringLiteral("Help/HeadOnBody.png");
    default: return QString();
  }
}

void HelpFormShow(app::TVantor& window, int toolIndex) {
  if (!helpForm) helpForm = new THelpForm(DesktopComposites());
  const QString picture = HelpPicture(toolIndex);
  if (!picture.isEmpty()) helpForm->LoadHint(app::ApplicationFolder() + picture);
  // The column's place within the main window, taken as a place on the screen; the help's
  // right edge overlaps the column by 10 pixels.
  const QPoint column = window.FeaturesUI->mapTo(&window, QPoint(0, 0));
  // With the column at (1000, 80) the window goes to x = 1000 - 242 + 10 = 768 and y = 60.
  helpForm->move(column.x() - helpForm->width() + 10, column.y() - 20);
  helpForm->show();
  helpForm->raise();
  helpForm->activateWindow();
  helpForm->Timer1.start();
}

void CloseHelpForm() {
  if (helpForm) helpForm->close();
}

}  // namespace dialogs
