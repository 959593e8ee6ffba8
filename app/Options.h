#pragma once
// The settings store: one set of values, loaded once and written back as the program runs.
// They live in an INI file, $XDG_CONFIG_HOME/Orrinack/Vantor/6.ini (~/.config when the variable
// is unset), whose path mirrors the key "SOFTWARE\Orrinack\Vantor\6": its values sit in the
// file's [General] section, the sub-key "PrintOptions" is the [PrintOptions] section.
// Booleans are stored as integers 0 and 1; any non-zero integer reads back as true.
// User-interface thread only: AppOptions and the settings files are not guarded, so worker
// threads (the pool's, the caricature wizard's, the update check's) get the values they need
// as arguments instead.
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QSettings;

namespace app {

inline constexpr int kMaxRecentFiles = 8;

enum class TAutoResize { On, Off, Prompt };

struct TOptions {
  QString AutoResize = QStringLiteral("off");  // "on", "off", any other text asks first
  QStringList RecentFiles;                     // most recent first, at most kMaxRecentFiles
  bool UpdatesCheckAtStartup = true;
  bool ShellCaricaturize = true;
  bool ShellQVP = true;
  bool UIShowToolTip = true;
  bool UIStandartPanel = true;
  bool UIAnimatePanel = false;
  QString UIAnimationEffect = QStringLiteral("[ RANDOM ] - Random selection");
  int AlphaBody = 8;
  int AlphaFace = 15;
  // The web form the e-mail command opens; read from the settings, never written.
  QString WebEmailForm = QStringLiteral("https://www.mugwright.org/send-a-picture");
  // The video tutorial and the maker's site (Help menu, about box); read, never written.
  QString WebTutorial = QStringLiteral("https://www.mugwright.org/tutorial");
  QString WebSite = QStringLiteral("https://www.mugwright.org/");
  // The installation's update service: its address, basic-authentication user and password and
  // the publisher's Ed25519 public key (hex). Read, never written, never shown; none is built in.
  QString UpdatesBaseAddress;
  QString UpdatesUser;
  QString UpdatesPassword;
  QString UpdatesSigningKey;

  // What "AutoResize" asks for: anything but "on" and "off" means ask.
  TAutoResize AutoResizeMode() const;
};

// The program's settings.
extern TOptions AppOptions;

// One settings key: values by name, integers and strings.
class ISettingsKey {
 public:
  virtual ~ISettingsKey() = default;
  // Empty when the value is missing or not of the asked kind.
  virtual std::optional<QString> ReadString(const QString& name) const = 0;
  virtual std::optional<int> ReadInteger(const QString& name) const = 0;
  virtual void WriteString(const QString& name, const QString& value) = 0;
  virtual void WriteInteger(const QString& name, int value) = 0;
};

// A key on a QSettings INI file, at the file's top level or in one section (group).
class TIniSettingsKey : public ISettingsKey {
 public:
  TIniSettingsKey(QSettings& settings, const QString& group = QString());
  std::optional<QString> ReadString(const QString& name) const override;
  std::optional<int> ReadInteger(const QString& name) const override;
  void WriteString(const QString& name, const QString& value) override;
  void WriteInteger(const QString& name, int value) override;

 private:
  QString Path(const QString& name) const;
  QSettings& settings_;
  QString group_;
};

// $XDG_CONFIG_HOME (absolute) or ~/.config.
QString ConfigHome();
// The settings file and the section of the "PrintOptions" sub-key.
QString SettingsFilePath();
inline const QString kPrintOptionsGroup = QStringLiteral("PrintOptions");
// Opens the settings file; with create false returns nullptr when it does not exist.
std::unique_ptr<QSettings> OpenSettings(bool create);

// "MRUList": every entry followed by "|".
QString RecentFilesToString(const QStringList& files);
// Splits at each "|"; text after the last "|" counts only when not empty. Keeps the first
// kMaxRecentFiles entries.
QStringList RecentFilesFromString(const QString& text);

// Reads every value present into options; the rest keep what they had.
void ReadOptions(const ISettingsKey& key, TOptions& options);
// Writes the full-only values first when full, then those of every save, in a fixed order.
void WriteOptions(ISettingsKey& key, const TOptions& options, bool full);

// Loads AppOptions from the settings file without creating it; a missing file or value keeps
// the default.
void LoadOptions();
// Writes AppOptions (creating the file) and then renews the shell registrations the settings
// ask for. A file that cannot be written is silently skipped.
void SaveOptions(bool full);

int IndexOfRecentFile(const QString& path);  // exact, case-sensitive; -1 when absent
void AddRecentFile(const QString& path);     // moves or inserts path at the top

}  // namespace app
