// Where the activation dialog takes its texts from: the catalogues its
// creator gave it, with no file of its own read; without them, each
// catalogue read once for the dialog's life. The unit catalogue the dialog
// unpacked for itself goes again after use, one that was there stays.

#include "core/globals.h"
#include "core/tparsestrings.h"
#include "core/util.h"
#include "dialogs/tactivationform.h"
#include "link/leggikvom1.h"
#include "tests/support/catalogues.h"
#include "tests/support/dialogfixture.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tlabel.h"
#include "widgets/tlineedit.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <memory>

namespace {

QByteArray nameRecord(int code, const QByteArray& name)
{
    return testsupport::catalogueRecord(QByteArray::number(code), name, 26, 107);
}

// A language folder "ita" with its key maps in the folder above, every
// catalogue plain; `word` goes into every text. Each file is written beside
// and renamed into place, as files are replaced: a reader that keeps one
// open keeps what it opened.
QString writeTexts(const QString& root, const QByteArray& word)
{
    const QString dir = root + QStringLiteral("/ita");
    QDir().mkpath(dir);
    const struct
    {
        const char* name;
        QByteArray content;
    } files[] = {
        {"/ita/param.txt", nameRecord(101, "Giri " + word)},
        {"/ita/stati.txt", nameRecord(201, "Stato " + word)},
        {"/ita/info.txt", nameRecord(301, "Telaio " + word)},
        {"/ita/attiva.txt", nameRecord(401, "Pompa " + word)},
        {"/ita/umis.txt", "giri/min\nV " + word + "\n"},
        {"/ita/messag.txt", "0;Generico;\n2;Premere F1 " + word + "@ altro;\n"},
        {"/tasti.txt", "0;#ESC=5#;\n2;#F1=4#;\n"},
    };
    for (const auto& f : files) {
        const QString path = root + QLatin1String(f.name);
        const QString next = path + QStringLiteral(".new");
        if (!testsupport::writeFile(next, f.content) || (QFile::exists(path) && !QFile::remove(path))
            || !QFile::rename(next, path))
            return QString();
    }
    return dir;
}

QString textOf(TActivationForm& dialog, int code, int table)
{
    QString a, b, c, d, keys;
    dialog.GetStringMessage(code, table, 0, a, b, c, d, keys);
    return a;
}

// A message of display type 2 (the second value with its unit): a module
// message, a parameter, an info and a state name.
TMessage unitMessage()
{
    TMessage m;
    m.kind = 1;
    m.valueType = 2;
    m.decimals = 1;
    m.value1 = 12.5f;
    m.unitCode = 1;
    const int tables[4] = {0, 1, 3, 2};
    const int codes[4] = {2, 101, 301, 201};
    for (int i = 0; i < 4; ++i) {
        m.textKind[i] = static_cast<unsigned char>(tables[i]);
        m.textTable[i] = static_cast<unsigned char>(i);
        m.textCode[i] = codes[i];
    }
    return m;
}

// The dialog's poll takes the module's message and draws it.
void showMessage(TActivationForm& dialog, kvomThread& module, const TMessage& message)
{
    module.activationMessage = message;
    dialog.show();
    dialog.TimerUpdate_timeout();
    dialog.pollTimer()->stop();
}

} // namespace

class TestActivationTables : public dialogtest::DialogTest
{
    Q_OBJECT

private slots:
    void givenTablesReadNoFile();
    void ownTablesReadOnce_data();
    void ownTablesReadOnce();
    void unitFileAfterUse_data();
    void unitFileAfterUse();
};

void TestActivationTables::givenTablesReadNoFile()
{
    QTemporaryDir root;
    const QString dir = writeTexts(root.path(), "dato");
    QVERIFY(!dir.isEmpty());
    TParseStrings messages(dir + "/messag.txt", false, 10, false);
    TParseStrings keyMaps(root.filePath("tasti.txt"), false, 10, false);
    TParseStrings units(dir + "/umis.txt", true, 10, false);
    TParseParStates param(dir + "/param.txt", false), stati(dir + "/stati.txt", false),
        info(dir + "/info.txt", false), attiva(dir + "/attiva.txt", false);
    // Nothing left to read: every text must come from the tables.
    QVERIFY(QDir(root.path()).removeRecursively());

    kvomThread module(QStringLiteral("#PSEUDO_COM#"));
    TActivationForm dialog(nullptr, dir, env.imageDir, scalefactory, QStringLiteral("A"));
    dialog.init();
    dialog.setCommKvom(&module);
    TActivationForm::TTextTables tables;
    tables.messages = &messages;
    tables.keyMaps = &keyMaps;
    tables.units = &units;
    tables.parStates[0] = &param;
    tables.parStates[1] = &stati;
    tables.parStates[2] = &info;
    tables.parStates[3] = &attiva;
    dialog.setTextTables(tables);

    showMessage(dialog, module, unitMessage());
    const QStringList lines = dialog.textArea()->text().split(QLatin1Char('\n'));
    QVERIFY2(lines.size() >= 4, qPrintable(dialog.textArea()->text()));
    QVERIFY2(lines[0].startsWith(QStringLiteral("Premere")) && lines[0].contains(QStringLiteral("dato")),
             qPrintable(lines[0]));
    QCOMPARE(lines[1], QStringLiteral("Giri dato"));
    QCOMPARE(lines[2], QStringLiteral("Telaio dato"));
    QCOMPARE(lines[3], QStringLiteral("Stato dato"));
    QCOMPARE(dialog.unitField()->text(), QStringLiteral("V dato"));
    QCOMPARE(dialog.button(TActivationForm::KeyConfirm)->text(), QStringLiteral("F1"));
    QCOMPARE(textOf(dialog, 401, 4), QStringLiteral("Pompa dato"));
    QVERIFY(!QFile::exists(root.path()));
}

void TestActivationTables::ownTablesReadOnce_data()
{
    QTest::addColumn<int>("table");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::newRow("parameters") << 1 << 101 << "Giri prima" << "Giri dopo";
    QTest::newRow("states") << 2 << 201 << "Stato prima" << "Stato dopo";
    QTest::newRow("infos") << 3 << 301 << "Telaio prima" << "Telaio dopo";
    QTest::newRow("activations") << 4 << 401 << "Pompa prima" << "Pompa dopo";
    QTest::newRow("units") << 10 << 1 << "V prima" << "V dopo";
    QTest::newRow("messages") << 0 << 2 << QStringLiteral("Premere ") + TActivationForm::keySign(4) + " prima"
                              << QStringLiteral("Premere ") + TActivationForm::keySign(4) + " dopo";
}

// The file changed after a dialog's first text: the dialog goes on with
// what it read (it read the catalogue once), a new dialog reads the change.
void TestActivationTables::ownTablesReadOnce()
{
    QFETCH(int, table);
    QFETCH(int, code);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QTemporaryDir root;
    const QString dir = writeTexts(root.path(), "prima");
    QVERIFY(!dir.isEmpty());

    TActivationForm first(nullptr, dir, env.imageDir, scalefactory, QStringLiteral("A"));
    QCOMPARE(textOf(first, code, table), before);
    QVERIFY(!writeTexts(root.path(), "dopo").isEmpty());
    QCOMPARE(textOf(first, code, table), before);

    TActivationForm second(nullptr, dir, env.imageDir, scalefactory, QStringLiteral("B"));
    QCOMPARE(textOf(second, code, table), after);
}

void TestActivationTables::unitFileAfterUse_data()
{
    QTest::addColumn<bool>("packed");
    QTest::newRow("the only copy, plain") << false;
    QTest::newRow("unpacked from its twin") << true;
}

// A unit catalogue that was there before the dialog may be the only one (or
// a session's): it stays. One the dialog unpacked for itself goes again.
void TestActivationTables::unitFileAfterUse()
{
    QFETCH(bool, packed);
    QTemporaryDir root;
    const QString dir = writeTexts(root.path(), "uno");
    QVERIFY(!dir.isEmpty());
    const QString plain = dir + QStringLiteral("/umis.txt");
    if (packed) {
        QVERIFY(compressFile(plain, dir + QStringLiteral("/umis.zip")));
        QVERIFY(QFile::remove(plain));
    }

    kvomThread module(QStringLiteral("#PSEUDO_COM#"));
    TActivationForm dialog(nullptr, dir, env.imageDir, scalefactory, QStringLiteral("A"));
    dialog.init();
    dialog.setCommKvom(&module);
    showMessage(dialog, module, unitMessage());
    QCOMPARE(dialog.unitField()->text(), QStringLiteral("V uno"));
    QCOMPARE(QFile::exists(plain), !packed);
}

QTEST_MAIN(TestActivationTables)
#include "tst_activationtables.moc"
