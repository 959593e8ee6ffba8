/*
 * Registers the program with the desktop by writing small files below the user's data folder.
 * RegisterFileType writes a MIME package and a desktop entry for a file type; AddShellVerb
 * maintains one entry per verb, whose MIME list grows from call to call. Both write through
 * WriteIfChanged, and only a true result starts a cache tool through RunIfPresent, so registering
 * again with nothing new starts no process. RegisterShellExtensions selects the parts by its
 * flags.
 */
#include "app/_Shell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QXmlStreamWriter>

#include "app/Commons.h"

namespace app {

namespace {

QString ProjectEntryPath(const QString& fileTypeName) {
  return DataHome() + QStringLiteral("/applications/") + fileTypeName + QStringLiteral(".desktop");
}

QString VerbEntryPath(const QString& verb) {
  return DataHome() + QStringLiteral("/applications/Mugwright.") + verb + QStringLiteral(".desktop");
}

// Escapes for a desktop-entry value of type string.
QString EscapeDesktopString(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text) {
    switch (c.unicode()) {
      case '\\': out += QLatin1String("\\\\"); break;
      case '\n': out += QLatin1String("\\n"); break;
      case '\t': out += QLatin1String("\\t"); break;
      case '\r': out += QLatin1String("\\r"); break;
      default: out += c; break;
    }
  }
  // Readers ignore blanks after the '=', so a leading space has to be written as \s; later spaces
  // need no escape.
  if (out.startsWith(QLatin1Char(' '))) out.replace(0, 1, QLatin1String("\\s"));
  return out;
}

// Writes data unless the file already holds exactly it; true when the file changed.
bool WriteIfChanged(const QString& path, const QByteArray& data) {
  // False covers both "already up to date" and "could not be written"; in either case there is
  // nothing new for a cache tool to pick up.
  QFile existing(path);
  if (existing.open(QIODevice::ReadOnly) && existing.readAll() == data) return false;
  existing.close();
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
  // QSaveFile writes to a temporary file and replaces the target in commit, so a reader does not
  // meet a half-written entry. commit also returns false when the write before it failed.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(data);
  return file.commit();
}

// Runs a cache tool when it is installed; its failures do not matter to us.
void RunIfPresent(const QString& tool, const QString& folder) {
  QString program = QStandardPaths::findExecutable(tool);
  if (program.isEmpty()) return;
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, {folder});
  // The caller is blocked meanwhile: up to 10 seconds for the start and 30 for the run, then the
  // tool is killed and given one more second to end.
  if (!process.waitForStarted(10000)) return;
  if (!process.waitForFinished(30000)) {
    process.kill();
    process.waitForFinished(1000);
  }
}

// The MIME types listed in a desktop entry's [Desktop Entry] group.
QStringList ListedMimeTypes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  QStringList types;
  bool inEntry = false;
  while (!file.atEnd()) {
    QString line = QString::fromUtf8(file.readLine()).trimmed();
    if (line.startsWith(QLatin1Char('['))) {
      // Any other group header, such as that of a desktop action, switches collecting off again.
      inEntry = line == QLatin1String("[Desktop Entry]");
    } else if (inEntry && line.startsWith(QLatin1String("MimeType"))) {
      int equals = line.indexOf(QLatin1Char('='));
      // startsWith also lets through "MimeTypes=" or "MimeType[de]="; the exact comparison of the
      // part before '=' rejects them.
      if (equals < 0 || line.left(equals).trimmed() != QLatin1String("MimeType")) continue;
      for (const QString& type : line.mid(equals + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!types.contains(type.trimmed())) types.append(type.trimmed());
    }
  }
  return types;
}

}  // namespace

QString DataHome() {
  QString home = qEnvironmentVariable("XDG_DATA_HOME");
  if (QDir::isAbsolutePath(home)) return QDir::cleanPath(home);
  return QDir::homePath() + QStringLiteral("/.local/share");
}

// For /a$b the loop gives /a\$b, and the string escape then doubles the backslash: "/a\\$b" %f. A
// backslash in the path thus ends up as four. The %f is appended after the loop, so its percent
// sign is not doubled.
QString DesktopExecLine(const QString& program) {
  // Quoted-argument escapes first, then the string escapes of the file format on top.
  QString quoted;
  for (QChar c : program) {
    switch (c.unicode()) {
      case '"': case '`': case '$': case '\\': quoted += QLatin1Char('\\'); quoted += c; break;
      case '%': quoted += QLatin1String("%%"); break;
      default: quoted += c; break;
    }
  }
  return EscapeDesktopString(QLatin1Char('"') + quoted + QLatin1String("\" %f"));
}

void RegisterFileType(const QString& extension, const QString& fileTypeName, const QString& description,
                      const QString& mimeType) {
  QByteArray xml;
  QXmlStreamWriter writer(&xml);
  writer.setAutoFormatting(true);
  writer.writeStartDocument();
  // No element is open yet, so the namespace is attached to the next one, mime-info.
  writer.writeDefaultNamespace(QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info"));
  writer.writeStartElement(QStringLiteral("mime-info"));
  writer.writeStartElement(QStringLiteral("mime-type"));
  writer.writeAttribute(QStringLiteral("type"), mimeType);
  writer.writeTextElement(QStringLiteral("comment"), description);
  writer.writeEmptyElement(QStringLiteral("glob"));
  writer.writeAttribute(QStringLiteral("pattern"), QLatin1Char('*') + extension);
  writer.writeEndElement();
  writer.writeEndElement();
  writer.writeEndDocument();
  if (WriteIfChanged(DataHome() + QStringLiteral("/mime/packages/") + fileTypeName + QStringLiteral(".xml"), xml))
    RunIfPresent(QStringLiteral("update-mime-database"), DataHome() + QStringLiteral("/mime"));

  // One arg call with all the texts replaces them in a single pass; chained calls would also
  // replace a "%2" that came in with an inserted text, such as the program path.
  QString entry = QStringLiteral("[Desktop Entry]\n"
                                 "Type=Application\n"
                                 "Name=%1\n"
                                 "Comment=%2\n"
                                 "Exec=%3\n"
                                 "MimeType=%4;\n"
                                 "NoDisplay=true\n")
                      .arg(EscapeDesktopString(ApplicationTitle()), EscapeDesktopString(description),
                           DesktopExecLine(ProgramFilePath()), mimeType);
  if (WriteIfChanged(ProjectEntryPath(fileTypeName), entry.toUtf8()))
    RunIfPresent(QStringLiteral("update-desktop-database"), DataHome() + QStringLiteral("/applications"));
}

void AddShellVerb(const QString& extension, const QString& verb) {
  QMimeDatabase mimeDatabase;
  QList<QMimeType> known = mimeDatabase.mimeTypesForFileName(QLatin1Char('x') + extension);
  if (known.isEmpty()) return;

  QString path = VerbEntryPath(verb);
  // The entry is rewritten as a whole, so the types already in it are read back first. When two
  // extensions share a type, as .jpg and .jpeg normally do, the second call adds nothing to the
  // list.
  QStringList types = ListedMimeTypes(path);
  if (!types.contains(known.first().name())) types.append(known.first().name());

  QString exec = DesktopExecLine(ProgramFilePath());
  QString name = EscapeDesktopString(verb);
  // The verb stands unescaped in Actions and in the group header, because the two must be
  // identical for a reader to match them; Name gets the escaped form.
  QString entry = QStringLiteral("[Desktop Entry]\n"
                                 "Type=Application\n"
                                 "Name=%1\n"
                                 "Exec=%2\n"
                                 "MimeType=%3;\n"
                                 "Actions=%4;\n"
                                 "NoDisplay=true\n"
                                 "\n"
                                 "[Desktop Action %4]\n"
                                 "Name=%1\n"
                                 "Exec=%2\n")
                      .arg(name, exec, types.join(QLatin1Char(';')), verb);
  if (WriteIfChanged(path, entry.toUtf8()))
    RunIfPresent(QStringLiteral("update-desktop-database"), DataHome() + QStringLiteral("/applications"));
}

void RegisterShellExtensions(bool project, bool caricaturize) {
  if (project) RegisterFileType(QStringLiteral(".qvp"), QStringLiteral("QVP.Project"), QStringLiteral("Pellamy Project"));
  if (caricaturize) {
    for (const char* extension : {".bmp", ".gif", ".png", ".jpg", ".jpeg"})
      AddShellVerb(QLatin1String(extension), QStringLiteral("Caricaturize"));
  }
}

// Registers both parts whatever the settings say.
void InstallShellExtensions() { RegisterShellExtensions(true, true); }

}  // namespace app
