#pragma once
// The table in which the tester lists rows of text: live parameters with
// value and unit, states, errors, control units and the choices of the
// select boxes. Up to 500 rows, held as they are inserted; rows are painted
// into an off-screen buffer only when they changed, and the screen is
// refreshed from the buffer, which the table keeps only while it is shown. The owner moves highlight and selection; the
// table itself takes only pointer releases and the wheel.

#include "widgets/paintedtexts.h"

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QPixmap>
#include <QString>

#include <vector>

class QScrollBar;

struct TParameterItemA
{
    QString description;
    QString value;
    QString unit;
    QString longDescription;
    QPixmap pixmap;
    double minimum = 0.0;
    double maximum = 0.0;
    bool bar = false;
    bool highlighted = false;
    bool selected = false;
    bool dirty = false;
    bool active = true;
    unsigned char pixmapPosition = 0;
    // The texts of the row as last painted into the buffer.
    QList<TPaintedText> painted;
};

class TParameterList : public QFrame, public TPaintedTexts
{
    Q_OBJECT
public:
    static constexpr int kMaxRows = 500;

    TParameterList(QWidget* parent, const char* name, int x, int y, int w, int h, int spacing);
    ~TParameterList() override;

    void setItemsDimension(double description, double value);
    void setScarto(int spacing);
    void setSelectable(int mode);
    void setManualUpdate(bool manual);
    void setFont(const QFont& font);
    QFont listFont() const { return m_font; }
    void setColorItems(const QColor& selected, const QColor& selectedFill, const QColor& text,
                       const QColor& background);
    void setProgressColors(const QColor& background, const QColor& fill);

    int InsertSmartItem(const QString& description, const QString& longDescription, int n);
    int InsertSimpleItem(const QString& description, const QString& value, const QString& longDescription, int n);
    int InsertItem(const QString& description, const QString& unit, const QString& longDescription, int n);
    int InsertIstogramItem(const QString& description, const QString& longDescription, const QString& unit,
                           double minimum, double maximum);
    int InsertIstogramSimpleItem(const QString& description, const QString& longDescription,
                                 const QString& value, double minimum, double maximum);
    int InsertIstogramSmartItem(const QString& description, const QString& longDescription, double minimum,
                                double maximum);

    void UpdateValue(int row, const QString& value);
    void UpdateUnit(int row, const QString& unit);
    void UpdateDescription(int row, const QString& description, const QString& longDescription);
    void UpdateMaxValue(int row, double value);
    void UpdateMinValue(int row, double value);
    void setItemPixmap(int row, unsigned char position, const QPixmap& pixmap);
    void setActive(int row, bool active);
    void selectIt(int row);
    void deselectIt(int row);
    void highlightItem(int row, bool on);
    void setSelected(int row);
    void Clear();

    QString GetDescription(int row) const;
    QString GetValue(int row) const;
    QString GetUnit(int row) const;
    QString GetLongDescription(int row) const;
    int Count() const { return m_count; }
    int Selected() const { return m_selected; }
    int Selectable() const { return m_mode; }
    bool isSelected(int row) const;
    bool isHighlighted(int row) const;
    bool isActive(int row) const;
    int topRow() const { return m_top; }
    int visibleRows() const;
    int getItemHeight() const;
    int getIstogramItemHeight() const;
    int getLabelDescriptionWidth(int row) const;
    int getLabelValueWidth(int row) const;
    int getLabelUnitWidth(int row) const;
    QScrollBar* verticalScrollBar() const { return m_scrollBar; }
    // The painted picture of the table, as the screen shows it (null while
    // the table is hidden).
    const QPixmap& buffer() const { return m_buffer; }

    void updateBufferData(bool all);

    QList<TPaintedText> paintedTexts() const override;

public slots:
    void ScrollBar_valueChanged(int value);

signals:
    void itemSelected(int row);
    void itemDeselected(int row);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool inRange(int row) const { return row >= 0 && row < m_count; }
    int fontHeight() const;
    int barHeight() const;
    // Makes the buffer the table's size; false when it was made anew (blank).
    bool ensureBuffer();
    // Paints the dirty rows (all: every row) into the buffer; true when a
    // row was painted.
    bool paintRows(bool all);
    void markAllDirty();
    void updateScrollRange();
    void scrollIntoView(int row);
    void paintBar(QPainter& painter, const TParameterItemA& item, int L, int y, int W, int fh);

    std::vector<TParameterItemA> m_items;   // at least m_count records
    int m_count = 0;
    int m_top = 0;
    int m_selected = -1;
    int m_mode = 1;
    int m_spacing;
    double m_descriptionProportion = 0.62;
    double m_valueProportion = 0.22;
    bool m_colorsSet = false;
    bool m_manualUpdate = false;
    QFont m_font;
    QPixmap m_buffer;
    QScrollBar* m_scrollBar;
    QColor m_barBackground;
    QColor m_barFill;
    QColor m_selectedColor{0, 0, 255};
    QColor m_selectedFill{0, 0, 0};
    QColor m_textColor{0, 0, 0};
    QColor m_backgroundColor{0, 0, 0};
    QColor m_inactiveColor{196, 196, 196};
};
