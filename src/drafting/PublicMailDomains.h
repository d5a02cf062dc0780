#pragma once

// Domains that hand out addresses to anyone: the big free mail providers, their country
// variants and the common Internet providers' mail domains. Two people sharing one of these
// domains are not thereby colleagues.

#include <QStringView>

namespace quorvane {

// Exact, case-insensitive match on the whole domain ("gmail.com", "yahoo.co.uk").
bool isPublicMailDomain(QStringView domain);

} // namespace quorvane
