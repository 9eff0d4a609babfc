#pragma once
// The "environment" of a UI description: a row or column of items (image
// buttons, plain images, movies and spacers) laid out by a direction, an
// alignment and a spacing. Every click of an item becomes one signal that
// carries the item and an answer flag.

#include <QList>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QWidget>

class TLabel;
class TButtonImage;
class TMovie;

enum ButtonDirection {
    HorizontalDirection = 0,
    VerticalDirection = 1
};

enum ButtonAlignment {
    LeftAlignment = 0,
    TopAlignment = 0,
    RightAlignment = 1,
    BottomAlignment = 1,
    CenterAlignment = 2
};

class TButtonGroupItem
{
public:
    TButtonGroupItem(TLabel* widget, const QString& text, bool ignoreSpaceBetween)
        : widget(widget), text(text), ignoreSpaceBetween(ignoreSpaceBetween) {}

    TLabel* widget;            // not owned: a child of the bar
    QString text;              // the untranslated tooltip, re-translated on a language change
    bool ignoreSpaceBetween;   // sits directly against the item placed before it
};

class TButtonGroup : public QWidget
{
    Q_OBJECT
public:
    TButtonGroup(QWidget* parent, const char* name, ButtonDirection direction,
                 ButtonAlignment alignment, unsigned short spacing, Qt::WindowFlags f = {});
    ~TButtonGroup() override;

    TButtonImage* addButtonLast(const QString& name, const QString& imageFile, const QString& text,
                                bool ignoreSpaceBetween = false);
    TButtonImage* addButtonFirst(const QString& name, const QString& imageFile, const QString& text,
                                 bool ignoreSpaceBetween = false);
    TLabel* addImageLast(const QString& name, const QString& imageFile, const QString& text,
                         bool ignoreSpaceBetween = false);
    TLabel* addImageFirst(const QString& name, const QString& imageFile, const QString& text,
                          bool ignoreSpaceBetween = false);
    TMovie* addMovieLast(const QString& name, const QString& movieFile, const QString& text,
                         bool ignoreSpaceBetween = false);
    TMovie* addMovieFirst(const QString& name, const QString& movieFile, const QString& text,
                          bool ignoreSpaceBetween = false);
    TButtonImage* addSpacerLast(bool ignoreSpaceBetween = false);
    TButtonImage* addSpacerFirst(bool ignoreSpaceBetween = false);

    TButtonImage* allocateButton(const QString& name, const QString& imageFile);
    TLabel* allocateImage(const QString& name, const QString& imageFile);
    TMovie* allocateMovie(const QString& name, const QString& movieFile);

    int count() const { return m_items.size(); }
    TButtonGroupItem* getGroupItem(int index) const;
    TButtonGroupItem* getGroupItem(const QString& name) const;
    TLabel* getItem(int index) const;
    TLabel* getItem(const QString& name) const;
    TLabel* getItemInverse(int i) const;
    int getItemPosition(const QString& name) const;

    void deleteItem(unsigned int index);
    void deleteItem(const QString& name);

    // Sets the status of every image button but exceptName that may be brought up.
    void setStatusToAllButtons(const QString& status, const QString& exceptName);

    void setSetUpButtonsOnClick(bool on) { m_setUpButtonsOnClick = on; }
    bool setUpButtonsOnClick() const { return m_setUpButtonsOnClick; }
    void setPostReposition(bool on) { m_postReposition = on; }
    bool postReposition() const { return m_postReposition; }
    void setActionList(const QStringList& actions) { m_actionList = actions; }
    QStringList getActionList() const { return m_actionList; }

    void setPaletteBackgroundPixmap(const QPixmap& picture, bool smooth);

    ButtonDirection direction() const { return m_direction; }
    ButtonAlignment alignment() const { return m_alignment; }
    unsigned short spacing() const { return m_spacing; }
    int layoutMode() const { return m_layoutMode; }

    void repositionElements();

public slots:
    virtual void button_btnPressedX(QString name);

signals:
    void button_clicked(TLabel* item, bool* handled);

private:
    TLabel* findWidget(const QString& name) const;
    void addRecord(TLabel* widget, const QString& text, bool ignoreSpaceBetween, bool first);

    int m_layoutMode;
    QStringList m_actionList;
    QList<TButtonGroupItem*> m_items;   // owned records; the widgets are children
    ButtonDirection m_direction;
    ButtonAlignment m_alignment;
    unsigned short m_spacing;
    bool m_setUpButtonsOnClick;
    bool m_postReposition;
};
