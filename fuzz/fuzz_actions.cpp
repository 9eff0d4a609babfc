// The action language: event and function blocks cut from the input (the
// parts: events, functions, then the names of events to raise) and run by a
// screen whose verbs are all stubbed, so no board command, dialog or form
// is ever reached; the interpreter (blocks, if constructs, function calls,
// escapes, text macros) runs as it does for real.
#include "fuzz/fuzzsupport.h"
#include "shell/tbasewidget.h"
#include "shell/txmlparser.h"

#include <QApplication>

TESTERUI_FUZZ_APP(QApplication)

namespace {

class StubScreen : public TBaseWidget
{
public:
    StubScreen() : TBaseWidget(nullptr, "fuzzactions") {}
    using TBaseWidget::eventList;
    using TBaseWidget::functionList;
    int calls = 0;

    bool executeAction(QString line) override
    {
        ++calls;
        QString verb;
        QString arguments;
        splitInstruction(line, &verb, &arguments);
        return verb.size() == 1;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fuzzsupport;
    // The shared record the first screen makes stays for the whole run;
    // whatever the screens write goes into the scratch folder.
    static const bool inScratch = QDir::setCurrent(scratch());
    (void)inScratch;
    const QList<QByteArray> parts = split(bytesOf(data, size));
    StubScreen screen;
    TXmlConfigHandler::elaborateCodeString(QString::fromUtf8(parts.value(0)), &screen.eventList,
                                           QStringLiteral("event "));
    TXmlConfigHandler::elaborateCodeString(QString::fromUtf8(parts.value(1)), &screen.functionList,
                                           QStringLiteral("function "));
    QStringList names = QString::fromUtf8(parts.value(2)).split(QLatin1Char(','));
    for (const QString& block : std::as_const(screen.eventList).mid(0, 4))
        names << block.mid(6).section(QLatin1Char('{'), 0, 0).trimmed();
    for (const QString& name : names.mid(0, 8)) {
        screen.executeActionForEvent(name, name.size() % 2 == 1);
        screen.executeFunction(name);
    }
    screen.elaborateText(QString::fromUtf8(parts.value(3)), false);
    return 0;
}
