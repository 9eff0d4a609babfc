#include "dialogs/modulesilence.h"

#include "core/ttranslator.h"
#include "link/leggikvom1.h"

namespace modulesilence {

bool overdue(const kvomThread* module, int refreshMs)
{
    return module && module->answerOverdue(kRefreshes * refreshMs);
}

QString note()
{
    return TTranslator::getInstance()->getTranslation(
        QStringLiteral("Il modulo autodiagnosi non risponde:\ni valori non sono aggiornati."));
}

} // namespace modulesilence
