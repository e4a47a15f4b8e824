/*
 * Passes itself to load_ as both page and body, so answers land here.
 */
#include "kit/loaded_section.h"

LoadedSection::LoadedSection(std::function<void()> load, QWidget *parent, LoadPolicy policy)
    : PageBody(parent), loader_(std::move(load)), load_(this, this, std::move(policy))
{
    setRetry([this] { loader_(); });
}
