#pragma once
// A help page of the installation (an HTML file) in a read-only viewer
// inside a one-button message box. Up and Down scroll by half a page;
// Return, Enter and Right close it.

#include "widgets/tmessagebox.h"

class QTextEdit;
class QVBoxLayout;

// Text of an HTML page: the charset its head names, else UTF-8 when the
// bytes are valid UTF-8, else Latin-1 (the installation's 8-bit pages).
QString decodeHtmlPage(const QByteArray& bytes);

// A read-only HTML viewer filling area (the text area of a box), in a new
// layout with a margin of 10 design units; the keypad drives the box, so
// the viewer takes no focus.
QTextEdit* addPageViewer(QWidget* area, float scale, QVBoxLayout*& layout);

class THelpBox : public TMessageBox
{
    Q_OBJECT
public:
    THelpBox(QWidget* parent, const QString& imageDir, float scale, const QString& caption);
    ~THelpBox() override;

    using TMessageBox::init;
    void init() override;

    // Relative links and pictures of the text resolve against directory.
    void setHelpText(const QString& text, const QString& directory);
    // An unreadable file leaves the viewer as it was.
    void setHelpFile(const QString& file, const QString& directory);

    QTextEdit* viewer() const { return txtbwsLicense; }

protected:
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    QVBoxLayout* m_layout;
    QTextEdit* txtbwsLicense;

    // Picture backgrounds, loaded once per run and kept for every later box.
    static QPixmap* pmTitleSelectBox;
    static QPixmap* pmTextSelectBox;
    static QPixmap* pmButtonsSelectBox;
};
