#include "app/StoreTemplateSource.h"

#include "workspace/TemplateStore.h"

namespace quorvane {

StoreTemplateSource::StoreTemplateSource(TemplateStore& store)
    : m_store(store)
{
    connect(&store, &TemplateStore::templatesChanged, this, &TemplateSource::templatesChanged);
}

QList<MyActionTemplate> StoreTemplateSource::templates() const
{
    QList<MyActionTemplate> mapped;
    mapped.reserve(m_store.templates().size());
    for (const EmailTemplate& entry : m_store.templates())
        mapped.append(myActionTemplate(entry));
    return mapped;
}

bool StoreTemplateSource::hasPendingSave() const
{
    return m_store.hasPendingSave();
}

void StoreTemplateSource::save()
{
    m_store.flushPendingSave();
}

MyActionTemplate StoreTemplateSource::myActionTemplate(const EmailTemplate& entry)
{
    return {entry.id, entry.name, entry.body, entry.shortcutSlot};
}

} // namespace quorvane
