// The main window's own verbs: what the scripts of the main UI description
// (and the forms, through requestActionToMainForm) use to request, run, stop,
// hide and delete forms and to prepare the module thread. The generic verbs
// of every screen are tried first.

#include "shell/mainform.h"

#include "core/globals.h"
#include "core/tinifiles.h"
#include "core/ttranslator.h"
#include "core/util.h"
#include "shell/commonarea.h"
#include "widgets/tmessagebox.h"

#include <QFile>
#include <QMetaObject>
#include <QRegularExpression>
#include <QTimer>

namespace {

// Items of a shell verb's argument text up to the first empty one.
QStringList itemsUpToEmpty(const QString& arguments)
{
    QStringList items;
    for (int i = 0;; ++i) {
        const QString item = arguments.section(QLatin1Char(','), i, i);
        if (item.isEmpty())
            break;
        items << item;
    }
    return items;
}

int number(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

} // namespace

bool frmMainForm::executeAction(QString line)
{
    if (TBaseWidget::executeAction(line))
        return true;
    return executeShellVerb(line);
}

bool frmMainForm::executeShellVerb(const QString& line)
{
    // The verb runs up to the first "(", its argument up to the next "(" or
    // ")": a shell verb's argument holds no parentheses.
    QString verb;
    QString arguments;
    const int open = line.indexOf(QLatin1Char('('));
    if (open < 0) {
        verb = line.toLower();
    } else {
        verb = line.left(open).toLower();
        arguments = line.mid(open + 1);
        const int end = arguments.indexOf(QRegularExpression(QStringLiteral("[()]")));
        if (end >= 0)
            arguments.truncate(end);
    }
    const auto item = [&arguments](int i) { return arguments.section(QLatin1Char(','), i, i); };

    if (verb == QLatin1String("changesoftwarelanguage")) {
        changeSoftwareLanguage();
        return true;
    }
    if (verb == QLatin1String("showabout")) {
        displayAbout(arguments);
        return true;
    }
    if (verb == QLatin1String("checkforupdateerror")) {
        const QString marker = QStringLiteral("../update_error");
        if (QFile::exists(marker)) {
            TTranslator* tr = TTranslator::getInstance();
            TMessageBox box(this, strImagesPath, 750, 550, scalefactory, 0, 0, true);
            box.moveCenterParentWidget(false);
            box.setCaption(tr->getTranslation(QStringLiteral("Attenzione")));
            box.setText(tr->getTranslation(QStringLiteral(
                            "ATTENZIONE : l'ultimo aggiornamento eseguito non è stato completato correttamente, "
                            "per cui potrebbero verificarsi dei malfunzionamenti. E' consigliato ripetere "
                            "l'ultimo aggiornamento. Premere OK per continuare.")),
                        false);
            box.init();
            box.exec();
            QFile::remove(marker);
            addUpdateErrorToLog(QStringLiteral("./update_log"));
        }
        return true;
    }
    if (verb == QLatin1String("checkforossystemupdate"))
        return true;
    if (verb == QLatin1String("checkforminstanced"))
        return getFormByName(arguments) != nullptr;
    if (verb == QLatin1String("checkforformsinexecutionandcloseit")) {
        bool answer = true;
        for (const QString& name : itemsUpToEmpty(arguments)) {
            answer = checkFormInExecution(name);
            if (!answer)
                break;
        }
        return answer;
    }
    if (verb == QLatin1String("hideforms")) {
        for (const QString& name : itemsUpToEmpty(arguments)) {
            if (QGenericForm* form = getFormByName(name))
                form->hide();
        }
        return true;
    }
    if (verb == QLatin1String("hideallbut") || verb == QLatin1String("destroyallbut")
        || verb == QLatin1String("destroyallbuttimed")) {
        TFormList keep;
        for (const QString& name : itemsUpToEmpty(arguments)) {
            if (QGenericForm* form = getFormByName(name))
                keep.append(form);
        }
        if (verb == QLatin1String("hideallbut")) {
            hideAll(keep);
        } else if (verb == QLatin1String("destroyallbut")) {
            destroyAll(keep);
        } else {
            formList = keep;
            QTimer::singleShot(kDestroyFormsMs, this, &frmMainForm::destroyFormsTimed);
        }
        return true;
    }
    if (verb == QLatin1String("showform")) {
        if (QGenericForm* form = getFormByName(arguments)) {
            form->show();
            // The keypad goes back where the form left it (its list), else
            // to the form itself.
            QWidget* inner = form->focusWidget();
            if (inner && inner != form && form->isAncestorOf(inner))
                inner->setFocus();
            else
                form->setFocus();
            m_keyForm = form;
        }
        return true;
    }
    if (verb == QLatin1String("runform")) {
        const QString name = item(0).toLower();
        QGenericForm* form = getFormByName(name);
        if (!form)
            return true;
        iHelpIndex = getHelpIndexByFormName(name);
        const int mode = number(item(1));
        if (name == QLatin1String("roadtestform") && mode == 1)
            QMetaObject::invokeMethod(form, "setNomeFile", Qt::DirectConnection, Q_ARG(QString, strRoadTestFile));
        form->runPlugin(mode);
        return true;
    }
    if (verb == QLatin1String("runforms") || verb == QLatin1String("stopforms")) {
        const QStringList items = itemsUpToEmpty(arguments);
        for (int i = 0; i < items.size(); ++i) {
            // One item at a time: the numbers are tried as names too.
            if (QGenericForm* form = getFormByName(items.at(i))) {
                const int mode = i + 1 < items.size() ? number(items.at(i + 1)) : 0;
                if (verb == QLatin1String("runforms"))
                    form->runPlugin(mode);
                else
                    form->stopPlugin(mode);
            }
        }
        return true;
    }
    if (verb == QLatin1String("stopform")) {
        if (QGenericForm* form = getFormByName(item(0)))
            form->stopPlugin(number(item(1)));
        return true;
    }
    if (verb == QLatin1String("destroyforms")) {
        for (const QString& name : itemsUpToEmpty(arguments)) {
            if (QGenericForm* form = getFormByName(name)) {
                disposeForm(form);
                setNullForm(name);
            }
        }
        return true;
    }
    if (verb == QLatin1String("loadeobdconfig")) {
        TCommonAreaA* area = CommonArea;
        if (!area)
            return false;
        TCarDatabase record = TCarDatabase::null;
        TIniFiles ini(arguments, false);
        const QString s = QStringLiteral("eobd");
        record.strNumeroSistema = ini.GetStringValue(s, QStringLiteral("numero_sistema"), QStringLiteral("100"));
        record.strVariante = ini.GetStringValue(s, QStringLiteral("variante"), QStringLiteral("-"));
        record.strSettaggioMultiplexer =
            ini.GetStringValue(s, QStringLiteral("settaggio_multiplexer"), QStringLiteral("000F00100000"));
        record.strErrlist = ini.GetStringValue(s, QStringLiteral("errlist"), QStringLiteral("0"));
        record.iPlantCode = ini.GetIntegerValue(s, QStringLiteral("plant_description"), 10, 0);
        if (!checkLanguageSysCompatibility(this, record))
            return false;
        // The EOBD record itself is what a scan must look for: the vehicle
        // selected before has nothing to do with it.
        area->scanCarDatabase = record.strVariante.startsWith(QLatin1Char('@')) ? record : TCarDatabase::null;
        area->carDatabase = record;
        return true;
    }
    if (verb == QLatin1String("checklanguagesyscompatibility")) {
        const TCarDatabase car = CommonArea ? CommonArea->carDatabase : TCarDatabase::null;
        return checkLanguageSysCompatibility(this, car);
    }
    if (verb == QLatin1String("instanceform"))
        return instanceFormByName(arguments) != nullptr;
    if (verb == QLatin1String("destroydiagnosisthread")) {
        // The service-function thread works on the module thread.
        if (!CommonArea || !CommonArea->pFunctionThread)
            destroyDiagnosisThread();
        return true;
    }
    if (verb == QLatin1String("destroygasthreads"))
        return true;
    if (verb == QLatin1String("resetplantselection")) {
        if (CommonArea)
            CommonArea->carDatabase.iSystemSelected = 0;
        return true;
    }
    if (verb == QLatin1String("resetvehicleselection")) {
        if (CommonArea) {
            CommonArea->carDatabase.iSystemSelected = 0;
            CommonArea->carDatabase.iCarSelected = 0;
        }
        return true;
    }
    if (verb == QLatin1String("creatediagnosisthread")) {
        createDiagnosisThread(static_cast<unsigned char>(number(arguments) & 0xFF));
        return true;
    }
    return false;
}

bool frmMainForm::executeLocalControl(QString query)
{
    if (TBaseWidget::executeLocalControl(query))
        return true;
    if (query.toLower() == QLatin1String("firstlanguageselected"))
        return !blLanguageNotChosen;
    return false;
}
