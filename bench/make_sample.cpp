// Writes one of the benchmarks' sample documents, for scripts:
//
//     make_sample lines|line|unbroken|findlines|findline BYTES FILE
//
// lines: ~70-byte Cyrillic lines with CR LF; line: one line of words;
// unbroken: one line of letters without a space; findlines, findline: the
// find benchmarks' texts (lines with "дом" once each, of 63 bytes or, in
// 1 GiB, 41; one line of words with "дом" every 40 bytes or so), with the
// one "кукушка" 4 MiB from the start.

#include "SampleText.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char *argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_sample lines|line|unbroken|findlines|findline BYTES FILE\n");
        return 2;
    }
    const bool findLines = std::strcmp(argv[1], "findlines") == 0;
    if (findLines || std::strcmp(argv[1], "findline") == 0) {
        const qsizetype bytes = std::atoll(argv[2]);
        const QByteArray dom("\xe4\xee\xec");                   // "дом"
        const QByteArray cuckoo("\xea\xf3\xea\xf3\xf8\xea\xe0"); // "кукушка"
        QByteArray text = findLines ? SampleText::linesWith(dom, bytes, bytes > (qsizetype(256) << 20) ? 41 : 63)
                                    : SampleText::lineWith(dom, bytes);
        text.replace(qsizetype(4) << 20, cuckoo.size(), cuckoo);
        QFile file(QString::fromLocal8Bit(argv[3]));
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
            std::fprintf(stderr, "make_sample: cannot write %s\n", argv[3]);
            return 1;
        }
        return 0;
    }
    SampleText::Shape shape;
    if (std::strcmp(argv[1], "lines") == 0)
        shape = SampleText::Lines;
    else if (std::strcmp(argv[1], "line") == 0)
        shape = SampleText::OneLine;
    else if (std::strcmp(argv[1], "unbroken") == 0)
        shape = SampleText::Unbroken;
    else {
        std::fprintf(stderr, "make_sample: no shape \"%s\"\n", argv[1]);
        return 2;
    }
    if (!SampleText(shape).writeFile(QString::fromLocal8Bit(argv[3]), std::atoll(argv[2]))) {
        std::fprintf(stderr, "make_sample: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
