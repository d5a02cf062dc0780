<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name></name>
    <message id="workspace.window_title">
        <source>Quorvane Workspace</source>
        <translation>Quorvane Workspace</translation>
    </message>
    <message id="workspace.product_name">
        <source>Quorvane</source>
        <translation>Quorvane</translation>
    </message>
    <message id="workspace.local_private">
        <source>Local and private</source>
        <translation>Local and private</translation>
    </message>
    <message id="workspace.open_assistant">
        <source>Open Assistant</source>
        <translation>Open Assistant</translation>
    </message>
    <message id="workspace.sidebar">
        <source>Workspace sections</source>
        <translation>Workspace sections</translation>
    </message>
    <message id="workspace.not_built_yet">
        <source>This page is not part of this build yet. It comes with a later version.</source>
        <translation>This page is not part of this build yet. It comes with a later version.</translation>
    </message>
    <message id="workspace.nav.today">
        <source>Today</source>
        <translation>Today</translation>
    </message>
    <message id="workspace.nav.voice">
        <source>Voice Studio</source>
        <translation>Voice Studio</translation>
    </message>
    <message id="workspace.nav.waitingOn">
        <source>Waiting On</source>
        <translation>Waiting On</translation>
    </message>
    <message id="workspace.nav.memory">
        <source>Memory</source>
        <translation>Memory</translation>
    </message>
    <message id="workspace.nav.myActions">
        <source>My Actions</source>
        <translation>My Actions</translation>
    </message>
    <message id="workspace.nav.inboxCleanup">
        <source>Inbox Cleanup</source>
        <translation>Inbox Cleanup</translation>
    </message>
    <message id="workspace.nav.scratchpad">
        <source>Scratchpad</source>
        <translation>Scratchpad</translation>
    </message>
    <message id="workspace.nav.activity">
        <source>Activity</source>
        <translation>Activity</translation>
    </message>
</context>
</TS>
