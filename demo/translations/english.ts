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
        <source>Versione [APPLICATION_VERSION]</source>
        <translation>Version [APPLICATION_VERSION]</translation>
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
        <source>Frecce: scegliere un tasto. Invio: premerlo, o chiudere un messaggio.</source>
        <translation>Arrows: choose a button. Enter: press it, or close a message.</translation>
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
        <source>Manca il file dei dati tecnici:
%1
CONTATTARE SERVICE</source>
        <translation>Technical data file missing:
%1
CONTACT SERVICE</translation>
    </message>
    <message>
        <source>Mancano i file dei dati tecnici:
%1
CONTATTARE SERVICE</source>
        <translation>Technical data files missing:
%1
CONTACT SERVICE</translation>
    </message>
    <message>
        <source>dati generali</source>
        <translation>general data</translation>
    </message>
    <message>
        <source>manutenzione ordinaria</source>
        <translation>ordinary maintenance</translation>
    </message>
    <message>
        <source>dati TPMS</source>
        <translation>TPMS data</translation>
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
        <source>Errore Aperura Porta Seriale</source>
        <translation>Error opening the serial port</translation>
    </message>
    <message>
        <source>Impossibile comunicare con il modulo bluetooth collegato al visualizzatore: verificare che sia collegato allo strumento e che il led sia acceso.</source>
        <translation>Cannot communicate with the bluetooth module connected to the display unit: check that it is plugged into the tester and that its led is on.</translation>
    </message>
    <message>
        <source>Il modulo bluetooth collegato al modulo autodiagnosi non risponde: verificare che sia collegato e che il led sia acceso.</source>
        <translation>The bluetooth module connected to the autodiagnosis module does not answer: check that it is plugged in and that its led is on.</translation>
    </message>
    <message>
        <source>Errore durante il caricamento del sistema autodiagnosi</source>
        <translation>Error while loading the autodiagnosis system</translation>
    </message>
    <message>
        <source>File su card
modulo autodiagnosi
corrotta.
Contattare service.</source>
        <translation>File on the card
of the autodiagnosis module
damaged.
Contact service.</translation>
    </message>
    <message>
        <source>Impossibile cambiare la velocità di comunicazione
con il modulo autodiagnosi.</source>
        <translation>Cannot change the line speed
of the autodiagnosis module.</translation>
    </message>
    <message>
        <source>Il modulo autodiagnosi non ha risposto durante la lettura.</source>
        <translation>The autodiagnosis module did not answer during the reading.</translation>
    </message>
    <message>
        <source>Il modulo autodiagnosi non risponde.</source>
        <translation>The autodiagnosis module is not answering.</translation>
    </message>
    <message>
        <source>Il modulo autodiagnosi ha rifiutato il caricamento del sistema.</source>
        <translation>The autodiagnosis module refused to load the system.</translation>
    </message>
    <message>
        <source>Lettura incompleta: il modulo autodiagnosi non ha risposto durante la lettura, gli errori elencati potrebbero non essere tutti.</source>
        <translation>Incomplete reading: the autodiagnosis module did not answer during the reading, the errors listed may not be all of them.</translation>
    </message>
    <!-- The diagnosis while the module does not answer -->
    <message>
        <source>Il modulo autodiagnosi non risponde</source>
        <translation>The autodiagnosis module is not answering</translation>
    </message>
    <message>
        <source>Il modulo autodiagnosi non risponde:
i valori non sono aggiornati.</source>
        <translation>The autodiagnosis module is not answering:
the values are not current.</translation>
    </message>
    <message>
        <source>Il modulo autodiagnosi
non risponde: i valori
non sono aggiornati.
Nessun dato salvato.</source>
        <translation>The autodiagnosis module
is not answering: the values
are not current.
Nothing was saved.</translation>
    </message>
    <message>
        <source>La comunicazione con il
modulo autodiagnosi si è
interrotta durante la
lettura dei dati.
Verificare il collegamento
del modulo.</source>
        <translation>The link with the
autodiagnosis module
was lost while the data
were being read.
Check the connection
of the module.</translation>
    </message>
    <message>
        <source>Il modulo autodiagnosi non risponde:
lo stato dell&apos;attivazione non è confermato.</source>
        <translation>The autodiagnosis module is not answering:
the state of the activation is not confirmed.</translation>
    </message>
    <message>
        <source>Comunicazione con il modulo autodiagnosi interrotta:
i valori non sono aggiornati.</source>
        <translation>Communication with the autodiagnosis module lost:
the values are not current.</translation>
    </message>
    <message>
        <source>Comunicazione con l&apos;impianto interrotta:
i valori non sono aggiornati.</source>
        <translation>Communication with the vehicle system lost:
the values are not current.</translation>
    </message>
    <message>
        <source>Comunicazione con il modulo
autodiagnosi interrotta.
Nessun dato salvato.</source>
        <translation>Communication with the
autodiagnosis module lost.
Nothing was saved.</translation>
    </message>
    <message>
        <source>Nessun parametro o stato
da salvare.
Nessun dato salvato.</source>
        <translation>No parameter or state
to save.
Nothing was saved.</translation>
    </message>
    <message>
        <source>Lettura incompleta: il modulo autodiagnosi non rispondeva, valori non letti</source>
        <translation>Incomplete reading: the autodiagnosis module was not answering, no values read</translation>
    </message>
    <message>
        <source>AVVIATA, ARRESTO NON CONFERMATO</source>
        <translation>STARTED, STOP NOT CONFIRMED</translation>
    </message>
    <message>
        <source>ANNULLATA PRIMA DELL'AVVIO</source>
        <translation>CANCELLED BEFORE IT STARTED</translation>
    </message>
    <message>
        <source>Prima lettura non eseguita: comunicazione con il modulo autodiagnosi interrotta</source>
        <translation>First reading not taken: communication with the autodiagnosis module lost</translation>
    </message>
    <message>
        <source>Prima lettura non eseguita: comunicazione con l'impianto interrotta</source>
        <translation>First reading not taken: communication with the vehicle system lost</translation>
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
        <source>Iniezione</source>
        <translation>Injection</translation>
    </message>
    <message>
        <source>vero</source>
        <translation>true</translation>
    </message>
    <message>
        <source>falso</source>
        <translation>false</translation>
    </message>
    <message>
        <source>Sistema scelto: [SYSTEM_NAME] - numero [SYSTEM_NUMBER]</source>
        <translation>Chosen system: [SYSTEM_NAME] - number [SYSTEM_NUMBER]</translation>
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
        <source>NON SCRITTO</source>
        <translation>NOT WRITTEN</translation>
    </message>
    <message>
        <source>MEMORIZZATO, NON CONFERMATO</source>
        <translation>STORED, NOT CONFIRMED</translation>
    </message>
    <message>
        <source>NON CONFERMATO</source>
        <translation>NOT CONFIRMED</translation>
    </message>
    <message>
        <source>Codici identificativi non letti: comunicazione con la centralina interrotta</source>
        <translation>Identification codes not read: the link with the control unit was lost</translation>
    </message>
    <message>
        <source>Codici identificativi non letti: diagnosi terminata prima della lettura</source>
        <translation>Identification codes not read: the diagnosis ended before they were read</translation>
    </message>
    <message>
        <source>Codici identificativi non letti: la centralina non li ha forniti</source>
        <translation>Identification codes not read: the control unit did not give them</translation>
    </message>
    <message>
        <source>Scrittura codici non avviata: comunicazione con la centralina interrotta</source>
        <translation>Writing of the codes not started: the link with the control unit was lost</translation>
    </message>
    <message>
        <source>Non riletto dopo la scrittura</source>
        <translation>Not read again after writing</translation>
    </message>
    <message>
        <source>Errori non letti dopo la cancellazione</source>
        <translation>Errors not read after the erase</translation>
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
    <message>
        <source>Posizione connettore</source>
        <translation>Connector position</translation>
    </message>
    <message>
        <source>Impianto</source>
        <translation>System</translation>
    </message>
    <message>
        <source>Selezione part number impianto</source>
        <translation>Choose the part number of the system</translation>
    </message>
    <message>
        <source>Cavo da utilizzare:</source>
        <translation>Cable to use:</translation>
    </message>
    <message>
        <source>in corso...</source>
        <translation>in progress...</translation>
    </message>
    <message>
        <source>terminare?</source>
        <translation>stop?</translation>
    </message>
    <message>
        <source>Si desidera terminare la funzione %1 ed avviare la diagnosi dell'impianto %2?</source>
        <translation>Stop the function %1 and start the diagnosis of system %2?</translation>
    </message>
    <message>
        <source>Preparazione della funzione non riuscita.
Riprovare.</source>
        <translation>The function could not be prepared.
Try again.</translation>
    </message>
    <message>
        <source>Modulo di autodiagnosi non pronto.
Verificare il collegamento.</source>
        <translation>The diagnosis module is not ready.
Check the connection.</translation>
    </message>
    <message>
        <source>Assicurarsi di avere il quadro acceso</source>
        <translation>Make sure the ignition is on</translation>
    </message>
    <message>
        <source>Caricamento Firmware</source>
        <translation>Loading the firmware</translation>
    </message>
    <message>
        <source>%1 di %2</source>
        <translation>%1 of %2</translation>
    </message>
    <message>
        <source>Spegnere il quadro</source>
        <translation>Switch the ignition off</translation>
    </message>
    <message>
        <source>Premere F1 per visualizzare il report</source>
        <translation>Press F1 to show the report</translation>
    </message>
    <message>
        <source>Selezione Tipo Motore</source>
        <translation>Choose the engine type</translation>
    </message>
    <message>
        <source>Questo impianto funziona correttamente solo con il cavo K32-DIAG del costruttore, collegato senza adattatore</source>
        <translation>This system works correctly only with the maker's K32-DIAG cable, connected without an adapter</translation>
    </message>
    <message>
        <source>Diagnosi disponibile in
 modalità EOBD</source>
        <translation>Diagnosis available in
 EOBD mode</translation>
    </message>
    <message>
        <source>Selezione ATTIVAZIONI</source>
        <translation>Choose the ACTIVATIONS</translation>
    </message>
    <message>
        <source>Selezione centralina</source>
        <translation>Choose the control unit</translation>
    </message>
    <message>
        <source>L'operazione è
andata a buon
fine?</source>
        <translation>Did the operation
succeed?</translation>
    </message>
    <message>
        <source>L'operazione di reset è
andata a buon
fine?</source>
        <translation>Did the reset
succeed?</translation>
    </message>
    <message>
        <source>E' possibile configurare la manutenzione del successivo tagliando. Return per manutenzione standard. Esc per manutenzione avanzata</source>
        <translation>The maintenance of the next service can be set. Return for the standard maintenance, Esc for the advanced one</translation>
    </message>
    <message>
        <source>Accendere il motore, poi confermare</source>
        <translation>Start the engine, then confirm</translation>
    </message>
    <message>
        <source>Verificare sul libretto Uso e Manutenzione la procedura per eseguire l'impostazione della spia Service</source>
        <translation>See the owner's manual for how to set the service light</translation>
    </message>
    <message>
        <source>Lo strumento ha riconosciuto una info diversa da quella aspettata.Questo indica che potrebbe esserci un malfunzionamento nella diagnosi della veicolo e potrebbero verificarsi delle anomalie</source>
        <translation>The tester read an info other than the one expected. The diagnosis of the vehicle may not work correctly and faults may occur</translation>
    </message>
    <message>
        <source>sono presenti errori memorizzati nelle centraline veicolo, l'operazione richiesta potrebbe non completarsi correttamente.</source>
        <translation>the vehicle's control units hold stored errors: the operation asked for may not complete correctly.</translation>
    </message>
    <message>
        <source>La spia dell'operazione in eseguzione è spenta?</source>
        <translation>Is the light of the running operation off?</translation>
    </message>
    <message>
        <source>Si vuole eseguire il reset della spia pastiglie?</source>
        <translation>Reset the brake pad light?</translation>
    </message>
    <message>
        <source>E' Stato eseguito il rabbocco o sostituzione  del serbatoio additivo gasolio?</source>
        <translation>Has the diesel additive tank been topped up or replaced?</translation>
    </message>
    <message>
        <source>Return per eseguire</source>
        <translation>Return to run</translation>
    </message>
    <message>
        <source>gestione motore/controllo emissioni</source>
        <translation>engine management/emission control</translation>
    </message>
    <message>
        <source>Timbro Centro lubrificazione</source>
        <translation>Stamp of the lubrication centre</translation>
    </message>
    <message>
        <source>Intervento di lubrificazione per manutenzione ordinaria in conformita' al Regolamento Europeo 461/2010</source>
        <translation>Lubrication for routine maintenance in conformity with European Regulation 461/2010</translation>
    </message>
    <message>
        <source>Targa</source>
        <translation>Plate</translation>
    </message>
    <message>
        <source>Azzerato indicatore service ?</source>
        <translation>Service indicator reset?</translation>
    </message>
    <message>
        <source>Certificato di conformita' servizio di lubrificazione eseguiti in conformita' del Regolamento Europeo 461/2010</source>
        <translation>Certificate of conformity of the lubrication service done in conformity with European Regulation 461/2010</translation>
    </message>
    <message>
        <source>Lubrificazione/parti sostituite a seguito Lavori ispezione (come da allegato)</source>
        <translation>Lubrication/parts replaced after the inspection (as attached)</translation>
    </message>
    <message>
        <source>Metodo per lo scarico lubrificante motore:</source>
        <translation>How the engine oil was drained:</translation>
    </message>
    <message>
        <source>Scarico coppa</source>
        <translation>Sump drain</translation>
    </message>
    <message>
        <source>Aspirazione</source>
        <translation>Suction</translation>
    </message>
    <message>
        <source>Coppia serraggio tappo di scarico</source>
        <translation>Drain plug torque</translation>
    </message>
    <message>
        <source>Parte / Lavoro</source>
        <translation>Part / Work</translation>
    </message>
    <message>
        <source>Q.ta'</source>
        <translation>Qty</translation>
    </message>
    <message>
        <source>Fornitura cliente</source>
        <translation>Supplied by the customer</translation>
    </message>
    <message>
        <source>Lubrificante motore</source>
        <translation>Engine oil</translation>
    </message>
    <message>
        <source>SI</source>
        <translation>YES</translation>
    </message>
    <message>
        <source>ATTESTAZIONE DI CONFORMITA'</source>
        <translation>STATEMENT OF CONFORMITY</translation>
    </message>
    <message>
        <source>Ai sensi del Regolamento Europeo 461/2010, il centro di lubrificazione attesta quanto segue:</source>
        <translation>Under European Regulation 461/2010 the lubrication centre states the following:</translation>
    </message>
    <message>
        <source>Nessun richiamo registarto nell'Albo richiami del Ministero dei Trasporti</source>
        <translation>No recall registered in the Ministry of Transport's recall list</translation>
    </message>
    <message>
        <source>Richiamo codice:</source>
        <translation>Recall code:</translation>
    </message>
    <message>
        <source>il contenuto e' stato riferito al conducente del veicolo</source>
        <translation>the content was told to the driver of the vehicle</translation>
    </message>
    <message>
        <source>Modulo autodiagnosi non attivo</source>
        <translation>Diagnosis module not active</translation>
    </message>
    <message>
        <source>Errore del modulo autodiagnosi</source>
        <translation>Diagnosis module error</translation>
    </message>
    <message>
        <source>Sistema %1 caricato</source>
        <translation>System %1 loaded</translation>
    </message>
    <message>
        <source>Caricamento del sistema %1...</source>
        <translation>Loading system %1...</translation>
    </message>
    <message>
        <source>Selezione snap</source>
        <translation>Choose the group</translation>
    </message>
    <message>
        <source>NON DISPONIBILE</source>
        <translation>NOT AVAILABLE</translation>
    </message>
    <message>
        <source>SISTEMA EOBD</source>
        <translation>EOBD SYSTEM</translation>
    </message>
    <message>
        <source>Attenzione: Pur non essendo normati nel protocollo EOBD, i codici errori P1XXX, U1XXX, sono comunque fornite descrizioni indicative del possibile difetto, per cui si consiglia di verificare il componente prima della sostituzione.</source>
        <translation>Warning: the error codes P1XXX and U1XXX are not standardised by the EOBD protocol; their descriptions only suggest the possible fault, so check the component before replacing it.</translation>
    </message>
    <message>
        <source>ERRORI NON PRESENTI</source>
        <translation>NO ERRORS</translation>
    </message>
    <message>
        <source>Errori %1-%2 di %3</source>
        <translation>Errors %1-%2 of %3</translation>
    </message>
    <message>
        <source>Comunicazione con l'impianto
non disponibile.
Premere il pulsante
On/Off per riattivare la
comunicazione.</source>
        <translation>Communication with the system
not available.
Press the On/Off
button to restore the
communication.</translation>
    </message>
    <message>
        <source>Selezione parametri/stati</source>
        <translation>Choose parameters/states</translation>
    </message>
    <message>
        <source>per scorrimento laterale</source>
        <translation>to move sideways</translation>
    </message>
    <message>
        <source>Premere enter per selezione Parametri</source>
        <translation>Press enter to choose the parameters</translation>
    </message>
    <message>
        <source>Premere 1 per salvare i dati</source>
        <translation>Press 1 to save the data</translation>
    </message>
    <message>
        <source>Selezione infoservice</source>
        <translation>Choose the bulletin</translation>
    </message>
    <message>
        <source>Bollettino non disponibile</source>
        <translation>Bulletin not available</translation>
    </message>
    <message>
        <source>Manca il file del bollettino %1.</source>
        <translation>The file of bulletin %1 is missing.</translation>
    </message>
    <message>
        <source>Il file del bollettino %1 non si apre.</source>
        <translation>The file of bulletin %1 does not open.</translation>
    </message>
    <message>
        <source>Il nome del bollettino %1 non è valido.</source>
        <translation>The bulletin name %1 is not valid.</translation>
    </message>
    <message>
        <source>Il bollettino %1 supera i %2 MB.</source>
        <translation>Bulletin %1 is larger than %2 MB.</translation>
    </message>
    <message>
        <source>Il bollettino %1 ha elementi annidati oltre %2 livelli.</source>
        <translation>Bulletin %1 nests elements deeper than %2 levels.</translation>
    </message>
    <message>
        <source>Il bollettino %1 ha tabelle annidate oltre %2 livelli.</source>
        <translation>Bulletin %1 nests tables deeper than %2 levels.</translation>
    </message>
    <message>
        <source>Il bollettino %1 ha una parola di oltre %2 caratteri.</source>
        <translation>Bulletin %1 has a word of more than %2 characters.</translation>
    </message>
    <message>
        <source>Il bollettino %1 ha oltre %2 caratteri in un paragrafo o in una cella.</source>
        <translation>Bulletin %1 has more than %2 characters in one paragraph or cell.</translation>
    </message>
    <message>
        <source>Il file del bollettino %1 è vuoto.</source>
        <translation>The file of bulletin %1 is empty.</translation>
    </message>
    <message>
        <source>Il bollettino %1 è danneggiato (riga %2, colonna %3).</source>
        <translation>Bulletin %1 is damaged (line %2, column %3).</translation>
    </message>
    <message>
        <source>Reinstallare il software.</source>
        <translation>Reinstall the software.</translation>
    </message>
    <message>
        <source>Pagina non disponibile</source>
        <translation>Page not available</translation>
    </message>
    <message>
        <source>La pagina %1 supera i %2 MB.</source>
        <translation>Page %1 is larger than %2 MB.</translation>
    </message>
    <message>
        <source>La pagina supera i %1 MB: il resto non è mostrato.</source>
        <translation>The page is larger than %1 MB: the rest is not shown.</translation>
    </message>
    <message>
        <source>Nome operatore:</source>
        <translation>Operator name:</translation>
    </message>
    <message>
        <source>Comunicazione con centralina
interrotta.
Nuovo tentativo 
di comunicazione
con la centralina in corso...</source>
        <translation>Communication with the
control unit lost.
Trying to reach
the control unit
again...</translation>
    </message>
    <message>
        <source>La comunicazione con
l'impianto veicolo è
interrotta.
Verificare le connessioni.
Verificare la presenza dell'alimentazione
sulla presa autodiagnosi</source>
        <translation>The communication with
the vehicle's system
is lost.
Check the connections.
Check that the diagnosis socket
is powered</translation>
    </message>
    <message>
        <source>Premere 2 per valori riferimento minimo</source>
        <translation>Press 2 for the reference values at idle</translation>
    </message>
    <message>
        <source>Premere 3 per valori riferimento minimo accel.</source>
        <translation>Press 3 for the reference values accelerating</translation>
    </message>
    <message>
        <source>Premere 0 per Analisi Guasto</source>
        <translation>Press 0 for the fault analysis</translation>
    </message>
    <message>
        <source>Informazione tecnica non disponibile nella lingua selezionata.</source>
        <translation>Technical information not available in the selected language.</translation>
    </message>
    <message>
        <source>Dati salvati nel report</source>
        <translation>Data saved to the report</translation>
    </message>
    <message>
        <source>Codice Errore</source>
        <translation>Error code</translation>
    </message>
    <message>
        <source>INIZIO ORA TEST:</source>
        <translation>TEST STARTED AT:</translation>
    </message>
    <message>
        <source>COMUNICAZIONE RIPRISTINATA ORE:</source>
        <translation>COMMUNICATION RESTORED AT:</translation>
    </message>
    <message>
        <source>ERRORI PRESENTI ALL&apos;INIZIO DELLA COMUNICAZIONE</source>
        <translation>ERRORS PRESENT AT THE START OF COMMUNICATION</translation>
    </message>
    <message>
        <source>Nessun errore presente</source>
        <translation>No errors present</translation>
    </message>
    <message>
        <source>PRIMA LETTURA PARAMETRI/STATI</source>
        <translation>FIRST READING OF PARAMETERS/STATES</translation>
    </message>
    <message>
        <source>FREEZE PARAMETRI/STATI</source>
        <translation>FREEZE PARAMETERS/STATES</translation>
    </message>
    <message>
        <source>FREEZE FRAME RICHIESTO ORE:</source>
        <translation>FREEZE FRAME REQUESTED AT:</translation>
    </message>
    <message>
        <source>Freeze Frame non disponibile</source>
        <translation>Freeze Frame not available</translation>
    </message>
    <message>
        <source>ERRORI CANCELLATI</source>
        <translation>ERRORS ERASED</translation>
    </message>
    <message>
        <source>ERRORI NON CANCELLATI</source>
        <translation>ERRORS NOT ERASED</translation>
    </message>
    <message>
        <source>Cancellazione annullata</source>
        <translation>Erase cancelled</translation>
    </message>
    <message>
        <source>Il modulo non risponde</source>
        <translation>The module does not answer</translation>
    </message>
    <message>
        <source>Non letto</source>
        <translation>Not read</translation>
    </message>
    <message>
        <source>CANCELLAZIONE ERRORI NON CONFERMATA</source>
        <translation>ERROR ERASE NOT CONFIRMED</translation>
    </message>
    <message>
        <source>COMUNICAZIONE INTERROTTA DALL&apos;UTENTE</source>
        <translation>COMMUNICATION STOPPED BY THE USER</translation>
    </message>
    <message>
        <source>Errore verificatosi alle ore </source>
        <translation>Error occurred at </translation>
    </message>
    <message>
        <source>COMUNICAZIONE CON IL MODULO AUTODIAGNOSI INTERROTTA</source>
        <translation>COMMUNICATION WITH THE DIAGNOSTIC MODULE LOST</translation>
    </message>
    <message>
        <source>COMUNICAZIONE CON L&apos;IMPIANTO INTERROTTA</source>
        <translation>COMMUNICATION WITH THE SYSTEM LOST</translation>
    </message>
    <message>
        <source>INFORMAZIONI TECNICHE</source>
        <translation>TECHNICAL INFORMATION</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>CODICI IDENTIFICATIVI SENSORI PRIMA DELLA SCRITTURA</source>
        <translation>SENSOR IDENTIFICATION CODES BEFORE WRITING</translation>
    </message>
    <message>
        <source>CODICI IDENTIFICATIVI SENSORI DOPO LA SCRITTURA</source>
        <translation>SENSOR IDENTIFICATION CODES AFTER WRITING</translation>
    </message>
    <message>
        <source>ERRORI PRESENTI PRIMA DELLA CANCELLAZIONE</source>
        <translation>ERRORS PRESENT BEFORE ERASING</translation>
    </message>
    <message>
        <source>ERRORI PRESENTI DOPO LA CANCELLAZIONE</source>
        <translation>ERRORS PRESENT AFTER ERASING</translation>
    </message>
    <message>
        <source>Password richiesta</source>
        <translation>Password required</translation>
    </message>
    <message>
        <source>Inserire Password livello %1</source>
        <translation>Enter the level %1 password</translation>
    </message>
    <message>
        <source>Valore</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>Modifica valore</source>
        <translation>Change the value</translation>
    </message>
    <message>
        <source>Inizializzazione della comunicazione con il modulo autodiagnosi in corso...</source>
        <translation>Starting the communication with the diagnosis module...</translation>
    </message>
    <message>
        <source>Caricamento software specifico per la centralina selezionata...</source>
        <translation>Loading the software of the chosen control unit...</translation>
    </message>
    <message>
        <source>Caricamento dati disponibili dalla centralina...</source>
        <translation>Loading the data the control unit offers...</translation>
    </message>
    <message>
        <source>Premere il pulsante Ok per riattivare la comunicazione con la centralina. Premere Ripeti per rieseguire la scansione delle centraline.</source>
        <translation>Press Ok to restore the communication with the control unit. Press Retry to scan the control units again.</translation>
    </message>
    <message>
        <source>Premere il pulsante Ok per riattivare la comunicazione con la centralina. Premere il pulsante Annulla per selezionare una centralina diversa. Premere Ripeti per rieseguire la scansione delle centraline.</source>
        <translation>Press Ok to restore the communication with the control unit, Cancel to choose another control unit, Retry to scan the control units again.</translation>
    </message>
    <message>
        <source>Condizioni d'uso</source>
        <translation>Terms of use</translation>
    </message>
    <message>
        <source>ripristino copia di sicurezza in corso...</source>
        <translation>restoring the backup copy...</translation>
    </message>
    <message>
        <source>Alla pressione del tasto Return sarà lanciata la procedura di ottimizzazione della card.</source>
        <translation>Return starts the optimisation of the card.</translation>
    </message>
    <message>
        <source>Alimentare lo strumento di diagnosi.</source>
        <translation>Power the diagnosis tester.</translation>
    </message>
    <message>
        <source>Attendere prego...</source>
        <translation>Please wait...</translation>
    </message>
    <message>
        <source>ATTENZIONE : l'ultimo aggiornamento eseguito non è stato completato correttamente, per cui potrebbero verificarsi dei malfunzionamenti. E' consigliato ripetere l'ultimo aggiornamento. Premere OK per continuare.</source>
        <translation>WARNING: the last update did not complete correctly, so faults may occur. Repeat the last update. Press OK to go on.</translation>
    </message>
    <message>
        <source>Potrebbe essere disponibile un nuovo Aggiornamento </source>
        <translation>A new update may be available </translation>
    </message>
    <message>
        <source>per il Tuo Tester con nuovi Modelli, Centraline e Funzionalità.Eseguire la procedura di Aggiornamento.</source>
        <translation>for your tester, with new models, control units and functions. Run the update.</translation>
    </message>
    <message>
        <source>Lingua %1 di %2</source>
        <translation>Language %1 of %2</translation>
    </message>
    <message>
        <source>Saranno cancellate le lingue inutilizzate per recuperare spazio sulla memory card.</source>
        <translation>The unused languages will be deleted to free space on the memory card.</translation>
    </message>
    <message>
        <source>L'operazione potrebbe richiedere diversi minuti.</source>
        <translation>This may take several minutes.</translation>
    </message>
    <message>
        <source>Lingua di visualizzazione</source>
        <translation>Display language</translation>
    </message>
    <message>
        <source>Premere invio per confermare, ESC per annullare.</source>
        <translation>Press Enter to confirm, ESC to cancel.</translation>
    </message>
    <message>
        <source>Procedura terminata correttamente.</source>
        <translation>Procedure completed.</translation>
    </message>
    <message>
        <source>Ora</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>Accetto</source>
        <translation>I accept</translation>
    </message>
    <message>
        <source>Non accetto</source>
        <translation>I do not accept</translation>
    </message>
    <message>
        <source>Attenzione il numero
di elementi selezionabili
è stato superato</source>
        <translation>Warning: the number
of items that can be chosen
was exceeded</translation>
    </message>
    <message>
        <source>Errore</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Base Tempi (in secondi)</source>
        <translation>Time base (seconds)</translation>
    </message>
    <message>
        <source>%1 per colonna</source>
        <translation>%1 per column</translation>
    </message>
    <message>
        <source>Inserisci un commento.</source>
        <translation>Enter a comment.</translation>
    </message>
    <message>
        <source>Impossibile salvare la prova.</source>
        <translation>The test cannot be saved.</translation>
    </message>
    <message>
        <source>Ultimi 10 Road Test</source>
        <translation>Last 10 road tests</translation>
    </message>
    <message>
        <source>Settaggio Base Tempi</source>
        <translation>Time base setting</translation>
    </message>
    <message>
        <source>Trigger terminato 
con Successo.</source>
        <translation>Trigger completed
successfully.</translation>
    </message>
    <message>
        <source>Impostazione Trigger</source>
        <translation>Trigger set-up</translation>
    </message>
    <message>
        <source>Errori</source>
        <translation>Errors</translation>
    </message>
    <message>
        <source>Selezione parametri</source>
        <translation>Choose the parameters</translation>
    </message>
    <message>
        <source>Base Tempi</source>
        <translation>Time base</translation>
    </message>
    <message>
        <source>Salva</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Inizializzazione della comunicazione in corso</source>
        <translation>Starting the communication</translation>
    </message>
    <message>
        <source>Premere per inizio Acquisizione Dati</source>
        <translation>Press to start recording</translation>
    </message>
    <message>
        <source>ESC per tornare al menù precedente</source>
        <translation>ESC goes back to the previous menu</translation>
    </message>
    <message>
        <source>Esegui Test</source>
        <translation>Run test</translation>
    </message>
    <message>
        <source>Premere enter per cancellare gli errori</source>
        <translation>Press enter to erase the errors</translation>
    </message>
    <!-- A report or a recording that could not be filed, and why -->
    <message>
        <source>Il report non è stato salvato.</source>
        <translation>The report was not saved.</translation>
    </message>
    <message>
        <source>REPORT:WRITE ERROR</source>
        <translation>The report was not saved.</translation>
    </message>
    <message>
        <source>REPORT:READ ERROR</source>
        <translation>The report cannot be opened.</translation>
    </message>
    <message>
        <source>Il report è salvato, ma non compare in "%1".</source>
        <translation>The report is saved but is not listed in "%1".</translation>
    </message>
    <message>
        <source>La prova è salvata, ma non compare in "%1".</source>
        <translation>The test is saved but is not listed in "%1".</translation>
    </message>
    <message>
        <source>La cartella %1 non è scrivibile.</source>
        <translation>The folder %1 is not writable.</translation>
    </message>
    <message>
        <source>Il file %1 non è scrivibile.</source>
        <translation>The file %1 is not writable.</translation>
    </message>
    <message>
        <source>Il disco è pieno.</source>
        <translation>The disk is full.</translation>
    </message>
    <message>
        <source>Il report di questa riga non è sul disco:</source>
        <translation>The report of this line is not on the disk:</translation>
    </message>
    <message>
        <source>Errore di scrittura del file %1.</source>
        <translation>The file %1 could not be written.</translation>
    </message>
    <message>
        <source>Il report resta in memoria: Invio per riprovare, Esc per uscire senza salvarlo.</source>
        <translation>The report is kept: Enter to try again, Esc to leave without saving it.</translation>
    </message>
    <message>
        <source>Uscire senza salvare il report?</source>
        <translation>Leave without saving the report?</translation>
    </message>
    <message>
        <source>Report non salvato: premere F1 per riprovare</source>
        <translation>Report not saved: press F1 to try again</translation>
    </message>
    <message>
        <source>Il veicolo scelto non compare in "%1".</source>
        <translation>The chosen vehicle is not listed in "%1".</translation>
    </message>
    <!-- The parameter page's rows whose name list could not be read -->
    <message>
        <source>Elenco dei nomi %1 in %2 non leggibile.</source>
        <translation>The name list %1 in %2 cannot be read.</translation>
    </message>
    <message>
        <source>Elenchi dei nomi %1 in %2 non leggibili.</source>
        <translation>The name lists %1 in %2 cannot be read.</translation>
    </message>
    <!-- The configuration editor's warnings -->
    <message>
        <source>Il gruppo di parametri che si vuole
modificare è riservato ad utenti
autorizzati. Inserire la password
apposita per avere accesso alla
modifica del gruppo di parametri.</source>
        <translation>The group of settings you want
to change is reserved to authorised
users. Enter the matching password
to have access to the change
of the group of settings.</translation>
    </message>
    <message>
        <source>Il parametro che si vuole
modificare è riservato ad utenti
autorizzati. Inserire la password
apposita per modificare il parametro.</source>
        <translation>The setting you want
to change is reserved to authorised
users. Enter the matching password
to change the setting.</translation>
    </message>
    <message>
        <source>Uno o più parametri modificati necessitano il riavvio dell'applicativo. Alla pressione del tasto OK il programma sarà riavviato.</source>
        <translation>One or more changed settings need the program to restart. When you press OK the program restarts.</translation>
    </message>
    <message>
        <source>Il file %1 non contiene gruppi di parametri.</source>
        <translation>The file %1 holds no groups of settings.</translation>
    </message>
    <message>
        <source>Configurazione non disponibile.</source>
        <translation>Settings not available.</translation>
    </message>
    <message>
        <source>Il file %1 è danneggiato.</source>
        <translation>The file %1 is damaged.</translation>
    </message>
    <message>
        <source>Manca il file %1.</source>
        <translation>The file %1 is missing.</translation>
    </message>
    <!-- The technical information's choices -->
    <message>
        <source>Selezione Codice Motore</source>
        <translation>Choose the engine code</translation>
    </message>
    <message>
        <source>Selezione Anno</source>
        <translation>Choose the year</translation>
    </message>
    <!-- The copy to the USB key -->
    <message>
        <source>Copia dei file completata con successo, è ora possibile visualizzare e stampare i report su PC</source>
        <translation>The files were copied: the reports can now be viewed and printed on a PC</translation>
    </message>
    <message>
        <source>Copia non avvenuta, verificare che USB-KEY sia correttamente inserito.</source>
        <translation>Nothing was copied: check that the USB key is plugged in properly.</translation>
    </message>
    <!-- The road test's recordings that cannot be replayed -->
    <message>
        <source>La registrazione
%1
è danneggiata.</source>
        <translation>The recording
%1
is damaged.</translation>
    </message>
    <message>
        <source>La registrazione
%1
non è stata trovata.</source>
        <translation>The recording
%1
was not found.</translation>
    </message>
    <message>
        <source>Attendere</source>
        <translation>Please wait</translation>
    </message>
    <message>
        <source>Lettura errori</source>
        <translation>Reading the errors</translation>
    </message>
    <message>
        <source>Elaborazione dati</source>
        <translation>Processing the data</translation>
    </message>
    <message>
        <source>Versione?</source>
        <translation>Version?</translation>
    </message>
    <message>
        <source>Durata Acquisizione   (in minuti)</source>
        <translation>Recording time   (in minutes)</translation>
    </message>
    <message>
        <source>Durata Pretrigger   (in minuti)</source>
        <translation>Pre-trigger time   (in minutes)</translation>
    </message>
    <message>
        <source>Condizione di avvio</source>
        <translation>Start condition</translation>
    </message>
    <message>
        <source>Adesso</source>
        <translation>Now</translation>
    </message>
    <message>
        <source>Tocco</source>
        <translation>Touch</translation>
    </message>
    <message>
        <source>Parametro</source>
        <translation>Parameter</translation>
    </message>
    <message>
        <source>Selezionare il parametro</source>
        <translation>Select the parameter</translation>
    </message>
    <message>
        <source>Valore massimo di avvio</source>
        <translation>Highest start value</translation>
    </message>
    <message>
        <source>Valore minimo di avvio</source>
        <translation>Lowest start value</translation>
    </message>
    <message>
        <source>Selezionare un'altro gruppo parametri/stati</source>
        <translation>Select another group of parameters/states</translation>
    </message>
    <message>
        <source>Su alcuni veicoli prodotti ta il 2000 e il 2003, sono presenti 2 differenti connettori diagnosi, in questo caso collegandosi al connettore EOBD 16 pin, sara possibile diagnosticare solo con la centralina motore. Per diagnosticare gli altri impianti, utilizzare la Diagnosi Impianti Veicolo</source>
        <translation>Some vehicles built between 2000 and 2003 have 2 different diagnosis connectors: connected to the 16-pin EOBD connector, only the engine control unit can be diagnosed. To diagnose the other systems, use the Vehicle Systems Diagnosis</translation>
    </message>
    <message>
        <source>Le funzioni Ricerca Errori Veicolo e Cancellazione Errori Veicolo possono essere effettuate solo su vetture con connettore EOBD 16 pin! Per le vetture con altri connettori diagnosi, utilizzare la Diagnosi Impianti Veicolo</source>
        <translation>The functions Vehicle Error Search and Vehicle Error Erase can only be run on cars with a 16-pin EOBD connector! For cars with other diagnosis connectors, use the Vehicle Systems Diagnosis</translation>
    </message>
    <message>
        <source>Verificare di aver eseguite tutte le operazioni di manutenzione relative alla percorrezza del veicolo</source>
        <translation>Make sure all the maintenance operations due at the vehicle's mileage were done</translation>
    </message>
    <message>
        <source>Gruppo parametri/stati non disponibile</source>
        <translation>Parameter/state group not available</translation>
    </message>
    <message>
        <source>Inizializzazione della comunicazione
 in corso...</source>
        <translation>Starting the
 communication...</translation>
    </message>
    <message>
        <source>Cambio parametri/stati
in corso...</source>
        <translation>Changing the
parameters/states...</translation>
    </message>
    <message>
        <source>Dati</source>
        <translation>Data</translation>
    </message>
    <message>
        <source>Manut</source>
        <translation>Maint</translation>
    </message>
    <message>
        <source>Cingh</source>
        <translation>Belts</translation>
    </message>
    <message>
        <source>Schemi</source>
        <translation>Wiring</translation>
    </message>
    <message>
        <source>Ripar</source>
        <translation>Repair</translation>
    </message>
    <message>
        <source>Nessuna procedura della funzione per questa centralina: non eseguita.</source>
        <translation>No procedure of the function for this control unit: not done.</translation>
    </message>
    <message>
        <source>Nessuna procedura manuale per questa centralina: non eseguita.</source>
        <translation>No manual procedure for this control unit: not done.</translation>
    </message>
    <message>
        <source>FUNZIONE INTERROTTA DALL&apos;UTENTE</source>
        <translation>FUNCTION STOPPED BY THE USER</translation>
    </message>
    <message>
        <source>Attivazione %1</source>
        <translation>Activation %1</translation>
    </message>
    <message>
        <source>funzione terminata</source>
        <translation>function ended</translation>
    </message>
    <message>
        <source>funzione interrotta</source>
        <translation>function stopped</translation>
    </message>
    <message>
        <source>Nessuna operazione eseguita</source>
        <translation>Nothing was done</translation>
    </message>
    <message>
        <source>Centraline eseguite: %1 di %2</source>
        <translation>Control units done: %1 of %2</translation>
    </message>
    <message>
        <source>Arresto non accettato: la funzione prosegue</source>
        <translation>Stop not taken: the function goes on</translation>
    </message>
    <message>
        <source>Vuoi salvare la prova?</source>
        <translation>Save the test?</translation>
    </message>
    <message>
        <source>Il sistema è in comunicazione 
con la centralina.
Interrompere la comunicazione?</source>
        <translation>The system is talking 
to the control unit.
Stop the communication?</translation>
    </message>
</context>
</TS>
