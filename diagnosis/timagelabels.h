#pragma once
// The picture of the simple page: a vehicle-system picture with small value
// labels laid over it on a grid of 20 columns by 10 rows. Labels keep their
// cell when the picture is resized; their texts are written by the form.

#include <QFont>
#include <QLabel>
#include <QList>
#include <QString>

class TImageLabels : public QLabel
{
    Q_OBJECT
public:
    class TLabelItem : public QLabel
    {
    public:
        // One key/value pair saying how the label's text is composed.
        struct TLabelParamItem
        {
            QString key;
            QString value;
        };

        TLabelItem(QWidget* parent, const QString& name, int column, int row);
        ~TLabelItem() override;

        int column;
        int row;
        QList<TLabelParamItem> params;
    };

    TImageLabels(QWidget* parent, const char* name);
    ~TImageLabels() override;

    void setLabelFont(const QFont& font);
    QFont getLabelFont() const { return labelFont; }
    // The label of that name, or else the one at that cell, is the answer
    // (left where it is); without either a new label is made there. The
    // answer is the label's index in creation order.
    int addLabelItem(const QString& name, int column, int row);
    // Stores key = value on the label of that name; false when none has it.
    bool updateLabelParameter(const QString& name, const QString& key, const QString& value);
    // The stored value; empty when the label or the key is missing.
    QString labelParameter(const QString& name, const QString& key) const;
    // Sets a label's text (trimmed) and fits its width to it; false when no
    // label has that name.
    bool setLabelText(const QString& name, const QString& text);
    void removeLabelItems();

    const QList<TLabelItem*>& labelItems() const { return items; }
    TLabelItem* labelItem(const QString& name) const;
    int cellWidth() const { return width() / numColumns; }
    int cellHeight() const { return height() / numRows; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int numColumns = 20;
    int numRows = 10;
    QList<TLabelItem*> items;
    QFont labelFont{QStringLiteral("Arial"), 12};
};
