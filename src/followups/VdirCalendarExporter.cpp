/*
 * Writes an event or a list of tasks through a CalendarStore and reports success only after
 * checking the result. Both exports ask for access, find the default collection, stage their items
 * with save() and pass them to commitAndVerify(), which commits, reads the items back and removes
 * them if one does not match. Failures the store reports as CalendarStoreError reach the caller as
 * CalendarError. The rest wires the shared exporter to the application's settings and to the
 * access question shown to the user.
 */
#include "followups/VdirCalendarExporter.h"

#include "foundation/Localization.h"
#include "platform/DefaultsStore.h"
#include "platform/text/TextAnalysis.h"
#include "settings/AppSettings.h"
#include "shell/AlertPresenter.h"
#include "shell/FolderChooser.h"

#include <QPointer>

namespace quorvane {

namespace {

CalendarError::Subject subjectOf(CalendarEntityKind kind)
{
    return kind == CalendarEntityKind::events ? CalendarError::Subject::event : CalendarError::Subject::reminder;
}

// The access question, its answer and, for "Choose folder…", the folder dialog. Everything
// it uses is held by value: the coroutine outlives no caller's object.
QCoro::Task<VdirCalendarStore::PromptAnswer> askForAccess(std::shared_ptr<AlertPresenter> presenter,
                                                          std::shared_ptr<FolderChooser> chooser,
                                                          CalendarEntityKind kind, QString folder)
{
    using Choice = VdirCalendarStore::PromptAnswer::Choice;
    const bool events = kind == CalendarEntityKind::events;
    AlertSpec alert;
    alert.style = AlertSpec::Style::informational;
    alert.id = events ? QStringLiteral("calendar.access.prompt_events") : QStringLiteral("calendar.access.prompt_reminders");
    alert.messageText = trFormat(events ? "calendar.access.prompt_events" : "calendar.access.prompt_reminders", folder);
    alert.informativeText = quorvane::tr("calendar.access.prompt_info");
    alert.buttons = {quorvane::tr("calendar.access.allow"), quorvane::tr("calendar.access.choose_folder"),
                     quorvane::tr("calendar.access.dont_allow")};
    // Closing the alert is no answer: only the button says "Don't allow" for good.
    alert.answerWhenClosed = AlertSpec::closedWithoutAnswer;
    // The answer is the position of the button in the list above: 0 allows, 1 chooses a folder, 2
    // denies. Reordering the buttons means changing the tests below. Any other value, such as the
    // one for a closed alert, becomes closed.
    const int chosen = AlertPresenter::run(presenter ? presenter : AlertPresenter::shared(), alert);
    if (chosen == 0)
        co_return {Choice::allow, {}};
    if (chosen == 2)
        co_return {Choice::deny, {}};
    if (chosen != 1)
        co_return {Choice::closed, {}};
    // A cancelled dialog, or no dialog at all, still answers chooseFolder but with an empty
    // folder, so whoever reads the answer has to handle the empty string.
    const std::shared_ptr<FolderChooser> dialog = chooser ? chooser : FolderChooser::shared();
    const std::optional<QString> picked =
        dialog ? dialog->chooseFolder(quorvane::tr(events ? "settings.calendar.choose_events" : "settings.calendar.choose_reminders"),
                                      folder)
               : std::nullopt;
    co_return {Choice::chooseFolder, picked.value_or(QString())};
}

} // namespace

VdirCalendarExporter::VdirCalendarExporter(std::shared_ptr<CalendarStore> store)
    : m_store(std::move(store))
{
}

std::shared_ptr<VdirCalendarExporter> VdirCalendarExporter::shared()
{
    // Built on the first call and kept until the process ends; C++ runs this initialization once
    // even with several threads. Its prompt has no presenter or chooser of its own, so the shared
    // ones are looked up when the question is asked.
    static const std::shared_ptr<VdirCalendarExporter> exporter = std::make_shared<VdirCalendarExporter>(
        std::make_shared<VdirCalendarStore>(storeOptions(AppSettings::shared(), accessPrompt())));
    return exporter;
}

VdirCalendarStore::AccessPrompt VdirCalendarExporter::accessPrompt(std::shared_ptr<AlertPresenter> presenter,
                                                                    std::shared_ptr<FolderChooser> chooser)
{
    // The captured pointers are passed on as arguments and copied into the coroutine's frame, so a
    // question that is still open does not depend on this function object.
    return [presenter, chooser](CalendarEntityKind kind, QString folder) {
        return askForAccess(presenter, chooser, kind, std::move(folder));
    };
}

// Connects a store to the settings. The two folder callbacks watch the settings object and do
// nothing, or return an empty folder, once it is gone. The defaults are handed over as a plain
// pointer without such a guard, so the settings must outlive the store that uses these options.
VdirCalendarStore::Options VdirCalendarExporter::storeOptions(AppSettings& settings,
                                                              VdirCalendarStore::AccessPrompt prompt)
{
    VdirCalendarStore::Options options;
    options.defaults = &settings.defaults();
    QPointer<AppSettings> guarded(&settings);
    options.chosenFolder = [guarded](CalendarEntityKind kind) {
        if (!guarded)
            return QString();
        return kind == CalendarEntityKind::events ? guarded->calendarEventsFolder() : guarded->calendarRemindersFolder();
    };
    options.setChosenFolder = [guarded](CalendarEntityKind kind, const QString& folder) {
        if (!guarded)
            return;
        if (kind == CalendarEntityKind::events)
            guarded->setCalendarEventsFolder(folder);
        else
            guarded->setCalendarRemindersFolder(folder);
    };
    options.prompt = std::move(prompt);
    return options;
}

// Adds the attendees as a last line, after a blank line when there are notes. Notes "Agenda" with
// attendees A and B give "Agenda", a blank line, then the label followed by "A, B". Missing or
// empty notes give the line alone, and without attendees the notes come back as they were, missing
// ones included.
std::optional<QString> VdirCalendarExporter::notesWithAttendees(const std::optional<QString>& notes,
                                                               const QStringList& attendees)
{
    if (attendees.isEmpty())
        return notes;
    const QString line = quorvane::tr("calendar.notes.attendees") + u' ' + attendees.join(QStringLiteral(", "));
    if (notes && !notes->isEmpty())
        return *notes + QStringLiteral("\n\n") + line;
    return line;
}

// Exports one event and returns its result. Denied access, a missing default collection, dates out
// of range and a failed save each end in a CalendarError; the first three are found before
// anything is staged.
QCoro::Task<CalendarExportResult> VdirCalendarExporter::exportEvent(CalendarEvent event)
{
    const std::shared_ptr<CalendarStore> store = m_store;
    QCoro::Task<bool> asking = store->requestAccess(CalendarEntityKind::events);
    if (!co_await std::move(asking))
        throw CalendarError::permissionDenied();
    QCoro::Task<std::optional<CalendarCollection>> finding = store->defaultCollection(CalendarEntityKind::events);
    const std::optional<CalendarCollection> collection = co_await std::move(finding);
    if (!collection)
        throw CalendarError::noDefaultCalendar(CalendarError::Subject::event);

    CalendarItem item = store->newItem(*collection);
    // A title with nothing left after trimming and conversion to plain text gets the untitled
    // name, so the item is not saved without one.
    item.title = calendarPlainText(TextAnalysis::trimmed(event.title)).isEmpty() ? quorvane::tr("calendar.untitled_event")
                                                                                : calendarPlainText(event.title);
    item.start = event.start.toUTC();
    item.end = event.end.toUTC();
    // Checked before save(), so an event whose dates do not fit is refused with nothing staged.
    if (!calendarDatesFit(item))
        throw CalendarError::saveFailed(quorvane::tr("calendar.error.dateOutOfRange"), CalendarError::Subject::event);
    item.notes = notesWithAttendees(event.notes, event.attendees);
    // Converted after the attendees have been added, so that their names go through the same
    // plain-text step as the notes.
    if (item.notes)
        item.notes = calendarPlainText(*item.notes);
    if (event.location)
        item.location = calendarPlainText(*event.location);

    std::optional<QString> failure;
    try {
        QCoro::Task<QString> saving = store->save(item);
        item.identifier = co_await std::move(saving);
    } catch (const CalendarStoreError& error) {
        // Only the store's own error is turned into a message here; other exceptions pass through
        // to the caller unchanged.
        failure = error.message();
    }
    if (failure)
        throw CalendarError::saveFailed(*failure, CalendarError::Subject::event);
    QList<CalendarItem> saved;
    saved.append(item);
    QCoro::Task<QList<CalendarExportResult>> committing = commitAndVerify(std::move(saved), CalendarError::Subject::event);
    const QList<CalendarExportResult> results = co_await std::move(committing);
    // The fallback answers for an empty result list, so the first element is never read from one.
    co_return results.value(0, CalendarExportResult::committedIdentifierUnavailable());
}

// Exports one reminder per title that is not blank, all with the same optional due date. The items
// are staged one by one and committed together, so a failed save leaves none of them behind.
QCoro::Task<QList<CalendarExportResult>> VdirCalendarExporter::exportTasks(QStringList titles,
                                                                           std::optional<QDateTime> dueDate)
{
    const std::shared_ptr<CalendarStore> store = m_store;
    constexpr CalendarEntityKind kind = CalendarEntityKind::reminders;
    QCoro::Task<CalendarAuthorizationStatus> checking = store->authorizationStatus(kind);
    // A restricted status is refused here, before requestAccess() can put a question to the user.
    if (co_await std::move(checking) == CalendarAuthorizationStatus::restricted)
        throw CalendarError::permissionDenied();
    QCoro::Task<bool> asking = store->requestAccess(kind);
    if (!co_await std::move(asking))
        throw CalendarError::permissionDenied();
    QCoro::Task<std::optional<CalendarCollection>> finding = store->defaultCollection(kind);
    const std::optional<CalendarCollection> collection = co_await std::move(finding);
    if (!collection)
        throw CalendarError::noDefaultCalendar(subjectOf(kind));

    // One probe item tests the shared due date before anything is staged. It is never saved;
    // without it a bad date would come to light only with the first task.
    if (dueDate) {
        CalendarItem probe = store->newItem(*collection);
        probe.due = CalendarDueComponents::fromLocal(*dueDate);
        probe.alarm = dueDate->toUTC();
        if (!calendarDatesFit(probe))
            throw CalendarError::saveFailed(quorvane::tr("calendar.error.dateOutOfRange"), subjectOf(kind));
    }
    QList<CalendarItem> saved;
    // Blank titles are skipped without an error: "Call", "  " and "Pay" give two results, so
    // results must not be matched to titles by position. If all are blank, the commit runs with
    // nothing staged by this call and the result is an empty list.
    for (const QString& title : std::as_const(titles)) {
        const QString text = calendarPlainText(TextAnalysis::trimmed(title));
        if (text.isEmpty())
            continue;
        CalendarItem item = store->newItem(*collection);
        item.title = text;
        if (dueDate) {
            // The due date is kept as local date components, while the alarm is the same moment as
            // a UTC time.
            item.due = CalendarDueComponents::fromLocal(*dueDate);
            item.alarm = dueDate->toUTC();
        }
        // The message is carried out of the handler because C++ does not allow co_await inside a
        // catch block, and discarding the staged items has to be awaited.
        std::optional<QString> failure;
        try {
            QCoro::Task<QString> saving = store->save(item);
            item.identifier = co_await std::move(saving);
        } catch (const CalendarStoreError& error) {
            failure = error.message();
        }
        if (failure) {
            // Nothing of this call stays staged: the user can try again without duplicates.
            QCoro::Task<> discarding = store->discardStaged();
            co_await std::move(discarding);
            throw CalendarError::saveFailed(*failure, subjectOf(kind));
        }
        saved.append(std::move(item));
    }
    QCoro::Task<QList<CalendarExportResult>> committing = commitAndVerify(std::move(saved), subjectOf(kind));
    co_return co_await std::move(committing);
}

// Commits what the caller has staged and proves it by reading each item back. Results keep the
// order of the items. It either returns a result for every item or throws; there is no partial
// success.
QCoro::Task<QList<CalendarExportResult>> VdirCalendarExporter::commitAndVerify(QList<CalendarItem> saved,
                                                                               CalendarError::Subject subject)
{
    const std::shared_ptr<CalendarStore> store = m_store;
    std::optional<QString> failure;
    try {
        QCoro::Task<> committing = store->commit();
        co_await std::move(committing);
    } catch (const CalendarStoreError& error) {
        failure = error.message();
    }
    // When the commit fails the staged items are dropped before the error goes out, so they do not
    // slip into the next export's commit.
    if (failure) {
        QCoro::Task<> discarding = store->discardStaged();
        co_await std::move(discarding);
        throw CalendarError::saveFailed(*failure, subject);
    }

    QList<CalendarExportResult> results;
    bool provenAll = true;
    for (const CalendarItem& item : std::as_const(saved)) {
        // Without an identifier the item cannot be looked up. It is reported as committed with no
        // identifier and does not count against the proof.
        if (item.identifier.isEmpty()) {
            results.append(CalendarExportResult::committedIdentifierUnavailable());
            continue;
        }
        QCoro::Task<std::optional<CalendarItem>> reading = store->readBack(item.identifier);
        const std::optional<CalendarItem> read = co_await std::move(reading);
        // Identifier and title are compared; dates, notes and location are not. One mismatch ends
        // the loop: if the second of three items fails, the third is not read, but all those with
        // identifiers are removed below.
        if (!read || read->identifier != item.identifier || read->title != item.title) {
            provenAll = false;
            break;
        }
        results.append(CalendarExportResult::verified(item.identifier));
    }
    if (provenAll)
        co_return results;
    // An unproven save is a failed one: every item of the call goes again, so that a retry
    // neither misses one nor writes one twice.
    for (const CalendarItem& item : std::as_const(saved))
        if (!item.identifier.isEmpty()) {
            QCoro::Task<> removing = store->remove(item.identifier);
            co_await std::move(removing);
        }
    throw CalendarError::saveFailed(quorvane::tr("calendar.error.notReadBack"), subject);
}

} // namespace quorvane
