// TMemo and the clipboard: cut, copy and paste, the primary selection, and
// the context menu.

#include "platform/widgets/Memo.h"

#include "platform/core/memo/MemoSelectionData.h"
#include "platform/widgets/Application.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>

// ---------------------------------------------------------------------------
// Clipboard

void TMemo::CutToClipboard()
{
    if (!model_.HasSelection())
        return;
    CopyToClipboard();
    DeleteSelection();
}

void TMemo::CopyToClipboard()
{
    if (model_.HasSelection())
        QGuiApplication::clipboard()->setMimeData(new MemoSelectionData(model_.SelectedText()), QClipboard::Clipboard);
}

void TMemo::PasteFromClipboard()
{
    const QMimeData *source = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (source && source->hasText())
        InsertMimeData(source);
}

bool TMemo::InsertMimeData(const QMimeData *source)
{
    const qsizetype start = model_.SelectionStart();
    const qsizetype length = model_.SelectionEnd() - start;
    const auto *ours = dynamic_cast<const MemoSelectionData *>(source);
    if (!ours)
        return ReplaceWith(start, length, source->text(), MemoModel::EditKind::Block);
    // A text area's own bytes need no round trip through a string.
    return ReplaceBytes(start, length, ours->Bytes(), MemoModel::EditKind::Block);
}

// ---------------------------------------------------------------------------
// Primary selection

void TMemo::OfferPrimarySelection()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection())
        return;
    auto *data = new MemoSelectionData(model_.Buffer(), model_.SelectionStart(), model_.SelectionEnd());
    offered_ = data;
    clipboard->setMimeData(data, QClipboard::Selection);
}

// ---------------------------------------------------------------------------
// Context menu

QMenu *TMemo::CreateContextMenu()
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("MemoContextMenu"));
    const auto add = [this, menu](const char *name, const char *text, QKeySequence::StandardKey key, bool enabled,
                                  void (TMemo::*operation)()) {
        QString caption = QCoreApplication::translate("QWidgetTextControl", text);
        if (key != QKeySequence::UnknownKey)
            caption += QLatin1Char('\t') + QKeySequence(key).toString(QKeySequence::NativeText);
        QAction *action = menu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, [this, operation] { guarded([&] { (this->*operation)(); }); });
    };
    const bool selection = model_.HasSelection();
    const QMimeData *clipboard = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    add("edit-undo", QT_TRANSLATE_NOOP("QWidgetTextControl", "&Undo"), QKeySequence::Undo, CanUndo(), &TMemo::Undo);
    add("edit-redo", QT_TRANSLATE_NOOP("QWidgetTextControl", "&Redo"), QKeySequence::Redo, CanRedo(), &TMemo::Redo);
    menu->addSeparator();
    add("edit-cut", QT_TRANSLATE_NOOP("QWidgetTextControl", "Cu&t"), QKeySequence::Cut, selection,
        &TMemo::CutToClipboard);
    add("edit-copy", QT_TRANSLATE_NOOP("QWidgetTextControl", "&Copy"), QKeySequence::Copy, selection,
        &TMemo::CopyToClipboard);
    add("edit-paste", QT_TRANSLATE_NOOP("QWidgetTextControl", "&Paste"), QKeySequence::Paste,
        clipboard && clipboard->hasText(), &TMemo::PasteFromClipboard);
    add("edit-delete", QT_TRANSLATE_NOOP("QWidgetTextControl", "Delete"), QKeySequence::UnknownKey, selection,
        &TMemo::DeleteSelection);
    menu->addSeparator();
    add("select-all", QT_TRANSLATE_NOOP("QWidgetTextControl", "Select All"), QKeySequence::SelectAll,
        model_.Size() > 0, &TMemo::SelectAll);
    return menu;
}

void TMemo::contextMenuEvent(QContextMenuEvent *event)
{
    guarded([&] {
        QMenu *menu = CreateContextMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // From the keyboard the menu comes up at the caret.
        const bool atCaret = event->reason() == QContextMenuEvent::Keyboard && rect().contains(caretRect_);
        menu->popup(atCaret ? mapToGlobal(caretRect_.bottomLeft()) : event->globalPos());
    });
    event->accept();
}
