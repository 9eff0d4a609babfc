#pragma once
// The HTML viewer of reports and documents. It shows a page from a file
// without the logo cell that the report writers put into their pages, and
// leaves the arrow keys to the form it sits in.

#include <QString>
#include <QTextBrowser>

class TTextEdit : public QTextBrowser
{
    Q_OBJECT
public:
    TTextEdit(QWidget* parent = nullptr, const char* name = nullptr, const QString& context = QString());
    ~TTextEdit() override;

    using QTextBrowser::setSource;
    // False when the file cannot be read (the page on view stays); a null
    // context keeps the one given before.
    bool setSource(const QString& fileName, const QString& context);
    QString context() const { return m_context; }
    // The file of the page setSource last showed (empty before one): what a
    // look over the screen names a page by (the walker's allowances).
    QString pageFile() const { return m_pageFile; }
    // Sets the text to that point size outright (zoomIn and zoomOut step);
    // a size of 0 or less is ignored.
    void zoomTo(int points);
    // Moves the view by pixels, within the scroll bars' ranges.
    void scrollBy(int dx, int dy);

    // The page text without the two written forms of the logo cell.
    static QString removeLogoCells(QString text);
    // The text of a page file as setSource shows it (decoded, without the
    // logo cells); false when the file cannot be read. Touches no widget:
    // a long page is read off the GUI thread.
    static bool readPage(const QString& fileName, QString* text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // A picture of a page is read as installed data: what is no regular
    // file under its name is refused, never waited on.
    QVariant loadResource(int type, const QUrl& name) override;

private:
    QString m_context;
    QString m_pageFile;
};
