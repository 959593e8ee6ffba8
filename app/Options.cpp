/*
 * Keeps the program's settings in the global AppOptions and moves them to and from an INI file.
 * LoadOptions hands an existing file, wrapped in a TIniSettingsKey, to ReadOptions, which
 * overwrites just the values it finds. SaveOptions goes the other way through WriteOptions and
 * then passes two flags on to the shell registration. ReadOptions and WriteOptions see only
 * ISettingsKey, so they do not depend on the storage behind it. The recent-files list travels as
 * one text with '|' after each entry.
 */
#include "app/Options.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include "app/_Shell.h"

namespace app {

TOptions AppOptions;

// Compares exactly, letter case included: "On" or an empty text ends as Prompt.
TAutoResize TOptions::AutoResizeMode() const {
  if (AutoResize == QLatin1String("on")) return TAutoResize::On;
  if (AutoResize == QLatin1String("off")) return TAutoResize::Off;
  return TAutoResize::Prompt;
}

TIniSettingsKey::TIniSettingsKey(QSettings& settings, const QString& group) : settings_(settings), group_(group) {}

// With an empty group the bare name goes to the file's top level; with "PrintOptions" a name "X"
// becomes "PrintOptions/X", which QSettings keeps in that section.
QString TIniSettingsKey::Path(const QString& name) const {
  return group_.isEmpty() ? name : group_ + QLatin1Char('/') + name;
}

std::optional<QString> TIniSettingsKey::ReadString(const QString& name) const {
  QVariant value = settings_.value(Path(name));
  if (!value.isValid()) return std::nullopt;
  // An unquoted text with commas comes back from the INI reader as a list.
  if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(QLatin1Char(','));
  return value.toString();
}

// Goes through text because a value read from the file arrives as a string, while one set earlier
// on the same QSettings is still an int. "12" gives 12; "abc", "1,2" or a number beyond the int
// range gives nothing, so the caller keeps its value.
std::optional<int> TIniSettingsKey::ReadInteger(const QString& name) const {
  QVariant value = settings_.value(Path(name));
  if (!value.isValid() || value.typeId() == QMetaType::QStringList) return std::nullopt;
  bool ok = false;
  int number = value.toString().trimmed().toInt(&ok);
  if (!ok) return std::nullopt;
  return number;
}

void TIniSettingsKey::WriteString(const QString& name, const QString& value) { settings_.setValue(Path(name), value); }

void TIniSettingsKey::WriteInteger(const QString& name, int value) { settings_.setValue(Path(name), value); }

QString ConfigHome() {
  QString home = qEnvironmentVariable("XDG_CONFIG_HOME");
  // An unset variable gives an empty string, which is not absolute, so it takes the same fallback
  // as a relative path.
  if (QDir::isAbsolutePath(home)) return QDir::cleanPath(home);
  return QDir::homePath() + QStringLiteral("/.config");
}

QString SettingsFilePath() { return ConfigHome() + QStringLiteral("/Orrinack/Vantor/6.ini"); }

std::unique_ptr<QSettings> OpenSettings(bool create) {
  QString path = SettingsFilePath();
  if (!create && !QFileInfo::exists(path)) return nullptr;
  return std::make_unique<QSettings>(path, QSettings::IniFormat);
}

QString RecentFilesToString(const QStringList& files) {
  QString text;
  for (const QString& file : files) text += file + QLatin1Char('|');
  return text;
}

QStringList RecentFilesFromString(const QString& text) {
  QStringList files = text.split(QLatin1Char('|'));
  // split returns at least one element even for an empty text, so last() is valid. "a|b|" splits
  // into a, b and an empty tail, which is dropped; "a|b" keeps both; "" ends as an empty list.
  if (files.last().isEmpty()) files.removeLast();
  // A list edited by hand may be longer than the menu; keep the newest entries.
  while (files.size() > kMaxRecentFiles) files.removeLast();
  return files;
}

namespace {

void ReadBool(const ISettingsKey& key, const char* name, bool& value) {
  if (std::optional<int> number = key.ReadInteger(QLatin1String(name))) value = *number != 0;
}

void ReadInt(const ISettingsKey& key, const char* name, int& value) {
  if (std::optional<int> number = key.ReadInteger(QLatin1String(name))) value = *number;
}

void ReadText(const ISettingsKey& key, const char* name, QString& value) {
  if (std::optional<QString> text = key.ReadString(QLatin1String(name))) value = *text;
}

}  // namespace

void ReadOptions(const ISettingsKey& key, TOptions& options) {
  ReadText(key, "AutoResize", options.AutoResize);
  // A value that is present but empty clears the list; only a missing one leaves it alone.
  if (std::optional<QString> list = key.ReadString(QStringLiteral("MRUList")))
    options.RecentFiles = RecentFilesFromString(*list);
  ReadBool(key, "Updates.CheckAtStartup", options.UpdatesCheckAtStartup);
  ReadBool(key, "Shell.Caricaturize", options.ShellCaricaturize);
  ReadBool(key, "Shell.QVP", options.ShellQVP);
  ReadBool(key, "UI.ShowToolTip", options.UIShowToolTip);
  ReadBool(key, "UI.StandartPanel", options.UIStandartPanel);
  ReadBool(key, "UI.AnimatePanel", options.UIAnimatePanel);
  ReadText(key, "UI.AnimationEffect", options.UIAnimationEffect);
  ReadInt(key, "Alpha.Body", options.AlphaBody);
  ReadInt(key, "Alpha.Face", options.AlphaFace);
  ReadText(key, "Web.EmailForm", options.WebEmailForm);
  ReadText(key, "Web.Tutorial", options.WebTutorial);
  ReadText(key, "Web.Site", options.WebSite);
  ReadText(key, "Updates.BaseAddress", options.UpdatesBaseAddress);
  ReadText(key, "Updates.User", options.UpdatesUser);
  ReadText(key, "Updates.Password", options.UpdatesPassword);
  ReadText(key, "Updates.SigningKey", options.UpdatesSigningKey);
}

void WriteOptions(ISettingsKey& key, const TOptions& options, bool full) {
  // Without full these four names are not touched, so whatever the file already holds for them
  // survives the save.
  if (full) {
    key.WriteString(QStringLiteral("AutoResize"), options.AutoResize);
    key.WriteInteger(QStringLiteral("Updates.CheckAtStartup"), options.UpdatesCheckAtStartup ? 1 : 0);
    key.WriteInteger(QStringLiteral("Shell.Caricaturize"), options.ShellCaricaturize ? 1 : 0);
    key.WriteInteger(QStringLiteral("Shell.QVP"), options.ShellQVP ? 1 : 0);
  }
  key.WriteString(QStringLiteral("MRUList"), RecentFilesToString(options.RecentFiles));
  key.WriteInteger(QStringLiteral("UI.StandartPanel"), options.UIStandartPanel ? 1 : 0);
  key.WriteInteger(QStringLiteral("UI.AnimatePanel"), options.UIAnimatePanel ? 1 : 0);
  key.WriteInteger(QStringLiteral("UI.ShowToolTip"), options.UIShowToolTip ? 1 : 0);
  key.WriteString(QStringLiteral("UI.AnimationEffect"), options.UIAnimationEffect);
  key.WriteInteger(QStringLiteral("Alpha.Body"), options.AlphaBody);
  key.WriteInteger(QStringLiteral("Alpha.Face"), options.AlphaFace);
}

void LoadOptions() {
  std::unique_ptr<QSettings> settings = OpenSettings(false);
  if (!settings) return;
  ReadOptions(TIniSettingsKey(*settings), AppOptions);
}

void SaveOptions(bool full) {
  {
    std::unique_ptr<QSettings> settings = OpenSettings(true);
    TIniSettingsKey key(*settings);
    WriteOptions(key, AppOptions, full);
    settings->sync();  // a failure to write is not reported
  }
  // Runs after every save, full or not, and takes the flags from memory, so it does not depend on
  // the write having succeeded.
  RegisterShellExtensions(AppOptions.ShellQVP, AppOptions.ShellCaricaturize);
}

int IndexOfRecentFile(const QString& path) {
  return static_cast<int>(AppOptions.RecentFiles.indexOf(path));
}

void AddRecentFile(const QString& path) {
  QStringList& files = AppOptions.RecentFiles;
  int i = IndexOfRecentFile(path);
  // From here on i is the slot to give up: the entry's old place, a new empty slot, or the oldest
  // entry when the list is full (index 7 of 8).
  if (i == -1) {
    if (files.size() < kMaxRecentFiles) files.append(QString());
    i = static_cast<int>(files.size()) - 1;
  }
  // Shifts from the back so that no entry is overwritten before it is copied. Adding C to A, B, C:
  // i is 2, the loop gives A, A, B, and the last assignment C, A, B.
  for (int j = i; j > 0; --j) files[j] = files[j - 1];
  files[0] = path;
}

}  // namespace app
