/*
 * Keeps one weak pointer in a function-local static, which turns null when the widget is deleted.
 */
#include "widgets/appmainwidget.h"

#include <QPointer>
#include <QWidget>

namespace {
QPointer<QWidget>& mainWidgetPointer()
{
    static QPointer<QWidget> widget;
    return widget;
}
}

QWidget* appMainWidget()
{
    return mainWidgetPointer().data();
}

void setAppMainWidget(QWidget* widget)
{
    mainWidgetPointer() = widget;
}
