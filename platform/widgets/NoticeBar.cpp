#include "platform/widgets/NoticeBar.h"

#include "platform/widgets/Application.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>

namespace {

/** Screen readers present an alert as it appears: its name is what the bar says. */
class NoticeBarAccessible : public QAccessibleWidget
{
public:
    explicit NoticeBarAccessible(NoticeBar *bar)
        : QAccessibleWidget(bar, QAccessible::AlertMessage)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        const auto *bar = static_cast<const NoticeBar *>(widget());
        switch (kind) {
        case QAccessible::Name:
            return bar->Text();
        case QAccessible::Description:
            switch (bar->NoticeKind()) {
            case NoticeBar::Kind::Question:
                return QStringLiteral("Вопрос");
            case NoticeBar::Kind::Warning:
                return QStringLiteral("Внимание");
            case NoticeBar::Kind::Information:
                break;
            }
            return QStringLiteral("Сообщение");
        default:
            return QAccessibleWidget::text(kind);
        }
    }
};

QAccessibleInterface *noticeBarInterface(const QString &className, QObject *object)
{
    if (className == QLatin1String("NoticeBar") && object && object->isWidgetType())
        return new NoticeBarAccessible(static_cast<NoticeBar *>(object));
    return nullptr;
}

/**
 * A path has no spaces to wrap at: a break is allowed after each of its
 * separators, so that a long name wraps instead of widening the window.
 */
QString wrappable(const QString &text)
{
    QString shown;
    shown.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        shown += c;
        if (c == QLatin1Char('/') || c == QLatin1Char('.') || c == QLatin1Char('_') || c == QLatin1Char('-'))
            shown += QChar(0x200B);
    }
    return shown;
}

/** The narrowest text beside the buttons, in average characters. */
constexpr int TextBesideButtonsChars = 24;

} // namespace

NoticeBar::NoticeBar(QWidget *parent)
    : QFrame(parent)
    , layout_(new QGridLayout(this))
    , icon_(new QLabel(this))
    , label_(new QLabel(this))
    , buttonBox_(new QWidget(this))
    , buttonLayout_(new QHBoxLayout(buttonBox_))
{
    static const bool accessible = [] {
        QAccessible::installFactory(noticeBarInterface);
        return true;
    }();
    Q_UNUSED(accessible);

    setObjectName(QStringLiteral("NoticeBar"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    layout_->setContentsMargins(8, 6, 8, 6);
    layout_->setHorizontalSpacing(8);
    layout_->setVerticalSpacing(4);

    icon_->setObjectName(QStringLiteral("NoticeIcon"));
    icon_->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    label_->setObjectName(QStringLiteral("NoticeText"));
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    buttonLayout_->setContentsMargins(0, 0, 0, 0);
    buttonLayout_->setSpacing(6);

    layout_->addWidget(icon_, 0, 0, Qt::AlignTop);
    layout_->addWidget(label_, 0, 1);
    layout_->addWidget(buttonBox_, 0, 2, Qt::AlignRight | Qt::AlignVCenter);
    layout_->setColumnStretch(1, 1);
    hide();
}

void NoticeBar::Show(Kind kind, const QString &text, const QList<Choice> &choices, int defaultChoice)
{
    const bool wasShown = IsShown();
    const bool saysSomethingNew = !wasShown || kind != kind_ || text != text_;
    kind_ = kind;
    text_ = text;
    choices_ = choices;
    label_->setText(wrappable(text));
    // Read as it is written, without the breaks added for wrapping.
    label_->setAccessibleName(text);
    ShowIcon();

    // The same answers keep their buttons (a click mid-way answers what is
    // said now). Other answers get buttons made anew, and an old one mid-click
    // is no longer heard.
    QStringList texts;
    for (const Choice &choice : choices)
        texts.append(choice.text);
    if (!SameButtons(texts, defaultChoice))
        MakeButtons(texts, defaultChoice);
    Arrange(width());
    ShowWhatFits();

    if (!wasShown)
        show();
    else
        updateGeometry();
    update();

    if (saysSomethingNew && QAccessible::isActive()) {
        if (wasShown) {
            QAccessibleEvent renamed(this, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&renamed);
        }
        QAccessibleEvent alert(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
}

void NoticeBar::Prepare(const QStringList &choices, int defaultChoice)
{
    if (!IsShown() && !SameButtons(choices, defaultChoice))
        MakeButtons(choices, defaultChoice);
}

bool NoticeBar::SameButtons(const QStringList &choices, int defaultChoice) const
{
    if (choices.size() != buttons_.size())
        return false;
    for (int i = 0; i < choices.size(); ++i) {
        if (buttons_.at(i)->text() != choices.at(i) || buttons_.at(i)->isDefault() != (i == defaultChoice))
            return false;
    }
    return true;
}

void NoticeBar::MakeButtons(const QStringList &choices, int defaultChoice)
{
    const bool focusInside = isAncestorOf(QApplication::focusWidget());
    if (focusInside && parentWidget())
        parentWidget()->setFocus(Qt::OtherFocusReason);
    for (QPushButton *button : std::as_const(buttons_)) {
        button->hide();
        button->deleteLater();
    }
    buttons_.clear();
    for (int i = 0; i < choices.size(); ++i) {
        auto *button = new QPushButton(choices.at(i), buttonBox_);
        button->setObjectName(QStringLiteral("NoticeChoice%1").arg(i + 1));
        // Reached by Tab and by its access letter; a click does not take the keyboard from the text.
        button->setFocusPolicy(Qt::TabFocus);
        // Return presses the button that has the focus, as in a dialog.
        button->setAutoDefault(true);
        button->setDefault(i == defaultChoice);
        connect(button, &QPushButton::clicked, this, [this, button] { guarded([&] { Choose(buttons_.indexOf(button)); }); });
        buttonLayout_->addWidget(button);
        buttons_.append(button);
    }
    if (defaultChoice >= 0 && defaultChoice < buttons_.size()) {
        setFocusProxy(buttons_.at(defaultChoice));
        setFocusPolicy(Qt::TabFocus);
        if (focusInside)
            buttons_.at(defaultChoice)->setFocus(Qt::OtherFocusReason);
    } else {
        setFocusProxy(nullptr);
        setFocusPolicy(Qt::NoFocus);
    }
}

void NoticeBar::Dismiss()
{
    if (!IsShown())
        return;
    Hide();
    Q_EMIT Gone();
}

void NoticeBar::Choose(int index)
{
    if (!IsShown() || index < 0 || index >= choices_.size())
        return;
    // Taken first: the answer may show the bar again with other choices.
    const std::function<void()> chosen = choices_.at(index).chosen;
    Hide();
    Q_EMIT Gone();
    if (chosen)
        chosen();
}

void NoticeBar::Hide()
{
    // The focus goes back to what the window shows, never on to another control.
    if (isAncestorOf(QApplication::focusWidget()) && parentWidget())
        parentWidget()->setFocus(Qt::OtherFocusReason);
    hide();
    choices_.clear();
}

void NoticeBar::ShowIcon()
{
    QStyle::StandardPixmap pixmap = QStyle::SP_MessageBoxInformation;
    switch (kind_) {
    case Kind::Warning:
        pixmap = QStyle::SP_MessageBoxWarning;
        break;
    case Kind::Question:
        pixmap = QStyle::SP_MessageBoxQuestion;
        break;
    case Kind::Information:
        break;
    }
    const int size = style()->pixelMetric(QStyle::PM_ToolBarIconSize, nullptr, this);
    icon_->setPixmap(style()->standardIcon(pixmap, nullptr, this).pixmap(QSize(size, size), devicePixelRatio()));
    icon_->setFixedWidth(size);
}

void NoticeBar::Arrange(int width)
{
    const QMargins margins = layout_->contentsMargins();
    const int beside = margins.left() + margins.right() + icon_->width() + 2 * layout_->horizontalSpacing()
        + TextBesideButtonsChars * fontMetrics().averageCharWidth() + buttonBox_->sizeHint().width();
    const bool below = width < beside;
    if (below == buttonsBelow_)
        return;
    buttonsBelow_ = below;
    layout_->removeWidget(buttonBox_);
    if (below)
        layout_->addWidget(buttonBox_, 1, 1, 1, 2, Qt::AlignRight);
    else
        layout_->addWidget(buttonBox_, 0, 2, Qt::AlignRight | Qt::AlignVCenter);
    // At once, not a frame later; the height the new arrangement needs goes to the window's layout.
    layout_->activate();
    updateGeometry();
}

QSize NoticeBar::minimumSizeHint() const
{
    // A long text wraps and the buttons go below it: the bar never makes its window wider.
    const QMargins margins = layout_->contentsMargins();
    const QSize buttons = buttonBox_->minimumSizeHint();
    const int width = margins.left() + margins.right() + icon_->width() + layout_->horizontalSpacing()
        + std::max(buttons.width(), 4 * fontMetrics().averageCharWidth());
    return QSize(width, QFrame::minimumSizeHint().height());
}

QColor NoticeBar::Tint() const
{
    switch (kind_) {
    case Kind::Warning:
        return QColor(0xF6, 0x74, 0x00);
    case Kind::Question:
    case Kind::Information:
        break;
    }
    return palette().color(QPalette::Highlight);
}

void NoticeBar::paintEvent(QPaintEvent *)
{
    // The window's colours, tinted by the kind of the notice, inside a thin frame of the tint.
    const QColor tint = Tint();
    const QColor window = palette().color(QPalette::Window);
    const auto mix = [&](qreal share) {
        return QColor::fromRgbF(window.redF() * (1 - share) + tint.redF() * share,
                                window.greenF() * (1 - share) + tint.greenF() * share,
                                window.blueF() * (1 - share) + tint.blueF() * share);
    };
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(mix(0.6), 1));
    painter.setBrush(mix(0.18));
    painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 4, 4);
}

void NoticeBar::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    Arrange(width());
    ShowWhatFits();
}

void NoticeBar::ShowWhatFits()
{
    // A window too short for the whole text keeps its row of text to type
    // into: the notice's words are cut at the bottom, its buttons stay, and
    // the whole of it is in the tooltip.
    const bool cut = label_->height() < label_->heightForWidth(label_->width());
    label_->setAlignment(Qt::AlignLeft | (cut ? Qt::AlignTop : Qt::AlignVCenter));
    label_->setToolTip(cut ? text_ : QString());
}

void NoticeBar::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::StyleChange)
        ShowIcon();
}
