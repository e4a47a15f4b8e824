/*
 * Decides whether the welcome sheet is due, builds it for the current user and records that it has
 * been closed. maybeShowOnboarding() checks the stored flag and the page, then creates the sheet,
 * which takes its greeting from welcomeLine() and its rows from featsFor(). The sheet's button
 * closes it, which completes the wait in maybeShowOnboarding() and writes the flag. The flag is
 * the only state that outlives the sheet.
 */
#include "screens/shell/onboarding.h"

#include "api.h"
#include "core/roles.h"
#include "theme.h"
#include "widgets/icon_tile.h"
#include "widgets/ink_label.h"
#include "widgets/modal_overlay.h"
#include "widgets/navigator.h"
#include "widgets/wrap_label.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

namespace {

// Stored without a user name or role, so a second account using the same settings does not get the
// sheet again. Changing the key would show the sheet once more to everybody.
constexpr char kSeenKey[] = "onboarding_v1_seen";

// The icon of an entry: accent on a soft accent circle of radius 20.
class FeatIcon : public QWidget {
public:
    // The fixed square of 40 is what makes the ellipse in paintEvent() a circle of radius 20.
    FeatIcon(Icon icon, QWidget *parent) : QWidget(parent), icon_(icon) { setFixedSize(40, 40); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A copy, so lowering the alpha leaves the palette's accent as it is for the icon drawn on
        // top.
        QColor soft = ::palette().accent;
        soft.setAlphaF(0.12f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(soft);
        painter.drawEllipse(rect());
        paintIcon(painter, rect(), icon_, ::palette().accent, 20);
    }

private:
    Icon icon_;
};

// A wrapped text in a colour of its own.
QLabel *wrapped(const QString &text, const TypeStyle &style, const QColor &colour, QWidget *parent)
{
    auto *label = new WrapLabel(text, parent);
    label->setFont(themeFont(style));
    // QColor::name() gives "#rrggbb" without the alpha, so a translucent colour would come out
    // opaque. The colour is fixed when the label is built.
    label->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
    return label;
}

// The content of the bottom sheet: a greeting, one row for each Feat of the role, and the button
// that closes it. Everything is laid out in the constructor and nothing changes afterwards.
class OnboardingSheet : public QWidget {
public:
    OnboardingSheet(const QString &name, const QString &role)
    {
        setAccessibleName(QStringLiteral("Tanishuv"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(24, 22, 24, 22);
        column->setSpacing(0);

        column->addWidget(new Glyph(Icon::WavingHand, ink(&Palette::accent), 40, this), 0, Qt::AlignHCenter);
        column->addSpacing(10);

        auto *welcome = new InkLabel(welcomeLine(name), themeFont(TypeScale::welcome),
                                     ink(&Palette::titleInk), this);
        welcome->setAlignment(Qt::AlignCenter);
        column->addWidget(welcome);
        column->addSpacing(4);
        auto *intro = wrapped(QStringLiteral("Zorvel platformasi bilan tanishing"), TypeScale::body, softInk(), this);
        intro->setAlignment(Qt::AlignCenter);
        column->addWidget(intro);
        column->addSpacing(18);

        for (const Feat &feat : featsFor(role)) {
            auto *row = new QHBoxLayout;
            row->setSpacing(14);
            // Aligned to the top so that the icon stays beside the title when the description
            // wraps to several lines.
            row->addWidget(new FeatIcon(feat.icon, this), 0, Qt::AlignTop);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(2);
            auto *title = new QLabel(feat.title, this);
            title->setFont(themeFont(TypeScale::menuTitle));
            texts->addWidget(title);
            texts->addWidget(wrapped(feat.description, TypeScale::secondary, softInk(), this));
            row->addLayout(texts, 1);
            column->addLayout(row);
            column->addSpacing(14);
        }

        // The last row has already left 14 below itself, so 6 more makes 20 above the button.
        column->addSpacing(6);
        auto *start = new QPushButton(QStringLiteral("Boshladik"), this);
        start->setCursor(Qt::PointingHandCursor);
        start->setMinimumHeight(46);
        column->addWidget(start);
        // The value true is only a result for whoever waits on the sheet; maybeShowOnboarding()
        // ignores it, so dismissing the sheet counts the same.
        connect(start, &QPushButton::clicked, this, [this] { closePage(this, true); });
    }
};

} // namespace

// simplified() trims the ends and shrinks inner runs of whitespace to one space: "  A   B " is
// shown as "A B". A name of spaces alone becomes empty and gets the greeting without a name.
QString welcomeLine(const QString &name)
{
    const QString shown = name.simplified();
    return shown.isEmpty() ? QStringLiteral("Xush kelibsiz!") : QStringLiteral("Xush kelibsiz, %1!").arg(shown);
}

// At most one branch adds a role entry, so the list has four entries for a role that matches and
// three for one that does not, an empty role included. The order here is the order of the rows on
// the sheet.
QList<Feat> featsFor(const QString &role)
{
    QList<Feat> feats;
    if (isDoctorRole(role)) {
        feats.append({Icon::AddCircle, QStringLiteral("Yangi buyurtma"),
                      QStringLiteral("«Ishlar» bo'limidagi tugma orqali yangi buyurtma yuboring.")});
    } else if (role == QLatin1String("worker")) {
        feats.append({Icon::AssignmentTurnedIn, QStringLiteral("Ishlar"),
                      QStringLiteral("Olishga tayyor va sizga biriktirilgan ishlar — «Ishlar»da.")});
    } else if (isAdministratorRole(role)) {
        feats.append({Icon::AdminPanel, QStringLiteral("Boshqaruv"),
                      QStringLiteral("«Menyu → Boshqaruv» — to'lov qabul, texnik ish, shifokor/ishchi ro'yxati, "
                                     "narxlar.")});
    }
    feats.append({Icon::NotificationsActive, QStringLiteral("Bildirishnomalar"),
                  QStringLiteral("Yuqoridagi qo'ng'iroq — buyurtmalaringizdagi har o'zgarish (to'lov, loyihalash, "
                                 "PDF, tayyor) shu yerda.")});
    feats.append({Icon::Wallet, QStringLiteral("Hisob"),
                  QStringLiteral("Qarz, to'lovlar va balansingiz — «Hisob» bo'limida.")});
    feats.append({Icon::Menu, QStringLiteral("Menyu"),
                  QStringLiteral("Profil, xavfsizlik (parol, sessiyalar) va chiqish — «Menyu»da.")});
    return feats;
}

// Can be called at every start of the shell: once the flag is set it returns before building
// anything.
void maybeShowOnboarding(QWidget *context)
{
    // A key that was never written gives an invalid QVariant, which reads as false, so the first
    // start goes on.
    if (QSettings().value(QLatin1String(kSeenKey)).toBool())
        return;
    // Checked before the sheet is created, since the sheet has no parent until it is handed over.
    // Returning here leaves the flag unwritten, so a later call tries again.
    if (!context || detail::contextRetired(context))
        return;
    auto *sheet = new OnboardingSheet(Api::I().name(), Api::I().role());
    // Written once the sheet has closed, by its button or by dismissing it.
    openBottomSheet(context, sheet).then(qApp, [](const QVariant &) {
        // The handler is bound to qApp and not to `context`, so the flag does not depend on the
        // page still existing when the sheet closes.
        QSettings settings;
        settings.setValue(QLatin1String(kSeenKey), true);
        // Writes to storage now instead of at some later turn of the event loop, so a program that
        // ends abruptly soon afterwards does not show the sheet again.
        settings.sync();
    }, [](const Failure &) {});
}
