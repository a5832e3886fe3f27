#include "platform/core/text/CodePage.h"

#include <QSet>
#include <QTest>

#include <iconv.h>

/** The Windows-1251 table of our own: every byte both ways, and what it lacks. */
class TestCodePage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void mapsByteToCharacter_data();
    void mapsByteToCharacter();
    void everyByteRoundTrips();
    void agreesWithSystemConverter();
    void replacesLackingCharacters_data();
    void replacesLackingCharacters();
    void composesForTheCodePage_data();
    void composesForTheCodePage();
};

void TestCodePage::mapsByteToCharacter_data()
{
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("code");

    QTest::newRow("ASCII letter") << 0x41 << 0x0041;
    QTest::newRow("DEL, last of the lower half") << 0x7F << 0x007F;
    QTest::newRow("0x80 DJE, first of the upper half") << 0x80 << 0x0402;
    QTest::newRow("0x88 euro sign") << 0x88 << 0x20AC;
    QTest::newRow("0x98 unassigned keeps its own code") << 0x98 << 0x0098;
    QTest::newRow("0x99 trade mark") << 0x99 << 0x2122;
    QTest::newRow("0xA0 no-break space") << 0xA0 << 0x00A0;
    QTest::newRow("0xA8 capital IO") << 0xA8 << 0x0401;
    QTest::newRow("0xAD soft hyphen") << 0xAD << 0x00AD;
    QTest::newRow("0xB8 small io") << 0xB8 << 0x0451;
    QTest::newRow("0xB9 numero sign") << 0xB9 << 0x2116;
    // From here the letters run in one block: 0xC0 + n gives U+0410 + n, so 0xDF gives U+042F and
    // 0xFF gives U+044F.
    QTest::newRow("0xC0 capital A") << 0xC0 << 0x0410;
    QTest::newRow("0xDF capital YA") << 0xDF << 0x042F;
    QTest::newRow("0xE0 small a") << 0xE0 << 0x0430;
    QTest::newRow("0xFF small ya") << 0xFF << 0x044F;
}

void TestCodePage::mapsByteToCharacter()
{
    QFETCH(int, byte);
    QFETCH(int, code);

    QCOMPARE(int(CodePage::toUnicode(uchar(byte)).unicode()), code);
    QCOMPARE(CodePage::toByte(QChar(char16_t(code))), byte);
    const QByteArray one(1, char(byte));
    QCOMPARE(CodePage::decode(one), QString(QChar(char16_t(code))));
    QCOMPARE(CodePage::encode(QString(QChar(char16_t(code)))), one);
}

void TestCodePage::everyByteRoundTrips()
{
    QByteArray bytes;
    // Byte 0 is left out, so 255 distinct characters are expected, and a NUL among them would mean
    // that some other byte decoded to it.
    for (int b = 1; b < 256; ++b)
        bytes.append(char(b));

    const QString text = CodePage::decode(bytes);
    QCOMPARE(text.size(), bytes.size());
    QSet<QChar> distinct(text.begin(), text.end());
    QCOMPARE(distinct.size(), 255);
    QVERIFY(!distinct.contains(QLatin1Char('\0')));
    for (int b = 1; b < 256; ++b)
        QCOMPARE(CodePage::toByte(CodePage::toUnicode(uchar(b))), b);
    QCOMPARE(CodePage::encode(text), bytes);
    QCOMPARE(CodePage::restrict(text), text);
}

// glibc's own CP1251 is an independent reference for every assigned byte.
void TestCodePage::agreesWithSystemConverter()
{
    // The explicit LE form writes no byte order mark, so the two output bytes are the character
    // alone and fill out directly on a little-endian machine.
    iconv_t converter = iconv_open("UTF-16LE", "CP1251");
    if (converter == iconv_t(-1))
        QSKIP("glibc has no CP1251 converter here");
    int compared = 0;
    for (int b = 1; b < 256; ++b) {
        if (b == 0x98)
            continue;
        char in = char(b);
        char16_t out = 0;
        char *inPtr = &in;
        char *outPtr = reinterpret_cast<char *>(&out);
        size_t inLeft = 1;
        size_t outLeft = sizeof out;
        // Null arguments put the converter back into its initial state before the next byte.
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
        // A byte iconv refuses is skipped here but still fails the test: compared then stays below
        // 254, which is 255 bytes less 0x98.
        if (iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft) == size_t(-1))
            continue;
        QVERIFY2(CodePage::toUnicode(uchar(b)).unicode() == out,
                 qPrintable(QStringLiteral("byte 0x%1").arg(b, 2, 16, QLatin1Char('0'))));
        ++compared;
    }
    iconv_close(converter);
    QCOMPARE(compared, 254);
}

void TestCodePage::replacesLackingCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("Latin small e with acute")
        << QStringLiteral("caf\u00E9") << QByteArray("caf?");
    QTest::newRow("CJK ideograph among Cyrillic")
        << QStringLiteral("\u0416\u4E2D\u0436") << QByteArray("\xC6?\xE6");
    QTest::newRow("surrogate pair is one character")
        << QStringLiteral("a\U0001F600b") << QByteArray("a?b");
    QTest::newRow("lone high surrogate")
        << QStringLiteral("a") + QChar(char16_t(0xD83D)) + QLatin1Char('b') << QByteArray("a?b");
    QTest::newRow("lone low surrogate at the end")
        << QStringLiteral("a") + QChar(char16_t(0xDE00)) << QByteArray("a?");
    QTest::newRow("code point next to a mapped one")
        << QStringLiteral("\u0450\u0451") << QByteArray("?\xB8");
    QTest::newRow("paragraph separator") << QStringLiteral("a\u2029b") << QByteArray("a?b");
    // Both sides are built by length, since a plain literal would end at the NUL and give size 0.
    QTest::newRow("NUL is byte 0") << QString(QChar(0)) << QByteArray(1, '\0');
}

void TestCodePage::replacesLackingCharacters()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);

    QCOMPARE(CodePage::encode(text), bytes);
    QCOMPARE(CodePage::restrict(text), CodePage::decode(bytes));
    for (QChar c : text) {
        // Half a pair has no byte of its own, so encode() has to recognise the pair to give one
        // question mark instead of two.
        if (c.isSurrogate())
            QCOMPARE(CodePage::toByte(c), -1);
    }
}

void TestCodePage::composesForTheCodePage_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("no marks") << QStringLiteral("plain \u0442\u0435\u043a\u0441\u0442 \u00e9")
                              << QByteArray("plain \xF2\xE5\xEA\xF1\xF2 ?");
    QTest::newRow("decomposed short i and io") << QStringLiteral("\u0438\u0306\u0435\u0308\u0415\u0308")
                                               << QByteArray("\xE9\xB8\xA8");
    QTest::newRow("stress marks go") << QStringLiteral("\u0437\u0430\u0301\u043c\u043e\u043a \u043c\u0443\u0301\u043a\u0430")
                                     << QByteArray("\xE7\xE0\xEC\xEE\xEA \xEC\xF3\xEA\xE0");
    QTest::newRow("acute on Latin goes, the letter stays") << QStringLiteral("cafe\u0301 e\u0301t\u00e9")
                                                           << QByteArray("cafe et?");
    QTest::newRow("marks at the start and after a break") << QStringLiteral("\u0301\u0300a\n\u0308b")
                                                          << QByteArray("a\nb");
    QTest::newRow("a mark beyond the BMP") << QStringLiteral("a\U0001D167b") << QByteArray("ab");
    QTest::newRow("a mark after a surrogate pair") << QStringLiteral("x\U0001F600\u0301y") << QByteArray("x?y");
    QTest::newRow("a mark after a precomposed letter") << QStringLiteral("\u0451\u0301") << QByteArray("\xB8");
    QTest::newRow("marks in canonical order") << QStringLiteral("\u0438\u0323\u0306") << QByteArray("\xE9");
}

void TestCodePage::composesForTheCodePage()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);

    QCOMPARE(CodePage::encode(CodePage::composed(text)), bytes);
}

QTEST_GUILESS_MAIN(TestCodePage)
#include "tst_codepage.moc"
