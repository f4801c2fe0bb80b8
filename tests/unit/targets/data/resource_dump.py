# Prints the resources of a PE image as pefile reads them: the section the resource directory
# (directory 2) lies in, then each resource as "type/name/language=data".
import sys

import pefile

pe = pefile.PE(sys.argv[1])
d = pe.OPTIONAL_HEADER.DATA_DIRECTORY[2]
for s in pe.sections:
    if s.VirtualAddress == d.VirtualAddress and d.Size > 0:
        print("directory 2 in %s" % s.Name.rstrip(b"\0").decode())
if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
    print("no resources")
    sys.exit(0)
for t in pe.DIRECTORY_ENTRY_RESOURCE.entries:
    for n in t.directory.entries:
        for l in n.directory.entries:
            data = pe.get_data(l.data.struct.OffsetToData, l.data.struct.Size).decode()
            print("%s/%s/%d=%s" % (t.id, n.name if n.name else n.id, l.id, data))
