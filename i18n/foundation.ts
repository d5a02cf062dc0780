<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name></name>
    <message id="common.ok">
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message id="error.file_write_unknown">
        <source>The file could not be saved.</source>
        <translation>The file could not be saved.</translation>
    </message>
    <message id="common.cancel">
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message id="store_notice.title">
        <source>Quorvane started some of its files afresh</source>
        <translation>Quorvane started some of its files afresh</translation>
    </message>
    <message id="store_notice.set_aside">
        <source>%1 could not be read and was reset. The old file was kept as %2.</source>
        <translation>%1 could not be read and was reset. The old file was kept as %2.</translation>
    </message>
    <message id="store_notice.in_memory">
        <source>%1 could not be read or moved aside. Changes to it are kept only until Quorvane quits.</source>
        <translation>%1 could not be read or moved aside. Changes to it are kept only until Quorvane quits.</translation>
    </message>
</context>
</TS>
