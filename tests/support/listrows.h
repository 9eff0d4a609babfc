#pragma once
// The rows of the diagnosis form's lists as the tests read them.

#include "diagnosis/tlist.h"

#include <QString>
#include <QStringList>

namespace testsupport {

// How many rows hold `text`.
inline int rowsHolding(const TList& list, const QString& text)
{
    int n = 0;
    for (const TList::Item* item = list.head.get(); item; item = item->next.get())
        n += item->text.contains(text) ? 1 : 0;
    return n;
}

// Every row as "text/text2", the text trimmed.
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
