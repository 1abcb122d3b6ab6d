<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>FirmwareImage</name>
    <message>
        <source>Cannot open file &quot;%1&quot;. %2</source>
        <translation>Die Datei „%1“ kann nicht geöffnet werden. %2</translation>
    </message>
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
        <source>Loading the firmware file failed: no firmware is loaded.</source>
        <translation>Das Laden der Firmware-Datei ist fehlgeschlagen: Es ist keine Firmware geladen.</translation>
    </message>
    <message>
        <source>It has %1 bytes; the smallest image that can be sent has %2 bytes</source>
        <translation>Sie hat %1 Bytes; das kleinste Abbild, das gesendet werden kann, hat %2 Bytes</translation>
    </message>
    <message>
        <source>Cannot load file &quot;%1&quot;. %2</source>
        <translation>Die Datei „%1“ kann nicht geladen werden. %2</translation>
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
</context>
<context>
    <name>IniFile</name>
    <message>
        <source>No mapping for the Unicode character exists in the target multi-byte code page</source>
        <translation>Für das Unicode-Zeichen gibt es in der Ziel-Codepage keine Entsprechung</translation>
    </message>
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
        <source>Binary files *.bin</source>
        <translation>Binärdateien *.bin</translation>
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
        <source>Firmware Uploader, ver.2.0</source>
        <translation>Firmware-Uploader, Ver. 2.0</translation>
    </message>
    <message>
        <source>Firmware Uploader ver.2.0</source>
        <translation>Firmware-Uploader Ver. 2.0</translation>
    </message>
    <message>
        <source>Please choose Open file to load firmware and upload device.</source>
        <translation>Wählen Sie „Öffnen“, um eine Firmware zu laden und auf das Gerät aufzuspielen.</translation>
    </message>
    <message>
        <source>(c) Zelmaris devices. All rights reserved.</source>
        <translation>(c) Zelmaris devices. Alle Rechte vorbehalten.</translation>
    </message>
</context>
</TS>
