#pragma once
// A picture with up to fifty coloured dots on a 20 x 10 grid: where the
// diagnosis connector of the chosen vehicle sits on a dashboard, bonnet or
// car picture. The picture is best given by file (setPictureFile), so only a
// copy at the label's size is kept.

#include "widgets/tfittedpicture.h"

#include <QColor>

class TConnectorIndicator : public TFittedPicture
{
    Q_OBJECT
public:
    static constexpr int kMaxDots = 50;
    static constexpr int kColumns = 20;
    static constexpr int kRows = 10;

    TConnectorIndicator(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags f = {});
    ~TConnectorIndicator() override;

    // Dots beyond the fiftieth are dropped; repaints in every case.
    void addPoint(int column, int row, const QColor& colour);
    // Removes every dot (the picture stays); repaints.
    void clearPoints();
    // Diameter of the dots in pixels.
    void changeScales(int size);
    int dotCount() const { return m_count; }
    // Grid cell of dot i (0 when there is no such dot).
    int dotColumn(int i) const { return i >= 0 && i < m_count ? m_columns[i] : 0; }
    int dotRow(int i) const { return i >= 0 && i < m_count ? m_rows[i] : 0; }
    int dotSize() const { return m_size; }

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Picture and dots over the label's own drawing.
    virtual void drawContents(QPainter* painter);

private:
    int m_count = 0;
    int m_size = 20;
    int m_columns[kMaxDots] = {};
    int m_rows[kMaxDots] = {};
    QColor m_colours[kMaxDots];
};
