#include "dialogs/tscanecu.h"

#include "core/globals.h"
#include "core/tparsestrings.h"
#include "core/ttranslator.h"
#include "core/util.h"
#include "dialogs/tactivationform.h"
#include "dialogs/tmoduleresult.h"
#include "link/kvomtiming.h"
#include "link/leggikvom1.h"
#include "shell/commonarea.h"
#include "shell/genericpluginform.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tfontcollector.h"
#include "widgets/tlabel.h"
#include "widgets/tparameterlist.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <cstring>
#include <memory>

QPixmap* TScanEcu::pmTitleScanEcu = nullptr;
QPixmap* TScanEcu::pmTextScanEcu = nullptr;
QPixmap* TScanEcu::pmButtonsScanEcu = nullptr;

namespace {

using TKvomTiming::scaled;

// Status words of the module thread during a scan.
constexpr int STATUS_NO_ANSWER = 12;
constexpr int STATUS_START = 40;
constexpr int STATUS_SEARCHING = 41;
constexpr int STATUS_LINKED = 42;
constexpr int STATUS_NO_UNIT = 43;
constexpr int STATUS_LINK_ENDED = 44;
constexpr int STATUS_UNITS_LISTED = 45;
constexpr int STATUS_SCAN_DONE = 46;
constexpr int STATUS_KEY_ROW = 47;

constexpr int BOX_WIDTH = 750;
constexpr int BOX_HEIGHT = 550;
constexpr int NO_BUTTON = -1;

void pause(int ms)
{
    QApplication::processEvents();
    kvomThread::ritardo(ms);
}

void setFontOf(QWidget* widget, int size)
{
    if (fc) {
        if (QFont* font = fc->getFont(widget, QStringLiteral("Arial"), size, 75, false))
            widget->setFont(*font);
        return;
    }
    QFont font(QStringLiteral("Arial"), size, QFont::Bold);
    widget->setFont(font);
}

// Field by field, the text left out.
bool sameMessage(const TMessage& a, const TMessage& b)
{
    return a.number == b.number && a.format == b.format && a.kind == b.kind && a.valueType == b.valueType
           && a.base == b.base && a.decimals == b.decimals
           && std::memcmp(a.textKind, b.textKind, sizeof a.textKind) == 0
           && std::memcmp(a.textTable, b.textTable, sizeof a.textTable) == 0
           && std::memcmp(a.textCode, b.textCode, sizeof a.textCode) == 0 && a.unitCode == b.unitCode
           && a.entryLength == b.entryLength && a.entryCount == b.entryCount && a.answer == b.answer
           && a.value1 == b.value1 && a.value2 == b.value2 && a.value3 == b.value3;
}

QString infoText(const TinfoA& item)
{
    return QString::fromLatin1(item.text, static_cast<int>(strnlen(item.text, sizeof item.text)));
}

} // namespace

TScanEcu::TScanEcu(QWidget* parent, const QString& imagesPath, float scale, const QString& title)
    : TMessageBox(parent, imagesPath, 800, 600, scale, 2, 0, true)
{
    setObjectName(QStringLiteral("TScanEcu"));
    auto S = [scale](int v) { return CalculateScale(static_cast<float>(v), scale); };
    const int margin = S(10);

    if (!pmTitleScanEcu) {
        if (CommonArea && CommonArea->styleSettings.type != 0) {
            pmTitleScanEcu = new QPixmap(lblMarca->size());
            initLblTitle(pmTitleScanEcu);
            pmTextScanEcu = new QPixmap(lblText->size());
            initLblText(pmTextScanEcu);
            pmButtonsScanEcu = new QPixmap(lblPulsante->size());
            initLblButtons(pmButtonsScanEcu);
        } else {
            pmTitleScanEcu = new QPixmap(imagesPath + QStringLiteral("/f_mcv-t.png"));
            pmTextScanEcu = new QPixmap(imagesPath + QStringLiteral("/f_mcv-s.png"));
            pmButtonsScanEcu = new QPixmap(imagesPath + QStringLiteral("/f_mcv-bp.png"));
        }
    }
    setTitlePixmap(*pmTitleScanEcu);
    setTextPixmap(*pmTextScanEcu);
    setButtonAreaPixmap(*pmButtonsScanEcu);

    if (Button3)
        Button3->SetBgImage(imagesPath + QStringLiteral("/prip.png"));
    setCaption(title);

    m_layout = new QVBoxLayout(lblText);
    m_layout->setContentsMargins(margin, margin, margin, margin);
    m_layout->setSpacing(0);
    m_layout->setGeometry(lblText->rect().adjusted(margin, margin, -margin, -margin));

    lblMessages = new TLabel(lblText, "lblMessages");
    lblMessages->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    lblMessages->setAlignment(Qt::AlignCenter);
    setFontOf(lblMessages, S(12));
    lblMessages->setText(QString(), 10);
    m_layout->addWidget(lblMessages, 0);

    auto makeCaption = [&](const QString& text) {
        auto* label = new QLabel(lblText);
        label->setObjectName(QStringLiteral("lblInfo"));
        setFontOf(label, S(14));
        label->setText(translated(text));
        label->setFixedHeight(QFontMetrics(label->font()).height());
        return label;
    };
    auto makeList = [&](int mode) {
        auto* list = new TParameterList(lblText, "lstbxInfo", 0, 0, 0, 0, 2);
        list->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        QPalette pal = list->palette();
        pal.setColor(QPalette::Window, Qt::white);
        list->setPalette(pal);
        QFont font(QStringLiteral("Arial"), S(12), QFont::Bold);
        if (fc) {
            if (QFont* f = fc->getFont(list, QStringLiteral("Arial"), S(12), 75, false))
                font = *f;
        }
        list->setFont(font);
        list->setSelectable(mode);
        list->setColorItems(QColor(255, 255, 255), QColor(0, 0, 235), QColor(0, 0, 0), QColor(255, 255, 255));
        return list;
    };

    m_infoCaption = makeCaption(QStringLiteral("Dati centralina"));
    m_layout->addWidget(m_infoCaption, 0);
    m_infoCaption->hide();
    m_infoList = makeList(0);
    m_layout->addWidget(m_infoList, 0);
    m_infoList->hide();
    m_resultCaption = makeCaption(QStringLiteral("Elenco centraline compatibili trovate"));
    m_layout->addWidget(m_resultCaption, 0);
    m_resultList = makeList(1);
    m_layout->addWidget(m_resultList, 0);

    timerUpdateDati = new QTimer(this);
    timerUpdateDati->setObjectName(QStringLiteral("timerUpdateDati"));

    const QString lang = QGenericForm::getLanguageIdAd();
    const QString dir = strSubDirFiles + QStringLiteral("plugins/diagnosi/text/") + lang;
    TActivationForm::unpackTwin(dir + QStringLiteral("/info.txt"), dir + QStringLiteral("/info.zip"));
    m_infoTexts = new TParseParStates(dir + QStringLiteral("/info.txt"), false);
    TActivationForm::unpackTwin(dir + QStringLiteral("/messag.txt"), dir + QStringLiteral("/messag.zip"));
    m_messageTexts = new TParseStrings(dir + QStringLiteral("/messag.txt"), false, 10, false);
    m_keyTexts = new TParseStrings(strSubDirFiles + QStringLiteral("plugins/diagnosi/text/tasti.txt"), false, 10,
                                   false);
    m_infoWarningShown = false;

    connect(m_infoList, &TParameterList::itemSelected, this, &TScanEcu::lstbxInfo_itemSelected);
    connect(timerUpdateDati, &QTimer::timeout, this, &TScanEcu::timerUpdateDati_timeout);
}

TScanEcu::~TScanEcu()
{
    timerUpdateDati->stop();
    delete m_infoTexts;
    delete m_messageTexts;
    delete m_keyTexts;
}

QString TScanEcu::translated(const QString& text)
{
    return TTranslator::getInstance()->getTranslation(text);
}

QString TScanEcu::dataDirectory() const
{
    return strSubDirFiles + QStringLiteral("plugins/diagnosi/text/") + QGenericForm::getLanguageIdAd();
}

kvomThread* TScanEcu::module() const
{
    return CommonArea ? CommonArea->pKvomThread : nullptr;
}

TMessageBox* TScanEcu::makeBox(int buttonCode, const QString& caption)
{
    auto* box = new TMessageBox(this, m_imageDir, BOX_WIDTH, BOX_HEIGHT, m_scale, buttonCode, 0, true);
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    box->setCaption(translated(caption.isEmpty() ? QStringLiteral("Attenzione") : caption));
    box->moveCenterParentWidget(false);
    box->init(true, true, true, true);
    return box;
}

// ---------------------------------------------------------------------------
// The whole scan

int TScanEcu::runScan(QWidget* parent, const QString& title)
{
    TScanEcu dialog(parent, strImagesPath, scalefactory, title);
    dialog.moveCenterParentWidget(false);
    return dialog.exec();
}

int TScanEcu::exec()
{
    if (!CommonArea || CommonArea->scanCarDatabase == TCarDatabase::null)
        return -1;
    kvomThread* t = module();
    if (!t)
        return -1;

    DisableButton(0);
    DisableButton(2);
    m_infoList->Clear();
    m_infoList->updateBufferData(true);
    m_resultList->Clear();
    m_resultList->updateBufferData(true);
    show();

    std::unique_ptr<TMessageBox> errorBox(makeBox(0));
    std::unique_ptr<TMessageBox> startBox(makeBox(NO_BUTTON, QStringLiteral("Startup")));
    startBox->setText(translated(QStringLiteral("Attendere prego.\nAbilitazione in corso...")), false);
    startBox->show();
    QApplication::processEvents();

    const TCarDatabase& car = CommonArea->scanCarDatabase;
    m_system = car.strNumeroSistema.toInt(nullptr, 10);
    m_variant = car.strVariante.isEmpty() ? '\0' : car.strVariante.at(0).toLatin1();
    const QString mux = car.strSettaggioMultiplexer;

    bool idle = true;
    if (!t->blSystemLoaded.load() && t->getThreadRunningState() == TKvomTypes::RUN_IDLE) {
        t->caricaSistema(m_system, m_variant, mux);
        t->startStopThread(TKvomTypes::RUN_INIT_AND_LOAD);
        kvomThread::ritardo(100);
        // Until the worker takes the load up; bounded like the wait below.
        QElapsedTimer taken;
        taken.start();
        while (t->getThreadRunningState() == TKvomTypes::RUN_IDLE && t->iErrorCode.load() == 0
               && !t->blSystemLoaded.load()) {
            if (taken.elapsed() > scaled(MODULE_IDLE_LIMIT_MS)) {
                idle = false;
                break;
            }
            pause(10);
        }
    }
    if (idle)
        idle = waitUntilIdle(startBox.get());

    if (!idle) {
        // The module never came back: as a module that does not answer.
        startBox->hide();
        errorBox->setText(translated(TModuleResult::text(-5)), false);
        errorBox->exec();
        hide();
        return -1;
    }

    const int error = t->iErrorCode.load();
    if (error == 0) {
        startBox->hide();
        if (startEcu())
            return TMessageBox::exec();
        hide();
        return -1;
    }

    // A module error at the start. The answer is -1, not 0, which the caller
    // would take for the first row of the list.
    startBox->hide();
    errorBox->setText(translated(TModuleResult::text(error)), false);
    errorBox->exec();
    hide();
    return -1;
}

bool TScanEcu::waitUntilIdle(TMessageBox* startBox)
{
    kvomThread* t = module();
    QElapsedTimer since;
    since.start();
    QElapsedTimer counted;  // time spent outside a module update
    qint64 busy = 0;
    qint64 last = 0;
    counted.start();
    bool finalising = false;
    while (t->getThreadRunningState() != TKvomTypes::RUN_IDLE) {
        const int state = t->getThreadRunningState();
        const qint64 now = counted.elapsed();
        if (state != TKvomTypes::RUN_QUERY_PROGRAMMING && state != TKvomTypes::RUN_PROGRAMMING)
            busy += now - last;
        last = now;
        if (busy > scaled(MODULE_IDLE_LIMIT_MS))
            return false;
        if (startBox->isHidden())
            startBox->show();
        if (!finalising && since.elapsed() > scaled(FINALISING_AFTER_MS)) {
            finalising = true;
            startBox->setText(translated(QStringLiteral("Finalizzazione in corso...")), false);
        }
        pause(10);
    }
    return true;
}

bool TScanEcu::startEcu()
{
    kvomThread* t = module();
    if (!t)
        return false;
    DisableButton(0);
    DisableButton(2);
    m_scanEndCount = 0;
    m_resultList->Clear();
    m_resultList->updateBufferData(true);
    m_resultList->repaint();

    t->blScanRequest = true;

    std::unique_ptr<TMessageBox> box(makeBox(0));
    box->setText(translated(QStringLiteral("Ruotare la chiave \nin posizione ON")), false);
    box->exec();

    box->setResult(-1);
    box->setButtonImage(0, m_imageDir + QStringLiteral("/pa.png"));
    box->setCaption(translated(QStringLiteral("Attendere prego")));
    box->setText(translated(QStringLiteral("Tentativo di comunicazione\ncon la centralina in corso...")), false);
    TButtonImage* cancel = box->getButton(0);
    if (cancel)
        cancel->hide();
    box->show();

    std::unique_ptr<TMessageBox> failBox(makeBox(0));
    QApplication::processEvents();
    t->blInfoRepeat = true;
    t->startStopThread(TKvomTypes::RUN_COMMUNICATE);
    QElapsedTimer started;
    started.start();

    int error = 0;
    int status = 0;
    for (;;) {
        QApplication::processEvents();
        if (box->result() == 1) {
            EnableButton(2);
            t->startStopThread(TKvomTypes::RUN_IDLE);
            t->stopComunicazioneCentralina();
            return true;
        }
        if (started.elapsed() > scaled(CONNECTION_LIMIT_MS)) {
            status = STATUS_NO_UNIT;
            break;
        }
        if (started.elapsed() >= scaled(CANCEL_ALLOWED_AFTER_MS) && cancel && cancel->isHidden())
            cancel->show();
        error = t->iErrorCode.load();
        status = t->statoComunicationCentralina();
        if (error < 0
            || (status != STATUS_NO_ANSWER && status != STATUS_START && status != STATUS_SEARCHING
                && status != STATUS_KEY_ROW))
            break;
        kvomThread::ritardo(10);
    }
    box->hide();

    if (error < 0) {
        failBox->setText(translated(TModuleResult::text(error)), false);
        failBox->exec();
        return false;
    }
    if (status == STATUS_LINKED || status == STATUS_UNITS_LISTED) {
        m_infoList->Clear();
        TinfoA infos[INFO_ROWS];
        int count = 0;
        t->elencoInfo(infos, count);
        count = qBound(0, count, INFO_ROWS);
        if (count < 1) {
            m_infoList->InsertSimpleItem(QStringLiteral("NO INFO"), QString(), QString(), 1);
        } else {
            for (int i = 0; i < count; ++i)
                m_infoList->InsertSimpleItem(QString(), QString(), QString(), 1);
        }
        timerUpdateDati->start(POLL_MS);
        return true;
    }

    EnableButton(2);
    failBox->setButtonImage(0, m_imageDir + QStringLiteral("/pok.png"));
    failBox->setText(translated(QStringLiteral("La comunicazione con\nl'impianto veicolo è\ninterrotta.\n"
                                               "Verificare le connessioni.")),
                     false);
    failBox->exec();
    t->startStopThread(TKvomTypes::RUN_IDLE);
    t->stopComunicazioneCentralina();
    return false;
}

int TScanEcu::stopEcu(bool keyOff)
{
    kvomThread* t = module();
    if (!t || !t->isRunning())
        return 1;
    blKeyONDone = !keyOff;
    if (keyOff) {
        std::unique_ptr<TMessageBox> box(makeBox(0));
        box->setText(translated(QStringLiteral("Ruotare la chiave \nin posizione OFF")), false);
        box->exec();
    }
    std::unique_ptr<TMessageBox> wait(makeBox(NO_BUTTON, QStringLiteral("Attendere prego")));
    wait->setText(translated(QStringLiteral("Chiusura comunicazione\ncon impianto centralina\nin corso...")), false);
    t->startStopThread(TKvomTypes::RUN_IDLE);
    wait->show();
    QApplication::processEvents();
    t->stopComunicazioneCentralina();
    wait->hide();
    return 1;
}

QString TScanEcu::getItemType(int row) const
{
    return m_infoList->GetLongDescription(row);
}

void TScanEcu::lstbxInfo_itemSelected(int)
{
}

// ---------------------------------------------------------------------------
// Poll

int TScanEcu::designatedInfo(int system)
{
    switch (system) {
    case 146: case 147: case 159: case 160: case 223: return 36;
    case 150: return 40;
    case 151: case 194: case 220: case 221: return 46;
    case 171: return 96;
    case 197: case 212: return 100;
    case 199: return 126;
    default: return -1;
    }
}

void TScanEcu::timerUpdateDati_timeout()
{
    kvomThread* t = module();
    // A box of an earlier tick still open runs the event loop: its ticks
    // wait for it rather than stacking boxes and list reads on top of it.
    if (!t || m_inPoll)
        return;
    m_inPoll = true;
    const QPointer<TScanEcu> self(this);

    const int status = t->statoComunicationCentralina();
    TinfoA infos[INFO_ROWS];
    int count = 0;
    const int linkResult = t->elencoInfo(infos, count);
    count = linkResult >= 0 ? qBound(0, count, INFO_ROWS) : 0;

    bool sawEnd = false;
    if (linkResult < 0) {
        timerUpdateDati->stop();
        TModuleResult::showMessage(this, m_imageDir, m_scale, linkResult);
        if (!self)
            return;
        t->startStopThread(TKvomTypes::RUN_IDLE);
        done(-1);
    } else if (status == STATUS_NO_UNIT || status == STATUS_LINK_ENDED) {
        timerUpdateDati->stop();
        std::unique_ptr<TMessageBox> box(makeBox(0));
        box->setText(translated(QStringLiteral("Non è stata trovata nessuna centralina. "
                                               "Verificare la connessione del cavo.")),
                     false);
        box->exec();
        EnableButton(2);
        stopEcu(true);
        m_inPoll = false;
        return;
    } else if (status == STATUS_SCAN_DONE) {
        ++m_scanEndCount;
        sawEnd = true;
    } else if (status != STATUS_LINKED) {
        m_inPoll = false;
        return;
    }

    showInfoRows(infos, count, m_system);
    if (!self)
        return;
    showProgress();
    if (sawEnd && m_scanEndCount == SCAN_END_POLLS)
        finishScan();
    if (self)
        m_inPoll = false;
}

void TScanEcu::showInfoRows(const TinfoA* infos, int count, int system)
{
    const int designated = designatedInfo(system);
    bool armed = false;
    int badRow = -1;
    for (int i = 0; i < count; ++i) {
        const TinfoA& item = infos[i];
        if (!item.enabled)
            continue;
        const QString text = infoText(item);
        if (designated >= 0 && item.code == designated)
            armed = true;
        if (armed && text.toLower().contains(QLatin1String("not ok")))
            badRow = i;
        m_infoList->UpdateDescription(i, m_infoTexts->getShortDescription(item.code).trimmed(),
                                      m_infoTexts->getLongDescription(item.code).trimmed());
        m_infoList->UpdateValue(i, text == QLatin1String("#") ? translated(QStringLiteral("In lettura"))
                                                               : text.trimmed());
    }
    if (badRow >= 0 && !m_infoWarningShown) {
        m_infoWarningShown = true;
        std::unique_ptr<TMessageBox> box(makeBox(0));
        box->setText(translated(QStringLiteral(
                         "Lo strumento ha riconosciuto una info diversa da quella aspettata.Questo indica che "
                         "potrebbe esserci un malfunzionamento nella diagnosi della veicolo e potrebbero "
                         "verificarsi delle anomalie")),
                     false);
        box->exec();
    }
}

void TScanEcu::showProgress()
{
    kvomThread* t = module();
    TMessage message;
    t->getEcuScanMessages(message);
    if (sameMessage(message, m_lastProgress))
        return;
    QString out[4];
    QString keys;
    const QString dir = dataDirectory();
    for (int i = 0; i < 4; ++i)
        TActivationForm::GetStringMessage(message.textCode[i], message.textKind[i], message.textTable[i], out[0],
                                          out[1], out[2], out[3], keys, dir, nullptr, nullptr, m_messageTexts,
                                          m_keyTexts);
    lblMessages->setText(out[0] + QLatin1Char(' ') + out[1] + QLatin1Char(' ') + out[2] + QLatin1Char(' ') + out[3],
                         1);
    m_lastProgress = message;
}

QString TScanEcu::rowText(const TEcuScanTypeA& entry, TParseStrings* ecuTexts, TParseStrings* scanTexts)
{
    const unsigned int first = unsigned(entry.data[8]) | (unsigned(entry.data[9]) << 8);
    const unsigned int secondRaw = unsigned(entry.data[10]) | (unsigned(entry.last) << 8);
    const bool hasFirst = first != 0xFFFF;
    const bool hasSecond = secondRaw != 0xFFFF;
    const unsigned int second = (secondRaw + 256) & 0xFFFF;
    auto ecuText = [ecuTexts](unsigned int code) {
        if (!ecuTexts)
            return QString();
        QString text = ecuTexts->getShortDescription(code).trimmed();
        text.remove(QLatin1Char('@'));
        return text;
    };
    const QString scan = scanTexts ? scanTexts->getShortDescription(entry.id) : QString();
    const QString head = QStringLiteral("%1 ").arg(QString::asprintf("%02X", first));
    if (hasFirst && hasSecond)
        return head + ecuText(first) + QLatin1Char(' ') + ecuText(second) + QLatin1Char(' ') + scan;
    if (hasFirst)
        return head + ecuText(first) + QLatin1Char(' ') + scan;
    if (hasSecond)
        return ecuText(second) + QLatin1Char(' ') + scan;
    return scan;
}

void TScanEcu::finishScan()
{
    kvomThread* t = module();
    timerUpdateDati->stop();
    std::unique_ptr<TMessageBox> box(makeBox(0));

    QList<TEcuScanTypeA>& found = CommonArea->ecuScanList;
    found.clear();
    t->getEcuScanList(found);

    m_resultList->Clear();
    m_resultList->updateBufferData(true);
    m_resultList->repaint();

    if (found.isEmpty()) {
        m_resultList->InsertSimpleItem(translated(QStringLiteral("Nessuna centralina compatibile trovata")),
                                       QString(), QString(), 1);
        box->setText(translated(QStringLiteral("Non è stata trovata nessuna centralina. "
                                               "Verificare la connessione del cavo.")),
                     false);
        box->exec();
        DisableButton(0);
    } else {
        const QString lang = QGenericForm::getLanguageIdAd();
        TParseStrings scanTexts(strSubDirFiles + QStringLiteral("plugins/text/") + lang + QStringLiteral("/scan.txt"),
                                false, 10, false);
        const QString ecuDir = strSubDirFiles + QStringLiteral("plugins/diagnosi/text/") + lang;
        TActivationForm::unpackTwin(ecuDir + QStringLiteral("/ecu.txt"), ecuDir + QStringLiteral("/ecu.zip"));
        {
            TParseParStates ecuTexts(ecuDir + QStringLiteral("/ecu.txt"), false);
            for (const TEcuScanTypeA& entry : std::as_const(found))
                m_resultList->InsertSimpleItem(rowText(entry, &ecuTexts, &scanTexts), QString(), QString(), 1);
        }
        const QString stray = getTemporanyPath() + QStringLiteral("/ecu.txt");
        if (QFile::exists(stray))
            QFile::remove(stray);
        box->setText(translated(QStringLiteral("Scansione terminata con successo")), false);
        box->exec();
        EnableButton(0);
    }
    selectResultRow(0);
    EnableButton(2);
    stopEcu(found.isEmpty());
}

void TScanEcu::selectResultRow(int row)
{
    m_resultList->setSelected(row);
}

// ---------------------------------------------------------------------------
// Buttons and keys

void TScanEcu::Button1_clicked(QString)
{
    if (!Button1 || !Button1->isEnabled())
        return;
    // The boxes below run the event loop: no poll may start under them.
    timerUpdateDati->stop();
    kvomThread* t = module();
    const bool empty = CommonArea->ecuScanList.isEmpty();
    stopEcu(empty);
    if (t && t->iErrorCode.load() >= 0)
        t->resetKVOM();
    if (empty) {
        done(-1);
        return;
    }
    blKeyONDone = true;
    done(m_resultList->Selected());
}

void TScanEcu::Button2_clicked(QString)
{
    timerUpdateDati->stop();
    kvomThread* t = module();
    stopEcu(true);
    if (t && t->iErrorCode.load() >= 0)
        t->resetKVOM();
    done(-1);
}

void TScanEcu::Button3_clicked(QString)
{
    if (!Button3 || !Button3->isEnabled())
        return;
    startEcu();
}

void TScanEcu::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    if (event->key() == Qt::Key_Escape && Button2)
        Button2->Click();
}

void TScanEcu::keyReleaseEvent(QKeyEvent* event)
{
    const int selected = m_resultList->Selected();
    const int count = m_resultList->Count();
    auto page = [this]() {
        const int line = QFontMetrics(m_resultList->listFont()).height();
        const int rows = m_resultList->height() / qMax(1, line + 2);
        return qMax(1, rows);
    };
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        Button1_clicked(QString());
        break;
    case Qt::Key_Up:
        event->accept();
        selectResultRow(selected - 1);
        break;
    case Qt::Key_Down:
        event->accept();
        selectResultRow(selected + 1);
        break;
    case Qt::Key_Home:
        event->accept();
        selectResultRow(0);
        break;
    case Qt::Key_End:
        event->accept();
        selectResultRow(count - 1);
        break;
    case Qt::Key_PageUp: {
        event->accept();
        const int p = page();
        selectResultRow(selected - p > 0 ? selected - p + 1 : 0);
        break;
    }
    case Qt::Key_PageDown: {
        event->accept();
        const int p = page();
        selectResultRow(selected + p < count ? selected + p - 1 : count - 1);
        break;
    }
    default:
        TMessageBox::keyReleaseEvent(event);
    }
}
