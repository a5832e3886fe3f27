// DocumentFind: go to line, and the caret's line and column while the line row is open.

#include "ChildUnit/DocumentFind.h"

#include "platform/core/memo/MemoModel.h"

#include <QLineEdit>

#include <algorithm>

void DocumentFind::GoToLine()
{
    bool ok = false;
    const qint64 number = bar_->LineField()->text().toLongLong(&ok);
    if (!ok)
        return;
    const MemoModel &model = memo_.Model();
    // Past the last line: the last line.
    const qsizetype line = std::clamp<qsizetype>(number - 1, 0, model.LineCount() - 1);
    const qsizetype start = model.StartOfLine(line);
    memo_.setFocus(Qt::ShortcutFocusReason);
    memo_.ShowRange(start, start);
    ShowPosition();
}

void DocumentFind::ShowPosition()
{
    if (!IsOpen() || bar_->CurrentMode() != FindBar::Mode::Line)
        return;
    const MemoModel &model = memo_.Model();
    const qsizetype caret = model.Caret();
    const qsizetype line = model.LineOf(caret);
    const qsizetype column = caret - model.StartOfLine(line) + 1;
    bar_->SetPosition(QStringLiteral("Строка %1 из %2, столбец %3")
                          .arg(Grouped(line + 1), Grouped(model.LineCount()), Grouped(column)));
}
