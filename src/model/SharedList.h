#pragma once

#include <QList>
#include <QSharedData>
#include <QSharedDataPointer>

#include <algorithm>
#include <compare>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

// A list of records whose copies share the list and every record until a copy
// changes them. Changing one record of a copy copies that record alone (plus a
// pointer per record), so an undo step that keeps the whole list from before an
// edit costs little in time and memory however long the list is.
//
// Reading goes through at() and the iterators, which only read. Non-const
// operator[], first() and last() are for changing a record: they copy it first
// when another list still holds it, so find by reading, then change by index.
template <typename T> class SharedList
{
    struct Node : QSharedData {
        Node() = default;
        explicit Node(const T& v)
            : value(v)
        {
        }
        explicit Node(T&& v)
            : value(std::move(v))
        {
        }
        T value;
    };
    using Ptr = QSharedDataPointer<Node>;

    // Reading only: records change through operator[] (or first()/last()), one at a time.
    class ConstIter
    {
        const Ptr* m_slot = nullptr;
        friend class SharedList;

    public:
        using iterator_category = std::random_access_iterator_tag;
        using iterator_concept = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = qsizetype;
        using reference = const T&;
        using pointer = const T*;

        ConstIter() = default;
        explicit ConstIter(const Ptr* slot)
            : m_slot(slot)
        {
        }

        reference operator*() const { return (*m_slot)->value; }
        pointer operator->() const { return &(*m_slot)->value; }
        reference operator[](difference_type n) const { return *(*this + n); }

        ConstIter& operator++()
        {
            ++m_slot;
            return *this;
        }
        ConstIter operator++(int)
        {
            ConstIter was = *this;
            ++m_slot;
            return was;
        }
        ConstIter& operator--()
        {
            --m_slot;
            return *this;
        }
        ConstIter operator--(int)
        {
            ConstIter was = *this;
            --m_slot;
            return was;
        }
        ConstIter& operator+=(difference_type n)
        {
            m_slot += n;
            return *this;
        }
        ConstIter& operator-=(difference_type n)
        {
            m_slot -= n;
            return *this;
        }
        friend ConstIter operator+(ConstIter it, difference_type n) { return it += n; }
        friend ConstIter operator+(difference_type n, ConstIter it) { return it += n; }
        friend ConstIter operator-(ConstIter it, difference_type n) { return it -= n; }
        difference_type operator-(const ConstIter& other) const { return m_slot - other.m_slot; }
        bool operator==(const ConstIter& other) const { return m_slot == other.m_slot; }
        std::strong_ordering operator<=>(const ConstIter& other) const
        {
            return m_slot <=> other.m_slot;
        }
    };

public:
    using value_type = T;
    using size_type = qsizetype;
    using difference_type = qsizetype;
    using reference = T&;
    using const_reference = const T&;
    using const_iterator = ConstIter;
    // There is no changing iteration: a loop over references would copy every
    // record another list holds. Change records by index.
    using iterator = ConstIter;

    SharedList() = default;
    SharedList(std::initializer_list<T> items)
    {
        m_items.reserve(qsizetype(items.size()));
        for (const T& item : items)
            append(item);
    }
    template <std::input_iterator InputIt> SharedList(InputIt first, InputIt last)
    {
        for (; first != last; ++first)
            append(*first);
    }

    qsizetype size() const { return m_items.size(); }
    qsizetype count() const { return m_items.size(); }
    qsizetype length() const { return m_items.size(); }
    bool isEmpty() const { return m_items.isEmpty(); }
    bool empty() const { return m_items.isEmpty(); }

    const T& at(qsizetype i) const { return m_items.at(i)->value; }
    const T& operator[](qsizetype i) const { return at(i); }
    // Copies the record first when another list still holds it.
    T& operator[](qsizetype i) { return m_items[i]->value; }
    T value(qsizetype i, const T& otherwise = T()) const
    {
        return i >= 0 && i < size() ? at(i) : otherwise;
    }

    const T& first() const { return at(0); }
    T& first() { return (*this)[0]; }
    const T& last() const { return at(size() - 1); }
    T& last() { return (*this)[size() - 1]; }
    const T& constFirst() const { return first(); }
    const T& constLast() const { return last(); }
    const T& front() const { return first(); }
    T& front() { return first(); }
    const T& back() const { return last(); }
    T& back() { return last(); }

    const_iterator begin() const { return const_iterator(m_items.constData()); }
    const_iterator end() const { return const_iterator(m_items.constData() + m_items.size()); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    const_iterator constBegin() const { return begin(); }
    const_iterator constEnd() const { return end(); }

    void append(const T& item) { m_items.append(Ptr(new Node(item))); }
    void append(T&& item) { m_items.append(Ptr(new Node(std::move(item)))); }
    // The other list's records are shared, not copied.
    void append(const SharedList& other) { m_items.append(other.m_items); }
    void push_back(const T& item) { append(item); }
    void push_back(T&& item) { append(std::move(item)); }
    template <typename... Args> T& emplace_back(Args&&... args)
    {
        m_items.append(Ptr(new Node(T(std::forward<Args>(args)...))));
        return m_items.last()->value;
    }
    void prepend(const T& item) { insert(0, item); }
    SharedList& operator<<(const T& item)
    {
        append(item);
        return *this;
    }
    SharedList& operator<<(const SharedList& other)
    {
        append(other);
        return *this;
    }
    SharedList& operator+=(const T& item)
    {
        append(item);
        return *this;
    }
    SharedList& operator+=(const SharedList& other)
    {
        append(other);
        return *this;
    }
    friend SharedList operator+(SharedList a, const SharedList& b) { return a += b; }

    void insert(qsizetype i, const T& item) { m_items.insert(i, Ptr(new Node(item))); }
    void insert(qsizetype i, T&& item) { m_items.insert(i, Ptr(new Node(std::move(item)))); }
    const_iterator insert(const_iterator before, const T& item)
    {
        const qsizetype i = slotIndex(before);
        insert(i, item);
        return begin() + i;
    }

    void removeAt(qsizetype i) { m_items.removeAt(i); }
    void remove(qsizetype i, qsizetype n = 1) { m_items.remove(i, n); }
    void removeFirst() { m_items.removeFirst(); }
    void removeLast() { m_items.removeLast(); }
    T takeAt(qsizetype i)
    {
        T item = at(i);
        removeAt(i);
        return item;
    }
    T takeFirst() { return takeAt(0); }
    T takeLast() { return takeAt(size() - 1); }
    const_iterator erase(const_iterator it) { return erase(it, it + 1); }
    const_iterator erase(const_iterator first, const_iterator last)
    {
        const qsizetype i = slotIndex(first);
        m_items.remove(i, last - first);
        return begin() + i;
    }
    template <typename Predicate> qsizetype removeIf(Predicate pred)
    {
        return m_items.removeIf([&](const Ptr& p) { return pred(std::as_const(p->value)); });
    }
    template <typename Predicate> friend qsizetype erase_if(SharedList& list, Predicate pred)
    {
        return list.removeIf(pred);
    }
    // Sorting moves the records' places only; equal records keep their order.
    template <typename Less> void stableSort(Less less)
    {
        std::stable_sort(m_items.begin(), m_items.end(), [&](const Ptr& a, const Ptr& b) {
            return less(std::as_const(a->value), std::as_const(b->value));
        });
    }
    void clear() { m_items.clear(); }
    void reserve(qsizetype n) { m_items.reserve(n); }
    void squeeze() { m_items.squeeze(); }
    void move(qsizetype from, qsizetype to) { m_items.move(from, to); }
    void swapItemsAt(qsizetype i, qsizetype j) { m_items.swapItemsAt(i, j); }
    void swap(SharedList& other) noexcept { m_items.swap(other.m_items); }

    // Parts of the list share their records with it.
    SharedList mid(qsizetype pos, qsizetype len = -1) const
    {
        return SharedList(m_items.mid(pos, len));
    }
    SharedList sliced(qsizetype pos) const { return SharedList(m_items.sliced(pos)); }
    SharedList sliced(qsizetype pos, qsizetype n) const
    {
        return SharedList(m_items.sliced(pos, n));
    }
    SharedList first(qsizetype n) const { return SharedList(m_items.first(n)); }
    SharedList last(qsizetype n) const { return SharedList(m_items.last(n)); }

    qsizetype indexOf(const T& item, qsizetype from = 0) const
    {
        for (qsizetype i = std::max<qsizetype>(from, 0); i < size(); ++i) {
            if (at(i) == item)
                return i;
        }
        return -1;
    }
    bool contains(const T& item) const { return indexOf(item) >= 0; }
    QList<T> toList() const { return QList<T>(begin(), end()); }

    bool operator==(const SharedList& other) const
    {
        if (size() != other.size())
            return false;
        for (qsizetype i = 0; i < size(); ++i) {
            const Node* a = m_items.at(i).constData();
            const Node* b = other.m_items.at(i).constData();
            if (a != b && !(a->value == b->value))
                return false;
        }
        return true;
    }

private:
    explicit SharedList(QList<Ptr> items)
        : m_items(std::move(items))
    {
    }
    qsizetype slotIndex(const_iterator it) const { return it.m_slot - m_items.constData(); }

    QList<Ptr> m_items;
};

// The places where now holds another record than was: the records an edit replaced
// (the others are the very records was holds, shared). False, out unspecified, when
// the lists differ in length or more than limit were replaced.
template <typename T>
bool replacedRecords(const SharedList<T>& was, const SharedList<T>& now, std::vector<qsizetype>& out,
    std::size_t limit = std::numeric_limits<std::size_t>::max())
{
    out.clear();
    if (was.size() != now.size())
        return false;
    for (qsizetype i = 0; i < now.size(); ++i) {
        if (&now.at(i) == &was.at(i))
            continue;
        if (out.size() == limit)
            return false;
        out.push_back(i);
    }
    return true;
}
