#pragma once
// "Load Filters": the folder to load plug-ins from and whether to look into its sub-folders.
#include <QDialog>

#include <functional>

class QCheckBox;
class QLineEdit;

namespace filters {

class TLoadPluginForm : public QDialog {
  Q_OBJECT

 public:
  explicit TLoadPluginForm(QWidget* parent = nullptr);

  QString Folder() const;
  void SetFolder(const QString& folder);
  bool IncludeSubDirectories() const;

  // Shows the window modally; tests replace it to answer without a display.
  static std::function<int(TLoadPluginForm&)> Exec;

 private:
  void btnBrowseClick();

  QLineEdit* edtFolder;
  QCheckBox* chkSubDirs;
};

}  // namespace filters
