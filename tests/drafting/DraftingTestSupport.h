/*
 * Gives GoogleTest printable forms of the drafting types, and lets an ordinary test run a
 * coroutine to its end. The PrintTo overloads stand in the same namespace as the types they print,
 * where argument-dependent lookup finds them when an assertion fails. An absent optional prints as
 * none without quotes, so it can be told from an empty string.
 */
#pragma once

// Readable drafting values (and QStrings, from the mail tests' support) in failure messages.

#include "drafting/ThreadContext.h"
#include "drafting/UserIdentity.h"
#include "mail/MailTestSupport.h"
#include "providers/AsyncSupport.h"

#include <ostream>
#include <type_traits>

namespace quorvane {

inline std::string describeOptional(const std::optional<QString>& text)
{
    return text ? '"' + text->toStdString() + '"' : std::string("none");
}

inline void PrintTo(const UserIdentity& identity, std::ostream* os)
{
    *os << "{" << identity.primaryEmail.toStdString() << " [" << identity.allEmails.join(u',').toStdString()
        << "] name " << describeOptional(identity.displayName) << "}";
}

inline void PrintTo(const Participant& p, std::ostream* os)
{
    *os << "{" << p.email.toStdString() << " name " << describeOptional(p.displayName) << " "
        << rawValue(p.role).toStdString() << " depth " << p.firstSeenAtDepth << "}";
}

inline void PrintTo(const ThreadLayer& l, std::ostream* os)
{
    *os << "{depth " << l.depth << " from " << describeOptional(l.senderEmail) << " name "
        << describeOptional(l.senderName) << " attribution " << describeOptional(l.attribution) << " body \""
        << l.bodyText.toStdString() << "\"}";
}

namespace test {

// A task's value, or its error rethrown; waits on this thread's event loop.
template <typename T>
T awaited(QCoro::Task<T> task)
{
    auto outcome = testing::await(std::move(task));
    // EXPECT and not ASSERT: a failing ASSERT returns without a value, which a function returning
    // T cannot do.
    EXPECT_TRUE(outcome.finished) << "the task did not end";
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    // A void task has no value to move out, so this branch has to be discarded at compile time.
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome.value);
}

} // namespace test

} // namespace quorvane
