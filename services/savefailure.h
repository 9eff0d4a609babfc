#pragma once
// What the mechanic is told when a report or a recording could not be
// filed: a box in the language shown that says what was not saved (or is
// saved but not listed in its history) and why.
//
// The writers answer only whether a file reached the disk, so the reason is
// found afterwards by looking at the place the file was to go: a folder
// that is missing, is no folder or refuses writing, a file that refuses
// writing, or a disk without room (too little free space or free files, or
// a limit on what this process may write). The look writes nothing: a
// file written to try the room would be left on the card, already short of
// room, when the tester is switched off meanwhile. Whatever none of these
// explains is said to be a write error of that file, never a guess.

#include "services/last50index.h"

#include <QString>

#include <optional>

class QWidget;

namespace savefailure {

enum class Cause {
    FolderNotWritable, // the folder is missing, is a file, or refuses writing
    FileNotWritable,   // the file itself refuses writing (write-protected, a folder in its place)
    DiskFull,
    Unknown,
};

// Why writing path (relative to the working folder, or absolute) failed.
Cause causeOf(const QString& path);

// The sentence that says why, in the language shown; path names the file
// (or its folder).
QString causeText(Cause cause, const QString& path);

// The box over parent (height in design units), run at once: what (a
// sentence in the language shown), then why writing path failed.
// objectName names the box for the tests and the tour. False when the
// parent went while the box waited: the caller touches nothing of it.
[[nodiscard]] bool tell(QWidget* parent, const QString& what, const QString& path, const QString& objectName, int height = 550);

// The same box with two buttons and then after the reason (a sentence in
// the language shown): the box's answer, 1 for Return, -1 for Esc;
// nothing when the parent went while the box waited.
[[nodiscard]] std::optional<int> ask(QWidget* parent, const QString& what, const QString& path, const QString& then, const QString& objectName,
        int height = 550);

// The sentence for a file written whose index entry could not be: the
// report (or, for the road test, the recording) is saved but is not listed
// in the history of its kind, named as the history menu names it; in the
// language shown.
QString notListedText(TLast50Index::Kind kind);

// The sentence for a vehicle chosen whose vehicle history could not be
// written: it is not listed in "Ultimi 50 veicoli"; in the language shown.
QString vehicleNotListedText();

} // namespace savefailure
