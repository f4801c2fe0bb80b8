# Prints the export directory of a PE image as pefile reads it: the DLL name, the ordinal base
# and counts, every address-table entry by ordinal, and the names with their ordinals in
# name-pointer order.
import sys

import pefile

pe = pefile.PE(sys.argv[1])
if not hasattr(pe, "DIRECTORY_ENTRY_EXPORT"):
    print("no exports")
    sys.exit(0)
d = pe.DIRECTORY_ENTRY_EXPORT.struct
print("dll %s" % pe.get_string_at_rva(d.Name).decode())
print("base %d functions %d names %d" % (d.Base, d.NumberOfFunctions, d.NumberOfNames))
for i in range(d.NumberOfFunctions):
    print("address %d 0x%x" % (d.Base + i, pe.get_dword_at_rva(d.AddressOfFunctions + 4 * i)))
for i in range(d.NumberOfNames):
    name = pe.get_string_at_rva(pe.get_dword_at_rva(d.AddressOfNames + 4 * i)).decode()
    print("name %s %d" % (name, d.Base + pe.get_word_at_rva(d.AddressOfNameOrdinals + 2 * i)))
