/*
 * Shows the name and role that Api holds, with a sign-out button below. After a successful
 * sign-out the whole navigation stack gives way to a new login page, so no signed-in page is left
 * to return to.
 */
#include "shell.h"

#include "api.h"
#include "screens/login.h"
#include "widgets/navigator.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

Shell::Shell(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("page"));
    setAttribute(Qt::WA_StyledBackground);
    auto *column = new QVBoxLayout(this);
    column->addStretch(1);
    who_ = new QLabel(this);
    who_->setProperty("role", "title");
    who_->setAlignment(Qt::AlignCenter);
    column->addWidget(who_);
    auto *signOut = new QPushButton(QStringLiteral("Chiqish"), this);
    column->addWidget(signOut, 0, Qt::AlignHCenter);
    column->addStretch(1);
    connect(signOut, &QPushButton::clicked, this, [this] {
        Api::I().serverLogout().then(this, [this] {
            if (Navigator *nav = Navigator::of(this))
                nav->replaceAll(new LoginScreen);
        }, [](const Failure &) {});
    });
    // Shows what Api already knows at once; the text is set again when refreshMe succeeds, and a
    // failure leaves this one standing.
    refresh();
    Api::I().refreshMe().then(this, [this] { refresh(); }, [](const Failure &) {});
}

void Shell::refresh()
{
    who_->setText(QStringLiteral("%1 (%2)").arg(Api::I().name(), Api::I().role()));
}
