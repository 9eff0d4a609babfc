// The information pages as the page browser shows them: a step procedure
// of three pages (the input's parts: index0.htm, index1.htm, index2.htm,
// beside a picture p.png), each converted (image maps, cells, measurement
// links) and shown; then the keys walk the anchors and the steps, presses
// go over the view (map areas, links), the history goes back and forth and
// the font changes.
#include "fuzz/formsupport.h"
#include "services/ttextbrowsermap.h"

#include <QFont>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>

TESTERUI_FUZZ_APP(QApplication)

namespace {

void key(TTextBrowserMap& browser, int k)
{
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QCoreApplication::sendEvent(&browser, &press);
}

void press(TTextBrowserMap& browser, const QPoint& at)
{
    QMouseEvent event(QEvent::MouseButtonPress, QPointF(at), QPointF(at), QPointF(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    browser.contentsMousePressEvent(&event);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fuzzsupport;
    setUpForms();
    static const QByteArray picture = [] {
        QImage image(200, 100, QImage::Format_RGB32);
        image.fill(Qt::gray);
        const QString file = scratch() + QStringLiteral("/p.png");
        image.save(file);
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }();
    const QList<QByteArray> parts = split(bytesOf(data, size));
    const QString folder = freshFolder(QStringLiteral("pages"));
    writeFile(folder + QStringLiteral("/p.png"), picture);
    for (int i = 0; i < 3 && i < parts.size(); ++i)
        writeFile(folder + QStringLiteral("/index%1.htm").arg(i), parts.at(i));

    QWidget parent;
    parent.resize(320, 240);
    auto* browser = new TTextBrowserMap(&parent, "fuzzpages");
    browser->setGeometry(0, 0, 320, 200);
    if (!browser->setSource(folder + QStringLiteral("/index0.htm"), 3))
        return 0;
    require(browser->lastAreaSlot() < TTextBrowserMap::kAreaSlots, "an area past the table");
    require(browser->measureCount() <= TTextBrowserMap::kMeasureSlots, "a measure past the table");
    settle(2);
    for (int k : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Right, Qt::Key_Left, Qt::Key_Up, Qt::Key_Right, Qt::Key_Right,
                  Qt::Key_Return, Qt::Key_Left})
        key(*browser, k);
    browser->backward();
    // Over the view, the map picture's corner included.
    for (int y = 5; y < 200; y += 45)
        for (int x = 5; x < 320; x += 75)
            press(*browser, QPoint(x, y));
    browser->backward();
    browser->forward();
    QFont font(QStringLiteral("Arial"), 9);
    browser->setFont(font);
    browser->setSource(folder + QStringLiteral("/index1.htm#2"), 0);
    browser->completePage();
    key(*browser, Qt::Key_Down);
    browser->grab();
    return 0;
}
