#pragma once
// The demo data of the function menu and the technical-data browser: help
// pages, the board game stand-in, sample reports, board-command stand-ins
// and the vehicle tree's level files.

#include <QByteArray>
#include <QList>
#include <QString>

namespace packer {

// The level files of a vehicle tree written one entry a line ("<element>
// <name>", two blanks of indent a level). Each entry that has children
// carries, as its text, start="s" stop="e": the bytes of the next level
// file that hold them, counted from 1, e the byte after the last. False
// with a message for a line that skips a level or names no element.
bool ipDataLevels(const QString& tree, QList<QByteArray>* levels, QString* error);

} // namespace packer
