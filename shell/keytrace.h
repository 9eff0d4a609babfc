#pragma once
// A trace of the keys as the program receives them and of the screen in
// front, for trying the tester by hand with a real window system's keys
// (held keys, auto-repeat on a slow machine). Off unless the environment
// asks for it: TESTERUI_KEY_TRACE=1 writes one line a key event and one a
// change of the screen in front to standard error:
//
//   keytrace <ms> key <press|release> <key> repeat=<0|1> stamp=<ms> to <widget path> [taken]
//   keytrace <ms> front <form path> [(dark)] | <texts of the form in front>
//
// <ms> counts from the trace's start. A key line is written before any
// stage of the key router or window sees the event; "taken" follows on a
// line of its own when nothing after the router saw it (the router or a
// holder took it). A key kept at its window, which no widget ever sees (the
// screen saver's while the screen is dark: the key that wakes it, its
// repeats and its release), is written with the window as its widget, at
// the time it came, and "taken". The front line names the box on top, else
// the form at the middle of the main window, and the first texts it shows;
// while the screen is dark, the one under the cover, marked "(dark)".

#include <cstdio>

class QObject;
class QWidget;

namespace keytrace {

// Starts the trace for the program whose main window is screen, when the
// environment asks for it, writing to out: the trace, which ends when
// deleted (it goes with the application), or null when none runs.
QObject* installFromEnvironment(QWidget* screen, std::FILE* out = stderr);

} // namespace keytrace
