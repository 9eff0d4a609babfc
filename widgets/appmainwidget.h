#pragma once
// The application's main widget: the full-screen main window that dialogs
// centre themselves on. Set by the main window when it is built; a deleted
// widget reads back as none.

class QWidget;

QWidget* appMainWidget();
void setAppMainWidget(QWidget* widget);
