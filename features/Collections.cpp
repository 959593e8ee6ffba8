/*
 * Keeps a drop-down of picture folders and a thumbnail list in step. SetRoot reads the sub-folders
 * into both folders_ and the combo in the same order, so an index into one fits the other, with
 * "(all)" after them. Selection changes made by code block the combo's signals and then load the
 * list directly, which keeps a load from running twice. Loads hold a busy cursor for their scope.
 */
#include "features/Collections.h"

#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "app/Commons.h"
#include "app/commands/FileCommands.h"
#include "app/window/frmMain.h"
#include "features/ImageListBox.h"
#include "layers/VantorController.h"

namespace features {

// A null c_ means that some cursor override was already active, or that there is no controller;
// the destructor then leaves the cursor alone, so nested objects restore it once, at the
// outermost.
TBusyCursor::TBusyCursor(layers::IVantorController* controller)
    : c_(QGuiApplication::overrideCursor() ? nullptr : controller) {
  if (c_) c_->ExecuteCommand(layers::cmdBusyCursor, 0);
}

TBusyCursor::~TBusyCursor() {
  if (c_) c_->ExecuteCommand(layers::cmdRestoreCursor, 0);
}

QString GraphicsFolder(const QString& kind) { return app::ApplicationFolder() + QStringLiteral("Graphics/") + kind; }

TCollections::TCollections(QWidget* panel, QVBoxLayout* layout, const QString& root) {
  Images = new TImageListBox(panel);
  Images->setObjectName("Images");
  auto* row = new QWidget(panel);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  lblCollection = new QLabel(QStringLiteral("Collection:"), row);
  lblCollection->setObjectName("lblCollection");
  cbCollection = new QComboBox(row);
  cbCollection->setObjectName("cbCollection");
  btnBrowse = new QPushButton(QStringLiteral("..."), row);
  btnBrowse->setObjectName("btnBrowse");
  btnBrowse->setFixedWidth(28);
  h->addWidget(lblCollection);
  h->addWidget(cbCollection, 1);
  h->addWidget(btnBrowse);
  // The list takes the room the inherited layout kept for its stretch.
  if (layout->count() > 0 && layout->itemAt(0)->spacerItem()) delete layout->takeAt(0);
  layout->insertWidget(0, Images, 1);
  layout->insertWidget(1, row);
  SetRoot(root);
}

void TCollections::SetRoot(const QString& root) {
  root_ = root;
  folders_.clear();
  // Joined without a separator, so root must end in '/'.
  for (const QString& name : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase))
    folders_ << root + name;
  const QSignalBlocker block(cbCollection);
  cbCollection->clear();
  for (const QString& folder : folders_) cbCollection->addItem(QDir(folder).dirName());
  cbCollection->addItem(kAllCollections);
  // Adding items to an empty combo selects the first one; this puts it back to no selection.
  cbCollection->setCurrentIndex(-1);
}

// The path is escaped and anchored, so a dot or bracket in a folder name matches literally and a
// partial path does not match.
int TCollections::IndexOf(const QString& folder) const {
  return int(folders_.indexOf(QRegularExpression(
      QStringLiteral("^") + QRegularExpression::escape(folder) + QStringLiteral("$"),
      QRegularExpression::CaseInsensitiveOption)));
}

void TCollections::LoadCollection(layers::IVantorController* controller, const QString& folder) {
  TBusyCursor busy(controller);
  const QSignalBlocker block(cbCollection);
  // A folder outside the root gives -1: the combo shows no selection, but the pictures are still
  // listed.
  cbCollection->setCurrentIndex(IndexOf(folder));
  Images->LoadList(folder);
}

void TCollections::Select(layers::IVantorController* controller, int index) {
  {
    // The inner scope ends the blocking before the load; the call below does what the signal would
    // have done.
    const QSignalBlocker block(cbCollection);
    cbCollection->setCurrentIndex(index);
  }
  cbCollectionSelect(controller);
}

void TCollections::cbCollectionSelect(layers::IVantorController* controller) {
  const int index = cbCollection->currentIndex();
  if (index < 0) {
    Images->ClearItems();
    return;
  }
  TBusyCursor busy(controller);
  const QString text = cbCollection->itemText(index);
  if (text != kAllCollections) {
    Images->LoadList(root_ + text);
    return;
  }
  // AppendList adds to what is there, so the list is emptied once before the folders are joined.
  Images->ClearItems();
  for (int i = 0; i < cbCollection->count(); ++i) {
    if (cbCollection->itemText(i) == kAllCollections) break;
    Images->AppendList(root_ + cbCollection->itemText(i));
  }
}

QString BrowsePicture(layers::IVantorController* controller) {
  auto* window = dynamic_cast<app::TVantor*>(controller);
  // Also covers a null controller, for which the cast gives null.
  if (!window) return QString();
  return window->FileCommands().UI().OpenFileName(
      app::TFileDialogSpec{app::kOpenDialogFilter, QString(), QString(), QString(), true});
}

}  // namespace features
