#!/usr/bin/python3
"""Every place that states Voran's version states the one in CMakeLists.txt.

The program's --version, the libretro core's library_version (read through
the core's own retro_get_system_info), the core's info file, the AppStream
release and the top entry of debian/changelog.

    versions_test.py VERSION VORAN CORE INFO METAINFO CHANGELOG
"""

import ctypes
import re
import subprocess
import sys
import xml.etree.ElementTree as ET


class SystemInfo(ctypes.Structure):
    _fields_ = [("library_name", ctypes.c_char_p), ("library_version", ctypes.c_char_p),
                ("valid_extensions", ctypes.c_char_p), ("need_fullpath", ctypes.c_bool),
                ("block_extract", ctypes.c_bool)]


def main():
    version, voran, core, info, metainfo, changelog = sys.argv[1:7]
    stated = {}
    out = subprocess.run([voran, "--version"], capture_output=True, text=True, check=True).stdout
    stated["voran --version"] = out[len("voran "):].rstrip("\n") if out.startswith("voran ") and out.count("\n") == 1 \
        else repr(out)
    lib = ctypes.CDLL(core)
    si = SystemInfo()
    lib.retro_get_system_info(ctypes.byref(si))
    stated["the core's library_version"] = si.library_version.decode()
    with open(info) as f:
        m = re.search(r'^display_version\s*=\s*"([^"]*)"', f.read(), re.M)
    stated["display_version of " + info] = m.group(1) if m else None
    releases = ET.parse(metainfo).getroot().findall("releases/release")
    stated["the newest release of " + metainfo] = releases[0].get("version") if releases else None
    with open(changelog) as f:
        m = re.match(r"voran \(([^)]+)\)", f.readline())
    stated["the top entry of " + changelog] = m.group(1) if m else None
    wrong = ["%s says %s" % (where, said) for where, said in stated.items() if said != version]
    if wrong:
        print("versions differ from CMakeLists.txt's %s: %s" % (version, "; ".join(wrong)), file=sys.stderr)
        return 1
    print("all say %s: %s" % (version, ", ".join(stated)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
