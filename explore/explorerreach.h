#pragma once
// Where the walks went: the screens (a form and its page) and the boxes over
// them each walk brought to the front, as the walk's child names them
// ("explore: screen <form: page> > <box>"), counted by walk and in all, so
// that `make explore` ends by saying what its walks reached and how often.

#include <QMap>
#include <QString>
#include <QTextStream>

class QWidget;

class TExplorerReach
{
public:
    // The name a screen is counted by: the walker's name of it ("form: page
    // > box"), told apart where one form shows several screens: the kind of
    // technical page the form in front shows, and its step pages
    // ("technical pages: maintenance: step page"), and the generic EOBD
    // system's diagnosis, which runs in the road test's form ("EOBD: charts").
    static QString tallyName(const QString& screenName, QWidget* form);

    // The screens of one walk, read from its log.
    void addWalk(const QString& log);
    // One line of the walk just added: its screens and how often each came.
    QString walkLine() const;
    // The screens and boxes of all walks added: times in front, and in how
    // many walks; each way in to a target screen: how often its keys led
    // to it; the dialogs of runs the walker answered, by key; the
    // emulator's pauses and kills that fell on a live link; the steps that
    // ran to their time without settling.
    void print(QTextStream& out) const;
    // The dialogs of runs answered so far, for the next walk's answers:
    // "<Escape> <F11> <Return>\t<dialog>" a line.
    QString answers() const;

private:
    struct Count {
        int times = 0;
        int walks = 0;
    };
    // The ways in to a target screen: taken, and how many reached it.
    struct WayIn {
        int taken = 0;
        int reached = 0;
    };
    QMap<QString, WayIn> m_waysIn;
    QMap<QString, QMap<QString, int>> m_answers;   // dialog: key: times
    int m_aimed = 0;
    int m_aimedLive = 0;
    int m_steps = 0;
    int m_unsettled = 0;
    QMap<QString, Count> m_screens;
    QMap<QString, Count> m_boxes;
    QMap<QString, int> m_lastWalk;
    int m_walks = 0;
};
