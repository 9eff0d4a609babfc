/*
 * Decides whether live values still count as current and words the note shown when they do not. A
 * view asks overdue for a passing silence and linkEnd for a lasting end, then shows note or
 * linkEndNote; nothing is remembered between calls.
 */
#include "dialogs/modulesilence.h"

#include "core/ttranslator.h"
#include "link/kvomcodes.h"
#include "link/leggikvom1.h"

namespace modulesilence {

bool overdue(const kvomThread* module, int refreshMs)
{
    // With a refresh every 500 ms the values count as overdue after 2500 ms.
    return module && module->answerOverdue(kRefreshes * refreshMs);
}

QString note()
{
    return TTranslator::getInstance()->getTranslation(
        QStringLiteral("Il modulo autodiagnosi non risponde:\ni valori non sono aggiornati."));
}

LinkEnd linkEnd(const kvomThread* module)
{
    if (!module)
        return LinkEnd::None;
    // A negative error word is what every list read answers once the
    // module's link has failed.
    if (module->iErrorCode.load() < 0)
        return LinkEnd::Module;
    // Asked after the module's own error, so when both links are down the answer is Module.
    const int status = module->statoComunicationCentralina();
    if (status == TKvomStatus::LINK_ENDED || status == TKvomStatus::LINK_ENDED_2)
        return LinkEnd::Vehicle;
    return LinkEnd::None;
}

QString linkEndNote(LinkEnd end)
{
    switch (end) {
    case LinkEnd::Module:
        return TTranslator::getInstance()->getTranslation(
            QStringLiteral("Comunicazione con il modulo autodiagnosi interrotta:\ni valori non sono aggiornati."));
    case LinkEnd::Vehicle:
        return TTranslator::getInstance()->getTranslation(
            QStringLiteral("Comunicazione con l'impianto interrotta:\ni valori non sono aggiornati."));
    case LinkEnd::None:
        break;
    }
    return QString();
}

} // namespace modulesilence
