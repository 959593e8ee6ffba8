/*
 * Gives a GoogleTest test temporary user folders and default options, with helpers for whole files
 * inside them. The folder member is built before SetUp, which stops the test if the folder is
 * unusable and otherwise resets the global options.
 */
#pragma once
// Every test gets its own configuration, data and documents folders and default settings.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include "UserFolders.h"

#include "app/Options.h"

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* os) {
  *os << '{';
  for (const QString& text : list) *os << " \"" << text.toStdString() << '"';
  *os << " }";
}

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folders_.IsValid());
    app::AppOptions = app::TOptions{};
  }

  QString Path(const QString& relative) const { return folders_.Path(relative); }

  // A file that cannot be opened gives an empty array, just like an empty file.
  static QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  static void WriteAll(const QString& path, const QByteArray& data) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
  }

 private:
  TScopedUserFolders folders_;
};
