/*
 * Turns one table of command descriptions into the actions of the main window and places them in
 * the menu bar and two tool bars. CreateActions runs first and returns a map from name to action;
 * the menu and tool bar builders then look up their entries in it. A command shown in several
 * places is the same QAction there, so enabling or checking it once changes its menu item and its
 * button together. No handler is connected here; behaviour is attached through the map.
 */
#include "app/window/ActionList.h"

#include <QAction>
#include <QIcon>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

namespace app {
namespace {

constexpr auto Ctrl = Qt::ControlModifier;
constexpr auto Shift = Qt::ShiftModifier;
constexpr auto Alt = Qt::AltModifier;
// Marks a key of the numeric keypad. CreateActions looks for this flag and adds a second shortcut
// without it.
constexpr auto Num = Qt::KeypadModifier;

// One row of the table in Specs, filled by position. The last three fields have defaults, so a row
// may stop after its shortcuts, but a row with an icon must spell out both check flags before it.
// The pointers refer to string literals, so nothing has to be freed.
struct TActionSpec {
  // The key by which menus, tool bars and ActionsWithoutDocument refer to the action. It has to
  // match letter for letter: a misspelt name still compiles and shows up only at run time.
  const char* name;
  const char* caption;
  const char* hint;
  QList<QKeySequence> shortcuts;  // the first is the one the menu shows
  bool checkable = false;
  bool checked = false;
  const char* icon = nullptr;     // file name in assets/icons, for tool-bar actions
};

// Each call makes a sequence of a single key press, so two of them in a row's braces are
// alternatives, either of which triggers the action, and not a chord typed one after the other.
// The keypad check in CreateActions covers only such one-press sequences.
QKeySequence K(QKeyCombination c) { return QKeySequence(c); }
QKeySequence K(Qt::Key k) { return QKeySequence(k); }

// Built on the first call and kept for the rest of the program, so the reference stays valid. Row
// order does not affect the display; the builders below set the order of items.
const QList<TActionSpec>& Specs() {
  // Names must be unique, because a later row would replace an earlier one in the map. Shortcuts
  // must be unique too, counting the plain twins of keypad keys, since Qt triggers neither of two
  // enabled actions that share a key in one window. Bare letters such as V and T are shortcuts
  // here, which is why TCommandSurface::eventFilter offers keys to an edited text layer first.
  static const QList<TActionSpec> specs = {
      // File
      {"_FileNew", "&New", "Create a new image", {K(Ctrl | Qt::Key_N)}},
      {"_FileOpen", "&Open", "Open a picture or a project", {K(Ctrl | Qt::Key_O)}, false, false, "open"},
      {"_FileSave", "&Save", "Save the picture", {K(Ctrl | Qt::Key_S)}, false, false, "save"},
      {"_FileSaveAs", "Save &As...", "Save the picture under a new name", {K(Qt::Key_F12)}},
      {"_FilePrint", "&Print", "Print the picture", {K(Ctrl | Qt::Key_P)}, false, false, "print"},
      {"_FileEmail", "&Email To Friend", "Send the picture by e-mail", {}, false, false, "email"},
      {"_LoadPlugins", "&Load Filter Plug-Ins...", "Load image filter plug-ins from a folder", {}},
      {"_Exit", "E&xit", "Close the program", {}},
      // Edit
      {"_DoUndo", "&Undo", "Undo the last change", {K(Ctrl | Qt::Key_Z)}, false, false, "undo"},
      {"_DoReload", "Restore &Image", "Reopen the original picture", {K(Ctrl | Qt::Key_R)}, false, false, "restore"},
      {"_DoPaste", "Paste", "Paste the picture on the clipboard as a layer",
       {K(Ctrl | Qt::Key_V), K(Shift | Qt::Key_Insert)}},
      {"_DoPasteNew", "Paste as new image", "Paste the picture on the clipboard as a new image",
       {K(Ctrl | Alt | Qt::Key_V), K(Shift | Alt | Qt::Key_Insert)}},
      {"_DoRotate180", "Rotate &180\u00B0", "Turn the layer upside down", {}},
      {"_DoRotate90CW", "Rotate 90\u00B0 &Clockwise", "Turn the layer a quarter clockwise", {}},
      {"_DoRotate90CCW", "Rotate 90\u00B0 Counter-clock&wise", "Turn the layer a quarter counter-clockwise", {}},
      {"_DoFlipHorz", "&Flip Horizontal", "Mirror the layer left to right", {}},
      {"_SetCanvasSize", "&Set Canvas Size", "Enlarge or cut the canvas", {}},
      {"_SetImageSize", "Set Image Si&ze", "Resize the image", {}},
      // View
      {"_PanelMain", "&Main", "Show the main tool bar", {}, true, true},
      {"_PanelAnimate", "&Animate", "Show the animation panel", {}, true, true},
      {"_ViewOriginalSize", "Original Si&ze", "Show the picture at its original size",
       {K(Ctrl | Num | Qt::Key_Slash)}, false, false, "zoom-original"},
      {"_ViewZoomIn", "Zoom &In", "Zoom in", {K(Ctrl | Num | Qt::Key_Plus)}, false, false, "zoom-in"},
      {"_ViewZoomOut", "Zoom &Out", "Zoom out", {K(Ctrl | Num | Qt::Key_Minus)}, false, false, "zoom-out"},
      {"_ViewFitToWindow", "&Fit To Window", "Fit the picture into the window", {K(Ctrl | Num | Qt::Key_Asterisk)}},
      {"_ViewRefresh", "&Refresh", "Repaint the view", {K(Qt::Key_F5)}},
      {"_ViewFullScreen", "Full Screen", "Use the whole screen", {K(Qt::Key_F11)}, true, false},
      // Caricature and the other panel commands
      {"_CaricatureWizard", "&Caricature Wizard", "Exaggerate a face with templates", {K(Ctrl | Qt::Key_W)}},
      {"_CaricaturePutty", "&Putty", "Putty effect", {K(Qt::Key_P)}},
      {"_CaricatureWarp", "&Warp", "Warp effect", {K(Qt::Key_W)}},
      {"_CaricatureTwirl", "&Twirl", "Twirl effect", {K(Qt::Key_R)}},
      {"_CaricatureComicFilter", "Comic &Effect", "Turn the picture into a comic drawing",
       {K(Ctrl | Qt::Key_E), K(Ctrl | Qt::Key_3)}},
      {"_CaricatureFS", "&Face Swap", "Cut out a face and put it into another picture", {K(Qt::Key_F)}},
      {"_CaricatureHOB", "&Head on Body", "Cut out a head and put it on another body", {K(Qt::Key_H)}},
      {"_ApplyCaricature", "", "", {K(Ctrl | Qt::Key_1)}},
      {"_ApplySwap", "", "", {K(Ctrl | Qt::Key_2)}},
      {"_ApplyBackground", "Change Back&ground", "Replace the background",
       {K(Qt::Key_F7), K(Ctrl | Qt::Key_5)}},
      {"_ApplyOverlays", "&Overlays", "Put a decorative frame around the picture",
       {K(Qt::Key_F8), K(Ctrl | Qt::Key_6)}},
      {"_ApplyColorBalance", "Co&lor Balance", "Adjust colours, brightness and contrast",
       {K(Ctrl | Qt::Key_B), K(Ctrl | Qt::Key_8)}},
      {"_InsertSpeechBubbles", "&Speech Bubbles", "Insert a speech bubble", {K(Ctrl | Qt::Key_7)}},
      // Instrument
      {"_GraphicMove", "Mo&ve tool", "Select and move layers", {K(Qt::Key_V)}, false, false, "move"},
      {"_GraphicCrop", "&Crop", "Cut the picture to a rectangle", {K(Qt::Key_C)}, false, false, "crop"},
      {"_GraphicEraser", "&Eraser", "Erase to transparency", {K(Qt::Key_E)}, false, false, "eraser"},
      {"_GraphicBrush", "&Brush", "Paint with the brush", {K(Qt::Key_B)}, false, false, "brush"},
      {"_GraphicClone", "Clone &Stamp", "Copy one part of the picture onto another", {K(Qt::Key_S)}, false, false, "clone"},
      {"_GraphicEyedropper", "E&yedropper", "Pick the paint colour from the picture", {K(Qt::Key_I)}, false, false,
       "eyedropper"},
      {"_GraphicSelectColor", "Select Colo&r", "Choose the paint colour", {K(Qt::Key_L)}, false, false, "color"},
      {"_GraphicText", "&Text", "Type text onto the picture", {K(Qt::Key_T)}, false, false, "text"},
      {"_SetTransparencySelection", "Selectable Transparency", "Let clicks on transparent pixels select a layer",
       {}, true, false, "transparency"},
      // Effects
      {"_EffectEmboss", "&Emboss", "Emboss the picture", {}},
      {"_EffectInvert", "&Invert", "Invert the colours", {}},
      {"_EffectAntiAlias", "&Anti-Alias", "Smooth the picture", {}},
      {"_EffectTextShadow", "&Text Shadow", "Give the layer a drop shadow", {}},
      {"_EffectSepia", "&Sepia", "Old photo colours", {}},
      {"_EffectBW", "&Black and White", "Grey shades only", {}},
      {"_EffectHalftone", "&Halftone", "Black and white dots", {}},
      {"_EffectISketch", "Sketch", "", {}},
      {"_EffectWarholC", "Warhol (classic)", "Four pop-art tiles in classic colours", {K(Shift | Alt | Qt::Key_W)}},
      {"_EffectWarholR", "Warhol (random)", "Four pop-art tiles in random colours", {}},
      {"_EffectWarholP", "Posterize", "Reduce the picture to a few flat colours", {}},
      {"_FiltersLastFilter", "Execute &Last Filter", "Run the last filter plug-in again", {}},
      // Layer
      {"_InsertClipart", "&Clipart", "Insert a clip-art picture as a layer", {}, false, false, "clipart"},
      {"_LayerDelete", "&Delete", "Delete the selected layer", {K(Qt::Key_Delete)}, false, false, "delete"},
      {"_LayerScaleUp", "Scale &Up", "Enlarge the selected layer", {K(Shift | Ctrl | Num | Qt::Key_Plus)}},
      {"_LayerScaleDown", "Scale Dow&n", "Shrink the selected layer", {K(Shift | Ctrl | Num | Qt::Key_Minus)}},
      {"_LayerBringToFront", "Bring to &Front", "Put the layer above all others",
       {K(Shift | Ctrl | Qt::Key_Up), K(Shift | Ctrl | Qt::Key_BracketRight)}},
      {"_LayerBringUp", "Bring &Forward", "Move the layer one place up",
       {K(Ctrl | Qt::Key_Up), K(Ctrl | Qt::Key_BracketRight)}, false, false, "bring-forward"},
      {"_LayerSendToBack", "Send to &Back", "Put the layer below all others",
       {K(Shift | Ctrl | Qt::Key_Down), K(Shift | Ctrl | Qt::Key_BracketLeft)}},
      {"_LayerSendDown", "Send Back&ward", "Move the layer one place down",
       {K(Ctrl | Qt::Key_Down), K(Ctrl | Qt::Key_BracketLeft)}, false, false, "send-backward"},
      {"_LayersMerge", "&Merge Layers", "Merge all layers into one picture", {}, false, false, "merge"},
      {"_LayerRasterize", "&Rasterize text", "Turn the text layer into a picture", {}},
      {"_LayerOpacity", "Opacity...", "Set the layer's opacity", {}},
      // Acquire
      {"_CaptureBrowse", "&Browse Camera Captures", "Open the folder of camera captures", {}, false, false, "captures"},
      {"_CaptureWebcam", "Capture &Webcam", "Take a picture with the webcam", {}, false, false, "webcam"},
      // Tools
      {"_TemplatesImport", "&Import Templates...", "Copy templates from a folder into the collections", {}},
      {"_TemplatesBrowse", "Browse Templates On&line", "", {}},
      {"_ToolsOptions", "Op&tions", "Program settings", {}},
      // Help
      {"_HelpHelp", "Mugwright &Help", "View Mugwright help", {K(Qt::Key_F1)}, false, false, "help"},
      {"_HelpTutorial", "&Video Tutorial", "Watch the video tutorial", {}, false, false, "tutorial"},
      {"_HelpTooltips", "Display &Tool Tips", "Show the tool help panel", {}, true, true},
      {"_HelpUpdate", "Check For &Updates", "Look for a newer version", {}},
      {"_HelpAbout", "&About", "About Mugwright", {}},
  };
  return specs;
}

}  // namespace

// Decides the starting state in CreateActions: a listed action starts enabled, an unlisted one
// disabled until other code enables it. A new command that works without a picture must be added
// here as well as in Specs. _DoPaste and _DoPasteNew are absent;
// TCommandSurface::UpdatePasteActions switches them by what the clipboard holds.
const QStringList& ActionsWithoutDocument() {
  static const QStringList names = {
      "_FileNew",      "_FileOpen",       "_LoadPlugins",   "_Exit",        "_PanelMain",   "_PanelAnimate",
      "_ViewFullScreen", "_ToolsOptions", "_TemplatesImport", "_CaptureBrowse", "_CaptureWebcam", "_HelpHelp",
      "_HelpTutorial", "_HelpTooltips",   "_HelpUpdate",    "_HelpAbout",   "_ApplyCaricature", "_ApplySwap"};
  return names;
}

// Walks the table once and builds one action per row. The parent owns the actions while the map
// holds plain pointers, so the map must not be used after the parent is gone. Nothing is connected
// yet, so setting the initial check state runs no handler.
TActionMap CreateActions(QObject* parent) {
  TActionMap map;
  for (const TActionSpec& s : Specs()) {
    auto* a = new QAction(QString::fromUtf8(s.caption), parent);
    a->setObjectName(QString::fromLatin1(s.name));
    // Without a hint the caption serves as tool tip, stripped of its access-key mark: "&New" would
    // give "New".
    a->setToolTip(QString::fromUtf8(s.hint).isEmpty() ? a->text().remove('&') : QString::fromUtf8(s.hint));
    a->setStatusTip(QString::fromUtf8(s.hint));
    // Qt on X11 matches a key of the numeric keypad without its keypad flag, so a keypad
    // shortcut alone would never fire there: each one gets a plain twin after the others.
    QList<QKeySequence> keys = s.shortcuts;
    // Reads the row's list while appending to the copy, so the loop does not walk over its own
    // additions. For _ViewZoomIn, Ctrl with the keypad plus is joined by Ctrl with the ordinary
    // plus; the original stays first and remains the one the menu shows.
    for (const QKeySequence& k : s.shortcuts)
      if (k.count() == 1 && (k[0].keyboardModifiers() & Num))
        keys << QKeySequence(QKeyCombination(k[0].keyboardModifiers() & ~Num, k[0].key()));
    a->setShortcuts(keys);
    a->setCheckable(s.checkable);
    a->setChecked(s.checked);
    if (s.icon) a->setIcon(QIcon(QStringLiteral(":/icons/%1.svg").arg(QString::fromLatin1(s.icon))));
    // Reads the name back from the action, so the object name has to be set before this point.
    a->setEnabled(ActionsWithoutDocument().contains(a->objectName()));
    map.insert(a->objectName(), a);
  }
  // Hidden until a filter has run.
  map.value("_FiltersLastFilter")->setVisible(false);
  return map;
}

namespace {

// The bar owns the new menu. The object name is separate from the visible title, so the menu can
// still be found by it if the title changes.
QMenu* AddMenu(QMenuBar* bar, const char* object, const char* title) {
  QMenu* m = bar->addMenu(QString::fromUtf8(title));
  m->setObjectName(QString::fromLatin1(object));
  return m;
}

// Adds the named actions in order; "-" is a separator.
void AddActions(QMenu* menu, const TActionMap& actions, std::initializer_list<const char*> names) {
  for (const char* n : names) {
    if (QString::fromLatin1(n) == "-")
      menu->addSeparator();
    else
      menu->addAction(actions.value(QString::fromLatin1(n)));
  }
}

// A separator is itself an action, so once named it can be found later, shown, hidden or used as
// the place before which items are inserted.
QAction* NamedSeparator(QMenu* menu, const char* name) {
  QAction* s = menu->addSeparator();
  s->setObjectName(QString::fromLatin1(name));
  return s;
}

}  // namespace

// Appends in call order, so the order of statements is the order on screen, and a second call on
// the same bar would add the menus again. At the end some actions are also added to the bar's
// parent widget, because a shortcut works only while its action belongs to a widget; a bar without
// a parent skips that step.
void BuildMainMenu(QMenuBar* bar, const TActionMap& actions) {
  bar->setObjectName("MainMenu");
  // The ten titles use different access letters: F, E, V, C, I, S, L, Q, T and H. A new menu needs
  // a letter outside this set, or Alt with that letter becomes ambiguous.
  QMenu* file = AddMenu(bar, "mnuFile", "&File");
  AddActions(file, actions, {"_FileNew", "_FileOpen", "_FileSave", "_FileSaveAs", "-", "_FilePrint", "-",
                             "_FileEmail", "-", "_LoadPlugins"});
  // Only the first of the pair starts hidden; the second remains as the line above Exit while the
  // list is empty.
  NamedSeparator(file, "mniMRUListStart")->setVisible(false);  // shown while there are recent files
  NamedSeparator(file, "mniMRUListEnd");
  AddActions(file, actions, {"_Exit"});

  QMenu* edit = AddMenu(bar, "mnuEdit", "&Edit");
  AddActions(edit, actions, {"_DoUndo", "_DoReload", "-", "_DoPaste", "_DoPasteNew", "-", "_DoRotate180",
                             "_DoRotate90CW", "_DoRotate90CCW", "_DoFlipHorz", "-", "_SetCanvasSize",
                             "_SetImageSize"});

  QMenu* view = AddMenu(bar, "mnuView", "&View");
  // AddMenu creates menus on the bar only, so a submenu is made by its parent menu and named by
  // hand.
  QMenu* panels = view->addMenu("&Panels");
  panels->setObjectName("mnuPanels");
  AddActions(panels, actions, {"_PanelMain", "_PanelAnimate"});
  AddActions(view, actions, {"-", "_ViewOriginalSize", "_ViewZoomIn", "_ViewZoomOut", "_ViewFitToWindow", "-",
                             "_ViewRefresh", "-", "_ViewFullScreen"});

  QMenu* caricature = AddMenu(bar, "mnuCaricature", "&Caricature");
  AddActions(caricature, actions, {"_CaricatureWizard", "-", "_CaricaturePutty", "_CaricatureWarp",
                                   "_CaricatureTwirl", "_CaricatureComicFilter", "-", "_CaricatureFS",
                                   "_CaricatureHOB"});

  QMenu* instrument = AddMenu(bar, "mnuInstrument", "&Instrument");
  AddActions(instrument, actions, {"_GraphicMove", "_GraphicCrop", "_GraphicEraser", "_GraphicBrush",
                                   "_GraphicClone", "_GraphicEyedropper", "_GraphicSelectColor", "_GraphicText",
                                   "-", "_ApplyBackground", "_ApplyOverlays", "_ApplyColorBalance", "-",
                                   "_SetTransparencySelection"});

  QMenu* effects = AddMenu(bar, "mnuEffects", "Effect&s");
  AddActions(effects, actions, {"_EffectEmboss", "_EffectInvert", "_EffectAntiAlias", "_EffectTextShadow",
                                "_EffectSepia", "_EffectBW", "_EffectHalftone", "_EffectWarholC",
                                "_EffectWarholR", "_EffectWarholP", "-"});
  QMenu* filters = effects->addMenu("&Filters ");
  filters->setObjectName("mnuFilters");
  // CreateActions left this action hidden, so it takes no visible place here until it is shown.
  AddActions(filters, actions, {"_FiltersLastFilter"});
  NamedSeparator(filters, "mniLastFilter");

  QMenu* layer = AddMenu(bar, "mnuLayer", "&Layer");
  QMenu* insert = layer->addMenu("&Insert");
  insert->setObjectName("mnuInsert");
  AddActions(insert, actions, {"_InsertClipart", "_InsertSpeechBubbles"});
  AddActions(layer, actions, {"_LayerDelete", "-", "_LayerScaleUp", "_LayerScaleDown", "-", "_LayerBringToFront",
                              "_LayerBringUp", "_LayerSendToBack", "_LayerSendDown", "-", "_LayersMerge",
                              "_LayerRasterize", "-", "_LayerOpacity"});

  QMenu* acquire = AddMenu(bar, "mnuAcquire", "Ac&quire");
  AddActions(acquire, actions, {"_CaptureBrowse", "-", "_CaptureWebcam"});

  QMenu* tools = AddMenu(bar, "mnuTools", "&Tools");
  AddActions(tools, actions, {"_TemplatesImport", "_TemplatesBrowse", "-", "_ToolsOptions"});

  QMenu* help = AddMenu(bar, "mnuHelp", "&Help");
  AddActions(help, actions, {"_HelpHelp", "_HelpTutorial", "_HelpTooltips", "-", "_HelpUpdate", "-",
                             "_HelpAbout"});

  // Actions that no menu shows still need a widget to answer their shortcuts.
  if (QWidget* w = bar->parentWidget())
    for (const char* n : {"_ApplyCaricature", "_ApplySwap", "_ApplyBackground", "_ApplyOverlays",
                          "_ApplyColorBalance", "_InsertSpeechBubbles", "_EffectISketch"})
      w->addAction(actions.value(QString::fromLatin1(n)));
}

namespace {

// Creates a fixed bar, adds the named actions in order and docks it on the given side. The window
// owns the bar, while the actions stay with the parent given to CreateActions, so the bar only
// shows them.
QToolBar* BuildToolbar(QMainWindow* window, const char* name, Qt::ToolBarArea area, const TActionMap& actions,
                       std::initializer_list<const char*> names) {
  auto* bar = new QToolBar(QString::fromLatin1(name), window);
  // QMainWindow identifies tool bars by object name when it saves and restores its layout, so the
  // names should differ and stay stable.
  bar->setObjectName(QString::fromLatin1(name));
  bar->setMovable(false);
  bar->setIconSize(QSize(24, 24));
  // With icons only, an action on a bar needs an icon in its Specs row; those listed by the two
  // callers below have one.
  bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  for (const char* n : names) {
    if (QString::fromLatin1(n) == "-") {
      bar->addSeparator();
      continue;
    }
    QAction* a = actions.value(QString::fromLatin1(n));
    bar->addAction(a);
    // The button exists only once addAction has created it. At 31 by 30 it leaves 7 pixels of
    // width and 6 of height around the 24 pixel icon. The cast skips a widget that is not a tool
    // button.
    if (auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(a))) b->setFixedSize(31, 30);
  }
  window->addToolBar(area, bar);
  return bar;
}

}  // namespace

// Open, the two capture commands and the two help commands are usable from the start, as
// ActionsWithoutDocument lists them; Save, Print and Email start disabled.
QToolBar* BuildMainToolbar(QMainWindow* window, const TActionMap& actions) {
  return BuildToolbar(window, "MainToolbar", Qt::TopToolBarArea, actions,
                      {"_FileOpen", "_FileSave", "_FilePrint", "_FileEmail", "-", "_CaptureBrowse",
                       "_CaptureWebcam", "-", "_HelpHelp", "_HelpTutorial"});
}

// None of these actions is in ActionsWithoutDocument, so the buttons all start disabled.
// _SetTransparencySelection is the only checkable one, and its button stays pressed while it is
// on.
QToolBar* BuildLeftToolbar(QMainWindow* window, const TActionMap& actions) {
  return BuildToolbar(window, "ToolBar1", Qt::LeftToolBarArea, actions,
                      {"_GraphicMove", "_GraphicCrop", "_GraphicEraser", "_GraphicBrush", "_GraphicClone",
                       "_GraphicEyedropper", "_GraphicSelectColor", "_GraphicText", "-", "_DoUndo", "_DoReload",
                       "_LayerDelete", "-", "_ViewZoomIn", "_ViewZoomOut", "_ViewOriginalSize", "-",
                       "_InsertClipart", "_LayersMerge", "_LayerSendDown", "_LayerBringUp",
                       "_SetTransparencySelection"});
}

}  // namespace app
