#pragma once
// Helpers shared by the test programs.

#include <QByteArray>
#include <QString>

#include <cstdio>

namespace testsupport {

// Source tree and build tree of this checkout.
QString sourcePath(const QString& relative = QString());
QString buildPath(const QString& relative = QString());

// Where tests save screen grabs for a reviewer: <build>/screens/<name>.png
QString screenshotPath(const QString& name);

bool writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);
// What a stream the test writes to (a trace file) holds so far, as UTF-8;
// the stream is left at its end.
QString readStream(std::FILE* file);

// Compiles a .ts translation source into a .qm file with lrelease.
bool compileTranslation(const QString& tsFile, const QString& qmFile);

// Compiles the demo installation's English translation into `folder` and
// installs it in the program's translator; false when lrelease failed.
bool installEnglish(const QString& folder);

// The syslang.ini section of data packs released today, and a syslang.ini
// holding only it: the main window's start-up checks show no update reminder.
QByteArray currentDataPacksSection();
bool writeCurrentDataPacks(const QString& syslangPath);

} // namespace testsupport
