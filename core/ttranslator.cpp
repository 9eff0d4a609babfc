#include "core/ttranslator.h"

#include <QCoreApplication>
#include <QFile>
#include <QMutex>
#include <QTranslator>

TTranslator* TTranslator::m_pTranslator = nullptr;

TTranslator::TTranslator() = default;

TTranslator::~TTranslator()
{
    closeTranslator();
    if (m_pTranslator == this)
        m_pTranslator = nullptr;
}

TTranslator* TTranslator::getInstance()
{
    static QBasicMutex creation;
    QMutexLocker guard(&creation);
    if (!m_pTranslator)
        m_pTranslator = new TTranslator;
    return m_pTranslator;
}

QString TTranslator::getTranslation(const QString& text)
{
    if (!QCoreApplication::instance())
        return text;
    // Source texts are matched as the translation files store them (UTF-8),
    // so Italian sources with accents are found; an untranslated text comes
    // back exactly as given. The lookup goes through every translation the
    // application has installed (the most recent that holds the text wins),
    // not only ours. The application guards its list of translations, and
    // ours is removed from it before it is freed, so a lookup in another
    // thread never reads a freed translation.
    const QByteArray source = text.toUtf8();
    QReadLocker reading(&lookupLock);
    const QString result = QCoreApplication::translate("TTranslator", source.constData());
    return result == QString::fromUtf8(source) ? text : result;
}

void TTranslator::replaceTranslation(QTranslator* fresh)
{
    QTranslator* old;
    {
        // Once the pointer is swapped no new lookup can reach the old
        // translation, and taking the lock waited for those still in it.
        QWriteLocker writing(&lookupLock);
        old = translator;
        translator = fresh;
    }
    // The application sends its language-change notice from inside these
    // calls and widgets translate again while handling it, so they run
    // without our lock.
    if (QCoreApplication::instance()) {
        if (fresh)
            QCoreApplication::installTranslator(fresh);
        if (old)
            QCoreApplication::removeTranslator(old);
    }
    delete old;
}

void TTranslator::closeTranslator()
{
    replaceTranslation(nullptr);
}

void TTranslator::installTranslator(const QString& fileName)
{
    if (fileName.isEmpty() || !QFile::exists(fileName)) {
        closeTranslator();
        return;
    }
    auto* fresh = new QTranslator(this);
    fresh->setObjectName(QStringLiteral("translator"));
    // A file that does not load gives an empty translation: texts stay Italian.
    (void)fresh->load(fileName, QStringLiteral("."));
    replaceTranslation(fresh);
}

TTranslator* TTranslator::initializeTranslationsForQtProgram()
{
    return this;
}
