#include "platform/widgets/Memo.h"

#include "platform/core/CodePage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/MemoModel.h"
#include "platform/core/TextFile.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

const QChar paragraphSeparator(0x2029);

/** Clipboard text on Linux separates lines with LF. */
QString clipboardText(QString raw)
{
    return raw.replace(paragraphSeparator, QLatin1Char('\n'));
}

/** A large text takes the document a while to take in: show that the program is busy. */
class BusyCursor
{
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

/** Holds off change notifications and drawing while the whole text is replaced. */
class Replacing
{
public:
    Replacing(QWidget &widget, bool &flag)
        : widget_(widget)
        , flag_(flag)
    {
        flag_ = true;
        widget_.setUpdatesEnabled(false);
    }
    ~Replacing()
    {
        widget_.setUpdatesEnabled(true);
        flag_ = false;
    }
    Replacing(const Replacing &) = delete;
    Replacing &operator=(const Replacing &) = delete;

private:
    QWidget &widget_;
    bool &flag_;
};

bool isTabKey(const QKeyEvent *event)
{
    return (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)
        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

} // namespace

TMemoStrings::TMemoStrings(TMemo &memo)
    : memo_(memo)
{
}

QByteArray TMemoStrings::Text() const
{
    // One pass: the document keeps U+2029 between its blocks, and replacing
    // those in a QString first is slow for millions of lines.
    const QString raw = memo_.document()->toRawText();
    QByteArray bytes(raw.size() + memo_.document()->blockCount(), Qt::Uninitialized);
    char *out = bytes.data();
    for (const QChar character : raw) {
        if (character == paragraphSeparator) {
            *out++ = '\r';
            *out++ = '\n';
        } else {
            const int byte = CodePage::toByte(character);
            *out++ = byte < 0 ? '?' : char(byte);
        }
    }
    bytes.truncate(out - bytes.constData());
    return bytes;
}

void TMemoStrings::SetText(const QByteArray &text)
{
    takeIn(TextFile::normalizeLineBreaks(text));
}

void TMemoStrings::LoadFromFile(const QString &fileName)
{
    takeIn(TextFile::load(fileName, MemoModel::Capacity));
}

void TMemoStrings::takeIn(const QByteArray &normalized)
{
    // Compared whole, before the cut at a NUL.
    if (normalized == Text())
        return;
    memo_.replaceText(TextFile::cutAtNul(normalized));
}

void TMemoStrings::SaveToFile(const QString &fileName) const
{
    TextFile::save(fileName, Text());
}

TMemo::TMemo(QWidget *parent)
    : QPlainTextEdit(parent)
    , Lines(*this)
{
    setObjectName(QStringLiteral("Memo1"));
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);

    // The selection is not shown while the text area lacks the focus.
    QPalette colours = palette();
    colours.setColor(QPalette::Inactive, QPalette::Highlight, colours.color(QPalette::Inactive, QPalette::Base));
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText, colours.color(QPalette::Inactive, QPalette::Text));
    setPalette(colours);

    TFont initial;
    initial.Name = QStringLiteral("Arial");
    initial.Height = -15;
    initial.Charset = RUSSIAN_CHARSET;
    SetFont(initial);

    connect(document(), &QTextDocument::contentsChange, this, &TMemo::documentContentsChange);
}

void TMemo::SetFont(const TFont &font)
{
    font_ = font;
    setFont(font.toQFont());
    QPalette colours = palette();
    const QColor text = toQColor(font.Color, colours);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        colours.setColor(group, QPalette::Text, text);
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText, text);
    setPalette(colours);
}

int TMemo::SelLength() const
{
    const QTextCursor cursor = textCursor();
    return cursor.selectionEnd() - cursor.selectionStart();
}

bool TMemo::event(QEvent *event)
{
    // Tab neither types nor moves the focus: the text area is the window's only control.
    if (event->type() == QEvent::KeyPress && isTabKey(static_cast<QKeyEvent *>(event))) {
        event->accept();
        return true;
    }
    return QPlainTextEdit::event(event);
}

void TMemo::keyPressEvent(QKeyEvent *event)
{
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const QString text = CodePage::restrict(event->text());
    if ((isReturn && (event->modifiers() & Qt::ShiftModifier)) || text != event->text()) {
        // Shift+Return would insert a line separator the code page lacks:
        // every Return starts a new line.
        Qt::KeyboardModifiers modifiers = event->modifiers();
        if (isReturn)
            modifiers &= ~Qt::ShiftModifier;
        QKeyEvent filtered(event->type(), event->key(), modifiers, event->nativeScanCode(),
                           event->nativeVirtualKey(), event->nativeModifiers(), text,
                           event->isAutoRepeat(), ushort(event->count()));
        QPlainTextEdit::keyPressEvent(&filtered);
        event->setAccepted(filtered.isAccepted());
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TMemo::inputMethodEvent(QInputMethodEvent *event)
{
    const QString commit = CodePage::restrict(event->commitString());
    if (commit == event->commitString()) {
        QPlainTextEdit::inputMethodEvent(event);
        return;
    }
    QInputMethodEvent filtered(event->preeditString(), event->attributes());
    filtered.setCommitString(commit, event->replacementStart(), event->replacementLength());
    QPlainTextEdit::inputMethodEvent(&filtered);
}

bool TMemo::canInsertFromMimeData(const QMimeData *source) const
{
    return source->hasText();
}

void TMemo::insertFromMimeData(const QMimeData *source)
{
    if (!source->hasText())
        return;
    const QString text = CodePage::restrict(source->text());
    // The text area's capacity holds for pasting as for loading: what would
    // not fit is refused whole, as the edit control of old refused it.
    const qsizetype breaks = text.count(QLatin1Char('\n'));
    const QTextDocument *current = document();
    if (current->characterCount() + current->blockCount() + text.size() + breaks > MemoModel::Capacity
        || current->blockCount() + breaks > TextFile::MemoLineCapacity) {
        QApplication::beep();
        return;
    }
    QMimeData plain;
    plain.setText(text);
    QPlainTextEdit::insertFromMimeData(&plain);
}

QMimeData *TMemo::createMimeDataFromSelection() const
{
    auto *data = new QMimeData;
    data->setText(clipboardText(textCursor().selectedText()));
    return data;
}

void TMemo::documentContentsChange(int, int charsRemoved, int charsAdded)
{
    if (replacing_ || (charsRemoved == 0 && charsAdded == 0))
        return;
    Q_EMIT OnChange();
}

void TMemo::replaceText(const QByteArray &text)
{
    if (text.size() > MemoModel::Capacity || text.count('\n') >= TextFile::MemoLineCapacity)
        throw EInvalidOperation(TextFile::capacityMessage());
    // The document takes CR LF as one line break itself.
    const QString decoded = CodePage::decode(text);
    {
        BusyCursor busy;
        Replacing replacing(*this, replacing_);
        setPlainText(decoded);
    }
    Q_EMIT OnChange();
}
