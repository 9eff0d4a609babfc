#pragma once
// A one-line text field that reports a pointer release and keyboard focus by
// its object name, and marks the focused field with a thicker frame and,
// when asked, a highlight colour.

#include <QColor>
#include <QLineEdit>
#include <QString>

class TLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    TLineEdit(QWidget* parent, const char* name);
    ~TLineEdit() override;

    void click();
    void highlightOnFocus(bool on) { m_highlightOnFocus = on; }
    void setHighlightColor(const QColor& colour) { m_highlightColor = colour; }
    bool isHighlightOnFocus() const { return m_highlightOnFocus; }
    QColor highlightColor() const { return m_highlightColor; }
    QColor normalColor() const { return m_normalColor; }
    // Thickness of the frame in pixels: 2 while focused, else 1.
    int lineWidth() const { return m_lineWidth; }

signals:
    void mousePressed(QString name);
    void focused(QString name);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setLineWidth(int width);
    void setBackground(const QColor& colour);

    bool m_highlightOnFocus = false;
    QColor m_normalColor;
    QColor m_highlightColor{0, 255, 0};
    int m_lineWidth = 1;
};
