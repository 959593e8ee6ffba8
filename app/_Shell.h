#pragma once
// Shell integration on freedesktop desktops, all under $XDG_DATA_HOME (~/.local/share when
// unset):
//   mime/packages/QVP.Project.xml     the project MIME type application/x-qvp-project for *.qvp
//   applications/QVP.Project.desktop  opens project files with the program
//   applications/Mugwright.Caricaturize.desktop  the "Caricaturize" action on picture files
// After a change the caches are rebuilt with update-mime-database / update-desktop-database when
// they are installed. Failures are swallowed; nothing is ever unregistered.
#include <QString>

namespace app {

inline const QString kProjectMimeType = QStringLiteral("application/x-qvp-project");

// $XDG_DATA_HOME (absolute) or ~/.local/share.
QString DataHome();

// Exec value that runs program with one file: the quoted program path and %f, escaped so that
// a desktop-entry reader gets the path back unchanged whatever characters it holds.
QString DesktopExecLine(const QString& program);

// Registers a file type: a MIME type named mimeType for "*" + extension with the description
// as its comment, and a desktop entry named after fileTypeName that opens such files with the
// running program.
void RegisterFileType(const QString& extension, const QString& fileTypeName, const QString& description,
                      const QString& mimeType = kProjectMimeType);

// Adds verb as a desktop action on the MIME type the system knows for extension; an extension
// without a known type is left alone. Types added earlier stay listed.
void AddShellVerb(const QString& extension, const QString& verb);

// The project file type when project is true, the "Caricaturize" verb on ".bmp", ".gif", ".png",
// ".jpg", ".jpeg" when caricaturize is true.
void RegisterShellExtensions(bool project, bool caricaturize);
void InstallShellExtensions();

}  // namespace app
