#include "platform/core/memo/MemoLayout.h"

// Apart from the layout, so the font side links without the text buffer.

MemoAdvances MemoAdvances::Fixed(qint32 advance, qint32 tabStop)
{
    MemoAdvances result;
    result.advance.fill(advance);
    result.tabStop = tabStop;
    return result;
}

qint32 MemoAdvances::AdvanceAt(unsigned char byte, qint64 x) const
{
    if (byte != '\t' || tabStop <= 0)
        return advance[byte];
    return qint32(tabStop - x % tabStop);
}
