#pragma once
// The viewer of repair bulletins: reads a bulletin and shows it as HTML.
// A bulletin that cannot be read (missing, damaged, refused by the reader)
// shows a page that says so and why, in the language of the screen, in
// place of the page on view: the mechanic sees which bulletin is not there
// and what to do, not an empty page or the bulletin chosen before. The
// page draws only the bulletin pictures of the installation: nothing else
// a bulletin names is loaded.
//
// A long bulletin is shown progressively: its first screen at once, the rest
// on later turns of the event loop (TProgressivePage).

#include "services/tmendara_xmlparser.h"
#include "widgets/ttextedit.h"

#include <QString>
#include <QUrl>
#include <QVariant>

#include <memory>

// The bulletin text database in use; the viewer puts its own in place for
// the time of a reading.
extern QString mendaraDbPath;

class TDocument;
class TProgressivePage;

class TMendaraTextBrowser : public TTextEdit
{
    Q_OBJECT
public:
    explicit TMendaraTextBrowser(QWidget* parent = nullptr);
    ~TMendaraTextBrowser() override;

    void setTranslationsDbPath(const QString& path) { translationsDbPath = path; }
    QString translationsDbPathValue() const { return translationsDbPath; }

    using TTextEdit::setSource;
    // Reads the bulletin at path and shows it. False when it cannot be read
    // (missing, malformed or refused): the page shown says why.
    virtual bool setSource(const QString& path);
    // The same, the page that says why naming the bulletin shownName (the
    // title the mechanic chose) rather than its file.
    bool showBulletin(const QString& path, const QString& shownName);
    // Why the last reading failed, for the log; empty after a good one.
    QString lastError() const { return m_lastError; }
    // Why the last reading failed, for the screen.
    TBulletinFault lastFault() const { return m_lastFault; }

    // The page in place of the bulletin of that name, which is not shown
    // for the reason given.
    void showFault(const QString& name, const TBulletinFault& fault);

    // Whether the whole bulletin shown last is in the document;
    // completePage() appends what is still to come at once.
    bool isPageComplete() const;
    void completePage();

    QVariant loadResource(int type, const QUrl& name) override;

signals:
    // The whole bulletin is in the document.
    void pageComplete();

protected:
    QString savedDbPath;
    QString translationsDbPath;

private:
    void showDocument(const std::shared_ptr<TDocument>& document);

    QString m_lastError;
    TBulletinFault m_lastFault;
    TProgressivePage* m_progress;
};
