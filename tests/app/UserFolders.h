#pragma once
// Points the user's configuration, data and documents folders at a fresh temporary folder for
// as long as it lives, so that a test never reads or writes the real settings or registrations.
// Usable from GoogleTest and Qt Test programs alike.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <utility>
#include <vector>

class TScopedUserFolders {
 public:
  TScopedUserFolders() {
    const std::pair<const char*, const char*> folders[] = {
        {"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "data"}, {"XDG_DOCUMENTS_DIR", "documents"}};
    for (const auto& [variable, folder] : folders) {
      saved_.push_back({variable, qEnvironmentVariableIsSet(variable), qgetenv(variable)});
      qputenv(variable, QFile::encodeName(dir_.filePath(QLatin1String(folder))));
    }
  }
  ~TScopedUserFolders() {
    for (const Saved& s : saved_) {
      if (s.wasSet) qputenv(s.variable, s.value);
      else qunsetenv(s.variable);
    }
  }
  TScopedUserFolders(const TScopedUserFolders&) = delete;
  TScopedUserFolders& operator=(const TScopedUserFolders&) = delete;

  bool IsValid() const { return dir_.isValid(); }
  QString Path(const QString& relative) const { return dir_.filePath(relative); }

 private:
  struct Saved {
    const char* variable;
    bool wasSet;
    QByteArray value;
  };
  QTemporaryDir dir_;
  std::vector<Saved> saved_;
};
