// The Windows CE import writer and DLL scanner. The writer turns the routines and variables a
// module imports from DLLs into PE import tables: by default an import library (an ar archive of
// small PE-COFF objects, one per table piece, written without an assembler), with -WI the same
// tables as items of the module's import list. The scanner imports from a DLL the routines a
// module still lacks.
#pragma once

#include <memory>
#include <string>

#include "targets/import.h"

namespace kqc {

class TImportLibWin : public timportlib {
  public:
    /// The current module's import library (-WI: its import list).
    void generate_lib() override;
};

/// Writes the current module's import library, a member per table piece: for each DLL a head
/// object (directory entry), one object per import (lookup and address entry, hint/name entry,
/// the stub of a routine) and a tail object (table ends, DLL name), and adds it to the module's
/// static libraries.
void win_make_import_objects();
/// Appends the current module's import tables to its import list.
void win_make_import_asm();

class TDLLScannerWin : public TDLLScanner {
  public:
    /// Not scanned when "lib" + name + ".a" is on the library path. Else the DLL (".dll" added
    /// to a name without extension) is searched, and each exported name the module still lacks
    /// becomes an import from the DLL's full path and leaves the module's unresolved names.
    bool scan(const std::string& name) override;

    bool imported = false;
};

/// A new Windows CE import writer.
std::unique_ptr<timportlib> new_import_lib_win();
/// A new Windows CE DLL scanner.
std::unique_ptr<TDLLScanner> new_dll_scanner_win();

} // namespace kqc
