<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name></name>
    <message id="test.files_in_folder">
        <source>%1 files in %2</source>
        <translation>%1 files in %2</translation>
    </message>
</context>
</TS>
