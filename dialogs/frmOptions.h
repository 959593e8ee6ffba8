#pragma once
// "Mugwright 6 Options": how large pictures are treated, the update check at start and the two
// shell registrations.
#include <QDialog>

namespace app {
struct TOptions;
class TVantor;
}  // namespace app

class QCheckBox;
class QPushButton;
class QRadioButton;

namespace dialogs {

// The dialog's four settings, without a window. Each of the three large-picture buttons is
// set by itself, so a stored word that is none of the three leaves all of them off.
struct TOptionsModel {
  bool AutoResizeOn = false, AutoResizeOff = false, AutoResizePrompt = true;
  bool CheckUpdates = true, ShellCaricaturize = true, ShellQVP = true;

  void Read(const app::TOptions& options);
  // "on", else "off", else "prompt".
  void Write(app::TOptions& options) const;
};

class TOptionsDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TOptionsDialog(QWidget* parent = nullptr);

  // The settings into the controls and back.
  void ReadOptions(const app::TOptions& options);
  void WriteOptions(app::TOptions& options) const;
  TOptionsModel Model() const;

 private:
  QRadioButton* rbAROn;
  QRadioButton* rbAROff;
  QRadioButton* rbARPrompt;
  QCheckBox* cbAutoCheckUpdates;
  QCheckBox* cbShellQVP;
  QCheckBox* cbShellExt;
  QPushButton* btnOK;
  QPushButton* btnCancel;
};

// `_ToolsOptions`: on OK the settings are changed and all of them saved, the shell
// registrations renewed.
void ToolsOptionsExecute(app::TVantor& window);

}  // namespace dialogs
