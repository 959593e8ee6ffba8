#pragma once
// Every command of the main window as a QAction named after it, with the menus and tool bars
// that show them.
#include <QHash>
#include <QString>

class QAction;
class QMainWindow;
class QMenuBar;
class QObject;
class QToolBar;

namespace app {

using TActionMap = QHash<QString, QAction*>;

// Creates every action (objectName = the action's name) as a child of `parent`, all disabled
// but those that need no document. Captions, shortcuts, hints and check state are fixed here.
TActionMap CreateActions(QObject* parent);

// The action names enabled before any document is open.
const QStringList& ActionsWithoutDocument();

// Fills the menu bar: every menu (objectName mnuFile, mnuEdit, …), the recent-files slot between
// the separators mniMRUListStart and mniMRUListEnd, the filter menu mnuFilters with
// _FiltersLastFilter and the separator mniLastFilter before the plug-in categories.
void BuildMainMenu(QMenuBar* bar, const TActionMap& actions);

// The main tool bar (objectName MainToolbar) at the top and the tool bar at the left
// (ToolBar1), with 31 × 30 buttons.
QToolBar* BuildMainToolbar(QMainWindow* window, const TActionMap& actions);
QToolBar* BuildLeftToolbar(QMainWindow* window, const TActionMap& actions);

}  // namespace app
