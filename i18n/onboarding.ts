<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name></name>
    <!-- Software updates: the check window and the background notifications. -->
    <message id="updates.window_title">
        <source>Software Update</source>
        <translation>Software Update</translation>
    </message>
    <message id="updates.checking_title">
        <source>Checking for updates…</source>
        <translation>Checking for updates…</translation>
    </message>
    <message id="updates.checking_message">
        <source>Quorvane is reading the signed update feed.</source>
        <translation>Quorvane is reading the signed update feed.</translation>
    </message>
    <message id="updates.up_to_date_title">
        <source>You’re up to date</source>
        <translation>You’re up to date</translation>
    </message>
    <message id="updates.up_to_date_message">
        <source>You are running the newest build of Quorvane.</source>
        <translation>You are running the newest build of Quorvane.</translation>
    </message>
    <message id="updates.available_title">
        <source>Quorvane %1 is available</source>
        <translation>Quorvane %1 is available</translation>
    </message>
    <message id="updates.available_message">
        <source>Version %1 (build %2) can be downloaded. It is checked against the maker’s signature and kept in your Downloads folder; nothing is installed.</source>
        <translation>Version %1 (build %2) can be downloaded. It is checked against the maker’s signature and kept in your Downloads folder; nothing is installed.</translation>
    </message>
    <message id="updates.release_notes">
        <source>Release notes</source>
        <translation>Release notes</translation>
    </message>
    <message id="updates.download">
        <source>Download</source>
        <translation>Download</translation>
    </message>
    <message id="updates.later">
        <source>Later</source>
        <translation>Later</translation>
    </message>
    <message id="updates.downloading_title">
        <source>Downloading Quorvane %1…</source>
        <translation>Downloading Quorvane %1…</translation>
    </message>
    <message id="updates.downloading_message">
        <source>The archive is checked against its signature when it is complete.</source>
        <translation>The archive is checked against its signature when it is complete.</translation>
    </message>
    <message id="updates.progress">
        <source>%1 of %2</source>
        <translation>%1 of %2</translation>
    </message>
    <message id="updates.verified_title">
        <source>Update downloaded and verified</source>
        <translation>Update downloaded and verified</translation>
    </message>
    <message id="updates.verified_message">
        <source>The signed archive is at %1.</source>
        <translation>The signed archive is at %1.</translation>
    </message>
    <message id="updates.show_in_folder">
        <source>Show in Folder</source>
        <translation>Show in Folder</translation>
    </message>
    <message id="updates.failed_title">
        <source>The update check failed</source>
        <translation>The update check failed</translation>
    </message>
    <message id="updates.check_again">
        <source>Check Again</source>
        <translation>Check Again</translation>
    </message>
    <message id="updates.close">
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message id="updates.notify_available_title">
        <source>Quorvane %1 is available</source>
        <translation>Quorvane %1 is available</translation>
    </message>
    <message id="updates.notify_available_body">
        <source>Version %1 (build %2) can be downloaded from the Check for Updates window.</source>
        <translation>Version %1 (build %2) can be downloaded from the Check for Updates window.</translation>
    </message>
    <message id="updates.notify_ready_title">
        <source>Quorvane %1 is downloaded</source>
        <translation>Quorvane %1 is downloaded</translation>
    </message>
    <message id="updates.notify_ready_body">
        <source>The verified archive is at %1.</source>
        <translation>The verified archive is at %1.</translation>
    </message>
</context>
</TS>
