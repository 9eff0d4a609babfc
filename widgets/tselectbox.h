#pragma once
// The list choice dialogs. TSelectBox picks one row (the result is its index)
// or ticks several rows up to a maximum count, or a maximum total weight for
// typed rows (the result is 0 and the ticks stay in the list). Esc answers
// -1. TSystemSelectBox is the small twin of the F11 function menu, with
// wrapping arrows, F11 and Esc closing it and Right confirming.

#include "widgets/tmessagebox.h"
#include "widgets/tparameterlist.h"

#include <QString>

class TSelectBox : public TMessageBox
{
    Q_OBJECT
public:
    TSelectBox(QWidget* parent, const QString& imageDir, float scale, const QString& caption, int buttons);
    ~TSelectBox() override;

    // One row whose description and long description are the text.
    void InserItem(const QString& text);
    // A row of the weighted kind: description, value, the type as long
    // description, and the weight counted against the maximum when the
    // items are typed.
    void InsertTypedItem(const QString& value, const QString& description, int type, int weight);
    QString getItemType(int row) const;
    void setMultiSelectable(bool multiple);
    void setMaxSelectable(int maximum);
    void setItemsTyped(bool typed);
    void setSelected(int row);
    void setActive(int row, bool active);
    int count() const;
    int itemWeight(int row) const;
    int maxSelectable() const { return m_maxSelectable; }
    int highlightRow() const { return m_highlight; }
    QString warningText() const { return m_warningText; }

    int exec() override;
    // Shown without waiting (show()), the result word reads kResultOpen
    // until the user answers: negative when refused, the row when one is
    // confirmed.
    static constexpr int kResultOpen = -12;
    void setVisible(bool visible) override;
    // Closes the box; the caller destroys it.
    bool close(bool alsoDelete);
    using QWidget::close;

    using TMessageBox::init;
    void init() override;

    TParameterList* lstbxItems;

public slots:
    void done(int result) override;
    void Button1_clicked(QString name) override;
    void lstbxItems_itemSelected(int row);

signals:
    void ButtonClicked();

protected:
    // systemLook builds the function-menu twin.
    TSelectBox(QWidget* parent, const QString& imageDir, float scale, const QString& caption, int buttons,
               bool systemLook);

    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    static QPixmap* pmTitleSelectBox;
    static QPixmap* pmTextSelectBox;
    static QPixmap* pmButtonsSelectBox;

private:
    void build(const QString& caption);
    int rowsPerPage() const;
    void moveCursor(int row);
    void selectRow(int row);

    int m_weights[TParameterList::kMaxRows];
    int m_maxSelectable = -1;
    int m_highlight = -1;
    bool m_selectionMade = false;
    bool m_itemsTyped = false;
    QString m_warningText;
    bool m_system;
    bool m_inExec = false;
};

class TSystemSelectBox : public TSelectBox
{
    Q_OBJECT
public:
    TSystemSelectBox(QWidget* parent, const QString& imageDir, float scale, const QString& caption);
    ~TSystemSelectBox() override;

    int exec() override;

public slots:
    void timerClock_timeout();

private:
    friend class TSelectBox;
    static QPixmap* pmTitleSelectBox;
    static QPixmap* pmTextSelectBox;
    static QPixmap* pmButtonsSelectBox;
};
