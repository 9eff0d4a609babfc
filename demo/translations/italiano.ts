<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- Italian texts of the demo: the program's texts are Italian already, but
     a few of its shell texts are English words (the date box names the
     parts of a date by their English letters, the wait box of a system load
     is titled "Startup", the road test's key help "Help", the results of
     a service function's units in its report, the manual procedure's
     file errors); here they read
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
    <!-- The results of a service function's units in its report, and the
         manual procedure's page that cannot be read -->
    <message>
        <source>FILE NOT FOUND</source>
        <translation>File non trovato.</translation>
    </message>
    <message>
        <source>READ FILE ERROR</source>
        <translation>Il file non si può leggere.</translation>
    </message>
    <message>
        <source>Not checked</source>
        <translation>Non verificato</translation>
    </message>
    <message>
        <source>System not enabled</source>
        <translation>Sistema non abilitato</translation>
    </message>
    <message>
        <source>already checked</source>
        <translation>Già verificato</translation>
    </message>
    <message>
        <source>skip cable</source>
        <translation>Saltato: cavo</translation>
    </message>
    <message>
        <source>skip note</source>
        <translation>Saltato: nota</translation>
    </message>
    <message>
        <source>skip impulsive</source>
        <translation>Saltato: impulsivo</translation>
    </message>
    <message>
        <source>skip user</source>
        <translation>Saltato dall'utente</translation>
    </message>
    <message>
        <source>skip</source>
        <translation>Saltato</translation>
    </message>
    <message>
        <source>NOT OK</source>
        <translation>NON OK</translation>
    </message>
    <message>
        <source>NOT OK (incomplete)</source>
        <translation>NON OK (incompleto)</translation>
    </message>
    <message>
        <source>no answer</source>
        <translation>Nessuna risposta</translation>
    </message>
    <message>
        <source>NOT recognized</source>
        <translation>NON riconosciuto</translation>
    </message>
    <message>
        <source>skip manual procedure</source>
        <translation>Saltato: procedura manuale</translation>
    </message>
    <message>
        <source>module fault</source>
        <translation>Guasto del modulo</translation>
    </message>
</context>
</TS>
