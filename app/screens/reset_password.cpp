/*
 * Builds a page with a centred notice and a button under it that closes the page through
 * closePage.
 */
#include "reset_password.h"

#include "widgets/navigator.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ResetPasswordScreen::ResetPasswordScreen(std::optional<QString> login, QWidget *parent)
    : QWidget(parent), login_(std::move(login))
{
    setObjectName(QStringLiteral("page"));
    // Without this attribute a QWidget subclass does not paint the background its style sheet
    // gives it.
    setAttribute(Qt::WA_StyledBackground);
    auto *column = new QVBoxLayout(this);
    column->addStretch(1);
    auto *text = new QLabel(QStringLiteral("Parolni tiklash hali mavjud emas"), this);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    auto *back = new QPushButton(QStringLiteral("Orqaga"), this);
    column->addWidget(back, 0, Qt::AlignHCenter);
    column->addStretch(1);
    connect(back, &QPushButton::clicked, this, [this] { closePage(this); });
}
