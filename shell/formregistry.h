#pragma once
// The screens the shell builds by name come from rooms above it (selection,
// diagnosis, road test, technical information, configuration) and so do the
// dialogs it opens before a diagnosis. The shell cannot name their classes;
// it asks this registry, which the program fills at start (app/screens.h)
// and tests fill with what they need. A kind without a constructor builds
// nothing.

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

class QGenericForm;
class QWidget;

// The list of forms that hideAll and destroyAll spare. Holds pointers only:
// it never deletes the forms it lists.
class TFormList : public QList<QGenericForm*>
{
};

// Process-wide state of the service functions that the shell reads
// (iFunctionSel, iStepFunction): the selection form and its
// service-function thread write them.
#include "core/runstate.h"

extern QString strCliente;   // main.ini [personalizzazione] cliente, read when a module thread is made

namespace TFormRegistry {

// One constructor per form class; EOBD uses the diagnosis class, the function
// form the manual-procedure class.
enum Kind {
    ConfigForm,
    DiagnosiForm,
    InfotecnForm,
    ManualProcForm,
    RoadTestForm,
    SelFendraForm,
    InitFendraForm,
    InitStartForm,
    SelProdForm,
    ReportViewForm,
    KindCount
};

using Factory = std::function<QGenericForm*(QWidget* parent, const QByteArray& pluginDirectory)>;
void setFactory(Kind kind, Factory factory);
bool hasFactory(Kind kind);
// The new form, or null when the kind has no constructor.
QGenericForm* build(Kind kind, QWidget* parent, const QByteArray& pluginDirectory);

// The control-unit scan dialog: runs modally with the given title over
// parent and answers the chosen row of the scan list, or -1.
using ScanDialog = std::function<int(QWidget* parent, const QString& title)>;
void setScanDialog(ScanDialog dialog);
bool hasScanDialog();
// -1 while no scan dialog is installed.
int runScanDialog(QWidget* parent, const QString& title);

// Forgets every constructor and hook.
void clear();

} // namespace TFormRegistry
