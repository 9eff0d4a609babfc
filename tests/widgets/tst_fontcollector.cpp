// Font collector: shared fonts, the remembered size matches of
// fontmatch_embedded.ini, per-language font maps and re-fonting of
// registered widgets. Every case runs in its own working directory, where
// the collector reads language.ini and the match file.

#include "core/tinifiles.h"
#include "core/util.h"
#include "core/globals.h"
#include "tests/support/pixelcheck.h"
#include "tests/support/testsupport.h"
#include "widgets/tfontcollector.h"

#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {
// Three languages, with Italian selected by index 0. Only Russian has font maps, so a switch to or
// from it changes Arial to Liberation Serif or back, while Italian and English leave families as
// they are.
const QByteArray kLanguages =
    "[selected]\nselected_currentLanguage=0\n"
    "[lingua0]\nlingua0_idlingua=ita\n"
    "[lingua1]\nlingua1_idlingua=rus\nlingua1_fontmap0=Arial:Liberation Serif\nlingua1_fontmap1=Tahoma:DejaVu Sans\n"
    "[lingua2]\nlingua2_idlingua=eng\n";
}

// The collector finds its files by relative name, so init() moves into a fresh folder before a
// case builds one. No match file written by one case can then answer a request in the next.
// Collectors are local to the cases and are gone before cleanup() leaves the folder.
class TestFontCollector : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_cwd;

    QString file(const QString& name) const { return m_dir->filePath(name); }

private slots:
    void init()
    {
        m_cwd = QDir::currentPath();
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
        QVERIFY(QDir::setCurrent(m_dir->path()));
    }
    void cleanup()
    {
        // Step out first: the reset below deletes the folder.
        QDir::setCurrent(m_cwd);
        m_dir.reset();
    }

    void firstRequestWritesItsMatch()
    {
        TFontCollector collector(nullptr, "fontcollector");
        QCOMPARE(collector.objectName(), QStringLiteral("fontcollector"));
        QFont* font = collector.getFont(QStringLiteral("Arial"), 10, 50, false);
        QVERIFY(font);
        QCOMPARE(font->family(), QStringLiteral("Arial"));
        QCOMPARE(font->pointSize(), 10);
        // Requests give weights on the 0 to 99 scale of Qt 5, where 50 is normal; the font itself
        // carries the QFont value.
        QCOMPARE(font->weight(), QFont::Normal);
        QVERIFY(!font->italic());

        // Without a font map the family matches itself at once and the match
        // is written out immediately.
        const QByteArray written = testsupport::readFile(file(QStringLiteral("fontmatch_embedded.ini")));
        // The key is the section name, an underscore, then family, size, weight and italic flag,
        // all in lower case. The value is the point size to use, here the 10 that was asked for.
        QVERIFY2(written.contains("[arial]\narial_arial:10:50:0=10\n"), written.constData());
        TIniFiles check(file(QStringLiteral("fontmatch_embedded.ini")), false);
        // Reading back with capitals shows that the look-up ignores case; -1 would mean that the
        // key was not found.
        QCOMPARE(check.GetIntegerValue(QStringLiteral("Arial"), QStringLiteral("Arial:10:50:0"), 10, -1), 10);

        // The same request is the same shared font.
        QCOMPARE(collector.getFont(QStringLiteral("arial"), 10, 50, false), font);
    }

    void rememberedMatchIsServedWithoutMeasuring()
    {
        // Arial matched to itself keeps its size, as the case above shows with 10 for 10. A 7 for
        // a request of 12 can therefore only have come from this file.
        const QByteArray stored = "[arial]\narial_arial:12:75:0=7\n\n";
        QVERIFY(testsupport::writeFile(file(QStringLiteral("fontmatch_embedded.ini")), stored));
        {
            TFontCollector collector;
            QFont* font = collector.getFont(QStringLiteral("Arial"), 12, 75, false);
            QCOMPARE(font->pointSize(), 7);
            QCOMPARE(font->weight(), QFont::Bold);
        }
        // Compared after the collector has gone out of scope, so a write on destruction would be
        // noticed as well as one during the request.
        QCOMPARE(testsupport::readFile(file(QStringLiteral("fontmatch_embedded.ini"))), stored);
    }

    void weights()
    {
        TFontCollector collector;
        QCOMPARE(collector.getFont(QStringLiteral("Arial"), 8, 50, false)->weight(), QFont::Normal);
        QCOMPARE(collector.getFont(QStringLiteral("Arial"), 8, 63, false)->weight(), QFont::DemiBold);
        QCOMPARE(collector.getFont(QStringLiteral("Arial"), 8, 75, true)->weight(), QFont::Bold);
        QVERIFY(collector.getFont(QStringLiteral("Arial"), 8, 75, true)->italic());
        // The two conversions run in opposite directions: DemiBold back to 63, and 87 on to Black.
        QCOMPARE(TFontCollector::fromQtWeight(QFont::DemiBold), 63);
        QCOMPARE(TFontCollector::toQtWeight(87), QFont::Black);
        // The key holds family, size, weight and italic as 0 or 1, with the family's case kept.
        // Its parts are the ones seen in the match file.
        QCOMPARE(TFontCollector::fontKey(QStringLiteral("Arial"), 10, 75, false), QStringLiteral("Arial:10:75:0"));
    }

    void factorReplacesMeasuring()
    {
        // Cutting the shared text at [lingua0] drops its own [selected] block, so the file has a
        // single selection: index 1, Russian.
        QVERIFY(testsupport::writeFile(file(QStringLiteral("language.ini")),
                                       "[selected]\nselected_currentLanguage=1\n" + kLanguages.mid(kLanguages.indexOf("[lingua0]"))));
        QVERIFY(testsupport::writeFile(file(QStringLiteral("fontmatch_embedded.ini")),
                                       "[arial]\narial_liberation serif-multfactor=1.5\n"));
        TFontCollector collector;
        QVERIFY(collector.loadSettings());
        QCOMPARE(collector.currentLanguage(), QStringLiteral("rus"));
        QCOMPARE(collector.fontMap().size(), 2);
        // The map first turns Arial into Liberation Serif; the stored factor for that pair then
        // gives 10 x 1.5 = 15 points.
        QFont* font = collector.getFont(QStringLiteral("Arial"), 10, 50, false);
        QCOMPARE(font->family(), QStringLiteral("Liberation Serif"));
        QCOMPARE(font->pointSize(), 15);
        // Nothing was measured, so nothing was written.
        const QByteArray after = testsupport::readFile(file(QStringLiteral("fontmatch_embedded.ini")));
        QVERIFY(!after.contains("liberation serif:10"));
    }

    void measuredMatchForAnotherFamily()
    {
        TFontCollector collector;
        const int size = collector.getMatchingSize(QStringLiteral("Arial"), 10, 50, false,
                                                   QStringLiteral("DejaVu Serif"), true);
        // The measured size depends on the fonts installed, so the case accepts a range around 10
        // and goes on to compare with the value found here.
        QVERIFY2(size >= 6 && size <= 14, qPrintable(QString::number(size)));
        TIniFiles check(file(QStringLiteral("fontmatch_embedded.ini")), false);
        // The entry sits in the section of the requested family, and its key names the family that
        // replaces it.
        QCOMPARE(check.GetIntegerValue(QStringLiteral("Arial"), QStringLiteral("DejaVu Serif:10:50:0"), 10, -1), size);
        // A new collector has nothing in memory from the first one, yet must come to the same
        // size.
        TFontCollector second;
        QCOMPARE(second.getMatchingSize(QStringLiteral("Arial"), 10, 50, false, QStringLiteral("DejaVu Serif"), true),
                 size);
    }

    void sizeWalkKeepsTheNearerSize()
    {
        // Stands in for measuring a real font, which keeps the walk exact on any machine. The
        // arguments checked below are the start size, the measure to reach, and whether the walk
        // may step back to the nearer size.
        auto thrice = [](int size) { return 3 * size; };
        // Walking down from 5 (15) the measure crosses 13 at 4 (12): 4 is nearer.
        QCOMPARE(TFontCollector::searchMatchingSize(5, 13, 4, true, thrice), 4);
        // Walking up from 3 it crosses at 5 (15) after 4 (12): back to 4.
        QCOMPARE(TFontCollector::searchMatchingSize(3, 13, 4, true, thrice), 4);
        // Without the step back the size past the crossing stays.
        QCOMPARE(TFontCollector::searchMatchingSize(3, 13, 4, false, thrice), 5);
        // The start already measures 2 x 10 = 20, the target, so the walk ends where it began.
        QCOMPARE(TFontCollector::searchMatchingSize(10, 20, 4, true, [](int s) { return 2 * s; }), 10);
        // A measure that never moves, or vanishes, ends the walk.
        const int stalled = TFontCollector::searchMatchingSize(8, 10, 4, true, [](int) { return 5; });
        // The measure stays at 5 and never reaches 10, so the walk has to end by itself; what
        // counts is that it stops within a few sizes of the start.
        QVERIFY(stalled >= 8 && stalled <= 13);
        // A measure of 0 stops the walk after a single step up, from 8 to 9.
        QCOMPARE(TFontCollector::searchMatchingSize(8, 10, 4, true, [](int) { return 0; }), 9);
    }

    void languageSwitchRefontsRegisteredWidgets()
    {
        QVERIFY(testsupport::writeFile(file(QStringLiteral("language.ini")), kLanguages));
        QVERIFY(testsupport::writeFile(file(QStringLiteral("fontmatch_embedded.ini")),
                                       "[arial]\narial_liberation serif-multfactor=1.5\n"));
        TFontCollector collector;
        collector.loadSettings();
        QCOMPARE(collector.currentLanguage(), QStringLiteral("ita"));

        QLabel label;
        // Passing the widget registers it with this request, which later language switches use to
        // work out its font again. The label is declared after the collector, so it is destroyed
        // first.
        label.setFont(*collector.getFont(&label, QStringLiteral("Arial"), 10, 75, false));
        // A second request keeps the first registration.
        collector.getFont(&label, QStringLiteral("Arial"), 20, 75, false);
        QCOMPARE(collector.registeredWidgetCount(), 1);

        collector.setLangId(QStringLiteral("rus"));
        QCOMPARE(label.font().family(), QStringLiteral("Liberation Serif"));
        // 10 x 1.5 = 15, from the first request. Had the second one replaced it, this would be 30.
        QCOMPARE(label.font().pointSize(), 15);
        QCOMPARE(label.font().weight(), QFont::Bold);
        QCOMPARE(collector.previousLanguage(), QStringLiteral("ita"));

        // Leaving a language with a map gives back the first request.
        collector.setLangId(QStringLiteral("eng"));
        QCOMPARE(label.font().family(), QStringLiteral("Arial"));
        QCOMPARE(label.font().pointSize(), 10);
        // Answers for the language just left, so it still gives the Russian mapping although
        // English has none.
        QCOMPARE(collector.previousFontFamilyTranslation(QStringLiteral("Arial")), QStringLiteral("Liberation Serif"));

        // Between two languages without maps no widget is touched.
        QFont own(QStringLiteral("DejaVu Sans Mono"), 33);
        // A font set from outside the collector. English and Italian both lack a map, so the
        // switch below has no reason to replace it.
        label.setFont(own);
        collector.setLangId(QStringLiteral("ita"));
        QCOMPARE(label.font(), own);
    }

    void destroyedWidgetLeavesTheRegistry()
    {
        QVERIFY(testsupport::writeFile(file(QStringLiteral("language.ini")), kLanguages));
        TFontCollector collector;
        collector.loadSettings();
        QLabel keep;
        keep.setFont(*collector.getFont(&keep, QStringLiteral("Arial"), 9, 50, false));
        {
            // The inner scope destroys this label without telling the collector, and the count
            // after it must fall from 2 to 1 by itself.
            QLabel gone;
            collector.getFont(&gone, QStringLiteral("Arial"), 9, 50, false);
            QCOMPARE(collector.registeredWidgetCount(), 2);
        }
        QCOMPARE(collector.registeredWidgetCount(), 1);
        collector.setLangId(QStringLiteral("rus"));   // must not touch the destroyed label
        QCOMPARE(keep.font().family(), QStringLiteral("Liberation Serif"));
        // With no widget to register, the call gives null instead of a shared font, so callers of
        // this overload must pass a real widget or check the result.
        QVERIFY(!collector.getFont(nullptr, QStringLiteral("Arial"), 9, 50, false));
    }

    void translation()
    {
        // The entries cover the awkward forms: no colon at all, the same family twice in different
        // case, and a second colon in the value.
        const QStringList map{QStringLiteral("nocolon"), QStringLiteral("ARIAL:Liberation Serif"),
                              QStringLiteral("Arial:DejaVu Sans"), QStringLiteral("Tahoma:a:b")};
        // Case is ignored and the first matching entry wins, so the later DejaVu Sans is not
        // reached.
        QCOMPARE(TFontCollector::translateFontFamily(QStringLiteral("arial"), map, true), QStringLiteral("Liberation Serif"));
        // Only the first colon separates the names; the rest belongs to the replacement.
        QCOMPARE(TFontCollector::translateFontFamily(QStringLiteral("tahoma"), map, true), QStringLiteral("a:b"));
        // With false the map is read backwards, from replacement to original, and the name comes
        // back as the map spells it.
        QCOMPARE(TFontCollector::translateFontFamily(QStringLiteral("liberation serif"), map, false), QStringLiteral("ARIAL"));
        // A family without an entry is returned unchanged. The same holds for `nocolon`, whose
        // entry forms no pair.
        QCOMPARE(TFontCollector::translateFontFamily(QStringLiteral("Verdana"), map, true), QStringLiteral("Verdana"));
        QCOMPARE(TFontCollector::translateFontFamily(QStringLiteral("nocolon"), map, true), QStringLiteral("nocolon"));
    }

    void languageIndex()
    {
        QVERIFY(testsupport::writeFile(file(QStringLiteral("language.ini")), kLanguages));
        TIniFiles ini(file(QStringLiteral("language.ini")), false);
        QCOMPARE(TFontCollector::getLanguageIndex(QStringLiteral("eng"), &ini), 2);
        // Unlike family names, language ids are matched by case. A miss gives 0, which is also the
        // index of the first language, so the result alone does not tell the two apart.
        QCOMPARE(TFontCollector::getLanguageIndex(QStringLiteral("ENG"), &ini), 0);
        QCOMPARE(TFontCollector::getLanguageIndex(QStringLiteral("xyz"), &ini), 0);
        // Missing settings keep the built-in language and no map.
        QFile::remove(file(QStringLiteral("language.ini")));
        TFontCollector collector;
        // A missing file is not a failure: loadSettings still returns true.
        QVERIFY(collector.loadSettings());
        QCOMPARE(collector.currentLanguage(), QStringLiteral("ita"));
        QVERIFY(collector.fontMap().isEmpty());
    }

    void screenshotOfWeights()
    {
        TFontCollector collector;
        QWidget panel;
        panel.setFixedSize(320, 120);
        auto* layout = new QVBoxLayout(&panel);
        const int weights[] = {50, 63, 75};
        QList<QLabel*> labels;
        for (int weight : weights) {
            // The panel owns the labels and is declared after the collector, so they are destroyed
            // while the collector that has them registered still exists.
            auto* label = new QLabel(QStringLiteral("Arial %1 - Diagnosi centralina").arg(weight), &panel);
            label->setFont(*collector.getFont(label, QStringLiteral("Arial"), CalculateScale(30, scalefactory), weight, false));
            layout->addWidget(label);
            labels << label;
        }
        panel.show();
        const QString path = testsupport::screenshotPath(QStringLiteral("widgets_font_weights"));
        QVERIFY(panel.grab().save(path));

        // What the file shows: every line has its text, and a heavier weight
        // puts more ink on the same text.
        const QImage saved(path);
        // The saved picture must have one pixel per panel pixel, since the label rectangles are
        // used on it directly below.
        QCOMPARE(saved.size(), QSize(320, 120));
        const QColor ground = panel.palette().color(QPalette::Window);
        QList<int> ink;
        for (QLabel* label : std::as_const(labels))
            ink << pixelcheck::inkPixels(saved, label->geometry(), ground);
        // A floor of 100 pixels rules out a blank line, which would make the comparison of weights
        // meaningless.
        QVERIFY2(ink.at(0) > 100, qPrintable(QString::number(ink.at(0))));
        // Compares weight 50 with 75 only; the 63 line is drawn and counted but not put in order.
        QVERIFY2(ink.at(0) < ink.at(2), qPrintable(QStringLiteral("%1 %2").arg(ink.at(0)).arg(ink.at(2))));
    }
};

QTEST_MAIN(TestFontCollector)
#include "tst_fontcollector.moc"
