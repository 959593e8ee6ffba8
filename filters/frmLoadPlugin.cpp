/*
 * Asks for a plug-in folder and whether to include the folders below it. Nothing is loaded here:
 * the caller runs the form through Exec and, if it was accepted, reads Folder and
 * IncludeSubDirectories. The buttons merely close the form with a result, and the fields keep
 * their contents either way.
 */
#include "filters/frmLoadPlugin.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace filters {

std::function<int(TLoadPluginForm&)> TLoadPluginForm::Exec = [](TLoadPluginForm& form) { return form.exec(); };

TLoadPluginForm::TLoadPluginForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("LoadPluginForm"));
  setWindowTitle(QStringLiteral("Load Filters"));
  auto* group = new QGroupBox(QStringLiteral(" Plug-In Directory "), this);
  edtFolder = new QLineEdit(group);
  edtFolder->setObjectName(QStringLiteral("edtFolder"));
  auto* browse = new QPushButton(QStringLiteral("..."), group);
  browse->setObjectName(QStringLiteral("btnBrowse"));
  browse->setFixedWidth(32);
  auto* row = new QHBoxLayout(group);
  row->addWidget(edtFolder);
  row->addWidget(browse);
  chkSubDirs = new QCheckBox(QStringLiteral("Include sub-directories"), this);
  chkSubDirs->setObjectName(QStringLiteral("chkSubDirs"));
  chkSubDirs->setChecked(true);
  auto* load = new QPushButton(QStringLiteral("&Load"), this);
  load->setObjectName(QStringLiteral("btnLoad"));
  // Lets Enter in the folder field act as Load.
  load->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
  cancel->setObjectName(QStringLiteral("btnCancel"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(load);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addWidget(chkSubDirs);
  layout->addLayout(buttons);
  connect(browse, &QPushButton::clicked, this, &TLoadPluginForm::btnBrowseClick);
  connect(load, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Comes after the layouts are filled, because the height is taken from them.
  resize(420, sizeHint().height());
}

// The text exactly as typed or browsed; whether such a folder exists is not checked, so callers
// must expect an empty or wrong path.
QString TLoadPluginForm::Folder() const { return edtFolder->text(); }
void TLoadPluginForm::SetFolder(const QString& folder) { edtFolder->setText(folder); }
bool TLoadPluginForm::IncludeSubDirectories() const { return chkSubDirs->isChecked(); }

void TLoadPluginForm::btnBrowseClick() {
  // The browser opens at the folder already entered. Cancelling it returns an empty string, which
  // must not wipe out that entry.
  const QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("Select your PS plugin directory"),
                                                           edtFolder->text());
  if (!chosen.isEmpty()) edtFolder->setText(chosen);
}

}  // namespace filters
