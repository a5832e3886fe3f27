// Writes one of the benchmarks' sample documents, for scripts:
//
//     make_sample lines|line|unbroken BYTES FILE
//
// lines: ~70-byte Cyrillic lines with CR LF; line: one line of words;
// unbroken: one line of letters without a space.

#include "SampleText.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char *argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_sample lines|line|unbroken BYTES FILE\n");
        return 2;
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
