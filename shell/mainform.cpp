#include "shell/mainform.h"

#include "shell/languagestate.h"

#include "core/guithread.h"
#include "core/boardcommand.h"
#include "core/globals.h"
#include "core/targs.h"
#include "core/tinifiles.h"
#include "core/ttavixlogger.h"
#include "core/ttranslator.h"
#include "core/util.h"
#include "link/tsolvarthread.h"
#include "link/serialportmanager.h"
#include "link/tkvomeventmanager.h"
#include "shell/commonarea.h"
#include "shell/genericpluginform.h"
#include "shell/maintenance.h"
#include "shell/shelllog.h"
#include "shell/startup.h"
#include "widgets/appmainwidget.h"
#include "widgets/messageboxes.h"
#include "widgets/tanalogclock.h"
#include "widgets/tbuttongroup.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tfontcollector.h"
#include "widgets/tkeyrouter.h"
#include "widgets/tmessagebox.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFontDatabase>
#include <QFrame>
#include <QKeyEvent>
#include <QLocale>
#include <QMap>
#include <QPalette>
#include <QPixmapCache>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <thread>

namespace {
const QString kPublic = QStringLiteral("public");
const QString kDefaultConfiguration = QStringLiteral("default_configuration");
const QString kDefaultDateFormat = QStringLiteral("gg/MM/yyyy");

// The font database's set-up (the font configuration's own files parsed,
// the fonts listed) started on a worker as soon as the application exists,
// so that it overlaps the reading of the installation instead of waiting
// for the first text laid out. Qt guards the database with its own lock: a
// text laid out meanwhile waits for the worker rather than racing it.
std::thread* g_fontSetUp = nullptr;

void joinFontSetUp()
{
    if (!g_fontSetUp)
        return;
    g_fontSetUp->join();
    delete g_fontSetUp;
    g_fontSetUp = nullptr;
}

void startFontSetUp()
{
    if (g_fontSetUp)
        return;
    g_fontSetUp = new std::thread([] { QFontDatabase::families(); });
    // Whatever way the program ends, the application does not go before
    // the worker.
    qAddPostRoutine(joinFontSetUp);
}
} // namespace

frmMainForm::frmMainForm(QWidget* parent, const char* name, Qt::WindowFlags flags, StartOrder order)
    : TBaseWidget(parent, name, flags, QString())
{
    // The [APPLICATION_VERSION] text of the scripts.
    QCoreApplication::setApplicationVersion(strAppVersion);
    // Number and date texts must not follow the board's locale.
    QLocale::setDefault(QLocale::c());
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("frmMainForm"));
    watchBoxes();
    // What a screen behind another (or hidden) has to say waits until its
    // form is in front again.
    messagebox::setScreensInFront(this, [this](const QObject* screen) { return screenInFront(screen); });
    if (TKeyRouter* router = TKeyRouter::instance())
        router->add(TKeyRouter::Holders, this,
                    [this](QObject* watched, QEvent* event) { return keyOfAnotherForm(watched, event); });

    // Written back when this object goes, only after the port migration.
    auto* mainIni = new TIniFiles(QStringLiteral("main.ini"), false);
    globalConfig.queryplatenumber = mainIni->GetBooleanValue(kPublic, QStringLiteral("queryplatenumber"), false);
    globalConfig.queryprintreport = mainIni->GetBooleanValue(kPublic, QStringLiteral("queryprintreport"), false);
    globalConfig.queryoperator = mainIni->GetBooleanValue(kPublic, QStringLiteral("queryoperator"), false);
    globalConfig.querykm = mainIni->GetBooleanValue(kPublic, QStringLiteral("querykm"), false);
    globalConfig.savereferenceparameters =
        mainIni->GetBooleanValue(kPublic, QStringLiteral("savereferenceparameters"), false);
    globalConfig.type_database = mainIni->GetStringValue(kPublic, QStringLiteral("type_database"), QStringLiteral("EUROPE"));

    setGeometry(0, 0, 10, 10);
    TArgs* args = a ? new TArgs(a) : new TArgs(QCoreApplication::arguments());

    getResolution(&iScreenWidth, &iScreenHeight);
    rotate = false;

    {
        TIniFiles style(strConfigurationDirectory + QStringLiteral("/style.ini"), false);
        CommonArea->styleSettings.load(&style);
    }
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, CommonArea->styleSettings.colorText);
    setPalette(pal);

    scalefactory = float(iScreenWidth) / 800.0f;
    strImagesPath = QStringLiteral("img") + QString::number(iScreenWidth);

    resize(iScreenWidth, iScreenHeight);
    defaultFormGeometry = QRect(66, 20, 734, 580);

    strConfig = kDefaultConfiguration;
    blSelProdLock = mainIni->GetBooleanValue(kPublic, QStringLiteral("SelectionProductLock"), false);

    m_startIni = mainIni;
    m_startArgs = args;
    if (order == StartOrder::PaintFirst) {
        // The window's own background is all its first paint shows: the
        // bars, the font database their texts load, the start form and the
        // rest follow on the next turn of the event loop (event()).
        m_startEnvironments = new TEnviromentList;
        readMainDescription(m_startEnvironments);
        m_startPending = true;
        // A window that is never painted (no screen to show it) still starts.
        QTimer::singleShot(kPaintFirstFallbackMs, this, &frmMainForm::buildAfterFirstPaint);
        return;
    }
    initializeGraphics();
    finishStart();
}

// The constructor's second half: the language, the releases, the start-up
// checks' timer.
void frmMainForm::finishStart()
{
    TIniFiles* mainIni = m_startIni;
    TArgs* args = m_startArgs;
    m_startIni = nullptr;
    m_startArgs = nullptr;
    if (!mainIni)
        return;

    auto* languageIni = new TIniFiles(strSubDirFiles + QStringLiteral("language.ini"), false);
    getLanguageIndex(languageIni, args, &iLanguageIndex);

    iKvomDelayDebug = mainIni->GetIntegerValue(QStringLiteral("kvom"), QStringLiteral("delayfordebug"), 10, -1);

    // The module port used to be a number; the module thread now reads the
    // device name. Migrated once: the number is set back to -1.
    const int oldPort = mainIni->GetIntegerValue(kPublic, QStringLiteral("comport"), 10, -1);
    if (oldPort != -1) {
        mainIni->WriteStringValue(kPublic, QStringLiteral("comport_emb"), serialPortDeviceName(oldPort));
        mainIni->WriteIntegerValue(kPublic, QStringLiteral("comport"), -1);
    }

    initComunications();
    iHelpIndex = 0;

    blLanguageNotChosen = mainIni->GetIntegerValue(QStringLiteral("Public"), QStringLiteral("language"), 10, 0) == 0;

    const QString lingua = QStringLiteral("lingua") + QString::number(iLanguageIndex);
    TTranslator::getInstance()->installTranslator(
        languageIni->GetStringValue(lingua, QStringLiteral("file"), QStringLiteral("italiano.qm")));
    subDirLanguage = languageIni->GetStringValue(lingua, QStringLiteral("idlingua"), QStringLiteral("ita"));

    // The first section marked as reserve, in the file's section order.
    for (unsigned i = 0; i < languageIni->sections(); ++i) {
        const QString section = languageIni->sectionName(i);
        if (languageIni->GetIntegerValue(section, QStringLiteral("reserve"), 10, 0) == 1) {
            strReserveLanguage = languageIni->GetStringValue(section, QStringLiteral("idlingua"), QString());
            strDateFormatReserve = languageIni->GetStringValue(section, QStringLiteral("date_format"), kDefaultDateFormat);
            strCodecNameReserve = languageIni->GetStringValue(section, QStringLiteral("unicodeCodecName"), QString());
            break;
        }
    }

    strDateFormat = languageIni->GetStringValue(lingua, QStringLiteral("date_format"), kDefaultDateFormat);
    strCodecName = languageIni->GetStringValue(lingua, QStringLiteral("unicodeCodecName"), QString());

    bUnconditionalWrapString = subDirLanguage == QLatin1String("jap") || subDirLanguage == QLatin1String("cin");
    if (fc)
        fc->setLangId(subDirLanguage);

    auto* syslang = new TIniFiles(strSubDirFiles + QStringLiteral("syslang.ini"), false);
    const QString zero = QStringLiteral("0");
    strReleaseDbAd = syslang->GetStringValue(QStringLiteral("ad"), subDirLanguage, zero);
    strReleaseDbAdMoto = syslang->GetStringValue(QStringLiteral("admoto_files"), subDirLanguage, zero);
    strReleaseDbAdTruck = syslang->GetStringValue(QStringLiteral("adtruck_files"), subDirLanguage, zero);
    strReleaseDbAdReserve = syslang->GetStringValue(QStringLiteral("ad"), strReserveLanguage, zero);
    strReleaseZorAd = syslang->GetStringValue(QStringLiteral("zor"), subDirLanguage, zero);
    strReleaseTpmAd = syslang->GetStringValue(QStringLiteral("zor"), subDirLanguage, zero);
    strReleaseZorAdReserve = syslang->GetStringValue(QStringLiteral("zor"), strReserveLanguage, zero);

    QTimer::singleShot(kCheckServiceDelayMs, this, &frmMainForm::checkService);

    delete syslang;
    delete languageIni;
    delete mainIni;
    delete args;
    emit mainScreenBuilt();
}

bool frmMainForm::event(QEvent* e)
{
    if (e->type() == QEvent::Paint && m_startPending)
        buildAfterFirstPaint();
    return TBaseWidget::event(e);
}

// Once: the rest of the start on the next turn of the event loop, so the
// paint under way reaches the screen first.
void frmMainForm::buildAfterFirstPaint()
{
    if (!m_startPending)
        return;
    m_startPending = false;
    QTimer::singleShot(0, this, [this] {
        std::unique_ptr<TEnviromentList> environments(m_startEnvironments);
        m_startEnvironments = nullptr;
        buildMainScreen(environments.get());
        finishStart();
    });
}

frmMainForm::~frmMainForm()
{
    if (TKeyRouter* router = TKeyRouter::instance())
        router->remove(this);
    // Boxes that go with the screens below no longer restack this window.
    delete m_boxWatcher;
    m_boxWatcher = nullptr;
    joinFontSetUp();
    // A window gone before its first paint never built its screen.
    delete m_startEnvironments;
    m_startEnvironments = nullptr;
    delete m_startIni;
    m_startIni = nullptr;
    delete m_startArgs;
    m_startArgs = nullptr;
    // The order matters: the relay still talks to the module port, the
    // singletons and the shared record go before the screens they served.
    // The threads that still run are waited for: the screens are gone.
    guithread::TWaitAllowed ending;
    if (blPcControlOn && pSolvarThread) {
        qCDebug(lcShell, "shut-down: stopping the PC relay");
        pSolvarThread->kill();
        // Given 10 s to end by itself; only then ended by force, outside its locks.
        delete pSolvarThread;
        pSolvarThread = nullptr;
    }
    // The module thread reads the shared record: it ends before the record goes.
    qCDebug(lcShell, "shut-down: module thread");
    destroyDiagnosisThread();
    joinRetiredModuleThreads();
    qCDebug(lcShell, "shut-down: shared description tables");
    QGenericForm::destroyCommonParsers();
    qCDebug(lcShell, "shut-down: module events, picture cache, serial ports");
    TKvomEventManager::destroyInstance();
    TPixmapCacheHandler::destroyInstance();
    TSerialPortManager::destroyInstance();
    qCDebug(lcShell, "shut-down: shared record");
    if (CommonArea) {
        delete CommonArea->pLogger;
        CommonArea->pLogger = nullptr;
        delete CommonArea;
        CommonArea = nullptr;
    }
    qCDebug(lcShell, "shut-down: members");
    delete m_pcControlPoll;
    m_pcControlPoll = nullptr;
    // The screen base goes last, with the children: forms still alive, the
    // clock, the poll timer and the PC-control box.
}

void frmMainForm::initializeGraphics()
{
    TEnviromentList environments;
    readMainDescription(&environments);
    buildMainScreen(&environments);
}

// The product choice and the main UI description: what the window's own
// background needs, and the bars to build.
void frmMainForm::readMainDescription(TEnviromentList* environments)
{
    blMultiProd = true;

    if (QFile::exists(QStringLiteral("les.ini"))) {
        TIniFiles les(QStringLiteral("les.ini"), false);
        strConfig = rot13(les.GetStringValue(QStringLiteral("1"), QStringLiteral("1"), kDefaultConfiguration));
        const int product = rot13(les.GetStringValue(QStringLiteral("1"), QStringLiteral("2"), QString())).toInt();
        if (product != 0)
            strConfigurationDirectory = strConfig;
    }

    characteristics.clear();
    // A missing or damaged description leaves a bare main screen; the
    // reader keeps what preceded any damage.
    readUiDescription(QStringLiteral("/mainform_configuration.xml"), environments, &characteristics);

    strBackgroundImageFileName = QStringLiteral("v_b-s.png");
    readCharacteristics();

    if (CommonArea) {
        if (iDatabaseBits == 0 || (iDatabaseBits & 1))
            CommonArea->carDatabase.strCategoria = QStringLiteral("auto");
        else if (iDatabaseBits & 2)
            CommonArea->carDatabase.strCategoria = QStringLiteral("moto");
        else if (iDatabaseBits & 4)
            CommonArea->carDatabase.strCategoria = QStringLiteral("truck");
    }
}

// The bars, the clock, the PC relay and the description's first event.
void frmMainForm::buildMainScreen(TEnviromentList* environments)
{
    readEnvList(environments, this);
    m_keyCursor.refresh(enviromentList);

    acClock = new TAnalogClock(this, "acClock");
    acClock->resize(30, 30);
    acClock->setAutoUpdate(true);

    blPcControlOn = blSolvarOn;
    if (blPcControlOn) {
        TIniFiles mainIni(QStringLiteral("main.ini"), false);
        pSolvarThread = new TSolvarThread(mainIni.GetStringValue(kPublic, QStringLiteral("bt_comport_emb"), QString()),
                                          mainIni.GetStringValue(kPublic, QStringLiteral("comport_emb"), QString()));
        timerPollingSolvar = new QTimer(this);
        timerPollingSolvar->setObjectName(QStringLiteral("timerPollingSolvar"));
        connect(timerPollingSolvar, &QTimer::timeout, this, &frmMainForm::pollingSolvarThread_timeout);
        timerPollingSolvar->start(kSolvarPollMs);
        pSolvarThread->start();
    }

    executeActionForEvent(QStringLiteral("onPostInstance"));
}

void frmMainForm::readCharacteristics()
{
    for (const QString& text : std::as_const(characteristics)) {
        const QString key = text.section(QLatin1Char('='), 0, 0).toLower();
        const QString value = text.section(QLatin1Char('='), 1, 1);
        if (key == QLatin1String("solvaron")) {
            blSolvarOn = stringToBool(value, false);
        } else if (key == QLatin1String("hidereporterror")) {
            blHideReportError = stringToBool(value, false);
        } else if (key == QLatin1String("auto") || key == QLatin1String("moto") || key == QLatin1String("camion")) {
            const int bit = key == QLatin1String("auto") ? 1 : key == QLatin1String("moto") ? 2 : 4;
            if (stringToBool(value, false))
                iDatabaseBits |= bit;
            else
                iDatabaseBits &= ~bit;
        } else if (key == QLatin1String("pathsuffix")) {
            strImagesPath += value.toLower();
        } else if (key == QLatin1String("applicationtitle")) {
            strApplicationTitle = value;
        } else if (key == QLatin1String("productowner")) {
            strOwner = value;
        } else if (key == QLatin1String("backgroundimagefilename")) {
            strBackgroundImageFileName = value;
        } else if (key == QLatin1String("standard_background_draw")) {
            blStandardBackgroundDraw = stringToBool(value, true);
        }
        // virtualkeyboard, greetings_message, subpathadfiles: accepted, no effect.
    }
}

QString frmMainForm::getApplicationVersion()
{
    return startup::applicationVersion();
}

void frmMainForm::getResolution(int* width, int* height)
{
    *width = kScreenWidth;
    *height = kScreenHeight;
}

void frmMainForm::initComunications()
{
    if (CommonArea)
        CommonArea->pKvomThread = nullptr;
}

void frmMainForm::getRotation(bool* rotated) const
{
    *rotated = false;
}

void frmMainForm::getStartEnvironment(TIniFiles* file, TArgs* args, int* environment)
{
    *environment = file->GetIntegerValue(QStringLiteral("selected"), QStringLiteral("initialEnvironment"), 10, 0);
    if (args && args->FindEntry(QStringLiteral("env")))
        *environment = args->GetIntegerValue(QStringLiteral("env"), 10, *environment);
}

QString frmMainForm::getKernelVersion()
{
    QByteArray output;
    const int status = TBoardCommand::runCapture(QStringLiteral("uname"), {QStringLiteral("-r")}, &output);
    if (status == TBoardCommand::notStarted)
        return QString();
    return QString::fromLocal8Bit(output).section(QLatin1Char('\n'), 0, 0);
}

void frmMainForm::getLanguageIndex(TIniFiles* languageIni, TArgs* args, int* index)
{
    int number = languageIni->GetIntegerValue(QStringLiteral("selected"), QStringLiteral("currentLanguage"), 10, 1);
    if (args && args->FindEntry(QStringLiteral("language"))) {
        const QString current = languageIni->GetStringValue(QStringLiteral("lingua") + QString::number(number),
                                                            QStringLiteral("idlingua"), QStringLiteral("ita"));
        const QString wanted = args->GetStringValue(QStringLiteral("language"), current);
        // Searched in number order (lingua2 before lingua10).
        QMap<int, QString> sections;
        QStringList names;
        languageIni->getSections(&names);
        for (const QString& section : std::as_const(names)) {
            bool ok = false;
            const int n = section.startsWith(QLatin1String("lingua")) ? section.mid(6).toInt(&ok) : 0;
            if (ok)
                sections.insert(n, section);
        }
        for (auto it = sections.cbegin(); it != sections.cend(); ++it) {
            if (!languageIni->existsKey(it.value(), QStringLiteral("idlingua")))
                continue;
            if (languageIni->GetStringValue(it.value(), QStringLiteral("idlingua"), QString()) == wanted) {
                number = it.key();
                break;
            }
        }
    }
    *index = number;
}

QString frmMainForm::serialPortDeviceName(int port)
{
    if (port == 0)
        return QStringLiteral("/dev/ttyS%1").arg(0);
    if (port == 1 || port == 2)
        return QStringLiteral("/dev/ttySA%1").arg(port);
    if (port > 2)
        return QStringLiteral("/dev/ttyUSB%1").arg(port - 2);
    return QString();
}

void frmMainForm::languageChange()
{
    TBaseWidget::languageChange();
    TLanguageState::mainFormLanguageChange(this);
}

bool frmMainForm::checkLanguageSysCompatibility(QWidget* parent, const TCarDatabase& car)
{
    return TLanguageState::checkLanguageSysCompatibility(parent, car);
}

bool frmMainForm::copyFile(const char* source, const char* destination)
{
    return startup::copyFile(QString::fromLocal8Bit(source), QString::fromLocal8Bit(destination));
}

void frmMainForm::closeEvent(QCloseEvent* event)
{
    // A close request never closes the main window: the scripts decide,
    // and end the program with their own verbs.
    event->ignore();
    executeActionForEvent(QStringLiteral("onCloseApplication"));
}

QList<TButtonImage*> frmMainForm::navigableButtons() const
{
    return TKeyCursor::navigableButtons(this, enviromentList);
}

TButtonImage* frmMainForm::keyCursorButton() const
{
    return m_keyCursor.button();
}

QGenericForm* frmMainForm::keyForm() const
{
    for (auto it = m_keyForms.crbegin(); it != m_keyForms.crend(); ++it) {
        if (*it && (*it)->isVisible())
            return it->data();
    }
    return nullptr;
}

bool frmMainForm::screenInFront(const QObject* screen) const
{
    // The first form shown here that the screen sits in decides; a screen
    // in none of them (the main screen, a form never shown) is in front.
    const QGenericForm* front = keyForm();
    for (const QObject* o = screen; o; o = o->parent()) {
        if (o == front)
            return true;
        if (std::any_of(m_keyForms.cbegin(), m_keyForms.cend(),
                        [o](const QPointer<QGenericForm>& form) { return form.data() == o; }))
            return false;
    }
    return true;
}

void frmMainForm::returnKeypadToFront()
{
    m_keyForms.removeAll(QPointer<QGenericForm>());
    QGenericForm* form = keyForm();
    if (!form) {
        keypadToMainScreen();
        return;
    }
    QWidget* focus = QApplication::focusWidget();
    if (focus && (focus == form || form->isAncestorOf(focus)))
        return;
    QWidget* inner = form->focusWidget();
    if (inner && inner != form && form->isAncestorOf(inner) && inner->isVisible())
        inner->setFocus();
    else
        form->setFocus();
}

// The main screen in front: the keyboard on its marked button (the main
// window itself when none is marked). Left where a form had it, hidden, the
// keyboard would go on moving that form's list unseen: Qt leaves it there
// when the form hides and nothing else on the window takes the keyboard.
void frmMainForm::keypadToMainScreen()
{
    TButtonImage* button = m_keyCursor.button();
    QWidget* target = button && button->isVisible() ? button : static_cast<QWidget*>(this);
    if (focusWidget() != target)
        target->setFocus(Qt::OtherFocusReason);
}

// The keypad belongs to the form in front (the one shown last that is still
// on screen); a key the main window itself receives goes to the widget inside
// that form that had the keypad last (its list). Presses and releases alike:
// lists act on the release.
bool frmMainForm::forwardKeyToForm(QKeyEvent* event)
{
    QGenericForm* form = keyForm();
    if (!form || m_forwardingKey)
        return false;
    QWidget* target = form->focusWidget();
    if (!target || !form->isAncestorOf(target))
        target = form;
    m_forwardingKey = true;
    QCoreApplication::sendEvent(target, event);
    m_forwardingKey = false;
    return true;
}

// Every key that reaches a form of this window on screen, from the widget
// that has the keyboard inside it or from the form itself, ends with the
// form: the form handles it first, and a key it leaves is not passed on to
// this window, whose bars, marked button and forms lie behind it. Only the
// function menu's key still opens the menu from any screen.
bool frmMainForm::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::Hide) && watched->parent() == this
        && qobject_cast<QGenericForm*>(watched)) {
        coverScreenBehindForms();
        // A form that hides with the keyboard inside it hands it to the
        // screen now in front, however it was hidden.
        auto* hidden = static_cast<QWidget*>(watched);
        QWidget* focus = focusWidget();
        if (type == QEvent::Hide && focus && (focus == hidden || hidden->isAncestorOf(focus)))
            returnKeypadToFront();
    }
    if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || m_formTakingKey)
        return TBaseWidget::eventFilter(watched, event);
    auto* form = qobject_cast<QGenericForm*>(watched);
    if (!form || form->parentWidget() != this || !form->isVisible())
        return TBaseWidget::eventFilter(watched, event);

    auto* key = static_cast<QKeyEvent*>(event);
    const QPointer<QGenericForm> guard(form);
    m_formTakingKey = true;
    const quint64 keyBefore = std::exchange(m_keyInHandAt, key->timestamp());
    // The form's own handling, without the event being sent on to its parent.
    static_cast<QObject*>(form)->event(event);
    m_keyInHandAt = keyBefore;
    m_formTakingKey = false;
    if (guard && !key->isAccepted() && type == QEvent::KeyPress && key->key() == Qt::Key_F11)
        showFunctionMenu();
    key->accept();
    return true;
}

// The key router's holder for this window's forms: a key's repeats and
// release go only to the form that was in front at its press. The release
// of the key that opened a form is not a key for it, nor is the release of
// one that closed the form before it. As for windows, a press made before
// the form in front was shown (queued while the program was late) was aimed
// at the screen before it: it goes nowhere, with its repeats and release.
// One made after the key that brought the form (a second Escape given while
// the first was still leaving a page) was typed ahead for it.
bool frmMainForm::keyOfAnotherForm(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !watched->isWidgetType()
        || static_cast<QWidget*>(watched)->window() != this)
        return false;
    TKeyRouter* router = TKeyRouter::instance();
    auto* key = static_cast<QKeyEvent*>(event);
    if (!(router && router->handingOn()) && keyToFormBehind(static_cast<QWidget*>(watched), key))
        return true;
    if (type == QEvent::KeyPress && !key->isAutoRepeat()) {
        // Judged once, where the window system sent it.
        if (router && router->handingOn())
            return m_keysMadeBeforeForm.contains(key->key());
        QGenericForm* form = keyForm();
        m_formOfKey.insert(key->key(), form);
        const auto shown = form ? m_formShownAt.constFind(form) : m_formShownAt.cend();
        // Made before the form came, a key is for it all the same when it
        // was made after the key that brought the form: given right after
        // that one (two quick Escapes), as it would be given later.
        const quint64 byKeyAt = form ? m_formShownByKeyAt.value(form) : 0;
        const bool typedAhead = byKeyAt != 0 && key->timestamp() > byKeyAt;
        // A key pressed while the form in front has asked for a screen that
        // is still to come (a page, a form, its own close) is not for it: it
        // would act there unseen while the next one opens over it. The
        // function menu's key is the window's own, not a form's.
        const bool early = (shown != m_formShownAt.cend() && router && router->madeBefore(key, shown.value())
                            && !typedAhead)
            || (screenChangePending() && key->key() != Qt::Key_F11);
        if (early)
            m_keysMadeBeforeForm.insert(key->key());
        else
            m_keysMadeBeforeForm.remove(key->key());
        return early;
    }
    if (m_keysMadeBeforeForm.contains(key->key()))
        return true;
    // A held key's repeats stop too while the form's next screen is coming.
    if (type == QEvent::KeyPress && screenChangePending())
        return true;
    const auto it = m_formOfKey.constFind(key->key());
    // A key pressed before this window had any.
    if (it == m_formOfKey.cend())
        return watched == this && keyForm();
    return it.value() != keyForm();
}

bool frmMainForm::screenChangePending() const
{
    const QGenericForm* front = keyForm();
    return front && std::any_of(m_timedEvents.cbegin(), m_timedEvents.cend(),
                                [front](const TimedEvent& e) { return e.form == front; });
}

// Qt gives a key to the widget that had the keyboard last, shown or not, in
// front or not: one inside a form hidden behind the screen in front, or
// inside a form still shown under another shown after it (work going on
// behind the settings editor), would act there unseen. The keyboard goes
// back to the screen in front, and the key with it.
bool frmMainForm::keyToFormBehind(QWidget* target, QKeyEvent* key)
{
    if (target == this || !isVisible())
        return false;
    QWidget* form = target;
    while (form->parentWidget() && form->parentWidget() != this)
        form = form->parentWidget();
    if (form->parentWidget() != this || !qobject_cast<QGenericForm*>(form))
        return false;
    const bool hidden = !form->isVisible();
    if (!hidden && screenInFront(form))
        return false;
    returnKeypadToFront();
    // The window's own keyboard widget: the window system may not have made
    // the window the active one.
    QWidget* front = focusWidget();
    if (front && front != target && front->isVisible() && !form->isAncestorOf(front))
        QCoreApplication::sendEvent(front, key);
    return true;
}

void frmMainForm::keyReleaseEvent(QKeyEvent* event)
{
    if (!forwardKeyToForm(event))
        TBaseWidget::keyReleaseEvent(event);
}

void frmMainForm::keyPressEvent(QKeyEvent* event)
{
    if (forwardKeyToForm(event))
        return;
    switch (event->key()) {
    case Qt::Key_F11:
        showFunctionMenu();
        return;
    default:
        break;
    }
    const QPointer<frmMainForm> alive(this);
    if (m_keyCursor.handleKey(event, enviromentList)) {
        // The keyboard follows the marked button while the main screen is
        // in front (a button may have put a form there).
        if (alive && !keyForm())
            keypadToMainScreen();
        return;
    }
    TBaseWidget::keyPressEvent(event);
}

void startup::startFontDatabase()
{
    startFontSetUp();
}

frmMainForm* startup::createMainWindow(const QColor& highlight)
{
    // Pictures no screen shows any more stay cached only up to this bound:
    // the board's 320x240 screens need a fraction of Qt's default 10 MB,
    // and what is on screen is shared with the cache, not counted twice.
    constexpr int kPictureCacheKb = 2048;
    QPixmapCache::setCacheLimit(kPictureCacheKb);
    // The painter splits a fill taller than about a hundred rows across
    // Qt's shared pool of helper threads. On screens of 240 rows each split
    // saves next to nothing, while starting a thread per core took a
    // quarter of the first main screen's paint: one helper does them all.
    // Nothing else of the program uses that pool.
    QThreadPool::globalInstance()->setMaxThreadCount(1);

    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Active, QPalette::Highlight, highlight);
    QApplication::setPalette(palette);
    a = qApp;
    startFontSetUp();
    auto* mainForm = new frmMainForm(nullptr, nullptr, Qt::CustomizeWindowHint | Qt::FramelessWindowHint,
                                     frmMainForm::StartOrder::PaintFirst);
    setAppMainWidget(mainForm);
    QObject::connect(qApp, &QGuiApplication::lastWindowClosed, qApp, &QCoreApplication::quit);
    mainForm->show();
    return mainForm;
}
