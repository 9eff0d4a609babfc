#pragma once
// Sets of image buttons.
// TImageButtonGroup keeps buttons as a radio group: one selected button
// shown down, the others up, an earlier selection to return to, and a way
// to disable all buttons but one and later give them back their states.
// TButtonSelect is a frame moved around one of a fixed set of buttons as a
// selection cursor; it clicks the button under it.

#include <QFrame>
#include <QList>
#include <QObject>
#include <QString>

class TButtonImage;

class TImageButtonGroup : public QObject
{
    Q_OBJECT
public:
    TImageButtonGroup();
    ~TImageButtonGroup() override;

    // The type given to buttons added later.
    void SetType(const QString& type);
    void add(TButtonImage* button);
    void remove(TButtonImage* button);

    void setSelected(int index);
    void restorePreviousSelected();
    void unselect();
    void disableExcept(TButtonImage* keep);
    void restorePreviousEnabledExcept(TButtonImage* keep);

    int selected() const { return m_selected; }
    int previous() const { return m_previous; }
    int count() const { return int(m_buttons.size()); }
    TButtonImage* getAt(unsigned index) const;

public slots:
    virtual void clicked(QString name);

private:
    int m_selected = -1;
    int m_previous = -1;
    QList<TButtonImage*> m_buttons;   // not owned
    QString m_type;
    QList<bool> m_savedEnabled;       // one per member, recorded by disableExcept
};

class TButtonSelect : public QFrame
{
    Q_OBJECT
public:
    TButtonSelect(QWidget* parent, const char* name, Qt::WindowFlags f, int capacity);
    ~TButtonSelect() override;

    // Buttons beyond the capacity are not kept.
    void addButtonSelect(TButtonImage* button);
    // The distance kept from the button (the frame's own margin is unchanged).
    virtual void setMargin(int margin);
    int margin() const { return m_margin; }
    // Moves the frame around button i.
    void setOffset(int index);
    int getOffset() const { return m_offset; }
    void click(int index);
    int count() const { return m_count; }
    int capacity() const { return m_capacity; }

private:
    TButtonImage** m_buttons;   // owned array; the buttons are not
    int m_capacity;
    int m_count = 0;
    int m_offset = 0;
    int m_margin = 0;
};
