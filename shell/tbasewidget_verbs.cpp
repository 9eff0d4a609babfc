// The generic verbs every screen answers: the application and the board, ini
// entries and programs, the vehicle selection, bars and bar items, any named
// object of the screen, files, requests to the main window and the product
// sub-directory. Each verb is a row of the table below and a short handler;
// the message verbs are a table of their own (tbasewidget.cpp).

#include "core/installedfile.h"
#include "shell/tbasewidget.h"

#include "core/boardcommand.h"
#include "core/globals.h"
#include "core/tinifiles.h"
#include "core/ttranslator.h"
#include "core/util.h"
#include "shell/commonarea.h"
#include "shell/genericpluginform.h"
#include "shell/languagestate.h"
#include "shell/scriptsuspension.h"
#include "shell/shelllog.h"
#include "shell/verbtable.h"
#include "widgets/appmainwidget.h"
#include "widgets/tbuttongroup.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tfontcollector.h"
#include "widgets/tlabel.h"
#include "widgets/tmovie.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QTextBrowser>

using verbargs::field;
using verbargs::fieldsUpToEmpty;

namespace {

// The blank-separated parts of a text up to the first empty one (two blanks
// in a row end the list).
QStringList partsUpToEmpty(const QString& text)
{
    QStringList parts;
    if (text.isEmpty())
        return parts;
    for (const QString& part : text.split(QLatin1Char(' '))) {
        if (part.isEmpty())
            break;
        parts << part;
    }
    return parts;
}

QWidget* mainOrSelf(QWidget* self)
{
    QWidget* w = appMainWidget();
    return w ? w : self;
}

// The one-keyword alignments of setimagetext, as Qt 3 numbered them.
bool alignmentKeyword(const QString& keyword, int* qt3Flags)
{
    static const struct
    {
        const char* name;
        int flags;
    } table[] = { { "alignauto", 0x00 },   { "alignleft", 0x01 },    { "alignright", 0x02 },
                  { "alignhcenter", 0x04 }, { "alignjustify", 0x08 }, { "aligntop", 0x10 },
                  { "alignbottom", 0x20 },  { "alignvcenter", 0x40 }, { "aligncenter", 0x44 } };
    for (const auto& entry : table) {
        if (keyword == QLatin1String(entry.name)) {
            *qt3Flags = entry.flags;
            return true;
        }
    }
    return false;
}

// Picture rule of changemovie and changebuttonimage.
QString itemPicture(const QString& dataDirectory, const QString& reference)
{
    const QStringList parts = reference.split(QLatin1Char('/'));
    if (parts.first().toLower() == QLatin1String("root") || dataDirectory.isEmpty()) {
        if (parts.size() < 2)
            return strImagesPath + QLatin1Char('/') + reference;
        return strImagesPath + QLatin1Char('/') + parts.at(1);
    }
    return dataDirectory + QLatin1Char('/') + strImagesPath + QLatin1Char('/') + reference;
}

// Picture rule of changelabelimage.
QString labelPicture(const QString& dataDirectory, const QString& reference)
{
    const QStringList parts = reference.split(QLatin1Char('/'));
    if (parts.size() < 2) {
        if (!dataDirectory.isEmpty())
            return dataDirectory + QLatin1Char('/') + strImagesPath + QLatin1Char('/') + reference;
        return strImagesPath + QLatin1Char('/') + reference;
    }
    if (parts.first() == QLatin1String("root"))
        return strImagesPath + QLatin1Char('/') + parts.at(1);
    return parts.first() + QLatin1Char('/') + strImagesPath + QLatin1Char('/') + parts.at(1);
}

} // namespace

const TVerbTable<TBaseWidget>& TBaseWidget::genericVerbs()
{
    using W = TBaseWidget;
    static const TVerbTable<TBaseWidget> table = {
        // application and board
        {"closeapplication", &W::verbCloseApplication},
        {"hideapplication", &W::verbHideApplication},
        {"showapplication", &W::verbShowApplication},
        {"quitapplication", &W::verbQuitApplication},
        {"poweroffsystem", &W::verbPowerOffSystem},
        {"rebootsystem", &W::verbRebootSystem},
        {"beep", &W::verbBeep},
        {"beepforshutdown", &W::verbBeep},
        // ini entries and programs
        {"modifyinientry", &W::verbModifyIniEntry},
        {"launchapplication", &W::verbLaunchApplication},
        // vehicle selection
        {"unselectcar", &W::verbUnselectCar},
        // bar items
        {"hidebutton", &W::verbHideButton},
        {"showbutton", &W::verbShowButton},
        {"hideimage", &W::verbHideImage},
        {"showimage", &W::verbShowImage},
        {"hidemovie", &W::verbHideMovie},
        {"showmovie", &W::verbShowMovie},
        {"hidebuttons", &W::verbHideButtons},
        {"showbuttons", &W::verbShowButtons},
        {"hideimages", &W::verbHideImages},
        {"showimages", &W::verbShowImages},
        {"hidemovies", &W::verbHideMovies},
        {"showmovies", &W::verbShowMovies},
        {"enablebutton", &W::verbEnableButton},
        {"enableimage", &W::verbEnableImage},
        {"enablemovie", &W::verbEnableMovie},
        {"startmovie", &W::verbStartMovie},
        {"changemovie", &W::verbChangeMovie},
        {"changebuttonimage", &W::verbChangeButtonImage},
        {"changebuttonstate", &W::verbChangeButtonState},
        {"changeitemtooltip", &W::verbChangeItemTooltip},
        {"isbuttonenabled", &W::verbIsButtonEnabled},
        {"getbuttonup", &W::verbGetButtonUp},
        // bars
        {"changeenviromentbuttonsstate", &W::verbChangeEnviromentButtonsState},
        {"hideenviroment", &W::verbHideEnviroment},
        {"showenviroment", &W::verbShowEnviroment},
        {"switchenviroment", &W::verbSwitchEnviroment},
        // objects
        {"isvisibleobject", &W::verbIsVisibleObject},
        {"reparentobject", &W::verbReparentObject},
        {"repositionobject", &W::verbRepositionObject},
        {"showobject", &W::verbShowObject},
        {"printtextviewer", &W::verbPrintTextViewer},
        {"maketextbrowseraction", &W::verbMakeTextBrowserAction},
        {"changelabelimage", &W::verbChangeLabelImage},
        {"setimagetext", &W::verbSetImageText},
        // files and the main window
        {"fileexists", &W::verbFileExists},
        {"requestactiontomainform", &W::verbRequestActionToMainForm},
        {"requestactioneventtomainform", &W::verbRequestActionEventToMainForm},
        {"requestactioneventtomainformtimed", &W::verbRequestActionEventToMainFormTimed},
        // product sub-directory
        {"changesubdir", &W::verbChangeSubDir},
    };
    return table;
}

bool TBaseWidget::executeGenericAction(const QString& line)
{
    // Every generic verb is written with its parentheses, even one that
    // takes no arguments: without them it is no verb.
    const int open = line.indexOf(QLatin1Char('('));
    if (open < 0 || line.lastIndexOf(QLatin1Char(')')) < open)
        return false;
    QString verb;
    QString arguments;
    splitInstruction(line, &verb, &arguments);
    return genericVerbs().run(*this, verb, arguments).value_or(false);
}

// ---- What several verbs share ------------------------------------------------

// The second field of the enabling verbs: a local query, a function, or a
// boolean. The keyword is taken to stand at the start of the value.
bool TBaseWidget::testValue(const QString& value)
{
    if (value.contains(QLatin1String("executelocal ")))
        return executeLocalControl(value.mid(13));
    if (value.contains(QLatin1String("executefunction ")))
        return executeFunction(value.mid(16), nullptr, QStringLiteral("function "));
    return stringToBool(value, false);
}

// An object path walked from the screen up to its first empty part; null when
// a part finds nothing.
QObject* TBaseWidget::objectAtPath(const QString& path)
{
    QObject* at = this;
    for (const QString& part : path.split(QStringLiteral("->"))) {
        if (part.isEmpty())
            break;
        at = getObjectFromName(at, part);
        if (!at)
            return nullptr;
    }
    return at;
}

// The object verbs act on widgets only: any other object is as none.
QWidget* TBaseWidget::widgetAtPath(const QString& path)
{
    return qobject_cast<QWidget*>(objectAtPath(path));
}

// The list verbs: each name through the screen's own verbs, as a script would
// write "single(name)".
bool TBaseWidget::forEachName(const char* single, const QString& arguments)
{
    const QString head = QLatin1String(single) + QLatin1Char('(');
    const QPointer<TBaseWidget> self(this);
    for (const QString& name : fieldsUpToEmpty(arguments)) {
        executeAction(head + name + QLatin1Char(')'));
        if (!self)
            return false;
    }
    return true;
}

bool TBaseWidget::setButtonShown(const QString& name, bool shown)
{
    if (TLabel* item = getButtonFromList(name))
        item->setVisible(shown);
    return true;
}

bool TBaseWidget::setImageShown(const QString& name, bool shown)
{
    if (auto* item = qobject_cast<QWidget*>(getItemFromList(name)))
        item->setVisible(shown);
    return true;
}

bool TBaseWidget::setMovieShown(const QString& name, bool shown)
{
    if (TMovie* item = getMovieFromList(name))
        item->setVisible(shown);
    return true;
}

bool TBaseWidget::setEnviromentShown(const QString& name, bool shown)
{
    // At once, without turning the event loop: a verb may run from a key,
    // and no other key, timer step or module answer may run inside it. The
    // loop paints the bar once the script has ended.
    if (TButtonGroup* bar = getEnviroment(name))
        bar->setVisible(shown);
    return true;
}

// ---- Application and board ---------------------------------------------------

bool TBaseWidget::verbCloseApplication(const QString&)
{
    QApplication::closeAllWindows();
    return true;
}

bool TBaseWidget::verbHideApplication(const QString&)
{
    mainOrSelf(this)->hide();
    return true;
}

bool TBaseWidget::verbShowApplication(const QString&)
{
    mainOrSelf(this)->show();
    return true;
}

bool TBaseWidget::fileWorkInHand(TEndReason)
{
    return true;
}

bool TBaseWidget::workFiledBeforeEnd(TEndReason reason)
{
    auto* screen = qobject_cast<TBaseWidget*>(mainOrSelf(this));
    return !screen || screen->fileWorkInHand(reason);
}

bool TBaseWidget::verbQuitApplication(const QString&)
{
    if (!workFiledBeforeEnd(TEndReason::ProgramEnd))
        return true;
    // Not quit(): that asks every window to close first, and the main window
    // refuses every close request, so the program would never end.
    QCoreApplication::exit(0);
    return true;
}

bool TBaseWidget::verbPowerOffSystem(const QString&)
{
    // The system ends the program: the work in hand is filed first.
    if (workFiledBeforeEnd(TEndReason::SwitchOff))
        shutdownSystem();
    return true;
}

bool TBaseWidget::verbRebootSystem(const QString&)
{
    if (workFiledBeforeEnd(TEndReason::SwitchOff))
        rebootSystem();
    return true;
}

bool TBaseWidget::verbBeep(const QString&)
{
    return true;
}

// ---- Ini entries and programs ------------------------------------------------

bool TBaseWidget::verbModifyIniEntry(const QString& arguments)
{
    // Written back at once: an entry the file cannot hold or a write-back
    // that fails is no success (the ini file's own warning names the file).
    TIniFiles ini(field(arguments, 0), stringToBool(field(arguments, 1), false));
    if (!ini.WriteStringValue(field(arguments, 2), field(arguments, 3), field(arguments, 4))) {
        qCWarning(lcShell, "modifyinientry: [%s] %s cannot be stored in %s", qPrintable(field(arguments, 2)),
                  qPrintable(field(arguments, 3)), qPrintable(field(arguments, 0)));
        return false;
    }
    return ini.WriteToFile();
}

bool TBaseWidget::verbLaunchApplication(const QString& arguments)
{
    const QString mode = field(arguments, 0).toLower();
    const QString program = field(arguments, 1);
    QStringList args = partsUpToEmpty(field(arguments, 2));
    const QString directory = field(arguments, 3);
    if (mode == QLatin1String("dontwait")) {
        // Scripts put a trailing "&" to have a shell background the program;
        // it is started detached instead.
        if (!args.isEmpty() && args.last() == QLatin1String("&"))
            args.removeLast();
        return TBoardCommand::startDetached(program, args, directory);
    }
    if (mode != QLatin1String("wait"))
        return false;
    // The script goes on at the program's end, with its answer (exit
    // status 0); the screen is not held meanwhile.
    std::function<void(bool)> resume = scriptsuspension::suspendScript();
    TBoardCommand::start(program, args, directory, this, [resume = std::move(resume), program](int status) {
        if (status != 0)
            qCWarning(lcShell, "launchapplication: %s answered %d", qPrintable(program), status);
        resume(status == 0);
    });
    return true;
}

// ---- Vehicle selection -------------------------------------------------------

bool TBaseWidget::verbUnselectCar(const QString&)
{
    if (CommonArea) {
        TCarDatabase& car = CommonArea->carDatabase;
        car.strMarca.clear();
        car.strModello.clear();
        car.strEcuTitle2.clear();
        car.strIdVettura.clear();
        car.iCarburante = -1;
        car.blPlantSelection = 0;
        car.iCarSelected = 0;
        car.iSystemSelected = 0;
    }
    return true;
}

// ---- Bar items ---------------------------------------------------------------

bool TBaseWidget::verbHideButton(const QString& arguments) { return setButtonShown(arguments, false); }
bool TBaseWidget::verbShowButton(const QString& arguments) { return setButtonShown(arguments, true); }
bool TBaseWidget::verbHideImage(const QString& arguments) { return setImageShown(arguments, false); }
bool TBaseWidget::verbShowImage(const QString& arguments) { return setImageShown(arguments, true); }
bool TBaseWidget::verbHideMovie(const QString& arguments) { return setMovieShown(arguments, false); }
bool TBaseWidget::verbShowMovie(const QString& arguments) { return setMovieShown(arguments, true); }
bool TBaseWidget::verbHideButtons(const QString& arguments) { return forEachName("hidebutton", arguments); }
bool TBaseWidget::verbShowButtons(const QString& arguments) { return forEachName("showbutton", arguments); }
bool TBaseWidget::verbHideImages(const QString& arguments) { return forEachName("hideimage", arguments); }
bool TBaseWidget::verbShowImages(const QString& arguments) { return forEachName("showimage", arguments); }
bool TBaseWidget::verbHideMovies(const QString& arguments) { return forEachName("hidemovie", arguments); }
bool TBaseWidget::verbShowMovies(const QString& arguments) { return forEachName("showmovie", arguments); }

bool TBaseWidget::verbEnableButton(const QString& arguments)
{
    TLabel* item = getButtonFromList(field(arguments, 0));
    // The test value runs whether or not the button exists.
    const bool on = testValue(field(arguments, 1));
    if (auto* button = qobject_cast<TButtonImage*>(item))
        button->EnableButton(on);
    return true;
}

bool TBaseWidget::verbEnableImage(const QString& arguments)
{
    auto* item = qobject_cast<QWidget*>(getItemFromList(field(arguments, 0)));
    const bool on = testValue(field(arguments, 1));
    if (item)
        item->setEnabled(on);
    return true;
}

bool TBaseWidget::verbEnableMovie(const QString& arguments)
{
    TMovie* item = getMovieFromList(field(arguments, 0));
    const bool on = testValue(field(arguments, 1));
    if (item)
        item->setEnabled(on);
    return true;
}

bool TBaseWidget::verbStartMovie(const QString& arguments)
{
    TMovie* item = getMovieFromList(field(arguments, 0));
    const bool on = testValue(field(arguments, 1));
    if (item && !item->isEmpty()) {
        if (on)
            item->start();
        else
            item->stop();
    }
    return true;
}

bool TBaseWidget::verbChangeMovie(const QString& arguments)
{
    if (TMovie* item = getMovieFromList(field(arguments, 0))) {
        item->loadMovie(itemPicture(strDataDirectory, field(arguments, 1)));
        if (!item->isEmpty()) {
            item->restart();
            item->repaint();
        }
    }
    return true;
}

bool TBaseWidget::verbChangeButtonImage(const QString& arguments)
{
    if (auto* button = qobject_cast<TButtonImage*>(getButtonFromList(field(arguments, 0))))
        button->SetBgImage(itemPicture(strDataDirectory, field(arguments, 1)));
    return true;
}

bool TBaseWidget::verbChangeButtonState(const QString& arguments)
{
    if (auto* button = qobject_cast<TButtonImage*>(getButtonFromList(field(arguments, 0))))
        button->SetStatus(field(arguments, 1));
    return true;
}

bool TBaseWidget::verbChangeItemTooltip(const QString& arguments)
{
    if (auto* item = qobject_cast<TLabel*>(getItemFromList(field(arguments, 0))))
        item->SetTooltip(TTranslator::getInstance()->getTranslation(elaborateText(field(arguments, 1), true)));
    return true;
}

bool TBaseWidget::verbIsButtonEnabled(const QString& arguments)
{
    TLabel* item = getButtonFromList(arguments);
    return !item || item->isEnabled();
}

bool TBaseWidget::verbGetButtonUp(const QString& arguments)
{
    auto* button = qobject_cast<TButtonImage*>(getButtonFromList(arguments));
    return !button || !button->Toggled();
}

// ---- Bars --------------------------------------------------------------------

bool TBaseWidget::verbChangeEnviromentButtonsState(const QString& arguments)
{
    if (TButtonGroup* bar = getEnviroment(field(arguments, 0)))
        bar->setStatusToAllButtons(field(arguments, 1), QString());
    return true;
}

bool TBaseWidget::verbHideEnviroment(const QString& arguments) { return setEnviromentShown(arguments, false); }
bool TBaseWidget::verbShowEnviroment(const QString& arguments) { return setEnviromentShown(arguments, true); }

bool TBaseWidget::verbSwitchEnviroment(const QString& arguments)
{
    const QString a = field(arguments, 0);
    const QString b = field(arguments, 1);
    QPointer<TButtonGroup> barA = getEnviroment(a);
    QPointer<TButtonGroup> barB = getEnviroment(b);
    if (!barA || !barB)
        return true;
    // The events are named with the shown bar first; both hidden: none.
    QString pair;
    if (!barA->isHidden())
        pair = a + QLatin1Char('_') + b;
    else if (!barB->isHidden())
        pair = b + QLatin1Char('_') + a;
    const QPointer<TBaseWidget> self(this);
    // A start event that switches the same bars again ends at the script
    // depth bound and answers false, like any failing start event.
    if (!pair.isEmpty() && !executeActionForEvent(QStringLiteral("onStartSwitchEnviroment_") + pair, false))
        return false;
    if (!self)
        return false;
    // Switched at once, without turning the event loop (see
    // setEnviromentShown); the bars may have gone with the start event,
    // what is left is switched.
    if (barA)
        barA->setHidden(!barA->isHidden());
    if (barB)
        barB->setHidden(!barB->isHidden());
    return pair.isEmpty() ? true : executeActionForEvent(QStringLiteral("onEndSwitchEnviroment_") + pair, false);
}

// ---- Objects -----------------------------------------------------------------

bool TBaseWidget::verbIsVisibleObject(const QString& arguments)
{
    QWidget* w = widgetAtPath(arguments);
    return w && !w->isHidden();
}

bool TBaseWidget::verbReparentObject(const QString& arguments)
{
    QWidget* child = widgetAtPath(field(arguments, 0));
    QWidget* parent = widgetAtPath(field(arguments, 1));
    if (!child || !parent)
        return false;
    reparentObject(child, parent);
    return true;
}

bool TBaseWidget::verbRepositionObject(const QString& arguments)
{
    QWidget* w = widgetAtPath(field(arguments, 0));
    if (!w)
        return false;
    const auto scaled = [&arguments](int i) {
        return CalculateScale(float(field(arguments, i).toInt()), scalefactory);
    };
    w->setGeometry(scaled(1), scaled(2), scaled(3), scaled(4));
    return true;
}

bool TBaseWidget::verbShowObject(const QString& arguments)
{
    QWidget* w = widgetAtPath(field(arguments, 0));
    if (!w)
        return false;
    w->setVisible(stringToBool(field(arguments, 1), true));
    return true;
}

bool TBaseWidget::verbPrintTextViewer(const QString& arguments)
{
    return widgetAtPath(arguments) != nullptr;
}

bool TBaseWidget::verbMakeTextBrowserAction(const QString& arguments)
{
    QWidget* w = widgetAtPath(field(arguments, 0));
    if (!w)
        return false;
    if (auto* browser = qobject_cast<QTextBrowser*>(w)) {
        const int action = field(arguments, 1).toInt();
        if (action == 0)
            browser->forward();
        else if (action == 1)
            browser->backward();
    }
    return true;
}

bool TBaseWidget::verbChangeLabelImage(const QString& arguments)
{
    QObject* o = getObjectFromName(this, field(arguments, 0));
    if (!o || QString::fromLatin1(o->metaObject()->className()).toLower() != QLatin1String("tlabel"))
        return true;
    auto* label = static_cast<TLabel*>(o);
    label->setPaletteBackgroundPixmap(QPixmap::fromImage(installedfile::picture(strDataDirectory + QStringLiteral("/ica.png"))));
    const QPixmap picture(QPixmap::fromImage(installedfile::picture(labelPicture(strDataDirectory, field(arguments, 1)))));
    if (!picture.isNull())
        label->setPixmap(picture);
    return true;
}

bool TBaseWidget::verbSetImageText(const QString& arguments)
{
    auto* label = qobject_cast<QLabel*>(objectAtPath(field(arguments, 0)));
    if (!label)
        return false;
    const QString alignment = field(arguments, 2).toLower();
    int qt3Flags = 0;
    if (!alignment.isEmpty() && alignmentKeyword(alignment, &qt3Flags))
        label->setAlignment(alignmentForQt(qt3Flags));
    const QString font = field(arguments, 3);
    if (!font.isEmpty()) {
        // family;size;weight;italic
        const QStringList parts = font.split(QLatin1Char(';'));
        const auto part = [&parts](int i) { return i < parts.size() ? parts.at(i) : QString(); };
        const int size = part(1).toInt();
        label->setFont(QFont(part(0), size > 0 ? size : -1, TFontCollector::toQtWeight(part(2).toInt()),
                             stringToBool(part(3), false)));
    }
    label->setText(elaborateText(field(arguments, 1), stringToBool(field(arguments, 4), false)));
    return true;
}

// ---- Files and the main window -----------------------------------------------

bool TBaseWidget::verbFileExists(const QString& arguments)
{
    return QFile::exists(arguments);
}

bool TBaseWidget::verbRequestActionToMainForm(const QString& arguments)
{
    emit requestActionToMainForm(arguments);
    return true;
}

bool TBaseWidget::verbRequestActionEventToMainForm(const QString& arguments)
{
    emit requestActionEventToMainForm(arguments);
    return true;
}

bool TBaseWidget::verbRequestActionEventToMainFormTimed(const QString& arguments)
{
    emit requestActionEventToMainFormTimed(arguments);
    return true;
}

// ---- Product sub-directory ---------------------------------------------------

bool TBaseWidget::verbChangeSubDir(const QString& arguments)
{
    TLanguageState::changeSubDirectory(field(arguments, 0), field(arguments, 1), field(arguments, 2),
                                       field(arguments, 3));
    return true;
}
