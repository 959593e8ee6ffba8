#pragma once
// The picture collections of the background and overlay panels: the sub-folders of one folder
// beside the program, offered in a drop-down list ("(all)" last) over a thumbnail list, with a
// button to browse to any picture.
#include <QString>
#include <QStringList>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace layers {
class IVantorController;
}

namespace features {

class TImageListBox;

inline const QString kAllCollections = QStringLiteral("(all)");

class TCollections {
 public:
  // Builds the controls into the panel's layout (the list on top, the row below it) and lists
  // the immediate sub-folders of root (a folder path with a trailing '/').
  TCollections(QWidget* panel, QVBoxLayout* layout, const QString& root);

  // Re-reads the collections of another root (tests; the program's is beside the executable).
  void SetRoot(const QString& root);
  const QString& Root() const { return root_; }
  // Full folder paths, in combo order.
  const QStringList& Folders() const { return folders_; }
  // Index of a full folder path (ignoring letter case), or -1.
  int IndexOf(const QString& folder) const;

  // Selects the folder's item and lists its pictures, with the busy cursor.
  void LoadCollection(layers::IVantorController* controller, const QString& folder);
  // Selects the item (-1: none) and lists what it names.
  void Select(layers::IVantorController* controller, int index);
  // Lists the selected item's pictures: one folder, or every collection for "(all)".
  void cbCollectionSelect(layers::IVantorController* controller);

  TImageListBox* Images;
  QLabel* lblCollection;
  QComboBox* cbCollection;
  QPushButton* btnBrowse;

 private:
  QString root_;
  QStringList folders_;
};

// The busy cursor (through the controller) for the object's life, restored also when an error
// passes; inside another busy spell it leaves the cursor to that one.
class TBusyCursor {
 public:
  explicit TBusyCursor(layers::IVantorController* controller);
  ~TBusyCursor();
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;

 private:
  layers::IVantorController* c_;
};

// The main window's picture-open dialog; empty when cancelled or when there is no window.
QString BrowsePicture(layers::IVantorController* controller);

// The program's folder of collections of that kind, e.g. "Graphics/Backgrounds/".
QString GraphicsFolder(const QString& kind);

}  // namespace features
