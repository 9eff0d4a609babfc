#include "app/screens.h"

#include "config/tconfigform.h"
#include "config/treportviewform.h"
#include "core/tinifiles.h"
#include "dialogs/tscanecu.h"
#include "diagnosis/tdiagnosiform.h"
#include "infotecn/tinfotecnform.h"
#include "infotecn/tmanprocform.h"
#include "roadtest/troadtestform.h"
#include "selection/tinitfendra.h"
#include "selection/tinitstart.h"
#include "selection/tselfendra.h"
#include "selection/tselprod.h"
#include "services/last50index.h"
#include "services/ttextbrowsermap.h"
#include "shell/formregistry.h"

namespace {

template <class Form>
void registerForm(TFormRegistry::Kind kind)
{
    TFormRegistry::setFactory(kind, [](QWidget* parent, const QByteArray& directory) -> QGenericForm* {
        return new Form(parent, directory);
    });
}

} // namespace

void installScreens()
{
    // The start, before any screen reads a history: a report whose filing
    // a kill or a power cut stopped is listed, the reports its index
    // dropped removed.
    TLast50Index::completeFilings();
    // The browser's side files of a page view a kill stopped.
    TTextBrowserMap::removeLeftSideFiles();
    registerForm<TDiagnosiForm>(TFormRegistry::DiagnosiForm);
    registerForm<TInfotecnForm>(TFormRegistry::InfotecnForm);
    registerForm<TManualProcForm>(TFormRegistry::ManualProcForm);
    registerForm<TRoadTestForm>(TFormRegistry::RoadTestForm);
    registerForm<TSelFendraForm>(TFormRegistry::SelFendraForm);
    registerForm<TInitFendraForm>(TFormRegistry::InitFendraForm);
    registerForm<TInitStartForm>(TFormRegistry::InitStartForm);
    registerForm<TSelProdForm>(TFormRegistry::SelProdForm);
    registerForm<TReportViewForm>(TFormRegistry::ReportViewForm);
    // The configuration form starts from the settings of config.ini.
    TFormRegistry::setFactory(TFormRegistry::ConfigForm,
                              [](QWidget* parent, const QByteArray& directory) -> QGenericForm* {
                                  tConfigSettings loaded;
                                  {
                                      TIniFiles ini(QStringLiteral("config.ini"), false);
                                      loaded.load(&ini);
                                  }
                                  auto* form = new TConfigForm(parent, directory);
                                  form->settings.copyFrom(&loaded);
                                  return form;
                              });
    TFormRegistry::setScanDialog(&TScanEcu::runScan);
}
