#pragma once

#include <QWidget>

// The proposals page of an order: the variants a worker offers the doctor.
// Stand-in until the page itself lands: a title and nothing else.
class ProposalScreen : public QWidget {
    Q_OBJECT
public:
    explicit ProposalScreen(int orderId, QWidget *parent = nullptr);
};
