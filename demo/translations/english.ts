<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- English texts of the demo: the program's Italian texts, looked up
     under the context TTranslator. Compiled by the packer into english.qm. -->
<TS version="2.1" language="en_GB" sourcelanguage="it_IT">
<context>
    <name>TTranslator</name>
    <message>
        <source>Attenzione</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>Il sistema selezionato non è
disponibile nella lingua selezionata</source>
        <translation>The selected system is not
available in the selected language</translation>
    </message>
    <message>
        <source>Il sistema selezionato sarà visualizzato nella lingua di default in quanto non è disponibile nella lingua selezionata. Premere Ok oppure attendere %1 secondi.</source>
        <translation>The selected system will be shown in the default language because it is not available in the selected language. Press Ok or wait %1 seconds.</translation>
    </message>
    <message>
        <source>Scegliere con le frecce, Invio per confermare</source>
        <translation>Choose with the arrows, Enter to confirm</translation>
    </message>
    <message>
        <source>Diagnosi</source>
        <translation>Diagnosis</translation>
    </message>
    <message>
        <source>Prova su strada</source>
        <translation>Road test</translation>
    </message>
    <message>
        <source>Informazioni</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Configurazione</source>
        <translation>Configuration</translation>
    </message>
    <message>
        <source>Aiuto</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>Lingua</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>Lingua in uso: italiano</source>
        <translation>Language in use: English</translation>
    </message>
    <message>
        <source>La diagnosi parte dalla scelta del veicolo.</source>
        <translation>Diagnosis starts from the choice of the vehicle.</translation>
    </message>
    <message>
        <source>La prova su strada parte dalla scelta del veicolo.</source>
        <translation>The road test starts from the choice of the vehicle.</translation>
    </message>
    <message>
        <source>Frecce: scegliere un tasto. Invio: premerlo. Esc: chiudere un messaggio.</source>
        <translation>Arrows: choose a button. Enter: press it. Esc: close a message.</translation>
    </message>
    <message>
        <source>Prima esecuzione</source>
        <translation>First start</translation>
    </message>
    <!-- Entry modes, function menus, TPMS import and service reports -->
    <message>
        <source>Ultimi 50 autoveicoli</source>
        <translation>Last 50 vehicles</translation>
    </message>
    <message>
        <source>Selezione veicolo</source>
        <translation>Vehicle selection</translation>
    </message>
    <message>
        <source>ERRORE</source>
        <translation>ERROR</translation>
    </message>
    <message>
        <source>File dati generali inesistente
 CONTATTARE SERVICE</source>
        <translation>General data file missing
 CONTACT SERVICE</translation>
    </message>
    <message>
        <source>File manutenzione ordinaria inesistente
 CONTATTARE SERVICE</source>
        <translation>Ordinary maintenance file missing
 CONTACT SERVICE</translation>
    </message>
    <message>
        <source>Tagliando</source>
        <translation>Service</translation>
    </message>
    <message>
        <source>Ricarica clima</source>
        <translation>Air-conditioning recharge</translation>
    </message>
    <message>
        <source>Check-up veicolo</source>
        <translation>Vehicle check-up</translation>
    </message>
    <message>
        <source>Cancellazione errori</source>
        <translation>Clear errors</translation>
    </message>
    <message>
        <source>Azzeramento service</source>
        <translation>Service indicator reset</translation>
    </message>
    <message>
        <source>Sostituzione pastiglie</source>
        <translation>Brake pad replacement</translation>
    </message>
    <message>
        <source>Dati generali</source>
        <translation>General data</translation>
    </message>
    <message>
        <source>Manutenzione ordinaria</source>
        <translation>Ordinary maintenance</translation>
    </message>
    <message>
        <source>Dati TPMS</source>
        <translation>TPMS data</translation>
    </message>
    <message>
        <source>Inserire l'USB-KEY nel connettore USB poi confermare</source>
        <translation>Insert the USB key in the USB connector, then confirm</translation>
    </message>
    <message>
        <source>USB-KEY non trovato. Verificare che sia correttamente inserito e ritentare l'operazione</source>
        <translation>USB key not found. Check that it is plugged in properly and try again</translation>
    </message>
    <message>
        <source>File non trovato.</source>
        <translation>File not found.</translation>
    </message>
    <message>
        <source>SELEZIONA VEICOLO</source>
        <translation>SELECT VEHICLE</translation>
    </message>
    <message>
        <source>Sistema TPMS non valido.</source>
        <translation>Invalid TPMS system.</translation>
    </message>
    <message>
        <source>Targa Veicolo</source>
        <translation>Number plate</translation>
    </message>
    <message>
        <source>Inserire il chilometraggio del veicolo</source>
        <translation>Enter the vehicle's mileage</translation>
    </message>
    <message>
        <source>Inserire il chilimetraggio del veicolo</source>
        <translation>Enter the vehicle's mileage</translation>
    </message>
    <message>
        <source>Tipo di olio</source>
        <translation>Oil type</translation>
    </message>
    <message>
        <source>Quantità olio</source>
        <translation>Oil quantity</translation>
    </message>
    <message>
        <source>Km percorsi</source>
        <translation>Kilometres driven</translation>
    </message>
    <message>
        <source>Operazioni Eseguite</source>
        <translation>Operations carried out</translation>
    </message>
    <message>
        <source>Firma Operatore</source>
        <translation>Operator's signature</translation>
    </message>
    <message>
        <source>Vuoi stampare il report?</source>
        <translation>Print the report?</translation>
    </message>
    <!-- control-unit scan -->
    <message>
        <source>*** Ricerca centraline compatibili ***</source>
        <translation>*** Search for compatible control units ***</translation>
    </message>
    <message>
        <source>Attendere prego.
Abilitazione in corso...</source>
        <translation>Please wait.
Enabling...</translation>
    </message>
    <message>
        <source>Finalizzazione in corso...</source>
        <translation>Finishing...</translation>
    </message>
    <message>
        <source>Ruotare la chiave 
in posizione ON</source>
        <translation>Turn the key 
to ON</translation>
    </message>
    <message>
        <source>Ruotare la chiave 
in posizione OFF</source>
        <translation>Turn the key 
to OFF</translation>
    </message>
    <message>
        <source>Attendere prego</source>
        <translation>Please wait</translation>
    </message>
    <message>
        <source>Tentativo di comunicazione
con la centralina in corso...</source>
        <translation>Trying to communicate
with the control unit...</translation>
    </message>
    <message>
        <source>La comunicazione con
l&apos;impianto veicolo è
interrotta.
Verificare le connessioni.</source>
        <translation>The communication with
the vehicle system is
interrupted.
Check the connections.</translation>
    </message>
    <message>
        <source>Chiusura comunicazione
con impianto centralina
in corso...</source>
        <translation>Closing the communication
with the control unit
system...</translation>
    </message>
    <message>
        <source>Non è stata trovata nessuna centralina. Verificare la connessione del cavo.</source>
        <translation>No control unit was found. Check the cable connection.</translation>
    </message>
    <message>
        <source>Nessuna centralina compatibile trovata</source>
        <translation>No compatible control unit found</translation>
    </message>
    <message>
        <source>Scansione terminata con successo</source>
        <translation>Scan completed successfully</translation>
    </message>
    <message>
        <source>Dati centralina</source>
        <translation>Control unit data</translation>
    </message>
    <message>
        <source>Elenco centraline compatibili trovate</source>
        <translation>Compatible control units found</translation>
    </message>
    <message>
        <source>In lettura</source>
        <translation>Reading</translation>
    </message>
    <message>
        <source>Impossibile comunicare
con il modulo autodiagnosi.</source>
        <translation>Cannot communicate
with the autodiagnosis module.</translation>
    </message>
    <message>
        <source>Comunicazione in timeout!
Impossibile comunicare 
con il modulo autodiagnosi.</source>
        <translation>Communication timed out!
Cannot communicate 
with the autodiagnosis module.</translation>
    </message>
    <message>
        <source>Errore durante il caricamento del sistema autodiagnosi</source>
        <translation>Error while loading the autodiagnosis system</translation>
    </message>
    <message>
        <source>Pronto</source>
        <translation>Ready</translation>
    </message>
    <message>
        <source>Il tester si spegne dal menu</source>
        <translation>The tester is switched off from the menu</translation>
    </message>
    <message>
        <source>Mostrare la versione?</source>
        <translation>Show the version?</translation>
    </message>
    <message>
        <source>Versione</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Funzionalità</source>
        <translation>Functions</translation>
    </message>
    <message>
        <source>Home</source>
        <translation>Home</translation>
    </message>
    <message>
        <source>Copia report su USB-KEY</source>
        <translation>Copy reports to USB key</translation>
    </message>
    <message>
        <source>Copia su USB-KEY</source>
        <translation>Copy to USB key</translation>
    </message>
    <message>
        <source>Help on line</source>
        <translation>Online help</translation>
    </message>
    <message>
        <source>Selezione lingua</source>
        <translation>Language</translation>
    </message>
    <!-- Activation dialog and control-unit data -->
    <message>
        <source>Attendere Prego...</source>
        <translation>Please wait...</translation>
    </message>
    <message>
        <source>Dati salvati</source>
        <translation>Data saved</translation>
    </message>
    <message>
        <source>Dati non salvati</source>
        <translation>Data not saved</translation>
    </message>
    <message>
        <source>Selezione</source>
        <translation>Selection</translation>
    </message>
    <message>
        <source>File troppo grande: dati non caricati</source>
        <translation>File too large: data not loaded</translation>
    </message>
    <message>
        <source>Data</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>About</translation>
    </message>
    <message>
        <source>Impostazioni</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Spegnimento strumento</source>
        <translation>Switch off</translation>
    </message>
    <message>
        <source>Caricamento dati
in corso...</source>
        <translation>Loading data
please wait...</translation>
    </message>
    <message>
        <source>Versione software</source>
        <translation>Software version</translation>
    </message>
    <message>
        <source>Versione Autodiagnosi:</source>
        <translation>Diagnosis data release:</translation>
    </message>
    <message>
        <source>Auto</source>
        <translation>Cars</translation>
    </message>
    <message>
        <source>Moto</source>
        <translation>Motorbikes</translation>
    </message>
    <message>
        <source>Camion</source>
        <translation>Trucks</translation>
    </message>
    <message>
        <source>Versione Zor:</source>
        <translation>Zor release:</translation>
    </message>
    <message>
        <source>Versione Tpm:</source>
        <translation>TPMS release:</translation>
    </message>
    <message>
        <source>Lingua di default</source>
        <translation>default language</translation>
    </message>
    <message>
        <source>Nessuna informazione richiesta</source>
        <translation>No information asked</translation>
    </message>
    <message>
        <source>Benvenuto nel tester </source>
        <translation>Welcome to the tester </translation>
    </message>
    <message>
        <source>Benvenuto</source>
        <translation>Welcome</translation>
    </message>
    <message>
        <source>Dati aggiornati</source>
        <translation>Data up to date</translation>
    </message>
    <message>
        <source>Barra degli strumenti</source>
        <translation>Tool bar</translation>
    </message>
    <message>
        <source>Barra principale</source>
        <translation>Main bar</translation>
    </message>
    <message>
        <source>Modello: </source>
        <translation>Model: </translation>
    </message>
    <message>
        <source>Schemi elettrici</source>
        <translation>Wiring diagrams</translation>
    </message>
    <message>
        <source>Scegliere prima un veicolo con schemi.</source>
        <translation>Choose a vehicle with diagrams first.</translation>
    </message>
    <message>
        <source>Indietro</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>Tester demo</source>
        <translation>Demo tester</translation>
    </message>
    <message>
        <source>Funzioni di servizio</source>
        <translation>Service functions</translation>
    </message>
    <message>
        <source>Ultimi 50</source>
        <translation>Last 50</translation>
    </message>
    <message>
        <source>Dati tecnici</source>
        <translation>Technical data</translation>
    </message>
    <message>
        <source>Scelta prodotto</source>
        <translation>Product choice</translation>
    </message>
    <message>
        <source>Importa TPMS</source>
        <translation>Import TPMS</translation>
    </message>
    <message>
        <source>Analisi in corso...</source>
        <translation>Analysis in progress...</translation>
    </message>
    <message>
        <source>I codici identificativi dei sensori sono diversi da quelli memorizzati in centralina. Avviare procedura di scrittura dati in centralina?</source>
        <translation>The sensor identification codes differ from those stored in the control unit. Start writing the data into the control unit?</translation>
    </message>
    <message>
        <source>I codici identificativi sono già memorizzati correttamente in centralina.</source>
        <translation>The identification codes are already stored correctly in the control unit.</translation>
    </message>
    <message>
        <source>Procedura di scrittura terminata. Vuoi procedere con la cancellazione errori?</source>
        <translation>Writing finished. Do you want to clear the errors?</translation>
    </message>
    <message>
        <source>Procedura di scrittura terminata.</source>
        <translation>Writing finished.</translation>
    </message>
    <message>
        <source>Scrittura anteriore destro:</source>
        <translation>Writing front right:</translation>
    </message>
    <message>
        <source>Scrittura posteriore destro:</source>
        <translation>Writing rear right:</translation>
    </message>
    <message>
        <source>Scrittura posteriore sinistro:</source>
        <translation>Writing rear left:</translation>
    </message>
    <message>
        <source>Scrittura anteriore sinistro:</source>
        <translation>Writing front left:</translation>
    </message>
    <message>
        <source>Memorizzazione codici identificativi</source>
        <translation>Storing the identification codes</translation>
    </message>
    <message>
        <source>Selezionare Prodotto</source>
        <translation>Select product</translation>
    </message>
    <message>
        <source>Ultimi 50 veicoli</source>
        <translation>Last 50 vehicles</translation>
    </message>
    <message>
        <source>Ultime 50 diagnosi</source>
        <translation>Last 50 diagnoses</translation>
    </message>
    <message>
        <source>Ultimi 50 tagliandi</source>
        <translation>Last 50 services</translation>
    </message>
    <message>
        <source>Ultimi 50 check</source>
        <translation>Last 50 checks</translation>
    </message>
    <message>
        <source>Ultimi 50 road</source>
        <translation>Last 50 road tests</translation>
    </message>
    <message>
        <source>Marca</source>
        <translation>Make</translation>
    </message>
    <message>
        <source>Carburante</source>
        <translation>Fuel</translation>
    </message>
    <message>
        <source>Modello</source>
        <translation>Model</translation>
    </message>
    <message>
        <source>Anno</source>
        <translation>Year</translation>
    </message>
    <message>
        <source>Dati Tecnici</source>
        <translation>Technical data</translation>
    </message>
    <message>
        <source>Il database potrebbe essere corrotto o assente.</source>
        <translation>The database may be damaged or missing.</translation>
    </message>
</context>
</TS>
