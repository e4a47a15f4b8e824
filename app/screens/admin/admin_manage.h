#pragma once

// The administration hub (ManageScreen): every administration page as a tile, grouped
// into sections; the "Tizim (superadmin)" section only for the active role "superadmin".

#include "icons.h"
#include "screens/shell/pages.h"

#include <QList>
#include <QString>
#include <QWidget>

class QStackedWidget;

// The accent of a tile's pictogram, one per kind of page.
enum class TileTone { Money, Work, People, Catalogue, Stock, Shop, System };

struct ManageTile {
    Icon icon;
    TileTone tone;
    QString title;
    QString subtitle;
    PageId page; // the page the tile opens (the one page table builds it)
};

struct ManageSection {
    QString title;
    QList<ManageTile> tiles;
};

// The sections for an active role: "Asosiy", "Moliya", "Magazin", and "Tizim
// (superadmin)" only when the role is exactly "superadmin".
QList<ManageSection> manageSections(const QString &role);

// Windows of the hub's body this wide or wider draw cards; narrower, list rows.
constexpr int kManageWideFrom = 700;
constexpr int kManageCardWidth = 340;

class ManageScreen : public QWidget {
    Q_OBJECT
public:
    explicit ManageScreen(QWidget *parent = nullptr);

    const QList<ManageSection> &sections() const { return sections_; }
    int tileCount() const;
    // True while the body draws cards (700 wide or more).
    bool wide() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    QWidget *buildWide();
    QWidget *buildNarrow();
    void open(const ManageTile &tile);

    QString role_;
    QList<ManageSection> sections_;
    QStackedWidget *stack_;
};
