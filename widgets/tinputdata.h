#pragma once
// The small modal dialog in which the user types a short value (a number
// plate, a mileage): a message, one field of at most ten characters and the
// buttons OK and Cancel. exec() answers the typed text read as a decimal
// integer (0 when it is not a number) after OK, -1 after Cancel; since a
// typed "-1" and a text that is not a number answer the same values,
// wasCancelled(), isNumber() and text() tell them apart.

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class TButtonImage;
class TLabel;

class TInputData : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kMaxLength = 10;

    // small: 350 x 200 design units (answered with the keys), else 750 x 507.
    TInputData(QWidget* parent, const char* name, Qt::WindowFlags flags, const QString& message, bool small);
    ~TInputData() override;

    QString getString() const;
    // Shows text as the message (when the dialog has one) and empties the field.
    void setString(const QString& text);
    // Puts text into the field, the cursor one place before its end.
    void setStringValue(const QString& text);
    virtual void moveCenterParentWidget(bool byAncestors);

    // How the last run ended: Cancel (or Esc), or OK with the text as typed.
    bool wasCancelled() const { return m_cancelled; }
    bool isNumber() const { return m_isNumber; }
    QString text() const { return m_text; }

    TButtonImage* okButton() const { return btnOk; }
    TButtonImage* cancelButton() const { return btnCancel; }
    QLineEdit* field() const { return lnedData; }
    TLabel* messageLabel() const { return lblMessage; }

public slots:
    void btnOk_clicked(QString name);
    void btnCancel_clicked(QString name);
    void done(int result) override;
    virtual void languageChange();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void paintBackground();
    void styleLabel(QLabel* label);

    TButtonImage* btnOk;
    TButtonImage* btnCancel;
    QLabel* lblText;
    TLabel* lblMessage = nullptr;
    QLineEdit* lnedData;
    QString m_message;
    int m_width;
    int m_height;
    bool m_confirming = false;
    bool m_cancelled = false;
    bool m_isNumber = false;
    QString m_text;
};
