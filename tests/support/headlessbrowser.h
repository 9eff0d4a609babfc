#pragma once
// A headless Chromium run on a local page: a screen grab, or the page's DOM
// as the browser built it. Tests skip these steps where no Chromium is
// installed.

#include <QByteArray>
#include <QString>

namespace testsupport {

// The Chromium program on PATH, or an empty string.
QString chromiumProgram();

// Why a test leaves its browser steps out here, or an empty string when it
// takes them: no Chromium is installed, or this is a sanitizer build. Those
// runs look for faults of the program's own code, which a browser's reading
// of a page does not touch; each start of the browser costs seconds, and the
// plain build's run checks what it makes of the pages.
QString browserSkipReason();
// Whether this support library was built with a sanitizer (the test
// programs' own objects are those of the plain build).
bool sanitizedBuild();

// Grabs `page` (a local file) into the PNG `shot`; false with the reason in
// *error. Only a hang ends the wait: the browser decides its own pace.
bool chromiumScreenshot(const QString& page, const QString& shot, QString* error);

// The DOM of `page` after parsing (--dump-dom); false with the reason in
// *error, which names a non-zero exit.
bool chromiumDumpDom(const QString& page, QByteArray* dom, QString* error);

// Both of the above from one run of the browser, whose start costs seconds.
bool chromiumDumpDomAndScreenshot(const QString& page, QByteArray* dom, const QString& shot, QString* error);

} // namespace testsupport
