#include "link/kvomerrortext.h"

#include "link/kvomcodes.h"

#include <iterator>

namespace TKvomErrorText {
namespace {

using namespace TKvomError;

enum Message : unsigned char {
    NoText,
    NoModule,
    PortFailed,
    CardFailed,
    TimedOut,
    SpeedFailed,
    TesterRadioSilent,
    ModuleRadioSilent,
    LoadFailed
};

// UTF-8, as the translation catalogues key them.
const char* const kErrorMessages[] = {
    "",
    "Impossibile comunicare\ncon il modulo autodiagnosi.",
    "Errore Aperura Porta Seriale",
    "File su card\nmodulo autodiagnosi\ncorrotta.\nContattare service.",
    "Comunicazione in timeout!\nImpossibile comunicare \ncon il modulo autodiagnosi.",
    "Impossibile cambiare la velocità di comunicazione\ncon il modulo autodiagnosi.",
    "Impossibile comunicare con il modulo bluetooth collegato al visualizzatore: "
    "verificare che sia collegato allo strumento e che il led sia acceso.",
    "Il modulo bluetooth collegato al modulo autodiagnosi non risponde: "
    "verificare che sia collegato e che il led sia acceso.",
    "Errore durante il caricamento del sistema autodiagnosi",
};

// The service thread's result says what became of the unit it was on: a
// link that never opened leaves it "Not checked" (0), a module or link that
// stopped answering gives "no answer" (11), a fault of the module itself (its
// card's file, a line speed it did not take) "module fault" (15). None may
// read as a unit done or passed over: the report and the results tree would
// call it checked, or skipped by the user or for its cable.
// The service thread's result of a fault of the module.
constexpr int kModuleFault = 15;

struct ErrorRow
{
    int code;
    int serviceResult;
    Message byReader[5];  // in the order of TKvomErrorText::Reader
};

// Columns: scan dialog, diagnosis, road test after the load, road test
// while linking, port reopening.
const ErrorRow kErrorRows[] = {
    {PORT_OPEN, 0, {NoModule, PortFailed, NoModule, NoModule, NoModule}},
    {RESERVED_2, 0, {TimedOut, PortFailed, NoModule, NoModule, NoText}},
    {RESERVED_3, 0, {TimedOut, NoText, NoText, NoText, NoText}},
    {CARD_FILE, kModuleFault, {CardFailed, CardFailed, CardFailed, CardFailed, NoText}},
    {MODULE_SILENT, 11, {TimedOut, LoadFailed, TimedOut, TimedOut, NoText}},
    {RESERVED_6, 0, {TimedOut, NoText, NoText, NoText, NoText}},
    {SPEED_CHANGE, kModuleFault, {SpeedFailed, SpeedFailed, SpeedFailed, SpeedFailed, NoText}},
    {TESTER_RADIO, 11,
     {TesterRadioSilent, TesterRadioSilent, TesterRadioSilent, TesterRadioSilent, TesterRadioSilent}},
    {MODULE_RADIO, 11,
     {ModuleRadioSilent, ModuleRadioSilent, ModuleRadioSilent, ModuleRadioSilent, ModuleRadioSilent}},
    {TESTER_RADIO_MISSING, 11,
     {TesterRadioSilent, TesterRadioSilent, TesterRadioSilent, TesterRadioSilent, TesterRadioSilent}},
    {LINK_LOST, 11, {TimedOut, LoadFailed, TimedOut, TimedOut, NoText}},
    {RESERVED_13, 0, {TimedOut, NoText, NoText, NoText, NoText}},
    {UPLOAD_FAILED, 13, {LoadFailed, LoadFailed, LoadFailed, NoText, NoText}},
    {RESERVED_15, 0, {TimedOut, NoText, NoText, NoText, NoText}},
    {RESERVED_16, 0, {TimedOut, NoText, NoText, NoText, NoText}},
};

const ErrorRow kOtherCode = {NONE, 1, {TimedOut, NoText, NoText, NoText, NoText}};

const ErrorRow& errorRow(int code)
{
    for (const ErrorRow& row : kErrorRows) {
        if (row.code == code)
            return row;
    }
    return kOtherCode;
}

} // namespace

QString text(int code, Reader reader)
{
    const Message message = errorRow(code).byReader[static_cast<int>(reader)];
    return message == NoText ? QString() : QString::fromUtf8(kErrorMessages[message]);
}

int serviceResult(int code)
{
    return errorRow(code).serviceResult;
}

namespace {

// The steps of a load whose code a silent module may leave behind.
bool loadStep(int code)
{
    return code == CARD_FILE || code == MODULE_SILENT || code == SPEED_CHANGE || code == UPLOAD_FAILED;
}

const char* const kSilentReason = "Il modulo autodiagnosi non risponde.";
const char* const kRefusedReason = "Il modulo autodiagnosi ha rifiutato il caricamento del sistema.";

} // namespace

QString text(int code, Reader reader, int cause)
{
    if (cause == TKvomCause::SILENT && loadStep(code))
        return text(MODULE_SILENT, reader);
    return text(code, reader);
}

int serviceResult(int code, int cause)
{
    if (cause == TKvomCause::SILENT && loadStep(code))
        return serviceResult(MODULE_SILENT);
    if (cause == TKvomCause::REFUSED && code == MODULE_SILENT)
        return kModuleFault;
    return serviceResult(code);
}

QString reason(int code, int cause)
{
    const int result = serviceResult(code, cause);
    if (result == serviceResult(MODULE_SILENT) && (code == MODULE_SILENT || (cause == TKvomCause::SILENT && loadStep(code))))
        return QString::fromUtf8(kSilentReason);
    if (result == kModuleFault)
        return code == MODULE_SILENT ? QString::fromUtf8(kRefusedReason) : text(code, Reader::Diagnosis);
    return QString();
}

bool known(int code)
{
    return &errorRow(code) != &kOtherCode;
}

}
