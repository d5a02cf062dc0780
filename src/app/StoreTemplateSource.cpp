/*
 * Adapts a lazily opened template store to the delegate's interface: templates() opens it through
 * store(), while the pending-save calls look only at m_store and so never open it.
 */
#include "app/StoreTemplateSource.h"

#include "workspace/TemplateStore.h"

namespace quorvane {

StoreTemplateSource::StoreTemplateSource(std::function<TemplateStore&()> store)
    : m_open(std::move(store))
{
}

TemplateStore& StoreTemplateSource::store() const
{
    if (!m_store) {
        // The pointer is kept so that the opener runs once and the change signal is connected
        // once, not again at each call.
        m_store = &m_open();
        connect(m_store, &TemplateStore::templatesChanged, this, &TemplateSource::templatesChanged);
    }
    return *m_store;
}

QList<MyActionTemplate> StoreTemplateSource::templates() const
{
    QList<MyActionTemplate> mapped;
    for (const EmailTemplate& entry : store().templates())
        mapped.append(myActionTemplate(entry));
    return mapped;
}

bool StoreTemplateSource::hasPendingSave() const
{
    // A store never opened has nothing waiting.
    return m_store && m_store->hasPendingSave();
}

void StoreTemplateSource::save()
{
    if (m_store)
        m_store->flushPendingSave();
}

MyActionTemplate StoreTemplateSource::myActionTemplate(const EmailTemplate& entry)
{
    return {entry.id, entry.name, entry.body, entry.shortcutSlot};
}

} // namespace quorvane
