// TMemo: its text and font, its named operations, and the one path every
// change of the text takes (Edit, over MemoModel::Replace).

#include "platform/widgets/Memo.h"

#include "platform/core/text/CodePage.h"
#include "platform/core/errors/Exceptions.h"
#include "platform/core/memo/MemoSelectionData.h"
#include "platform/core/files/TextFile.h"
#include "platform/widgets/BusyCursor.h"
#include "platform/widgets/MemoFontMetrics.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QStyle>
#include <QtMath>

#include <algorithm>

namespace {

/** A larger file is read under the busy cursor. */
constexpr qint64 SlowFileSize = 8 * 1024 * 1024;

} // namespace

// ---------------------------------------------------------------------------
// The text as a whole

TMemoStrings::TMemoStrings(TMemo &memo)
    : memo_(memo)
{
}

QByteArray TMemoStrings::Text() const
{
    return memo_.model_.Text();
}

void TMemoStrings::SetText(const QByteArray &text, const LineBreakCounts &breaks)
{
    memo_.ReplaceWhole(TextFile::normalizeLineBreaks(text), false, breaks);
}

void TMemoStrings::LoadFromFile(const QString &fileName)
{
    LoadFromFile(fileName, TextFile::ReadHooks());
}

void TMemoStrings::LoadFromFile(const QString &fileName, const TextFile::ReadHooks &hooks)
{
    // A large file takes a while to read, and a named pipe waits for its writer.
    const QFileInfo file(fileName);
    BusyCursor busy(!file.isFile() || file.size() > SlowFileSize);
    LineBreakCounts breaks;
    QByteArray text = TextFile::load(fileName, MemoModel::Capacity, hooks, breaks);
    memo_.ReplaceWhole(std::move(text), false, breaks);
}

bool TMemoStrings::ReloadFromFile(const QString &fileName, bool forgetting, const TextFile::ReadHooks &hooks)
{
    const QFileInfo file(fileName);
    BusyCursor busy(!file.isFile() || file.size() > SlowFileSize);
    LineBreakCounts breaks;
    QByteArray text = TextFile::load(fileName, MemoModel::Capacity, hooks, breaks);
    const bool asUndoStep = memo_.model_.CanReplaceAllAsStep(text.size());
    if (!asUndoStep && !forgetting)
        return false;
    memo_.ReplaceWhole(std::move(text), asUndoStep, breaks);
    return true;
}

void TMemoStrings::SaveToFile(const QString &fileName) const
{
    TextFile::save(fileName, memo_.model_.Text());
}

// ---------------------------------------------------------------------------
// Construction and font

TMemo::TMemo(QWidget *parent)
    : QFrame(parent)
    , Lines(*this)
    , layout_(model_.Buffer())
{
    setObjectName(QStringLiteral("Memo1"));
    // The sunken three-dimensional edge of the edit controls of old, as the document area has.
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAcceptDrops(true);
    setCursor(Qt::IBeamCursor);
    setBackgroundRole(QPalette::Base);
    caretWidth_ = std::max(1, style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this));

    model_.changed = [this](const MemoModel::Change &change) { ModelChanged(change); };

    TFont initial;
    initial.Name = QStringLiteral("Arial");
    initial.Height = -15;
    initial.Charset = RUSSIAN_CHARSET;
    SetFont(initial);
}

TMemo::~TMemo()
{
    // The primary selection may outlive the text it was taken from.
    if (offered_)
        offered_->Freeze();
    model_.changed = nullptr;
}

void TMemo::SetFont(const TFont &font)
{
    font_ = font;
    const MemoFontMetrics metrics(font.toQFont());
    drawFont_ = metrics.Font();
    setFont(drawFont_);
    rowHeight_ = std::max(1, qCeil(metrics.LineHeight()));
    ascent_ = qCeil(metrics.Ascent());
    boxRect_ = metrics.BoxRect();
    spaceWidth_ = QFontMetricsF(drawFont_).horizontalAdvance(QLatin1Char(' '));

    QPalette colours = palette();
    const QColor text = toQColor(font.Color, colours);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        colours.setColor(group, QPalette::Text, text);
    setPalette(colours);

    // The layout keeps the byte at the top of the view in view.
    layout_.SetAdvances(metrics.Advances());
    UpdateWidth();
    EnsureCaretVisible();
    caretRect_ = CaretRect();
    update();
    updateGeometry(); // the least size holds a row of the new font
    updateMicroFocus();
}

// ---------------------------------------------------------------------------
// Named operations

void TMemo::SelectAll()
{
    SetSelectionRange(0, model_.Size());
}

void TMemo::Undo()
{
    // The primary selection reads the text in place, which a swap of the whole text takes away.
    if (offered_ && model_.UndoSwapsText())
        offered_->Freeze();
    Edit([this] { model_.Undo(); });
}

void TMemo::Redo()
{
    if (offered_ && model_.RedoSwapsText())
        offered_->Freeze();
    Edit([this] { model_.Redo(); });
}

bool TMemo::CanUndo() const
{
    return model_.CanUndo();
}

bool TMemo::CanRedo() const
{
    return model_.CanRedo();
}

int TMemo::SelStart() const
{
    return int(model_.SelectionStart());
}

int TMemo::SelLength() const
{
    return int(model_.SelectionEnd() - model_.SelectionStart());
}

void TMemo::SetSelection(int start, int length)
{
    const qsizetype from = std::clamp<qsizetype>(start, 0, model_.Size());
    const qsizetype to = std::clamp<qsizetype>(qsizetype(start) + length, 0, model_.Size());
    SetSelectionRange(from, to);
}

QString TMemo::SelText() const
{
    return CodePage::decode(model_.SelectedText());
}

int TMemo::CaretPosition() const
{
    return int(model_.Caret());
}

bool TMemo::ReplaceRange(qsizetype position, qsizetype length, const QString &text)
{
    position = std::clamp<qsizetype>(position, 0, model_.Size());
    length = std::clamp<qsizetype>(length, 0, model_.Size() - position);
    return ReplaceWith(position, length, text, MemoModel::EditKind::Block);
}

// ---------------------------------------------------------------------------
// Editing: every change of the text runs through Edit()

bool TMemo::Edit(const std::function<void()> &operation)
{
    Q_EMIT AboutToEdit();
    const qsizetype oldAnchor = model_.Anchor();
    const qsizetype oldCaret = model_.Caret();
    const qsizetype viewAnchor = layout_.Anchor();
    changes_.clear();
    dirtyFrom_ = -1;
    operation();

    std::vector<MemoModel::Change> changes;
    changes.swap(changes_);
    const bool changed = !changes.empty();
    if (changed) {
        atRowEnd_ = false;
        goalX_ = -1;
        EnsureCaretVisible();
        if (layout_.Anchor() != viewAnchor)
            update();
        else
            UpdateFrom(dirtyFrom_);
    }
    CaretOrSelectionMoved(oldAnchor, oldCaret, changed);
    for (const MemoModel::Change &change : changes)
        Q_EMIT TextChanged(change);
    if (changed)
        Q_EMIT OnChange();
    else
        Q_EMIT EditedNothing();
    if (changed || oldAnchor != model_.Anchor() || oldCaret != model_.Caret())
        Q_EMIT CaretMoved();
    return changed;
}

void TMemo::ModelChanged(const MemoModel::Change &change)
{
    // The layout moves the view's anchor with the text.
    if (change.whole) {
        layout_.TextReplaced();
        dirtyFrom_ = 0;
    } else {
        layout_.TextChanged(change.position, change.removed, change.inserted);
        dirtyFrom_ = dirtyFrom_ < 0 ? change.position : std::min(dirtyFrom_, change.position);
        if (offered_)
            offered_->TextChanged(change);
    }
    FollowDragSource(change);
    changes_.push_back(change);
}

void TMemo::ReplaceWhole(QByteArray &&normalized, bool asUndoStep, const LineBreakCounts &breaks)
{
    // Compared whole, before the cut at a NUL.
    if (model_.Buffer().Equals(normalized))
        return;
    QByteArray bytes = std::move(normalized);
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    if (bytes.size() > MemoModel::Capacity)
        throw EInvalidOperation(TextFile::capacityMessage());
    if (offered_)
        offered_->Freeze();
    // Breaks counted before a cut at a NUL fit no longer: the model then leaves them unused.
    Edit([&] {
        if (!asUndoStep)
            model_.ReplaceAll(std::move(bytes), breaks);
        else if (!model_.ReplaceAllAsStep(std::move(bytes), breaks))
            throw EInvalidOperation(TextFile::capacityMessage());
    });
}

void TMemo::ApplyReplacements(QByteArray &&after, std::shared_ptr<const MemoReplacements> replacements,
                              qsizetype caret, const LineBreakCounts &breaks)
{
    if (after.size() > MemoModel::Capacity)
        throw EInvalidOperation(TextFile::capacityMessage());
    if (offered_)
        offered_->Freeze();
    Edit([&] { model_.ApplyReplacements(std::move(after), std::move(replacements), caret, breaks); });
}

bool TMemo::InsertText(QString text, MemoModel::EditKind kind)
{
    return ReplaceWith(model_.SelectionStart(), model_.SelectionEnd() - model_.SelectionStart(), std::move(text),
                       kind);
}

QString TMemo::Entering(QString text)
{
    // A NUL ends what enters, as it ends a loaded file.
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0)
        text.truncate(nul);
    // Composed first: a letter and its combining mark are one character of the code page ("й", "ё");
    // a mark that makes none (a stress mark) is left out rather than becoming "?".
    return CodePage::composed(text);
}

bool TMemo::ReplaceWith(qsizetype position, qsizetype length, QString text, MemoModel::EditKind kind)
{
    // Whatever the code page lacks becomes "?" as it is encoded.
    return ReplaceBytes(position, length, CodePage::encode(Entering(std::move(text))), kind);
}

bool TMemo::ReplaceBytes(qsizetype position, qsizetype length, const QByteArray &bytes, MemoModel::EditKind kind)
{
    if (bytes.isEmpty() && length == 0)
        return true;
    bool fits = true;
    Edit([&] { fits = model_.Replace(position, length, bytes, kind); });
    if (!fits)
        Refuse();
    return fits;
}

void TMemo::Refuse()
{
    QApplication::beep();
    Q_EMIT EditRefused();
}

void TMemo::DeleteSelection()
{
    if (model_.HasSelection())
        Edit([this] { model_.RemoveSelection(); });
}
