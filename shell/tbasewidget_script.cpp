// The action language of the screens: event and function blocks cut into
// instruction lines, if constructs, escapes, local queries and the text
// macros of display texts. The interpreter knows no verbs: every instruction
// goes to the screen's executeAction.

#include "shell/tbasewidget.h"
#include "shell/genericpluginform.h"
#include "shell/scriptsuspension.h"

#include "core/globals.h"
#include "core/ttranslator.h"
#include "core/util.h"
#include "shell/commonarea.h"
#include "shell/shelllog.h"

#include <QPointer>
#include <QRegularExpression>

#include <memory>
#include <utility>

namespace {

// "if", optional blanks, "(": where an if construct starts.
const QRegularExpression& ifStart()
{
    static const QRegularExpression re(QStringLiteral("if *\\("));
    return re;
}

// The whole test of an if line: condition (no blanks), optional blanks,
// "==" directly followed by the word, optional blanks, ")".
const QRegularExpression& ifPattern()
{
    static const QRegularExpression re(QStringLiteral("if *\\( *([^ ]+?) *==(true|false) *\\)"));
    return re;
}

// A line feed after every ";".
QString cutAtSemicolons(QString text)
{
    text.replace(QLatin1Char(';'), QLatin1String(";\n"));
    return text;
}

// Position of the "}" that closes the "{" at open; the text's end when the
// braces do not balance (the block then runs to the end of its text).
int closingBrace(const QString& text, int open)
{
    int depth = 1;
    for (int i = open + 1; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('{'))
            ++depth;
        else if (c == QLatin1Char('}') && --depth == 0)
            return i;
    }
    return text.size();
}

// The body of an if or else block cut into lines. A nested if construct,
// from its "if" to the body's last "}", stays one line.
QString cutBlockBody(const QString& body)
{
    const QRegularExpressionMatch m = ifStart().match(body);
    if (!m.hasMatch())
        return cutAtSemicolons(body);
    const int at = int(m.capturedStart());
    int last = body.lastIndexOf(QLatin1Char('}'));
    if (last < at)
        last = body.size() - 1;
    return cutAtSemicolons(body.left(at)) + body.mid(at, last - at + 1) + QLatin1Char('\n')
           + cutAtSemicolons(body.mid(last + 1));
}

// Whether a vehicle of the category is selected.
bool isSelectedCategory(const TCommonAreaA& area, const char* category)
{
    return area.carDatabase.iCarSelected == 1 && area.carDatabase.strCategoria == QLatin1String(category);
}

// Blocks of the action language running on this thread, one inside the
// other. Counted for every screen together: a script may reach another
// screen's through the requests to the main window and come back.
thread_local int scriptDepth = 0;

class ScriptDepthGuard
{
public:
    ScriptDepthGuard() { ++scriptDepth; }
    ~ScriptDepthGuard() { --scriptDepth; }
    ScriptDepthGuard(const ScriptDepthGuard&) = delete;
    ScriptDepthGuard& operator=(const ScriptDepthGuard&) = delete;
    bool tooDeep() const { return scriptDepth > TBaseWidget::kMaxScriptDepth; }
};

// A script stopped for an answer: the rests of its callers, innermost
// first, each taking the answer of what ran before it.
struct SuspendedScript
{
    QList<std::function<bool(bool)>> rests;
};

// Script levels open on this thread, and the script being suspended: while
// it is set, each level returns at once and leaves its rest to the answer.
// It is dropped when the outermost level returns.
thread_local int scriptLevel = 0;
thread_local std::shared_ptr<SuspendedScript> suspending;

void resumeScript(const std::shared_ptr<SuspendedScript>& script, bool answer)
{
    const scriptsuspension::Level level;
    const QList<std::function<bool(bool)>> rests = std::exchange(script->rests, {});
    for (int i = 0; i < rests.size(); ++i) {
        answer = rests.at(i)(answer);
        if (suspending) {
            // Suspended again: what was left of the outer callers follows
            // the new answer.
            suspending->rests += rests.mid(i + 1);
            return;
        }
    }
}

// The if or else block of an if line, chosen by the condition's answer.
bool runIfBlock(TBaseWidget* screen, const QString& line, bool answer, const QString& word, const QString& name)
{
    int position = 0;
    const QString ifBlock = screen->getIfElseBlockInstructions(line, position, false, QStringLiteral("if"));
    if (ifBlock.isNull())
        return true;
    if (screen->processIfCondition(boolToString(answer), word, QStringLiteral("==")))
        return screen->processInstructions(ifBlock, name);
    const QString elseBlock = screen->getIfElseBlockInstructions(line, position, true, QStringLiteral("if"));
    return elseBlock.isNull() ? true : screen->processInstructions(elseBlock, name);
}

} // namespace

namespace scriptsuspension {

Level::Level()
{
    ++scriptLevel;
}

Level::~Level()
{
    if (--scriptLevel == 0)
        suspending.reset();
}

std::function<void(bool)> suspendScript()
{
    if (scriptLevel == 0 || suspending)
        return [](bool) {};
    auto script = std::make_shared<SuspendedScript>();
    suspending = script;
    return [script](bool answer) { resumeScript(script, answer); };
}

bool suspended()
{
    return bool(suspending);
}

void leaveForAnswer(std::function<bool(bool)> rest)
{
    if (suspending)
        suspending->rests << std::move(rest);
}

} // namespace scriptsuspension

// ------------------------------------------------------------- events

bool TBaseWidget::executeActionForEvent(const QString& event, bool oneShot)
{
    if (oneShot) {
        if (oneShotList.contains(event))
            return true;
        // Recorded before it runs, whether or not a block of that name exists.
        oneShotList.append(event);
        oneShotList.sort();
    }
    return executeFunction(event, &eventList, QStringLiteral("event "));
}

void TBaseWidget::removeEventFromOneShotList(const QString& event)
{
    oneShotList.removeOne(event);
    oneShotList.sort();
}

bool TBaseWidget::executeFunction(QString name, QStringList* blocks, const QString& keyword)
{
    name.remove(QLatin1Char(';'));
    // A copy: the block may raise events or call functions of this screen.
    const QStringList entries = blocks ? *blocks : functionList;
    for (const QString& entry : entries) {
        if (!entry.startsWith(keyword))
            continue;
        const int brace = entry.indexOf(QLatin1Char('{'), keyword.size());
        if (brace < 0)
            continue;
        if (QStringView(entry).mid(keyword.size(), brace - keyword.size()) != name)
            continue;
        return processInstructions(getBlockInstructions(entry), name);
    }
    return true;
}

// ------------------------------------------------------------- cutting

QString TBaseWidget::getBlockInstructions(const QString& block)
{
    const QString b = block.trimmed();
    const int open = b.indexOf(QLatin1Char('{'));
    const int close = b.lastIndexOf(QLatin1Char('}'));
    if (open < 0 || close < 0 || close < open)
        return QString();
    QString body = b.mid(open + 1, close - open - 1);

    QString out;
    for (;;) {
        const QRegularExpressionMatch m = ifStart().match(body);
        if (!m.hasMatch())
            break;
        int position = int(m.capturedStart());
        int brace = body.indexOf(QLatin1Char('{'), position);
        if (brace < 0) {
            // An if construct without its block: the rest is its head.
            brace = body.size();
        }
        out += cutAtSemicolons(body.left(brace));
        const QString ifBlock = getIfElseBlockInstructions(body, position, false, QStringLiteral("if"));
        const QString elseBlock = getIfElseBlockInstructions(body, position, true, QStringLiteral("if"));
        if (!ifBlock.isNull()) {
            out += QLatin1Char('{') + QString(ifBlock).remove(QLatin1Char('\n')) + QLatin1Char('}');
            if (!elseBlock.isNull())
                out += QStringLiteral("else{") + QString(elseBlock).remove(QLatin1Char('\n')) + QLatin1Char('}');
        }
        out += QLatin1Char('\n');
        if (ifBlock.isNull()) {
            body.clear();
            break;
        }
        body = body.mid(position).trimmed();
    }
    out += cutAtSemicolons(body);
    return out.trimmed();
}

QString TBaseWidget::getIfElseBlockInstructions(const QString& text, int& position, bool elsePart,
                                                QString keyword)
{
    if (elsePart)
        keyword = QStringLiteral("else");
    if (position < 0 || text.mid(position, keyword.size()).toLower() != keyword)
        return QString();
    // Anything between the keyword and its "{" (an else's or the if's head)
    // is not part of the block.
    const int open = text.indexOf(QLatin1Char('{'), position + keyword.size());
    if (open < 0)
        return QString();
    const int close = closingBrace(text, open);
    const QString body = text.mid(open + 1, close - open - 1);
    position = qMin(close + 1, int(text.size()));
    return cutBlockBody(body);
}

// ------------------------------------------------------------- running

bool TBaseWidget::processInstructions(const QString& lines, const QString& name)
{
    // Every nesting of the language passes here: a block run by a call or an
    // event, an if condition, an if or else block.
    const ScriptDepthGuard depth;
    const scriptsuspension::Level level;
    if (depth.tooDeep()) {
        qCWarning(lcShell, "action language: blocks nested deeper than %d in \"%s\" of %s; the block answers false",
                  kMaxScriptDepth, qPrintable(name), qPrintable(objectName()));
        return false;
    }
    const QPointer<TBaseWidget> self(this);
    const QStringList list = lines.split(QLatin1Char('\n'));
    for (int i = 0; i < list.size(); ++i) {
        const QString& line = list.at(i);
        if (line.isEmpty())
            return true;
        const bool ok = processInstruction(line, name);
        // A verb may have deleted this screen; nothing more of it may run.
        if (!self)
            return false;
        if (scriptsuspension::suspended()) {
            const QString rest = list.mid(i + 1).join(QLatin1Char('\n'));
            scriptsuspension::leaveForAnswer([self, rest, name](bool answer) {
                if (!self || !answer)
                    return false;
                return rest.isEmpty() || self->processInstructions(rest, name);
            });
            return true;
        }
        if (!ok)
            return false;
    }
    return true;
}

bool TBaseWidget::processInstruction(QString line, const QString& name)
{
    if (line.startsWith(QLatin1String("//")) || line.toLower() == QLatin1String("execute_null"))
        return true;

    const QRegularExpressionMatch m = ifPattern().match(line);
    if (m.hasMatch()) {
        const scriptsuspension::Level level;
        const QPointer<TBaseWidget> self(this);
        const QString condition = m.captured(1).trimmed();
        const bool answer = processInstructions(condition, name);
        if (!self)
            return false;
        const QString word = m.captured(2);
        if (scriptsuspension::suspended()) {
            // The choice waits for the condition's answer.
            scriptsuspension::leaveForAnswer([self, line, word, name](bool later) {
                return self && runIfBlock(self, line, later, word, name);
            });
            return true;
        }
        return runIfBlock(this, line, answer, word, name);
    }

    line.replace(QLatin1String("\\n"), QLatin1String("\n"));
    line.replace(QLatin1String("\\a"), QLatin1String("\a"));
    line.replace(QLatin1String("\\b"), QLatin1String(" "));
    line.replace(QLatin1String("\\f"), QLatin1String("\f"));
    line.replace(QLatin1String("\\r"), QLatin1String("\r"));
    line.replace(QLatin1String("\\t"), QLatin1String("\t"));
    line.replace(QLatin1String("\\v"), QLatin1String("\v"));

    if (line.startsWith(QLatin1String("executelocal ")))
        return executeLocalControl(line.mid(13));
    if (line.startsWith(QLatin1String("executefunction ")))
        return executeFunction(line.mid(16), nullptr, QStringLiteral("function "));
    if (line == QLatin1String("break;"))
        return false;
    return executeAction(line);
}

bool TBaseWidget::processIfCondition(QString left, QString right, const QString& op)
{
    left = left.trimmed();
    right = right.trimmed();
    if (op == QLatin1String("=="))
        return left == right;
    if (op == QLatin1String("!="))
        return left != right;
    return false;
}

void TBaseWidget::splitInstruction(const QString& line, QString* verb, QString* arguments)
{
    const int open = line.indexOf(QLatin1Char('('));
    const int close = line.lastIndexOf(QLatin1Char(')'));
    if (open < 0 || close < 0 || close < open) {
        if (verb)
            *verb = line.toLower();
        if (arguments)
            *arguments = QString();
        return;
    }
    if (verb)
        *verb = line.left(open).toLower();
    if (arguments)
        *arguments = line.mid(open + 1, close - open - 1);
}

// ------------------------------------------------------------- queries

const TNameTable<bool (*)(const TCommonAreaA&)>& TBaseWidget::localQueries()
{
    using Query = bool (*)(const TCommonAreaA&);
    static const TNameTable<Query> table = {
        {"enabletechnicalinfos",
         [](const TCommonAreaA& a) { return a.carDatabase.iTechInfoRefA != -1 || a.carDatabase.iTechInfoRefB != -1; }},
        {"enableelectricalschemes", [](const TCommonAreaA& a) { return a.carDatabase.blElectricalSchemes != 0; }},
        {"enableplantselection",
         [](const TCommonAreaA& a) { return a.carDatabase.iPlantRef != -1 || a.carDatabase.blPlantSelection != 0; }},
        {"guidedelectricalmeasure", [](const TCommonAreaA& a) { return a.carDatabase.iGuidedMeasureRef != -1; }},
        {"enableroadtest", [](const TCommonAreaA& a) { return a.carDatabase.blRoadTest != 0; }},
        {"enablediagnosys", [](const TCommonAreaA& a) { return a.carDatabase.blDiagnosis != 0; }},
        {"autovehicleselected", [](const TCommonAreaA& a) { return isSelectedCategory(a, "auto"); }},
        {"motovehicleselected", [](const TCommonAreaA& a) { return isSelectedCategory(a, "moto"); }},
        {"truckvehicleselected", [](const TCommonAreaA& a) { return isSelectedCategory(a, "truck"); }},
    };
    return table;
}

bool TBaseWidget::executeLocalControl(QString query)
{
    if (!CommonArea)
        return false;
    const auto* row = localQueries().find(query.toLower());
    return row ? row->handler(*CommonArea) : false;
}

// ------------------------------------------------------------- texts

QString TBaseWidget::elaborateText(const QString& text, bool translate)
{
    static const QString dashes = QStringLiteral("------");
    const TCommonAreaA* area = CommonArea;
    const bool customer = area && area->blCustomerSelected;
    const bool car = area && area->carDatabase.iCarSelected == 1;
    const bool customerCar = area && !car && area->blCustomerCarInUse;
    const auto fill = [&](QString piece) {
        if (!piece.contains(QLatin1Char('[')))
            return piece;
        piece.replace(QLatin1String("[APPLICATION_VERSION]"), strAppVersion);
        piece.replace(QLatin1String("[CUSTOMER_NAME]"), customer ? area->userDatabase.strNome : dashes);
        piece.replace(QLatin1String("[CUSTOMER_SURNAME]"), customer ? area->userDatabase.strCognome : dashes);
        piece.replace(QLatin1String("[VEHICLE_MAKER]"),
                      car ? area->carDatabase.strMarca : customerCar ? area->userDatabase.strCarMarca : QString());
        piece.replace(QLatin1String("[VEHICLE_FUEL]"),
                      car ? QGenericForm::descrizioneCarburante(area->carDatabase.iCarburante)
                          : customerCar ? QGenericForm::descrizioneCarburante(area->userDatabase.iCarCarburante)
                                        : QString());
        piece.replace(QLatin1String("[VEHICLE_MODEL]"),
                      car ? area->carDatabase.strModello : customerCar ? area->userDatabase.strCarModello : QString());
        piece.replace(QLatin1String("[VEHICLE_VERSION]"),
                      car ? area->carDatabase.strVersione
                          : customerCar ? area->userDatabase.strCarVersione : QString());
        // The chosen system of the selected vehicle, for the scripts that
        // follow the selection.
        const bool system = car && area->carDatabase.iSystemSelected != 0;
        piece.replace(QLatin1String("[SYSTEM_NAME]"),
                      system ? QGenericForm::descrizioneImpianto(area->carDatabase.iPlantCode) : QString());
        // The number as a number ("00101" reads 101); any other text as it is.
        QString number = system ? area->carDatabase.strNumeroSistema.trimmed() : QString();
        bool numeric = false;
        const int value = number.toInt(&numeric);
        if (numeric)
            number = QString::number(value);
        piece.replace(QLatin1String("[SYSTEM_NUMBER]"), number);
        return piece;
    };
    const auto escapes = [](QString piece) {
        piece.replace(QLatin1String("\\C"), QLatin1String(","));
        piece.replace(QLatin1String("\\n"), QLatin1String("\n"));
        return piece;
    };
    const QStringList pieces = text.split(QLatin1String("\\+"));
    QString out;
    for (const QString& piece : pieces) {
        // An empty piece ends the text.
        if (piece.isEmpty())
            break;
        QString shown = escapes(fill(piece));
        if (translate) {
            TTranslator* translator = TTranslator::getInstance();
            const QString translated = translator->getTranslation(shown);
            // A text with values in it is translated as it is written, its
            // values put in afterwards, when the translation has no entry
            // for the text with these very values.
            if (translated == shown && shown != escapes(piece)) {
                const QString written = escapes(piece);
                const QString translatedWritten = translator->getTranslation(written);
                shown = translatedWritten != written ? fill(translatedWritten) : translated;
            } else {
                shown = translated;
            }
        }
        out += shown;
    }
    return out;
}
