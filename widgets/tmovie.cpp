/*
 * Plays an animated image in a label from a copy of the file held in memory. QMovie decodes the
 * frames; its signals lead to repaint(), and paintEvent draws the border and lets drawContents
 * choose the picture. The stopped flag is separate from QMovie's own state: while it is set, the
 * still picture is drawn and the movie waits paused. The control methods do nothing without a
 * movie, so they may be called after a failed load.
 */
#include "widgets/tmovie.h"

#include "core/installedfile.h"

#include <QBuffer>
#include <QImage>
#include <QMovie>
#include <QPainter>
#include <QPaintEvent>

namespace {
// Movie states as the status notifications number them.
constexpr int kStatusPaused = 1;
constexpr int kStatusEndOfMovie = 4;
}

TMovie::TMovie(const QString& fileName, QWidget* parent, const char* name)
    : TLabel(parent, name, {}, 0)
    , movie(nullptr)
    , sizeHintValue(100, 100)
    , stopped(false)
    , frameSkip(-1)
{
    loadMovie(fileName);
}

TMovie::~TMovie()
{
    delete movie;
}

void TMovie::loadMovie(const QString& fileName)
{
    if (fileName.isEmpty())
        return;
    delete movie;
    movie = nullptr;
    stillPicture = QPixmap();
    lastPicture = QPixmap();

    // Read whole as installed data: a pipe or a device under the
    // animation's name is refused, and the movie plays from memory.
    bool read = false;
    const QByteArray bytes = installedfile::read(fileName, &read);
    if (!read || bytes.isEmpty())
        return;
    auto* source = new QBuffer(this);
    source->setData(bytes);
    source->open(QIODevice::ReadOnly);
    auto* candidate = new QMovie(source, QByteArray(), this);
    if (!candidate->isValid()) {
        delete candidate;
        delete source;
        return;
    }
    // From here the buffer goes with the movie, so deleting the movie is enough; a rejected
    // candidate needs both deleted by hand.
    source->setParent(candidate);
    movie = candidate;
    QImage first;
    if (first.loadFromData(bytes))
        stillPicture = QPixmap::fromImage(std::move(first));
    // Connected before start(), which loads the first frame at once and reports its size and area
    // through these signals.
    connect(movie, &QMovie::updated, this, &TMovie::movieUpdated);
    connect(movie, &QMovie::resized, this, &TMovie::movieResized);
    connect(movie, &QMovie::stateChanged, this, [this](QMovie::MovieState state) {
        if (state == QMovie::Paused)
            movieStatus(kStatusPaused);
    });
    connect(movie, &QMovie::finished, this, [this] { movieStatus(kStatusEndOfMovie); });
    // A movie plays from the moment it is loaded.
    movie->start();
}

QSize TMovie::sizeHint() const
{
    return sizeHintValue;
}

void TMovie::restart()
{
    if (!movie)
        return;
    const bool paused = movie->state() == QMovie::Paused;
    // start() on a paused movie would just resume it, so stop() comes first to rewind. The pause
    // is noted beforehand because stop() overwrites the state.
    movie->stop();
    movie->start();
    if (paused)
        movie->setPaused(true);
    repaint();
}

void TMovie::togglePause(bool pause)
{
    if (!movie)
        return;
    movie->setPaused(pause);
    repaint();
}

void TMovie::step()
{
    if (!movie)
        return;
    if (movie->state() == QMovie::Running)
        movie->setPaused(true);
    movie->jumpToNextFrame();
    repaint();
}

void TMovie::step10()
{
    if (!movie)
        return;
    if (movie->state() == QMovie::Running)
        movie->setPaused(true);
    for (int i = 0; i < 10; ++i)
        movie->jumpToNextFrame();
    repaint();
}

void TMovie::stop()
{
    if (!movie || stopped)
        return;
    // Set before the movie calls: their signals can repaint at once and must already find the
    // still picture chosen.
    stopped = true;
    movie->setPaused(true);
    movie->stop();
    movie->start();
    movie->setPaused(true);
    repaint();
}

void TMovie::start()
{
    if (!movie || !stopped)
        return;
    stopped = false;
    movie->stop();
    movie->start();
    repaint();
}

void TMovie::movieUpdated(const QRect& area)
{
    if (!movie)
        return;
    // With contents at (2, 2), a change at (5, 5) repaints from (7, 7); when the sizes differ, the
    // whole contents are redrawn.
    const QRect contents = contentsRect();
    if (contents.size() != movie->currentPixmap().size())
        repaint(contents);
    else
        repaint(area.translated(contents.topLeft()));
}

void TMovie::movieResized(const QSize& size)
{
    const int frame = frameWidth();
    sizeHintValue = size + QSize(2 * frame, 2 * frame);
    updateGeometry();
}

void TMovie::movieStatus(int status)
{
    if (status == kStatusPaused || status == kStatusEndOfMovie)
        repaint();
}

void TMovie::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    drawContents(&painter);
}

void TMovie::drawContents(QPainter* painter)
{
    if (!movie)
        return;
    QPixmap picture;
    // With frameSkip 3, frame 3 shows what the last paint drew, normally frame 2.
    if (stopped)
        picture = stillPicture;
    else if (movie->currentFrameNumber() == frameSkip)
        picture = lastPicture;
    else
        picture = movie->currentPixmap();
    if (!picture.isNull())
        painter->drawPixmap(contentsRect().topLeft(), picture);
    lastPicture = picture;
}
