<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name></name>
    <message id="style.status.indexing">
        <source>Learning your style from sent mail…</source>
        <translation>Learning your style from sent mail…</translation>
    </message>
    <message id="style.status.cancelled">
        <source>Style learning cancelled.</source>
        <translation>Style learning cancelled.</translation>
    </message>
    <message id="style.status.failed">
        <source>Style learning failed.</source>
        <translation>Style learning failed.</translation>
    </message>
    <message id="style.status.stopping">
        <source>Stopping…</source>
        <translation>Stopping…</translation>
    </message>
    <message id="style.status.progress">
        <source>Learning your style: %1 of %2 messages…</source>
        <translation>Learning your style: %1 of %2 messages…</translation>
    </message>
    <message id="style.status.indexed">
        <source>Learned from %1 sent messages.</source>
        <translation>Learned from %1 sent messages.</translation>
    </message>
    <message id="style.error.empty_fetch_preserved">
        <source>No sent messages were found, so the style already learned was kept.</source>
        <translation>No sent messages were found, so the style already learned was kept.</translation>
    </message>
    <message id="style.summary.recipient">
        <source>%1 messages · %2, %3</source>
        <translation>%1 messages · %2, %3</translation>
    </message>
    <message id="style.summary.concise">
        <source>concise</source>
        <translation>concise</translation>
    </message>
    <message id="style.summary.medium">
        <source>medium length</source>
        <translation>medium length</translation>
    </message>
    <message id="style.summary.detailed">
        <source>detailed</source>
        <translation>detailed</translation>
    </message>
    <message id="style.summary.formal">
        <source>formal</source>
        <translation>formal</translation>
    </message>
    <message id="style.summary.neutral">
        <source>neutral</source>
        <translation>neutral</translation>
    </message>
    <message id="style.summary.casual">
        <source>casual</source>
        <translation>casual</translation>
    </message>
    <!-- Re-indexing from the settings window. -->
    <message id="settings.reindex_starting">
        <source>Starting…</source>
        <translation>Starting…</translation>
    </message>
    <message id="settings.reindex_stop">
        <source>Stop</source>
        <translation>Stop</translation>
    </message>
    <message id="settings.reindex_now">
        <source>Re-index Now</source>
        <translation>Re-index Now</translation>
    </message>
    <message id="settings.open_data_folder">
        <source>Open Data Folder</source>
        <translation>Open Data Folder</translation>
    </message>
    <message id="mystyle.last_indexed_at">
        <source>Last indexed %1</source>
        <translation>Last indexed %1</translation>
    </message>
</context>
</TS>
