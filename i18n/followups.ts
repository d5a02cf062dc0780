<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name></name>
    <message id="reminders.title">
        <source>Follow-up due</source>
        <translation>Follow-up due</translation>
    </message>
</context>
</TS>
