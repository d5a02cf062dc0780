#pragma once

// The reply templates as the application delegate sees them: the workspace's template store,
// each change signalled, a pending edit written on demand (the quit). Main thread.

#include "app/Seams.h"

namespace quorvane {

class TemplateStore;
struct EmailTemplate;

class StoreTemplateSource final : public TemplateSource {
public:
    explicit StoreTemplateSource(TemplateStore& store);

    QList<MyActionTemplate> templates() const override;
    bool hasPendingSave() const override;
    void save() override;

    static MyActionTemplate myActionTemplate(const EmailTemplate& entry);

private:
    TemplateStore& m_store;
};

} // namespace quorvane
