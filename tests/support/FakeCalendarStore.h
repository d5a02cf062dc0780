/*
 * Stands in for a calendar store in tests, which set its public fields to choose answers and
 * failures and read them to see what happened. An item made by newItem is held nowhere until save
 * stages it, and commit then moves all staged items to the committed list. Reading back and
 * removing look only at committed items, so a saved item cannot be found before the commit.
 */
#pragma once

// An in-memory calendar store: access and collections as set, items kept in lists, and
// failures of save, commit and read-back on request.

#include "platform/calendar/CalendarStore.h"

#include <QList>
#include <QUuid>

#include <map>

namespace quorvane {

class FakeCalendarStore final : public CalendarStore {
public:
    // Looked up with at(), which throws for a missing kind, so change entries rather than erase
    // them.
    std::map<CalendarEntityKind, CalendarAuthorizationStatus> status{
        {CalendarEntityKind::events, CalendarAuthorizationStatus::authorized},
        {CalendarEntityKind::reminders, CalendarAuthorizationStatus::authorized}};
    // What a request answers when nobody has answered yet.
    bool grantWhenAsked = true;
    // An empty optional means that the kind has no default collection; its entry must still be
    // there.
    std::map<CalendarEntityKind, std::optional<CalendarCollection>> collections{
        {CalendarEntityKind::events, CalendarCollection{CalendarEntityKind::events, QStringLiteral("events"), QStringLiteral("Events")}},
        {CalendarEntityKind::reminders,
         CalendarCollection{CalendarEntityKind::reminders, QStringLiteral("reminders"), QStringLiteral("Reminders")}}};

    // Failures on request: the message thrown, or (read-back) nothing found.
    std::optional<QString> failSave;
    std::optional<QString> failCommit;
    bool failReadBack = false;
    // Saves without giving an identifier.
    bool withholdIdentifiers = false;

    QList<CalendarItem> staged;
    QList<CalendarItem> committed;
    int requests = 0;
    int prompts = 0;
    int commits = 0;

    QCoro::Task<CalendarAuthorizationStatus> authorizationStatus(CalendarEntityKind kind) override
    {
        co_return status.at(kind);
    }
    // Counts every call in requests, but in prompts only those made while the status is
    // undetermined. Asking twice from that state gives 2 requests and 1 prompt.
    QCoro::Task<bool> requestAccess(CalendarEntityKind kind) override
    {
        ++requests;
        switch (status.at(kind)) {
        case CalendarAuthorizationStatus::authorized:
            co_return true;
        case CalendarAuthorizationStatus::denied:
        case CalendarAuthorizationStatus::restricted:
            co_return false;
        case CalendarAuthorizationStatus::notDetermined:
            break;
        }
        ++prompts;
        // The answer is kept, so the next request is settled by the switch above without a prompt.
        status[kind] = grantWhenAsked ? CalendarAuthorizationStatus::authorized : CalendarAuthorizationStatus::denied;
        co_return grantWhenAsked;
    }
    QCoro::Task<std::optional<CalendarCollection>> defaultCollection(CalendarEntityKind kind) override
    {
        co_return collections.at(kind);
    }
    CalendarItem newItem(const CalendarCollection& collection) override
    {
        CalendarItem item;
        item.kind = collection.kind;
        item.collection = collection.identifier;
        item.identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        return item;
    }
    QCoro::Task<QString> save(CalendarItem item) override
    {
        // Thrown before staging, so a failed save leaves nothing for a later commit.
        if (failSave)
            throw CalendarStoreError(*failSave);
        // Clears only the store's own copy, since item was passed by value; the caller's item
        // keeps its identifier.
        if (withholdIdentifiers)
            item.identifier.clear();
        staged.append(item);
        co_return item.identifier;
    }
    QCoro::Task<> commit() override
    {
        ++commits;
        if (failCommit) {
            // A failed commit drops the staged items, so committing again does not bring them
            // back.
            staged.clear();
            throw CalendarStoreError(*failCommit);
        }
        // The exchange empties the staged list, so a second commit adds no duplicates.
        committed.append(std::exchange(staged, {}));
        co_return;
    }
    QCoro::Task<> discardStaged() override
    {
        staged.clear();
        co_return;
    }
    QCoro::Task<std::optional<CalendarItem>> readBack(QString identifier) override
    {
        if (failReadBack)
            co_return std::nullopt;
        for (const CalendarItem& item : std::as_const(committed))
            if (item.identifier == identifier)
                co_return item;
        co_return std::nullopt;
    }
    QCoro::Task<> remove(QString identifier) override
    {
        // Takes effect at once, without a commit, and leaves staged items alone.
        committed.removeIf([&](const CalendarItem& item) { return item.identifier == identifier; });
        co_return;
    }
};

} // namespace quorvane
