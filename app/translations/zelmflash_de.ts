<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>Files</name>
    <message>
        <source>It is a folder, not a regular file</source>
        <translation>Sie ist ein Ordner, keine gewöhnliche Datei</translation>
    </message>
    <message>
        <source>It is a FIFO, not a regular file</source>
        <translation>Sie ist ein FIFO, keine gewöhnliche Datei</translation>
    </message>
    <message>
        <source>It is a socket, not a regular file</source>
        <translation>Sie ist ein Socket, keine gewöhnliche Datei</translation>
    </message>
    <message>
        <source>It is a device node, not a regular file</source>
        <translation>Sie ist eine Gerätedatei, keine gewöhnliche Datei</translation>
    </message>
</context>
<context>
    <name>FirmwareImage</name>
    <message>
        <source>Cannot open file &quot;%1&quot;. %2</source>
        <translation>Die Datei „%1“ kann nicht geöffnet werden. %2</translation>
    </message>
    <message>
        <source>Cannot read file &quot;%1&quot;. %2</source>
        <translation>Die Datei „%1“ kann nicht gelesen werden. %2</translation>
    </message>
    <message>
        <source>Firmware file loaded.</source>
        <translation>Firmware-Datei geladen.</translation>
    </message>
    <message>
        <source>Program size: %1 bytes.</source>
        <translation>Programmgröße: %1 Bytes.</translation>
    </message>
    <message>
        <source>Now push Update button to write Firmware into Zelmaris Doser memory.</source>
        <translation>Drücken Sie jetzt „Aufspielen“, um die Firmware in den Speicher des Zelmaris Doser zu schreiben.</translation>
    </message>
    <message>
        <source>Firmware file is too large: %1 bytes; the limit is %2 bytes.</source>
        <translation>Die Firmware-Datei ist zu groß: %1 Bytes; erlaubt sind höchstens %2 Bytes.</translation>
    </message>
    <message>
        <source>It has %1 bytes; the smallest image that can be sent has %2 bytes</source>
        <translation>Sie hat %1 Bytes; das kleinste Abbild, das gesendet werden kann, hat %2 Bytes</translation>
    </message>
    <message>
        <source>It has %1 bytes; the largest image that can be sent has %2 bytes</source>
        <translation>Sie hat %1 Bytes; das größte Abbild, das gesendet werden kann, hat %2 Bytes</translation>
    </message>
    <message>
        <source>Cannot load file &quot;%1&quot;. %2</source>
        <translation>Die Datei „%1“ kann nicht geladen werden. %2</translation>
    </message>
    <message>
        <source>Program size: %1.</source>
        <translation>Programmgröße: %1.</translation>
    </message>
</context>
<context>
    <name>FirmwareUpload</name>
    <message>
        <source><byte value="xd"/>There is problem with Device firmware upload. Please use &quot;Rescue mode&quot; check option, than push Update button and push Reset switch on device to optional rescue upload process.</source>
        <translation><byte value="xd"/>Beim Aufspielen der Firmware ist ein Problem aufgetreten. Kreuzen Sie „Rettungsmodus“ an, drücken Sie „Aufspielen“ und dann den Reset-Taster am Gerät, um die Firmware im Rettungsmodus aufzuspielen.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Sending RESET request to communication port... %1</source>
        <translation>RESET-Anforderung wird an den Anschluss gesendet... %1</translation>
    </message>
    <message>
        <source>Device resetted</source>
        <translation>Gerät zurückgesetzt</translation>
    </message>
    <message>
        <source>firmware update in progress...</source>
        <translation>Firmware wird aktualisiert...</translation>
    </message>
    <message>
        <source>Used file - %1</source>
        <translation>Verwendete Datei - %1</translation>
    </message>
    <message>
        <source>Please wait...</source>
        <translation>Bitte warten...</translation>
    </message>
    <message>
        <source>Saving configuration...</source>
        <translation>Konfiguration wird gespeichert...</translation>
    </message>
    <message>
        <source>Firmware updated</source>
        <translation>Firmware aktualisiert</translation>
    </message>
    <message>
        <source>%1 %2 %3 CRC ERROR</source>
        <translation>%1 %2 %3 CRC-FEHLER</translation>
    </message>
    <message>
        <source>Write: %1 bytes</source>
        <translation>Geschrieben: %1 Bytes</translation>
    </message>
    <message>
        <source>The device did not answer the reset request: check that this is the Doser&apos;s port. Waiting for its boot loader…</source>
        <translation>Das Gerät hat auf die Reset-Anforderung nicht geantwortet: Prüfen Sie, ob dies der Anschluss des Dosers ist. Warte auf seinen Bootloader…</translation>
    </message>
</context>
<context>
    <name>Hints</name>
    <message>
        <source>The device belongs to the group &quot;root&quot;: ask the administrator of this computer for access to it.</source>
        <translation>Das Gerät gehört der Gruppe „root“: Bitten Sie den Administrator dieses Computers um Zugriff darauf.</translation>
    </message>
    <message>
        <source>Only members of the group &quot;%1&quot;, which owns the device, may use it. Add your user to it with</source>
        <translation>Nur Mitglieder der Gruppe „%1“, der das Gerät gehört, dürfen es benutzen. Fügen Sie Ihren Benutzer hinzu mit</translation>
    </message>
    <message>
        <source>Only members of the group that owns the device (usually &quot;dialout&quot;) may use it. Add your user to it with</source>
        <translation>Nur Mitglieder der Gruppe, der das Gerät gehört (meist „dialout“), dürfen es benutzen. Fügen Sie Ihren Benutzer hinzu mit</translation>
    </message>
    <message>
        <source>then log out and log in again.</source>
        <translation>und melden Sie sich dann ab und wieder an.</translation>
    </message>
    <message>
        <source>The device is not connected, or its name has changed.</source>
        <translation>Das Gerät ist nicht angeschlossen, oder sein Name hat sich geändert.</translation>
    </message>
    <message>
        <source>No serial device is present now.</source>
        <translation>Zurzeit ist kein serielles Gerät vorhanden.</translation>
    </message>
    <message>
        <source>Serial devices present now:</source>
        <translation>Zurzeit vorhandene serielle Geräte:</translation>
    </message>
    <message>
        <source>It is in use by another program; close that program and try again.</source>
        <translation>Es wird von einem anderen Programm benutzt; schließen Sie dieses Programm und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>This is not a serial device; choose another one.</source>
        <translation>Dies ist kein serielles Gerät; wählen Sie ein anderes.</translation>
    </message>
    <message>
        <source>Wait until that upload has ended, then try again.</source>
        <translation>Warten Sie, bis dieses Aufspielen beendet ist, und versuchen Sie es dann erneut.</translation>
    </message>
    <message>
        <source>The device was disconnected during the upload. Reconnect it and upload again.</source>
        <translation>Die Verbindung zum Gerät wurde während des Aufspielens getrennt. Schließen Sie es wieder an und spielen Sie die Firmware erneut auf.</translation>
    </message>
    <message>
        <source>If the device does not start, use Rescue mode: %1.</source>
        <translation>Startet das Gerät nicht, verwenden Sie den Rettungsmodus: %1.</translation>
    </message>
    <message>
        <source>The device was disconnected; reconnect it.</source>
        <translation>Die Verbindung zum Gerät wurde getrennt; schließen Sie es wieder an.</translation>
    </message>
    <message>
        <source>Device: %1</source>
        <translation>Gerät: %1</translation>
    </message>
    <message>
        <source>Settings file: %1</source>
        <translation>Einstellungsdatei: %1</translation>
    </message>
    <message>
        <source>, a link to %1</source>
        <translation>, ein Verweis auf %1</translation>
    </message>
    <message>
        <source>The server refused the connection: is ser2net running on %1, and is %2 its port for this device?</source>
        <translation>Der Server hat die Verbindung abgelehnt: Läuft ser2net auf %1, und ist %2 sein Port für dieses Gerät?</translation>
    </message>
    <message>
        <source>%1 did not answer: is the server switched on, and can this computer reach it (network, firewall)?</source>
        <translation>%1 hat nicht geantwortet: Ist der Server eingeschaltet, und kann dieser Computer ihn erreichen (Netzwerk, Firewall)?</translation>
    </message>
    <message>
        <source>%1 cannot be reached from this computer: check the network.</source>
        <translation>%1 ist von diesem Computer aus nicht erreichbar: Prüfen Sie das Netzwerk.</translation>
    </message>
    <message>
        <source>The server ended the connection at once: another program may be connected to this port (ser2net admits one connection at a time). Close it and try again.</source>
        <translation>Der Server hat die Verbindung sofort beendet: Vielleicht ist ein anderes Programm mit diesem Port verbunden (ser2net lässt nur eine Verbindung zugleich zu). Schließen Sie es und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>Another program is connected to this port of the server (ser2net admits one connection at a time). Close it and try again.</source>
        <translation>Ein anderes Programm ist mit diesem Port des Servers verbunden (ser2net lässt nur eine Verbindung zugleich zu). Schließen Sie es und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>The server cannot open its serial device: check that the device is plugged into the server and that the server&apos;s configuration names it.</source>
        <translation>Der Server kann sein serielles Gerät nicht öffnen: Prüfen Sie, ob das Gerät am Server angeschlossen ist und ob die Konfiguration des Servers es nennt.</translation>
    </message>
    <message>
        <source>The server turned the connection away; its words above say why.</source>
        <translation>Der Server hat die Verbindung abgewiesen; seine Worte oben sagen, warum.</translation>
    </message>
    <message>
        <source>Nothing was sent to the device.</source>
        <translation>An das Gerät wurde nichts gesendet.</translation>
    </message>
    <message>
        <source>This port of the server passes raw bytes: name it socket://%1. Nothing was sent to the device.</source>
        <translation>Dieser Port des Servers überträgt rohe Bytes: Geben Sie ihn als socket://%1 an. An das Gerät wurde nichts gesendet.</translation>
    </message>
    <message>
        <source>This port of the server speaks Telnet (RFC 2217): name it rfc2217://%1. Nothing was sent to the device.</source>
        <translation>Dieser Port des Servers spricht Telnet (RFC 2217): Geben Sie ihn als rfc2217://%1 an. An das Gerät wurde nichts gesendet.</translation>
    </message>
    <message>
        <source>Check the host name %1, or give the server&apos;s IP address.</source>
        <translation>Prüfen Sie den Rechnernamen %1, oder geben Sie die IP-Adresse des Servers an.</translation>
    </message>
    <message>
        <source>Then %1.</source>
        <translation>Dann %1.</translation>
    </message>
    <message>
        <source>The connection to %1 ended during the upload, as when a device is unplugged. Reconnect and upload again.</source>
        <translation>Die Verbindung zu %1 endete während des Aufspielens, wie wenn ein Gerät abgesteckt wird. Verbinden Sie neu und spielen Sie die Firmware erneut auf.</translation>
    </message>
    <message>
        <source>The connection to %1 ended: check that the server is running, then %2.</source>
        <translation>Die Verbindung zu %1 ist beendet: Prüfen Sie, ob der Server läuft, und %2.</translation>
    </message>
    <message>
        <source>The candidates:</source>
        <translation>Die Kandidaten:</translation>
    </message>
    <message>
        <source>No serial device was found. Check</source>
        <translation>Es wurde kein serielles Gerät gefunden. Prüfen Sie</translation>
    </message>
    <message>
        <source>    the cable: plugged in at both ends, and one that carries data, not only power;</source>
        <translation>    das Kabel: an beiden Enden eingesteckt, und eines, das Daten überträgt, nicht nur Strom;</translation>
    </message>
    <message>
        <source>    the adapter&apos;s driver: when it is loaded, dmesg names the adapter as it is plugged in, and it appears as /dev/ttyUSB* or /dev/ttyACM*;</source>
        <translation>    den Treiber des Adapters: Ist er geladen, nennt dmesg den Adapter beim Einstecken, und er erscheint als /dev/ttyUSB* oder /dev/ttyACM*;</translation>
    </message>
    <message>
        <source>    the group dialout: only its members may use serial devices (sudo usermod -aG dialout $USER, then log out and in again).</source>
        <translation>    die Gruppe dialout: Nur ihre Mitglieder dürfen serielle Geräte benutzen (sudo usermod -aG dialout $USER, dann ab- und wieder anmelden).</translation>
    </message>
    <message>
        <source>The port is not open yet: %1 first.</source>
        <translation>Der Anschluss ist noch nicht geöffnet: zuerst %1.</translation>
    </message>
    <message>
        <source>try again</source>
        <translation>versuchen Sie es erneut</translation>
    </message>
    <message>
        <source>    the adapter&apos;s driver: when it is loaded, the adapter appears as /dev/cu.usbserial-* or /dev/cu.usbmodem*.</source>
        <translation>    den Treiber des Adapters: Ist er geladen, erscheint der Adapter als /dev/cu.usbserial-* oder /dev/cu.usbmodem*.</translation>
    </message>
    <message>
        <source>    the adapter&apos;s driver: when it is loaded, the Device Manager lists the adapter under &quot;Ports (COM &amp; LPT)&quot; with its COM port.</source>
        <translation>    den Treiber des Adapters: Ist er geladen, führt der Geräte-Manager den Adapter unter „Anschlüsse (COM &amp; LPT)“ mit seinem COM-Port auf.</translation>
    </message>
    <message>
        <source>Windows lets one program at a time open %1. It may be held by a terminal program, the Arduino IDE, another zelmflash-cli, or the ZelmFlash window, which keeps its port open after Apply and after an upload until the window is closed: close that program, or the window, and try again.</source>
        <translation>Windows lässt jeweils nur ein Programm %1 öffnen. Belegt sein kann der Port von einem Terminalprogramm, der Arduino IDE, einem weiteren zelmflash-cli oder dem ZelmFlash-Fenster, das seinen Port nach „Anwenden“ und nach einem Upload geöffnet hält, bis das Fenster geschlossen wird: Schließen Sie dieses Programm oder das Fenster und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>the device is not connected, or its name has changed</source>
        <translation>Das Gerät ist nicht angeschlossen, oder sein Name hat sich geändert</translation>
    </message>
    <message>
        <source>another program is using the device</source>
        <translation>Ein anderes Programm verwendet das Gerät</translation>
    </message>
    <message>
        <source>this is not a serial device</source>
        <translation>Dies ist kein serielles Gerät</translation>
    </message>
    <message>
        <source>the serial server refused the connection</source>
        <translation>Der serielle Server hat die Verbindung abgelehnt</translation>
    </message>
    <message>
        <source>the serial server ended the connection</source>
        <translation>Der serielle Server hat die Verbindung beendet</translation>
    </message>
    <message>
        <source>the serial server cannot be reached</source>
        <translation>Der serielle Server ist nicht erreichbar</translation>
    </message>
    <message>
        <source>the port is not open</source>
        <translation>Der Anschluss ist nicht geöffnet</translation>
    </message>
    <message>
        <source>another ZelmFlash upload is using the device</source>
        <translation>Ein anderes ZelmFlash-Aufspielen verwendet das Gerät</translation>
    </message>
    <message>
        <source>the device was disconnected</source>
        <translation>Das Gerät wurde getrennt</translation>
    </message>
    <message>
        <source>only the administrator may give access to the device</source>
        <translation>Nur der Administrator kann Zugriff auf das Gerät geben</translation>
    </message>
    <message>
        <source>only members of the group &quot;%1&quot; may use the device: join it</source>
        <translation>Nur Mitglieder der Gruppe „%1“ dürfen das Gerät verwenden: Treten Sie ihr bei</translation>
    </message>
    <message>
        <source>the system refused access to the device</source>
        <translation>Das System hat den Zugriff auf das Gerät verweigert</translation>
    </message>
</context>
<context>
    <name>ImageFormat</name>
    <message>
        <source>Intel HEX</source>
        <translation>Intel HEX</translation>
    </message>
    <message>
        <source>S-record</source>
        <translation>S-Record</translation>
    </message>
    <message>
        <source>raw binary</source>
        <translation>Rohdaten</translation>
    </message>
    <message>
        <source>%1 bytes</source>
        <translation>%1 Bytes</translation>
    </message>
    <message>
        <source>choose the Doser&apos;s firmware (.bin, .hex or .srec) instead</source>
        <translation>wählen Sie stattdessen die Firmware des Dosers (.bin, .hex oder .srec)</translation>
    </message>
    <message>
        <source>It is an ELF program file, not a firmware image: convert it with objcopy -O binary, or choose the .bin</source>
        <translation>Es ist eine ELF-Programmdatei, kein Firmware-Abbild: wandeln Sie sie mit objcopy -O binary um oder wählen Sie die .bin</translation>
    </message>
    <message>
        <source>It is a zip archive, not a firmware image: unpack it and choose the image inside</source>
        <translation>Es ist ein Zip-Archiv, kein Firmware-Abbild: entpacken Sie es und wählen Sie das Abbild darin</translation>
    </message>
    <message>
        <source>It is compressed with gzip, not a firmware image: unpack it (gunzip) and choose the image inside</source>
        <translation>Es ist mit gzip komprimiert, kein Firmware-Abbild: entpacken Sie es (gunzip) und wählen Sie das Abbild darin</translation>
    </message>
    <message>
        <source>It is compressed with xz, not a firmware image: unpack it (unxz) and choose the image inside</source>
        <translation>Es ist mit xz komprimiert, kein Firmware-Abbild: entpacken Sie es (unxz) und wählen Sie das Abbild darin</translation>
    </message>
    <message>
        <source>It is a tar archive, not a firmware image: unpack it and choose the image inside</source>
        <translation>Es ist ein tar-Archiv, kein Firmware-Abbild: entpacken Sie es und wählen Sie das Abbild darin</translation>
    </message>
    <message>
        <source>It is a Windows program, not a firmware image: %1</source>
        <translation>Es ist ein Windows-Programm, kein Firmware-Abbild: %1</translation>
    </message>
    <message>
        <source>It is a PDF document, not a firmware image: %1</source>
        <translation>Es ist ein PDF-Dokument, kein Firmware-Abbild: %1</translation>
    </message>
    <message>
        <source>It looks like text, neither Intel HEX nor S-record, not a firmware image: %1</source>
        <translation>Es sieht nach Text aus, weder Intel HEX noch S-Record, kein Firmware-Abbild: %1</translation>
    </message>
    <message>
        <source>Line %1: %2</source>
        <translation>Zeile %1: %2</translation>
    </message>
    <message>
        <source>%1 in column %2 is no hexadecimal digit</source>
        <translation>%1 in Spalte %2 ist keine Hexadezimalziffer</translation>
    </message>
    <message>
        <source>the record has an odd number of hex digits</source>
        <translation>der Datensatz hat eine ungerade Zahl von Hex-Ziffern</translation>
    </message>
    <message>
        <source>it does not start with %1</source>
        <translation>sie beginnt nicht mit %1</translation>
    </message>
    <message>
        <source>the checksum is %1, but the record&apos;s bytes need %2</source>
        <translation>die Prüfsumme ist %1, die Bytes des Datensatzes verlangen aber %2</translation>
    </message>
    <message>
        <source>the record&apos;s count says %1 bytes, but it has %2</source>
        <translation>die Länge des Datensatzes nennt %1 Bytes, er hat aber %2</translation>
    </message>
    <message>
        <source>there is no record of type %1</source>
        <translation>einen Datensatz vom Typ %1 gibt es nicht</translation>
    </message>
    <message>
        <source>The file ends without its end record (%1): it may be cut short</source>
        <translation>Die Datei endet ohne ihren Endedatensatz (%1): sie ist vielleicht abgeschnitten</translation>
    </message>
    <message>
        <source>The file holds no data</source>
        <translation>Die Datei enthält keine Daten</translation>
    </message>
    <message>
        <source>its data at %1 lies below the base address %2</source>
        <translation>seine Daten bei %1 liegen unter der Basisadresse %2</translation>
    </message>
    <message>
        <source>The data starts at address %1, not at 0, so where the Doser&apos;s image begins is not known</source>
        <translation>Die Daten beginnen bei Adresse %1, nicht bei 0; wo das Abbild des Dosers beginnt, ist daher nicht bekannt</translation>
    </message>
    <message>
        <source>its data overlaps the data of line %1</source>
        <translation>seine Daten überschneiden sich mit denen aus Zeile %1</translation>
    </message>
    <message>
        <source>Its image, %1, has %2 bytes; the largest image that can be sent has %3 bytes</source>
        <translation>Sein Abbild, %1, hat %2 Bytes; das größte Abbild, das gesendet werden kann, hat %3 Bytes</translation>
    </message>
    <message>
        <source>the count record says %1 data records, but %2 came before it</source>
        <translation>der Zähldatensatz nennt %1 Datensätze, vor ihm standen aber %2</translation>
    </message>
</context>
<context>
    <name>IniFile</name>
    <message>
        <source>Cannot open file &quot;%1&quot;. %2</source>
        <translation>Die Datei „%1“ kann nicht geöffnet werden. %2</translation>
    </message>
    <message>
        <source>Cannot create file &quot;%1&quot;. %2</source>
        <translation>Die Datei „%1“ kann nicht angelegt werden. %2</translation>
    </message>
    <message>
        <source>Cannot create file &quot;%1&quot;. Not a regular file</source>
        <translation>Die Datei „%1“ kann nicht angelegt werden. Sie ist keine gewöhnliche Datei</translation>
    </message>
    <message>
        <source>Cannot open file &quot;%1&quot;. It is larger than 1 MiB, which no settings file is</source>
        <translation>Die Datei „%1“ kann nicht geöffnet werden. Sie ist größer als 1 MiB, was keine Einstellungsdatei ist</translation>
    </message>
    <message>
        <source>Line %1: No mapping for the Unicode character exists in the target multi-byte code page</source>
        <translation>Zeile %1: Für das Unicode-Zeichen gibt es in der Ziel-Codepage keine Entsprechung</translation>
    </message>
</context>
<context>
    <name>NetPort</name>
    <message>
        <source>Warning: the serial server did not set the line to 19200 baud 8N1; the server&apos;s own settings apply.</source>
        <translation>Warnung: Der serielle Server hat die Leitung nicht auf 19200 Baud 8N1 gestellt; es gelten die eigenen Einstellungen des Servers.</translation>
    </message>
    <message>
        <source>the server closed the connection</source>
        <translation>der Server hat die Verbindung beendet</translation>
    </message>
    <message>
        <source>the server closed the connection (&quot;%1&quot;)</source>
        <translation>der Server hat die Verbindung beendet („%1“)</translation>
    </message>
    <message>
        <source>the server speaks Telnet on this port</source>
        <translation>der Server spricht auf diesem Port Telnet</translation>
    </message>
    <message>
        <source>the server sent no Telnet command on this port</source>
        <translation>der Server hat auf diesem Port keinen Telnet-Befehl gesendet</translation>
    </message>
    <message>
        <source>write sent %1 instead of %2 bytes (%3 of data)</source>
        <translation>beim Schreiben wurden %1 statt %2 Bytes gesendet (%3 davon Daten)</translation>
    </message>
    <message>
        <source>cannot find the host %1 (%2)</source>
        <translation>der Rechner %1 ist nicht zu finden (%2)</translation>
    </message>
    <message>
        <source>no answer within %1 s (%2)</source>
        <translation>keine Antwort binnen %1 s (%2)</translation>
    </message>
    <message>
        <source>%1; expected %2HOST:PORT, e.g. %2192.168.1.20:3001 or %2[fd00::20]:3001</source>
        <translation>%1; erwartet wird %2RECHNER:PORT, z. B. %2192.168.1.20:3001 oder %2[fd00::20]:3001</translation>
    </message>
    <message>
        <source>an IPv6 address needs its closing bracket and a port</source>
        <translation>eine IPv6-Adresse braucht ihre schließende Klammer und einen Port</translation>
    </message>
    <message>
        <source>the port number is missing</source>
        <translation>die Portnummer fehlt</translation>
    </message>
    <message>
        <source>an IPv6 address goes in brackets</source>
        <translation>eine IPv6-Adresse gehört in eckige Klammern</translation>
    </message>
    <message>
        <source>the host is missing</source>
        <translation>der Rechner fehlt</translation>
    </message>
    <message>
        <source>the host name holds a character no host name has</source>
        <translation>der Rechnername enthält ein Zeichen, das kein Rechnername hat</translation>
    </message>
    <message>
        <source>the port must be a number from 1 to 65535</source>
        <translation>der Port muss eine Zahl von 1 bis 65535 sein</translation>
    </message>
</context>
<context>
    <name>PortChoice</name>
    <message>
        <source>&quot;%1&quot; names no USB identity: write usb:VID:PID or usb:VID:PID:SERIAL, VID and PID in hexadecimal, as in usb:0403:6001</source>
        <translation>„%1“ nennt keine USB-Kennung: Schreiben Sie usb:VID:PID oder usb:VID:PID:SERIENNUMMER, VID und PID hexadezimal, etwa usb:0403:6001</translation>
    </message>
    <message>
        <source>No serial device present has the USB identity %1</source>
        <translation>Kein vorhandenes serielles Gerät hat die USB-Kennung %1</translation>
    </message>
    <message>
        <source>Several serial devices present have the USB identity %1; name one by its serial number or its path</source>
        <translation>Mehrere vorhandene serielle Geräte haben die USB-Kennung %1; nennen Sie eines mit seiner Seriennummer oder seinem Pfad</translation>
    </message>
    <message>
        <source>&quot;auto&quot; found no USB serial adapter</source>
        <translation>„auto“ hat keinen seriellen USB-Adapter gefunden</translation>
    </message>
    <message>
        <source>&quot;auto&quot; found several USB serial adapters; name one of them</source>
        <translation>„auto“ hat mehrere serielle USB-Adapter gefunden; nennen Sie einen davon</translation>
    </message>
</context>
<context>
    <name>SerialPort</name>
    <message>
        <source>Can&apos;t perform this operation on a closed port</source>
        <translation>Diese Operation ist an einem geschlossenen Anschluss nicht möglich</translation>
    </message>
    <message>
        <source>Can&apos;t perform this operation on an open port</source>
        <translation>Diese Operation ist an einem offenen Anschluss nicht möglich</translation>
    </message>
    <message>
        <source>Write sent %1 instead of %2 bytes</source>
        <translation>Beim Schreiben wurden %1 statt %2 Bytes gesendet</translation>
    </message>
    <message>
        <source>Read returned %1 instead of %2 bytes</source>
        <translation>Beim Lesen kamen %1 statt %2 Bytes</translation>
    </message>
    <message>
        <source>Another ZelmFlash upload is using %1</source>
        <translation>Ein anderes Aufspielen mit ZelmFlash benutzt %1</translation>
    </message>
    <message>
        <source>%1 is the terminal of a login session, not a Doser</source>
        <translation>%1 ist das Terminal einer Anmeldesitzung, kein Doser</translation>
    </message>
</context>
<context>
    <name>TForm1</name>
    <message numerus="yes">
        <source>Drop one firmware file at a time: %n files were dropped.</source>
        <translation>
            <numerusform>Legen Sie jeweils nur eine Firmware-Datei ab: %n Datei wurde abgelegt.</numerusform>
            <numerusform>Legen Sie jeweils nur eine Firmware-Datei ab: %n Dateien wurden abgelegt.</numerusform>
        </translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a file on this computer. Drop one firmware file.</source>
        <translation>„%1“ ist keine Datei auf diesem Computer. Legen Sie eine Firmware-Datei ab.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is a folder. Drop one firmware file.</source>
        <translation>„%1“ ist ein Ordner. Legen Sie eine Firmware-Datei ab.</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Flash uploader</source>
        <translation>Flash-Uploader</translation>
    </message>
    <message>
        <source>&amp;Firmware</source>
        <translation>&amp;Firmware</translation>
    </message>
    <message>
        <source>&amp;Open file...</source>
        <translation>&amp;Öffnen...</translation>
    </message>
    <message>
        <source>&amp;Update</source>
        <translation>&amp;Aufspielen</translation>
    </message>
    <message>
        <source>&amp;Rescue mode</source>
        <translation>&amp;Rettungsmodus</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Schließen</translation>
    </message>
    <message>
        <source>Any questions? Mail to:</source>
        <translation>Fragen? Mail an:</translation>
    </message>
    <message>
        <source>&amp;Settings</source>
        <translation>&amp;Einstellungen</translation>
    </message>
    <message>
        <source>&amp;Apply</source>
        <translation>Anwen&amp;den</translation>
    </message>
    <message>
        <source>Connection &amp;port</source>
        <translation>&amp;Verbindungsport</translation>
    </message>
    <message>
        <source>Cal pH&amp;7</source>
        <translation>Kal. pH&amp;7</translation>
    </message>
    <message>
        <source>Cal pH&amp;9</source>
        <translation>Kal. pH&amp;9</translation>
    </message>
    <message>
        <source>Ca&amp;l pH7</source>
        <translation>Ka&amp;l. pH7</translation>
    </message>
    <message>
        <source>Cal p&amp;H9</source>
        <translation>Kal. p&amp;H9</translation>
    </message>
    <message>
        <source>Cahnnel #1</source>
        <translation>Kanal 1</translation>
    </message>
    <message>
        <source>Cahnnel #2</source>
        <translation>Kanal 2</translation>
    </message>
    <message>
        <source>Firmware Uploader</source>
        <translation>Firmware-Uploader</translation>
    </message>
    <message>
        <source>Zelmaris logo</source>
        <translation>Zelmaris-Logo</translation>
    </message>
    <message>
        <source>Choose a firmware image file and load it</source>
        <translation>Eine Firmware-Datei auswählen und laden</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>What the program is doing and how it ended</source>
        <translation>Was das Programm gerade tut und wie es ausging</translation>
    </message>
    <message>
        <source>Write the loaded firmware into the Zelmaris Doser</source>
        <translation>Die geladene Firmware in den Zelmaris Doser schreiben</translation>
    </message>
    <message>
        <source>Send the firmware without asking the device to reset; press Update, then the reset switch on the device</source>
        <translation>Die Firmware senden, ohne das Gerät um einen Reset zu bitten; „Aufspielen“ drücken, dann den Reset-Taster am Gerät</translation>
    </message>
    <message>
        <source>Upload progress</source>
        <translation>Fortschritt des Aufspielens</translation>
    </message>
    <message>
        <source>Close the program</source>
        <translation>Das Programm beenden</translation>
    </message>
    <message>
        <source>Open the maker&apos;s web site in the browser</source>
        <translation>Die Website des Herstellers im Browser öffnen</translation>
    </message>
    <message>
        <source>Write an e-mail to the maker&apos;s support</source>
        <translation>Eine E-Mail an den Support des Herstellers schreiben</translation>
    </message>
    <message>
        <source>Connection port</source>
        <translation>Verbindungsport</translation>
    </message>
    <message>
        <source>The serial device the Doser is connected to; choose one or type its path</source>
        <translation>Das serielle Gerät, an dem der Doser hängt; eines auswählen oder seinen Pfad eingeben</translation>
    </message>
    <message>
        <source>Store the connection port and open it</source>
        <translation>Den Verbindungsport speichern und öffnen</translation>
    </message>
    <message>
        <source>Calibrate channel %1 at pH %2</source>
        <translation>Kanal %1 bei pH %2 kalibrieren</translation>
    </message>
    <message>
        <source>Send the pH %2 calibration command of probe channel %1 to the device</source>
        <translation>Den Kalibrierbefehl für pH %2 des Sondenkanals %1 an das Gerät senden</translation>
    </message>
    <message>
        <source>All files</source>
        <translation>Alle Dateien</translation>
    </message>
    <message>
        <source>check &quot;Rescue mode&quot;, press &quot;Update&quot;, then press the reset switch on the device</source>
        <translation>kreuzen Sie „Rettungsmodus“ an, drücken Sie „Aufspielen“ und dann den Reset-Taster am Gerät</translation>
    </message>
    <message>
        <source>Firmware Uploader, ver.%1</source>
        <translation>Firmware-Uploader, Ver. %1</translation>
    </message>
    <message>
        <source>Firmware Uploader ver.%1</source>
        <translation>Firmware-Uploader Ver. %1</translation>
    </message>
    <message>
        <source>Please choose Open file to load firmware and upload device.</source>
        <translation>Wählen Sie „Öffnen“, um eine Firmware zu laden und auf das Gerät aufzuspielen.</translation>
    </message>
    <message>
        <source>(c) Zelmaris devices. All rights reserved.</source>
        <translation>(c) Zelmaris devices. Alle Rechte vorbehalten.</translation>
    </message>
    <message>
        <source>press &quot;Apply&quot; on the Settings tab</source>
        <translation>drücken Sie „Anwenden“ auf der Registerkarte „Einstellungen“</translation>
    </message>
    <message>
        <source>Open: %1</source>
        <translation>Geöffnet: %1</translation>
    </message>
    <message>
        <source>Sent: channel %1, pH %2</source>
        <translation>Gesendet: Kanal %1, pH %2</translation>
    </message>
    <message>
        <source>No device is chosen.</source>
        <translation>Es ist kein Gerät gewählt.</translation>
    </message>
    <message>
        <source>Choose the Doser&apos;s adapter</source>
        <translation>Adapter des Dosers wählen</translation>
    </message>
    <message>
        <source>Plug in the Doser&apos;s adapter, choose it on the Settings tab and press &quot;Apply&quot;.</source>
        <translation>Schließen Sie den Adapter des Dosers an, wählen Sie ihn auf der Registerkarte „Einstellungen“ und drücken Sie „Anwenden“.</translation>
    </message>
    <message>
        <source>Upload status</source>
        <translation>Status des Aufspielens</translation>
    </message>
    <message>
        <source>How far the upload is, how long it has left, and how it ended</source>
        <translation>Wie weit das Aufspielen ist, wie lange es noch dauert und wie es endete</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Keep uploading</source>
        <translation>Weiter aufspielen</translation>
    </message>
    <message>
        <source>Firmware images</source>
        <translation>Firmware-Abbilder</translation>
    </message>
    <message>
        <source>%1: %2 bytes, %3, SHA-256 %4</source>
        <translation>%1: %2 Bytes, %3, SHA-256 %4</translation>
    </message>
    <message>
        <source>No image is loaded: Update writes nothing</source>
        <translation>Kein Abbild geladen: „Aufspielen“ schreibt nichts</translation>
    </message>
    <message>
        <source>Update writes %1 (%2 bytes), loaded before</source>
        <translation>„Aufspielen“ schreibt %1 (%2 Bytes), zuvor geladen</translation>
    </message>
    <message>
        <source>Open file...</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>This file does not look like a firmware image (it looks like text). Write it anyway?</source>
        <translation>Diese Datei sieht nicht wie ein Firmware-Abbild aus (sie sieht nach Text aus). Trotzdem schreiben?</translation>
    </message>
    <message>
        <source>Load anyway</source>
        <translation>Trotzdem laden</translation>
    </message>
    <message>
        <source>Stop the upload; the window stays open</source>
        <translation>Das Aufspielen abbrechen; das Fenster bleibt offen</translation>
    </message>
    <message>
        <source>Settings status</source>
        <translation>Status der Einstellungen</translation>
    </message>
    <message>
        <source>What Apply and the calibration buttons did, or why they could not</source>
        <translation>Was Anwenden und die Kalibrierknöpfe getan haben, oder warum nicht</translation>
    </message>
    <message>
        <source>Apply failed: %1.</source>
        <translation>Anwenden fehlgeschlagen: %1.</translation>
    </message>
    <message>
        <source>Opened %1 and stored it</source>
        <translation>%1 geöffnet und gespeichert</translation>
    </message>
    <message>
        <source>Not sent: %1.</source>
        <translation>Nicht gesendet: %1.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Fast &amp;transfer</source>
        <translation>Schnelle Ü&amp;bertragung</translation>
    </message>
    <message>
        <source>Send each block as soon as the Doser has acknowledged the one before, instead of after the full wait; Apply stores it</source>
        <translation>Jeden Block senden, sobald der Doser den vorigen bestätigt hat, statt nach der vollen Wartezeit; Anwenden speichert die Wahl</translation>
    </message>
</context>
<context>
    <name>UploadStatus</name>
    <message>
        <source>Press the Doser&apos;s reset switch now.</source>
        <translation>Drücken Sie jetzt den Reset-Taster des Dosers.</translation>
    </message>
    <message>
        <source>No answer for 30 s: check the cable, that the Doser is connected and that it has power.</source>
        <translation>Seit 30 s keine Antwort: Prüfen Sie das Kabel, ob der Doser angeschlossen ist und Strom hat.</translation>
    </message>
    <message>
        <source>No answer for 30 s: check the cable, that the Doser is connected and that it has power, or use Rescue mode.</source>
        <translation>Seit 30 s keine Antwort: Prüfen Sie das Kabel, ob der Doser angeschlossen ist und Strom hat, oder nutzen Sie den Rettungsmodus.</translation>
    </message>
    <message>
        <source>%1 % · %2 of %3 bytes</source>
        <translation>%1 % · %2 von %3 Bytes</translation>
    </message>
    <message>
        <source>%1 · %2 left</source>
        <translation>%1 · noch %2</translation>
    </message>
    <message>
        <source>Firmware updated in %1</source>
        <translation>Firmware aktualisiert in %1</translation>
    </message>
    <message>
        <source>Upload failed: the Doser refused block %1 (%2). It holds part of the image: use Rescue mode (check it, press Update, then the reset switch).</source>
        <translation>Aufspielen fehlgeschlagen: Der Doser hat Block %1 abgelehnt (%2). Er hat nur einen Teil der Firmware: Nutzen Sie den Rettungsmodus (ankreuzen, Aufspielen drücken, dann den Reset-Taster).</translation>
    </message>
    <message>
        <source>Upload failed: the boot loader did not answer; nothing was written. Check the cable and the power, then press Update again or use Rescue mode.</source>
        <translation>Aufspielen fehlgeschlagen: Der Bootloader hat nicht geantwortet; nichts wurde geschrieben. Prüfen Sie Kabel und Strom, dann erneut Aufspielen drücken oder den Rettungsmodus nutzen.</translation>
    </message>
    <message>
        <source>Upload stopped while the Doser was saving the image. If it does not start, use Rescue mode.</source>
        <translation>Aufspielen abgebrochen, während der Doser die Firmware speicherte. Startet er nicht, nutzen Sie den Rettungsmodus.</translation>
    </message>
    <message>
        <source>%1 of %2 bytes</source>
        <translation>%1 von %2 Bytes</translation>
    </message>
    <message>
        <source>An upload is running. Stop it? The Doser will then need Rescue mode.</source>
        <translation>Die Firmware wird gerade aufgespielt. Abbrechen? Der Doser braucht dann den Rettungsmodus.</translation>
    </message>
    <message>
        <source>An upload is running. Stop it? The Doser has the whole image and is saving it; if it does not start afterwards, use Rescue mode.</source>
        <translation>Die Firmware wird gerade aufgespielt. Abbrechen? Der Doser hat die ganze Firmware und speichert sie; startet er danach nicht, nutzen Sie den Rettungsmodus.</translation>
    </message>
    <message>
        <source>An upload is running. Stop it? Nothing has been written yet: the Doser keeps its firmware.</source>
        <translation>Die Firmware wird gerade aufgespielt. Abbrechen? Noch ist nichts geschrieben: Der Doser behält seine Firmware.</translation>
    </message>
    <message>
        <source>Upload failed after %1: %2. Reconnect the Doser, then use Rescue mode (check it, press Update, then the reset switch).</source>
        <translation>Aufspielen nach %1 fehlgeschlagen: %2. Schließen Sie den Doser wieder an und nutzen Sie den Rettungsmodus (ankreuzen, Aufspielen drücken, dann den Reset-Taster).</translation>
    </message>
    <message>
        <source>Upload failed: %1. No block was sent: the Doser&apos;s firmware is unchanged.</source>
        <translation>Aufspielen fehlgeschlagen: %1. Kein Block wurde gesendet: Die Firmware des Dosers ist unverändert.</translation>
    </message>
    <message>
        <source>Stopped after %1: the Doser holds part of the image; use Rescue mode</source>
        <translation>Nach %1 abgebrochen: Der Doser hat nur einen Teil der Firmware; nutzen Sie den Rettungsmodus</translation>
    </message>
    <message>
        <source>Stopped before anything was written</source>
        <translation>Abgebrochen, bevor etwas geschrieben war</translation>
    </message>
    <message>
        <source>Upload failed: the Doser refused block %1 (%2). It holds part of the image: use Rescue mode (check it, press Update, then the reset switch) without Fast transfer (on the Settings tab).</source>
        <translation>Aufspielen fehlgeschlagen: Der Doser hat Block %1 abgelehnt (%2). Er hat nur einen Teil der Firmware: Nutzen Sie den Rettungsmodus (ankreuzen, Aufspielen drücken, dann den Reset-Taster) ohne Schnelle Übertragung (auf der Seite Einstellungen).</translation>
    </message>
</context>
</TS>
