#include "platform/core/text/RussianPlural.h"

#include <QTest>

/** The count words of the program's Russian texts. */
class TestRussianPlural : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void countOf_data();
    void countOf();
};

void TestRussianPlural::countOf_data()
{
    QTest::addColumn<qint64>("n");
    QTest::addColumn<QString>("bytes");
    QTest::addColumn<QString>("documents");

    QTest::newRow("0") << qint64(0) << QStringLiteral("0 байт") << QStringLiteral("0 документов");
    QTest::newRow("1") << qint64(1) << QStringLiteral("1 байт") << QStringLiteral("1 документ");
    QTest::newRow("2") << qint64(2) << QStringLiteral("2 байта") << QStringLiteral("2 документа");
    QTest::newRow("4") << qint64(4) << QStringLiteral("4 байта") << QStringLiteral("4 документа");
    QTest::newRow("5") << qint64(5) << QStringLiteral("5 байт") << QStringLiteral("5 документов");
    QTest::newRow("11 is many") << qint64(11) << QStringLiteral("11 байт") << QStringLiteral("11 документов");
    QTest::newRow("12 is many") << qint64(12) << QStringLiteral("12 байт") << QStringLiteral("12 документов");
    QTest::newRow("14 is many") << qint64(14) << QStringLiteral("14 байт") << QStringLiteral("14 документов");
    QTest::newRow("21") << qint64(21) << QStringLiteral("21 байт") << QStringLiteral("21 документ");
    QTest::newRow("22") << qint64(22) << QStringLiteral("22 байта") << QStringLiteral("22 документа");
    QTest::newRow("101") << qint64(101) << QStringLiteral("101 байт") << QStringLiteral("101 документ");
    QTest::newRow("111 is many") << qint64(111) << QStringLiteral("111 байт") << QStringLiteral("111 документов");
    QTest::newRow("1024") << qint64(1024) << QStringLiteral("1024 байта") << QStringLiteral("1024 документа");
    QTest::newRow("large") << qint64(4294967297) << QStringLiteral("4294967297 байт") << QStringLiteral("4294967297 документов");
}

void TestRussianPlural::countOf()
{
    QFETCH(qint64, n);
    QFETCH(QString, bytes);
    QFETCH(QString, documents);
    // "байт" is the same in the one and many forms: "документ" tells them apart.
    QCOMPARE(::countOf(n, QStringLiteral("байт"), QStringLiteral("байта"), QStringLiteral("байт")), bytes);
    QCOMPARE(::countOf(n, QStringLiteral("документ"), QStringLiteral("документа"), QStringLiteral("документов")),
             documents);
}

QTEST_GUILESS_MAIN(TestRussianPlural)
#include "tst_russianplural.moc"
