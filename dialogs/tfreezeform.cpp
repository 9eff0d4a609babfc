#include "dialogs/tfreezeform.h"

#include "core/globals.h"
#include "core/tparsestrings.h"
#include "core/ttranslator.h"
#include "core/util.h"
#include "dialogs/dialoglist.h"
#include "dialogs/activationsetup.h"
#include "dialogs/modulesilence.h"
#include "dialogs/tactivationform.h"
#include "link/leggikvom1.h"
#include "shell/commonarea.h"
#include "widgets/tfontcollector.h"
#include "widgets/tlabel.h"
#include "widgets/tparameterlist.h"

#include <QFontMetrics>
#include <QScrollBar>
#include <QTimer>

#include <cstring>

namespace {

const char* const NO_VALUE_TEXT = "--------";

quint32 bitsOf(float value)
{
    quint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Copies at most `capacity` rows: the arrays of the dialog never take more,
// whatever count a list read reports.
template <typename T, typename Read>
void readBounded(Read read, T* array, int capacity, int& count)
{
    int n = 0;
    if (read(array, n) < 0)
        return;   // a link error leaves what the dialog had
    count = qBound(0, n, capacity);
}

} // namespace

TFreezeForm::TFreezeForm(QWidget* parent, const QString& dataDir, const QString& imagesDir, float scale,
                         const QString& title)
    : TMessageBox(parent, imagesDir, 800, 600, scale, 0, 0, true), m_dataDir(dataDir)
{
    setObjectName(QStringLiteral("TFreezeForm"));
    auto S = [scale](int v) { return CalculateScale(static_cast<float>(v), scale); };

    applyFormBackgrounds(CommonArea && CommonArea->styleSettings.type != 0, imagesDir);
    setCaption(title);

    lstbxItems = new TParameterList(this, "lstbxItems", S(5), S(40), S(785), S(480), 2);
    lstbxItems->setItemsDimension(0.8, 0.2);
    styleDialogList(lstbxItems, QColor(0, 0, 235));
    lstbxItems->setSelectable(0);

    activationForm = new TActivationForm(this, dataDir, imagesDir, scale, title);
    setUpActivationDialog(*activationForm);

    TimerUpdate = new QTimer(this);
    TimerUpdate->setObjectName(QStringLiteral("TimerUpdate"));
    connect(TimerUpdate, &QTimer::timeout, this, &TFreezeForm::TimerUpdate_timeout);
    // The form polls the module's messages only once the activation dialog
    // polls them too, as when the dialog's start wait held the caller.
    connect(activationForm, &TActivationForm::startWaitEnded, this, [this] {
        if (isVisible() && !TimerUpdate->isActive())
            TimerUpdate->start(POLL_MS);
    });
}

TFreezeForm::~TFreezeForm()
{
    TimerUpdate->stop();
}

void TFreezeForm::setCommKvom(kvomThread* thread)
{
    pKvomThread = thread;
    activationForm->setCommKvom(thread);
}

void TFreezeForm::setFreezeCode(int code)
{
    iFreezeCode = code;
}

void TFreezeForm::setFileParametri(TParseStrings* catalogue)
{
    fileParametri = catalogue;
}

void TFreezeForm::setFileStati(TParseStrings* catalogue)
{
    fileStati = catalogue;
}

void TFreezeForm::setFilePossibiliStati(TParseStrings* catalogue)
{
    filePossibiliStati = catalogue;
}

void TFreezeForm::setFileErroriSae(TParseStrings* catalogue)
{
    fileErroriSae = catalogue;
    activationForm->fileErroriSae = catalogue;
}

void TFreezeForm::setFileErroriMake(TParseStrings* catalogue)
{
    fileErroriMake = catalogue;
    activationForm->fileErroriMake = catalogue;
}

void TFreezeForm::readLists(bool withErrors)
{
    kvomThread* t = pKvomThread;
    readBounded([t](TparametriA* a, int& n) { return t->elencoParametri(a, n); }, parametri, PARAMETERS,
                iNumParametri);
    readBounded([t](TstatiA* a, int& n) { return t->elencoStati(a, n); }, stati, STATES, iNumStati);
    if (withErrors)
        readBounded([t](TerroriA* a, int& n) { return t->elencoErrori(a, n); }, errori, ERRORS, iNumErrori);
}

int TFreezeForm::exec()
{
    if (!pKvomThread)
        return -1;
    activationForm->application = application;
    readLists(false);

    lstbxItems->Clear();
    lstbxItems->InsertSimpleItem(QString(), QString(), QString(), 1);
    lstbxItems->InsertSimpleItem(QString(), QString(), QString(), 1);
    lstbxItems->setSelected(0);
    const QString noValue = QString::fromLatin1(NO_VALUE_TEXT);
    for (int i = 0; i < iNumParametri; ++i) {
        const QString text = fileParametri ? fileParametri->getShortDescription(parametri[i].code) : QString();
        lstbxItems->InsertSimpleItem(text, noValue, QString(), 1);
        parametri[i].enabled = 1;
    }
    for (int i = 0; i < iNumStati; ++i) {
        const QString text = fileStati ? fileStati->getShortDescription(stati[i].code) : QString();
        lstbxItems->InsertSimpleItem(text, noValue, QString(), 1);
        stati[i].enabled = 1;
    }
    lstbxItems->updateBufferData(true);

    pKvomThread->setActivationCode(iFreezeCode);
    pKvomThread->startAttivazione();
    pKvomThread->ParVis(parametri, true, false);
    pKvomThread->StatiVis(stati, true, false);

    // No activation code of its own: it shows the one started above and
    // comes back at once, its message poll running. The rows wait behind
    // it unseen: the box is narrower than the list, whose first letters
    // would show beside it.
    lstbxItems->hide();
    activationForm->setActivationCode(-1);
    activationForm->exec();

    return QGenericFormModal::exec();
}

QString TFreezeForm::parameterText(const TparametriA& p)
{
    const quint32 bits = bitsOf(p.value);
    const bool marker = bits == TActivationForm::kValueMarkerBits[0] || bits == TActivationForm::kValueMarkerBits[1]
                        || bits == TActivationForm::kValueMarkerBits[2];
    if (p.value > TKvomValues::NOT_READ && p.code > 0 && !marker)
        return QString::number(static_cast<double>(p.value), 'f', p.decimals);
    if (bits == TActivationForm::kValueMarkerBits[0])
        return QStringLiteral(">><<");
    if (bits == TActivationForm::kValueMarkerBits[1])
        return QStringLiteral("0");
    return QString::fromLatin1(NO_VALUE_TEXT);
}

QString TFreezeForm::errorCodeText(const TerroriA& e)
{
    const unsigned int code = static_cast<unsigned int>(e.code);
    if (e.codeLength != 0)
        return QString::number(code & 0xFFFFFF, 16).toUpper().rightJustified(6, QLatin1Char('0'));
    QString letter;
    switch (e.letterClass) {
    case 4: letter = QStringLiteral("C"); break;
    case 8: letter = QStringLiteral("B"); break;
    case 12: letter = QStringLiteral("U"); break;
    default: letter = QStringLiteral("P"); break;
    }
    return letter + QString::number(code & 0x3FFF, 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

void TFreezeForm::TimerUpdate_timeout()
{
    // After the end of the link the module thread talks no more: what it
    // left (the message, the values) stands for good, and the silence rule
    // no longer sees it.
    const modulesilence::LinkEnd end = modulesilence::linkEnd(pKvomThread);
    if (end != modulesilence::LinkEnd::None) {
        showLinkEnded(end);
        return;
    }
    TMessage m;
    if (pKvomThread->valoreNewMessage(m) == 0) {
        // The module reports the end once, and this poll heard it before the
        // activation dialog's: handed on, the dialog ends as if it had, and
        // the message the activation ended on decides below as it would.
        activationForm->activationEnded();
        pKvomThread->valoreNewMessage(m);
    }
    if (m.number == ICON_DATA_READY) {
        if (!activationForm->isHidden())
            activationForm->hide();
        lstbxItems->show();
        if (modulesilence::overdue(pKvomThread, kRefreshMs)) {
            if (!m_silent)
                showModuleSilent();
            return;
        }
        if (m_silent) {
            m_silent = false;
            lstbxItems->UpdateDescription(1, QString(), QString());
        }
        readLists(true);
        for (int i = 0; i < iNumErrori; ++i) {
            if (errori[i].status1 == KIND_FREEZE) {
                strFreezeCode = errorCodeText(errori[i]);
                strFreezeValue = QStringLiteral("FREEZE");
                break;
            }
        }
        lstbxItems->UpdateDescription(
            0, TTranslator::getInstance()->getTranslation(QStringLiteral("Codice Errore")) + QLatin1Char(' ')
                   + strFreezeCode,
            QString());
        lstbxItems->UpdateValue(0, strFreezeValue);
        for (int i = 0; i < iNumParametri; ++i)
            lstbxItems->UpdateValue(i + 2, parameterText(parametri[i]));
        for (int j = 0; j < iNumStati; ++j) {
            QString text = QString::fromLatin1(NO_VALUE_TEXT);
            if (stati[j].code > 0 && stati[j].enabled)
                text = filePossibiliStati ? filePossibiliStati->getShortDescription(stati[j].value) : QString();
            lstbxItems->UpdateValue(2 + iNumParametri + j, text);
        }
        lstbxItems->updateBufferData(false);
        return;
    }
    if (activationForm->isHidden()) {
        lstbxItems->hide();
        activationForm->show();
    }
    if (activationForm->result() != 0)
        return;
    if (!activationForm->isHidden()) {
        pKvomThread->stopAttivazione();
        TimerUpdate->stop();
        activationForm->hide();
        hide();
        done(0);
    }
}

void TFreezeForm::showModuleSilent()
{
    m_silent = true;
    blankValues(modulesilence::note());
}

void TFreezeForm::showLinkEnded(modulesilence::LinkEnd end)
{
    TimerUpdate->stop();
    m_silent = false;
    m_linkEnd = end;
    // The module's messages stopped too: the activation dialog shows none.
    activationForm->pollTimer()->stop();
    if (!activationForm->isHidden())
        activationForm->hide();
    lstbxItems->show();
    showNoteRows(modulesilence::linkEndNote(end));
    emit linkEnded();
}

void TFreezeForm::showNoteRows(const QString& note)
{
    // The rows are one line each: the note goes over lines that fit a row,
    // with room kept for the scroll bar the extra rows may bring.
    int width = lstbxItems->contentsRect().width() - 2;
    if (const auto* bar = lstbxItems->findChild<QScrollBar*>())
        width -= bar->width();
    const QFontMetrics metrics(lstbxItems->font());
    QStringList lines;
    QString line;
    for (const QString& word : note.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width) {
            lines << line;
            line = word;
        } else {
            line = longer;
        }
    }
    if (!line.isEmpty() || lines.isEmpty())
        lines << line;
    // Nothing refreshes the rows after the end of the link, so they are
    // laid out anew: the error, the note, the names of the values.
    const QString error = lstbxItems->GetDescription(0);
    const QString errorValue = lstbxItems->GetValue(0);
    QStringList names;
    for (int row = 2; row < lstbxItems->Count(); ++row)
        names << lstbxItems->GetDescription(row);
    lstbxItems->Clear();
    lstbxItems->InsertSimpleItem(error, errorValue, QString(), 1);
    for (const QString& text : std::as_const(lines))
        lstbxItems->InsertSimpleItem(text, QString(), QString(), 1);
    for (const QString& name : std::as_const(names))
        lstbxItems->InsertSimpleItem(name, QString(), QString(), 1);
    lstbxItems->setSelected(0);
    lstbxItems->updateBufferData(true);
}

void TFreezeForm::blankValues(const QString& note)
{
    // The frame's error stays named; its values are what is not current.
    for (int row = 2; row < lstbxItems->Count(); ++row)
        lstbxItems->UpdateValue(row, QString());
    lstbxItems->UpdateDescription(1, note.simplified(), QString());
    lstbxItems->updateBufferData(false);
}

void TFreezeForm::Button1_clicked(QString)
{
    // After the end of the link there is no activation to answer or stop.
    if (pKvomThread && !showsLinkEnded()) {
        TMessage m;
        if (pKvomThread->valoreNewMessage(m) == 0)
            activationForm->activationEnded();   // heard here: the dialog's poll would wait for it
        else if (m.kind == 1)
            pKvomThread->pulsanteAttivazione(1);
        pKvomThread->stopAttivazione();
    }
    TimerUpdate->stop();
    done(0);
}

void TFreezeForm::getFreezeError(QString& code, QString& value) const
{
    code = strFreezeCode;
    value = strFreezeValue;
}

void TFreezeForm::getFreezeParameters(QString* names, QString* values, int& count) const
{
    count = iNumParametri;
    for (int i = 0; i < iNumParametri; ++i) {
        names[i] = QStringLiteral("#*/^") + QString::number(parametri[i].code) + QLatin1Char('@');
        values[i] = lstbxItems->GetValue(i + 2);
    }
}

void TFreezeForm::getFreezeStates(QString* names, QString* values, int& count) const
{
    count = iNumStati;
    for (int i = 0; i < iNumStati; ++i) {
        names[i] = QStringLiteral("#*/(") + QString::number(stati[i].code) + QLatin1Char('@');
        values[i] = QStringLiteral("#*/$") + QString::number(stati[i].value) + QLatin1Char('@');
    }
}
