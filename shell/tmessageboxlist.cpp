/*
 * Runs the message verbs over a list of guarded box pointers. A non-blocking show looks its box up
 * by object name, builds and files one if none is found, then fills and shows it either way; a
 * hide uses the same lookup and may unlist the box before its deletion is queued. The blocking
 * verb bypasses the list and deletes its own box after the wait. A listed box destroyed along with
 * its screen leaves a null entry, which lookups skip and the next sort drops.
 */
#include "shell/tmessageboxlist.h"

#include "core/ttranslator.h"
#include "core/globals.h"
#include "widgets/tmessagebox.h"

#include <algorithm>

int TMessageBoxList::compareItems(const TMessageBox* a, const TMessageBox* b)
{
    // A null box compares as an empty name, so it ties with an unnamed box and goes before a named
    // one.
    const QString na = a ? a->objectName() : QString();
    const QString nb = b ? b->objectName() : QString();
    const int c = QString::compare(na, nb, Qt::CaseSensitive);
    return c == 0 ? 0 : (c > 0 ? 1 : -1);
}

TMessageBox* TMessageBoxList::find(const QString& identifier) const
{
    for (const QPointer<TMessageBox>& box : m_boxes) {
        if (box && box->objectName() == identifier)
            return box.data();
    }
    return nullptr;
}

void TMessageBoxList::append(TMessageBox* box)
{
    if (box)
        m_boxes.append(box);
}

// Unlists the first entry pointing at this box and leaves the box itself alive.
bool TMessageBoxList::remove(TMessageBox* box)
{
    for (int i = 0; i < m_boxes.size(); ++i) {
        if (m_boxes.at(i).data() == box) {
            m_boxes.removeAt(i);
            return true;
        }
    }
    return false;
}

void TMessageBoxList::sort()
{
    // Null entries go first, so the order below rests on real names. Boxes of equal name keep
    // their order of insertion.
    m_boxes.removeIf([](const QPointer<TMessageBox>& box) { return box.isNull(); });
    std::stable_sort(m_boxes.begin(), m_boxes.end(),
                     [](const QPointer<TMessageBox>& a, const QPointer<TMessageBox>& b) {
                         return compareItems(a.data(), b.data()) < 0;
                     });
}

int TMessageBoxList::count() const
{
    // Boxes destroyed since the last sort still count, so at() can return null for an index below
    // this count.
    return static_cast<int>(m_boxes.size());
}

TMessageBox* TMessageBoxList::at(int index) const
{
    return index >= 0 && index < m_boxes.size() ? m_boxes.at(index).data() : nullptr;
}

namespace TMessageVerbs {
namespace {

constexpr int kBoxWidth = 750;
constexpr int kBoxHeight = 450;

QString expanded(const TextExpander& expand, const QString& text)
{
    // Calling an empty std::function throws, hence the test before its use.
    if (expand)
        return expand(text);
    return TTranslator::getInstance()->getTranslation(text);
}

void fill(TMessageBox* box, const QString& caption, const QString& text, const TextExpander& expand)
{
    box->moveCenterParentWidget(false);
    box->setCaption(expanded(expand, caption));
    box->setText(expanded(expand, text), false);
    box->init(true, true, true, true);
}

} // namespace

bool displayMessage(QWidget* screen, const QString& caption, const QString& text, int buttons,
                    int autoCloseMs, const TextExpander& expand)
{
    // On the heap: the screen may go while the box waits, taking its child along.
    QPointer<TMessageBox> box =
        new TMessageBox(screen, strImagesPath, kBoxWidth, kBoxHeight, scalefactory, buttons, autoCloseMs, true);
    fill(box, caption, text, expand);
    const int result = box->exec();
    // Null if the screen took the box along during exec, and deleting null does nothing.
    delete box.data();
    return result >= 0;
}

bool displayNonBlockingMessage(QWidget* screen, TMessageBoxList* list, const QString& identifier,
                               const QString& caption, const QString& text, int buttons,
                               int autoCloseMs, const TextExpander& expand)
{
    if (!list)
        return true;
    TMessageBox* box = list->find(identifier);
    if (!box) {
        box = new TMessageBox(screen, strImagesPath, kBoxWidth, kBoxHeight, scalefactory, buttons,
                              autoCloseMs, true);
        // The name must be set before the sort, which orders by it, and later calls find the box
        // by it.
        box->setObjectName(identifier);
        list->append(box);
        list->sort();
    }
    fill(box, caption, text, expand);
    box->show();
    return true;
}

bool hideNonBlockingMessage(TMessageBoxList* list, const QString& identifier, bool remove)
{
    if (!list)
        return true;
    TMessageBox* box = list->find(identifier);
    if (!box)
        return true;
    box->hide();
    if (remove) {
        // Unlisted at once, so a show of the same identifier before the queued deletion builds a
        // new box instead of reviving this one.
        list->remove(box);
        list->sort();
        // The verb may run from a slot of the box itself (a button of it
        // raised the script), so the box goes once control has left it.
        box->deleteLater();
    }
    return true;
}

} // namespace TMessageVerbs
