# Prints each exception-table entry of a PE image (directory 3) with the language handler in the
# two words in front of its routine: "pdata start=0x... handler=0x...", addresses with the base.
import struct
import sys

import pefile

pe = pefile.PE(sys.argv[1])
base = pe.OPTIONAL_HEADER.ImageBase
d = pe.OPTIONAL_HEADER.DATA_DIRECTORY[3]
table = pe.get_data(d.VirtualAddress, d.Size)
for i in range(0, len(table) - 7, 8):
    start, _ = struct.unpack_from("<II", table, i)
    handler, _ = struct.unpack("<II", pe.get_data(start - base - 8, 8))
    print("pdata start=0x%x handler=0x%x" % (start, handler))
