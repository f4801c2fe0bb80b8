// Program entry, exit handling and the compile driver.
#pragma once

namespace kqc {

/// The program body: installs the exit handling and runs one compilation of the process
/// parameters. Returns the process exit code.
int main_program(int argc, char** argv);

} // namespace kqc
