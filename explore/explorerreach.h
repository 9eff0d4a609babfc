#pragma once
// Where the walks went: the screens (a form and its page) and the boxes over
// them each walk brought to the front, as the walk's child names them
// ("explore: screen <form: page> > <box>"), counted by walk and in all, so
// that `make explore` ends by saying what its walks reached and how often.

#include <QMap>
#include <QString>
#include <QTextStream>

class TExplorerReach
{
public:
    // The screens of one walk, read from its log.
    void addWalk(const QString& log);
    // One line of the walk just added: its screens and how often each came.
    QString walkLine() const;
    // The screens and boxes of all walks added: times in front, and in how
    // many walks.
    void print(QTextStream& out) const;

private:
    struct Count {
        int times = 0;
        int walks = 0;
    };
    QMap<QString, Count> m_screens;
    QMap<QString, Count> m_boxes;
    QMap<QString, int> m_lastWalk;
    int m_walks = 0;
};
