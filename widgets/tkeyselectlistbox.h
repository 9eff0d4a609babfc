#pragma once
// The plain list of the start and selection screens: Up and Down wrap at the
// ends, confirming (Return, Enter, Right) and going back (Left) are reported
// on key release, and an entry longer than a given number of characters is
// shown whole in a word-wrapped popup once the cursor has rested on it for a
// second; the popup goes after ten seconds or at the next key.

#include <QListWidget>
#include <QString>

#include <functional>

class QLabel;
class QTimer;

class TKeySelectListBox : public QListWidget
{
    Q_OBJECT
public:
    static constexpr int kPopupDelayMs = 1000;
    static constexpr int kPopupShowMs = 10000;

    TKeySelectListBox(QWidget* parent, const char* name, unsigned int flags, const QString& text, int maxChars);
    ~TKeySelectListBox() override;

    // Appends rows whose texts are made only when first asked for (painted,
    // read through item(row)->text(), searched by typing, measured for the
    // popup): a list of hundreds of rows of which about eight show costs
    // little more than a short one. textOf(i) gives the text of the i-th row
    // added by this call; it is called at most once per row, and must not
    // refer to anything that may go before the rows do.
    void addLazyRows(int count, std::function<QString(int)> textOf);

    QLabel* popupLabel() const { return lblLongDescSimple; }
    QTimer* popupTimer() const { return m_timer; }
    int popupThreshold() const { return m_maxChars; }

public slots:
    void timer_timeout();

signals:
    void enterKeyPressed(int item);
    void leftKeyPressed(int item);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool isLong(int row) const;
    void startRest();
    int popupWidth() const;

    QLabel* lblLongDescSimple;
    QTimer* m_timer;
    int m_maxChars;
};
