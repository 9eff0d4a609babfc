#pragma once
// A single-choice list dialog: a scrollable column of radio buttons, numbered
// 0, 1, 2, ... in the order added, with confirm (result 1) and back
// (result -1); the owner then reads selected(). The arrows move the choice.

#include "widgets/tmessagebox.h"

class QButtonGroup;
class QRadioButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

class TCheckBox : public TMessageBox
{
    Q_OBJECT
public:
    TCheckBox(QWidget* parent, const QString& imageDir, float scale, const QString& caption);
    ~TCheckBox() override;

    void addItem(const QString& text);
    void setSelected(int id);
    // The number of the checked button, -1 when none is checked.
    int selected() const;
    // The number of the first button whose text equals text exactly
    // (case-sensitive), -1 when there is none.
    int find(const QString& text) const;
    int count() const;
    QRadioButton* button(int id) const;

    // Large: 520 x 400 design units instead of 300 x 320. The box is centred
    // again at its new size.
    void setSizeLarge(bool large);
    bool sizeLarge() const { return m_large; }

    using TMessageBox::init;
    void init() override;

private:
    void placeList();

    bool m_large = false;
    QScrollArea* checkList;
    QWidget* buttonGroupCheckList;
    QVBoxLayout* m_column;
    QButtonGroup* m_group;
};
