#pragma once
// The emulated module of one test function for a plug-in form that drives
// it (diagnosis, road test): the fixture system and the module texts
// installed, the terms of use accepted before, no vehicle picked, the
// shared record pointing at the module thread, and a reply floor for a
// loaded machine. Made in init(), dropped in cleanup() after the form. What
// such a test object sets once, in initTestCase() and cleanupTestCase(), is
// here as well.

#include "core/globals.h"
#include "link/kvomtiming.h"
#include "shell/commonarea.h"
#include "shell/genericpluginform.h"
#include "tests/dialogs/textfixture.h"
#include "tests/link/kvomdatafixture.h"
#include "tests/link/kvominstallation.h"
#include "tests/support/dialogfixture.h"
#include "tests/support/modulerig.h"
#include "tests/support/testsupport.h"
#include "widgets/qgenericformmodal.h"

#include <QString>

#include <utility>

namespace linktest {

// initTestCase() of such a test object: the tester's screen in `env`, the
// module's times at a twentieth, the Italian texts, and `answerer` ending
// the modal boxes. Use as QVERIFY(setUpFormCase(env, answerer)).
inline bool setUpFormCase(dialogtest::Environment& env, TModalAnswerer answerer)
{
    if (!env.setUp(1))
        return false;
    TKvomTiming::setScale(0.05);
    subDirLanguage = QStringLiteral("ita");
    QGenericFormModal::setModalAnswerer(std::move(answerer));
    return true;
}

// The answerer of a test whose dialogs of the kinds named run for real (a
// driver of the test plays them) and every other box is confirmed.
template <class... Running>
TModalAnswerer confirmAllBut()
{
    return [](QGenericFormModal* d) -> TModalAnswer {
        if ((false || ... || qobject_cast<Running*>(d)))
            return {};
        return {true, 1, 0};
    };
}

// cleanupTestCase(): what setUpFormCase set, and the forms' shared parsers.
inline void tearDownFormCase()
{
    QGenericFormModal::setModalAnswerer({});
    QGenericForm::destroyCommonParsers();
    TKvomTiming::setScale(1.0);
}

class FormModuleBench : protected ModuleBench
{
protected:
    // Use as QVERIFY2(openFormModule(error), qPrintable(error)).
    bool openFormModule(QString& error)
    {
        if (!openModule(error))
            return false;
        // The emulator of a loaded machine may answer later than a scaled
        // time-out: such an answer is late, not missing.
        TKvomTiming::setReplyFloor(1000);
        if (!fixture::write(*data) || !dialogtest::writeModuleTexts(strSubDirFiles)
            || !testsupport::writeFile(strSubDirFiles + QStringLiteral("plugins/diagnosi/agreement.ini"),
                                       "[agreement]\nagreement_read=true\n")) {
            error = QStringLiteral("module data not written");
            return false;
        }
        CommonArea->scanCarDatabase = TCarDatabase::null;
        CommonArea->carDatabase = TCarDatabase();
        CommonArea->pKvomThread = t;
        return true;
    }

    void closeFormModule()
    {
        if (CommonArea)
            CommonArea->pKvomThread = nullptr;
        closeModule();
        TKvomTiming::setReplyFloor(0);
    }

    // System 100, the EOBD system a diagnosis in EOBD mode loads.
    bool writeEobdSystem()
    {
        return data->writeScrambled(100, "____.sys", namedImage("EOBD", 100, 1300))
               && data->writeScrambled(100, "____.zip", fixture::keyTable())
               && data->writePlain(100, ".ini", fixture::listMasks());
    }
};

} // namespace linktest
