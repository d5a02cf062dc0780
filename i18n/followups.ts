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
        <source>The item could not be saved: %1</source>
        <translation>The item could not be saved: %1</translation>
    </message>
    <message id="calendar.error.permissionDenied">
        <source>Quorvane is not allowed to use your calendars and reminders.</source>
        <translation>Quorvane is not allowed to use your calendars and reminders.</translation>
    </message>
    <message id="calendar.error.noDefaultCalendar">
        <source>There is no default calendar or reminders list to save into.</source>
        <translation>There is no default calendar or reminders list to save into.</translation>
    </message>
</context>
</TS>
