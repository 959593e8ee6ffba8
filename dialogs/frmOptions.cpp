/*
 * Edits a few program settings in a modal dialog, with TOptionsModel as the step between the
 * stored options and the controls. ReadOptions fills a model from the options and sets the
 * controls from it; WriteOptions goes the other way through Model. ToolsOptionsExecute runs the
 * whole round on the global AppOptions and saves them once the dialog is accepted.
 */
#include "dialogs/frmOptions.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/Commons.h"
#include "app/Options.h"
#include "app/window/frmMain.h"
#include "dialogs/DialogSupport.h"

namespace dialogs {

// The text is compared exactly, case included, so at most one of the three flags comes out true
// and a value such as "On" leaves all of them false.
void TOptionsModel::Read(const app::TOptions& options) {
  AutoResizeOn = options.AutoResize == QLatin1String("on");
  AutoResizeOff = options.AutoResize == QLatin1String("off");
  AutoResizePrompt = options.AutoResize == QLatin1String("prompt");
  CheckUpdates = options.UpdatesCheckAtStartup;
  ShellCaricaturize = options.ShellCaricaturize;
  ShellQVP = options.ShellQVP;
}

void TOptionsModel::Write(app::TOptions& options) const {
  // On is tested before Off, and no flag at all falls through to "prompt". A stored value that
  // Read did not recognise is thus replaced by "prompt" on OK, unless the user picked another
  // button.
  options.AutoResize = AutoResizeOn ? QStringLiteral("on") : AutoResizeOff ? QStringLiteral("off") : QStringLiteral("prompt");
  options.UpdatesCheckAtStartup = CheckUpdates;
  options.ShellCaricaturize = ShellCaricaturize;
  options.ShellQVP = ShellQVP;
}

TOptionsDialog::TOptionsDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("OptionsDialog"));
  setWindowTitle(QStringLiteral("%1 Options").arg(app::ApplicationTitle()));
  setModal(true);

  auto* pages = new QTabWidget(this);
  auto* page = new QWidget(pages);
  pages->addTab(page, QStringLiteral("Options"));

  auto* imageGroup = new QGroupBox(QStringLiteral(" Image Handling "), page);
  auto* imageRow = new QHBoxLayout(imageGroup);
  imageRow->addWidget(new QLabel(QStringLiteral("Auto-resize large images:"), imageGroup));
  // The three buttons exclude each other because they share imageGroup as their parent.
  rbAROn = new QRadioButton(QStringLiteral("On"), imageGroup);
  rbAROn->setObjectName(QStringLiteral("rbAROn"));
  rbAROff = new QRadioButton(QStringLiteral("Off"), imageGroup);
  rbAROff->setObjectName(QStringLiteral("rbAROff"));
  rbARPrompt = new QRadioButton(QStringLiteral("Prompt"), imageGroup);
  rbARPrompt->setObjectName(QStringLiteral("rbARPrompt"));
  // The choice a dialog starts with until ReadOptions replaces it.
  rbARPrompt->setChecked(true);
  for (QRadioButton* b : {rbAROn, rbAROff, rbARPrompt}) imageRow->addWidget(b);
  imageRow->addStretch(1);

  auto* generalGroup = new QGroupBox(QStringLiteral(" General "), page);
  auto* generalColumn = new QVBoxLayout(generalGroup);
  cbAutoCheckUpdates = new QCheckBox(QStringLiteral("Check for updates when application starts"), generalGroup);
  cbAutoCheckUpdates->setObjectName(QStringLiteral("cbAutoCheckUpdates"));
  cbShellQVP = new QCheckBox(QStringLiteral("Register %1 as .QVP files handler").arg(app::ApplicationTitle()), generalGroup);
  cbShellQVP->setObjectName(QStringLiteral("cbShellQVP"));
  cbShellExt = new QCheckBox(QStringLiteral("Add \"Caricaturize\" command to supported graphics file types"), generalGroup);
  cbShellExt->setObjectName(QStringLiteral("cbShellExt"));
  for (QCheckBox* b : {cbAutoCheckUpdates, cbShellQVP, cbShellExt}) generalColumn->addWidget(b);

  auto* pageColumn = new QVBoxLayout(page);
  pageColumn->addWidget(imageGroup);
  pageColumn->addWidget(generalGroup);
  pageColumn->addStretch(1);

  const TAcceptRejectButtons buttons = AcceptRejectRow(*this, QStringLiteral("OK"), QStringLiteral("btnOK"),
                                                       QStringLiteral("btnCancel"));
  btnOK = buttons.Ok;
  btnCancel = buttons.Cancel;
  auto* column = new QVBoxLayout(this);
  column->addWidget(pages);
  column->addLayout(buttons.Row);
}

void TOptionsDialog::ReadOptions(const app::TOptions& options) {
  TOptionsModel m;
  m.Read(options);
  // Each button by itself: the group would not let all three be off.
  for (QRadioButton* b : {rbAROn, rbAROff, rbARPrompt}) b->setAutoExclusive(false);
  rbAROn->setChecked(m.AutoResizeOn);
  rbAROff->setChecked(m.AutoResizeOff);
  rbARPrompt->setChecked(m.AutoResizePrompt);
  // Switched back on so that a click clears the other two again. This checks no button by itself,
  // so an unrecognised value shows with none chosen.
  for (QRadioButton* b : {rbAROn, rbAROff, rbARPrompt}) b->setAutoExclusive(true);
  cbAutoCheckUpdates->setChecked(m.CheckUpdates);
  // The names differ here: cbShellExt carries ShellCaricaturize. Model has to use the same
  // pairing, or the two shell settings would swap on each OK.
  cbShellExt->setChecked(m.ShellCaricaturize);
  cbShellQVP->setChecked(m.ShellQVP);
}

// Takes the controls as they stand, so all three resize flags can be false; Write settles that
// case.
TOptionsModel TOptionsDialog::Model() const {
  TOptionsModel m;
  m.AutoResizeOn = rbAROn->isChecked();
  m.AutoResizeOff = rbAROff->isChecked();
  m.AutoResizePrompt = rbARPrompt->isChecked();
  m.CheckUpdates = cbAutoCheckUpdates->isChecked();
  m.ShellCaricaturize = cbShellExt->isChecked();
  m.ShellQVP = cbShellQVP->isChecked();
  return m;
}

void TOptionsDialog::WriteOptions(app::TOptions& options) const { Model().Write(options); }

void ToolsOptionsExecute(app::TVantor& window) {
  TOptionsDialog dialog(&window);
  dialog.ReadOptions(app::AppOptions);
  // When the dialog is not accepted AppOptions stays untouched and nothing is saved.
  if (!ShowModal(dialog)) return;
  dialog.WriteOptions(app::AppOptions);
  // A full save writes every setting: the window's own states go in as they are now, not as
  // they were at start.
  if (QAction* a = window.Action(QStringLiteral("_PanelMain"))) app::AppOptions.UIStandartPanel = a->isChecked();
  // Without such an action the stored value is kept as it was.
  if (QAction* a = window.Action(QStringLiteral("_PanelAnimate"))) app::AppOptions.UIAnimatePanel = a->isChecked();
  if (QAction* a = window.Action(QStringLiteral("_HelpTooltips"))) app::AppOptions.UIShowToolTip = a->isChecked();
  // Comes last because it saves AppOptions as they stand: the dialog's values and the window's
  // states must both be in by now.
  app::SaveOptions(true);
}

}  // namespace dialogs
