/*
 * Connects window-level actions to what they do (full screen, panel visibility, paste
 * availability, help and the About box) and routes key presses to a text layer being edited. The
 * constructor makes the connections and installs an application-wide event filter, which sees keys
 * before widgets and shortcuts do; the destructor removes it. Help picks its topic from the
 * focused widget, the window, the active feature widget and the current tool. Addresses open
 * through the replaceable OpenUrl member.
 */
#include "app/window/CommandSurface.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QHBoxLayout>
#include <QPixmap>
#include <QVBoxLayout>
#include <QDesktopServices>
#include <QDir>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMimeData>
#include <QScreen>
#include <QToolBar>

#include "app/Commons.h"
#include "app/Options.h"
#include "app/tools/ToolTable.h"
#include "layers/VantorGlobals.h"

namespace app {

QString HelpKeywordForTool(int tool, const QString& keyword) {
  const TToolEntry* entry = FindTool(tool);
  return entry && entry->HelpKeyword ? QString::fromLatin1(entry->HelpKeyword) : keyword;
}

QString AboutVersionLine() {
  const TVersion& v = FileVersion();
  // The build number gets at least three digits: 7 is shown as 007, 1234 in full.
  return QString::asprintf("version %d.%d, build %.3d", v.Major, v.Minor, v.Build);
}

// Translates a Qt key to the virtual key code passed to ProcessKey. Letters, digits and function
// keys form unbroken ranges, so an offset is enough: Key_F5 gives VK_F1 + 4. A result of 0 means
// no code, and eventFilter then does not offer the key to the layer.
int VirtualKeyOf(int k) {
  using namespace layers;
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return 'A' + (k - Qt::Key_A);
  if (k >= Qt::Key_0 && k <= Qt::Key_9) return '0' + (k - Qt::Key_0);
  if (k >= Qt::Key_F1 && k <= Qt::Key_F12) return VK_F1 + (k - Qt::Key_F1);
  switch (k) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Return: case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Space: return ' ';
    default: return k < 0x100 ? k : 0;
  }
}

// The map must hold the names used below. Connecting does not replay the current check state, so
// the panels react only to later toggles.
TCommandSurface::TCommandSurface(QMainWindow* window, const TActionMap& actions)
    : QObject(window), window_(window), actions_(actions) {
  OpenUrl = [](const QUrl& u) { return QDesktopServices::openUrl(u); };
  connect(actions_.value("_ViewFullScreen"), &QAction::toggled, this, &TCommandSurface::SetFullScreen);
  connect(actions_.value("_PanelMain"), &QAction::toggled, this, [this](bool on) {
    if (main_toolbar_) main_toolbar_->setVisible(on);
  });
  connect(actions_.value("_PanelAnimate"), &QAction::toggled, this, [this](bool on) {
    if (!animate_panel_) return;
    animate_panel_->setVisible(on);
    if (on) {
      // Shown twice so that its layout settles before it takes the focus.
      animate_panel_->hide();
      animate_panel_->show();
      animate_panel_->setFocus();
    }
  });
  QAction* help = actions_.value("_HelpHelp");
  help->setShortcutContext(Qt::ApplicationShortcut);
  connect(help, &QAction::triggered, this, &TCommandSurface::ShowHelp);
  connect(actions_.value("_HelpTutorial"), &QAction::triggered, this,
          [this] { OpenUrl(QUrl(AppOptions.WebTutorial)); });
  connect(actions_.value("_HelpAbout"), &QAction::triggered, this, &TCommandSurface::ShowAbout);
  connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &TCommandSurface::UpdatePasteActions);
  qApp->installEventFilter(this);
}

TCommandSurface::~TCommandSurface() { qApp->removeEventFilter(this); }

void TCommandSurface::SetFullScreen(bool on) {
  if (on) {
    // Bounds and state must be saved before the flags and geometry change, since leaving full
    // screen restores them.
    bounds_ = window_->geometry();
    state_ = window_->windowState();
    window_->setWindowFlags(window_->windowFlags() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    QRect screen = window_->screen() ? window_->screen()->geometry() : QRect(0, 0, 1024, 768);
    window_->setGeometry(0, 0, screen.width(), screen.height());
  } else {
    window_->setWindowFlags(window_->windowFlags() & ~(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint));
    window_->setWindowState(state_);
    window_->setGeometry(bounds_);
  }
  window_->show();  // changing the flags hides the window
}

void TCommandSurface::UpdatePasteActions() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  const bool picture = data && data->hasImage();
  actions_.value("_DoPaste")->setEnabled(picture);
  actions_.value("_DoPasteNew")->setEnabled(picture);
}

// Walks up from the focused widget to the first one with a helpKeyword, stopping short of the
// window, and falls back to the window's own. Only when the main window is active and nothing more
// specific was found may the active feature widget, and then the current tool, replace it.
QString TCommandSurface::HelpKeyword() const {
  auto keywordOf = [](QWidget* w, QWidget* stop) {
    for (; w && w != stop; w = w->parentWidget()) {
      QString k = w->property("helpKeyword").toString();
      if (!k.isEmpty()) return k;
    }
    return QString();
  };
  const QString own = window_->property("helpKeyword").toString();
  QString keyword = keywordOf(QApplication::focusWidget(), window_);
  if (keyword.isEmpty()) keyword = own;
  if (QApplication::activeWindow() == window_ && keyword == own) {
    if (QWidget* f = ActiveFeatureWidget ? ActiveFeatureWidget() : nullptr) keyword = keywordOf(f, window_);
    keyword = HelpKeywordForTool(CurrentTool ? CurrentTool() : 0, keyword);
  }
  return keyword;
}

void TCommandSurface::ShowHelp() {
  // The help window comes later; until then the help pages folder, or its page for the topic.
  QDir help(ApplicationFolder() + "Help");
  if (!help.exists()) return;
  const QString keyword = HelpKeyword();
  const QString page = help.filePath(keyword + ".html");
  // A topic without a page of its own opens the folder instead.
  OpenUrl(QUrl::fromLocalFile(!keyword.isEmpty() && QFile::exists(page) ? page : help.absolutePath()));
}

void TCommandSurface::ShowAbout() {
  QDialog box(window_);
  box.setObjectName("AboutBox");
  box.setWindowTitle(QStringLiteral("About %1").arg("Mugwright"));
  auto* picture = new QLabel(&box);
  picture->setObjectName("imgAbout");
  picture->setPixmap(QPixmap(QStringLiteral(":/pictures/about.png")));
  auto* row = new QHBoxLayout(&box);
  row->addWidget(picture, 0, Qt::AlignTop);
  auto* layout = new QVBoxLayout;
  row->addLayout(layout);
  auto* title = new QLabel(QStringLiteral("<h2>Mugwright</h2>"), &box);
  auto* version = new QLabel(AboutVersionLine(), &box);
  version->setObjectName("lblVersion");
  // The address goes into rich text, so it is escaped. Passing both values to one arg call keeps
  // percent signs in the address from being read as placeholders.
  auto* link = new QLabel(
      QStringLiteral("<a href=\"%1\">%2</a>")
          .arg(AppOptions.WebSite.toHtmlEscaped(), QStringLiteral("Visit us online at %1").arg(AppOptions.WebSite).toHtmlEscaped()),
      &box);
  link->setObjectName("lblLink");
  link->setTextFormat(Qt::RichText);
  connect(link, &QLabel::linkActivated, this, [this](const QString& url) { OpenUrl(QUrl(url)); });
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
  connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
  for (QWidget* w : {static_cast<QWidget*>(title), static_cast<QWidget*>(version), static_cast<QWidget*>(link),
                     static_cast<QWidget*>(buttons)})
    layout->addWidget(w);
  box.exec();
}

// Qt sends ShortcutOverride before it matches shortcuts, and KeyPress afterwards if none fired.
// Accepting the first lets V reach a text layer that takes it, instead of triggering _GraphicMove.
// key_taken_ carries that result to the KeyPress, so ProcessKey is not called a second time for
// the same press.
bool TCommandSurface::eventFilter(QObject* watched, QEvent* event) {
  const auto type = event->type();
  if ((type != QEvent::ShortcutOverride && type != QEvent::KeyPress) || !BoundTextLayer) return false;
  // An application filter also sees objects that are not widgets, so the type check has to come
  // before the cast. Keys for other windows, such as dialogs, pass through untouched.
  if (!watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != window_) return false;
  layers::TTextLayer* layer = BoundTextLayer();
  if (!layer) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (type == QEvent::ShortcutOverride) {
    // Before a key counts as a shortcut, the text layer may take it.
    const int vk = VirtualKeyOf(key->key());
    if (vk && layer->ProcessKey({layers::CN_KEYDOWN, vk})) {
      key_taken_ = key->key();
      event->accept();
      return true;
    }
    key_taken_ = 0;
    return false;
  }
  if (key_taken_ != key->key()) {
    const int vk = VirtualKeyOf(key->key());
    if (!vk || !layer->ProcessKey({layers::CN_KEYDOWN, vk})) return false;
  }
  key_taken_ = 0;
  // Only printable characters are entered as text; a key such as Enter has already acted through
  // ProcessKey.
  for (QChar c : key->text())
    if (c.isPrint()) layer->ProcessChar(c);
  return true;
}

}  // namespace app
