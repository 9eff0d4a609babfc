// The TPMS import of the selection form: the report of a TPMS tool is
// copied from the USB key (mounted read-only and released at once), the
// user picks one of its vehicles, and that vehicle's TPMS system is
// diagnosed at once with the sensor ids of the report.

#include "selection/tselfendra.h"

#include "core/globals.h"
#include "core/tinifiles.h"
#include "core/ttranslator.h"
#include "selection/tpmsimport.h"
#include "services/selectionlog.h"
#include "shell/commonarea.h"
#include "shell/usbkey.h"
#include "widgets/messageboxes.h"
#include "widgets/tmessagebox.h"
#include "widgets/tselectbox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>

#include <memory>

namespace {

QString trTpms(const char* italian)
{
    return TTranslator::getInstance()->getTranslation(QString::fromUtf8(italian));
}

// The system the imported vehicle is diagnosed with.
constexpr int kTpmsPlant = 87;

} // namespace

void TSelFendraForm::importTpms()
{
    QPointer<TSelFendraForm> self(this);
    const auto backToMakers = [this] {
        CommonArea->carDatabase.iCarSelected = 0;
        runPlugin(0);
    };

    {
        auto prompt = messagebox::make(this, 550, 1, trTpms("Attenzione"),
                                       trTpms("Inserire l'USB-KEY nel connettore USB poi confermare"));
        prompt->setObjectName(QStringLiteral("mbTpmsInsertKey"));
        const std::optional<int> answer = messagebox::ask(std::move(prompt));
        if (!answer)
            return;
        if (*answer != 1) {
            backToMakers();
            return;
        }
    }

    // Mounted, read and released at the answers of the board programs: the
    // screen is not held meanwhile.
    auto key = std::make_shared<TUsbKey>();
    key->loadSettings();
    // The key is only read: nothing on it may run or act as a device.
    key->readOnly = true;
    key->wholeDiskFallback = false;
    if (!key->keyPresent()) {
        executeAction(QStringLiteral("displayMessage(Attenzione,USB-KEY non trovato. Verificare che sia "
                                     "correttamente inserito e ritentare l'operazione,0);"));
        if (self)
            backToMakers();
        return;
    }
    // A wait box stands in front of the form while the key is read: the
    // mechanic cannot see the form, so no key may act on it meanwhile.
    executeAction(QStringLiteral("displayNonBlockingMessage(MSGTPMS,Attenzione,Attendere prego...,-1);"));
    const auto endWait = [this, self] {
        if (self)
            executeAction(QStringLiteral("hideNonBlockingMessage(MSGTPMS);"));
    };
    // The form and its wait box are painted before the key's report is read.
    repaint();

    const QString report = QString::fromLatin1(tpmsreport::kReportFile);
    const QString numbered = QString::fromLatin1(tpmsreport::kNumberedFile);
    const auto pickVehicle = [this, self, backToMakers, report, numbered] {
        if (!QFile::exists(report)) {
            executeAction(QStringLiteral("displayMessage(Attenzione,File non trovato.,0);"));
            if (self)
                backToMakers();
            return;
        }

        const int vehicles = qMin(tpmsreport::writeNumbered(report, numbered), tpmsreport::kMaxVehicles);
        const TIniFiles list(numbered, true);
        {
            // The list is the form's child: a form destroyed while it waits
            // takes it along, and nothing of it is touched after.
            auto box = std::make_unique<TSelectBox>(this, strImagesPath, scalefactory, trTpms("SELEZIONA VEICOLO"), 1);
            box->setObjectName(QStringLiteral("sbTpmsVehicle"));
            box->setMultiSelectable(false);
            for (int k = 1; k <= vehicles; ++k)
                box->InserItem(tpmsreport::vehicle(list, k).row());
            box->setSelected(0);
            box->moveCenterParentWidget(false);
            const std::optional<int> row = messagebox::ask(std::move(box));
            if (!row)
                return;
            if (row && *row >= 0 && *row < vehicles)
                launchTpmsVehicle(tpmsreport::vehicle(list, *row + 1));
        }
        if (self) {
            for (const QString& file : {numbered, report}) {
                if (QFile::exists(file) && !QFile::remove(file))
                    qCWarning(lcSelection, "the TPMS import file %s cannot be removed", qPrintable(file));
            }
        }
    };
    key->mountKeyAsync(this, [this, self, key, backToMakers, report, pickVehicle, endWait](bool mounted) {
        if (!mounted) {
            endWait();
            executeAction(QStringLiteral("displayMessage(Attenzione,Copia non avvenuta\\C verificare che USB-KEY sia "
                                         "correttamente inserito.,0);"));
            if (self)
                backToMakers();
            return;
        }
        // Into the working directory, where it is read; a copy left by an
        // interrupted import does not stand in for the key's.
        if (QFile::exists(report) && !QFile::remove(report))
            qCWarning(lcSelection, "the earlier copy %s of the TPMS report cannot be removed", qPrintable(report));
        tpmsreport::copyReport(QDir(key->mountPoint).filePath(report), report);
        key->unmountKeyAsync(this, [key, pickVehicle, endWait](bool) {
            endWait();
            pickVehicle();
        });
    });
}

void TSelFendraForm::launchTpmsVehicle(const TTpmsVehicle& vehicle)
{
    // The system id names a section of the settings and the system the
    // diagnosis loads: anything but a short number is refused.
    if (!tpmsreport::isValidSystemId(vehicle.strIdSistema)) {
        executeAction(QStringLiteral("displayMessage(Attenzione,Sistema TPMS non valido.,0);"));
        return;
    }
    TCommonAreaA& area = *CommonArea;
    area.strReportMarca = vehicle.strMarca;
    area.strReportModello = vehicle.strModello;
    area.strReportVersione = vehicle.strAnno;
    area.strTpmsDataOra = vehicle.strDataOra;
    area.strTpmsIdFrontRight = vehicle.strIdAD;
    area.strTpmsIdRearRight = vehicle.strIdPD;
    area.strTpmsIdRearLeft = vehicle.strIdPS;
    area.strTpmsIdFrontLeft = vehicle.strIdAS;
    area.strTpmsIdSistema = vehicle.strIdSistema;

    blDiagnosiNormal = false;
    posPlantLst(kTpmsPlant);
    TCarDatabase& c = area.carDatabase;
    c.iPlantCode = kTpmsPlant;
    c.strNumeroSistema = vehicle.strIdSistema;
    c.strVariante.clear();
    const TIniFiles systems(QString::fromLatin1(tpmsreport::kSystemsFile), true);
    c.strSettaggioMultiplexer = systems.GetStringValue(vehicle.strIdSistema, QStringLiteral("mux"), QString());
    c.strErrlist = systems.GetStringValue(vehicle.strIdSistema, QStringLiteral("errlist"), QString());
    c.iSystemSelected = 1;
    c.iCarSelected = 1;
    // The imported vehicle is none of the database: the id of a vehicle
    // chosen before would bring that one back after the diagnosis.
    c.strIdVettura.clear();
    c.strMarca = vehicle.strMarca;
    c.strModello = vehicle.strModello;
    c.strVersione = vehicle.strAnno;
    area.blTpmsFlag = 1;
    area.applyScanRequestRule();
    emit launchDiagnosis();
}
