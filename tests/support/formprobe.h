#pragma once
// Reading back what a form shows and what it asked for: the texts of a
// list's rows, and the first argument (an event or action name) of every
// signal a spy caught, in order.

#include <QListWidget>
#include <QSignalSpy>
#include <QStringList>

namespace testsupport {

inline QStringList rows(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

inline QStringList requested(const QSignalSpy& spy)
{
    QStringList out;
    for (const QList<QVariant>& call : spy)
        out << call.at(0).toString();
    return out;
}

} // namespace testsupport
