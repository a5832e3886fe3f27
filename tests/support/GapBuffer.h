#pragma once

#include "platform/core/memo/MemoBuffer.h"

#include <QByteArray>

namespace GapBuffer {

/** A buffer holding text with its gap at gapAt (the gap follows the last edit), so that a test meets both pieces. */
MemoBuffer withGapAt(const QByteArray &text, qsizetype gapAt);

} // namespace GapBuffer
