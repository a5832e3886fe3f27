#include "ChildUnit/FindBar.h"

#include "platform/widgets/FlowLayout.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>

namespace {

/** The least a field keeps in a narrow window, and the least it should have beside its buttons. */
constexpr int FieldLeast = 100;
constexpr int FieldWanted = 180;

QLineEdit *field(const QString &name, int width)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setAccessibleName(name);
    edit->setMinimumWidth(width);
    edit->setClearButtonEnabled(false);
    return edit;
}

QPushButton *button(const QString &text)
{
    auto *made = new QPushButton(text);
    made->setAutoDefault(false);
    made->setFocusPolicy(Qt::StrongFocus);
    return made;
}

QCheckBox *checkBox(const QString &text)
{
    auto *made = new QCheckBox(text);
    made->setFocusPolicy(Qt::StrongFocus);
    return made;
}

/** Widgets side by side, going on in a new line where the width runs out. */
QWidget *flow(const QList<QWidget *> &widgets, int spacing)
{
    auto *row = new QWidget;
    auto *layout = new FlowLayout(row, spacing);
    for (QWidget *widget : widgets)
        layout->addWidget(widget);
    return row;
}

/** Widgets side by side that stay together. */
QWidget *group(const QList<QWidget *> &widgets)
{
    auto *made = new QWidget;
    auto *layout = new QHBoxLayout(made);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    for (QWidget *widget : widgets)
        layout->addWidget(widget);
    return made;
}

/** Buttons one above the other get one width, so that the fields beside them line up. */
void sameWidth(QWidget *a, QWidget *b)
{
    const int width = std::max(a->sizeHint().width(), b->sizeHint().width());
    a->setMinimumWidth(width);
    b->setMinimumWidth(width);
}

/** Shift held with Return: the other direction. */
bool shiftHeld()
{
    return QApplication::keyboardModifiers() & Qt::ShiftModifier;
}

} // namespace

FindBar::FindBar(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("FindBar"));
    setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

    findField_ = field(QStringLiteral("Найти"), FieldLeast);
    replaceField_ = field(QStringLiteral("Заменить на"), FieldLeast);
    lineField_ = field(QStringLiteral("Строка"), 90);
    lineField_->setValidator(new QIntValidator(1, std::numeric_limits<int>::max(), lineField_));

    findLabel_ = new QLabel(QStringLiteral("Найти:"));
    replaceLabel_ = new QLabel(QStringLiteral("Заменить на:"));
    auto *lineLabel = new QLabel(QStringLiteral("Строка:"));
    findLabel_->setBuddy(findField_);
    replaceLabel_->setBuddy(replaceField_);
    lineLabel->setBuddy(lineField_);
    // The label column keeps its width when the replace row comes and goes, so the find field stays put.
    const int labelWidth = std::max(findLabel_->sizeHint().width(), replaceLabel_->sizeHint().width());
    findLabel_->setMinimumWidth(labelWidth);
    replaceLabel_->setMinimumWidth(labelWidth);

    findNext_ = button(QStringLiteral("Найти далее"));
    findPrevious_ = button(QStringLiteral("Найти ранее"));
    replace_ = button(QStringLiteral("Заменить"));
    replaceAll_ = button(QStringLiteral("Заменить все"));
    sameWidth(findNext_, replace_);
    sameWidth(findPrevious_, replaceAll_);
    goToLine_ = button(QStringLiteral("Перейти"));
    cancel_ = button(QStringLiteral("Отмена"));
    caseSensitive_ = checkBox(QStringLiteral("С учётом регистра"));
    wholeWord_ = checkBox(QStringLiteral("Слово целиком"));
    regex_ = checkBox(QStringLiteral("Регулярное выражение"));

    // The status takes the width its place has, whatever it says, so that its text moves nothing.
    status_ = new QLabel;
    status_->setObjectName(QStringLiteral("FindStatus"));
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    status_->setWordWrap(true);
    status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    position_ = new QLabel;
    position_->setObjectName(QStringLiteral("LinePosition"));
    progress_ = new QProgressBar;
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    progress_->setMinimumWidth(60);
    progress_->setMaximumWidth(140);
    progress_->setAccessibleName(QStringLiteral("Замена"));

    findButtons_ = flow({findNext_, findPrevious_}, 6);
    replaceButtons_ = flow({replace_, replaceAll_}, 6);
    options_ = flow({caseSensitive_, wholeWord_, regex_}, 8);
    progressGroup_ = group({progress_, cancel_});
    progressGroup_->hide();
    statusPlace_ = group({status_, progressGroup_});
    static_cast<QHBoxLayout *>(statusPlace_->layout())->setStretch(0, 1);
    lineRow_ = flow({group({lineLabel, lineField_}), goToLine_, position_}, 6);

    close_ = new QToolButton;
    close_->setObjectName(QStringLiteral("FindBarClose"));
    close_->setAccessibleName(QStringLiteral("Закрыть"));
    close_->setToolTip(QStringLiteral("Закрыть"));
    close_->setText(QStringLiteral("✕"));
    close_->setAutoRaise(true);
    close_->setFocusPolicy(Qt::StrongFocus);

    grid_ = new QGridLayout(this);
    grid_->setContentsMargins(6, 4, 4, 4);
    grid_->setHorizontalSpacing(6);
    grid_->setVerticalSpacing(4);
    Arrange(width());

    // Tab goes along the find row, its check boxes, the replace row, the line row, then to the close button.
    const QList<QWidget *> tabOrder{findField_, findNext_,     findPrevious_, caseSensitive_, wholeWord_,
                                    regex_,     replaceField_, replace_,      replaceAll_,    cancel_,
                                    lineField_, goToLine_,     close_};
    for (qsizetype i = 1; i < tabOrder.size(); ++i)
        setTabOrder(tabOrder.at(i - 1), tabOrder.at(i));

    connect(findField_, &QLineEdit::textEdited, this, &FindBar::PatternChanged);
    for (QCheckBox *option : {caseSensitive_, wholeWord_, regex_})
        connect(option, &QCheckBox::toggled, this, &FindBar::PatternChanged);
    connect(findField_, &QLineEdit::returnPressed, this,
            [this] { Q_EMIT(shiftHeld() ? FindPreviousRequested() : FindNextRequested()); });
    connect(replaceField_, &QLineEdit::returnPressed, this, &FindBar::ReplaceRequested);
    connect(lineField_, &QLineEdit::returnPressed, this, &FindBar::GoToLineRequested);
    connect(findNext_, &QPushButton::clicked, this, &FindBar::FindNextRequested);
    connect(findPrevious_, &QPushButton::clicked, this, &FindBar::FindPreviousRequested);
    connect(replace_, &QPushButton::clicked, this, &FindBar::ReplaceRequested);
    connect(replaceAll_, &QPushButton::clicked, this, &FindBar::ReplaceAllRequested);
    connect(goToLine_, &QPushButton::clicked, this, &FindBar::GoToLineRequested);
    connect(cancel_, &QPushButton::clicked, this, &FindBar::CancelRequested);
    connect(close_, &QToolButton::clicked, this, &FindBar::CloseRequested);

    SetMode(Mode::Find);
}

FindBar::Arrangement FindBar::ArrangementFor(int width) const
{
    const QMargins margins = grid_->contentsMargins();
    const int gap = grid_->horizontalSpacing();
    const int labels = std::max(findLabel_->sizeHint().width(), replaceLabel_->sizeHint().width());
    const int buttons = std::max(findButtons_->sizeHint().width(), replaceButtons_->sizeHint().width());
    const int rows = 2 * frameWidth() + margins.left() + margins.right() + labels + gap + FieldWanted + gap + buttons
        + gap + close_->sizeHint().width();
    if (width >= rows + gap + StatusWidth())
        return Arrangement::Wide;
    if (width >= rows)
        return Arrangement::Medium;
    return Arrangement::Narrow;
}

int FindBar::StatusWidth() const
{
    // "Поиск продолжен с начала: 1 234 из 5 678" on one line.
    return 42 * fontMetrics().averageCharWidth();
}

void FindBar::Arrange(int width)
{
    const Arrangement arrangement = ArrangementFor(width);
    if (arranged_ && arrangement == arrangement_)
        return;
    arranged_ = true;
    arrangement_ = arrangement;
    for (QWidget *widget : std::initializer_list<QWidget *>{findLabel_, findField_, findButtons_, options_,
                                                            replaceLabel_, replaceField_, replaceButtons_,
                                                            statusPlace_, lineRow_, close_})
        grid_->removeWidget(widget);
    for (int column = 0; column < grid_->columnCount(); ++column)
        grid_->setColumnStretch(column, 0);
    grid_->setColumnStretch(1, 1);
    const int line = status_->fontMetrics().lineSpacing();
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    const Qt::Alignment topRight = Qt::AlignRight | Qt::AlignTop;
    // The line row shows alone, in the find row's place (a cell may hold widgets that never show together).
    switch (arrangement) {
    case Arrangement::Wide:
        // Найти:       [...] [Найти далее] [Найти ранее] status  ×
        //              [ ] С учётом регистра [ ] Слово целиком [ ] Регулярное выражение
        // Заменить на: [...] [Заменить]    [Заменить все]
        grid_->addWidget(findLabel_, 0, 0, left);
        grid_->addWidget(findField_, 0, 1);
        grid_->addWidget(findButtons_, 0, 2, left);
        grid_->addWidget(statusPlace_, 0, 3);
        grid_->addWidget(options_, 1, 1, 1, 3);
        grid_->addWidget(replaceLabel_, 2, 0, left);
        grid_->addWidget(replaceField_, 2, 1);
        grid_->addWidget(replaceButtons_, 2, 2, left);
        grid_->addWidget(lineRow_, 0, 0, 1, 4);
        grid_->addWidget(close_, 0, 4, topRight);
        statusPlace_->setMinimumWidth(StatusWidth());
        status_->setFixedHeight(2 * line);
        break;
    case Arrangement::Medium:
        // The status in a row of its own under the replace row.
        grid_->addWidget(findLabel_, 0, 0, left);
        grid_->addWidget(findField_, 0, 1);
        grid_->addWidget(findButtons_, 0, 2, left);
        grid_->addWidget(options_, 1, 1, 1, 2);
        grid_->addWidget(replaceLabel_, 2, 0, left);
        grid_->addWidget(replaceField_, 2, 1);
        grid_->addWidget(replaceButtons_, 2, 2, left);
        grid_->addWidget(statusPlace_, 3, 1, 1, 2);
        grid_->addWidget(lineRow_, 0, 0, 1, 3);
        grid_->addWidget(close_, 0, 3, topRight);
        statusPlace_->setMinimumWidth(0);
        status_->setFixedHeight(line);
        break;
    case Arrangement::Narrow:
        // The buttons under their fields, at their right end; the check boxes and the status the whole width.
        grid_->addWidget(findLabel_, 0, 0, left);
        grid_->addWidget(findField_, 0, 1);
        grid_->addWidget(findButtons_, 1, 0, 1, 2, Qt::AlignRight | Qt::AlignVCenter);
        grid_->addWidget(options_, 2, 0, 1, 3);
        grid_->addWidget(replaceLabel_, 3, 0, left);
        grid_->addWidget(replaceField_, 3, 1);
        grid_->addWidget(replaceButtons_, 4, 0, 1, 2, Qt::AlignRight | Qt::AlignVCenter);
        grid_->addWidget(statusPlace_, 5, 0, 1, 3);
        grid_->addWidget(lineRow_, 0, 0, 1, 2);
        grid_->addWidget(close_, 0, 2, topRight);
        statusPlace_->setMinimumWidth(0);
        status_->setFixedHeight(2 * line);
        break;
    }
    // At once, not a frame later; the height the new arrangement needs goes to the window's layout.
    grid_->activate();
    updateGeometry();
}

QSize FindBar::minimumSizeHint() const
{
    // The narrow arrangement's width: the bar never makes its window wider.
    const QMargins margins = grid_->contentsMargins();
    const int gap = grid_->horizontalSpacing();
    const int labels = std::max(findLabel_->sizeHint().width(), replaceLabel_->sizeHint().width());
    const int widest = std::max({labels + gap + std::max(FieldLeast, findButtons_->minimumSizeHint().width()),
                                 options_->minimumSizeHint().width(), lineRow_->minimumSizeHint().width()});
    const int width
        = 2 * frameWidth() + margins.left() + margins.right() + widest + gap + close_->sizeHint().width();
    return QSize(width, QFrame::minimumSizeHint().height());
}

void FindBar::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    Arrange(width());
    ShowWhatFits();
}

void FindBar::ShowWhatFits()
{
    const bool cut = status_->height() < status_->heightForWidth(status_->width());
    status_->setAlignment(Qt::AlignLeft | (cut ? Qt::AlignTop : Qt::AlignVCenter));
    status_->setToolTip(cut ? status_->text() : QString());
}

void FindBar::SetMode(Mode mode)
{
    mode_ = mode;
    for (QWidget *widget : std::initializer_list<QWidget *>{findLabel_, findField_, findButtons_, options_, statusPlace_})
        widget->setVisible(mode != Mode::Line);
    for (QWidget *widget : std::initializer_list<QWidget *>{replaceLabel_, replaceField_, replaceButtons_})
        widget->setVisible(mode == Mode::Replace);
    lineRow_->setVisible(mode == Mode::Line);
}

void FindBar::SetStatus(const QString &text, bool failed)
{
    status_->setText(text);
    ShowWhatFits();
    // A pattern that finds nothing, or cannot be looked for, tints its field.
    QPalette colours = findField_->palette();
    colours.setColor(QPalette::Base, failed ? QColor(255, 214, 214) : palette().color(QPalette::Base));
    findField_->setPalette(colours);
}

QString FindBar::Status() const
{
    return status_->text();
}

void FindBar::SetPosition(const QString &text)
{
    position_->setText(text);
}

void FindBar::SetProgress(bool running, int permille)
{
    progressGroup_->setVisible(running);
    progress_->setValue(permille);
    replaceAll_->setEnabled(!running);
    replace_->setEnabled(!running);
}
