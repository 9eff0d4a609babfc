#pragma once
// How one damaged input stands for several files: the parts are joined by a
// 4-byte mark. Shared by the fuzz harnesses that find such inputs and the
// tests that keep them as fixtures, so both read a file alike.

#include <QByteArray>
#include <QList>

namespace damagedinput {

inline const QByteArray& mark()
{
    static const QByteArray m("\xF0\x9F\x93\x81", 4);
    return m;
}

inline QList<QByteArray> split(const QByteArray& in)
{
    QList<QByteArray> out;
    qsizetype start = 0;
    for (;;) {
        const qsizetype at = in.indexOf(mark(), start);
        if (at < 0) {
            out << in.mid(start);
            return out;
        }
        out << in.mid(start, at - start);
        start = at + mark().size();
    }
}

// Field names as a dBASE table's descriptors give them (at most 16).
inline QList<QByteArray> fieldNames(const QByteArray& table)
{
    QList<QByteArray> names;
    for (qsizetype at = 32; at + 32 <= table.size() && names.size() < 16; at += 32) {
        if (table[at] == '\x0d')
            break;
        names << QByteArray(table.constData() + at, int(qstrnlen(table.constData() + at, 11)));
    }
    return names;
}

} // namespace damagedinput
