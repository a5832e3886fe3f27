#pragma once

#include <QProxyStyle>

/**
 * The application's style with the hint pause of the program's tooltips:
 * a tooltip comes up once the pointer has rested for half a second.
 */
class HintTimingStyle : public QProxyStyle
{
    Q_OBJECT

public:
    /** Milliseconds the pointer rests before a tooltip shows. */
    static constexpr int HintPause = 500;
    /** Milliseconds a tooltip stays up. */
    static constexpr int HintHidePause = 2500;

    HintTimingStyle();

    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
};
