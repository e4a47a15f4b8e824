/*
 * Fills the widget with a page frame titled "Takliflar".
 */
#include "proposals.h"

#include "widgets/page_frame.h"

ProposalScreen::ProposalScreen(int orderId, QWidget *parent) : QWidget(parent)
{
    Q_UNUSED(orderId);
    new PageFrame(QStringLiteral("Takliflar"), this);
}
