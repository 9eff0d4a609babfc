// Value editor: the type words, the controls each type shows, how an entry
// is normalised, the choices (radio buttons reused, the ";" list), and the
// keys on a running box.

#include "config/tmodifyparameter.h"
#include "core/ttranslator.h"
#include "tests/support/dialogfixture.h"
#include "tests/support/keypad.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tlabel.h"
#include "widgets/tlineedit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QListWidget>
#include <QRadioButton>
#include <QScrollArea>

using dialogtest::keysToModal;
using dialogtest::whenModal;

// Drives a real TModifyParameter through its public setters and child widgets. Most cases never
// show the box: they set type, list and values, then read the widgets. The two cases that call
// exec() queue their focus changes and keys beforehand, because exec() returns only once the box
// is closed. Parameter types stand in the data tables as plain ints and are cast to
// tModifyParameterType, so renumbering that enum breaks the rows.
class TestModifyParameter : public dialogtest::DialogTest
{
    Q_OBJECT
private:
    // Builds a parentless editor owned by the caller. init() comes before the setters, and the
    // type goes in before the default value. A choice list and the current value are left to the
    // caller, in that order, since a current value can only select a choice that already exists.
    std::unique_ptr<TModifyParameter> makeEditor(tModifyParameterType type, const QString& defaultValue = QString())
    {
        auto editor = std::make_unique<TModifyParameter>(nullptr, env.imageDir, scalefactory);
        editor->init();
        editor->setLabelText(QStringLiteral("Parametro"));
        editor->setParameterType(type);
        editor->setDefaultParameterValue(defaultValue);
        return editor;
    }

    // Looks the buttons up by id, from 0 to the number of buttons less one, so it checks the
    // numbering along with the texts. With two buttons under ids 0 and 2 the second entry reads
    // "<no 1>", and the comparison fails with a readable text instead of a null dereference.
    static QStringList radioTexts(TModifyParameter* editor)
    {
        QStringList texts;
        for (int id = 0; id < editor->choiceGroup()->buttons().size(); ++id)
            texts << (editor->choiceGroup()->button(id) ? editor->choiceGroup()->button(id)->text()
                                                        : QStringLiteral("<no %1>").arg(id));
        return texts;
    }

private slots:
    // Words match whatever their case, but the whole word must fit: nothing is trimmed and no
    // other spelling is taken. A word that fits no type, the empty one included, gives -1.
    void typeWords_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<int>("type");
        QTest::newRow("text") << "text" << 0;
        QTest::newRow("mixed case") << "ListConfig" << 8;
        QTest::newRow("capitals") << "SERIALPORT" << 12;
        QTest::newRow("last word") << "color" << 15;
        QTest::newRow("other spelling") << "colour" << -1;
        QTest::newRow("blank around") << " int" << -1;
        QTest::newRow("empty") << "" << -1;
    }
    void typeWords()
    {
        QFETCH(QString, word);
        QFETCH(int, type);
        QCOMPARE(int(TModifyParameter::getParameterTypeFromString(word)), type);
    }

    // The letters of "shown" stand in the order in which controlsByType() tests the widgets: f, c,
    // v, l.
    void controlsByType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("shown"); // f field, c check box, v choice view, l choice list
        QTest::newRow("text") << 0 << "f";
        QTest::newRow("bool") << 1 << "c";
        QTest::newRow("password") << 6 << "f";
        QTest::newRow("list") << 7 << "v";
        QTest::newRow("listconfig") << 8 << "l";
        QTest::newRow("sectionlist") << 10 << "v";
        QTest::newRow("serialport") << 12 << "v";
        QTest::newRow("utf8") << 14 << "f";
        // No change: what was shown before stays.
        QTest::newRow("separator after bool") << 9 << "c";
        // Casting -1 gives the value getParameterTypeFromString() returns for an unknown word, so
        // this covers an unrecognised type reaching the editor.
        QTest::newRow("unknown after bool") << -1 << "c";
    }
    void controlsByType()
    {
        QFETCH(int, type);
        QFETCH(QString, shown);
        // Starting as a bool editor puts the check box on show first. The other types must then
        // hide it again, and the two rows that change nothing must still read "c".
        auto editor = makeEditor(eParamBool);
        editor->setParameterType(tModifyParameterType(type));
        QString seen;
        // isHidden() is used because the editor is never shown here: isVisible() would be false
        // for every child, whatever the type.
        if (!editor->valueField()->isHidden())
            seen += QLatin1Char('f');
        if (!editor->booleanBox()->isHidden())
            seen += QLatin1Char('c');
        if (!editor->choiceView()->isHidden())
            seen += QLatin1Char('v');
        if (!editor->choiceList()->isHidden())
            seen += QLatin1Char('l');
        QCOMPARE(seen, shown);
        // Comparing both sides as bools checks each row in both directions: the picture appears
        // for its own type and stays away for the others.
        QCOMPARE(!editor->passwordPicture()->isHidden(), type == eParamPassword);
        QCOMPARE(!editor->serialPicture()->isHidden(), type == eParamSerialPort);
        QCOMPARE(editor->nameLabel()->isHidden(), type == eParamSerialPort);
        QCOMPARE(editor->valueField()->echoMode() == QLineEdit::Password, type == eParamPassword);
        QCOMPARE(editor->size(), QSize(224, 208));
    }

    // A bool entry that is neither t, f, true nor false in any case, and a number that doesn't
    // parse, fall back to the default. An empty int entry is kept as empty, and a text parameter
    // keeps the word "false" untouched.
    void entryNormalised_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("defaultValue");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("value");
        QTest::newRow("bool t") << 1 << "false" << "t" << "true";
        QTest::newRow("bool F") << 1 << "true" << "F" << "false";
        QTest::newRow("bool TRUE in lower case") << 1 << "false" << "TRUE" << "true";
        QTest::newRow("bool False in lower case") << 1 << "true" << "False" << "false";
        QTest::newRow("bool yes is the default") << 1 << "false" << "yes" << "false";
        QTest::newRow("int 12a is the default") << 2 << "5" << "12a" << "5";
        QTest::newRow("int -7 kept") << 2 << "5" << "-7" << "-7";
        QTest::newRow("int empty kept") << 2 << "5" << "" << "";
        QTest::newRow("float 2.5 kept") << 3 << "1" << "2.5" << "2.5";
        QTest::newRow("float 2,5 is the default") << 3 << "1" << "2,5" << "1";
        QTest::newRow("text false kept") << 0 << "x" << "false" << "false";
    }
    void entryNormalised()
    {
        QFETCH(int, type);
        QFETCH(QString, defaultValue);
        QFETCH(QString, entry);
        QFETCH(QString, value);
        auto editor = makeEditor(tModifyParameterType(type), defaultValue);
        // "0" is no row's default or expected value, so a result that equals the default can't
        // have come from the current value.
        editor->setCurrentParameterValue(QStringLiteral("0"));
        editor->valueField()->setText(entry);
        QCOMPARE(editor->getParameterValue(), value);
        if (type == eParamBool) {
            // The check box and its caption must follow the normalised value, not the typed one:
            // "yes" with default "false" ends unchecked, with the translation of "falso".
            QCOMPARE(editor->booleanBox()->isChecked(), value == QLatin1String("true"));
            QCOMPARE(editor->booleanBox()->text(), translated(value == QLatin1String("true") ? "vero" : "falso"));
        }
    }

    void choiceListLines()
    {
        auto editor = makeEditor(eParamListConfig);
        editor->setConfigurationList(QStringLiteral("a;b;c"));
        QCOMPARE(editor->choiceList()->count(), 3);
        editor->setCurrentParameterValue(QStringLiteral("b"));
        QCOMPARE(editor->choiceList()->currentRow(), 1);
        editor->setCurrentParameterValue(QStringLiteral("B")); // exact match only
        // A value without a matching line selects the first line, so the row moves from 1 back to
        // 0.
        QCOMPARE(editor->choiceList()->currentRow(), 0);
        // Each call replaces the earlier lines, and reading stops at the first empty piece: "a;;b"
        // yields only "a", and ";a" yields nothing.
        editor->setConfigurationList(QStringLiteral("a;;b"));
        QCOMPARE(editor->choiceList()->count(), 1);
        editor->setConfigurationList(QStringLiteral(";a"));
        QCOMPARE(editor->choiceList()->count(), 0);
    }

    void radioButtonsReused()
    {
        auto editor = makeEditor(eParamList, QStringLiteral("y"));
        editor->setConfigurationList(QStringLiteral("{p:q:r}"));
        QCOMPARE(radioTexts(editor.get()), QStringList({"p", "q", "r"}));
        // The first button is kept as a plain pointer to compare identity after the list changes.
        // The third is in a QPointer, which turns null when the surplus button is deleted.
        QAbstractButton* first = editor->choiceGroup()->button(0);
        QPointer<QAbstractButton> third = editor->choiceGroup()->button(2);

        // Blanks outside the braces are ignored. Going from three choices to two relabels ids 0
        // and 1, and the third button must be gone on return, as no event loop runs before the
        // check.
        editor->setConfigurationList(QStringLiteral("  {x:y}  "));
        QCOMPARE(radioTexts(editor.get()), QStringList({"x", "y"}));
        QCOMPARE(editor->choiceGroup()->button(0), first);
        QVERIFY(!third);
        // The default's button in black, the others in blue.
        QCOMPARE(editor->choiceGroup()->button(1)->palette().color(QPalette::WindowText), QColor(Qt::black));
        QCOMPARE(editor->choiceGroup()->button(0)->palette().color(QPalette::WindowText), QColor(Qt::blue));

        // Radio choices match without regard to case, unlike the list lines in choiceListLines().
        editor->setCurrentParameterValue(QStringLiteral("X"));
        QVERIFY(editor->choiceGroup()->button(0)->isChecked());
        // An unknown value must also clear the earlier choice: checkedId() is -1 only when no
        // button is checked.
        editor->setCurrentParameterValue(QStringLiteral("z"));
        QCOMPARE(editor->choiceGroup()->checkedId(), -1);

        // Without braces the choices stay.
        editor->setConfigurationList(QStringLiteral("m:n"));
        QCOMPARE(radioTexts(editor.get()), QStringList({"x", "y"}));
    }

    // Sections pair with choices by position: "due" is choice 1, so it gives "sez_b". The result
    // is a null string while nothing is chosen, and also when the section list is too short for
    // the chosen index, as with "{sez_a}".
    void sectionValues()
    {
        auto editor = makeEditor(eParamSectionList);
        editor->setConfigurationList(QStringLiteral("{uno:due}"));
        editor->setSectionList(QStringLiteral("{sez_a:sez_b}"));
        QVERIFY(editor->getSectionValue().isNull());
        editor->setCurrentParameterValue(QStringLiteral("due"));
        QCOMPARE(editor->getSectionValue(), QStringLiteral("sez_b"));
        editor->setSectionList(QStringLiteral("{sez_a}"));
        QVERIFY(editor->getSectionValue().isNull());
    }

    // An empty "list" means no choices are set, and an empty "screen" means no picture is saved.
    // "result" is what exec() returns: 1 after Return or Enter, 0 after Escape.
    void keys_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("defaultValue");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("screen");
        const QList<int> ret{Qt::Key_Return};
        QTest::newRow("bool F11 restores the default")
            << 1 << "" << "false" << "true" << QList<int>{Qt::Key_F11, Qt::Key_Return} << 1 << "false"
            << "config_editor_bool";
        QTest::newRow("bool arrow toggles") << 1 << "" << "true" << "false" << QList<int>{Qt::Key_Left, Qt::Key_Enter}
                                            << 1 << "true" << "";
        // The text is deliberately the word "false": arrows toggle a bool, but must not turn this
        // into "true".
        QTest::newRow("text arrow leaves false") << 0 << "" << "x" << "false"
                                                 << QList<int>{Qt::Key_Left, Qt::Key_Down, Qt::Key_Return} << 1
                                                 << "false" << "config_editor_text";
        // After Escape the editor still reports the current value "y", not the default "x".
        QTest::newRow("Esc cancels") << 0 << "" << "x" << "y" << QList<int>{Qt::Key_Escape} << 0 << "y" << "";
        QTest::newRow("password Esc cancels") << 6 << "" << "" << "abc" << QList<int>{Qt::Key_Escape} << 0 << "abc"
                                              << "config_editor_password";
        QTest::newRow("list line by Down") << 8 << "a;b;c" << "a" << "a" << QList<int>{Qt::Key_Down, Qt::Key_Return}
                                           << 1 << "b" << "config_editor_listconfig";
        QTest::newRow("radio by Down") << 7 << "{x:y:z}" << "x" << "x" << QList<int>{Qt::Key_Down, Qt::Key_Return}
                                       << 1 << "y" << "config_editor_list";
        QTest::newRow("serial port") << 12 << "{/dev/ttyS0:/dev/ttyUSB0}" << "/dev/ttyS0" << "/dev/ttyS0" << ret << 1
                                     << "/dev/ttyS0" << "config_editor_serialport";
    }
    void keys()
    {
        QFETCH(int, type);
        QFETCH(QString, list);
        QFETCH(QString, defaultValue);
        QFETCH(QString, current);
        QFETCH(QList<int>, keys);
        QFETCH(int, result);
        QFETCH(QString, value);
        QFETCH(QString, screen);
        dialogtest::ModalWatchdog watchdog;
        auto editor = makeEditor(tModifyParameterType(type), defaultValue);
        if (!list.isEmpty())
            editor->setConfigurationList(list);
        editor->setCurrentParameterValue(current);
        if (type == eParamPassword) {
            QVERIFY(!editor->getButton(1)->isVisible());
            QVERIFY(editor->getButton(1)->isHidden());
        }
        // Down only moves the selection if the list has the keyboard, so the focus is set once the
        // box is up.
        if (type == eParamListConfig)
            whenModal([](QWidget* w) { static_cast<TModifyParameter*>(w)->choiceList()->setFocus(); });
        // Focus starts on button 0, so a single Down lands on button 1, "y".
        if (type == eParamList)
            whenModal([](QWidget* w) { static_cast<TModifyParameter*>(w)->choiceGroup()->button(0)->setFocus(); });
        QString grabbed = screen;
        // A QVERIFY inside the lambda leaves only the lambda: a failed save is recorded, while the
        // keys still run and close the box.
        if (!screen.isEmpty())
            whenModal([grabbed](QWidget* w) { QVERIFY(dialogtest::saveScreen(w, grabbed)); });
        keysToModal(keys);
        QCOMPARE(editor->exec(), result);
        // Checked so that a box the keys failed to close can't pass for one they did.
        QVERIFY(!watchdog.fired);
        QCOMPARE(editor->getParameterValue(), value);
    }

    // Editing keys that reach the box itself (the keyboard not yet in its
    // field) edit the field; the box's own keys still act on the box.
    void editingKeysOnTheBoxReachTheField()
    {
        dialogtest::ModalWatchdog watchdog;
        auto editor = makeEditor(eParamInt, QStringLiteral("15000"));
        editor->setCurrentParameterValue(QStringLiteral("15000"));
        whenModal([](QWidget* w) {
            // The keyboard in the field, the keys sent to the box.
            static_cast<TModifyParameter*>(w)->valueField()->setFocus();
            // One Backspace for each digit of "15000". Were one lost, the leading 1 would stay and
            // the value would come out as "120000".
            for (int i = 0; i < 5; ++i)
                keypad::keyClick(w, Qt::Key_Backspace);
            keypad::keyClicks(w, QStringLiteral("20000"));
            keypad::keyClick(w, Qt::Key_Return);
        });
        QCOMPARE(editor->exec(), 1);
        QVERIFY(!watchdog.fired);
        QCOMPARE(editor->getParameterValue(), QStringLiteral("20000"));
    }
};

// Supplies main() with the application object that widgets need and runs the private slots, each
// fed by its _data twin where there is one. The .moc include after it is needed because the
// Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TestModifyParameter)
#include "tst_modifyparameter.moc"
