#pragma once
// The look the form dialogs give their item lists: a sunken white panel,
// small bold italic text and the given fill behind the selected row.

#include <QColor>

class TParameterList;

void styleDialogList(TParameterList* list, const QColor& selectedFill);
