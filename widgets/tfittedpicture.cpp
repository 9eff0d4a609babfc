#include "widgets/tfittedpicture.h"

#include "widgets/sharedpixmap.h"

#include <QPixmap>
#include <QResizeEvent>

TFittedPicture::TFittedPicture(QWidget* parent, Qt::WindowFlags f) : QLabel(parent, f) {}

TFittedPicture::~TFittedPicture() = default;

bool TFittedPicture::setPictureFile(const QString& file)
{
    m_file = file;
    if (fit())
        return true;
    m_file.clear();
    m_shown = 0;
    setPixmap(QPixmap());
    return false;
}

void TFittedPicture::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    if (m_file.isEmpty() || event->size() == event->oldSize())
        return;
    if (pixmap().cacheKey() == m_shown)
        fit();
    else
        m_file.clear();   // the label was given another picture since
}

QSize TFittedPicture::sizeHint() const
{
    return QLabel::sizeHint() + wholeExtra();
}

QSize TFittedPicture::minimumSizeHint() const
{
    return QLabel::minimumSizeHint() + wholeExtra();
}

QSize TFittedPicture::wholeExtra() const
{
    const QPixmap shown = pixmap();
    if (m_file.isEmpty() || shown.isNull() || shown.cacheKey() != m_shown)
        return QSize(0, 0);
    return m_whole - shown.size();
}

bool TFittedPicture::fit()
{
    if (m_file.isEmpty())
        return false;
    // The same steps as a label scaling a picture read whole: a screen
    // picture of the file, smoothly scaled to the area, so the pixels are
    // those it showed.
    const QPixmap whole = QPixmap::fromImage(readPicture(m_file));
    if (whole.isNull())
        return false;
    m_whole = whole.size();
    const QSize area = contentsRect().size();
    const QPixmap fitted = area.isEmpty() || area == whole.size()
                               ? whole
                               : whole.scaled(area, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    m_shown = fitted.cacheKey();
    setPixmap(fitted);
    return true;
}
