#include "ChildUnit/FindBar.h"

#include "platform/widgets/FlowLayout.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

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

    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(6, 4, 4, 4);
    outer->setSpacing(6);
    auto *rows = new QVBoxLayout;
    rows->setSpacing(4);
    outer->addLayout(rows, 1);

    findField_ = field(QStringLiteral("Найти"), 180);
    replaceField_ = field(QStringLiteral("Заменить на"), 180);
    lineField_ = field(QStringLiteral("Строка"), 90);
    lineField_->setValidator(new QIntValidator(1, std::numeric_limits<int>::max(), lineField_));

    auto *findLabel = new QLabel(QStringLiteral("Найти:"));
    auto *replaceLabel = new QLabel(QStringLiteral("Заменить на:"));
    auto *lineLabel = new QLabel(QStringLiteral("Строка:"));
    findLabel->setBuddy(findField_);
    replaceLabel->setBuddy(replaceField_);
    lineLabel->setBuddy(lineField_);
    // The fields of the find and replace rows line up.
    const int labelWidth = std::max(findLabel->sizeHint().width(), replaceLabel->sizeHint().width());
    findLabel->setMinimumWidth(labelWidth);
    replaceLabel->setMinimumWidth(labelWidth);

    findNext_ = button(QStringLiteral("Найти далее"));
    findPrevious_ = button(QStringLiteral("Найти ранее"));
    replace_ = button(QStringLiteral("Заменить"));
    replaceAll_ = button(QStringLiteral("Заменить все"));
    goToLine_ = button(QStringLiteral("Перейти"));
    cancel_ = button(QStringLiteral("Отмена"));
    caseSensitive_ = checkBox(QStringLiteral("С учётом регистра"));
    wholeWord_ = checkBox(QStringLiteral("Слово целиком"));
    regex_ = checkBox(QStringLiteral("Регулярное выражение"));
    status_ = new QLabel;
    status_->setObjectName(QStringLiteral("FindStatus"));
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    position_ = new QLabel;
    position_->setObjectName(QStringLiteral("LinePosition"));
    progress_ = new QProgressBar;
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    progress_->setFixedWidth(140);
    progress_->setAccessibleName(QStringLiteral("Замена"));

    // A field stays with its label; the rest wraps one by one where the width runs out.
    findRow_ = AddRow(this);
    Group(findRow_, {findLabel, findField_});
    for (QWidget *widget : std::initializer_list<QWidget *>{findNext_, findPrevious_, caseSensitive_, wholeWord_,
                                                            regex_, status_})
        findRow_->layout()->addWidget(widget);
    replaceRow_ = AddRow(this);
    Group(replaceRow_, {replaceLabel, replaceField_});
    replaceRow_->layout()->addWidget(replace_);
    replaceRow_->layout()->addWidget(replaceAll_);
    progressGroup_ = Group(replaceRow_, {progress_, cancel_});
    progressGroup_->hide();
    lineRow_ = AddRow(this);
    Group(lineRow_, {lineLabel, lineField_});
    lineRow_->layout()->addWidget(goToLine_);
    lineRow_->layout()->addWidget(position_);
    for (QWidget *row : {findRow_, replaceRow_, lineRow_})
        rows->addWidget(row);

    close_ = new QToolButton;
    close_->setObjectName(QStringLiteral("FindBarClose"));
    close_->setAccessibleName(QStringLiteral("Закрыть"));
    close_->setToolTip(QStringLiteral("Закрыть"));
    close_->setText(QStringLiteral("✕"));
    close_->setAutoRaise(true);
    close_->setFocusPolicy(Qt::StrongFocus);
    outer->addWidget(close_, 0, Qt::AlignTop);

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

QWidget *FindBar::AddRow(QWidget *parent)
{
    auto *row = new QWidget(parent);
    new FlowLayout(row, 6);
    return row;
}

QWidget *FindBar::Group(QWidget *row, const QList<QWidget *> &widgets)
{
    auto *group = new QWidget(row);
    auto *layout = new QHBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    for (QWidget *widget : widgets)
        layout->addWidget(widget);
    row->layout()->addWidget(group);
    return group;
}

void FindBar::SetMode(Mode mode)
{
    mode_ = mode;
    findRow_->setVisible(mode != Mode::Line);
    replaceRow_->setVisible(mode == Mode::Replace);
    lineRow_->setVisible(mode == Mode::Line);
}

void FindBar::SetStatus(const QString &text, bool failed)
{
    status_->setText(text);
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
