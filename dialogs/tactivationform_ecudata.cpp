// Control-unit data of the activation dialog: the module asks to save the
// block it has read from the control unit (message kind 80) or to load a
// block to write into it (kind 81). The block travels between the module
// thread's buffer and a file under the card's ecudata folder; the module
// thread's ECU data state orders the exchange.

#include "core/installedfile.h"
#include "dialogs/tactivationform.h"

#include "core/atomicfile.h"
#include "core/globals.h"
#include "core/ttranslator.h"
#include "dialogs/dialogslog.h"
#include "link/leggikvom1.h"
#include "shell/commonarea.h"
#include "shell/genericpluginform.h"
#include "widgets/appmainwidget.h"
#include "widgets/messageboxes.h"
#include "widgets/tselectbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <optional>

namespace {

// ECU data states shared with the module thread.
constexpr int STATE_IDLE = 0;
constexpr int STATE_CHOSEN = 1;
constexpr int STATE_MOVED = 2;
constexpr int STATE_SAVED = 3;
constexpr int STATE_LOADED = -1;

constexpr int MAX_SAME_NAME = 1000;

} // namespace

QString TActivationForm::ecuDataDirectory()
{
    return strSubDirFiles + QStringLiteral("plugins/diagnosi/ecudata");
}

QString TActivationForm::fileNamePart(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            continue;
        out.append(c);
    }
    while (out.startsWith(QLatin1Char('.')))
        out.remove(0, 1);
    return out;
}

QString TActivationForm::ecuDataFileName(const TCarDatabase& car, const QDateTime& when)
{
    return when.toString(QStringLiteral("yyyy-MM-dd hh-mm-ss")) + QLatin1Char(' ') + fileNamePart(car.strMarca)
           + QLatin1Char('-') + fileNamePart(car.strModello) + QLatin1Char('-') + fileNamePart(car.strEcuTitle2)
           + QLatin1Char('-') + fileNamePart(QGenericForm::descrizioneImpianto(car.iPlantCode))
           + QStringLiteral(".bin");
}

QString TActivationForm::freeFilePath(const QString& path)
{
    if (!QFileInfo::exists(path))
        return path;
    QString stem = path;
    if (stem.endsWith(QLatin1String(".bin")))
        stem.chop(4);
    for (int n = 2; n < MAX_SAME_NAME; ++n) {
        const QString candidate = stem + QStringLiteral(" (%1).bin").arg(n);
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
    return QString();
}

bool TActivationForm::confirmBox(const QString& text)
{
    // Over the main window; the dialog may go while the box waits (the
    // screen that opened it destroyed), and then answers false.
    auto box = std::make_unique<TMessageBox>(appMainWidget(), m_imageDir, 520, 400, m_scale, 0, 0, true);
    box->moveCenterParentWidget(false);
    box->setCaption(translated(QStringLiteral("Attenzione")));
    box->setText(translated(text), false);
    box->init(true, true, true, true);
    return messagebox::ask(std::move(box), this).has_value();
}

void TActivationForm::saveEcuData()
{
    if (!m_kvom || m_kvom->iEcuDataState.load() != STATE_MOVED)
        return;
    m_lastSavedFile.clear();
    const QString dir = ecuDataDirectory();
    bool saved = false;
    if (QDir().mkdir(dir) || QFileInfo(dir).isDir()) {
        const TCarDatabase car = CommonArea ? CommonArea->carDatabase : TCarDatabase::null;
        const QString path = freeFilePath(dir + QLatin1Char('/') + ecuDataFileName(car, QDateTime::currentDateTime()));
        const int length = qBound(0, m_kvom->iEcuDataLength.load(), static_cast<int>(sizeof m_kvom->ecuDataBuffer));
        TAtomicFile file(path);
        if (!path.isEmpty() && file.open()
            && file.write(reinterpret_cast<const char*>(m_kvom->ecuDataBuffer), length) && file.commit()) {
            saved = true;
            m_lastSavedFile = path;
        } else {
            qCWarning(lcDialogs, "control-unit data cannot be saved to %s: %s", qPrintable(path),
                      qPrintable(file.errorString()));
        }
    } else {
        qCWarning(lcDialogs, "the control-unit data folder %s cannot be made", qPrintable(dir));
    }
    // A block that did not reach the card is not reported as saved. The
    // module, which outlives the dialog, is told once the box is read,
    // whether or not the dialog is still there.
    kvomThread* const module = m_kvom;
    static_cast<void>(confirmBox(saved ? QStringLiteral("Dati salvati") : QStringLiteral("Dati non salvati")));
    module->setEcuDataState(STATE_SAVED);
}

void TActivationForm::loadEcuData()
{
    if (!m_kvom)
        return;
    const int state = m_kvom->iEcuDataState.load();
    if (state == STATE_MOVED) {
        m_kvom->setEcuDataState(STATE_LOADED);
        return;
    }
    if (state != STATE_IDLE)
        return;

    const QString dir = ecuDataDirectory() + QLatin1Char('/');
    const QStringList names = QDir(dir).entryList({QStringLiteral("*.bin")}, QDir::Files,
                                                  QDir::Name | QDir::IgnoreCase);
    unsigned char bytes[sizeof m_kvom->ecuDataBuffer];
    int length = 0;
    int row = -1;
    kvomThread* const module = m_kvom;
    {
        // The dialog may go while the list waits (the screen that opened it
        // destroyed): the module, which outlives it, is then handed nothing.
        auto box = std::make_unique<TSelectBox>(appMainWidget(), m_imageDir, m_scale,
                                                translated(QStringLiteral("Selezione")), 1);
        box->moveCenterParentWidget(false);
        for (const QString& name : names)
            box->InserItem(name);
        const std::optional<int> chosen = messagebox::ask(std::move(box), this);
        if (!chosen) {
            module->handOverEcuData(bytes, length);
            return;
        }
        row = chosen.value_or(-1);
    }

    if (row >= 0 && row < names.size()) {
        QFile file(dir + names.at(row));
        const qint64 size = file.size();
        const qint64 capacity = sizeof m_kvom->ecuDataBuffer;
        if (size > capacity) {
            // The module's buffer takes no more: the file is refused and the
            // choice counts as cancelled.
            if (!confirmBox(QStringLiteral("File troppo grande: dati non caricati"))) {
                module->handOverEcuData(bytes, 0);
                return;
            }
        } else if (installedfile::open(file)) {
            const qint64 got = file.read(reinterpret_cast<char*>(bytes), capacity);
            // A file that cannot be read whole is not written to the control
            // unit in part or with the bytes of an earlier block.
            if (got == size) {
                length = static_cast<int>(got);
            } else {
                qCWarning(lcDialogs, "control-unit data %s cannot be read whole", qPrintable(file.fileName()));
            }
        } else {
            qCWarning(lcDialogs, "control-unit data %s cannot be read: %s", qPrintable(file.fileName()),
                      qPrintable(file.errorString()));
        }
    }
    // Nothing chosen goes over as no bytes; the state says chosen either way.
    m_kvom->handOverEcuData(bytes, length);
}
