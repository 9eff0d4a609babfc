#pragma once
// The clickable label under every bar item and image button: it knows an
// item type, an id, the action list of its UI description, a styled tooltip
// and the "overlapped" layout mark, and reports a click by id and by name.
// TBlinkingLabel alternates its text colour on a timer.

#include <QColor>
#include <QLabel>
#include <QStringList>
#include <QTimer>

class TLabel : public QLabel
{
    Q_OBJECT
public:
    TLabel(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags f = {}, int id = 0);
    ~TLabel() override;

    using QLabel::setText;
    // Word-wraps the text in the label's own font to its width less twice the margin.
    void setText(const QString& text, int margin);

    void SetTooltip(const QString& text);
    void RemoveTooltip();
    QString tooltip() const { return m_tooltip; }

    using QWidget::setCursor;
    // Only "pointinghandcursor" (exactly so written) changes the cursor.
    void setCursor(const QString& name);

    void SetType(const QString& type) { m_type = type; }
    QString type() const { return m_type; }
    void setOverlapped(bool overlapped) { m_overlapped = overlapped; }
    bool getOverlapped() const { return m_overlapped; }
    void setActionList(const QStringList& actions) { m_actionList = actions; }
    QStringList getActionList() const { return m_actionList; }
    void setId(int id) { m_id = id; }
    int id() const { return m_id; }

    // An empty picture (a file that was not found) keeps the current background.
    virtual void setPaletteBackgroundPixmap(const QPixmap& picture);

signals:
    void clicked(int id);
    void clicked(QString name);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_tooltip;
    QString m_type;
    QStringList m_actionList;
    bool m_overlapped;
    int m_id;
};

class TBlinkingLabel : public TLabel
{
    Q_OBJECT
public:
    TBlinkingLabel(QWidget* parent = nullptr, const char* name = nullptr);
    ~TBlinkingLabel() override;

    void startBlinking(int ms);
    void stopBlinking();

    QColor firstColor;
    QColor secondColor;

public slots:
    void show();
    void hide();
    void timerTimeout();

public:
    bool phase() const { return m_phase; }
    bool isBlinking() const { return m_timer.isActive(); }

    // Showing or hiding through any widget pointer (a parent being shown, a
    // script verb that finds the label by name) acts as show() and hide().
    void setVisible(bool visible) override;

private:
    void setTextColor(const QColor& color);

    QTimer m_timer;
    bool m_phase;
    bool m_plainShow = false;   // stopBlinking shows without touching the colour
};
