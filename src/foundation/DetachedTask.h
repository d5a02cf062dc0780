#pragma once

#include <QCoro/QCoroTask>

namespace quorvane {

// Starts a task and lets it run on its own (its frame ends with it).
template <typename T>
void detach(QCoro::Task<T> task)
{
    (void)task;
}

} // namespace quorvane
