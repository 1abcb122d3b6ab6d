<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES">
<context>
    <name>Files</name>
    <message>
        <source>It is a folder, not a regular file</source>
        <translation>Es una carpeta, no un archivo normal</translation>
    </message>
    <message>
        <source>It is a FIFO, not a regular file</source>
        <translation>Es una FIFO, no un archivo normal</translation>
    </message>
    <message>
        <source>It is a socket, not a regular file</source>
        <translation>Es un socket, no un archivo normal</translation>
    </message>
    <message>
        <source>It is a device node, not a regular file</source>
        <translation>Es un archivo de dispositivo, no un archivo normal</translation>
    </message>
</context>
<context>
    <name>FirmwareImage</name>
    <message>
        <source>Cannot open file &quot;%1&quot;. %2</source>
        <translation>No se puede abrir el archivo «%1». %2</translation>
    </message>
    <message>
        <source>Cannot read file &quot;%1&quot;. %2</source>
        <translation>No se puede leer el archivo «%1». %2</translation>
    </message>
    <message>
        <source>Firmware file loaded.</source>
        <translation>Archivo de firmware cargado.</translation>
    </message>
    <message>
        <source>Program size: %1 bytes.</source>
        <translation>Tamaño del programa: %1 bytes.</translation>
    </message>
    <message>
        <source>Now push Update button to write Firmware into Zelmaris Doser memory.</source>
        <translation>Pulse ahora «Actualizar» para escribir el firmware en la memoria del Zelmaris Doser.</translation>
    </message>
    <message>
        <source>Firmware file is too large: %1 bytes; the limit is %2 bytes.</source>
        <translation>El archivo de firmware es demasiado grande: %1 bytes; el límite es de %2 bytes.</translation>
    </message>
    <message>
        <source>It has %1 bytes; the smallest image that can be sent has %2 bytes</source>
        <translation>Tiene %1 bytes; la imagen más pequeña que se puede enviar tiene %2 bytes</translation>
    </message>
    <message>
        <source>It has %1 bytes; the largest image that can be sent has %2 bytes</source>
        <translation>Tiene %1 bytes; la imagen más grande que se puede enviar tiene %2 bytes</translation>
    </message>
    <message>
        <source>Cannot load file &quot;%1&quot;. %2</source>
        <translation>No se puede cargar el archivo «%1». %2</translation>
    </message>
    <message>
        <source>Program size: %1.</source>
        <translation>Tamaño del programa: %1.</translation>
    </message>
</context>
<context>
    <name>FirmwareUpload</name>
    <message>
        <source><byte value="xd"/>There is problem with Device firmware upload. Please use &quot;Rescue mode&quot; check option, than push Update button and push Reset switch on device to optional rescue upload process.</source>
        <translation><byte value="xd"/>Ha habido un problema al actualizar el firmware del dispositivo. Marque la opción «Modo de rescate», pulse «Actualizar» y después el botón de reinicio del dispositivo para actualizarlo en modo de rescate.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Sending RESET request to communication port... %1</source>
        <translation>Enviando la orden de reinicio al puerto... %1</translation>
    </message>
    <message>
        <source>Device resetted</source>
        <translation>Dispositivo reiniciado</translation>
    </message>
    <message>
        <source>firmware update in progress...</source>
        <translation>actualizando el firmware...</translation>
    </message>
    <message>
        <source>Used file - %1</source>
        <translation>Archivo usado - %1</translation>
    </message>
    <message>
        <source>Please wait...</source>
        <translation>Espere, por favor...</translation>
    </message>
    <message>
        <source>Saving configuration...</source>
        <translation>Guardando la configuración...</translation>
    </message>
    <message>
        <source>Firmware updated</source>
        <translation>Firmware actualizado</translation>
    </message>
    <message>
        <source>%1 %2 %3 CRC ERROR</source>
        <translation>%1 %2 %3 ERROR DE CRC</translation>
    </message>
    <message>
        <source>Write: %1 bytes</source>
        <translation>Escritos: %1 bytes</translation>
    </message>
    <message>
        <source>The device did not answer the reset request: check that this is the Doser&apos;s port. Waiting for its boot loader…</source>
        <translation>El dispositivo no respondió a la petición de reinicio: compruebe que este es el puerto del Doser. Esperando a su cargador de arranque…</translation>
    </message>
</context>
<context>
    <name>Hints</name>
    <message>
        <source>The device belongs to the group &quot;root&quot;: ask the administrator of this computer for access to it.</source>
        <translation>El dispositivo pertenece al grupo «root»: pida acceso al administrador de este equipo.</translation>
    </message>
    <message>
        <source>Only members of the group &quot;%1&quot;, which owns the device, may use it. Add your user to it with</source>
        <translation>Solo los miembros del grupo «%1», propietario del dispositivo, pueden usarlo. Añada su usuario con</translation>
    </message>
    <message>
        <source>Only members of the group that owns the device (usually &quot;dialout&quot;) may use it. Add your user to it with</source>
        <translation>Solo los miembros del grupo propietario del dispositivo (normalmente «dialout») pueden usarlo. Añada su usuario con</translation>
    </message>
    <message>
        <source>then log out and log in again.</source>
        <translation>y después cierre la sesión y vuelva a iniciarla.</translation>
    </message>
    <message>
        <source>The device is not connected, or its name has changed.</source>
        <translation>El dispositivo no está conectado o su nombre ha cambiado.</translation>
    </message>
    <message>
        <source>No serial device is present now.</source>
        <translation>Ahora no hay ningún dispositivo serie.</translation>
    </message>
    <message>
        <source>Serial devices present now:</source>
        <translation>Dispositivos serie presentes ahora:</translation>
    </message>
    <message>
        <source>It is in use by another program; close that program and try again.</source>
        <translation>Lo está usando otro programa; ciérrelo y vuelva a intentarlo.</translation>
    </message>
    <message>
        <source>This is not a serial device; choose another one.</source>
        <translation>No es un dispositivo serie; elija otro.</translation>
    </message>
    <message>
        <source>Wait until that upload has ended, then try again.</source>
        <translation>Espere a que termine esa actualización y vuelva a intentarlo.</translation>
    </message>
    <message>
        <source>The device was disconnected during the upload. Reconnect it and upload again.</source>
        <translation>El dispositivo se desconectó durante la actualización. Vuelva a conectarlo y actualice de nuevo.</translation>
    </message>
    <message>
        <source>If the device does not start, use Rescue mode: %1.</source>
        <translation>Si el dispositivo no arranca, use el modo de rescate: %1.</translation>
    </message>
    <message>
        <source>The device was disconnected; reconnect it.</source>
        <translation>El dispositivo se desconectó; vuelva a conectarlo.</translation>
    </message>
    <message>
        <source>Device: %1</source>
        <translation>Dispositivo: %1</translation>
    </message>
    <message>
        <source>Settings file: %1</source>
        <translation>Archivo de ajustes: %1</translation>
    </message>
    <message>
        <source>, a link to %1</source>
        <translation>, un enlace a %1</translation>
    </message>
    <message>
        <source>The server refused the connection: is ser2net running on %1, and is %2 its port for this device?</source>
        <translation>El servidor rechazó la conexión: ¿se ejecuta ser2net en %1, y es %2 su puerto para este dispositivo?</translation>
    </message>
    <message>
        <source>%1 did not answer: is the server switched on, and can this computer reach it (network, firewall)?</source>
        <translation>%1 no respondió: ¿está encendido el servidor, y puede este ordenador alcanzarlo (red, cortafuegos)?</translation>
    </message>
    <message>
        <source>%1 cannot be reached from this computer: check the network.</source>
        <translation>%1 no es alcanzable desde este ordenador: compruebe la red.</translation>
    </message>
    <message>
        <source>The server ended the connection at once: another program may be connected to this port (ser2net admits one connection at a time). Close it and try again.</source>
        <translation>El servidor terminó la conexión enseguida: puede que otro programa esté conectado a este puerto (ser2net admite una sola conexión a la vez). Ciérrelo e inténtelo de nuevo.</translation>
    </message>
    <message>
        <source>Another program is connected to this port of the server (ser2net admits one connection at a time). Close it and try again.</source>
        <translation>Otro programa está conectado a este puerto del servidor (ser2net admite una sola conexión a la vez). Ciérrelo e inténtelo de nuevo.</translation>
    </message>
    <message>
        <source>The server cannot open its serial device: check that the device is plugged into the server and that the server&apos;s configuration names it.</source>
        <translation>El servidor no puede abrir su dispositivo serie: compruebe que el dispositivo está conectado al servidor y que la configuración del servidor lo nombra.</translation>
    </message>
    <message>
        <source>The server turned the connection away; its words above say why.</source>
        <translation>El servidor rechazó la conexión; sus palabras de arriba dicen por qué.</translation>
    </message>
    <message>
        <source>Nothing was sent to the device.</source>
        <translation>No se envió nada al dispositivo.</translation>
    </message>
    <message>
        <source>This port of the server passes raw bytes: name it socket://%1. Nothing was sent to the device.</source>
        <translation>Este puerto del servidor pasa bytes sin procesar: nómbrelo socket://%1. No se envió nada al dispositivo.</translation>
    </message>
    <message>
        <source>This port of the server speaks Telnet (RFC 2217): name it rfc2217://%1. Nothing was sent to the device.</source>
        <translation>Este puerto del servidor habla Telnet (RFC 2217): nómbrelo rfc2217://%1. No se envió nada al dispositivo.</translation>
    </message>
    <message>
        <source>Check the host name %1, or give the server&apos;s IP address.</source>
        <translation>Compruebe el nombre de host %1, o indique la dirección IP del servidor.</translation>
    </message>
    <message>
        <source>Then %1.</source>
        <translation>Después, %1.</translation>
    </message>
    <message>
        <source>The connection to %1 ended during the upload, as when a device is unplugged. Reconnect and upload again.</source>
        <translation>La conexión con %1 terminó durante la carga, como cuando se desconecta un dispositivo. Vuelva a conectar y cargue de nuevo.</translation>
    </message>
    <message>
        <source>The connection to %1 ended: check that the server is running, then %2.</source>
        <translation>La conexión con %1 terminó: compruebe que el servidor está en marcha y después %2.</translation>
    </message>
    <message>
        <source>The candidates:</source>
        <translation>Los candidatos:</translation>
    </message>
    <message>
        <source>No serial device was found. Check</source>
        <translation>No se encontró ningún dispositivo serie. Compruebe</translation>
    </message>
    <message>
        <source>    the cable: plugged in at both ends, and one that carries data, not only power;</source>
        <translation>    el cable: conectado en ambos extremos, y uno que transmita datos, no solo corriente;</translation>
    </message>
    <message>
        <source>    the adapter&apos;s driver: when it is loaded, dmesg names the adapter as it is plugged in, and it appears as /dev/ttyUSB* or /dev/ttyACM*;</source>
        <translation>    el controlador del adaptador: cuando está cargado, dmesg nombra el adaptador al conectarlo, y aparece como /dev/ttyUSB* o /dev/ttyACM*;</translation>
    </message>
    <message>
        <source>    the group dialout: only its members may use serial devices (sudo usermod -aG dialout $USER, then log out and in again).</source>
        <translation>    el grupo dialout: solo sus miembros pueden usar dispositivos serie (sudo usermod -aG dialout $USER, después cierre la sesión y vuelva a entrar).</translation>
    </message>
    <message>
        <source>The port is not open yet: %1 first.</source>
        <translation>El puerto aún no está abierto: primero %1.</translation>
    </message>
    <message>
        <source>try again</source>
        <translation>inténtelo de nuevo</translation>
    </message>
    <message>
        <source>    the adapter&apos;s driver: when it is loaded, the adapter appears as /dev/cu.usbserial-* or /dev/cu.usbmodem*.</source>
        <translation>    el controlador del adaptador: una vez cargado, el adaptador aparece como /dev/cu.usbserial-* o /dev/cu.usbmodem*.</translation>
    </message>
    <message>
        <source>    the adapter&apos;s driver: when it is loaded, the Device Manager lists the adapter under &quot;Ports (COM &amp; LPT)&quot; with its COM port.</source>
        <translation>    el controlador del adaptador: una vez cargado, el Administrador de dispositivos muestra el adaptador en «Puertos (COM &amp; LPT)» con su puerto COM.</translation>
    </message>
    <message>
        <source>Windows lets one program at a time open %1. It may be held by a terminal program, the Arduino IDE, another zelmflash-cli, or the ZelmFlash window, which keeps its port open after Apply and after an upload until the window is closed: close that program, or the window, and try again.</source>
        <translation>Windows deja que un solo programa a la vez abra %1. Puede tenerlo un programa de terminal, el Arduino IDE, otro zelmflash-cli o la ventana de ZelmFlash, que mantiene abierto su puerto después de «Aplicar» y de una carga hasta que se cierra la ventana: cierre ese programa, o la ventana, e inténtelo de nuevo.</translation>
    </message>
    <message>
        <source>the device is not connected, or its name has changed</source>
        <translation>el dispositivo no está conectado, o su nombre ha cambiado</translation>
    </message>
    <message>
        <source>another program is using the device</source>
        <translation>otro programa está usando el dispositivo</translation>
    </message>
    <message>
        <source>this is not a serial device</source>
        <translation>esto no es un dispositivo serie</translation>
    </message>
    <message>
        <source>the serial server refused the connection</source>
        <translation>el servidor serie rechazó la conexión</translation>
    </message>
    <message>
        <source>the serial server ended the connection</source>
        <translation>el servidor serie cerró la conexión</translation>
    </message>
    <message>
        <source>the serial server cannot be reached</source>
        <translation>no se puede alcanzar el servidor serie</translation>
    </message>
    <message>
        <source>the port is not open</source>
        <translation>el puerto no está abierto</translation>
    </message>
    <message>
        <source>another ZelmFlash upload is using the device</source>
        <translation>otra carga de ZelmFlash está usando el dispositivo</translation>
    </message>
    <message>
        <source>the device was disconnected</source>
        <translation>el dispositivo se desconectó</translation>
    </message>
    <message>
        <source>only the administrator may give access to the device</source>
        <translation>solo el administrador puede dar acceso al dispositivo</translation>
    </message>
    <message>
        <source>only members of the group &quot;%1&quot; may use the device: join it</source>
        <translation>solo los miembros del grupo «%1» pueden usar el dispositivo: únase a él</translation>
    </message>
    <message>
        <source>the system refused access to the device</source>
        <translation>el sistema denegó el acceso al dispositivo</translation>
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
        <translation>S-record</translation>
    </message>
    <message>
        <source>raw binary</source>
        <translation>binario sin formato</translation>
    </message>
    <message>
        <source>%1 bytes</source>
        <translation>%1 bytes</translation>
    </message>
    <message>
        <source>choose the Doser&apos;s firmware (.bin, .hex or .srec) instead</source>
        <translation>elija en su lugar el firmware del Doser (.bin, .hex o .srec)</translation>
    </message>
    <message>
        <source>It is an ELF program file, not a firmware image: convert it with objcopy -O binary, or choose the .bin</source>
        <translation>Es un archivo de programa ELF, no una imagen de firmware: conviértalo con objcopy -O binary o elija el .bin</translation>
    </message>
    <message>
        <source>It is a zip archive, not a firmware image: unpack it and choose the image inside</source>
        <translation>Es un archivo zip, no una imagen de firmware: descomprímalo y elija la imagen que contiene</translation>
    </message>
    <message>
        <source>It is compressed with gzip, not a firmware image: unpack it (gunzip) and choose the image inside</source>
        <translation>Está comprimido con gzip, no es una imagen de firmware: descomprímalo (gunzip) y elija la imagen que contiene</translation>
    </message>
    <message>
        <source>It is compressed with xz, not a firmware image: unpack it (unxz) and choose the image inside</source>
        <translation>Está comprimido con xz, no es una imagen de firmware: descomprímalo (unxz) y elija la imagen que contiene</translation>
    </message>
    <message>
        <source>It is a tar archive, not a firmware image: unpack it and choose the image inside</source>
        <translation>Es un archivo tar, no una imagen de firmware: extráigalo y elija la imagen que contiene</translation>
    </message>
    <message>
        <source>It is a Windows program, not a firmware image: %1</source>
        <translation>Es un programa de Windows, no una imagen de firmware: %1</translation>
    </message>
    <message>
        <source>It is a PDF document, not a firmware image: %1</source>
        <translation>Es un documento PDF, no una imagen de firmware: %1</translation>
    </message>
    <message>
        <source>It looks like text, neither Intel HEX nor S-record, not a firmware image: %1</source>
        <translation>Parece texto, ni Intel HEX ni S-record, no una imagen de firmware: %1</translation>
    </message>
    <message>
        <source>Line %1: %2</source>
        <translation>Línea %1: %2</translation>
    </message>
    <message>
        <source>%1 in column %2 is no hexadecimal digit</source>
        <translation>%1 en la columna %2 no es un dígito hexadecimal</translation>
    </message>
    <message>
        <source>the record has an odd number of hex digits</source>
        <translation>el registro tiene un número impar de dígitos hexadecimales</translation>
    </message>
    <message>
        <source>it does not start with %1</source>
        <translation>no empieza por %1</translation>
    </message>
    <message>
        <source>the checksum is %1, but the record&apos;s bytes need %2</source>
        <translation>la suma de comprobación es %1, pero los bytes del registro requieren %2</translation>
    </message>
    <message>
        <source>the record&apos;s count says %1 bytes, but it has %2</source>
        <translation>la longitud del registro indica %1 bytes, pero tiene %2</translation>
    </message>
    <message>
        <source>there is no record of type %1</source>
        <translation>no existe ningún registro de tipo %1</translation>
    </message>
    <message>
        <source>The file ends without its end record (%1): it may be cut short</source>
        <translation>El archivo termina sin su registro final (%1): puede estar incompleto</translation>
    </message>
    <message>
        <source>The file holds no data</source>
        <translation>El archivo no contiene datos</translation>
    </message>
    <message>
        <source>its data at %1 lies below the base address %2</source>
        <translation>sus datos en %1 quedan por debajo de la dirección base %2</translation>
    </message>
    <message>
        <source>The data starts at address %1, not at 0, so where the Doser&apos;s image begins is not known</source>
        <translation>Los datos empiezan en la dirección %1, no en 0, así que no se sabe dónde empieza la imagen del Doser</translation>
    </message>
    <message>
        <source>its data overlaps the data of line %1</source>
        <translation>sus datos se solapan con los de la línea %1</translation>
    </message>
    <message>
        <source>Its image, %1, has %2 bytes; the largest image that can be sent has %3 bytes</source>
        <translation>Su imagen, %1, tiene %2 bytes; la imagen más grande que se puede enviar tiene %3 bytes</translation>
    </message>
    <message>
        <source>the count record says %1 data records, but %2 came before it</source>
        <translation>el registro de recuento indica %1 registros de datos, pero antes hubo %2</translation>
    </message>
</context>
<context>
    <name>IniFile</name>
    <message>
        <source>Cannot open file &quot;%1&quot;. %2</source>
        <translation>No se puede abrir el archivo «%1». %2</translation>
    </message>
    <message>
        <source>Cannot create file &quot;%1&quot;. %2</source>
        <translation>No se puede crear el archivo «%1». %2</translation>
    </message>
    <message>
        <source>Cannot create file &quot;%1&quot;. Not a regular file</source>
        <translation>No se puede crear el archivo «%1». No es un archivo normal</translation>
    </message>
    <message>
        <source>Cannot open file &quot;%1&quot;. It is larger than 1 MiB, which no settings file is</source>
        <translation>No se puede abrir el archivo «%1». Ocupa más de 1 MiB, y ningún archivo de ajustes es tan grande</translation>
    </message>
    <message>
        <source>Line %1: No mapping for the Unicode character exists in the target multi-byte code page</source>
        <translation>Línea %1: El carácter Unicode no tiene correspondencia en la página de códigos de destino</translation>
    </message>
</context>
<context>
    <name>NetPort</name>
    <message>
        <source>Warning: the serial server did not set the line to 19200 baud 8N1; the server&apos;s own settings apply.</source>
        <translation>Aviso: el servidor serie no ajustó la línea a 19200 baudios 8N1; se aplican los ajustes propios del servidor.</translation>
    </message>
    <message>
        <source>the server closed the connection</source>
        <translation>el servidor cerró la conexión</translation>
    </message>
    <message>
        <source>the server closed the connection (&quot;%1&quot;)</source>
        <translation>el servidor cerró la conexión («%1»)</translation>
    </message>
    <message>
        <source>the server speaks Telnet on this port</source>
        <translation>el servidor habla Telnet en este puerto</translation>
    </message>
    <message>
        <source>the server sent no Telnet command on this port</source>
        <translation>el servidor no envió ninguna orden Telnet en este puerto</translation>
    </message>
    <message>
        <source>write sent %1 instead of %2 bytes (%3 of data)</source>
        <translation>la escritura envió %1 en lugar de %2 bytes (%3 de datos)</translation>
    </message>
    <message>
        <source>cannot find the host %1 (%2)</source>
        <translation>no se encuentra el host %1 (%2)</translation>
    </message>
    <message>
        <source>no answer within %1 s (%2)</source>
        <translation>sin respuesta en %1 s (%2)</translation>
    </message>
    <message>
        <source>%1; expected %2HOST:PORT, e.g. %2192.168.1.20:3001 or %2[fd00::20]:3001</source>
        <translation>%1; se esperaba %2HOST:PUERTO, p. ej. %2192.168.1.20:3001 o %2[fd00::20]:3001</translation>
    </message>
    <message>
        <source>an IPv6 address needs its closing bracket and a port</source>
        <translation>una dirección IPv6 necesita su corchete de cierre y un puerto</translation>
    </message>
    <message>
        <source>the port number is missing</source>
        <translation>falta el número de puerto</translation>
    </message>
    <message>
        <source>an IPv6 address goes in brackets</source>
        <translation>una dirección IPv6 va entre corchetes</translation>
    </message>
    <message>
        <source>the host is missing</source>
        <translation>falta el host</translation>
    </message>
    <message>
        <source>the host name holds a character no host name has</source>
        <translation>el nombre de host contiene un carácter que ningún nombre de host tiene</translation>
    </message>
    <message>
        <source>the port must be a number from 1 to 65535</source>
        <translation>el puerto debe ser un número de 1 a 65535</translation>
    </message>
</context>
<context>
    <name>PortChoice</name>
    <message>
        <source>&quot;%1&quot; names no USB identity: write usb:VID:PID or usb:VID:PID:SERIAL, VID and PID in hexadecimal, as in usb:0403:6001</source>
        <translation>«%1» no nombra ninguna identidad USB: escriba usb:VID:PID o usb:VID:PID:SERIE, VID y PID en hexadecimal, como en usb:0403:6001</translation>
    </message>
    <message>
        <source>No serial device present has the USB identity %1</source>
        <translation>Ningún dispositivo serie presente tiene la identidad USB %1</translation>
    </message>
    <message>
        <source>Several serial devices present have the USB identity %1; name one by its serial number or its path</source>
        <translation>Varios dispositivos serie presentes tienen la identidad USB %1; nombre uno por su número de serie o su ruta</translation>
    </message>
    <message>
        <source>&quot;auto&quot; found no USB serial adapter</source>
        <translation>«auto» no encontró ningún adaptador serie USB</translation>
    </message>
    <message>
        <source>&quot;auto&quot; found several USB serial adapters; name one of them</source>
        <translation>«auto» encontró varios adaptadores serie USB; nombre uno de ellos</translation>
    </message>
</context>
<context>
    <name>SerialPort</name>
    <message>
        <source>Can&apos;t perform this operation on a closed port</source>
        <translation>No se puede realizar esta operación con el puerto cerrado</translation>
    </message>
    <message>
        <source>Can&apos;t perform this operation on an open port</source>
        <translation>No se puede realizar esta operación con el puerto abierto</translation>
    </message>
    <message>
        <source>Write sent %1 instead of %2 bytes</source>
        <translation>La escritura envió %1 bytes en lugar de %2</translation>
    </message>
    <message>
        <source>Read returned %1 instead of %2 bytes</source>
        <translation>La lectura devolvió %1 bytes en lugar de %2</translation>
    </message>
    <message>
        <source>Another ZelmFlash upload is using %1</source>
        <translation>Otra actualización de ZelmFlash está usando %1</translation>
    </message>
    <message>
        <source>%1 is the terminal of a login session, not a Doser</source>
        <translation>%1 es el terminal de una sesión de usuario, no un Doser</translation>
    </message>
</context>
<context>
    <name>TForm1</name>
    <message numerus="yes">
        <source>Drop one firmware file at a time: %n files were dropped.</source>
        <translation>
            <numerusform>Suelte un solo archivo de firmware cada vez: se ha soltado %n archivo.</numerusform>
            <numerusform>Suelte un solo archivo de firmware cada vez: se han soltado %n archivos.</numerusform>
        </translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a file on this computer. Drop one firmware file.</source>
        <translation>«%1» no es un archivo de este equipo. Suelte un archivo de firmware.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is a folder. Drop one firmware file.</source>
        <translation>«%1» es una carpeta. Suelte un archivo de firmware.</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Flash uploader</source>
        <translation>Cargador de flash</translation>
    </message>
    <message>
        <source>&amp;Firmware</source>
        <translation>&amp;Firmware</translation>
    </message>
    <message>
        <source>&amp;Open file...</source>
        <translation>A&amp;brir...</translation>
    </message>
    <message>
        <source>&amp;Update</source>
        <translation>A&amp;ctualizar</translation>
    </message>
    <message>
        <source>&amp;Rescue mode</source>
        <translation>Modo de &amp;rescate</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>C&amp;errar</translation>
    </message>
    <message>
        <source>Any questions? Mail to:</source>
        <translation>¿Preguntas? Escriba a:</translation>
    </message>
    <message>
        <source>&amp;Settings</source>
        <translation>A&amp;justes</translation>
    </message>
    <message>
        <source>&amp;Apply</source>
        <translation>A&amp;plicar</translation>
    </message>
    <message>
        <source>Connection &amp;port</source>
        <translation>Puerto &amp;serie</translation>
    </message>
    <message>
        <source>Cal pH&amp;7</source>
        <translation>Cal. pH&amp;7</translation>
    </message>
    <message>
        <source>Cal pH&amp;9</source>
        <translation>Cal. pH&amp;9</translation>
    </message>
    <message>
        <source>Ca&amp;l pH7</source>
        <translation>Ca&amp;l. pH7</translation>
    </message>
    <message>
        <source>Cal p&amp;H9</source>
        <translation>Cal. p&amp;H9</translation>
    </message>
    <message>
        <source>Cahnnel #1</source>
        <translation>Canal 1</translation>
    </message>
    <message>
        <source>Cahnnel #2</source>
        <translation>Canal 2</translation>
    </message>
    <message>
        <source>Firmware Uploader</source>
        <translation>Cargador de firmware</translation>
    </message>
    <message>
        <source>Zelmaris logo</source>
        <translation>Logotipo de Zelmaris</translation>
    </message>
    <message>
        <source>Choose a firmware image file and load it</source>
        <translation>Elegir un archivo de firmware y cargarlo</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Estado</translation>
    </message>
    <message>
        <source>What the program is doing and how it ended</source>
        <translation>Lo que hace el programa y cómo terminó</translation>
    </message>
    <message>
        <source>Write the loaded firmware into the Zelmaris Doser</source>
        <translation>Escribir el firmware cargado en el Zelmaris Doser</translation>
    </message>
    <message>
        <source>Send the firmware without asking the device to reset; press Update, then the reset switch on the device</source>
        <translation>Enviar el firmware sin pedir al dispositivo que se reinicie; pulse «Actualizar» y después el botón de reinicio del dispositivo</translation>
    </message>
    <message>
        <source>Upload progress</source>
        <translation>Progreso de la actualización</translation>
    </message>
    <message>
        <source>Close the program</source>
        <translation>Cerrar el programa</translation>
    </message>
    <message>
        <source>Open the maker&apos;s web site in the browser</source>
        <translation>Abrir el sitio web del fabricante en el navegador</translation>
    </message>
    <message>
        <source>Write an e-mail to the maker&apos;s support</source>
        <translation>Escribir un correo al servicio de asistencia del fabricante</translation>
    </message>
    <message>
        <source>Connection port</source>
        <translation>Puerto serie</translation>
    </message>
    <message>
        <source>The serial device the Doser is connected to; choose one or type its path</source>
        <translation>El dispositivo serie al que está conectado el Doser; elija uno o escriba su ruta</translation>
    </message>
    <message>
        <source>Store the connection port and open it</source>
        <translation>Guardar el puerto serie y abrirlo</translation>
    </message>
    <message>
        <source>Calibrate channel %1 at pH %2</source>
        <translation>Calibrar el canal %1 a pH %2</translation>
    </message>
    <message>
        <source>Send the pH %2 calibration command of probe channel %1 to the device</source>
        <translation>Enviar al dispositivo la orden de calibración a pH %2 del canal de sonda %1</translation>
    </message>
    <message>
        <source>All files</source>
        <translation>Todos los archivos</translation>
    </message>
    <message>
        <source>check &quot;Rescue mode&quot;, press &quot;Update&quot;, then press the reset switch on the device</source>
        <translation>marque «Modo de rescate», pulse «Actualizar» y después el botón de reinicio del dispositivo</translation>
    </message>
    <message>
        <source>Firmware Uploader, ver.%1</source>
        <translation>Cargador de firmware, ver. %1</translation>
    </message>
    <message>
        <source>Firmware Uploader ver.%1</source>
        <translation>Cargador de firmware ver. %1</translation>
    </message>
    <message>
        <source>Please choose Open file to load firmware and upload device.</source>
        <translation>Elija «Abrir» para cargar un firmware y actualizar el dispositivo.</translation>
    </message>
    <message>
        <source>(c) Zelmaris devices. All rights reserved.</source>
        <translation>(c) Zelmaris devices. Todos los derechos reservados.</translation>
    </message>
    <message>
        <source>press &quot;Apply&quot; on the Settings tab</source>
        <translation>pulse «Aplicar» en la pestaña «Ajustes»</translation>
    </message>
    <message>
        <source>Open: %1</source>
        <translation>Abierto: %1</translation>
    </message>
    <message>
        <source>Sent: channel %1, pH %2</source>
        <translation>Enviado: canal %1, pH %2</translation>
    </message>
    <message>
        <source>No device is chosen.</source>
        <translation>No hay ningún dispositivo elegido.</translation>
    </message>
    <message>
        <source>Choose the Doser&apos;s adapter</source>
        <translation>Elija el adaptador del Doser</translation>
    </message>
    <message>
        <source>Plug in the Doser&apos;s adapter, choose it on the Settings tab and press &quot;Apply&quot;.</source>
        <translation>Conecte el adaptador del Doser, elíjalo en la pestaña «Ajustes» y pulse «Aplicar».</translation>
    </message>
    <message>
        <source>Upload status</source>
        <translation>Estado de la carga</translation>
    </message>
    <message>
        <source>How far the upload is, how long it has left, and how it ended</source>
        <translation>Cuánto lleva la carga, cuánto le falta y cómo terminó</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Cerrar</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Detener</translation>
    </message>
    <message>
        <source>Keep uploading</source>
        <translation>Seguir cargando</translation>
    </message>
    <message>
        <source>Firmware images</source>
        <translation>Imágenes de firmware</translation>
    </message>
    <message>
        <source>%1: %2 bytes, %3, SHA-256 %4</source>
        <translation>%1: %2 bytes, %3, SHA-256 %4</translation>
    </message>
    <message>
        <source>No image is loaded: Update writes nothing</source>
        <translation>No hay ninguna imagen cargada: «Actualizar» no escribe nada</translation>
    </message>
    <message>
        <source>Update writes %1 (%2 bytes), loaded before</source>
        <translation>«Actualizar» escribe %1 (%2 bytes), cargado antes</translation>
    </message>
    <message>
        <source>Open file...</source>
        <translation>Abrir</translation>
    </message>
    <message>
        <source>This file does not look like a firmware image (it looks like text). Write it anyway?</source>
        <translation>Este archivo no parece una imagen de firmware (parece texto). ¿Escribirlo de todos modos?</translation>
    </message>
    <message>
        <source>Load anyway</source>
        <translation>Cargar de todos modos</translation>
    </message>
    <message>
        <source>Stop the upload; the window stays open</source>
        <translation>Detener la carga; la ventana sigue abierta</translation>
    </message>
    <message>
        <source>Settings status</source>
        <translation>Estado de los ajustes</translation>
    </message>
    <message>
        <source>What Apply and the calibration buttons did, or why they could not</source>
        <translation>Qué hicieron Aplicar y los botones de calibración, o por qué no pudieron</translation>
    </message>
    <message>
        <source>Apply failed: %1.</source>
        <translation>Aplicar falló: %1.</translation>
    </message>
    <message>
        <source>Opened %1 and stored it</source>
        <translation>%1 abierto y guardado</translation>
    </message>
    <message>
        <source>Not sent: %1.</source>
        <translation>No enviado: %1.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Fast &amp;transfer</source>
        <translation>&amp;Transferencia rápida</translation>
    </message>
    <message>
        <source>Send each block as soon as the Doser has acknowledged the one before, instead of after the full wait; Apply stores it</source>
        <translation>Enviar cada bloque en cuanto el Doser haya confirmado el anterior, en lugar de tras la espera completa; Aplicar lo guarda</translation>
    </message>
</context>
<context>
    <name>UploadStatus</name>
    <message>
        <source>Press the Doser&apos;s reset switch now.</source>
        <translation>Pulse ahora el botón de reinicio del Doser.</translation>
    </message>
    <message>
        <source>No answer for 30 s: check the cable, that the Doser is connected and that it has power.</source>
        <translation>Sin respuesta en 30 s: compruebe el cable y que el Doser esté conectado y tenga alimentación.</translation>
    </message>
    <message>
        <source>No answer for 30 s: check the cable, that the Doser is connected and that it has power, or use Rescue mode.</source>
        <translation>Sin respuesta en 30 s: compruebe el cable y que el Doser esté conectado y tenga alimentación, o use el modo de rescate.</translation>
    </message>
    <message>
        <source>%1 % · %2 of %3 bytes</source>
        <translation>%1 % · %2 de %3 bytes</translation>
    </message>
    <message>
        <source>%1 · %2 left</source>
        <translation>%1 · faltan %2</translation>
    </message>
    <message>
        <source>Firmware updated in %1</source>
        <translation>Firmware actualizado en %1</translation>
    </message>
    <message>
        <source>Upload failed: the Doser refused block %1 (%2). It holds part of the image: use Rescue mode (check it, press Update, then the reset switch).</source>
        <translation>Error en la carga: el Doser rechazó el bloque %1 (%2). Solo tiene parte del firmware: use el modo de rescate (márquelo, pulse Actualizar y luego el botón de reinicio).</translation>
    </message>
    <message>
        <source>Upload failed: the boot loader did not answer; nothing was written. Check the cable and the power, then press Update again or use Rescue mode.</source>
        <translation>Error en la carga: el cargador de arranque no respondió; no se escribió nada. Compruebe el cable y la alimentación y pulse Actualizar de nuevo o use el modo de rescate.</translation>
    </message>
    <message>
        <source>Upload stopped while the Doser was saving the image. If it does not start, use Rescue mode.</source>
        <translation>Carga detenida mientras el Doser guardaba el firmware. Si no arranca, use el modo de rescate.</translation>
    </message>
    <message>
        <source>%1 of %2 bytes</source>
        <translation>%1 de %2 bytes</translation>
    </message>
    <message>
        <source>An upload is running. Stop it? The Doser will then need Rescue mode.</source>
        <translation>Hay una carga en curso. ¿Detenerla? El Doser necesitará entonces el modo de rescate.</translation>
    </message>
    <message>
        <source>An upload is running. Stop it? The Doser has the whole image and is saving it; if it does not start afterwards, use Rescue mode.</source>
        <translation>Hay una carga en curso. ¿Detenerla? El Doser tiene la imagen entera y la está guardando; si después no arranca, use el modo de rescate.</translation>
    </message>
    <message>
        <source>An upload is running. Stop it? Nothing has been written yet: the Doser keeps its firmware.</source>
        <translation>Hay una carga en curso. ¿Detenerla? Aún no se ha escrito nada: el Doser conserva su firmware.</translation>
    </message>
    <message>
        <source>Upload failed after %1: %2. Reconnect the Doser, then use Rescue mode (check it, press Update, then the reset switch).</source>
        <translation>La carga falló tras %1: %2. Vuelva a conectar el Doser y use el modo de rescate (márquelo, pulse Actualizar y luego el interruptor de reinicio).</translation>
    </message>
    <message>
        <source>Upload failed: %1. No block was sent: the Doser&apos;s firmware is unchanged.</source>
        <translation>La carga falló: %1. No se envió ningún bloque: el firmware del Doser no ha cambiado.</translation>
    </message>
    <message>
        <source>Stopped after %1: the Doser holds part of the image; use Rescue mode</source>
        <translation>Detenida tras %1: el Doser tiene solo parte de la imagen; use el modo de rescate</translation>
    </message>
    <message>
        <source>Stopped before anything was written</source>
        <translation>Detenida antes de escribir nada</translation>
    </message>
    <message>
        <source>Upload failed: the Doser refused block %1 (%2). It holds part of the image: use Rescue mode (check it, press Update, then the reset switch) without Fast transfer (on the Settings tab).</source>
        <translation>Error en la carga: el Doser rechazó el bloque %1 (%2). Solo tiene parte del firmware: use el modo de rescate (márquelo, pulse Actualizar y luego el botón de reinicio) sin Transferencia rápida (en la pestaña Ajustes).</translation>
    </message>
</context>
</TS>
