#include "platform/core/text/StrToInt.h"

#include <QTest>

#include <climits>

/** The integer conversions of the settings values. */
class TestStrToInt : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void strToIntDef_data();
    void strToIntDef();
    void intToStrRoundTrip_data();
    void intToStrRoundTrip();
};

namespace {
// No row's result equals it, so a row that falls back shows as the default.
constexpr int Default = 4711;
}

void TestStrToInt::strToIntDef_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");

    QTest::newRow("decimal") << QStringLiteral("890") << 890;
    QTest::newRow("negative") << QStringLiteral("-20") << -20;
    QTest::newRow("plus sign") << QStringLiteral("+7") << 7;
    QTest::newRow("minus zero") << QStringLiteral("-0") << 0;
    QTest::newRow("leading zeros") << QStringLiteral("007") << 7;
    QTest::newRow("leading spaces") << QStringLiteral("  42") << 42;
    QTest::newRow("spaces then sign") << QStringLiteral("   -5") << -5;
    QTest::newRow("largest") << QStringLiteral("2147483647") << INT_MAX;
    QTest::newRow("smallest") << QStringLiteral("-2147483648") << INT_MIN;

    QTest::newRow("hex 0x1F") << QStringLiteral("0x1F") << 31;
    QTest::newRow("hex 0X1F") << QStringLiteral("0X1F") << 31;
    QTest::newRow("hex $1f") << QStringLiteral("$1f") << 31;
    QTest::newRow("hex x1F") << QStringLiteral("x1F") << 31;
    QTest::newRow("hex X1f") << QStringLiteral("X1f") << 31;
    QTest::newRow("hex all bits is -1") << QStringLiteral("$FFFFFFFF") << -1;
    QTest::newRow("hex top bit") << QStringLiteral("$80000000") << INT_MIN;
    QTest::newRow("hex negated") << QStringLiteral("-$10") << -16;
    QTest::newRow("hex negated all bits") << QStringLiteral("-$FFFFFFFF") << 1;
    QTest::newRow("hex negated top bit wraps") << QStringLiteral("-$80000000") << INT_MIN;
    QTest::newRow("hex with plus and spaces") << QStringLiteral("  +0x10") << 16;
    QTest::newRow("hex leading zeros") << QStringLiteral("$00000000FF") << 255;

    QTest::newRow("empty") << QString() << Default;
    QTest::newRow("only spaces") << QStringLiteral("   ") << Default;
    QTest::newRow("trailing letters") << QStringLiteral("12px") << Default;
    QTest::newRow("trailing space") << QStringLiteral(" 42 ") << Default;
    QTest::newRow("leading tab") << QStringLiteral("\t42") << Default;
    QTest::newRow("space after sign") << QStringLiteral("- 1") << Default;
    QTest::newRow("inner space") << QStringLiteral("1 2") << Default;
    QTest::newRow("one past largest") << QStringLiteral("2147483648") << Default;
    QTest::newRow("one past smallest") << QStringLiteral("-2147483649") << Default;
    QTest::newRow("far out of range") << QStringLiteral("99999999999999999999") << Default;
    QTest::newRow("0x without digits") << QStringLiteral("0x") << Default;
    QTest::newRow("$ without digits") << QStringLiteral("$") << Default;
    QTest::newRow("x without digits") << QStringLiteral("x") << Default;
    QTest::newRow("plus alone") << QStringLiteral("+") << Default;
    QTest::newRow("minus alone") << QStringLiteral("-") << Default;
    QTest::newRow("two signs") << QStringLiteral("+-1") << Default;
    QTest::newRow("sign after prefix") << QStringLiteral("$-1") << Default;
    QTest::newRow("two prefixes") << QStringLiteral("$0x1") << Default;
    QTest::newRow("hex wider than 32 bits") << QStringLiteral("$100000000") << Default;
    QTest::newRow("hex digit out of range") << QStringLiteral("$1G") << Default;
    QTest::newRow("hex digits without prefix") << QStringLiteral("1F") << Default;
    QTest::newRow("decimal then x") << QStringLiteral("00x1F") << Default;
    QTest::newRow("fullwidth digits") << QStringLiteral("\uFF11\uFF12") << Default;
    QTest::newRow("arabic-indic digit") << QStringLiteral("\u0663") << Default;
    QTest::newRow("fullwidth hex letter") << QStringLiteral("$\uFF21") << Default;
}

void TestStrToInt::strToIntDef()
{
    QFETCH(QString, text);
    QFETCH(int, expected);

    QCOMPARE(StrToIntDef(text, Default), expected);
}

void TestStrToInt::intToStrRoundTrip_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("zero") << 0 << QStringLiteral("0");
    QTest::newRow("designed top") << 121 << QStringLiteral("121");
    QTest::newRow("maximized left") << -8 << QStringLiteral("-8");
    QTest::newRow("largest") << INT_MAX << QStringLiteral("2147483647");
    QTest::newRow("smallest") << INT_MIN << QStringLiteral("-2147483648");
}

void TestStrToInt::intToStrRoundTrip()
{
    QFETCH(int, value);
    QFETCH(QString, text);

    QCOMPARE(IntToStr(value), text);
    QCOMPARE(StrToIntDef(text, Default), value);
}

QTEST_APPLESS_MAIN(TestStrToInt)
#include "tst_strtoint.moc"
