#pragma once
// What the dialog tests share: a 320 x 240 tester (scale 0.4) with a shared
// record, a font collector and button pictures in a private folder, and the
// Qt way to answer a modal dialog: a key sent from a single-shot timer to
// the active modal widget.

#include "demo/packer/images.h"
#include "shell/commonarea.h"
#include "shell/globals.h"
#include "tests/support/testsupport.h"
#include "widgets/tfontcollector.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace dialogtest {

class Environment
{
public:
    // styleType 0 uses pictures from the image folder, others paint.
    bool setUp(int styleType = 1)
    {
        if (!m_dir.isValid())
            return false;
        m_previousDir = QDir::currentPath();
        // The font collector keeps its size matches in the working folder.
        QDir::setCurrent(m_dir.path());
        scalefactory = 0.4f;
        imageType = QStringLiteral(".png");
        imageDir = m_dir.filePath(QStringLiteral("img320"));
        QDir().mkpath(imageDir);
        const bool pictures =
            packer::writePng(imageDir + QStringLiteral("/pok.png"),
                             packer::makeButtonStrip(32, 26, packer::StripSymbol::Check, QColor(40, 140, 60)))
            && packer::writePng(imageDir + QStringLiteral("/pa.png"),
                                packer::makeButtonStrip(32, 26, packer::StripSymbol::Cross, QColor(190, 50, 40)));
        strImagesPath = imageDir;
        CommonArea = new TCommonAreaA();
        CommonArea->styleSettings.type = styleType;
        fc = new TFontCollector(nullptr, "fontcollector");
        fc->loadSettings();
        return pictures;
    }

    ~Environment()
    {
        delete CommonArea;
        CommonArea = nullptr;
        delete fc;
        fc = nullptr;
        if (!m_previousDir.isEmpty())
            QDir::setCurrent(m_previousDir);
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    QString imageDir;

private:
    QTemporaryDir m_dir;
    QString m_previousDir;
};

// Runs fn on the active modal widget once the event loop of a dialog runs.
inline void whenModal(std::function<void(QWidget*)> fn, int delayMs = 0)
{
    QTimer::singleShot(delayMs, qApp, [fn]() {
        if (QWidget* w = QApplication::activeModalWidget())
            fn(w);
    });
}

// A full key stroke (press and release) to the active modal widget.
inline void keyToModal(int key, int delayMs = 0)
{
    whenModal([key](QWidget* w) { QTest::keyClick(w, static_cast<Qt::Key>(key)); }, delayMs);
}

inline bool saveScreen(QWidget* w, const QString& name)
{
    return w && w->grab().save(testsupport::screenshotPath(name));
}

// Closes whatever modal dialog is still open after a few seconds, so a
// failing test ends instead of waiting for ever. Lives for one test.
class ModalWatchdog
{
public:
    explicit ModalWatchdog(int ms = 5000)
    {
        m_timer.setInterval(ms);
        QObject::connect(&m_timer, &QTimer::timeout, [this]() {
            fired = true;
            for (int i = 0; i < 10; ++i) {
                QWidget* w = QApplication::activeModalWidget();
                if (!w)
                    break;
                w->close();
                w->hide();
            }
        });
        m_timer.start();
    }
    bool fired = false;

private:
    QTimer m_timer;
};

} // namespace dialogtest
