#!/usr/bin/env python3
"""Writes the archives the zip tests read, as other tools write them (run from this folder).

python.zip     Python's zipfile: deflated, stored and bzip2 entries, a folder entry, a UTF-8 name
password.zip   Info-ZIP's zip with a traditional password ("tajne")
hostile.zip    entry names that point out of the target folder, beside a harmless one
crc.zip        one deflated entry whose stored checksum does not match its content
"""
import os, subprocess, tempfile, time, zipfile

WHEN = (2024, 5, 17, 13, 45, 30)

with zipfile.ZipFile('python.zip', 'w') as z:
    z.writestr(zipfile.ZipInfo('vypis.xml', WHEN), '<Vypis>1</Vypis>\n', zipfile.ZIP_DEFLATED)
    z.writestr(zipfile.ZipInfo('a/b.xml', WHEN), '<B/>', zipfile.ZIP_STORED)
    z.writestr(zipfile.ZipInfo('dir/', WHEN), '')
    z.writestr(zipfile.ZipInfo('big.txt', WHEN), 'riadok\n' * 5000, zipfile.ZIP_BZIP2)
    z.writestr(zipfile.ZipInfo('výpis č.2.xml', WHEN), '<V/>', zipfile.ZIP_DEFLATED)

with tempfile.TemporaryDirectory() as d:
    path = os.path.join(d, 'vypis.xml')
    with open(path, 'w') as f:
        f.write('<Vypis>tajny</Vypis>\n')
    stamp = time.mktime((2023, 1, 2, 3, 4, 6, 0, 0, -1))
    os.utime(path, (stamp, stamp))
    if os.path.exists('password.zip'):
        os.remove('password.zip')
    subprocess.run(['zip', '-q', '-j', '-X', '-P', 'tajne', os.path.abspath('password.zip'), path], check=True)

with zipfile.ZipFile('hostile.zip', 'w') as z:
    z.writestr(zipfile.ZipInfo('ok.txt', WHEN), 'ok')
    z.writestr(zipfile.ZipInfo('../evil.txt', WHEN), 'evil')
    z.writestr(zipfile.ZipInfo('/tmp/abs-evil.txt', WHEN), 'evil')
    z.writestr(zipfile.ZipInfo('sub/../../up.txt', WHEN), 'evil')

with zipfile.ZipFile('crc.zip', 'w') as z:
    z.writestr(zipfile.ZipInfo('vypis.xml', WHEN), '<Vypis>' + 'x' * 200 + '</Vypis>', zipfile.ZIP_DEFLATED)
data = bytearray(open('crc.zip', 'rb').read())
info = zipfile.ZipFile('crc.zip').infolist()[0]
# Python's writer puts the checksum at offset 14 of the local header; the central copy is patched
# too, so that the directory reads and only the content's check fails.
crc = info.CRC.to_bytes(4, 'little')
bad = ((info.CRC ^ 0xFFFFFFFF) & 0xFFFFFFFF).to_bytes(4, 'little')
data = data.replace(crc, bad)
open('crc.zip', 'wb').write(bytes(data))
