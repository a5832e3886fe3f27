#include "GapBuffer.h"

namespace GapBuffer {

MemoBuffer withGapAt(const QByteArray &text, qsizetype gapAt)
{
    MemoBuffer buffer{QByteArray(text)};
    buffer.Insert(gapAt, "#", 1);
    buffer.Remove(gapAt, 1);
    return buffer;
}

} // namespace GapBuffer
