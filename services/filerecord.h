#pragma once
// The records a folder keeps of the files the tester made in it and may
// write over or remove again: a hidden file of the folder ("." + a name
// with the program's mark, ".testerui-pages"), a line a file: its plain
// name and what tells the file the tester wrote under it from any other
// (device, inode, size and time of change; TAtomicFile::copyIdentity).
//
// A file is recorded, with the identity of the copy that becomes it,
// before the copy takes its name, so a kill between the two leaves the
// file known if it took the name, and a name that names nothing the tester
// wrote if it did not. A file counts as the tester's only while it is the
// one recorded: a file somebody else put under a recorded name (after such
// a kill, or in its place since) is never written over nor removed, nor is
// a file no record names.
//
// The information pages' builder records the pages it builds, the page
// browser its side files.

#include <QString>
#include <QStringList>

namespace filerecord {

// The names record (a file name in folder) holds of files in folder that
// are still those the tester wrote, each once; plain names only, so a
// record never reaches out of its folder. *exact, when given: the record
// held nothing else (a record that is not there is exact).
QStringList read(const QString& folder, const QString& record, bool* exact = nullptr);
// Writes record with the names given that it holds of the tester's files
// (as read answers them), synced; with none the record is removed. False
// when it could not be.
bool write(const QString& folder, const QString& record, const QStringList& names);

// How a recorded write went.
enum class Write {
    Written,     // the file holds data, and the record says it is the tester's
    NotOurs,     // a file that is not the tester's has the name: left as it is
    NotWritten,  // the folder takes neither the record nor a copy: nothing written
    Failed,      // the file could not be written: it is as it was
};
// Writes data to name in folder through a copy renamed into place, the
// record naming it with the copy's identity before the rename. Only a name
// that is free or holds the tester's file is written. quick: neither the
// copy nor the folder waits for the disk (files made again at every use);
// the record is synced when it names a new file.
Write writeFile(const QString& folder, const QString& record, const QString& name, const QByteArray& data,
                bool quick);
// Removes name's file from folder when it is the tester's, as the record
// shows; whether nothing of the tester's is there any more. The record is
// left as it is (write or read tidy it).
bool removeFile(const QString& folder, const QString& record, const QString& name);

} // namespace filerecord
