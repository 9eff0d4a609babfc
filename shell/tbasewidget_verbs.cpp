// The generic verbs every screen answers: the application and the board, ini
// entries and programs, the vehicle selection, bars and bar items, any named
// object of the screen, files, requests to the main window and the product
// sub-directory. The message verbs are answered by executeAction itself.

#include "shell/tbasewidget.h"

#include "core/boardcommand.h"
#include "core/globals.h"
#include "core/tinifiles.h"
#include "core/ttranslator.h"
#include "core/util.h"
#include "shell/commonarea.h"
#include "shell/languagestate.h"
#include "shell/shelllog.h"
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

#include <memory>

namespace {

// Field i of an argument text, as the scripts cut it: not trimmed, no
// quoting, empty beyond the last comma.
QString field(const QString& arguments, int i)
{
    return arguments.section(QLatin1Char(','), i, i);
}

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

// The fields of a list argument up to the first empty one.
QStringList fieldsUpToEmpty(const QString& arguments)
{
    QStringList names;
    for (int i = 0;; ++i) {
        const QString name = field(arguments, i);
        if (name.isEmpty())
            break;
        names << name;
    }
    return names;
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

} // namespace

bool TBaseWidget::executeGenericAction(const QString& line)
{
    QString verb;
    QString arguments;
    splitInstruction(line, &verb, &arguments);
    // Every generic verb is written with its parentheses, even one that
    // takes no arguments: without them it is no verb.
    const int open = line.indexOf(QLatin1Char('('));
    if (open < 0 || line.lastIndexOf(QLatin1Char(')')) < open)
        return false;
    const auto f = [&arguments](int i) { return field(arguments, i); };

    // The second field of the enabling verbs: a local query, a function, or
    // a boolean. The keyword is taken to stand at the start of the value.
    const auto testValue = [this](const QString& value) {
        if (value.contains(QLatin1String("executelocal ")))
            return executeLocalControl(value.mid(13));
        if (value.contains(QLatin1String("executefunction ")))
            return executeFunction(value.mid(16), nullptr, QStringLiteral("function "));
        return stringToBool(value, false);
    };

    // Picture rule of changemovie and changebuttonimage.
    const auto itemPicture = [this](const QString& reference) {
        const QStringList parts = reference.split(QLatin1Char('/'));
        if (parts.first().toLower() == QLatin1String("root") || strDataDirectory.isEmpty()) {
            if (parts.size() < 2)
                return strImagesPath + QLatin1Char('/') + reference;
            return strImagesPath + QLatin1Char('/') + parts.at(1);
        }
        return strDataDirectory + QLatin1Char('/') + strImagesPath + QLatin1Char('/') + reference;
    };
    // Picture rule of changelabelimage.
    const auto labelPicture = [this](const QString& reference) {
        const QStringList parts = reference.split(QLatin1Char('/'));
        if (parts.size() < 2) {
            if (!strDataDirectory.isEmpty())
                return strDataDirectory + QLatin1Char('/') + strImagesPath + QLatin1Char('/') + reference;
            return strImagesPath + QLatin1Char('/') + reference;
        }
        if (parts.first() == QLatin1String("root"))
            return strImagesPath + QLatin1Char('/') + parts.at(1);
        return parts.first() + QLatin1Char('/') + strImagesPath + QLatin1Char('/') + parts.at(1);
    };

    // An object path walked from the screen up to its first empty part; null
    // when a part finds nothing.
    const auto walk = [this](const QString& path) -> QObject* {
        QObject* at = this;
        for (const QString& part : path.split(QStringLiteral("->"))) {
            if (part.isEmpty())
                break;
            at = getObjectFromName(at, part);
            if (!at)
                return nullptr;
        }
        return at;
    };
    // The object verbs act on widgets only: any other object answers false.
    const auto walkWidget = [&walk](const QString& path) { return qobject_cast<QWidget*>(walk(path)); };

    // ---------------------------------------------- application and board
    if (verb == QLatin1String("closeapplication")) {
        QApplication::closeAllWindows();
        return true;
    }
    if (verb == QLatin1String("hideapplication")) {
        mainOrSelf(this)->hide();
        return true;
    }
    if (verb == QLatin1String("showapplication")) {
        mainOrSelf(this)->show();
        return true;
    }
    if (verb == QLatin1String("quitapplication")) {
        // Not quit(): that asks every window to close first, and the main
        // window refuses every close request, so the program would never end.
        QCoreApplication::exit(0);
        return true;
    }
    if (verb == QLatin1String("poweroffsystem")) {
        shutdownSystem();
        return true;
    }
    if (verb == QLatin1String("rebootsystem")) {
        rebootSystem();
        return true;
    }
    if (verb == QLatin1String("beep") || verb == QLatin1String("beepforshutdown"))
        return true;

    // ---------------------------------------------- ini entries and programs
    if (verb == QLatin1String("modifyinientry")) {
        // Written back at once: an entry the file cannot hold or a write-back
        // that fails is no success (the ini file's own warning names the file).
        TIniFiles ini(f(0), stringToBool(f(1), false));
        if (!ini.WriteStringValue(f(2), f(3), f(4))) {
            qCWarning(lcShell, "modifyinientry: [%s] %s cannot be stored in %s", qPrintable(f(2)), qPrintable(f(3)),
                      qPrintable(f(0)));
            return false;
        }
        return ini.WriteToFile();
    }
    if (verb == QLatin1String("launchapplication")) {
        const QString mode = f(0).toLower();
        const QString program = f(1);
        QStringList args = partsUpToEmpty(f(2));
        if (mode == QLatin1String("dontwait")) {
            // Scripts put a trailing "&" to have a shell background the
            // program; it is started detached instead.
            if (!args.isEmpty() && args.last() == QLatin1String("&"))
                args.removeLast();
            return TBoardCommand::startDetached(program, args, f(3));
        }
        if (mode == QLatin1String("wait"))
            return TBoardCommand::runProcessingEvents(program, args, f(3), f(4).toInt()) == 0;
        return false;
    }

    // ---------------------------------------------- vehicle selection
    if (verb == QLatin1String("unselectcar")) {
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

    // ---------------------------------------------- bar items
    if (verb == QLatin1String("hidebutton") || verb == QLatin1String("showbutton")) {
        if (TLabel* item = getButtonFromList(arguments))
            item->setVisible(verb.startsWith(QLatin1String("show")));
        return true;
    }
    if (verb == QLatin1String("hideimage") || verb == QLatin1String("showimage")) {
        if (auto* item = qobject_cast<QWidget*>(getItemFromList(arguments)))
            item->setVisible(verb.startsWith(QLatin1String("show")));
        return true;
    }
    if (verb == QLatin1String("hidemovie") || verb == QLatin1String("showmovie")) {
        if (TMovie* item = getMovieFromList(arguments))
            item->setVisible(verb.startsWith(QLatin1String("show")));
        return true;
    }
    if (verb == QLatin1String("hidebuttons") || verb == QLatin1String("hideimages")
        || verb == QLatin1String("hidemovies") || verb == QLatin1String("showbuttons")
        || verb == QLatin1String("showimages") || verb == QLatin1String("showmovies")) {
        // Each name through the screen's own verbs, as a script would.
        const QString single = verb.left(verb.size() - 1) + QLatin1Char('(');
        const QPointer<TBaseWidget> self(this);
        for (const QString& name : fieldsUpToEmpty(arguments)) {
            executeAction(single + name + QLatin1Char(')'));
            if (!self)
                return false;
        }
        return true;
    }
    if (verb == QLatin1String("enablebutton")) {
        TLabel* item = getButtonFromList(f(0));
        const bool on = testValue(f(1));
        if (auto* button = qobject_cast<TButtonImage*>(item))
            button->EnableButton(on);
        return true;
    }
    if (verb == QLatin1String("enableimage")) {
        auto* item = qobject_cast<QWidget*>(getItemFromList(f(0)));
        const bool on = testValue(f(1));
        if (item)
            item->setEnabled(on);
        return true;
    }
    if (verb == QLatin1String("enablemovie")) {
        TMovie* item = getMovieFromList(f(0));
        const bool on = testValue(f(1));
        if (item)
            item->setEnabled(on);
        return true;
    }
    if (verb == QLatin1String("startmovie")) {
        TMovie* item = getMovieFromList(f(0));
        const bool on = testValue(f(1));
        if (item && !item->isEmpty()) {
            if (on)
                item->start();
            else
                item->stop();
        }
        return true;
    }
    if (verb == QLatin1String("changemovie")) {
        if (TMovie* item = getMovieFromList(f(0))) {
            item->loadMovie(itemPicture(f(1)));
            if (!item->isEmpty()) {
                item->restart();
                item->repaint();
            }
        }
        return true;
    }
    if (verb == QLatin1String("changebuttonimage")) {
        if (auto* button = qobject_cast<TButtonImage*>(getButtonFromList(f(0))))
            button->SetBgImage(itemPicture(f(1)));
        return true;
    }
    if (verb == QLatin1String("changebuttonstate")) {
        if (auto* button = qobject_cast<TButtonImage*>(getButtonFromList(f(0))))
            button->SetStatus(f(1));
        return true;
    }
    if (verb == QLatin1String("changeitemtooltip")) {
        if (auto* item = qobject_cast<TLabel*>(getItemFromList(f(0))))
            item->SetTooltip(TTranslator::getInstance()->getTranslation(elaborateText(f(1), true)));
        return true;
    }
    if (verb == QLatin1String("isbuttonenabled")) {
        TLabel* item = getButtonFromList(arguments);
        return !item || item->isEnabled();
    }
    if (verb == QLatin1String("getbuttonup")) {
        auto* button = qobject_cast<TButtonImage*>(getButtonFromList(arguments));
        return !button || !button->Toggled();
    }

    // ---------------------------------------------- bars
    if (verb == QLatin1String("changeenviromentbuttonsstate")) {
        if (TButtonGroup* bar = getEnviroment(f(0)))
            bar->setStatusToAllButtons(f(1), QString());
        return true;
    }
    if (verb == QLatin1String("hideenviroment") || verb == QLatin1String("showenviroment")) {
        const QPointer<TBaseWidget> self(this);
        QCoreApplication::processEvents();
        if (!self)
            return false;
        if (TButtonGroup* bar = getEnviroment(arguments))
            bar->setVisible(verb.startsWith(QLatin1String("show")));
        return true;
    }
    if (verb == QLatin1String("switchenviroment")) {
        const QString a = f(0);
        const QString b = f(1);
        QPointer<TButtonGroup> barA = getEnviroment(a);
        QPointer<TButtonGroup> barB = getEnviroment(b);
        if (!barA || !barB)
            return true;
        QString start;
        QString end;
        if (!barA->isHidden()) {
            start = QStringLiteral("onStartSwitchEnviroment_") + a + QLatin1Char('_') + b;
            end = QStringLiteral("onEndSwitchEnviroment_") + a + QLatin1Char('_') + b;
        } else if (!barB->isHidden()) {
            start = QStringLiteral("onStartSwitchEnviroment_") + b + QLatin1Char('_') + a;
            end = QStringLiteral("onEndSwitchEnviroment_") + b + QLatin1Char('_') + a;
        }
        const QPointer<TBaseWidget> self(this);
        if (!start.isEmpty() && !executeActionForEvent(start, false))
            return false;
        if (!self)
            return false;
        QCoreApplication::processEvents();
        if (!self)
            return false;
        // The bars may have gone with the events; what is left is switched.
        if (barA)
            barA->setHidden(!barA->isHidden());
        if (barB)
            barB->setHidden(!barB->isHidden());
        return end.isEmpty() ? true : executeActionForEvent(end, false);
    }

    // ---------------------------------------------- objects
    if (verb == QLatin1String("isvisibleobject")) {
        QWidget* w = walkWidget(arguments);
        return w && !w->isHidden();
    }
    if (verb == QLatin1String("reparentobject")) {
        QWidget* child = walkWidget(f(0));
        QWidget* parent = walkWidget(f(1));
        if (!child || !parent)
            return false;
        reparentObject(child, parent);
        return true;
    }
    if (verb == QLatin1String("repositionobject")) {
        QWidget* w = walkWidget(f(0));
        if (!w)
            return false;
        w->setGeometry(CalculateScale(float(f(1).toInt()), scalefactory),
                       CalculateScale(float(f(2).toInt()), scalefactory),
                       CalculateScale(float(f(3).toInt()), scalefactory),
                       CalculateScale(float(f(4).toInt()), scalefactory));
        return true;
    }
    if (verb == QLatin1String("showobject")) {
        QWidget* w = walkWidget(f(0));
        if (!w)
            return false;
        w->setVisible(stringToBool(f(1), true));
        return true;
    }
    if (verb == QLatin1String("printtextviewer"))
        return walkWidget(arguments) != nullptr;
    if (verb == QLatin1String("maketextbrowseraction")) {
        QWidget* w = walkWidget(f(0));
        if (!w)
            return false;
        if (auto* browser = qobject_cast<QTextBrowser*>(w)) {
            const int action = f(1).toInt();
            if (action == 0)
                browser->forward();
            else if (action == 1)
                browser->backward();
        }
        return true;
    }
    if (verb == QLatin1String("changelabelimage")) {
        QObject* o = getObjectFromName(this, f(0));
        if (!o || QString::fromLatin1(o->metaObject()->className()).toLower() != QLatin1String("tlabel"))
            return true;
        auto* label = static_cast<TLabel*>(o);
        label->setPaletteBackgroundPixmap(QPixmap(strDataDirectory + QStringLiteral("/ica.png")));
        const QPixmap picture(labelPicture(f(1)));
        if (!picture.isNull())
            label->setPixmap(picture);
        return true;
    }
    if (verb == QLatin1String("setimagetext")) {
        auto* label = qobject_cast<QLabel*>(walk(f(0)));
        if (!label)
            return false;
        const QString alignment = f(2).toLower();
        int qt3Flags = 0;
        if (!alignment.isEmpty() && alignmentKeyword(alignment, &qt3Flags))
            label->setAlignment(alignmentForQt(qt3Flags));
        const QString font = f(3);
        if (!font.isEmpty()) {
            const QStringList parts = font.split(QLatin1Char(';'));
            const auto part = [&parts](int i) { return i < parts.size() ? parts.at(i) : QString(); };
            const int size = part(1).toInt();
            label->setFont(QFont(part(0), size > 0 ? size : -1, TFontCollector::toQtWeight(part(2).toInt()),
                                 stringToBool(part(3), false)));
        }
        label->setText(elaborateText(f(1), stringToBool(f(4), false)));
        return true;
    }

    // ---------------------------------------------- files and the main window
    if (verb == QLatin1String("fileexists"))
        return QFile::exists(arguments);
    if (verb == QLatin1String("requestactiontomainform")) {
        emit requestActionToMainForm(arguments);
        return true;
    }
    if (verb == QLatin1String("requestactioneventtomainform")) {
        emit requestActionEventToMainForm(arguments);
        return true;
    }
    if (verb == QLatin1String("requestactioneventtomainformtimed")) {
        emit requestActionEventToMainFormTimed(arguments);
        return true;
    }

    // ---------------------------------------------- product sub-directory
    if (verb == QLatin1String("changesubdir")) {
        TLanguageState::changeSubDirectory(f(0), f(1), f(2), f(3));
        return true;
    }

    return false;
}
