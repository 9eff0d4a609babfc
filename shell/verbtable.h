#pragma once
// Dispatch by name: a screen's verbs, the shell's verbs, the local queries
// and the forms built by name each live in a table of name -> handler rows,
// so a screen that learns a verb gains a row, never a branch. The table
// compares names exactly: a caller that reads verbs without regard to case
// lower-cases the name before the lookup and writes its rows in lower case.
//
// Also here: how the verbs read their argument text, shared by every table.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <initializer_list>
#include <optional>
#include <vector>

template <typename Handler>
class TNameTable
{
public:
    struct Row
    {
        const char* name;
        Handler handler;
    };

    TNameTable(std::initializer_list<Row> rows)
        : m_rows(rows)
    {
        m_index.reserve(qsizetype(m_rows.size()));
        for (int i = 0; i < int(m_rows.size()); ++i) {
            const QString name = QString::fromLatin1(m_rows[size_t(i)].name);
            // A name given twice keeps its first row; duplicates() names it.
            if (!m_index.contains(name))
                m_index.insert(name, i);
        }
    }

    // The row of a name; null when the table has none.
    const Row* find(const QString& name) const
    {
        const auto it = m_index.constFind(name);
        return it == m_index.cend() ? nullptr : &m_rows[size_t(*it)];
    }

    bool contains(const QString& name) const { return m_index.contains(name); }

    // Every name in row order, a name given twice listed twice.
    QStringList names() const
    {
        QStringList out;
        for (const Row& row : m_rows)
            out << QString::fromLatin1(row.name);
        return out;
    }

    // Names that more than one row gives (their later rows never run).
    QStringList duplicates() const
    {
        QStringList out;
        QStringList seen;
        for (const Row& row : m_rows) {
            const QString name = QString::fromLatin1(row.name);
            if (seen.contains(name) && !out.contains(name))
                out << name;
            seen << name;
        }
        return out;
    }

    const std::vector<Row>& rows() const { return m_rows; }

private:
    std::vector<Row> m_rows;
    QHash<QString, int> m_index;
};

// A table of verbs answered by members of Owner. A handler takes the verb's
// argument text and gives the verb's answer.
template <typename Owner>
class TVerbTable : public TNameTable<bool (Owner::*)(const QString& arguments)>
{
public:
    using Handler = bool (Owner::*)(const QString& arguments);
    using TNameTable<Handler>::TNameTable;

    // The answer of the verb's handler; none when the table lacks the verb,
    // so the caller keeps its own answer for unknown verbs.
    std::optional<bool> run(Owner& owner, const QString& verb, const QString& arguments) const
    {
        if (const auto* row = this->find(verb))
            return (owner.*(row->handler))(arguments);
        return std::nullopt;
    }
};

// ---- Argument texts ---------------------------------------------------------
// Arguments have no quoting: the verbs cut them at commas and take them as
// they stand, never trimmed.
namespace verbargs {

// Field i; empty beyond the last comma.
inline QString field(const QString& arguments, int i)
{
    return arguments.section(QLatin1Char(','), i, i);
}

// The fields of a list argument up to the first empty one.
inline QStringList fieldsUpToEmpty(const QString& arguments)
{
    QStringList fields;
    for (int i = 0;; ++i) {
        const QString f = field(arguments, i);
        if (f.isEmpty())
            break;
        fields << f;
    }
    return fields;
}

// A decimal number of a script text; 0 when the text is not one.
inline int number(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

} // namespace verbargs
