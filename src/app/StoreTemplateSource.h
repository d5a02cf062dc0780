#pragma once

// The reply templates as the application delegate sees them: the workspace's template store,
// each change signalled, a pending edit written on demand (the quit). The store is reached on
// first use, so that it opens its folder only after the launch has moved the earlier
// product's folders. Main thread.

#include "app/Seams.h"

#include <functional>

namespace quorvane {

class TemplateStore;
struct EmailTemplate;

class StoreTemplateSource final : public TemplateSource {
public:
    explicit StoreTemplateSource(std::function<TemplateStore&()> store);

    QList<MyActionTemplate> templates() const override;
    bool hasPendingSave() const override;
    void save() override;

    static MyActionTemplate myActionTemplate(const EmailTemplate& entry);

private:
    TemplateStore& store() const;

    std::function<TemplateStore&()> m_open;
    mutable TemplateStore* m_store = nullptr;
};

} // namespace quorvane
