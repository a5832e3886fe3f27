// Peak memory of a document of a given size in the text area, to size
// MemoModel::Capacity. Run one size per process, so that each peak is
// its own:
//
//     for n in 16 64 128 256; do build/bench/measure_memo_memory $n; done
//
// It writes N MiB of Cyrillic text in ~70-byte CR LF lines to a temporary
// file, then goes the way a document goes: TextFile::load, cutAtNul,
// CodePage::decode, setPlainText on a shown, word-wrapping QPlainTextEdit of
// about 900 x 500, a jump to the end; then the way back of a save
// (toRawText, CodePage::encode). It prints the resident-memory peak (VmHWM)
// after each stage and how long the load took.

#include "platform/core/CodePage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/MemoModel.h"
#include "platform/core/TextFile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>

#include <cstdio>
#include <cstdlib>

namespace {

double peakResidentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

/** Words of Cyrillic letters with punctuation, broken into lines of about lineBytes. */
bool writeCyrillicText(const QString &fileName, qsizetype bytes, int lineBytes)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QRandomGenerator random(1251);
    QByteArray chunk;
    qsizetype written = 0;
    qsizetype lineLength = 0;
    while (written < bytes) {
        if (lineBytes <= 2) { // nothing but empty lines
            chunk.append("\r\n");
            lineLength = 0;
        } else {
        const int wordLength = 2 + int(random.bounded(9));
        for (int i = 0; i < wordLength; ++i)
            chunk.append(char(0xE0 + random.bounded(32))); // а..я
        lineLength += wordLength;
        if (random.bounded(8) == 0) {
            chunk.append(',');
            ++lineLength;
        }
        if (lineLength >= lineBytes - 4) {
            chunk.append(".\r\n");
            lineLength = 0;
        } else {
            chunk.append(' ');
            ++lineLength;
        }
        }
        if (chunk.size() >= 1 << 20) {
            const qsizetype take = std::min(chunk.size(), bytes - written);
            if (file.write(chunk.constData(), take) != take)
                return false;
            written += take;
            chunk.clear();
        }
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const qsizetype mebibytes = argc > 1 ? std::atoll(argv[1]) : 64;
    const int lineBytes = argc > 2 ? std::atoi(argv[2]) : 70;

    QTemporaryDir folder;
    const QString fileName = folder.filePath(QStringLiteral("cyrillic.txt"));
    if (!folder.isValid() || !writeCyrillicText(fileName, mebibytes * 1024 * 1024, lineBytes)) {
        std::fprintf(stderr, "cannot write the sample file\n");
        return 1;
    }

    QPlainTextEdit edit;
    edit.setLineWrapMode(QPlainTextEdit::WidgetWidth);
    edit.resize(900, 500);
    edit.show();
    QCoreApplication::processEvents();
    const double atStart = peakResidentMiB();

    QElapsedTimer timer;
    timer.start();
    qint64 loaded = 0;
    {
        // Beyond the capacity load() refuses; read it plainly to see why.
        QByteArray bytes;
        try {
            bytes = TextFile::load(fileName, MemoModel::Capacity);
        } catch (const Exception &e) {
            std::printf("load: %s; read plainly instead\n", e.what());
            QFile file(fileName);
            if (!file.open(QIODevice::ReadOnly))
                return 1;
            bytes = TextFile::normalizeLineBreaks(file.readAll());
        }
        const QString text = CodePage::decode(TextFile::cutAtNul(bytes));
        bytes = QByteArray();
        loaded = text.size();
        edit.setPlainText(text);
    }
    edit.moveCursor(QTextCursor::End);
    QCoreApplication::processEvents();
    const double loadSeconds = timer.elapsed() / 1000.0;
    const double afterLoad = peakResidentMiB();

    timer.restart();
    // The text area gives its blocks back with CR LF between them. (Not by
    // QString::replace: with millions of breaks it takes minutes.)
    QByteArray saved;
    {
        const QString raw = edit.document()->toRawText();
        QString text(raw.size() + edit.document()->blockCount() - 1, Qt::Uninitialized);
        QChar *out = text.data();
        for (const QChar c : raw) {
            if (c == QChar::ParagraphSeparator) {
                *out++ = QLatin1Char('\r');
                *out++ = QLatin1Char('\n');
            } else {
                *out++ = c;
            }
        }
        text.truncate(out - text.constData());
        saved = CodePage::encode(text);
    }
    const double saveSeconds = timer.elapsed() / 1000.0;
    const double afterSave = peakResidentMiB();

    std::printf("%lld MiB (%lld characters, %d blocks): peak RSS %.0f MiB after load "
                "(%.1f bytes per byte of text beyond the %.0f MiB at start), %.0f MiB after "
                "taking the text back; load %.2f s, take back %.2f s%s\n",
                static_cast<long long>(mebibytes), static_cast<long long>(loaded),
                edit.document()->blockCount(), afterLoad,
                (afterLoad - atStart) / double(mebibytes), atStart, afterSave, loadSeconds,
                saveSeconds, saved.size() == loaded ? "" : " (size mismatch!)");
    return 0;
}
