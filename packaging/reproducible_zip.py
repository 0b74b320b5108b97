#!/usr/bin/env python3
"""Packs files into a zip archive whose bytes depend on nothing but the files' contents and the
given date: one folder, the entries in sorted order, every entry dated EPOCH (seconds since 1970,
as UTC), regular files 0644, no owner, no extra fields.

Usage: reproducible_zip.py OUTPUT FOLDER EPOCH FILE...   (each FILE packed as FOLDER/<its name>)
"""

import os
import sys
import time
import zipfile


def main(argv):
    if len(argv) < 5:
        print(__doc__, file=sys.stderr)
        return 2
    output, folder, epoch, paths = argv[1], argv[2], int(argv[3]), argv[4:]
    # The zip format keeps local time to two seconds, from 1980 on.
    stamp = time.gmtime(max(epoch, 315532800))[:6]
    temporary = output + ".part"
    with zipfile.ZipFile(temporary, "w") as archive:
        directory = zipfile.ZipInfo(folder + "/", stamp)
        directory.create_system = 3
        directory.external_attr = (0o40755 << 16) | 0x10
        archive.writestr(directory, b"")
        for path in sorted(paths, key=os.path.basename):
            with open(path, "rb") as file:
                data = file.read()
            info = zipfile.ZipInfo(f"{folder}/{os.path.basename(path)}", stamp)
            info.create_system = 3
            info.external_attr = 0o100644 << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, data, compresslevel=9)
    os.replace(temporary, output)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
