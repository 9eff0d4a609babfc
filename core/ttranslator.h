#pragma once
// The process-wide translation of the texts shown to the user. Texts are
// written in the code in Italian and looked up under the context "TTranslator"
// in the translation file of the current language.

#include <QObject>
#include <QReadWriteLock>
#include <QString>

class QTranslator;

class TTranslator : public QObject
{
    Q_OBJECT
public:
    // The single object, created on first use with no translation installed.
    // Call it first from the GUI thread.
    static TTranslator* getInstance();

    // The translation in the current language, or the text itself. Safe to
    // call from any thread, also while the GUI thread replaces the translation.
    QString getTranslation(const QString& text);

    // Replaces the installed translation by the one in the file (relative
    // names are taken from the working directory). A missing file leaves no
    // translation installed. GUI thread only.
    void installTranslator(const QString& fileName);

    // Removes the installed translation, if any. GUI thread only.
    void closeTranslator();

    TTranslator* initializeTranslationsForQtProgram();

    ~TTranslator() override;

private:
    TTranslator();
    void replaceTranslation(QTranslator* fresh);

    static TTranslator* m_pTranslator;
    QTranslator* translator = nullptr;
    // Held for reading by every lookup and for writing while the translation
    // pointer is swapped, so a translation is freed only when no lookup in
    // another thread can still be reading it.
    QReadWriteLock lookupLock;
};

// The text in the language shown (the sources are in Italian).
inline QString translated(const QString& text)
{
    return TTranslator::getInstance()->getTranslation(text);
}
inline QString translated(const char* text)
{
    return translated(QString::fromUtf8(text));
}
