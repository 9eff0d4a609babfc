#pragma once
// The saved road tests: the packed recording files of plugins/last10road/
// and their entries in the road-test index. A recording is stored only
// packed ("rt<date><time>.dat.zip", "rt<date><time>-2.dat.zip" when a
// recording of that second is there already; the compressed-file layout), written to
// a named copy renamed into place, so the folder holds the old recording or
// the new one, never a part, and no plain copy. Reading unpacks in memory;
// a plain file left there by an older save is packed first.
//
// A save is filed as the reports are (TLast50Index): its entry and the
// recordings the index drops for it are noted beside the index before the
// recording is written, so a kill at any moment leaves, once the index is
// next opened (at the latest at the start), the new recording listed or not
// there, and the dropped ones gone. The index removes the recordings of the
// entries that leave it. The boxes that tell of a failure are shown over
// the form that owns the store.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>

class QWidget;

class RoadTestRecordings
{
public:
    // The comment of a recording's index entry.
    static constexpr int kCommentLength = 255;

    // clock: the date and time a recording is saved at.
    RoadTestRecordings(QWidget* boxParent, std::function<QDateTime()> clock);

    // The recording's file and its index entry, with the user's comment:
    // 1 when saved, 0 (after a box that says so and why) when not. A
    // recording saved whose index entry could not be written stays, and a
    // box says it is not listed and why (still 1).
    int save(const QByteArray& recording, const QString& comment);
    // The recording the index names `name`, unpacked; false when it is
    // missing, too large or damaged.
    static bool read(const QString& name, QByteArray* data);
    // The box that says a recording could not be read, naming it; false
    // when its parent went while it waited.
    [[nodiscard]] bool tellUnreadable(const QString& name) const;

private:
    QWidget* m_boxParent = nullptr;
    std::function<QDateTime()> m_clock;
};
