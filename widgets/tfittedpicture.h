#pragma once
// A label showing the picture of a file stretched over the whole label (as
// a label with scaled contents shows it), holding only a copy at the label's
// own size: the file's whole picture is read, fitted and let go at once, and read
// again when the label's size changes. A picture set through QLabel
// (setPixmap, clear) takes the file's place.

#include <QLabel>
#include <QString>

class TFittedPicture : public QLabel
{
    Q_OBJECT
public:
    explicit TFittedPicture(QWidget* parent = nullptr, Qt::WindowFlags f = {});
    ~TFittedPicture() override;

    // An empty name, or a file that cannot be read as a picture, clears the
    // picture; returns whether one was read.
    bool setPictureFile(const QString& file);
    QString pictureFile() const { return m_file; }

    // As the label holding the file's whole picture would ask: layouts
    // give it the same room as before.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool fit();
    QSize wholeExtra() const;

    QString m_file;
    qint64 m_shown = 0;   // cache key of the fitted copy handed to the label
    QSize m_whole;        // size of the file's whole picture
};
