#pragma once
// The terms of use of the diagnosis functions: a read-only HTML text and the
// choice "Accetto" / "Non accetto", denied at the start. Left and Right
// switch the choice on their press, once a stroke; Return, Enter and also
// Esc close the page with it.
// The result is 1 when the terms were accepted, 0 otherwise; the owner
// records an acceptance.

#include "widgets/tmessagebox.h"

class QButtonGroup;
class QGridLayout;
class QGroupBox;
class QRadioButton;
class QTextEdit;
class QVBoxLayout;

class TLicenseAgreement : public TMessageBox
{
    Q_OBJECT
public:
    TLicenseAgreement(QWidget* parent, const QString& imageDir, float scale, const QString& caption);
    ~TLicenseAgreement() override;

    using TMessageBox::init;
    void init() override;

    void setLicenseText(const QString& text);
    // An unreadable file leaves the viewer as it was.
    void setLicenseFile(const QString& file);

    bool accepted() const;
    QTextEdit* viewer() const { return txtbwsLicense; }
    QRadioButton* acceptButton() const { return rdbtnAcceptButton; }
    QRadioButton* denyButton() const { return rdbtnDenyButton; }

public slots:
    void Button1_clicked(QString name) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void switchChoice();
    static void setTextColour(QRadioButton* button, const QColor& colour);

    QVBoxLayout* m_layout;
    QGridLayout* m_radioLayout;
    QTextEdit* txtbwsLicense;
    QRadioButton* rdbtnAcceptButton;
    QRadioButton* rdbtnDenyButton;
    QGroupBox* btngrpRadioButtonGroup;
    QButtonGroup* m_exclusive;

    static QPixmap* pmTitleSelectBox;
    static QPixmap* pmTextSelectBox;
    static QPixmap* pmButtonsSelectBox;
};
