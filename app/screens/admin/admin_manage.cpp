/*
 * Builds the administration hub from one table of sections and tiles and draws it twice: as a flow
 * of cards for a wide window and as a column of list rows for a narrow one. Both versions sit in
 * one stack, and a resize only picks between them. The table depends on the active role, so
 * rebuild() renews role, table and both layouts together, and showEvent() calls it again when the
 * role differs. A click in either layout ends in open(), which builds the tile's page and shows it
 * as a detail.
 */
#include "screens/admin/admin_manage.h"

#include "api.h"
#include "core/roles.h"
#include "widgets/flow_layout.h"
#include "widgets/icon_tile.h"
#include "widgets/ink_label.h"
#include "widgets/list_card.h"
#include "widgets/page_frame.h"
#include "widgets/scroll_column.h"
#include "widgets/section_header.h"
#include "widgets/side_sheet.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

// The order here is the order on screen, since both layouts walk the list from front to back. A
// new tile needs a PageId that buildPage() can turn into a page; a new TileTone also needs a case
// in toneInk().
QList<ManageSection> manageSections(const QString &role)
{
    using T = TileTone;
    QList<ManageSection> sections{
        {QStringLiteral("Asosiy"),
         {{Icon::Payments, T::Money, QStringLiteral("To'lov qabul qilish"),
           QStringLiteral("Qarzli shifokorni tanlab, ishiga to'lov kiriting"), PageId::DoctorsPayment},
          {Icon::Build, T::Work, QStringLiteral("Texnik ish yaratish"), QStringLiteral("Bot ishlatmaydigan doktor uchun buyurtma"),
           PageId::TechOrder},
          {Icon::MedicalServices, T::People, QStringLiteral("Shifokorlar"), QStringLiteral("Ro'yxat, qarzlar"), PageId::Doctors},
          {Icon::Engineering, T::People, QStringLiteral("Ishchilar"), QStringLiteral("Ro'yxat, balanslar"), PageId::Workers},
          {Icon::LocalOffer, T::Catalogue, QStringLiteral("Narxlar va xizmatlar"),
           QStringLiteral("Narx o'zgartirish, yangi xizmat, aktiv/o'chiq"), PageId::ServicesAdmin},
          {Icon::Checklist, T::Work, QStringLiteral("Tasdiqlash (PDF)"),
           QStringLiteral("Tekshiruv kutayotgan loyiha-PDFlarni tasdiqlash/rad"), PageId::Approvals}}},
        {QStringLiteral("Moliya"),
         {{Icon::AccountBalance, T::Money, QStringLiteral("Moliya paneli"), QStringLiteral("Kassa, pul oqimi, PnL, pul olish"),
           PageId::FinanceAdmin},
          {Icon::BarChart, T::Money, QStringLiteral("Hisobotlar"), QStringLiteral("Davr kesimi, kunlik tushum, xizmatlar"),
           PageId::Reports},
          {Icon::ReceiptLong, T::Stock, QStringLiteral("Harajatlar"), QStringLiteral("Kategoriya, takroriy, ta'minotchi qarzi"),
           PageId::Expenses},
          {Icon::LocalShipping, T::Stock, QStringLiteral("Yetkazib beruvchilar"), QStringLiteral("Ro'yxat, qarz, to'lovlar"),
           PageId::Suppliers},
          {Icon::Inventory, T::Stock, QStringLiteral("Ombor"), QStringLiteral("Materiallar, kirim, sarf, kam qoldiq"),
           PageId::Inventory}}},
        {QStringLiteral("Magazin"),
         {{Icon::ShoppingCart, T::Shop, QStringLiteral("Magazin buyurtmalari"),
           QStringLiteral("Holatlarni boshqarish (chek → jo'natish)"), PageId::ShopOrdersAdmin},
          {Icon::Storefront, T::Shop, QStringLiteral("Do'kon sozlamalari"), QStringLiteral("Karta, nom, WebApp URL"),
           PageId::ShopSettings}}},
    };
    // Appended, so that this section follows the three that do not depend on the role: 13 tiles
    // without it, 16 with it.
    if (isSuperAdminRole(role))
        sections.append(
            {QStringLiteral("Tizim (superadmin)"),
             {{Icon::ManageAccounts, T::System, QStringLiteral("Foydalanuvchilar"), QStringLiteral("Qo'shish, tahrirlash, faol/o'chiq"),
               PageId::Users},
              {Icon::Settings, T::System, QStringLiteral("Sozlamalar"),
               QStringLiteral("Tizim, guruhlar, ob-havo, ishni tasdiqlaydiganlar"), PageId::SettingsAdmin},
              {Icon::History, T::System, QStringLiteral("Narx tarixi"), QStringLiteral("Xizmat narxlari o'zgarish jurnali"),
               PageId::PriceHistory}}});
    return sections;
}

// ---- Page ------------------------------------------------------------------------------

namespace {

Ink toneInk(TileTone tone)
{
    // No default case, so a compiler with switch warnings on can point out a tone added without a
    // colour. The return after the switch covers a value outside the enumerators.
    switch (tone) {
    case TileTone::Money:
        return ink(&Palette::success);
    case TileTone::Work:
        return ink(&Palette::accent);
    case TileTone::People:
        return ink(&Palette::primary);
    case TileTone::Catalogue:
        return ink(&Palette::iconInk);
    case TileTone::Stock:
        return ink(&Palette::muted);
    case TileTone::Shop:
        return ink(&Palette::accent);
    case TileTone::System:
        return ink(&Palette::danger);
    }
    return ink(&Palette::iconInk);
}

// A wide layout's card: the pictogram in its tile, the title, the subtitle.
class TileCard : public QFrame {
public:
    // The callback is moved into onOpen_, so the card owns it and knows nothing of the hub or of
    // pages.
    TileCard(const ManageTile &tile, std::function<void()> onOpen, QWidget *parent)
        : QFrame(parent), onOpen_(std::move(onOpen))
    {
        setProperty("card", true);
        setFixedWidth(kManageCardWidth);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(tile.title);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 14, 16, 14);
        row->setSpacing(14);
        row->addWidget(new IconTile(tile.icon, toneInk(tile.tone), 46, this), 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(3);
        texts->addWidget(new InkLabel(tile.title, themeFont(TypeScale::cardTitle), ink(&Palette::titleInk), this));
        auto *subtitle = new QLabel(tile.subtitle, this);
        subtitle->setProperty("role", "muted");
        subtitle->setWordWrap(true);
        texts->addWidget(subtitle);
        texts->addStretch(1);
        row->addLayout(texts, 1);
    }

protected:
    // Acts as a button does: the click counts on release of the left button, and only with the
    // pointer still on the card, so a press can be called off by dragging away. The callback runs
    // last, so no member is used after it.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        QFrame::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            onOpen_();
    }

private:
    std::function<void()> onOpen_;
};

} // namespace

// The stack has to exist before rebuild(), which empties and refills it. The width at this point
// need not be the final one; resizeEvent() picks the layout again when the size changes.
ManageScreen::ManageScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("page"));
    setAttribute(Qt::WA_StyledBackground);
    auto *frame = new PageFrame(QStringLiteral("Boshqaruv"), this);
    auto *layout = new QVBoxLayout(frame->body());
    layout->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(frame->body());
    layout->addWidget(stack_);
    rebuild();
}

bool ManageScreen::wide() const
{
    return width() >= kManageWideFrom;
}

int ManageScreen::tileCount() const
{
    int count = 0;
    for (const ManageSection &s : sections_)
        count += int(s.tiles.size());
    return count;
}

// Runs from the constructor and again from showEvent() after a change of role. role_ is stored
// with the table made from it, so the later comparison tells whether the tiles still fit.
void ManageScreen::rebuild()
{
    role_ = Api::I().role();
    sections_ = manageSections(role_);
    while (stack_->count() > 0) {
        QWidget *old = stack_->widget(0);
        // removeWidget() takes the page off the stack without deleting it, so it is deleted by
        // hand; the count drops by one each time, which ends the loop. deleteLater() keeps the old
        // page alive until control is back in the event loop.
        stack_->removeWidget(old);
        old->deleteLater();
    }
    // The order fixes the indexes: cards become 0 and rows 1, and resizeEvent() relies on the same
    // two numbers.
    stack_->addWidget(buildWide());
    stack_->addWidget(buildNarrow());
    stack_->setCurrentIndex(wide() ? 0 : 1);
}

QWidget *ManageScreen::buildWide()
{
    auto *host = new QWidget;
    // The page's edge, where the title bar's heading starts too.
    QWidget *column = newScrollColumn(host, 1120, QMargins(kPageEdge, 8, kPageEdge, 24));
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    for (const ManageSection &section : std::as_const(sections_)) {
        auto *heading = new InkLabel(section.title.toUpper(), themeFont(TypeScale::groupLabel), ink(&Palette::iconInk), column);
        heading->setContentsMargins(0, 12, 0, 0);
        layout->addWidget(heading);
        auto *cards = new QWidget(column);
        auto *flow = new FlowLayout(cards, 12);
        flow->setContentsMargins(0, 0, 0, 0);
        // Each tile is copied into its callback, not referenced, because a later rebuild()
        // replaces sections_ while old cards may still wait for deletion.
        for (const ManageTile &tile : section.tiles)
            flow->addWidget(new TileCard(tile, [this, tile] { open(tile); }, cards));
        layout->addWidget(cards);
    }
    layout->addStretch(1);
    return host;
}

QWidget *ManageScreen::buildNarrow()
{
    auto *host = new QWidget;
    QWidget *column = newScrollColumn(host, 700, QMargins(0, 0, 0, 24));
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (const ManageSection &section : std::as_const(sections_)) {
        layout->addWidget(new SectionHeader(section.title, column));
        for (const ManageTile &tile : section.tiles) {
            auto *card = new ListCard(column);
            card->setLeading(new Glyph(tile.icon, toneInk(tile.tone), 24, card));
            card->setTexts(tile.title, tile.subtitle);
            card->setTrailing(new Glyph(Icon::ChevronRight, ink(&Palette::hint), 20, card));
            card->setClickable(true);
            card->setAccessibleName(tile.title);
            connect(card, &ListCard::clicked, this, [this, tile] { open(tile); });
            // The wrapper gives the row its 12 pixel side margins, while the section headers are
            // added to the same column without one.
            auto *wrap = new QWidget(column);
            auto *pad = new QVBoxLayout(wrap);
            pad->setContentsMargins(12, 0, 12, 0);
            pad->addWidget(card);
            layout->addWidget(wrap);
        }
    }
    layout->addStretch(1);
    return host;
}

// Cards and rows both end here. The empty handlers drop the page's result and its failure alike.
void ManageScreen::open(const ManageTile &tile)
{
    // Nothing here changes with what the page does, so nothing reloads when it closes.
    openDetail(this, buildPage(tile.page)).then(this, [](const QVariant &) {}, [](const Failure &) {});
}

void ManageScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Both layouts already exist, so crossing the limit only changes the index: 699 wide shows the
    // rows, 700 the cards.
    stack_->setCurrentIndex(wide() ? 0 : 1);
}

// With the role unchanged the hub keeps its widgets, and with them the scroll position.
void ManageScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The role may have changed while the hub was hidden.
    if (Api::I().role() != role_)
        rebuild();
}
