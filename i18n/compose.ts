<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name></name>
    <message id="action.improve_failed">
        <source>Could not improve the draft: %1</source>
        <translation>Could not improve the draft: %1</translation>
    </message>
    <message id="action.restyle_failed">
        <source>Could not rewrite the draft in your style: %1</source>
        <translation>Could not rewrite the draft in your style: %1</translation>
    </message>
    <message id="action.draft_only_signature">
        <source>There is no text of yours to work on: the draft holds only a signature or quoted text.</source>
        <translation>There is no text of yours to work on: the draft holds only a signature or quoted text.</translation>
    </message>
    <message id="veskcompose.no_keywords">
        <source>Type a few keywords above the quoted message first, then expand them.</source>
        <translation>Type a few keywords above the quoted message first, then expand them.</translation>
    </message>
    <message id="veskcompose.failed">
        <source>Could not expand the keywords: %1</source>
        <translation>Could not expand the keywords: %1</translation>
    </message>
    <message id="activity.keywords_expanded">
        <source>Keywords expanded into a reply</source>
        <translation>Keywords expanded into a reply</translation>
    </message>
    <message id="activity.keywords_expand_failed">
        <source>Keyword expansion failed</source>
        <translation>Keyword expansion failed</translation>
    </message>
</context>
</TS>
