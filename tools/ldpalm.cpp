// ldpalm, the PalmOS linker the compiler starts: GNU ld for big-endian ARM. Its arguments go to
// `arm-none-eabi-ld -EB` as given, but for "@file", whose lines are read one argument each (so a
// file name with blanks stays whole), and the directory of this program comes last in the
// library search, where the empty libcrt.a that "-lcrt" asks for lies beside palm.ld.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

/// The directory this program lies in ("." when it cannot be told).
std::string own_directory(const char* argv0) {
    std::string path;
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n > 0)
        path.assign(buffer, static_cast<size_t>(n));
    else if (argv0 != nullptr)
        path = argv0;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

/// Appends the lines of the response file `name`, one argument each; false when it cannot be
/// read.
bool read_response_file(const std::string& name, std::vector<std::string>& args) {
    std::ifstream in(name, std::ios::binary);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) args.push_back(line);
    }
    return !in.bad();
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args{"arm-none-eabi-ld", "-EB"};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.size() > 1 && arg[0] == '@') {
            if (!read_response_file(arg.substr(1), args)) {
                std::fprintf(stderr, "ldpalm: cannot read response file %s\n", arg.c_str() + 1);
                return 1;
            }
        } else {
            args.push_back(arg);
        }
    }
    args.push_back("-L" + own_directory(argc > 0 ? argv[0] : nullptr));
    std::vector<char*> vector;
    for (std::string& a : args)
        vector.push_back(a.data());
    vector.push_back(nullptr);
    execvp(vector[0], vector.data());
    std::fprintf(stderr, "ldpalm: cannot start %s: %s\n", vector[0], std::strerror(errno));
    return 127;
}
