#pragma once
// The diagnosis form's list of text items (report lines, activation, setup
// and snapshot-group entries, errors already reported): a singly linked
// chain, head first, of at most 500 items, each with a text, a second text
// and a third that stays empty. The list owns its items.

#include <QString>

#include <memory>
#include <utility>

class TList
{
public:
    static constexpr int kMaxItems = 500;

    struct Item
    {
        QString text;
        QString text2;
        QString text3;
        std::unique_ptr<Item> next;
    };

    TList() = default;
    ~TList() { clear(); }
    TList(const TList&) = delete;
    TList& operator=(const TList&) = delete;

    // At kMaxItems the item is dropped. front puts it at the head.
    void addItem(const QString& text, bool front) { addItem(text, QString(), front); }
    void addItem(const QString& text, const QString& text2, bool front);
    // Frees every item; unlinked one by one so a long chain never recurses.
    void clear();

    int count = 0;
    std::unique_ptr<Item> head;

    // Item i from the head (walked), null past the end.
    const Item* at(int index) const;
    Item* at(int index) { return const_cast<Item*>(std::as_const(*this).at(index)); }
};

inline void TList::addItem(const QString& text, const QString& text2, bool front)
{
    if (count >= kMaxItems)
        return;
    auto item = std::make_unique<Item>();
    item->text = text;
    item->text2 = text2;
    ++count;
    if (front || !head) {
        item->next = std::move(head);
        head = std::move(item);
        return;
    }
    Item* last = head.get();
    while (last->next)
        last = last->next.get();
    last->next = std::move(item);
}

inline void TList::clear()
{
    while (head)
        head = std::move(head->next);
    count = 0;
}

inline const TList::Item* TList::at(int index) const
{
    const Item* item = head.get();
    for (int i = 0; item && i < index; ++i)
        item = item->next.get();
    return index < 0 ? nullptr : item;
}
