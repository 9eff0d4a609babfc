#pragma once
// Pictures of the demo installation: three-frame button strips, window
// backgrounds and small animations, drawn at build time so the sources stay
// readable. Tests use the same drawing to build their fixtures.

#include <QColor>
#include <QImage>
#include <QList>
#include <QString>

namespace packer {

enum class StripSymbol { None, Check, Cross, Retry, ArrowUp, ArrowDown, ArrowLeft, ArrowRight, Menu, Save, Print };

// Three frames (up, down, disabled) of frameWidth x height, with `gap`
// pixels in all between them (half between neighbours): width 3w + gap.
QImage makeButtonStrip(int frameWidth, int height, StripSymbol symbol, const QColor& face,
                       int gap = 4);

// The window background shown behind boxes and forms.
QImage makeWindowBackground(int width, int height, const QColor& centre, const QColor& edge);

// A waiting animation: a ring of dots with one bright dot that moves on.
QList<QImage> makeSpinnerFrames(int side, int frames, const QColor& colour);

// An endlessly looping GIF animation; delay in hundredths of a second.
// Written to a temporary file and renamed into place.
bool writeAnimatedGif(const QString& path, const QList<QImage>& frames, int delayCs);

bool writePng(const QString& path, const QImage& image);

} // namespace packer
