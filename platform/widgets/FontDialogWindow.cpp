/*
 * Builds the font dialog's controls, fills them from the shown font and reads the user's choice
 * back out of them. The choice is not stored anywhere: CurrentChoice assembles it from the
 * controls on demand, and both the sample and the final font come from it. Kept beside the
 * controls are the shown font and whether a colour or a script was picked. The face and size boxes
 * and their lists update each other through the slots, with syncing_ stopping the echo. Controls
 * have to be created before they are filled, and filled before the font is shown in them.
 */
#include "platform/widgets/FontDialogWindow.h"

#include "platform/widgets/Application.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>

namespace {

struct NamedColour
{
    const char16_t *name;
    TColor colour;
};

const std::array<NamedColour, 16> standardColours = {{
    {u"Черный", clBlack},
    {u"Бордовый", clMaroon},
    {u"Зеленый", clGreen},
    {u"Оливковый", clOlive},
    {u"Темно-синий", clNavy},
    {u"Фиолетовый", clPurple},
    {u"Сине-зеленый", clTeal},
    {u"Серый", clGray},
    {u"Серебристый", clSilver},
    {u"Красный", clRed},
    {u"Ярко-зеленый", clLime},
    {u"Желтый", clYellow},
    {u"Синий", clBlue},
    {u"Фуксия", clFuchsia},
    {u"Голубой", clAqua},
    {u"Белый", clWhite},
}};

// A character set together with the writing system that tells whether a face covers it. Several
// sets share Latin, so the test is coarse: a face with Latin counts as having the Turkish and
// Baltic sets too.
struct Script
{
    const char16_t *name;
    TFontCharset charset;
    QFontDatabase::WritingSystem writingSystem;
};

const std::array<Script, 12> scripts = {{
    {u"Западный", ANSI_CHARSET, QFontDatabase::Latin},
    {u"Кириллица", RUSSIAN_CHARSET, QFontDatabase::Cyrillic},
    {u"Центральноевропейский", 238, QFontDatabase::Latin},
    {u"Греческий", 161, QFontDatabase::Greek},
    {u"Турецкий", 162, QFontDatabase::Latin},
    {u"Балтийский", 186, QFontDatabase::Latin},
    {u"Иврит", 177, QFontDatabase::Hebrew},
    {u"Арабский", 178, QFontDatabase::Arabic},
    {u"Вьетнамский", 163, QFontDatabase::Vietnamese},
    {u"Тайский", 222, QFontDatabase::Thai},
    {u"Символ", SYMBOL_CHARSET, QFontDatabase::Symbol},
    {u"OEM/DOS", 255, QFontDatabase::Latin},
}};

const std::array<int, 16> listedPoints = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

struct NamedStyle
{
    const char16_t *name;
    TFontStyles style;
};

// Every combination of bold and italic has a row, which ShowFont relies on to find one for any
// font.
const std::array<NamedStyle, 4> styles = {{
    {u"Обычный", {}},
    {u"Курсив", fsItalic},
    {u"Полужирный", fsBold},
    {u"Полужирный курсив", fsBold | fsItalic},
}};

// Colour and script entries carry their value, and whether picking them is a
// pick: the entry that stands for a value outside the list is not.
constexpr int valueRole = Qt::UserRole;
constexpr int listedRole = Qt::UserRole + 1;
// Set only on the entries made from the scripts table. The entry for a character set outside it
// has none, so listedRole must be checked before this is read.
constexpr int writingSystemRole = Qt::UserRole + 2;

QString text(const char16_t *s)
{
    return QString::fromUtf16(s);
}

QIcon swatch(const QColor &colour)
{
    QPixmap pixmap(24, 12);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    painter.setBrush(colour);
    // A one-pixel outline reaches one pixel beyond the given width and height, so 23 by 11 just
    // fits the 24 by 12 pixmap.
    painter.drawRect(0, 0, pixmap.width() - 1, pixmap.height() - 1);
    return QIcon(pixmap);
}

QListWidget *newList(const QString &name, int width)
{
    auto *list = new QListWidget;
    list->setObjectName(name);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setFixedSize(width, 118);
    return list;
}

QLineEdit *newEdit(const QString &name, int width)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setFixedWidth(width);
    return edit;
}

/** A family as fonts name it: Qt adds " [foundry]" where two foundries share one. */
QString withoutFoundry(const QString &family)
{
    // Only a bracket that closes the name is cut: "Courier [x]" becomes "Courier". A name that
    // starts with the bracket stays whole instead of becoming empty.
    const int bracket = family.indexOf(QStringLiteral(" ["));
    return bracket > 0 && family.endsWith(u']') ? family.left(bracket) : family;
}

/** Adds a colour or script entry with its value and whether picking it counts as a pick; returns its index. */
int addChoice(QComboBox *combo, const QString &caption, int value, bool listed, const QIcon &icon = QIcon())
{
    // Taken before the entry is added, when the count equals the position the new entry will get.
    const int index = combo->count();
    combo->addItem(icon, caption);
    combo->setItemData(index, value, valueRole);
    combo->setItemData(index, listed, listedRole);
    return index;
}

QLabel *newLabel(const QString &caption, QWidget *buddy)
{
    auto *label = new QLabel(caption);
    label->setBuddy(buddy);
    return label;
}

/** The item whose text begins with the typed text, without regard to case. */
QListWidgetItem *firstStartingWith(QListWidget *list, const QString &typed)
{
    // Every text begins with the empty one, so without this check clearing the box would select
    // the first face.
    if (typed.isEmpty())
        return nullptr;
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->text().startsWith(typed, Qt::CaseInsensitive))
            return list->item(row);
    }
    return nullptr;
}

} // namespace

FontDialogWindow::FontDialogWindow(const TFont &font, QWidget *parent)
    : QDialog(parent)
    , shown_(font)
{
    setObjectName(QStringLiteral("FontDialog"));
    setWindowTitle(QStringLiteral("Шрифт"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    CreateControls();
    FillFaces();
    FillColours();
    FillScripts();
    ShowFont();
}

TFont FontDialogWindow::ChosenFont() const
{
    // Reads the controls as they stand, so it also works after exec() has returned, for as long as
    // the window exists.
    return CurrentChoice().AppliedTo(shown_);
}

// Creates the widgets, lays them out and connects them. They start without a parent; the layouts
// hand them over to the window, which then deletes them. The style and size rows are added before
// the signals are connected, so filling them calls no slot.
void FontDialogWindow::CreateControls()
{
    const int faceWidth = 190;
    const int styleWidth = 150;
    const int sizeWidth = 64;
    faceEdit_ = newEdit(QStringLiteral("FaceEdit"), faceWidth);
    faceList_ = newList(QStringLiteral("FaceList"), faceWidth);
    styleEdit_ = newEdit(QStringLiteral("StyleEdit"), styleWidth);
    // The box only mirrors the style list, so it needs no slot for typed text.
    styleEdit_->setReadOnly(true);
    styleList_ = newList(QStringLiteral("StyleList"), styleWidth);
    sizeEdit_ = newEdit(QStringLiteral("SizeEdit"), sizeWidth);
    sizeList_ = newList(QStringLiteral("SizeList"), sizeWidth);

    for (const NamedStyle &style : styles) {
        // Naming the list in the constructor appends the item and makes the list its owner.
        auto *item = new QListWidgetItem(text(style.name), styleList_);
        item->setData(valueRole, int(style.style));
    }
    for (int points : listedPoints)
        new QListWidgetItem(QString::number(points), sizeList_);

    strikeOutCheck_ = new QCheckBox(QStringLiteral("Зачеркнутый"));
    strikeOutCheck_->setObjectName(QStringLiteral("StrikeOutCheck"));
    underlineCheck_ = new QCheckBox(QStringLiteral("Подчеркнутый"));
    underlineCheck_->setObjectName(QStringLiteral("UnderlineCheck"));
    colourCombo_ = new QComboBox;
    colourCombo_->setObjectName(QStringLiteral("ColorCombo"));
    colourCombo_->setIconSize(QSize(24, 12));

    effectsBox_ = new QGroupBox(QStringLiteral("Видоизменение"));
    effectsBox_->setObjectName(QStringLiteral("EffectsBox"));
    auto *effects = new QVBoxLayout(effectsBox_);
    effects->addWidget(strikeOutCheck_);
    effects->addWidget(underlineCheck_);
    effects->addSpacing(6);
    effects->addWidget(newLabel(QStringLiteral("Цвет:"), colourCombo_));
    effects->addWidget(colourCombo_);
    effects->addStretch();

    sampleLabel_ = new QLabel;
    sampleLabel_->setObjectName(QStringLiteral("SampleLabel"));
    sampleLabel_->setAlignment(Qt::AlignCenter);
    // A large size must not grow the dialog: the sample is clipped to its box.
    sampleLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    // With an ignored size policy the text has no say in the label's size, so this minimum
    // reserves the room for the sample.
    sampleLabel_->setMinimumSize(190, 56);
    // Without this the label would not paint the background colour that UpdateSample puts into its
    // palette.
    sampleLabel_->setAutoFillBackground(true);
    sampleBox_ = new QGroupBox(QStringLiteral("Образец"));
    sampleBox_->setObjectName(QStringLiteral("SampleBox"));
    auto *sample = new QVBoxLayout(sampleBox_);
    sample->addWidget(sampleLabel_);

    scriptCombo_ = new QComboBox;
    scriptCombo_->setObjectName(QStringLiteral("ScriptCombo"));

    okButton_ = new QPushButton(QStringLiteral("ОК"));
    okButton_->setObjectName(QStringLiteral("OkButton"));
    okButton_->setDefault(true);
    cancelButton_ = new QPushButton(QStringLiteral("Отмена"));
    cancelButton_->setObjectName(QStringLiteral("CancelButton"));
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(okButton_);
    buttons->addWidget(cancelButton_);
    buttons->addStretch();

    auto *scriptColumn = new QVBoxLayout;
    scriptColumn->addWidget(sampleBox_);
    scriptColumn->addWidget(newLabel(QStringLiteral("Набор символов:"), scriptCombo_));
    scriptColumn->addWidget(scriptCombo_);
    scriptColumn->addStretch();

    auto *grid = new QGridLayout(this);
    grid->setHorizontalSpacing(10);
    grid->addWidget(newLabel(QStringLiteral("Шрифт:"), faceEdit_), 0, 0);
    grid->addWidget(newLabel(QStringLiteral("Начертание:"), styleList_), 0, 1);
    grid->addWidget(newLabel(QStringLiteral("Размер:"), sizeEdit_), 0, 2);
    grid->addWidget(faceEdit_, 1, 0);
    grid->addWidget(styleEdit_, 1, 1);
    grid->addWidget(sizeEdit_, 1, 2);
    grid->addWidget(faceList_, 2, 0);
    grid->addWidget(styleList_, 2, 1);
    grid->addWidget(sizeList_, 2, 2);
    // The buttons span rows 0 to 2, beside the captions, boxes and lists; below them the script
    // column spans columns 1 to 3.
    grid->addLayout(buttons, 0, 3, 3, 1);
    grid->addWidget(effectsBox_, 3, 0);
    grid->addLayout(scriptColumn, 3, 1, 1, 3);
    grid->setVerticalSpacing(2);
    // Holds the window at the layout's size hint, so the user cannot resize it.
    grid->setSizeConstraint(QLayout::SetFixedSize);

    // Each call places its second widget right after its first, so the chain has to be built from
    // front to back.
    setTabOrder(faceEdit_, faceList_);
    setTabOrder(faceList_, styleEdit_);
    setTabOrder(styleEdit_, styleList_);
    setTabOrder(styleList_, sizeEdit_);
    setTabOrder(sizeEdit_, sizeList_);
    setTabOrder(sizeList_, strikeOutCheck_);
    setTabOrder(strikeOutCheck_, underlineCheck_);
    setTabOrder(underlineCheck_, colourCombo_);
    setTabOrder(colourCombo_, scriptCombo_);
    setTabOrder(scriptCombo_, okButton_);
    setTabOrder(okButton_, cancelButton_);

    // textEdited reports typing but not setText, so the list slots can write into the boxes
    // without setting off the typing slots.
    connect(faceEdit_, &QLineEdit::textEdited, this, guardedSlot(this, &FontDialogWindow::FaceTyped));
    connect(faceList_, &QListWidget::currentItemChanged, this, guardedSlot(this, &FontDialogWindow::FaceSelected));
    connect(styleList_, &QListWidget::currentItemChanged, this, guardedSlot(this, &FontDialogWindow::StyleSelected));
    connect(sizeEdit_, &QLineEdit::textEdited, this, guardedSlot(this, &FontDialogWindow::SizeTyped));
    connect(sizeList_, &QListWidget::currentItemChanged, this, guardedSlot(this, &FontDialogWindow::SizeSelected));
    connect(strikeOutCheck_, &QCheckBox::toggled, this, guardedSlot(this, &FontDialogWindow::UpdateSample));
    connect(underlineCheck_, &QCheckBox::toggled, this, guardedSlot(this, &FontDialogWindow::UpdateSample));
    // activated reports a pick by the user but not setCurrentIndex. ShowFont and FitScriptToFace
    // can therefore move the combo boxes without that counting as a pick.
    connect(colourCombo_, qOverload<int>(&QComboBox::activated), this,
            guardedSlot(this, &FontDialogWindow::ColourPicked));
    connect(scriptCombo_, qOverload<int>(&QComboBox::activated), this,
            guardedSlot(this, &FontDialogWindow::ScriptPicked));
    connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
}

void FontDialogWindow::FillFaces()
{
    QStringList faces;
    for (const QString &family : QFontDatabase::families()) {
        if (!QFontDatabase::isPrivateFamily(family))
            faces += withoutFoundry(family);
    }
    // With the foundry stripped, "Courier [a]" and "Courier [b]" are both "Courier"; one of them
    // is kept.
    faces.removeDuplicates();
    // The shown face is offered even where the system lacks it.
    bool listed = false;
    for (const QString &face : faces)
        listed = listed || sameFace(face, shown_.Name);
    if (!listed && !shown_.Name.isEmpty())
        faces += shown_.Name;
    // Sorting comes after the shown face is added, so that it lands in its alphabetical place. The
    // order also decides which face FaceTyped finds first for a typed beginning.
    faces.sort(Qt::CaseInsensitive);
    faceList_->addItems(faces);
}

void FontDialogWindow::FillColours()
{
    // Raw values are compared, not the colours they come out as: clWindowText is not in the list
    // even where the palette makes it black.
    bool listed = false;
    for (const NamedColour &entry : standardColours)
        listed = listed || entry.colour == shown_.Color;
    // A colour outside the list (the system's text colour, say) stands as an
    // entry of its own; choosing it keeps the colour as it is.
    if (!listed)
        addChoice(colourCombo_, QStringLiteral("Другой"), shown_.Color, false, swatch(toQColor(shown_.Color, palette())));
    for (const NamedColour &entry : standardColours)
        addChoice(colourCombo_, text(entry.name), entry.colour, true, swatch(toQColor(entry.colour, palette())));
}

void FontDialogWindow::FillScripts()
{
    bool listed = false;
    for (const Script &script : scripts)
        listed = listed || script.charset == shown_.Charset;
    // DEFAULT_CHARSET is not in the table, so a font with the default set gets this extra first
    // entry. Like the extra colour, it does not count as a pick.
    if (!listed)
        addChoice(scriptCombo_,
                  shown_.Charset == DEFAULT_CHARSET ? QStringLiteral("По умолчанию")
                                                    : QStringLiteral("Другой (%1)").arg(shown_.Charset),
                  shown_.Charset, false);
    for (const Script &script : scripts) {
        const int index = addChoice(scriptCombo_, text(script.name), script.charset, true);
        scriptCombo_->setItemData(index, int(script.writingSystem), writingSystemRole);
    }
}

// Puts the shown font into the filled controls. The fill methods have made sure that its colour
// and character set have entries and that a face with a name has a row.
void FontDialogWindow::ShowFont()
{
    // Keeps FaceSelected from acting on the row set below while the other controls are not yet
    // set. StyleSelected does not look at the flag and draws the sample early; ChoiceChanged at
    // the end draws it again from the complete state.
    syncing_ = true;
    for (int row = 0; row < faceList_->count(); ++row) {
        if (sameFace(faceList_->item(row)->text(), shown_.Name)) {
            faceList_->setCurrentRow(row);
            break;
        }
    }
    // No row is current when the font has no face name; the box then takes that empty name.
    faceEdit_->setText(faceList_->currentItem() ? faceList_->currentItem()->text() : shown_.Name);

    // Underline and strike-out have check boxes of their own and would spoil the comparison. What
    // is left is one of the four values in styles, so a row is found and the current item below is
    // not null.
    const TFontStyles shape = shown_.Style & (fsBold | fsItalic);
    for (int row = 0; row < styleList_->count(); ++row) {
        if (TFontStyles(styleList_->item(row)->data(valueRole).toInt()) == shape)
            styleList_->setCurrentRow(row);
    }
    styleEdit_->setText(styleList_->currentItem()->text());

    // A height of 0 gives an empty text, which keeps the OK button disabled until a size is
    // entered.
    sizeEdit_->setText(pointsOfHeight(shown_.Height));
    syncing_ = false;
    // setText does not emit textEdited, so the slot is called by hand to select the matching size
    // row. It raises and clears syncing_ itself, which is why the flag is dropped first.
    SizeTyped(sizeEdit_->text());

    strikeOutCheck_->setChecked(shown_.Style.testFlag(fsStrikeOut));
    underlineCheck_->setChecked(shown_.Style.testFlag(fsUnderline));
    // findData cannot fail here: FillColours added an entry for exactly this value if the standard
    // list had none.
    colourCombo_->setCurrentIndex(colourCombo_->findData(shown_.Color, valueRole));
    scriptCombo_->setCurrentIndex(scriptCombo_->findData(shown_.Charset, valueRole));

    faceList_->scrollToItem(faceList_->currentItem(), QAbstractItemView::PositionAtCenter);
    ChoiceChanged();
}

// Moves the list to the first face that begins with the typed text but leaves the box alone. After
// "Cou" the list may stand on "Courier" while CurrentFace still returns "Cou".
void FontDialogWindow::FaceTyped(const QString &typed)
{
    if (QListWidgetItem *match = firstStartingWith(faceList_, typed.trimmed())) {
        // Without the flag FaceSelected would write the full name into the box while the user is
        // still typing.
        syncing_ = true;
        faceList_->setCurrentItem(match);
        faceList_->scrollToItem(match);
        syncing_ = false;
    }
    FitScriptToFace();
    ChoiceChanged();
}

void FontDialogWindow::FaceSelected(QListWidgetItem *item)
{
    // The item is null when the list is left without a current row; there is no name to take over
    // then.
    if (syncing_ || !item)
        return;
    faceEdit_->setText(item->text());
    FitScriptToFace();
    ChoiceChanged();
}

void FontDialogWindow::StyleSelected(QListWidgetItem *item)
{
    if (!item)
        return;
    styleEdit_->setText(item->text());
    // The style has no bearing on the OK button, so drawing the sample again is enough.
    UpdateSample();
}

void FontDialogWindow::SizeTyped(const QString &typed)
{
    syncing_ = true;
    // The whole text has to match: "10" selects its row, "10,5" selects none.
    const QList<QListWidgetItem *> matches = sizeList_->findItems(typed.trimmed(), Qt::MatchExactly);
    if (matches.isEmpty()) {
        // The old row must not stay current. After 12 is replaced by a typed 13, a click on 12 has
        // to be a change again, or SizeSelected would not be called and the box would keep 13.
        sizeList_->setCurrentItem(nullptr);
        sizeList_->clearSelection();
    } else {
        sizeList_->setCurrentItem(matches.first());
        sizeList_->scrollToItem(matches.first());
    }
    syncing_ = false;
    ChoiceChanged();
}

void FontDialogWindow::SizeSelected(QListWidgetItem *item)
{
    if (syncing_ || !item)
        return;
    sizeEdit_->setText(item->text());
    ChoiceChanged();
}

void FontDialogWindow::ColourPicked(int index)
{
    // Picking the entry for a colour outside the list sets this back to false. After red and then
    // that entry, the font keeps its own colour.
    colourPicked_ = colourCombo_->itemData(index, listedRole).toBool();
    UpdateSample();
}

void FontDialogWindow::ScriptPicked(int index)
{
    // While this is true, FitScriptToFace leaves the script alone; picking the entry for a set
    // outside the table clears it again.
    scriptPicked_ = scriptCombo_->itemData(index, listedRole).toBool();
    UpdateSample();
}

// Moves the script box without marking a pick. The script still reaches the result, because
// AppliedTo takes the character set whenever the face differs from the shown one.
void FontDialogWindow::FitScriptToFace()
{
    const QString face = CurrentFace();
    // The shown face keeps its own character set in AppliedTo, and a script the user picked is not
    // overridden.
    if (sameFace(face, shown_.Name) || scriptPicked_)
        return;
    const QList<QFontDatabase::WritingSystem> supported = QFontDatabase::writingSystems(face);
    // The entry for a set outside the table skips this test and goes on to the search, so with
    // another face a default character set gives way to a definite one.
    if (scriptCombo_->currentData(listedRole).toBool()) {
        const auto shownScript = QFontDatabase::WritingSystem(scriptCombo_->currentData(writingSystemRole).toInt());
        // A face the system lacks is drawn by a substitute: assume it has the script.
        if (supported.isEmpty() || supported.contains(shownScript))
            return;
    }
    // Cyrillic is tried first, then Western, then symbols: a face with Latin alone fails the first
    // and gets the second. A face the system does not know passes at once and gets Cyrillic. If
    // none of the three fits, the box stays as it is.
    for (TFontCharset preferred : {RUSSIAN_CHARSET, ANSI_CHARSET, SYMBOL_CHARSET}) {
        for (const Script &script : scripts) {
            if (script.charset == preferred
                && (supported.isEmpty() || supported.contains(script.writingSystem))) {
                scriptCombo_->setCurrentIndex(scriptCombo_->findData(preferred, valueRole));
                return;
            }
        }
    }
}

// For changes of face or size, the two values the OK button depends on.
void FontDialogWindow::ChoiceChanged()
{
    UpdateSample();
    UpdateOkButton();
}

void FontDialogWindow::UpdateSample()
{
    const FontChoice choice = CurrentChoice();
    TFont font = choice.AppliedTo(shown_);
    // AppliedTo keeps the shown font's character set and colour unless they were picked or the
    // face changed. The sample follows the two combo boxes instead, so both are set again here.
    font.Charset = choice.Charset;
    font.Color = choice.Color;
    if (font.Height == 0)
        font.Height = shown_.Height;
    sampleLabel_->setFont(font.toQFont());
    QPalette colours = sampleLabel_->palette();
    colours.setColor(QPalette::WindowText, toQColor(font.Color, palette()));
    // The system text colour comes from the palette's Text role, which belongs on Base. Both
    // colours are looked up in the window's palette, not in the label's, which earlier calls have
    // already altered.
    colours.setColor(QPalette::Window, palette().color(QPalette::Base));
    sampleLabel_->setPalette(colours);
    // The character set decides only the sample's letters, since toQFont does not pass it on. The
    // default set is shown with Cyrillic ones.
    const bool cyrillic = font.Charset == RUSSIAN_CHARSET || font.Charset == DEFAULT_CHARSET;
    sampleLabel_->setText(cyrillic ? QStringLiteral("АаБбЯя") : QStringLiteral("AaBbYyZz"));
}

void FontDialogWindow::UpdateOkButton()
{
    // A face that is not in the list is accepted; only an empty name or a size such as "0,5" or
    // "abc" disables the button.
    okButton_->setEnabled(!CurrentFace().isEmpty() && parsePoints(sizeEdit_->text()) > 0);
}

FontChoice FontDialogWindow::CurrentChoice() const
{
    FontChoice choice;
    choice.Face = CurrentFace();
    const double points = parsePoints(sizeEdit_->text());
    // While the size is empty or half typed, the shown height stands in and the sample can still
    // be drawn. "10,5" is 10.5 points and gives -14.
    choice.Height = points > 0 ? heightOfPoints(points) : shown_.Height;
    choice.Style = CurrentStyle();
    choice.Charset = CurrentCharset();
    choice.ScriptPicked = scriptPicked_;
    choice.Color = CurrentColour();
    choice.ColorPicked = colourPicked_;
    return choice;
}

QString FontDialogWindow::CurrentFace() const
{
    const QString typed = faceEdit_->text().trimmed();
    // A typed name that is a listed face takes the list's spelling.
    for (int row = 0; row < faceList_->count(); ++row) {
        // With "Courier" in the list, a typed "courier" comes back as "Courier".
        if (sameFace(faceList_->item(row)->text(), typed))
            return faceList_->item(row)->text();
    }
    return typed;
}

TFontStyles FontDialogWindow::CurrentStyle() const
{
    TFontStyles style;
    // The row carries bold and italic; the check boxes add the two flags that ShowFont masked off.
    if (const QListWidgetItem *item = styleList_->currentItem())
        style = TFontStyles(item->data(valueRole).toInt());
    if (strikeOutCheck_->isChecked())
        style |= fsStrikeOut;
    if (underlineCheck_->isChecked())
        style |= fsUnderline;
    return style;
}

TFontCharset FontDialogWindow::CurrentCharset() const
{
    // Entries hold the set as an int, but each value began as a TFontCharset, so narrowing it
    // loses nothing.
    return TFontCharset(scriptCombo_->currentData(valueRole).toInt());
}

TColor FontDialogWindow::CurrentColour() const
{
    // System colours have 0xFF in the high byte and are negative as an int; they pass through the
    // entry unchanged.
    return TColor(colourCombo_->currentData(valueRole).toInt());
}
