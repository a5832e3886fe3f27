#include "platform/core/text/CodePage.h"
#include "platform/core/memo/MemoBuffer.h"
#include "platform/core/memo/MemoSelectionData.h"

#include <QTest>

/** The text area's text as offered to other programs: read when asked, kept through later edits. */
class TestMemoSelectionData : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keepsTheOfferedTextThroughAnEdit_data();
    void keepsTheOfferedTextThroughAnEdit();
    void offersPlainTextWithLfBreaks();
    void frozenTextOutlivesItsBuffer();
};

void TestMemoSelectionData::keepsTheOfferedTextThroughAnEdit_data()
{
    QTest::addColumn<qsizetype>("position");
    QTest::addColumn<qsizetype>("removed");
    QTest::addColumn<QByteArray>("inserted");

    // "0123456789" offering [3, 7), "3456".
    QTest::newRow("an insertion before") << qsizetype(1) << qsizetype(0) << QByteArray("ab");
    QTest::newRow("a removal before") << qsizetype(0) << qsizetype(2) << QByteArray();
    QTest::newRow("an insertion at its start") << qsizetype(3) << qsizetype(0) << QByteArray("ab");
    QTest::newRow("an insertion at its end") << qsizetype(7) << qsizetype(0) << QByteArray("ab");
    QTest::newRow("an edit after") << qsizetype(8) << qsizetype(2) << QByteArray("abc");
    QTest::newRow("an insertion inside") << qsizetype(5) << qsizetype(0) << QByteArray("ab");
    QTest::newRow("a removal inside") << qsizetype(4) << qsizetype(2) << QByteArray();
    QTest::newRow("over its start") << qsizetype(1) << qsizetype(4) << QByteArray("x");
    QTest::newRow("over its end") << qsizetype(6) << qsizetype(3) << QByteArray("xyz");
    QTest::newRow("over all of it") << qsizetype(0) << qsizetype(10) << QByteArray("new");
    QTest::newRow("a removal that ends at its start") << qsizetype(1) << qsizetype(2) << QByteArray("x");
}

void TestMemoSelectionData::keepsTheOfferedTextThroughAnEdit()
{
    QFETCH(qsizetype, position);
    QFETCH(qsizetype, removed);
    QFETCH(QByteArray, inserted);

    MemoBuffer buffer(QByteArrayLiteral("0123456789"));
    MemoSelectionData offered(buffer, 3, 7);
    QCOMPARE(offered.text(), QStringLiteral("3456"));

    // As the model reports a change: after it is made, with the bytes it removed.
    MemoModel::Change change;
    change.position = position;
    change.removed = removed;
    change.inserted = inserted.size();
    change.removedBytes = buffer.Mid(position, removed);
    change.insertedBytes = inserted;
    buffer.Replace(position, removed, inserted);
    offered.TextChanged(change);

    QCOMPARE(offered.Bytes(), QByteArray("3456"));
    QCOMPARE(offered.text(), QStringLiteral("3456"));
    // And through the next edit too.
    MemoModel::Change next;
    next.position = 0;
    next.inserted = 1;
    next.insertedBytes = "!";
    buffer.Replace(0, 0, "!");
    offered.TextChanged(next);
    QCOMPARE(offered.Bytes(), QByteArray("3456"));
}

void TestMemoSelectionData::offersPlainTextWithLfBreaks()
{
    const QByteArray bytes = CodePage::encode(QStringLiteral("Строка\r\nвторая"));
    MemoSelectionData own(bytes);
    QCOMPARE(own.formats(), QStringList{QStringLiteral("text/plain")});
    QVERIFY(own.hasText());
    QVERIFY(!own.hasHtml());
    QCOMPARE(own.text(), QStringLiteral("Строка\nвторая"));
    QCOMPARE(own.Bytes(), bytes);
}

void TestMemoSelectionData::frozenTextOutlivesItsBuffer()
{
    auto buffer = std::make_unique<MemoBuffer>(QByteArrayLiteral("keep this"));
    MemoSelectionData offered(*buffer, 5, 9);
    offered.Freeze();
    buffer.reset();
    QCOMPARE(offered.text(), QStringLiteral("this"));
}

QTEST_GUILESS_MAIN(TestMemoSelectionData)
#include "tst_memoselectiondata.moc"
