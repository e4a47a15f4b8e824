#include "widgets/search_row.h"

#include "icons.h"
#include "theme.h"
#include "widgets/ink_label.h"
#include "widgets/page_frame.h"

#include <QHBoxLayout>
#include <QLineEdit>

SearchRow::SearchRow(const QString &hint, int count, std::function<void(const QString &)> onChanged,
                     QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kPageEdge, 10, kPageEdge, 4);
    row->setSpacing(12);
    field_ = new QLineEdit(this);
    field_->setPlaceholderText(hint);
    field_->setAccessibleName(hint);
    field_->setClearButtonEnabled(true);
    search_ = field_->addAction(makeIcon(Icon::Search, softInk(), 20), QLineEdit::LeadingPosition);
    // Denser than other fields. The focused border is 1 px wider on each side, so the
    // padding gives that pixel back: the field keeps its height and the list under the
    // row does not move when the search gets the focus.
    field_->setStyleSheet(QStringLiteral("QLineEdit { padding-top: 6px; padding-bottom: 6px; }"
                                         "QLineEdit:focus { padding-top: 5px; padding-bottom: 5px; }"));
    // The icon is a picture: drawn again in the colours of a new theme.
    connect(&themeModeNotifier(), &ThemeModeNotifier::changed, this,
            [this] { search_->setIcon(makeIcon(Icon::Search, softInk(), 20)); });
    row->addWidget(field_, 1);
    count_ = new InkLabel(QString(), themeFont(TypeScale::count), ink(&Palette::muted), this);
    row->addWidget(count_);
    setCount(count);
    connect(field_, &QLineEdit::textChanged, this, [onChanged = std::move(onChanged)](const QString &text) {
        if (onChanged)
            onChanged(text);
    });
}

void SearchRow::setCount(int count)
{
    count_->setText(QStringLiteral("%1 ta").arg(count));
    count_->setMinimumWidth(count_->sizeHint().width());
}
