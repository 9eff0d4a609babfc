<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- Italian texts of the demo: the program's texts are Italian already, but
     a few of its shell texts are English words (the date box names the
     parts of a date by their English letters, the wait box of a system load
     is titled "Startup", the road test's key help "Help"); here they read
     in Italian.
     Compiled by the packer into italiano.qm. -->
<TS version="2.1" language="it_IT" sourcelanguage="it_IT">
<context>
    <name>TTranslator</name>
    <message>
        <source>Home</source>
        <translation>Inizio</translation>
    </message>
    <message>
        <source>Help on line</source>
        <translation>Guida</translation>
    </message>
    <message>
        <source>dd/mm/yyyy</source>
        <translation>gg/mm/aaaa</translation>
    </message>
    <message>
        <source>Startup</source>
        <translation>Avvio</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Aiuto</translation>
    </message>
    <!-- The service report's filing errors, read as sentences -->
    <message>
        <source>REPORT:WRITE ERROR</source>
        <translation>Il report non è stato salvato.</translation>
    </message>
    <message>
        <source>REPORT:READ ERROR</source>
        <translation>Il report non si può aprire.</translation>
    </message>
</context>
</TS>
