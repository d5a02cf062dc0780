<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name></name>
    <message id="reminders.title">
        <source>Follow-up due</source>
        <translation>Follow-up due</translation>
    </message>
    <message id="calendar.error.saveFailed">
        <source>Could not save the event: %1</source>
        <translation>Could not save the event: %1</translation>
    </message>
    <message id="calendar.error.permissionDenied">
        <source>Calendar or Reminders access was not granted.</source>
        <translation>Calendar or Reminders access was not granted.</translation>
    </message>
    <message id="calendar.error.noDefaultCalendar">
        <source>No default calendar is configured for new events.</source>
        <translation>No default calendar is configured for new events.</translation>
    </message>
    <message id="calendar.error.saveFailedReminder">
        <source>Could not save the reminder: %1</source>
        <translation>Could not save the reminder: %1</translation>
    </message>
    <message id="calendar.error.noDefaultList">
        <source>No default list is configured for new reminders.</source>
        <translation>No default list is configured for new reminders.</translation>
    </message>
    <message id="calendar.error.notReadBack">
        <source>the saved file did not read back as written.</source>
        <translation>the saved file did not read back as written.</translation>
    </message>
    <message id="calendar.error.dateOutOfRange">
        <source>its date is outside the years a calendar file can hold (1 to 3000).</source>
        <translation>its date is outside the years a calendar file can hold (1 to 3000).</translation>
    </message>
    <message id="calendar.untitled_event">
        <source>Untitled event</source>
        <translation>Untitled event</translation>
    </message>
    <message id="calendar.notes.attendees">
        <source>Attendees:</source>
        <translation>Attendees:</translation>
    </message>
    <message id="calendar.access.prompt_events">
        <source>Allow Quorvane to save calendar events in “%1”?</source>
        <translation>Allow Quorvane to save calendar events in “%1”?</translation>
    </message>
    <message id="calendar.access.prompt_reminders">
        <source>Allow Quorvane to save reminders in “%1”?</source>
        <translation>Allow Quorvane to save reminders in “%1”?</translation>
    </message>
    <message id="calendar.access.prompt_info">
        <source>Each action item you export becomes an iCalendar file in this folder, where calendar programs such as khal, Thunderbird or Evolution can read it. You can choose another folder instead, for example a calendar that vdirsyncer keeps in sync.</source>
        <translation>Each action item you export becomes an iCalendar file in this folder, where calendar programs such as khal, Thunderbird or Evolution can read it. You can choose another folder instead, for example a calendar that vdirsyncer keeps in sync.</translation>
    </message>
    <message id="calendar.access.allow">
        <source>Allow</source>
        <translation>Allow</translation>
    </message>
    <message id="calendar.access.choose_folder">
        <source>Choose folder…</source>
        <translation>Choose folder…</translation>
    </message>
    <message id="calendar.access.dont_allow">
        <source>Don't allow</source>
        <translation>Don't allow</translation>
    </message>
</context>
</TS>
