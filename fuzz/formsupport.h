#pragma once
// What the harnesses of forms and viewers share: the small tester's
// environment (scale 0.4, button pictures, the shared record with a usage
// logger, a font collector) made once in the scratch folder, and every
// modal dialog answered at once, so a damaged file that makes a form ask
// something never leaves the run waiting for a key.

#include "core/globals.h"
#include "core/ttavixlogger.h"
#include "demo/packer/images.h"
#include "fuzz/fuzzsupport.h"
#include "shell/commonarea.h"
#include "widgets/qgenericformmodal.h"
#include "widgets/tfontcollector.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QMetaObject>

namespace fuzzsupport {

// Rejects every other modal dialog (a plain message box, the number entry)
// as soon as it shows; the form dialogs are answered before they show.
class DialogCloser : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            auto* dialog = qobject_cast<QDialog*>(watched);
            if (dialog && !qobject_cast<QGenericFormModal*>(dialog) && dialog->windowModality() != Qt::NonModal)
                QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }
};

// Made once; the working folder is the scratch folder afterwards.
inline void setUpForms()
{
    static const bool ready = [] {
        QDir::setCurrent(scratch());
        scalefactory = 0.4f;
        imageType = QStringLiteral(".png");
        strImagesPath = scratch() + QStringLiteral("/img320");
        QDir().mkpath(strImagesPath);
        strConfigurationDirectory = scratch() + QStringLiteral("/default_configuration");
        QDir().mkpath(strConfigurationDirectory);
        strSubDirFiles.clear();
        packer::writePng(strImagesPath + QStringLiteral("/pok.png"),
                         packer::makeButtonStrip(30, 24, packer::StripSymbol::Check, QColor(40, 140, 60)));
        packer::writePng(strImagesPath + QStringLiteral("/pa.png"),
                         packer::makeButtonStrip(30, 24, packer::StripSymbol::Cross, QColor(190, 50, 40)));
        packer::writePng(strImagesPath + QStringLiteral("/prip.png"),
                         packer::makeButtonStrip(30, 24, packer::StripSymbol::Retry, QColor(60, 90, 180)));
        CommonArea = new TCommonAreaA();
        CommonArea->styleSettings.type = 1;
        CommonArea->pLogger = new TTavixLogger();
        fc = new TFontCollector(nullptr, "fontcollector");
        fc->loadSettings();
        QGenericFormModal::setModalAnswerer([](QGenericFormModal*) { return TModalAnswer{true, -1, 0}; });
        qApp->installEventFilter(new DialogCloser(qApp));
        return true;
    }();
    (void)ready;
}

// Runs what the event loop has queued (pieces of a progressive page,
// deferred layouts), a bounded number of rounds.
inline void settle(int rounds = 4)
{
    for (int i = 0; i < rounds; ++i)
        QCoreApplication::processEvents();
}

} // namespace fuzzsupport
