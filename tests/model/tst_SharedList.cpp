/*
 * Checks that SharedList behaves like a QList while its copies share records until one is written.
 * The first test runs one change on both kinds of list and compares the results, then makes sure a
 * copy taken beforehand kept its content. The others compare the addresses of records to see which
 * were copied, read through iterators with standard algorithms, and test equality and search by
 * value. Reads that must not copy go through at() or a const list.
 */
#include "model/SharedList.h"
#include "support/TestMain.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <functional>

namespace
{

// The defaulted equality compares both fields, and the list comparisons in these tests rest on it.
struct Item {
    QString name;
    int order = 0;
    bool operator==(const Item&) const = default;
};

using Items = SharedList<Item>;

// Name and number agree, so item(3) is { "3", 3 } and a record shows where it started.
Item item(int n)
{
    return { QString::number(n), n };
}

// Copies the records out through const iterators, so a shared list can be compared with a QList
// without being changed.
QList<Item> plain(const Items& items)
{
    return QList<Item>(items.begin(), items.end());
}

// One change, made the same way to a plain list and a shared one.
struct Change {
    std::function<void(QList<Item>&)> onPlain;
    std::function<void(Items&)> onShared;
};

} // namespace

// Lets Change be used as a test data column. The macro has to stand at global scope, so it comes
// after the namespace is closed.
Q_DECLARE_METATYPE(Change)

class TestSharedList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every change gives what a plain list gives, and a copy taken before it
    // keeps its old content whatever the change touched.
    void changesLeaveEarlierCopiesAlone_data()
    {
        // The rows run on eight items numbered 0 to 7. The indexes below depend on that size, the
        // highest being the 6 in "move".
        QTest::addColumn<Change>("change");
        QTest::newRow("set one by index")
            << Change { [](QList<Item>& l) { l[3].name = QStringLiteral("x"); },
                   [](Items& l) { l[3].name = QStringLiteral("x"); } };
        QTest::newRow("set first and last") << Change { [](QList<Item>& l) {
                                                           l.first().order = -1;
                                                           l.last().order = -2;
                                                       },
            [](Items& l) {
                l.first().order = -1;
                l.last().order = -2;
            } };
        QTest::newRow("append") << Change { [](QList<Item>& l) { l.append(item(99)); },
            [](Items& l) { l.append(item(99)); } };
        QTest::newRow("insert in the middle")
            << Change { [](QList<Item>& l) { l.insert(4, item(99)); },
                   [](Items& l) { l.insert(4, item(99)); } };
        QTest::newRow("remove at")
            << Change { [](QList<Item>& l) { l.removeAt(2); }, [](Items& l) { l.removeAt(2); } };
        // The arguments are a start and a count: items 1, 2 and 3 go, leaving 0, 4, 5, 6, 7.
        QTest::newRow("remove a run")
            << Change { [](QList<Item>& l) { l.remove(1, 3); }, [](Items& l) { l.remove(1, 3); } };
        // The end of the range is left out, so items 2, 3 and 4 go and 5 stays.
        QTest::newRow("erase a range")
            << Change { [](QList<Item>& l) { l.erase(l.cbegin() + 2, l.cbegin() + 5); },
                   [](Items& l) { l.erase(l.cbegin() + 2, l.cbegin() + 5); } };
        QTest::newRow("remove if") << Change {
            [](QList<Item>& l) { l.removeIf([](const Item& i) { return i.order % 3 == 0; }); },
            [](Items& l) { l.removeIf([](const Item& i) { return i.order % 3 == 0; }); }
        };
        // takeAt finishes before append runs, so the first item moves to the end: 1 to 7, then 0.
        QTest::newRow("take at") << Change { [](QList<Item>& l) { l.append(l.takeAt(0)); },
            [](Items& l) { l.append(l.takeAt(0)); } };
        QTest::newRow("move") << Change { [](QList<Item>& l) { l.move(0, 6); },
            [](Items& l) { l.move(0, 6); } };
        // Only odd or even counts in the comparison, so the result 0, 2, 4, 6, 1, 3, 5, 7 also
        // depends on equal items keeping their order. The shared list sorts through its own
        // stableSort.
        QTest::newRow("stable sort")
            << Change { [](QList<Item>& l) {
                           std::stable_sort(l.begin(), l.end(), [](const Item& a, const Item& b) {
                               return a.order % 2 < b.order % 2;
                           });
                       },
                   [](Items& l) {
                       l.stableSort(
                           [](const Item& a, const Item& b) { return a.order % 2 < b.order % 2; });
                   } };
        // The argument is a separate copy made before the append, so the source can't grow while
        // it is read. The result has 16 items.
        QTest::newRow("append a copy of itself")
            << Change { [](QList<Item>& l) { l.append(QList<Item>(l)); },
                   [](Items& l) { l.append(Items(l)); } };
        QTest::newRow("clear") << Change { [](QList<Item>& l) { l.clear(); },
            [](Items& l) { l.clear(); } };
    }

    void changesLeaveEarlierCopiesAlone()
    {
        QFETCH(Change, change);
        QList<Item> expected;
        Items shared;
        for (int i = 0; i < 8; ++i) {
            expected.append(item(i));
            shared.append(item(i));
        }
        const QList<Item> before = expected;
        // This copy has to be taken before the change, as it is what shows whether a write reached
        // shared records.
        const Items copy = shared;

        change.onPlain(expected);
        change.onShared(shared);

        QVERIFY(plain(shared) == expected);
        QVERIFY(plain(copy) == before);
        // Equality of shared lists must give the same answer as equality of plain ones.
        QCOMPARE(copy == shared, before == expected);
    }

    // A copy holds the same records until one changes: only that one is copied.
    void copiesShareUnchangedRecords()
    {
        Items a { item(0), item(1), item(2) };
        const Items b = a;
        const Item* firstBefore = &b.at(0);
        // Writing through the non-const index gives a its own record 1, while records 0 and 2 stay
        // at the addresses b also uses.
        a[1].name = QStringLiteral("changed");
        QCOMPARE(&a.at(0), firstBefore);
        QCOMPARE(&a.at(2), &b.at(2));
        QVERIFY(&a.at(1) != &b.at(1));
        QCOMPARE(b.at(1).name, QStringLiteral("1"));

        // A part of the list shares its records too, and changing it copies.
        Items part = a.mid(1, 2);
        // The part starts at index 1 of a, so its index 1 is index 2 of a.
        QCOMPARE(&part.at(1), &a.at(2));
        part[1].order = 42;
        QCOMPARE(a.at(2).order, 2);
    }

    // Reading with iterators works with the standard algorithms and never copies.
    void iteratorsRead()
    {
        const Items items { item(1), item(3), item(5), item(7) };
        // lower_bound needs the items in rising order. With 1, 3, 5, 7 the first one not below 5
        // is at index 2.
        const auto found = std::lower_bound(items.begin(), items.end(), 5,
            [](const Item& i, int order) { return i.order < order; });
        QCOMPARE(found - items.begin(), 2);
        QCOMPARE(found->name, QStringLiteral("5"));
        QCOMPARE(
            std::count_if(items.cbegin(), items.cend(), [](const Item& i) { return i.order > 2; }),
            3);
        QCOMPARE((items.end() - 1)->order, 7);
        QVERIFY(items.begin() < items.end());

        Items copy = items;
        int sum = 0;
        for (const Item& i : copy) // a list that could change, read in a loop
            sum += i.order;
        QCOMPARE(sum, 16);
        // The loop ran over a non-const list, yet the record is still the shared one.
        QCOMPARE(&copy.at(3), &items.at(3));
    }

    void equalityComparesValues()
    {
        const Items a { item(1), item(2) };
        // Built separately from a, so equal addresses can't be what makes the lists equal.
        Items b { item(1), item(2) };
        QVERIFY(a == b);
        b[1].order = 3;
        QVERIFY(!(a == b));
        QVERIFY(!(a == a.mid(0, 1)));
        QCOMPARE(a.indexOf(item(2)), 1);
        QCOMPARE(a.indexOf(item(9)), -1);
    }
};

QUILTRA_TEST_MAIN(TestSharedList)
#include "tst_SharedList.moc"
