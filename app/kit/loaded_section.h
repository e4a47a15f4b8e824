#pragma once

// LoadedSection: a part of a page that loads on its own (the security page's sessions,
// a block of the home page): its own spinner until the first answer, its own error
// with "Qayta urinish", and a 401 by its policy (by default: sign out). The rest of the
// page stays usable while it loads or fails. The section belongs to its page: its
// answers die with it.
//
//   sessions_ = new LoadedSection([this] { loadSessions(); }, card);
//   sessions_->setContent(list);
//   void loadSessions() { sessions_->start(PersonalApi::sessions(), [this](auto &s) { show(s); }); }

#include "kit/page_body.h"
#include "kit/page_load.h"

#include <functional>

class LoadedSection : public PageBody {
    Q_OBJECT
public:
    // `load` starts the section's load; "Qayta urinish" runs it again.
    explicit LoadedSection(std::function<void()> load, QWidget *parent = nullptr, LoadPolicy policy = {});

    template <class T, class OnValue>
    Task<void> start(Task<T> task, OnValue onValue)
    {
        return load_.start(std::move(task), std::move(onValue));
    }
    void reload() { loader_(); }
    const PageLoad &pageLoad() const { return load_; }

private:
    std::function<void()> loader_;
    PageLoad load_;
};
