#pragma once

#include "platform/widgets/Font.h"

#include <QByteArray>
#include <QPlainTextEdit>
#include <QString>

class TMemo;

/**
 * The text area's whole text, read and replaced in one piece as bytes of
 * the single-byte code page with CR LF between lines. It neither splits the
 * text into lines nor joins them, so nothing is added after the last line.
 */
class TMemoStrings
{
public:
    explicit TMemoStrings(TMemo &memo);

    /** The text as it will be saved. */
    QByteArray Text() const;

    /**
     * Replaces the whole text. Line breaks are brought to CR LF first; a
     * text equal to the current one changes nothing. Otherwise the bytes up
     * to the first NUL are taken in and OnChange runs once. A text beyond
     * the capacity fails with EInvalidOperation before anything changes.
     */
    void SetText(const QByteArray &text);

    /** Reads a text file whole into the text area (see SetText). */
    void LoadFromFile(const QString &fileName);

    /** Writes the text byte for byte, nothing added. */
    void SaveToFile(const QString &fileName) const;

private:
    /** Replaces the text with one whose line breaks are CR LF already, unless it is the same. */
    void takeIn(const QByteArray &normalized);

    TMemo &memo_;
};

/**
 * The multi-line text area of a document window, and the one place that
 * knows the editing widget. It holds only characters of the single-byte
 * code page: whatever is typed, pasted, dropped or loaded that the code
 * page lacks becomes "?" as it enters, so what is shown is what is saved.
 * Long lines wrap at the width; there are no scroll bars; Tab does not type.
 */
class TMemo : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit TMemo(QWidget *parent = nullptr);

    TMemoStrings Lines;

    /** Free for the owner's use; the document window keeps its modified flag here. */
    int Tag = 0;

    const TFont &Font() const { return font_; }
    /** Restyles the whole text; the text itself does not change. */
    void SetFont(const TFont &font);

    /** Length of the selection in characters. */
    int SelLength() const;

Q_SIGNALS:
    /** Every change of the text; once for a whole-text replacement. */
    void OnChange();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    QMimeData *createMimeDataFromSelection() const override;

private:
    friend class TMemoStrings;

    void documentContentsChange(int position, int charsRemoved, int charsAdded);
    void replaceText(const QByteArray &text);

    TFont font_;
    bool replacing_ = false;
};
