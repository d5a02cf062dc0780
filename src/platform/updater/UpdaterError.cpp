/*
 * Composes the what() text once, at construction: m_what is initialised last because
 * fullDescription() reads the domain, code and description, and what() can then return a stable
 * pointer.
 */
#include "platform/updater/UpdaterError.h"

namespace quorvane {

UpdaterError::UpdaterError(QString errorDomain, int code, QString description)
    : m_domain(std::move(errorDomain))
    , m_code(code)
    , m_description(std::move(description))
    , m_what(fullDescription().toStdString())
{
}

UpdaterError::UpdaterError(Code code, QString description)
    : UpdaterError(domain, int(code), std::move(description))
{
}

QString UpdaterError::fullDescription() const
{
    return QStringLiteral("Error Domain=%1 Code=%2 \"%3\"").arg(m_domain).arg(m_code).arg(m_description);
}

} // namespace quorvane
