#pragma once
// The message boxes a screen shows without waiting, kept under their
// identifiers (the boxes' object names), and the three message verbs of the
// action language that show, keep, hide and drop them. The boxes are
// children of the screen; the list only points at them.

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

class QWidget;
class TMessageBox;

class TMessageBoxList
{
public:
    TMessageBoxList() = default;
    ~TMessageBoxList() = default;
    TMessageBoxList(const TMessageBoxList&) = delete;
    TMessageBoxList& operator=(const TMessageBoxList&) = delete;

    // Object names compared as strings: 0 equal, 1 first greater, -1 otherwise.
    static int compareItems(const TMessageBox* a, const TMessageBox* b);

    // The box of that identifier, or null.
    TMessageBox* find(const QString& identifier) const;
    void append(TMessageBox* box);
    bool remove(TMessageBox* box);
    // Orders the boxes by identifier; boxes deleted meanwhile are dropped.
    void sort();
    int count() const;
    TMessageBox* at(int index) const;

private:
    QList<QPointer<TMessageBox>> m_boxes;
};

namespace TMessageVerbs {

// Turns a caption or text of a script into the text shown; the screen passes
// its own text expansion. By default the whole text is translated.
using TextExpander = std::function<QString(const QString&)>;

// A modal box of 750 x 450 design units; true unless its result is negative.
bool displayMessage(QWidget* screen, const QString& caption, const QString& text, int buttons,
                    int autoCloseMs, const TextExpander& expand = TextExpander());

// Shows the box of that identifier without waiting, building it on first use
// (later calls keep its buttons and auto-close time, and replace caption and
// text). Always true.
bool displayNonBlockingMessage(QWidget* screen, TMessageBoxList* list, const QString& identifier,
                               const QString& caption, const QString& text, int buttons,
                               int autoCloseMs, const TextExpander& expand = TextExpander());

// Hides the box of that identifier; with remove it is also taken out of the
// list and destroyed. An unknown identifier does nothing. Always true.
bool hideNonBlockingMessage(TMessageBoxList* list, const QString& identifier, bool remove = true);

} // namespace TMessageVerbs
