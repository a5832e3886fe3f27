/*
 * Answers a single style hint itself, the delay before a tooltip appears, and passes the others to
 * the base style.
 */
#include "platform/widgets/HintTimingStyle.h"

HintTimingStyle::HintTimingStyle() = default;

int HintTimingStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                               QStyleHintReturn *returnData) const
{
    if (hint == SH_ToolTip_WakeUpDelay)
        return HintPause;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}
