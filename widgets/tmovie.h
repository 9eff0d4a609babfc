#pragma once
// An animated picture (GIF) played in a label: the movie items of button bars
// and the animated icons of dialogs and forms. While stopped it shows the
// file's first frame; one frame number can be left out of the animation.

#include "widgets/tlabel.h"

#include <QPixmap>
#include <QSize>

class QMovie;

class TMovie : public TLabel
{
    Q_OBJECT
public:
    TMovie(const QString& fileName, QWidget* parent = nullptr, const char* name = nullptr);
    ~TMovie() override;

    // Replaces the movie with the one in the file (an empty name keeps the
    // current one). A missing or undecodable file leaves the movie empty.
    void loadMovie(const QString& fileName);
    bool isEmpty() const { return movie == nullptr; }

    QSize sizeHint() const override;

    QMovie* movie;          // owned; null when empty
    QSize sizeHintValue;
    bool stopped;
    int frameSkip;          // this frame number is never drawn; -1 for none
    QPixmap stillPicture;   // the file's first frame, shown while stopped
    QPixmap lastPicture;    // what the last paint drew

public slots:
    void restart();
    void togglePause(bool pause);
    void stop();
    void start();
    void step();
    void step10();

private slots:
    void movieUpdated(const QRect& area);
    void movieResized(const QSize& size);
    void movieStatus(int status);

protected:
    virtual void drawContents(QPainter* painter);
    void paintEvent(QPaintEvent* event) override;
};
