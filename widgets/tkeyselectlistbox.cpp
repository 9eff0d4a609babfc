#include "widgets/tkeyselectlistbox.h"

#include "core/util.h"
#include "core/globals.h"
#include "widgets/style_types.h"
#include "widgets/widgetlook.h"

#include <QKeyEvent>
#include <QLabel>
#include <QTimer>

#include <memory>

namespace {

// A row whose text is made the first time it is needed. A text set on it
// afterwards (a language change) is kept as on any row.
class LazyRow : public QListWidgetItem
{
public:
    LazyRow(std::shared_ptr<const std::function<QString(int)>> source, int index)
        : m_source(std::move(source))
        , m_index(index)
    {
    }

    QVariant data(int role) const override
    {
        if (m_source && (role == Qt::DisplayRole || role == Qt::EditRole)) {
            m_text = (*m_source)(m_index);
            m_source.reset();
            m_made = true;
        }
        if (m_made && (role == Qt::DisplayRole || role == Qt::EditRole))
            return m_text;
        return QListWidgetItem::data(role);
    }

    void setData(int role, const QVariant& value) override
    {
        if (role == Qt::DisplayRole || role == Qt::EditRole) {
            m_source.reset();
            m_made = false;
            m_text.clear();
        }
        QListWidgetItem::setData(role, value);
    }

private:
    mutable std::shared_ptr<const std::function<QString(int)>> m_source;
    mutable QString m_text;
    mutable bool m_made = false;
    int m_index;
};

} // namespace

TKeySelectListBox::TKeySelectListBox(QWidget* parent, const char* name, unsigned int flags, const QString&,
                                     int maxChars)
    : QListWidget(parent)
    , lblLongDescSimple(new QLabel(this))
    , m_timer(new QTimer(this))
    , m_maxChars(maxChars)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    if (flags)
        setWindowFlags(windowFlags() | Qt::WindowFlags(static_cast<int>(flags)));

    auto S = [](int v) { return CalculateScale(static_cast<float>(v), scalefactory); };
    lblLongDescSimple->setObjectName(QStringLiteral("lblLongDescSimple"));
    widgetlook::applyFont(lblLongDescSimple, QStringLiteral("Arial"), S(14), 75, false);
    lblLongDescSimple->setGeometry(S(20), S(300), S(540) + 70, S(110));
    lblLongDescSimple->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblLongDescSimple->setWordWrap(true);
    lblLongDescSimple->setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    const tStyleSettings& style = widgetlook::style();
    QPalette pal = lblLongDescSimple->palette();
    pal.setColor(QPalette::WindowText, style.colorBackground1);
    pal.setColor(QPalette::Window, style.colorText);
    lblLongDescSimple->setPalette(pal);
    lblLongDescSimple->setAutoFillBackground(true);
    lblLongDescSimple->hide();

    m_timer->setObjectName(QStringLiteral("timerLongDesc"));
    connect(m_timer, &QTimer::timeout, this, &TKeySelectListBox::timer_timeout);
}

TKeySelectListBox::~TKeySelectListBox()
{
    m_timer->stop();
}

void TKeySelectListBox::addLazyRows(int count, std::function<QString(int)> textOf)
{
    if (count <= 0 || !textOf)
        return;
    const auto source = std::make_shared<const std::function<QString(int)>>(std::move(textOf));
    // Into an empty list the rows go unannounced and the view starts afresh
    // once, as after a reset of its model, instead of taking them in one by
    // one: nothing is selected or current that the insertions would move.
    const bool fresh = count > 1 && this->count() == 0 && !isSortingEnabled();
    const bool blocked = fresh && model()->blockSignals(true);
    for (int i = 0; i < count; ++i)
        addItem(new LazyRow(source, i));
    if (fresh) {
        model()->blockSignals(blocked);
        reset();
    }
}

bool TKeySelectListBox::isLong(int row) const
{
    const QListWidgetItem* entry = row >= 0 ? item(row) : nullptr;
    return entry && entry->text().length() > m_maxChars;
}

void TKeySelectListBox::startRest()
{
    m_timer->setSingleShot(false);
    m_timer->start(kPopupDelayMs);
}

void TKeySelectListBox::keyPressEvent(QKeyEvent* event)
{
    if (!lblLongDescSimple->isHidden())
        lblLongDescSimple->hide();

    const int key = event->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        const int n = count();
        if (key == Qt::Key_Up) {
            if (currentRow() != 0)
                QListWidget::keyPressEvent(event);
            else
                setCurrentRow(n - 1);
        } else {
            // Unsigned, so a list without a current entry starts from the top.
            if (static_cast<unsigned int>(currentRow()) < static_cast<unsigned int>(n - 1))
                QListWidget::keyPressEvent(event);
            else if (n > 0)
                setCurrentRow(0);
        }
        event->accept();
        if (isLong(currentRow()))
            startRest();
        return;
    }

    m_timer->stop();
    // Right and Left act on their release; their presses stop here, so a
    // form that also answers Left does not go back twice for one key.
    if (key == Qt::Key_Right || key == Qt::Key_Left) {
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

void TKeySelectListBox::keyReleaseEvent(QKeyEvent* event)
{
    if (!lblLongDescSimple->isHidden())
        lblLongDescSimple->hide();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Right:
        m_timer->stop();
        emit enterKeyPressed(currentRow());
        break;
    case Qt::Key_Left:
        m_timer->stop();
        emit leftKeyPressed(currentRow());
        break;
    default:
        break;
    }
    event->accept();
}

void TKeySelectListBox::showEvent(QShowEvent* event)
{
    QListWidget::showEvent(event);
    if (isLong(0))
        startRest();
}

// The pop-up's 70 unscaled pixels make it wider than a list of the
// screen's width: it ends at the list's inner edge rather than run past it.
int TKeySelectListBox::popupWidth() const
{
    auto S = [](int v) { return CalculateScale(static_cast<float>(v), scalefactory); };
    const int room = width() - frameWidth() - S(20);
    return room > 0 ? qMin(S(540) + 70, room) : S(540) + 70;
}

void TKeySelectListBox::timer_timeout()
{
    m_timer->stop();
    const int row = currentRow();
    if (!isLong(row))
        return;
    if (!lblLongDescSimple->isHidden()) {
        lblLongDescSimple->hide();
        return;
    }
    auto S = [](int v) { return CalculateScale(static_cast<float>(v), scalefactory); };
    lblLongDescSimple->setGeometry(S(20), S(qMin(row, 6) * 52 + 20), popupWidth(), S(110));
    lblLongDescSimple->setText(item(row)->text());
    lblLongDescSimple->show();
    m_timer->setSingleShot(true);
    m_timer->start(kPopupShowMs);
}
