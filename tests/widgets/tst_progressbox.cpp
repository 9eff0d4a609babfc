// Progress box: -1 while the wait goes on, the first button sets 0 without
// closing, a box without buttons cannot be ended from the keypad, its
// message line; and the module start-up progress that follows the module
// thread's upload counters until the thread stops.

#include "link/kvomtestrig.h"
#include "link/leggikvom1.h"
#include "shell/loadingmessage.h"
#include "tests/support/dialogfixture.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tlabel.h"
#include "widgets/tprogressbox.h"

#include <QProgressBar>

class TestProgressBox : public dialogtest::DialogTest
{
    Q_OBJECT
private:
    // Button code 0 gives a box with a button to press and -1 one without. The bar stands at 40 of
    // 100 so that a saved picture shows it partly filled.
    std::unique_ptr<TSimpleProgressBox> makeBox(int buttonCode)
    {
        auto box = std::make_unique<TSimpleProgressBox>(nullptr, env.imageDir, 750, 550, scalefactory, buttonCode,
                                                        0, true);
        box->setCaption(QStringLiteral("Attendere prego"));
        box->init(true, true, true, true);
        box->setText(QStringLiteral("Salvataggio dati in corso..."), false);
        box->prbrProgressBar->setRange(0, 100);
        box->prbrProgressBar->setValue(40);
        return box;
    }

private slots:
    // The keypad and the button itself must lead to the same result, so both go through the same
    // checks.
    void firstButtonSetsZeroAndKeepsTheBoxOpen_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("Return") << true;
        QTest::newRow("button") << false;
    }

    void firstButtonSetsZeroAndKeepsTheBoxOpen()
    {
        QFETCH(bool, byKey);
        auto box = makeBox(0);
        box->show();
        // show() returns at once, unlike exec(), so the running result can be read while the box
        // is up: -1 means that nobody has pressed anything yet.
        QCOMPARE(box->result(), -1);
        // One picture is enough, so it is saved for the first data row alone.
        if (QTest::currentDataTag() == QByteArray("Return"))
            QVERIFY(dialogtest::saveScreen(box.get(), QStringLiteral("progressbox")));
        if (byKey)
            QTest::keyClick(box.get(), Qt::Key_Return);
        else
            box->getButton(0)->Click();
        QCOMPARE(box->result(), 0);
        // The press just records 0. Whoever runs the work reads it from result() and decides when
        // to take the box down.
        QVERIFY(box->isVisible());
        box->hide();
    }

    // None of these keys may change the result or hide the box, as it covers work that cannot be
    // broken off; it goes away when the owner calls hide().
    void withoutButtonsOnlyTheOwnerEndsIt()
    {
        auto box = makeBox(-1);
        box->show();
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_F11, Qt::Key_Right})
            QTest::keyClick(box.get(), key);
        QCOMPARE(box->result(), -1);
        QVERIFY(box->isVisible());
        box->hide();
    }

    // With false the line break is not kept as written, with true the text reaches the label
    // unchanged.
    void messageLine()
    {
        auto box = makeBox(-1);
        box->setText(QStringLiteral("Riga uno\nriga due"), false);
        QVERIFY(!box->messageLabel()->text().contains(QStringLiteral("uno\nriga")));
        box->setText(QStringLiteral("Riga uno\nriga due"), true);
        QCOMPARE(box->messageLabel()->text(), QStringLiteral("Riga uno\nriga due"));
        box->showProgress(false);
        // isHidden() tells the bar's own state. The box is never shown here, so isVisible() would
        // be false for the bar in both cases.
        QVERIFY(box->progressBar()->isHidden());
        box->showProgress(true);
        QVERIFY(!box->progressBar()->isHidden());
    }

    // The test plays the module thread's part: it never starts the thread but writes its run state
    // and upload counters through KvomTestRig. showLoadingSystemMessage() blocks, so a timer moves
    // the states on from inside its event loop.
    void moduleStartUpProgress()
    {
        kvomThread module(env.path(QStringLiteral("no-such-port")));
        // Points at a local object, so it is set back to null before the function ends. The run
        // state is set before the call, since the wait lasts while the thread counts as running.
        CommonArea->pKvomThread = &module;
        KvomTestRig(module).iRunState() = TKvomTypes::RUN_INIT_AND_LOAD;

        QStringList texts;
        QList<int> values;
        // Notes what the box shows at this moment. It is called once per stage, which is why
        // exactly three entries are expected at the end.
        auto look = [&]() {
            auto* box = qobject_cast<TSimpleProgressBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            texts << box->messageLabel()->text().simplified();
            values << box->progressBar()->value();
        };
        // The module is reached, then the image goes out in ten blocks. Each
        // step is taken once the box shows the last one, however late a
        // loaded machine lets it refresh.
        const QString reaching =
            QStringLiteral("Inizializzazione della comunicazione con il modulo autodiagnosi in corso...");
        const QString loading = QStringLiteral("Caricamento software specifico per la centralina selezionata...");
        int stage = 0;
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, [&]() {
            auto* box = qobject_cast<TSimpleProgressBox*>(QApplication::activeModalWidget());
            // The timer may fire before the box is up or after it has closed; there is nothing to
            // read then and the stage stays as it is.
            if (!box)
                return;
            const QString text = box->messageLabel()->text().simplified();
            const int value = box->progressBar()->value();
            // Waiting for a value of at least 100 proves that the bar moves by time alone, as no
            // block has been counted yet.
            if (stage == 0 && text == reaching && value >= 100) {
                look();
                // Both counters are set within one timer call, so the box, refreshed on the same
                // thread, does not see a block number without its total.
                KvomTestRig(module).iUploadBlocks() = 10;
                KvomTestRig(module).iUploadBlock() = 1;
                stage = 1;
            } else if (stage == 1 && text == loading) {
                look();
                dialogtest::saveScreen(box, QStringLiteral("progressbox_loading"));
                // Block 10 of 10 is the last: the box must leave the loading text and bring the
                // bar to its end before the next stage is taken.
                KvomTestRig(module).iUploadBlock() = 10;
                stage = 2;
            } else if (stage == 2 && text != loading && value == loadingprogress::kTotalSteps) {
                look();
                // Leaving the running state is what ends the wait and lets
                // showLoadingSystemMessage() return.
                KvomTestRig(module).iRunState() = TKvomTypes::RUN_IDLE;
                stage = 3;
            }
        });
        driver.start(20);
        QVERIFY(showLoadingSystemMessage(nullptr));
        driver.stop();
        CommonArea->pKvomThread = nullptr;
        QVERIFY(!QApplication::activeModalWidget());

        QCOMPARE(texts.size(), 3);
        QCOMPARE(texts.at(0), reaching);
        QCOMPARE(texts.at(1), loading);
        QCOMPARE(texts.at(2), QStringLiteral("Caricamento dati disponibili dalla centralina..."));
        // While the module is reached the bar follows the time; then it
        // moves to the end with the blocks.
        QVERIFY(values.at(0) >= 100 && values.at(0) < 5000);
        QVERIFY(values.at(1) > values.at(0));
        QCOMPARE(values.at(2), loadingprogress::kTotalSteps);
    }

    // With no thread there is nothing to wait for: the call returns true at once, so callers can
    // go on as after a finished start-up, and leaves no box behind.
    void noModuleThreadShowsNothing()
    {
        CommonArea->pKvomThread = nullptr;
        QVERIFY(showLoadingSystemMessage(nullptr));
        QVERIFY(!QApplication::activeModalWidget());
    }
};

QTEST_MAIN(TestProgressBox)
#include "tst_progressbox.moc"
