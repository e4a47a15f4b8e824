/*
 * Builds the hub's menu as plain data: sections in display order, each with its tiles and the id
 * of the page a tile opens. Thirteen tiles are listed for every role, and the role "superadmin"
 * gets a fourth section with three more. Nothing is cached, so a change of the active role needs a
 * new call.
 */
#include "admin_manage.h"

QList<ManageSection> manageSections(const QString &role)
{
    using T = TileTone;
    // Tiles are filled by position: icon, tone, title, subtitle, page. Title and subtitle are both
    // strings, so swapping them would still compile. The payments and doctors tiles need their
    // separate page ids, because the id is what tells the payment mode from the plain list.
    QList<ManageSection> sections{
        {QStringLiteral("Asosiy"),
         {{Icon::Payments, T::Money, QStringLiteral("To'lov qabul qilish"),
           QStringLiteral("Qarzli shifokorni tanlab, ishiga to'lov kiriting"), AdminPage::payments},
          {Icon::Build, T::Work, QStringLiteral("Texnik ish yaratish"), QStringLiteral("Bot ishlatmaydigan doktor uchun buyurtma"),
           AdminPage::techOrder},
          {Icon::MedicalServices, T::People, QStringLiteral("Shifokorlar"), QStringLiteral("Ro'yxat, qarzlar"), AdminPage::doctors},
          {Icon::Engineering, T::People, QStringLiteral("Ishchilar"), QStringLiteral("Ro'yxat, balanslar"), AdminPage::workers},
          {Icon::LocalOffer, T::Catalogue, QStringLiteral("Narxlar va xizmatlar"),
           QStringLiteral("Narx o'zgartirish, yangi xizmat, aktiv/o'chiq"), AdminPage::services},
          {Icon::Checklist, T::Work, QStringLiteral("Tasdiqlash (PDF)"),
           QStringLiteral("Tekshiruv kutayotgan loyiha-PDFlarni tasdiqlash/rad"), AdminPage::approvals}}},
        {QStringLiteral("Moliya"),
         {{Icon::AccountBalance, T::Money, QStringLiteral("Moliya paneli"), QStringLiteral("Kassa, pul oqimi, PnL, pul olish"),
           AdminPage::finance},
          {Icon::BarChart, T::Money, QStringLiteral("Hisobotlar"), QStringLiteral("Davr kesimi, kunlik tushum, xizmatlar"),
           AdminPage::reports},
          {Icon::ReceiptLong, T::Stock, QStringLiteral("Harajatlar"), QStringLiteral("Kategoriya, takroriy, ta'minotchi qarzi"),
           AdminPage::expenses},
          {Icon::LocalShipping, T::Stock, QStringLiteral("Yetkazib beruvchilar"), QStringLiteral("Ro'yxat, qarz, to'lovlar"),
           AdminPage::suppliers},
          {Icon::Inventory, T::Stock, QStringLiteral("Ombor"), QStringLiteral("Materiallar, kirim, sarf, kam qoldiq"),
           AdminPage::inventory}}},
        {QStringLiteral("Magazin"),
         {{Icon::ShoppingCart, T::Shop, QStringLiteral("Magazin buyurtmalari"),
           QStringLiteral("Holatlarni boshqarish (chek → jo'natish)"), AdminPage::shopOrders},
          {Icon::Storefront, T::Shop, QStringLiteral("Do'kon sozlamalari"), QStringLiteral("Karta, nom, WebApp URL"),
           AdminPage::shopSettings}}},
    };
    // The comparison is exact and case-sensitive. The user records' spelling "super_admin", with
    // an underscore, does not match and leaves the three general sections. Appending keeps this
    // section last.
    if (role == QLatin1String("superadmin"))
        sections.append(
            {QStringLiteral("Tizim (superadmin)"),
             {{Icon::ManageAccounts, T::System, QStringLiteral("Foydalanuvchilar"), QStringLiteral("Qo'shish, tahrirlash, faol/o'chiq"),
               AdminPage::users},
              {Icon::Settings, T::System, QStringLiteral("Sozlamalar"),
               QStringLiteral("Tizim, guruhlar, ob-havo, ishni tasdiqlaydiganlar"), AdminPage::settings},
              {Icon::History, T::System, QStringLiteral("Narx tarixi"), QStringLiteral("Xizmat narxlari o'zgarish jurnali"),
               AdminPage::priceHistory}}});
    return sections;
}
