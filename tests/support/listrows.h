#pragma once
// What the diagnosis tests read of a form's text lists (report rows,
// activation entries): how many rows hold a text, where the first one
// stands, and the rows as "text/second text" or as lines.

#include "diagnosis/tlist.h"

#include <QString>
#include <QStringList>

namespace testsupport {

inline int rowsHolding(const TList& list, const QString& text)
{
    int n = 0;
    for (const TList::Item* item = list.head.get(); item; item = item->next.get())
        n += item->text.contains(text) ? 1 : 0;
    return n;
}

// The index of the first row holding the text, -1 when none does.
inline int rowOf(const TList& list, const QString& text)
{
    int row = 0;
    for (const TList::Item* item = list.head.get(); item; item = item->next.get(), ++row) {
        if (item->text.contains(text))
            return row;
    }
    return -1;
}

// Every row as its trimmed text, a slash and its second text.
inline QStringList rowTexts(const TList& list)
{
    QStringList out;
    for (const TList::Item* item = list.head.get(); item; item = item->next.get())
        out << item->text.trimmed() + QLatin1Char('/') + item->text2;
    return out;
}

// The rows' texts, one per line.
inline QString rowsText(const TList& list)
{
    QString out;
    for (const TList::Item* item = list.head.get(); item; item = item->next.get())
        out += item->text + QLatin1Char('\n');
    return out;
}

} // namespace testsupport
