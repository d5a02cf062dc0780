/*
 * Holds the out-of-line destructor of the abstract status item.
 */
#include "platform/statusitem/StatusItemHost.h"

namespace quorvane {

StatusItemHost::~StatusItemHost() = default;

} // namespace quorvane
